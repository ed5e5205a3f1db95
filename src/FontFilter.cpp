// The filter's matching: folded names, script blocks and the fixed-pitch flag per face.
#include "FontFilter.h"

#include <Catalog.h>
#include <cctype>

#include "FontNames.h"

namespace {

// One choice of the script menu; its index in kScripts is the number a query carries. Empty blocks
// mean no restriction, which is how Apply reads them.
struct ScriptEntry {
    const char* name;
    unicode_block blocks;
};

unicode_block Bits(std::initializer_list<int32> bits)
{
    unicode_block blocks;
    for (int32 bit : bits)
        blocks = blocks | unicode_block::FromBit(bit);
    return blocks;
}

// Block bits in the OpenType OS/2 numbering. Symbols: arrows, mathematical operators,
// miscellaneous technical, geometric shapes, miscellaneous symbols, dingbats.
const ScriptEntry kScripts[kScriptCount] = {
    {B_TRANSLATE_MARK("Any"), unicode_block()},
    {B_TRANSLATE_MARK("Latin"), B_BASIC_LATIN_BLOCK},
    {B_TRANSLATE_MARK("Greek"), B_GREEK_BLOCK},
    {B_TRANSLATE_MARK("Cyrillic"), B_CYRILLIC_BLOCK},
    {B_TRANSLATE_MARK("Arabic"), B_ARABIC_BLOCK},
    {B_TRANSLATE_MARK("Hebrew"), B_HEBREW_BLOCK},
    {B_TRANSLATE_MARK("Devanagari"), B_DEVANAGARI_BLOCK},
    {B_TRANSLATE_MARK("Thai"), B_THAI_BLOCK},
    {B_TRANSLATE_MARK("Hangul"), B_HANGUL_SYLLABLES_BLOCK | B_HANGUL_JAMO_BLOCK},
    {B_TRANSLATE_MARK("Han"), B_CJK_UNIFIED_IDEOGRAPHS_BLOCK},
    {B_TRANSLATE_MARK("Kana"), B_HIRAGANA_BLOCK | B_KATAKANA_BLOCK},
    {B_TRANSLATE_MARK("Symbols"), Bits({37, 38, 39, 45, 46, 47})},
};

// Only ASCII blanks separate words. The bytes of a multi-byte UTF-8 character are all 0x80 or
// higher, so none of them is taken for a blank.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The typed text's words, case-folded.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string folded = fold_case_utf8(text);
    size_t at = 0;
    while (at < folded.size()) {
        while (at < folded.size() && IsBlank(folded[at]))
            at++;
        size_t end = at;
        while (end < folded.size() && !IsBlank(folded[end]))
            end++;
        // Blanks at the end of the text leave end equal to at, and no empty word is stored: "sans
        // bold " gives "sans" and "bold".
        if (end > at)
            words.emplace_back(folded, at, end - at);
        at = end;
    }
    return words;
}

bool CoversAny(const unicode_block& face, const unicode_block& wanted)
{
    // One shared block is enough, so a face with katakana but no hiragana still counts as Kana.
    return (face & wanted) != unicode_block();
}

} // namespace

const char* filter_script_name(int32 script)
{
    return script >= 0 && script < kScriptCount ? kScripts[script].name : "";
}

unicode_block filter_script_blocks(int32 script)
{
    // A number outside the table gives empty blocks, so Apply filters by script no more than it
    // does for "Any".
    return script >= 0 && script < kScriptCount ? kScripts[script].blocks : unicode_block();
}

bool FontFilterQuery::IsEmpty() const
{
    // The words are tested, not the raw text, so a field holding only blanks is still an empty
    // query.
    return Words(text).empty() && script == kAnyScript && !monospace_only;
}

bool FontFilterQuery::operator==(const FontFilterQuery& other) const
{
    // The text is compared as typed: "sans" and "sans " are different queries, although they
    // select the same faces.
    return text == other.text && script == other.script && monospace_only == other.monospace_only;
}

void FontFilter::Build(const FontList& list)
{
    std::vector<Face> faces;
    faces.reserve(list.size());
    for (BFont* font : list) {
        if (font == nullptr)
            continue;
        font_family family = "";
        font_style style = "";
        font->GetFamilyAndStyle(&family, &style);
        std::string name = family;
        name += ' ';
        name += style;
        // Names are folded by the same function as the typed words, so Apply can use a plain
        // substring search. The face stores the list's own pointer, so the fonts must outlive this
        // filter's use of them.
        faces.push_back(Face{font, fold_case_utf8(name), font->Blocks(), font->IsFixed()});
    }
    Build(std::move(faces));
}

void FontFilter::Build(std::vector<Face> faces)
{
    fFaces = std::move(faces);
}

void FontFilter::Apply(const FontFilterQuery& query, FontList* out) const
{
    out->clear();
    const std::vector<std::string> words = Words(query.text);
    const unicode_block script = filter_script_blocks(query.script);
    // Without this flag, empty blocks would share nothing with any face and the list would come
    // out empty.
    const bool anyScript = script == unicode_block();
    for (const Face& face : fFaces) {
        if (query.monospace_only && !face.fixed)
            continue;
        if (!anyScript && !CoversAny(face.blocks, script))
            continue;
        bool all = true;
        // Each word must occur somewhere in "family style", in any order and also inside a longer
        // word: "bold sans" finds "noto sans bold". With no words, each face that passed the tests
        // above is kept, in the list's order.
        for (const std::string& word : words) {
            if (face.folded_name.find(word) == std::string::npos) {
                all = false;
                break;
            }
        }
        if (all)
            out->push_back(face.font);
    }
}
