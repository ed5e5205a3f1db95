// BSlider: the value from clicks, drags, keys and the wheel, which message goes out when, and
// the look of the main window's size slider.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <InterfaceDefs.h>
#include <Slider.h>

#include "ControlsTestUtil.h"
#include "MessageLogWindow.h"

namespace {

using namespace controls_test;
using Entry = MessageLogWindow::Entry;

constexpr uint32 kModel = 'gwSC';
constexpr uint32 kModified = 'mod!';

TEST(Slider, ValueIsClampedToTheRange)
{
    BSlider slider(BRect(0, 0, 200, 20), "s", nullptr, nullptr, 10, 60);
    EXPECT_EQ(slider.Value(), 10);
    struct Case {
        int32 set, expected;
    } cases[] = {{48, 48}, {72, 60}, {-5, 10}, {60, 60}, {10, 10}};
    for (const Case& c : cases) {
        slider.SetValue(c.set);
        EXPECT_EQ(slider.Value(), c.expected) << c.set;
    }
    slider.SetLimits(20, 30);
    EXPECT_EQ(slider.Value(), 20);
    slider.SetPosition(1.0f);
    EXPECT_EQ(slider.Value(), 30);
}

TEST(Slider, PositionRoundsToTheNearestValue)
{
    BSlider slider(BRect(0, 0, 200, 20), "s", nullptr, nullptr, 0, 10);
    struct Case {
        float position;
        int32 expected;
    } cases[] = {{0.96f, 10}, {0.94f, 9}, {0.04f, 0}, {0.06f, 1}, {0.5f, 5}};
    for (const Case& c : cases) {
        slider.SetPosition(c.position);
        EXPECT_EQ(slider.Value(), c.expected) << c.position;
    }
}

// The size slider as the main window has it, in a panel at the window's top left.
class SliderTest : public HeadlessTest {
protected:
    void Build(bool withModificationMessage = true)
    {
        fWindow = new MessageLogWindow(420, 100, {kModel, kModified});
        fWindows.push_back(fWindow);
        auto* panel = new BView(BRect(0, 0, 419, 99), "upper_view", B_FOLLOW_ALL, B_WILL_DRAW);
        panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        fSlider = new BSlider(BRect(108, 34, 308, 54), "fontsize_slider", nullptr, new BMessage(kModel), 10, 60,
            B_BLOCK_THUMB, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
        fSlider->SetValue(48);
        fSlider->SetLimitLabels("10 point", "60");
        fSlider->SetHashMarks(B_HASH_MARKS_BOTH);
        fSlider->SetHashMarkCount(6);
        if (withModificationMessage)
            fSlider->SetModificationMessage(new BMessage(kModified));
        panel->AddChild(fSlider);
        fWindow->AddChild(panel);
        fWindow->Show();
        Settle();
        ASSERT_TRUE(fWindow->Lock());
        fBar = fSlider->BarFrame();
        fThumb = fSlider->ThumbFrame();
        fWindow->Unlock();
        ASSERT_TRUE(fBar.IsValid());
    }
    // Slider coordinates to the screen: the window's content is at (100, 100).
    static int32 X(float x) { return int32(100 + 108 + x); }
    static int32 Y(float y) { return int32(100 + 34 + y); }
    int32 Value()
    {
        EXPECT_TRUE(fWindow->Lock());
        int32 value = fSlider->Value();
        fWindow->Unlock();
        return value;
    }
    int32 BarY() const { return Y((fBar.top + fBar.bottom) / 2); }

    MessageLogWindow* fWindow = nullptr;
    BSlider* fSlider = nullptr;
    BRect fBar, fThumb;
};

TEST_F(SliderTest, AClickJumpsTheThumbAndTheModelMessageGoesOutOnRelease)
{
    Build();
    struct Case {
        const char* name;
        float x;   // slider coordinates
        int32 value;
    } cases[] = {
        {"the bar's right end", fBar.right, 60},
        {"the bar's left end", fBar.left, 10},
        {"the middle of the bar", (fBar.left + fBar.right) / 2, 35},
        {"on the high limit label, past the bar", fBar.right + 8, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::MouseDown(X(c.x), BarY());
        Settle();
        EXPECT_NEAR(Value(), c.value, 1);
        int32 pressed = Value();
        // While held only the modification message has gone out.
        EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kModified, pressed}}));
        headless::MouseUp(X(c.x), BarY());
        Settle();
        EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kModel, pressed}}));
    }
}

