// BScrollBar: range, value and steps, the knob, scrolling the target, and the pointer: arrows,
// paging in the trough, dragging the knob and the wheel over the target.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <ScrollBar.h>
#include <View.h>

#include "Eventually.h"

#include "ControlsTestUtil.h"
#include "interface/private/ScrollBarPrivate.h"

using namespace controls_test;

namespace {

class RecordingBar : public BScrollBar {
public:
    using BScrollBar::BScrollBar;
    void ValueChanged(float value) override
    {
        changes.push_back(value);
        BScrollBar::ValueChanged(value);
    }
    std::vector<float> changes;
};

TEST(ScrollBar, ValueIsClampedAndEverySetReportsAChange)
{
    BView target(BRect(0, 0, 99, 99), "target", B_FOLLOW_NONE, 0);
    RecordingBar bar(BRect(0, 0, 13, 99), "bar", &target, 0, 1000, B_VERTICAL);
    EXPECT_EQ(bar.Value(), 0);

    struct Case {
        float set;
        float expected;
    } cases[] = {{250, 250}, {-5, 0}, {1000, 1000}, {5000, 1000}, {NAN, 1000}};
    for (const Case& c : cases) {
        bar.SetValue(c.set);
        EXPECT_EQ(bar.Value(), c.expected) << c.set;
    }
    // The same value again still reaches ValueChanged; a NaN is ignored.
    EXPECT_EQ(bar.changes, (std::vector<float>{250, 0, 1000, 1000}));
    EXPECT_EQ(target.Bounds().top, 1000);

    bar.changes.clear();
    bar.SetRange(1, 518);
    EXPECT_EQ(bar.Value(), 518);
    EXPECT_EQ(bar.changes, (std::vector<float>{518}));
    float min = 0, max = 0;
    bar.GetRange(&min, &max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 518);
    bar.SetRange(10, 5);   // an inverted range collapses onto its minimum
    bar.GetRange(&min, &max);
    EXPECT_EQ(max, 10);
    EXPECT_EQ(bar.Value(), 10);

    float small = 0, large = 0;
    bar.GetSteps(&small, &large);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 10);
    bar.SetSteps(74, 222);
    bar.GetSteps(&small, &large);
    EXPECT_EQ(small, 74);
    EXPECT_EQ(large, 222);
}

TEST(ScrollBar, ValueScrollsTheTargetAlongTheBarsAxis)
{
    BView target(BRect(0, 0, 99, 99), "target", B_FOLLOW_NONE, 0);
    BScrollBar vertical(BRect(0, 0, 13, 99), "v", &target, 0, 500, B_VERTICAL);
    BScrollBar horizontal(BRect(0, 0, 99, 13), "h", &target, 0, 500, B_HORIZONTAL);
    vertical.SetValue(120);
    horizontal.SetValue(30);
    EXPECT_EQ(target.Bounds().LeftTop(), BPoint(30, 120));
    EXPECT_EQ(kit::interface::ScrollBarFor(&target, B_VERTICAL), &vertical);
    EXPECT_EQ(kit::interface::ScrollBarFor(&target, B_HORIZONTAL), &horizontal);
    vertical.SetTarget(nullptr);
    EXPECT_EQ(kit::interface::ScrollBarFor(&target, B_VERTICAL), nullptr);
    vertical.SetValue(10);   // no target: nothing scrolls
    EXPECT_EQ(target.Bounds().top, 120);
}

