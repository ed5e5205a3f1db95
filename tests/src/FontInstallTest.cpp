// Installing font files: which names another program may give, and the copy into the fonts
// folder (its own name or a free one, never over anything, and nothing left of a failed copy).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "FontInstall.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(GLYPHWISE_FIXTURES_DIR) / "extra-fonts" / "gwgreek.ttf";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FontInstallTest, NamesFromOtherProgramsAndTheirExtensions)
{
    struct Case {
        std::string name;
        bool acceptable;
        bool fontExtension;
    };
    const Case cases[] = {
        {"Font.ttf", true, true},
        {"Font.OTF", true, true},
        {"Fonts.ttc", true, true},
        {"Fonts.otc", true, true},
        {"My Font \xc3\xa9.ttf", true, true},
        {"replacement \xef\xbf\xbd.ttf", true, true},   // U+FFFD written out is a character
        {"nbsp\xc2\xa0.ttf", true, true},                // the first past the C1 controls
        {"font.ttf.txt", true, false},
        {"font.woff2", true, false},
        {".ttf", true, false},
        {"ttf", true, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"a/b.ttf", false, true},
        {"/etc/passwd", false, false},
        {"new\nline.ttf", false, true},
        {"tab\t.ttf", false, true},
        {"bell\x07.ttf", false, true},
        {"del\x7f.ttf", false, true},
        {"c1\xc2\x85.ttf", false, true},
        {"bad\xff.ttf", false, true},
        {"overlong\xc0\xaf.ttf", false, true},
        {"surrogate\xed\xa0\x80.ttf", false, true},
        {"cut\xe2\x82.ttf", false, true},
        {"cut replacement\xef\xbf.ttf", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_acceptable_font_name(c.name), c.acceptable);
        EXPECT_EQ(has_font_file_extension(c.name), c.fontExtension);
    }
}

class FontCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/glyphwise-fontcopy-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fRoot = dir;
        fFolder = fRoot / "fonts";
        fs::create_directories(fFolder);
    }
    void TearDown() override { fs::remove_all(fRoot); }

    std::string Source(const std::string& name, const std::string& bytes)
    {
        const fs::path path = fRoot / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    status_t Install(const std::string& source, BString* installed)
    {
        return install_font_file(source.c_str(), fFolder.c_str(), installed);
    }

    fs::path fRoot;
    fs::path fFolder;
};

// The file's own name, then "name 1.ttf", "name 2.ttf": what was there stays as it was, a
// symbolic link (even one that leads nowhere) included.
TEST_F(FontCopyTest, TakesAFreeNameAndReplacesNothing)
{
    const std::string font = ReadAll(kFixture);
    const std::string source = Source("Greek.ttf", font);
    std::ofstream(fFolder / "Greek 1.ttf") << "somebody else's";
    fs::create_symlink(fRoot / "nowhere", fFolder / "Greek 2.ttf");

    BString first, second;
    ASSERT_EQ(Install(source, &first), B_OK);
    EXPECT_EQ(std::string(first.String()), (fFolder / "Greek.ttf").string());
    ASSERT_EQ(Install(source, &second), B_OK);
    EXPECT_EQ(std::string(second.String()), (fFolder / "Greek 3.ttf").string());

    EXPECT_EQ(Entries(fFolder), (std::set<std::string>{"Greek.ttf", "Greek 1.ttf", "Greek 2.ttf", "Greek 3.ttf"}));
    EXPECT_EQ(ReadAll(fFolder / "Greek.ttf"), font);
    EXPECT_EQ(ReadAll(fFolder / "Greek 3.ttf"), font);
    EXPECT_EQ(ReadAll(fFolder / "Greek 1.ttf"), "somebody else's");
    EXPECT_TRUE(fs::is_symlink(fFolder / "Greek 2.ttf"));
    EXPECT_FALSE(fs::exists(fRoot / "nowhere"));
}

// What is not a font, by its bytes, is never written, whatever its name says.
TEST_F(FontCopyTest, RefusesWhatIsNoFont)
{
    BString installed;
    EXPECT_EQ(Install(Source("notes.ttf", "no glyphs in here"), &installed), B_BAD_VALUE);
    EXPECT_EQ(Install(Source("empty.otf", ""), &installed), B_BAD_VALUE);
    EXPECT_EQ(Install((fRoot / "missing.ttf").string(), &installed), B_BAD_VALUE);
    EXPECT_EQ(Entries(fFolder), std::set<std::string>{});
    EXPECT_NE(font_file_problem((fRoot / "notes.ttf").c_str()).FindFirst("is not a font file"), B_ERROR);
    EXPECT_EQ(font_file_problem(kFixture.c_str()), BString());
}

// A copy that fails half-way (the file size limit, its signal ignored so the write fails) leaves
// neither the name nor a temporary behind.
TEST_F(FontCopyTest, AFailedCopyLeavesNothing)
{
    const std::string source = Source("Greek.ttf", ReadAll(kFixture));
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    BString installed;
    const status_t status = Install(source, &installed);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_NE(status, B_OK);
    EXPECT_EQ(Entries(fFolder), std::set<std::string>{});
}

} // namespace
