// BTextControl: a label and a one-line text field; the field is a child BTextView.
#pragma once

#include <Control.h>
#include <InterfaceDefs.h>

class BTextView;

namespace kit::interface {
class TextInput;
}

class BTextControl : public BControl {
public:
    // The label and text are copied, the message adopted. B_NAVIGABLE in flags goes to the
    // field, which takes the keyboard in the control's place.
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
        BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    virtual void SetText(const char* text);   // copied, newlines left out; sends nothing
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
    void AttachedToWindow() override;   // also takes the best height for the font
    void MouseDown(BPoint where) override;
    void MakeFocus(bool focus = true) override;   // gives the focus to the field, selecting all
    void FrameResized(float width, float height) override;
    void SetEnabled(bool enabled) override;
    void SetFlags(uint32 flags) override;         // B_NAVIGABLE goes to the field
    void SetLabel(const char* label) override;    // a longer label may move the field

    // The height that fits the field's font with the frame round it.
    float PreferredHeight() const;

private:
    friend class kit::interface::TextInput;

    BRect FieldBox() const;      // the framed box, from the divider (or the label's end) to the right edge
    void LayOutField();
    void FieldFocusChanged();    // redraws the frame with or without the focus ring

    kit::interface::TextInput* fField;
    float fDivider;
    alignment fLabelAlignment;
    alignment fTextAlignment;
    BMessage* fModificationMessage;
};
