// The font list from fontconfig. Every fontconfig call of the kit happens in this file, under
// the service's lock. Names, styles and coverage come from fontconfig's cache: no font file
// is opened here, but the user interface's reserve faces on a machine that lists none.
#include "FontService.h"

#include <fontconfig/fontconfig.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <set>
#include <utility>

#include <Errors.h>

#include "support/private/UTF8.h"

namespace kit::render {

namespace {

// Font flags and faces as the interface numbers them (Font.h is not visible from here).
constexpr uint32 kIsFixed = 0x0002;
constexpr uint16 kItalicFace = 0x0001;
constexpr uint16 kBoldFace = 0x0020;
constexpr uint16 kRegularFace = 0x0040;
constexpr size_t kMaxRememberedFallbacks = 4096;
constexpr size_t kMaxFallbackRankings = 16;   // the system fonts and a few chosen in text views
constexpr int32 kUnranked = INT32_MAX;      // a family fontconfig does not prefer for the face
// Marks the ids handed out while the list held one family only.
constexpr uint32 kPartialId = 0x80000000u;
// Marks the ids of the reserve faces, which the list does not hold.
constexpr uint32 kReserveId = 0x40000000u;

// The user interface's faces on a machine where fontconfig lists none: the package depends
// on fonts-dejavu-core, whose files are known. The first file that exists serves.
struct ReserveFace {
    const char* pattern;
    const char* files[2];
};
constexpr const char* kReserveFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr ReserveFace kReserveFaces[] = {
    {"sans-serif", {"DejaVuSans.ttf", nullptr}},
    {"sans-serif:bold", {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"}},
    {"monospace", {"DejaVuSansMono.ttf", "DejaVuSans.ttf"}},
};

// --- Unicode blocks ---

struct BlockRange {
    // Both ends are inclusive, so a block holds last - first + 1 code points, and a lookup can
    // search on last alone because the rows are sorted and do not overlap.
    uint32 first;
    uint32 last;
    // An index into the 128-bit set kept as two uint64 words: bit / 64 picks the word and bit % 64
    // the place in it, so 70 is bit 6 of the second word.
    uint8 bit;
};

// The OpenType OS/2 Unicode ranges, sorted by first code point. Several blocks can share a
// bit; a bit is set when any one of its blocks is at least half covered.
constexpr BlockRange kBlockRanges[] = {
    {0x0000, 0x007F, 0}, {0x0080, 0x00FF, 1}, {0x0100, 0x017F, 2}, {0x0180, 0x024F, 3},
    {0x0250, 0x02AF, 4}, {0x02B0, 0x02FF, 5}, {0x0300, 0x036F, 6}, {0x0370, 0x03FF, 7},
    {0x0400, 0x04FF, 9}, {0x0500, 0x052F, 9}, {0x0530, 0x058F, 10}, {0x0590, 0x05FF, 11},
    {0x0600, 0x06FF, 13}, {0x0700, 0x074F, 71}, {0x0750, 0x077F, 13}, {0x0780, 0x07BF, 72},
    {0x07C0, 0x07FF, 14}, {0x0900, 0x097F, 15}, {0x0980, 0x09FF, 16}, {0x0A00, 0x0A7F, 17},
    {0x0A80, 0x0AFF, 18}, {0x0B00, 0x0B7F, 19}, {0x0B80, 0x0BFF, 20}, {0x0C00, 0x0C7F, 21},
    {0x0C80, 0x0CFF, 22}, {0x0D00, 0x0D7F, 23}, {0x0D80, 0x0DFF, 73}, {0x0E00, 0x0E7F, 24},
    {0x0E80, 0x0EFF, 25}, {0x0F00, 0x0FFF, 70}, {0x1000, 0x109F, 74}, {0x10A0, 0x10FF, 26},
    {0x1100, 0x11FF, 28}, {0x1200, 0x137F, 75}, {0x1380, 0x139F, 75}, {0x13A0, 0x13FF, 76},
    {0x1400, 0x167F, 77}, {0x1680, 0x169F, 78}, {0x16A0, 0x16FF, 79}, {0x1700, 0x171F, 84},
    {0x1720, 0x173F, 84}, {0x1740, 0x175F, 84}, {0x1760, 0x177F, 84}, {0x1780, 0x17FF, 80},
    {0x1800, 0x18AF, 81}, {0x1900, 0x194F, 93}, {0x1950, 0x197F, 94}, {0x1980, 0x19DF, 95},
    {0x19E0, 0x19FF, 80}, {0x1A00, 0x1A1F, 96}, {0x1B00, 0x1B7F, 27}, {0x1B80, 0x1BBF, 112},
    {0x1C00, 0x1C4F, 113}, {0x1C50, 0x1C7F, 114}, {0x1D00, 0x1D7F, 4}, {0x1D80, 0x1DBF, 4},
    {0x1DC0, 0x1DFF, 6}, {0x1E00, 0x1EFF, 29}, {0x1F00, 0x1FFF, 30}, {0x2000, 0x206F, 31},
    {0x2070, 0x209F, 32}, {0x20A0, 0x20CF, 33}, {0x20D0, 0x20FF, 34}, {0x2100, 0x214F, 35},
    {0x2150, 0x218F, 36}, {0x2190, 0x21FF, 37}, {0x2200, 0x22FF, 38}, {0x2300, 0x23FF, 39},
    {0x2400, 0x243F, 40}, {0x2440, 0x245F, 41}, {0x2460, 0x24FF, 42}, {0x2500, 0x257F, 43},
    {0x2580, 0x259F, 44}, {0x25A0, 0x25FF, 45}, {0x2600, 0x26FF, 46}, {0x2700, 0x27BF, 47},
    {0x27C0, 0x27EF, 38}, {0x27F0, 0x27FF, 37}, {0x2800, 0x28FF, 82}, {0x2900, 0x297F, 37},
    {0x2980, 0x29FF, 38}, {0x2A00, 0x2AFF, 38}, {0x2B00, 0x2BFF, 37}, {0x2C00, 0x2C5F, 97},
    {0x2C60, 0x2C7F, 29}, {0x2C80, 0x2CFF, 8}, {0x2D00, 0x2D2F, 26}, {0x2D30, 0x2D7F, 98},
    {0x2D80, 0x2DDF, 75}, {0x2DE0, 0x2DFF, 9}, {0x2E00, 0x2E7F, 31}, {0x2E80, 0x2EFF, 59},
    {0x2F00, 0x2FDF, 59}, {0x2FF0, 0x2FFF, 59}, {0x3000, 0x303F, 48}, {0x3040, 0x309F, 49},
    {0x30A0, 0x30FF, 50}, {0x3100, 0x312F, 51}, {0x3130, 0x318F, 52}, {0x3190, 0x319F, 59},
    {0x31A0, 0x31BF, 51}, {0x31C0, 0x31EF, 61}, {0x31F0, 0x31FF, 50}, {0x3200, 0x32FF, 54},
    {0x3300, 0x33FF, 55}, {0x3400, 0x4DBF, 59}, {0x4DC0, 0x4DFF, 99}, {0x4E00, 0x9FFF, 59},
    {0xA000, 0xA48F, 83}, {0xA490, 0xA4CF, 83}, {0xA500, 0xA63F, 12}, {0xA640, 0xA69F, 9},
    {0xA700, 0xA71F, 5}, {0xA720, 0xA7FF, 29}, {0xA800, 0xA82F, 100}, {0xA840, 0xA87F, 53},
    {0xA880, 0xA8DF, 115}, {0xA900, 0xA92F, 116}, {0xA930, 0xA95F, 117}, {0xAA00, 0xAA5F, 118},
    {0xAC00, 0xD7AF, 56}, {0xE000, 0xF8FF, 60}, {0xF900, 0xFAFF, 61}, {0xFB00, 0xFB4F, 62},
    {0xFB50, 0xFDFF, 63}, {0xFE00, 0xFE0F, 91}, {0xFE10, 0xFE1F, 65}, {0xFE20, 0xFE2F, 64},
    {0xFE30, 0xFE4F, 65}, {0xFE50, 0xFE6F, 66}, {0xFE70, 0xFEFF, 67}, {0xFF00, 0xFFEF, 68},
    {0xFFF0, 0xFFFF, 69}, {0x10000, 0x1007F, 101}, {0x10080, 0x100FF, 101},
    {0x10100, 0x1013F, 101}, {0x10140, 0x1018F, 102}, {0x10190, 0x101CF, 119},
    {0x101D0, 0x101FF, 120}, {0x10280, 0x1029F, 121}, {0x102A0, 0x102DF, 121},
    {0x10300, 0x1032F, 85}, {0x10330, 0x1034F, 86}, {0x10380, 0x1039F, 103},
    {0x103A0, 0x103DF, 104}, {0x10400, 0x1044F, 87}, {0x10450, 0x1047F, 105},
    {0x10480, 0x104AF, 106}, {0x10800, 0x1083F, 107}, {0x10900, 0x1091F, 58},
    {0x10920, 0x1093F, 121}, {0x10A00, 0x10A5F, 108}, {0x12000, 0x123FF, 110},
    {0x12400, 0x1247F, 110}, {0x1D000, 0x1D0FF, 88}, {0x1D100, 0x1D1FF, 88},
    {0x1D200, 0x1D24F, 88}, {0x1D300, 0x1D35F, 109}, {0x1D360, 0x1D37F, 111},
    {0x1D400, 0x1D7FF, 89}, {0x1F000, 0x1F02F, 122}, {0x1F030, 0x1F09F, 122},
    {0x20000, 0x2A6DF, 59}, {0x2F800, 0x2FA1F, 61}, {0xE0000, 0xE007F, 92},
    {0xE0100, 0xE01EF, 91}, {0xF0000, 0xFFFFD, 90}, {0x100000, 0x10FFFD, 90},
};
// Rows, not bits: ComputeBlocks counts per row because blocks that share a bit are each tested for
// half coverage on their own.
constexpr size_t kBlockCount = sizeof(kBlockRanges) / sizeof(kBlockRanges[0]);
// Bit 57 stands for everything beyond the Basic Multilingual Plane (its range in the table
// is the surrogate area, which no font maps), so any supplementary code point sets it.
constexpr int kNonPlaneZeroBit = 57;

// Inline bit count: without a popcount instruction in the target, std::popcount is a call.
inline uint32 CountBits(uint32 v)
{
    // Adds neighbouring fields in place: pairs of bits, then groups of four, then bytes; the
    // multiplication sums the four bytes into the top one. For 0xFF the steps give 0xAA, 0x44 and
    // 0x08, and the top byte of 0x08080808 is 8.
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// Turns a face's character set into the two words of block bits. It walks the set page by page
// (256 code points in eight 32-bit words), adds each page's characters to the rows they fall in,
// and applies the half-coverage rule once all pages are counted, since a block can span many
// pages.
void ComputeBlocks(const FcCharSet* charset, uint64 blocks[2])
{
    // Cleared before the null test, so a face without a character set reports no blocks instead of
    // leaving the caller's array unset.
    blocks[0] = blocks[1] = 0;
    if (charset == nullptr)
        return;
    uint32 counts[kBlockCount] = {};
    bool beyondPlaneZero = false;

    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next;
    // fontconfig hands out just the pages it stores, each starting at a multiple of 256, so the
    // cost follows the size of the font and not the whole Unicode range.
    for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(charset, map, &next)) {
        const uint32 pageLast = base + 255;
        if (base >= 0x10000) {
            for (int i = 0; i < FC_CHARSET_MAP_SIZE; i++) {
                if (map[i] != 0)
                    beyondPlaneZero = true;
            }
        }
        // The first block that ends at or after this page.
        size_t r = std::lower_bound(kBlockRanges, kBlockRanges + kBlockCount, base,
                       [](const BlockRange& range, uint32 cp) { return range.last < cp; })
            - kBlockRanges;
        // The row found is the first whose end is not before the page, but it may start after it.
        // Page 0x4F00 lies inside 0x4E00-0x9FFF and is counted whole; page 0x0000 finds
        // 0x0000-0x007F, which ends too early, and goes on to the loop below.
        if (r < kBlockCount && kBlockRanges[r].first <= base && kBlockRanges[r].last >= pageLast) {
            // The whole page lies in one block (most pages of CJK and other large scripts).
            for (int i = 0; i < FC_CHARSET_MAP_SIZE; i++)
                counts[r] += CountBits(map[i]);
            continue;
        }
        // Visits each row that touches the page. Page 0x0500 meets three: 0x0500-0x052F,
        // 0x0530-0x058F and 0x0590-0x05FF. A page that lies in a gap between rows, or past the
        // last one, runs no iteration.
        for (; r < kBlockCount && kBlockRanges[r].first <= pageLast; r++) {
            const uint32 lo = std::max(kBlockRanges[r].first, base);
            const uint32 hi = std::min(kBlockRanges[r].last, pageLast);
            // Works on the words that hold the overlap of row and page. For 0x0530-0x058F on page
            // 0x0500 the offsets are 48 and 143, so words 1 to 4 are read.
            for (uint32 word = (lo - base) / 32; word <= (hi - base) / 32; word++) {
                uint32 bits = map[word];
                if (bits == 0)
                    continue;
                const uint32 wordFirst = base + word * 32;
                // Drops the bits before the row's start. In the example word 1 begins at 0x0520,
                // so the shift is 16 and bits 16 to 31 stay. The loop starts at the word
                // containing lo, which keeps the shift below 32; a shift by 32 would be undefined.
                if (lo > wordFirst)
                    bits &= ~0u << (lo - wordFirst);
                // Drops the bits after the row's end. Word 4 of the example begins at 0x0580 and
                // the row ends at 0x058F, so the mask is shifted by 31 - 15 = 16 and the low 16
                // bits stay.
                if (hi < wordFirst + 31)
                    bits &= ~0u >> (31 - (hi - wordFirst));
                counts[r] += CountBits(bits);
            }
        }
    }

    for (size_t r = 0; r < kBlockCount; r++) {
        const uint32 size = kBlockRanges[r].last - kBlockRanges[r].first + 1;
        // Doubling the count avoids rounding for odd sizes. Basic Latin has 128 code points, so 64
        // of them set its bit. The size counts every code point of the range, including unassigned
        // ones.
        if (counts[r] * 2 >= size) {
            const int bit = kBlockRanges[r].bit;
            // The one must be 64 bits wide before it is shifted, because the place within a word
            // goes up to 63.
            blocks[bit / 64] |= uint64(1) << (bit % 64);
        }
    }
    // No row of kBlockRanges carries this bit, so it has to be set here, apart from the
    // half-coverage rule.
    if (beyondPlaneZero)
        blocks[0] |= uint64(1) << kNonPlaneZeroBit;
}

// --- reading patterns ---

bool IsEnglish(const FcChar8* lang)
{
    const char* l = reinterpret_cast<const char*>(lang);
    // The separator is part of the test so that longer codes which merely begin with the same
    // letters, such as "enm", are not taken for English.
    return strcmp(l, "en") == 0 || strncmp(l, "en-", 3) == 0 || strncmp(l, "en_", 3) == 0;
}

// The English value of a name with per-language variants, else the first value; cut to a
// name's 63 bytes. The view points into the pattern.
std::string_view EnglishName(FcPattern* pattern, const char* object, const char* langObject)
{
    // Relies on fontconfig keeping a name and its language at the same index of two parallel
    // lists. The loop ends when the pattern has no value at index i, and stops early at the first
    // English one.
    FcChar8* first = nullptr;
    FcChar8* found = nullptr;
    FcChar8* value;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; i++) {
        if (first == nullptr)
            first = value;
        FcChar8* lang;
        // A value without a language entry is passed over here, but can still be returned as the
        // first value.
        if (FcPatternGetString(pattern, langObject, i, &lang) == FcResultMatch && IsEnglish(lang)) {
            found = value;
            break;
        }
    }
    if (found == nullptr)
        found = first;
    // Empty means the pattern has no such name at all. ReadCandidate drops a face without a
    // family, and replaces a missing style.
    if (found == nullptr)
        return {};
    const char* text = reinterpret_cast<const char*>(found);
    const size_t length = strlen(text);
    // The list and the lookups that start from a matched pattern both get their names from here,
    // so a long name is cut in the same way on both sides and still compares equal.
    return std::string_view(text, kit::utf8::CutLength(text, length, 63));
}

// Weight and width of a variable font's default pattern are ranges; take their start.
int32 GetNumber(FcPattern* pattern, const char* object, int32 fallback)
{
    // FcPatternGet lends the value to the caller, so there is nothing to free on any path below.
    FcValue value;
    if (FcPatternGet(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    switch (value.type) {
        case FcTypeInteger:
            return value.u.i;
        case FcTypeDouble:
            // The fraction is cut off, not rounded: 79.9 becomes 79.
            return static_cast<int32>(value.u.d);
        case FcTypeRange: {
            double begin, end;
            // A weight that runs from 80 to 200 is listed as 80, which also decides where the face
            // sorts and that it does not count as bold.
            if (FcRangeGetDouble(value.u.r, &begin, &end))
                return static_cast<int32>(begin);
            return fallback;
        }
        default:
            return fallback;
    }
}

// Anything but FcFalse counts as true, which includes fontconfig's third value, FcDontCare.
bool GetBool(FcPattern* pattern, const char* object, bool fallback)
{
    FcBool value;
    if (FcPatternGetBool(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value != FcFalse;
}

// A face as read, before duplicates go. Its strings point into fontconfig's patterns.
struct Candidate {
    std::string_view family;
    std::string_view style;
    const char* file;
    const FcCharSet* charset;
    int32 index;
    int32 weight;
    int32 width;
    int32 slant;
    uint16 face;
    bool variable;
    bool scalable;
    bool color;
    bool fixed;
    bool added;   // from a file the process added, not from the font folders
};

// Fills every field when it returns true. On false the candidate is partly unset and the caller
// must discard it.
bool ReadCandidate(FcPattern* font, Candidate* c)
{
    FcChar8* file;
    // A face without a file cannot be opened or told apart from others, so it is not listed.
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
        return false;
    c->family = EnglishName(font, FC_FAMILY, FC_FAMILYLANG);
    if (c->family.empty())
        return false;
    c->style = EnglishName(font, FC_STYLE, FC_STYLELANG);
    if (c->style.empty())
        c->style = "Regular";
    c->file = reinterpret_cast<const char*>(file);
    // One file can hold several faces, so file and index together identify a face. For named
    // instances of a variable font the index also carries the instance number in its upper bits.
    c->index = GetNumber(font, FC_INDEX, 0);
    c->weight = GetNumber(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
    c->width = GetNumber(font, FC_WIDTH, FC_WIDTH_NORMAL);
    c->slant = GetNumber(font, FC_SLANT, FC_SLANT_ROMAN);
    c->scalable = GetBool(font, FC_SCALABLE, true);
    c->color = GetBool(font, FC_COLOR, false);
    const int32 spacing = GetNumber(font, FC_SPACING, FC_PROPORTIONAL);
    // Dual-width fonts, whose glyphs come in two widths, do not count as fixed.
    c->fixed = spacing == FC_MONO || spacing == FC_CHARCELL;
    c->variable = GetBool(font, FC_VARIABLE, false);
    uint16 face = 0;
    // Weights heavier than bold count as bold too, and semi-bold does not. Below, any slant other
    // than roman counts as italic, so oblique faces get the italic bit.
    if (c->weight >= FC_WEIGHT_BOLD)
        face |= kBoldFace;
    if (c->slant != FC_SLANT_ROMAN)
        face |= kItalicFace;
    c->face = face != 0 ? face : kRegularFace;
    FcCharSet* charset = nullptr;
    c->charset = FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch ? charset : nullptr;
    return true;
}

// The first eight bytes of a name with ASCII letters lower-cased, as a number that orders
// as the bytes do (shorter names first on equal bytes).
uint64 CaselessPrefix(std::string_view name)
{
    // Padding short names with zero bytes keeps this order in step with CompareIgnoringAsciiCase,
    // so a difference here settles the full comparison. "Ab" gives 0x6162000000000000; "DejaVu
    // Sans" and "DejaVu Serif" share their first eight bytes, so their numbers are equal and the
    // names themselves must be compared.
    uint64 key = 0;
    for (size_t i = 0; i < 8; i++) {
        unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        key = key << 8 | c;
    }
    return key;
}

// Of two faces with one family and style, the one to list: a named instance or static face
// before a variable font's default (whose weight is a whole range), scalable before bitmap,
// then the first by file and index.
bool Preferred(const Candidate& a, const Candidate& b)
{
    // A file the user opened shows itself, not an installed face of the same names.
    if (a.added != b.added)
        return a.added;
    if (a.variable != b.variable)
        return !a.variable;
    if (a.scalable != b.scalable)
        return a.scalable;
    if (const int r = strcmp(a.file, b.file); r != 0)
        return r < 0;
    return a.index < b.index;
}

// out must have room for 64 bytes: at most 63 of the name and the terminator, which is written in
// every case.
void CopyName(const char* name, char out[64])
{
    const size_t n = strnlen(name, 63);
    memcpy(out, name, n);
    out[n] = '\0';
}

constinit std::atomic<FontService::ScanObserver> sScanObserver{nullptr};

// Around the fontconfig calls that scan font folders whose caches are out of date: loading the
// configuration and reloading it.
class ScanScope {
public:
    ScanScope() : fObserver(sScanObserver.load(std::memory_order_acquire))
    {
        if (fObserver != nullptr)
            fObserver(true);
    }
    ~ScanScope()
    {
        if (fObserver != nullptr)
            fObserver(false);
    }
    ScanScope(const ScanScope&) = delete;
    ScanScope& operator=(const ScanScope&) = delete;

private:
    FontService::ScanObserver fObserver;
};

bool EnsureFontconfig()
{
    // The first reference to the configuration also makes fontconfig's lock for it. Made here,
    // inside the one-time initialisation, it is there for every thread that asks later (the
    // list and the plain font's match run on two): fontconfig would make it lazily, published
    // by atomics of its own that no thread checker can see.
    static bool sReady = [] {
        ScanScope scan;
        if (FcInit() == FcFalse)
            return false;
        FcConfigDestroy(FcConfigReference(nullptr));
        return true;
    }();
    return sReady;
}

// What a match looks for: a family, optionally ":bold" ("sans-serif:bold"), with the
// configuration's substitutions. Built by hand: fontconfig's name syntax would read
// "sans-serif" as "sans" at size "serif". Null when out of memory.
FcPattern* MatchPattern(const char* name)
{
    const char* colon = strchr(name, ':');
    const std::string familyName = colon != nullptr ? std::string(name, colon - name) : name;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
    if (colon != nullptr && strcmp(colon + 1, "bold") == 0)
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

} // namespace

// --- FontService ---

FontService& FontService::Default()
{
    // Never destroyed: other threads may still measure text while the process exits.
    static FontService* sService = new FontService;
    return *sService;
}

FontService::FontService() = default;

FontService::Charsets& FontService::Charsets::operator=(Charsets&& other) noexcept
{
    if (this != &other) {
        Release();
        fSets = std::move(other.fSets);
        other.fSets.clear();
    }
    return *this;
}

FontService::Charsets::~Charsets()
{
    Release();
}

void FontService::Charsets::Release()
{
    // A set from fontconfig's cache holds the cache: the list outlives a reload of it.
    for (const FcCharSet* set : fSets) {
        if (set != nullptr)
            FcCharSetDestroy(const_cast<FcCharSet*>(set));
    }
    fSets.clear();
}

uint32 FontService::Charsets::Add(const FcCharSet* set)
{
    fSets.push_back(set != nullptr ? FcCharSetCopy(const_cast<FcCharSet*>(set)) : nullptr);
    return static_cast<uint32>(fSets.size() - 1);
}

void FontService::SetScanObserver(ScanObserver observer)
{
    sScanObserver.store(observer, std::memory_order_release);
}

std::string FontService::TruncateName(const std::string& name, size_t maxBytes)
{
    return kit::utf8::Cut(name, maxBytes);
}

FontService::List FontService::ReadList(const std::string* onlyFamily)
{
    List list;
    if (!EnsureFontconfig())
        return list;
    // The configuration's own font sets, read in place: listing through FcFontList would copy
    // every pattern (and hash it for its own dedupe) only for us to read it once.
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr)
        return list;

    std::vector<Candidate> candidates;
    // An added file that the font folders hold as well is installed: it is listed once, as such.
    std::set<std::pair<std::string_view, int32>> installedFiles;
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(config, which);
        if (set == nullptr)
            continue;
        candidates.reserve(candidates.size() + set->nfont);
        for (int i = 0; i < set->nfont; i++) {
            // One family's lookup reads the rest of a pattern only for the faces of that family.
            if (onlyFamily != nullptr
                && EnglishName(set->fonts[i], FC_FAMILY, FC_FAMILYLANG) != *onlyFamily)
                continue;
            Candidate c;
            if (!ReadCandidate(set->fonts[i], &c))
                continue;
            c.added = which == FcSetApplication;
            if (!c.added)
                installedFiles.emplace(c.file, c.index);
            else if (installedFiles.count({c.file, c.index}) != 0)
                continue;
            candidates.push_back(c);
        }
    }

    // The listing order: families ignoring case, styles by weight, width and slant. Sorted
    // once, with the family's first bytes folded into a number so most comparisons stay off
    // the names, and the folded names side by side in one buffer for the rest (many families
    // share their first bytes: "Noto Sans ..."), compared as plain bytes.
    struct Entry {
        uint64 prefix;
        uint32 folded;   // offset of the folded family in foldedNames
        uint32 length;
        const Candidate* c;
    };
    std::string foldedNames;
    size_t nameBytes = 0;
    for (const Candidate& c : candidates)
        nameBytes += c.family.size();
    foldedNames.reserve(nameBytes);
    std::vector<Entry> order;
    order.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        const uint32 offset = static_cast<uint32>(foldedNames.size());
        for (char ch : c.family)
            foldedNames.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
        order.push_back(Entry{CaselessPrefix(c.family), offset, static_cast<uint32>(c.family.size()), &c});
    }
    const char* folded = foldedNames.data();
    std::sort(order.begin(), order.end(), [folded](const Entry& x, const Entry& y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        const Candidate* a = x.c;
        const Candidate* b = y.c;
        if (a->family != b->family) {
            // The folded bytes, unsigned, then the shorter name first.
            int r = memcmp(folded + x.folded, folded + y.folded, std::min(x.length, y.length));
            if (r == 0 && x.length != y.length)
                r = x.length < y.length ? -1 : 1;
            return r != 0 ? r < 0 : a->family < b->family;
        }
        if (a->weight != b->weight)
            return a->weight < b->weight;
        if (a->width != b->width)
            return a->width < b->width;
        if (a->slant != b->slant)
            return a->slant < b->slant;
        if (a->style != b->style)
            return a->style < b->style;
        return Preferred(*a, *b);
    });

    // Then one face for each (family, style), in its place: duplicates share the family's run
    // of the order, but not always their neighbours (a variable font's default has other
    // weights than its named instances).
    std::vector<const Candidate*> kept;
    kept.reserve(order.size());
    for (size_t first = 0; first < order.size();) {
        size_t end = first + 1;
        while (end < order.size() && order[end].c->family == order[first].c->family)
            end++;
        const size_t groupStart = kept.size();
        for (size_t i = first; i < end; i++) {
            const Candidate* c = order[i].c;
            bool drop = false;
            for (size_t k = groupStart; k < kept.size(); k++) {
                if (kept[k] == nullptr || kept[k]->style != c->style)
                    continue;
                if (Preferred(*c, *kept[k]))
                    kept[k] = nullptr;
                else
                    drop = true;
                break;
            }
            if (!drop)
                kept.push_back(c);
        }
        first = end;
    }
    kept.erase(std::remove(kept.begin(), kept.end(), nullptr), kept.end());

    auto append = [&list](std::string_view text) {
        const uint32 offset = static_cast<uint32>(list.strings.size());
        list.strings.append(text);
        list.strings.push_back('\0');
        return offset;
    };
    size_t bytes = 0;
    for (const Candidate* c : kept)
        bytes += c->family.size() + c->style.size() + strlen(c->file) + 3;
    list.strings.reserve(bytes);
    list.faces.reserve(kept.size());
    // fontconfig's cache shares one character set among the faces that have the same, as a
    // family's styles often do: each distinct set is kept once, with its blocks.
    struct Coverage {
        std::array<uint64, 2> blocks;
        uint32 charset;
    };
    std::unordered_map<const FcCharSet*, Coverage> coverageOf;
    for (const Candidate* c : kept) {
        if (list.families.empty()
            || list.String(list.families.back().name) != c->family) {
            list.families.push_back(Family{append(c->family), static_cast<uint32>(list.faces.size()), 0});
        }
        Family& family = list.families.back();
        Face face{};
        face.family = static_cast<uint32>(list.families.size() - 1);
        face.file = append(c->file);
        face.style = append(c->style);
        face.index = c->index;
        face.weight = c->weight;
        face.width = c->width;
        face.slant = c->slant;
        face.face = c->face;
        face.scalable = c->scalable;
        face.color = c->color;
        face.fixed = c->fixed;
        auto [known, isNew] = coverageOf.try_emplace(c->charset);
        if (isNew) {
            ComputeBlocks(c->charset, known->second.blocks.data());
            known->second.charset = list.charsets.Add(c->charset);
        }
        face.blocks[0] = known->second.blocks[0];
        face.blocks[1] = known->second.blocks[1];
        face.charset = known->second.charset;
        face.added = c->added;
        list.faces.push_back(face);
        family.count++;
    }
    list.families.shrink_to_fit();
    FcConfigDestroy(config);
    return list;
}

// Compares position by position, because ids are positions: the same faces in another order count
// as a change. Where each family starts need not be compared, since it follows from the counts
// before it.
bool FontService::SameFaces(const List& a, const List& b)
{
    if (a.families.size() != b.families.size() || a.faces.size() != b.faces.size())
        return false;
    for (size_t i = 0; i < a.families.size(); i++) {
        if (a.families[i].count != b.families[i].count
            || strcmp(a.String(a.families[i].name), b.String(b.families[i].name)) != 0)
            return false;
    }
    for (size_t i = 0; i < a.faces.size(); i++) {
        const Face& x = a.faces[i];
        const Face& y = b.faces[i];
        if (x.index != y.index || strcmp(a.String(x.style), b.String(y.style)) != 0
            || strcmp(a.String(x.file), b.String(y.file)) != 0)
            return false;
    }
    return true;
}

// Tells where the faces of a one-family list a start within b, or -1 when the family is gone or
// any of its faces differs. The answer is what EnsureLoaded needs to keep old ids usable.
int64 FontService::FindSameFamily(const List& a, const List& b)
{
    // An empty list means the family asked for did not exist. No ids were handed out from it, so
    // nothing can go out of date and any start will do.
    if (a.families.size() != 1)
        return a.families.empty() ? 0 : -1;
    const Family& family = a.families.front();
    for (const Family& other : b.families) {
        if (strcmp(a.String(family.name), b.String(other.name)) != 0)
            continue;
        if (other.count != family.count)
            return -1;
        for (uint32 i = 0; i < family.count; i++) {
            const Face& x = a.faces[family.first + i];
            const Face& y = b.faces[other.first + i];
            if (x.index != y.index || strcmp(a.String(x.style), b.String(y.style)) != 0
                || strcmp(a.String(x.file), b.String(y.file)) != 0)
                return -1;
        }
        return other.first;
    }
    return -1;
}

// Makes the list whole. The caller holds fLock, as for the other helpers here that touch the list.
void FontService::EnsureLoaded()
{
    if (fLoaded && !fPartial)
        return;
    List whole = ReadList();
    // Reading the rest of the list changes nothing for the family read before, unless fonts
    // changed in between: then, and only then, its ids go out of date.
    const int64 start = fLoaded ? FindSameFamily(fList, whole) : -1;
    // Both are saved before ReplaceList, which overwrites the list, raises the generation and
    // resets fPartialStart.
    const uint32 count = fList.faces.size();
    const uint32 generation = fGeneration;
    ReplaceList(std::move(whole));
    // Putting the old generation back keeps ids from the one-family list valid. FaceFile then uses
    // the start and count to move them to their new place.
    if (start >= 0) {
        fGeneration = generation;
        fPartialStart = start;
        fPartialCount = count;
    }
    fLoaded = true;
    fPartial = false;
}

// Lets a program that uses a single family avoid building the whole list. A request for a second
// family loads everything. A family that does not exist is remembered in the same way, as an empty
// partial list.
void FontService::EnsureFamily(std::string_view family)
{
    if (fLoaded && (!fPartial || family == fPartialFamily))
        return;
    if (fLoaded) {
        EnsureLoaded();
        return;
    }
    // Sorting and de-duplicating work within a family, so its faces come out as in the whole
    // list: the same styles, in the same order, the same face for each.
    fPartialFamily.assign(family);
    ReplaceList(ReadList(&fPartialFamily));
    fLoaded = true;
    fPartial = true;
}

void FontService::ReplaceList(List list)
{
    fFamilyIndex.clear();
    fList = std::move(list);
    fFamilyIndex.reserve(fList.families.size());
    for (size_t i = 0; i < fList.families.size(); i++)
        fFamilyIndex.emplace(fList.String(fList.families[i].name), static_cast<int32>(i));
    fFallbacks.clear();
    fRankings.clear();
    fGeneration++;
    fPartialStart = -1;
}

// Null also when the file is installed but its face lost to a duplicate in ReadList. The pointer
// is good while the lock is held and the list is not replaced.
const FontService::Face* FontService::FindFile(std::string_view file, int32 index) const
{
    for (const Face& face : fList.faces) {
        if (face.index == index && fList.String(face.file) == file)
            return &face;
    }
    return nullptr;
}

const FontService::Family* FontService::FindFamily(std::string_view name) const
{
    auto it = fFamilyIndex.find(name);
    return it == fFamilyIndex.end() ? nullptr : &fList.families[it->second];
}

// ReadList leaves one face for each style of a family, so the first hit is the only one.
const FontService::Face* FontService::FindStyle(const Family& family, std::string_view style) const
{
    for (uint32 i = family.first; i < family.first + family.count; i++) {
        if (fList.String(fList.faces[i].style) == style)
            return &fList.faces[i];
    }
    return nullptr;
}

void FontService::Describe(const Face& face, FaceInfo* out) const
{
    if (out == nullptr)
        return;
    out->file = fList.String(face.file);
    out->index = face.index;
    out->family = fList.String(fList.families[face.family].name);
    out->style = fList.String(face.style);
    out->weight = face.weight;
    out->width = face.width;
    out->slant = face.slant;
    out->scalable = face.scalable;
    out->color = face.color;
    out->fixed = face.fixed;
    out->installed = !face.added;
    out->face = face.face;
    out->blocks[0] = face.blocks[0];
    out->blocks[1] = face.blocks[1];
}

bool FontService::Update(bool checkOnly)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (!fLoaded || fPartial) {
        // Reading the list for the first time makes it current.
        EnsureLoaded();
        return false;
    }
    // Nothing to read again while no configuration file or font folder changed (cheap: a few
    // stats). Otherwise reload the configuration; fontconfig rescans folders with stale caches.
    // A check that found a change already reloaded the configuration: remember the change
    // for the update that follows.
    if (!EnsureFontconfig())
        return false;
    if (!FcConfigUptoDate(nullptr) || fRescan) {
        ScanScope scan;
        FcInitReinitialize();
        // A new configuration knows none of the files the process added.
        for (const std::string& file : fAddedFiles)
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
        fRescan = false;
    }
    else if (!fChangePending)
        return false;
    List fresh = ReadList();
    const bool changed = !SameFaces(fresh, fList);
    if (checkOnly) {
        fChangePending = changed;
        return changed;
    }
    fChangePending = false;
    if (changed)
        ReplaceList(std::move(fresh));
    return changed;
}

int32 FontService::CountFamilies()
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    return static_cast<int32>(fList.families.size());
}

status_t FontService::GetFamily(int32 index, char name[64], uint32* flags)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    if (index < 0 || index >= static_cast<int32>(fList.families.size()))
        return B_BAD_VALUE;
    const Family& family = fList.families[index];
    CopyName(fList.String(family.name), name);
    if (flags != nullptr) {
        // A family is flagged fixed when every one of its styles is; one proportional style is
        // enough to clear the flag.
        bool allFixed = family.count > 0;
        for (uint32 i = family.first; i < family.first + family.count; i++)
            allFixed = allFixed && fList.faces[i].fixed;
        *flags = allFixed ? kIsFixed : 0;
    }
    return B_OK;
}

int32 FontService::CountStyles(const char* family)
{
    if (family == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    const Family* f = FindFamily(family);
    return f == nullptr ? 0 : static_cast<int32>(f->count);
}

// An unknown family gives B_ERROR, while a null argument or an index out of range gives
// B_BAD_VALUE. flags and face may be null.
status_t FontService::GetStyle(const char* family, int32 index, char name[64], uint32* flags,
    uint16* face)
{
    if (family == nullptr || name == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    const Family* f = FindFamily(family);
    if (f == nullptr)
        return B_ERROR;
    if (index < 0 || index >= static_cast<int32>(f->count))
        return B_BAD_VALUE;
    const Face& info = fList.faces[f->first + index];
    CopyName(fList.String(info.style), name);
    if (flags != nullptr)
        *flags = info.fixed ? kIsFixed : 0;
    if (face != nullptr)
        *face = info.face;
    return B_OK;
}

bool FontService::Find(std::string_view family, std::string_view style, FaceInfo* out)
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureFamily(family);
    const Family* f = FindFamily(family);
    const Face* found = f != nullptr ? FindStyle(*f, style) : nullptr;
    if (found == nullptr) {
        const int32 reserve = FindReserve(family, style);
        if (reserve >= 0 && out != nullptr)
            *out = fReserves[reserve];
        return reserve >= 0;
    }
    Describe(*found, out);
    return true;
}

bool FontService::FindTraits(std::string_view family, std::string_view style, uint16* face,
    bool* fixed, uint64 blocks[2])
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureFamily(family);
    const Family* f = FindFamily(family);
    const Face* found = f != nullptr ? FindStyle(*f, style) : nullptr;
    if (found == nullptr) {
        const int32 reserve = FindReserve(family, style);
        if (reserve < 0)
            return false;
        const FaceInfo& info = fReserves[reserve];
        if (face != nullptr)
            *face = info.face;
        if (fixed != nullptr)
            *fixed = info.fixed;
        if (blocks != nullptr) {
            blocks[0] = info.blocks[0];
            blocks[1] = info.blocks[1];
        }
        return true;
    }
    if (face != nullptr)
        *face = found->face;
    if (fixed != nullptr)
        *fixed = found->fixed;
    if (blocks != nullptr) {
        blocks[0] = found->blocks[0];
        blocks[1] = found->blocks[1];
    }
    return true;
}

bool FontService::Locate(std::string_view family, std::string_view style, uint32* id, uint32* generation)
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureFamily(family);
    const Family* f = FindFamily(family);
    const Face* found = f != nullptr ? FindStyle(*f, style) : nullptr;
    if (found == nullptr) {
        const int32 reserve = FindReserve(family, style);
        if (reserve < 0)
            return false;
        *id = kReserveId | static_cast<uint32>(reserve + 1);
        *generation = fGeneration;
        return true;
    }
    *id = (fPartial ? kPartialId : 0) | (static_cast<uint32>(found - fList.faces.data()) + 1);
    *generation = fGeneration;
    return true;
}

bool FontService::FaceFile(uint32 id, uint32 generation, std::string* file, int32* index)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (!fLoaded)
        EnsureLoaded();
    if (generation != fGeneration)
        return false;
    if ((id & kReserveId) != 0) {
        const uint32 reserve = id & ~kReserveId;
        if (reserve == 0 || reserve > fReserves.size())
            return false;
        *file = fReserves[reserve - 1].file;
        *index = 0;
        return true;
    }
    uint64 position = id & ~kPartialId;
    if ((id & kPartialId) != 0 && !fPartial) {
        if (fPartialStart < 0 || position == 0 || position > fPartialCount)
            return false;
        position += static_cast<uint64>(fPartialStart);
    }
    if (position == 0 || position > fList.faces.size())
        return false;
    const Face& face = fList.faces[position - 1];
    *file = fList.String(face.file);
    *index = face.index;
    return true;
}

