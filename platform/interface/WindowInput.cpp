// A window's input owner: each pointer, wheel and key event goes to its view; the focus and
// the pointer capture live here, and Tab moves the focus.
#include <ctype.h>
#include <math.h>
#include <string.h>

#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "interface/private/Accessibility.h"
#include "interface/private/InputOwner.h"
#include "interface/private/MenuPrivate.h"
#include "interface/private/ScrollBarPrivate.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/WindowPrivate.h"

namespace kit::interface {

namespace {

BPoint WherePoint(BMessage* message)
{
    BPoint where;
    message->FindPoint("where", &where);
    return where;
}

// Window coordinates into the view's own.
BPoint ToView(BView* view, BPoint where)
{
    // A view whose origin is at (30, 40) sees the window point (35, 42) as (5, 2). Points outside
    // the view come out negative or past its size, which captured events rely on.
    return where - ViewAccess::DeviceOrigin(view);
}

// Walks up the parent chain from view, so a view contains itself, and a null view is contained in
// nothing. Callers can therefore pass fields that may be unset.
bool Contains(BView* ancestor, BView* view)
{
    for (BView* v = view; v != nullptr; v = v->Parent()) {
        if (v == ancestor)
            return true;
    }
    return false;
}

// Tab stops in tree order: a view, then its children, then its next sibling.
void CollectNavigable(BView* view, std::vector<BView*>& stops)
{
    // A hidden view takes its whole subtree out of the tab order.
    if (ViewAccess::HiddenItself(view))
        return;
    if (view->Flags() & B_NAVIGABLE)
        stops.push_back(view);
    // Children are visited even when the view itself is no tab stop.
    for (BView* child : ViewAccess::Children(view))
        CollectNavigable(child, stops);
}

} // namespace

// True means the event was of an input kind and has been used up, even if no view was there to
// take it; false leaves the message to the caller.
bool InputOwner::Dispatch(BMessage* message)
{
    switch (message->what) {
        case B_MOUSE_DOWN: MouseDown(message); return true;
        case B_MOUSE_UP: MouseUp(message); return true;
        case B_MOUSE_MOVED: MouseMoved(message); return true;
        case B_MOUSE_WHEEL_CHANGED: Wheel(message); return true;
        case B_KEY_DOWN: KeyDown(message); return true;
        case B_KEY_UP: KeyUp(message); return true;
        case B_MODIFIERS_CHANGED: ModifiersChanged(message); return true;
        default: return false;
    }
}

// --- focus and capture ---------------------------------------------------------------------

void InputOwner::SetFocus(BView* view)
{
    if (view == fFocus)
        return;
    BView* old = fFocus;
    // The new focus is stored before the old view's hook runs, so code called from that hook
    // already sees the new state.
    fFocus = view;
    fWindow.window->SetPreferredHandler(view);
    UpdateTextInput();
    if (old != nullptr)
        old->MakeFocus(false);
    // MakeFocus(false) may have moved the focus again. Nothing is announced for the old view if it
    // got the focus back, and the line below announces whichever view holds it now, not
    // necessarily the one passed in.
    if (old != nullptr && fFocus != old)
        AnnounceView(old, B_ACCESSIBLE_STATE_CHANGED);
    if (fFocus != nullptr)
        AnnounceView(fFocus, B_ACCESSIBLE_FOCUS_CHANGED);
}

void InputOwner::MoveFocus(bool forward)
{
    // The stops are collected afresh on every call, so views added, removed or hidden since the
    // last Tab are accounted for.
    std::vector<BView*> stops;
    for (BView* root : fWindow.roots)
        CollectNavigable(root, stops);
    if (stops.empty())
        return;
    size_t count = stops.size();
    // Used when the focus is unset or not among the stops: forward starts at the first, backward
    // at the last.
    size_t next = forward ? 0 : count - 1;
    for (size_t i = 0; i < count; i++) {
        if (stops[i] == fFocus) {
            // Adding count before subtracting keeps the unsigned index from wrapping below zero:
            // with 3 stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
            next = forward ? (i + 1) % count : (i + count - 1) % count;
            break;
        }
    }
    stops[next]->MakeFocus(true);   // through the view, so that it can draw its mark
}

void InputOwner::CapturePointer(BView* view)
{
    fCapture = view;
    // The pointer is taken to start inside the capturing view, so a first move outside it is
    // reported as B_EXITED_VIEW, not B_OUTSIDE_VIEW.
    fCaptureInside = true;
}

// Drops each reference held here to the view or anything below it. The parent links under the view
// must still be intact, because Contains() climbs them. The fields are cleared directly, without
// calling MakeFocus() or MouseMoved() on the leaving views.
void InputOwner::ViewLeaving(BView* view)
{
    if (Contains(view, fFocus)) {
        fFocus = nullptr;
        fWindow.window->SetPreferredHandler(nullptr);
        UpdateTextInput();
    }
    if (Contains(view, fMouseView))
        fMouseView = nullptr;
    if (Contains(view, fCapture))
        fCapture = nullptr;
}

// --- text input and the pointer's shape ----------------------------------------------------

void InputOwner::TextInputChanged(BView* view)
{
    if (view == fFocus)
        UpdateTextInput();
    if (view == fMouseView)
        UpdateCursor(view);
}

void InputOwner::UpdateTextInput()
{
    bool takesText = fFocus != nullptr && ViewAccess::TakesText(fFocus);
    // Only a change is sent. Without a server fTextInput keeps its old value, so a later call
    // still sees the difference and sends it.
    if (takesText == fTextInput || fWindow.server == nullptr)
        return;
    fTextInput = takesText;
    fWindow.server->Send(display::SetTextInputRequest{fWindow.id, takesText});
}

void InputOwner::CaretMoved(BView* view, BPoint baseline, float lineHeight)
{
    if (view != fFocus || !fTextInput || fWindow.server == nullptr)
        return;
    BPoint where = baseline + ViewAccess::DeviceOrigin(view);
    // The spot is in whole window units: origin (5, 5), baseline (10.7, 20.2) and line height 13.5
    // give x 15, baseline 25 and height 14.
    display::SetCaretSpotRequest spot{fWindow.id, static_cast<int32>(floorf(where.x)),
        static_cast<int32>(floorf(where.y)), static_cast<int32>(ceilf(lineHeight))};
    // An unchanged spot is not sent again. The window id is compared too, so a spot remembered
    // under another id does not count as sent.
    if (spot.x == fCaret.x && spot.baseline == fCaret.baseline && spot.lineHeight == fCaret.lineHeight
        && fCaret.window == fWindow.id)
        return;
    fCaret = spot;
    fWindow.server->Send(spot);
}

void InputOwner::UpdateCursor(BView* underPointer)
{
    display::CursorKind shape = underPointer != nullptr && ViewAccess::TakesText(underPointer)
        ? display::CursorKind::IBeam : display::CursorKind::Arrow;
    if (shape == fCursor || fWindow.server == nullptr)
        return;
    fCursor = shape;
    fWindow.server->Send(display::SetCursorRequest{fWindow.id, shape});
}

// --- the pointer ---------------------------------------------------------------------------

void InputOwner::LeaveMouseView(BView* next, BPoint where, BMessage* message)
{
    if (fMouseView == nullptr || fMouseView == next)
        return;
    BView* old = fMouseView;
    // Cleared before the hook runs, so that the old view is no longer the mouse view while it
    // handles its exit.
    fMouseView = nullptr;
    message->ReplacePoint("where", ToView(old, where));
    old->MouseMoved(ToView(old, where), B_EXITED_VIEW, nullptr);
    // Back to window coordinates, because the caller goes on to use the same message for the next
    // view.
    message->ReplacePoint("where", where);
}

// The view under the pointer becomes the mouse view (the old one is left) and the message's
// point is made local to it; null when the pointer is over no view.
BView* InputOwner::ButtonTarget(BMessage* message, BPoint* local)
{
    BPoint where = WherePoint(message);
    BView* view = fWindow.window->FindView(where);
    LeaveMouseView(view, where, message);
    if (view == nullptr)
        return nullptr;
    fMouseView = view;
    *local = ToView(view, where);
    message->ReplacePoint("where", *local);
    return view;
}

void InputOwner::MouseDown(BMessage* message)
{
    fCapture = nullptr;   // a press comes only with every button up: an old capture is over
    BPoint local;
    if (BView* view = ButtonTarget(message, &local))
        view->MouseDown(local);
}

void InputOwner::MouseUp(BMessage* message)
{
    if (fCapture != nullptr) {
        ToCapture(message);
        return;
    }
    BPoint local;
    if (BView* view = ButtonTarget(message, &local))
        view->MouseUp(local);
}

void InputOwner::MouseMoved(BMessage* message)
{
    if (fCapture != nullptr) {
        ToCapture(message);
        return;
    }
    BPoint where = WherePoint(message);
    // A message without the field counts as inside the window.
    int32 transit = static_cast<int32>(display::Transit::Inside);
    message->FindInt32("be:window_transit", &transit);
    bool leaving = transit == static_cast<int32>(display::Transit::Exited);
    BView* view = leaving ? nullptr : fWindow.window->FindView(where);
    LeaveMouseView(view, where, message);
    if (!leaving)
        UpdateCursor(view);
    if (view == nullptr)
        return;
    // Must be worked out before fMouseView is overwritten. LeaveMouseView() has already cleared
    // any other view, so fMouseView is either this view or null here.
    uint32 viewTransit = view == fMouseView ? B_INSIDE_VIEW : B_ENTERED_VIEW;
    fMouseView = view;
    BPoint local = ToView(view, where);
    message->ReplacePoint("where", local);
    view->MouseMoved(local, viewTransit, nullptr);
}

// A view that asked for every pointer event gets them until the release, wherever the pointer is.
void InputOwner::ToCapture(BMessage* message)
{
    BView* target = fCapture;
    BPoint where = WherePoint(message);
    int32 transit = static_cast<int32>(display::Transit::Inside);
    message->FindInt32("be:window_transit", &transit);
    // Only the deepest view at the point counts: over a child of the target, the pointer is
    // outside the target.
    bool inside = transit != static_cast<int32>(display::Transit::Exited) && fWindow.window->FindView(where) == target;
    BPoint local = ToView(target, where);
    message->ReplacePoint("where", local);
    // While the pointer is outside, no view is the mouse view, so the first move after the release
    // enters the view under it afresh.
    fMouseView = inside ? target : nullptr;
    if (message->what == B_MOUSE_MOVED) {
        // Compares this position with the last one: dragging out gives B_EXITED_VIEW once, then
        // B_OUTSIDE_VIEW for each further move, and B_ENTERED_VIEW on coming back.
        uint32 viewTransit = inside ? (fCaptureInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                    : (fCaptureInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
        fCaptureInside = inside;
        target->MouseMoved(local, viewTransit, nullptr);
    } else {
        // The capture ends before the hook is called, so a capture started from MouseUp() is not
        // wiped out.
        fCapture = nullptr;
        target->MouseUp(local);
    }
}

void InputOwner::Wheel(BMessage* message)
{
    // The view under the pointer comes first; the focus view gets the wheel only when there is no
    // mouse view.
    BView* target = fMouseView != nullptr ? fMouseView : fFocus;
    if (target == nullptr)
        return;
    float dx = 0, dy = 0;
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    // If ScrollByWheel() does not take the movement, the view gets the message itself.
    if (!ScrollByWheel(target, dx, dy))
        target->MessageReceived(message);
}

// --- keys ----------------------------------------------------------------------------------

bool InputOwner::RunShortcut(uint32 key, uint32 modifiers)
{
    for (const Shortcut& s : fWindow.shortcuts) {
        // The first match wins. Modifier bits outside kShortcutModifiers are masked off, so they
        // cannot prevent a match.
        if (s.key == key && s.modifiers == (modifiers & kShortcutModifiers)) {
            // The stored message serves every later press, so the time is added to a copy.
            BMessage copy(*s.message);
            copy.AddInt64("when", system_time());
            // The shortcut's own target comes first, then the focus view, then the window.
            BHandler* target = s.target != nullptr ? s.target
                : fFocus != nullptr ? static_cast<BHandler*>(fFocus) : fWindow.window;
            fWindow.window->PostMessage(&copy, target);
            return true;
        }
    }
    return false;
}

// Ctrl+X, C, V, A and Z go to the focus view as the editing commands.
void InputOwner::RunEditingShortcut(uint32 key, uint32 modifiers)
{
    // A further modifier from kShortcutModifiers makes it a different key combination, which is
    // not an editing command.
    if ((modifiers & kShortcutModifiers) != 0 || fFocus == nullptr)
        return;
    uint32 command = 0;
    switch (key) {
        case 'x': command = B_CUT; break;
        case 'c': command = B_COPY; break;
        case 'v': command = B_PASTE; break;
        case 'a': command = B_SELECT_ALL; break;
        case 'z': command = B_UNDO; break;
        default: return;
    }
    BMessage message(command);
    message.AddInt64("when", system_time());
    fWindow.window->PostMessage(&message, fFocus);
}

// F10: the key menu bar's first menu opens for the keyboard.
bool InputOwner::OpenKeyMenuBar()
{
    BMenuBar* bar = fWindow.keyMenuBar;
    if (bar == nullptr || bar->IsHidden())
        return false;
    // Items without a submenu are passed over: if only items 1 and 2 have one, item 1 opens.
    for (int32 i = 0; i < bar->CountItems(); i++) {
        if (bar->ItemAt(i)->Submenu() != nullptr) {
            TrackMenuBar(bar, i, nullptr);
            return true;
        }
    }
    return false;
}

void InputOwner::KeyDown(BMessage* message)
{
    int32 modifiers = 0, rawChar = 0;
    message->FindInt32("modifiers", &modifiers);
    message->FindInt32("raw_char", &rawChar);
    if (modifiers & B_COMMAND_KEY) {
        // Command keys are shortcuts, never typed text: the key menu bar's items first, then
        // the window's own, then the editing commands.
        uint32 key = static_cast<uint32>(tolower(rawChar));
        if (fWindow.keyMenuBar != nullptr && RunMenuShortcut(fWindow.keyMenuBar, key, static_cast<uint32>(modifiers)))
            return;
        if (RunShortcut(key, static_cast<uint32>(modifiers)))
            return;
        RunEditingShortcut(key, static_cast<uint32>(modifiers));
        return;
    }
    // The empty default keeps bytes[0] readable when the message has no "bytes".
    const char* bytes = "";
    message->FindString("bytes", &bytes);
    int32 code = 0;
    message->FindInt32("key", &code);
    // The byte only says that it is a function key; the key code tells which. If no menu can open,
    // F10 goes on to the focus view like other keys.
    if (bytes[0] == B_FUNCTION_KEY && code == B_F10_KEY && OpenKeyMenuBar())
        return;
    if (fFocus != nullptr)
        fFocus->KeyDown(bytes, static_cast<int32>(strlen(bytes)));   // the base KeyDown does Tab
    else if (bytes[0] == B_TAB && bytes[1] == '\0')
        MoveFocus((modifiers & B_SHIFT_KEY) == 0);
}

void InputOwner::KeyUp(BMessage* message)
{
    // Releases are not filtered for shortcuts: the focus view can get the release of a command key
    // combination whose press it never saw.
    if (fFocus == nullptr)
        return;
    const char* bytes = "";
    message->FindString("bytes", &bytes);
    fFocus->KeyUp(bytes, static_cast<int32>(strlen(bytes)));
}

void InputOwner::ModifiersChanged(BMessage* message)
{
    if (fFocus != nullptr)
        fFocus->MessageReceived(message);
}

} // namespace kit::interface
