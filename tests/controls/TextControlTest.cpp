// BTextControl on the headless screen: the field's editing keys and mouse selection, when the
// control's messages go out, the clipboard and the primary selection through another program,
// undo, the caret spot for the input method, and the look of two fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include "ControlsTestUtil.h"

namespace {

using namespace controls_test;
using kit::display::SelectionKind;

constexpr uint32 kTextMessage = 'gwTC';
constexpr uint32 kSizeMessage = 'gwS2';
constexpr uint32 kModified = 'mod!';

// Keeps what the controls send; they target the window by default.
class FieldWindow : public BWindow {
public:
    FieldWindow() : BWindow(BRect(100, 100, 419, 179), "fields", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kTextMessage || message->what == kSizeMessage || message->what == kModified) {
            sent.push_back(*message);
            return;
        }
        BWindow::MessageReceived(message);
    }
    int32 Count(uint32 what) const
    {
        int32 n = 0;
        for (const BMessage& m : sent)
            n += m.what == what ? 1 : 0;
        return n;
    }
    std::vector<BMessage> sent;   // window locked
};

struct FieldState {
    std::string text;
    int32 start, end;
};

class TextControlTest : public HeadlessTest {
protected:
    // The main window's two fields, on a panel: (10, 10, 310, 30) and (10, 34, 90, 54) with
    // divider 40, the window's content at (100, 100) on the screen.
    void Build()
    {
        fWindow = new FieldWindow;
        fWindows.push_back(fWindow);
        BView* panel = new BView(BRect(0, 0, 319, 79), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
        panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        fText = new BTextControl(BRect(10, 10, 310, 30), "textcontrol1", "Text :", "Glyphwise For BeOS!",
            new BMessage(kTextMessage));
        fText->SetDivider(40);
        fText->SetModificationMessage(new BMessage(kModified));
        fSize = new BTextControl(BRect(10, 34, 90, 54), "textcontrol2", "Size :", "48", new BMessage(kSizeMessage));
        fSize->SetDivider(40);
        panel->AddChild(fText);
        panel->AddChild(fSize);
        fWindow->AddChild(panel);
        fWindow->Show();
        Settle();
    }

    FieldState State(BTextControl* control)
    {
        fWindow->Lock();
        FieldState state{control->Text(), 0, 0};
        control->TextView()->GetSelection(&state.start, &state.end);
        fWindow->Unlock();
        return state;
    }

    void Run(void (*action)(BTextControl*), BTextControl* control)
    {
        fWindow->Lock();
        action(control);
        fWindow->Unlock();
        Settle();
    }

    void Post(uint32 what, BTextControl* control)
    {
        fWindow->PostMessage(what, control->TextView());
        Settle();
    }

    // Where the boundary before byte offset lies on the screen, half way down the line
    // (the text not scrolled).
    BPoint ScreenPoint(BTextControl* control, int32 offset)
    {
        fWindow->Lock();
        BTextView* field = control->TextView();
        std::string before(field->Text(), size_t(offset));
        BRect rect = field->TextRect();
        BPoint point(rect.left + field->StringWidth(before.c_str()), (rect.top + rect.bottom) / 2);
        point = field->ConvertToScreen(point);
        fWindow->Unlock();
        return point;
    }

    // Presses at fake times far apart, so that only the clicks asked for count as repeated.
    void Press(BPoint at, uint32 button = kit::display::kPrimaryButton, int32 clicks = 1)
    {
        for (int32 i = 0; i < clicks; i++) {
            fClock += i == 0 ? 10000000 : 100000;
            headless::MouseDown(int32(at.x), int32(at.y), button, fClock);
            Settle();
            headless::MouseUp(int32(at.x), int32(at.y), button, fClock + 1);
            Settle();
        }
    }

    void Key(const std::string& bytes, uint32 modifiers = 0)
    {
        headless::TypeKey(bytes, modifiers);
        Settle();
    }

    headless::WindowInfo Info()
    {
        for (const headless::WindowInfo& info : headless::Windows()) {
            if (info.title == "fields")
                return info;
        }
        ADD_FAILURE() << "no window";
        return {};
    }

    FieldWindow* fWindow = nullptr;
    BTextControl* fText = nullptr;
    BTextControl* fSize = nullptr;
    bigtime_t fClock = 1000000000;
};

const std::string kLeft(1, B_LEFT_ARROW), kRight(1, B_RIGHT_ARROW), kHome(1, B_HOME), kEnd(1, B_END),
    kBackspace(1, B_BACKSPACE), kDelete(1, B_DELETE), kEnter(1, B_ENTER), kTab(1, B_TAB);

TEST_F(TextControlTest, KeysEditTheLineAndItsSelection)
{
    Build();
    fWindow->Lock();
    fText->SetText("ab日本");   // 日 is bytes 2..5, 本 5..8
    fText->MakeFocus(true);
    fWindow->Unlock();
    Settle();
    FieldState focused = State(fText);
    EXPECT_EQ(focused.start, 0);
    EXPECT_EQ(focused.end, 8) << "focusing the control selects all";

    struct Step {
        std::string key;
        uint32 modifiers;
        const char* text;
        int32 start, end;
    } steps[] = {
        {kLeft, 0, "ab日本", 0, 0},            // a selection collapses to its start
        {kRight, B_SHIFT_KEY, "ab日本", 0, 1},
        {kRight, B_SHIFT_KEY, "ab日本", 0, 2},
        {"x", 0, "x日本", 1, 1},                // typing replaces the selection
        {kEnd, 0, "x日本", 7, 7},
        {kLeft, B_SHIFT_KEY, "x日本", 4, 7},   // a whole three-byte character
        {kBackspace, 0, "x日", 4, 4},
        {kLeft, 0, "x日", 1, 1},
        {kHome, 0, "x日", 0, 0},
        {kDelete, 0, "日", 0, 0},
        {kEnd, B_SHIFT_KEY, "日", 0, 3},
        {kDelete, 0, "", 0, 0},
        {kBackspace, 0, "", 0, 0},              // nothing to take
        {"é", 0, "é", 2, 2},
        {kLeft, 0, "é", 0, 0},
        {kRight, 0, "é", 2, 2},
        {kRight, 0, "é", 2, 2},                 // already at the end
        {std::string(1, B_ESCAPE), 0, "é", 2, 2},
    };
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        FieldState state = State(fText);
        EXPECT_EQ(state.text, step.text) << "key " << int(uint8(step.key[0]));
        EXPECT_EQ(state.start, step.start) << "key " << int(uint8(step.key[0]));
        EXPECT_EQ(state.end, step.end) << "key " << int(uint8(step.key[0]));
    }
}

