// Windows kept on the screen: the work area the window manager leaves free, the frame it puts
// around a window, and where a window may open. Window managers let a program place its windows
// off the screen, so the backend keeps them in view itself.
#include "display/x11/X11Backend.h"

#include "display/x11/X11Internal.h"

#include <algorithm>
#include <vector>

#include <OS.h>

namespace kit::display::x11 {

namespace {

// Up to max CARDINAL values of a window's property; none when it is not set.
std::vector<long> ReadCardinals(X11State& s, ::Window window, Atom property, long max)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(s.display, window, property, 0, max, False, XA_CARDINAL, &type, &format, &count, &after,
            &data)
            == Success
        && data != nullptr && type == XA_CARDINAL && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

// The frame the window manager puts (or will put) around the window, once it has said.
bool ReadFrameExtents(X11State& s, const NativeWindow& w, FrameExtents& extents)
{
    std::vector<long> v = ReadCardinals(s, w.xid, s.atoms.netFrameExtents, 4);
    if (v.size() != 4)
        return false;
    extents = FrameExtents{static_cast<int32>(v[0]), static_cast<int32>(v[1]), static_cast<int32>(v[2]),
        static_cast<int32>(v[3])};
    return true;
}

bool Overlap(const IntRect& a, const IntRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const IntRect& inner, const IntRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

IntRect WithFrame(const IntRect& client, const FrameExtents& e)
{
    return IntRect{client.x - e.left, client.y - e.top, client.width + e.left + e.right,
        client.height + e.top + e.bottom};
}

// Where a span of length starting at start goes to lie in [low, low + room): as near as it can,
// at low when it is too long.
int32 Within(int32 start, int32 length, int32 low, int32 room)
{
    return std::max(low, std::min(start, low + room - length));
}

// The client area moved, and shrunk if the window may be resized, until it lies inside the
// area with its frame.
IntRect FitInto(const NativeWindow& w, IntRect client, const FrameExtents& e, const IntRect& area)
{
    if (w.resizable) {
        client.width = std::max(std::min(client.width, area.width - e.left - e.right), std::max(1, w.limits.minWidth));
        client.height = std::max(std::min(client.height, area.height - e.top - e.bottom),
            std::max(1, w.limits.minHeight));
    }
    IntRect framed = WithFrame(client, e);
    client.x = Within(framed.x, framed.width, area.x, area.width) + e.left;
    client.y = Within(framed.y, framed.height, area.y, area.height) + e.top;
    return client;
}

// A floating window shown over the program's other floating windows shown (it goes on top) kept,
// frame and all, off their client areas: put below one it would cover, else above it, to its
// right or to its left, wherever it stays in the area with its frame; where none does, it stays.
IntRect ClearOfFloating(X11Windows& windows, const NativeWindow& w, IntRect client, const IntRect& area)
{
    const FrameExtents& e = w.extents;
    for (const auto& [id, other] : windows) {
        if (id == w.id || !other.mapped || other.kind != WindowKind::Floating)
            continue;
        IntRect taken{other.x, other.y, other.width, other.height};
        if (!Overlap(WithFrame(client, e), taken))
            continue;
        IntRect framed = WithFrame(taken, other.extents);
        const IntRect choices[] = {
            {client.x, framed.y + framed.height + e.top, client.width, client.height},
            {client.x, framed.y - e.bottom - client.height, client.width, client.height},
            {framed.x + framed.width + e.left, client.y, client.width, client.height},
            {framed.x - e.right - client.width, client.y, client.width, client.height},
        };
        for (const IntRect& choice : choices) {
            if (Inside(WithFrame(choice, e), area)) {
                client = choice;
                break;
            }
        }
    }
    return client;
}

// Fits from where the window is meant to be; moves it when that is not where it is now.
void Place(X11State& s, X11Windows& windows, NativeWindow& w, const IntRect& meant, std::vector<Event>& out)
{
    IntRect area = WorkArea(s);
    IntRect client = FitInto(w, meant, w.extents, area);
    if (w.kind == WindowKind::Floating)
        client = ClearOfFloating(windows, w, client, area);
    bool moved = client.x != w.x || client.y != w.y;
    bool resized = client.width != w.width || client.height != w.height;
    if (!moved && !resized)
        return;
    w.x = client.x;
    w.y = client.y;
    w.width = client.width;
    w.height = client.height;
    SetNormalHints(s, w);   // the hints carry the place a window manager maps it at
    XMoveResizeWindow(s.display, w.xid, w.x, w.y, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height));
    bigtime_t now = system_time();
    if (resized)
        out.push_back(WindowResizedEvent{w.id, now, w.width, w.height});
    if (moved)
        out.push_back(WindowMovedEvent{w.id, now, w.x, w.y});
}

} // namespace

IntRect WorkArea(X11State& s)
{
    IntRect screen{0, 0, DisplayWidth(s.display, s.screen), DisplayHeight(s.display, s.screen)};
    // One x, y, width, height per desktop; the current desktop's.
    std::vector<long> areas = ReadCardinals(s, s.root, s.atoms.netWorkArea, 4 * 64);
    std::vector<long> current = ReadCardinals(s, s.root, s.atoms.netCurrentDesktop, 1);
    size_t desktop = current.size() == 1 && current[0] >= 0 ? static_cast<size_t>(current[0]) : 0;
    if (areas.size() < 4 * (desktop + 1))
        desktop = 0;
    if (areas.size() < 4)
        return screen;
    const long* a = &areas[4 * desktop];
    int32 left = std::max<int32>(screen.x, static_cast<int32>(a[0]));
    int32 top = std::max<int32>(screen.y, static_cast<int32>(a[1]));
    int32 right = std::min<int32>(screen.width, static_cast<int32>(a[0] + a[2]));
    int32 bottom = std::min<int32>(screen.height, static_cast<int32>(a[1] + a[3]));
    if (right <= left || bottom <= top)
        return screen;   // nonsense from the window manager
    return IntRect{left, top, right - left, bottom - top};
}

void AskFrameExtents(X11State& s, NativeWindow& w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w.xid;
    event.xclient.message_type = s.atoms.netRequestFrameExtents;
    event.xclient.format = 32;
    XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void FitOnScreen(X11State& s, X11Windows& windows, NativeWindow& w, std::vector<Event>& out)
{
    // The window's own frame once the window manager has told it; until then the latest one it
    // gave another window (they share a theme), none without a window manager.
    FrameExtents extents;
    w.extents = ReadFrameExtents(s, w, extents) ? extents : windows.lastExtents;
    Place(s, windows, w, IntRect{w.x, w.y, w.width, w.height}, out);
    w.shownAt = IntRect{w.x, w.y, w.width, w.height};
}

void FitAgain(X11State& s, X11Windows& windows, NativeWindow& w, std::vector<Event>& out)
{
    FrameExtents extents;
    if (!ReadFrameExtents(s, w, extents))
        return;
    windows.lastExtents = extents;
    if (extents == w.extents)
        return;
    w.extents = extents;
    // From the place the show chose, not the window's latest: while the window manager reparents
    // it, a window reports passing places inside its new frame.
    Place(s, windows, w, w.shownAt, out);
}

} // namespace kit::display::x11
