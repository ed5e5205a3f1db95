// BPopUpMenu: a menu that opens at a point and returns the chosen item.
#pragma once

#include <Menu.h>

class BPopUpMenu : public BMenu {
public:
    BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
        menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Opens the menu with its top-left at screenPoint and returns the chosen item, or NULL when
    // it is dismissed. With deliversMessage the item also sends its message; in a radio menu
    // the chosen item is marked either way. Called inside MouseDown it follows the press: a
    // release over an item chooses it, a quick click leaves the menu open (as does a release
    // inside clickToOpen, screen coordinates). openAnyway opens it for the keyboard. The
    // asynchronous form returns NULL at once; the menu must outlive its being open.
    BMenuItem* Go(BPoint screenPoint, bool deliversMessage = false, bool openAnyway = false,
        bool asynchronous = false);
    BMenuItem* Go(BPoint screenPoint, bool deliversMessage, bool openAnyway, BRect clickToOpen,
        bool asynchronous = false);
};
