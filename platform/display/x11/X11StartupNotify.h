// The freedesktop start-up notification protocol, the launchee's side on X11: a launcher that
// shows a busy cursor or a placeholder sets DESKTOP_STARTUP_ID; the program takes it at start
// (its own children must not inherit it) and sends "remove" once its first window is drawn.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "display/x11/X11Internal.h"

namespace kit::display::x11 {

// Reads DESKTOP_STARTUP_ID and takes it out of the environment. At the connection's opening.
void TakeStartupId();
// The id taken, or "" when there was none or the remove has been sent.
std::string PendingStartupId();

// Sends the remove message after the first present of a window a person sees (not a menu or a
// drag image); nothing after that or without an id.
void CompleteStartup(X11State& s, const NativeWindow& w);

// "remove: ID=<id>", the id quoted where it holds a space, a quote or a backslash.
std::string StartupRemoveMessage(const std::string& id);
// The message with its terminating NUL in client-message pieces of 20 bytes, the last padded
// with NULs: the first goes as _NET_STARTUP_INFO_BEGIN, the rest as _NET_STARTUP_INFO.
std::vector<std::array<char, 20>> StartupMessagePieces(const std::string& message);

} // namespace kit::display::x11
