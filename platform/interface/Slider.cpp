// BSlider: laid out from its bounds every time, so a resize or a new font needs no bookkeeping.
// A press keeps the pointer's events until the release, as the buttons do.

#include <Slider.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <AppDefs.h>
#include <Font.h>
#include <Message.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/PointerTracking.h"

using namespace kit::interface;

// Everything Draw and the pointer need, from the bounds, the font and the limit labels.
struct BSlider::Layout {
    // All rectangles here include both edges, so a span covers its difference plus one pixels;
    // ComputeLayout adds 1 wherever it needs a pixel count.
    BRect area;            // below the label: limit labels, marks, bar and thumb
    float labelBaseline;   // of the label above the area
    BFont limitFont;       // the view's font, smaller if the area is too low for it
    float limitBaseline;
    // Chosen so that the maximum label's last pixel falls on the area's right edge; without limit
    // labels it is just that edge and nothing is drawn there.
    float maxLabelLeft;
    BRect bar;
    float thumbTop, thumbBottom;
    // The thumb covers the centre pixel plus this many on each side, so 3 gives a thumb 7 pixels
    // wide.
    float thumbHalfWidth;
    float travelStart, travelEnd;   // the thumb's centre at the minimum and at the maximum
};

namespace {

constexpr float kLimitLabelGap = 4;

// Leading is left out, since each label is a single line; rounding up keeps the layout on whole
// pixels.
float TextHeight(const BFont& font)
{
    font_height h;
    font.GetHeight(&h);
    return std::ceil(h.ascent + h.descent);
}

// A baseline that centres the font's digits and capitals on y.
float CentredBaseline(const BFont& font, float y)
{
    // With ascent 10, descent 3 and y at 9 the baseline is floor(9 + 3.5) = 12, so the text
    // reaches from about 2 to 15.
    font_height h;
    font.GetHeight(&h);
    return std::floor(y + (h.ascent - h.descent) / 2);
}

} // namespace

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
    int32 minValue, int32 maxValue, thumb_style thumbType, uint32 resizingMode, uint32 flags)
    : BSlider(frame, name, label, message, minValue, maxValue, B_HORIZONTAL, thumbType,
          resizingMode, flags)
{
}

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
    int32 minValue, int32 maxValue, orientation posture, thumb_style thumbType,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fMin(minValue),
      fMax(maxValue),
      fOrientation(posture),
      fStyle(thumbType),
      fHasLimitLabels(false),
      fHashMarks(B_HASH_MARKS_NONE),
      fHashMarkCount(0),
      fKeyIncrement(1),
      fModificationMessage(nullptr),
      fTracking(false),
      fGrabOffset(0)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
    // The value has to start at the minimum, which need not be 0. The clamp in SetValue has
    // nothing to do here, so the base is called directly.
    BControl::SetValue(minValue);
}

BSlider::~BSlider()
{
    // The slider owns this message, and it may be null.
    delete fModificationMessage;
}

// Drags, keys, the wheel, SetPosition and SetLimits all set the value through here, so the clamp
// and any subclass override apply to each of them.
void BSlider::SetValue(int32 value)
{
    if (value < fMin)
        value = fMin;
    if (value > fMax)
        value = fMax;
    BControl::SetValue(value);
}

void BSlider::GetLimits(int32* minimum, int32* maximum) const
{
    if (minimum != nullptr)
        *minimum = fMin;
    if (maximum != nullptr)
        *maximum = fMax;
}

void BSlider::SetLimits(int32 minimum, int32 maximum)
{
    fMin = minimum;
    fMax = maximum;
    // Setting the current value again pulls it into the new range: 80 becomes 50 when the limits
    // change to 0 and 50. No Invoke follows from here.
    SetValue(Value());
    // The thumb's place depends on the limits as well as the value, so a redraw is needed even
    // when the value stays the same.
    if (Window() != nullptr)
        Invalidate();
}

void BSlider::SetPosition(float position)
{
    // Adding a half rounds to the nearest step: 0.25 of a range from 0 to 10 gives int32(2.5 +
    // 0.5) = 3. A position outside 0 to 1 ends at a limit through SetValue's clamp.
    SetValue(fMin + int32(position * float(fMax - fMin) + 0.5f));
}

float BSlider::Position() const
{
    // An empty range would divide by zero, so it reports 0.
    return fMax == fMin ? 0.0f : float(Value() - fMin) / float(fMax - fMin);
}

