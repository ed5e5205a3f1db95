// The elements of the kit's own objects: the application, its windows, the views by kind and
// the menu items. Each reads its owner live (under the window's lock), so nothing is copied
// and nothing goes stale.

#include <Accessible.h>

#include <errno.h>
#include <math.h>

#include <mutex>
#include <string>
#include <vector>

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <Control.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PictureButton.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Slider.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include "app/private/LooperPrivate.h"
#include "interface/private/Accessibility.h"
#include "interface/private/MenuPrivate.h"
#include "interface/private/WindowPrivate.h"

namespace kit::interface {
namespace {

// How long the application's listing waits for each window's lock.
constexpr bigtime_t kWindowListingWait = 100000;

// Two levels of visibility come out of here. A view that is not hidden is VISIBLE, and it is
// SHOWING as well when it sits in a window that is not hidden. A view attached to no window
// therefore gets VISIBLE alone.
uint32 VisibilityStates(const BView* view)
{
    if (view->IsHidden())
        return 0;
    uint32 states = B_ACCESSIBLE_VISIBLE;
    if (view->Window() != nullptr && !view->Window()->IsHidden())
        states |= B_ACCESSIBLE_SHOWING;
    return states;
}

// A view of no kind of its own: a panel holding its children.
class ViewElement : public BAccessible {
public:
    explicit ViewElement(BView* view) : fView(view) {}

    accessible_role Role() override { return B_ACCESSIBLE_PANEL; }

    // Starts from what holds for a plain view, and the derived kinds call this first and then add
    // or clear bits. Once the owner is forgotten the answer is DEFUNCT with no other bit, which is
    // why the derived versions test fView again before they touch the owner.
    uint32 States() override
    {
        if (fView == nullptr)
            return B_ACCESSIBLE_DEFUNCT;
        uint32 states = B_ACCESSIBLE_ENABLED | VisibilityStates(fView);
        if ((fView->Flags() & B_NAVIGABLE) != 0)
            states |= B_ACCESSIBLE_FOCUSABLE;
        // A view can hold the focus without carrying B_NAVIGABLE, so FOCUSABLE is set along with
        // FOCUSED here.
        if (fView->IsFocus())
            states |= B_ACCESSIBLE_FOCUSED | B_ACCESSIBLE_FOCUSABLE;
        return states;
    }

    BRect Frame() override
    {
        // Converting to the screen needs a window to convert through, so a detached view reports a
        // default BRect.
        if (fView == nullptr || fView->Window() == nullptr)
            return BRect();
        // Bounds() is in the view's own coordinates, which is what its ConvertToScreen expects.
        // Frame() is in the parent's coordinates and would add the view's offset twice.
        return fView->ConvertToScreen(fView->Bounds());
    }

    int32 CountChildren() override { return fView != nullptr ? fView->CountChildren() : 0; }

    BAccessible* ChildAt(int32 index) override
    {
        BView* child = fView != nullptr ? fView->ChildAt(index) : nullptr;
        return child != nullptr ? Adopt(child->Accessible()) : nullptr;
    }

    // Walks up one step: the parent view if there is one, else the window for a top-level view.
    // This mirrors ChildAt here and in WindowElement, so going down and then up returns to the
    // same place.
    BAccessible* Parent() override
    {
        if (fView == nullptr)
            return nullptr;
        if (BView* parent = fView->Parent())
            return Adopt(parent->Accessible());
        if (BWindow* window = fView->Window())
            return ElementOf(window);
        return BAccessible::Parent();
    }

protected:
    // After this the element has no owner: its state is DEFUNCT, its frame is a default BRect and
    // it has no children or parent. A caller may still hold a reference, so a new method must test
    // fView before it uses it.
    void ForgetOwner() override { fView = nullptr; }

    // The label a control shows, else the view's own name, so that a control without words
    // (a picture button) can still be told apart.
    const char* LabelOrName(const char* label)
    {
        // An empty label counts as no label, so a control labelled "" falls through to the view's
        // name.
        if (label != nullptr && label[0] != '\0')
            return Keep(label);
        // Name() may be null too, and then the result is the empty string.
        return Keep(fView != nullptr && fView->Name() != nullptr ? fView->Name() : "");
    }

    // Null once the owner is gone. Derived classes cast it to the kind their constructor accepted,
    // so nothing may point it at another view later.
    BView* fView;
};

class ControlElement : public ViewElement {
public:
    explicit ControlElement(BControl* control) : ViewElement(control) {}

    // The owner is tested before Control()->Label(), since Control() is null after ForgetOwner.
    const char* Name() override { return fView != nullptr ? LabelOrName(Control()->Label()) : ""; }

    uint32 States() override
    {
        uint32 states = ViewElement::States();
        // ViewElement sets ENABLED for any live view, so a disabled control has to take it back,
        // and FOCUSABLE with it. A shown, navigable, disabled control goes from ENABLED, VISIBLE,
        // SHOWING and FOCUSABLE down to VISIBLE and SHOWING.
        if (fView != nullptr && !Control()->IsEnabled())
            states &= ~(B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_FOCUSABLE);
        return states;
    }

protected:
    // The static cast holds because the constructor takes a BControl and fView changes only to
    // null. A null fView stays null through the cast.
    BControl* Control() const { return static_cast<BControl*>(fView); }
};

// A push button, or a picture button (two-state ones toggle).
class ButtonElement : public ControlElement {
public:
    // Takes the common base because MakeViewElement passes both BButton and BPictureButton here.
    // The methods tell them apart by dynamic_cast.
    explicit ButtonElement(BControl* control) : ControlElement(control) {}

