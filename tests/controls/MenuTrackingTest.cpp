// Open menus on the headless screen: a window's menu bar by mouse and keyboard, shortcuts,
// pop-up menus opened inside MouseDown, and menu fields.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <View.h>
#include <Window.h>

#include "ControlsTestUtil.h"
#include "interface/private/MenuPrivate.h"

using namespace controls_test;
using kit::display::WindowId;
using kit::display::WindowKind;
using kit::display::kNoWindow;
using kit::display::kSecondaryButton;

namespace {

constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;

// Keeps a copy of every message of the test's own codes; counts quit requests and refuses them,
// so that the window stays for the rest of the test.
class RecordingWindow : public BWindow {
public:
    explicit RecordingWindow(BRect frame) : BWindow(frame, "Menus", B_TITLED_WINDOW, 0) {}

    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        fGot.push_back(*message);
    }
    bool QuitRequested() override
    {
        quitRequests++;
        return false;
    }
    std::vector<BMessage> Got()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fGot;
    }
    std::atomic<int> quitRequests{0};

private:
    std::mutex fLock;
    std::vector<BMessage> fGot;
};

// A focusable view that keeps the editing commands sent to it.
class FocusView : public BView {
public:
    explicit FocusView(BRect frame) : BView(frame, "focus", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE) {}
    void MessageReceived(BMessage* message) override { got.push_back(message->what); }
    std::vector<uint32> got;   // window locked
};

class MenuTrackingTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        window = new RecordingWindow(BRect(100, 100, 499, 299));
        fWindows.push_back(window);
    }

    // The bar of the main window, much as the program builds it, with a disabled item and a
    // radio menu whose title follows its mark.
    void AddMenuBar()
    {
        bar = new BMenuBar(BRect(0, 0, 200, 40), "menu1");
        auto* file = new BMenu("File");
        about = new BMenuItem("About...", new BMessage('abou'));
        quit = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
        file->AddItem(about);
        file->AddSeparatorItem();
        file->AddItem(quit);
        bar->AddItem(file);
        auto* option = new BMenu("Option");
        antialias = new BMenuItem("Enable Antialiasing", new BMessage('gwAT'));
        lines = new BMenuItem("Enable Lines", new BMessage('gwSL'));
        locked = new BMenuItem("Locked", new BMessage('lock'), 'K');
        locked->SetEnabled(false);
        option->AddItem(antialias);
        option->AddItem(lines);
        option->AddItem(locked);
        option->AddSeparatorItem();
        option->AddItem(new BMenuItem("Save Current Setting", new BMessage('gwSS'), 'S'));
        bar->AddItem(option);
        auto* size = new BMenu("Size");
        size->SetLabelFromMarked(true);
        small = new BMenuItem("Small", new BMessage('smal'));
        large = new BMenuItem("Large", new BMessage('larg'), 'L');
        size->AddItem(small);
        size->AddItem(large);
        small->SetMarked(true);
        bar->AddItem(size);
        window->AddChild(bar);
    }

    void ShowWindow()
    {
        window->Show();
        Settle();
        // While a menu is open its opener holds the window: read the titles now.
        ASSERT_TRUE(window->Lock());
        for (int32 i = 0; bar != nullptr && i < bar->CountItems(); i++) {
            BRect frame = bar->ItemAt(i)->Frame();
            bar->ConvertToScreen(&frame);
            fTitles.push_back(frame);
        }
        window->Unlock();
    }

    // A title of the bar, its centre, or the centre of an item of an open menu, on the screen.
    BRect TitleFrame(int32 index) { return fTitles.at(size_t(index)); }
    BPoint TitlePoint(int32 index)
    {
        BRect frame = TitleFrame(index);
        return BPoint(floorf((frame.left + frame.right) / 2), floorf((frame.top + frame.bottom) / 2));
    }
    // Whether the bar shows the title highlighted (a pixel of its padding).
    bool TitleHighlighted(int32 index)
    {
        BRect frame = TitleFrame(index);
        return headless::ReadPixel(int32(frame.left) + 2, int32(frame.top) + 2) == kSelection;
    }
    static constexpr uint32 kSelection = 0xffa8a8a8;   // the menu selection grey
    static BPoint ItemPoint(BMenuItem* item)
    {
        BWindow* menuWindow = item->Menu()->Window();
        if (menuWindow == nullptr || !menuWindow->Lock()) {
            ADD_FAILURE() << "the item's menu is not open";
            return BPoint(-1, -1);
        }
        BRect frame = item->Frame();
        item->Menu()->ConvertToScreen(&frame);
        menuWindow->Unlock();
        return BPoint(floorf((frame.left + frame.right) / 2), floorf((frame.top + frame.bottom) / 2));
    }
    static void ClickAt(BPoint point) { headless::Click(int32(point.x), int32(point.y)); }

    // The title of the open menu window, or "" when no menu is open.
    static std::string OpenMenu()
    {
        for (const auto& info : headless::Windows()) {
            if (info.kind == WindowKind::Menu && info.visible)
                return info.title;
        }
        return "";
    }
    // For a menu opened by a thread the screen does not wait for; the deadline only turns a
    // menu that never opens into a failure.
    bool WaitForMenu(const std::string& title)
    {
        for (int i = 0; i < 3000; i++) {
            Settle();
            // Open once it holds the keys too: the grab follows the show.
            if (OpenMenu() == title && headless::PointerGrab() == OpenMenuId())
                return true;
            snooze(10000);
        }
        return false;
    }
    static WindowId OpenMenuId()
    {
        for (const auto& info : headless::Windows()) {
            if (info.kind == WindowKind::Menu && info.visible)
                return info.id;
        }
        return kNoWindow;
    }
    // Every way of closing a menu leaves no menu window and no grab behind.
    static void ExpectClosed()
    {
        EXPECT_EQ(OpenMenu(), "");
        EXPECT_EQ(headless::PointerGrab(), kNoWindow);
    }
    // The messages of one code the window got.
    std::vector<BMessage> Got(uint32 what)
    {
        std::vector<BMessage> found;
        for (BMessage& m : window->Got()) {
            if (m.what == what)
                found.push_back(m);
        }
        return found;
    }
    static void TypeF10()
    {
        headless::KeyDown("\x10", B_F10_KEY);
        headless::KeyUp("\x10", B_F10_KEY);
    }

    RecordingWindow* window = nullptr;
    BMenuBar* bar = nullptr;
    BMenuItem *about = nullptr, *quit = nullptr, *antialias = nullptr, *lines = nullptr, *locked = nullptr;
    BMenuItem *small = nullptr, *large = nullptr;
    std::vector<BRect> fTitles;
};

TEST_F(MenuTrackingTest, BarFitsItsWindowAndBecomesTheKeyMenuBar)
{
    AddMenuBar();
    ASSERT_TRUE(window->Lock());
    kit::interface::MenuMetrics metrics = kit::interface::MenuMetrics::Of(bar);
    EXPECT_EQ(bar->Frame(), BRect(0, 0, 399, metrics.itemHeight + 1));
    EXPECT_EQ(window->KeyMenuBar(), bar);
    // A menu field's own bar never takes that place.
    auto* field = new BMenuField(BRect(10, 40, 200, 60), "field", "Label", new BPopUpMenu("pop"));
    window->AddChild(field);
    EXPECT_EQ(window->KeyMenuBar(), bar);
    window->Unlock();
}

