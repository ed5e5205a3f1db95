// The main window as the program builds it, on the headless screen: the menus and the panel,
// the size buttons' faces, every command of the dispatcher, the font report alert, the colour
// choosers with their lock order, and a saved setting coming back at the next start.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <Alert.h>
#include <Bitmap.h>
#include <ColorControl.h>
#include <InterfaceDefs.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Picture.h>
#include <PictureButton.h>
#include <Slider.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "ColorView.h"
#include "ProgramHarness.h"
#include "app/private/LooperPrivate.h"

namespace headless = kit::display::headless;

namespace {


// Drives the running program and checks what each command leaves behind. The helpers change or
// read a control while holding the lock of the window that owns it, then release that lock before
// a command goes to the application, whose handlers take window locks themselves; a command sent
// with a lock still held could wait on the caller. Commands are handled in order, so once
// Command('none') comes back, the messages queued before it are done. The main window and the two
// choosers are separate windows, each with its own lock.
class MainWindowTest : public ProgramTest {
protected:
    BMenuBar* Bar() { return MainWindow()->KeyMenuBar(); }
    BMenu* OptionMenu() { return Bar()->ItemAt(1)->Submenu(); }
    // Finds the item by its English label and gives NULL when no item has it; Choose() checks for
    // that, while tests that use the pointer directly rely on the label being exact.
    BMenuItem* OptionItem(const char* label) { return OptionMenu()->FindItem(label); }
    BView* Panel() { return MainWindow()->FindView("upper_view"); }

