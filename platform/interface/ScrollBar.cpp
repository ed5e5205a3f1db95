// BScrollBar: value, range and steps; arrows, trough paging and a draggable proportional knob.
// A press keeps the pointer's events until the release; while an arrow or the trough is held,
// a repeat timer's ticks step the value, so the window's thread never waits in here.

#include <ScrollBar.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/PointerTracking.h"
#include "interface/private/RepeatTimer.h"
#include "interface/private/ScrollBarPrivate.h"
#include "interface/private/ViewPrivate.h"

using kit::interface::ViewAccess;

namespace {

// Turns arrow presses, trough presses, knob drags and wheel turns into a value and scrolls the
// target view to it. Changes of value go through SetValue, which clamps, calls ValueChanged to
// move the target and repaints the knob. The geometry methods build on one another: KnobFrame
// needs TroughFrame and EffectiveProportion, and ValueForKnobStart reverses KnobFrame. A press
// sets fPressed, which then decides what moves and ticks do until StopTracking clears it. Bar and
// target point at each other, so SetTarget must keep both sides in step.
enum Part { kNone = 0, kArrowLess, kArrowMore, kTroughLess, kTroughMore, kKnob };

constexpr float kMinKnob = 15.0f;
// In microseconds: the first repeat comes 0.3 seconds after the press, then 20 a second.
constexpr bigtime_t kRepeatDelay = 300000;
constexpr bigtime_t kRepeatInterval = 50000;
enum : uint32 { kRepeatTick = '_SBT' };

// The bar stretches along its length and keeps to the right or bottom edge as the parent resizes.
uint32 ModeFor(orientation posture)
{
    return posture == B_VERTICAL ? (B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT)
                                 : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
}

} // namespace

namespace kit::interface {

BScrollBar* ScrollBarFor(const BView* view, orientation posture)
{
    if (view == nullptr)
        return nullptr;
    for (BScrollBar* bar : ViewAccess::ScrollBars(view)) {
        if (bar->Orientation() == posture)
            return bar;
    }
    return nullptr;
}

void ForgetScrollTarget(BView* view)
{
    // Works on a copy, because SetTarget(nullptr) erases the bar from the view's own list and
    // would upset a loop running over it.
    std::vector<BScrollBar*> bars = ViewAccess::ScrollBars(view);
    for (BScrollBar* bar : bars)
        bar->SetTarget(nullptr);
}

// Climbs from the view to its parents and stops at the first that has a bar. One bar moves per
// call, the vertical one first if both deltas are set. The result is true when the wheel was used
// up.
bool ScrollByWheel(BView* view, float deltaX, float deltaY)
{
    for (BView* v = view; v != nullptr; v = v->Parent()) {
        BScrollBar* vertical = ScrollBarFor(v, B_VERTICAL);
        BScrollBar* horizontal = ScrollBarFor(v, B_HORIZONTAL);
        BScrollBar* bar = nullptr;
        float delta = 0;
        if (deltaY != 0 && vertical != nullptr) {
            bar = vertical;
            delta = deltaY;
        } else if (deltaX != 0 && horizontal != nullptr) {
            bar = horizontal;
            // A view that scrolls only sideways takes the ordinary wheel for its horizontal bar.
            delta = deltaX;
        } else if (deltaY != 0 && horizontal != nullptr && vertical == nullptr) {
            bar = horizontal;
            delta = deltaY;
        }
        if (bar == nullptr) {
            // This view has a bar, but not for this direction, such as a sideways turn with only a
            // vertical bar. The event ends here so that an outer view does not scroll instead.
            if (vertical != nullptr || horizontal != nullptr)
                return true;
            continue;
        }
        float smallStep, largeStep;
        bar->GetSteps(&smallStep, &largeStep);
        // Three small steps for each unit of the wheel: a delta of -1 with a small step of 10
        // lowers the value by 30. At the end of the range SetValue clamps, and the event still
        // counts as used.
        bar->SetValue(bar->Value() + delta * 3 * smallStep);
        return true;
    }
    return false;
}

} // namespace kit::interface

