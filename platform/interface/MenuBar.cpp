// BMenuBar: fitting on attach, drawing, and opening its menus.

#include <MenuBar.h>

#include <math.h>

#include <MenuItem.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/MenuPrivate.h"

using namespace kit::interface;

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
    bool resizeToFit)
    : BMenu(name, layout), fBorder(B_BORDER_FRAME), fResizeToFit(resizeToFit)
{
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
    SetViewColor(PanelColor());
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::SetBorder(menu_bar_border border)
{
    fBorder = border;
    InvalidateLayout();
}

menu_bar_border BMenuBar::Border() const
{
    return fBorder;
}

void BMenuBar::AttachedToWindow()
{
    if (fResizeToFit) {
        float width, height;
        GetPreferredSize(&width, &height);
        if ((ResizingMode() & 0x0f0f) == B_FOLLOW_LEFT_RIGHT) {
            float parentWidth = Parent() != nullptr ? Parent()->Bounds().Width() : Window()->Bounds().Width();
            width = parentWidth - Frame().left;
        }
        ResizeTo(width, height);
    }
    if (!fInField)
        Window()->SetKeyMenuBar(this);   // the last bar added wins
}

void BMenuBar::LayOutItems()
{
    BMenu::LayOutItems();
    if (fBorder == B_BORDER_EACH_ITEM && CountItems() > 0)
        kit::interface::MenuAccess::SetFrame(ItemAt(0), Bounds());
}

void BMenuBar::Draw(BRect updateRect)
{
    if (fBorder == B_BORDER_EACH_ITEM) {
        DrawBox();
        return;
    }
    BMenu::Draw(updateRect);
    // Lit from the top, as every panel: a light line above the titles, a dark one below.
    BRect bounds = Bounds();
    SetHighColor(BevelLightColor());
    StrokeLine(bounds.LeftTop(), bounds.RightTop());
    SetHighColor(tint_color(PanelColor(), B_DARKEN_2_TINT));
    StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
}

void BMenuBar::DrawBox()
{
    LayOutIfNeeded();
    BRect box = Bounds();
    rgb_color panel = PanelColor();
    BMenuItem* item = ItemAt(0);
    bool open = item != nullptr && item->IsSelected();
    bool enabled = item != nullptr && MenuAccess::IsChoosable(item);
    SetDrawingMode(B_OP_COPY);
    // A button's face in a dark frame, pressed in while its menu is open.
    SetHighColor(BevelDarkColor());
    StrokeRect(box);
    box.InsetBy(1, 1);
    rgb_color face = open ? tint_color(panel, B_DARKEN_2_TINT) : tint_color(panel, B_LIGHTEN_1_TINT);
    if (open)
        DrawSunkenBevel(this, box, face);
    else
        DrawRaisedBevel(this, box, face);
    if (item == nullptr)
        return;
    MenuMetrics metrics = MenuMetrics::Of(this);
    float baseline = floorf(box.top + (box.Height() + 1 - metrics.lineHeight) / 2) + metrics.ascent;
    SetHighColor(ControlTextColor(enabled, face));
    SetLowColor(face);
    // The label is cut to the room left of the arrow.
    float room = box.right - kPopUpArrowWidth - (box.left + 4);
    BString label(item->Label());
    while (label.Length() > 0 && StringWidth(label.String()) > room)
        label.Truncate(label.Length() - 1);
    DrawString(label.String(), BPoint(box.left + 4, baseline));
    float mid = floorf(box.top + box.Height() / 2);
    float x = box.right - kPopUpArrowWidth / 2;
    FillTriangle(BPoint(x - 4, mid - 1), BPoint(x + 4, mid - 1), BPoint(x, mid + 3));
}

void BMenuBar::MouseDown(BPoint where)
{
    int32 index = fBorder == B_BORDER_EACH_ITEM ? (CountItems() > 0 ? 0 : -1)
                                                : MenuAccess::IndexAt(this, where);
    BMenuItem* item = ItemAt(index);
    if (item == nullptr)
        return;
    if (fInField && !MenuAccess::IsChoosable(item))
        return;   // a disabled menu field stays shut
    if (item->Submenu() == nullptr) {
        item->Invoke();   // a plain item in the bar acts at once
        return;
    }
    TrackMenuBar(this, index, &where);
}
