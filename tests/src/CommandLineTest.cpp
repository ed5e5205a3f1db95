// The program's command line, run as a process against the fixture fonts: the lists, the export
// in every written format, the refusals, and that none of it opens a display.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <Font.h>
#include <TranslationUtils.h>

#include <gtest/gtest.h>

#include "Capture.h"
#include "FontDisplaySetting.h"
#include "FontCatalogue.h"
#include "PictureExport.h"
#include "GlyphwiseConfig.h"
#include "SamplePicture.h"
#include "rgb_color_util.h"

// POSIX leaves the declaration of environ to the program. RunProgram hands it to the child, so
// changes made with setenv before a run reach the program.
extern char** environ;

namespace {

// What one run left behind. The status is the exit code, 128 plus the signal number if a signal
// ended the program, or -1 if it could not be started.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program (or, with a wrapper, the wrapper around it) with the test's environment; its
// output goes through files in logs.
Result RunProgram(const std::string& logs, std::vector<std::string> args,
    const std::vector<std::string>& wrapper = {})
{
    std::vector<std::string> command = wrapper;
    command.push_back(GLYPHWISE_PROGRAM);
    command.insert(command.end(), args.begin(), args.end());
    // argv needs writable char pointers, so they point into the strings of command, which must not
    // change or go away until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The files are cut to nothing at each start, so a result does not carry output of the run
    // before. The tests pass root as logs, which keeps these files out of the listing of the out
    // folder.
    const std::string outPath = logs + "/stdout.txt";
    const std::string errPath = logs + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    Result result;
    // The p variant looks argv[0] up in PATH, which lets a wrapper such as strace be given by its
    // bare name.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program killed by signal 11, for example, gives 139, as a shell would report it.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

// Keeps names that begin with a dot, so a hidden temporary file left in the folder makes a
// comparison fail. A folder that cannot be opened gives an empty set.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

const rgb_color kSavedText = {200, 30, 40, 255};
const rgb_color kSavedBackground = {20, 40, 220, 255};

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be an array and not a string
        // literal.
        char pattern[] = "/tmp/glyphwise-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        out = root + "/out";
        config = root + "/config";
        mkdir(out.c_str(), 0755);
        mkdir(config.c_str(), 0755);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("GLYPHWISE_DISPLAY");
    }

    void TearDown() override { system(("rm -rf '" + root + "'").c_str()); }

    // The setting the window would save: size 40 (unless told), antialiasing off, red on blue.
    void SaveSetting(float size = 40)
    {
        FontDisplaySetting setting;
        setting.name = "__default_setting__";
        setting.font_size = size;
        setting.enable_antialiasing = false;
        setting.fg_color = kSavedText;
        setting.bg_color = kSavedBackground;
        GlyphwiseConfig store;
        store.SetPath(BString((config + "/glyphwise_setting").c_str()));
        store.AddSetting(&setting);
        CaptureOutput([&] { ASSERT_EQ(store.Update(), B_OK); });
    }

    std::string root;
    std::string out;
    std::string config;
};

rgb_color PixelAt(const BBitmap* bitmap, int x, int y)
{
    // Expects 32-bit pixels. Rows are stepped by BytesPerRow, which may exceed the width times 4,
    // and the bytes lie in the order blue, green, red, alpha.
    const uint8* p = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
    return rgb_color{p[2], p[1], p[0], p[3]};
}

// Alpha is not compared. The channels are promoted to int before the subtraction, so 20 - 200 is
// -180 and not a wrapped byte.
bool Near(rgb_color a, rgb_color b, int tolerance)
{
    return abs(a.red - b.red) <= tolerance && abs(a.green - b.green) <= tolerance
        && abs(a.blue - b.blue) <= tolerance;
}

// Formats the fonts as --list prints them. It deletes each font as it goes, so a list can be
// passed once and not used afterwards.
std::string Rows(const FontList& fonts)
{
    std::string rows;
    for (BFont* font : fonts) {
        font_family family;
        font_style style;
        font->GetFamilyAndStyle(&family, &style);
        rows += std::string(family) + "\t" + style + "\n";
        delete font;
    }
    return rows;
}

