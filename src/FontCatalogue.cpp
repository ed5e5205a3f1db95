// The font catalogue: enumeration of the installed fonts, the hiragana list, the files shown
// first, reading the lists again after an install, and the font report.
#include "FontCatalogue.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <utility>

#include <String.h>

namespace {

// Makes one font for every installed family and style, in enumeration order, and hands it to
// take, which owns it from then on. Returns the number of families.
template <typename Take>
int32 make_installed_fonts(Take take)
{
    // Passing false brings the platform's family list up to date instead of only checking it, so
    // the count and the indexes below describe the fonts as they are now.
    update_font_families(false);
    const int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        uint32 flags;
        if (get_font_family(i, &family, &flags) != B_OK)
            continue;
        const int32 styles = count_font_styles(family);
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            if (get_font_style(family, j, &style, &flags) != B_OK)
                continue;
            // Nothing here frees the font. Of the callers' lambdas, one stores it, one stores or
            // deletes it, and the one in Refresh copies what it needs and then deletes it.
            BFont* font = new BFont();
            font->SetFamilyAndStyle(family, style);
            take(font);
        }
    }
    // This is the number the platform reported, so families skipped above, or whose fonts take
    // threw away, still count. It says nothing about the length of a list.
    return families;
}

typedef std::pair<std::string, std::string> FaceNames;

FaceNames names_of(const BFont* font)
{
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    return {family, style};
}

// The report's words for a font's direction and spacing; other values get an empty word.
struct NamedValue {
    int32 value;
    const char* name;
};
const NamedValue kDirectionNames[] = {
    {B_FONT_LEFT_TO_RIGHT, "left to right"},
    {B_FONT_RIGHT_TO_LEFT, "right to left"},
};
const NamedValue kSpacingNames[] = {
    {B_CHAR_SPACING, "B_CHAR_SPACING"},
    {B_STRING_SPACING, "B_STRING_SPACING"},
    {B_BITMAP_SPACING, "B_BITMAP_SPACING"},
    {B_FIXED_SPACING, "B_FIXED_SPACING"},
};

// N is deduced from the table, so a row can be added to either table without touching a length.
template <size_t N>
const char* name_of(const NamedValue (&names)[N], int32 value)
{
    for (const NamedValue& named : names) {
        if (named.value == value)
            return named.name;
    }
    return "";
}

void append_format(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* piece = nullptr;
    const int length = vasprintf(&piece, format, args);
    va_end(args);
    // The length leaves out the terminating zero. A negative one means that formatting failed, and
    // then the text stays as it was.
    if (length > 0)
        text.append(piece, size_t(length));
    free(piece);
}

} // namespace

int32 count_fonts2(FontList& list)
{
    return make_installed_fonts([&list](BFont* font) { list.push_back(font); });
}

bool covers_hiragana(const BFont* font)
{
    return font->Blocks().Includes(B_HIRAGANA_BLOCK);
}

int32 count_fonts_only_japanese(FontList& list)
{
    return make_installed_fonts([&list](BFont* font) {
        if (covers_hiragana(font)) {
            list.push_back(font);
            printf("has hiragana unicode block");
        } else {
            printf("no hiragana unicode block");
            delete font;
        }
    });
}

std::string build_font_info_report(const BFont* font, const char* sampleText)
{
    std::string report;
    if (font == nullptr)
        return report;
    report = "< Font Information >\n\n";
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    // Each number is padded to six characters with two decimals: a size of 12 prints as " 12.00",
    // which keeps the figures aligned.
    append_format(report, "Family    : %s\nStyle     : %s\nSize      : %6.2f\n", family, style, font->Size());
    font_height height;
    font->GetHeight(&height);
    append_format(report, "Ascent    : %6.2f\nDescent   : %6.2f\nLeading   : %6.2f\n", height.ascent,
        height.descent, height.leading);
    append_format(report, "Direction : %s\n", name_of(kDirectionNames, int32(font->Direction())));
    append_format(report, "Flags     : 0x%lx\nShear     : %6.2f\nRotation  : %6.2f\n",
        static_cast<unsigned long>(font->Flags()), font->Shear(), font->Rotation());
    append_format(report, "Spacing   : %s\n", name_of(kSpacingNames, int32(font->Spacing())));
    append_format(report, "Face      : 0x%x\nString width  : %6.2f\n", static_cast<unsigned int>(font->Face()),
        font->StringWidth(sampleText != nullptr ? sampleText : ""));
    return report;
}

std::string font_file_of(const BFont* font)
{
    BString path;
    return get_font_file(*font, &path) == B_OK ? path.String() : "";
}

