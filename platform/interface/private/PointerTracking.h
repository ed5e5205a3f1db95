// What the kit's controls share while they follow a press to its release.
#pragma once

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

namespace kit::interface {

// The buttons held in the mouse-moved message the view is handling. A message that does not
// say counts as the primary button still down, so only a move that shows the release ends a
// press (the release itself may have gone to another window).
inline int32 ButtonsHeld(const BView* view)
{
    BWindow* window = view->Window();
    BMessage* current = window != nullptr ? window->CurrentMessage() : nullptr;
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    if (current != nullptr && current->what == B_MOUSE_MOVED)
        current->FindInt32("buttons", &buttons);
    return buttons;
}

} // namespace kit::interface
