// BAccessible: what assistive technology (a screen reader, a test driving the program) learns of
// a view, a window or a part of one: its role, name, states, value, text, children and actions.
// Every kit view has one (BView::Accessible()); a view with parts of its own, such as a list's
// rows, serves them as children made only when asked for. An adapter of the kit speaks for the
// whole tree to the desktop's accessibility service, from a thread of its own.
//
// Threads: the calls below are made with Lock() held, which takes the lock of the window the
// element belongs to (with a deadline) and so keeps the element from changing meanwhile. Texts
// returned belong to the element and stay valid until its next call or Unlock(). An element
// outlives what it describes as long as someone holds a reference: it then answers as defunct
// (B_ACCESSIBLE_DEFUNCT, nothing else). Calls that change something (SetValue, the text's
// edits, DoAction) do what the user would, and may post messages; they never wait.
#pragma once

#include <atomic>
#include <mutex>

#include <Rect.h>
#include <SupportDefs.h>

class BLooper;

namespace kit::interface {
class AccessibleAccess;
}

enum accessible_role {
    B_ACCESSIBLE_UNKNOWN = 0,
    B_ACCESSIBLE_APPLICATION,
    B_ACCESSIBLE_FRAME,
    B_ACCESSIBLE_DIALOG,
    B_ACCESSIBLE_ALERT,
    B_ACCESSIBLE_PANEL,
    B_ACCESSIBLE_MENU_BAR,
    B_ACCESSIBLE_MENU,
    B_ACCESSIBLE_MENU_ITEM,
    B_ACCESSIBLE_CHECK_MENU_ITEM,
    B_ACCESSIBLE_SEPARATOR,
    B_ACCESSIBLE_PUSH_BUTTON,
    B_ACCESSIBLE_TOGGLE_BUTTON,
    B_ACCESSIBLE_CHECK_BOX,
    B_ACCESSIBLE_TEXT_FIELD,   // one line of editable text
    B_ACCESSIBLE_TEXT,         // lines of text, editable or not
    B_ACCESSIBLE_LABEL,
    B_ACCESSIBLE_SLIDER,
    B_ACCESSIBLE_COMBO_BOX,    // a menu field: a choice shown in a box that pops a menu up
    B_ACCESSIBLE_COLOR_CHOOSER,
    B_ACCESSIBLE_SCROLL_PANE,
    B_ACCESSIBLE_SCROLL_BAR,
    B_ACCESSIBLE_LIST,
    B_ACCESSIBLE_LIST_ITEM,
};

// States, as a mask.
enum : uint32 {
    B_ACCESSIBLE_ENABLED = 1u << 0,
    B_ACCESSIBLE_FOCUSABLE = 1u << 1,
    B_ACCESSIBLE_FOCUSED = 1u << 2,
    B_ACCESSIBLE_CHECKABLE = 1u << 3,
    B_ACCESSIBLE_CHECKED = 1u << 4,
    B_ACCESSIBLE_SELECTABLE = 1u << 5,
    B_ACCESSIBLE_SELECTED = 1u << 6,
    B_ACCESSIBLE_EDITABLE = 1u << 7,
    B_ACCESSIBLE_SINGLE_LINE = 1u << 8,
    B_ACCESSIBLE_MULTI_LINE = 1u << 9,
    B_ACCESSIBLE_VISIBLE = 1u << 10,     // not hidden
    B_ACCESSIBLE_SHOWING = 1u << 11,     // not hidden, and on the screen
    B_ACCESSIBLE_ACTIVE = 1u << 12,      // the active window
    B_ACCESSIBLE_MODAL = 1u << 13,
    B_ACCESSIBLE_HAS_POPUP = 1u << 14,
    B_ACCESSIBLE_HORIZONTAL = 1u << 15,
    B_ACCESSIBLE_RESIZABLE = 1u << 16,
    B_ACCESSIBLE_DEFAULT = 1u << 17,     // the button Enter presses
    B_ACCESSIBLE_MANAGES_DESCENDANTS = 1u << 18,   // too many children to walk: ask for each
    B_ACCESSIBLE_DEFUNCT = 1u << 31,     // what it described is gone
};

// What an element offers beyond the common part, as a mask; fixed for its life.
enum : uint32 {
    B_ACCESSIBLE_HAS_ACTIONS = 1u << 0,
    B_ACCESSIBLE_HAS_TEXT = 1u << 1,
    B_ACCESSIBLE_HAS_EDITABLE_TEXT = 1u << 2,
    B_ACCESSIBLE_HAS_VALUE = 1u << 3,
    B_ACCESSIBLE_IS_WINDOW = 1u << 4,   // a window: its showing, activation and going are told
};

