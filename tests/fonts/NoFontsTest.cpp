// A machine without fonts: empty lists, empty system fonts, nothing measured, no crash.
#include <gtest/gtest.h>

#include <string>

#include "Glyphwise.h"
#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

// Runs the font calls in a process that has no fonts and checks that lists come back empty,
// lookups fail with a status code, and measuring and shaping give nothing. One BFont, set to size
// 48, is carried through to the report, which still prints its headings and the size.
TEST(NoFontsTest, EverythingIsEmptyAndNothingBreaks)
{
    EXPECT_FALSE(update_font_families(false));
    EXPECT_EQ(count_font_families(), 0);
    font_family family;
    EXPECT_EQ(get_font_family(0, &family), B_BAD_VALUE);

    FontList all, japanese;
    testing::internal::CaptureStdout();
    EXPECT_EQ(count_fonts2(all), 0);
    EXPECT_EQ(count_fonts_only_japanese(japanese), 0);
    // Buffered output must reach the captured descriptor before it is read back, or stray text
    // could be missed.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(japanese.empty());

    BFont font;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "");
    EXPECT_EQ(font.SetFamilyAndStyle("GW Sans", "Regular"), B_NAME_NOT_FOUND);
    font.SetSize(48);
    EXPECT_EQ(font.StringWidth("abc"), 0.0f);
    // Starting from ones shows that GetHeight really writes zeros.
    font_height height{1, 1, 1};
    font.GetHeight(&height);
    EXPECT_EQ(height.ascent + height.descent + height.leading, 0.0f);
    EXPECT_EQ(font.Blocks(), unicode_block());
    EXPECT_TRUE(kit::render::FontEngine::Default().Shape(kit::interface::SpecFromFont(font), "abc", 3).glyphs.empty());
    be_fixed_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "");

    const std::string report = build_font_info_report(&font, "abc");
    EXPECT_EQ(report.rfind("< Font Information >\n\nFamily    : \nStyle     : \nSize      :  48.00\n", 0), 0u);
    EXPECT_NE(report.find("String width  :   0.00\n"), std::string::npos);
}