TEST_F(SliderTest, DraggingTheThumbFollowsThePointerAndClampsAtTheEnds)
{
    Build();
    // Grabbed off its centre, the thumb does not jump under the pointer.
    int32 grabX = X(fThumb.left + 1);
    headless::MouseDown(grabX, BarY());
    Settle();
    EXPECT_EQ(Value(), 48);
    EXPECT_TRUE(fWindow->Take().empty());

    int32 lastValue = 48;
    size_t modifications = 0;
    for (int32 dx : {-20, -40, -60}) {
        headless::MoveMouse(grabX + dx, BarY() + 30);   // off the slider too
        Settle();
        EXPECT_LT(Value(), lastValue);
        lastValue = Value();
        for (const Entry& e : fWindow->Take()) {
            EXPECT_EQ(e.what, kModified);   // never the model message while dragging
            modifications++;
        }
    }
    EXPECT_EQ(modifications, 3u);
    headless::MoveMouse(X(-300), BarY());   // far past the low end
    headless::MouseUp(X(-300), BarY());
    Settle();
    EXPECT_EQ(Value(), 10);
    EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kModified, 10}, {kModel, 10}}));

    // Without a modification message the drag still ends in the model message.
    headless::MouseDown(X(fBar.left), BarY());
    headless::MoveMouse(X(fBar.right + 100), BarY());
    headless::MouseUp(X(fBar.right + 100), BarY());
    Settle();
    EXPECT_EQ(Value(), 60);
    EXPECT_EQ(fWindow->Take().back(), (Entry{kModel, 60}));
}

TEST_F(SliderTest, ArrowKeysAndTheWheelStepTheValueAndInvokeOncePerStep)
{
    Build();
    ASSERT_TRUE(fWindow->Lock());
    fSlider->MakeFocus(true);
    fWindow->Unlock();
    struct Step {
        const char* name;
        std::string key;   // empty: a wheel notch of wheelY
        float wheelY;
        int32 value;       // afterwards; an unchanged value sends nothing
    } steps[] = {
        {"right", "\x1d", 0, 49},
        {"up", "\x1e", 0, 50},
        {"left", "\x1c", 0, 49},
        {"down", "\x1f", 0, 48},
        {"wheel up", "", -1, 49},
        {"wheel down", "", 1, 48},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.key.empty())
            headless::Wheel(X(100), BarY(), 0, s.wheelY);
        else
            headless::TypeKey(s.key);
        Settle();
        EXPECT_EQ(Value(), s.value);
        EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kModel, s.value}}));
    }

    ASSERT_TRUE(fWindow->Lock());
    fSlider->SetKeyIncrementValue(5);
    fSlider->SetValue(58);
    fWindow->Unlock();
    headless::TypeKey("\x1d");   // 63 clamps to 60
    Settle();
    EXPECT_EQ(Value(), 60);
    EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kModel, 60}}));
    headless::TypeKey("\x1d");   // at the end already: nothing to say
    headless::Wheel(X(100), BarY(), 0, -3);
    Settle();
    EXPECT_EQ(Value(), 60);
    EXPECT_TRUE(fWindow->Take().empty());
}

// Dark pixels of the mark strips, the limit labels' ink and the thumb, read off the screen.
TEST_F(SliderTest, SixMarksAboveAndBelowSpanTheTravelAndBothLimitLabelsShow)
{
    Build();
    const uint32 panel = 0xffd8d8d8u;
    auto marksOnRow = [&](int32 y) {
        std::vector<int32> xs;
        for (int32 x = X(0); x <= X(200); x++) {
            uint32 p = headless::ReadPixel(x, y);
            if ((p & 0xff) < 0xa0)   // a dark line
                xs.push_back(x - X(0));
        }
        return xs;
    };
    std::vector<int32> top = marksOnRow(Y(0)), bottom = marksOnRow(Y(20));
    ASSERT_EQ(top.size(), 6u);
    EXPECT_EQ(top, bottom);
    // Evenly spaced (to a pixel) with the ends where the thumb's centre is at 10 and at 60.
    ASSERT_TRUE(fWindow->Lock());
    fSlider->SetValue(10);
    float low = (fSlider->ThumbFrame().left + fSlider->ThumbFrame().right) / 2;
    fSlider->SetValue(60);
    float high = (fSlider->ThumbFrame().left + fSlider->ThumbFrame().right) / 2;
    fWindow->Unlock();
    EXPECT_EQ(top.front(), int32(low));
    EXPECT_EQ(top.back(), int32(high));
    for (size_t i = 1; i < top.size(); i++)
        EXPECT_NEAR(top[i] - top[i - 1], (high - low) / 5, 1.0);

    // Ink left of the bar ("10 point") and right of it ("60").
    auto inkBetween = [&](float left, float right) {
        int32 ink = 0;
        for (int32 y = Y(2); y <= Y(18); y++) {
            for (int32 x = X(left); x <= X(right); x++)
                ink += headless::ReadPixel(x, y) != panel;
        }
        return ink;
    };
    EXPECT_GT(inkBetween(0, fBar.left - 2), 20);
    EXPECT_GT(inkBetween(fBar.right + 2, 200), 10);

    // With one label missing neither is drawn, and the bar takes their room.
    ASSERT_TRUE(fWindow->Lock());
    fSlider->SetLimitLabels("10 point", nullptr);
    EXPECT_EQ(fSlider->MinLimitLabel(), nullptr);
    BRect wide = fSlider->BarFrame();
    fWindow->Unlock();
    Settle();
    EXPECT_LT(wide.left, fBar.left);
    EXPECT_GT(wide.right, fBar.right);

    if (const char* folder = getenv("GLYPHWISE_SHOTS")) {
        ASSERT_TRUE(fWindow->Lock());
        fSlider->SetLimitLabels("10 point", "60");
        fSlider->SetValue(48);
        fWindow->Unlock();
        Settle();
        headless::SaveScreenshot(std::string(folder) + "/slider.png");
    }
}

} // namespace