bool FontService::FindByFace(std::string_view family, uint16 face, FaceInfo* out)
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    const Family* f = FindFamily(family);
    if (f == nullptr || f->count == 0)
        return false;
    // Drops the regular bit and any others, so a request for regular means neither bold nor
    // italic.
    const uint16 wanted = face & (kBoldFace | kItalicFace);
    const Face* best = nullptr;
    // Below the lowest possible score of 0, so the first face is taken in any case and best is not
    // null after the loop.
    int bestScore = -1;
    for (uint32 i = f->first; i < f->first + f->count; i++) {
        const Face& info = fList.faces[i];
        // Each differing bit costs two points. When bold is wanted, a bold face of normal width
        // scores 4 + 1 + 1 = 6; a regular one has one bit wrong and scores 2 + 1 + 1 = 4, as does
        // a bold italic of normal width.
        const uint16 has = info.face & (kBoldFace | kItalicFace);
        // Matching bold and italic bits count; a regular weight breaks ties.
        int score = 4 - 2 * std::popcount(static_cast<unsigned>(has ^ wanted));
        if (info.weight == FC_WEIGHT_REGULAR || info.weight == FC_WEIGHT_BOLD)
            score++;
        if (info.width == FC_WIDTH_NORMAL)
            score++;
        // On equal scores the earlier face stays, which is the lighter or narrower one in the
        // listing order.
        if (score > bestScore) {
            bestScore = score;
            best = &info;
        }
    }
    Describe(*best, out);
    return true;
}