    accessible_role Role() override { return Toggles() ? B_ACCESSIBLE_TOGGLE_BUTTON : B_ACCESSIBLE_PUSH_BUTTON; }

    uint32 States() override
    {
        uint32 states = ControlElement::States();
        if (fView == nullptr)
            return states;
        // A plain push button also has a value, but it is reported as checked or unchecked only
        // when it is a two-state button.
        if (Toggles()) {
            states |= B_ACCESSIBLE_CHECKABLE;
            if (Control()->Value() != B_CONTROL_OFF)
                states |= B_ACCESSIBLE_CHECKED;
        }
        // Only a BButton can be a window's default button. For a picture button the cast gives
        // null and the bit stays clear.
        if (BButton* button = dynamic_cast<BButton*>(fView); button != nullptr && button->IsDefault())
            states |= B_ACCESSIBLE_DEFAULT;
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_ACTIONS; }
    int32 CountActions() override { return 1; }
    const char* ActionName(int32 index) override { return index == 0 ? "click" : ""; }

    // Does what a click does. A disabled control, a missing owner or an index other than 0 is
    // refused before anything changes.
    bool DoAction(int32 index) override
    {
        if (fView == nullptr || index != 0 || !Control()->IsEnabled())
            return false;
        // A two-state button changes its value before Invoke, so whoever receives the message
        // finds the new value. If it was B_CONTROL_OFF, it is B_CONTROL_ON by the time the message
        // is sent.
        if (Toggles())
            Control()->SetValue(Control()->Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
        return Control()->Invoke() == B_OK;
    }

private:
    // Can be called after the owner is gone: dynamic_cast of a null pointer gives null, and Role()
    // then answers PUSH_BUTTON.
    bool Toggles() const
    {
        BPictureButton* picture = dynamic_cast<BPictureButton*>(fView);
        return picture != nullptr && picture->Behavior() == B_TWO_STATE_BUTTON;
    }
};

class CheckBoxElement : public ControlElement {
public:
    explicit CheckBoxElement(BCheckBox* box) : ControlElement(box) {}

    accessible_role Role() override { return B_ACCESSIBLE_CHECK_BOX; }

    uint32 States() override
    {
        uint32 states = ControlElement::States();
        if (fView != nullptr) {
            states |= B_ACCESSIBLE_CHECKABLE;
            // Any value but B_CONTROL_OFF counts as checked, which agrees with DoAction turning
            // any such value off.
            if (Control()->Value() != B_CONTROL_OFF)
                states |= B_ACCESSIBLE_CHECKED;
        }
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_ACTIONS; }
    int32 CountActions() override { return 1; }
    const char* ActionName(int32 index) override { return index == 0 ? "toggle" : ""; }

    bool DoAction(int32 index) override
    {
        if (fView == nullptr || index != 0 || !Control()->IsEnabled())
            return false;
        // The value is flipped first and the message sent second, so a receiver that reads the
        // check box sees the state after the toggle.
        Control()->SetValue(Control()->Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
        return Control()->Invoke() == B_OK;
    }
};

// The text of a text view, for the text view itself and for the text control it serves.
class TextOf {
public:
    // The helpers in this class accept a null view, so the two text elements can pass on what
    // View() or Field() returns without testing it themselves.
    static const char* Text(BTextView* view) { return view != nullptr ? view->Text() : ""; }

    // The caret is taken to be the end of the selection. With 3 to 8 selected it is 8, and with
    // nothing selected start and end are both the insertion point. Without a view the answer is
    // -1.
    static int32 Caret(BTextView* view)
    {
        if (view == nullptr)
            return -1;
        int32 start = 0, end = 0;
        view->GetSelection(&start, &end);
        return end;
    }

    // Both outputs are zeroed first, so a caller gets an empty selection at 0 rather than unset
    // values when there is no view.
    static void Selection(BTextView* view, int32* start, int32* end)
    {
        *start = *end = 0;
        if (view != nullptr)
            view->GetSelection(start, end);
    }

    static bool Select(BTextView* view, int32 start, int32 end)
    {
        if (view == nullptr || !view->IsSelectable())
            return false;
        view->Select(start, end);
        return true;
    }

    // Setting, inserting and deleting all come down to this one call: a range to remove and a text
    // to put in its place. Inserting passes an empty range, deleting passes an empty text, and
    // setting passes the whole length.
    static bool Replace(BTextView* view, int32 start, int32 end, const char* text)
    {
        if (view == nullptr || !view->IsEditable() || text == nullptr)
            return false;
        const int32 length = view->TextLength();
        // The start is brought into 0 to length first, because the end is then measured against
        // the corrected start. In a text of length 10, a range of -3 to 4 becomes 0 to 4, 12 to 15
        // becomes 10 to 10, and 7 to 4 becomes 7 to 7.
        start = start < 0 ? 0 : (start > length ? length : start);
        end = end < start ? start : (end > length ? length : end);
        // Through the editing path the user's typing takes, so watchers hear of it.
        view->Select(start, end);
        // An empty range is a pure insertion and has nothing to delete; the Select above has
        // already put the caret at the place.
        if (end > start)
            view->Delete();
        // Insert puts the text at the caret, which is at start once the range has been deleted. An
        // empty text makes the call a pure deletion.
        if (text[0] != '\0')
            view->Insert(text);
        // True means the view accepts edits, not that the text changed: deleting 5 to 5 also
        // returns true.
        return true;
    }
};

class TextViewElement : public ViewElement {
public:
    explicit TextViewElement(BTextView* view) : ViewElement(view) {}

