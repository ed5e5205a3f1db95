// Scrolling a view on the headless screen: whatever the step, the window shows exactly what a
// full redraw of it shows, though only the uncovered band is drawn again; on a screen of one
// device pixel per unit and on one of two, where the screen moves twice the distance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <OS.h>
#include <View.h>
#include <Window.h>

#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// A picture that depends on both coordinates (rows shade red, every fifth column green): any
// pixel left behind or moved wrongly shows.
class Pattern : public BView {
public:
    Pattern(BRect frame) : BView(frame, "pattern", B_FOLLOW_NONE, B_WILL_DRAW) {}

    void Draw(BRect update) override
    {
        for (int32 y = static_cast<int32>(update.top); y <= update.bottom; y++) {
            SetHighColor(static_cast<uint8>(y * 3), 0, static_cast<uint8>(y >> 2));
            FillRect(BRect(update.left, y, update.right, y));
        }
        int32 first = static_cast<int32>(update.left) / 5 * 5;
        for (int32 x = first; x <= update.right; x += 5) {
            SetHighColor(0, static_cast<uint8>(x * 7), 0);
            FillRect(BRect(x, update.top, x, update.bottom));
        }
    }
};

// A plain block inside the pattern, which may also paint itself at once, outside Draw.
class Marker : public BView {
public:
    Marker(BRect frame) : BView(frame, "marker", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override { Paint(); }
    void Paint()
    {
        SetHighColor(colour);
        FillRect(Bounds());
    }
    rgb_color colour = {255, 255, 0, 255};
};

class ScrollTest : public ::testing::TestWithParam<int32> {
protected:
    void SetUp() override
    {
        fScale = GetParam();
        ASSERT_EQ(headless::Start(kit::display::headless::HeadlessBackend::kDefaultWidth * fScale,
                      kit::display::headless::HeadlessBackend::kDefaultHeight * fScale, fScale),
            B_OK);
        // The pattern is larger than its parent, which cuts it; a sibling stays put beside it.
        fWindow = new BWindow(BRect(100, 100, 339, 279), "scroll", B_TITLED_WINDOW, 0);
        auto* clip = new BView(BRect(10, 10, 169, 139), "clip", B_FOLLOW_NONE, B_WILL_DRAW);
        clip->SetViewColor(40, 40, 40);
        fPattern = new Pattern(BRect(5, 5, 254, 204));
        fMarker = new Marker(BRect(20, 40, 59, 49));
        fPattern->AddChild(fMarker);
        clip->AddChild(fPattern);
        auto* side = new BView(BRect(180, 10, 229, 169), "side", B_FOLLOW_NONE, B_WILL_DRAW);
        side->SetViewColor(0, 200, 200);
        fWindow->AddChild(clip);
        fWindow->AddChild(side);
        fWindow->Show();
        Settle();
    }
    void TearDown() override
    {
        if (fWindow->Lock())
            fWindow->Quit();
        headless::Stop();
    }

    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    // The window's content area as the screen shows it.
    std::vector<uint32> Shown()
    {
        kit::render::PixelBuffer screen = headless::CaptureScreen();
        kit::render::Surface s = screen.View();
        std::vector<uint32> pixels;
        for (int32 y = 100 * fScale; y < 280 * fScale; y++)
            pixels.insert(pixels.end(), s.Pixel(100 * fScale, y), s.Pixel(340 * fScale, y));
        return pixels;
    }

    // What the window shows once every view is drawn afresh where it stands.
    std::vector<uint32> FullRedraw()
    {
        EXPECT_TRUE(fWindow->Lock());
        for (int32 i = 0; i < fWindow->CountChildren(); i++)
            fWindow->ChildAt(i)->Invalidate();
        fWindow->Unlock();
        headless::WaitForIdle();
        return Shown();
    }

    // The first pixel (window coordinates) where two pictures differ.
    std::string FirstDifference(const std::vector<uint32>& a, const std::vector<uint32>& b) const
    {
        const size_t width = size_t(240 * fScale);   // device pixels
        for (size_t i = 0; i < a.size() && i < b.size(); i++) {
            if (a[i] != b[i]) {
                char text[96];
                snprintf(text, sizeof(text), "at (%zu, %zu): %08x, a full redraw shows %08x", i % width, i / width,
                    a[i], b[i]);
                return text;
            }
        }
        return a.size() == b.size() ? "" : "sizes differ";
    }

    int32 fScale = 1;
    BWindow* fWindow = nullptr;
    Pattern* fPattern = nullptr;
    Marker* fMarker = nullptr;
};

TEST_P(ScrollTest, EveryStepShowsWhatAFullRedrawShows)
{
    struct Step {
        const char* what;
        std::vector<BPoint> deltas;   // scrolled by in one go, before the window updates
    };
    const Step steps[] = {
        {"a row down", {BPoint(0, 1)}},
        {"a row up", {BPoint(0, -1)}},
        {"a column right", {BPoint(1, 0)}},
        {"both ways at once", {BPoint(-3, 4)}},
        {"a long way down", {BPoint(0, 37)}},
        {"up and to the right", {BPoint(12, -9)}},
        {"up and to the left", {BPoint(-2, -6)}},
        {"two steps before an update", {BPoint(0, 5), BPoint(2, 3)}},
        {"further than the view shows", {BPoint(0, 500)}},
        {"back past the start", {BPoint(-500, -520)}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(fWindow->Lock());
        for (BPoint delta : step.deltas)
            fPattern->ScrollBy(delta.x, delta.y);
        fWindow->Unlock();
        Settle();
        std::vector<uint32> scrolled = Shown();
        EXPECT_EQ(FirstDifference(scrolled, FullRedraw()), "") << step.what;
    }
}

TEST_P(ScrollTest, PixelsDrawnButNotYetShownMoveWithTheScroll)
{
    // Painted at once from outside Draw, then scrolled in the same dispatch: the screen has not
    // received those pixels when it moves its own, so they must be sent where they landed.
    ASSERT_TRUE(fWindow->Lock());
    fMarker->colour = {0, 0, 255, 255};
    fMarker->Paint();
    fPattern->ScrollBy(0, 6);
    fWindow->Unlock();
    Settle();
    std::vector<uint32> scrolled = Shown();
    EXPECT_EQ(FirstDifference(scrolled, FullRedraw()), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, ScrollTest, ::testing::Values(1, 2),
    [](const ::testing::TestParamInfo<int32>& info) { return "Scale" + std::to_string(info.param); });

} // namespace
