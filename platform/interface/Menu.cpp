// BMenu, BMenuItem and BSeparatorItem: the item lists, their layout and their drawing.

#include <Menu.h>
#include <MenuItem.h>

#include <math.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <Catalog.h>
#include <Font.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "interface/private/Accessibility.h"
#include "interface/private/ControlLook.h"
#include "interface/private/MenuPrivate.h"
#include "interface/private/ViewPrivate.h"

using kit::interface::MenuAccess;
using kit::interface::MenuMetrics;

namespace kit::interface {

// Ascent and descent are rounded up separately, so baselines and item edges can fall on whole
// pixels: 11.3 and 2.6 give an ascent of 12 and a line height of 12 + 3 = 15.
MenuMetrics MenuMetrics::Of(const BView* menu)
{
    font_height height;
    menu->GetFontHeight(&height);
    MenuMetrics m;
    m.ascent = ceilf(height.ascent);
    m.lineHeight = m.ascent + ceilf(height.descent);
    m.itemHeight = m.lineHeight + 2 * kItemPadY;
    return m;
}

rgb_color MenuBackground()
{
    return ui_color(B_MENU_BACKGROUND_COLOR);
}

rgb_color MenuText(bool enabled)
{
    return enabled ? ui_color(B_MENU_ITEM_TEXT_COLOR) : ControlTextColor(false, MenuBackground());
}

// The command key is always named, since a shortcut implies it; of the modifiers only shift and
// option add text. 's' with B_SHIFT_KEY reads "Ctrl+Shift+S" in the untranslated text.
BString ShortcutText(char shortcut, uint32 modifiers)
{
    // TRANSLATORS: the key names in a menu item's shortcut, as the keyboard's keys say them.
    BString text(B_TRANSLATE("Ctrl+"));
    if (modifiers & B_SHIFT_KEY)
        text << B_TRANSLATE("Shift+");
    if (modifiers & B_OPTION_KEY)
        text << B_TRANSLATE("Alt+");
    char key = shortcut;
    // Only ASCII letters are raised to capitals; digits and signs are shown as given.
    if (key >= 'a' && key <= 'z')
        key = char(key - 'a' + 'A');
    text << key;
    return text;
}

int32 MenuAccess::Selected(const BMenu* menu)
{
    return menu->fSelected;
}

void MenuAccess::Select(BMenu* menu, int32 index)
{
    menu->Select(index);
}

int32 MenuAccess::IndexAt(const BMenu* menu, BPoint point)
{
    return menu->IndexAtPoint(point);
}

bool MenuAccess::IsSeparator(const BMenuItem* item)
{
    return dynamic_cast<const BSeparatorItem*>(item) != nullptr;
}

// Climbs from the item through the superitem of each menu above it, so an enabled item inside a
// submenu whose superitem is disabled cannot be chosen. Null and separators are refused at once.
// Draw and Invoke both ask here, so an item that looks disabled also refuses to be invoked.
bool MenuAccess::IsChoosable(const BMenuItem* item)
{
    if (item == nullptr || IsSeparator(item))
        return false;
    for (const BMenuItem* i = item; i != nullptr; i = i->fSuper != nullptr ? i->fSuper->Superitem() : nullptr) {
        if (!i->IsEnabled())
            return false;
    }
    return true;
}

void MenuAccess::SetFrame(BMenuItem* item, BRect frame)
{
    item->fFrame = frame;
}

// Outside radio mode choosing an item leaves its mark alone; in radio mode SetMarked also clears
// the other items through ItemMarked.
void MenuAccess::MarkChosen(BMenuItem* item)
{
    if (item->fSuper != nullptr && item->fSuper->IsRadioMode())
        item->SetMarked(true);
}

// Stays true after the mark is taken away, unlike IsMarked.
bool MenuAccess::EverMarked(const BMenuItem* item)
{
    return item->fEverMarked;
}

// Returns a reference to the item's own slot, so a caller can fill it in. The item's destructor
// releases one reference to whatever the slot holds.
BAccessible*& MenuAccess::Element(BMenuItem* item)
{
    return item->fAccessible;
}

} // namespace kit::interface

// Order in the list is order on screen, and an item's index is its position here. The menu owns
// the items while they are listed.
struct BMenu::Items {
    std::vector<BMenuItem*> list;
};

