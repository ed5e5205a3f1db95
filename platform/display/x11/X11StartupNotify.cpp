// Start-up notification: "remove" sent to the root window in 20-byte client messages, as the
// protocol's receivers (launchers, docks, window managers) collect them per sending window.
#include "display/x11/X11StartupNotify.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>

namespace kit::display::x11 {

namespace {

// Held for each access to sStartupId, so the id can be taken, read and sent on different threads.
std::mutex sLock;
std::string sStartupId;   // one launch per process: taken once, sent once

} // namespace

void TakeStartupId()
{
    const char* id = getenv("DESKTOP_STARTUP_ID");
    std::lock_guard<std::mutex> lock(sLock);
    if (id != nullptr)
        sStartupId = id;
    // Done after the copy, since getenv's pointer is into the environment and must not be used
    // once the variable is removed.
    unsetenv("DESKTOP_STARTUP_ID");
}

std::string PendingStartupId()
{
    std::lock_guard<std::mutex> lock(sLock);
    return sStartupId;
}

std::string StartupRemoveMessage(const std::string& id)
{
    if (id.find_first_of(" \"\\") == std::string::npos)
        return "remove: ID=" + id;
    std::string quoted = "\"";
    for (char c : id) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return "remove: ID=" + quoted;
}

// The count runs over the NUL too: 19 bytes fill one piece, while 20 bytes give a second piece of
// NULs only, so a receiver still finds the end.
std::vector<std::array<char, 20>> StartupMessagePieces(const std::string& message)
{
    std::vector<std::array<char, 20>> pieces;
    const size_t length = message.size() + 1;   // the NUL ends the message
    for (size_t offset = 0; offset < length; offset += 20) {
        std::array<char, 20> piece{};
        // The inner min keeps the subtraction from wrapping below zero; at offset 20 of a 20-byte
        // message it copies nothing.
        memcpy(piece.data(), message.data() + offset, std::min<size_t>(20, message.size() - std::min(offset, message.size())));
        pieces.push_back(piece);
    }
    return pieces;
}

void CompleteStartup(X11State& s, const NativeWindow& w)
{
    // Returns before the id is touched, so it stays for the next window that counts.
    if (w.kind == WindowKind::Menu || w.kind == WindowKind::DragImage)
        return;
    std::string id;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (sStartupId.empty())
            return;
        // Swapping under the lock claims the id: a second caller finds it empty and sends nothing,
        // and the X calls run without the lock.
        id.swap(sStartupId);
    }
    const Atom begin = XInternAtom(s.display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(s.display, "_NET_STARTUP_INFO", False);
    bool first = true;
    for (const std::array<char, 20>& piece : StartupMessagePieces(StartupRemoveMessage(id))) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = s.display;
        event.xclient.window = w.xid;   // receivers tell concurrent messages apart by it
        // Only the first piece carries the BEGIN type, which tells receivers to start a new
        // message.
        event.xclient.message_type = first ? begin : more;
        event.xclient.format = 8;
        memcpy(event.xclient.data.b, piece.data(), piece.size());
        XSendEvent(s.display, s.root, False, PropertyChangeMask, &event);
        first = false;
    }
    // XSendEvent only queues the pieces; without the flush they could wait in Xlib's buffer.
    XFlush(s.display);
}

} // namespace kit::display::x11