TEST(ScrollBar, TheTargetKnowsItsBarsThroughRetargetingAndDeletion)
{
    BView first(BRect(0, 0, 99, 99), "first", B_FOLLOW_NONE, 0);
    BView second(BRect(0, 0, 99, 99), "second", B_FOLLOW_NONE, 0);
    BScrollBar bar(BRect(0, 0, 13, 99), "bar", &first, 0, 500, B_VERTICAL);
    bar.SetTarget(&second);
    EXPECT_EQ(kit::interface::ScrollBarFor(&first, B_VERTICAL), nullptr);
    EXPECT_EQ(kit::interface::ScrollBarFor(&second, B_VERTICAL), &bar);

    // Two bars of one axis: the first to take the target answers, the other once it is gone.
    auto* earlier = new BScrollBar(BRect(0, 0, 13, 99), "earlier", &first, 0, 500, B_VERTICAL);
    BScrollBar later(BRect(0, 0, 13, 99), "later", &first, 0, 500, B_VERTICAL);
    EXPECT_EQ(kit::interface::ScrollBarFor(&first, B_VERTICAL), earlier);
    delete earlier;
    EXPECT_EQ(kit::interface::ScrollBarFor(&first, B_VERTICAL), &later);

    // A deleted target leaves its bars with none.
    auto* target = new BView(BRect(0, 0, 99, 99), "target", B_FOLLOW_NONE, 0);
    BScrollBar orphan(BRect(0, 0, 99, 13), "orphan", target, 0, 500, B_HORIZONTAL);
    delete target;
    EXPECT_EQ(orphan.Target(), nullptr);
    orphan.SetValue(20);   // scrolls nothing, touches nothing freed
}

// The wheel over a view goes to the nearest view at or above it that a bar scrolls.
TEST(ScrollBar, WheelScrollsTheNearestScrolledViewAtOrAboveThePointer)
{
    struct Case {
        const char* name;
        bool vertical, horizontal;   // the bars the outer view has
        float dx, dy;
        bool taken;
        BPoint scroll;               // the outer view's bounds' left-top afterwards
    } cases[] = {
        {"down with both bars: vertical", true, true, 0, 1, true, BPoint(0, 30)},
        {"sideways with both bars: horizontal", true, true, -1, 0, true, BPoint(0, 0)},
        {"right with both bars", true, true, 2, 0, true, BPoint(60, 0)},
        {"down with only a horizontal bar: horizontal", false, true, 0, 1, true, BPoint(30, 0)},
        {"sideways with only a vertical bar: taken, nothing moves", true, false, 1, 0, true, BPoint(0, 0)},
        {"no bars anywhere: the view gets it", false, false, 0, 1, false, BPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BView outer(BRect(0, 0, 99, 99), "outer", B_FOLLOW_NONE, 0);
        auto* inner = new BView(BRect(10, 10, 49, 49), "inner", B_FOLLOW_NONE, 0);
        outer.AddChild(inner);
        auto* pointed = new BView(BRect(0, 0, 9, 9), "pointed", B_FOLLOW_NONE, 0);
        inner->AddChild(pointed);
        BScrollBar vertical(BRect(0, 0, 13, 99), "v", c.vertical ? &outer : nullptr, 0, 500, B_VERTICAL);
        BScrollBar horizontal(BRect(0, 0, 99, 13), "h", c.horizontal ? &outer : nullptr, 0, 500, B_HORIZONTAL);
        vertical.SetSteps(10, 50);
        horizontal.SetSteps(10, 50);
        EXPECT_EQ(kit::interface::ScrollByWheel(pointed, c.dx, c.dy), c.taken);
        EXPECT_EQ(outer.Bounds().LeftTop(), c.scroll);
    }
}

TEST(ScrollBar, KnobLengthFollowsTheProportionAndItsPlaceTheValue)
{
    // 14 x 214: arrows of 14 at each end leave a trough of 186 pixels, from y 14 to 199.
    BScrollBar bar(BRect(0, 0, 13, 213), "bar", nullptr, 0, 100, B_VERTICAL);
    EXPECT_EQ(bar.TroughFrame(), BRect(0, 14, 13, 199));
    struct Case {
        float proportion, value;
        BRect knob;
    } cases[] = {
        {0.5f, 0, BRect(0, 14, 13, 106)},        // 93 long, at the top
        {0.5f, 100, BRect(0, 107, 13, 199)},     // at the bottom
        {0.5f, 50, BRect(0, 61, 13, 153)},       // halfway: (186 - 93) / 2 = 46.5 rounds to 47
        {0.0f, 0, BRect(0, 14, 13, 28)},         // never shorter than 15
        {1.0f, 30, BRect(0, 14, 13, 199)},       // fills the trough
    };
    for (const Case& c : cases) {
        bar.SetProportion(c.proportion);
        bar.SetValue(c.value);
        EXPECT_EQ(bar.KnobFrame(), c.knob) << c.proportion << " " << c.value;
    }
    bar.SetRange(0, 0);   // disabled: no knob
    EXPECT_FALSE(bar.KnobFrame().IsValid());
}

TEST(ScrollBar, UnsetProportionFollowsTheTargetsVisiblePart)
{
    BView target(BRect(0, 0, 99, 99), "target", B_FOLLOW_NONE, 0);   // 100 visible
    BScrollBar bar(BRect(0, 0, 13, 213), "bar", &target, 0, 300, B_VERTICAL);
    // 100 of 400: a quarter of the 186-pixel trough.
    EXPECT_EQ(bar.KnobFrame().Height() + 1, 46);
}

TEST(ScrollBar, DrawsArrowsTroughAndKnob)
{
    BBitmap bitmap(BRect(0, 0, 13, 213), B_RGB32, true);
    auto* bar = new BScrollBar(BRect(0, 0, 13, 213), "bar", nullptr, 0, 100, B_VERTICAL);
    bar->SetProportion(0.5f);
    bitmap.AddChild(bar);
    ASSERT_TRUE(bitmap.Lock());
    bar->Draw(bar->Bounds());
    bitmap.Unlock();
    auto pixel = [&](int32 x, int32 y) {
        const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], 255};
    };
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    rgb_color trough = tint_color(panel, B_DARKEN_1_TINT);
    EXPECT_EQ(pixel(6, 150), trough);               // below the knob
    EXPECT_EQ(pixel(2, 60), panel);                 // the knob's face
    EXPECT_EQ(pixel(6, 7), (rgb_color{0, 0, 0, 255}));    // the up arrow's triangle
    EXPECT_EQ(pixel(6, 206), (rgb_color{0, 0, 0, 255}));  // the down arrow's
}

