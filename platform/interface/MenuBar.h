// BMenuBar: the row of menus at the top of a window; it opens them and tracks the pointer.
#pragma once

#include <Menu.h>

enum menu_bar_border {
    B_BORDER_FRAME,
    B_BORDER_CONTENTS,
    B_BORDER_EACH_ITEM
};

class BMenuBar : public BMenu {
public:
    // With resizeToFit the bar keeps its left and top and takes one item's height (a row) and,
    // following left and right, its parent's width, when attached.
    BMenuBar(BRect frame, const char* name,
        uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
        menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    virtual void SetBorder(menu_bar_border border);
    menu_bar_border Border() const;

    // BView hooks
    void AttachedToWindow() override;   // targets untargeted items at the window; becomes its key menu bar
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;

private:
    menu_bar_border fBorder;
    bool fResizeToFit;
};
