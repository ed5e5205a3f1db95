// BStringView: one line of label text.

#include <StringView.h>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
    uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fText(text != nullptr ? text : ""),
      fHasText(text != nullptr),
      fAlignment(B_ALIGN_LEFT)
{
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
    DrawString(fText.String(), BPoint(0, Bounds().bottom - height.descent));
}

void BStringView::AttachedToWindow()
{
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}
