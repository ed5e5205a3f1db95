// BMenuField: the label, and the bar holding the menu in a box at the divider.

#include <MenuField.h>

#include <math.h>

#include <algorithm>

#include <MenuBar.h>
#include <MenuItem.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/MenuPrivate.h"
#include "interface/private/ViewPrivate.h"

using namespace kit::interface;

namespace {

// The label ends this far before the box.
constexpr float kLabelGap = 4;

// Where the box starts: at the divider, or after a label too long to fit before it.
float BarLeft(const BMenuField* field)
{
    return FieldStart(field, field->Label(), field->Divider(), kLabelGap);
}

} // namespace

// Leaves fixedSize false, so LayOutBar may shrink the box to its widest choice.
BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
    uint32 resizingMode, uint32 flags)
    : BMenuField(frame, name, label, menu, false, resizingMode, flags)
{
}

// The divider starts at half the frame's width, rounded down: a width of 205 puts it at 102. A
// null label is stored as an empty string, and fHasLabel keeps the two cases apart.
BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
    bool fixedSize, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fLabel(label != nullptr ? label : ""),
      fHasLabel(label != nullptr),
      fMenu(menu),
      fBar(nullptr),
      fDivider(floorf(frame.Width() / 2)),
      fAlignment(B_ALIGN_LEFT),
      fEnabled(true),
      fFixedSize(fixedSize)
{
    ViewAccess::MarkUserInterfaceText(this);
    BRect barFrame = Bounds();
    barFrame.left = fDivider;
    // The last argument turns off the bar's own fitting on attach, which would otherwise override
    // the size LayOutBar gives it.
    fBar = new BMenuBar(barFrame, "_mc_mb_", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, false);
    // Must be set before the bar is attached: its AttachedToWindow reads the flag and would
    // otherwise make this bar the window's key menu bar.
    fBar->fInField = true;
    // With this border the bar's first item fills the whole bar, and a press anywhere in the bar
    // counts as a press on that item.
    fBar->SetBorder(B_BORDER_EACH_ITEM);
    // Without a menu the bar stays empty and MenuItem() gives null, which is why the callers below
    // test it.
    if (menu != nullptr)
        fBar->AddItem(menu);
    AddChild(fBar);
}

BMenuField::~BMenuField() = default;

BMenu* BMenuField::Menu() const
{
    return fMenu;
}

BMenuBar* BMenuField::MenuBar() const
{
    return fBar;
}

BMenuItem* BMenuField::MenuItem() const
{
    return fBar->ItemAt(0);
}

void BMenuField::SetLabel(const char* label)
{
    fHasLabel = label != nullptr;
    fLabel = fHasLabel ? label : "";
    LayOutBar();
    if (Window() != nullptr)
        Invalidate();
}

const char* BMenuField::Label() const
{
    return fHasLabel ? fLabel.String() : nullptr;
}

void BMenuField::SetDivider(float dividingLine)
{
    fDivider = dividingLine;
    // The divider is the bar's left edge and also limits its width, so both are worked out again.
    LayOutBar();
    if (Window() != nullptr)
        Invalidate();
}

float BMenuField::Divider() const
{
    return fDivider;
}

void BMenuField::SetAlignment(alignment label)
{
    fAlignment = label;
    if (Window() != nullptr)
        Invalidate();
}

alignment BMenuField::Alignment() const
{
    return fAlignment;
}

void BMenuField::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    if (BMenuItem* item = MenuItem())
        item->SetEnabled(enabled);   // the box greys out and its menu cannot be chosen from
    SetFlags(enabled ? Flags() | B_NAVIGABLE : Flags() & ~B_NAVIGABLE);
    if (Window() != nullptr)
        Invalidate();
}

bool BMenuField::IsEnabled() const
{
    return fEnabled;
}

void BMenuField::Draw(BRect)
{
    if (!fHasLabel)
        return;
    MenuMetrics metrics = MenuMetrics::Of(this);
    BRect bounds = Bounds();
    float baseline = floorf(bounds.top + (bounds.Height() + 1 - metrics.lineHeight) / 2) + metrics.ascent;
    float room = BarLeft(this) - kLabelGap;
    float size = FittedLabelSize(this, fLabel.String(), room);
    BFont font;
    GetFont(&font);
    font.SetSize(size);
    float width = ceilf(font.StringWidth(fLabel.String()));
    float x = fAlignment == B_ALIGN_RIGHT ? room - width
        : fAlignment == B_ALIGN_CENTER ? floorf((room - width) / 2) : 0;
    x = std::max(x, 0.0f);
    rgb_color panel = ViewColor();
    SetDrawingMode(B_OP_COPY);
    SetLowColor(panel);
    SetHighColor(ControlTextColor(fEnabled, panel));
    DrawFittedLabel(this, fLabel.String(), BPoint(x, baseline), size);
    if (IsFocus() && Window() != nullptr && Window()->IsActive())
        DrawFocusUnderline(this, BPoint(x, baseline + 2), width - 1);
}

void BMenuField::AttachedToWindow()
{
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
    // As tall as the box that holds the menu, in the menu font.
    ResizeTo(Bounds().Width(), MenuMetrics::Of(fBar).itemHeight + 1);
    // Called directly, so the box is fitted even if the height was already right.
    LayOutBar();
}

void BMenuField::MouseDown(BPoint where)
{
    if (!fEnabled || MenuItem() == nullptr)
        return;
    // TrackMenuBar expects the bar's coordinates. With the divider at 100, a press on the label at
    // (30, 8) becomes (-70, 8), and still opens the menu.
    BPoint press = where - fBar->Frame().LeftTop();
    TrackMenuBar(fBar, 0, &press);
}

void BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
    if (fEnabled && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_DOWN_ARROW) && MenuItem() != nullptr) {
        // A null press means there is no button to follow; the menu opens with its first choosable
        // item selected.
        TrackMenuBar(fBar, 0, nullptr);
        return;
    }
    BView::KeyDown(bytes, numBytes);
}

void BMenuField::MakeFocus(bool focus)
{
    // Also called on the field losing the focus after the window has moved it on, when
    // IsFocus() already says false: the underline must go all the same.
    BView::MakeFocus(focus);
    if (Window() != nullptr)
        Invalidate();
}

void BMenuField::FrameResized(float, float)
{
    LayOutBar();
}

void BMenuField::LayOutBar()
{
    // The box is as wide as the widest choice needs, up to the field's edge.
    const float left = BarLeft(this);
    float room = std::max(Bounds().right - left, 0.0f);
    float width = room;
    if (!fFixedSize && fMenu != nullptr) {
        float widest = 0;
        for (int32 i = 0; i < fMenu->CountItems(); i++)
            widest = std::max(widest, fBar->StringWidth(fMenu->ItemAt(i)->Label()));
        if (MenuItem() != nullptr)
            widest = std::max(widest, fBar->StringWidth(MenuItem()->Label()));
        width = std::min(room, ceilf(widest) + 10 + kPopUpArrowWidth);
    }
    fBar->MoveTo(left, 0);
    fBar->ResizeTo(width, Bounds().Height());
    fBar->InvalidateLayout();
}
