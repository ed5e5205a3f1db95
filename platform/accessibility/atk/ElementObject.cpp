// AtkObjects for the kit's elements: one GType per set of interfaces an element offers
// (actions, text, editable text, value), all sharing the common part (AtkObject and
// AtkComponent). Every call reads the element under its lock, with a deadline.

#include "ElementObject.h"

#include <string.h>

#include <string>

namespace glyphwise_atk {
namespace {

// Keys are plain element pointers compared by address. An entry cannot outlive its key: the table
// holds a reference to the object, and the object holds one to the element until Finalize.
GHashTable* sObjects = nullptr;   // BAccessible* -> ElementObject*, each with a reference
// Set by InstallUtil without a reference of its own; the adapter that passes it in acquired one in
// its constructor.
BAccessible* sRoot = nullptr;

ElementObject* Self(gpointer object)
{
    // The cast is unchecked, so only instances of BaseType and the types derived from it may come
    // here. It holds for the interface pointers too, since a GObject interface pointer is the
    // instance itself.
    return reinterpret_cast<ElementObject*>(object);
}

// The element locked for one read; false when the window did not answer in time or the
// element is defunct (then the read answers "unknown").
class Locked {
public:
    explicit Locked(gpointer object) : fElement(Self(object)->element)
    {
        // A lock that is not won within kLockWait leaves fHeld false, so the destructor gives back
        // only what was really taken. The element is null once Finalize has let it go.
        fHeld = fElement != nullptr && fElement->Lock(kLockWait) == B_OK;
    }
    ~Locked()
    {
        if (fHeld)
            fElement->Unlock();
    }
    // A defunct element whose lock was won reads as false here and is still unlocked at the end,
    // because the destructor looks at fHeld alone.
    explicit operator bool() const { return fHeld && !fElement->IsDefunct(); }
    // No check is made here: test the object as a bool before reaching through it.
    BAccessible* operator->() const { return fElement; }
    BAccessible* Element() const { return fElement; }

private:
    BAccessible* fElement;
    bool fHeld;
};

// Character offsets (ATK's) and byte offsets (the kit's) of a UTF-8 text.
glong CharactersBefore(const char* text, int32 bytes)
{
    // An offset past the end is cut to the length, and a negative one gives -1. In "é!", which has
    // 3 bytes, byte 2 is character 1, and byte 9 is cut to 3 and gives character 2.
    const glong length = static_cast<glong>(strlen(text));
    if (bytes < 0)
        return -1;
    return g_utf8_pointer_to_offset(text, text + (bytes > length ? length : bytes));
}

// The way back from CharactersBefore, except that a negative count means the end of the text, as
// does one that is too large. In "é!", 1 character gives 2 bytes and -1 gives 3. The clamp matters
// because g_utf8_offset_to_pointer does not stop at the terminator.
int32 BytesBefore(const char* text, gint characters)
{
    const glong count = g_utf8_strlen(text, -1);
    if (characters < 0 || characters > count)
        characters = static_cast<gint>(count);
    return static_cast<int32>(g_utf8_offset_to_pointer(text, characters) - text);
}

// ATK's string getters return text the caller does not free, and the kit's own string may change
// once the lock is released, so a copy is kept in the object. There is one slot per object: the
// next name, description or action string asked of it frees the last. Never pass the slot's own
// text, which is freed before the copy is made.
const gchar* KeepText(gpointer object, const char* text)
{
    ElementObject* self = Self(object);
    g_free(self->scratch);
    self->scratch = g_strdup(text != nullptr ? text : "");
    return self->scratch;
}

// There is no default label, so a compiler that checks enum switches can point out a role added
// later. Until it is mapped, such a role falls out of the switch and becomes ATK_ROLE_UNKNOWN.
AtkRole RoleOf(accessible_role role)
{
    switch (role) {
        case B_ACCESSIBLE_APPLICATION: return ATK_ROLE_APPLICATION;
        case B_ACCESSIBLE_FRAME: return ATK_ROLE_FRAME;
        case B_ACCESSIBLE_DIALOG: return ATK_ROLE_DIALOG;
        case B_ACCESSIBLE_ALERT: return ATK_ROLE_ALERT;
        case B_ACCESSIBLE_PANEL: return ATK_ROLE_PANEL;
        case B_ACCESSIBLE_MENU_BAR: return ATK_ROLE_MENU_BAR;
        case B_ACCESSIBLE_MENU: return ATK_ROLE_MENU;
        case B_ACCESSIBLE_MENU_ITEM: return ATK_ROLE_MENU_ITEM;
        case B_ACCESSIBLE_CHECK_MENU_ITEM: return ATK_ROLE_CHECK_MENU_ITEM;
        case B_ACCESSIBLE_SEPARATOR: return ATK_ROLE_SEPARATOR;
        case B_ACCESSIBLE_PUSH_BUTTON: return ATK_ROLE_PUSH_BUTTON;
        case B_ACCESSIBLE_TOGGLE_BUTTON: return ATK_ROLE_TOGGLE_BUTTON;
        case B_ACCESSIBLE_CHECK_BOX: return ATK_ROLE_CHECK_BOX;
        case B_ACCESSIBLE_TEXT_FIELD: return ATK_ROLE_ENTRY;
        case B_ACCESSIBLE_TEXT: return ATK_ROLE_TEXT;
        case B_ACCESSIBLE_LABEL: return ATK_ROLE_LABEL;
        case B_ACCESSIBLE_SLIDER: return ATK_ROLE_SLIDER;
        case B_ACCESSIBLE_COMBO_BOX: return ATK_ROLE_COMBO_BOX;
        case B_ACCESSIBLE_COLOR_CHOOSER: return ATK_ROLE_COLOR_CHOOSER;
        case B_ACCESSIBLE_SCROLL_PANE: return ATK_ROLE_SCROLL_PANE;
        case B_ACCESSIBLE_SCROLL_BAR: return ATK_ROLE_SCROLL_BAR;
        case B_ACCESSIBLE_LIST: return ATK_ROLE_LIST;
        case B_ACCESSIBLE_LIST_ITEM: return ATK_ROLE_LIST_ITEM;
        case B_ACCESSIBLE_UNKNOWN: break;
    }
    return ATK_ROLE_UNKNOWN;
}

struct StateName {
    uint32 kit;
    AtkStateType atk;
};

// RefStateSet and AnnounceStates both walk this table, so what a client reads and what it is told
// stay in step. A kit bit may stand in more than one row: B_ACCESSIBLE_ENABLED sets both ENABLED
// and SENSITIVE, and one change of it sends two notifications.
constexpr StateName kStates[] = {
    {B_ACCESSIBLE_ENABLED, ATK_STATE_ENABLED},
    {B_ACCESSIBLE_ENABLED, ATK_STATE_SENSITIVE},
    {B_ACCESSIBLE_FOCUSABLE, ATK_STATE_FOCUSABLE},
    {B_ACCESSIBLE_FOCUSED, ATK_STATE_FOCUSED},
    {B_ACCESSIBLE_CHECKABLE, ATK_STATE_CHECKABLE},
    {B_ACCESSIBLE_CHECKED, ATK_STATE_CHECKED},
    {B_ACCESSIBLE_SELECTABLE, ATK_STATE_SELECTABLE},
    {B_ACCESSIBLE_SELECTED, ATK_STATE_SELECTED},
    {B_ACCESSIBLE_EDITABLE, ATK_STATE_EDITABLE},
    {B_ACCESSIBLE_SINGLE_LINE, ATK_STATE_SINGLE_LINE},
    {B_ACCESSIBLE_MULTI_LINE, ATK_STATE_MULTI_LINE},
    {B_ACCESSIBLE_VISIBLE, ATK_STATE_VISIBLE},
    {B_ACCESSIBLE_SHOWING, ATK_STATE_SHOWING},
    {B_ACCESSIBLE_ACTIVE, ATK_STATE_ACTIVE},
    {B_ACCESSIBLE_MODAL, ATK_STATE_MODAL},
    {B_ACCESSIBLE_HAS_POPUP, ATK_STATE_HAS_POPUP},
    {B_ACCESSIBLE_HORIZONTAL, ATK_STATE_HORIZONTAL},
    {B_ACCESSIBLE_RESIZABLE, ATK_STATE_RESIZABLE},
    {B_ACCESSIBLE_DEFAULT, ATK_STATE_DEFAULT},
    {B_ACCESSIBLE_MANAGES_DESCENDANTS, ATK_STATE_MANAGES_DESCENDANTS},
    {B_ACCESSIBLE_DEFUNCT, ATK_STATE_DEFUNCT},
};

// Takes and releases the lock itself. An element that cannot be read gives the defunct bit alone,
// with every other state off.
uint32 ReadStates(gpointer object)
{
    Locked element(object);
    if (!element)
        return B_ACCESSIBLE_DEFUNCT;
    return element->States();
}

// --- AtkObject -----------------------------------------------------------------------------

gpointer sParentClass = nullptr;

// The name is copied while the lock is still held; element is destroyed only after KeepText has
// returned.
const gchar* GetName(AtkObject* object)
{
    Locked element(object);
    return KeepText(object, element ? element->Name() : "");
}

const gchar* GetDescription(AtkObject* object)
{
    Locked element(object);
    return KeepText(object, element ? element->Description() : "");
}

AtkRole GetRole(AtkObject* object)
{
    Locked element(object);
    return element ? RoleOf(element->Role()) : ATK_ROLE_UNKNOWN;
}

gint GetChildCount(AtkObject* object)
{
    Locked element(object);
    return element ? element->CountChildren() : 0;
}

// ATK expects the caller to own the child it gets, while ObjectFor only lends the table's object,
// hence the extra reference. For a child not seen before, ObjectFor takes the child's lock while
// this element's lock is still held.
AtkObject* RefChild(AtkObject* object, gint index)
{
    Locked element(object);
    BAccessible* child = element ? element->ChildAt(index) : nullptr;
    AtkObject* result = child != nullptr ? ObjectFor(child) : nullptr;
    return result != nullptr ? ATK_OBJECT(g_object_ref(result)) : nullptr;
}

// Unlike RefChild, this hands out a borrowed pointer, as get_parent requires; a reference added
// here would leak.
AtkObject* GetParent(AtkObject* object)
{
    Locked element(object);
    BAccessible* parent = element ? element->Parent() : nullptr;
    return parent != nullptr ? ObjectFor(parent) : nullptr;
}

gint GetIndexInParent(AtkObject* object)
{
    Locked element(object);
    return element ? element->IndexInParent() : -1;
}

AtkStateSet* RefStateSet(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    // Read once, so that the whole set describes one moment; the lock is already free while the
    // set is filled.
    const uint32 states = ReadStates(object);
    for (const StateName& state : kStates) {
        if ((states & state.kit) != 0)
            atk_state_set_add_state(set, state.atk);
    }
    return set;
}

// Runs when the last reference goes, which may be long after Forget if a client still holds the
// object. The parent's finalize must come last, because it frees the instance the fields live in.
void Finalize(GObject* object)
{
    ElementObject* self = Self(object);
    if (self->element != nullptr)
        self->element->ReleaseReference();
    self->element = nullptr;
    g_free(self->scratch);
    G_OBJECT_CLASS(sParentClass)->finalize(object);
}

void ClassInit(gpointer klass, gpointer)
{
    // This runs for BaseType only, so the parent is AtkObject's class. If a derived type ran it as
    // well, sParentClass would become BaseType's class and Finalize would call itself without end.
    sParentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = &Finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = &GetName;
    atk->get_description = &GetDescription;
    atk->get_role = &GetRole;
    atk->get_n_children = &GetChildCount;
    atk->ref_child = &RefChild;
    atk->get_parent = &GetParent;
    atk->get_index_in_parent = &GetIndexInParent;
    atk->ref_state_set = &RefStateSet;
}

// --- AtkComponent --------------------------------------------------------------------------

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType)
{
    Locked element(component);
    // A default BRect is invalid, so an element that cannot be read and one with an empty frame
    // both answer -1 four times. The right and bottom edges of a BRect belong to it: left 10 and
    // right 19 give a Width() of 9 but 10 pixels, hence the + 1 below.
    const BRect frame = element ? element->Frame() : BRect();
    if (!frame.IsValid()) {
        *x = *y = *width = *height = -1;
        return;
    }
    *x = static_cast<gint>(frame.left);
    *y = static_cast<gint>(frame.top);
    *width = static_cast<gint>(frame.Width()) + 1;
    *height = static_cast<gint>(frame.Height()) + 1;
}

void ComponentInit(gpointer iface, gpointer)
{
    static_cast<AtkComponentIface*>(iface)->get_extents = &GetExtents;
}

// --- AtkAction -----------------------------------------------------------------------------

gint CountActions(AtkAction* action)
{
    Locked element(action);
    return element ? element->CountActions() : 0;
}

gboolean DoAction(AtkAction* action, gint index)
{
    Locked element(action);
    // The action is started with the window's lock held; FALSE covers both a refused action and an
    // element that could not be read.
    return element && element->DoAction(index);
}

const gchar* ActionName(AtkAction* action, gint index)
{
    Locked element(action);
    return KeepText(action, element ? element->ActionName(index) : "");
}

const gchar* ActionKeys(AtkAction* action, gint index)
{
    Locked element(action);
    // Mnemonic, sequence and shortcut: the kit's menus have shortcuts only.
    std::string keys = ";;";
    // A shortcut "K" gives ";;K". With no shortcut only the separators are left, and the return
    // below turns them into an empty string.
    if (element)
        keys += element->ActionKeys(index);
    return KeepText(action, keys == ";;" ? "" : keys.c_str());
}

void ActionInit(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = &CountActions;
    action->do_action = &DoAction;
    action->get_name = &ActionName;
    action->get_keybinding = &ActionKeys;
}

// --- AtkText -------------------------------------------------------------------------------

gchar* GetText(AtkText* text, gint start, gint end)
{
    Locked element(text);
    if (!element)
        return g_strdup("");
    const char* all = element->Text();
    // ATK counts in characters, and an end of -1 means the end of the text. For "naïve" (5
    // characters, 6 bytes), start 2 and end -1 become 2 and 5, then bytes 2 and 6, and the 4 bytes
    // of "ïve" are copied.
    const glong count = g_utf8_strlen(all, -1);
    if (end < 0 || end > count)
        end = static_cast<gint>(count);
    if (start < 0)
        start = 0;
    // Also catches a start past the end of the text, so both pointer walks below stay inside it.
    if (start >= end)
        return g_strdup("");
    const char* from = g_utf8_offset_to_pointer(all, start);
    const char* to = g_utf8_offset_to_pointer(all, end);
    return g_strndup(from, to - from);
}

gint CharacterCount(AtkText* text)
{
    Locked element(text);
    return element ? static_cast<gint>(g_utf8_strlen(element->Text(), -1)) : 0;
}

gunichar CharacterAt(AtkText* text, gint offset)
{
    Locked element(text);
    if (!element)
        return 0;
    const char* all = element->Text();
    // An offset equal to the count is refused too: there is only the terminator there.
    if (offset < 0 || offset >= g_utf8_strlen(all, -1))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(all, offset));
}

