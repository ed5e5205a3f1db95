#include <gtest/gtest.h>

#include <Font.h>

TEST(FontServiceTest, Smoke)
{
    EXPECT_GT(count_font_families(), 0);
    BFont font;
    font.SetSize(10);
    EXPECT_FLOAT_EQ(font.StringWidth("abc"), 15.0f);
}
