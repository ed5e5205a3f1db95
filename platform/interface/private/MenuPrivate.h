// Kit-side access to menus, their look, and the tracking of open menus.
//
// Tracking: an open menu lives in a menu window of its own (kMenuWindowFlag), on that window's
// thread, which grabs pointer and keys until the menu closes. The thread that opened it (a
// window's, inside MouseDown or KeyDown) waits in a ModalWait, keeping its own window drawn;
// it then invokes the chosen item itself, under its own window's lock. The menu window's
// thread never takes another window's lock, so the opener may hold its own throughout.
#pragma once

#include <InterfaceDefs.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>

class BAccessible;
class BMenu;
class BMenuBar;
class BMenuItem;
class BPopUpMenu;
class BView;
class BWindow;

namespace kit::interface {

// The measures every menu shares, from the menu font.
struct MenuMetrics {
    float ascent = 0;
    float lineHeight = 0;   // ascent and descent, whole pixels
    float itemHeight = 0;   // a text item of a column, or a title of a bar
    static MenuMetrics Of(const BView* menu);
};

// Fixed parts of the look, in pixels.
inline constexpr float kMenuBorder = 1;          // a column menu's frame
inline constexpr float kMenuInset = 2;           // between the frame and the first and last item
inline constexpr float kItemPadY = 3;            // above and below an item's text
inline constexpr float kMarkMargin = 22;         // the left part of a column item, for the mark
inline constexpr float kRightMargin = 12;
inline constexpr float kShortcutGap = 28;        // between the widest label and the shortcuts
inline constexpr float kSubmenuArrowWidth = 12;
inline constexpr float kSeparatorHeight = 9;
inline constexpr float kMinColumnWidth = 100;
inline constexpr float kTitlePadX = 8;           // either side of a bar's title
inline constexpr float kPopUpArrowWidth = 16;    // the arrow of a menu field's box

rgb_color MenuBackground();
rgb_color MenuText(bool enabled);

// "Ctrl+Q", "Ctrl+Shift+S": how a shortcut is written at the right of its item.
BString ShortcutText(char shortcut, uint32 modifiers);

class MenuAccess {
public:
    static int32 Selected(const BMenu* menu);
    static void Select(BMenu* menu, int32 index);
    static int32 IndexAt(const BMenu* menu, BPoint point);   // menu coordinates
    // Enabled, not a separator, and no disabled superitem above it.
    static bool IsChoosable(const BMenuItem* item);
    // Marks the item as choosing it does (radio menus), without sending anything.
    static void MarkChosen(BMenuItem* item);
    static bool IsSeparator(const BMenuItem* item);
    static void SetFrame(BMenuItem* item, BRect frame);
    static bool EverMarked(const BMenuItem* item);   // SetMarked(true) was called once
    static BAccessible*& Element(BMenuItem* item);   // made on first use; the item's
};

// The pop-up's Go: opens the menu with its top-left at the screen point and returns the chosen
// item (null when dismissed, and always when asynchronous). A press under way is tracked to its
// release; a quick click leaves the menu open, as does a release inside clickToOpen (screen
// coordinates; an invalid rectangle for none).
BMenuItem* TrackPopUp(BPopUpMenu* menu, BPoint where, bool deliversMessage, bool openAnyway,
    BRect clickToOpen, bool asynchronous);

// Opens the bar's title at index and tracks it, following the press at press (bar
// coordinates), or from the keyboard (null) with the first item selected. The chosen item is
// invoked. Bar's window thread, window locked.
void TrackMenuBar(BMenuBar* bar, int32 index, const BPoint* press);

// A command key typed in the window: invokes the key menu bar's item with that shortcut and
// returns true, or returns false when no item (submenus included) claims it.
bool RunMenuShortcut(BMenuBar* bar, uint32 key, uint32 modifiers);

} // namespace kit::interface
