// "Font File Info" in the row's popup: the window with the face's file details, read as the
// user reads them (select all, copy), and its two buttons, with fake file managers on PATH.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Font.h>
#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include "ProgramHarness.h"

namespace headless = kit::display::headless;

namespace {

// Each test starts the program, finds a face's row by family and style, opens its details window
// through the row's popup or by sending the command directly, and then reads or clicks that window
// from outside. Text is checked through the clipboard: the helper selects all, copies, and pastes
// as another program would. The last test puts recording scripts ahead of the system programs on
// PATH before the program starts, then compares the arguments they wrote. Windows, clipboard
// contents and scripts all appear asynchronously, so the helpers poll for them.
const std::string kDetailsFile = std::string(GLYPHWISE_FIXTURES_DIR) + "/details-fonts/gwdetails.ttf";
constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;

class FontFileInfoTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/glyphwise-fileinfo-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fFakes = dir;
    }
    void TearDown() override
    {
        // The base teardown runs first, while PATH and the fake programs are still in place.
        ProgramTest::TearDown();
        // Empty means that no test called Fake, so PATH was never touched.
        if (!fSavedPath.empty())
            setenv("PATH", fSavedPath.c_str(), 1);
        std::filesystem::remove_all(fFakes);
    }

    // Scans the view's fonts under its looper's lock and gives the first row whose family and
    // style both match exactly. The result is -1 if there is none or the lock fails, so callers
    // check for a row of 0 or more.
    int32 RowOf(const char* family, const char* style)
    {
        int32 row = -1;
        if (!View()->LockLooper())
            return -1;
        // The null font past the last index ends the loop.
        for (int32 i = 0; BFont* font = View()->GetFontByIndex(i); i++) {
            font_family f;
            font_style s;
            font->GetFamilyAndStyle(&f, &s);
            if (row < 0 && std::string(f) == family && std::string(s) == style)
                row = i;
        }
        View()->UnlockLooper();
        return row;
    }

    // As the user does it: a secondary click on the row, then the menu's third item.
    void ChooseFromPopup(int32 row)
    {
        ASSERT_TRUE(View()->LockLooper());
        BPopUpMenu* menu = View()->PopUpMenu();
        const int32 count = menu->CountItems();
        ASSERT_GE(count, 3);
        EXPECT_STREQ(menu->ItemAt(0)->Label(), "Info");
        EXPECT_STREQ(menu->ItemAt(1)->Label(), "Copy Image");
        EXPECT_STREQ(menu->ItemAt(2)->Label(), "Font File Info");
        View()->ScrollTo(0, View()->GetBoundsByIndex(row).top);   // as the user scrolls to it
        // Both rectangles are taken after the scroll and under the same lock, in screen
        // coordinates, because the click below is given in screen coordinates too.
        BRect rowRect = View()->ConvertToScreen(View()->GetBoundsByIndex(row));
        BRect visible = View()->ConvertToScreen(View()->Bounds());
        View()->UnlockLooper();
        ASSERT_TRUE(headless::WaitForIdle());
        ASSERT_TRUE(visible.Contains(BPoint(rowRect.left + 100, rowRect.top + 10))) << "row " << row << " is not in view";

        headless::Click(int32(rowRect.left + 100), int32(rowRect.top + 10), kit::display::kSecondaryButton);
        headless::WindowInfo open;
        // The menu opens some time after the click, so the window list is polled until a visible
        // menu turns up.
        ASSERT_TRUE(Eventually([&] {
            for (const auto& info : headless::Windows()) {
                if (info.kind == kit::display::WindowKind::Menu && info.visible)
                    open = info;
            }
            return open.id != kit::display::kNoWindow;
        })) << "the row's menu never opened";
        // With items of equal height, the third one's middle lies two and a half items down. For 3
        // items in a menu 60 high this is 60 * 5 / 6 = 50, within the third item's 40 to 60.
        // Multiplying first keeps the integer division from losing the fraction.
        headless::Click(open.frame.x + 10, open.frame.y + open.frame.height * 5 / (2 * count));
    }

    // Skips the menu and sends the command with the row's index, for tests that are not about the
    // popup.
    void OpenByCommand(int32 row)
    {
        BMessage command('gwFD');
        command.AddInt32("font_index", row);
        ASSERT_TRUE(Command(command));
    }

    // Waits for focus as well as visibility, because the keys WindowText types carry no window of
    // their own. On a timeout the returned id is still kNoWindow, which callers test before going
    // on.
    headless::WindowInfo InfoWindow(const std::string& title)
    {
        headless::WindowInfo found;
        EXPECT_TRUE(Eventually([&] {
            for (const auto& info : headless::Windows()) {
                if (info.title == title && info.visible && info.focused)
                    found = info;
            }
            return found.id != kit::display::kNoWindow;
        })) << "no window \"" << title << "\"";
        return found;
    }

    // The window's whole text, as select all and copy give it to another program.
    std::string WindowText(const headless::WindowInfo& window)
    {
        // Without this, text copied from an earlier window could pass for this one's.
        headless::PeerClear();
        EXPECT_TRUE(headless::WaitForIdle());
        headless::TypeKey("a", kCtrl);
        headless::TypeKey("c", kCtrl);
        std::string text;
        // The copy arrives later than the key, so an empty paste counts as not there yet.
        EXPECT_TRUE(Eventually([&] { return headless::PeerPaste(&text) && !text.empty(); }));
        return text;
    }

    // A button at the window's bottom right: 0 the rightmost ("Show in Folder"), 1 the next.
    void ClickButton(const headless::WindowInfo& window, int32 fromRight)
    {
        // Steps in past a margin of 10 and 60 more into the button, then 130 for each button
        // further left. With the window's right edge at 500, button 0 is clicked at 430 and button
        // 1 at 300.
        const int32 x = window.frame.x + window.frame.width - 10 - 60 - fromRight * 130;
        const int32 y = window.frame.y + window.frame.height - 10 - 12;
        headless::Click(x, y);
    }

    // A fake program on PATH that writes its arguments, one a line, and exits with status.
    void Fake(const std::string& name, int status)
    {
        std::filesystem::create_directories(fFakes + "/bin");
        const std::string path = fFakes + "/bin/" + name;
        // The script writes to a .part file and renames it, so Args sees either no file or a
        // complete one. The stream is a temporary, closed at the end of this statement, before the
        // script can be run.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << fFakes << "/" << name
                            << ".part'\nmv '" << fFakes << "/" << name << ".part' '" << fFakes << "/"
                            << name << ".args'\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
        // Only the first call saves PATH; a second would otherwise save the value that already
        // holds the fake directory.
        if (fSavedPath.empty())
            fSavedPath = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
        // The fake directory comes first and so hides real programs of the same name, while the
        // system directories still supply the mv the script needs.
        setenv("PATH", (fFakes + "/bin:/usr/bin:/bin").c_str(), 1);
    }
    // A missing file gives an empty list, which the polling test takes as "not run yet". A run
    // without arguments still leaves one blank line, so the two cases differ.
    std::vector<std::string> Args(const std::string& name)
    {
        std::vector<std::string> lines;
        std::ifstream in(fFakes + "/" + name + ".args");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string fFakes;
    std::string fSavedPath;
};

