// BControl: label, value and what an invoked control sends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <Control.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

namespace {

class Catcher : public BLooper {
public:
    Catcher() : BLooper("catcher") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'ctl!') {
            std::lock_guard<std::mutex> lock(fLock);
            got = std::make_unique<BMessage>(*message);
            fArrived.notify_all();
        }
    }
    // The deadline only turns a lost message into a failure.
    bool WaitForMessage()
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fArrived.wait_for(lock, std::chrono::seconds(30), [this] { return got != nullptr; });
    }
    std::unique_ptr<BMessage> got;

private:
    std::mutex fLock;
    std::condition_variable fArrived;
};

TEST(Control, LabelValueAndInvoke)
{
    BControl control(BRect(0, 0, 49, 19), "control", "Label", new BMessage('ctl!'), B_FOLLOW_NONE,
        B_WILL_DRAW | B_NAVIGABLE);
    EXPECT_STREQ(control.Label(), "Label");
    EXPECT_EQ(control.Value(), B_CONTROL_OFF);
    EXPECT_TRUE(control.IsEnabled());
    control.SetLabel(nullptr);
    EXPECT_EQ(control.Label(), nullptr);
    control.SetValue(7);
    EXPECT_EQ(control.Value(), 7);
    control.SetEnabled(false);
    EXPECT_EQ(control.Flags() & B_NAVIGABLE, 0u);

    auto* catcher = new Catcher;
    catcher->Run();
    control.SetTarget(catcher);
    EXPECT_EQ(control.Invoke(), B_OK);   // invoking does not ask whether the control is enabled
    ASSERT_TRUE(catcher->WaitForMessage());
    ASSERT_TRUE(catcher->Lock());
    int32 value = 0;
    int64 when = 0;
    const void* source = nullptr;
    EXPECT_EQ(catcher->got->FindInt32("be:value", &value), B_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(catcher->got->FindInt64("when", &when), B_OK);
    EXPECT_GT(when, 0);
    EXPECT_EQ(catcher->got->FindPointer("source", const_cast<void**>(&source)), B_OK);
    EXPECT_EQ(source, static_cast<const void*>(&control));
    catcher->Quit();

    BControl silent(BRect(0, 0, 9, 9), "silent", nullptr, nullptr, B_FOLLOW_NONE, 0);
    EXPECT_EQ(silent.Invoke(), B_BAD_VALUE);
}

} // namespace

#include <Button.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "ControlsTestUtil.h"

namespace {

using namespace controls_test;

// Counts the buttons' messages; they arrive on the window's thread.
class ButtonWindow : public BWindow {
public:
    ButtonWindow() : BWindow(BRect(100, 100, 399, 199), "buttons", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'btn!') {
            const void* source = nullptr;
            message->FindPointer("source", const_cast<void**>(&source));
            invoked.push_back(source);
            return;
        }
        BWindow::MessageReceived(message);
    }
    std::vector<const void*> invoked;   // window locked
};

class ButtonTest : public HeadlessTest {
protected:
    // Three 80 x 30 buttons at x 10, 110, 210 (screen 110, 210, 310), y 110..139; the middle
    // one disabled, so not navigable.
    void Build()
    {
        fWindow = new ButtonWindow;
        fWindows.push_back(fWindow);
        for (int32 i = 0; i < 3; i++) {
            fButtons[i] = new BButton(BRect(10 + 100 * i, 10, 89 + 100 * i, 39), "b", "Go", new BMessage('btn!'));
            fWindow->AddChild(fButtons[i]);
        }
        fButtons[1]->SetEnabled(false);
        fWindow->Show();
        Settle();
    }
    int32 Value(int32 i)
    {
        EXPECT_TRUE(fWindow->Lock());
        int32 value = fButtons[i]->Value();
        fWindow->Unlock();
        return value;
    }
    size_t Invoked()
    {
        EXPECT_TRUE(fWindow->Lock());
        size_t count = fWindow->invoked.size();
        fWindow->Unlock();
        return count;
    }
    BView* Focus()
    {
        EXPECT_TRUE(fWindow->Lock());
        BView* focus = fWindow->CurrentFocus();
        fWindow->Unlock();
        return focus;
    }

    ButtonWindow* fWindow = nullptr;
    BButton* fButtons[3] = {};
};

// The window's thread is free while the button is held (Settle needs it idle): the press is
// followed through the events the button keeps, not by waiting in MouseDown.
TEST_F(ButtonTest, APressIsTrackedUntilTheReleaseWithoutHoldingTheWindow)
{
    Build();
    struct Case {
        const char* name;
        int32 releaseX;   // the pointer goes out to x 260 first, then here
        size_t invokes;
    } cases[] = {
        {"back over the button", 140, 1},
        {"outside", 260, 0},
    };
    size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::MouseDown(150, 125);
        Settle();
        EXPECT_EQ(Value(0), B_CONTROL_ON);
        headless::MoveMouse(260, 125);
        Settle();
        EXPECT_EQ(Value(0), B_CONTROL_OFF);   // shown unpressed while the pointer is away
        headless::MoveMouse(c.releaseX, 125);
        headless::MouseUp(c.releaseX, 125);
        Settle();
        EXPECT_EQ(Value(0), B_CONTROL_OFF);
        total += c.invokes;
        EXPECT_EQ(Invoked(), total);
    }
    EXPECT_EQ(Focus(), fButtons[0]);   // the press gave it the focus
    headless::Click(250, 125);         // the disabled one does nothing
    Settle();
    EXPECT_EQ(Invoked(), total);
}

TEST_F(ButtonTest, TabMovesTheFocusThroughNavigableViewsWithAVisibleMark)
{
    Build();
    auto markPixel = [](int32 i) { return headless::ReadPixel(110 + 100 * i + 2, 125); };   // left side of the ring
    rgb_color nav = keyboard_navigation_color();
    uint32 navPixel = 0xff000000u | uint32(nav.red) << 16 | uint32(nav.green) << 8 | nav.blue;
    EXPECT_EQ(Focus(), nullptr);
    EXPECT_NE(markPixel(0), navPixel);

    struct Step {
        uint32 modifiers;
        int32 focus;   // the button that has it after the key
    } steps[] = {
        {0, 0},               // from nothing to the first
        {0, 2},               // the disabled one is skipped
        {0, 0},               // round again
        {B_SHIFT_KEY, 2},     // and backwards
        {B_SHIFT_KEY, 0},
    };
    for (const Step& step : steps) {
        headless::TypeKey("\t", step.modifiers);
        Settle();
        EXPECT_EQ(Focus(), fButtons[step.focus]) << step.modifiers;
        EXPECT_EQ(markPixel(step.focus), navPixel);
        EXPECT_NE(markPixel(2 - step.focus), navPixel);
    }
    headless::TypeKey(" ");   // space invokes the focused button
    Settle();
    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(fWindow->invoked.size(), 1u);
    EXPECT_EQ(fWindow->invoked[0], static_cast<const void*>(fButtons[0]));
    fWindow->Unlock();
}

} // namespace