gint CaretOffset(AtkText* text)
{
    Locked element(text);
    return element ? static_cast<gint>(CharactersBefore(element->Text(), element->CaretOffset())) : -1;
}

gboolean SetCaretOffset(AtkText* text, gint offset)
{
    Locked element(text);
    if (!element)
        return FALSE;
    // An offset outside the text puts the caret at its end. Equal ends make an empty selection,
    // which is how the kit is asked to move the caret.
    const int32 at = BytesBefore(element->Text(), offset);
    return element->Select(at, at);
}

gint CountSelections(AtkText* text)
{
    Locked element(text);
    if (!element)
        return 0;
    int32 start = 0, end = 0;
    element->GetSelection(&start, &end);
    // The kit keeps a single range, so the answer is 0 or 1, and the selection calls below accept
    // index 0 only.
    return start != end ? 1 : 0;
}

// Both offsets are set to 0 before anything can fail, so they are defined even when null is
// returned. The text returned belongs to the caller.
gchar* GetSelection(AtkText* text, gint index, gint* startOffset, gint* endOffset)
{
    *startOffset = *endOffset = 0;
    Locked element(text);
    if (!element || index != 0)
        return nullptr;
    int32 start = 0, end = 0;
    element->GetSelection(&start, &end);
    if (start == end)
        return nullptr;
    const char* all = element->Text();
    *startOffset = static_cast<gint>(CharactersBefore(all, start));
    *endOffset = static_cast<gint>(CharactersBefore(all, end));
    // The kit's offsets are bytes and serve directly for the copy, while the caller gets
    // characters. With bytes 2 to 4 of "naïve" selected, the offsets are 2 and 3 and the text is
    // the 2 bytes of "ï".
    return g_strndup(all + start, end - start);
}