    // Sets the size field's text as the user would leave it, under the window's lock.
    void TypeSize(const char* text)
    {
        // Changes the field alone. The list and the slider follow when a command that reads the
        // field comes next, such as 'gwS2'; until then the list still draws the old size.
        ASSERT_TRUE(MainWindow()->Lock());
        App()->Controls().size_control->SetText(text);
        MainWindow()->Unlock();
    }
    std::string SizeText()
    {
        // EXPECT rather than ASSERT, here and in the other helpers that return a value: a fatal
        // assertion returns without a value, so it compiles only in a void function.
        EXPECT_TRUE(MainWindow()->Lock());
        // Copied while the lock is held: the characters belong to the control, and a later command
        // may write a new text into them.
        std::string text = App()->Controls().size_control->Text();
        MainWindow()->Unlock();
        return text;
    }
    int32 SliderValue()
    {
        EXPECT_TRUE(MainWindow()->Lock());
        int32 value = App()->Controls().size_slider->Value();
        MainWindow()->Unlock();
        return value;
    }
    // Invokes a menu item as a choice in its menu would, and waits until it is handled.
    void Choose(BMenuItem* item)
    {
        ASSERT_NE(item, nullptr);
        // Choosing marks the item, which its window draws: hold that window as its thread would.
        ASSERT_TRUE(MainWindow()->Lock());
        status_t invoked = item->Invoke();
        // Released before the result is checked, so that a failed Invoke() does not leave the
        // window locked, and before 'none' is sent, since the item's handler may need this window.
        MainWindow()->Unlock();
        ASSERT_EQ(invoked, B_OK);
        // Invoke() only queues the item's message. 'none' lines up behind it in the application,
        // so its return means the item's command has been handled.
        ASSERT_TRUE(Command('none'));
    }
    BRect ChooserFrame(BWindow* chooser)
    {
        // Locks the chooser, so it must have been shown once before this is called; the same holds
        // for ChooserHidden().
        EXPECT_TRUE(chooser->Lock());
        BRect frame = chooser->Frame();
        chooser->Unlock();
        return frame;
    }
    bool ChooserHidden(BWindow* chooser)
    {
        EXPECT_TRUE(chooser->Lock());
        bool hidden = chooser->IsHidden();
        chooser->Unlock();
        return hidden;
    }
    // Where a point of the list's own coordinates lies on the screen.
    BPoint ListToScreen(BPoint point)
    {
        EXPECT_TRUE(MainWindow()->Lock());
        // The list's coordinates move with its scrolling. With the list scrolled down by 100, the
        // point (440, 0) lies 100 higher on the screen than it did unscrolled, which the chooser
        // placement tests count on.
        View()->ConvertToScreen(&point);
        MainWindow()->Unlock();
        return point;
    }
    // Whether the screen shows the window.
    bool OnScreen(const char* title)
    {
        // The first window with exactly this title decides. A window the screen does not know and
        // one that is hidden both give false.
        for (const auto& info : headless::Windows()) {
            if (info.title == title)
                return info.visible;
        }
        return false;
    }
    // A chooser that was never shown is still locked by the application thread, which built
    // it (as every new window is): show it before another thread locks it.
    void OpenChooser(bool foreground)
    {
        const char* title = foreground ? "Choose Foreground Color" : "Choose Background Color";
        // The command is a toggle: sent while the chooser is visible it would hide it, so it goes
        // out only when the chooser is not on the screen. That makes a second call harmless.
        if (!OnScreen(title)) {
            ASSERT_TRUE(Command(foreground ? 'gwFG' : 'gwBG'));
        }
        ASSERT_TRUE(headless::WaitForIdle());
    }
    void SetChooserColor(bool foreground, rgb_color color)
    {
        ASSERT_NO_FATAL_FAILURE(OpenChooser(foreground));
        BWindow* chooser = foreground ? App()->Controls().foreground.window : App()->Controls().background.window;
        // The control lives in the chooser, so the chooser's lock is the one to take here, not the
        // main window's.
        ASSERT_TRUE(chooser->Lock());
        (foreground ? App()->Controls().foreground.control : App()->Controls().background.control)->SetValue(color);
        chooser->Unlock();
        // Setting the control's value is half of a pick. The command for the same side then
        // carries the colour to the swatch and the list, and returns when both have it.
        ASSERT_TRUE(Command(foreground ? 'gwCF' : 'gwCB'));
    }
};

TEST_F(MainWindowTest, MenusAndPanelAreBuiltAsLaidOut)
{
    // Set before Start(), because the format menu is built while the program starts. The check
    // further down needs at least two formats besides "auto".
    setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    BWindow* window = MainWindow();
    ASSERT_TRUE(window->Lock());

    BMenuBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->Name(), "menu1");
    EXPECT_EQ(window->ChildAt(0), bar);
    ASSERT_EQ(bar->CountItems(), 2);
    BMenu* file = bar->ItemAt(0)->Submenu();
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(bar->ItemAt(0)->Label(), "File");
    EXPECT_STREQ(bar->ItemAt(1)->Label(), "Option");
    struct Item {
        BMenu* menu;
        const char* label;
        uint32 what;
        char shortcut;
        bool marked;
        bool toApplication;
    };
    // Rows stand in menu order, and a NULL label means a separator, whose other columns are not
    // looked at. The last column tells whether the item's message goes to the application or
    // elsewhere.
    const Item items[] = {
        {file, "About Glyphwise...\xE2\x80\xA6", B_ABOUT_REQUESTED, 0, false, true},
        {file, nullptr, 0, 0, false, false},
        {file, "Quit", B_QUIT_REQUESTED, 'Q', false, false},
        {OptionMenu(), "Enable Antialiasing", 'gwAT', 0, true, true},
        {OptionMenu(), "Enable Lines", 'gwSL', 0, true, true},
        {OptionMenu(), "Show Only Hiragana Fonts", 'gwOJ', 0, false, true},
        {OptionMenu(), nullptr, 0, 0, false, false},
        {OptionMenu(), "Save Current Setting", 'gwSS', 0, false, true},
        {OptionMenu(), nullptr, 0, 0, false, false},
        {OptionMenu(), "Filter...", 'gwFI', 'F', false, true},
    };
    // One running position for each menu, so rows of both could be mixed as long as each menu's
    // own rows stay in order. The position is advanced before the checks: for the File menu's
    // separator, item 1, a failure prints 2.
    int32 index[2] = {0, 0};
    for (const Item& expected : items) {
        int32& i = index[expected.menu == file ? 0 : 1];
        BMenuItem* item = expected.menu->ItemAt(i++);
        ASSERT_NE(item, nullptr);
        if (expected.label == nullptr) {
            EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr) << i;
            continue;
        }
        SCOPED_TRACE(expected.label);
        EXPECT_STREQ(item->Label(), expected.label);
        ASSERT_NE(item->Message(), nullptr);
        EXPECT_EQ(item->Message()->what, expected.what);
        EXPECT_EQ(item->Shortcut(), expected.shortcut);
        EXPECT_EQ(item->IsMarked(), expected.marked);
        if (expected.toApplication)
            EXPECT_EQ(item->Target(), App());
        else
            EXPECT_NE(item->Target(), App());   // "Quit" goes to the window
    }
    // The table proves that the listed items are there; the two counts prove that nothing follows
    // them, 3 rows for the File menu and 7 for the other.
    EXPECT_EQ(file->CountItems(), 3);
    EXPECT_EQ(OptionMenu()->CountItems(), 7);

    // The panel starts under the bar, whatever height the bar took, and ends at 91.
    BView* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Frame(), BRect(0, bar->Frame().Height(), 750, 91));
    EXPECT_EQ(panel->ViewColor(), ui_color(B_PANEL_BACKGROUND_COLOR));
    struct Child {
        const char* name;
        BRect frame;
    };
    // The order is part of what is checked: other tests fetch these children by index, 2 and 3 for
    // the size buttons, 5 and 6 for the labels. Both swatches are named "colorview", so only their
    // position tells them apart.
    const Child children[] = {
        {"textcontrol1", BRect(10, 10, 310, 30)},
        {"textcontrol2", BRect(10, 34, 90, 54)},
        {"button_fontsize_up", BRect(92, 35, 106, 44)},
        {"button_fontsize_down", BRect(92, 45, 106, 54)},
        {"output_format_menu", BRect(320, 10, 560, 30)},
        {"fgcolor_label", BRect(320, 32, 400, 52)},
        {"bgcolor_label", BRect(320, 48, 400, 68)},
        {"colorview", BRect(394, 39, 424, 51)},
        {"colorview", BRect(394, 55, 424, 67)},
        {"fontsize_slider", BRect(108, 34, 308, 54)},
    };
    ASSERT_EQ(panel->CountChildren(), 10);
    for (int32 i = 0; i < 10; i++) {
        BView* child = panel->ChildAt(i);
        EXPECT_STREQ(child->Name(), children[i].name) << i;
        // Controls may fit their height to their font when attached: the left, top and width hold.
        EXPECT_EQ(child->Frame().LeftTop(), children[i].frame.LeftTop()) << children[i].name;
        // A width is right minus left, so the frame from 10 to 310 is 300 wide although it covers
        // 301 pixels.
        EXPECT_EQ(child->Frame().Width(), children[i].frame.Width()) << children[i].name;
    }
    // Ties the two views of the same name to their roles: child 7 belongs to the foreground and
    // child 8 to the background.
    EXPECT_EQ(panel->ChildAt(7), App()->Controls().foreground.swatch);
    EXPECT_EQ(panel->ChildAt(8), App()->Controls().background.swatch);

    BTextControl* text = App()->Controls().text_control;
    EXPECT_STREQ(text->Label(), "Text :");
    EXPECT_STREQ(text->Text(), "Glyphwise For BeOS!");
    EXPECT_EQ(text->Divider(), 40);
    EXPECT_EQ(text->Message()->what, uint32('gwTC'));
    EXPECT_EQ(text->Target(), App());
    BTextControl* size = App()->Controls().size_control;
    EXPECT_STREQ(size->Label(), "Size :");
    EXPECT_STREQ(size->Text(), "48");
    EXPECT_EQ(size->Divider(), 40);
    EXPECT_EQ(size->Message()->what, uint32('gwS2'));

    auto* up = dynamic_cast<BPictureButton*>(panel->ChildAt(2));
    auto* down = dynamic_cast<BPictureButton*>(panel->ChildAt(3));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->Behavior(), uint32(B_ONE_STATE_BUTTON));
    EXPECT_EQ(up->Message()->what, uint32('gwSU'));
    EXPECT_EQ(down->Message()->what, uint32('gwSD'));
    EXPECT_EQ(up->Target(), App());
    EXPECT_EQ(down->Target(), App());

    BSlider* slider = App()->Controls().size_slider;
    int32 min = 0, max = 0;
    slider->GetLimits(&min, &max);
    EXPECT_EQ(min, 10);
    // The slider covers 10 to 60, a smaller range than the size field accepts. Sizes beyond it
    // leave the slider at its nearer end while field and list keep the real size.
    EXPECT_EQ(max, 60);
    EXPECT_EQ(slider->Value(), 48);
    EXPECT_STREQ(slider->MinLimitLabel(), "10 point");
    EXPECT_STREQ(slider->MaxLimitLabel(), "60");
    EXPECT_EQ(slider->HashMarks(), B_HASH_MARKS_BOTH);
    EXPECT_EQ(slider->HashMarkCount(), 6);
    EXPECT_EQ(slider->Style(), B_BLOCK_THUMB);
    EXPECT_EQ(slider->Message()->what, uint32('gwSC'));
    EXPECT_EQ(slider->Target(), App());

    EXPECT_STREQ(static_cast<BStringView*>(panel->ChildAt(5))->Text(), "Foreground : ");
    EXPECT_STREQ(static_cast<BStringView*>(panel->ChildAt(6))->Text(), "Background : ");
    EXPECT_EQ(App()->Controls().foreground.swatch->Color(), (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(App()->Controls().background.swatch->Color(), (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(App()->Controls().foreground.swatch->ViewColor(), (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(App()->Controls().foreground.swatch->Message()->what, uint32('gwFG'));
    EXPECT_EQ(App()->Controls().background.swatch->Message()->what, uint32('gwBG'));

    // The format menu: "auto" marked, then the catalogue in order without the platform's own type.
    BMenuField* field = App()->Controls().format_field;
    EXPECT_STREQ(field->Label(), "DnD format :");
    EXPECT_EQ(field->Divider(), 70);
    BMenu* formats = field->Menu();
    EXPECT_STREQ(formats->Name(), "OutputFormat");
    EXPECT_TRUE(formats->IsRadioMode());
    EXPECT_TRUE(formats->IsLabelFromMarked());
    // The expected labels are built from the running program's own catalogue, so the test holds
    // whichever translators are present. "auto" takes index 0, which is why the loop below expects
    // the mark on item 0 alone.
    std::vector<std::string> expected{"auto"};
    for (const auto& entry : App()->Pictures().Catalogue()) {
        if (entry.first != "image/x-be-bitmap")
            expected.push_back(entry.first);
    }
    // Guards against an empty comparison: with "auto" already in the list, more than 2 entries
    // means at least two real formats were found.
    ASSERT_GT(expected.size(), 2u);
    ASSERT_EQ(formats->CountItems(), int32(expected.size()));
    for (int32 i = 0; i < formats->CountItems(); i++) {
        BMenuItem* item = formats->ItemAt(i);
        EXPECT_EQ(item->Label(), expected[i]);
        EXPECT_EQ(item->Message()->what, uint32('gwOF'));
        const char* format = nullptr;
        // The label and the "format" field must agree, because the command's handler takes the
        // format from the message and not from the label.
        ASSERT_EQ(item->Message()->FindString("format", &format), B_OK);
        EXPECT_EQ(format, expected[i]);
        EXPECT_EQ(item->IsMarked(), i == 0);
        EXPECT_EQ(item->Target(), App());
    }
    window->Unlock();

    for (const auto& info : headless::Windows()) {
        if (info.title == kTitle) {
            EXPECT_EQ(info.limits.minWidth, 11);    // 10 units wide, inclusive
            EXPECT_EQ(info.limits.minHeight, 127);
        }
    }
}

TEST_F(MainWindowTest, SizeButtonFacesAreBevelledWithTheirArrows)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(MainWindow()->Lock());
    auto* up = static_cast<BPictureButton*>(Panel()->ChildAt(2));
    auto* down = static_cast<BPictureButton*>(Panel()->ChildAt(3));
    // Released and pressed face of the up button, then the same pair of the down button. The cases
    // below use this order, so both arrays must change together. The pictures stay the buttons'
    // own and are not deleted here.
    const BPicture* faces[4] = {up->EnabledOff(), up->EnabledOn(), down->EnabledOff(), down->EnabledOn()};
    MainWindow()->Unlock();

    const rgb_color grey = {100, 100, 100, 255};   // what lies beneath shows in the unpainted ring
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    const rgb_color pressed = tint_color(panel, B_DARKEN_1_TINT);
    const rgb_color dark = tint_color(panel, B_DARKEN_3_TINT);
    const rgb_color white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    // A released face is light at the top left and dark at the bottom right; a pressed one swaps
    // the two and darkens the inside. The apex row gives the arrow's direction: 3 points up with
    // the base at 9 - 3 = 6, and 6 points down with the base at 9 - 6 = 3.
    struct Case {
        rgb_color topLeft, bottomRight, inside;
        int apexY;
    } cases[] = {
        {white, dark, panel, 3},
        {dark, white, pressed, 3},
        {white, dark, panel, 6},
        {dark, white, pressed, 6},
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(faces[i], nullptr);
        // Coordinates 0 to 14 and 0 to 9 make 15 by 10 pixels, the size of a button's frame in the
        // panel. The last argument lets the bitmap take child views; without it the picture could
        // not be drawn into it.
        BBitmap bitmap(BRect(0, 0, 14, 9), B_RGB32, true);
        BView* view = new BView(bitmap.Bounds(), "face", B_FOLLOW_NONE, B_WILL_DRAW);
        ASSERT_TRUE(bitmap.Lock());
        // A view can draw only once it is attached, and only under the bitmap's lock. From here on
        // the bitmap owns the view, so the test does not delete it.
        bitmap.AddChild(view);
        view->SetHighColor(grey);
        view->FillRect(bitmap.Bounds());
        view->DrawPicture(faces[i], BPoint(0, 0));
        // Drawing is buffered. Without this wait the pixels could be read before the picture has
        // reached the bitmap's memory.
        view->Sync();
        bitmap.Unlock();
        auto pixel = [&](int x, int y) {
            // B_RGB32 keeps blue, green, red and a fourth byte for each pixel, hence the reversed
            // indices below. Rows are stepped by BytesPerRow() because they may be padded: pixel
            // (7, 3) starts at 3 * BytesPerRow() + 28.
            const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + 4 * x;
            return rgb_color{p[2], p[1], p[0], 255};
        };
        EXPECT_EQ(pixel(0, 4), cases[i].topLeft);       // left edge
        EXPECT_EQ(pixel(6, 0), cases[i].topLeft);       // top edge
        EXPECT_EQ(pixel(14, 4), cases[i].bottomRight);  // right edge
        EXPECT_EQ(pixel(6, 9), cases[i].bottomRight);   // bottom edge
        EXPECT_EQ(pixel(1, 4), grey);                   // the ring is not drawn
        EXPECT_EQ(pixel(2, 2), cases[i].inside);
        EXPECT_EQ(pixel(7, cases[i].apexY), black);     // the arrow's apex
        EXPECT_EQ(pixel(7, 9 - cases[i].apexY), black); // its base, 6 wide
        // The base runs from x = 4 to x = 10, centred under the apex at 7. Both its left end and
        // the first pixel past its right end, 11, are checked, so an arrow one pixel too wide on
        // the right fails.
        EXPECT_EQ(pixel(4, 9 - cases[i].apexY), black);
        EXPECT_EQ(pixel(11, 9 - cases[i].apexY), cases[i].inside);
    }
}

TEST_F(MainWindowTest, SizeCommandsReadTheFieldClampAndWriteBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The cases fix the range at 1 to 1000: "abc" and "-5" end at 1, "5000" at 1000, and "12abc"
    // counts as 12. The step commands start from the field's text, not from the list's size: with
    // the list at 33, "40" and 'gwSU' give 41, not 34.
    struct Case {
        const char* typed;
        uint32 command;
        int32 size;
        const char* shown;
    } cases[] = {
        {"72", 'gwS2', 72, "72"},
        {"abc", 'gwS2', 1, "1"},
        {"-5", 'gwS2', 1, "1"},
        {"12abc", 'gwS2', 12, "12"},
        {" 7", 'gwS2', 7, "7"},
        {"5000", 'gwS2', 1000, "1000"},
        {"999", 'gwSU', 1000, "1000"},
        {"1000", 'gwSU', 1000, "1000"},
        {"40", 'gwSU', 41, "41"},
        {"40", 'gwSD', 39, "39"},
        {"1", 'gwSD', 1, "1"},
        {"0", 'gwSD', 1, "1"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure. The code's four bytes are printed as they lie in memory, so
        // on a little-endian machine 'gwS2' reads "2Swg"; the explicit length is needed because no
        // zero byte ends them.
        SCOPED_TRACE(std::string(c.typed) + " " + std::string(reinterpret_cast<const char*>(&c.command), 4));
        // Start from a size the case must change, so a handler that does nothing is caught.
        TypeSize("33");
        ASSERT_TRUE(Command('gwS2'));
        ASSERT_EQ(View()->TextFontSize(), 33);
        TypeSize(c.typed);
        ASSERT_TRUE(Command(c.command));
        EXPECT_EQ(View()->TextFontSize(), c.size);
        // The row height is cut to a whole number before 2 is added: size 72 gives 108 + 2 = 110,
        // and size 7 gives 10.5, cut to 10, + 2 = 12.
        EXPECT_EQ(View()->ItemHeight(), int32(1.5 * c.size) + 2);
        EXPECT_EQ(SizeText(), c.shown);
        // Raised to 10 first and then cut to 60: size 7 puts the slider at 10, 41 leaves it at 41,
        // and 1000 puts it at 60.
        EXPECT_EQ(SliderValue(), std::min<int32>(std::max<int32>(c.size, 10), 60));   // the slider keeps its range
    }
}

TEST_F(MainWindowTest, SliderSizeGoesToTheFieldAndTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(MainWindow()->Lock());
    // 37 lies inside the slider's range and differs from the starting 48, so the field and the
    // list can show it only if the command passed it on.
    App()->Controls().size_slider->SetValue(37);
    MainWindow()->Unlock();
    ASSERT_TRUE(Command('gwSC'));
    EXPECT_EQ(SizeText(), "37");
    EXPECT_EQ(View()->TextFontSize(), 37);

    ASSERT_TRUE(MainWindow()->Lock());
    App()->Controls().text_control->SetText("Hello");
    MainWindow()->Unlock();
    ASSERT_TRUE(Command('gwTC'));
    EXPECT_STREQ(View()->Text(), "Hello");
}

TEST_F(MainWindowTest, OptionItemsToggleTheirMarkAndOnlyTheirOwnState)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    FontList& all = App()->Fonts().All();
    FontList& hiragana = App()->Fonts().Hiragana();
    // The counts further down tell the two lists apart by size alone, so the test means something
    // only if some installed font has no hiragana.
    ASSERT_NE(all.size(), hiragana.size());
    BMenuItem* antialiasing = OptionItem("Enable Antialiasing");
    BMenuItem* lines = OptionItem("Enable Lines");
    BMenuItem* onlyHiragana = OptionItem("Show Only Hiragana Fonts");
    // Reads the flag of the first font as the sign for the list; the setting is kept in the fonts
    // themselves, not in the view's drawing mode.
    auto aaOff = [&] { return (all.front()->Flags() & B_DISABLE_ANTIALIASING) != 0; };

    // Without "source", or with a code nobody handles, nothing changes.
    ASSERT_TRUE(Command('gwAT'));
    ASSERT_TRUE(Command('gwSL'));
    ASSERT_TRUE(Command('gwOJ'));
    ASSERT_TRUE(Command('gwXX'));
    EXPECT_TRUE(antialiasing->IsMarked());
    EXPECT_TRUE(lines->IsMarked());
    EXPECT_FALSE(onlyHiragana->IsMarked());
    EXPECT_FALSE(aaOff());
    EXPECT_EQ(View()->FontDrawingMode(), 1);
    EXPECT_EQ(View()->FontCount(), int32(all.size()));

    // Invoke() adds the "source" field that the bare commands above lacked, so the handler can
    // find the item and flip its mark. The drawing mode must stay 1, since antialiasing is not
    // part of it.
    Choose(antialiasing);
    EXPECT_FALSE(antialiasing->IsMarked());
    EXPECT_TRUE(aaOff());
    EXPECT_EQ(View()->FontDrawingMode(), 1);
    Choose(antialiasing);
    EXPECT_TRUE(antialiasing->IsMarked());
    EXPECT_FALSE(aaOff());

    // Lines: only bit 0 follows the mark.
    View()->SetFontDrawingMode(6 | 1);
    // The mode is now 7. Switching lines off clears bit 0 and leaves 6; switching them on again
    // gives 7. A handler that wrote plain 0 or 1 would lose the other two bits and fail here.
    Choose(lines);
    EXPECT_FALSE(lines->IsMarked());
    EXPECT_EQ(View()->FontDrawingMode(), 6);
    Choose(lines);
    EXPECT_EQ(View()->FontDrawingMode(), 7);
    EXPECT_FALSE(aaOff());

    Choose(onlyHiragana);
    EXPECT_TRUE(onlyHiragana->IsMarked());
    EXPECT_EQ(View()->FontCount(), int32(hiragana.size()));
    // Compares pointers: the list shows the font objects of the hiragana list themselves, not
    // copies of them.
    EXPECT_EQ(View()->GetFontByIndex(0), hiragana.front());
    Choose(onlyHiragana);
    EXPECT_EQ(View()->FontCount(), int32(all.size()));
    EXPECT_TRUE(antialiasing->IsMarked());
}

TEST_F(MainWindowTest, FormatItemsSetTheDragFormat)
{
    setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    BMenu* formats = App()->Controls().format_field->Menu();
    // FindItem() gives NULL if no translator offers PNG, and Choose() then reports the failure
    // instead of using the pointer.
    Choose(formats->FindItem("image/png"));
    EXPECT_STREQ(View()->DnDOutputFormat(), "image/png");
    Choose(formats->FindItem("auto"));
    EXPECT_STREQ(View()->DnDOutputFormat(), "auto");
    ASSERT_TRUE(Command('gwOF'));   // no "format": unchanged
    EXPECT_STREQ(View()->DnDOutputFormat(), "auto");
}

// The topmost alert of the program, locked, or NULL.
BAlert* LockedAlert()
{
    // Goes through the windows from the last token back to the first and returns the first alert
    // it meets. The caller gets it locked and must unlock it, or the alert's thread cannot handle
    // the key that closes it.
    std::vector<int32> tokens = kit::app::WindowTokens();
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        // Windows are reached by token because one may close after the list was taken; the lock
        // then gives NULL and the search goes on with the next.
        BLooper* looper = kit::app::LockLooperByToken(*it, 1000000);
        if (looper == nullptr)
            continue;
        if (auto* alert = dynamic_cast<BAlert*>(looper))
            return alert;
        // Only an alert is handed on locked. Any other window is released at once, so the search
        // leaves none of them blocked.
        looper->Unlock();
    }
    return nullptr;
}

TEST_F(MainWindowTest, InfoShowsTheRowsReportInAFixedFontAlert)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Rows the list cannot resolve, or no index at all: no alert, and the application goes on
    // (a shown alert would hold it in Go() and the command would not come back).
    for (int32 index : {-1, 100000}) {
        BMessage info('gwDI');
        info.AddInt32("font_index", index);
        ASSERT_TRUE(Command(info, 2000000)) << index;
    }
    ASSERT_TRUE(Command('gwDI'));
    EXPECT_EQ(headless::FindWindow("About This Font"), kit::display::kNoWindow);

    // The expected text is built before the alert is asked for, under the lock of the window that
    // holds the list, from the same row and sample text the handler will use.
    ASSERT_TRUE(MainWindow()->Lock());
    BFont* font = View()->GetFontByIndex(1);
    std::string expected = build_font_info_report(font, View()->Text());
    MainWindow()->Unlock();
    BMessage info('gwDI');
    info.AddInt32("font_index", 1);
    // Posted, not sent with Command(): the handler stays in the alert's Go() until a button is
    // chosen, so waiting for the command here would never reach the key press that ends it.
    ASSERT_EQ(be_app->PostMessage(&info), B_OK);
    ASSERT_TRUE(WaitForWindow("About This Font", true));
    BAlert* alert = LockedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_STREQ(alert->Title(), "About This Font");
    EXPECT_EQ(alert->Type(), B_INFO_ALERT);
    EXPECT_EQ(alert->TextView()->Text(), expected);
    BFont shown;
    alert->TextView()->GetFont(&shown);
    font_family family, fixedFamily;
    font_style style, fixedStyle;
    shown.GetFamilyAndStyle(&family, &style);
    be_fixed_font->GetFamilyAndStyle(&fixedFamily, &fixedStyle);
    EXPECT_STREQ(family, fixedFamily);
    // Released before the key is typed, because the alert's own thread needs the lock to take the
    // key and close.
    alert->Unlock();
    headless::TypeKey("\n");
    EXPECT_TRUE(WaitForWindow("About This Font", false));
    // The alert leaving the screen does not yet mean that the handler has returned. This answer
    // does: the application is out of Go() and takes messages again.
    EXPECT_TRUE(Command('none'));
}

// The open menu window on the screen, waited for.
bool WaitForMenu(kit::display::headless::WindowInfo* menu)
{
    // Looks up to 1000 times with a pause of 10000 microseconds, about 10 seconds in all. When no
    // menu shows up, the result is false and the caller's variable is left unchanged.
    for (int i = 0; i < 1000; i++) {
        for (const auto& info : headless::Windows()) {
            if (info.kind == kit::display::WindowKind::Menu && info.visible) {
                *menu = info;
                return true;
            }
        }
        snooze(10000);
    }
    return false;
}

// A right-click on a row, then "Info" in its menu: the report of that row.
TEST_F(MainWindowTest, InfoFromTheRowsMenuReportsThatRow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int32 row : {3}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(MainWindow()->Lock());
        const int32 height = View()->ItemHeight();
        // Aims at the middle of the row. At the starting size of 48 a row is 72 + 2 = 74 high, so
        // row 3 is hit at 3 * 74 + 37 = 259 in the list's coordinates.
        BPoint where = View()->ConvertToScreen(BPoint(300, row * height + height / 2));
        std::string expected = build_font_info_report(View()->GetFontByIndex(row), View()->Text());
        MainWindow()->Unlock();
        // A quick click leaves the menu open; a second one chooses its first item, "Info".
        headless::Click(int32(where.x), int32(where.y), kit::display::kSecondaryButton);
        kit::display::headless::WindowInfo menu;
        ASSERT_TRUE(WaitForMenu(&menu));
        headless::Click(menu.frame.x + 10, menu.frame.y + menu.frame.height / 4);
        ASSERT_TRUE(WaitForWindow("About This Font", true));
        BAlert* alert = LockedAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->TextView()->Text(), expected);
        alert->Unlock();
        headless::TypeKey("\n");
        ASSERT_TRUE(WaitForWindow("About This Font", false));
        ASSERT_TRUE(Command('none'));
        // -1 means that no row is highlighted: the mark that belongs to the open menu must not
        // outlast the report.
        EXPECT_EQ(View()->HighlightedIndex(), -1);
    }
}