    accessible_role Role() override { return B_ACCESSIBLE_TEXT; }

    uint32 States() override
    {
        uint32 states = ViewElement::States();
        if (fView != nullptr) {
            states |= B_ACCESSIBLE_MULTI_LINE;
            // EDITABLE follows the view's present setting, so a read-only text view still offers
            // its text and selection but lacks this bit.
            if (View()->IsEditable())
                states |= B_ACCESSIBLE_EDITABLE;
        }
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_TEXT | B_ACCESSIBLE_HAS_EDITABLE_TEXT; }
    const char* Text() override { return TextOf::Text(View()); }
    int32 CaretOffset() override { return TextOf::Caret(View()); }
    void GetSelection(int32* start, int32* end) override { TextOf::Selection(View(), start, end); }
    bool Select(int32 start, int32 end) override { return TextOf::Select(View(), start, end); }

    bool SetText(const char* text) override
    {
        // The view is tested here as well as in Replace, because its TextLength() is read to build
        // the arguments before Replace runs.
        return View() != nullptr && TextOf::Replace(View(), 0, View()->TextLength(), text);
    }

    // An offset past the end is clamped by Replace, so inserting at 99 in a text of length 10
    // appends at 10.
    bool InsertText(const char* text, int32 offset) override { return TextOf::Replace(View(), offset, offset, text); }
    // The replacement is an empty string and not null, since Replace refuses a null text.
    bool DeleteText(int32 start, int32 end) override { return TextOf::Replace(View(), start, end, ""); }

private:
    BTextView* View() const { return static_cast<BTextView*>(fView); }
};

// A text control is one field: its label names it and its text view is its text. The inner
// view is no element of its own; its focus is the control's.
class TextControlElement : public ControlElement {
public:
    explicit TextControlElement(BTextControl* control) : ControlElement(control) {}

    accessible_role Role() override { return B_ACCESSIBLE_TEXT_FIELD; }

    uint32 States() override
    {
        uint32 states = ControlElement::States();
        if (fView == nullptr)
            return states;
        states |= B_ACCESSIBLE_SINGLE_LINE;
        // The base class looks at the navigable flag of the outer control, but the inner text view
        // is what takes the focus. An enabled text control is therefore focusable whatever that
        // flag says.
        if (Control()->IsEnabled())
            states |= B_ACCESSIBLE_FOCUSABLE;
        // Both views have a say: the inner one must be editable and the outer one enabled.
        if (Field()->IsEditable() && Control()->IsEnabled())
            states |= B_ACCESSIBLE_EDITABLE;
        // The base class asks the outer control for focus, while typing goes to the inner view.
        // Without this line a field in use would not show as focused.
        if (Field()->IsFocus())
            states |= B_ACCESSIBLE_FOCUSED;
        return states;
    }

    uint32 Features() override
    {
        return B_ACCESSIBLE_HAS_TEXT | B_ACCESSIBLE_HAS_EDITABLE_TEXT | B_ACCESSIBLE_HAS_ACTIONS;
    }

    // Replaces the inherited answer, which would list the inner text view as a child and present
    // the same field twice.
    int32 CountChildren() override { return 0; }
    BAccessible* ChildAt(int32) override { return nullptr; }
    const char* Text() override { return TextOf::Text(Field()); }
    int32 CaretOffset() override { return TextOf::Caret(Field()); }
    void GetSelection(int32* start, int32* end) override { TextOf::Selection(Field(), start, end); }
    bool Select(int32 start, int32 end) override { return TextOf::Select(Field(), start, end); }

    bool SetText(const char* text) override
    {
        // Field() is tested before the arguments are built, since its TextLength() is one of them.
        return Field() != nullptr && TextOf::Replace(Field(), 0, Field()->TextLength(), text);
    }

    bool InsertText(const char* text, int32 offset) override { return TextOf::Replace(Field(), offset, offset, text); }
    bool DeleteText(int32 start, int32 end) override { return TextOf::Replace(Field(), start, end, ""); }

    // Enter in the field.
    int32 CountActions() override { return 1; }
    const char* ActionName(int32 index) override { return index == 0 ? "activate" : ""; }

    bool DoAction(int32 index) override
    {
        // Invoke stands last in the chain, so the message is sent only after the owner, the index
        // and the enabled state have passed.
        return fView != nullptr && index == 0 && Control()->IsEnabled() && Control()->Invoke() == B_OK;
    }

private:
    // Gives null when the control is gone, which the TextOf helpers accept.
    BTextView* Field() const
    {
        return fView != nullptr ? static_cast<BTextControl*>(fView)->TextView() : nullptr;
    }
};

// A slider or a scroll bar: a value in a range.
class SliderElement : public ControlElement {
public:
    explicit SliderElement(BSlider* slider) : ControlElement(slider) {}

    accessible_role Role() override { return B_ACCESSIBLE_SLIDER; }

    uint32 States() override
    {
        uint32 states = ControlElement::States();
        // Orientation is told by one bit: a vertical slider is one that lacks HORIZONTAL.
        if (fView != nullptr && Slider()->Orientation() == B_HORIZONTAL)
            states |= B_ACCESSIBLE_HORIZONTAL;
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_VALUE; }