FontCatalogue::~FontCatalogue()
{
    // Each font may stand in only one of the three lists, and only once, or it would be deleted
    // twice. That is why the hiragana list has font objects of its own for faces that are also in
    // the full list.
    for (FontList* list : {&fAll, &fHiragana, &fRetired}) {
        for (BFont* font : *list)
            delete font;
    }
}

void FontCatalogue::Fill(const std::vector<std::string>& fontFiles)
{
    // Files opened from the desktop join the list for this run, not installed.
    for (const std::string& file : fontFiles) {
        if (add_font_file(file.c_str()) == B_OK)
            fFrontFiles.push_back(file);
    }
    // Both walks append, so the lists must be empty here; a second Fill would list each face
    // again. They also have to follow the loop above, or the opened files' faces would be missing.
    count_fonts2(fAll);
    count_fonts_only_japanese(fHiragana);
    PutFrontFilesFirst(fAll);
    PutFrontFilesFirst(fHiragana);
}

void FontCatalogue::ReplaceFrontFile(const std::string& file, const std::string& installedCopy)
{
    // Overwriting in place keeps the file's index, which is its rank in PutFrontFilesFirst. The
    // lists themselves are not reordered here, so this has to run before the Refresh that is to
    // find the faces under their new path.
    for (std::string& front : fFrontFiles) {
        if (front == file)
            front = installedCopy;
    }
}

// The faces of the files opened at start-up first, file by file, each file's in list order.
void FontCatalogue::PutFrontFilesFirst(FontList& list) const
{
    if (fFrontFiles.empty())
        return;
    std::vector<std::pair<size_t, BFont*>> ranked;
    ranked.reserve(list.size());
    for (BFont* font : list) {
        const std::string file = font_file_of(font);
        // The rank is the file's index among the front files, or their count when it is not one of
        // them. With front files A and B, a list X, B1, A1, A2, Y gets the ranks 2, 1, 0, 0, 2 and
        // becomes A1, A2, B1, X, Y. Paths are compared as plain strings, so both must be spelled
        // the same way.
        const size_t rank = size_t(std::find(fFrontFiles.begin(), fFrontFiles.end(), file) - fFrontFiles.begin());
        ranked.emplace_back(rank, font);
    }
    // Only the ranks are compared and the sort is stable, so faces of equal rank keep their list
    // order; comparing whole pairs would order them by pointer.
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ranked.size(); i++)
        list[i] = ranked[i].second;
}

void FontCatalogue::Refresh(bool antialiasingOff)
{
    // The rescan comes before the walk below, so that the walk meets the newly installed files.
    rescan_font_folders();
    std::map<FaceNames, BFont*> known, knownHiragana;
    for (BFont* font : fAll)
        known[names_of(font)] = font;
    for (BFont* font : fHiragana)
        knownHiragana[names_of(font)] = font;

    // The font listed before under these names, or a new one.
    auto reuse = [antialiasingOff](std::map<FaceNames, BFont*>& from, const FaceNames& names,
                     const BFont& font) -> BFont* {
        auto it = from.find(names);
        if (it == from.end()) {
            // Only a new font gets the flag, added to those it already has. A font that is kept
            // goes back into the list with its flags unchanged.
            BFont* made = new BFont(font);
            if (antialiasingOff)
                made->SetFlags(made->Flags() | B_DISABLE_ANTIALIASING);
            return made;
        }
        BFont* kept = it->second;
        // Taking the entry out means that a second face with the same names gets a new font
        // instead of the same pointer twice. It also leaves in the map only the faces that the
        // walk did not meet.
        from.erase(it);
        return kept;
    };
    FontList freshAll, freshHiragana;
    make_installed_fonts([&](BFont* font) {
        const FaceNames names = names_of(font);
        freshAll.push_back(reuse(known, names, *font));
        // The two lists own separate objects for the same face, so each looks up its old fonts in
        // its own map.
        if (covers_hiragana(font))
            freshHiragana.push_back(reuse(knownHiragana, names, *font));
        delete font;
    });
    PutFrontFilesFirst(freshAll);
    PutFrontFilesFirst(freshHiragana);
    // What is left in the maps was not found again. Views or windows may still hold these fonts,
    // so they move to the retired list and live until the destructor.
    for (auto& gone : known)
        fRetired.push_back(gone.second);
    for (auto& gone : knownHiragana)
        fRetired.push_back(gone.second);
    // The old vectors can be dropped without deleting fonts, since those reused are in the new
    // lists and the leftovers are retired.
    fAll = std::move(freshAll);
    fHiragana = std::move(freshHiragana);
}
