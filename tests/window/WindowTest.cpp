// Windows on the headless screen: the update pass, invalidation, resizing modes, input
// dispatch to views, scrolling and the close box.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "Eventually.h"
#include "app/private/LooperPrivate.h"
#include "display/headless/HeadlessControl.h"
#include "interface/private/WindowPrivate.h"

namespace headless = kit::display::headless;

namespace {

constexpr uint32 kRedPixel = 0xffff0000, kBluePixel = 0xff0000ff, kGreenPixel = 0xff00ff00;

// Records what the window asks of it; everything runs on the window thread with the lock held,
// the test reads under the window's lock.
class ProbeView : public BView {
public:
    ProbeView(BRect frame, const char* name, uint32 mode, uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS)
        : BView(frame, name, mode, flags)
    {
    }

    void Draw(BRect update) override
    {
        draws.push_back(update);
        if (mark.IsValid()) {
            SetHighColor(0, 0, 255);
            FillRect(mark);
        }
    }
    void MouseDown(BPoint where) override
    {
        int32 clicks = 0;
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        downs.push_back(where);
        lastClicks = clicks;
        BPoint now;
        GetMouse(&now, &buttonsInMouseDown, true);
        if (trackPointer)
            SetMouseEventMask(B_POINTER_EVENTS);
    }
    void MouseUp(BPoint where) override { ups.push_back(where); }
    bool trackPointer = false;
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override { transits.push_back(transit); }
    void KeyDown(const char* bytes, int32 length) override { keys.push_back(std::string(bytes, length)); }
    void MessageReceived(BMessage* message) override
    {
        float delta = 0;
        if (message->what == B_MOUSE_WHEEL_CHANGED && message->FindFloat("be:wheel_delta_y", &delta) == B_OK)
            wheel += delta;
    }
    void FrameMoved(BPoint where) override { moved.push_back(where); }
    void FrameResized(float width, float height) override { resized.push_back(BPoint(width, height)); }

    BRect mark;
    std::vector<BRect> draws;
    std::vector<BPoint> downs, ups, moved, resized;
    std::vector<uint32> transits;
    std::vector<std::string> keys;
    int32 lastClicks = 0;
    uint32 buttonsInMouseDown = 0;
    float wheel = 0;
};

class TestWindow : public BWindow {
public:
    TestWindow(BRect frame, const char* title, std::atomic<int>* quitAsked = nullptr, bool agree = true)
        : BWindow(frame, title, B_TITLED_WINDOW, 0), fQuitAsked(quitAsked), fAgree(agree)
    {
    }
    bool QuitRequested() override
    {
        if (fQuitAsked != nullptr)
            (*fQuitAsked)++;
        return fAgree;
    }
    void FrameResized(float width, float height) override { resizedTo = BPoint(width, height); }

    BPoint resizedTo;

private:
    std::atomic<int>* fQuitAsked;
    bool fAgree;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(headless::Start(), B_OK); }
    void TearDown() override
    {
        for (BWindow* window : fWindows) {
            if (window->Lock())
                window->Quit();
        }
        headless::Stop();
    }

    // A shown window at (100, 100) with a 200 x 150 content area.
    TestWindow* Open(const char* title = "window", BRect frame = BRect(100, 100, 299, 249))
    {
        auto* window = new TestWindow(frame, title);
        fWindows.push_back(window);
        return window;
    }

    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    std::vector<BWindow*> fWindows;
};

