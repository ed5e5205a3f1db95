// BAccessible for the kit's views and windows: what each kind of control tells assistive
// technology, what its actions and value changes do, the menus' tree, and the rules that keep a
// reader on another thread safe (a deadline on the window's lock, defunct after the view goes).
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>

#include <Accessible.h>
#include <AppDefs.h>
#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollView.h>
#include <Slider.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "ControlsTestUtil.h"
#include "MessageLogWindow.h"
#include "Eventually.h"
#include "interface/private/Accessibility.h"

namespace {

using namespace controls_test;
using Entry = MessageLogWindow::Entry;

// Reads the kit's views, menus and windows through their BAccessible elements, and checks that
// they tell the controls' real state and that actions and edits made through them reach the
// controls. A test typically opens a window, adds views, shows it and lets it settle, then holds
// an element's lock with Read while asking. Where messages matter, the controls send kPressed and
// MessageLogWindow records it with the control's value. The last tests turn to timing and
// lifetime: a lock with a deadline, and elements that remain after their view or window.
constexpr uint32 kPressed = 'prss';
// In microseconds, so one second.
constexpr bigtime_t kWait = 1000000;

// Reads an element as the adapter does: under its lock.
struct Read {
    // Holds the lock for as long as the object is in scope. EXPECT is used because ASSERT returns
    // from its function and cannot be used in a constructor. Keep a Read as a named local: a copy
    // would unlock a second time.
    explicit Read(BAccessible* element) : element(element) { EXPECT_EQ(element->Lock(kWait), B_OK); }
    ~Read() { element->Unlock(); }
    BAccessible* operator->() const { return element; }
    BAccessible* element;
};

// Whether an element of the role with the text is among the descendants (same window).
bool HoldsText(BAccessible* element, accessible_role role, const std::string& text)
{
    // Goes depth first and leaves out the starting element itself. The caller's lock covers the
    // whole walk. The role is compared first, so Text() is asked only of elements that have that
    // role.
    for (int32 i = 0; i < element->CountChildren(); i++) {
        BAccessible* child = element->ChildAt(i);
        if ((child->Role() == role && child->Text() == text) || HoldsText(child, role, text))
            return true;
    }
    return false;
}

class AccessibleTest : public HeadlessTest {
protected:
    MessageLogWindow* OpenLog()
    {
        auto* window = new MessageLogWindow(400, 300, {kPressed});
        fWindows.push_back(window);
        return window;
    }
};

TEST_F(AccessibleTest, EachKindOfControlTellsItsRoleNameStatesAndFeatures)
{
    MessageLogWindow* window = OpenLog();
    auto* button = new BButton(BRect(10, 10, 80, 30), "ok_button", "OK", new BMessage(kPressed));
    auto* box = new BCheckBox(BRect(10, 40, 120, 60), "box", "Lines", new BMessage(kPressed));
    box->SetValue(B_CONTROL_ON);
    auto* field = new BTextControl(BRect(10, 70, 200, 90), "field", "Text :", "Sample", new BMessage(kPressed));
    auto* slider = new BSlider(BRect(10, 100, 200, 120), "fontsize_slider", nullptr, new BMessage(kPressed), 10, 60);
    slider->SetValue(48);
    auto* label = new BStringView(BRect(210, 10, 300, 30), "label", "Size");
    auto* disabled = new BButton(BRect(210, 40, 300, 60), "off", "Off", new BMessage(kPressed));
    disabled->SetEnabled(false);
    auto* colors = new BColorControl(BPoint(10, 130), B_CELLS_32x8, 4, "colors", new BMessage(kPressed));
    for (BView* view : {static_cast<BView*>(button), static_cast<BView*>(box), static_cast<BView*>(field),
             static_cast<BView*>(slider), static_cast<BView*>(label), static_cast<BView*>(disabled),
             static_cast<BView*>(colors)})
        window->AddChild(view);
    // The views are added before Show(), which gives up the lock this thread held. From here on
    // their elements are read under a lock taken by Read.
    window->Show();
    Settle();

    // statesSet lists bits that must be on and statesClear bits that must be off; a state in
    // neither goes unchecked. features is compared whole, so an extra feature fails too.
    struct Case {
        BView* view;
        accessible_role role;
        const char* name;
        uint32 statesSet;
        uint32 statesClear;
        uint32 features;
    } cases[] = {
        {button, B_ACCESSIBLE_PUSH_BUTTON, "OK", B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_FOCUSABLE | B_ACCESSIBLE_SHOWING,
            B_ACCESSIBLE_CHECKED, B_ACCESSIBLE_HAS_ACTIONS},
        {box, B_ACCESSIBLE_CHECK_BOX, "Lines", B_ACCESSIBLE_CHECKABLE | B_ACCESSIBLE_CHECKED, 0, B_ACCESSIBLE_HAS_ACTIONS},
        {field, B_ACCESSIBLE_TEXT_FIELD, "Text :", B_ACCESSIBLE_EDITABLE | B_ACCESSIBLE_SINGLE_LINE, B_ACCESSIBLE_MULTI_LINE,
            B_ACCESSIBLE_HAS_TEXT | B_ACCESSIBLE_HAS_EDITABLE_TEXT | B_ACCESSIBLE_HAS_ACTIONS},
        // No label: the view's name tells it apart.
        {slider, B_ACCESSIBLE_SLIDER, "fontsize_slider", B_ACCESSIBLE_HORIZONTAL, 0, B_ACCESSIBLE_HAS_VALUE},
        {label, B_ACCESSIBLE_LABEL, "Size", B_ACCESSIBLE_VISIBLE, B_ACCESSIBLE_FOCUSABLE, 0},
        {disabled, B_ACCESSIBLE_PUSH_BUTTON, "Off", 0, B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_FOCUSABLE, B_ACCESSIBLE_HAS_ACTIONS},
        {colors, B_ACCESSIBLE_COLOR_CHOOSER, "colors", B_ACCESSIBLE_ENABLED, 0, B_ACCESSIBLE_HAS_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view->Name());
        Read element(c.view->Accessible());
        EXPECT_EQ(element->Role(), c.role);
        EXPECT_STREQ(element->Name(), c.name);
        // Comparing with the full mask demands each bit in it. The box needs both CHECKABLE and
        // CHECKED, where a test for nonzero would pass with one of them.
        EXPECT_EQ(element->States() & c.statesSet, c.statesSet);
        EXPECT_EQ(element->States() & c.statesClear, 0u);
        EXPECT_EQ(element->Features(), c.features);
        EXPECT_TRUE(element->Frame().IsValid());
    }

    // The window is the frame named by its title, and its views are its children in order.
    Read frame(button->Accessible()->Parent());
    EXPECT_EQ(frame->Role(), B_ACCESSIBLE_FRAME);
    EXPECT_STREQ(frame->Name(), "log");
    ASSERT_EQ(frame->CountChildren(), 7);
    // The field was the third view added, hence index 2, and the lookup has to agree in both
    // directions.
    EXPECT_EQ(frame->ChildAt(2), field->Accessible());
    EXPECT_EQ(field->Accessible()->IndexInParent(), 2);
}

TEST_F(AccessibleTest, ActionsAndValuesDoWhatTheUserWould)
{
    MessageLogWindow* window = OpenLog();
    auto* button = new BButton(BRect(10, 10, 80, 30), "ok_button", "OK", new BMessage(kPressed));
    auto* box = new BCheckBox(BRect(10, 40, 120, 60), "box", "Lines", new BMessage(kPressed));
    auto* slider = new BSlider(BRect(10, 100, 200, 120), "slider", "Size", new BMessage(kPressed), 10, 60);
    window->AddChild(button);
    window->AddChild(box);
    window->AddChild(slider);
    window->Show();
    Settle();

    {
        Read element(button->Accessible());
        ASSERT_EQ(element->CountActions(), 1);
        EXPECT_STREQ(element->ActionName(0), "click");
        EXPECT_TRUE(element->DoAction(0));
        // There is one action, so index 1 is refused and must add nothing to the log.
        EXPECT_FALSE(element->DoAction(1));
    }
    {
        Read element(box->Accessible());
        EXPECT_TRUE(element->DoAction(0));
        EXPECT_NE(element->States() & B_ACCESSIBLE_CHECKED, 0u);
    }
    {
        Read element(slider->Accessible());
        double current = 0, low = 0, high = 0, step = 0;
        ASSERT_TRUE(element->GetValue(&current, &low, &high, &step));
        EXPECT_EQ(current, 10);
        EXPECT_EQ(low, 10);
        EXPECT_EQ(high, 60);
        // Out of range clamps as a drag would; the same value again sends nothing.
        struct Case {
            double set;
            int32 expected;
        } cases[] = {{30.4, 30}, {99, 60}, {60, 60}};
        // 30.4 becomes 30, 99 is held at 60, and the second 60 is accepted but changes nothing.
        // Three calls succeed and two messages go out.
        for (const Case& c : cases) {
            EXPECT_TRUE(element->SetValue(c.set));
            EXPECT_EQ(slider->Value(), c.expected) << c.set;
        }
        // NaN compares false with both limits, so clamping by comparison would let it through; it
        // has to be refused outright.
        EXPECT_FALSE(element->SetValue(std::numeric_limits<double>::quiet_NaN()));
    }
    Settle();
    // In order: the button's click with value 0, the box switched to 1, then the slider at 30 and
    // at 60. The refused action, the repeated 60 and the NaN leave no entry.
    const std::vector<Entry> expected = {{kPressed, 0}, {kPressed, 1}, {kPressed, 30}, {kPressed, 60}};
    EXPECT_EQ(window->Take(), expected);
}

TEST_F(AccessibleTest, TheTextFieldGivesItsTextCaretAndSelectionAndTakesEdits)
{
    PlainWindow* window = Open("text", 300, 100);
    // The text is 15 bytes for 13 characters, as each accented letter takes two bytes in UTF-8.
    // The caret is compared with TextLength(), which counts bytes, so an element that counted
    // characters would fail.
    auto* field = new BTextControl(BRect(10, 10, 290, 30), "field", "Text :", "Glyphwise \xC3\xA9t\xC3\xA9", nullptr);
    window->AddChild(field);
    window->Show();
    Settle();

    Read element(field->Accessible());
    EXPECT_STREQ(element->Text(), "Glyphwise \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(element->CaretOffset(), field->TextView()->TextLength());
    EXPECT_TRUE(element->Select(0, 9));
    int32 start = -1, end = -1;
    element->GetSelection(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 9);
    // Removes the first word and the space after it, so that the next insertion goes before the
    // accented word. The results are read from the field and not from the element, which shows
    // that the edits reached the control.
    EXPECT_TRUE(element->DeleteText(0, 10));
    EXPECT_TRUE(element->InsertText("Sample ", 0));
    EXPECT_STREQ(field->Text(), "Sample \xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(element->SetText("48"));
    EXPECT_STREQ(field->Text(), "48");
    // Offsets past the end keep to the text.
    EXPECT_TRUE(element->InsertText("!", 1000));
    EXPECT_STREQ(field->Text(), "48!");

    // A read-only text view refuses edits.
    field->TextView()->MakeEditable(false);
    EXPECT_FALSE(element->SetText("lost"));
    EXPECT_STREQ(field->Text(), "48!");
}

TEST_F(AccessibleTest, MenusAreATreeOfItemsWithMarksShortcutsAndActions)
{
    MessageLogWindow* window = OpenLog();
    auto* bar = new BMenuBar(BRect(0, 0, 399, 20), "bar");
    auto* option = new BMenu("Option");
    auto* lines = new BMenuItem("Enable Lines", new BMessage(kPressed));
    // The mark makes this a check item; Quit was given none and is expected as a plain menu item.
    lines->SetMarked(true);
    option->AddItem(lines);
    option->AddSeparatorItem();
    option->AddItem(new BMenuItem("Quit", new BMessage(kPressed), 'Q'));
    bar->AddItem(option);
    window->AddChild(bar);
    window->Show();
    Settle();

    // The menu is not opened in this test, so its items have to be readable while it is closed.
    Read menuBar(bar->Accessible());
    EXPECT_EQ(menuBar->Role(), B_ACCESSIBLE_MENU_BAR);
    ASSERT_EQ(menuBar->CountChildren(), 1);
    BAccessible* menu = menuBar->ChildAt(0);
    EXPECT_EQ(menu->Role(), B_ACCESSIBLE_MENU);
    EXPECT_STREQ(menu->Name(), "Option");
    EXPECT_EQ(menu->Parent(), bar->Accessible());
    ASSERT_EQ(menu->CountChildren(), 3);

    struct Case {
        int32 index;
        accessible_role role;
        const char* name;
        bool checked;
        const char* keys;
        int32 actions;
    } cases[] = {
        {0, B_ACCESSIBLE_CHECK_MENU_ITEM, "Enable Lines", true, "", 1},
        {1, B_ACCESSIBLE_SEPARATOR, "", false, "", 0},
        {2, B_ACCESSIBLE_MENU_ITEM, "Quit", false, "<Control>Q", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BAccessible* item = menu->ChildAt(c.index);
        EXPECT_EQ(item->Role(), c.role);
        EXPECT_STREQ(item->Name(), c.name);
        EXPECT_EQ((item->States() & B_ACCESSIBLE_CHECKED) != 0, c.checked);
        EXPECT_EQ(item->CountActions(), c.actions);
        // Asked of the separator too, which has no action. The answer must be an empty string and
        // not null, since EXPECT_STREQ tells the two apart.
        EXPECT_STREQ(item->ActionKeys(0), c.keys);
        EXPECT_EQ(item->IndexInParent(), c.index);
        EXPECT_EQ(item->Parent(), menu);
    }
    // A mark taken away leaves it a check item, unchecked.
    lines->SetMarked(false);
    EXPECT_EQ(menu->ChildAt(0)->Role(), B_ACCESSIBLE_CHECK_MENU_ITEM);
    EXPECT_EQ(menu->ChildAt(0)->States() & B_ACCESSIBLE_CHECKED, 0u);
    EXPECT_TRUE(menu->ChildAt(0)->DoAction(0));
    EXPECT_FALSE(menu->ChildAt(1)->DoAction(0));
    window->Unlock();   // Read holds it; the message goes out to the window's thread
    EXPECT_TRUE(Eventually([&] { return window->Take().size() == 1; }));
    // Taken again because menuBar is still in scope, and its destructor unlocks once more.
    window->Lock();
}

TEST_F(AccessibleTest, AMenuFieldIsAComboBoxOfItsChoices)
{
    PlainWindow* window = Open("field", 300, 100);
    auto* choices = new BPopUpMenu("formats");
    choices->AddItem(new BMenuItem("auto", nullptr));
    choices->AddItem(new BMenuItem("image/png", nullptr));
    choices->ItemAt(1)->SetMarked(true);
    auto* field = new BMenuField(BRect(10, 10, 290, 30), "output_format_menu", "DnD format :", choices);
    window->AddChild(field);
    window->Show();
    Settle();

    Read combo(field->Accessible());
    EXPECT_EQ(combo->Role(), B_ACCESSIBLE_COMBO_BOX);
    EXPECT_STREQ(combo->Name(), "DnD format :");
    // The current choice is told as the description, which leaves the name to the field's label.
    EXPECT_STREQ(combo->Description(), "image/png");
    EXPECT_NE(combo->States() & B_ACCESSIBLE_HAS_POPUP, 0u);
    ASSERT_EQ(combo->CountChildren(), 1);
    BAccessible* menu = combo->ChildAt(0);
    EXPECT_EQ(menu->Role(), B_ACCESSIBLE_MENU);
    EXPECT_EQ(menu->Parent(), field->Accessible());
    ASSERT_EQ(menu->CountChildren(), 2);
    EXPECT_STREQ(menu->ChildAt(0)->Name(), "auto");
    EXPECT_EQ(menu->ChildAt(1)->States() & B_ACCESSIBLE_CHECKED, uint32(B_ACCESSIBLE_CHECKED));
    // Choosing "auto" marks it, as the menu does, and the field shows it.
    EXPECT_TRUE(menu->ChildAt(0)->DoAction(0));
    // Read straight after the action and under the same lock, so the field must have followed the
    // choice at once and not through a later message.
    EXPECT_STREQ(combo->Description(), "auto");
}

TEST_F(AccessibleTest, AnAlertIsNamedByItsTitleAndTellsItsText)
{
    auto* alert = new BAlert("About This Font", "< Font Information >\n\nname", "OK");
    alert->Go(nullptr);
    BAccessible* root = nullptr;
    BAccessible* element = nullptr;
    // Go(nullptr) returns without waiting for the alert, so the search repeats until the window
    // turns up. Each round asks for the application's element afresh and locks it before the
    // windows under it.
    ASSERT_TRUE(Eventually([&] {
        root = kit::interface::ApplicationElement();
        Read app(root);
        for (int32 i = 0; i < app->CountChildren(); i++) {
            BAccessible* window = app->ChildAt(i);
            Read read(window);
            if (window->Role() == B_ACCESSIBLE_ALERT && std::string(window->Name()) == "About This Font") {
                element = window;
                // Taken while the window's lock is held, so the element cannot go before the test
                // has a reference of its own. That reference keeps it usable once the alert is
                // gone.
                element->AcquireReference();
                return true;
            }
        }
        return false;
    }));
    {
        Read read(element);
        EXPECT_STREQ(element->Description(), "< Font Information >\n\nname");
        EXPECT_TRUE(HoldsText(element, B_ACCESSIBLE_TEXT, "< Font Information >\n\nname")) << "the alert's text view";
    }
    // The alert goes when its button is pressed; its element stays, defunct.
    alert->PostMessage(B_QUIT_REQUESTED);
    // The alert deletes itself when it quits, so from here on the test goes through the element
    // and leaves the alert pointer alone.
    EXPECT_TRUE(Eventually([&] { return element->IsDefunct(); }));
    // The lock may be granted or refused once the window has gone. The states are checked, and the
    // lock given back, only if it was granted.
    if (element->Lock(kWait) == B_OK) {
        EXPECT_EQ(element->States(), uint32(B_ACCESSIBLE_DEFUNCT));
        element->Unlock();
    }
    element->ReleaseReference();
}

TEST_F(AccessibleTest, AReaderWaitsForABusyWindowOnlyUntilItsDeadline)
{
    PlainWindow* window = Open("busy", 200, 100);
    auto* button = new BButton(BRect(10, 10, 80, 30), "b", "B", nullptr);
    window->AddChild(button);
    window->Show();
    Settle();
    BAccessible* element = button->Accessible();   // the test thread took no lock: Show() gave it up
    ASSERT_TRUE(window->Lock());
    std::atomic<status_t> status{B_OK};
    // Waits 50 ms. It has to be another thread: the thread that owns a window's lock can take it
    // again, so asking from here would succeed at once.
    std::thread reader([&] { status = element->Lock(50000); });
    // Joined while the window is still locked, so the reader can come back only by its deadline.
    reader.join();
    EXPECT_EQ(status.load(), B_TIMED_OUT);
    window->Unlock();
    // The attempt that timed out must leave nothing behind that blocks a later one.
    ASSERT_EQ(element->Lock(kWait), B_OK);
    element->Unlock();
}

TEST_F(AccessibleTest, AViewsElementOutlivesItAsDefunct)
{
    PlainWindow* window = Open("gone", 200, 100);
    auto* label = new BStringView(BRect(10, 10, 80, 30), "l", "Label");
    window->AddChild(label);
    window->Show();
    Settle();
    ASSERT_TRUE(window->Lock());
    BAccessible* element = label->Accessible();
    // Keeps the element alive for the checks after the view is deleted, and is matched by the
    // release at the end.
    element->AcquireReference();
    window->RemoveChild(label);
    // RemoveChild hands the view back to its caller, so it is deleted here. The element has to be
    // defunct as soon as this returns, with no waiting.
    delete label;
    EXPECT_TRUE(element->IsDefunct());
    // An exact comparison: states such as enabled or visible must be gone, with the defunct bit
    // alone left.
    EXPECT_EQ(element->States(), uint32(B_ACCESSIBLE_DEFUNCT));
    EXPECT_STREQ(element->Name(), "");
    window->Unlock();
    element->ReleaseReference();
}

} // namespace
