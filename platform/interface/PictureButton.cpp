// BPictureButton: a press keeps the pointer's events until the release, as BButton's does; the
// face shown is the picture for the value the release there would leave.

#include <PictureButton.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Picture.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/PointerTracking.h"
#include "interface/private/ViewPrivate.h"

BPictureButton::BPictureButton(BRect frame, const char* name, BPicture* off, BPicture* on,
    BMessage* message, uint32 behavior, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, nullptr, message, resizingMode, flags),
      fEnabledOff(nullptr),
      fEnabledOn(nullptr),
      fDisabledOff(nullptr),
      fDisabledOn(nullptr),
      fBehavior(behavior),
      fTracking(false),
      fValueAtPress(B_CONTROL_OFF)
{
    Replace(&fEnabledOff, off);
    Replace(&fEnabledOn, on);
    // The pictures fill the frame: a mark inside would cover the face the press shows.
    kit::interface::ViewAccess::MarkFocusAround(this);
}

BPictureButton::~BPictureButton()
{
    delete fEnabledOff;
    delete fEnabledOn;
    delete fDisabledOff;
    delete fDisabledOn;
}

void BPictureButton::Replace(BPicture** slot, const BPicture* picture)
{
    delete *slot;
    *slot = picture != nullptr ? new BPicture(*picture) : nullptr;
}

void BPictureButton::SetEnabledOn(BPicture* on) { Replace(&fEnabledOn, on); }
void BPictureButton::SetEnabledOff(BPicture* off) { Replace(&fEnabledOff, off); }
void BPictureButton::SetDisabledOn(BPicture* on) { Replace(&fDisabledOn, on); }
void BPictureButton::SetDisabledOff(BPicture* off) { Replace(&fDisabledOff, off); }
// The button keeps ownership: a returned picture dies with the next matching Set call or with the
// button.
BPicture* BPictureButton::EnabledOn() const { return fEnabledOn; }
BPicture* BPictureButton::EnabledOff() const { return fEnabledOff; }
BPicture* BPictureButton::DisabledOn() const { return fDisabledOn; }
BPicture* BPictureButton::DisabledOff() const { return fDisabledOff; }

void BPictureButton::SetBehavior(uint32 behavior)
{
    fBehavior = behavior;
}

uint32 BPictureButton::Behavior() const
{
    return fBehavior;
}

void BPictureButton::Draw(BRect)
{
    bool on = Value() == B_CONTROL_ON;
    const BPicture* face = on ? fEnabledOn : fEnabledOff;
    if (!IsEnabled()) {
        // A disabled face that was never given shows as the enabled one.
        const BPicture* disabled = on ? fDisabledOn : fDisabledOff;
        if (disabled != nullptr)
            face = disabled;
    }
    if (face != nullptr)
        DrawPicture(face, BPoint(0, 0));
    // Without a parent to draw it round the frame, the mark goes just inside the edge.
    if (IsFocus() && Parent() == nullptr)
        kit::interface::DrawFocusMark(this, Bounds().InsetByCopy(1, 1));
}

void BPictureButton::MakeFocus(bool focus)
{
    BControl::MakeFocus(focus);
    // The parent draws the mark, one unit round the frame.
    if (Window() != nullptr && Parent() != nullptr)
        Parent()->Invalidate(Frame().InsetByCopy(-1, -1));
}

// Flips the value saved at the press, not Value(), which already shows the preview. A two-state
// button pressed while on gives off at every move inside; flipping Value() would alternate with
// each move.
int32 BPictureButton::PressedValue() const
{
    return fBehavior == B_TWO_STATE_BUTTON ? (fValueAtPress == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON)
                                           : B_CONTROL_ON;
}

void BPictureButton::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    if (Flags() & B_NAVIGABLE)
        MakeFocus(true);
    fTracking = true;
    fValueAtPress = Value();
    SetValue(Bounds().Contains(where) ? PressedValue() : fValueAtPress);
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BPictureButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fTracking)
        return;
    int32 buttons = kit::interface::ButtonsHeld(this);
    if (buttons == 0) {
        // The release went elsewhere: the press is over and did nothing.
        fTracking = false;
        // Puts back the value from before the press and does not invoke.
        SetValue(fValueAtPress);
        return;
    }
    SetValue(Bounds().Contains(where) ? PressedValue() : fValueAtPress);
}

void BPictureButton::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    fTracking = false;
    bool inside = Bounds().Contains(where);
    if (fBehavior == B_TWO_STATE_BUTTON) {
        SetValue(inside ? PressedValue() : fValueAtPress);
    } else {
        // A one-state button falls back to off wherever the release lands, and does so before
        // Invoke runs.
        SetValue(B_CONTROL_OFF);
    }
    if (inside)
        Invoke();
}

void BPictureButton::KeyDown(const char* bytes, int32 numBytes)
{
    // Keys are left to BControl during a press, because the next MouseMoved or MouseUp would
    // overwrite a value they set.
    if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER) && IsEnabled() && !fTracking) {
        if (fBehavior == B_TWO_STATE_BUTTON)
            SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
        Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}
