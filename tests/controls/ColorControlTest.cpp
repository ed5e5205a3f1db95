// BColorControl: value packing, the ramps under the pointer, the typed fields and its size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <ColorControl.h>
#include <TextControl.h>

#include "ControlsTestUtil.h"
#include "MessageLogWindow.h"

namespace {

using namespace controls_test;
using Entry = MessageLogWindow::Entry;

constexpr uint32 kChanged = 'gwCF';

TEST(ColorControl, ValuePacksRedGreenBlueAboveAZeroLowByte)
{
    BColorControl control(BPoint(0, 0), B_CELLS_32x8, 6, "c");
    EXPECT_EQ(control.Value(), 0);
    control.SetValue(rgb_color{0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(uint32(control.Value()), 0x12345600u);
    EXPECT_EQ(control.ValueAsColor(), (rgb_color{0x12, 0x34, 0x56, 255}));   // given back opaque
    control.SetValue(int32(0xffeeddccu));
    EXPECT_EQ(uint32(control.Value()), 0xffeedd00u);
    // The fields show the components.
    auto* green = dynamic_cast<BTextControl*>(control.FindView("_green"));
    ASSERT_NE(green, nullptr);
    EXPECT_STREQ(green->Text(), "238");
    ASSERT_NE(control.FindView("_red"), nullptr);
    ASSERT_NE(control.FindView("_blue"), nullptr);
}

TEST(ColorControl, PreferredSizeHoldsTheGridAndTheFieldsInEveryLayout)
{
    struct Case {
        color_control_layout layout;
        float columns, rows;
    } cases[] = {{B_CELLS_4x64, 4, 64}, {B_CELLS_8x32, 8, 32}, {B_CELLS_16x16, 16, 16},
        {B_CELLS_32x8, 32, 8}, {B_CELLS_64x4, 64, 4}};
    for (const Case& c : cases) {
        BColorControl control(BPoint(10, 20), c.layout, 6, "c");
        float width, height;
        control.GetPreferredSize(&width, &height);
        EXPECT_EQ(control.Frame(), BRect(10, 20, 10 + width, 20 + height)) << c.columns;
        EXPECT_GE(height + 1, c.rows * 6) << c.columns;
        // The fields sit right of the grid and inside the frame.
        BRect field = control.FindView("_blue")->Frame();
        EXPECT_GE(field.left, c.columns * 6) << c.columns;
        EXPECT_LE(field.right, width) << c.columns;
        EXPECT_LE(field.bottom, height) << c.columns;
    }
}

// The chooser as the program builds it: the control alone in a window of its preferred size.
class ColorControlTest : public HeadlessTest {
protected:
    void Build()
    {
        fControl = new BColorControl(BPoint(0, 0), B_CELLS_32x8, 6, "glyphwise color control fg",
            new BMessage(kChanged));
        fControl->SetValue(rgb_color{0, 0, 0, 255});
        float width, height;
        fControl->GetPreferredSize(&width, &height);
        fWindow = new MessageLogWindow(width + 1, height + 1, {kChanged});
        fWindows.push_back(fWindow);
        fWindow->AddChild(fControl);
        fWindow->Show();
        Settle();
        // The grid is 192 x 48, centred down the control: ramps of 12 rows each.
        fGridTop = std::floor((height + 1 - 48) / 2);
    }
    uint32 Value()
    {
        EXPECT_TRUE(fWindow->Lock());
        uint32 value = uint32(fControl->Value());
        fWindow->Unlock();
        return value;
    }
    // The middle row of ramp i (0 red .. 3 alpha), on the screen.
    int32 RampY(int32 i) const { return int32(100 + fGridTop + 12 * i + 6); }
    static int32 RampX(float level) { return int32(100 + std::floor(191 * level / 255 + 0.5f)); }
    void Confirm(const char* field, const char* text)
    {
        ASSERT_TRUE(fWindow->Lock());
        auto* control = dynamic_cast<BTextControl*>(fControl->FindView(field));
        control->SetText(text);
        control->Invoke();   // what the field does on Enter
        fWindow->Unlock();
        Settle();
    }
    std::string FieldText(const char* field)
    {
        EXPECT_TRUE(fWindow->Lock());
        std::string text = dynamic_cast<BTextControl*>(fControl->FindView(field))->Text();
        fWindow->Unlock();
        return text;
    }

    MessageLogWindow* fWindow = nullptr;
    BColorControl* fControl = nullptr;
    float fGridTop = 0;
};

TEST_F(ColorControlTest, ClicksAndDragsOnARampSetThatComponent)
{
    Build();
    headless::Click(RampX(255), RampY(0));   // red at its bright end
    Settle();
    EXPECT_EQ(Value(), 0xff000000u);
    EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kChanged, int32(0xff000000u)}}));
    EXPECT_EQ(FieldText("_red"), "255");

    // A drag on green stays on green though the pointer crosses into blue; each step invokes.
    headless::MouseDown(RampX(0), RampY(1));
    headless::MoveMouse(RampX(128), RampY(2));
    headless::MoveMouse(RampX(64), RampY(3));
    headless::MouseUp(RampX(64), RampY(3));
    Settle();
    EXPECT_EQ(Value() >> 24, 0xffu);              // red as it was
    EXPECT_NEAR(double((Value() >> 16) & 0xff), 64, 1);
    EXPECT_EQ(Value() & 0x0000ff00u, 0u);          // blue untouched
    std::vector<Entry> log = fWindow->Take();
    EXPECT_EQ(log.size(), 2u);              // to 128, back to 64 (0 was already green's level)
    EXPECT_EQ(log.back().value, int32(Value()));

    headless::Click(RampX(200), RampY(3));  // the alpha ramp cannot be chosen
    headless::Click(RampX(200), int32(100 + fGridTop + 60));   // below the grid
    Settle();
    EXPECT_TRUE(fWindow->Take().empty());
}

