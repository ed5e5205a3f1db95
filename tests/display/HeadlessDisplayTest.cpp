// The display server on the headless screen: windows, presenting, input routing, screenshots.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <png.h>

#include <Looper.h>
#include <Message.h>
#include <OS.h>

#include "Gate.h"
#include "RecordingSink.h"
#include "display/ClassHint.h"
#include "display/DisplayServer.h"
#include "display/headless/HeadlessControl.h"

using namespace kit::display;
using kit::display::testing::RecordingSink;
namespace headless = kit::display::headless;

namespace {

// Runs the display server against a screen in memory and checks what a user or a window would
// notice: pixels, stacking, events and idle waits. The fixture starts the screen before each of
// its tests and stops it afterwards. A test typically opens windows whose events go to a
// RecordingSink, injects input or calls the server, then settles before it reads pixels or
// recorded events, since both change on another thread. Colours are written with alpha in the
// highest byte, then red, green and blue.
constexpr uint32 kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00;

class HeadlessDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(headless::Start(), B_OK);
        // Fetched after Start, because the lookup gives a server only if one is running. The tests
        // use the pointer without owning it.
        fServer = DisplayServer::SharedIfRunning();
        ASSERT_NE(fServer, nullptr);
    }
    void TearDown() override
    {
        headless::Stop();
    }

    // A shown window whose whole buffer is one colour.
    WindowId Open(RecordingSink& sink, IntRect frame, uint32 colour, WindowKind kind = WindowKind::Titled,
        const std::string& title = "test")
    {
        WindowSpec windowSpec;
        windowSpec.title = title;
        windowSpec.frame = frame;
        windowSpec.kind = kind;
        WindowId id = fServer->CreateWindow(windowSpec, &sink);
        fServer->Show(id);
        // The damage covers the whole buffer, so no pixel of the window keeps what it had before.
        Fill(id, frame.width, frame.height, colour, IntRect{0, 0, frame.width, frame.height});
        return id;
    }

    // The damage is in the buffer's own coordinates, not the screen's.
    void Fill(WindowId id, int32 width, int32 height, uint32 colour, IntRect damage)
    {
        kit::render::PixelBuffer buffer(width, height);
        kit::render::Surface s = buffer.View();
        for (int32 y = 0; y < height; y++)
            for (int32 x = 0; x < width; x++)
                *s.Pixel(x, y) = colour;
        fServer->Present(id, s, {damage});
    }

    // A fatal failure here returns from this helper alone; the calling test goes on and may report
    // further mismatches.
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    DisplayServer* fServer = nullptr;
};

TEST_F(HeadlessDisplay, PresentedPixelsAppearAtScreenPointsInStackingOrder)
{
    // The windows cover x 100 to 139, y 50 to 79 and x 120 to 159, y 60 to 89, so they share x 120
    // to 139, y 60 to 79. The points read below are corners of these areas or lie one pixel
    // outside.
    RecordingSink below, above;
    WindowId bottom = Open(below, IntRect{100, 50, 40, 30}, kRed);
    WindowId top = Open(above, IntRect{120, 60, 40, 30}, kBlue);
    Settle();

    EXPECT_EQ(headless::ReadPixel(100, 50), kRed);            // the window's first pixel
    EXPECT_EQ(headless::ReadPixel(139, 79), kBlue);           // overlap: the later window is on top
    EXPECT_EQ(headless::ReadPixel(99, 50), headless::HeadlessBackend::kBackground);
    EXPECT_EQ(headless::ReadPixel(159, 89), kBlue);
    EXPECT_EQ(headless::ReadPixel(160, 90), headless::HeadlessBackend::kBackground);

    // Only the damaged rectangle changes.
    kit::render::PixelBuffer buffer(40, 30);
    kit::render::Surface s = buffer.View();
    for (int32 y = 0; y < 30; y++)
        for (int32 x = 0; x < 40; x++)
            *s.Pixel(x, y) = kGreen;
    // The whole buffer is green but 5 by 5 pixels are presented, so green ends at screen point
    // (104, 54) and (105, 55) keeps its red.
    fServer->Present(bottom, s, {IntRect{0, 0, 5, 5}});
    Settle();
    EXPECT_EQ(headless::ReadPixel(104, 54), kGreen);
    EXPECT_EQ(headless::ReadPixel(105, 55), kRed);

    // Hiding the upper window shows the one below; showing the lower one raises it.
    fServer->Hide(top);
    Settle();
    EXPECT_EQ(headless::ReadPixel(125, 65), kRed);
    fServer->Show(top);
    // Both windows are visible again and the lower one was shown last, so it wins the shared area.
    // The upper window still shows at (159, 89), which the other does not reach.
    fServer->Show(bottom);
    Settle();
    EXPECT_EQ(headless::ReadPixel(125, 65), kRed);
    EXPECT_EQ(headless::ReadPixel(159, 89), kBlue);

    // Damage outside the buffer is clipped, never copied from beyond it.
    fServer->Present(bottom, s, {IntRect{-10, -10, 1000, 1000}});
    Settle();
    EXPECT_EQ(headless::ReadPixel(139, 79), kGreen);
    EXPECT_EQ(headless::ReadPixel(140, 80), kBlue);
}

