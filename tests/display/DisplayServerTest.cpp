// The display server against a backend made to measure (each request reaches the backend method
// the table names, in the order sent; requests the server carries out itself stay out of the
// backend's way) and on the headless screen: the loop's timers.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Application.h>
#include <OS.h>

#include "Gate.h"
#include "RecordingSink.h"
#include "display/DisplayServer.h"
#include "display/TimerQueue.h"

using namespace kit::display;

namespace {

// Writes down every request it is given, as "Method window".
class LoggingBackend : public Backend {
public:
    explicit LoggingBackend(std::vector<std::string>& log, std::mutex& lock) : fLog(log), fLock(lock) {}

    status_t Open() override { return B_OK; }
    ScreenInfo Screen() const override { return ScreenInfo{640, 480}; }
    void WaitEvents(std::vector<Event>&, int wakeFd, bigtime_t timeout) override
    {
        if (timeout != 0) {
            pollfd fd{wakeFd, POLLIN, 0};
            poll(&fd, 1, timeout < 0 ? -1 : static_cast<int>(timeout / 1000));
        }
    }
    void CreateWindow(const CreateWindowRequest& r) override { Note("CreateWindow", r.window); }
    void DestroyWindow(const DestroyWindowRequest& r) override { Note("DestroyWindow", r.window); }
    void Present(const PresentRequest& r) override { Note("Present", r.window); }
    void ScrollArea(const ScrollAreaRequest& r) override { Note("ScrollArea", r.window); }
    void SetTitle(const SetTitleRequest& r) override { Note("SetTitle", r.window); }
    void Show(const ShowWindowRequest& r) override { Note("Show", r.window); }
    void Hide(const HideWindowRequest& r) override { Note("Hide", r.window); }
    void Move(const MoveWindowRequest& r) override
    {
        Note("Move", r.window, " " + std::to_string(r.x) + "," + std::to_string(r.y));
    }
    void Resize(const ResizeWindowRequest& r) override { Note("Resize", r.window); }
    void SetSizeLimits(const SetSizeLimitsRequest& r) override { Note("SetSizeLimits", r.window); }
    void Activate(const ActivateWindowRequest& r) override { Note("Activate", r.window); }
    void GrabPointer(const GrabPointerRequest& r) override { Note("GrabPointer", r.window); }
    void Beep(const BeepRequest&) override { Note("Beep", 0); }
    void StartDrag(const StartDragRequest& r) override { Note("StartDrag", r.source); }

private:
    void Note(const char* what, WindowId window, const std::string& more = "")
    {
        std::lock_guard<std::mutex> hold(fLock);
        fLog.push_back(std::string(what) + " " + std::to_string(window) + more);
    }

    std::vector<std::string>& fLog;
    std::mutex& fLock;
};

// What the timers did, as they did it; tests wait on it for a condition.
class Record {
public:
    void Note(const std::string& what)
    {
        std::lock_guard<std::mutex> hold(fLock);
        fNotes.push_back(what);
        fChanged.notify_all();
    }
    // The deadline only ends a test that has already failed.
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> hold(fLock);
        return fChanged.wait_for(hold, std::chrono::seconds(5), [&] { return fNotes.size() >= count; });
    }
    std::vector<std::string> Notes()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fNotes;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fNotes;
};

using kit::display::testing::Gate;   // holds the display thread inside a timer

class DisplayTimers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServer.Start(), B_OK); }

    Record fRecord;   // before the server, so it outlives the display thread
    DisplayServer fServer{MakeBackend(BackendKind::Headless)};
};

} // namespace

