// BTextControl: the label and the field's frame are drawn here; the child text view edits the
// text, sends the control's message on Enter and when it loses the focus after a change, and
// the modification message on the first change.

#include <TextControl.h>

#include <cmath>
#include <string>

#include <Message.h>
#include <TextView.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/ViewPrivate.h"

namespace kit::interface {

// What a user may type or paste into a field: one line, far more than a field shows, and
// little enough that every redraw of the text stays quick.
constexpr int32 kFieldMaxBytes = 64 * 1024;

// The field: a one-line text view that reports to its control.
class TextInput : public BTextView {
public:
    TextInput(BRect frame, uint32 flags, BTextControl* owner)
        : BTextView(frame, "_input_", BRect(0, 0, 1, 1), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
              B_WILL_DRAW | flags),
          fOwner(owner)
    {
        SetWordWrap(false);
        SetMaxBytes(kFieldMaxBytes);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes == 1 && bytes[0] == B_ENTER && IsEditable()) {
            // Enter right after a paste means the text with the paste in it: it waits for
            // the other program's answer (Escape gives up both).
            if (IsPasting())
                fEnterAfterPaste = true;
            else
                Enter();
            return;
        }
        BTextView::KeyDown(bytes, numBytes);
    }

    void MakeFocus(bool focus) override
    {
        BTextView::MakeFocus(focus);
        fOwner->FieldFocusChanged();
        if (focus) {
            fModificationSent = false;
            SelectAll();
        } else if (fChanged) {
            fChanged = false;
            fOwner->Invoke();
        }
    }

protected:
    void PasteEnded(bool givenUp) override
    {
        const bool enter = fEnterAfterPaste && !givenUp;
        fEnterAfterPaste = false;
        if (enter && IsEditable())
            Enter();
    }

    // One line only: newlines never get in.
    void InsertText(const char* text, int32 length, int32 offset) override
    {
        std::string line;
        line.reserve(size_t(length));
        for (int32 i = 0; i < length; i++) {
            if (text[i] != '\n' && text[i] != '\r')
                line += text[i];
        }
        if (line.empty())
            return;
        BTextView::InsertText(line.data(), int32(line.size()), offset);
        Modified();
    }

    void DeleteText(int32 fromOffset, int32 toOffset) override
    {
        BTextView::DeleteText(fromOffset, toOffset);
        Modified();
    }

private:
    void Modified()
    {
        fChanged = true;
        if (fModificationSent)
            return;
        fModificationSent = true;
        if (BMessage* message = fOwner->ModificationMessage())
            fOwner->Invoke(message);
    }

    BTextControl* fOwner;
    void Enter()
    {
        fChanged = false;
        fModificationSent = false;   // editing begins anew after Enter
        fOwner->Invoke();
        SelectAll();
    }

    bool fChanged = false;            // by the user, since the message last went out
    bool fEnterAfterPaste = false;    // Enter came while a paste was under way
    bool fModificationSent = false;   // since the focus came, or since Enter
};

namespace {

// The label ends this far before the field's frame.
constexpr float kLabelGap = 3;
// Room between the field's frame and its text, above and below.
constexpr float kFrameWidth = 2;
constexpr float kTextMargin = 1;

} // namespace

} // namespace kit::interface

using kit::interface::TextInput;

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
    BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags & ~uint32(B_NAVIGABLE)),
      fField(nullptr),
      fDivider(label != nullptr ? std::floor(frame.Width() / 2) : 0),
      fLabelAlignment(B_ALIGN_LEFT),
      fTextAlignment(B_ALIGN_LEFT),
      fModificationMessage(nullptr)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
    fField = new TextInput(BRect(0, 0, 10, 10), flags & B_NAVIGABLE, this);
    SetText(text);
    AddChild(fField);
    LayOutField();
}

BTextControl::~BTextControl()
{
    delete fModificationMessage;
}

void BTextControl::SetText(const char* text)
{
    std::string line;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; c++) {
        if (*c != '\n' && *c != '\r')
            line += *c;
    }
    fField->SetText(line.c_str());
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
    fDivider = std::floor(dividingLine);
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

