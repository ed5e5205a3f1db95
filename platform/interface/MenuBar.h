// BMenuBar: the row of menus at the top of a window; a click or F10 opens them.
#pragma once

#include <Menu.h>

class BMenuField;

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
    void AttachedToWindow() override;   // fits itself; becomes the window's key menu bar
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;   // opens the menu under the pointer

protected:
    void LayOutItems() override;

private:
    friend class BMenuField;
    void DrawBox();   // a menu field's: one raised box with the item and an arrow

    menu_bar_border fBorder;
    bool fResizeToFit;
    bool fInField = false;   // a menu field's own bar never becomes the key menu bar
};
