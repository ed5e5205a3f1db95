// BMenu, BMenuItem, BSeparatorItem and BPopUpMenu: the item lists and their bookkeeping.

#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <Message.h>
#include <OS.h>

#include "interface/private/ModalWait.h"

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

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BMenuItem(submenu != nullptr ? submenu->Name() : "", message)
{
    fSubmenu = submenu;
    if (submenu != nullptr)
        submenu->fSuperitem = this;
}

BMenuItem::~BMenuItem()
{
    if (fSuper != nullptr)
        fSuper->RemoveItem(this);
    delete fSubmenu;
}

void BMenuItem::SetLabel(const char* label)
{
    fLabel = label != nullptr ? label : "";
}

const char* BMenuItem::Label() const
{
    return fLabel.String();
}

void BMenuItem::SetMarked(bool marked)
{
    fMarked = marked;
    if (marked && fSuper != nullptr)
        fSuper->ItemMarked(this);
}

bool BMenuItem::IsMarked() const
{
    return fMarked;
}

void BMenuItem::SetEnabled(bool enabled)
{
    fEnabled = enabled;
}

bool BMenuItem::IsEnabled() const
{
    return fEnabled;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    fShortcut = shortcut;
    fModifiers = modifiers;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != nullptr)
        *modifiers = fModifiers;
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

status_t BMenuItem::Invoke(BMessage* message)
{
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    BMessage copy(*model);
    if (!copy.HasInt32("index"))
        copy.AddInt32("index", fSuper != nullptr ? fSuper->IndexOf(this) : -1);
    return BInvoker::Invoke(&copy);
}

const void* BMenuItem::InvokeSource() const
{
    return this;
}

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
    BMenuItem::SetEnabled(false);
}

void BSeparatorItem::SetEnabled(bool) {}

// --- BMenu ---

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
      fItems(new Items),
      fLayout(layout),
      fRadioMode(false),
      fLabelFromMarked(false),
      fSuperitem(nullptr)
{
}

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

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    if (item == nullptr || item->fSuper != nullptr || index < 0 || index > CountItems())
        return false;
    fItems->list.insert(fItems->list.begin() + index, item);
    item->fSuper = this;
    if (item->IsMarked())
        ItemMarked(item);
    return true;
}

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

bool BMenu::RemoveItem(BMenuItem* item)
{
    auto it = std::find(fItems->list.begin(), fItems->list.end(), item);
    if (it == fItems->list.end())
        return false;
    fItems->list.erase(it);
    item->fSuper = nullptr;
    return true;
}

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
        if (item->Message() != nullptr && item->Command() == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : fItems->list) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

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

void BMenu::ItemMarked(BMenuItem* marked)
{
    if (fRadioMode) {
        for (BMenuItem* item : fItems->list) {
            if (item != marked)
                item->fMarked = false;
        }
    }
    if (fLabelFromMarked && fSuperitem != nullptr)
        fSuperitem->SetLabel(marked->Label());
}

// --- BPopUpMenu ---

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
    return Go(screenPoint, deliversMessage, openAnyway, BRect(), asynchronous);
}

BMenuItem* BPopUpMenu::Go(BPoint, bool, bool, BRect, bool)
{
    // What the caller drew for the menu (a highlighted row) shows before the menu takes over.
    kit::interface::UpdateBeforeBlocking();
    // FIXME: open a menu window and track it in a kit::interface::ModalWait; until then
    // nothing is chosen.
    return nullptr;
}
