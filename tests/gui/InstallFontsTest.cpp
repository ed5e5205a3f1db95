// Font files from outside the installed fonts: dropped on the main window by another program
// (one question, then copies in the user's fonts folder, shown at once), refused whole when an
// item is no font or no local file, and opened from the command line, listed first and marked
// not installed until "Install" in their row's menu installs them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <Alert.h>
#include <Button.h>
#include <Font.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <TextView.h>

#include "ProgramHarness.h"
#include "app/private/LooperPrivate.h"

namespace fs = std::filesystem;
namespace headless = kit::display::headless;

namespace {

const char kAlertTitle[] = "Install Fonts";
const fs::path kExtraFonts = fs::path(GLYPHWISE_FIXTURES_DIR) / "extra-fonts";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The user's data folder, one per process: fontconfig reads $XDG_DATA_HOME when it loads its
// configuration, before the first test's program starts.
const fs::path& DataHome()
{
    static const fs::path sHome = [] {
        char dir[] = "/tmp/glyphwise-install-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        setenv("XDG_DATA_HOME", dir, 1);
        return fs::path(dir);
    }();
    return sHome;
}

// The open alert, locked; NULL when none is open.
BAlert* LockedAlert()
{
    std::vector<int32> tokens = kit::app::WindowTokens();
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        BLooper* looper = kit::app::LockLooperByToken(*it, 1000000);
        if (looper == nullptr)
            continue;
        if (auto* alert = dynamic_cast<BAlert*>(looper))
            return alert;
        looper->Unlock();
    }
    return nullptr;
}

class InstallFontsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        fFonts = DataHome() / "fonts";
        fs::remove_all(fFonts);
        // A folder that was listed before is read again.
        rescan_font_folders();
        ProgramTest::SetUp();
        char dir[] = "/tmp/glyphwise-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fDownloads = dir;
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        fs::remove_all(fDownloads);
        fs::remove_all(fFonts);
    }

    // A file of the downloads folder with the bytes of a fixture.
    std::string Download(const std::string& name, const fs::path& from)
    {
        const fs::path path = fDownloads / name;
        fs::copy_file(from, path);
        return path.string();
    }

    // The other program drops the URIs on the middle of the main window.
    void DropOnWindow(const std::vector<std::string>& uris)
    {
        std::string list;
        for (const std::string& uri : uris)
            list += uri + "\r\n";
        ASSERT_TRUE(MainWindow()->Lock());
        const BRect frame = MainWindow()->Frame();
        MainWindow()->Unlock();
        headless::PeerDropFiles(int32(frame.left + frame.Width() / 2), int32(frame.top + frame.Height() / 2), list);
    }

    // The alert's text once it shows, and the labels of its buttons.
    std::string AlertText(std::vector<std::string>* buttons = nullptr)
    {
        EXPECT_TRUE(WaitForWindow(kAlertTitle, true));
        BAlert* alert = LockedAlert();
        if (alert == nullptr)
            return "";
        std::string text = alert->TextView()->Text();
        for (int32 i = 0; buttons != nullptr && alert->ButtonAt(i) != nullptr; i++)
            buttons->push_back(alert->ButtonAt(i)->Label());
        alert->Unlock();
        return text;
    }

    struct Row {
        std::string family, style, file;
        bool installed = true;
    };
    Row RowAt(int32 index)
    {
        Row row;
        if (!View()->LockLooper())
            return row;
        if (BFont* font = View()->GetFontByIndex(index)) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            row.family = family;
            row.style = style;
            BString file;
            get_font_file(*font, &file, &row.installed);
            row.file = file.String();
        }
        View()->UnlockLooper();
        return row;
    }
    int32 RowOf(const std::string& family)
    {
        for (int32 i = 0; i < View()->FontCount(); i++) {
            if (RowAt(i).family == family)
                return i;
        }
        return -1;
    }

    // The labels of the row's menu, opened as the user opens it; the menu is closed again.
    std::vector<std::string> PopupLabels(int32 row)
    {
        std::vector<std::string> labels;
        if (!View()->LockLooper())
            return labels;
        View()->ScrollTo(0, View()->GetBoundsByIndex(row).top);
        const BRect rowRect = View()->ConvertToScreen(View()->GetBoundsByIndex(row));
        View()->UnlockLooper();
        EXPECT_TRUE(headless::WaitForIdle());
        headless::Click(int32(rowRect.left + 100), int32(rowRect.top + 10), kit::display::kSecondaryButton);
        // Open once it holds the keys too: the grab follows the show.
        EXPECT_TRUE(Eventually([&] {
            headless::WindowInfo menu = MenuWindow();
            return menu.id != kit::display::kNoWindow && headless::PointerGrab() == menu.id;
        }));
        BPopUpMenu* menu = View()->PopUpMenu();
        for (int32 i = 0; i < menu->CountItems(); i++)
            labels.push_back(menu->ItemAt(i)->Label());
        return labels;
    }
    headless::WindowInfo MenuWindow()
    {
        headless::WindowInfo open;
        for (const auto& info : headless::Windows()) {
            if (info.kind == kit::display::WindowKind::Menu && info.visible)
                open = info;
        }
        return open;
    }
    // The open menu's last item chosen with the pointer.
    void ChooseLastItem(size_t count)
    {
        const headless::WindowInfo menu = MenuWindow();
        const int32 itemHeight = menu.frame.height / int32(count);
        headless::Click(menu.frame.x + 10, menu.frame.y + menu.frame.height - itemHeight / 2);
    }

    fs::path fFonts;
    fs::path fDownloads;
};