    // On false the four outputs are left as they were, so the caller must look at the result
    // before reading them. A slider from 0 to 100 standing at 30 with a key increment of 5 gives
    // 30, 0, 100 and 5.
    bool GetValue(double* current, double* minimum, double* maximum, double* step) override
    {
        if (fView == nullptr)
            return false;
        int32 low = 0, high = 0;
        Slider()->GetLimits(&low, &high);
        *current = Slider()->Value();
        *minimum = low;
        *maximum = high;
        *step = Slider()->KeyIncrementValue();
        return true;
    }

    // As the user's move would: the value, then the model message.
    bool SetValue(double value) override
    {
        // NaN must be stopped here. fmin and fmax return the other argument when one is NaN, so it
        // would otherwise come out of the clamp below as 2e9.
        if (fView == nullptr || !Slider()->IsEnabled() || !isfinite(value))
            return false;
        const int32 before = Slider()->Value();
        // The clamp keeps the number inside int32, whose top is 2147483647, before it is
        // converted, and lround rounds to the nearest whole value. So 12.6 becomes 13 and 3e9
        // becomes 2000000000.
        Slider()->SetValue(static_cast<int32>(lround(fmax(fmin(value, 2e9), -2e9))));
        // The value is read back and compared with the old one, not with the request, so a request
        // that leaves the slider where it was sends no message. The call still returns true.
        if (Slider()->Value() != before)
            Slider()->Invoke();
        return true;
    }

private:
    BSlider* Slider() const { return static_cast<BSlider*>(fView); }
};

// Built on ViewElement because a BScrollBar is not a BControl. It has no label or enabled state to
// report, and SetValue sends no message of its own.
class ScrollBarElement : public ViewElement {
public:
    explicit ScrollBarElement(BScrollBar* bar) : ViewElement(bar) {}

    accessible_role Role() override { return B_ACCESSIBLE_SCROLL_BAR; }

    uint32 States() override
    {
        uint32 states = ViewElement::States();
        if (fView != nullptr && Bar()->Orientation() == B_HORIZONTAL)
            states |= B_ACCESSIBLE_HORIZONTAL;
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_VALUE; }

    bool GetValue(double* current, double* minimum, double* maximum, double* step) override
    {
        if (fView == nullptr)
            return false;
        // A scroll bar has two steps but the interface has room for one, so the small step is
        // reported and the large one is dropped.
        float low = 0, high = 0, small = 0, large = 0;
        Bar()->GetRange(&low, &high);
        Bar()->GetSteps(&small, &large);
        *current = Bar()->Value();
        *minimum = low;
        *maximum = high;
        *step = small;
        return true;
    }

    bool SetValue(double value) override
    {
        // Infinity and NaN are refused, so neither can reach the bar as a position.
        if (fView == nullptr || !isfinite(value))
            return false;
        Bar()->SetValue(static_cast<float>(value));
        return true;
    }

private:
    BScrollBar* Bar() const { return static_cast<BScrollBar*>(fView); }
};

class LabelElement : public ViewElement {
public:
    explicit LabelElement(BStringView* view) : ViewElement(view) {}

    accessible_role Role() override { return B_ACCESSIBLE_LABEL; }

    // The displayed text serves as the name, read anew on each call, so a changed string view is
    // renamed at once.
    const char* Name() override
    {
        const char* text = fView != nullptr ? static_cast<BStringView*>(fView)->Text() : nullptr;
        return Keep(text);
    }
};

// Differs from a plain view in its role alone. The scrolled view and the bars are reached through
// the inherited child methods.
class ScrollViewElement : public ViewElement {
public:
    explicit ScrollViewElement(BScrollView* view) : ViewElement(view) {}
    accessible_role Role() override { return B_ACCESSIBLE_SCROLL_PANE; }
};

// The colour control: its value is the colour (0xRRGGBB); its fields are its children.
class ColorControlElement : public ControlElement {
public:
    explicit ColorControlElement(BColorControl* control) : ControlElement(control) {}

    accessible_role Role() override { return B_ACCESSIBLE_COLOR_CHOOSER; }
    uint32 Features() override { return B_ACCESSIBLE_HAS_VALUE; }

    // Gives the colour as three decimal components, so a value of 0xFFA500 reads "255, 165, 0".
    // The longest result, "255, 255, 255", is 13 characters and fits the buffer.
    const char* Description() override
    {
        if (fView == nullptr)
            return "";
        const rgb_color color = Colors()->ValueAsColor();
        char text[48];
        snprintf(text, sizeof(text), "%u, %u, %u", color.red, color.green, color.blue);
        // The buffer is local to this call, so the text goes out through Keep and not as a pointer
        // to the array.
        return Keep(text);
    }

    // The control's value holds the colour in its upper three bytes, so it is shifted down by 8.
    // The cast to uint32 comes first because a red of 128 or more makes the int32 negative, and a
    // signed shift would carry the sign along. 0xFF800000 becomes 0xFF8000, or 16744448.
    bool GetValue(double* current, double* minimum, double* maximum, double* step) override
    {
        if (fView == nullptr)
            return false;
        *current = static_cast<double>(static_cast<uint32>(Colors()->Value()) >> 8);
        *minimum = 0;
        *maximum = 0xFFFFFF;
        *step = 1;
        return true;
    }