void BSlider::SetLimitLabels(const char* minLabel, const char* maxLabel)
{
    // The labels count only as a pair. If either is null, neither is drawn, no room is kept for
    // them and both getters return null.
    fHasLimitLabels = minLabel != nullptr && maxLabel != nullptr;
    fMinLabel = minLabel != nullptr ? minLabel : "";
    fMaxLabel = maxLabel != nullptr ? maxLabel : "";
    if (Window() != nullptr)
        Invalidate();
}

const char* BSlider::MinLimitLabel() const
{
    // The pointer leads into the slider's own string, so it must not be kept across a call to
    // SetLimitLabels.
    return fHasLimitLabels ? fMinLabel.String() : nullptr;
}

const char* BSlider::MaxLimitLabel() const
{
    return fHasLimitLabels ? fMaxLabel.String() : nullptr;
}

void BSlider::SetHashMarks(hash_mark_location where)
{
    fHashMarks = where;
    if (Window() != nullptr)
        Invalidate();
}

hash_mark_location BSlider::HashMarks() const
{
    return fHashMarks;
}

void BSlider::SetHashMarkCount(int32 count)
{
    fHashMarkCount = count;
    if (Window() != nullptr)
        Invalidate();
}

int32 BSlider::HashMarkCount() const
{
    return fHashMarkCount;
}

void BSlider::SetStyle(thumb_style style)
{
    fStyle = style;
    if (Window() != nullptr)
        Invalidate();
}

thumb_style BSlider::Style() const
{
    return fStyle;
}

orientation BSlider::Orientation() const
{
    return fOrientation;
}

void BSlider::SetKeyIncrementValue(int32 increment)
{
    fKeyIncrement = increment;
}

int32 BSlider::KeyIncrementValue() const
{
    return fKeyIncrement;
}

void BSlider::SetModificationMessage(BMessage* message)
{
    // The previous message is freed here, so a pointer obtained earlier from ModificationMessage
    // is no longer valid after this.
    delete fModificationMessage;
    fModificationMessage = message;
}

BMessage* BSlider::ModificationMessage() const
{
    return fModificationMessage;
}

// Works from top to bottom, then from left to right: the label fixes the area, the area's height
// fixes the thumb and the bar's thickness, and the limit labels and thumb width then fix the bar's
// ends and the travel. Drawing, frames and hit tests all use this result, so they agree as long as
// geometry is changed only here.
BSlider::Layout BSlider::ComputeLayout() const
{
    Layout l;
    BRect b = Bounds();
    BFont font;
    GetFont(&font);
    font_height fh;
    font.GetHeight(&fh);
    float textHeight = TextHeight(font);

    l.area = b;
    l.labelBaseline = b.top + std::ceil(fh.ascent);
    // Capping at the bottom edge leaves the area at least one pixel high when the label takes up
    // the whole view.
    if (Label() != nullptr)
        l.area.top = std::min(b.bottom, b.top + textHeight + 1);

    // Room for marks on both sides is always kept, so the bar does not move with them.
    float height = l.area.Height() + 1;
    // For an area from 0 to 18 the height is 19, so marks get 3 pixels and the thumb runs from 3
    // to 15, 13 pixels. The centre is 9, the thickness round(13 / 3) = 4, and the bar lies from 8
    // to 11.
    float hashLength = height >= 17 ? 3 : (height >= 11 ? 2 : 1);
    l.thumbTop = l.area.top + hashLength;
    // In a very low area the two mark strips would meet or cross; the maximum keeps the thumb at
    // least one pixel high.
    l.thumbBottom = std::max(l.thumbTop, l.area.bottom - hashLength);
    float thumbHeight = l.thumbBottom - l.thumbTop + 1;
    float centreY = std::floor((l.thumbTop + l.thumbBottom) / 2);
    float thickness = std::clamp(std::round(thumbHeight / 3), 3.0f, 7.0f);
    l.bar = BRect(l.area.left, centreY - std::floor((thickness - 1) / 2), l.area.right,
        centreY + std::ceil((thickness - 1) / 2));

    l.limitFont = font;
    // Shrinks the limit labels in proportion to the room: size 12 with a text height of 16 in an
    // area 12 high becomes 9. The size does not go below 6, even if the text then still exceeds
    // the area.
    if (textHeight > height && textHeight > 0)
        l.limitFont.SetSize(std::max(6.0f, std::floor(font.Size() * height / textHeight)));
    l.limitBaseline = CentredBaseline(l.limitFont, centreY);
    l.maxLabelLeft = l.area.right;
    if (fHasLimitLabels) {
        // With labels 10 and 20 wide in an area from 0 to 100, the bar starts at 14, the maximum
        // label at 81, and the bar ends at 77.
        l.bar.left += std::ceil(l.limitFont.StringWidth(fMinLabel.String())) + kLimitLabelGap;
        l.maxLabelLeft = l.area.right + 1 - std::ceil(l.limitFont.StringWidth(fMaxLabel.String()));
        l.bar.right = l.maxLabelLeft - kLimitLabelGap;
    }
    // Labels wider than the view would turn the bar inside out; it collapses to a single column
    // instead.
    if (l.bar.right < l.bar.left)
        l.bar.right = l.bar.left;

    l.thumbHalfWidth = std::max(3.0f, std::floor(thumbHeight * 0.6f / 2));
    // The centre stays half a thumb away from each end, so the thumb does not stick out of the bar
    // at the limits. On a bar too short for that the travel becomes zero, a case ValueForPoint has
    // to test for.
    l.travelStart = l.bar.left + l.thumbHalfWidth;
    l.travelEnd = std::max(l.travelStart, l.bar.right - l.thumbHalfWidth);
    return l;
}

