// The program's font catalogue on the fixture fonts: both lists, the hiragana verdicts and
// the font report text.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>

#include "FontCatalogue.h"

namespace {

// Takes over the fonts a list is filled with and deletes them when the scope ends, which also
// covers the early return of a failed ASSERT.
struct OwnedList {
    FontList fonts;
    ~OwnedList()
    {
        for (BFont* font : fonts)
            delete font;
    }
};

// Joins both names with a slash, so one string comparison checks family and style together.
std::string Names(const BFont* font)
{
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    return std::string(family) + "/" + style;
}

} // namespace

TEST(CatalogueTest, AllFontsListHasEveryPairInEnumerationOrder)
{
    OwnedList all;
    // The return value counts families, not fonts: the 15 entries expected below belong to 10
    // families, GW Kana giving two of them and GW Sans five.
    EXPECT_EQ(count_fonts2(all.fonts), 10);
    std::vector<std::string> names;
    for (const BFont* font : all.fonts)
        names.push_back(Names(font));
    // Families sort without regard to case, which puts "gw Beta" before "GW Colour". Styles within
    // a family are not alphabetical: Light and Condensed come before Regular, Bold last.
    const std::vector<std::string> expected = {
        "Glyphwise Long Family Name That Goes Past The Sixty-Three Byte/Regular",
        "gw Beta/Regular", "GW Colour/Regular", "GW Dup/Regular", "GW Emoji/Regular", "GW Kana/Regular", "GW Kana/Bold",
        "GW Mono/Regular", "GW Pixel/Regular", "GW Sans/Light", "GW Sans/Condensed", "GW Sans/Regular", "GW Sans/Italic",
        "GW Sans/Bold", "GW Stray/Regular"};
    EXPECT_EQ(names, expected);
    // Nothing but the family and style is set: the rest is a fresh font's.
    const BFont fresh;
    for (const BFont* font : all.fonts) {
        EXPECT_FLOAT_EQ(font->Size(), fresh.Size());
        EXPECT_EQ(font->Flags(), 0u);
        EXPECT_EQ(font->Spacing(), fresh.Spacing());
    }
}

TEST(CatalogueTest, HiraganaListPrintsOneVerdictPerStyleAndOwnsItsFonts)
{
    OwnedList all, japanese;
    count_fonts2(all.fonts);
    // Capture starts after count_fonts2 has run, so the output holds only what
    // count_fonts_only_japanese prints.
    testing::internal::CaptureStdout();
    EXPECT_EQ(count_fonts_only_japanese(japanese.fonts), 10);
    fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();

    // Verdicts follow the order of the full list and have no separator or newline between them: 5
    // fonts before GW Kana, its 2 styles, then 8 more make 15.
    std::string expected;
    for (int i = 0; i < 5; i++)
        expected += "no hiragana unicode block";
    expected += "has hiragana unicode block";   // GW Kana Regular, then Bold
    expected += "has hiragana unicode block";
    for (int i = 0; i < 8; i++)   // the stray kana of GW Stray are not enough
        expected += "no hiragana unicode block";
    EXPECT_EQ(output, expected);

    // The return value is still all 10 families, while the list keeps just the styles with a
    // positive verdict.
    ASSERT_EQ(japanese.fonts.size(), 2u);
    EXPECT_EQ(Names(japanese.fonts[0]), "GW Kana/Regular");
    EXPECT_EQ(Names(japanese.fonts[1]), "GW Kana/Bold");

    // Separate objects: changing one list's font leaves the other's alone.
    std::set<const BFont*> seen(all.fonts.begin(), all.fonts.end());
    // Both lists are alive here, so an equal address could only mean a shared object.
    for (const BFont* font : japanese.fonts)
        EXPECT_EQ(seen.count(font), 0u);
    // Index 5 follows from the order checked in the first test; the ASSERT stops a changed order
    // from altering some other font.
    BFont* kana = all.fonts[5];
    ASSERT_EQ(Names(kana), "GW Kana/Regular");
    kana->SetSize(48);
    kana->SetFlags(B_DISABLE_ANTIALIASING);
    EXPECT_FLOAT_EQ(japanese.fonts[0]->Size(), 12.0f);
    EXPECT_EQ(japanese.fonts[0]->Flags(), 0u);
}

TEST(CatalogueTest, FontReportText)
{
    BFont font;
    ASSERT_EQ(font.SetFamilyAndStyle("GW Sans", "Regular"), B_OK);
    font.SetSize(48);
    // At size 48 the metrics are 0.8, 0.2 and 0.1 of the size, and three advances of half an em
    // give 3 x 24 = 72.
    EXPECT_STREQ(build_font_info_report(&font, "abc").c_str(),
        "< Font Information >\n\n"
        "Family    : GW Sans\n"
        "Style     : Regular\n"
        "Size      :  48.00\n"
        "Ascent    :  38.40\n"
        "Descent   :   9.60\n"
        "Leading   :   4.80\n"
        "Direction : left to right\n"
        "Flags     : 0x0\n"
        "Shear     :  90.00\n"
        "Rotation  :   0.00\n"
        "Spacing   : B_BITMAP_SPACING\n"
        "Face      : 0x40\n"
        "String width  :  72.00\n");
}

TEST(CatalogueTest, FontReportLinesFollowTheFont)
{
    struct Case {
        uint32 flags;
        uint8 spacing;
        const char* text;
        const char* expectedLine;
    };
    // Spacing 7 matches no named mode: the line stays, with nothing after its colon.
    const Case cases[] = {
        {B_DISABLE_ANTIALIASING, B_BITMAP_SPACING, "a", "Flags     : 0x1\n"},
        {0x1234abcd, B_BITMAP_SPACING, "a", "Flags     : 0x1234abcd\n"},
        {0, B_FIXED_SPACING, "a", "Spacing   : B_FIXED_SPACING\n"},
        {0, B_CHAR_SPACING, "a", "Spacing   : B_CHAR_SPACING\n"},
        {0, B_STRING_SPACING, "a", "Spacing   : B_STRING_SPACING\n"},
        {0, 7, "a", "Spacing   : \n"},
        {0, B_BITMAP_SPACING, "", "String width  :   0.00\n"},
    };
    for (const Case& c : cases) {
        BFont font;
        ASSERT_EQ(font.SetFamilyAndStyle("GW Mono", "Regular"), B_OK);
        font.SetFlags(c.flags);
        font.SetSpacing(c.spacing);
        const std::string report = build_font_info_report(&font, c.text);
        // The newline ending each expected line matters: without it "0x1" would also match
        // "0x1234abcd".
        EXPECT_NE(report.find(c.expectedLine), std::string::npos) << report;
        // Each report starts afresh: no earlier report's family is left in it.
        EXPECT_EQ(report.find("GW Sans"), std::string::npos);
        // Searching backwards from position 0 can match only at the very start, making this a
        // prefix check.
        EXPECT_EQ(report.rfind("< Font Information >\n\nFamily    : GW Mono\n", 0), 0u);
    }
}