TEST_F(MainWindowTest, SwatchesToggleTheirChoosersAboveTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    BWindow* fg = App()->Controls().foreground.window;
    BWindow* bg = App()->Controls().background.window;
    EXPECT_FALSE(OnScreen("Choose Foreground Color"));
    EXPECT_FALSE(OnScreen("Choose Background Color"));

    // A click with any button on the swatch shows the chooser 80 above the list, 440 in.
    ASSERT_TRUE(MainWindow()->Lock());
    BPoint swatch = App()->Controls().foreground.swatch->ConvertToScreen(BPoint(5, 5));
    MainWindow()->Unlock();
    headless::Click(int32(swatch.x), int32(swatch.y), kit::display::kSecondaryButton);
    // Two waits in this order: the click first passes through the main window, which then posts
    // the swatch's command, and 'none' can line up behind that command only once it is posted.
    // Sent straight after the click, 'none' could overtake it.
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(Command('none'));
    EXPECT_FALSE(ChooserHidden(fg));
    EXPECT_EQ(ChooserFrame(fg).LeftTop(), ListToScreen(BPoint(440, -80)));
    ASSERT_TRUE(fg->Lock());
    EXPECT_STREQ(fg->Title(), "Choose Foreground Color");
    EXPECT_EQ(fg->Look(), B_FLOATING_WINDOW_LOOK);
    EXPECT_EQ(fg->Feel(), B_FLOATING_APP_WINDOW_FEEL);
    // Closable, as the window manager offers it anyway; never minimized on its own.
    const uint32 flags = B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_MINIMIZABLE
        | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS;
    EXPECT_EQ(fg->Flags(), flags);
    EXPECT_EQ(fg->ChildAt(0), App()->Controls().foreground.control);
    fg->Unlock();

    headless::Click(int32(swatch.x), int32(swatch.y), kit::display::kTertiaryButton);
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(Command('none'));
    EXPECT_TRUE(ChooserHidden(fg));

    // Moved away while shown, it comes back to its place at the next show.
    ASSERT_TRUE(Command('gwFG'));
    ASSERT_TRUE(headless::WaitForIdle());
    headless::UserMoveWindow(headless::FindWindow("Choose Foreground Color"), 600, 500);
    ASSERT_TRUE(headless::WaitForIdle());
    // The first toggle hides the moved chooser and the second shows it again. The position is
    // checked after the show, since that is when the chooser is put back.
    ASSERT_TRUE(Command('gwFG'));
    ASSERT_TRUE(Command('gwFG'));
    EXPECT_EQ(ChooserFrame(fg).LeftTop(), ListToScreen(BPoint(440, -80)));

    // The place follows the list's scrolling.
    ASSERT_TRUE(Command('gwBG'));
    const BPoint unscrolled = ChooserFrame(bg).LeftTop();
    EXPECT_EQ(unscrolled, ListToScreen(BPoint(440, 0)));
    // Hidden before the list scrolls, so that the next 'gwBG' is a show and works out the place
    // anew.
    ASSERT_TRUE(Command('gwBG'));
    ASSERT_TRUE(MainWindow()->Lock());
    View()->ScrollBy(0, 100);
    MainWindow()->Unlock();
    ASSERT_TRUE(Command('gwBG'));
    BPoint placed = ChooserFrame(bg).LeftTop();
    // The place is a point of the list, so scrolling down by 100 lifts it by 100 on the screen
    // while x stays the same.
    EXPECT_EQ(placed, BPoint(unscrolled.x, unscrolled.y - 100));
}

