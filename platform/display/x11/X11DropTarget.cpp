// Other programs' drags of files onto the program's windows (see X11DropTarget.h).
// The drop's headers first: Xlib's macros (Success, None) would spoil their names.
#include "display/FileDrop.h"

#include "display/x11/X11DropTarget.h"
#include "display/x11/X11Internal.h"

#include <algorithm>
#include <string>

#include <OS.h>

namespace kit::display::x11 {

namespace {

constexpr long kXdndVersion = 5;
constexpr int kMinXdndVersion = 3;        // older sources speak a protocol we do not
constexpr long kMaxTypes = 1024;          // more than any source offers
constexpr long kMaxListBytes = 4 << 20;   // thousands of paths; a longer list is refused

} // namespace

X11DropTarget::X11DropTarget(X11State& state, X11Windows& windows)
    : s(state), fWindows(windows), fDeadline(state.host)
{
    XSetWindowAttributes attributes{};
    fWindow = XCreateWindow(s.display, s.root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
}

X11DropTarget::~X11DropTarget()
{
    fDeadline.Disarm();
    if (fWindow != None)
        XDestroyWindow(s.display, fWindow);
}

void X11DropTarget::WindowMade(const NativeWindow& w)
{
    if (w.kind != WindowKind::Document && w.kind != WindowKind::Titled)
        return;
    long version = kXdndVersion;
    XChangeProperty(s.display, w.xid, s.atoms.xdndAware, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(&version), 1);
}

bool X11DropTarget::Handle(XEvent& event, std::vector<Event>& out)
{
    if (event.type == SelectionNotify) {
        if (event.xselection.requestor != fWindow)
            return false;
        Notified(event.xselection, out);
        return true;
    }
    if (event.type != ClientMessage || event.xclient.format != 32)
        return false;
    const XClientMessageEvent& e = event.xclient;
    const Atom type = e.message_type;
    if (type != s.atoms.xdndEnter && type != s.atoms.xdndPosition && type != s.atoms.xdndLeave
        && type != s.atoms.xdndDrop)
        return false;
    if (fWindows.FindX(e.window) == nullptr)
        return true;   // not a window of ours: nothing to answer
    const ::Window source = static_cast<::Window>(e.data.l[0]);
    if (type == s.atoms.xdndEnter) {
        Enter(e);
        return true;
    }
    // While a session runs, other windows' messages are not ours to follow.
    if (source != fOffer.source || e.window != fOffer.target)
        return true;
    if (type == s.atoms.xdndPosition)
        Position(e);
    else if (type == s.atoms.xdndDrop)
        Drop(e);
    else if (!fOffer.dropped)
        fOffer = Offer{};   // XdndLeave
    return true;
}

void X11DropTarget::Enter(const XClientMessageEvent& e)
{
    const int version = static_cast<int>((static_cast<unsigned long>(e.data.l[1]) >> 24) & 0xff);
    if (version < kMinXdndVersion || fOffer.dropped)
        return;   // an older protocol, or busy with a drop: the source hears no status and gives up
    fDeadline.Disarm();
    fOffer = Offer{};
    fOffer.source = static_cast<::Window>(e.data.l[0]);
    fOffer.target = e.window;
    fOffer.version = std::min<int>(version, kXdndVersion);
    fOffer.uriList = OffersUriList(e);
}

bool X11DropTarget::OffersUriList(const XClientMessageEvent& enter)
{
    if ((enter.data.l[1] & 1) == 0) {
        for (int i = 2; i <= 4; i++) {
            if (static_cast<Atom>(enter.data.l[i]) == s.atoms.textUriList)
                return true;
        }
        return false;
    }
    // More than three types: the list is a property of the source's window.
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    BeginTrap();
    int status = XGetWindowProperty(s.display, static_cast<::Window>(enter.data.l[0]), s.atoms.xdndTypeList, 0,
        kMaxTypes, False, XA_ATOM, &actual, &format, &count, &after, &data);
    bool found = false;
    if (EndTrap(s.display) && status == Success && actual == XA_ATOM && format == 32 && data != nullptr) {
        const Atom* types = reinterpret_cast<const Atom*>(data);
        found = std::find(types, types + count, s.atoms.textUriList) != types + count;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

void X11DropTarget::SendToSource(Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = s.display;
    event.xclient.window = fOffer.source;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(fOffer.target);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // A source that died answers with an error, never with our end.
    BeginTrap();
    XSendEvent(s.display, fOffer.source, False, NoEventMask, &event);
    EndTrap(s.display);
}

void X11DropTarget::Position(const XClientMessageEvent& e)
{
    if (fOffer.dropped)
        return;
    const unsigned long where = static_cast<unsigned long>(e.data.l[2]);
    fOffer.x = static_cast<int16>((where >> 16) & 0xffff);
    fOffer.y = static_cast<int16>(where & 0xffff);
    // Files are taken as copies, whatever action the source suggests.
    fOffer.accepted = fOffer.uriList;
    // An empty rectangle: every move is worth a position.
    SendToSource(s.atoms.xdndStatus, fOffer.accepted ? 3 : 0, 0, 0,
        fOffer.accepted ? static_cast<long>(s.atoms.xdndActionCopy) : 0L);
}

void X11DropTarget::Drop(const XClientMessageEvent& e)
{
    if (fOffer.dropped)
        return;
    if (!fOffer.accepted) {
        Finish(false);
        return;
    }
    fOffer.dropped = true;
    // The drop's own time names the data (0, CurrentTime, from a source that sent none).
    const Time time = static_cast<Time>(e.data.l[2]);
    XDeleteProperty(s.display, fWindow, s.atoms.glyphwiseDrop);
    XConvertSelection(s.display, s.atoms.xdndSelection, s.atoms.textUriList, s.atoms.glyphwiseDrop, fWindow, time);
    fDeadline.Arm(system_time() + kDataTimeout, [this] {
        if (fOffer.dropped)
            Finish(false);
    });
}

void X11DropTarget::Notified(const XSelectionEvent& e, std::vector<Event>& out)
{
    if (!fOffer.dropped || e.selection != s.atoms.xdndSelection)
        return;
    if (e.property == None) {
        Finish(false);   // the source refused
        return;
    }
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    BeginTrap();
    int status = XGetWindowProperty(s.display, fWindow, s.atoms.glyphwiseDrop, 0, kMaxListBytes / 4, True,
        AnyPropertyType, &actual, &format, &count, &after, &data);
    // A list sent in parts (INCR) or longer than the limit is refused whole, never cut.
    const bool read = EndTrap(s.display) && status == Success && format == 8 && after == 0 && data != nullptr
        && actual != s.atoms.incr;
    std::string list;
    if (read)
        list.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    NativeWindow* w = fWindows.FindX(fOffer.target);
    if (!read || w == nullptr) {
        Finish(false);
        return;
    }
    out.push_back(FileDropEvent(w->id, system_time(), fOffer.x - w->x, fOffer.y - w->y, fOffer.x, fOffer.y, list));
    Finish(true);
}

void X11DropTarget::Finish(bool accepted)
{
    fDeadline.Disarm();
    if (fOffer.version >= 2) {
        SendToSource(s.atoms.xdndFinished, accepted ? 1 : 0, accepted ? static_cast<long>(s.atoms.xdndActionCopy) : 0L,
            0, 0);
    }
    fOffer = Offer{};
}

} // namespace kit::display::x11