TEST_F(TextControlTest, MouseSelectsCharactersWordsAndAll)
{
    Build();
    fWindow->Lock();
    fText->SetText("one two three");
    fWindow->Unlock();

    Press(ScreenPoint(fText, 5));   // inside "two"
    FieldState state = State(fText);
    EXPECT_EQ(state.start, 5);
    EXPECT_EQ(state.end, 5) << "a click places the caret";

    Press(ScreenPoint(fText, 5), kit::display::kPrimaryButton, 2);
    state = State(fText);
    EXPECT_EQ(state.start, 4);
    EXPECT_EQ(state.end, 7) << "a double click takes the word";

    Press(ScreenPoint(fText, 5), kit::display::kPrimaryButton, 3);
    state = State(fText);
    EXPECT_EQ(state.start, 0);
    EXPECT_EQ(state.end, 13) << "a triple click takes the line";

    // A drag from inside "one" to inside "three"; the selection becomes the primary one.
    BPoint from = ScreenPoint(fText, 1), to = ScreenPoint(fText, 10);
    fClock += 10000000;
    headless::MouseDown(int32(from.x), int32(from.y), kit::display::kPrimaryButton, fClock);
    Settle();
    headless::MoveMouse(int32(to.x), int32(to.y));
    Settle();
    headless::MouseUp(int32(to.x), int32(to.y), kit::display::kPrimaryButton, fClock + 1);
    Settle();
    state = State(fText);
    EXPECT_EQ(state.start, 1);
    EXPECT_EQ(state.end, 10);
    std::string primary;
    ASSERT_TRUE(headless::PeerPaste(&primary, SelectionKind::Primary));
    EXPECT_EQ(primary, "ne two th");

    // Shift and a click move the selection's far end.
    headless::SetModifiers(B_SHIFT_KEY);
    Press(ScreenPoint(fText, 12));
    headless::SetModifiers(0);
    state = State(fText);
    EXPECT_EQ(state.start, 1);
    EXPECT_EQ(state.end, 12);
}

