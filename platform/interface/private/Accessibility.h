// The kit's side of assistive technology: the elements of its own windows, views and menu
// items, and the adapter that speaks for them, loaded and run on a thread of its own once the
// program shows a window on a real screen.
#pragma once

#include <Accessible.h>

class BMenuItem;
class BView;
class BWindow;

namespace kit::interface {

class AccessibleAccess {
public:
    static void SetGuard(BAccessible* element, int32 looperToken);
    static int32 Guard(const BAccessible* element);
};

// The elements of the kit's objects, made on first use and kept by their owners (window
// locked, or the object not in a window).
BAccessible* MakeViewElement(BView* view);      // by the view's kind
BAccessible* ElementOf(BWindow* window);
BAccessible* ElementOf(BMenuItem* item);
void WindowGone(BWindow* window);               // the window's destructor, locked
BAccessible* ApplicationElement();              // the root: the windows on the screen

// Any thread, with the element's window locked. Nothing happens while no adapter runs.
bool AdapterRunning();
void AnnounceToAdapter(BAccessible* element, accessible_event event);
// The same for a view, which gets its element only when an adapter runs.
void AnnounceView(BView* view, accessible_event event);

// The first window shown on a real screen starts the adapter's thread; it finds and loads
// the adapter module there, off the program's way. Without an accessibility service in the
// session nothing is loaded and nothing said.
void StartAdapterSoon();
// Stops the adapter's thread and waits for it (within a deadline); at the application's end.
void StopAdapter();

} // namespace kit::interface