TEST_F(WindowTest, UpdateFillsViewColourThenDrawsWithTheUpdateRect)
{
    TestWindow* window = Open();
    auto* view = new ProbeView(BRect(0, 0, 199, 149), "probe", B_FOLLOW_ALL);
    view->SetViewColor(255, 0, 0);
    view->mark = BRect(10, 10, 29, 29);
    window->AddChild(view);
    window->Show();
    Settle();

    EXPECT_EQ(headless::ReadPixel(115, 115), kBluePixel);
    EXPECT_EQ(headless::ReadPixel(130, 130), kRedPixel);
    EXPECT_EQ(headless::ReadPixel(150, 150), kRedPixel);
    EXPECT_EQ(headless::ReadPixel(299, 249), kRedPixel);
    EXPECT_EQ(headless::ReadPixel(300, 250), headless::HeadlessBackend::kBackground);
    ASSERT_TRUE(window->Lock());
    ASSERT_EQ(view->draws.size(), 1u);
    EXPECT_EQ(view->draws[0], BRect(0, 0, 199, 149));

    // Invalidations coalesce into one pass that draws and presents only their area.
    view->draws.clear();
    view->mark = BRect();
    view->Invalidate(BRect(10, 10, 14, 14));
    view->Invalidate(BRect(12, 12, 19, 19));
    window->Unlock();
    Settle();
    ASSERT_TRUE(window->Lock());
    ASSERT_EQ(view->draws.size(), 1u);
    EXPECT_EQ(view->draws[0], BRect(10, 10, 19, 19));
    window->Unlock();
    EXPECT_EQ(headless::ReadPixel(115, 115), kRedPixel);
    EXPECT_EQ(headless::ReadPixel(125, 125), kBluePixel);   // outside the damage: not redrawn
}

TEST_F(WindowTest, ChildrenFollowTheirResizingModes)
{
    struct Case {
        const char* name;
        uint32 mode;
        BRect after;   // the frame (20, 20, 59, 39) once the window grows by 40 x 20
    } cases[] = {
        {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(20, 20, 59, 39)},
        {"right", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(60, 20, 99, 39)},
        {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(20, 20, 99, 39)},
        {"all sides", B_FOLLOW_ALL_SIDES, BRect(20, 20, 99, 59)},
        {"centre", B_FOLLOW_H_CENTER | B_FOLLOW_BOTTOM, BRect(40, 40, 79, 59)},
    };
    TestWindow* window = Open();
    std::vector<ProbeView*> views;
    for (const Case& c : cases) {
        views.push_back(new ProbeView(BRect(20, 20, 59, 39), c.name, c.mode));
        window->AddChild(views.back());
    }
    window->Show();
    Settle();
    headless::UserResizeWindow(headless::FindWindow("window"), 240, 170);
    Settle();

    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 239, 169));
    EXPECT_EQ(window->resizedTo, BPoint(239, 169));
    for (size_t i = 0; i < views.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(views[i]->Frame(), cases[i].after);
        bool moves = cases[i].after.LeftTop() != BPoint(20, 20);
        bool grows = cases[i].after.Width() != 39 || cases[i].after.Height() != 19;
        EXPECT_EQ(views[i]->moved.size(), moves ? 1u : 0u);
        ASSERT_EQ(views[i]->resized.size(), grows ? 1u : 0u);
        if (grows) {
            EXPECT_EQ(views[i]->resized[0], BPoint(cases[i].after.Width(), cases[i].after.Height()));
        }
    }
    window->Unlock();
}

TEST_F(WindowTest, MouseGoesToTheViewUnderThePointerAndKeysToTheFocus)
{
    TestWindow* window = Open();
    auto* left = new ProbeView(BRect(0, 0, 99, 149), "left", B_FOLLOW_NONE);
    auto* right = new ProbeView(BRect(100, 0, 199, 149), "right", B_FOLLOW_NONE);
    window->AddChild(left);
    window->AddChild(right);
    window->Show();
    Settle();

    headless::MoveMouse(150, 150);       // left view, (50, 50)
    headless::MoveMouse(250, 150);       // right view, (50, 50)
    headless::Click(250, 160);
    ASSERT_TRUE(window->Lock());
    right->MakeFocus();
    window->Unlock();
    headless::TypeText("hé");
    headless::TypeKey("q", B_COMMAND_KEY | B_CONTROL_KEY);   // a shortcut, not text
    headless::MoveMouse(150, 150);
    headless::Wheel(150, 150, 0, 2);     // to the view under the pointer, not the focus
    Settle();

    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(left->downs.empty());
    ASSERT_EQ(right->downs.size(), 1u);
    EXPECT_EQ(right->downs[0], BPoint(50, 60));
    EXPECT_EQ(right->lastClicks, 1);
    EXPECT_EQ(right->buttonsInMouseDown, static_cast<uint32>(B_PRIMARY_MOUSE_BUTTON));
    ASSERT_EQ(right->ups.size(), 1u);
    EXPECT_EQ(left->transits, (std::vector<uint32>{B_ENTERED_VIEW, B_EXITED_VIEW, B_ENTERED_VIEW}));
    ASSERT_FALSE(right->transits.empty());
    EXPECT_EQ(right->transits.front(), B_ENTERED_VIEW);
    EXPECT_EQ(right->keys, (std::vector<std::string>{"h", "é"}));
    EXPECT_TRUE(left->keys.empty());
    EXPECT_EQ(left->wheel, 2.0f);
    EXPECT_EQ(right->wheel, 0.0f);
    EXPECT_EQ(window->CurrentFocus(), right);

    // GetMouse answers from the live pointer, in view coordinates.
    BPoint where;
    uint32 buttons = 99;
    right->GetMouse(&where, &buttons, false);
    EXPECT_EQ(where, BPoint(-50, 50));
    EXPECT_EQ(buttons, 0u);
    BPoint screen = right->ConvertToScreen(BPoint(0, 0));
    EXPECT_EQ(screen, BPoint(200, 100));
    window->Unlock();
}

