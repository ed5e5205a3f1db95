// The X server's clock, for requests that must carry a timestamp.
#include "display/x11/X11Internal.h"

namespace kit::display::x11 {

namespace {

Bool IsStampNotify(Display*, XEvent* event, XPointer arg)
{
    const X11State& s = *reinterpret_cast<const X11State*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == s.timeWindow
        && event->xproperty.atom == s.atoms.timestamp;
}

} // namespace

Time CurrentServerTime(X11State& s)
{
    if (s.timeWindow == 0) {
        // Never mapped; it exists only to have properties of its own changed.
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        s.timeWindow = XCreateWindow(s.display, s.root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
            &attributes);
    }
    // A zero-length append changes nothing but is answered with a PropertyNotify that carries
    // the server's time (ICCCM 2.1).
    XChangeProperty(s.display, s.timeWindow, s.atoms.timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(s.display, &event, IsStampNotify, reinterpret_cast<XPointer>(&s));
    return event.xproperty.time;
}

Time UserTime(X11State& s)
{
    return s.lastUserTime != 0 ? s.lastUserTime : CurrentServerTime(s);
}

} // namespace kit::display::x11