TEST_F(TextControlTest, MessageGoesOutOnEnterAndOnLeavingAfterAChange)
{
    Build();
    Press(ScreenPoint(fText, 0));
    fWindow->Lock();
    EXPECT_TRUE(fText->TextView()->IsFocus());
    EXPECT_FALSE(fText->IsFocus()) << "the field has the focus, never the control";
    fWindow->Unlock();

    Key("!");
    Key("?");
    fWindow->Lock();
    ASSERT_EQ(fWindow->Count(kModified), 1) << "the modification message comes on the first change only";
    EXPECT_EQ(fWindow->Count(kTextMessage), 0);
    fWindow->Unlock();

    Key(kEnter);
    fWindow->Lock();
    ASSERT_EQ(fWindow->Count(kTextMessage), 1);
    const BMessage& invoked = fWindow->sent.back();
    const void* source = nullptr;
    int64 when = 0;
    EXPECT_EQ(invoked.FindPointer("source", const_cast<void**>(&source)), B_OK);
    EXPECT_EQ(source, static_cast<const void*>(fText));
    EXPECT_EQ(invoked.FindInt64("when", &when), B_OK);
    EXPECT_GT(when, 0);
    EXPECT_TRUE(fText->TextView()->IsFocus()) << "Enter keeps the focus";
    EXPECT_STREQ(fText->Text(), "!?Glyphwise For BeOS!") << "Enter types nothing";
    fWindow->Unlock();
    FieldState state = State(fText);
    EXPECT_EQ(state.start, 0);
    EXPECT_EQ(state.end, int32(state.text.size())) << "Enter selects all";

    // Enter again, unchanged: it still sends. Tab then leaves without a change: nothing.
    Key(kEnter);
    Key(kTab);
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 2);
    EXPECT_TRUE(fSize->TextView()->IsFocus());
    fWindow->Unlock();
    state = State(fSize);
    EXPECT_EQ(state.start, 0);
    EXPECT_EQ(state.end, 2) << "tabbing in selects all";

    // A change, then Tab (the only other navigable view is the first field): the size field sends.
    Key("7");
    Key(kTab);
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kSizeMessage), 1);
    EXPECT_TRUE(fText->TextView()->IsFocus());
    fWindow->Unlock();

    // A change, then a click on the other control's label: the first field sends once more,
    // and the modification message came again after Enter.
    Key("x");
    Press(BPoint(100 + 12, 100 + 44));
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 3);
    EXPECT_EQ(fWindow->Count(kModified), 2);
    EXPECT_TRUE(fSize->TextView()->IsFocus()) << "a click on the label focuses the field";
    fWindow->Unlock();

    // In and out without a change sends nothing.
    Press(ScreenPoint(fText, 2));
    Press(ScreenPoint(fSize, 0));
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 3);
    EXPECT_EQ(fWindow->Count(kSizeMessage), 1);
    fWindow->Unlock();
}

TEST_F(TextControlTest, ClipboardBothWaysAndUndo)
{
    Build();
    Press(ScreenPoint(fText, 0));
    fWindow->Lock();
    fText->TextView()->Select(0, 9);   // "Glyphwise"
    fWindow->Unlock();
    Post(B_COPY, fText);
    std::string pasted;
    ASSERT_TRUE(headless::PeerPaste(&pasted));
    EXPECT_EQ(pasted, "Glyphwise");

    Post(B_CUT, fText);
    EXPECT_EQ(State(fText).text, " For BeOS!");
    ASSERT_TRUE(headless::PeerPaste(&pasted));
    EXPECT_EQ(pasted, "Glyphwise");

    // Another program's text, line ends of every kind and all, replaces the selection on one line.
    headless::PeerCopy("日本語\r\nテ\rキスト");
    fWindow->Lock();
    fText->TextView()->Select(0, 4);   // " For"
    fWindow->Unlock();
    Post(B_PASTE, fText);
    FieldState state = State(fText);
    EXPECT_EQ(state.text, "日本語テキスト BeOS!");
    EXPECT_EQ(state.start, 21);
    EXPECT_EQ(state.end, 21);

    // Undo takes the paste back, a second undo puts it back again.
    Post(B_UNDO, fText);
    EXPECT_EQ(State(fText).text, " For BeOS!");
    Post(B_UNDO, fText);
    EXPECT_EQ(State(fText).text, "日本語テキスト BeOS!");

    // A run of typing is one edit; so is a run of erasing.
    Key("a");
    Key("b");
    Key("c");
    EXPECT_EQ(State(fText).text, "日本語テキストabc BeOS!");
    Post(B_UNDO, fText);
    EXPECT_EQ(State(fText).text, "日本語テキスト BeOS!");
    Key(kBackspace);
    Key(kBackspace);
    EXPECT_EQ(State(fText).text, "日本語テキ BeOS!");
    Post(B_UNDO, fText);
    EXPECT_EQ(State(fText).text, "日本語テキスト BeOS!");

    // Select all from the shortcut takes the primary selection as well.
    Post(B_SELECT_ALL, fText);
    state = State(fText);
    EXPECT_EQ(state.start, 0);
    EXPECT_EQ(state.end, int32(state.text.size()));
    ASSERT_TRUE(headless::PeerPaste(&pasted, SelectionKind::Primary));
    EXPECT_EQ(pasted, "日本語テキスト BeOS!");

    // The user's changes through the clipboard count as changes: leaving sends the message.
    Key(kTab);
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 1);
    fWindow->Unlock();
}

