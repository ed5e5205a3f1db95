// BMenuBar: layout on attaching; drawing and tracking follow.

#include <MenuBar.h>

#include <Window.h>

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
    bool resizeToFit)
    : BMenu(name, layout), fBorder(B_BORDER_FRAME), fResizeToFit(resizeToFit)
{
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::SetBorder(menu_bar_border border)
{
    fBorder = border;
}

menu_bar_border BMenuBar::Border() const
{
    return fBorder;
}

void BMenuBar::AttachedToWindow()
{
    if (Window() != nullptr && Window()->KeyMenuBar() == nullptr)
        Window()->SetKeyMenuBar(this);
}

void BMenuBar::Draw(BRect) {}

void BMenuBar::MouseDown(BPoint) {}