float BSlider::ThumbCentre(const Layout& l, int32 value) const
{
    if (fMax <= fMin)
        return l.travelStart;
    // Doubles keep the subtraction from overflowing on a wide int32 range. With a travel from 3 to
    // 97 and a range from 0 to 10, value 5 gives floor(3 + 47 + 0.5) = 50.
    double fraction = (double(value) - fMin) / (double(fMax) - fMin);
    return float(std::floor(l.travelStart + fraction * (l.travelEnd - l.travelStart) + 0.5));
}

BRect BSlider::BarFrame() const
{
    return ComputeLayout().bar;
}

BRect BSlider::ThumbFrame() const
{
    Layout l = ComputeLayout();
    float x = ThumbCentre(l, Value());
    return BRect(x - l.thumbHalfWidth, l.thumbTop, x + l.thumbHalfWidth, l.thumbBottom);
}

BRect BSlider::HashMarksFrame() const
{
    Layout l = ComputeLayout();
    // The left and right constants have the same values as top and bottom, so they take these
    // cases too.
    switch (fHashMarks) {
        case B_HASH_MARKS_TOP: return BRect(l.bar.left, l.area.top, l.bar.right, l.thumbTop - 1);
        case B_HASH_MARKS_BOTTOM: return BRect(l.bar.left, l.thumbBottom + 1, l.bar.right, l.area.bottom);
        case B_HASH_MARKS_BOTH: return Bounds();
        default: return BRect();
    }
}

int32 BSlider::ValueForPoint(BPoint point) const
{
    Layout l = ComputeLayout();
    // Without a range or without travel the division below has no meaning, so the minimum is the
    // answer.
    if (fMax <= fMin || l.travelEnd <= l.travelStart)
        return fMin;
    // The inverse of ThumbCentre: with a travel from 3 to 97 and a range from 0 to 10, x = 31
    // gives 28 / 94, about 0.298, which rounds to 3. Points beyond either end give the limit
    // there.
    double fraction = std::clamp((point.x - l.travelStart) / (l.travelEnd - l.travelStart), 0.0f, 1.0f);
    return int32(fMin + std::floor(fraction * (double(fMax) - fMin) + 0.5));
}

void BSlider::GetPreferredSize(float* width, float* height)
{
    BFont font;
    GetFont(&font);
    float textHeight = TextHeight(font);
    // The thumb as tall as a line of text, a mark strip of 3 on each side.
    float thumbHeight = std::max(13.0f, textHeight + 1);
    // Mirrors ComputeLayout: a text height of 12 without a label gives 13 + 6 = 19 pixels, from
    // which the layout gets back a thumb of 13 and strips of 3. Change the two together.
    float preferredHeight = thumbHeight + 6 + (Label() != nullptr ? textHeight + 1 : 0);
    float preferredWidth = 60;
    if (fHasLimitLabels) {
        preferredWidth += std::ceil(font.StringWidth(fMinLabel.String()))
            + std::ceil(font.StringWidth(fMaxLabel.String())) + 2 * kLimitLabelGap;
    }
    if (Label() != nullptr)
        preferredWidth = std::max(preferredWidth, std::ceil(font.StringWidth(Label())));
    // Sizes are returned as a span, one less than the pixel count. The width does not fall below
    // the current one, while the height ignores the current height.
    if (width != nullptr)
        *width = std::max(Bounds().Width(), preferredWidth - 1);
    if (height != nullptr)
        *height = preferredHeight - 1;
}

