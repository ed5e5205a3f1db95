// Files dropped on the program by another program, as a list of URIs (text/uri-list), delivered
// the way the platform delivers a drop of files: a B_SIMPLE_DATA message with an entry_ref
// "refs" for every local file, to the view under the drop point. The URIs are outside input:
// each is decoded strictly (ParseFileUri), and one that names no local file (another machine's,
// a web address, anything malformed) is passed on as it came, under "be:url", for the program
// to refuse in words of its own. Backend-free.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <Message.h>

#include "display/Protocol.h"

namespace kit::display {

// The URIs of a text/uri-list: one a line (CRLF, or a bare LF), comment lines ("#...") and blank
// lines left out, trailing NULs ignored.
std::vector<std::string> SplitUriList(std::string_view list);

// The drop message for a URI list; "refs" and "be:url" keep the list's order among themselves.
BMessage FileDropMessage(std::string_view uriList);

// The drop, for one of the program's windows: (x, y) in its client area, (screenX, screenY) on
// the screen. The window hands the message to the view under the point, as with its own drags.
DropEvent FileDropEvent(WindowId window, bigtime_t when, int32 x, int32 y, int32 screenX, int32 screenY,
    std::string_view uriList);

} // namespace kit::display