// What an element tells its adapter of on its own.
enum accessible_event {
    B_ACCESSIBLE_FOCUS_CHANGED,    // it gained the focus
    B_ACCESSIBLE_VALUE_CHANGED,    // GetValue answers something else
    B_ACCESSIBLE_STATE_CHANGED,    // States() answers something else (checked, selected, a window shown ...)
    B_ACCESSIBLE_TEXT_CHANGED,     // Text() answers something else
    B_ACCESSIBLE_NAME_CHANGED,
    B_ACCESSIBLE_CHILDREN_CHANGED,
    B_ACCESSIBLE_GONE,             // it is defunct from now on
};

class BAccessible {
public:
    // A part of parent's (a row, an item): it shares parent's window.
    explicit BAccessible(BAccessible* parent = NULL);

    // Any thread. References keep the element; the last release deletes it.
    virtual void AcquireReference();
    virtual void ReleaseReference();

    // Any thread. B_OK, B_TIMED_OUT, or B_BAD_VALUE when the window is gone (then nothing
    // is held). Nests on one thread; each B_OK needs one Unlock().
    virtual status_t Lock(bigtime_t timeout);
    virtual void Unlock();

    // --- the common part (locked) ---
    virtual accessible_role Role() = 0;
    virtual const char* Name();          // "" when it has none
    virtual const char* Description();
    virtual uint32 States();
    virtual uint32 Features();           // B_ACCESSIBLE_HAS_...; any thread, fixed
    virtual BRect Frame();               // screen coordinates; invalid when not on the screen
    virtual int32 CountChildren();
    virtual BAccessible* ChildAt(int32 index);   // borrowed; NULL past the end
    virtual BAccessible* Parent();               // borrowed; NULL for the application
    virtual int32 IndexInParent();               // -1 when it is no child

    // --- a value (locked): false when there is none ---
    virtual bool GetValue(double* current, double* minimum, double* maximum, double* step);
    virtual bool SetValue(double value);

    // --- text (locked): offsets are bytes of the UTF-8 text ---
    virtual const char* Text();
    virtual int32 CaretOffset();                 // -1 when there is no caret
    virtual void GetSelection(int32* start, int32* end);   // start == end: none
    virtual bool Select(int32 start, int32 end);
    virtual bool SetText(const char* text);      // editable text only
    virtual bool InsertText(const char* text, int32 offset);
    virtual bool DeleteText(int32 start, int32 end);

    // --- actions (locked) ---
    virtual int32 CountActions();
    virtual const char* ActionName(int32 index);   // "click", "toggle", "Info" ...
    virtual const char* ActionKeys(int32 index);   // its shortcut ("<Control>q"), "" for none
    virtual bool DoAction(int32 index);

    // The owner calls this as it goes, with its window locked when it is in one: from then
    // on the element is defunct.
    void OwnerGone();
    bool IsDefunct() const { return fDefunct.load(std::memory_order_acquire); }

protected:
    virtual ~BAccessible();
    // The owner went: let go of what it held (the parts made for it).
    virtual void ForgetOwner();
    // A child that is an element of its own (a child view's) belongs to this one's window.
    BAccessible* Adopt(BAccessible* child);
    // An announcement to the adapter, if one is running; the caller holds the window lock.
    void Announce(accessible_event event);
    // A scratch text that Name() and the rest may return.
    const char* Keep(const char* text);

private:
    friend class kit::interface::AccessibleAccess;
    BAccessible(const BAccessible&) = delete;
    BAccessible& operator=(const BAccessible&) = delete;

    std::atomic<int32> fReferences;
    std::recursive_mutex fOwnerLock;   // held from Lock() to Unlock(), and while the owner goes
    std::atomic<bool> fDefunct;
    int32 fGuard;                      // the window's looper token
    BLooper* fLockedLooper = NULL;     // what Lock() took, while held
    BAccessible* fParent;              // a reference while set
    struct Scratch;
    Scratch* fScratch;
};

// The adapter's side: the kit hands its start function the tree's root (the application) and
// tells it of announcements. Implemented by an adapter module.
class BAccessibilityAdapter {
public:
    // Any thread, with the element's window locked: the adapter takes a reference if it keeps it.
    virtual void Announce(BAccessible* element, accessible_event event) = 0;
    // The adapter's thread: serves the desktop until Stop(); false when the desktop has no
    // accessibility service (it returns at once, having said nothing).
    virtual bool Run() = 0;
    // Any thread: Run() returns soon after.
    virtual void Stop() = 0;

protected:
    virtual ~BAccessibilityAdapter() = default;
};

// An adapter module's entry, found by this name: it makes its adapter for the root (which it
// takes a reference to), or returns NULL.
extern "C" {
typedef BAccessibilityAdapter* (*accessibility_adapter_entry)(BAccessible* root);
}
#define B_ACCESSIBILITY_ADAPTER_ENTRY "make_accessibility_adapter"
