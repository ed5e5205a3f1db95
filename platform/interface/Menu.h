// BMenu: an ordered list of menu items that lays itself out in a column or a row and draws
// them. A column menu opens in a window of its own while it is tracked; a row is a menu bar.
#pragma once

#include <View.h>

class BHandler;
class BLooper;
class BMenuItem;

namespace kit::interface {
class MenuAccess;
}

enum menu_layout {
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN,
    B_ITEMS_IN_MATRIX
};

class BMenu : public BView {
public:
    BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;   // deletes its items

    // The menu takes the item; false when it already belongs to a menu.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddItem(BMenu* submenu);   // adds an item that controls the submenu
    bool AddSeparatorItem();
    bool RemoveItem(BMenuItem* item);   // gives the item back
    BMenuItem* RemoveItem(int32 index);
    int32 CountItems() const;
    BMenuItem* ItemAt(int32 index) const;
    int32 IndexOf(BMenuItem* item) const;
    BMenuItem* FindItem(const char* label) const;   // depth first, submenus included
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked() const;

    virtual void SetRadioMode(bool on);   // off also stops the label following the mark
    bool IsRadioMode() const;
    virtual void SetLabelFromMarked(bool on);   // on also switches radio mode on
    bool IsLabelFromMarked() const;
    status_t SetTargetForItems(BHandler* handler);
    menu_layout Layout() const;
    BMenuItem* Superitem() const;
    BMenu* Supermenu() const;   // the menu holding the superitem

    // Row and column menus are exactly as large as their items.
    virtual void GetPreferredSize(float* width, float* height);
    void ResizeToPreferred();

    // BView hooks
    void Draw(BRect updateRect) override;

protected:
    // Places the items; called before a draw or hit test after anything changed. A menu bar
    // may move them after.
    virtual void LayOutItems();
    void LayOutIfNeeded() const;
    void InvalidateLayout();   // place again and redraw

private:
    friend class BMenuItem;
    friend class kit::interface::MenuAccess;
    void ItemMarked(BMenuItem* item);
    void ItemChanged();   // a label, mark or state changed
    int32 IndexAtPoint(BPoint point) const;   // -1 when no item is there
    void Select(int32 index);                 // -1 selects none

    struct Items;
    Items* fItems;
    menu_layout fLayout;
    bool fRadioMode;
    bool fLabelFromMarked;
    bool fLaidOut;
    int32 fSelected;
    BMenuItem* fSuperitem;
};