TEST_F(ColorControlTest, AComponentTypedInItsFieldSetsIt)
{
    Build();
    struct Case {
        const char* field;
        const char* typed;
        uint32 value;        // afterwards
        const char* shown;   // the field's text afterwards
        bool invoked;
    } cases[] = {
        {"_green", "128", 0x00800000u, "128", true},
        {"_blue", "300", 0x0080ff00u, "255", true},   // clamped
        {"_red", "abc", 0x0080ff00u, "0", false},     // not a number: the level comes back
        {"_red", "", 0x0080ff00u, "0", false},
        {"_red", " 7", 0x0780ff00u, "7", true},
        {"_green", "-4", 0x0700ff00u, "0", true},
        {"_green", "000", 0x0700ff00u, "0", false},   // the same level: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        Confirm(c.field, c.typed);
        EXPECT_EQ(Value(), c.value);
        EXPECT_EQ(FieldText(c.field), c.shown);
        EXPECT_EQ(fWindow->Take().size(), c.invoked ? 1u : 0u);
    }
}

TEST_F(ColorControlTest, TheRampsShowTheirLevelsAndMarkTheValue)
{
    Build();
    ASSERT_TRUE(fWindow->Lock());
    fControl->SetValue(rgb_color{0, 255, 0, 255});
    fWindow->Unlock();
    Settle();
    auto red = [](uint32 p) { return (p >> 16) & 0xff; };
    auto green = [](uint32 p) { return (p >> 8) & 0xff; };
    // The red ramp runs from black to red; at the value's level (0) a light line between dark ones.
    EXPECT_GT(red(headless::ReadPixel(RampX(200), RampY(0))), red(headless::ReadPixel(RampX(60), RampY(0))));
    EXPECT_EQ(headless::ReadPixel(RampX(100), RampY(0)) & 0xffff, 0u);
    EXPECT_EQ(headless::ReadPixel(101, RampY(0)), 0xffffffffu);   // marker at 0, kept inside
    // Green is marked at its bright end.
    EXPECT_EQ(headless::ReadPixel(290, RampY(1)), 0xffffffffu);
    EXPECT_EQ(green(headless::ReadPixel(289, RampY(1))), 0u);
    if (const char* folder = getenv("GLYPHWISE_SHOTS"))
        headless::SaveScreenshot(std::string(folder) + "/color-control.png");
}

} // namespace