gboolean SetSelection(AtkText* text, gint index, gint startOffset, gint endOffset)
{
    Locked element(text);
    if (!element || index != 0)
        return FALSE;
    const char* all = element->Text();
    // Both ends are converted against the same text under one lock. By the rule of BytesBefore, 0
    // and -1 select everything.
    return element->Select(BytesBefore(all, startOffset), BytesBefore(all, endOffset));
}

// With one range per element, adding a selection replaces the one that was there.
gboolean AddSelection(AtkText* text, gint startOffset, gint endOffset)
{
    return SetSelection(text, 0, startOffset, endOffset);
}

gboolean RemoveSelection(AtkText* text, gint index)
{
    Locked element(text);
    if (!element || index != 0)
        return FALSE;
    // Collapsing the range onto the caret drops the selection and leaves the caret where it was.
    const int32 caret = element->CaretOffset();
    return element->Select(caret, caret);
}

void TextInit(gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = &GetText;
    text->get_character_count = &CharacterCount;
    text->get_character_at_offset = &CharacterAt;
    text->get_caret_offset = &CaretOffset;
    text->set_caret_offset = &SetCaretOffset;
    text->get_n_selections = &CountSelections;
    text->get_selection = &GetSelection;
    text->set_selection = &SetSelection;
    text->add_selection = &AddSelection;
    text->remove_selection = &RemoveSelection;
}