// A max below min is raised to min, so the clamp in SetValue has a valid range. A proportion of -1
// means none was set, and the knob is then sized from the target.
BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
    orientation posture)
    : BView(frame, name, ModeFor(posture), B_WILL_DRAW | B_FRAME_EVENTS),
      fTarget(nullptr),
      fOrientation(posture),
      fMin(min),
      fMax(std::max(min, max)),
      fValue(0),
      fSmallStep(1),
      fLargeStep(10),
      fProportion(-1),
      fPressed(kNone),
      fGrab(0)
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetTarget(target);
}

BScrollBar::~BScrollBar()
{
    fRepeat.reset();
    // Takes this bar out of the target's list, which would otherwise keep a pointer to a deleted
    // bar.
    SetTarget(nullptr);
}

void BScrollBar::SetValue(float value)
{
    // std::clamp would let NaN through, and the knob's position would then be NaN too.
    if (std::isnan(value))
        return;
    value = std::clamp(value, fMin, fMax);
    bool changed = value != fValue;
    // Measured before fValue changes, since KnobFrame works from it.
    BRect oldKnob = KnobFrame();
    fValue = value;
    // Called even when the value is the same, so a target that has drifted away, or was only just
    // set, is brought into line.
    ValueChanged(fValue);
    if (changed && Window() != nullptr) {
        // Only the knob moves: repaint where it was and where it is.
        BRect newKnob = KnobFrame();
        // A small change may leave the knob on the same pixels, and then nothing is repainted. An
        // old knob that is not valid stays out of the union.
        if (oldKnob != newKnob)
            Invalidate(oldKnob.IsValid() ? oldKnob | newKnob : newKnob);
    }
}

float BScrollBar::Value() const
{
    return fValue;
}

void BScrollBar::SetRange(float min, float max)
{
    if (std::isnan(min) || std::isnan(max))
        return;
    fMin = min;
    fMax = std::max(min, max);
    // The knob's size and the enabled look depend on the range, so the whole bar is repainted, not
    // just the knob.
    if (Window() != nullptr)
        Invalidate();
    // Fits the old value into the new range and moves the target with it: a value of 80 becomes 50
    // when the range shrinks to 0 to 50.
    SetValue(fValue);
}

void BScrollBar::GetRange(float* min, float* max) const
{
    if (min != nullptr)
        *min = fMin;
    if (max != nullptr)
        *max = fMax;
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
    fSmallStep = smallStep;
    fLargeStep = largeStep;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
    if (smallStep != nullptr)
        *smallStep = fSmallStep;
    if (largeStep != nullptr)
        *largeStep = fLargeStep;
}

void BScrollBar::SetProportion(float proportion)
{
    if (std::isnan(proportion))
        return;
    fProportion = std::clamp(proportion, 0.0f, 1.0f);
    if (Window() != nullptr)
        Invalidate();
}

float BScrollBar::Proportion() const
{
    // Hides the internal -1: a proportion that was never set reads as 0.
    return fProportion < 0 ? 0 : fProportion;
}