float BTextControl::PreferredHeight() const
{
    return fField->LineHeight() + 2 * (kit::interface::kFrameWidth + kit::interface::kTextMargin);
}

BRect BTextControl::FieldBox() const
{
    BRect box = Bounds();
    const float start = kit::interface::FieldStart(this, Label(), fDivider, kit::interface::kLabelGap);
    box.left = std::min(start, box.right);
    return box;
}

void BTextControl::Draw(BRect)
{
    PushState();
    kit::interface::DrawFieldFrame(this, FieldBox(), IsEnabled(), fField->IsFocus());
    PopState();

    const char* label = Label();
    if (label == nullptr || fDivider <= 0)
        return;
    // On the field's baseline, so that the label and the text read as one line.
    font_height height;
    GetFontHeight(&height);
    const float baseline = fField->Frame().top + fField->TextRect().top + std::ceil(height.ascent);
    const float divider = FieldBox().left;
    const float size = kit::interface::FittedLabelSize(this, label, divider - kit::interface::kLabelGap);
    BFont font;
    GetFont(&font);
    font.SetSize(size);
    const float width = font.StringWidth(label);
    float x = 0;
    if (fLabelAlignment == B_ALIGN_RIGHT)
        x = divider - kit::interface::kLabelGap - width;
    else if (fLabelAlignment == B_ALIGN_CENTER)
        x = std::floor((divider - width) / 2);
    SetLowColor(ViewColor());
    SetHighColor(kit::interface::ControlTextColor(IsEnabled(), ViewColor()));
    kit::interface::DrawFittedLabel(this, label, BPoint(std::max(x, 0.0f), baseline), size);
}

void BTextControl::AttachedToWindow()
{
    BControl::AttachedToWindow();
    // The platform gives a text control the height its font needs; the width stays.
    ResizeTo(Bounds().Width(), PreferredHeight());
    LayOutField();
}

void BTextControl::MouseDown(BPoint)
{
    // A click on the label or the frame gives the field the focus.
    if (IsEnabled())
        fField->MakeFocus(true);
}

void BTextControl::MakeFocus(bool focus)
{
    fField->MakeFocus(focus);
}

void BTextControl::FrameResized(float, float)
{
    LayOutField();
    Invalidate();
}

void BTextControl::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (!enabled && fField->IsFocus())
        fField->MakeFocus(false);
    BControl::SetEnabled(enabled);
    fField->MakeEditable(enabled);
    fField->MakeSelectable(enabled);
    fField->SetViewColor(kit::interface::FieldColor(enabled));
    fField->SetLowColor(kit::interface::FieldColor(enabled));
    fField->SetHighColor(enabled ? ui_color(B_DOCUMENT_TEXT_COLOR)
                                 : kit::interface::ControlTextColor(false, kit::interface::FieldColor(false)));
    fField->Invalidate();
}

void BTextControl::SetFlags(uint32 flags)
{
    BControl::SetFlags(flags & ~uint32(B_NAVIGABLE));
    if (fField != nullptr) {
        uint32 field = fField->Flags() & ~uint32(B_NAVIGABLE);
        fField->SetFlags(field | (flags & B_NAVIGABLE));
    }
}

void BTextControl::SetLabel(const char* label)
{
    BControl::SetLabel(label);
    LayOutField();
}

void BTextControl::FieldFocusChanged()
{
    if (Window() != nullptr)
        Invalidate();
}

// The field fills the framed box inside its frame; its one line sits in the middle.
void BTextControl::LayOutField()
{
    BRect inside = FieldBox().InsetByCopy(kit::interface::kFrameWidth, kit::interface::kFrameWidth);
    if (!inside.IsValid())
        inside = BRect(FieldBox().left, 0, FieldBox().left, 0);
    fField->MoveTo(inside.LeftTop());
    fField->ResizeTo(inside.Width(), inside.Height());
    const float lineHeight = fField->LineHeight();
    const float top = std::max(0.0f, std::floor((inside.Height() + 1 - lineHeight) / 2));
    fField->SetTextRect(BRect(kit::interface::kTextMargin, top,
        std::max(kit::interface::kTextMargin, inside.Width() - kit::interface::kTextMargin),
        top + lineHeight - 1));
}
