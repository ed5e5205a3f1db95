// BScrollView: the target, its bars and the border around them.

#include <ScrollView.h>

#include <InterfaceDefs.h>

namespace {

// Wraps a target view in a border with optional scroll bars and keeps the three laid out as one
// frame. FrameAround grows the target's frame outward to size the view, and the constructor then
// takes the same border and bar widths off again to place the children. The bars receive the
// target pointer and do the scrolling themselves. Draw paints only what the children leave
// uncovered: the border and the corner between two bars.
BRect FrameAround(BView* target, bool horizontal, bool vertical, border_style border)
{
    BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
    float b = BScrollView::BorderSize(border);
    // A negative inset grows the frame: a target of 0 to 100 with a fancy border becomes -2 to 102
    // before the bars widen it.
    frame.InsetBy(-b, -b);
    if (vertical)
        frame.right += B_V_SCROLL_BAR_WIDTH;
    if (horizontal)
        frame.bottom += B_H_SCROLL_BAR_HEIGHT;
    return frame;
}

} // namespace

// Needs no object, which lets FrameAround call it while the base class is still being constructed.
float BScrollView::BorderSize(border_style border)
{
    switch (border) {
    case B_FANCY_BORDER:
        return 2;
    case B_PLAIN_BORDER:
        return 1;
    default:
        return 0;
    }
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
    bool horizontal, bool vertical, border_style border)
    : BView(FrameAround(target, horizontal, vertical, border), name, resizingMode,
          border != B_NO_BORDER ? flags | B_WILL_DRAW | B_FRAME_EVENTS : flags | B_FRAME_EVENTS),
      fTarget(target),
      fHorizontal(nullptr),
      fVertical(nullptr),
      fBorder(border),
      fHighlighted(false)
{
    float b = BorderSize(border);
    BRect inner = Bounds().InsetByCopy(b, b);
    BRect targetFrame = inner;
    if (vertical)
        targetFrame.right -= B_V_SCROLL_BAR_WIDTH;
    if (horizontal)
        targetFrame.bottom -= B_H_SCROLL_BAR_HEIGHT;

    // Only a view without a parent is adopted. Otherwise fTarget becomes null, and the bars below
    // are made without a target.
    if (target != nullptr && target->Parent() == nullptr) {
        // Moves the target into this view's coordinates, at the inner corner of the border.
        target->MoveTo(targetFrame.LeftTop());
        AddChild(target);
    } else {
        fTarget = nullptr;
    }
    // The bars sit on the border's inner edge so the border frames target and bars together.
    if (vertical) {
        // Rectangles include their last pixel, so the bar starts one past the target. It ends at
        // the target's bottom, and the horizontal bar ends at its right, which leaves the corner
        // free when both exist.
        BRect r(targetFrame.right + 1, inner.top, inner.right, targetFrame.bottom);
        fVertical = new BScrollBar(r, "_VSB_", fTarget, 0, 1000, B_VERTICAL);
        AddChild(fVertical);
    }
    if (horizontal) {
        BRect r(inner.left, targetFrame.bottom + 1, targetFrame.right, inner.bottom);
        fHorizontal = new BScrollBar(r, "_HSB_", fTarget, 0, 1000, B_HORIZONTAL);
        AddChild(fHorizontal);
    }
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    // Called last, so the target can already reach both bars through ScrollBar.
    if (fTarget != nullptr)
        fTarget->TargetedByScrollView(this);
}

BScrollView::~BScrollView() = default;

BScrollBar* BScrollView::ScrollBar(orientation posture) const
{
    return posture == B_VERTICAL ? fVertical : fHorizontal;
}

BView* BScrollView::Target() const
{
    return fTarget;
}

border_style BScrollView::Border() const
{
    return fBorder;
}

status_t BScrollView::SetBorderHighlighted(bool highlighted)
{
    // Only the fancy border has an inner ring to colour. Other borders get the error even when
    // asked to turn the highlight off.
    if (fBorder != B_FANCY_BORDER)
        return B_ERROR;
    if (highlighted != fHighlighted) {
        fHighlighted = highlighted;
        if (Window() != nullptr)
            Invalidate();
    }
    return B_OK;
}

bool BScrollView::IsBorderHighlighted() const
{
    return fHighlighted;
}

void BScrollView::Draw(BRect updateRect)
{
    BRect b = Bounds();
    // Children cover all but the border ring and the corner; an update inside them (a knob
    // moving, the target scrolling) has nothing of ours to repaint.
    float ring = BorderSize(fBorder);
    BRect inner = b.InsetByCopy(ring, ring);
    // Stays invalid unless both bars exist, and the fill at the end is then skipped.
    BRect corner;
    if (fVertical != nullptr && fHorizontal != nullptr) {
        corner = BRect(fVertical->Frame().left, fHorizontal->Frame().top, fVertical->Frame().right,
            fHorizontal->Frame().bottom);
    }
    if (inner.Contains(updateRect) && !corner.Intersects(updateRect))
        return;
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    SetDrawingMode(B_OP_COPY);
    if (fBorder == B_PLAIN_BORDER) {
        SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
        StrokeRect(b);
    } else if (fBorder == B_FANCY_BORDER) {
        // A groove: dark over light on the outer ring, the reverse (or the focus colour) inside.
        rgb_color dark = tint_color(panel, B_DARKEN_2_TINT);
        rgb_color light = tint_color(panel, B_LIGHTEN_MAX_TINT);
        SetHighColor(dark);
        StrokeLine(BPoint(b.left, b.bottom), BPoint(b.left, b.top));
        StrokeLine(BPoint(b.left, b.top), BPoint(b.right, b.top));
        SetHighColor(light);
        // Starts one pixel down, and the bottom line stops one short of the left, so the top right
        // and bottom left pixels stay dark.
        StrokeLine(BPoint(b.right, b.top + 1), BPoint(b.right, b.bottom));
        StrokeLine(BPoint(b.right, b.bottom), BPoint(b.left + 1, b.bottom));
        // Steps in to the second of the two border pixels.
        b.InsetBy(1, 1);
        if (fHighlighted) {
            SetHighColor(keyboard_navigation_color());
            StrokeRect(b);
        } else {
            SetHighColor(tint_color(panel, B_DARKEN_4_TINT));
            StrokeLine(BPoint(b.left, b.bottom), BPoint(b.left, b.top));
            StrokeLine(BPoint(b.left, b.top), BPoint(b.right, b.top));
            SetHighColor(panel);
            StrokeLine(BPoint(b.right, b.top + 1), BPoint(b.right, b.bottom));
            StrokeLine(BPoint(b.right, b.bottom), BPoint(b.left + 1, b.bottom));
        }
    }
    // The corner between two bars.
    if (corner.IsValid()) {
        SetHighColor(panel);
        FillRect(corner);
    }
}

// Resizing moves the right and bottom border lines, so the old ones must be painted over as well
// as the new ones drawn.
void BScrollView::FrameResized(float, float)
{
    if (Window() != nullptr)
        Invalidate();
}
