// BStringView: one line of label text.

#include <StringView.h>

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
    uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fText(text != nullptr ? text : ""),
      fHasText(text != nullptr),
      fAlignment(B_ALIGN_LEFT)
{
    // Drawn in the high colour, which starts as the panel's text colour.
    SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
    fHasText = text != nullptr;
    fText = fHasText ? text : "";
    if (Window() != nullptr)
        Invalidate();
}

const char* BStringView::Text() const
{
    return fHasText ? fText.String() : nullptr;
}

void BStringView::SetAlignment(alignment flag)
{
    fAlignment = flag;
    if (Window() != nullptr)
        Invalidate();
}

alignment BStringView::Alignment() const
{
    return fAlignment;
}

void BStringView::Draw(BRect)
{
    if (!fHasText)
        return;
    font_height height;
    GetFontHeight(&height);
    BRect b = Bounds();
    float width = StringWidth(fText.String());
    float x = b.left;
    if (fAlignment == B_ALIGN_RIGHT)
        x = b.right + 1 - width;
    else if (fAlignment == B_ALIGN_CENTER)
        x = (b.left + b.right + 1 - width) / 2;
    DrawString(fText.String(), BPoint(std::floor(x), b.bottom - std::ceil(height.descent)));
}

void BStringView::AttachedToWindow()
{
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}