// --- AtkEditableText -----------------------------------------------------------------------

void SetTextContents(AtkEditableText* text, const gchar* contents)
{
    Locked element(text);
    // Text that is not valid UTF-8 is dropped without an answer, since this call has no result to
    // report it with.
    if (element && contents != nullptr && g_utf8_validate(contents, -1, nullptr))
        element->SetText(contents);
}

void InsertText(AtkEditableText* text, const gchar* string, gint length, gint* position)
{
    Locked element(text);
    if (!element || string == nullptr || position == nullptr)
        return;
    // The length is in bytes, and a negative one means the string ends at its terminator. strnlen
    // stops at an earlier terminator, so a length that is too large does not read past it.
    const std::string piece = length < 0 ? std::string(string) : std::string(string, strnlen(string, length));
    // The cut piece is checked, not the whole string: a length that splits a character is refused
    // here.
    if (!g_utf8_validate(piece.c_str(), -1, nullptr))
        return;
    // The position is in characters both ways and moves only if the kit took the text. Inserting
    // "é!" at 1 adds 3 bytes but leaves the position at 3, two characters on.
    if (element->InsertText(piece.c_str(), BytesBefore(element->Text(), *position)))
        *position += static_cast<gint>(g_utf8_strlen(piece.c_str(), -1));
}

