// BCheckBox: a click flips it and invokes it, a release outside leaves it, Space flips it.
#include <gtest/gtest.h>

#include <CheckBox.h>
#include <Window.h>

#include "ControlsTestUtil.h"
#include "MessageLogWindow.h"

namespace {

using namespace controls_test;

const uint32 kToggled = 'cbx!';

class CheckBoxTest : public HeadlessTest {
protected:
    // A box at window (10, 10)-(149, 29), so screen (110, 110) onwards.
    void Build()
    {
        fWindow = new MessageLogWindow(200, 60, {kToggled});
        fWindows.push_back(fWindow);
        fBox = new BCheckBox(BRect(10, 10, 149, 29), "box", "Monospace only", new BMessage(kToggled));
        fWindow->AddChild(fBox);
        fWindow->Show();
        Settle();
    }
    int32 Value()
    {
        EXPECT_TRUE(fWindow->Lock());
        int32 value = fBox->Value();
        fWindow->Unlock();
        return value;
    }

    MessageLogWindow* fWindow = nullptr;
    BCheckBox* fBox = nullptr;
};

TEST_F(CheckBoxTest, AClickOrSpaceFlipsItAndInvokes)
{
    Build();
    EXPECT_EQ(Value(), B_CONTROL_OFF);
    headless::Click(120, 120);
    Settle();
    EXPECT_EQ(Value(), B_CONTROL_ON);
    headless::Click(200, 120);   // on the label: the whole control takes the click
    Settle();
    EXPECT_EQ(Value(), B_CONTROL_OFF);
    // The click gave it the keyboard.
    headless::TypeKey(" ");
    Settle();
    EXPECT_EQ(Value(), B_CONTROL_ON);
    EXPECT_EQ(fWindow->Take(), (std::vector<MessageLogWindow::Entry>{
                                   {kToggled, B_CONTROL_ON}, {kToggled, B_CONTROL_OFF}, {kToggled, B_CONTROL_ON}}));

    // Pressed, then released outside: nothing changes and nothing is sent.
    headless::MouseDown(120, 120);
    Settle();
    headless::MoveMouse(120, 150);
    headless::MouseUp(120, 150);
    Settle();
    EXPECT_EQ(Value(), B_CONTROL_ON);
    EXPECT_TRUE(fWindow->Take().empty());
}

TEST_F(CheckBoxTest, ACheckedBoxShowsItsMark)
{
    Build();
    auto inked = [] {
        int32 dark = 0;
        for (int32 y = 110; y < 130; y++) {
            for (int32 x = 111; x < 123; x++) {
                uint32 pixel = headless::ReadPixel(x, y);
                if ((pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60)
                    dark++;
            }
        }
        return dark;
    };
    int32 unchecked = inked();
    ASSERT_TRUE(fWindow->Lock());
    fBox->SetValue(B_CONTROL_ON);
    fWindow->Unlock();
    Settle();
    EXPECT_GT(inked(), unchecked + 8);   // the tick's strokes
}

} // namespace
