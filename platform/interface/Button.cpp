// BButton: a bevelled face with a centred label; a press is tracked through the pointer events
// the button keeps until the release, so the window's thread never waits in here.

#include <Button.h>

#include <cmath>

#include <Font.h>
#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/PointerTracking.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags | B_WILL_DRAW), fDefault(false), fTracking(false)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault)
{
    if (isDefault == fDefault)
        return;
    fDefault = isDefault;
    if (Window() != nullptr)
        Invalidate();
}

bool BButton::IsDefault() const
{
    return fDefault;
}

void BButton::Draw(BRect)
{
    using namespace kit::interface;
    BRect r = Bounds();
    rgb_color panel = PanelColor();
    bool pressed = Value() != B_CONTROL_OFF;
    SetDrawingMode(B_OP_COPY);
    // A dark border (two for the default button) round a bevelled face a shade lighter than
    // the panel, so the button stands out from it.
    SetHighColor(tint_color(panel, B_DARKEN_4_TINT));
    if (fDefault) {
        StrokeRect(r);
        r.InsetBy(1, 1);
    }
    SetHighColor(BevelDarkColor());
    StrokeRect(r);
    r.InsetBy(1, 1);
    rgb_color face = pressed ? tint_color(panel, B_DARKEN_2_TINT) : tint_color(panel, B_LIGHTEN_1_TINT);
    if (pressed)
        DrawSunkenBevel(this, r, face);
    else
        DrawRaisedBevel(this, r, face);

    if (IsFocus())
        DrawFocusMark(this, Bounds().InsetByCopy(fDefault ? 3 : 2, fDefault ? 3 : 2));

    if (Label() != nullptr) {
        BFont font;
        GetFont(&font);
        font_height h;
        font.GetHeight(&h);
        float width = StringWidth(Label());
        BRect b = Bounds();
        float x = std::floor((b.left + b.right + 1 - width) / 2);
        float y = std::floor((b.top + b.bottom + 1 + h.ascent - h.descent) / 2);
        SetLowColor(face);
        SetHighColor(ControlTextColor(IsEnabled(), panel));
        DrawString(Label(), BPoint(x, y));
    }
}

void BButton::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    if (Flags() & B_NAVIGABLE)
        MakeFocus(true);
    fTracking = true;
    SetValue(B_CONTROL_ON);
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fTracking)
        return;
    int32 buttons = kit::interface::ButtonsHeld(this);
    if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0) {
        // The release went elsewhere (the button left its window meanwhile): the press is over.
        fTracking = false;
        SetValue(B_CONTROL_OFF);
        return;
    }
    SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    fTracking = false;
    SetValue(B_CONTROL_OFF);
    if (Bounds().Contains(where))
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER) && IsEnabled()) {
        Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}
