// What happens when an application object is made beyond the app kit itself. The app kit knows
// no screen: the display part sets a hook that begins opening the screen, so that the
// connection is being made while the program's constructor goes on (listing fonts, reading its
// settings) and is ready, or nearly, when the first window needs it.
#pragma once

namespace kit::app {

// hook runs in every BApplication constructor, on its thread, once be_app is set. NULL: none.
void SetApplicationStartHook(void (*hook)());

} // namespace kit::app