// Closing a chooser hides it as a second click on its swatch does: the window stays, and the
// next click shows it again at its place. The main window stays open.
TEST_F(MainWindowTest, ClosingAChooserHidesItForTheNextClick)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    BWindow* fg = App()->Controls().foreground.window;
    ASSERT_NO_FATAL_FAILURE(OpenChooser(true));
    headless::ClickCloseBox(headless::FindWindow("Choose Foreground Color"));
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(ChooserHidden(fg));
    EXPECT_FALSE(OnScreen("Choose Foreground Color"));
    EXPECT_TRUE(OnScreen("Glyphwise v0.561"));
    // The same window object is still in use. Deleting it on close would leave the application and
    // this test with a dead pointer at the next 'gwFG'.
    EXPECT_EQ(App()->Controls().foreground.window, fg);

    ASSERT_TRUE(Command('gwFG'));
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_FALSE(ChooserHidden(fg));
    EXPECT_TRUE(OnScreen("Choose Foreground Color"));
    EXPECT_EQ(ChooserFrame(fg).LeftTop(), ListToScreen(BPoint(440, -80)));
}

TEST_F(MainWindowTest, PickedColoursRecolourTheSwatchAndTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const rgb_color red = {200, 10, 20, 255}, sky = {120, 180, 250, 255};
    ASSERT_NO_FATAL_FAILURE(SetChooserColor(true, red));
    ASSERT_NO_FATAL_FAILURE(SetChooserColor(false, sky));
    EXPECT_EQ(App()->Controls().foreground.swatch->Color(), red);
    EXPECT_EQ(App()->Controls().background.swatch->Color(), sky);
    EXPECT_EQ(View()->FGColor(), red);
    EXPECT_EQ(View()->BGColor(), sky);
    ASSERT_TRUE(MainWindow()->Lock());
    // The swatch packs its colour as red, green, blue, alpha from the highest byte down: 120, 180,
    // 250, 255 are 78, B4, FA, FF in hexadecimal.
    EXPECT_EQ(App()->Controls().background.swatch->Value(), int32(0x78B4FAFF));
    BPoint swatch = App()->Controls().background.swatch->ConvertToScreen(BPoint(10, 5));
    MainWindow()->Unlock();
    ASSERT_TRUE(headless::WaitForIdle());
    // The screen's pixel has alpha in the highest byte instead, so the same colour reads FF, 78,
    // B4, FA here. The wait before it gives the swatch time to redraw.
    EXPECT_EQ(headless::ReadPixel(int32(swatch.x), int32(swatch.y)), 0xFF78B4FAu);
}