// --- BMenuItem ---

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr, nullptr),
      fLabel(label != nullptr ? label : ""),
      fSubmenu(nullptr),
      fSuper(nullptr),
      fShortcut(shortcut),
      fModifiers(modifiers),
      fMarked(false),
      fEnabled(true)
{
}

// The submenu's name becomes the label, and the item takes ownership of the submenu: its
// destructor deletes it.
BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BMenuItem(submenu != nullptr ? submenu->Name() : "", message)
{
    fSubmenu = submenu;
    if (submenu == nullptr)
        return;
    submenu->fSuperitem = this;
    // A menu whose label follows its mark shows the mark from the start.
    if (submenu->IsLabelFromMarked()) {
        if (BMenuItem* marked = submenu->FindMarked())
            fLabel = marked->Label();
    }
}

// The accessible object is told that its owner is gone before the reference is dropped, as it may
// outlive the item if others hold it. An item deleted on its own leaves its menu's list here; when
// the menu itself is being destroyed, fSuper is already null and this step is skipped.
BMenuItem::~BMenuItem()
{
    if (fAccessible != nullptr) {
        fAccessible->OwnerGone();
        fAccessible->ReleaseReference();
    }
    if (fSuper != nullptr)
        fSuper->RemoveItem(this);
    delete fSubmenu;
}

void BMenuItem::SetLabel(const char* label)
{
    const char* text = label != nullptr ? label : "";
    // An equal label returns early, which spares the menu a new layout and redraw.
    if (fLabel == text)
        return;
    fLabel = text;
    if (fSuper != nullptr)
        fSuper->ItemChanged();
}

const char* BMenuItem::Label() const
{
    return fLabel.String();
}

// Marking reports to the menu even if the item was already marked, so radio mode and a label that
// follows the mark are applied again. The announcement and the new layout happen only on a real
// change.
void BMenuItem::SetMarked(bool marked)
{
    bool changed = marked != fMarked;
    fMarked = marked;
    fEverMarked = fEverMarked || marked;
    if (changed && fAccessible != nullptr)
        kit::interface::AnnounceToAdapter(fAccessible, B_ACCESSIBLE_STATE_CHANGED);
    if (fSuper == nullptr)
        return;
    if (marked)
        fSuper->ItemMarked(this);
    if (changed)
        fSuper->ItemChanged();
}

bool BMenuItem::IsMarked() const
{
    return fMarked;
}

void BMenuItem::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    if (fSuper != nullptr)
        fSuper->ItemChanged();
}

bool BMenuItem::IsEnabled() const
{
    return fEnabled;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    fShortcut = shortcut;
    fModifiers = modifiers;
    if (fSuper != nullptr)
        fSuper->ItemChanged();
}

// The command key is added to the reported modifiers but not stored: a shortcut set with
// B_SHIFT_KEY (0x1) is reported as 0x3. Without a shortcut the modifiers come back as they were
// set.
char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != nullptr)
        *modifiers = fModifiers | (fShortcut != 0 ? B_COMMAND_KEY : 0);
    return fShortcut;
}

BMenu* BMenuItem::Submenu() const
{
    return fSubmenu;
}

BMenu* BMenuItem::Menu() const
{
    return fSuper;
}

// Lays out the menu first, so the frame is current even just after items were added. An item in no
// menu returns the last frame it was given.
BRect BMenuItem::Frame() const
{
    if (fSuper != nullptr)
        fSuper->LayOutIfNeeded();
    return fFrame;
}

bool BMenuItem::IsSelected() const
{
    return fSuper != nullptr && fSuper->fSelected >= 0 && fSuper->ItemAt(fSuper->fSelected) == this;
}

