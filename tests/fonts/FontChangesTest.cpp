// Fonts that change on disk while the program runs: a listed face that FreeType can no
// longer open, and fonts installed after start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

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

namespace {

bool Lists(const char* family, const char* style)
{
    BFont font;
    return font.SetFamilyAndStyle(family, style) == B_OK;
}

bool Installed(const char* family, const char* style)
{
    BFont font;
    bool installed = false;
    return font.SetFamilyAndStyle(family, style) == B_OK && get_font_file(font, nullptr, &installed) == B_OK
        && installed;
}

} // namespace

// A font written into a font folder within the second of the last look leaves the folder's time
// as it was: after rescan_font_folders the next update reads the folders all the same.
TEST(FontChangesTest, ARescanSeesAFontTheFoldersTimeHides)
{
    const fs::path dir = CHANGING_FONTS_DIR;
    const fs::path fixtures = fs::path(GLYPHWISE_FIXTURES_DIR) / "fonts";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fixtures / "gwsans-regular.ttf", dir / "sans.ttf");
    rescan_font_folders();
    update_font_families(false);
    ASSERT_TRUE(Lists("GW Sans", "Regular"));

    // The font goes in within the second fontconfig last looked (its time is put there): only
    // the folder's nanoseconds tell.
    struct stat listed;
    ASSERT_EQ(stat(dir.c_str(), &listed), 0);
    const time_t second = time(nullptr);
    EXPECT_FALSE(update_font_families(false));
    fs::copy_file(fixtures / "gwmono.ttf", dir / "mono.ttf");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = second;
    times[0].tv_nsec = times[1].tv_nsec = (listed.st_mtim.tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    EXPECT_FALSE(update_font_families(false));
    rescan_font_folders();
    EXPECT_TRUE(update_font_families(false));
    EXPECT_TRUE(Installed("GW Mono", "Regular"));
}

// Files outside the font folders show in this process's list, not installed, through rescans,
// until they are removed; a file the folders hold already is listed once, as installed.
TEST(FontChangesTest, AddedFilesAreListedUntilRemoved)
{
    const fs::path dir = CHANGING_FONTS_DIR;
    const fs::path fixtures = fs::path(GLYPHWISE_FIXTURES_DIR);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fixtures / "fonts" / "gwsans-regular.ttf", dir / "sans.ttf");
    rescan_font_folders();
    update_font_families(false);

    EXPECT_EQ(count_font_file_faces((fixtures / "details-fonts" / "gwpair.ttc").c_str()), 2);
    EXPECT_EQ(count_font_file_faces((fixtures / "fonts" / "broken.ttf").c_str()), 0);
    EXPECT_EQ(count_font_file_faces(fixtures.c_str()), 0);
    EXPECT_EQ(add_font_file((fixtures / "fonts" / "broken.ttf").c_str()), B_BAD_VALUE);

    const fs::path greek = fixtures / "extra-fonts" / "gwgreek.ttf";
    ASSERT_EQ(add_font_file(greek.c_str()), B_OK);
    EXPECT_TRUE(update_font_families(false));
    ASSERT_TRUE(Lists("GW Greek", "Regular"));
    EXPECT_FALSE(Installed("GW Greek", "Regular"));
    BFont font;
    ASSERT_EQ(font.SetFamilyAndStyle("GW Greek", "Regular"), B_OK);
    BString path;
    ASSERT_EQ(get_font_file(font, &path), B_OK);
    EXPECT_EQ(std::string(path.String()), greek.string());

    // fontconfig's configuration read again forgets added files: the list does not.
    rescan_font_folders();
    update_font_families(false);
    EXPECT_TRUE(Lists("GW Greek", "Regular"));
    EXPECT_FALSE(Installed("GW Greek", "Regular"));

    ASSERT_EQ(add_font_file((dir / "sans.ttf").c_str()), B_OK);
    update_font_families(false);
    EXPECT_TRUE(Installed("GW Sans", "Regular"));

    EXPECT_EQ(remove_font_file(greek.c_str()), B_OK);
    EXPECT_EQ(remove_font_file(greek.c_str()), B_NAME_NOT_FOUND);
    EXPECT_TRUE(update_font_families(false));
    EXPECT_FALSE(Lists("GW Greek", "Regular"));
    EXPECT_TRUE(Installed("GW Sans", "Regular"));
}