// The old link goes first, so setting the same target again leaves one entry, not two. The target
// does not scroll here; that waits for the next SetValue.
void BScrollBar::SetTarget(BView* target)
{
    // The target lists the bars that scroll it, for the wheel and for its own deletion.
    if (fTarget != nullptr) {
        std::vector<BScrollBar*>& links = ViewAccess::ScrollBars(fTarget);
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    fTarget = target;
    if (target != nullptr)
        ViewAccess::ScrollBars(target).push_back(this);
}

BView* BScrollBar::Target() const
{
    return fTarget;
}

orientation BScrollBar::Orientation() const
{
    return fOrientation;
}

// Moves only the bar's own axis and passes the other edge through unchanged. Nothing is scrolled
// when the target is already there.
void BScrollBar::ValueChanged(float newValue)
{
    if (fTarget == nullptr)
        return;
    BRect bounds = fTarget->Bounds();
    if (fOrientation == B_VERTICAL) {
        if (bounds.top != newValue)
            fTarget->ScrollTo(BPoint(bounds.left, newValue));
    } else {
        if (bounds.left != newValue)
            fTarget->ScrollTo(BPoint(newValue, bounds.top));
    }
}

// --- geometry ---

BRect BScrollBar::TroughFrame() const
{
    // Coordinates include both edges, hence the + 1. Arrows are square but take at most half the
    // length each. A vertical bar of (0, 0, 14, 199) has arrows of 15 and a trough from 15 to 184.
    // At a height of only 20 units the arrows take 10 each and the trough is empty.
    BRect b = Bounds();
    if (fOrientation == B_VERTICAL) {
        float arrow = std::min(b.Width() + 1, std::floor((b.Height() + 1) / 2));
        return BRect(b.left, b.top + arrow, b.right, b.bottom - arrow);
    }
    float arrow = std::min(b.Height() + 1, std::floor((b.Width() + 1) / 2));
    return BRect(b.left + arrow, b.top, b.right - arrow, b.bottom);
}

// A set proportion wins. Otherwise it is the visible part over the whole: 200 units visible and a
// range of 0 to 600 give 200 / 800 = 0.25.
float BScrollBar::EffectiveProportion() const
{
    if (fProportion >= 0)
        return fProportion;
    if (fTarget == nullptr)
        return 0;
    BRect t = fTarget->Bounds();
    float visible = fOrientation == B_VERTICAL ? t.Height() + 1 : t.Width() + 1;
    float whole = visible + (fMax - fMin);
    return whole > 0 ? std::clamp(visible / whole, 0.0f, 1.0f) : 1.0f;
}

// With a trough from 15 to 184 (170 units), proportion 0.25 and value 300 of 0 to 600, the knob is
// floor(42.5) = 42 long. It can travel 128 and starts 64 in, so it covers 79 to 120.
BRect BScrollBar::KnobFrame() const
{
    BRect trough = TroughFrame();
    if (fMin == 0 && fMax == 0)
        return BRect();   // disabled: no knob
    float length = fOrientation == B_VERTICAL ? trough.Height() + 1 : trough.Width() + 1;
    if (length <= 0)
        return BRect();
    float knob = std::max(kMinKnob, std::floor(length * EffectiveProportion()));
    // Applied after the minimum, so in a trough shorter than kMinKnob the knob fills it and does
    // not stick out.
    knob = std::min(knob, length);
    float span = fMax - fMin;
    float fraction = span > 0 ? (fValue - fMin) / span : 0;
    float start = std::floor((length - knob) * fraction + 0.5f);
    if (fOrientation == B_VERTICAL)
        return BRect(trough.left, trough.top + start, trough.right, trough.top + start + knob - 1);
    return BRect(trough.left + start, trough.top, trough.left + start + knob - 1, trough.bottom);
}

// Takes a knob edge in view coordinates. For a knob of 42 in a trough from 15 to 184, a start of
// 79 gives 64 / 128 = 0.5, which is 300 in a range of 0 to 600. Positions past either end give
// that end's value.
float BScrollBar::ValueForKnobStart(float start) const
{
    BRect trough = TroughFrame();
    BRect knob = KnobFrame();
    float length = fOrientation == B_VERTICAL ? trough.Height() + 1 : trough.Width() + 1;
    float knobLength = fOrientation == B_VERTICAL ? knob.Height() + 1 : knob.Width() + 1;
    float travel = length - knobLength;
    // A knob that fills its trough cannot move, and dividing by the travel would fail.
    if (travel <= 0)
        return fMin;
    float offset = start - (fOrientation == B_VERTICAL ? trough.top : trough.left);
    return fMin + (fMax - fMin) * std::clamp(offset / travel, 0.0f, 1.0f);
}

// --- drawing ---

void BScrollBar::Draw(BRect update)
{
    BRect b = Bounds();
    BRect trough = TroughFrame();
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    bool enabled = !(fMin == 0 && fMax == 0);

    SetDrawingMode(B_OP_COPY);
    SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
    if (trough.IsValid())
        FillRect(trough);

    BRect less, more;
    if (fOrientation == B_VERTICAL) {
        less = BRect(b.left, b.top, b.right, trough.top - 1);
        more = BRect(b.left, trough.bottom + 1, b.right, b.bottom);
    } else {
        less = BRect(b.left, b.top, trough.left - 1, b.bottom);
        more = BRect(trough.right + 1, b.top, b.right, b.bottom);
    }
    rgb_color arrowColor = enabled ? rgb_color{0, 0, 0, 255} : tint_color(panel, B_DISABLED_LABEL_TINT);
    for (int32 part : {kArrowLess, kArrowMore}) {
        BRect r = part == kArrowLess ? less : more;
        // A scroll step repaints only where the knob was and is: the arrows stay as they are.
        if (!r.IsValid() || !r.Intersects(update))
            continue;
        if (fPressed == part)
            kit::interface::DrawSunkenBevel(this, r);
        else
            kit::interface::DrawRaisedBevel(this, r);
        float cx = std::floor((r.left + r.right) / 2), cy = std::floor((r.top + r.bottom) / 2);
        // A 15 x 15 arrow box at the origin has its centre at (7, 7) and s = 3. The upward
        // triangle then has its tip at (7, 4) and its base from (3, 10) to (11, 10).
        float s = std::max(1.0f, std::floor(std::min(r.Width(), r.Height()) / 4));
        BPoint tri[3];
        if (fOrientation == B_VERTICAL) {
            float dir = part == kArrowLess ? -1 : 1;
            tri[0] = BPoint(cx, cy + dir * s);
            tri[1] = BPoint(cx - s - 1, cy - dir * s);
            tri[2] = BPoint(cx + s + 1, cy - dir * s);
        } else {
            float dir = part == kArrowLess ? -1 : 1;
            tri[0] = BPoint(cx + dir * s, cy);
            tri[1] = BPoint(cx - dir * s, cy - s - 1);
            tri[2] = BPoint(cx - dir * s, cy + s + 1);
        }
        SetHighColor(arrowColor);
        FillPolygon(tri, 3);
    }

    BRect knob = KnobFrame();
    if (enabled && knob.IsValid()) {
        kit::interface::DrawRaisedBevel(this, knob);
        // Three grip lines across the middle of a knob that has room for them.
        float along = fOrientation == B_VERTICAL ? knob.Height() : knob.Width();
        // The height or width is one less than the knob's length, so a knob of the minimum 15
        // gives 14 and still has grips. Only one squeezed into a shorter trough goes without.
        if (along > 12) {
            SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
            for (int32 i = -1; i <= 1; i++) {
                if (fOrientation == B_VERTICAL) {
                    float y = std::floor((knob.top + knob.bottom) / 2) + i * 3;
                    StrokeLine(BPoint(knob.left + 3, y), BPoint(knob.right - 3, y));
                } else {
                    float x = std::floor((knob.left + knob.right) / 2) + i * 3;
                    StrokeLine(BPoint(x, knob.top + 3), BPoint(x, knob.bottom - 3));
                }
            }
        }
    }
}

// --- mouse ---

int32 BScrollBar::PartAt(BPoint where) const
{
    // Only the position along the bar counts, so a pointer that strays sideways off the bar still
    // maps to a part.
    BRect trough = TroughFrame();
    BRect knob = KnobFrame();
    float p = fOrientation == B_VERTICAL ? where.y : where.x;
    float troughStart = fOrientation == B_VERTICAL ? trough.top : trough.left;
    float troughEnd = fOrientation == B_VERTICAL ? trough.bottom : trough.right;
    float knobStart = fOrientation == B_VERTICAL ? knob.top : knob.left;
    float knobEnd = fOrientation == B_VERTICAL ? knob.bottom : knob.right;
    if (p < troughStart)
        return kArrowLess;
    if (p > troughEnd)
        return kArrowMore;
    if (knob.IsValid() && p >= knobStart && p <= knobEnd)
        return kKnob;
    return p < knobStart ? kTroughLess : kTroughMore;
}

void BScrollBar::MouseDown(BPoint where)
{
    // A range of 0 to 0 means disabled, the same test that removes the knob and greys the arrows.
    if (fMin == 0 && fMax == 0)
        return;
    fPressed = PartAt(where);
    fPointer = where;
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    if (fPressed == kKnob) {
        BRect knob = KnobFrame();
        // Remembers where on the knob it was caught, so it does not jump: caught at 90 with its
        // top at 79, fGrab is 11, and moving to 100 puts the top at 89.
        fGrab = fOrientation == B_VERTICAL ? where.y - knob.top : where.x - knob.left;
        return;
    }
    Invalidate();
    // The first step comes at once, and the timer's ticks follow after the delay.
    Step(true);
    fRepeat = std::make_unique<kit::interface::RepeatTimer>(this, kRepeatTick, kRepeatDelay, kRepeatInterval);
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (fPressed == kNone)
        return;
    int32 buttons = kit::interface::ButtonsHeld(this);
    if (buttons == 0) {
        StopTracking();   // the release went elsewhere: the press is over
        return;
    }
    // Kept for the trough, where Step compares it with the knob on later ticks.
    fPointer = where;
    if (fPressed == kKnob)
        DragKnobTo(where);
}

void BScrollBar::MouseUp(BPoint where)
{
    if (fPressed == kNone)
        return;
    // The release point counts too, so a quick drag still lands where it was let go.
    if (fPressed == kKnob)
        DragKnobTo(where);
    StopTracking();
}

void BScrollBar::MessageReceived(BMessage* message)
{
    if (message->what != kRepeatTick) {
        BView::MessageReceived(message);
        return;
    }
    // Take also lets the timer post its next tick, so it must be called for each one that arrives.
    if (fRepeat == nullptr || !fRepeat->Take(message))
        return;   // a tick from before the release
    Step(false);
}

// Ends the press without repainting, since the bar is leaving its window.
void BScrollBar::DetachedFromWindow()
{
    fRepeat.reset();
    fPressed = kNone;
}

void BScrollBar::StopTracking()
{
    fRepeat.reset();
    // Read before fPressed is cleared. A held arrow is drawn sunken and has to be raised again,
    // but a dragged knob looks the same as a resting one.
    bool redraw = fPressed != kKnob;
    fPressed = kNone;
    if (redraw && Window() != nullptr)
        Invalidate();
}

void BScrollBar::DragKnobTo(BPoint where)
{
    float start = (fOrientation == B_VERTICAL ? where.y : where.x) - fGrab;
    // Dragging gives whole values, so many small pointer moves end in the same value and are
    // skipped.
    float value = std::round(ValueForKnobStart(start));
    if (value != fValue)
        SetValue(value);
}

// One step of a held arrow, or one page toward the pointer until the knob has reached it.
void BScrollBar::Step(bool first)
{
    switch (fPressed) {
        case kArrowLess: SetValue(fValue - fSmallStep); break;
        case kArrowMore: SetValue(fValue + fSmallStep); break;
        case kTroughLess:
        case kTroughMore: {
            // Measured on each step, since the last one moved the knob. Paging pauses once the
            // knob reaches the pointer and goes on if the pointer moves further the same way, but
            // it never turns back during one press.
            BRect knob = KnobFrame();
            float p = fOrientation == B_VERTICAL ? fPointer.y : fPointer.x;
            float knobStart = fOrientation == B_VERTICAL ? knob.top : knob.left;
            float knobEnd = fOrientation == B_VERTICAL ? knob.bottom : knob.right;
            if (fPressed == kTroughLess && (first || p < knobStart))
                SetValue(fValue - fLargeStep);
            else if (fPressed == kTroughMore && (first || p > knobEnd))
                SetValue(fValue + fLargeStep);
            break;
        }
        default: break;
    }
}

void BScrollBar::AttachedToWindow()
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

void BScrollBar::FrameResized(float, float)
{
    // Trough, arrows and knob are all worked out from the bounds, so a new size moves them all.
    if (Window() != nullptr)
        Invalidate();
}
