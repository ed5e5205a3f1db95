// Fonts outside what fontconfig listed at the start: a font written into a font folder within
// the second of the last look, and files the process adds without installing them. Each test
// has a font folder and a fontconfig setup of its own, read again by the rescan.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <Font.h>

namespace fs = std::filesystem;

namespace {

// An empty font folder of the test's own, the only one fontconfig lists from now on.
class PrivateFontFolder {
public:
    PrivateFontFolder()
    {
        char dir[] = "/tmp/glyphwise-font-folder-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        fRoot = dir;
        fs::create_directories(fRoot / "fonts");
        std::ofstream(fRoot / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig><dir>" << Folder().string() << "</dir><cachedir>" << (fRoot / "cache").string()
            << "</cachedir></fontconfig>\n";
        setenv("FONTCONFIG_FILE", (fRoot / "fonts.conf").c_str(), 1);
        rescan_font_folders();
        update_font_families(false);
    }
    ~PrivateFontFolder() { fs::remove_all(fRoot); }
    fs::path Folder() const { return fRoot / "fonts"; }

private:
    fs::path fRoot;
};

} // namespace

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
TEST(AddedFontsTest, ARescanSeesAFontTheFoldersTimeHides)
{
    PrivateFontFolder folder;
    const fs::path dir = folder.Folder();
    const fs::path fixtures = fs::path(GLYPHWISE_FIXTURES_DIR) / "fonts";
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
TEST(AddedFontsTest, AddedFilesAreListedUntilRemoved)
{
    PrivateFontFolder folder;
    const fs::path dir = folder.Folder();
    const fs::path fixtures = fs::path(GLYPHWISE_FIXTURES_DIR);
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