// The queue on a clock of the test's own: what runs in a pass is decided by the times given.
TEST(TimerQueue, ATimerDueNowRunsInThatPassAndOneThatFellBehindRunsOnceAndSkipsTheMissedRuns)
{
    TimerQueue queue(nullptr);
    int once = 0;
    int periodic = 0;
    std::vector<Event> out;
    queue.Add(1000, 0, [&](auto&) { once++; });
    queue.Add(1000, 100, [&](auto&) { periodic++; });
    EXPECT_EQ(queue.RunDue(999, out), 0);
    EXPECT_EQ(queue.WaitTime(999), 1);
    EXPECT_EQ(queue.RunDue(1000, out), 2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(periodic, 1);

    // Ten intervals late: one run, and the next is an interval after this pass, not a burst.
    EXPECT_EQ(queue.RunDue(2050, out), 1);
    EXPECT_EQ(periodic, 2);
    EXPECT_EQ(queue.RunDue(2050, out), 0);
    EXPECT_EQ(queue.WaitTime(2050), 100);
    EXPECT_EQ(queue.RunDue(2150, out), 1);
    EXPECT_EQ(periodic, 3);
    EXPECT_EQ(once, 1);
}

TEST(DisplayServerRequests, EachRequestReachesItsBackendMethodInOrder)
{
    std::vector<std::string> log;
    std::mutex lock;
    DisplayServer server(std::make_unique<LoggingBackend>(log, lock));
    ASSERT_EQ(server.Start(), B_OK);

    WindowSpec windowSpec;
    windowSpec.frame = IntRect{10, 10, 20, 20};
    WindowId w = server.CreateWindow(windowSpec, nullptr);
    kit::render::PixelBuffer pixels(20, 20);
    server.SetTitle(w, "title");
    server.Show(w);
    server.Hide(w);
    server.MoveTo(w, 5, 6);
    server.ResizeTo(w, 30, 40);
    server.SetSizeLimits(w, SizeLimits{});
    server.Activate(w);
    // A scroll the window's buffer went through goes first, with its present.
    server.Present(w, pixels.View(), {IntRect{0, 0, 20, 10}}, {ScrollAreaRequest{w, IntRect{0, 0, 20, 20}, 0, -10}});
    server.GrabPointer(w, true);
    server.Send(BeepRequest{});
    // The server keeps the follower under the pointer itself (at 0, 0 here) by moving it.
    server.FollowPointer(w, 3, 4);
    server.DestroyWindow(w);
    ASSERT_TRUE(server.Sync());

    std::string id = std::to_string(w);
    std::vector<std::string> expected = {"CreateWindow " + id, "SetTitle " + id, "Show " + id, "Hide " + id,
        "Move " + id + " 5,6", "Resize " + id, "SetSizeLimits " + id, "Activate " + id, "ScrollArea " + id, "Present " + id,
        "GrabPointer " + id, "Beep 0", "Move " + id + " -3,-4", "DestroyWindow " + id};
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(log, expected);
}

// A screen of two device pixels per unit that keeps what it was asked, as it was asked.
class DoubleScaleBackend : public Backend {
public:
    status_t Open() override { return B_OK; }
    ScreenInfo Screen() const override { return ScreenInfo{1280, 960, 2}; }
    void WaitEvents(std::vector<Event>&, int wakeFd, bigtime_t timeout) override
    {
        if (timeout != 0) {
            pollfd fd{wakeFd, POLLIN, 0};
            poll(&fd, 1, timeout < 0 ? -1 : static_cast<int>(timeout / 1000));
        }
    }
    void CreateWindow(const CreateWindowRequest& r) override { create = r; }
    void DestroyWindow(const DestroyWindowRequest&) override {}
    void Present(const PresentRequest&) override {}
    void Move(const MoveWindowRequest& r) override { move = r; }
    void Resize(const ResizeWindowRequest& r) override { resize = r; }
    void SetSizeLimits(const SetSizeLimitsRequest& r) override { limits = r; }
    void ScrollArea(const ScrollAreaRequest& r) override { scroll = r; }
    void SetCaretSpot(const SetCaretSpotRequest& r) override { caret = r; }
    void StartDrag(const StartDragRequest& r) override { drag = r; }

    // Display thread until Sync returns; the test reads them after, while the server runs.
    CreateWindowRequest create{};
    MoveWindowRequest move{};
    ResizeWindowRequest resize{};
    SetSizeLimitsRequest limits{};
    ScrollAreaRequest scroll{};
    SetCaretSpotRequest caret{};
    StartDragRequest drag{};
};

// Each field of a scaled type reaches the backend in device pixels, whichever request holds
// it; every other field (a window, a drag image's hot spot) as it was sent.
TEST(DisplayServerRequests, ScaledFieldsReachTheBackendInDevicePixels)
{
    auto owned = std::make_unique<DoubleScaleBackend>();
    DoubleScaleBackend& backend = *owned;
    DisplayServer server(std::move(owned));
    ASSERT_EQ(server.Start(), B_OK);
    WindowSpec wanted;
    wanted.frame = IntRect{10, -20, 30, 40};
    wanted.limits = SizeLimits{5, 20000, 6, 100};
    WindowId w = server.CreateWindow(wanted, nullptr);
    server.MoveTo(w, -7, 8);
    server.ResizeTo(w, 50, 60);
    server.SetSizeLimits(w, SizeLimits{1, 2, 3, 16000});
    server.Send(ScrollAreaRequest{w, IntRect{1, 2, 3, 4}, -5, 6});
    server.Send(SetCaretSpotRequest{w, 7, 8, 9});
    server.Send(StartDragRequest{nullptr, w, kNoWindow, 11, 12});
    ASSERT_TRUE(server.Sync());   // the backend is the server's, and goes when it stops

    EXPECT_EQ(backend.create.window, w);
    EXPECT_EQ(IntRect(backend.create.frame), (IntRect{20, -40, 60, 80}));
    EXPECT_EQ(SizeLimits(backend.create.limits), (SizeLimits{10, 32767, 12, 200}));   // the screen's limit
    EXPECT_EQ(backend.move.x, -14);
    EXPECT_EQ(backend.move.y, 16);
    EXPECT_EQ(backend.resize.width, 100);
    EXPECT_EQ(backend.resize.height, 120);
    EXPECT_EQ(SizeLimits(backend.limits.limits), (SizeLimits{2, 4, 6, 32000}));
    EXPECT_EQ(IntRect(backend.scroll.area), (IntRect{2, 4, 6, 8}));
    EXPECT_EQ(backend.scroll.dx, -10);
    EXPECT_EQ(backend.scroll.dy, 12);
    EXPECT_EQ(backend.caret.x, 14);
    EXPECT_EQ(backend.caret.baseline, 16);
    EXPECT_EQ(backend.caret.lineHeight, 18);
    EXPECT_EQ(backend.drag.source, w);
    EXPECT_EQ(backend.drag.hotX, 11);
    EXPECT_EQ(backend.drag.hotY, 12);
}

TEST_F(DisplayTimers, TimersFireInDeadlineOrderAndACancelledOneNever)
{
    // Everything is set up while the display thread waits inside a timer, so no deadline can
    // pass before the cancel, however slow the machine.
    Gate gate;
    fServer.Loop().AddTimer(0, [&](auto&) { gate.Enter(); });
    gate.WaitUntilEntered();
    bigtime_t base = system_time();
    auto note = [&](const char* what) { return [this, what](auto&) { fRecord.Note(what); }; };
    fServer.Loop().AddTimerAt(base + 3000, note("c"));
    TimerId a = fServer.Loop().AddTimerAt(base + 1000, note("a"));
    fServer.Loop().AddTimerAt(base + 2000, note("b1"));
    fServer.Loop().AddTimerAt(base + 2000, note("b2"));
    TimerId cancelled = fServer.Loop().AddTimerAt(base + 1500, note("cancelled"));
    EXPECT_TRUE(fServer.Loop().CancelTimer(cancelled));
    EXPECT_FALSE(fServer.Loop().CancelTimer(cancelled));
    gate.Open();

    ASSERT_TRUE(fRecord.WaitForCount(4));
    EXPECT_EQ(fRecord.Notes(), (std::vector<std::string>{"a", "b1", "b2", "c"}));
    EXPECT_FALSE(fServer.Loop().CancelTimer(a));   // it has run
}

TEST_F(DisplayTimers, ATimerAddedFromAnotherThreadWakesTheLoopAndItsEventsAreDelivered)
{
    kit::display::testing::RecordingSink sink;
    WindowSpec windowSpec;
    windowSpec.frame = IntRect{0, 0, 10, 10};
    WindowId window = fServer.CreateWindow(windowSpec, &sink);
    ASSERT_TRUE(fServer.Sync());   // the loop has nothing left to do and waits without a limit

    fServer.Loop().AddTimer(0, [window](std::vector<Event>& out) { out.push_back(ExposeEvent{window, {IntRect{1, 2, 3, 4}}}); });
    EXPECT_TRUE(sink.WaitFor<ExposeEvent>([](const ExposeEvent& e) { return e.rects == std::vector<IntRect>{{1, 2, 3, 4}}; }));
}

// A timer added on the display thread itself wakes nothing: only the backend's wait, limited to
// the next deadline, lets it run.
TEST_F(DisplayTimers, TheBackendsWaitEndsAtTheNextDeadline)
{
    fServer.Loop().AddTimer(0, [this](auto&) { fServer.Loop().AddTimer(2000, [this](auto&) { fRecord.Note("later"); }); });
    EXPECT_TRUE(fRecord.WaitForCount(1));
}

TEST_F(DisplayTimers, ARepeatingTimerRunsUntilCancelled)
{
    // The self-cancelling timer knows its id before its first run: it is set up while the
    // display thread waits.
    Gate gate;
    fServer.Loop().AddTimer(0, [&](auto&) { gate.Enter(); });
    gate.WaitUntilEntered();
    int32 selfRuns = 0;
    TimerId self = kNoTimer;
    Record selfDone;
    self = fServer.Loop().AddTimer(1000, [&](auto&) {
        if (++selfRuns == 3) {
            EXPECT_TRUE(fServer.Loop().CancelTimer(self));   // from inside its own run
            selfDone.Note("cancelled");
        }
    }, true);
    gate.Open();
    TimerId other = fServer.Loop().AddTimer(1000, [this](auto&) { fRecord.Note("run"); }, true);
    ASSERT_TRUE(fRecord.WaitForCount(3));
    ASSERT_TRUE(selfDone.WaitForCount(1));
    EXPECT_TRUE(fServer.Loop().CancelTimer(other));
    size_t runs = fRecord.Notes().size();

    // A later one-shot runs after both would have run again, had either been left going.
    Record later;
    fServer.Loop().AddTimer(5000, [&](auto&) { later.Note("later"); });
    ASSERT_TRUE(later.WaitForCount(1));
    EXPECT_EQ(fRecord.Notes().size(), runs);
    EXPECT_EQ(selfRuns, 3);
}

TEST(DisplayScale, FromTheDesktopsSettings)
{
    struct Case {
        const char* gdkScale;
        const char* xftDpi;
        int32 scale;
    };
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {nullptr, "96", 1},
        {nullptr, "192", 2},
        {nullptr, "144", 2},      // 1.5 rounds to the nearest whole number
        {nullptr, "120", 1},      // 1.25
        {nullptr, "288.0", 3},
        {nullptr, "48", 1},       // never below 1
        {nullptr, "lots", 1},     // not a number: as if unset
        {nullptr, "", 1},
        {"2", "96", 2},           // GDK_SCALE wins
        {"1", "192", 1},
        {"", "192", 2},           // set but empty: Xft.dpi decides
        {"x", "192", 2},
        {"0", "192", 2},
        {"100000", nullptr, 8},   // a sane bound on what a screen asks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::display::ScaleFromSettings(c.gdkScale, c.xftDpi), c.scale)
            << (c.gdkScale ? c.gdkScale : "(unset)") << " / " << (c.xftDpi ? c.xftDpi : "(unset)");
    }
}