bool FontService::Match(const char* name, FaceInfo* out)
{
    // fontconfig's match, which weighs every installed face, is made outside the lock, so that
    // it can run beside the listing of the fonts on another thread.
    std::string file;
    int32 index = 0;
    std::string family, style;
    if (EnsureFontconfig() && name != nullptr) {
        FcPattern* pattern = MatchPattern(name);
        if (pattern != nullptr) {
            FcResult result;
            sFaceWeighings.fetch_add(1, std::memory_order_relaxed);
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            if (match != nullptr) {
                FcChar8* value;
                if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
                    file = reinterpret_cast<const char*>(value);
                index = GetNumber(match, FC_INDEX, 0);
                family = EnglishName(match, FC_FAMILY, FC_FAMILYLANG);
                style = EnglishName(match, FC_STYLE, FC_STYLELANG);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
    }

    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    if (fList.faces.empty())
        return MatchReserve(name, out);
    const Face* found = FindFile(file, index);
    if (found == nullptr) {
        if (const Family* f = FindFamily(family)) {
            found = FindStyle(*f, style);
            if (found == nullptr)
                found = &fList.faces[f->first];
        }
    }
    if (found == nullptr)
        found = &fList.faces.front();
    Describe(*found, out);
    return true;
}

bool FontService::MatchReserve(const char* name, FaceInfo* out)
{
    const ReserveFace* reserve = &kReserveFaces[0];
    for (const ReserveFace& r : kReserveFaces) {
        if (name != nullptr && strcmp(name, r.pattern) == 0)
            reserve = &r;
    }
    for (const char* file : reserve->files) {
        if (file == nullptr)
            continue;
        const std::string path = std::string(kReserveFolder) + file;
        for (const FaceInfo& known : fReserves) {
            if (known.file == path) {
                *out = known;
                return true;
            }
        }
        // Read from the file itself: fontconfig's cache knows nothing of it.
        int count = 0;
        FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
        if (pattern == nullptr)
            continue;
        Candidate c;
        const bool read = ReadCandidate(pattern, &c);
        if (read) {
            FaceInfo info;
            info.file = path;
            info.family.assign(c.family);
            info.style.assign(c.style);
            info.weight = c.weight;
            info.width = c.width;
            info.slant = c.slant;
            info.scalable = c.scalable;
            info.color = c.color;
            info.fixed = c.fixed;
            info.face = c.face;
            ComputeBlocks(c.charset, info.blocks);
            fReserves.push_back(info);
            *out = std::move(info);
        }
        FcPatternDestroy(pattern);
        if (read)
            return true;
    }
    return false;
}

int32 FontService::FindReserve(std::string_view family, std::string_view style) const
{
    for (size_t i = 0; i < fReserves.size(); i++) {
        if (fReserves[i].family == family && fReserves[i].style == style)
            return static_cast<int32>(i);
    }
    return -1;
}

std::vector<FaceInfo> FontService::Ranked(const char* name, size_t maxCount)
{
    std::vector<FaceInfo> ranked;
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    if (name == nullptr || maxCount == 0 || !EnsureFontconfig())
        return ranked;
    FcPattern* pattern = MatchPattern(name);
    if (pattern == nullptr)
        return ranked;
    // Untrimmed: trimming drops the faces that add no coverage, such as a family's other styles.
    FcResult result;
    sFaceWeighings.fetch_add(1, std::memory_order_relaxed);
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted == nullptr)
        return ranked;
    std::vector<const Face*> seen;
    for (int i = 0; i < sorted->nfont && ranked.size() < maxCount; i++) {
        FcChar8* file;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const Face* face = FindFile(reinterpret_cast<const char*>(file), GetNumber(sorted->fonts[i], FC_INDEX, 0));
        if (face == nullptr || std::find(seen.begin(), seen.end(), face) != seen.end())
            continue;
        seen.push_back(face);
        Describe(*face, &ranked.emplace_back());
    }
    FcFontSetDestroy(sorted);
    return ranked;
}

bool FontService::BetterFallback(const FallbackRanking& ranking, const Face& a, const Face& b) const
{
    const int32 preferenceA = PreferenceOf(ranking, a.family);
    const int32 preferenceB = PreferenceOf(ranking, b.family);
    if (preferenceA != preferenceB)
        return preferenceA < preferenceB;
    if (a.scalable != b.scalable)
        return a.scalable;
    const Face* wanting = ranking.wanting;
    const int32 slant = wanting != nullptr ? wanting->slant : FC_SLANT_ROMAN;
    const int32 weight = wanting != nullptr ? wanting->weight : FC_WEIGHT_REGULAR;
    const int32 width = wanting != nullptr ? wanting->width : FC_WIDTH_NORMAL;
    const bool fixed = wanting != nullptr && wanting->fixed;
    const auto upright = [](int32 s) { return s == FC_SLANT_ROMAN; };
    if ((upright(a.slant) == upright(slant)) != (upright(b.slant) == upright(slant)))
        return upright(a.slant) == upright(slant);
    if (const int32 da = std::abs(a.weight - weight), db = std::abs(b.weight - weight); da != db)
        return da < db;
    if (const int32 da = std::abs(a.width - width), db = std::abs(b.width - width); da != db)
        return da < db;
    if ((a.fixed == fixed) != (b.fixed == fixed))
        return a.fixed == fixed;
    return &a < &b;   // the list's order
}

int32 FontService::PreferenceOf(const FallbackRanking& ranking, uint32 family)
{
    const auto it = ranking.preference.find(family);
    return it != ranking.preference.end() ? it->second : kUnranked;
}

const FontService::FallbackRanking& FontService::RankingFor(const std::string& family, const std::string& style)
{
    std::string key = family;
    key.push_back('\x1f');
    key.append(style);
    if (auto it = fRankings.find(key); it != fRankings.end())
        return it->second;
    if (fRankings.size() >= kMaxFallbackRankings)
        fRankings.clear();
    FallbackRanking& ranking = fRankings[key];
    if (const Family* f = FindFamily(family))
        ranking.wanting = FindStyle(*f, style);

    // fontconfig's preferences for the family, as its configuration lists them (the family,
    // then what it stands for: "DejaVu Sans" brings the sans-serif families for other scripts).
    // A substitution reads the rules only; it weighs no face.
    if (EnsureFontconfig()) {
        FcPattern* pattern = FcPatternCreate();
        if (pattern != nullptr) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcChar8* name;
            for (int32 i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; i++) {
                const Family* preferred = FindFamily(reinterpret_cast<const char*>(name));
                if (preferred == nullptr)
                    continue;
                ranking.preference.try_emplace(static_cast<uint32>(preferred - fList.families.data()), i);
            }
            FcPatternDestroy(pattern);
        }
    }
    if (ranking.wanting != nullptr)
        ranking.preference[ranking.wanting->family] = -1;   // its own family first

    // The best face of each character set: a character's fallback is then the best of the sets
    // that have it, a walk over the distinct sets (some hundreds) instead of the faces.
    ranking.bestOfCharset.assign(fList.charsets.size(), -1);
    for (size_t i = 0; i < fList.faces.size(); i++) {
        const Face& face = fList.faces[i];
        if (&face == ranking.wanting)
            continue;   // it lacks the character, whatever its coverage says
        int32& best = ranking.bestOfCharset[face.charset];
        if (best < 0 || BetterFallback(ranking, face, fList.faces[best]))
            best = static_cast<int32>(i);
    }
    return ranking;
}