void BSlider::Draw(BRect)
{
    // The parts are painted from back to front: the thumb comes last because it overlaps the bar.
    Layout l = ComputeLayout();
    rgb_color panel = ViewColor();
    bool enabled = IsEnabled();
    SetDrawingMode(B_OP_COPY);
    SetLowColor(panel);

    SetHighColor(ControlTextColor(enabled, panel));
    if (Label() != nullptr)
        DrawString(Label(), BPoint(Bounds().left, l.labelBaseline));
    if (fHasLimitLabels) {
        BFont font;
        GetFont(&font);
        SetFont(&l.limitFont, B_FONT_SIZE);
        DrawString(fMinLabel.String(), BPoint(l.area.left, l.limitBaseline));
        DrawString(fMaxLabel.String(), BPoint(l.maxLabelLeft, l.limitBaseline));
        // The view's own size must come back, because ComputeLayout reads the view's font and
        // would otherwise lay out the next pass from the reduced one.
        SetFont(&font, B_FONT_SIZE);
    }

    DrawSunkenBevel(this, l.bar, enabled ? PressedFaceColor() : panel);
    DrawHashMarks(l);
    DrawThumb(l);
}

void BSlider::DrawHashMarks(const Layout& l)
{
    if (fHashMarks == B_HASH_MARKS_NONE || fHashMarkCount <= 0)
        return;
    // Evenly spaced from the minimum's place to the maximum's, both ends included.
    std::vector<float> xs;
    // A single mark goes in the middle; the spacing below would divide by zero for it.
    if (fHashMarkCount == 1) {
        xs.push_back(std::floor((l.travelStart + l.travelEnd) / 2));
    } else {
        for (int32 i = 0; i < fHashMarkCount; i++) {
            // Rounded like ThumbCentre, so marks line up with the thumb at matching values. Five
            // marks on a travel from 3 to 97 fall at 3, 27, 50, 74 and 97.
            xs.push_back(std::floor(l.travelStart
                + (l.travelEnd - l.travelStart) * float(i) / float(fHashMarkCount - 1) + 0.5f));
        }
    }
    // Etched lines: dark, with a light line just right of it.
    rgb_color dark = IsEnabled() ? BevelDarkColor() : tint_color(ViewColor(), B_DARKEN_1_TINT);
    auto strip = [&](float top, float bottom) {
        // The lower strip is empty when the area is too low for it and the thumb's bottom was held
        // at its top.
        if (bottom < top)
            return;
        for (float x : xs) {
            SetHighColor(dark);
            StrokeLine(BPoint(x, top), BPoint(x, bottom));
            SetHighColor(BevelLightColor());
            StrokeLine(BPoint(x + 1, top), BPoint(x + 1, bottom));
        }
    };
    // The locations are bits, so B_HASH_MARKS_BOTH passes both tests.
    if (fHashMarks & B_HASH_MARKS_TOP)
        strip(l.area.top, l.thumbTop - 1);
    if (fHashMarks & B_HASH_MARKS_BOTTOM)
        strip(l.thumbBottom + 1, l.area.bottom);
}

void BSlider::DrawThumb(const Layout& l)
{
    rgb_color panel = ViewColor();
    bool enabled = IsEnabled();
    // The keyboard's mark is the thumb's own outline and grip in the focus colour.
    rgb_color outline = IsFocus() ? keyboard_navigation_color()
        : tint_color(panel, enabled ? B_DARKEN_4_TINT : B_DARKEN_2_TINT);
    rgb_color face = enabled ? panel : tint_color(panel, B_LIGHTEN_1_TINT);
    float x = ThumbCentre(l, Value());
    BRect thumb(x - l.thumbHalfWidth, l.thumbTop, x + l.thumbHalfWidth, l.thumbBottom);

    if (fStyle == B_TRIANGLE_THUMB) {
        // The tip touches the bar's top edge at the thumb's centre and the base lies along the
        // thumb's bottom, so the shape points at the value from below.
        BPoint points[3] = {BPoint(x, l.bar.top), BPoint(thumb.left, thumb.bottom),
            BPoint(thumb.right, thumb.bottom)};
        SetHighColor(face);
        FillPolygon(points, 3);
        SetHighColor(outline);
        StrokePolygon(points, 3);
        return;
    }

    SetHighColor(outline);
    StrokeRect(thumb);
    BRect inside = DrawRaisedBevel(this, thumb.InsetByCopy(1, 1), face);
    // The grip line stops 2 pixels short at each end, so a low thumb goes without it.
    if (inside.Height() > 6) {
        SetHighColor(IsFocus() ? keyboard_navigation_color() : BevelDarkColor());
        StrokeLine(BPoint(x, inside.top + 2), BPoint(x, inside.bottom - 2));
        SetHighColor(BevelLightColor());
        StrokeLine(BPoint(x + 1, inside.top + 2), BPoint(x + 1, inside.bottom - 2));
    }
}

