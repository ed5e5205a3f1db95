// ColorView: a colour swatch. It shows its colour as its view colour and, on any press,
// tells its target, which opens or closes the matching colour chooser.
#ifndef COLOR_VIEW_H
#define COLOR_VIEW_H

#include <Control.h>
#include <GraphicsDefs.h>
#include <Window.h>

class ColorView : public BControl {
public:
    ColorView(BRect frame, BMessage* message);   // the message is adopted

    // BView hooks
    void AttachedToWindow() override;
    void MouseDown(BPoint where) override;

    // Any thread; takes the swatch's window lock while the swatch is in a window.
    void SetColor(rgb_color c);
    rgb_color Color() const { return color; }

private:
    rgb_color color;
};

// The floating window of a colour chooser. The window manager gives it a close box; closing it
// hides it, as a second click on its swatch does, so the swatch can show it again.
class ColorChooserWindow : public BWindow {
public:
    ColorChooserWindow(BRect frame, const char* title);
    bool QuitRequested() override;
};

#endif // COLOR_VIEW_H
