// The program with its fonts in a folder of its own, and two of those files changed in place
// while the window runs: the user-interface font's and a row's. Clicking the text field and
// typing goes on working: the user-interface text moves to another face, and the row says its
// font cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include <Font.h>
#include <TextControl.h>
#include <TextView.h>

#include "ProgramHarness.h"
#include "render/FontService.h"

namespace fs = std::filesystem;
namespace headless = kit::display::headless;

namespace {

const char kUnreadableFont[] = "This font cannot be read";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In place: the same file, as a program writing over it leaves it.
void WriteInPlace(const fs::path& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// The fixture fonts copied into a folder of the process's own, as the tests' fontconfig
// setup lists them; fontconfig is pointed at it before anything reads the font list. Maps
// each file to its bytes.
const std::map<fs::path, std::string>& PrivateFonts()
{
    static const std::map<fs::path, std::string> sFonts = [] {
        char dir[] = "/tmp/glyphwise-gui-fonts-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        const fs::path root = dir;
        fs::create_directories(root / "fonts");
        std::map<fs::path, std::string> fonts;
        for (const auto& entry : fs::directory_iterator(fs::path(GLYPHWISE_FIXTURES_DIR) / "fonts")) {
            const fs::path copy = root / "fonts" / entry.path().filename();
            fs::copy_file(entry.path(), copy);
            fonts[copy] = ReadAll(copy);
        }
        std::ofstream(root / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig>\n  <dir>" << (root / "fonts").string() << "</dir>\n"
               "  <cachedir>" << (root / "cache").string() << "</cachedir>\n"
               "  <alias binding=\"same\"><family>sans-serif</family><prefer><family>GW Sans</family></prefer></alias>\n"
               "  <alias binding=\"same\"><family>monospace</family><prefer><family>GW Mono</family></prefer></alias>\n"
               "</fontconfig>\n";
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        return fonts;
    }();
    return sFonts;
}

std::string FileOf(const BFont& font)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    kit::render::FaceInfo info;
    EXPECT_TRUE(kit::render::FontService::Default().Find(family, style, &info)) << family << " " << style;
    return info.file;
}

// Bytes that are no font, as long as the file was.
std::string RandomBytes(size_t size)
{
    std::mt19937 random(18);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

class ChangedFontsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        for (const auto& [path, bytes] : PrivateFonts())
            WriteInPlace(path, bytes);   // whole again after another test's damage
        ProgramTest::SetUp();
    }

    // The screen rectangle of a view's bounds, or of a part of them.
    BRect OnScreen(BView* view, BRect rect)
    {
        EXPECT_TRUE(MainWindow()->Lock());
        rect = view->ConvertToScreen(rect);
        MainWindow()->Unlock();
        return rect;
    }
    BRect OnScreen(BView* view)
    {
        EXPECT_TRUE(MainWindow()->Lock());
        BRect rect = view->ConvertToScreen(view->Bounds());
        MainWindow()->Unlock();
        return rect;
    }
    // The first and last columns of the screen rectangle that hold dark ink; -1 for none.
    std::pair<int32, int32> InkColumns(BRect rect)
    {
        int32 first = -1, last = -1;
        for (int32 x = int32(rect.left); x <= int32(rect.right); x++) {
            for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++) {
                if (((headless::ReadPixel(x, y) >> 8) & 0xFF) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }

    // Damages the user-interface font's file and a row's with the given bytes (by file size)
    // while the window runs, then clicks into the text field and types. The row is the second,
    // wholly in view, whose names are short (the first's runs over its sample).
    void DamageThenUseTheWindow(std::string (*damage)(size_t size))
    {
        Start();
        BFont plain(be_plain_font);
        BFont row;
        font_family family;
        font_style style;
        const int32 index = 1;
        ASSERT_EQ(get_font_family(index, &family), B_OK);
        ASSERT_EQ(get_font_style(family, 0, &style), B_OK);
        ASSERT_EQ(row.SetFamilyAndStyle(family, style), B_OK);
        const fs::path uiFile = FileOf(plain);
        const fs::path rowFile = FileOf(row);
        ASSERT_NE(uiFile, rowFile);

        WriteInPlace(uiFile, damage(PrivateFonts().at(uiFile).size()));
        WriteInPlace(rowFile, damage(PrivateFonts().at(rowFile).size()));
        BTextView* field = App()->Controls().text_control->TextView();
        const BRect fieldOnScreen = OnScreen(field);
        headless::Click(int32(fieldOnScreen.left + 40), int32(fieldOnScreen.top + fieldOnScreen.Height() / 2));
        headless::TypeText("xy\n");
        ASSERT_TRUE(headless::WaitForIdle());
        ASSERT_TRUE(Command('none'));   // the application answers

        // The text field still draws its text, in another face.
        EXPECT_TRUE(MainWindow()->Lock());
        const std::string text = App()->Controls().text_control->Text();
        MainWindow()->Unlock();
        EXPECT_NE(text.find("xy"), std::string::npos) << text;
        EXPECT_GT(InkColumns(fieldOnScreen).second - InkColumns(fieldOnScreen).first, 50);
        EXPECT_NE(FileOf(BFont(be_plain_font)), uiFile.string());

        // The row shows its names, and the note where its sample was.
        font_height height;
        row.GetHeight(&height);
        EXPECT_EQ(height.ascent + height.descent, 0.0f);
        const int32 h = View()->ItemHeight();
        const float left = float(View()->SampleLeft());
        const float note = BFont(be_plain_font).StringWidth(kUnreadableFont);
        const float top = float(index * h + 1), bottom = float((index + 1) * h - 2);
        const BRect sample = OnScreen(View(), BRect(left, top, left + 400, bottom));
        const auto [first, last] = InkColumns(sample);
        ASSERT_GE(first, 0) << "the row shows nothing where its sample was";
        EXPECT_NEAR(first, sample.left, 3);
        EXPECT_NEAR(last, sample.left + note, 3);
        const auto names = InkColumns(OnScreen(View(), BRect(0, top, left - 1, bottom)));
        EXPECT_GE(names.first, 0);
    }
};

} // namespace

TEST_F(ChangedFontsTest, FilesCutToNothingLeaveTheWindowWorking)
{
    DamageThenUseTheWindow([](size_t) { return std::string(); });
}

TEST_F(ChangedFontsTest, FilesWrittenOverLeaveTheWindowWorking)
{
    DamageThenUseTheWindow(RandomBytes);
}
