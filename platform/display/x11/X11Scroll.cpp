// Scrolling on the server: the window copies its own pixels (XCopyArea) and the front buffer
// moves the same way. What the server cannot copy (the source was covered or off-screen) comes
// back as GraphicsExpose and is repainted from the front buffer, which already holds the moved
// picture (when it is the window's own buffer, the window moved it). A damage event older than a
// copy was copied along with the pixels it reports, so it is followed to where the copy put it.
#include "display/x11/X11Backend.h"

#include "display/x11/X11Internal.h"

#include <algorithm>

#include "display/ScrollPixels.h"

namespace kit::display::x11 {

namespace {

// Damage followed through many copies in flight splits into many pieces: past this many it is
// repainted as one box, which is more pixels but never fewer.
constexpr size_t kMaxPieces = 32;

render::Surface FrontSurface(const FrontBuffer& front)
{
    return render::Surface{front.bits, front.width, front.height, front.stride};
}

IntRect Intersection(const IntRect& a, const IntRect& b)
{
    int32 left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    int32 right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return IntRect{};
    return IntRect{left, top, right - left, bottom - top};
}

IntRect Bounds(const std::vector<IntRect>& rects)
{
    int32 left = rects[0].x, top = rects[0].y, right = left + rects[0].width, bottom = top + rects[0].height;
    for (const IntRect& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return IntRect{left, top, right - left, bottom - top};
}

// Damage on the screen follows a copy made after it: what the copy moved out of it is damaged too.
void FollowCopy(std::vector<IntRect>& damage, const IntRect& area, int32 dx, int32 dy)
{
    size_t count = damage.size();
    for (size_t i = 0; i < count; i++) {
        IntRect moved = Intersection(damage[i], area);
        moved.x += dx;
        moved.y += dy;
        moved = Intersection(moved, area);
        if (!moved.IsEmpty())
            damage.push_back(moved);
    }
    if (damage.size() > kMaxPieces)
        damage = {Bounds(damage)};
}

GC CopyGC(X11State& s, bool exposures)
{
    GC& gc = exposures ? s.copyGc : s.quietCopyGc;
    if (gc == nullptr) {
        XGCValues values{};
        values.graphics_exposures = exposures ? True : False;
        gc = XCreateGC(s.display, s.root, GCGraphicsExposures, &values);
    }
    return gc;
}

} // namespace

void X11Backend::ScrollArea(const ScrollAreaRequest& r)
{
    X11State& s = *f;
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr)
        return;
    FrontBuffer& front = w->front;
    IntRect area = ClipTo(r.area, front.width, front.height);
    if (front.bits == nullptr || !front.complete || area.IsEmpty()) {
        // No whole picture to move: the window presents the area again.
        s.caused.push_back(ExposeEvent{w->id, {r.area}});
        return;
    }
    IntRect landed;
    if (front.window != nullptr) {
        // The window's own buffer: the window moved its pixels already.
        landed = Intersection(IntRect{area.x + r.dx, area.y + r.dy, area.width, area.height}, area);
    } else {
        SyncSharedPuts(s, front);
        landed = MovePixels(FrontSurface(front), area, r.dx, r.dy);
    }
    if (landed.IsEmpty())
        return;
    if (w->gc != nullptr) {
        // A window of its own depth (a translucent drag image): put the moved pixels instead.
        PutFront(s, *w, landed);
        return;
    }
    // A window nothing covers has every source pixel: its copy needs no answer, which spares the
    // display thread a wake for the NoExpose of every scroll.
    const bool quiet = w->unobscured;
    unsigned long serial = NextRequest(s.display);
    XCopyArea(s.display, w->xid, w->xid, CopyGC(s, !quiet), landed.x - r.dx, landed.y - r.dy,
        static_cast<unsigned>(landed.width), static_cast<unsigned>(landed.height), landed.x, landed.y);
    w->scrolls.push_back(PendingScroll{serial, area, r.dx, r.dy, quiet, landed});
    if (!w->deferred.empty())
        FollowCopy(w->deferred, area, r.dx, r.dy);
}

void RepaintLost(X11State& s, NativeWindow& w, const IntRect& rect, unsigned long serial)
{
    std::vector<IntRect> lost{rect};
    for (const PendingScroll& scroll : w.scrolls) {
        if (scroll.serial > serial)   // else the copy came first: the event reports where the pixels are now
            FollowCopy(lost, scroll.area, scroll.dx, scroll.dy);
    }
    FrontBuffer& front = w.front;
    // Presents whose reads are held count as scrolls not yet made: end them, so the window's
    // pixels may be read.
    if (!front.heldReads.empty())
        SyncSharedPuts(s, front);
    if (front.window != nullptr && front.exposeRead == nullptr)
        front.exposeRead = front.window->TryReading();
    if (front.window != nullptr && front.exposeRead == nullptr) {
        // The window is drawing, or its pixels are ahead of the screen's: the damage goes with its
        // next present, followed through the copies made until then. The window is asked too, so
        // that a present surely comes.
        w.deferred.insert(w.deferred.end(), lost.begin(), lost.end());
        w.exposed.insert(w.exposed.end(), lost.begin(), lost.end());
        return;
    }
    PutDeferred(s, w);
    for (const IntRect& r : lost) {
        PutFront(s, w, r);
        bool covered = front.complete && r.x >= 0 && r.y >= 0 && r.x + r.width <= front.width
            && r.y + r.height <= front.height;
        if (!covered)
            w.exposed.push_back(r);
    }
}

void PutDeferred(X11State& s, NativeWindow& w)
{
    for (const IntRect& r : w.deferred)
        PutFront(s, w, r);
    w.deferred.clear();
}

void ScrollsReported(NativeWindow& w, unsigned long serial)
{
    auto& scrolls = w.scrolls;
    scrolls.erase(std::remove_if(scrolls.begin(), scrolls.end(),
        [serial](const PendingScroll& scroll) { return scroll.serial <= serial; }), scrolls.end());
}

void QuietScrollsDone(NativeWindow& w, unsigned long serial)
{
    auto& scrolls = w.scrolls;
    scrolls.erase(std::remove_if(scrolls.begin(), scrolls.end(),
        [serial](const PendingScroll& scroll) { return scroll.quiet && scroll.serial <= serial; }), scrolls.end());
}

void VisibilityChanged(X11State& s, NativeWindow& w, bool unobscured, unsigned long serial)
{
    w.unobscured = unobscured;
    if (unobscured)
        return;
    std::vector<PendingScroll> unsure;
    for (const PendingScroll& scroll : w.scrolls) {
        if (scroll.quiet && scroll.serial > serial)
            unsure.push_back(scroll);
    }
    for (const PendingScroll& scroll : unsure)
        RepaintLost(s, w, scroll.landed, scroll.serial);
}

} // namespace kit::display::x11