void DeleteText(AtkEditableText* text, gint start, gint end)
{
    Locked element(text);
    if (!element)
        return;
    const char* all = element->Text();
    // Both offsets are worked out before the text changes. A negative end deletes through to the
    // end of the text.
    element->DeleteText(BytesBefore(all, start), BytesBefore(all, end));
}

void EditableTextInit(gpointer iface, gpointer)
{
    auto* editable = static_cast<AtkEditableTextIface*>(iface);
    editable->set_text_contents = &SetTextContents;
    editable->insert_text = &InsertText;
    editable->delete_text = &DeleteText;
}

// --- AtkValue ------------------------------------------------------------------------------

struct Reading {
    // Tells a real reading of 0 from no reading at all, since the numbers stay 0 in both cases.
    bool known = false;
    double current = 0, minimum = 0, maximum = 0, step = 0;
};

// All four numbers come from one locked read. The getters below each make a read of their own, so
// values from separate calls may belong to different moments.
Reading ReadValue(gpointer object)
{
    Reading reading;
    Locked element(object);
    if (element)
        reading.known = element->GetValue(&reading.current, &reading.minimum, &reading.maximum, &reading.step);
    return reading;
}

void PutDouble(GValue* value, double number)
{
    // g_value_init needs a GValue that holds no type yet, so the caller must hand in a cleared
    // one.
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, number);
}

void GetCurrent(AtkValue* value, GValue* out) { PutDouble(out, ReadValue(value).current); }
void GetMinimum(AtkValue* value, GValue* out) { PutDouble(out, ReadValue(value).minimum); }
void GetMaximum(AtkValue* value, GValue* out) { PutDouble(out, ReadValue(value).maximum); }
void GetIncrement(AtkValue* value, GValue* out) { PutDouble(out, ReadValue(value).step); }

