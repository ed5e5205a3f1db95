// BScrollView: the frame built around the target, the bars' places and the border.
#include <gtest/gtest.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <ScrollBar.h>
#include <ScrollView.h>

namespace {

// Checks a scroll view's geometry and its hold on the target without opening a window. TargetView
// records the scroll view passed to its TargetedByScrollView hook, so a test can tell whether the
// target was accepted. The tests then compare frames, parentage and bar placement for several
// borders, try a target that already has a parent, and read drawn border pixels back from a
// bitmap.
class TargetView : public BView {
public:
    TargetView(BRect frame) : BView(frame, "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
    void TargetedByScrollView(BScrollView* scrollView) override { targetedBy = scrollView; }
    BScrollView* targetedBy = nullptr;
};

TEST(ScrollView, FramesTheTargetWithBorderAndBars)
{
    struct Case {
        const char* name;
        bool horizontal, vertical;
        border_style border;
        BRect frame;        // of the scroll view, around a target at (0, 92, 736, 396)
        // With the fancy border the target sits 2 in from the scroll view's corner and ends at x =
        // 738, so the bar covers 739 to 752 and the frame's last 2 columns, 753 and 754, stay for
        // the border.
        BRect verticalBar;  // in the scroll view's coordinates; invalid: none
        BRect horizontalBar;
    } cases[] = {
        {"both, fancy", true, true, B_FANCY_BORDER, BRect(-2, 90, 752, 412),
            BRect(739, 2, 752, 306), BRect(2, 307, 738, 320)},
        {"vertical, plain", false, true, B_PLAIN_BORDER, BRect(-1, 91, 751, 397),
            BRect(738, 1, 751, 305), BRect()},
        {"none, no border", false, false, B_NO_BORDER, BRect(0, 92, 736, 396), BRect(), BRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Allocated on the heap because the scroll view becomes its parent and deletes it when
        // `scroll` leaves scope at the end of each pass.
        auto* target = new TargetView(BRect(0, 92, 736, 396));
        BScrollView scroll("scroll", target, B_FOLLOW_ALL_SIDES, 0, c.horizontal, c.vertical, c.border);
        EXPECT_EQ(scroll.Frame(), c.frame);
        EXPECT_EQ(target->targetedBy, &scroll);
        EXPECT_EQ(target->Parent(), &scroll);
        EXPECT_EQ(scroll.Target(), target);
        // The target keeps its place in the parent's coordinates.
        BRect placed = target->Frame().OffsetByCopy(scroll.Frame().left, scroll.Frame().top);
        // In the fancy case the target's own frame is (2, 2, 738, 306); adding the scroll view's
        // origin (-2, 90) gives back the original rectangle.
        EXPECT_EQ(placed, BRect(0, 92, 736, 396));

        BScrollBar* vertical = scroll.ScrollBar(B_VERTICAL);
        BScrollBar* horizontal = scroll.ScrollBar(B_HORIZONTAL);
        // A default BRect is invalid, so it stands for "no bar" here.
        ASSERT_EQ(vertical != nullptr, c.verticalBar.IsValid());
        ASSERT_EQ(horizontal != nullptr, c.horizontalBar.IsValid());
        if (vertical != nullptr) {
            EXPECT_EQ(vertical->Frame(), c.verticalBar);
            // BRect's width is right minus left, one less than the pixels covered: 752 - 739 + 1 =
            // 14.
            EXPECT_EQ(vertical->Frame().Width() + 1, B_V_SCROLL_BAR_WIDTH);
            EXPECT_EQ(vertical->Target(), target);
            EXPECT_EQ(vertical->Orientation(), B_VERTICAL);
            float min, max;
            vertical->GetRange(&min, &max);
            EXPECT_EQ(max, 1000);
        }
        if (horizontal != nullptr) {
            EXPECT_EQ(horizontal->Frame(), c.horizontalBar);
            EXPECT_EQ(horizontal->Frame().Height() + 1, B_H_SCROLL_BAR_HEIGHT);
        }
        EXPECT_EQ(scroll.SetBorderHighlighted(true), c.border == B_FANCY_BORDER ? B_OK : B_ERROR);
    }
}

TEST(ScrollView, ATargetWithAParentIsNotTaken)
{
    // Declared before `scroll` and still the target's owner at the end, so it is what deletes the
    // target.
    BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
    auto* target = new TargetView(BRect(0, 0, 49, 49));
    parent.AddChild(target);
    BScrollView scroll("scroll", target, B_FOLLOW_NONE, 0, false, true);
    EXPECT_EQ(target->Parent(), &parent);
    EXPECT_EQ(target->targetedBy, nullptr);
    EXPECT_EQ(scroll.Target(), nullptr);
}

TEST(ScrollView, DrawsTheFancyGroove)
{
    BBitmap bitmap(BRect(0, 0, 59, 59), B_RGB32, true);
    // Left is 2 - 2 = 0 and right is 43 + 14 for the bar + 2 = 59, which fills the bitmap exactly.
    auto* scroll = new BScrollView("scroll", new TargetView(BRect(2, 2, 43, 57)), B_FOLLOW_NONE, 0,
        false, true, B_FANCY_BORDER);
    bitmap.AddChild(scroll);
    ASSERT_EQ(scroll->Frame(), BRect(0, 0, 59, 59));
    ASSERT_TRUE(bitmap.Lock());
    scroll->Draw(scroll->Bounds());
    bitmap.Unlock();
    auto pixel = [&](int32 x, int32 y) {
        // B_RGB32 stores blue, green, red in that order, and rows are stepped by BytesPerRow since
        // they may be padded.
        const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], 255};
    };
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    EXPECT_EQ(pixel(0, 30), tint_color(panel, B_DARKEN_2_TINT));       // outer shadow
    EXPECT_EQ(pixel(59, 30), tint_color(panel, B_LIGHTEN_MAX_TINT));   // outer light
    EXPECT_EQ(pixel(1, 30), tint_color(panel, B_DARKEN_4_TINT));       // inner shadow
}

} // namespace
