// Coverage bits from the cached character sets, and the names of a variable font's faces.
// GW Greek maps the whole Greek block, GW Half exactly half of its 144 code points, GW Half
// Less one fewer. GW Vary is variable; its first named instance is "Regular", as is its default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Font.h>

#include "render/FontService.h"

using kit::render::FaceInfo;
using kit::render::FontService;

TEST(CoverageTest, ABlockCountsFromHalfOfItsCodePoints)
{
    struct Case {
        const char* family;
        bool greek;
    };
    const Case cases[] = {{"GW Greek", true}, {"GW Half", true}, {"GW Half Less", false}};
    for (const Case& c : cases) {
        BFont font;
        ASSERT_EQ(font.SetFamilyAndStyle(c.family, "Regular"), B_OK) << c.family;
        const unicode_block blocks = font.Blocks();
        EXPECT_EQ(blocks.Includes(B_GREEK_BLOCK), c.greek) << c.family;
        EXPECT_TRUE(blocks.Includes(B_BASIC_LATIN_BLOCK)) << c.family;
        EXPECT_FALSE(blocks.Includes(B_CYRILLIC_BLOCK)) << c.family;   // the next block along
    }
}

TEST(CoverageTest, AVariableFontListsItsNamedInstancesFaces)
{
    font_family family = "GW Vary";
    std::vector<std::string> styles;
    for (int32 i = 0; i < count_font_styles(family); i++) {
        font_style style;
        ASSERT_EQ(get_font_style(family, i, &style), B_OK);
        styles.push_back(style);
    }
    EXPECT_EQ(styles, (std::vector<std::string>{"Regular", "Bold"}));

    // "Regular" is the named instance (weight 400), not the whole variable font, whose
    // weight is its axis's range.
    FaceInfo regular, bold;
    ASSERT_TRUE(FontService::Default().Find("GW Vary", "Regular", &regular));
    ASSERT_TRUE(FontService::Default().Find("GW Vary", "Bold", &bold));
    EXPECT_EQ(regular.weight, 80);   // fontconfig's regular
    EXPECT_EQ(regular.index, 0);
    EXPECT_EQ(bold.weight, 200);     // fontconfig's bold
    EXPECT_EQ(bold.index, 2 << 16);  // the second named instance of face 0
    EXPECT_EQ(bold.face, B_BOLD_FACE);

    BFont font;
    ASSERT_EQ(font.SetFamilyAndStyle("GW Vary", "Regular"), B_OK);
    font.SetSize(10);
    EXPECT_FLOAT_EQ(font.StringWidth("aa"), 10.0f);
}