void BSlider::AttachedToWindow()
{
    BControl::AttachedToWindow();
}

void BSlider::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    if (Flags() & B_NAVIGABLE)
        MakeFocus(true);
    // Grabbing the thumb keeps it where it is under the pointer; anywhere else it jumps there.
    BRect thumb = ThumbFrame();
    // For a thumb from 47 to 53 pressed at 52 the offset is 2, and TrackTo subtracts it to get
    // back to the centre at 50.
    fGrabOffset = thumb.Contains(where) ? where.x - (thumb.left + thumb.right) / 2 : 0;
    fTracking = true;
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    TrackTo(where);
}

void BSlider::TrackTo(BPoint where)
{
    int32 value = ValueForPoint(BPoint(where.x - fGrabOffset, where.y));
    // Pointer moves that stay within one value send nothing, so the modification message goes out
    // once per change.
    if (value == Value())
        return;
    SetValue(value);
    if (fModificationMessage != nullptr)
        Invoke(fModificationMessage);
}

void BSlider::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fTracking)
        return;
    int32 buttons = kit::interface::ButtonsHeld(this);
    if (buttons == 0) {
        // The release went elsewhere: the drag is over all the same.
        fTracking = false;
        Invoke();
        return;
    }
    TrackTo(where);
}

void BSlider::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    // The release point is tracked first so that the model message goes out with the final value.
    // It is sent on each tracked release, even if the value did not change.
    TrackTo(where);
    fTracking = false;
    Invoke();
}

void BSlider::StepBy(int32 delta)
{
    // The sum is made in 64 bits because a value near the int32 limits plus the step could
    // overflow. With a maximum of 100, a step of 10 from 95 stops at 100 and sends the message;
    // the next one changes nothing and sends nothing.
    int64 target = std::clamp<int64>(int64(Value()) + delta, fMin, fMax);
    if (target == Value())
        return;
    SetValue(int32(target));
    Invoke();
}

void BSlider::KeyDown(const char* bytes, int32 numBytes)
{
    // During a drag the pointer alone sets the value, so arrow keys go to the base class then, as
    // they do when the slider is disabled.
    if (numBytes == 1 && IsEnabled() && !fTracking) {
        switch (bytes[0]) {
            case B_RIGHT_ARROW:
            case B_UP_ARROW: StepBy(fKeyIncrement); return;
            case B_LEFT_ARROW:
            case B_DOWN_ARROW: StepBy(-fKeyIncrement); return;
        }
    }
    BControl::KeyDown(bytes, numBytes);
}

void BSlider::MessageReceived(BMessage* message)
{
    if (message->what != B_MOUSE_WHEEL_CHANGED) {
        BControl::MessageReceived(message);
        return;
    }
    // The wheel is swallowed here rather than passed on, so it cannot compete with a drag.
    if (!IsEnabled() || fTracking)
        return;
    // A notch up or to the right raises the value by one key step.
    float dx = 0, dy = 0;
    // Both deltas start at 0, so an axis that the message lacks adds nothing.
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    float notches = dx - dy;
    int32 steps = int32(std::lround(notches));
    // Fine-grained wheels report fractions that would round to nothing; a vertical delta of 0.3
    // still counts as one step down.
    if (steps == 0 && notches != 0)
        steps = notches > 0 ? 1 : -1;
    StepBy(steps * fKeyIncrement);
}

void BSlider::FrameResized(float, float)
{
    // Nearly every part moves with the size, so the whole view is redrawn and not just the newly
    // exposed strip.
    if (Window() != nullptr)
        Invalidate();
}