TEST_F(InstallFontsTest, DroppedFontFilesAreInstalledAfterOneQuestionAndShownAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const int32 rowsBefore = View()->FontCount();
    const std::string greek = Download("Greek Font.ttf", kExtraFonts / "gwgreek.ttf");
    const std::string half = Download("half.TTF", kExtraFonts / "gwhalf.ttf");
    ASSERT_EQ(RowOf("GW Greek"), -1);

    // Cancel writes nothing.
    DropOnWindow({"file://" + greek});
    std::vector<std::string> buttons;
    EXPECT_EQ(AlertText(&buttons), "Install 1 font for this user?");
    EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Install"}));
    headless::TypeKey("\x1b");
    ASSERT_TRUE(WaitForWindow(kAlertTitle, false));
    ASSERT_TRUE(Command('none'));
    EXPECT_FALSE(fs::exists(fFonts / "Greek Font.ttf"));

    // Escaped names, "localhost", any case of the scheme: one question for both files.
    DropOnWindow({"FILE://localhost" + fDownloads.string() + "/Greek%20Font.ttf", "file://" + half});
    EXPECT_EQ(AlertText(), "Install 2 fonts for this user?");
    headless::TypeKey("\n");
    ASSERT_TRUE(WaitForWindow(kAlertTitle, false));
    ASSERT_TRUE(Command('none'));

    EXPECT_EQ(Entries(fFonts), (std::set<std::string>{"Greek Font.ttf", "half.TTF"}));
    EXPECT_EQ(ReadAll(fFonts / "Greek Font.ttf"), ReadAll(kExtraFonts / "gwgreek.ttf"));
    EXPECT_EQ(View()->FontCount(), rowsBefore + 2);
    // The first of them in the list is the keyboard's row, scrolled to the top.
    const int32 first = RowOf("GW Greek");
    ASSERT_GE(first, 0);
    EXPECT_LT(first, RowOf("GW Half"));
    EXPECT_TRUE(RowAt(first).installed);
    EXPECT_EQ(RowAt(first).file, (fFonts / "Greek Font.ttf").string());
    EXPECT_EQ(View()->CurrentIndex(), first);
    ASSERT_TRUE(View()->LockLooper());
    const BRect bounds = View()->Bounds();
    const BRect row = View()->GetBoundsByIndex(first);
    View()->UnlockLooper();
    EXPECT_TRUE(bounds.Contains(row.LeftTop())) << "row " << first << " is not in view";

    // The same file again takes a free name beside the first copy, which stays as it is; a
    // file listed twice in one drop goes in once.
    DropOnWindow({"file://" + greek, "file://" + greek});
    EXPECT_EQ(AlertText(), "Install 1 font for this user?");
    headless::TypeKey("\n");
    ASSERT_TRUE(WaitForWindow(kAlertTitle, false));
    ASSERT_TRUE(Command('none'));
    EXPECT_EQ(Entries(fFonts), (std::set<std::string>{"Greek Font.ttf", "Greek Font 1.ttf", "half.TTF"}));

    // An installed file dragged out of the fonts folder and back is not copied again.
    DropOnWindow({"file://" + (fFonts / "half.TTF").string()});
    EXPECT_EQ(AlertText(), "half.TTF is installed already.\n\nNothing was installed.");
    headless::TypeKey("\n");
    ASSERT_TRUE(WaitForWindow(kAlertTitle, false));
    ASSERT_TRUE(Command('none'));
    EXPECT_EQ(Entries(fFonts).size(), 3u);
}

