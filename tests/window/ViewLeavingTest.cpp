// A view leaving its window: however it goes (deleted, RemoveSelf, RemoveChild, the window's
// own end), nothing in the window keeps pointing at it. Run under AddressSanitizer, a pointer
// left behind is a use after free.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <ScrollBar.h>
#include <View.h>
#include <Window.h>

#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// Counts what reaches it; takes the pointer's events on a press when asked.
class Target : public BView {
public:
    Target(BRect frame, const char* name) : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MouseDown(BPoint) override
    {
        events++;
        if (keepPointer)
            SetMouseEventMask(B_POINTER_EVENTS);
    }
    void MouseUp(BPoint) override { events++; }
    void MouseMoved(BPoint, uint32, const BMessage*) override { events++; }
    void KeyDown(const char*, int32) override { events++; }

    bool keepPointer = false;
    int events = 0;
};

class LeavingWindow : public BWindow {
public:
    LeavingWindow() : BWindow(BRect(100, 100, 299, 249), "leaving", B_TITLED_WINDOW, 0) {}
};

struct Way {
    const char* name;
    bool nested;                                  // the view is a child of another view
    bool deletes;                                 // the way frees the view itself
    std::function<void(BWindow*, BView*)> leave;  // window locked
};

const Way kWays[] = {
    {"root deleted", false, true, [](BWindow*, BView* v) { delete v; }},
    {"root removed from the window", false, false, [](BWindow* w, BView* v) { EXPECT_TRUE(w->RemoveChild(v)); }},
    {"root removes itself", false, false, [](BWindow*, BView* v) { EXPECT_TRUE(v->RemoveSelf()); }},
    {"child deleted", true, true, [](BWindow*, BView* v) { delete v; }},
    {"child removes itself", true, false, [](BWindow*, BView* v) { EXPECT_TRUE(v->RemoveSelf()); }},
    {"child removed by its parent", true, false,
        [](BWindow*, BView* v) { EXPECT_TRUE(v->Parent()->RemoveChild(v)); }},
    {"parent deleted", true, true, [](BWindow*, BView* v) { delete v->Parent(); }},
};

class ViewLeavingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(headless::Start(), B_OK); }
    void TearDown() override { headless::Stop(); }
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }
};

// The view held the focus, was the view under the pointer and had taken the pointer's events
// with a press; then it went, with the button still down. The rest of the press, typing and
// look-ups by name and point must not reach it.
TEST_F(ViewLeavingTest, NoWayOfLeavingLeavesAPointerBehind)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        auto* window = new LeavingWindow;
        auto* other = new Target(BRect(150, 0, 199, 149), "other");
        auto* view = new Target(BRect(0, 0, 99, 99), "view");
        view->keepPointer = true;
        if (way.nested) {
            auto* holder = new BView(BRect(0, 0, 119, 119), "holder", B_FOLLOW_NONE, 0);
            holder->AddChild(view);
            window->AddChild(holder);
        } else {
            window->AddChild(view);
        }
        window->AddChild(other);
        window->Show();
        ASSERT_TRUE(window->Lock());
        view->MakeFocus();
        window->Unlock();
        headless::MoveMouse(150, 150);
        headless::MouseDown(150, 150);
        Settle();

        ASSERT_TRUE(window->Lock());
        ASSERT_EQ(window->CurrentFocus(), view);
        bool holderGoes = std::string(way.name) == "parent deleted";
        way.leave(window, view);
        EXPECT_EQ(window->CurrentFocus(), nullptr);
        EXPECT_EQ(window->FindView("view"), nullptr);
        EXPECT_EQ(window->FindView("other"), other);
        EXPECT_NE(window->FindView(BPoint(50, 50)), view);
        EXPECT_EQ(window->ChildAt(window->CountChildren() - 1), other);
        int before = way.deletes ? 0 : view->events;
        window->Unlock();

        headless::MoveMouse(160, 160);
        headless::MouseUp(160, 160);
        headless::MoveMouse(170, 170);
        headless::TypeKey("x");
        Settle();

        ASSERT_TRUE(window->Lock());
        if (!way.deletes) {
            EXPECT_EQ(view->events, before);
            EXPECT_EQ(view->Window(), nullptr);
            delete view;
        }
        if (way.nested) {
            EXPECT_EQ(window->FindView("holder") == nullptr, holderGoes);
        }
        window->Quit();
    }
}

// A window that quits takes its views with it; a scroll bar elsewhere that targeted one of
// them forgets it rather than scroll freed memory.
TEST_F(ViewLeavingTest, ADeletedTargetIsForgottenByItsScrollBar)
{
    auto* window = new LeavingWindow;
    auto* target = new BView(BRect(0, 0, 99, 99), "target", B_FOLLOW_NONE, B_WILL_DRAW);
    window->AddChild(target);
    BScrollBar bar(BRect(0, 0, 13, 99), "bar", target, 0, 100, B_VERTICAL);
    window->Show();
    ASSERT_TRUE(window->Lock());
    window->Quit();
    EXPECT_EQ(bar.Target(), nullptr);
    bar.SetValue(50);   // scrolls nothing
    EXPECT_EQ(bar.Value(), 50);
}

} // namespace