    bool SetValue(double value) override
    {
        // A value outside the range is refused and not clamped as the slider does, since the
        // nearest end of the range would be an unrelated colour.
        if (fView == nullptr || !Colors()->IsEnabled() || !isfinite(value) || value < 0 || value > 0xFFFFFF)
            return false;
        // The reverse of GetValue's shift: 0x336699 becomes 0x33669900. Any fraction is cut off by
        // the cast to uint32.
        const int32 packed = static_cast<int32>(static_cast<uint32>(value) << 8);
        // Setting the colour the control already holds sends no message, but it still counts as
        // success.
        if (packed != Colors()->Value()) {
            Colors()->SetValue(packed);
            Colors()->Invoke();
        }
        return true;
    }

private:
    BColorControl* Colors() const { return static_cast<BColorControl*>(fView); }
};

// A menu bar, an open or closed menu, a pop-up menu: its items are its children.
class MenuElement : public ViewElement {
public:
    explicit MenuElement(BMenu* menu) : ViewElement(menu) {}

    // The bar is recognised here at run time, so MakeViewElement needs no separate branch for
    // BMenuBar. With the owner gone the cast gives null and the role is MENU.
    accessible_role Role() override
    {
        return dynamic_cast<BMenuBar*>(fView) != nullptr ? B_ACCESSIBLE_MENU_BAR : B_ACCESSIBLE_MENU;
    }

    // A submenu is named by the item that opens it. A menu with no such item, a menu bar for one,
    // has an empty name.
    const char* Name() override
    {
        BMenuItem* super = fView != nullptr ? Menu()->Superitem() : nullptr;
        return Keep(super != nullptr ? super->Label() : "");
    }

    // Menu items are not views, so the inherited count of child views would miss them. This and
    // ChildAt use the menu's own item list, and the indexes match MenuItemElement::IndexInParent.
    int32 CountChildren() override { return fView != nullptr ? Menu()->CountItems() : 0; }

    BAccessible* ChildAt(int32 index) override
    {
        BMenuItem* item = fView != nullptr ? Menu()->ItemAt(index) : nullptr;
        return item != nullptr ? Adopt(ElementOf(item)) : nullptr;
    }

    BAccessible* Parent() override
    {
        // A submenu belongs under the item that opens it, wherever its view is attached at the
        // moment. The view hierarchy is used only when there is no such item.
        if (BMenuItem* super = fView != nullptr ? Menu()->Superitem() : nullptr)
            return Adopt(ElementOf(super));
        return ViewElement::Parent();
    }

private:
    BMenu* Menu() const { return static_cast<BMenu*>(fView); }
};

// A menu field: its label names it, and the item of its bar (named by the choice) holds the
// menu of choices.
class MenuFieldElement : public ViewElement {
public:
    explicit MenuFieldElement(BMenuField* field) : ViewElement(field) {}

    accessible_role Role() override { return B_ACCESSIBLE_COMBO_BOX; }
    const char* Name() override { return fView != nullptr ? Keep(Field()->Label()) : ""; }

    // The label names the field and the description carries the present choice, taken from the
    // label of the item in the field's bar.
    const char* Description() override
    {
        BMenuItem* item = fView != nullptr ? Field()->MenuItem() : nullptr;
        return Keep(item != nullptr ? item->Label() : "");
    }

    uint32 States() override
    {
        uint32 states = ViewElement::States() | B_ACCESSIBLE_HAS_POPUP;
        // Repeats what ControlElement does, because a BMenuField is handled as a plain view and
        // inherits none of it.
        if (fView != nullptr && !Field()->IsEnabled())
            states &= ~(B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_FOCUSABLE);
        return states;
    }

    // The field has one child at most, the item of its bar. The bar itself is left out, and
    // MenuItemElement::Parent skips it in the same way on the way up.
    int32 CountChildren() override { return fView != nullptr && Field()->MenuItem() != nullptr ? 1 : 0; }

    BAccessible* ChildAt(int32 index) override
    {
        BMenuItem* item = fView != nullptr && index == 0 ? Field()->MenuItem() : nullptr;
        return item != nullptr ? Adopt(ElementOf(item)) : nullptr;
    }

private:
    BMenuField* Field() const { return static_cast<BMenuField*>(fView); }
};

// "<Control><Shift>s": the shortcut as the desktop writes key bindings.
std::string KeyBinding(char key, uint32 modifiers)
{
    // A key of 0 means the item has no shortcut, and the result is empty instead of a bare
    // modifier.
    if (key == 0)
        return "";
    // The control prefix is written for every shortcut, whatever the modifiers say, and the others
    // are added in a fixed order. A key 's' with both shift and option gives
    // "<Control><Shift><Alt>s".
    std::string text = "<Control>";
    if (modifiers & B_SHIFT_KEY)
        text += "<Shift>";
    if (modifiers & B_OPTION_KEY)
        text += "<Alt>";
    text += key;
    return text;
}

class MenuItemElement : public BAccessible {
public:
    explicit MenuItemElement(BMenuItem* item) : fItem(item) {}

    accessible_role Role() override
    {
        // Must come first, since the tests below, Checkable() among them, use the item without
        // looking for null.
        if (fItem == nullptr)
            return B_ACCESSIBLE_MENU_ITEM;
        if (MenuAccess::IsSeparator(fItem))
            return B_ACCESSIBLE_SEPARATOR;
        // A submenu decides the role before checkability does, so an item in a radio menu that
        // opens a submenu is a MENU and not a check item.
        if (fItem->Submenu() != nullptr)
            return B_ACCESSIBLE_MENU;
        return Checkable() ? B_ACCESSIBLE_CHECK_MENU_ITEM : B_ACCESSIBLE_MENU_ITEM;
    }

