// The font list on the fixture fonts: order, names, skipping, flags, coverage, system fonts.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <Font.h>

#include "render/FontService.h"

using kit::render::FontService;

namespace {

// Checks the font list functions, the font service behind them and BFont against fixture fonts
// whose names, styles, flags and coverage are known. ListFonts walks the public list calls into a
// plain nested vector, which one test compares with a literal table and another sends through a
// pipe. The service is shared within a process and keeps what it has read, so checks of a first
// lookup run in forked children through InFreshProcess. That works only while the parent has not
// read the list itself; the test that forks comes first, and gtest runs tests in definition order
// unless told to shuffle.
std::vector<std::pair<std::string, std::vector<std::string>>> ListFonts()
{
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    const int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        EXPECT_EQ(get_font_family(i, &family), B_OK);
        std::vector<std::string> styles;
        const int32 count = count_font_styles(family);
        for (int32 j = 0; j < count; j++) {
            font_style style;
            EXPECT_EQ(get_font_style(family, j, &style), B_OK);
            styles.push_back(style);
        }
        list.emplace_back(family, styles);
    }
    return list;
}

// This is 62 bytes long. It also sorts ahead of the "GW" families, because "gl" comes before "gw"
// when case is ignored, so it is family 0.
const char kLongFamilyCut[] = "Glyphwise Long Family Name That Goes Past The Sixty-Three Byte";

// Runs work in a child process whose font service starts empty (when this process has not
// read the list yet), with the given fontconfig setup; true when work returned true.
bool InFreshProcess(const char* fontconfigFile, const std::function<bool()>& work)
{
    // fork copies unwritten stdio buffers too; flushing first leaves nothing pending that a flush
    // in the child could print a second time.
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Set in the child only, so the parent's environment stays as it was, and before work
        // runs, because fontconfig reads the variable when it loads its configuration.
        setenv("FONTCONFIG_FILE", fontconfigFile, 1);
        // _exit skips the exit handlers and static destructors inherited from the parent, and
        // keeps the child from returning into gtest. The exit status is what tells the parent the
        // outcome, so work has to report failure through its return value.
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    // A child killed by a signal has no exit code; WIFEXITED is then false and a crash counts as
    // failure.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SameFace(const kit::render::FaceInfo& a, const kit::render::FaceInfo& b)
{
    // The comparison names each field, so a field added to FaceInfo is covered only once it is
    // added here.
    return a.file == b.file && a.index == b.index && a.family == b.family && a.style == b.style
        && a.weight == b.weight && a.width == b.width && a.slant == b.slant
        && a.scalable == b.scalable && a.color == b.color && a.fixed == b.fixed && a.face == b.face
        && a.blocks[0] == b.blocks[0] && a.blocks[1] == b.blocks[1];
}

// A first question about one face, asked before anything needs the whole list, and the same
// question once the list is read: the answers agree, and the id first handed out still names
// the face (threads drawing with it do not see the list change under them).
// Then a face of another family, which is there, before the list is read.
bool FirstLookupAgreesWithTheList(const std::string& family, const std::string& style,
    const std::pair<std::string, std::string>& other)
{
    FontService& service = FontService::Default();
    kit::render::FaceInfo first, whole;
    uint32 id = 0, generation = 0;
    const bool found = service.Find(family, style, &first);
    const bool located = service.Locate(family, style, &id, &generation);
    std::string file;
    int32 index = -1;
    // The id and generation come from the Locate call made before the list is read; the same two
    // values are used again further down.
    const bool filed = located && service.FaceFile(id, generation, &file, &index);
    const bool otherFound
        = service.FindTraits(other.first, other.second, nullptr, nullptr, nullptr);
    // Counting the families needs the whole list, so the calls above must stay above this line to
    // be first lookups.
    const bool listed = service.CountFamilies() > 0;
    const bool foundAgain = service.Find(family, style, &whole);
    std::string laterFile;
    int32 laterIndex = -1;
    // A pair that was not located has no id to keep, so it passes here; otherwise the old id must
    // still give the same file and index.
    const bool kept = !located
        || (service.FaceFile(id, generation, &laterFile, &laterIndex) && laterFile == file
            && laterIndex == index);
    // For a missing pair, found, foundAgain, located and filed must all be false, while the other
    // face must still be found. For a present pair all are true and the details must match as
    // well.
    const bool ok = otherFound && listed && found == foundAgain && located == found
        && filed == found && kept
        && (!found || (SameFace(first, whole) && file == first.file && index == first.index));
    if (!ok)
        fprintf(stderr, "%s / %s: first %d (%s %d), whole %d (%s %d)\n", family.c_str(), style.c_str(),
            found, first.file.c_str(), int(first.index), foundAgain, whole.file.c_str(), int(whole.index));
    return ok;
}

} // namespace

