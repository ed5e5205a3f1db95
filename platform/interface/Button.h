// BButton: a push button; releasing the primary button over it invokes it.
#pragma once

#include <Control.h>

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // The default button is drawn with a heavier frame; its window presses it on Enter.
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const;

    // BView hooks. A press keeps the pointer's events until the release: the button shows
    // pressed while the pointer is over it and invokes when released there. Space and Enter
    // invoke a focused button; a focused button draws a mark in keyboard_navigation_color().
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    bool fDefault;
    bool fTracking;
};