TEST_F(HeadlessDisplay, FloatingWindowsStayAboveDocumentWindows)
{
    RecordingSink a, b;
    WindowId floating = Open(a, IntRect{0, 0, 20, 20}, kBlue, WindowKind::Floating);
    // Opened second at the same place, so it would cover the floating window if stacking went by
    // order alone.
    WindowId document = Open(b, IntRect{0, 0, 20, 20}, kRed, WindowKind::Document);
    Settle();
    EXPECT_EQ(headless::ReadPixel(5, 5), kBlue);
    fServer->Activate(document);
    Settle();
    EXPECT_EQ(headless::ReadPixel(5, 5), kBlue);
    // With the floating window gone the red appears, which shows the document window was there,
    // covered, all along.
    fServer->DestroyWindow(floating);
    Settle();
    EXPECT_EQ(headless::ReadPixel(5, 5), kRed);
}

TEST_F(HeadlessDisplay, AGrabbingMenuGetsEveryPointerEventAndNeverTheFocus)
{
    // Both ordinary windows share one sink, so an empty list of presses speaks for the two of
    // them.
    RecordingSink windowSink, menuSink;
    WindowId window = Open(windowSink, IntRect{0, 0, 200, 200}, kRed);
    WindowId menu = Open(menuSink, IntRect{50, 50, 40, 40}, kBlue, WindowKind::Menu);
    WindowId floating = Open(windowSink, IntRect{60, 60, 100, 100}, kGreen, WindowKind::Floating);
    Settle();
    EXPECT_EQ(headless::ReadPixel(70, 70), kBlue);           // menus above floating windows
    EXPECT_TRUE(menuSink.All<WindowActivatedEvent>().empty());

    // The click lies outside the menu, whose left edge is at 50, so the grab delivers it with x =
    // 10 - 50 = -40.
    fServer->GrabPointer(menu, true);
    headless::Click(10, 10);
    Settle();
    std::vector<MouseDownEvent> downs = menuSink.All<MouseDownEvent>();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].x, -40);
    EXPECT_TRUE(windowSink.All<MouseDownEvent>().empty());

    // The same click now lands in the window under the point, and the menu's count stays at the
    // one press from the grab.
    fServer->GrabPointer(menu, false);
    headless::Click(10, 10);
    Settle();
    EXPECT_EQ(windowSink.All<MouseDownEvent>().size(), 1u);
    EXPECT_EQ(menuSink.All<MouseDownEvent>().size(), 1u);
    (void)window;
    (void)floating;
}