gboolean SetCurrent(AtkValue* value, const GValue* in)
{
    // Integers are accepted and widened to double; any other type is refused before the lock is
    // tried.
    if (!G_VALUE_HOLDS(in, G_TYPE_DOUBLE) && !G_VALUE_HOLDS(in, G_TYPE_INT))
        return FALSE;
    const double number = G_VALUE_HOLDS(in, G_TYPE_DOUBLE) ? g_value_get_double(in) : g_value_get_int(in);
    Locked element(value);
    return element && element->SetValue(number);
}

void GetValueAndText(AtkValue* value, gdouble* current, gchar** text)
{
    *current = ReadValue(value).current;
    if (text != nullptr)
        *text = nullptr;
}

AtkRange* GetRange(AtkValue* value)
{
    const Reading reading = ReadValue(value);
    // Only here and not in the plain getters can a client see that there is no value: it gets null
    // instead of a range from 0 to 0. The caller owns the range.
    return reading.known ? atk_range_new(reading.minimum, reading.maximum, nullptr) : nullptr;
}

gdouble GetStep(AtkValue* value)
{
    return ReadValue(value).step;
}

void SetNumber(AtkValue* value, gdouble number)
{
    Locked element(value);
    if (element)
        element->SetValue(number);
}

// ATK has two sets of value calls, the older with GValue and the newer with doubles. Both are
// filled from the same reads, so a client gets the same numbers either way. The older slots are
// marked deprecated, hence the guards.
void ValueInit(gpointer iface, gpointer)
{
    auto* value = static_cast<AtkValueIface*>(iface);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    value->get_current_value = &GetCurrent;
    value->get_maximum_value = &GetMaximum;
    value->get_minimum_value = &GetMinimum;
    value->get_minimum_increment = &GetIncrement;
    value->set_current_value = &SetCurrent;
    G_GNUC_END_IGNORE_DEPRECATIONS
    value->get_value_and_text = &GetValueAndText;
    value->get_range = &GetRange;
    value->get_increment = &GetStep;
    value->set_value = &SetNumber;
}

// --- the types -----------------------------------------------------------------------------

constexpr uint32 kFeatureMask = B_ACCESSIBLE_HAS_ACTIONS | B_ACCESSIBLE_HAS_TEXT
    | B_ACCESSIBLE_HAS_EDITABLE_TEXT | B_ACCESSIBLE_HAS_VALUE | B_ACCESSIBLE_IS_WINDOW;