bool FontService::FallbackFor(const std::string& family, const std::string& style, uint32 codePoint,
    FaceInfo* out)
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    std::string key = family;
    key.push_back('\x1f');
    key.append(style);
    key.push_back('\x1f');
    key.append(std::to_string(codePoint));
    auto it = fFallbacks.find(key);
    if (it == fFallbacks.end()) {
        const FallbackRanking& ranking = RankingFor(family, style);
        const Face* best = nullptr;
        for (size_t i = 0; i < ranking.bestOfCharset.size(); i++) {
            const int32 candidate = ranking.bestOfCharset[i];
            if (candidate < 0 || fList.charsets[i] == nullptr
                || !FcCharSetHasChar(const_cast<FcCharSet*>(fList.charsets[i]), codePoint))
                continue;
            const Face& face = fList.faces[candidate];
            if (best == nullptr || BetterFallback(ranking, face, *best))
                best = &face;
        }
        // Text rarely uses more than a few thousand distinct characters; forget, not grow.
        if (fFallbacks.size() >= kMaxRememberedFallbacks)
            fFallbacks.clear();
        it = fFallbacks.emplace(std::move(key), best != nullptr ? static_cast<int32>(best - fList.faces.data()) : -1)
                 .first;
    }
    if (it->second < 0)
        return false;
    Describe(fList.faces[it->second], out);
    return true;
}