TEST_F(HeadlessDisplay, ADragImageFollowsThePointerAndLetsInputThrough)
{
    RecordingSink below, imageSink;
    WindowId window = Open(below, IntRect{0, 0, 300, 300}, kBlue);
    WindowSpec windowSpec;
    windowSpec.frame = IntRect{0, 0, 20, 10};
    windowSpec.kind = WindowKind::DragImage;
    WindowId image = fServer->CreateWindow(windowSpec, &imageSink);
    kit::render::PixelBuffer pixels(20, 10);
    kit::render::Surface s = pixels.View();
    // The colour is not multiplied by its alpha. Over blue, 0x80 (128 of 255) leaves red at 128
    // and blue at 255 - 128 = 127, hence the 0xff80007f expected below.
    for (int32 y = 0; y < 10; y++)
        for (int32 x = 0; x < 20; x++)
            *s.Pixel(x, y) = x < 10 ? 0x80ff0000u : 0x00000000u;   // half-opaque red, then clear
    fServer->Present(image, s, {IntRect{0, 0, 20, 10}});
    fServer->Show(image);
    // The offset is the point of the picture held under the pointer: at (150, 120) the window's
    // corner goes to (145, 115).
    fServer->FollowPointer(image, 5, 5);
    headless::MoveMouse(100, 100);
    headless::MoveMouse(150, 120);
    Settle();

    // The list runs from the bottom of the stack to the top, so the last entry is the uppermost
    // window.
    std::vector<headless::WindowInfo> windows = headless::Windows();
    ASSERT_EQ(windows.back().id, image);                       // above everything
    EXPECT_EQ(windows.back().frame.x, 145);
    EXPECT_EQ(windows.back().frame.y, 115);
    EXPECT_FALSE(windows.back().focused);
    EXPECT_EQ(headless::ReadPixel(146, 116), 0xff80007fu);      // red over blue, by its alpha
    EXPECT_EQ(headless::ReadPixel(160, 116), kBlue);            // clear: the window below shows

    // The pointer, and so a press, goes through the picture to the window below.
    headless::Click(150, 120);
    Settle();
    ASSERT_EQ(below.All<MouseDownEvent>().size(), 1u);
    EXPECT_EQ(below.All<MouseDownEvent>()[0].x, 150);
    EXPECT_TRUE(imageSink.All<MouseDownEvent>().empty());

    // Once following ends, the picture stays at its last place though the pointer moves on.
    fServer->FollowPointer(image, 0, 0, false);
    headless::MoveMouse(10, 10);
    Settle();
    EXPECT_EQ(headless::Windows().back().frame.x, 145);
    (void)window;
}

TEST_F(HeadlessDisplay, PointerInputReachesTheWindowUnderThePointInClientCoordinates)
{
    RecordingSink left, right;
    WindowId a = Open(left, IntRect{0, 0, 100, 100}, kRed);
    WindowId b = Open(right, IntRect{200, 100, 100, 100}, kBlue);
    Settle();
    // Opening the windows may already have recorded events, so both sinks are emptied to leave
    // just those of the input below.
    left.Clear();
    right.Clear();

    // The first move enters the left window; the second leaves it for the right one, and the left
    // window still hears of it as an exit.
    headless::MoveMouse(50, 50);
    headless::MoveMouse(250, 150);
    headless::MouseDown(250, 150, kSecondaryButton);
    Settle();

    std::vector<MouseMovedEvent> leftMoves = left.All<MouseMovedEvent>();
    ASSERT_EQ(leftMoves.size(), 2u);
    EXPECT_EQ(leftMoves[0].transit, Transit::Entered);
    EXPECT_EQ(leftMoves[1].transit, Transit::Exited);
    std::vector<MouseDownEvent> downs = right.All<MouseDownEvent>();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, b);
    // Client coordinates are the screen point less the window's corner: 250 - 200 and 150 - 100.
    EXPECT_EQ(downs[0].x, 50);
    EXPECT_EQ(downs[0].y, 50);
    EXPECT_EQ(downs[0].buttons, kSecondaryButton);
    EXPECT_EQ(downs[0].clicks, 1);
    EXPECT_TRUE(left.All<MouseDownEvent>().empty());

    // While the button is held the press's window gets the motion, even over another window.
    PointerState pressed = fServer->Pointer();
    EXPECT_EQ(pressed.x, 250);
    EXPECT_EQ(pressed.buttons, kSecondaryButton);
    EXPECT_EQ(pressed.window, b);
    // The release at (10, 10) is still reported relative to the right window, which gives -190 and
    // -90. Its mask holds the buttons left down, here none.
    headless::MoveMouse(10, 10);
    headless::MouseUp(10, 10, kSecondaryButton);
    Settle();
    std::vector<MouseUpEvent> ups = right.All<MouseUpEvent>();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].x, -190);
    EXPECT_EQ(ups[0].y, -90);
    EXPECT_EQ(ups[0].buttons, 0u);
    EXPECT_TRUE(left.WaitFor<MouseMovedEvent>([](const MouseMovedEvent& m) { return m.transit == Transit::Entered; }, 0));
    EXPECT_EQ(fServer->Pointer().buttons, 0u);
    (void)a;
}