TEST_F(MenuTrackingTest, ClickOpensTheMenuAndAClickOnAnItemInvokesIt)
{
    AddMenuBar();
    ShowWindow();
    ClickAt(TitlePoint(0));
    Settle();
    ASSERT_EQ(OpenMenu(), "File");
    EXPECT_EQ(headless::PointerGrab(), OpenMenuId());
    EXPECT_TRUE(TitleHighlighted(0));

    ClickAt(ItemPoint(about));
    Settle();
    ExpectClosed();
    std::vector<BMessage> got = Got('abou');
    ASSERT_EQ(got.size(), 1u);
    int64 when = 0;
    void* source = nullptr;
    int32 index = -1;
    EXPECT_EQ(got[0].FindInt64("when", &when), B_OK);
    EXPECT_GT(when, 0);
    EXPECT_EQ(got[0].FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, about);
    EXPECT_EQ(got[0].FindInt32("index", &index), B_OK);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(TitleHighlighted(0));
}

TEST_F(MenuTrackingTest, PressDragAndReleaseOverAnItemChoosesIt)
{
    AddMenuBar();
    ShowWindow();
    BPoint title = TitlePoint(1);
    headless::MouseDown(int32(title.x), int32(title.y));
    Settle();
    ASSERT_EQ(OpenMenu(), "Option");
    BPoint item = ItemPoint(lines);
    headless::MoveMouse(int32(item.x), int32(item.y));
    headless::MouseUp(int32(item.x), int32(item.y));
    Settle();
    ExpectClosed();
    std::vector<BMessage> got = Got('gwSL');
    ASSERT_EQ(got.size(), 1u);
    int32 index = -1;
    got[0].FindInt32("index", &index);
    EXPECT_EQ(index, 1);
}

