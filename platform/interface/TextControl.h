// BTextControl: a label and a one-line text field; the field is a child BTextView.
#pragma once

#include <Control.h>
#include <InterfaceDefs.h>

class BTextView;

class BTextControl : public BControl {
public:
    // The label and text are copied, the message adopted.
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
        BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    virtual void SetText(const char* text);   // copied; sends nothing
    const char* Text() const;
    BTextView* TextView() const;              // the field; owned by the control

    // Where the label ends and the field begins, in the control's own coordinates.
    virtual void SetDivider(float dividingLine);
    float Divider() const;
    virtual void SetAlignment(alignment forLabel, alignment forText);
    void GetAlignment(alignment* forLabel, alignment* forText) const;

    // Sent on the first change after the field gains the focus; adopted, NULL removes it.
    virtual void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const;

    // BView hooks
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;
    void MouseDown(BPoint where) override;
    void MakeFocus(bool focus = true) override;   // gives the focus to the field
    void FrameResized(float width, float height) override;
    void SetEnabled(bool enabled) override;

private:
    void LayOutField();

    BTextView* fField;
    float fDivider;
    alignment fLabelAlignment;
    alignment fTextAlignment;
    BMessage* fModificationMessage;
};