GType BaseType()
{
    // Registered once per process under a fixed name. The plain static needs no lock because all
    // of this runs on the adapter's thread.
    static GType type = 0;
    if (type == 0) {
        // The instance size is that of ElementObject, so g_object_new makes room for the element,
        // the scratch text and the announced values behind the AtkObject part.
        const GTypeInfo info = {sizeof(AtkObjectClass), nullptr, nullptr, &ClassInit, nullptr, nullptr,
            sizeof(ElementObject), 0, nullptr, nullptr};
        type = g_type_register_static(ATK_TYPE_OBJECT, "GlyphwiseAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo component = {&ComponentInit, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    }
    return type;
}

// Elements with the same features share one type, made when first needed. The masked bits serve as
// both index and name: a value of 3 would be kept in types[3] as "GlyphwiseAccessible3".
GType TypeFor(uint32 features)
{
    // The mask must come before the lookup: the array ends at kFeatureMask, and any other feature
    // bit could index past it.
    features &= kFeatureMask;
    static GType types[kFeatureMask + 1] = {};
    if (features == 0)
        return BaseType();
    if (types[features] == 0) {
        // No class initialiser: a derived class starts as a copy of its parent's, so the functions
        // set by ClassInit are inherited.
        const GTypeInfo info = {sizeof(AtkObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
            sizeof(ElementObject), 0, nullptr, nullptr};
        // Room to spare: 19 letters, at most 10 digits of a 32-bit number and the terminator make
        // 30.
        char name[48];
        g_snprintf(name, sizeof(name), "GlyphwiseAccessible%u", features);
        GType type = g_type_register_static(BaseType(), name, &info, GTypeFlags(0));
        struct Facet {
            uint32 feature;
            GType (*interface)();
            GInterfaceInitFunc init;
        };
        const Facet facets[] = {
            {B_ACCESSIBLE_HAS_ACTIONS, &atk_action_get_type, &ActionInit},
            {B_ACCESSIBLE_HAS_TEXT, &atk_text_get_type, &TextInit},
            {B_ACCESSIBLE_HAS_EDITABLE_TEXT, &atk_editable_text_get_type, &EditableTextInit},
            {B_ACCESSIBLE_HAS_VALUE, &atk_value_get_type, &ValueInit},
            // AtkWindow has signals only: create, activate, deactivate, destroy.
            {B_ACCESSIBLE_IS_WINDOW, &atk_window_get_type, nullptr},
        };
        for (const Facet& facet : facets) {
            if ((features & facet.feature) != 0) {
                const GInterfaceInfo interfaceInfo = {facet.init, nullptr, nullptr};
                g_type_add_interface_static(type, facet.interface(), &interfaceInfo);
            }
        }
        // Stored only after every interface is added, so no instance is made of a half-built type.
        types[features] = type;
    }
    return types[features];
}

// A client may still hold the object, which then lives on with its reference to the element.
// Asking ObjectFor for the same element afterwards would make a new object.
void Forget(BAccessible* element)
{
    if (sObjects != nullptr)
        g_hash_table_remove(sObjects, element);   // drops the table's reference
}

AtkObject* RootObject();

// A window that came up or went: the root's children changed, and the window says so itself.
void AnnounceWindow(AtkObject* object, uint32 was, uint32 now)
{
    // Shown means showing and not defunct, so a window that goes away counts as hidden whatever
    // its other bits say.
    const bool shown = (now & B_ACCESSIBLE_SHOWING) != 0 && (now & B_ACCESSIBLE_DEFUNCT) == 0;
    const bool wasShown = (was & B_ACCESSIBLE_SHOWING) != 0 && (was & B_ACCESSIBLE_DEFUNCT) == 0;
    AtkObject* root = RootObject();
    if (shown != wasShown && root != nullptr) {
        // A new window is taken to be the root's last child: with 3 children its index is 2. One
        // that left has no place any more and is sent as -1.
        const gint index = shown ? atk_object_get_n_accessible_children(root) - 1 : -1;
        g_signal_emit_by_name(root, shown ? "children-changed::add" : "children-changed::remove", index, object);
        g_signal_emit_by_name(object, shown ? "create" : "destroy");
    }
    const bool active = (now & B_ACCESSIBLE_ACTIVE) != 0;
    if (active != ((was & B_ACCESSIBLE_ACTIVE) != 0))
        g_signal_emit_by_name(object, active ? "activate" : "deactivate");
}

// Sends only the difference from what was last announced. If focused and enabled become enabled
// and checked, the exclusive or leaves focused, sent as off, and checked, sent as on.
void AnnounceStates(AtkObject* object)
{
    ElementObject* self = Self(object);
    const uint32 was = self->announcedStates;
    const uint32 now = ReadStates(object);
    const uint32 changed = now ^ was;
    // Stored before any signal goes out, so a handler that leads back here does not announce the
    // same change again.
    self->announcedStates = now;
    for (const StateName& state : kStates) {
        if ((changed & state.kit) != 0)
            atk_object_notify_state_change(object, state.atk, (now & state.kit) != 0);
    }
    if (self->element->Features() & B_ACCESSIBLE_IS_WINDOW)
        AnnounceWindow(object, was, now);
}

// The kit does not say what part changed, so the whole text is reported as replaced. Going from 5
// characters to 7 sends a delete of 0, 5 and an insert of 0, 7; an empty side sends nothing.
// Lengths are in characters, and the old one must be remembered because the old text is gone by
// now.
void AnnounceText(AtkObject* object)
{
    ElementObject* self = Self(object);
    const gint length = CharacterCount(ATK_TEXT(object));
    if (self->announcedLength > 0)
        g_signal_emit_by_name(object, "text-changed::delete", 0, self->announcedLength);
    if (length > 0)
        g_signal_emit_by_name(object, "text-changed::insert", 0, length);
    self->announcedLength = length;
}

AtkObject* RootObject()
{
    return sRoot != nullptr ? ObjectFor(sRoot) : nullptr;
}

const gchar* ToolkitName()
{
    return "Glyphwise";
}

const gchar* ToolkitVersion()
{
    return "0.561";
}

} // namespace

// Returns the one object for an element, making it if needed. The pointer is borrowed from the
// table: a caller that keeps it or passes on ownership must add a reference.
AtkObject* ObjectFor(BAccessible* element)
{
    if (sObjects == nullptr)
        sObjects = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, g_object_unref);
    if (gpointer known = g_hash_table_lookup(sObjects, element))
        return ATK_OBJECT(known);
    // Features are fixed for an element's life: read without its lock.
    auto* self = Self(g_object_new(TypeFor(element->Features()), nullptr));
    // Held until Finalize. It must be set along with self->element before the reads below, which
    // reach the element through the object.
    element->AcquireReference();
    self->element = element;
    self->scratch = nullptr;
    AtkObject* object = ATK_OBJECT(self);
    // The present states and length count as already announced, so a client hears only of later
    // changes.
    self->announcedStates = ReadStates(object);
    self->announcedLength = (element->Features() & B_ACCESSIBLE_HAS_TEXT) != 0 ? CharacterCount(ATK_TEXT(object)) : 0;
    // The table takes over the reference that g_object_new returned, so none is added or dropped
    // here.
    g_hash_table_insert(sObjects, element, self);
    return object;
}

// Must run before the bridge starts, since that asks for the root and the toolkit's name through
// these functions.
void InstallUtil(BAccessible* root)
{
    sRoot = root;
    // This class reference is never given back: it keeps the class, and the functions set in it,
    // in place.
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = &RootObject;
    util->get_toolkit_name = &ToolkitName;
    util->get_toolkit_version = &ToolkitVersion;
    // The bridge listens to the signals of every ATK interface: they must be known first.
    g_object_unref(atk_no_op_object_new(G_OBJECT(g_object_ref_sink(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr)))));
}

