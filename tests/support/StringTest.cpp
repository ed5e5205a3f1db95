/*
 * Checks that BString appends numbers as text, copies by value and treats null as empty text.
 */
#include <String.h>

#include <gtest/gtest.h>

TEST(StringTest, AppendsTextStringsAndNumbers)
{
    BString text("size ");
    // Floats get two decimals and integers none, which makes 24 characters in all.
    text << 48.0f << " / " << 7 << " / " << -3 << ' ';
    text += "end";
    text += BString("!");
    EXPECT_STREQ(text.String(), "size 48.00 / 7 / -3 end!");
    EXPECT_EQ(text.Length(), 24);
    EXPECT_TRUE(text == "size 48.00 / 7 / -3 end!");
}

TEST(StringTest, FloatAppendRoundsToTwoDecimals)
{
    // 12.345f is stored slightly above 12.345, so it rounds up to 12.35.
    struct Case { float value; const char* text; } cases[] = {
        {0.0f, "0.00"}, {12.345f, "12.35"}, {-1.5f, "-1.50"}, {1000.0f, "1000.00"},
    };
    for (const Case& c : cases) {
        BString text;
        text << c.value;
        EXPECT_STREQ(text.String(), c.text);
    }
}

TEST(StringTest, CopiesAreIndependentAndNullIsEmpty)
{
    BString original("one");
    BString copy(original);
    copy += "two";
    EXPECT_STREQ(original.String(), "one");
    EXPECT_STREQ(copy.String(), "onetwo");

    BString empty(nullptr);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(empty == nullptr);
    // The second argument limits how much is copied.
    EXPECT_STREQ(BString("abcdef", 3).String(), "abc");
}