TEST_F(WindowTest, APointerEventMaskKeepsEventsUntilTheRelease)
{
    TestWindow* window = Open();
    auto* left = new ProbeView(BRect(0, 0, 99, 149), "left", B_FOLLOW_NONE);
    auto* right = new ProbeView(BRect(100, 0, 199, 149), "right", B_FOLLOW_NONE);
    left->trackPointer = true;
    window->AddChild(left);
    window->AddChild(right);
    window->Show();
    Settle();
    headless::MouseDown(150, 150);
    Settle();
    headless::MoveMouse(250, 150);       // over the right view
    headless::MoveMouse(400, 150);       // off the window
    headless::MouseUp(400, 150);
    headless::MoveMouse(250, 160);       // the mask is over: the right view hears of it
    Settle();

    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(left->transits, (std::vector<uint32>{B_ENTERED_VIEW, B_EXITED_VIEW, B_OUTSIDE_VIEW}));
    ASSERT_EQ(left->ups.size(), 1u);
    EXPECT_EQ(left->ups[0], BPoint(300, 50));
    EXPECT_TRUE(right->ups.empty());
    EXPECT_EQ(right->transits, (std::vector<uint32>{B_ENTERED_VIEW}));
    EXPECT_EQ(left->SetMouseEventMask(B_POINTER_EVENTS), B_ERROR);   // only from MouseDown
    window->Unlock();
}

TEST_F(WindowTest, ScrollingBlitsWhatStaysAndDrawsOnlyTheNewBand)
{
    // Rows coloured by their y in view coordinates, so a shifted picture is easy to check.
    class Stripes : public BView {
    public:
        Stripes() : BView(BRect(0, 0, 199, 149), "stripes", B_FOLLOW_ALL, B_WILL_DRAW) {}
        void Draw(BRect update) override
        {
            draws.push_back(update);
            for (int32 y = static_cast<int32>(update.top); y <= update.bottom; y++) {
                SetHighColor(static_cast<uint8>(y & 0xff), 0, 0);
                FillRect(BRect(update.left, y, update.right, y));
            }
        }
        std::vector<BRect> draws;
    };
    TestWindow* window = Open();
    auto* view = new Stripes;
    window->AddChild(view);
    window->Show();
    Settle();
    ASSERT_TRUE(window->Lock());
    view->draws.clear();
    view->ScrollBy(0, 10);
    window->Unlock();
    Settle();

    ASSERT_TRUE(window->Lock());
    ASSERT_EQ(view->draws.size(), 1u);
    EXPECT_EQ(view->draws[0], BRect(0, 150, 199, 159));
    EXPECT_EQ(view->Bounds(), BRect(0, 10, 199, 159));
    window->Unlock();
    // Screen row 100 shows view row 10, and the new band was drawn.
    EXPECT_EQ(headless::ReadPixel(150, 100), 0xff0a0000u);
    EXPECT_EQ(headless::ReadPixel(150, 249), 0xff9f0000u);
}