TEST(FontServiceTest, AFirstLookupOfOneFaceAgreesWithTheWholeList)
{
    struct Setup {
        const char* fontconfigFile;
        // Pairs tried in addition to the listed ones. The check on them is that the early and late
        // answers agree.
        std::vector<std::pair<std::string, std::string>> absent;
    };
    const Setup setups[] = {
        // Duplicates across files, a name cut to 63 bytes, families that differ only in case.
        {FIXTURE_FONTS_CONF, {{"GW Sans", "Nope"}, {"gw sans", "Regular"}, {"GW Nope", "Regular"},
                                 {"GW Beta", "Regular"}, {"", ""}}},
        // A variable font's default face and its named instances.
        {EXTRA_FONTS_CONF, {{"GW Vary", "Nope"}}},
    };
    for (const Setup& setup : setups) {
        // The pairs, from a process of its own so that every other one starts with no list.
        int pipeEnds[2];
        ASSERT_EQ(0, pipe(pipeEnds));
        // InFreshProcess returns after the child has ended, and reading starts only then, so the
        // whole list has to fit in the pipe's buffer.
        const bool listed = InFreshProcess(setup.fontconfigFile, [&pipeEnds] {
            close(pipeEnds[0]);
            FILE* out = fdopen(pipeEnds[1], "w");
            for (const auto& [family, styles] : ListFonts()) {
                for (const std::string& style : styles)
                    fprintf(out, "%s\t%s\n", family.c_str(), style.c_str());
            }
            // fclose writes out the buffered lines, which _exit would drop, and its result shows
            // whether that worked.
            return fclose(out) == 0;
        });
        // While the parent holds a write end open, read would wait for more data instead of
        // returning 0 at the end.
        close(pipeEnds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
            text.append(buffer, size_t(n));
        close(pipeEnds[0]);
        ASSERT_TRUE(listed) << setup.fontconfigFile;

        std::vector<std::pair<std::string, std::string>> pairs = setup.absent;
        // Each record ends in a newline, so "GW Sans", a tab, "Bold" and a newline become one
        // pair, and the search after the last newline ends the loop.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            const size_t tab = line.find('\t');
            pairs.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
        // At least two listed pairs are required: with five absent pairs the total must be 7 or
        // more.
        ASSERT_GT(pairs.size(), setup.absent.size() + 1) << setup.fontconfigFile;
        // Absent pairs stand in front, so the last entry is a listed one and must be found.
        const auto& other = pairs.back();
        for (const auto& [family, style] : pairs) {
            // Each pair needs its own child, because the check itself makes the service read the
            // whole list.
            EXPECT_TRUE(InFreshProcess(setup.fontconfigFile, [&family, &style, &other] {
                return FirstLookupAgreesWithTheList(family, style, other);
            }))
                << setup.fontconfigFile << ": " << family << " / " << style;
        }
    }
}

TEST(FontServiceTest, ListsFixturesInOrderWithoutDuplicatesOrBrokenFiles)
{
    update_font_families(false);
    // Families ignore case ("gw Beta" among the "GW" ones); styles go by weight, width, slant;
    // "GW Dup" is in two files and listed once; broken.ttf is skipped.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {kLongFamilyCut, {"Regular"}},
        {"gw Beta", {"Regular"}},
        {"GW Colour", {"Regular"}},
        {"GW Dup", {"Regular"}},
        {"GW Emoji", {"Regular"}},
        {"GW Kana", {"Regular", "Bold"}},
        {"GW Mono", {"Regular"}},
        {"GW Pixel", {"Regular"}},
        {"GW Sans", {"Light", "Condensed", "Regular", "Italic", "Bold"}},
        {"GW Stray", {"Regular"}},
    };
    EXPECT_EQ(ListFonts(), expected);

    // Of the two "GW Dup" files the first by path stays: dup-a.ttf, whose boxes are 500 units
    // wide (dup-b.ttf's are 700).
    BFont dup;
    ASSERT_EQ(dup.SetFamilyAndStyle("GW Dup", "Regular"), B_OK);
    dup.SetSize(10);
    // 500 units measure 5 pixels at size 10, that is 1000 units to the em; dup-b.ttf would give 7.
    EXPECT_FLOAT_EQ(dup.StringWidth("a"), 5.0f);
}