// The toggles take a chooser's lock and then the main window's. Another thread that takes them
// in the same order, while commands pour in from two threads, must never wait forever.
TEST_F(MainWindowTest, BurstsOfCommandsFromTwoThreadsNeverDeadlock)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Both choosers must have been shown before the threads start, because the third thread locks
    // them directly.
    ASSERT_NO_FATAL_FAILURE(OpenChooser(true));
    ASSERT_NO_FATAL_FAILURE(OpenChooser(false));
    FontApplication* app = App();
    BWindow* main = MainWindow();
    std::atomic<bool> failed{false};
    auto poster = [&](uint32 first, uint32 second) {
        BMessenger messenger(app);
        for (int i = 0; i < 150; i++) {
            // Returns once the message is delivered, without waiting for its handler, so the two
            // posters fill the application's queue while the third thread competes for the locks.
            if (messenger.SendMessage(i % 2 == 0 ? first : second) != B_OK)
                failed.store(true);
        }
    };
    std::thread a(poster, uint32('gwFG'), uint32('gwCF'));
    std::thread b(poster, uint32('gwBG'), uint32('gwS2'));
    std::thread c([&] {
        for (int i = 0; i < 150; i++) {
            BWindow* chooser = i % 2 == 0 ? app->Controls().foreground.window : app->Controls().background.window;
            // Chooser first, main window second, and released in reverse. Taking the main window
            // first would let this thread and a toggle each hold the lock the other waits for.
            if (!chooser->Lock()) {
                failed.store(true);
                return;
            }
            (i % 2 == 0 ? app->Controls().foreground.control : app->Controls().background.control)
                ->SetValue(rgb_color{uint8(i), 0, 0, 255});
            if (main->Lock()) {
                View()->ScrollBy(0, i % 3 == 0 ? 5 : -5);
                main->Unlock();
            }
            chooser->Unlock();
        }
    });
    // A deadlock would show as a join or the command after it that does not come back. The flag is
    // read after the joins, when no thread can still set it.
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(failed.load());
    // Given a longer limit than elsewhere, because up to 300 posted commands may still be waiting
    // ahead of this one.
    EXPECT_TRUE(Command('none', 30000000));
    EXPECT_TRUE(headless::WaitForIdle());
}