// Matches anywhere in the text. The expected lines end in a newline to pin the end of the value:
// "Format : TrueType\n" does not match "Format : TrueType, variable\n".
bool Holds(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

} // namespace

TEST_F(FontFileInfoTest, PopupItemShowsTheVariableFixturesVersionLicenceAndAxes)
{
    Start();
    const int32 row = RowOf("GW Details", "Regular");
    ASSERT_GE(row, 0);
    // A failed assertion inside the helper returns only from the helper, so this macro is what
    // stops the test.
    ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(row));
    headless::WindowInfo window = InfoWindow("Font File Info: GW Details Regular");
    ASSERT_NE(window.id, kit::display::kNoWindow);
    if (const char* shot = getenv("GLYPHWISE_DETAILS_SCREENSHOT"))
        headless::SaveScreenshot(shot);

    const std::string text = WindowText(window);
    // The elements must share one type for the list to be deduced; the first is already a
    // std::string, hence the wrapping of the others.
    for (const std::string& line : {
             "File : " + kDetailsFile + "\n",
             std::string("Format : TrueType, variable\n"),
             std::string("Version : Version 2.718; fixture\n"),
             std::string("Designer : Ada Fixture <https://fixtures.example/ada>\n"),
             std::string("Vendor : Glyphwise Fixture Foundry <https://fixtures.example/foundry>\n"),
             std::string("Copyright : Copyright 2024 The Glyphwise fixtures\n"),
             std::string("Licence : SIL Open Font License, Version 1.1\n"),
             std::string("Licence URL : https://openfontlicense.org\n"),
             std::string("Scripts : Latin, Greek\n"),
             std::string("GSUB features : liga smcp\n"),
             std::string("GPOS features : kern\n"),
             std::string("Axes :\n    wght (Weight) : 100 to 900, default 400\n"
                         "    wdth (Width) : 75 to 125, default 100\n"),
             std::string("Named instances :\n    Light : wght 300, wdth 100\n    Regular : wght 400, wdth 100\n"
                         "    Bold Condensed : wght 700, wdth 75\n")}) {
        EXPECT_TRUE(Holds(text, line)) << "no \"" << line << "\" in:\n" << text;
    }
    // 94 printable ASCII characters, 17 Greek capitals, .notdef, space and the ligature.
    EXPECT_TRUE(Holds(text, "Glyphs : 114\n")) << text;
}

