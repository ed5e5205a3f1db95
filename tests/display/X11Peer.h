// What tests do on the X server as another client would: look for the kit's windows, hand
// xclip a selection to serve, and read a selection the kit owns (several conversions at once,
// INCR followed). Include after the kit's headers (Xlib's macros spoil names).
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <limits.h>
#include <poll.h>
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

// What another client reads of one conversion of a selection, INCR included, and how it came.
struct PeerRead {
    bool complete = false;       // the whole reply arrived (for INCR: its empty last chunk)
    bool refused = false;        // the owner answered with no property
    bool incremental = false;
    Atom type = None;            // of the reply (the chunks' for INCR)
    int format = 0;
    std::string bytes;           // format 32 items as Xlib hands them out: a long each
};

// The atoms a format 32 reply holds.
inline std::vector<Atom> AtomsOf(const PeerRead& read)
{
    std::vector<Atom> atoms;
    for (size_t i = 0; read.format == 32 && i + sizeof(long) <= read.bytes.size(); i += sizeof(long))
        atoms.push_back(static_cast<Atom>(*reinterpret_cast<const long*>(read.bytes.data() + i)));
    return atoms;
}

// Converts selection to each of targets, each into a window of its own, every request sent
// before any answer is read, and follows all the answers to their ends.
inline std::vector<PeerRead> ReadTogether(Display* d, Atom selection, const std::vector<std::string>& targets)
{
    const Atom property = XInternAtom(d, "GW_PEER_READ", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    std::vector<PeerRead> reads(targets.size());
    std::vector<::Window> windows;
    for (const std::string& target : targets) {
        ::Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, window, PropertyChangeMask);
        XConvertSelection(d, selection, XInternAtom(d, target.c_str(), False), property, window, CurrentTime);
        windows.push_back(window);
    }
    XFlush(d);
    auto take = [&](::Window window, PeerRead& read) {
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty(d, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &read.type, &read.format,
                &count, &after, &data) == Success && data != nullptr)
            bytes.assign(reinterpret_cast<char*>(data), count * (read.format == 32 ? sizeof(long) : size_t(read.format / 8)));
        if (data != nullptr)
            XFree(data);
        return bytes;
    };
    auto done = [&] {
        for (const PeerRead& read : reads) {
            if (!read.complete && !read.refused)
                return false;
        }
        return true;
    };
    // A bound for a failure only: an owner that never sends its last chunk.
    const bigtime_t deadline = system_time() + 30000000;
    while (!done() && system_time() < deadline) {
        if (XPending(d) == 0) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        size_t i = 0;
        while (i < windows.size() && windows[i] != event.xany.window)
            i++;
        if (i == windows.size())
            continue;
        PeerRead& read = reads[i];
        if (event.type == SelectionNotify && !read.incremental) {
            if (event.xselection.property == None) {
                read.refused = true;
                continue;
            }
            read.bytes = take(windows[i], read);
            read.incremental = read.type == incr;
            read.complete = !read.incremental;
            if (read.incremental)
                read.bytes.clear();
        } else if (read.incremental && !read.complete && event.type == PropertyNotify
            && event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
            std::string chunk = take(windows[i], read);
            read.complete = chunk.empty();
            read.bytes += chunk;
        }
    }
    for (::Window window : windows)
        XDestroyWindow(d, window);
    XSync(d, False);
    return reads;
}

inline PeerRead ReadAsPeer(Display* d, Atom selection, const std::string& target)
{
    return ReadTogether(d, selection, {target})[0];
}

} // namespace kit::display::testing