TEST(FontServiceTest, StatusCodesOfTheListFunctions)
{
    font_family family;
    font_style style;
    const int32 families = count_font_families();
    EXPECT_EQ(get_font_family(-1, &family), B_BAD_VALUE);
    // The count is the first index past the end.
    EXPECT_EQ(get_font_family(families, &family), B_BAD_VALUE);
    EXPECT_EQ(get_font_family(0, nullptr), B_BAD_VALUE);

    font_family sans = "GW Sans";
    font_family unknown = "No Such Family";
    EXPECT_EQ(count_font_styles(unknown), 0);
    // An unknown family gives B_ERROR, unlike a bad index in a known family, which gives
    // B_BAD_VALUE.
    EXPECT_EQ(get_font_style(unknown, 0, &style), B_ERROR);
    // GW Sans has five styles, so 4 is the last valid index.
    EXPECT_EQ(get_font_style(sans, 5, &style), B_BAD_VALUE);
    EXPECT_EQ(get_font_style(sans, -1, &style), B_BAD_VALUE);
    EXPECT_EQ(get_font_style(sans, 0, nullptr), B_BAD_VALUE);
}

TEST(FontServiceTest, FlagsAndFacesOfStyles)
{
    font_family mono = "GW Mono", sans = "GW Sans";
    // 99 is neither expected result, so a call that leaves flags untouched is noticed.
    uint32 flags = 99;
    int32 monoIndex = -1, sansIndex = -1;
    for (int32 i = 0; i < count_font_families(); i++) {
        font_family family;
        get_font_family(i, &family);
        if (strcmp(family, mono) == 0)
            monoIndex = i;
        if (strcmp(family, sans) == 0)
            sansIndex = i;
    }
    ASSERT_GE(monoIndex, 0);
    ASSERT_GE(sansIndex, 0);
    font_family name;
    ASSERT_EQ(get_font_family(monoIndex, &name, &flags), B_OK);
    EXPECT_EQ(flags, uint32(B_IS_FIXED));
    ASSERT_EQ(get_font_family(sansIndex, &name, &flags), B_OK);
    // flags still holds B_IS_FIXED from the call for GW Mono, so zero must really be written.
    EXPECT_EQ(flags, 0u);

    // In list order: Light, Condensed, Regular, Italic, Bold. Light and Condensed have no face bit
    // of their own and report the regular face.
    const uint16 faces[] = {B_REGULAR_FACE, B_REGULAR_FACE, B_REGULAR_FACE, B_ITALIC_FACE, B_BOLD_FACE};
    for (int32 j = 0; j < 5; j++) {
        font_style style;
        uint16 face = 0;
        ASSERT_EQ(get_font_style(sans, j, &style, &flags, &face), B_OK);
        EXPECT_EQ(face, faces[j]) << style;
    }
}

