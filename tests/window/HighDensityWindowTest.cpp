// A window on a screen of two device pixels per unit: its frame, input and the user's moves and
// resizes reach the program in units, and every device pixel of a unit reaches the same point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <View.h>
#include <Window.h>

#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

constexpr int32 kScale = 2;

class PointProbe : public BView {
public:
    PointProbe(BRect frame) : BView(frame, "probe", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

    void MouseDown(BPoint where) override
    {
        downs.push_back(where);
        uint32 buttons = 0;
        GetMouse(&polled, &buttons, false);
    }
    void MouseUp(BPoint where) override { ups.push_back(where); }
    void Draw(BRect) override
    {
        SetHighColor(0, 0, 255);
        FillRect(BRect(0, 0, 0, 0));   // the view's top-left unit pixel
    }

    std::vector<BPoint> downs, ups;
    BPoint polled;
};

class HighDensityWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(headless::Start(1280 * kScale, 1024 * kScale, kScale), B_OK);
        fWindow = new BWindow(BRect(100, 100, 299, 249), "dense", B_TITLED_WINDOW, 0);
        fProbe = new PointProbe(BRect(10, 20, 109, 79));
        fWindow->AddChild(fProbe);
        fWindow->Show();
        ASSERT_TRUE(headless::WaitForIdle());
        fId = headless::FindWindow("dense");
        ASSERT_NE(fId, kit::display::kNoWindow);
    }
    void TearDown() override
    {
        if (fWindow->Lock())
            fWindow->Quit();
        headless::Stop();
    }
    kit::display::IntRect Frame()
    {
        for (const auto& info : headless::Windows()) {
            if (info.id == fId)
                return info.frame;
        }
        return {};
    }

    BWindow* fWindow = nullptr;
    PointProbe* fProbe = nullptr;
    kit::display::WindowId fId = kit::display::kNoWindow;
};

TEST_F(HighDensityWindowTest, FrameAndPixelsAreScaledOnTheScreen)
{
    EXPECT_EQ(Frame(), (kit::display::IntRect{200, 200, 400, 300}));
    // The probe's top-left unit pixel covers 2 x 2 device pixels at (2 * 110, 2 * 120).
    for (int32 dy = 0; dy < 2; dy++) {
        for (int32 dx = 0; dx < 2; dx++)
            EXPECT_EQ(headless::ReadPixel(220 + dx, 240 + dy), 0xff0000ffu) << dx << ", " << dy;
    }
    EXPECT_NE(headless::ReadPixel(222, 240), 0xff0000ffu);
    EXPECT_NE(headless::ReadPixel(220, 242), 0xff0000ffu);
}

TEST_F(HighDensityWindowTest, EveryDevicePixelOfAUnitReachesTheSamePoint)
{
    // Unit (5, 7) of the probe is window point (15, 27), screen unit (115, 127).
    const int32 points[][2] = {{230, 254}, {231, 254}, {230, 255}, {231, 255}};
    for (const auto& p : points) {
        headless::Click(p[0], p[1]);
        ASSERT_TRUE(headless::WaitForIdle());
    }
    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(fProbe->downs.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(fProbe->downs[i], BPoint(5, 7)) << i;
        EXPECT_EQ(fProbe->ups[i], BPoint(5, 7)) << i;
    }
    EXPECT_EQ(fProbe->polled, BPoint(5, 7));   // the live pointer, in units too
    // The last device pixel before the probe misses it.
    fWindow->Unlock();
    headless::Click(219, 254);
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fProbe->downs.size(), 4u);
    fWindow->Unlock();
}

TEST_F(HighDensityWindowTest, TheUsersMovesAndResizesArriveInUnits)
{
    headless::UserMoveWindow(fId, 300, 302);
    headless::UserResizeWindow(fId, 500, 360);
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fWindow->Frame(), BRect(150, 151, 399, 330));
    EXPECT_EQ(fProbe->Bounds(), BRect(0, 0, 149, 89));   // followed the window, in units
    fWindow->Unlock();

    // And the program's own go out in device pixels.
    ASSERT_TRUE(fWindow->Lock());
    fWindow->MoveTo(40, 50);
    fWindow->ResizeTo(99, 59);
    fWindow->Unlock();
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(Frame(), (kit::display::IntRect{80, 100, 200, 120}));
}

} // namespace