// The backend the environment picks, and whether it names a screen for it.
TEST(BackendChoice, FromTheEnvironment)
{
    using kit::display::BackendKind;
    struct Case {
        const char* wayland;   // nullptr: unset
        const char* x11;
        const char* choice;
        BackendKind kind;
        bool named;
    };
    const Case cases[] = {
        {"wayland-1", nullptr, nullptr, BackendKind::Wayland, true},
        {"wayland-1", ":5", nullptr, BackendKind::Wayland, true},   // DISPLAY there is Xwayland
        {nullptr, ":5", nullptr, BackendKind::X11, true},
        {"", ":5", nullptr, BackendKind::X11, true},
        {nullptr, nullptr, nullptr, BackendKind::X11, false},
        {"wayland-1", ":5", "x11", BackendKind::X11, true},
        {"wayland-1", nullptr, "x11", BackendKind::X11, false},
        {nullptr, ":5", "wayland", BackendKind::Wayland, false},
        {"wayland-1", ":5", "headless", BackendKind::Headless, true},
    };
    auto put = [](const char* name, const char* value) { value != nullptr ? setenv(name, value, 1) : unsetenv(name); };
    auto saved = [](const char* name) { const char* v = getenv(name); return v != nullptr ? std::optional<std::string>(v) : std::nullopt; };
    const std::optional<std::string> before[3] = {saved("WAYLAND_DISPLAY"), saved("DISPLAY"), saved("GLYPHWISE_DISPLAY")};
    for (const Case& c : cases) {
        put("WAYLAND_DISPLAY", c.wayland);
        put("DISPLAY", c.x11);
        put("GLYPHWISE_DISPLAY", c.choice);
        BackendKind kind = kit::display::BackendKindFromEnvironment();
        EXPECT_EQ(kind, c.kind) << (c.wayland ? c.wayland : "-") << " " << (c.x11 ? c.x11 : "-") << " " << (c.choice ? c.choice : "-");
        EXPECT_EQ(kit::display::ScreenNamedInEnvironment(kind), c.named);
    }
    const char* names[3] = {"WAYLAND_DISPLAY", "DISPLAY", "GLYPHWISE_DISPLAY"};
    for (int i = 0; i < 3; i++)
        put(names[i], before[i] ? before[i]->c_str() : nullptr);
}

