// What tests do on the X server as another client would: look for the kit's windows and hand
// xclip a selection to serve. Include after the kit's headers (Xlib's macros spoil names).
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Eventually.h"
#include "PrivateXvfb.h"

namespace kit::display::testing {

// The top-level windows whose WM_NAME is name, on a server without a window manager.
inline std::vector<::Window> TopLevelsNamed(Display* display, const char* name)
{
    std::vector<::Window> found;
    ::Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; i++) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title != nullptr) {
            if (strcmp(title, name) == 0)
                found.push_back(children[i]);
            XFree(title);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// xclip takes the selection ("clipboard" or "primary") with the text and serves it until the
// test ends its process, which goes into helpers. Returns once xclip owns the selection.
inline void XclipIn(Display* peer, const std::string& text, const char* selection, std::vector<pid_t>* helpers)
{
    Atom atom = strcmp(selection, "primary") == 0 ? XA_PRIMARY : XInternAtom(peer, "CLIPBOARD", False);
    char path[] = "/tmp/glyphwise-xclip-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ::Window before = XGetSelectionOwner(peer, atom);
    helpers->push_back(SpawnTied("/usr/bin/xclip", {"xclip", "-i", "-selection", selection, "-quiet", path}));
    bool owned = Eventually([&] {
        ::Window owner = XGetSelectionOwner(peer, atom);
        return owner != None && owner != before;
    });
    unlink(path);
    ASSERT_TRUE(owned) << "xclip never took the " << selection << " selection";
}

} // namespace kit::display::testing