TEST(FontServiceTest, NamesAreEnglishAndCutOnACharacterBoundary)
{
    // The long family's byte 63 falls inside an 'ä': the cut keeps 62 bytes.
    font_family family;
    ASSERT_EQ(get_font_family(0, &family), B_OK);
    EXPECT_STREQ(family, kLongFamilyCut);
    EXPECT_EQ(strlen(family), 62u);

    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle("GW Kana", "Regular"), B_OK);
    // The family's name in kana is not accepted as a second key.
    EXPECT_EQ(font.SetFamilyAndStyle("GWかな", "Regular"), B_NAME_NOT_FOUND);

    struct Case {
        std::string in;
        std::string out;
    };
    const std::string a62(62, 'a'), a63(63, 'a');
    // The limit is 63 bytes, and a character that would cross it is dropped whole: 61 + 3 is 64,
    // so 61 bytes stay, while 60 + 3 is exactly 63 and only the "b" goes. That "b" is a separate
    // literal because a hex escape would take it in as another digit.
    const Case cases[] = {
        {"short", "short"},
        {a63, a63},
        {a63 + "b", a63},
        {a62 + "\xC3\xA4", a62},                        // two-byte character across the limit
        {a62 + "\xC3\xA4" "x", a62},
        {std::string(61, 'a') + "\xE3\x81\x82", std::string(61, 'a')},   // three bytes
        {std::string(60, 'a') + "\xE3\x81\x82" "b", std::string(60, 'a') + "\xE3\x81\x82"},
        {std::string(60, 'a') + "\xF0\x9F\x98\x80", std::string(60, 'a')},   // four bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontService::TruncateName(c.in), c.out) << c.in;
}

TEST(FontServiceTest, BlocksFollowTheCachedCoverage)
{
    struct Case {
        const char* family;
        bool hiragana;
    };
    // GW Kana maps 86 of the block's 96 code points, GW Stray five.
    const Case cases[] = {{"GW Kana", true}, {"GW Stray", false}, {"GW Sans", false}};
    for (const Case& c : cases) {
        BFont font;
        ASSERT_EQ(font.SetFamilyAndStyle(c.family, "Regular"), B_OK);
        const unicode_block blocks = font.Blocks();
        EXPECT_EQ(blocks.Includes(B_HIRAGANA_BLOCK), c.hiragana) << c.family;
        EXPECT_TRUE(blocks.Includes(B_BASIC_LATIN_BLOCK)) << c.family;
        EXPECT_FALSE(blocks.Includes(B_KATAKANA_BLOCK)) << c.family;
    }
    EXPECT_EQ(B_HIRAGANA_BLOCK.FirstHalf(), uint64(1) << 49);
    EXPECT_EQ(B_HIRAGANA_BLOCK.SecondHalf(), 0u);
}

TEST(FontServiceTest, UnicodeBlockSetOperations)
{
    // Bit 49 lies within the first 64 bits and bit 70 beyond them, so this union uses both halves.
    const unicode_block both = B_HIRAGANA_BLOCK | B_TIBETAN_BLOCK;
    EXPECT_TRUE(both.Includes(B_HIRAGANA_BLOCK));
    EXPECT_TRUE(both.Includes(B_TIBETAN_BLOCK));
    // The empty set is included in any set; the next check shows that a part does not include the
    // whole.
    EXPECT_TRUE(both.Includes(unicode_block()));
    EXPECT_FALSE(B_HIRAGANA_BLOCK.Includes(both));
    EXPECT_EQ(both & B_TIBETAN_BLOCK, B_TIBETAN_BLOCK);
    EXPECT_EQ((B_HIRAGANA_BLOCK & B_TIBETAN_BLOCK), unicode_block());
    EXPECT_NE(B_HIRAGANA_BLOCK, B_KATAKANA_BLOCK);
    EXPECT_EQ(unicode_block::FromBit(70), B_TIBETAN_BLOCK);
}

