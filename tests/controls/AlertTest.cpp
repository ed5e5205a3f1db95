// BAlert on the headless screen: layout, the synchronous Go() and how it is answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <Alert.h>
#include <AppDefs.h>
#include <Button.h>
#include <InterfaceDefs.h>
#include <OS.h>
#include <TextView.h>
#include <View.h>

#include "ControlsTestUtil.h"

using namespace controls_test;

namespace {

class AlertTest : public HeadlessTest {
protected:
    // Runs Go() on a thread of its own, as an application thread would.
    void GoInBackground(BAlert* alert)
    {
        std::promise<int32> answer;
        fAnswer = answer.get_future();
        fThread = std::thread([alert, answer = std::move(answer)]() mutable { answer.set_value(alert->Go()); });
    }
    // Waits for the panel to be on screen (true) or gone (false).
    bool WaitForWindow(const char* title, bool present)
    {
        for (int i = 0; i < 500; i++) {
            Settle();
            bool there = present ? IsShown(title) : headless::FindWindow(title) != kit::display::kNoWindow;
            if (there == present)
                return true;
            snooze(10000);
        }
        return false;
    }
    int32 Join()
    {
        // Go() must return once the panel is gone; the deadline only turns a hang into a failure.
        if (fAnswer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "Go() did not return";
            fThread.detach();
            return -100;
        }
        fThread.join();
        return fAnswer.get();
    }

