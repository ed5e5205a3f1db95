// A machine without fonts: empty lists, no listed face to be found, no crash; the kit's own
// text in the reserve faces.
#include <gtest/gtest.h>

#include <string>

#include <Bitmap.h>
#include <Button.h>

#include "FontCatalogue.h"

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
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(japanese.empty());

    // Not a listed face: no name finds one.
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle("GW Sans", "Regular"), B_NAME_NOT_FOUND);
    EXPECT_EQ(font.SetFamilyAndFace("GW Sans", B_REGULAR_FACE), B_NAME_NOT_FOUND);
    font.SetSize(48);
    EXPECT_EQ(count_font_families(), 0) << "the reserve faces are listed";

    const std::string report = build_font_info_report(&font, "abc");
    EXPECT_EQ(report.rfind("< Font Information >\n\nFamily    : DejaVu Sans\nStyle     : Book\nSize      :  48.00\n", 0), 0u)
        << report;
}

// The kit's own text draws in the user interface's reserve faces, the DejaVu files the package
// depends on, however empty fontconfig's list is.
TEST(NoFontsTest, TheKitsTextDrawsInTheReserveFaces)
{
    struct Case {
        const BFont* font;
        const char* family;
        const char* style;
        bool fixed;
    };
    const Case cases[] = {
        {be_plain_font, "DejaVu Sans", "Book", false},
        {be_bold_font, "DejaVu Sans", "Bold", false},
        {be_fixed_font, "DejaVu Sans Mono", "Book", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        font_family family;
        font_style style;
        c.font->GetFamilyAndStyle(&family, &style);
        EXPECT_STREQ(family, c.family);
        EXPECT_STREQ(style, c.style);
        EXPECT_EQ(c.font->IsFixed(), c.fixed);
        EXPECT_TRUE(c.font->Blocks().Includes(B_BASIC_LATIN_BLOCK));
        font_height height;
        c.font->GetHeight(&height);
        EXPECT_GT(height.ascent, 0.0f);
        EXPECT_GT(height.descent, 0.0f);
        EXPECT_GT(c.font->StringWidth("Family"), 0.0f);
    }

    // A button's label leaves ink.
    BBitmap bitmap(BRect(0, 0, 99, 29), B_RGB32, true);
    ASSERT_TRUE(bitmap.Lock());
    auto* button = new BButton(bitmap.Bounds(), "button", "Family", nullptr);
    bitmap.AddChild(button);
    button->Draw(button->Bounds());
    button->Sync();
    int32 dark = 0;
    for (int32 y = 0; y < 30; y++) {
        const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
        for (int32 x = 0; x < 100; x++)
            dark += row[x * 4 + 1] < 64 ? 1 : 0;
    }
    bitmap.Unlock();
    EXPECT_GT(dark, 20) << "the label drew nothing";
}