// Loads the whole list first, so the number belongs to it and not to a one-family list. After
// that, it changes only when Update installs different faces.
uint32 FontService::Generation()
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    return fGeneration;
}

size_t FontService::MemoryUsage()
{
    std::lock_guard<std::mutex> lock(fLock);
    EnsureLoaded();
    // Counts capacities rather than sizes, since the spare room is held as well. The family index
    // is an estimate that assumes two pointers' worth of overhead for each node, and remembered
    // fallbacks are not included.
    size_t bytes = fList.strings.capacity() + fList.faces.capacity() * sizeof(Face)
        + fList.families.capacity() * sizeof(Family);
    // One node per family and the bucket array.
    bytes += fFamilyIndex.size() * (sizeof(std::string_view) + sizeof(int32) + 2 * sizeof(void*))
        + fFamilyIndex.bucket_count() * sizeof(void*);
    return bytes;
}

// --- files beside the installed fonts ---

int32 FontService::CountFileFaces(const std::string& path)
{
    // FreeType would wait for ever on a FIFO: only a regular file is read.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    std::lock_guard<std::mutex> lock(fLock);
    if (!EnsureFontconfig())
        return 0;
    FcFontSet* set = FcFontSetCreate();
    if (set == nullptr)
        return 0;
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), -1, nullptr, nullptr, set);
    // Only what the list would show counts: a face with a family name, named instances aside.
    int32 faces = 0;
    for (int i = 0; i < set->nfont; i++) {
        Candidate c;
        if (ReadCandidate(set->fonts[i], &c) && (GetNumber(set->fonts[i], FC_INDEX, 0) >> 16) == 0)
            faces++;
    }
    FcFontSetDestroy(set);
    return faces;
}

bool FontService::AddFile(const std::string& path)
{
    if (CountFileFaces(path) == 0)
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    if (std::find(fAddedFiles.begin(), fAddedFiles.end(), path) != fAddedFiles.end())
        return true;
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    fAddedFiles.push_back(path);
    fChangePending = true;
    return true;
}

bool FontService::RemoveFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(fLock);
    auto found = std::find(fAddedFiles.begin(), fAddedFiles.end(), path);
    if (found == fAddedFiles.end())
        return false;
    fAddedFiles.erase(found);
    // fontconfig forgets added files only all at once.
    FcConfigAppFontClear(nullptr);
    for (const std::string& file : fAddedFiles)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    fChangePending = true;
    return true;
}

void FontService::RescanFolders()
{
    std::lock_guard<std::mutex> lock(fLock);
    fRescan = true;
}

} // namespace kit::render
