// BTextControl: the label is drawn here; the child text view edits the text.

#include <TextControl.h>

#include <Message.h>
#include <TextView.h>

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
    BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fField(nullptr),
      fDivider(label != nullptr ? frame.Width() / 2 : 0),
      fLabelAlignment(B_ALIGN_LEFT),
      fTextAlignment(B_ALIGN_LEFT),
      fModificationMessage(nullptr)
{
    BRect field = Bounds();
    field.left = fDivider;
    BRect textRect = field.OffsetToCopy(0, 0).InsetByCopy(2, 2);
    fField = new BTextView(field, "_input_", textRect, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
        B_WILL_DRAW | B_NAVIGABLE);
    fField->SetWordWrap(false);
    fField->SetText(text != nullptr ? text : "");
    AddChild(fField);
}

BTextControl::~BTextControl()
{
    delete fModificationMessage;
}

void BTextControl::SetText(const char* text)
{
    fField->SetText(text != nullptr ? text : "");
}

const char* BTextControl::Text() const
{
    return fField->Text();
}

BTextView* BTextControl::TextView() const
{
    return fField;
}

void BTextControl::SetDivider(float dividingLine)
{
    fDivider = dividingLine;
    LayOutField();
    if (Window() != nullptr)
        Invalidate();
}

float BTextControl::Divider() const
{
    return fDivider;
}

void BTextControl::SetAlignment(alignment forLabel, alignment forText)
{
    fLabelAlignment = forLabel;
    fTextAlignment = forText;
    if (Window() != nullptr)
        Invalidate();
}

void BTextControl::GetAlignment(alignment* forLabel, alignment* forText) const
{
    if (forLabel != nullptr)
        *forLabel = fLabelAlignment;
    if (forText != nullptr)
        *forText = fTextAlignment;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
    delete fModificationMessage;
    fModificationMessage = message;
}

BMessage* BTextControl::ModificationMessage() const
{
    return fModificationMessage;
}

void BTextControl::Draw(BRect)
{
    if (Label() == nullptr)
        return;
    font_height height;
    GetFontHeight(&height);
    SetHighColor(0, 0, 0, 255);
    DrawString(Label(), BPoint(0, Bounds().bottom - height.descent - 2));
}

void BTextControl::AttachedToWindow()
{
    BControl::AttachedToWindow();
}

void BTextControl::MouseDown(BPoint)
{
    fField->MakeFocus(true);
}

void BTextControl::MakeFocus(bool focus)
{
    fField->MakeFocus(focus);
}

void BTextControl::FrameResized(float, float)
{
    LayOutField();
}

void BTextControl::SetEnabled(bool enabled)
{
    BControl::SetEnabled(enabled);
    fField->MakeEditable(enabled);
    fField->MakeSelectable(enabled);
}

void BTextControl::LayOutField()
{
    BRect field = Bounds();
    field.left = fDivider;
    fField->MoveTo(field.LeftTop());
    fField->ResizeTo(field.Width(), field.Height());
    fField->SetTextRect(field.OffsetToCopy(0, 0).InsetByCopy(2, 2));
}
