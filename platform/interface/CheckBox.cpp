// BCheckBox: a sunken white box, checked with a mark, and the label beside it.

#include <CheckBox.h>

#include <algorithm>
#include <cmath>

#include <Font.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/PointerTracking.h"

namespace {

constexpr float kBoxSize = 12;    // the box's side, frame included
constexpr float kLabelGap = 6;    // from the box to its label

} // namespace

// B_WILL_DRAW is added whatever flags the caller passes, because a view without it gets no Draw()
// calls.
BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags | B_WILL_DRAW),
      fTracking(false),
      fPressed(false)
{
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::AttachedToWindow()
{
    BControl::AttachedToWindow();
    // Draw() paints the label on ViewColor(), so taking the parent's colour makes the label blend
    // in. Without a parent the control keeps its own colours.
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}

void BCheckBox::Draw(BRect)
{
    using namespace kit::interface;
    BRect bounds = Bounds();
    font_height height;
    GetFontHeight(&height);
    // The box stands centred on the label's line.
    float top = std::floor(bounds.top + (bounds.Height() + 1 - kBoxSize) / 2);
    // Both edges belong to a rectangle, so left + 1 to left + 12 is 12 units. In bounds 18 units
    // high, top is floor((18 - 12) / 2) = 3 and the box covers rows 3 to 14.
    BRect box(bounds.left + 1, top, bounds.left + kBoxSize, top + kBoxSize - 1);
    SetDrawingMode(B_OP_COPY);
    rgb_color inside = fPressed ? PressedFaceColor() : FieldColor(IsEnabled());
    BRect mark = DrawSunkenBevel(this, box, inside);
    if (Value() != B_CONTROL_OFF) {
        mark.InsetBy(2, 2);
        SetHighColor(ControlTextColor(IsEnabled(), inside));
        // A tick, two units thick: a short stroke down to the bottom, a long one up to the right.
        BPoint low(mark.left + std::floor(mark.Width() / 3), mark.bottom);
        // The second pass repeats both strokes one unit higher, so the tick thickens upwards and
        // stays above the bottom of the mark's area.
        for (int32 thick = 0; thick < 2; thick++) {
            BPoint lift(0, float(thick));
            StrokeLine(BPoint(mark.left, mark.bottom - std::floor(mark.Height() / 2)) - lift, low - lift);
            StrokeLine(low - lift, BPoint(mark.right, mark.top) - lift);
        }
    }

    if (Label() == nullptr)
        return;
    float x = box.right + kLabelGap;
    // With 18 rows, ascent 10 and descent 3, this gives floor(25 / 2) = 12, so the text covers
    // about rows 2 to 15.
    float baseline = std::floor((bounds.top + bounds.bottom + 1 + height.ascent - height.descent) / 2);
    SetLowColor(ViewColor());
    SetHighColor(ControlTextColor(IsEnabled(), ViewColor()));
    float size = FittedLabelSize(this, Label(), bounds.right - x + 1);
    float width = DrawFittedLabel(this, Label(), BPoint(x, baseline), size);
    if (IsFocus())
        DrawFocusUnderline(this, BPoint(x, baseline + 2), width);
}

void BCheckBox::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    if (Flags() & B_NAVIGABLE)
        MakeFocus(true);
    fTracking = true;
    fPressed = true;
    Invalidate();
    // Without the mask, a release outside the view would not reach MouseUp() and fTracking would
    // stay set.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fTracking)
        return;
    if ((kit::interface::ButtonsHeld(this) & B_PRIMARY_MOUSE_BUTTON) == 0) {
        // The release went elsewhere: the press is over and changes nothing.
        fTracking = false;
        fPressed = false;
        Invalidate();
        return;
    }
    bool over = Bounds().Contains(where);
    // Redraws only when the pointer crosses the control's edge, not on each move.
    if (over != fPressed) {
        fPressed = over;
        Invalidate();
    }
}

void BCheckBox::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    // The press state is cleared before Toggle(), so the redraw it requests shows the box
    // unpressed.
    fTracking = false;
    fPressed = false;
    if (Bounds().Contains(where))
        Toggle();
    else
        Invalidate();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER) && IsEnabled()) {
        Toggle();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
    font_height h;
    GetFontHeight(&h);
    float text = Label() != nullptr ? StringWidth(Label()) : 0;
    // A label 40.3 wide gives ceil(60.3) = 61. The gap is counted even without a label, and either
    // pointer may be null.
    if (width != nullptr)
        *width = std::ceil(1 + kBoxSize + kLabelGap + text + 1);
    if (height != nullptr)
        *height = std::max(kBoxSize + 2, std::ceil(h.ascent + h.descent + h.leading) + 2);
}

void BCheckBox::Toggle()
{
    // Any value other than B_CONTROL_OFF turns off. The value changes before Invoke(), so a
    // receiver of the message finds the new state.
    SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
    Invalidate();
    Invoke();
}
