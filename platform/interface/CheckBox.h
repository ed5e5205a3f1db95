// BCheckBox: a box that is checked or not, with its label to the right; a click or Space
// flips the value and invokes the control.
#pragma once

#include <Control.h>

class BCheckBox : public BControl {
public:
    // The value starts at B_CONTROL_OFF.
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    // BView hooks. A press keeps the pointer's events until the release: the box shows pressed
    // while the pointer is over the control and flips when released there.
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void AttachedToWindow() override;   // takes the parent's view colour

    // The width that fits box and label, and the height of one line of the view's font.
    virtual void GetPreferredSize(float* width, float* height);

private:
    void Toggle();

    bool fTracking;
    bool fPressed;   // while tracked and the pointer is over the control
};