TEST_F(MenuTrackingTest, DismissingChoosesNothing)
{
    AddMenuBar();
    ShowWindow();
    struct Case {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"escape", [] { headless::TypeKey("\x1b"); }},
        {"a click elsewhere", [] { headless::Click(40, 40); }},
        {"a click on the open title", [this] { ClickAt(TitlePoint(0)); }},
        {"a click on a disabled item, then escape",
            [this] {
                BPoint option = TitlePoint(1);   // along the bar to the Option menu
                headless::MoveMouse(int32(option.x), int32(option.y));
                Settle();
                ClickAt(ItemPoint(locked));
                Settle();
                EXPECT_EQ(OpenMenu(), "Option");   // still open
                headless::TypeKey("\x1b");
            }},
        {"a drag out of the menu, released outside",
            [this] {
                BPoint item = ItemPoint(about);
                headless::MouseDown(int32(item.x), int32(item.y));
                headless::MoveMouse(20, 250);
                headless::MouseUp(20, 250);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickAt(TitlePoint(0));
        Settle();
        ASSERT_EQ(OpenMenu(), "File");
        c.close();
        Settle();
        ExpectClosed();
    }
    EXPECT_TRUE(Got('abou').empty());
    EXPECT_TRUE(Got('lock').empty());
    EXPECT_EQ(window->quitRequests.load(), 0);
}

TEST_F(MenuTrackingTest, MovingAlongTheBarSwitchesMenus)
{
    AddMenuBar();
    ShowWindow();
    ClickAt(TitlePoint(0));
    Settle();
    ASSERT_EQ(OpenMenu(), "File");
    BPoint option = TitlePoint(1);
    headless::MoveMouse(int32(option.x), int32(option.y));
    Settle();
    EXPECT_EQ(OpenMenu(), "Option");
    EXPECT_TRUE(TitleHighlighted(1));
    EXPECT_FALSE(TitleHighlighted(0));
    ClickAt(ItemPoint(antialias));
    Settle();
    ExpectClosed();
    EXPECT_EQ(Got('gwAT').size(), 1u);
}

TEST_F(MenuTrackingTest, KeyboardOpensMovesSwitchesAndChooses)
{
    AddMenuBar();
    ShowWindow();
    TypeF10();
    Settle();
    ASSERT_EQ(OpenMenu(), "File");
    EXPECT_TRUE(about->IsSelected());
    headless::TypeKey("\x1f");   // down, over the separator
    Settle();
    EXPECT_TRUE(quit->IsSelected());
    headless::TypeKey("\x1c");   // left, round to the last title
    Settle();
    EXPECT_EQ(OpenMenu(), "Size");
    headless::TypeKey("\x1d");   // right, round to the first
    headless::TypeKey("\x1d");
    Settle();
    ASSERT_EQ(OpenMenu(), "Option");
    EXPECT_TRUE(antialias->IsSelected());
    headless::TypeKey("\x1f");
    headless::TypeKey("\x1f");   // past the disabled item and the separator
    headless::TypeKey("\x1e");   // and back up: the disabled item is skipped both ways
    Settle();
    EXPECT_TRUE(lines->IsSelected());
    headless::TypeKey("\n");
    Settle();
    ExpectClosed();
    EXPECT_EQ(Got('gwSL').size(), 1u);
}

TEST_F(MenuTrackingTest, CommandKeysGoThroughTheItemsOfTheKeyMenuBar)
{
    AddMenuBar();
    auto* focus = new FocusView(BRect(10, 60, 60, 80));
    window->AddChild(focus);
    focus->MakeFocus(true);
    ShowWindow();

    // Shift and Option are part of a shortcut: with either, Ctrl+Q is not "Quit".
    headless::TypeKey("q", kCtrl | B_SHIFT_KEY);
    headless::TypeKey("q", kCtrl | B_OPTION_KEY);
    Settle();
    EXPECT_EQ(window->quitRequests.load(), 0);

    // The Quit item has no target: its message goes to the window, which is asked to quit.
    headless::TypeKey("q", kCtrl);
    Settle();
    EXPECT_EQ(window->quitRequests.load(), 1);

    // Found in a submenu; the radio menu moves its mark and its title follows.
    headless::TypeKey("l", kCtrl);
    Settle();
    EXPECT_TRUE(large->IsMarked());
    EXPECT_FALSE(small->IsMarked());
    EXPECT_STREQ(bar->ItemAt(2)->Label(), "Large");
    ASSERT_EQ(Got('larg').size(), 1u);

    // A disabled item claims its key but does nothing; Ctrl+W closes nothing any more; the
    // editing keys nobody claims go to the focus view.
    headless::TypeKey("k", kCtrl);
    headless::TypeKey("w", kCtrl);
    headless::TypeKey("c", kCtrl);
    headless::TypeKey("z", kCtrl);
    headless::TypeKey("v", kCtrl | B_SHIFT_KEY);   // not an editing key with Shift
    Settle();
    EXPECT_TRUE(Got('lock').empty());
    EXPECT_EQ(window->quitRequests.load(), 1);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(focus->got, (std::vector<uint32>{B_COPY, B_UNDO}));
    window->Unlock();
    EXPECT_EQ(OpenMenu(), "");
}

// --- pop-up menus ---

// Opens its pop-up inside MouseDown, as the font list does, after marking itself for redraw.
class PopUpView : public BView {
public:
    PopUpView(BRect frame, BPopUpMenu* menu, bool deliversMessage)
        : BView(frame, "popup_view", B_FOLLOW_NONE, B_WILL_DRAW), fMenu(menu), fDelivers(deliversMessage)
    {
        SetViewColor(255, 255, 255);
    }
    ~PopUpView() override { delete fMenu; }
    void Draw(BRect) override
    {
        if (fPressed) {
            SetHighColor(255, 0, 0);
            FillRect(Bounds());
        }
    }
    void MouseDown(BPoint where) override
    {
        fPressed = true;
        Invalidate();
        BMenuItem* chosen = fMenu->Go(ConvertToScreen(where), fDelivers, false, false);
        fPressed = false;
        Invalidate();
        std::lock_guard<std::mutex> guard(lock);
        results.push_back(chosen);
    }
    std::mutex lock;
    std::vector<BMenuItem*> results;

private:
    BPopUpMenu* fMenu;
    bool fDelivers;
    bool fPressed = false;
};

class PopUpTest : public MenuTrackingTest {
protected:
    BPopUpMenu* MakeMenu()
    {
        auto* menu = new BPopUpMenu("font_popupmenu");
        info = new BMenuItem("Info", new BMessage('gwDI'));
        other = new BMenuItem("Other", new BMessage('othr'));
        menu->AddItem(info);
        menu->AddItem(other);
        menu->SetTargetForItems(window);
        return menu;
    }
    PopUpView* AddView(bool deliversMessage)
    {
        view = new PopUpView(BRect(0, 0, 399, 199), MakeMenu(), deliversMessage);
        window->AddChild(view);
        return view;
    }
    std::vector<BMenuItem*> Results()
    {
        std::lock_guard<std::mutex> guard(view->lock);
        return view->results;
    }
    BMenuItem *info = nullptr, *other = nullptr;
    PopUpView* view = nullptr;
};

TEST_F(PopUpTest, GoReturnsTheChosenItemAndSendsItsMessageOnlyWhenAsked)
{
    for (bool delivers : {false, true}) {
        SCOPED_TRACE(delivers ? "delivers" : "returns only");
        if (view != nullptr) {
            ASSERT_TRUE(window->Lock());
            window->RemoveChild(view);
            delete view;
            window->Unlock();
        } else {
            window->Show();
        }
        ASSERT_TRUE(window->Lock());
        AddView(delivers);
        window->Unlock();
        Settle();

        // A quick click opens the menu at the pointer and leaves it open; the window showed
        // what the view drew before it waited.
        headless::Click(200, 150, kSecondaryButton);
        Settle();
        ASSERT_EQ(OpenMenu(), "font_popupmenu");
        EXPECT_EQ(headless::ReadPixel(150, 120), 0xffff0000u);
        EXPECT_TRUE(Results().empty());
        ClickAt(ItemPoint(other));
        Settle();
        ExpectClosed();
        ASSERT_EQ(Results(), std::vector<BMenuItem*>{other});
        EXPECT_EQ(Got('othr').size(), delivers ? 1u : 0u);
        EXPECT_TRUE(other->IsMarked());   // a radio menu marks what was chosen
        EXPECT_EQ(headless::ReadPixel(150, 120), 0xffffffffu);
    }
}

TEST_F(PopUpTest, AReleaseOverAnItemChoosesItAndDismissingGivesNull)
{
    ASSERT_TRUE(window->Lock());
    AddView(false);
    window->Unlock();
    ShowWindow();

    headless::MouseDown(200, 150, kSecondaryButton);
    Settle();
    ASSERT_EQ(OpenMenu(), "font_popupmenu");
    BPoint item = ItemPoint(info);
    headless::MoveMouse(int32(item.x), int32(item.y));
    headless::MouseUp(int32(item.x), int32(item.y), kSecondaryButton);
    Settle();
    ExpectClosed();
    EXPECT_EQ(Results(), std::vector<BMenuItem*>{info});

    for (const char* how : {"escape", "click elsewhere"}) {
        SCOPED_TRACE(how);
        headless::Click(200, 150, kSecondaryButton);
        Settle();
        ASSERT_EQ(OpenMenu(), "font_popupmenu");
        if (std::string(how) == "escape")
            headless::TypeKey("\x1b");
        else
            headless::Click(120, 110);
        Settle();
        ExpectClosed();
        EXPECT_EQ(Results().back(), nullptr);
    }
    EXPECT_TRUE(Got('gwDI').empty());
}

TEST_F(PopUpTest, GoFromAThreadOfItsOwnAndAsynchronously)
{
    ShowWindow();
    // openAnyway: the keyboard works the menu; the waiting thread is no window's.
    BPopUpMenu* menu = MakeMenu();
    auto promise = std::make_shared<std::promise<BMenuItem*>>();
    std::future<BMenuItem*> answer = promise->get_future();
    std::thread thread([menu, promise] { promise->set_value(menu->Go(BPoint(300, 300), true, true)); });
    bool opened = WaitForMenu("font_popupmenu");
    EXPECT_TRUE(opened);
    headless::TypeKey("\x1f");
    headless::TypeKey("\n");
    if (!opened || answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "Go() did not return";
        thread.detach();   // a hang becomes a failure, not a test that never ends
        return;
    }
    thread.join();
    EXPECT_EQ(answer.get(), other);
    Settle();
    ExpectClosed();
    EXPECT_EQ(Got('othr').size(), 1u);

    // Asynchronous: NULL at once; the item sends its message when it is chosen.
    EXPECT_EQ(menu->Go(BPoint(300, 300), true, false, true), nullptr);
    Settle();
    ASSERT_EQ(OpenMenu(), "font_popupmenu");
    ClickAt(ItemPoint(info));
    Settle();
    ExpectClosed();
    EXPECT_EQ(Got('gwDI').size(), 1u);
    delete menu;
}

// --- menu fields ---

class MenuFieldTest : public MenuTrackingTest {
protected:
    void AddField(BView* parent = nullptr)
    {
        auto* menu = new BMenu("OutputFormat");
        menu->SetRadioMode(true);
        menu->SetLabelFromMarked(true);
        automatic = new BMenuItem("auto", new BMessage('gwOF'));
        png = new BMenuItem("image/png", new BMessage('gwOF'));
        menu->AddItem(automatic);
        menu->AddItem(png);
        automatic->SetMarked(true);
        field = new BMenuField(BRect(20, 10, 260, 30), "output_format_menu", "DnD format :", menu);
        field->SetDivider(70);
        if (parent != nullptr)
            parent->AddChild(field);
        else
            window->AddChild(field);
    }
    BPoint BoxPoint()
    {
        EXPECT_TRUE(window->Lock());
        BRect box = field->MenuBar()->Frame();
        field->ConvertToScreen(&box);
        window->Unlock();
        return BPoint(box.left + 10, floorf((box.top + box.bottom) / 2));
    }
    BMenuField* field = nullptr;
    BMenuItem *automatic = nullptr, *png = nullptr;
};

TEST_F(MenuFieldTest, ShowsTheMarkedItemAndAChoiceChangesIt)
{
    ASSERT_TRUE(window->Lock());
    AddField();
    EXPECT_STREQ(field->MenuItem()->Label(), "auto");
    EXPECT_EQ(field->MenuBar()->Frame().left, 70);
    float height = kit::interface::MenuMetrics::Of(field).itemHeight + 1;
    EXPECT_EQ(field->Frame().Height(), height);
    EXPECT_EQ(field->MenuBar()->Frame().Height(), height);
    window->Unlock();
    ShowWindow();

    // A click on the label opens the menu as well as one on the box.
    BPoint label = window->ConvertToScreen(BPoint(30, 20));
    ClickAt(label);
    Settle();
    ASSERT_EQ(OpenMenu(), "OutputFormat");
    ClickAt(ItemPoint(png));
    Settle();
    ExpectClosed();
    EXPECT_TRUE(png->IsMarked());
    EXPECT_FALSE(automatic->IsMarked());
    EXPECT_STREQ(field->MenuItem()->Label(), "image/png");
    std::vector<BMessage> got = Got('gwOF');
    ASSERT_EQ(got.size(), 1u);
    void* source = nullptr;
    got[0].FindPointer("source", &source);
    EXPECT_EQ(source, png);

    ClickAt(BoxPoint());
    Settle();
    ASSERT_EQ(OpenMenu(), "OutputFormat");
    headless::TypeKey("\x1b");
    Settle();
    ExpectClosed();
}

TEST_F(MenuFieldTest, SpaceOpensTheFocusedFieldAndADisabledOneStaysShut)
{
    ASSERT_TRUE(window->Lock());
    AddField();
    field->MakeFocus(true);
    window->Unlock();
    ShowWindow();
    headless::TypeKey(" ");
    Settle();
    ASSERT_EQ(OpenMenu(), "OutputFormat");
    EXPECT_TRUE(automatic->IsSelected());
    headless::TypeKey("\x1f");
    headless::TypeKey("\n");
    Settle();
    ExpectClosed();
    EXPECT_STREQ(field->MenuItem()->Label(), "image/png");

    ASSERT_TRUE(window->Lock());
    field->SetEnabled(false);
    window->Unlock();
    ClickAt(BoxPoint());
    headless::TypeKey(" ");
    Settle();
    EXPECT_EQ(OpenMenu(), "");
}

// The label's underline shows while the field has the keyboard and goes when Tab moves on.
TEST_F(MenuFieldTest, FocusUnderlineFollowsTheFocus)
{
    ASSERT_TRUE(window->Lock());
    AddField();
    auto* next = new FocusView(BRect(20, 60, 60, 80));
    window->AddChild(next);
    window->Unlock();
    ShowWindow();
    // Navigation-coloured pixels under the label, left of the divider (screen coordinates).
    const uint32 nav = 0xff000000u | uint32(keyboard_navigation_color().red) << 16
        | uint32(keyboard_navigation_color().green) << 8 | keyboard_navigation_color().blue;
    auto markPixels = [&] {
        int count = 0;
        for (int32 y = 110; y <= 130; y++) {
            for (int32 x = 120; x < 190; x++)
                count += headless::ReadPixel(x, y) == nav;
        }
        return count;
    };
    EXPECT_EQ(markPixels(), 0);
    ASSERT_TRUE(window->Lock());
    field->MakeFocus(true);
    window->Unlock();
    Settle();
    EXPECT_GT(markPixels(), 10);
    headless::TypeKey("\t");
    Settle();
    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(next->IsFocus());
    window->Unlock();
    EXPECT_EQ(markPixels(), 0);
}

// Not a check: saves pictures of open menus for a person to look at, when asked to with
// GLYPHWISE_MENU_SCREENSHOTS=<folder>.
TEST_F(MenuFieldTest, Screenshots)
{
    const char* folder = getenv("GLYPHWISE_MENU_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set GLYPHWISE_MENU_SCREENSHOTS to a folder to save them";
    ASSERT_TRUE(window->Lock());
    AddMenuBar();
    auto* panel = new BView(BRect(0, bar->Frame().bottom + 1, 399, 199), "upper_view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    window->AddChild(panel);
    AddField(panel);
    field->MakeFocus(true);
    window->Unlock();
    ShowWindow();
    std::string base = folder;
    ClickAt(TitlePoint(1));
    Settle();
    headless::MoveMouse(int32(ItemPoint(lines).x), int32(ItemPoint(lines).y));
    Settle();
    EXPECT_EQ(headless::SaveScreenshot(base + "/menu-bar.png"), B_OK);
    headless::TypeKey("\x1b");
    ClickAt(BoxPoint());
    Settle();
    EXPECT_EQ(headless::SaveScreenshot(base + "/menu-field.png"), B_OK);
    headless::TypeKey("\x1b");
    Settle();
    auto* menu = new BPopUpMenu("popup", false, false);
    menu->AddItem(new BMenuItem("Info", new BMessage('gwDI')));
    auto* marked = new BMenuItem("Marked", nullptr);
    marked->SetMarked(true);
    menu->AddItem(marked);
    menu->AddSeparatorItem();
    auto* disabled = new BMenuItem("Disabled", nullptr, 'D');
    disabled->SetEnabled(false);
    menu->AddItem(disabled);
    menu->AddItem(new BMenuItem("Copy", nullptr, 'C', B_SHIFT_KEY));
    EXPECT_EQ(menu->Go(BPoint(250, 250), false, false, true), nullptr);
    Settle();
    EXPECT_EQ(headless::SaveScreenshot(base + "/popup.png"), B_OK);
    headless::TypeKey("\x1b");
    Settle();
    delete menu;
}

} // namespace
