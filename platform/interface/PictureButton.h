// BPictureButton: a button whose faces are pictures, one for each value.
#pragma once

#include <Control.h>

class BPicture;

enum {
    B_ONE_STATE_BUTTON,
    B_TWO_STATE_BUTTON
};

class BPictureButton : public BControl {
public:
    // The pictures are copied; the message is adopted. A one-state button is on only while
    // it is pressed and invokes on release inside; a two-state button flips on each click.
    BPictureButton(BRect frame, const char* name, BPicture* off, BPicture* on, BMessage* message,
        uint32 behavior = B_ONE_STATE_BUTTON, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BPictureButton() override;

    virtual void SetEnabledOn(BPicture* on);     // copied
    virtual void SetEnabledOff(BPicture* off);
    virtual void SetDisabledOn(BPicture* on);
    virtual void SetDisabledOff(BPicture* off);
    BPicture* EnabledOn() const;                 // NULL when unset
    BPicture* EnabledOff() const;
    BPicture* DisabledOn() const;
    BPicture* DisabledOff() const;
    virtual void SetBehavior(uint32 behavior);
    uint32 Behavior() const;

    // BView hooks. The face is the picture for the value (the disabled ones when disabled and
    // set); a focused button shows a ring just inside its edge. Space and Enter invoke it.
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;   // the mark goes round the frame

private:
    static void Replace(BPicture** slot, const BPicture* picture);
    int32 PressedValue() const;   // what a release inside would leave

    BPicture* fEnabledOff;
    BPicture* fEnabledOn;
    BPicture* fDisabledOff;
    BPicture* fDisabledOn;
    uint32 fBehavior;
    bool fTracking;
    int32 fValueAtPress;
};
