// The kit's side of translation: the user's language from the environment with the C locale's
// numbers kept, and lookups in the catalogues compiled into the build tree.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <Catalog.h>

namespace {

TEST(Catalog, TakesTheUsersLanguageAndKeepsTheCNumbers)
{
    locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", locale_t(nullptr));
    if (japanese == locale_t(nullptr))
        GTEST_SKIP() << "the ja_JP.UTF-8 locale is not generated (scripts/install-deps.sh)";
    freelocale(japanese);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "GLYPHWISE_LOCALEDIR"})
        unsetenv(name);
    setenv("LANG", "ja_JP.UTF-8", 1);
    setenv("LC_NUMERIC", "ja_JP.UTF-8", 1);   // asked for, and still not taken
    use_user_locale();

    EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), "ja_JP.UTF-8");
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "ja_JP.UTF-8");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    char number[16];
    snprintf(number, sizeof(number), "%.1f", 1.5);
    EXPECT_STREQ(number, "1.5");
    EXPECT_EQ(strtod("2.5", nullptr), 2.5);

    EXPECT_STREQ(translate_text("Quit"), "終了");
    EXPECT_STREQ(B_TRANSLATE("Red:"), "赤:");
    // A text the catalogue lacks is itself; the empty text is not the catalogue's header.
    const char* unknown = "not a text of the program";
    EXPECT_EQ(translate_text(unknown), unknown);
    EXPECT_STREQ(translate_text(""), "");
    EXPECT_EQ(translate_text(nullptr), nullptr);
}

} // namespace
