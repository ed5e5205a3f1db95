// The caret of an editable BTextView blinks (on, then off, as long each) while the view has the
// focus in the active window, redrawing only its own pixels; typing shows it at once. The
// tests watch the screen's pixels change, never the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <TextView.h>
#include <View.h>
#include <Window.h>

#include "ControlsTestUtil.h"
#include "Eventually.h"
#include "app/private/LooperPrivate.h"

namespace {

using namespace controls_test;

// Keeps the rectangles it is asked to draw.
class WatchedText : public BTextView {
public:
    WatchedText()
        : BTextView(BRect(0, 0, 199, 29), "text", BRect(4, 4, 195, 25), B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE)
    {
    }
    void Draw(BRect updateRect) override
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fDrawn.push_back(updateRect);
        }
        BTextView::Draw(updateRect);
    }
    std::vector<BRect> TakeDrawn()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return std::move(fDrawn);
    }

private:
    std::mutex fLock;
    std::vector<BRect> fDrawn;
};

class CaretBlinkTest : public HeadlessTest {
protected:
    // A window at (100, 100) with the text view at its top and a plain view below it, the
    // text view holding the focus.
    void Build()
    {
        fWindow = Open("caret", 200, 60);
        fText = new WatchedText;
        fPlain = new BView(BRect(0, 30, 199, 59), "plain", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE);
        fWindow->AddChild(fText);
        fWindow->AddChild(fPlain);
        fWindow->Show();
        ASSERT_TRUE(fWindow->Lock());
        fText->MakeFocus(true);
        fWindow->Unlock();
        Settle();
        ASSERT_TRUE(Eventually([] { return IsShown("caret"); }));
    }

    // The caret's column and a row inside its line, on the screen, as the window told the display.
    void CaretSpot(int32* x, int32* y)
    {
        for (const auto& info : headless::Windows()) {
            if (info.title == "caret") {
                *x = 100 + info.caretX;
                *y = 100 + info.caretBaseline - 2;
            }
        }
    }
    static bool Dark(uint32 pixel) { return (pixel >> 16 & 0xff) < 128 && (pixel >> 8 & 0xff) < 128 && (pixel & 0xff) < 128; }
    bool CaretVisible()
    {
        int32 x = 0, y = 0;
        CaretSpot(&x, &y);
        return Dark(headless::ReadPixel(x, y));
    }
    // The blink runs on a timer of the window's looper, the only timer the window has.
    bool Blinking()
    {
        return kit::app::LooperAccess::State(fWindow).timers->WaitTime(system_time()) >= 0;
    }

    PlainWindow* fWindow = nullptr;
    WatchedText* fText = nullptr;
    BView* fPlain = nullptr;
};

TEST_F(CaretBlinkTest, TheCaretGoesOffAndOnAgainRedrawingOnlyItself)
{
    Build();
    ASSERT_TRUE(Eventually([&] { return CaretVisible(); }));
    fText->TakeDrawn();
    ASSERT_TRUE(Eventually([&] { return !CaretVisible(); }));
    ASSERT_TRUE(Eventually([&] { return CaretVisible(); }));
    Settle();
    const std::vector<BRect> drawn = fText->TakeDrawn();
    ASSERT_FALSE(drawn.empty());
    for (const BRect& r : drawn) {
        EXPECT_LE(r.Width(), 3) << "a blink redrew " << r.left << ".." << r.right;
        EXPECT_LE(r.Height(), fText->LineHeight() + 2);
    }
}

TEST_F(CaretBlinkTest, TypingShowsTheCaretAtOnce)
{
    Build();
    ASSERT_TRUE(Eventually([&] { return !CaretVisible(); }));
    int32 x = 0, y = 0;
    CaretSpot(&x, &y);
    headless::TypeText("x");
    // The first picture with the letter in it has the caret after it: watched without a
    // pause, so the next blink (half a second on) cannot come first.
    const bigtime_t deadline = system_time() + kEventualDeadline;
    std::vector<uint32> row;
    while (system_time() < deadline) {
        row.clear();
        for (int32 column = x; column < x + 40; column++)
            row.push_back(headless::ReadPixel(column, y));
        if (Dark(row[2]))
            break;   // the letter's box (its left two columns may be a side bearing)
    }
    ASSERT_TRUE(Dark(row[2])) << "the letter never showed";
    Settle();
    int32 after = 0;
    CaretSpot(&after, &y);
    ASSERT_GT(after, x + 2);
    ASSERT_LT(after, x + 40);
    EXPECT_TRUE(Dark(row[size_t(after - x)])) << "the caret was off with the letter";
}

TEST_F(CaretBlinkTest, TheCaretGoesWithTheWindowsActivityAndTheFocus)
{
    Build();
    ASSERT_TRUE(Blinking());
    PlainWindow* other = Open("other", 100, 100);
    other->MoveTo(600, 600);
    other->Show();
    ASSERT_TRUE(Eventually([] { return IsShown("other"); }));
    Settle();
    EXPECT_FALSE(CaretVisible());
    EXPECT_FALSE(Blinking());

    fWindow->Activate();
    ASSERT_TRUE(Eventually([] { return IsShown("caret"); }));
    Settle();
    EXPECT_TRUE(Blinking());
    ASSERT_TRUE(Eventually([&] { return CaretVisible(); }));

    ASSERT_TRUE(fWindow->Lock());
    fPlain->MakeFocus(true);
    fWindow->Unlock();
    Settle();
    EXPECT_FALSE(CaretVisible());
    EXPECT_FALSE(Blinking());
}

} // namespace