TEST_F(HeadlessDisplay, ClicksCountByTimeAndDistance)
{
    struct Case {
        const char* name;
        // Microseconds from the first press to the second; the release between them does not
        // count.
        bigtime_t gap;
        int32 dx;
        int32 expected;
    } cases[] = {
        {"quick and close", 100000, 1, 2},
        {"too slow", InputShaping::kDoubleClickTime + 1000, 0, 1},
        {"too far", 100000, InputShaping::kDoubleClickDistance + 1, 1},
    };
    RecordingSink sink;
    Open(sink, IntRect{0, 0, 200, 200}, kRed);
    // Times are passed explicitly from here on, so the click count does not depend on how fast the
    // test runs.
    bigtime_t when = system_time();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        when += 10 * InputShaping::kDoubleClickTime;   // forget the previous case
        headless::MouseDown(50, 50, kPrimaryButton, when);
        headless::MouseUp(50, 50, kPrimaryButton, when + 1000);
        headless::MouseDown(50 + c.dx, 50, kPrimaryButton, when + c.gap);
        headless::MouseUp(50 + c.dx, 50, kPrimaryButton, when + c.gap + 1000);
        Settle();
        std::vector<MouseDownEvent> downs = sink.All<MouseDownEvent>();
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[1].clicks, c.expected);
        // Moves the base to the second press, so the pause added for the next case is measured
        // from there.
        when += c.gap;
    }
}

TEST_F(HeadlessDisplay, ExtraButtonsChangeTheMaskWithoutNewPresses)
{
    RecordingSink sink;
    Open(sink, IntRect{0, 0, 100, 100}, kRed);
    headless::MouseDown(10, 10, kPrimaryButton);
    Settle();
    // Drops the first press, so the three events checked below come from the three calls that
    // follow.
    sink.Clear();
    headless::MouseDown(10, 10, kSecondaryButton);
    headless::MouseUp(10, 10, kPrimaryButton);
    headless::MouseUp(10, 10, kSecondaryButton);
    Settle();
    std::vector<Event> events = sink.Events();
    // Fatal, because the lines below index the list; the type checks are fatal too, since std::get
    // throws on the wrong alternative.
    ASSERT_EQ(events.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<MouseMovedEvent>(events[0]));
    EXPECT_EQ(std::get<MouseMovedEvent>(events[0]).buttons, kPrimaryButton | kSecondaryButton);
    ASSERT_TRUE(std::holds_alternative<MouseMovedEvent>(events[1]));
    EXPECT_EQ(std::get<MouseMovedEvent>(events[1]).buttons, kSecondaryButton);
    ASSERT_TRUE(std::holds_alternative<MouseUpEvent>(events[2]));
    EXPECT_EQ(std::get<MouseUpEvent>(events[2]).buttons, 0u);
}

