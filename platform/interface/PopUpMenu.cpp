// BPopUpMenu: a menu opened at a point of the screen.

#include <PopUpMenu.h>

#include "interface/private/MenuPrivate.h"

// Sets up a menu's radio and label modes and hands the opening and tracking to TrackPopUp, which
// both forms of Go reach.
BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout)
{
    SetRadioMode(radioMode);
    if (labelFromMarked)
        SetLabelFromMarked(true);
}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem* BPopUpMenu::Go(BPoint screenPoint, bool deliversMessage, bool openAnyway,
    bool asynchronous)
{
    // The BRect in fourth place selects the other overload; a default one names no area for
    // clickToOpen.
    return Go(screenPoint, deliversMessage, openAnyway, BRect(), asynchronous);
}

BMenuItem* BPopUpMenu::Go(BPoint screenPoint, bool deliversMessage, bool openAnyway,
    BRect clickToOpen, bool asynchronous)
{
    return kit::interface::TrackPopUp(this, screenPoint, deliversMessage, openAnyway, clickToOpen,
        asynchronous);
}
