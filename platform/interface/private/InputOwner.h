// A window's input has one owner: it routes each event to its view, holds the focus and the
// pointer capture, and moves the focus with Tab. Views ask it; they never write its state.
// Window locked; events arrive on the window's thread.
#pragma once

#include <Point.h>
#include <SupportDefs.h>

#include "display/Protocol.h"

class BMessage;
class BView;

namespace kit::interface {

struct WindowData;

class InputOwner {
public:
    explicit InputOwner(WindowData& window) : fWindow(window) {}
    InputOwner(const InputOwner&) = delete;
    InputOwner& operator=(const InputOwner&) = delete;

    // Handles the message when it is input (pointer, wheel, keys, modifiers) and returns true;
    // false leaves it to the window.
    bool Dispatch(BMessage* message);

    BView* Focus() const { return fFocus; }
    // Null takes the focus away. The old focus view hears MakeFocus(false), so it can redraw.
    void SetFocus(BView* view);
    // Tab and Shift+Tab: the next (previous) navigable view in tree order, children before
    // siblings, wrapping around. Nothing happens when no view is navigable.
    void MoveFocus(bool forward);

    // The view keeps the pointer's events up to and including the release.
    void CapturePointer(BView* view);
    BView* PointerCapture() const { return fCapture; }

    // The view and its descendants are leaving the window: nothing may point at them after.
    void ViewLeaving(BView* view);

    // A view began or stopped taking typed text; the input method follows the focused one.
    void TextInputChanged(BView* view);
    // The focused text view's caret, in the view's coordinates: where the caret meets the
    // baseline, and the line's height. The input method shows its composition there.
    void CaretMoved(BView* view, BPoint baseline, float lineHeight);

private:
    void MouseDown(BMessage* message);
    void MouseUp(BMessage* message);
    void MouseMoved(BMessage* message);
    void ToCapture(BMessage* message);
    void Wheel(BMessage* message);
    void KeyDown(BMessage* message);
    void KeyUp(BMessage* message);
    void ModifiersChanged(BMessage* message);
    bool RunShortcut(uint32 key, uint32 modifiers);
    void RunEditingShortcut(uint32 key, uint32 modifiers);
    bool OpenKeyMenuBar();
    // Crossing from one view to another: the old one hears it has been left.
    void LeaveMouseView(BView* next, BPoint where, BMessage* message);
    BView* ButtonTarget(BMessage* message, BPoint* local);
    // Tells the display server what changed, and only that.
    void UpdateTextInput();
    void UpdateCursor(BView* underPointer);

    WindowData& fWindow;
    BView* fFocus = nullptr;
    BView* fMouseView = nullptr;     // the view the pointer was last over
    BView* fCapture = nullptr;       // SetMouseEventMask(B_POINTER_EVENTS) until the release
    bool fCaptureInside = false;     // the pointer is over the capturing view
    bool fTextInput = false;         // as last sent: the focus takes typed text
    display::CursorKind fCursor = display::CursorKind::Arrow;   // as last sent
    display::SetCaretSpotRequest fCaret{};                        // as last sent
};

} // namespace kit::interface