TEST(FontServiceTest, SystemFontsAndDefaults)
{
    font_family family;
    font_style style;
    be_plain_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Sans");
    EXPECT_STREQ(style, "Regular");
    be_bold_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Sans");
    EXPECT_STREQ(style, "Bold");
    EXPECT_EQ(be_bold_font->Face(), B_BOLD_FACE);
    be_fixed_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Mono");
    EXPECT_TRUE(be_fixed_font->IsFixed());
    EXPECT_FALSE(be_plain_font->IsFixed());

    const BFont font;
    // A default-constructed font equals the plain system font; 90 degrees of shear below means
    // upright.
    EXPECT_TRUE(font == *be_plain_font);
    EXPECT_FLOAT_EQ(font.Size(), 12.0f);
    EXPECT_FLOAT_EQ(font.Shear(), 90.0f);
    EXPECT_FLOAT_EQ(font.Rotation(), 0.0f);
    EXPECT_EQ(font.Spacing(), B_BITMAP_SPACING);
    EXPECT_EQ(font.Encoding(), B_UNICODE_UTF8);
    EXPECT_EQ(font.Flags(), 0u);
    EXPECT_EQ(font.Face(), B_REGULAR_FACE);
    EXPECT_EQ(font.Direction(), B_FONT_LEFT_TO_RIGHT);
}

TEST(FontServiceTest, ChoosingFamilyStyleAndFace)
{
    BFont font;
    font_family family;
    font_style style;

    ASSERT_EQ(font.SetFamilyAndStyle("GW Sans", "Italic"), B_OK);
    EXPECT_EQ(font.Face(), B_ITALIC_FACE);
    // Bold replaces italic here instead of being added to it, and the style name changes along
    // with the face.
    font.SetFace(B_BOLD_FACE);
    font.GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(style, "Bold");
    EXPECT_EQ(font.Face(), B_BOLD_FACE);

    ASSERT_EQ(font.SetFamilyAndFace("GW Kana", B_REGULAR_FACE), B_OK);
    font.GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Kana");
    EXPECT_STREQ(style, "Regular");

    // A NULL style keeps the style when the new family has it.
    ASSERT_EQ(font.SetFamilyAndStyle("GW Sans", nullptr), B_OK);
    font.GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Sans");
    EXPECT_STREQ(style, "Regular");

    // Unknown names leave the font as it was.
    const BFont before(font);
    // The family exists but the style does not; the next call has it the other way round.
    EXPECT_EQ(font.SetFamilyAndStyle("GW Sans", "Black"), B_NAME_NOT_FOUND);
    EXPECT_EQ(font.SetFamilyAndStyle("Nope", "Regular"), B_NAME_NOT_FOUND);
    EXPECT_EQ(font.SetFamilyAndFace("Nope", B_BOLD_FACE), B_NAME_NOT_FOUND);
    EXPECT_TRUE(font == before);
}

TEST(FontServiceTest, AttributesAreClamped)
{
    BFont font;
    // Shear is held to 45 through 135 and size to 0 through 10000, so out-of-range values land on
    // the nearest limit instead of being ignored.
    font.SetShear(10);
    EXPECT_FLOAT_EQ(font.Shear(), 45.0f);
    font.SetShear(200);
    EXPECT_FLOAT_EQ(font.Shear(), 135.0f);
    font.SetSize(-3);
    EXPECT_FLOAT_EQ(font.Size(), 0.0f);
    font.SetSize(1e9f);
    EXPECT_FLOAT_EQ(font.Size(), 10000.0f);
}