TEST_F(MainWindowTest, SavedSettingComesBackAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const rgb_color red = {200, 10, 20, 255}, sky = {120, 180, 250, 255};
    TypeSize("72");
    ASSERT_TRUE(Command('gwS2'));
    // Both options start marked, so one choice each switches them off. The values saved here all
    // differ from those at a first start, so defaults cannot pass for a restored setting.
    Choose(OptionItem("Enable Antialiasing"));
    Choose(OptionItem("Enable Lines"));
    ASSERT_NO_FATAL_FAILURE(SetChooserColor(true, red));
    ASSERT_NO_FATAL_FAILURE(SetChooserColor(false, sky));
    ASSERT_TRUE(Command('gwSS'));
    // Unsaved changes are lost at quit.
    TypeSize("20");
    ASSERT_TRUE(Command('gwS2'));
    ASSERT_NO_FATAL_FAILURE(Quit());

    ASSERT_NO_FATAL_FAILURE(Start());
    // Taken after the second Start(): the first run's application, controls and menu items are
    // gone after Quit(), so nothing fetched before it may be used here.
    const FontDisplaySetting& setting = App()->CurrentSetting();
    EXPECT_STREQ(setting.name.String(), "__default_setting__");
    EXPECT_EQ(setting.font_size, 72.0f);
    EXPECT_FALSE(setting.enable_antialiasing);
    EXPECT_FALSE(setting.enable_display_lines);
    EXPECT_EQ(setting.fg_color, red);
    EXPECT_EQ(setting.bg_color, sky);

    EXPECT_EQ(View()->TextFontSize(), 72);
    // Bit 0, the lines, was saved as off, and the other bits start at 0.
    EXPECT_EQ(View()->FontDrawingMode(), 0);
    EXPECT_EQ(View()->FGColor(), red);
    EXPECT_EQ(View()->BGColor(), sky);
    EXPECT_NE(App()->Fonts().All().front()->Flags() & B_DISABLE_ANTIALIASING, 0u);
    EXPECT_EQ(SizeText(), "72");
    EXPECT_EQ(SliderValue(), 60);   // the slider's range ends at 60
    EXPECT_FALSE(OptionItem("Enable Antialiasing")->IsMarked());
    EXPECT_FALSE(OptionItem("Enable Lines")->IsMarked());
    EXPECT_EQ(App()->Controls().foreground.swatch->Color(), red);
    EXPECT_EQ(App()->Controls().background.swatch->Color(), sky);
    // The new run's choosers have not been shown yet, so they are opened before this thread locks
    // them to read their colours.
    ASSERT_NO_FATAL_FAILURE(OpenChooser(true));
    ASSERT_NO_FATAL_FAILURE(OpenChooser(false));
    ASSERT_TRUE(App()->Controls().foreground.window->Lock());
    EXPECT_EQ(App()->Controls().foreground.control->ValueAsColor(), red);
    App()->Controls().foreground.window->Unlock();
    ASSERT_TRUE(App()->Controls().background.window->Lock());
    EXPECT_EQ(App()->Controls().background.control->ValueAsColor(), sky);
    App()->Controls().background.window->Unlock();
}

} // namespace