TEST_F(CommandLineTest, ListsPrintTheWindowsRowsInOrder)
{
    FontList all;
    FontList hiragana;
    count_fonts2(all);
    CaptureOutput([&] { count_fonts_only_japanese(hiragana); });
    const std::string allRows = Rows(all);
    const std::string hiraganaRows = Rows(hiragana);
    // Without this, a missing font setup would compare one empty list with another and pass.
    ASSERT_NE(allRows.find("GW Sans\tRegular\n"), std::string::npos);
    EXPECT_EQ(hiraganaRows, "GW Kana\tRegular\nGW Kana\tBold\n");

    Result list = RunProgram(root, {"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, allRows);
    EXPECT_EQ(list.err, "");

    // Only the rows: none of the verdicts the window's start-up prints.
    Result kana = RunProgram(root, {"--list", "--hiragana"});
    EXPECT_EQ(kana.status, 0);
    EXPECT_EQ(kana.out, hiraganaRows);

    // What the list names, the export finds (the long family name as the list cuts it too).
    std::istringstream rows(list.out);
    for (std::string row; std::getline(rows, row);) {
        SCOPED_TRACE(row);
        // The row is the family, a tab and the style; getline has already dropped the newline.
        // Both parts go on as whole arguments without a shell, so spaces in a name need no
        // quoting.
        const size_t tab = row.find('\t');
        Result r = RunProgram(root, {"--export", row.substr(0, tab), row.substr(tab + 1), "--text", "A",
            "-o", out + "/row.png"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// Every format the translators write comes back as the picture: the saved size decides its
// size, the saved colours its pixels (text at the first glyph, background past the text).
TEST_F(CommandLineTest, ExportsEveryFormatInTheSavedSetting)
{
    SaveSetting();
    TranslatorCatalogue catalogue;
    CaptureOutput([&] { fill_translator_catalogue(&catalogue); });
    // An empty catalogue would let the loop below run zero times and the test pass.
    ASSERT_NE(catalogue.count("image/png"), 0u);

    // GW Sans at 40 points: ascent 32, descent 8; "AB" is 40 wide, plus 20 and two margins.
    const int width = 63;
    const int height = 41;
    const std::set<std::string> lossy = {"image/jpeg", "image/gif", "image/webp"};
    // One format can have several entries. upper_bound jumps past all entries of the current key,
    // so each format is exported once.
    for (auto entry = catalogue.begin(); entry != catalogue.end();
         entry = catalogue.upper_bound(entry->first)) {
        const std::string& format = entry->first;
        SCOPED_TRACE(format);
        // The name has no extension, so only --format can tell the program which format to write.
        // Each round replaces the file of the last.
        const std::string file = out + "/sample";
        Result r = RunProgram(root, {"--export", "GW Sans", "Regular", "--text", "AB", "--format", format,
            "-o", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Entries(out), std::set<std::string>{"sample"});

        std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmap(file.c_str()));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Bounds().IntegerWidth() + 1, width);
        EXPECT_EQ(picture->Bounds().IntegerHeight() + 1, height);
        const int tolerance = lossy.count(format) != 0 ? 48 : 0;
        EXPECT_TRUE(Near(PixelAt(picture.get(), 10, 20), kSavedText, tolerance));
        EXPECT_TRUE(Near(PixelAt(picture.get(), 60, 20), kSavedBackground, tolerance));
        EXPECT_TRUE(Near(PixelAt(picture.get(), 0, 0), kSavedBackground, tolerance));

        // getxattr does not end the value with a zero, so its returned length marks the end. A
        // negative length means there is no attribute to read, as on a file system without them,
        // and the type goes unchecked.
        char type[256] = {};
        ssize_t length = getxattr(file.c_str(), "user.mime_type", type, sizeof(type) - 1);
        if (length >= 0) {
            EXPECT_EQ(std::string(type, size_t(length)), format);
        }
    }
}

// The default format, and a size and text given on the line: the very pixels of the shared
// rendering with the saved colours, antialiasing as saved.
TEST_F(CommandLineTest, PngIsThePictureADropDelivers)
{
    SaveSetting();
    const std::string file = out + "/drop.png";
    // --size 31 must win over the saved 40, while the colours and the antialiasing still come from
    // the setting.
    Result r = RunProgram(root, {"--export", "GW Kana", "Bold", "--size", "31", "--text", "fAg", "-o", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmap(file.c_str()));
    ASSERT_NE(picture, nullptr);

    BFont font;
    font.SetFamilyAndStyle("GW Kana", "Bold");
    font.SetSize(31);
    font.SetFlags(font.Flags() | B_DISABLE_ANTIALIASING);
    // The drawing gets a background alpha of zero; since Near skips alpha, the comparison covers
    // the colours alone.
    rgb_color background = kSavedBackground;
    background.alpha = 0;
    std::unique_ptr<BBitmap> expected;
    CaptureOutput([&] {
        SamplePictureGeometry geometry = measure_sample_picture(&font, "fAg", 31);
        expected.reset(draw_sample_bitmap(&font, geometry.image, "fAg", kSavedText, background,
            geometry.edge_offset, false));
    });
    // Must hold before the loop, which walks expected's bounds in both bitmaps and would otherwise
    // read past the smaller one.
    ASSERT_EQ(picture->Bounds(), expected->Bounds());
    int differing = 0;
    for (int y = 0; y <= expected->Bounds().IntegerHeight(); y++) {
        for (int x = 0; x <= expected->Bounds().IntegerWidth(); x++)
            differing += !Near(PixelAt(picture.get(), x, y), PixelAt(expected.get(), x, y), 0);
    }
    EXPECT_EQ(differing, 0);
}

// A file that is there is replaced whole, keeping its permissions; a link to one is written
// through and stays a link.
TEST_F(CommandLineTest, ReplacesAnExistingFileAndWritesThroughALink)
{
    const std::string file = out + "/old.png";
    std::ofstream(file) << "old contents";
    // The set-id and sticky bits are kept as well as the permissions.
    ASSERT_EQ(chmod(file.c_str(), 07600), 0);
    symlink("old.png", (out + "/link.png").c_str());

    Result r = RunProgram(root, {"--export", "GW Sans", "Bold", "-o", out + "/link.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info;
    ASSERT_EQ(lstat((out + "/link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 07600u);
    EXPECT_EQ(ReadAll(file).substr(1, 3), "PNG");
    EXPECT_EQ(Entries(out), (std::set<std::string>{"link.png", "old.png"}));
}

// Each refusal: one line on standard error, status 2, and the output folder as it was (the
// file that was there untouched, nothing new in it).
TEST_F(CommandLineTest, BadInputIsRefusedWithOneLineAndNothingWritten)
{
    const std::string keep = out + "/keep.png";
    std::ofstream(keep) << "keep me";
    mkdir((out + "/folder").c_str(), 0755);
    symlink("nowhere.png", (out + "/dangling.png").c_str());
    symlink("folder", (out + "/folder-link").c_str());
    const std::set<std::string> before = Entries(out);

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string o = keep;
    const Case cases[] = {
        {{"--export"}, "family and a style"},
        {{"--export", "GW Sans"}, "family and a style"},
        {{"--export", "GW Sans", "Regular"}, "-o FILE"},
        {{"--export", "GW Sans", "Regular", "Bold", "-o", o}, "unexpected argument \"Bold\""},
        {{"--export", "-o", o, "--", "GW Sans", "Regular", "-o", o}, "unexpected argument \"-o\""},
        {{"--export", "GW Nope", "Regular", "-o", o}, "no font family \"GW Nope\""},
        {{"--export", "GW Sans", "Roman", "-o", o}, "no style \"Roman\""},
        {{"--export", "GW Sans", "Regular", "--format", "image/nope", "-o", o}, "image/png"},
        {{"--export", "GW Sans", "Regular", "--format", "", "-o", o}, "no translator writes"},
        {{"--export", "GW Sans", "Regular", "--format", "image/pn", "-o", o}, "no translator writes"},
        {{"--export", "GW Sans", "Regular", "--size", "0", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size", "1001", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size", "12.5", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size", "-4", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size", "", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=+12", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=inf", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=nan", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=1e30", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=99999999999999999999", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size=4294967344", "-o", o}, "bad size"},
        {{"--export", "GW Sans", "Regular", "--size"}, "--size needs a value"},
        {{"--export", "GW Sans", "Regular", "-o"}, "-o needs a value"},
        {{"--export", "GW Sans", "Regular", "-o", o, "--text"}, "--text needs a value"},
        {{"--export", "GW Sans", "Regular", "--colour", "red", "-o", o}, "unknown option \"--colour\""},
        {{"--export", "GW Sans", "Regular", "-x", "-o", o}, "unknown option \"-x\""},
        {{"--export=yes", "GW Sans", "Regular", "-o", o}, "--export takes no value"},
        {{"--h"}, "ambiguous option \"--h\" (--help, --hiragana)"},
        {{"--export", "GW Sans", "Regular", "--hiragana", "-o", o}, "--hiragana goes with --list"},
        {{"--export", "GW Sans", "Regular", "-o", ""}, "empty"},
        {{"--export", "GW Sans", "Regular", "-o", out + "/folder"}, "is a folder"},
        {{"--export", "GW Sans", "Regular", "-o", out + "/folder-link"}, "is a folder"},
        {{"--export", "GW Sans", "Regular", "-o", out + "/dangling.png"}, "leads nowhere"},
        {{"--export", "GW Sans", "Regular", "-o", out + "/missing/x.png"}, "cannot write"},
        {{"--export", "GW Sans", "Regular", "-o", "/dev/null"}, "not a regular file"},
        // A picture no screen could show is refused before it is drawn (it took 1.5 GB).
        {{"--export", "GW Sans", "Regular", "--size", "1000", "--text", std::string(300, 'W'), "-o", o},
            "150503 x 1001 pixels, more than 16384 x 16384"},
        {{"--list", "--all"}, "unknown option \"--all\""},
        {{"--list", "all"}, "unexpected argument \"all\""},
        {{"--list", "--size", "12"}, "--size goes with --export"},
        {{"--size=12"}, "--size goes with --export"},
        {{"--hiragana"}, "--hiragana goes with --list"},
        {{"--list", "--export", "GW Sans", "Regular", "-o", o}, "--list and --export cannot be given together"},
        {{"--version", "x"}, "takes nothing else"},
        {{"-V", "--list"}, "cannot be given together"},
        {{"--help", "--hiragana"}, "takes nothing else"},
        {{"--frobnicate"}, "unknown option"},
        {{"frobnicate"}, "unknown argument \"frobnicate\""},
        // Plain arguments are font files for the window to show.
        {{keep}, "keep.png\" is not a font file"},
        {{out + "/folder"}, "is a folder, not a font file"},
        {{out + "/missing.ttf"}, "missing.ttf\": No such file"},
        {{"--size=12", std::string(GLYPHWISE_FIXTURES_DIR) + "/fonts/gwsans-regular.ttf"}, "--size goes with --export"},
        {{"--export", "GW Sans", "Regular", std::string(GLYPHWISE_FIXTURES_DIR) + "/fonts/gwsans-regular.ttf", "-o", o},
            "unexpected argument"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        Result r = RunProgram(root, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("glyphwise: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(Entries(out), before);
        EXPECT_EQ(ReadAll(keep), "keep me");
    }
    struct stat info;
    EXPECT_EQ(lstat((out + "/folder").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A write that fails after the output was accepted (here the file size limit, with its signal
// ignored so that the write itself fails): the old file stays and no temporary is left.
TEST_F(CommandLineTest, AFailedExportLeavesTheOldFileAndNoTemporary)
{
    const std::string keep = out + "/keep.png";
    std::ofstream(keep) << "keep me";
    const std::vector<std::string> limited = {"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""};
    Result r = RunProgram(root, {"--export", "GW Sans", "Regular", "--size", "300", "--text",
        "A picture larger than one kilobyte", "-o", keep}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(keep), "keep me");
    EXPECT_EQ(Entries(out), std::set<std::string>{"keep.png"});
}

// The canonical export of these tests' picture, for the other ways of asking for it.
const std::vector<std::string> kPictureArgs = {"--export", "GW Sans", "Bold", "--size", "31", "--text", "fAg"};

std::vector<std::string> Plus(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// getopt_long's forms: values after "=" or joined to a short option, options and operands in
// any order (even with POSIXLY_CORRECT set), unique abbreviations, and "--" before operands.
TEST_F(CommandLineTest, OptionsFollowGetoptConventions)
{
    const std::string file = out + "/picture.png";
    Result canonical = RunProgram(root, Plus(kPictureArgs, {"-o", file}));
    ASSERT_EQ(canonical.status, 0) << canonical.err;
    const std::string expected = ReadAll(file);
    ASSERT_EQ(expected.substr(1, 3), "PNG");

    struct Case {
        std::vector<std::string> args;
        bool posixlyCorrect;
    };
    const Case cases[] = {
        {{"--export", "GW Sans", "Bold", "--size=31", "--text=fAg", "--output=" + file}, false},
        {{"--size", "31", "-o" + file, "GW Sans", "--text", "fAg", "--export", "Bold"}, false},
        {{"--export", "--size=31", "--text=fAg", "-o", file, "--", "GW Sans", "Bold"}, false},
        {{"--exp", "GW Sans", "Bold", "--si=31", "--te=fAg", "--out", file}, false},
        {{"--export", "GW Sans", "Bold", "--size=31", "--text=fAg", "-o", file}, true},
        {{"--export", "GW Sans", "Bold", "--size=72", "--size=31", "--text=fAg", "-o", file}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        unlink(file.c_str());
        if (c.posixlyCorrect)
            setenv("POSIXLY_CORRECT", "1", 1);
        Result r = RunProgram(root, c.args);
        unsetenv("POSIXLY_CORRECT");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(ReadAll(file) == expected);
    }

    Result shortVersion = RunProgram(root, {"-V"});
    Result longVersion = RunProgram(root, {"--version"});
    EXPECT_EQ(shortVersion.status, 0);
    EXPECT_EQ(shortVersion.out, longVersion.out);
    EXPECT_EQ(shortVersion.out.rfind("Glyphwise 0.561\n", 0), 0u);
    Result shortHelp = RunProgram(root, {"-h"});
    EXPECT_EQ(shortHelp.out, RunProgram(root, {"--help"}).out);
}

// "-" and the names of standard output write the picture there, whatever it is (a file or a
// pipe), and a named pipe gets it too: all in the order a stream takes, byte for byte the
// picture a file gets, also for a format whose writer seeks (TIFF).
TEST_F(CommandLineTest, WritesToStandardOutputAndPipes)
{
    const std::string piped = out + "/piped";
    const std::string fifo = root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> throughPipe = {"/bin/bash", "-c",
        "set -o pipefail; \"$0\" \"$@\" | cat > '" + piped + "'"};
    // A program that never opens the pipe must not leave its reader waiting: a writer that
    // comes and goes lets it go.
    const std::vector<std::string> intoFifo = {"/bin/bash", "-c",
        "cat '" + fifo + "' > '" + piped + "' & reader=$!; \"$0\" \"$@\"; status=$?; "
        "while kill -0 $reader 2>/dev/null; do exec 3<>'" + fifo + "'; exec 3>&-; done; "
        "wait $reader; exit $status"};

    for (const char* format : {"image/png", "image/tiff"}) {
        SCOPED_TRACE(format);
        const std::string file = out + "/picture";
        Result canonical = RunProgram(root, Plus(kPictureArgs, {"--format", format, "-o", file}));
        ASSERT_EQ(canonical.status, 0) << canonical.err;
        const std::string expected = ReadAll(file);
        ASSERT_GT(expected.size(), 100u);

        struct Case {
            const char* what;
            std::string output;
            std::vector<std::string> wrapper;
            bool toStandardOutput;   // the bytes land in stdout.txt, else in piped
        };
        const Case cases[] = {
            {"- into a file", "-", {}, true},
            {"/dev/stdout into a file", "/dev/stdout", {}, true},
            {"- into a pipe", "-", throughPipe, false},
            {"/dev/stdout into a pipe", "/dev/stdout", throughPipe, false},
            {"a named pipe", fifo, intoFifo, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            unlink(piped.c_str());
            Result r = RunProgram(root, Plus(kPictureArgs, {"--format", format, "-o", c.output}), c.wrapper);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string written = c.toStandardOutput ? r.out : ReadAll(piped);
            EXPECT_TRUE(written == expected) << written.size() << " bytes, not " << expected.size();
        }
        // Nothing was left beside a stream, nor named "-".
        EXPECT_EQ(Entries(out), (std::set<std::string>{"picture", "piped"}));
        unlink(file.c_str());
    }
}

// The image type a file's first bytes say it is.
std::string Signature(const std::string& bytes)
{
    if (bytes.rfind("\x89PNG", 0) == 0)
        return "PNG";
    if (bytes.rfind("\xff\xd8\xff", 0) == 0)
        return "JPEG";
    if (bytes.rfind("GIF8", 0) == 0)
        return "GIF";
    if (bytes.rfind("BM", 0) == 0)
        return "BMP";
    if (bytes.rfind(std::string("II*\0", 4), 0) == 0 || bytes.rfind(std::string("MM\0*", 4), 0) == 0)
        return "TIFF";
    if (bytes.rfind("RIFF", 0) == 0 && bytes.substr(8, 4) == "WEBP")
        return "WEBP";
    if (bytes.rfind("bits", 0) == 0)
        return "bits";
    return "?";
}

// Without --format the output's extension picks the type, whatever its case; a name with no
// extension or one no format has stays PNG.
TEST_F(CommandLineTest, TheOutputsExtensionPicksTheFormat)
{
    mkdir((out + "/folder.jpg").c_str(), 0755);
    const struct {
        const char* name;
        const char* signature;
    } cases[] = {
        {"x.png", "PNG"}, {"x.jpg", "JPEG"}, {"x.JPEG", "JPEG"}, {"x.jpe", "JPEG"},
        {"x.gif", "GIF"}, {"x.bmp", "BMP"}, {"x.tif", "TIFF"}, {"x.TIFF", "TIFF"},
        {"x.webp", "WEBP"}, {"x.bits", "bits"}, {"x.png.jpg", "JPEG"}, {"x.jpg.png", "PNG"},
        {"x", "PNG"}, {"x.", "PNG"}, {"x.out", "PNG"}, {".jpg", "PNG"}, {"folder.jpg/x", "PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out + "/" + c.name;
        Result r = RunProgram(root, {"--export", "GW Sans", "Regular", "-o", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Signature(ReadAll(file)), c.signature);
        unlink(file.c_str());
    }
}

// A --format the extension contradicts is written as asked, and one line says so; one that
// agrees with it, or a name that names no type, gets no word.
TEST_F(CommandLineTest, AFormatTheNameContradictsIsWrittenWithANote)
{
    const struct {
        const char* format;
        const char* name;
        const char* signature;
        const char* note;   // nullptr: nothing on standard error
    } cases[] = {
        {"image/png", "x.jpg", "PNG", "wrote image/png into \"%s\" as asked, although its name says image/jpeg"},
        {"image/jpeg", "x.webp", "JPEG", "wrote image/jpeg into \"%s\" as asked, although its name says image/webp"},
        {"image/jpeg", "x.JPG", "JPEG", nullptr},
        {"image/jpeg", "x.out", "JPEG", nullptr},
        {"image/gif", "x", "GIF", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out + "/" + c.name;
        Result r = RunProgram(root, {"--export", "GW Sans", "Regular", "--format", c.format, "-o", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Signature(ReadAll(file)), c.signature);
        if (c.note == nullptr) {
            EXPECT_EQ(r.err, "");
        } else {
            char note[512];
            snprintf(note, sizeof(note), c.note, file.c_str());
            EXPECT_EQ(r.err, std::string("glyphwise: ") + note + "\n");
        }
        unlink(file.c_str());
    }
}

// Family and style names match as fontconfig matches them: a family whatever its case and
// blanks, a style whatever its case; the picture is the one the exact names give.
TEST_F(CommandLineTest, NamesMatchWhateverTheirCase)
{
    const struct {
        const char* family;
        const char* style;
        const char* listedFamily;
        const char* listedStyle;
    } cases[] = {
        {"gw sans", "regular", "GW Sans", "Regular"},
        {"GWSANS", "BOLD", "GW Sans", "Bold"},
        {"GW BETA", "Regular", "gw Beta", "Regular"},
        {" gw  kana", "bOLD", "GW Kana", "Bold"},
        {"GW Sans", "italic", "GW Sans", "Italic"},
    };
    const std::string exact = out + "/exact.png";
    const std::string typed = out + "/typed.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        Result r = RunProgram(root, {"--export", c.listedFamily, c.listedStyle, "--text", "Ag", "-o", exact});
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunProgram(root, {"--export", c.family, c.style, "--text", "Ag", "-o", typed});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(ReadAll(typed) == ReadAll(exact));
    }
}

// A name that is not installed: the family's message offers the nearest families, the
// style's the family's styles; one line each.
TEST_F(CommandLineTest, AnUnknownNameListsTheNearest)
{
    const struct {
        const char* family;
        const char* style;
        std::string says;
    } cases[] = {
        {"GW Snas", "Regular", "no font family \"GW Snas\" is installed; the nearest: \"GW Sans\","},
        {"gw kan", "Regular", "the nearest: \"GW Kana\""},
        {"Beta", "Regular", "the nearest: \"gw Beta\""},
        {"Zapf Chancery", "Regular", "no font family \"Zapf Chancery\" is installed (see --list)"},
        {"gw sans", "Roman", "the family \"GW Sans\" has no style \"Roman\"; its styles: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        Result r = RunProgram(root, {"--export", c.family, c.style, "-o", out + "/x.png"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    Result r = RunProgram(root, {"--export", "GW Sans", "Roman", "-o", out + "/x.png"});
    for (const char* style : {"\"Light\"", "\"Condensed\"", "\"Regular\"", "\"Italic\"", "\"Bold\""})
        EXPECT_NE(r.err.find(style), std::string::npos) << r.err;
    EXPECT_EQ(Entries(out), std::set<std::string>{});
}

// A saved size that is no number (a damaged or edited settings file) exports at the default
// size, as though none were saved.
TEST_F(CommandLineTest, ASavedSizeThatIsNoNumberGivesTheDefault)
{
    const std::string expectedFile = out + "/expected.png";
    SaveSetting();
    Result r = RunProgram(root, {"--export", "GW Sans", "Regular", "--size", "48", "-o", expectedFile});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = ReadAll(expectedFile);
    for (float size : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(size);
        SaveSetting(size);
        const std::string file = out + "/saved.png";
        r = RunProgram(root, {"--export", "GW Sans", "Regular", "-o", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadAll(file) == expected);
    }
}

TEST_F(CommandLineTest, HelpNamesEveryOption)
{
    Result r = RunProgram(root, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--list", "--hiragana", "--export", "--text=", "--size=", "--format=",
             "-o FILE", "--output=", "\"-\" for standard output", "-V, --version", "-h, --help",
             "\"--\" ends the"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Neither the lists nor the export reach for a display, even with one named.
TEST_F(CommandLineTest, OpensNoDisplay)
{
    if (system("command -v strace > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    // The leak checker cannot work under a tracer; a sanitizer build must not count that.
    const char* asan = getenv("ASAN_OPTIONS");
    // The value is appended to what is already set, separated by a colon, so the other options
    // stay in force.
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    const std::string trace = root + "/trace.txt";
    // -f follows child processes and threads too. -o sends the log to a file, which keeps the
    // program's standard error apart from it.
    const std::vector<std::string> strace = {"strace", "-f", "-e", "trace=socket,connect", "-o", trace};
    // false comes first because DISPLAY, once set, stays set for the later round.
    for (bool displayNamed : {false, true}) {
        SCOPED_TRACE(displayNamed);
        if (displayNamed)
            setenv("DISPLAY", ":57", 1);
        Result r = RunProgram(root, {"--export", "GW Sans", "Regular", "-o", out + "/a.png"}, strace);
        EXPECT_EQ(r.status, 0) << r.err;
        // Read before the next run, whose strace writes over the same file.
        const std::string exportTrace = ReadAll(trace);
        r = RunProgram(root, {"--list"}, strace);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string listTrace = ReadAll(trace);
        for (const std::string& log : {exportTrace, listTrace}) {
            EXPECT_EQ(log.find("connect("), std::string::npos) << log;
            EXPECT_EQ(log.find("X11-unix"), std::string::npos) << log;
        }
    }
}

} // namespace