TEST_F(HeadlessDisplay, WheelGoesUnderThePointerAndKeysToTheFocusedWindow)
{
    RecordingSink first, second;
    WindowId a = Open(first, IntRect{0, 0, 100, 100}, kRed);
    WindowId b = Open(second, IntRect{200, 0, 100, 100}, kBlue);
    Settle();
    // The last window shown has the focus; a click moves it.
    EXPECT_TRUE(second.WaitFor<WindowActivatedEvent>([](const WindowActivatedEvent& e) { return e.active; }, 0));
    // The wheel turns over the first window while the second has the focus, so the two kinds of
    // input must part ways. The click then moves the focus, and the next key goes to the first
    // window.
    headless::Wheel(50, 50, 0, 1);
    headless::TypeKey("x");
    headless::Click(50, 50);
    headless::SetModifiers(kShiftKey);
    headless::TypeKey("Y");
    Settle();

    std::vector<MouseWheelEvent> wheels = first.All<MouseWheelEvent>();
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].deltaY, 1.0f);
    ASSERT_EQ(second.All<KeyDownEvent>().size(), 1u);
    EXPECT_EQ(second.All<KeyDownEvent>()[0].bytes, "x");
    EXPECT_TRUE(second.WaitFor<WindowActivatedEvent>([](const WindowActivatedEvent& e) { return !e.active; }, 0));
    std::vector<KeyDownEvent> keys = first.All<KeyDownEvent>();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].bytes, "Y");
    // The raw character is that of the key without Shift, while the bytes carry the shifted
    // letter.
    EXPECT_EQ(keys[0].rawChar, 'y');
    EXPECT_EQ(keys[0].modifiers, kShiftKey);
    // Each typed key is a press and a release; the release of "x" went to the second window, so
    // one is left here.
    EXPECT_EQ(first.All<KeyUpEvent>().size(), 1u);
    EXPECT_EQ(fServer->Pointer().modifiers, kShiftKey);
    (void)a;
    (void)b;
}

TEST_F(HeadlessDisplay, WindowManagerActionsBecomeEvents)
{
    RecordingSink sink, fixedSink;
    WindowSpec windowSpec;
    windowSpec.title = "limited";
    windowSpec.frame = IntRect{10, 10, 100, 100};
    // The order is least width, greatest width, least height, greatest height: a request for 500
    // by 10 ends as 150 by 60.
    windowSpec.limits = SizeLimits{50, 150, 60, 160};
    WindowId id = fServer->CreateWindow(windowSpec, &sink);
    // The spec is used again with its title and limits, so both windows are called "limited" until
    // one is renamed below.
    windowSpec.resizable = false;
    windowSpec.closable = false;
    WindowId fixed = fServer->CreateWindow(windowSpec, &fixedSink);
    fServer->Show(id);
    fServer->Show(fixed);

    headless::UserResizeWindow(id, 500, 10);
    headless::UserMoveWindow(id, 300, 200);
    headless::ClickCloseBox(id);
    headless::UserResizeWindow(fixed, 120, 120);
    headless::ClickCloseBox(fixed);
    Settle();

    std::vector<WindowResizedEvent> resized = sink.All<WindowResizedEvent>();
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].width, 150);    // held inside the limits
    EXPECT_EQ(resized[0].height, 60);
    ASSERT_EQ(sink.All<WindowMovedEvent>().size(), 1u);
    EXPECT_EQ(sink.All<WindowMovedEvent>()[0].x, 300);
    EXPECT_EQ(sink.All<QuitRequestedEvent>().size(), 1u);
    EXPECT_TRUE(fixedSink.All<WindowResizedEvent>().empty());
    EXPECT_TRUE(fixedSink.All<QuitRequestedEvent>().empty());

    // Programmatic changes are reported too, as an X server reports them.
    fServer->ResizeTo(fixed, 70, 80);
    fServer->SetTitle(id, "renamed ✓");
    Settle();
    ASSERT_EQ(fixedSink.All<WindowResizedEvent>().size(), 1u);
    EXPECT_EQ(headless::FindWindow("renamed ✓"), id);
    // The title now finds the other window, as the first no longer carries it.
    EXPECT_EQ(headless::FindWindow("limited"), fixed);
}