    const char* Name() override { return Keep(fItem != nullptr ? fItem->Label() : ""); }

    uint32 States() override
    {
        if (fItem == nullptr)
            return B_ACCESSIBLE_DEFUNCT;
        uint32 states = B_ACCESSIBLE_VISIBLE | B_ACCESSIBLE_SELECTABLE;
        // An item that cannot be chosen lacks ENABLED, and DoAction refuses it by the same test.
        if (MenuAccess::IsChoosable(fItem))
            states |= B_ACCESSIBLE_ENABLED;
        if (Checkable())
            states |= B_ACCESSIBLE_CHECKABLE;
        if (fItem->IsMarked())
            states |= B_ACCESSIBLE_CHECKED;
        if (fItem->IsSelected())
            states |= B_ACCESSIBLE_SELECTED;
        if (fItem->Submenu() != nullptr)
            states |= B_ACCESSIBLE_HAS_POPUP;
        // SHOWING depends on the menu: an item of a closed menu, whose view is in no window, is
        // VISIBLE without it. An item may also be in no menu at all, hence the null test.
        if (BMenu* menu = fItem->Menu(); menu != nullptr && menu->Window() != nullptr && !menu->IsHidden())
            states |= B_ACCESSIBLE_SHOWING;
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_HAS_ACTIONS; }

    BRect Frame() override
    {
        BMenu* menu = fItem != nullptr ? fItem->Menu() : nullptr;
        if (menu == nullptr || menu->Window() == nullptr)
            return BRect();
        // The item's frame is in its menu's coordinates, so the menu does the conversion.
        return menu->ConvertToScreen(fItem->Frame());
    }

    // The items of a submenu are listed directly under the item that opens it, with no menu
    // element in between. Parent() takes the same shortcut upwards, and the two must be changed
    // together.
    int32 CountChildren() override
    {
        BMenu* submenu = fItem != nullptr ? fItem->Submenu() : nullptr;
        return submenu != nullptr ? submenu->CountItems() : 0;
    }

    BAccessible* ChildAt(int32 index) override
    {
        BMenu* submenu = fItem != nullptr ? fItem->Submenu() : nullptr;
        BMenuItem* item = submenu != nullptr ? submenu->ItemAt(index) : nullptr;
        return item != nullptr ? Adopt(ElementOf(item)) : nullptr;
    }

    BAccessible* Parent() override
    {
        BMenu* menu = fItem != nullptr ? fItem->Menu() : nullptr;
        if (menu == nullptr)
            return nullptr;
        // An item in a submenu goes to the item that opens the submenu. For Open in a File menu,
        // the parent is the File item, and the File item's own parent is the menu bar's element.
        if (BMenuItem* super = menu->Superitem())
            return Adopt(ElementOf(super));
        // A menu field's own bar is no element: its item is the field's child.
        if (auto* field = dynamic_cast<BMenuField*>(menu->Parent()); field != nullptr && field->MenuBar() == menu)
            return Adopt(field->Accessible());
        return Adopt(menu->Accessible());
    }

    // Gives the place in the menu's item list, which is the order in which the parent's ChildAt
    // hands out items. An item in no menu gives -1.
    int32 IndexInParent() override
    {
        BMenu* menu = fItem != nullptr ? fItem->Menu() : nullptr;
        return menu != nullptr ? menu->IndexOf(fItem) : -1;
    }

    // Separators have nothing to choose, and an item with a submenu is a way to its children, so
    // neither offers an action. DoAction and ActionName lean on this count, which also covers a
    // missing item.
    int32 CountActions() override
    {
        return fItem != nullptr && fItem->Submenu() == nullptr && !MenuAccess::IsSeparator(fItem) ? 1 : 0;
    }

    const char* ActionName(int32 index) override { return index == 0 && CountActions() == 1 ? "click" : ""; }

    const char* ActionKeys(int32 index) override
    {
        if (fItem == nullptr || index != 0)
            return "";
        uint32 modifiers = 0;
        const char key = fItem->Shortcut(&modifiers);
        // The temporary string lives until the end of the full statement, so its characters are
        // still there while Keep runs.
        return Keep(KeyBinding(key, modifiers).c_str());
    }

    // As choosing it in the menu does: a radio menu marks it, then it sends its message.
    bool DoAction(int32 index) override
    {
        // CountActions() is asked before IsChoosable, so a null item is turned away before it is
        // passed on.
        if (index != 0 || CountActions() != 1 || !MenuAccess::IsChoosable(fItem))
            return false;
        // The mark is moved before the message goes out, so a receiver that looks at the menu
        // finds the new choice already marked.
        MenuAccess::MarkChosen(fItem);
        // An item without a message is chosen all the same (a radio menu's mark).
        if (fItem->Message() != nullptr)
            return fItem->Invoke() == B_OK;
        return true;
    }

protected:
    void ForgetOwner() override { fItem = nullptr; }

private:
    // An item that has shown a mark, or one of a radio menu, is a checked or unchecked choice.
    bool Checkable() const
    {
        // Uses the item without a null test, so callers must check fItem first, as Role() and
        // States() do.
        BMenu* menu = fItem->Menu();
        return MenuAccess::EverMarked(fItem) || (menu != nullptr && menu->IsRadioMode());
    }

