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
    // Stored before the window is looked up, so a colour set on a detached swatch is kept.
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
    // AddString would append a second entry to an existing "value", so the old one goes first. The
    // control's own message stays unchanged, since this is a copy.
    message.RemoveName("value");
    message.AddString("value", "MouseDown");
    Invoke(&message);
}

ColorChooserWindow::ColorChooserWindow(BRect frame, const char* title)
    : BWindow(frame, title, B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL,
          B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_MINIMIZABLE | B_NOT_ZOOMABLE
              | B_ASYNCHRONOUS_CONTROLS,
          B_CURRENT_WORKSPACE)
{
}

// The window's own thread, its lock held: hiding needs no other window's lock.
bool ColorChooserWindow::QuitRequested()
{
    // Hide calls nest, so a second one would need a second Show to undo.
    if (!IsHidden())
        Hide();
    // Refusing to quit keeps the window object alive for the next Show.
    return false;
}