TEST(FontServiceTest, FallbackIsTheClosestFaceThatHasTheCharacter)
{
    // GW Kana (Regular, Bold) has the hiragana block, GW Stray five of its kana (あ among
    // them), nobody the ideograph.
    struct Case {
        const char* family;
        const char* style;
        uint32 codePoint;
        const char* expectedFamily;   // null: no face has it
        const char* expectedStyle;
    };
    const Case cases[] = {
        {"GW Sans", "Regular", 0x306C, "GW Kana", "Regular"},   // ぬ: one family has it
        {"GW Sans", "Bold", 0x306C, "GW Kana", "Bold"},         // its face of the closest weight
        {"GW Sans", "Light", 0x306C, "GW Kana", "Regular"},
        {"GW Sans", "Italic", 0x306C, "GW Kana", "Regular"},    // no italic: the same weight
        {"GW Sans", "Bold", 0x3042, "GW Kana", "Bold"},         // あ: the weight before the list's order
        {"GW Sans", "Regular", 0x3042, "GW Kana", "Regular"},   // equal traits: the list's order
        {"GW Mono", "Regular", 0x3042, "GW Kana", "Regular"},
        {"GW Sans", "Regular", 0x4E00, nullptr, nullptr},       // 一: nobody
        {"Nope", "Regular", 0x306C, "GW Kana", "Regular"},      // an unlisted face asks
    };
    FontService& service = FontService::Default();
    for (int round = 0; round < 2; round++) {   // the second from memory: the same answers
        for (const Case& c : cases) {
            kit::render::FaceInfo info;
            const bool found = service.FallbackFor(c.family, c.style, c.codePoint, &info);
            ASSERT_EQ(found, c.expectedFamily != nullptr) << c.family << " " << c.style << " " << c.codePoint;
            if (found) {
                EXPECT_EQ(info.family, c.expectedFamily) << c.family << " " << c.style << " " << c.codePoint;
                EXPECT_EQ(info.style, c.expectedStyle) << c.family << " " << c.style << " " << c.codePoint;
            }
        }
    }
    // The list read again gives the same answers.
    kit::render::FaceInfo before, after;
    ASSERT_TRUE(service.FallbackFor("GW Sans", "Bold", 0x3042, &before));
    service.Update(false);
    ASSERT_TRUE(service.FallbackFor("GW Sans", "Bold", 0x3042, &after));
    EXPECT_TRUE(SameFace(before, after));
}

TEST(FontServiceTest, FallbackPrefersTheFamiliesTheConfigurationNamesForTheFace)
{
    // The fixtures' setup with GW Stray preferred for GW Mono: its あ comes before GW Kana's,
    // which the list's order puts first; ぬ, which GW Stray lacks, still comes from GW Kana.
    char folder[] = "/tmp/fallback-conf-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string conf = std::string(folder) + "/fonts.conf";
    FILE* file = fopen(conf.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <include>%s</include>\n"
        "  <alias><family>GW Mono</family><prefer><family>GW Stray</family></prefer></alias>\n"
        "</fontconfig>\n",
        FIXTURE_FONTS_CONF);
    fclose(file);
    EXPECT_TRUE(InFreshProcess(conf.c_str(), [] {
        kit::render::FaceInfo a, nu, plain;
        return FontService::Default().FallbackFor("GW Mono", "Regular", 0x3042, &a) && a.family == "GW Stray"
            && FontService::Default().FallbackFor("GW Mono", "Regular", 0x306C, &nu) && nu.family == "GW Kana"
            && FontService::Default().FallbackFor("GW Sans", "Regular", 0x3042, &plain) && plain.family == "GW Kana";
    }));
    unlink(conf.c_str());
    rmdir(folder);
}

TEST(FontServiceTest, FallbackWeighsNoFacesPerCharacter)
{
    // A match or a sort weighs every installed face; a fallback reads the coverage the list
    // holds instead, however many characters and faces ask.
    FontService& service = FontService::Default();
    service.CountFamilies();
    const uint32 before = FontService::FaceWeighings();
    kit::render::FaceInfo info;
    int32 found = 0;
    for (const char* style : {"Regular", "Bold", "Italic"}) {
        for (uint32 c = 0x3041; c <= 0x3096; c++)
            found += service.FallbackFor("GW Sans", style, c, &info) ? 1 : 0;
        for (uint32 c = 0x4E00; c < 0x4E40; c++)
            found += service.FallbackFor("GW Sans", style, c, &info) ? 1 : 0;
    }
    EXPECT_EQ(found, 3 * 86);
    EXPECT_EQ(FontService::FaceWeighings(), before);
}
