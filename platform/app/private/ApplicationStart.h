// What happens when an application object is made beyond the app kit itself. The app kit knows
// no screen and no fonts: the parts above it add hooks that begin, on threads of their own, what
// the program's first window will need (opening the screen, matching the plain font), so that
// it is done while the program's constructor goes on (reading its settings, listing the fonts).
#pragma once

namespace kit::app {

// Before main only (from static initialisers). Each hook runs in every BApplication
// constructor, on its thread, once be_app is set, in the order added; a hook must not block.
void AddApplicationStartHook(void (*hook)());
// The same for the end: each runs first thing in every BApplication destructor, on its thread,
// in the order added; a hook may wait for a thread of its own part, within a deadline.
void AddApplicationEndHook(void (*hook)());

} // namespace kit::app