    std::thread fThread;
    std::future<int32> fAnswer;
};

TEST_F(AlertTest, KeysAnswerThePanel)
{
    struct Case {
        const char* name;
        const char* buttons[3];
        const char* key;
        int32 expected;
    } cases[] = {
        {"enter, one button", {"OK", nullptr, nullptr}, "\n", 0},
        {"enter presses the last", {"Cancel", "Maybe", "OK"}, "\n", 2},
        {"escape closes a one-button panel", {"OK", nullptr, nullptr}, "\x1b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* alert = new BAlert("Question", "Go on?", c.buttons[0], c.buttons[1], c.buttons[2]);
        GoInBackground(alert);
        ASSERT_TRUE(WaitForWindow("Question", true));
        headless::TypeKey(c.key);
        EXPECT_EQ(Join(), c.expected);
        EXPECT_TRUE(WaitForWindow("Question", false));
    }
}

TEST_F(AlertTest, ShortcutAndClickAnswerWithTheirButton)
{
    auto* alert = new BAlert("Choice", "Which one?", "Cancel", "Save");
    alert->SetShortcut(0, B_ESCAPE);
    GoInBackground(alert);
    ASSERT_TRUE(WaitForWindow("Choice", true));
    headless::TypeKey("\x1b");
    EXPECT_EQ(Join(), 0);

    alert = new BAlert("Choice", "Which one?", "Cancel", "Save");
    ASSERT_TRUE(alert->Lock());
    BRect button = alert->ButtonAt(0)->Frame();
    alert->Unlock();
    GoInBackground(alert);
    ASSERT_TRUE(WaitForWindow("Choice", true));
    ASSERT_TRUE(alert->Lock());
    BPoint centre = alert->ConvertToScreen(
        BPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
    alert->Unlock();
    headless::Click(int32(centre.x), int32(centre.y));
    EXPECT_EQ(Join(), 0);
}

TEST_F(AlertTest, QuitRequestAnswersMinusOne)
{
    auto* alert = new BAlert("Quit me", "Going away", "OK");
    GoInBackground(alert);
    ASSERT_TRUE(WaitForWindow("Quit me", true));
    alert->PostMessage(B_QUIT_REQUESTED);
    EXPECT_EQ(Join(), -1);
}

TEST_F(AlertTest, LaysOutIconTextAndButtonsInsideThePanel)
{
    auto* alert = new BAlert("Layout", "A first line\nand a second, longer line of text", "Cancel",
        "OK", nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    ASSERT_TRUE(alert->Lock());
    BRect bounds = alert->Bounds();
    BTextView* text = alert->TextView();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Text(), "A first line\nand a second, longer line of text");
    EXPECT_EQ(text->CountLines(), 2);
    BRect textFrame = text->Frame();
    BRect cancel = alert->ButtonAt(0)->Frame();
    BRect ok = alert->ButtonAt(1)->Frame();
    EXPECT_EQ(alert->ButtonAt(2), nullptr);
    EXPECT_TRUE(bounds.Contains(textFrame));
    EXPECT_GE(textFrame.left, 44);               // right of the icon
    EXPECT_LT(cancel.right, ok.left);            // left to right
    EXPECT_EQ(bounds.right - ok.right, 12);      // the default button at the right margin
    EXPECT_GT(cancel.top, textFrame.bottom);
    EXPECT_GE(ok.Width() + 1, 75);
    EXPECT_TRUE(alert->ButtonAt(1)->IsDefault());
    EXPECT_FALSE(alert->ButtonAt(0)->IsDefault());
    alert->Quit();
}

TEST_F(AlertTest, ShowsTheInfoIconAndTheText)
{
    auto* alert = new BAlert("Look", "Hello", "OK");
    GoInBackground(alert);
    ASSERT_TRUE(WaitForWindow("Look", true));
    kit::display::WindowId id = headless::FindWindow("Look");
    kit::display::IntRect frame{};
    for (const auto& info : headless::Windows()) {
        if (info.id == id)
            frame = info.frame;
    }
    // The centre of the disc is the icon colour, its "i" white; the panel grey around.
    uint32 disc = headless::ReadPixel(frame.x + 16, frame.y + 36);
    uint32 stem = headless::ReadPixel(frame.x + 27, frame.y + 30);
    uint32 panel = headless::ReadPixel(frame.x + 2, frame.y + 2);
    EXPECT_EQ(disc, 0xff306edcu);
    EXPECT_EQ(stem, 0xffffffffu);
    EXPECT_EQ(panel, 0xffd8d8d8u);
    headless::TypeKey("\n");
    EXPECT_EQ(Join(), 0);
}

// Pressed, it outlines a corner at once (drawing outside Draw), marks another part for its
// next Draw and asks a question on the window's thread, as a row with its menu does.
class AskingView : public BView {
public:
    AskingView() : BView(BRect(0, 0, 199, 149), "asking", B_FOLLOW_ALL, B_WILL_DRAW) { SetViewColor(255, 0, 0); }
    void Draw(BRect) override
    {
        if (marked) {
            SetHighColor(0, 255, 0);
            FillRect(BRect(20, 0, 29, 9));
        }
    }
    void MouseDown(BPoint) override
    {
        SetHighColor(0, 0, 255);
        FillRect(BRect(0, 0, 9, 9));
        marked = true;
        Invalidate(BRect(20, 0, 29, 9));
        answer = (new BAlert("Asked", "From a window?", "No", "Yes"))->Go();
    }
    bool marked = false;
    std::atomic<int32> answer{-100};
};

// The asking window waits without a busy loop: the probe finds it asleep on its queue, and
// what it drew and invalidated before asking is on the screen while the alert is up.
TEST_F(AlertTest, AWindowThatAsksKeepsItsDrawingOnScreenWhileItWaits)
{
    PlainWindow* window = Open("asker", 200, 150);
    auto* view = new AskingView;
    window->AddChild(view);
    window->Show();
    Settle();
    headless::MouseDown(150, 150);
    ASSERT_TRUE(WaitForWindow("Asked", true));
    EXPECT_EQ(headless::ReadPixel(105, 105), 0xff0000ffu);   // drawn in MouseDown
    EXPECT_EQ(headless::ReadPixel(125, 105), 0xff00ff00u);   // drawn by the pass before the wait
    EXPECT_EQ(headless::ReadPixel(145, 105), 0xffff0000u);
    EXPECT_EQ(view->answer.load(), -100);

    headless::TypeKey("\n");
    ASSERT_TRUE(WaitForWindow("Asked", false));
    headless::MouseUp(150, 150);
    Settle();
    EXPECT_EQ(view->answer.load(), 1);
}

} // namespace
