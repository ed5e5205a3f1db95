// BButton: a bevelled face with a centred label; the press is tracked by polling the pointer.

#include <Button.h>

#include <cmath>

#include <Font.h>
#include <InterfaceDefs.h>
#include <OS.h>
#include <Window.h>

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags | B_WILL_DRAW), fDefault(false)
{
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
    BRect r = Bounds();
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    bool pressed = Value() != B_CONTROL_OFF;
    SetDrawingMode(B_OP_COPY);
    if (fDefault) {
        SetHighColor(tint_color(panel, B_DARKEN_4_TINT));
        StrokeRect(r);
        r.InsetBy(1, 1);
    }
    SetHighColor(tint_color(panel, B_DARKEN_3_TINT));
    StrokeRect(r);
    r.InsetBy(1, 1);
    rgb_color face = pressed ? tint_color(panel, B_DARKEN_2_TINT) : tint_color(panel, B_LIGHTEN_1_TINT);
    SetHighColor(face);
    FillRect(r);
    SetHighColor(pressed ? tint_color(panel, B_DARKEN_3_TINT) : rgb_color{255, 255, 255, 255});
    StrokeLine(BPoint(r.left, r.bottom), BPoint(r.left, r.top));
    StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top));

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
        SetHighColor(IsEnabled() ? rgb_color{0, 0, 0, 255} : tint_color(panel, B_DISABLED_LABEL_TINT));
        DrawString(Label(), BPoint(x, y));
    }
}

void BButton::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    SetValue(B_CONTROL_ON);
    if (Window() != nullptr)
        Window()->UpdateIfNeeded();
    bool inside = true;
    while (true) {
        BPoint point;
        uint32 buttons = 0;
        GetMouse(&point, &buttons, false);
        inside = Bounds().Contains(point);
        if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0)
            break;
        int32 value = inside ? B_CONTROL_ON : B_CONTROL_OFF;
        if (value != Value()) {
            SetValue(value);
            if (Window() != nullptr)
                Window()->UpdateIfNeeded();
        }
        snooze(10000);
    }
    SetValue(B_CONTROL_OFF);
    if (inside)
        Invoke();
}