TEST_F(WindowTest, ViewBitmapIsTiledUnderTheDrawing)
{
    TestWindow* window = Open();
    auto* view = new ProbeView(BRect(0, 0, 199, 149), "tiled", B_FOLLOW_ALL);
    BBitmap tile(BRect(0, 0, 1, 1), B_RGB32);
    uint32 pixels[4] = {kGreenPixel, kRedPixel, kRedPixel, kGreenPixel};
    memcpy(tile.Bits(), pixels, sizeof(pixels));
    view->SetViewBitmap(&tile);
    window->AddChild(view);
    window->Show();
    Settle();
    EXPECT_EQ(headless::ReadPixel(100, 100), kGreenPixel);
    EXPECT_EQ(headless::ReadPixel(101, 100), kRedPixel);
    EXPECT_EQ(headless::ReadPixel(102, 100), kGreenPixel);
    EXPECT_EQ(headless::ReadPixel(103, 101), kGreenPixel);
}

TEST_F(WindowTest, AWindowOutlivingTheScreenKeepsWorking)
{
    TestWindow* window = Open();
    auto* view = new ProbeView(BRect(0, 0, 199, 149), "probe", B_FOLLOW_ALL);
    window->AddChild(view);
    window->Show();
    Settle();
    headless::Stop();
    ASSERT_TRUE(window->Lock());
    view->Invalidate();
    window->ResizeTo(300, 200);
    window->SetTitle("still here");
    window->Unlock();
    // The window runs its update pass against the stopped server.
    ASSERT_TRUE(Eventually([] { return kit::app::AllLoopersIdle(true); }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(view->Frame(), BRect(0, 0, 300, 200));
    window->Unlock();
}

TEST_F(WindowTest, CloseBoxAsksQuitRequested)
{
    std::atomic<int> asked{0};
    auto* stubborn = new TestWindow(BRect(10, 10, 109, 109), "stubborn", &asked, false);
    fWindows.push_back(stubborn);
    stubborn->Show();
    auto* willing = new TestWindow(BRect(200, 10, 299, 109), "willing", &asked, true);
    willing->Show();
    Settle();
    headless::ClickCloseBox(headless::FindWindow("stubborn"));
    headless::ClickCloseBox(headless::FindWindow("willing"));
    Settle();
    EXPECT_EQ(asked.load(), 2);
    EXPECT_NE(headless::FindWindow("stubborn"), kit::display::kNoWindow);
    EXPECT_EQ(headless::FindWindow("willing"), kit::display::kNoWindow);
}

// A loop that has taken its idle pass but waits for its lock is not idle: the pass is yet to
// run. Before the loop holds the lock, nothing else shows that.
TEST(IdleProbe, ALoopWaitingToRunItsIdlePassIsNotSettled)
{
    BLooper* looper = new BLooper("idle probe");
    looper->Run();
    kit::app::LooperState& state = kit::app::LooperAccess::State(looper);
    auto loopTookThePass = [&state] {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        return !state.idleRequested && state.queue.empty();
    };
    ASSERT_TRUE(looper->Lock());
    ASSERT_EQ(kit::app::RequestIdlePass(kit::app::HandlerToken(looper)), B_OK);
    while (!loopTookThePass() || state.lock->Requests() < 2)
        std::this_thread::yield();
    EXPECT_FALSE(kit::app::AllLoopersIdle(true));
    EXPECT_TRUE(kit::app::AllLoopersIdle(false));   // nothing is queued
    looper->Quit();
}

} // namespace

namespace {

// A window that quits from its own thread and then holds that thread until told to go on.
// The flags are relaxed on purpose: they order nothing, so a race between the windows' own
// state shows under ThreadSanitizer.
std::atomic<bool> sQuitCalled{false};
std::atomic<bool> sGoOn{false};

class QuittingWindow : public BWindow {
public:
    QuittingWindow() : BWindow(BRect(10, 10, 109, 109), "quitting", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what != 'quit') {
            BWindow::MessageReceived(message);
            return;
        }
        Quit();
        sQuitCalled.store(true, std::memory_order_relaxed);
        while (!sGoOn.load(std::memory_order_relaxed))
            std::this_thread::yield();
    }
};

TEST_F(WindowTest, AWindowMadeWhileAnotherQuitsReadsTheOthersSafely)
{
    sQuitCalled = false;
    sGoOn = false;
    auto* quitting = new QuittingWindow;
    quitting->Show();
    Settle();
    quitting->PostMessage('quit');
    while (!sQuitCalled.load(std::memory_order_relaxed))
        std::this_thread::yield();
    // A floating window looks for the first ordinary window to stay above.
    auto* floating = new BWindow(BRect(200, 10, 299, 109), "floating", B_FLOATING_WINDOW, 0);
    fWindows.push_back(floating);
    sGoOn.store(true, std::memory_order_relaxed);
    floating->Show();
    Settle();
    EXPECT_EQ(headless::FindWindow("quitting"), kit::display::kNoWindow);
    EXPECT_NE(headless::FindWindow("floating"), kit::display::kNoWindow);
}

} // namespace