// Sends a copy of the given message, or of the item's own if none is given, to the item's target
// or else to the window of the topmost menu. Returns B_NOT_ALLOWED for an item that cannot be
// chosen and B_BAD_PORT_ID when there is neither target nor window.
status_t BMenuItem::Invoke(BMessage* message)
{
    if (!MenuAccess::IsChoosable(this))
        return B_NOT_ALLOWED;
    // Marking comes before the check for a message, so a radio item without one still takes the
    // mark although B_BAD_VALUE is returned.
    MenuAccess::MarkChosen(this);
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    // The fields below go into a copy; added to the model, they would stay there, and the HasInt32
    // test would then keep an outdated index on the next call.
    BMessage copy(*model);
    if (!copy.HasInt32("index"))
        copy.AddInt32("index", fSuper != nullptr ? fSuper->IndexOf(this) : -1);
    if (Messenger().IsValid())
        return BInvoker::Invoke(&copy);

    // No target: an item of a window's menu bar speaks to that window.
    BMenu* root = fSuper;
    // The item may sit several submenus deep, so the climb ends at the menu that has no supermenu,
    // and that menu's window is used.
    while (root != nullptr && root->Supermenu() != nullptr)
        root = root->Supermenu();
    BWindow* window = root != nullptr ? root->Window() : nullptr;
    if (window == nullptr)
        return B_BAD_PORT_ID;
    // This path does not go through BInvoker::Invoke, so time and source are added here, unless
    // the message already carries them.
    if (!copy.HasData("when", B_ANY_TYPE))
        copy.AddInt64("when", system_time());
    if (!copy.HasData("source", B_ANY_TYPE))
        copy.AddPointer("source", this);
    return window->PostMessage(&copy);
}

const void* BMenuItem::InvokeSource() const
{
    return this;
}

// Measures the label alone. LayOutItems adds the padding, the mark margin and the room for
// shortcut and arrow, so an override should report only what its DrawContent draws.
void BMenuItem::GetContentSize(float* width, float* height)
{
    if (fSuper == nullptr) {
        *width = *height = 0;
        return;
    }
    *width = ceilf(fSuper->StringWidth(Label()));
    *height = MenuMetrics::Of(fSuper).lineHeight;
}

// Draws at the pen position: Draw has already set the colours and moved the pen to the label's
// left end on the baseline.
void BMenuItem::DrawContent()
{
    if (fSuper != nullptr)
        fSuper->DrawString(Label());
}

// Reads fFrame directly and does no layout itself; BMenu::Draw lays the items out before it calls
// this.
void BMenuItem::Draw()
{
    BMenu* menu = fSuper;
    if (menu == nullptr)
        return;
    using namespace kit::interface;
    BRect frame = fFrame;
    MenuMetrics metrics = MenuMetrics::Of(menu);
    bool enabled = MenuAccess::IsChoosable(this);
    // A selected item that cannot be chosen is drawn without the highlight.
    bool selected = IsSelected() && enabled;
    rgb_color background = MenuBackground();
    menu->SetDrawingMode(B_OP_COPY);
    menu->SetHighColor(selected ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : background);
    menu->FillRect(frame);
    menu->SetLowColor(selected ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : background);

    bool row = menu->Layout() == B_ITEMS_IN_ROW;
    float baseline = frame.top + kItemPadY + metrics.ascent;
    float labelX = frame.left + (row ? kTitlePadX : kMarkMargin);
    menu->SetHighColor(selected ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR) : MenuText(enabled));
    menu->MovePenTo(BPoint(labelX, baseline));
    DrawContent();
    // Titles in a row show no mark, arrow or shortcut, and LayOutItems reserves no room for them.
    if (row)
        return;

    if (fMarked) {
        // A check mark, two pixels thick, centred on the text's middle.
        float mid = floorf(frame.top + kItemPadY + metrics.lineHeight / 2);
        float x = frame.left + 7;
        for (float dy = 0; dy < 2; dy++) {
            menu->StrokeLine(BPoint(x, mid + dy - 1), BPoint(x + 3, mid + dy + 2));
            menu->StrokeLine(BPoint(x + 3, mid + dy + 2), BPoint(x + 9, mid + dy - 4));
        }
    }
    // This edge moves left as parts are placed: the arrow takes its width first, then the shortcut
    // is right-aligned against what is left.
    float right = frame.right - kRightMargin;
    if (fSubmenu != nullptr) {
        float mid = floorf(frame.top + frame.Height() / 2);
        menu->FillTriangle(BPoint(right - 3, mid - 4), BPoint(right + 1, mid), BPoint(right - 3, mid + 4));
        right -= kSubmenuArrowWidth;
    }
    if (fShortcut != 0) {
        BString text = ShortcutText(fShortcut, fModifiers);
        // Only an enabled, unselected item gets the softer shortcut colour; the others keep the
        // colour in use for the label, which suits the highlight or the disabled look.
        if (enabled && !selected)
            menu->SetHighColor(tint_color(background, B_DARKEN_4_TINT));
        menu->DrawString(text.String(), BPoint(right - ceilf(menu->StringWidth(text.String())), baseline));
    }
}