// Any item that is no font file or no local file refuses the whole drop, with an alert that
// names it, and nothing is written.
TEST_F(InstallFontsTest, DropsWithAnythingButLocalFontFilesAreRefusedWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string greek = Download("greek.ttf", kExtraFonts / "gwgreek.ttf");
    std::ofstream(fDownloads / "notes.ttf") << "these are no glyphs";
    std::ofstream(fDownloads / "notes.txt") << "these are no glyphs";
    fs::create_directory(fDownloads / "folder.ttf");
    const std::string downloads = fDownloads.string();
    struct Case {
        std::vector<std::string> uris;
        std::string says;
    };
    const Case cases[] = {
        {{"file://" + downloads + "/notes.ttf"}, "notes.ttf is not a font file."},
        {{"file://" + greek, "file://" + downloads + "/notes.ttf"}, "notes.ttf is not a font file."},
        {{"file://" + downloads + "/notes.txt"}, "notes.txt is not a TrueType or OpenType font file"},
        {{"file://" + downloads + "/folder.ttf"}, "folder.ttf is not a file."},
        {{"file://" + downloads + "/missing.ttf"}, "missing.ttf cannot be read."},
        {{"https://example.com/fonts/greek.ttf"}, "\"https://example.com/fonts/greek.ttf\" is not a file on this computer"},
        {{"file://" + greek, "file://elsewhere.example" + greek}, "is not a file on this computer"},
        {{"file://" + downloads + "/..%2Fgreek.ttf"}, "is not a file on this computer"},
        {{"file://" + downloads + "/bad%zzescape.ttf"}, "is not a file on this computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uris.back());
        DropOnWindow(c.uris);
        const std::string text = AlertText();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing was installed."), std::string::npos) << text;
        headless::TypeKey("\n");
        ASSERT_TRUE(WaitForWindow(kAlertTitle, false));
        ASSERT_TRUE(Command('none'));
        EXPECT_EQ(Entries(fFonts), std::set<std::string>{});
    }
    EXPECT_EQ(RowOf("GW Greek"), -1);
}

TEST_F(InstallFontsTest, OpenedFilesComeFirstNotInstalledUntilInstalledFromTheirMenu)
{
    const std::string greek = Download("greek.ttf", kExtraFonts / "gwgreek.ttf");
    const std::string half = Download("half.ttf", kExtraFonts / "gwhalf.ttf");
    ASSERT_NO_FATAL_FAILURE(Start({half, greek}));
    // In the order given, before every installed font; the files stay where they are.
    EXPECT_EQ(RowAt(0).family, "GW Half");
    EXPECT_EQ(RowAt(1).family, "GW Greek");
    EXPECT_FALSE(RowAt(0).installed);
    EXPECT_FALSE(RowAt(1).installed);
    EXPECT_EQ(RowAt(1).file, greek);
    EXPECT_TRUE(RowAt(2).installed);

    // An installed face's menu is the usual one; one not installed ends with "Install".
    const std::vector<std::string> usual = PopupLabels(2);
    headless::TypeKey("\x1b");
    ASSERT_TRUE(Eventually([&] { return MenuWindow().id == kit::display::kNoWindow; }));
    ASSERT_FALSE(usual.empty());
    EXPECT_NE(usual.back(), "Install");
    std::vector<std::string> offered = PopupLabels(1);
    std::vector<std::string> expected = usual;
    expected.push_back("Install");
    EXPECT_EQ(offered, expected);
    ChooseLastItem(offered.size());
    ASSERT_TRUE(Eventually([&] { return fs::exists(fFonts / "greek.ttf"); }));
    ASSERT_TRUE(Command('none'));

    // Installed: still first after the other opened file, and shown from its copy.
    EXPECT_EQ(Entries(fFonts), std::set<std::string>{"greek.ttf"});
    EXPECT_EQ(RowAt(1).family, "GW Greek");
    EXPECT_TRUE(RowAt(1).installed);
    EXPECT_EQ(RowAt(1).file, (fFonts / "greek.ttf").string());
    EXPECT_FALSE(RowAt(0).installed);
    EXPECT_EQ(View()->CurrentIndex(), 1);
    EXPECT_EQ(PopupLabels(1), usual);
    headless::TypeKey("\x1b");
}

} // namespace
