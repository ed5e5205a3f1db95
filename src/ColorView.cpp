// ColorView: the swatch's colour and its press.

#include "ColorView.h"

#include <Message.h>
#include <Window.h>

#include "rgb_color_util.h"

ColorView::ColorView(BRect frame, BMessage* message)
    : BControl(frame, "colorview", nullptr, message, B_FOLLOW_NONE, 0),
      color(make_rgb_color(0, 0, 0, 255))
{
}

void ColorView::AttachedToWindow()
{
    SetViewColor(color);
}

void ColorView::SetColor(rgb_color c)
{
    // The colour is kept before the lock is tried, so a swatch outside a window still has it when
    // AttachedToWindow runs.
    color = c;
    BWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;   // applied by AttachedToWindow
    SetViewColor(c);
    SetValue(int32(make_uint32_from_rgb_color(c)));
    Invalidate();
    window->Unlock();
}

void ColorView::MouseDown(BPoint)
{
    if (Message() == nullptr)
        return;
    BMessage message(*Message());
    // Without the removal AddString would append a second "value", and a reader's FindString would
    // still return the first.
    message.RemoveName("value");
    message.AddString("value", "MouseDown");
    Invoke(&message);
}