// The screen the windows share is opened as the application object is made, on the display
// thread, while the program's constructor goes on; whoever asks for it first waits.
class SharedDisplayStart : public ::testing::Test {
protected:
    void SetUp() override { DisplayServer::StopShared(); }
    void TearDown() override
    {
        DisplayServer::StopShared();
        unsetenv("GLYPHWISE_DISPLAY");
        if (fDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", fDisplay.c_str(), 1);
    }
    std::string fDisplay = getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "";
};

TEST_F(SharedDisplayStart, TheApplicationObjectBeginsOpeningTheScreen)
{
    setenv("GLYPHWISE_DISPLAY", "headless", 1);
    ASSERT_EQ(DisplayServer::SharedIfRunning(), nullptr);
    {
        BApplication app("application/x-vnd.glyphwise-display-test");
        DisplayServer* server = DisplayServer::SharedIfRunning();   // never starts one itself
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->Kind(), BackendKind::Headless);
        EXPECT_EQ(DisplayServer::Shared(), server);
        EXPECT_EQ(DisplayServer::StartShared(BackendKind::Headless), B_OK);
        EXPECT_EQ(DisplayServer::StartShared(BackendKind::X11), B_BUSY);
    }
    EXPECT_EQ(DisplayServer::Shared()->Kind(), BackendKind::Headless);
}

TEST_F(SharedDisplayStart, AScreenThatDoesNotOpenIsReportedOnceWhenItIsNeeded)
{
    struct Case {
        const char* display;   // nullptr: unset
        const char* why;
    };
    for (const Case& c : {Case{":64999", "cannot open the X display \":64999\""},
             Case{nullptr, "DISPLAY is not set, so there is no X display to open"}}) {
        SCOPED_TRACE(c.why);
        DisplayServer::StopShared();
        if (c.display != nullptr)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        ::testing::internal::CaptureStderr();
        {
            BApplication app("application/x-vnd.glyphwise-display-test");
            EXPECT_EQ(DisplayServer::Shared(), nullptr);
            EXPECT_EQ(DisplayServer::Shared(), nullptr);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("glyphwise: ") + c.why + "\n"
            "glyphwise: no screen to show windows on (set DISPLAY, or GLYPHWISE_DISPLAY=headless)\n");
    }
}
