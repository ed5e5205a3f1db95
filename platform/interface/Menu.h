// BMenu: an ordered list of menu items. Drawing and tracking come with the menu bar.
#pragma once

#include <View.h>

class BHandler;
class BLooper;
class BMenuItem;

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

private:
    friend class BMenuItem;
    void ItemMarked(BMenuItem* item);

    struct Items;
    Items* fItems;
    menu_layout fLayout;
    bool fRadioMode;
    bool fLabelFromMarked;
    BMenuItem* fSuperitem;
};