class ScrollBarInWindow : public HeadlessTest {
protected:
    // A 100 x 214 window: a target of 86 x 214 and a bar of 14 x 214 at x 86.
    void Build()
    {
        fWindow = Open("bars", 100, 214);
        fTarget = new BView(BRect(0, 0, 85, 213), "target", B_FOLLOW_NONE, B_WILL_DRAW);
        fBar = new BScrollBar(BRect(86, 0, 99, 213), "bar", fTarget, 0, 1000, B_VERTICAL);
        fBar->SetSteps(10, 100);
        fBar->SetProportion(0.1f);
        fWindow->AddChild(fTarget);
        fWindow->AddChild(fBar);
        fWindow->Show();
        Settle();
    }
    float Value()
    {
        EXPECT_TRUE(fWindow->Lock());
        float value = fBar->Value();
        EXPECT_EQ(fTarget->Bounds().top, value);
        fWindow->Unlock();
        return value;
    }

    PlainWindow* fWindow = nullptr;
    BView* fTarget = nullptr;
    BScrollBar* fBar = nullptr;
};

TEST_F(ScrollBarInWindow, ArrowsStepAndTheTroughPages)
{
    Build();
    // Screen points: the bar's column is x 186..199, its rows y 100..313.
    headless::Click(192, 306);        // down arrow
    Settle();
    EXPECT_EQ(Value(), 10);
    headless::Click(192, 290);        // trough below the knob
    Settle();
    EXPECT_EQ(Value(), 110);
    headless::Click(192, 104);        // up arrow
    Settle();
    EXPECT_EQ(Value(), 100);
}

TEST_F(ScrollBarInWindow, DraggingTheKnobFollowsThePointer)
{
    Build();
    // Knob 18 long at the top of the 186-pixel trough: 168 pixels of travel for 1000.
    headless::MouseDown(192, 120);
    headless::MoveMouse(192, 204);    // 84 pixels down: half way
    headless::MouseUp(192, 204);
    Settle();
    EXPECT_EQ(Value(), 500);
    // The knob now spans y 198..215 on the screen; drag it far below the bar.
    headless::MouseDown(192, 200);
    headless::MoveMouse(192, 600);
    headless::MouseUp(192, 600);
    Settle();
    EXPECT_EQ(Value(), 1000);
}