    BMenuItem* fItem;
};

class WindowElement : public BAccessible {
public:
    explicit WindowElement(BWindow* window) : fWindow(window)
    {
        // The window is given to the guard by its token, the same number that IndexOf looks up and
        // that List() locks windows by.
        AccessibleAccess::SetGuard(this, app::HandlerToken(window));
    }

    accessible_role Role() override
    {
        if (fWindow == nullptr)
            return B_ACCESSIBLE_FRAME;
        // Tested before the feel, because an alert with a modal feel would otherwise come out as a
        // plain dialog.
        if (dynamic_cast<BAlert*>(fWindow) != nullptr)
            return B_ACCESSIBLE_ALERT;
        // Modal and floating windows are both dialogs here, but States() sets MODAL for the three
        // modal feels alone, so a floating window is a dialog that does not block.
        switch (fWindow->Feel()) {
            case B_MODAL_SUBSET_WINDOW_FEEL:
            case B_MODAL_APP_WINDOW_FEEL:
            case B_MODAL_ALL_WINDOW_FEEL:
            case B_FLOATING_SUBSET_WINDOW_FEEL:
            case B_FLOATING_APP_WINDOW_FEEL:
            case B_FLOATING_ALL_WINDOW_FEEL:
                return B_ACCESSIBLE_DIALOG;
            default:
                return B_ACCESSIBLE_FRAME;
        }
    }

    const char* Name() override { return Keep(fWindow != nullptr ? fWindow->Title() : ""); }

    // An alert's message is its description too, so it is read as the alert comes up.
    const char* Description() override
    {
        // A forgotten window and a window that is no alert both give null from the cast and end in
        // an empty description.
        BAlert* alert = dynamic_cast<BAlert*>(fWindow);
        BTextView* text = alert != nullptr ? alert->TextView() : nullptr;
        return Keep(text != nullptr ? text->Text() : "");
    }

    uint32 States() override
    {
        if (fWindow == nullptr)
            return B_ACCESSIBLE_DEFUNCT;
        uint32 states = B_ACCESSIBLE_ENABLED;
        if (!fWindow->IsHidden())
            states |= B_ACCESSIBLE_VISIBLE | B_ACCESSIBLE_SHOWING;
        if (fWindow->IsActive())
            states |= B_ACCESSIBLE_ACTIVE;
        const window_feel feel = fWindow->Feel();
        if (feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL)
            states |= B_ACCESSIBLE_MODAL;
        // The flag says what the window cannot do, so the state is set when the flag is missing.
        if ((fWindow->Flags() & B_NOT_RESIZABLE) == 0)
            states |= B_ACCESSIBLE_RESIZABLE;
        return states;
    }

    uint32 Features() override { return B_ACCESSIBLE_IS_WINDOW; }
    // A window's frame is already in screen coordinates, so unlike a view's it needs no
    // conversion.
    BRect Frame() override { return fWindow != nullptr ? fWindow->Frame() : BRect(); }
    int32 CountChildren() override { return fWindow != nullptr ? fWindow->CountChildren() : 0; }

    BAccessible* ChildAt(int32 index) override
    {
        BView* view = fWindow != nullptr ? fWindow->ChildAt(index) : nullptr;
        return view != nullptr ? Adopt(view->Accessible()) : nullptr;
    }

    BAccessible* Parent() override { return ApplicationElement(); }
    // Defined further down, because it needs TheApplication() and the complete ApplicationElement
    // class.
    int32 IndexInParent() override;

protected:
    void ForgetOwner() override { fWindow = nullptr; }

private:
    BWindow* fWindow;
};

// The root: the program's windows on the screen, in the order they were made.
class ApplicationElement final : public BAccessible {
public:
    accessible_role Role() override { return B_ACCESSIBLE_APPLICATION; }
    const char* Name() override { return Keep(program_invocation_short_name); }
    uint32 States() override { return B_ACCESSIBLE_ENABLED | B_ACCESSIBLE_VISIBLE | B_ACCESSIBLE_SHOWING; }

    // Counting makes a full new listing. It takes the lock of each window in turn, and it drops
    // the references of the previous listing, so an element from an earlier ChildAt may be gone
    // afterwards unless the caller took its own reference.
    int32 CountChildren() override { return static_cast<int32>(List().size()); }

    // Valid until the next listing: the listing keeps a reference to each.
    BAccessible* ChildAt(int32 index) override
    {
        // This is a fresh listing, not the one CountChildren counted. If a window was hidden in
        // between, the last index may now be out of range and gives null.
        const std::vector<BAccessible*>& windows = List();
        return index >= 0 && index < static_cast<int32>(windows.size()) ? windows[index] : nullptr;
    }

    BAccessible* Parent() override { return nullptr; }

    // From the last listing, which needs no window's lock.
    int32 IndexOf(int32 token)
    {
        // Takes only the list's own mutex, so a window can ask for its index while it holds its
        // own lock without waiting for any other window. A window absent from the last listing,
        // being hidden or made since, gets -1.
        std::lock_guard<std::mutex> guard(fListLock);
        for (size_t i = 0; i < fTokens.size(); i++) {
            if (fTokens[i] == token)
                return static_cast<int32>(i);
        }
        return -1;
    }