TEST_F(HeadlessDisplay, NoEventReachesASinkAfterItsWindowIsDestroyed)
{
    auto sink = std::make_unique<RecordingSink>();
    WindowId id = Open(*sink, IntRect{0, 0, 100, 100}, kRed);
    // Lets the events of opening reach the sink while it exists, so what follows concerns the
    // destroyed window.
    Settle();
    fServer->DestroyWindow(id);
    sink.reset();   // would crash below if the server still called it
    headless::Click(10, 10);
    // The id is no longer in use; the call must do nothing rather than reach for the window's
    // sink.
    headless::UserResizeWindow(id, 50, 50);
    Settle();
    EXPECT_EQ(headless::ReadPixel(10, 10), headless::HeadlessBackend::kBackground);
    EXPECT_EQ(headless::FindWindow("test"), kNoWindow);
}

// A looper whose handler holds each message until the gate opens, and that counts idle passes.
class GateLooper : public BLooper {
public:
    GateLooper() : BLooper("gate") {}
    // Runs on the looper's own thread, so that thread stays inside the handler until Open. The
    // gate then stays open, and later messages pass straight through.
    void MessageReceived(BMessage*) override { fGate.Enter(); }
    void LoopIdle() override { fIdlePasses++; }

    void WaitUntilEntered() { fGate.WaitUntilEntered(); }
    void Open() { fGate.Open(); }
    int IdlePasses() const { return fIdlePasses.load(); }

private:
    kit::display::testing::Gate fGate;
    // Atomic because the looper's thread counts while the test's thread reads.
    std::atomic<int> fIdlePasses{0};
};

// Quit must be called with the looper locked and also deletes it, so there is nothing to unlock or
// delete afterwards. A failed Lock means the looper is gone.
void QuitLooper(BLooper* looper)
{
    if (looper->Lock())
        looper->Quit();
}

TEST_F(HeadlessDisplay, WaitForIdleWaitsForAHandlerAndTheIdlePassAfterIt)
{
    // Messages queued for a looper that never runs cannot keep the program busy.
    BLooper* notRunning = new BLooper("not running");
    notRunning->PostMessage('noop');
    // A new looper starts out locked by the thread that made it; this gives the lock back, though
    // Run is not called.
    notRunning->Unlock();

    GateLooper* looper = new GateLooper;
    looper->Run();
    looper->PostMessage('hold');
    // From here the message has left the queue and is being handled. That is the state where the
    // two waits differ: the queues are empty, yet the program is not idle.
    looper->WaitUntilEntered();
    EXPECT_TRUE(headless::WaitForQueues());
    EXPECT_FALSE(headless::WaitForIdle(50000));
    looper->Open();
    EXPECT_TRUE(headless::WaitForIdle());
    // Being idle includes the pass a looper makes once its queue is empty, so at least one must be
    // counted by now.
    EXPECT_GE(looper->IdlePasses(), 1);
    QuitLooper(looper);
    QuitLooper(notRunning);
}

TEST_F(HeadlessDisplay, WaitForIdleWaitsForTheDisplayThread)
{
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    // The function blocks the display thread until the flag is set further down, so RunOnScreen
    // has to return without waiting for it. It refers to the locals above, which must outlive it.
    headless::RunOnScreen([&](headless::HeadlessBackend&, std::vector<Event>&) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return open; });
    });
    EXPECT_FALSE(headless::WaitForIdle(50000));
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
    EXPECT_TRUE(headless::WaitForIdle());
}