TEST_F(ScrollBarInWindow, WheelOverTheTargetScrollsThreeSmallSteps)
{
    Build();
    headless::Wheel(140, 200, 0, 2);   // two notches down
    Settle();
    EXPECT_EQ(Value(), 60);
    headless::Wheel(140, 200, 0, -1);
    Settle();
    EXPECT_EQ(Value(), 30);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_FALSE(kit::interface::ScrollByWheel(fBar, 0, 1));   // nothing targets the bar itself
    fWindow->Unlock();
}

// Tells a waiting test each value it reaches (on the window's thread).
class WatchedBar : public BScrollBar {
public:
    using BScrollBar::BScrollBar;
    void ValueChanged(float value) override
    {
        BScrollBar::ValueChanged(value);
        std::lock_guard<std::mutex> lock(fLock);
        fLatest = value;
        fChanged.notify_all();
    }
    // Guarded by a deadline only so that a broken repeat fails instead of hanging.
    bool WaitForValue(float atLeast)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::seconds(30), [&] { return fLatest >= atLeast; });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    float fLatest = 0;
};

class ScrollBarRepeat : public HeadlessTest {
protected:
    // A window at (100, 100) with a view and its bar at the right, not shown yet; the bar's
    // down arrow is at (192, 306) on the screen.
    PlainWindow* Build(const char* title)
    {
        PlainWindow* window = Open(title, 100, 214);
        target = new BView(BRect(0, 0, 85, 213), "target", B_FOLLOW_NONE, B_WILL_DRAW);
        bar = new WatchedBar(BRect(86, 0, 99, 213), "bar", target, 0, 1000, B_VERTICAL);
        bar->SetSteps(10, 100);
        window->AddChild(target);
        window->AddChild(bar);
        return window;
    }
    BView* target = nullptr;
    WatchedBar* bar = nullptr;
};

TEST_F(ScrollBarRepeat, AHeldArrowRepeatsUntilTheRelease)
{
    PlainWindow* window = Build("repeat");
    window->Show();
    Settle();
    headless::MouseDown(192, 306);   // the down arrow, held
    ASSERT_TRUE(bar->WaitForValue(30));
    headless::MouseUp(192, 306);
    Settle();
    ASSERT_TRUE(window->Lock());
    float released = bar->Value();
    window->Unlock();
    Settle();   // no tick steps after the release
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(bar->Value(), released);
    EXPECT_EQ(target->Bounds().top, released);
    window->Unlock();
}

} // namespace

namespace {

// The process's threads, by id.
std::set<long> Threads()
{
    std::set<long> threads;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                threads.insert(strtol(entry->d_name, nullptr, 10));
        }
        closedir(tasks);
    }
    return threads;
}

class TickCounter : public BHandler {
public:
    TickCounter() : BHandler("ticks") {}
    void MessageReceived(BMessage* message) override { ticks += message->what == 'tick' ? 1 : 0; }
    std::atomic<int32> ticks{0};
};

// Timers are the loopers' own: holding an arrow and running a message runner start no thread.
TEST_F(ScrollBarRepeat, AHeldArrowAndAMessageRunnerStartNoThread)
{
    PlainWindow* window = Build("threads");
    TickCounter counter;
    window->AddHandler(&counter);
    window->Show();
    Settle();
    const std::set<long> before = Threads();

    BMessage tick('tick');
    BMessageRunner runner(BMessenger(&counter), &tick, 1000);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    headless::MouseDown(192, 306);   // the down arrow, held
    ASSERT_TRUE(bar->WaitForValue(30));
    ASSERT_TRUE(Eventually([&] { return counter.ticks >= 5; }));
    for (long thread : Threads())
        EXPECT_EQ(before.count(thread), 1u) << "thread " << thread << " started while the timers ran";
    headless::MouseUp(192, 306);
    Settle();
    ASSERT_TRUE(window->Lock());
    window->RemoveHandler(&counter);
    window->Unlock();
}

} // namespace
