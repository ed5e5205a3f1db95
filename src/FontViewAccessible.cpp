// FontView for assistive technology: the list is a list of items named "Family Style", one per
// row, made only when a tool asks for that row; the keyboard's row is the selected one, and a
// row's actions are the popup menu's items, so a tool can choose "Info" for any row.

#include "FontView.h"

#include <map>
#include <string>

#include <Accessible.h>
#include <Font.h>
#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollView.h>
#include <Window.h>

namespace {

// Holds an index and not a font, so a row describes whichever font stands at that index when it is
// asked. If the list shrinks below the index, the row answers as defunct with an empty name and no
// actions; if the list grows again, the same object is valid once more.
class FontRowAccessible : public BAccessible {
public:
    FontRowAccessible(BAccessible* list, FontView* view, int32 index)
        : BAccessible(list), fView(view), fIndex(index) {}

    accessible_role Role() override { return B_ACCESSIBLE_LIST_ITEM; }

    const char* Name() override
    {
        BFont* font = Shown() ? fView->GetFontByIndex(fIndex) : nullptr;
        if (font == nullptr)
            return "";
        font_family family;
        font_style style;
        font->GetFamilyAndStyle(&family, &style);
        // The joined string is a temporary that dies with this statement, so its characters go
        // through Keep instead of being returned directly.
        return Keep((std::string(family) + " " + style).c_str());
    }

    uint32 States() override
    {
        if (!Shown())
            return B_ACCESSIBLE_DEFUNCT;
        uint32 states = B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_SELECTABLE | B_ACCESSIBLE_VISIBLE;
        if (fView->CurrentIndex() == fIndex)
            states |= B_ACCESSIBLE_SELECTED;
        // Every row in the list counts as visible, but only one whose rectangle meets the view's
        // bounds counts as showing, so a row scrolled out of sight has the first state without the
        // second.
        if (fView->Window() != nullptr && fView->GetBoundsByIndex(fIndex).Intersects(fView->Bounds()))
            states |= B_ACCESSIBLE_SHOWING;
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_ACTIONS; }

    BRect Frame() override
    {
        if (!Shown() || fView->Window() == nullptr)
            return BRect();
        return fView->ConvertToScreen(fView->GetBoundsByIndex(fIndex));
    }

    int32 IndexInParent() override { return fIndex; }

    // The popup's items, as the popup shows them for a row.
    int32 CountActions() override { return static_cast<int32>(Choices().size()); }

    const char* ActionName(int32 index) override
    {
        BMenuItem* item = Choice(index);
        return item != nullptr ? item->Label() : "";
    }

    bool DoAction(int32 index) override
    {
        BMenuItem* item = Choice(index);
        if (item == nullptr)
            return false;
        // The number is looked up in a list built anew from the menu, so it holds only while the
        // same items stay enabled.
        fView->SendPopUpChoice(item, fIndex);
        return true;
    }

    void ViewGone() { fView = nullptr; }
    void AnnounceSelection() { Announce(B_ACCESSIBLE_STATE_CHANGED); }

private:
    // Tests the pointer before using it. A negative index is not tested for, because ChildAt
    // refuses those before making a row.
    bool Shown() const { return fView != nullptr && fIndex < fView->FontCount(); }

    std::vector<BMenuItem*> Choices() const
    {
        std::vector<BMenuItem*> items;
        BPopUpMenu* menu = Shown() ? fView->PopUpMenu() : nullptr;
        for (int32 i = 0; menu != nullptr && i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            // Disabled items and those without a message are left out, so an action's number is
            // not its place in the menu: with Info, a separator and Copy, Copy is item 2 but
            // action 1.
            if (item->IsEnabled() && item->Message() != nullptr)
                items.push_back(item);
        }
        return items;
    }

    BMenuItem* Choice(int32 index) const
    {
        const std::vector<BMenuItem*> items = Choices();
        return index >= 0 && index < static_cast<int32>(items.size()) ? items[index] : nullptr;
    }

    FontView* fView;
    const int32 fIndex;
};

class FontListAccessible : public BAccessible {
public:
    explicit FontListAccessible(FontView* view) : fView(view) {}

    accessible_role Role() override { return B_ACCESSIBLE_LIST; }
    const char* Name() override { return fView != nullptr && fView->Label() != nullptr ? fView->Label() : ""; }

    uint32 States() override
    {
        if (fView == nullptr)
            return B_ACCESSIBLE_DEFUNCT;
        // Thousands of rows: a tool asks for the ones it shows rather than walking them all.
        uint32 states = B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_FOCUSABLE | B_ACCESSIBLE_MANAGES_DESCENDANTS;
        if (!fView->IsHidden())
            states |= B_ACCESSIBLE_VISIBLE | (fView->Window() != nullptr ? B_ACCESSIBLE_SHOWING : 0u);
        if (fView->IsFocus())
            states |= B_ACCESSIBLE_FOCUSED;
        return states;
    }

    BRect Frame() override
    {
        if (fView == nullptr || fView->Window() == nullptr)
            return BRect();
        return fView->ConvertToScreen(fView->Bounds());
    }

    int32 CountChildren() override { return fView != nullptr ? fView->FontCount() : 0; }

    // A row's element is made the first time it is asked for, and kept for the view's life.
    BAccessible* ChildAt(int32 index) override
    {
        // The range is checked before the map is touched, since the lookup below inserts a null
        // entry for a new index, and the other methods use the entries without a null check.
        if (fView == nullptr || index < 0 || index >= fView->FontCount())
            return nullptr;
        FontRowAccessible*& row = fRows[index];
        if (row == nullptr)
            row = new FontRowAccessible(this, fView, index);
        return row;
    }

    BAccessible* Parent() override
    {
        if (fView == nullptr)
            return nullptr;
        if (BView* parent = fView->Parent())
            return Adopt(parent->Accessible());
        return nullptr;
    }

    void SelectionChanged(int32 oldIndex, int32 newIndex)
    {
        // -1 stands for no row, so two negative indexes cannot be a move of the selection; the
        // pair reports instead that the rows themselves changed.
        if (oldIndex < 0 && newIndex < 0) {
            Announce(B_ACCESSIBLE_CHILDREN_CHANGED);
            return;
        }
        for (int32 index : {oldIndex, newIndex}) {
            // Looks up without inserting, so rows that were never asked for are skipped. A move
            // from -1 to 0 announces row 0 alone, and only if it has an element.
            auto row = fRows.find(index);
            if (row != fRows.end())
                row->second->AnnounceSelection();
        }
    }

protected:
    // A tool may still hold a row after this, so each row loses its view pointer before the map
    // gives up its reference; from then on its Shown is false and it no longer reaches the view.
    void ForgetOwner() override
    {
        fView = nullptr;
        for (auto& [index, row] : fRows) {
            row->ViewGone();
            row->OwnerGone();
            row->ReleaseReference();
        }
        fRows.clear();
    }

private:
    FontView* fView;
    std::map<int32, FontRowAccessible*> fRows;   // with a reference each
};

} // namespace

BAccessible* FontView::CreateAccessible()
{
    return new FontListAccessible(this);
}

void FontView::RowSelectionChanged(int32 oldIndex, int32 newIndex)
{
    // The cast relies on CreateAccessible returning a FontListAccessible; an override that returns
    // another type must change this too. Outside a window nothing is announced.
    if (BAccessible* element = Window() != nullptr ? Accessible() : nullptr)
        static_cast<FontListAccessible*>(element)->SelectionChanged(oldIndex, newIndex);
}