    // The root is never deleted: the adapter may hold it to the process's end.
    void ReleaseReference() override {}

private:
    // The shown windows' elements. A window that keeps its lock past the wait is left out
    // this time.
    const std::vector<BAccessible*>& List()
    {
        // The new lists are built in locals and put in place at the end, so the previous listing
        // stays whole while the windows are being locked.
        std::vector<BAccessible*> elements;
        std::vector<int32> tokens;
        for (int32 token : app::WindowTokens()) {
            // The wait is 100000 microseconds, a tenth of a second, for each window, so three busy
            // windows can hold a listing up for about 0.3 seconds.
            BLooper* looper = app::LockLooperByToken(token, kWindowListingWait);
            if (looper == nullptr)
                continue;
            // A token leads to a looper, and the cast leaves out whatever is not a window.
            BWindow* window = dynamic_cast<BWindow*>(looper);
            if (window != nullptr && !window->IsHidden()) {
                BAccessible* element = ElementOf(window);
                // The reference is taken while the window is still locked, so the list has its own
                // hold on the element before WindowGone can drop the window's.
                element->AcquireReference();
                elements.push_back(element);
                tokens.push_back(token);
            }
            // Runs for each looper that was locked, also for those not listed. A new early exit
            // from the loop body must unlock as well.
            looper->Unlock();
        }
        // The old references are dropped after the new ones are taken, so an element in both
        // listings does not lose its last reference on the way. One held by its window and the
        // list goes from 2 to 3 and back to 2.
        for (BAccessible* element : fListed)
            element->ReleaseReference();
        fListed = elements;
        // The mutex covers the replacement of the tokens alone. It is not held while windows are
        // being locked, since a thread that owns a window's lock may be waiting in IndexOf.
        std::lock_guard<std::mutex> guard(fListLock);
        fTokens = tokens;
        return fListed;
    }

    std::vector<BAccessible*> fListed;   // with a reference each; under Lock()
    // Guards fTokens, which IndexOf reads without the lock that covers fListed.
    std::mutex fListLock;
    // Runs parallel to fListed: the token at place i belongs to the element at place i, so the
    // index found here is the one ChildAt uses.
    std::vector<int32> fTokens;
};

ApplicationElement& TheApplication()
{
    // Made on first use and held by pointer, so no destructor runs for it at exit.
    static ApplicationElement* application = new ApplicationElement;
    return *application;
}

int32 WindowElement::IndexInParent()
{
    return fWindow != nullptr ? TheApplication().IndexOf(app::HandlerToken(fWindow)) : -1;
}

} // namespace

BAccessible* ApplicationElement()
{
    return &TheApplication();
}

BAccessible* MakeViewElement(BView* view)
{
    // The most derived kinds first.
    BAccessible* element = nullptr;
    // The order matters because dynamic_cast also matches base classes. The five branches for
    // particular controls stand before the general BControl one, which would otherwise take them
    // all and give each the plain control element.
    if (auto* colors = dynamic_cast<BColorControl*>(view))
        element = new ColorControlElement(colors);
    else if (auto* field = dynamic_cast<BTextControl*>(view))
        element = new TextControlElement(field);
    else if (auto* slider = dynamic_cast<BSlider*>(view))
        element = new SliderElement(slider);
    else if (auto* box = dynamic_cast<BCheckBox*>(view))
        element = new CheckBoxElement(box);
    else if (dynamic_cast<BButton*>(view) != nullptr || dynamic_cast<BPictureButton*>(view) != nullptr)
        element = new ButtonElement(static_cast<BControl*>(view));
    else if (auto* control = dynamic_cast<BControl*>(view))
        element = new ControlElement(control);
    else if (auto* menu = dynamic_cast<BMenu*>(view))
        element = new MenuElement(menu);
    else if (auto* menuField = dynamic_cast<BMenuField*>(view))
        element = new MenuFieldElement(menuField);
    else if (auto* text = dynamic_cast<BTextView*>(view))
        element = new TextViewElement(text);
    else if (auto* label = dynamic_cast<BStringView*>(view))
        element = new LabelElement(label);
    else if (auto* scroll = dynamic_cast<BScrollView*>(view))
        element = new ScrollViewElement(scroll);
    else if (auto* bar = dynamic_cast<BScrollBar*>(view))
        element = new ScrollBarElement(bar);
    else
        element = new ViewElement(view);
    // A new element is made on each call and not stored here, unlike ElementOf, which returns the
    // same one again.
    return element;
}

BAccessible* ElementOf(BWindow* window)
{
    // A reference to the window's own slot, so the assignment below stores the element there. It
    // is made on first request, and later calls return the same one until WindowGone clears the
    // slot.
    BAccessible*& element = WindowAccess::Data(window).accessible;
    if (element == nullptr)
        element = new WindowElement(window);
    return element;
}

void WindowGone(BWindow* window)
{
    BAccessible*& element = WindowAccess::Data(window).accessible;
    if (element == nullptr)
        return;
    // The order counts: the element is told first, so that others who hold it stop reaching for
    // the window. Then the window's reference is dropped, which may delete the element, so only
    // the slot is touched after that.
    element->OwnerGone();
    element->ReleaseReference();
    // With the slot cleared, a second call finds nothing to do and returns early.
    element = nullptr;
}

BAccessible* ElementOf(BMenuItem* item)
{
    // Works like the window's version, with the slot kept with the menu item, so the item has the
    // same element from whichever side it is reached: its menu, its parent item or a menu field.
    BAccessible*& element = MenuAccess::Element(item);
    if (element == nullptr)
        element = new MenuItemElement(item);
    return element;
}

} // namespace kit::interface
