// The program's document windows as XDND targets for other programs' drags of files: XdndAware
// (version 5) on each, XdndStatus answers to XdndPosition (a copy is accepted while the drag
// offers text/uri-list), and at XdndDrop the list asked for with XConvertSelection on
// XdndSelection, at the drop's time. The list becomes a drop of files on the window under the
// pointer (FileDrop.h) and the source hears XdndFinished; a source that never sends the list
// is given up after a deadline. The program's own drags never come here: X11Drag delivers
// them itself. Display thread only.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "display/Protocol.h"
#include "display/BackendHost.h"

namespace kit::display::x11 {

struct X11State;
struct NativeWindow;
class X11Windows;

class X11DropTarget {
public:
    X11DropTarget(X11State& state, X11Windows& windows);
    ~X11DropTarget();
    X11DropTarget(const X11DropTarget&) = delete;
    X11DropTarget& operator=(const X11DropTarget&) = delete;

    // A window was made: document windows take drops.
    void WindowMade(const NativeWindow& w);
    bool Handle(XEvent& event, std::vector<Event>& out);   // true when the event was a drop's

    // How long the source may take to send the list after the drop.
    static constexpr bigtime_t kDataTimeout = 10000000;

private:
    struct Offer {
        ::Window source = None;        // the source's window, which hears our answers
        ::Window target = None;        // our window it is over
        int version = 0;
        bool uriList = false;          // text/uri-list among the offered types
        int32 x = 0, y = 0;            // the pointer, root coordinates
        bool accepted = false;         // as the last status said
        bool dropped = false;          // waiting for the list
    };

    void Enter(const XClientMessageEvent& e);
    void Position(const XClientMessageEvent& e);
    void Drop(const XClientMessageEvent& e);
    void Notified(const XSelectionEvent& e, std::vector<Event>& out);
    bool OffersUriList(const XClientMessageEvent& enter);
    void SendToSource(Atom type, long l1, long l2, long l3, long l4);
    void Finish(bool accepted);        // XdndFinished, and the offer goes

    X11State& s;
    X11Windows& fWindows;
    ::Window fWindow = None;           // receives the converted list
    Offer fOffer;
    DeadlineTimer fDeadline;
};

} // namespace kit::display::x11