// The call names the base class because the separator's own SetEnabled does nothing.
BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
    BMenuItem::SetEnabled(false);
}

// Empty on purpose of staying disabled: no caller can enable a separator through this method.
void BSeparatorItem::SetEnabled(bool) {}

void BSeparatorItem::GetContentSize(float* width, float* height)
{
    *width = 0;
    *height = kit::interface::kSeparatorHeight;
}

// Fills its whole frame like other items, but has no selected look.
void BSeparatorItem::Draw()
{
    BMenu* menu = Menu();
    if (menu == nullptr)
        return;
    BRect frame = Frame();
    rgb_color background = kit::interface::MenuBackground();
    menu->SetDrawingMode(B_OP_COPY);
    menu->SetHighColor(background);
    menu->FillRect(frame);
    // Rounded down so that both lines fall on whole pixel rows: a frame from 10 with height 7
    // gives 13.5, so the lines lie at 13 and 14.
    float y = floorf(frame.top + frame.Height() / 2);
    // An etched line: shadow over light.
    menu->SetHighColor(tint_color(background, B_DARKEN_2_TINT));
    menu->StrokeLine(BPoint(frame.left + 4, y), BPoint(frame.right - 4, y));
    menu->SetHighColor(kit::interface::BevelLightColor());
    menu->StrokeLine(BPoint(frame.left + 4, y + 1), BPoint(frame.right - 4, y + 1));
}

// --- BMenu ---

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
      fItems(new Items),
      fLayout(layout),
      fRadioMode(false),
      fLabelFromMarked(false),
      fLaidOut(false),
      fSelected(-1),
      fSuperitem(nullptr)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
    SetViewColor(kit::interface::MenuBackground());
    SetLowColor(kit::interface::MenuBackground());
}

// The list is emptied and each item's fSuper cleared before the delete. Otherwise the item's
// destructor would call back into RemoveItem on a menu that is being destroyed. Each item deletes
// its own submenu, so the whole tree below goes too.
BMenu::~BMenu()
{
    std::vector<BMenuItem*> items;
    items.swap(fItems->list);
    for (BMenuItem* item : items) {
        item->fSuper = nullptr;
        delete item;
    }
    delete fItems;
}

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

// On success the menu owns the item. On false nothing has changed and the item stays the caller's:
// it was null, already in a menu, or the index was out of range. An index equal to the count
// appends, so three items accept 0 to 3.
bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    if (item == nullptr || item->fSuper != nullptr || index < 0 || index > CountItems())
        return false;
    fItems->list.insert(fItems->list.begin() + index, item);
    item->fSuper = this;
    // An item that arrives marked takes the mark from the others in radio mode; this comes after
    // fSuper and the list are set, as if it had been marked in place.
    if (item->IsMarked())
        ItemMarked(item);
    ItemChanged();
    return true;
}

// A submenu belongs to one item at most, so one that already has a superitem is refused before a
// new item is made for it.
bool BMenu::AddItem(BMenu* submenu)
{
    if (submenu == nullptr || submenu->fSuperitem != nullptr)
        return false;
    return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem);
}

// Detaches the item without deleting it, so ownership passes to the caller. A null or foreign
// pointer is simply not found and gives false.
bool BMenu::RemoveItem(BMenuItem* item)
{
    auto it = std::find(fItems->list.begin(), fItems->list.end(), item);
    if (it == fItems->list.end())
        return false;
    // Later items move down by one index, so a kept selection could point at a different item.
    fSelected = -1;
    fItems->list.erase(it);
    item->fSuper = nullptr;
    ItemChanged();
    return true;
}

// Returns the detached item, now owned by the caller, or null when the index is out of range.
BMenuItem* BMenu::RemoveItem(int32 index)
{
    BMenuItem* item = ItemAt(index);
    if (item != nullptr)
        RemoveItem(item);
    return item;
}

int32 BMenu::CountItems() const
{
    return int32(fItems->list.size());
}

// Any index out of range gives null, including -1; Select relies on this when nothing was
// selected.
BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems->list[index];
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
    auto it = std::find(fItems->list.begin(), fItems->list.end(), item);
    return it == fItems->list.end() ? -1 : int32(it - fItems->list.begin());
}