namespace {

// Draws a blue square from its MouseDown, outside any update, as a row highlight does.
class HookDrawer : public BView {
public:
    HookDrawer() : BView(BRect(0, 0, 199, 149), "drawer", B_FOLLOW_ALL, B_WILL_DRAW) { SetViewColor(255, 0, 0); }
    void MouseDown(BPoint) override
    {
        SetHighColor(0, 0, 255);
        FillRect(BRect(0, 0, 9, 9));
    }
};

TEST_F(WindowTest, DrawingOutsideTheUpdatePassReachesTheScreen)
{
    TestWindow* window = Open();
    auto* view = new HookDrawer;
    window->AddChild(view);
    window->Show();
    Settle();
    ASSERT_EQ(headless::ReadPixel(105, 105), kRedPixel);

    // From a hook: sent when the window's thread is back at its queue.
    headless::Click(150, 150);
    Settle();
    EXPECT_EQ(headless::ReadPixel(105, 105), kBluePixel);

    // From another thread holding the lock: Flush sends it at once (the window's own thread
    // cannot run while the lock is held here)...
    ASSERT_TRUE(window->Lock());
    view->SetHighColor(0, 255, 0);
    view->FillRect(BRect(20, 0, 29, 9));
    view->Flush();
    EXPECT_EQ(headless::ReadPixel(125, 105), kGreenPixel);
    view->FillRect(BRect(40, 0, 49, 9));
    view->Sync();
    EXPECT_EQ(headless::ReadPixel(145, 105), kGreenPixel);
    // ... and without it the window's next pass does.
    view->FillRect(BRect(60, 0, 69, 9));
    window->Unlock();
    Settle();
    EXPECT_EQ(headless::ReadPixel(165, 105), kGreenPixel);
    EXPECT_EQ(headless::ReadPixel(175, 105), kRedPixel);
}

} // namespace

namespace {

TEST_F(WindowTest, ColoursSetFromAnotherThreadLeaveTheLockFree)
{
    TestWindow* window = Open();
    auto* view = new ProbeView(BRect(0, 0, 199, 149), "probe", B_FOLLOW_ALL);
    window->AddChild(view);
    window->Show();
    Settle();

    ASSERT_TRUE(window->Lock());
    view->SetViewColor(0, 255, 0);
    view->SetHighColor(0, 0, 255);
    view->SetLowColor(255, 0, 0);
    EXPECT_EQ(window->CountLocks(), 1);   // no hold of their own left behind
    view->Invalidate();
    window->Unlock();
    EXPECT_EQ(window->LockingThread(), -1);
    Settle();   // the window's thread takes the lock again for its pass
    EXPECT_EQ(headless::ReadPixel(150, 150), kGreenPixel);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(view->HighColor(), (rgb_color{0, 0, 255, 255}));
    EXPECT_EQ(view->LowColor(), (rgb_color{255, 0, 0, 255}));
    window->Unlock();
}

TEST_F(WindowTest, ChildAtPastTheEndIsNull)
{
    TestWindow* window = Open();
    auto* parent = new BView(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
    auto* child = new BView(BRect(0, 0, 9, 9), "child", B_FOLLOW_NONE, 0);
    parent->AddChild(child);
    window->AddChild(parent);
    ASSERT_TRUE(window->IsLocked());   // a new window is locked by its maker
    struct Case {
        const char* what;
        BView* got;
        BView* expected;
    } cases[] = {
        {"window, first", window->ChildAt(0), parent},
        {"window, past the end", window->ChildAt(window->CountChildren()), nullptr},
        {"window, negative", window->ChildAt(-1), nullptr},
        {"view, first", parent->ChildAt(0), child},
        {"view, past the end", parent->ChildAt(parent->CountChildren()), nullptr},
        {"view without children", child->ChildAt(0), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

} // namespace
