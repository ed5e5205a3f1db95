// Fonts that change on disk while the program runs: a listed face that FreeType can no
// longer open, and fonts installed after start-up.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <Font.h>

#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

namespace fs = std::filesystem;

TEST(FontChangesTest, DamagedFaceMeasuresEmptyAndUpdatesSeeNewFonts)
{
    const fs::path dir = CHANGING_FONTS_DIR;
    const fs::path fixtures = fs::path(GLYPHWISE_FIXTURES_DIR) / "fonts";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fixtures / "gwsans-regular.ttf", dir / "victim.ttf");
    fs::copy_file(fixtures / "broken.ttf", dir / "broken.ttf");

    // The broken file is skipped; the good one is listed.
    ASSERT_EQ(count_font_families(), 1);
    font_family family;
    ASSERT_EQ(get_font_family(0, &family), B_OK);
    EXPECT_STREQ(family, "GW Sans");

    // Damage the listed file in place, before anything opened it: the folder itself does not
    // change, so the list still holds the face.
    {
        FILE* file = fopen((dir / "victim.ttf").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("no longer a font", file);
        fclose(file);
    }
    BFont font;
    ASSERT_EQ(font.SetFamilyAndStyle("GW Sans", "Regular"), B_OK);
    font.SetSize(20);
    EXPECT_FLOAT_EQ(font.StringWidth("abc"), 0.0f);
    font_height height{1, 1, 1};
    font.GetHeight(&height);
    EXPECT_EQ(height.ascent, 0.0f);
    EXPECT_EQ(height.descent, 0.0f);
    EXPECT_EQ(height.leading, 0.0f);
    edge_info edges[2] = {{1, 1}, {1, 1}};
    font.GetEdges("ab", 2, edges);
    EXPECT_EQ(edges[1].left, 0.0f);
    const kit::render::TextRun run
        = kit::render::FontEngine::Default().Shape(kit::interface::SpecFromFont(font), "abc", 3);
    EXPECT_TRUE(run.glyphs.empty());
    EXPECT_EQ(run.advance, 0.0f);
    EXPECT_TRUE(font.Blocks().Includes(B_BASIC_LATIN_BLOCK));   // coverage is the list's

    EXPECT_FALSE(update_font_families(true));   // nothing installed yet

    // A font installed later is seen by an update, and only a full update takes it in.
    // fontconfig compares times in whole seconds, so "later" has to be a second later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    fs::copy_file(fixtures / "gwmono.ttf", dir / "mono.ttf");
    EXPECT_TRUE(update_font_families(true));
    EXPECT_EQ(count_font_families(), 1);
    EXPECT_TRUE(update_font_families(false));
    // The rescan also drops the damaged file.
    ASSERT_EQ(count_font_families(), 1);
    ASSERT_EQ(get_font_family(0, &family), B_OK);
    EXPECT_STREQ(family, "GW Mono");
    EXPECT_FALSE(update_font_families(true));

    BFont mono;
    ASSERT_EQ(mono.SetFamilyAndStyle("GW Mono", "Regular"), B_OK);
    mono.SetSize(10);
    EXPECT_FLOAT_EQ(mono.StringWidth("ab"), 12.0f);
}