// Faces of other kinds: a collection's second face, a bitmap font, a static face that names
// nothing but its vendor id.
TEST_F(FontFileInfoTest, FormatAndMissingRecordsOfOtherFaces)
{
    // Every entry of lines must occur in the window's text, and no entry of absent may occur
    // anywhere in it, the file's path included.
    struct Case {
        const char* family;
        const char* style;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"GW Pair", "Bold", {"Format : TrueType, face 2 of 2 in a collection\n", "Version : Version 1.000\n",
             "/details-fonts/gwpair.ttc\n"}, {"Axes", "variable"}},
        {"GW Pixel", "Regular", {"Format : Bitmap (BDF)\n", "Vendor : gw\n", "Licence : (none)\n",
             "GSUB features : (none)\n"}, {"Axes"}},
        {"GW Sans", "Regular", {"Format : TrueType\n", "Vendor : GLYW\n", "Version : (none)\n",
             "Licence URL : (none)\n", "Scripts : Latin\n"}, {"Axes", "Named instances"}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const int32 row = RowOf(c.family, c.style);
        ASSERT_GE(row, 0);
        OpenByCommand(row);
        headless::WindowInfo window = InfoWindow(std::string("Font File Info: ") + c.family + " " + c.style);
        ASSERT_NE(window.id, kit::display::kNoWindow);
        const std::string text = WindowText(window);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Holds(text, line)) << "no \"" << line << "\" in:\n" << text;
        for (const std::string& word : c.absent)
            EXPECT_FALSE(Holds(text, word)) << word << " in:\n" << text;
        // The window is closed and waited for, so that the next case does not begin with it still
        // open.
        headless::ClickCloseBox(window.id);
        ASSERT_TRUE(WaitForWindow(window.title.c_str(), false));
    }
}

TEST_F(FontFileInfoTest, CopyPathAndShowInFolder)
{
    // The fakes go in before Start, so the program runs with the changed PATH from the beginning.
    Fake("gdbus", 0);
    Fake("xdg-open", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    Start();
    const int32 row = RowOf("GW Details", "Light");
    ASSERT_GE(row, 0);
    OpenByCommand(row);
    headless::WindowInfo window = InfoWindow("Font File Info: GW Details Light");
    ASSERT_NE(window.id, kit::display::kNoWindow);

    // Known other text on the clipboard proves that the path pasted below came from the button.
    headless::PeerCopy("before");
    ClickButton(window, 1);
    std::string pasted;
    EXPECT_TRUE(Eventually([&] { return headless::PeerPaste(&pasted) && pasted == kDetailsFile; })) << pasted;

    ClickButton(window, 0);
    EXPECT_TRUE(Eventually([&] { return !Args("gdbus").empty(); })) << "gdbus never ran";
    // The quotes and brackets belong to the arguments themselves: gdbus parses them as an array
    // holding one URI string, followed by an empty string.
    const std::vector<std::string> expected{"call", "--session", "--timeout", "10", "--dest",
        "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1", "--method",
        "org.freedesktop.FileManager1.ShowItems", "['file://" + kDetailsFile + "']", "''"};
    EXPECT_EQ(Args("gdbus"), expected);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