TEST_F(HeadlessDisplay, InputCarriesTheScreensTimeAndTheServerKeepsTheLast)
{
    RecordingSink sink;
    Open(sink, IntRect{100, 100, 50, 50}, kRed);
    Settle();
    sink.Clear();
    headless::MouseDown(110, 110);
    headless::MouseDown(110, 110, kSecondaryButton);   // joins the press: the server makes it a move
    headless::MouseUp(110, 110, kSecondaryButton);
    headless::MouseUp(110, 110);
    headless::Wheel(110, 110, 0, 1);
    headless::TypeKey("a");
    Settle();

    std::vector<Event> events = sink.Events();
    // Zero stands for "not seen yet", which works because each input event is checked to have a
    // time other than zero.
    ServerTime last = 0, press = 0, joined = 0;
    size_t inputs = 0;
    for (const Event& event : events) {
        // Exposure and activation are not input, so they are left out of the count and the time
        // checks.
        if (std::holds_alternative<ExposeEvent>(event) || std::holds_alternative<WindowActivatedEvent>(event))
            continue;
        inputs++;
        ServerTime time = ServerTimeOf(event);
        EXPECT_NE(time, 0u) << "event " << event.index();
        EXPECT_GE(time, last) << "event " << event.index();
        last = time;
        if (const auto* down = std::get_if<MouseDownEvent>(&event); down != nullptr && press == 0)
            press = down->serverTime;
        if (const auto* moved = std::get_if<MouseMovedEvent>(&event); moved != nullptr && moved->buttons == 3u)
            joined = moved->serverTime;
    }
    // The calls give a press, two moves for the extra button, a release, a wheel turn, and a key
    // press and release. Entering the window may add a move.
    EXPECT_GE(inputs, 7u);
    // Strictly later: the press turned into a move carries its own time, not that of the press it
    // joined.
    EXPECT_GT(joined, press);
    EXPECT_EQ(fServer->Loop().LastUserTime(), last);
}

TEST_F(HeadlessDisplay, ScreenshotIsAPngOfTheWholeScreen)
{
    RecordingSink sink;
    Open(sink, IntRect{10, 20, 30, 40}, kBlue);
    Settle();
    char path[] = "/tmp/glyphwise-screenshot-XXXXXX";
    // Creates the file to get a unique name. The descriptor is closed at once, as the screenshot
    // is written by path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(headless::SaveScreenshot(path), B_OK);

    png_image image{};
    // libpng refuses an image whose version is not set; the other fields must start at zero.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path)) << image.message;
    // Set after the header is read and before the buffer is sized, since PNG_IMAGE_SIZE depends on
    // the format: three bytes a pixel, no alpha.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    unlink(path);
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 1024u);
    // Rows are packed without padding, so a pixel's offset is (y * width + x) * 3, pointing at its
    // red byte. The point (15, 25) lies inside the window, (0, 0) outside.
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * image.width + x) * 3]; };
    EXPECT_EQ(at(15, 25)[0], 0);
    EXPECT_EQ(at(15, 25)[2], 255);       // blue
    EXPECT_EQ(at(0, 0)[0], 0x80);        // grey background
    EXPECT_EQ(headless::SaveScreenshot("/nonexistent-dir/shot.png"), B_ERROR);
}

TEST(DisplayServerSignature, ClassHintComesFromTheLastWordOfTheSignature)
{
    struct Case {
        const char* signature;
        const char* name;
        const char* cls;
    } cases[] = {
        {"application/x-vnd.QZ-Glyphwise", "glyphwise", "Glyphwise"},
        {"application/x-vnd.Example", "example", "Example"},
        {"plain", "plain", "Plain"},
        {"application/", "", ""},
    };
    for (const Case& c : cases) {
        // New strings for each row, so a result cannot be left over from the one before.
        std::string name, cls;
        ClassHintFromSignature(c.signature, name, cls);
        EXPECT_EQ(name, c.name) << c.signature;
        EXPECT_EQ(cls, c.cls) << c.signature;
    }
}

} // namespace