// Searches depth first in list order: an item's own label is tested, then its whole submenu, then
// the next item. With equal labels, one inside the first item's submenu is found before one on the
// second item.
BMenuItem* BMenu::FindItem(const char* label) const
{
    if (label == nullptr)
        return nullptr;
    for (BMenuItem* item : fItems->list) {
        if (strcmp(item->Label(), label) == 0)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
    for (BMenuItem* item : fItems->list) {
        // An item without a message is passed over, so it can never match, whatever command is
        // asked for.
        if (item->Message() != nullptr && item->Command() == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

// Looks only at this menu's own items, not into submenus, and returns the first marked one.
BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : fItems->list) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

// A label that follows the mark needs radio mode, so turning radio mode off turns that off too.
// Marks already set are not touched in either direction.
void BMenu::SetRadioMode(bool on)
{
    fRadioMode = on;
    if (!on)
        fLabelFromMarked = false;
}

bool BMenu::IsRadioMode() const
{
    return fRadioMode;
}

// Switches radio mode on with it, but switching this off leaves radio mode on.
void BMenu::SetLabelFromMarked(bool on)
{
    fLabelFromMarked = on;
    if (on)
        fRadioMode = true;
}

bool BMenu::IsLabelFromMarked() const
{
    return fLabelFromMarked;
}

// Covers this menu's own items, not those in submenus. A failure does not stop the loop; the last
// one is returned.
status_t BMenu::SetTargetForItems(BHandler* handler)
{
    status_t result = B_OK;
    for (BMenuItem* item : fItems->list) {
        status_t status = item->SetTarget(handler);
        if (status != B_OK)
            result = status;
    }
    return result;
}

menu_layout BMenu::Layout() const
{
    return fLayout;
}

BMenuItem* BMenu::Superitem() const
{
    return fSuperitem;
}

BMenu* BMenu::Supermenu() const
{
    return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr;
}

// Derived from the last item's frame, so the items must be laid out first. In a row whose last
// title ends at x = 60 the width is 61, which covers the pixels 0 to 61.
void BMenu::GetPreferredSize(float* width, float* height)
{
    LayOutIfNeeded();
    using namespace kit::interface;
    MenuMetrics metrics = MenuMetrics::Of(this);
    // Frames are inclusive: the size is the last pixel's coordinate.
    if (fLayout == B_ITEMS_IN_ROW) {
        // One pixel of bevel around the titles.
        float right = fItems->list.empty() ? 1 : fItems->list.back()->fFrame.right;
        *width = right + 1;
        *height = metrics.itemHeight + 1;
        return;
    }
    // An empty column still gets the minimum width and the height of one item, so it does not
    // collapse to its border.
    if (fItems->list.empty()) {
        *width = kMinColumnWidth - 1;
        *height = 2 * (kMenuBorder + kMenuInset) + metrics.itemHeight - 1;
        return;
    }
    *width = fItems->list.back()->fFrame.right + kMenuBorder;
    *height = fItems->list.back()->fFrame.bottom + kMenuInset + kMenuBorder;
}

void BMenu::ResizeToPreferred()
{
    float width, height;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

// Layout is put off until someone needs frames, so adding many items costs one pass. The cast lets
// const readers such as IndexAtPoint trigger it.
void BMenu::LayOutIfNeeded() const
{
    if (!fLaidOut)
        const_cast<BMenu*>(this)->LayOutItems();
}

void BMenu::LayOutItems()
{
    using namespace kit::interface;
    // Set before the items are measured: a GetContentSize that asks for Frame() would otherwise
    // start the layout again without end.
    fLaidOut = true;
    MenuMetrics metrics = MenuMetrics::Of(this);
    if (fLayout == B_ITEMS_IN_ROW) {
        float x = 1;
        for (BMenuItem* item : fItems->list) {
            float width, height;
            item->GetContentSize(&width, &height);
            float w = width + 2 * kTitlePadX;
            // Frames include their last pixel: a title 50 wide that starts at 1 covers 1 to 50,
            // and the next starts at 51.
            item->fFrame = BRect(x, 1, x + w - 1, metrics.itemHeight);
            x += w;
        }
        return;
    }
    // A column: the widest label and the widest shortcut set the width of every item.
    float labels = 0, shortcuts = 0;
    bool submenus = false;
    for (BMenuItem* item : fItems->list) {
        float width, height;
        item->GetContentSize(&width, &height);
        labels = std::max(labels, width);
        if (item->fShortcut != 0)
            shortcuts = std::max(shortcuts,
                ceilf(StringWidth(ShortcutText(item->fShortcut, item->fModifiers).String())));
        submenus = submenus || item->Submenu() != nullptr;
    }
    // The shortcut gap and the arrow's width are added only if at least one item needs them, and
    // then for the whole column.
    float content = kMarkMargin + labels + (shortcuts > 0 ? kShortcutGap + shortcuts : 0)
        + (submenus ? kSubmenuArrowWidth : 0) + kRightMargin;
    float width = std::max(content + 2 * kMenuBorder, kMinColumnWidth);
    float y = kMenuBorder + kMenuInset;
    // A second pass, because the common width is known only after every item has been measured.
    for (BMenuItem* item : fItems->list) {
        float w, h;
        item->GetContentSize(&w, &h);
        // Separators keep their own height without padding. Other items get at least the standard
        // height, and content taller than a text line makes its item grow.
        float itemHeight = MenuAccess::IsSeparator(item) ? h : std::max(h + 2 * kItemPadY, metrics.itemHeight);
        // With y = 5 and a height of 19 the item covers rows 5 to 23, and the next one starts at
        // 24.
        item->fFrame = BRect(kMenuBorder, y, width - kMenuBorder - 1, y + itemHeight - 1);
        y += itemHeight;
    }
}

void BMenu::Draw(BRect updateRect)
{
    LayOutIfNeeded();
    using namespace kit::interface;
    BRect bounds = Bounds();
    rgb_color background = MenuBackground();
    SetDrawingMode(B_OP_COPY);
    SetHighColor(background);
    FillRect(bounds);
    for (BMenuItem* item : fItems->list) {
        // Items outside the update rectangle are skipped, which keeps the redraw after a change of
        // selection small.
        if (item->fFrame.Intersects(updateRect))
            item->Draw();
    }
    if (fLayout != B_ITEMS_IN_ROW) {
        SetHighColor(BevelDarkColor());
        StrokeRect(bounds);
    }
}

// Called only when an item gains the mark. Removing a mark does not come here, so the superitem
// keeps the last marked label.
void BMenu::ItemMarked(BMenuItem* marked)
{
    if (fRadioMode) {
        for (BMenuItem* item : fItems->list) {
            if (item != marked && item->fMarked) {
                // Clears the field directly, since SetMarked would go back through the menu for
                // each item.
                item->fMarked = false;
                ItemChanged();
            }
        }
    }
    if (fLabelFromMarked && fSuperitem != nullptr)
        fSuperitem->SetLabel(marked->Label());
}

void BMenu::ItemChanged()
{
    InvalidateLayout();
}

// The layout is dropped even when there is no window; it is then rebuilt by whoever next asks for
// a frame or size.
void BMenu::InvalidateLayout()
{
    fLaidOut = false;
    // Whoever changes an item may hold the menu's window or not; the redraw needs it.
    if (Window() != nullptr && LockLooper()) {
        Invalidate();
        UnlockLooper();
    }
}

// Points on the border or beyond the last item belong to no frame and give -1.
int32 BMenu::IndexAtPoint(BPoint point) const
{
    LayOutIfNeeded();
    for (size_t i = 0; i < fItems->list.size(); i++) {
        if (fItems->list[i]->fFrame.Contains(point))
            return int32(i);
    }
    return -1;
}

// Any index out of range means no selection, stored as -1. Selecting only changes colours, so the
// layout stays valid and just the old and new frames are redrawn. Unlike InvalidateLayout, this
// takes no lock itself.
void BMenu::Select(int32 index)
{
    if (index < -1 || index >= CountItems())
        index = -1;
    if (index == fSelected)
        return;
    LayOutIfNeeded();
    // Fetched before fSelected is overwritten, or the old item's highlight would not be redrawn.
    BMenuItem* old = ItemAt(fSelected);
    fSelected = index;
    // Without a window the selection is still recorded; there is just nothing to redraw.
    if (Window() == nullptr)
        return;
    if (old != nullptr)
        Invalidate(old->fFrame);
    if (BMenuItem* now = ItemAt(index))
        Invalidate(now->fFrame);
}
