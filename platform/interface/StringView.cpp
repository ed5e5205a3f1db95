// BStringView: one line of label text.

#include <StringView.h>

#include <cmath>

#include "interface/private/ControlLook.h"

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
    // The pointer refers to the view's own string, so do not keep it across a SetText() call.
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
    // The text keeps to what later siblings leave visible, smaller if it must, along its bottom.
    BRect room = kit::interface::UncoveredBounds(this);
    // Rectangle edges are inclusive, so one is added to get the room's true width and height.
    float size = kit::interface::FittedLabelSize(this, fText.String(), room.Width() + 1, room.Height() + 1);
    BFont font;
    GetFont(&font);
    font.SetSize(size);
    font_height height;
    font.GetHeight(&height);
    float width = font.StringWidth(fText.String());
    float x = room.left;
    // In a room of 0..99, text 40 wide starts at 60 when aligned right and at 30 when centred.
    if (fAlignment == B_ALIGN_RIGHT)
        x = room.right + 1 - width;
    else if (fAlignment == B_ALIGN_CENTER)
        x = (room.left + room.right + 1 - width) / 2;
    // The descent is rounded up so that descenders stay above the room's bottom edge.
    float baseline = room.bottom - std::ceil(height.descent);
    kit::interface::DrawFittedLabel(this, fText.String(), BPoint(std::floor(x), baseline), size);
}

void BStringView::AttachedToWindow()
{
    // The parent's colour is copied on attaching; this class does not follow later changes to it.
    // The low colour is set to match because text edges are blended against it.
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}