void ElementChanged(BAccessible* element, accessible_event event)
{
    // A plain lookup that creates nothing: most events for an element no client has asked about
    // end at the null check below.
    AtkObject* object = sObjects != nullptr ? static_cast<AtkObject*>(g_hash_table_lookup(sObjects, element)) : nullptr;
    // Focus, and a window coming up, are news even for an element nobody asked for yet.
    const bool window = (element->Features() & B_ACCESSIBLE_IS_WINDOW) != 0;
    if (object == nullptr && (event == B_ACCESSIBLE_FOCUS_CHANGED || (window && event == B_ACCESSIBLE_STATE_CHANGED))) {
        object = ObjectFor(element);
        // ObjectFor has just recorded the present states as announced, which would hide this very
        // event. Starting from 0 makes every state that is on count as new, so a showing window is
        // also announced as created.
        Self(object)->announcedStates = 0;
    }
    if (object == nullptr)
        return;
    switch (event) {
        case B_ACCESSIBLE_FOCUS_CHANGED:
            // Forgetting the focused bit makes a focused element announce it again even if it was
            // announced before. One that is not focused now sends nothing for it.
            Self(object)->announcedStates &= ~B_ACCESSIBLE_FOCUSED;
            AnnounceStates(object);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            atk_focus_tracker_notify(object);   // the bridge's "focus:" event
            G_GNUC_END_IGNORE_DEPRECATIONS
            break;
        case B_ACCESSIBLE_STATE_CHANGED:
            AnnounceStates(object);
            break;
        case B_ACCESSIBLE_VALUE_CHANGED:
            // States are compared here as well, so a change that came with the new value, such as
            // a checked mark, is not missed.
            AnnounceStates(object);
            if (element->Features() & B_ACCESSIBLE_HAS_VALUE) {
                g_object_notify(G_OBJECT(object), "accessible-value");
                const Reading reading = ReadValue(object);
                g_signal_emit_by_name(object, "value-changed", reading.current, nullptr);
            }
            break;
        case B_ACCESSIBLE_TEXT_CHANGED:
            if (element->Features() & B_ACCESSIBLE_HAS_TEXT)
                AnnounceText(object);
            break;
        case B_ACCESSIBLE_NAME_CHANGED:
            g_object_notify(G_OBJECT(object), "accessible-name");
            break;
        case B_ACCESSIBLE_CHILDREN_CHANGED:
            // Index -1 and a null child name no child in particular.
            g_signal_emit_by_name(object, "children-changed::add", -1, nullptr);
            break;
        case B_ACCESSIBLE_GONE:
            // With defunct as the new state, a window that was showing sends its removal and
            // "destroy", and one that was active sends "deactivate" too.
            if (window)
                AnnounceWindow(object, Self(object)->announcedStates, B_ACCESSIBLE_DEFUNCT);
            atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
            // Comes last because it may free the object the signals above still use. The element
            // itself stays alive through the reference held by the queued note.
            Forget(element);
            break;
    }
}

} // namespace glyphwise_atk