TEST_F(TextControlTest, MiddleButtonPastesThePrimarySelectionAtThePoint)
{
    Build();
    headless::PeerCopy("big ", SelectionKind::Primary);
    Press(ScreenPoint(fText, 10), kit::display::kTertiaryButton);   // before "For"
    FieldState state = State(fText);
    EXPECT_EQ(state.text, "Glyphwise big For BeOS!");
    EXPECT_EQ(state.start, 14);
    EXPECT_EQ(state.end, 14);
    fWindow->Lock();
    EXPECT_TRUE(fText->TextView()->IsFocus());
    fWindow->Unlock();

    // Nobody offering a primary selection: the click pastes nothing.
    headless::PeerClear(SelectionKind::Primary);
    Press(ScreenPoint(fSize, 1), kit::display::kTertiaryButton);
    EXPECT_EQ(State(fSize).text, "48");
}

// The field takes 64 KiB from the user: a paste keeps its start, cut at a character, and the
// rest is refused with a beep, as is typing once it is full. The program's own text is whole.
TEST_F(TextControlTest, FieldTakesBoundedTextAndBeepsForTheRest)
{
    Build();
    constexpr int32 kLimit = 64 * 1024;
    std::string offered;
    while (offered.size() < 100000)
        offered += "書体 Glyphwise ";   // three-byte characters across the limit
    headless::PeerCopy(offered);
    Press(ScreenPoint(fText, 0));
    Post(B_SELECT_ALL, fText);
    const int32 beeps = headless::Beeps();
    Post(B_PASTE, fText);
    std::string text = State(fText).text;
    EXPECT_LE(text.size(), size_t(kLimit));
    EXPECT_GT(text.size(), size_t(kLimit) - 4);
    EXPECT_TRUE(offered.compare(0, text.size(), text) == 0) << "not the start of the offered text";
    EXPECT_EQ(headless::Beeps(), beeps + 1);

    // Typing fills what is left; once full it is refused, and deleting makes room again.
    while (text.size() < size_t(kLimit)) {
        Key("x");
        text += "x";
    }
    EXPECT_TRUE(State(fText).text == text);
    Key("y");
    EXPECT_TRUE(State(fText).text == text);
    EXPECT_EQ(headless::Beeps(), beeps + 2);
    Key(kBackspace);
    Key("y");
    text.back() = 'y';
    EXPECT_TRUE(State(fText).text == text);

    const std::string program(100000, 'p');
    fWindow->Lock();
    fText->SetText(program.c_str());
    fWindow->Unlock();
    EXPECT_TRUE(State(fText).text == program);
}

// Another program that is slow to hand over its text holds up neither the window nor its keys;
// the text lands at the caret when it has come. Escape gives a paste up.
TEST_F(TextControlTest, APasteWaitsWithoutHoldingTheWindow)
{
    Build();
    headless::PeerCopy("slow ");
    headless::PeerHoldReads();
    Press(ScreenPoint(fText, 0));   // the caret before "Glyphwise"
    Post(B_PASTE, fText);
    EXPECT_EQ(headless::PeerHeldReads(), 1u);
    Key("a");
    EXPECT_EQ(State(fText).text, "aGlyphwise For BeOS!") << "the window took no key while the paste waited";
    Post(B_PASTE, fText);   // pressed again: the paste under way goes on alone
    EXPECT_EQ(headless::PeerHeldReads(), 1u);
    headless::PeerHoldReads(false);
    Settle();
    FieldState state = State(fText);
    EXPECT_EQ(state.text, "aslow Glyphwise For BeOS!");
    EXPECT_EQ(state.start, 6);

    headless::PeerHoldReads();
    Post(B_PASTE, fText);
    fWindow->Lock();
    EXPECT_TRUE(fText->TextView()->IsPasting());
    fWindow->Unlock();
    Key(std::string(1, B_ESCAPE));
    EXPECT_EQ(headless::PeerHeldReads(), 0u) << "Escape left the read under way";
    fWindow->Lock();
    EXPECT_FALSE(fText->TextView()->IsPasting());
    fWindow->Unlock();
    headless::PeerHoldReads(false);
    Settle();
    EXPECT_EQ(State(fText).text, "aslow Glyphwise For BeOS!");
}

