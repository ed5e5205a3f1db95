// The app kit's shared clipboards on the display server's selections: "system" is the
// CLIPBOARD selection, "primary" the PRIMARY one.
#pragma once

namespace kit::display {

class DisplayServer;

// Installs the provider (once) and offers what the program committed before this server ran.
void ConnectSystemClipboard(DisplayServer& server);

} // namespace kit::display