// Ctrl+V then Enter, faster than the other program answers: Enter applies the text with the
// paste in it. Given up with Escape, the paste and its Enter both go.
TEST_F(TextControlTest, EnterAfterAPasteWaitsForItsText)
{
    Build();
    headless::PeerCopy("Pasted");
    Press(ScreenPoint(fText, 0));
    Post(B_SELECT_ALL, fText);
    headless::PeerHoldReads();
    Post(B_PASTE, fText);
    Key(std::string(1, B_ENTER));
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 0) << "Enter went before the paste";
    fWindow->Unlock();
    headless::PeerHoldReads(false);
    Settle();
    EXPECT_EQ(State(fText).text, "Pasted");
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 1);
    fWindow->Unlock();

    headless::PeerHoldReads();
    Post(B_PASTE, fText);
    Key(std::string(1, B_ENTER));
    Key(std::string(1, B_ESCAPE));
    headless::PeerHoldReads(false);
    Settle();
    fWindow->Lock();
    EXPECT_EQ(fWindow->Count(kTextMessage), 1) << "the Enter of a paste given up went out";
    fWindow->Unlock();
}

TEST_F(TextControlTest, LongTextScrollsToKeepTheCaretInTheField)
{
    Build();
    fWindow->Lock();
    fSize->MakeFocus(true);
    const BRect field = fSize->TextView()->ConvertToScreen(fSize->TextView()->Bounds());
    const BRect window = fWindow->Frame();
    fWindow->Unlock();
    Key(kEnd);
    for (char c : std::string("1234567890123456"))
        Key(std::string(1, c));
    EXPECT_EQ(State(fSize).text, "481234567890123456");

    // The caret spot the input method hears stays inside the field at both ends.
    const auto caretOnScreen = [&] { return Info().caretX + int32(window.left); };
    EXPECT_GE(caretOnScreen(), int32(field.left));
    EXPECT_LE(caretOnScreen(), int32(field.right));
    EXPECT_GT(caretOnScreen(), int32(field.left) + int32(field.Width()) / 2);
    Key(kHome);
    EXPECT_GE(caretOnScreen(), int32(field.left));
    EXPECT_LT(caretOnScreen(), int32(field.left) + 4);
    EXPECT_TRUE(Info().takesText);

    // A click lands on the character shown under it, also when scrolled.
    Key(kEnd);
    Press(BPoint(field.right - 1, (field.top + field.bottom) / 2));
    EXPECT_EQ(State(fSize).start, 18);
}

TEST_F(TextControlTest, FieldIsTheNavigableViewAndDisabledFieldsAreLeftAlone)
{
    Build();
    fWindow->Lock();
    EXPECT_EQ(fText->Flags() & B_NAVIGABLE, 0u);
    EXPECT_NE(fText->TextView()->Flags() & B_NAVIGABLE, 0u);
    EXPECT_FLOAT_EQ(fText->Bounds().Height(), fText->PreferredHeight());
    fText->SetText("one\ntwo");
    EXPECT_STREQ(fText->Text(), "onetwo");
    fSize->SetEnabled(false);
    EXPECT_EQ(fSize->TextView()->Flags() & B_NAVIGABLE, 0u);
    fText->MakeFocus(true);
    fWindow->Unlock();
    Settle();

    // Tab finds no other field; a click and typing on the disabled one change nothing.
    Key(kTab);
    fWindow->Lock();
    EXPECT_TRUE(fText->TextView()->IsFocus());
    fWindow->Unlock();
    Press(ScreenPoint(fSize, 1));
    Key("9");
    EXPECT_EQ(State(fSize).text, "48");

    // The pointer is an I-beam over an enabled field only.
    BPoint over = ScreenPoint(fText, 2);
    headless::MoveMouse(int32(over.x), int32(over.y));
    Settle();
    EXPECT_EQ(headless::PointerShape(), kit::display::CursorKind::IBeam);
    over = ScreenPoint(fSize, 1);
    headless::MoveMouse(int32(over.x), int32(over.y));
    Settle();
    EXPECT_EQ(headless::PointerShape(), kit::display::CursorKind::Arrow);
}

} // namespace
