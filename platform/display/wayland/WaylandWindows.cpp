// Windows on Wayland: surfaces and their xdg-shell roles, and presenting through wl_shm buffers.
#include "display/wayland/WaylandBackend.h"

#include "display/DragSession.h"
#include "display/ScrollPixels.h"
#include "display/wayland/WaylandInternal.h"
#include "render/Region.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <OS.h>

namespace kit::display::wayland {

// --- buffers ---------------------------------------------------------------------------------

ShmBuffer::~ShmBuffer()
{
    // The compositor maps the memory itself: what it still shows stays valid without ours.
    if (buffer != nullptr)
        wl_buffer_destroy(buffer);
    // MakeBuffer sets data only once mmap has succeeded; size is the byte count that was mapped,
    // so it must not change during the buffer's life.
    if (data != nullptr)
        munmap(data, size);
}

namespace {

// Past this many rectangles a buffer's staleness is kept as their bounds.
constexpr size_t kMaxStaleRects = 16;

// The release makes the buffer a candidate for BufferToFill again. Its pixels and its stale list
// stay as they are, so the next fill copies just what it missed.
void BufferRelease(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {BufferRelease};

} // namespace

// Returns null when the memory cannot be created, sized or mapped; a zero size fails at mmap. The
// caller owns the result. At 100 by 50 pixels the stride is 400 bytes and the size 20000.
std::unique_ptr<ShmBuffer> MakeBuffer(WaylandState& s, int32 width, int32 height, bool translucent)
{
    auto b = std::make_unique<ShmBuffer>();
    b->width = width;
    b->height = height;
    b->stride = width * 4;
    b->size = static_cast<size_t>(b->stride) * static_cast<size_t>(height);
    int fd = memfd_create("glyphwise-window", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A new memfd is empty, and touching a mapping beyond the file's end raises SIGBUS, so the
    // file gets its full length before it is mapped.
    if (ftruncate(fd, static_cast<off_t>(b->size)) != 0) {
        close(fd);
        return nullptr;
    }
    // Shared, not private: the compositor maps the same file and has to see what is painted here.
    void* data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    b->data = static_cast<uint8*>(data);
    s.doing = "wl_shm.create_pool";
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<int32>(b->size));
    // B, G, R, A bytes: XRGB8888 in the compositor's little-endian words; windows are opaque,
    // drag images premultiplied ARGB.
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, b->stride,
        translucent ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
    // The wl_buffer keeps the pool's memory alive on the compositor's side, and our mapping
    // outlives the descriptor, so neither the pool nor the fd is needed past this point.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The listener holds the object's bare address. Moving the unique_ptr into a list is fine, but
    // the ShmBuffer itself must stay where it was allocated.
    wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
    b->stale.push_back(IntRect{0, 0, width, height});   // nothing of the window in it yet
    return b;
}

namespace {

// Appends r to a list of stale or damaged areas and keeps that list short. The seventeenth
// rectangle folds the list into one bounding box: {0,0,10,10} and {50,20,10,10} would become
// {0,0,60,30}. The box may take in pixels that did not change, which costs extra copying but loses
// nothing.
void AddRect(std::vector<IntRect>& rects, const IntRect& r)
{
    if (r.IsEmpty())
        return;
    rects.push_back(r);
    if (rects.size() <= kMaxStaleRects)
        return;
    int32 left = rects[0].x, top = rects[0].y, right = left + rects[0].width, bottom = top + rects[0].height;
    for (const IntRect& each : rects) {
        left = std::min(left, each.x);
        top = std::min(top, each.y);
        right = std::max(right, each.x + each.width);
        bottom = std::max(bottom, each.y + each.height);
    }
    rects.assign(1, IntRect{left, top, right - left, bottom - top});
}

// A buffer the compositor does not hold, of the window's size: the one being filled, a
// released one, or a new one.
ShmBuffer* BufferToFill(WaylandState& s, WaylandWindow& w, int32 width, int32 height)
{
    // Presents that arrive while a frame is pending keep adding to the same uncommitted buffer, so
    // several of them can go out as one commit.
    if (w.next != nullptr && w.next->width == width && w.next->height == height)
        return w.next;
    // Cleared before the erase below, since next points into buffers and its entry is about to be
    // freed if its size no longer fits.
    w.next = nullptr;
    std::erase_if(w.buffers, [&](const std::unique_ptr<ShmBuffer>& b) { return b->width != width || b->height != height; });
    for (auto& b : w.buffers) {
        if (!b->busy)
            return b.get();
    }
    // Reached when each buffer of this size is still held by the compositor. Just drag images get
    // an alpha channel, matching the premultiply choice in Present.
    std::unique_ptr<ShmBuffer> fresh = MakeBuffer(s, width, height, w.kind == WindowKind::DragImage);
    if (fresh == nullptr)
        return nullptr;
    w.buffers.push_back(std::move(fresh));
    return w.buffers.back().get();
}

// Compositors blend ARGB8888 as premultiplied colour.
void Premultiply(uint32* to, const uint32* from, int32 count)
{
    for (int32 i = 0; i < count; i++) {
        uint32 p = from[i], a = p >> 24;
        // Adding 127 before dividing by 255 rounds to the nearest value: a channel of 255 at alpha
        // 128 gives (32640 + 127) / 255 = 128. At alpha 0 the colour becomes 0 as well.
        auto channel = [&](int shift) { return ((((p >> shift) & 0xff) * a + 127) / 255) << shift; };
        to[i] = (a << 24) | channel(16) | channel(8) | channel(0);
    }
}

void CopyRect(ShmBuffer& to, const render::Surface& from, IntRect r, bool premultiply)
{
    // Clipped to the smaller of the two in each direction, as buffer and picture may differ in
    // size and the row copies below check nothing.
    r = ClipTo(r, std::min(to.width, from.width), std::min(to.height, from.height));
    for (int32 y = r.y; y < r.y + r.height; y++) {
        // Four bytes a pixel: with a stride of 400, the pixel at x 3, y 2 starts at byte 812.
        uint8* row = to.data + static_cast<size_t>(y) * to.stride + static_cast<size_t>(r.x) * 4;
        if (premultiply)
            Premultiply(reinterpret_cast<uint32*>(row), reinterpret_cast<const uint32*>(from.Pixel(r.x, y)), r.width);
        else
            memcpy(row, from.Pixel(r.x, y), static_cast<size_t>(r.width) * 4);
    }
}

// The pixels of both lists, each once: a fresh buffer's staleness and a present's changes mostly
// overlap (a scroll's area is in both), and copying them apiece copied the window twice.
std::vector<IntRect> PixelsOfEither(const std::vector<IntRect>& a, const std::vector<IntRect>& b, int32 width, int32 height)
{
    // The region's rectangles have inclusive edges, ours have a width. An area at x 10, 5 wide,
    // goes in with right = 14 and comes back as 14 - 10 + 1 = 5.
    render::Region region;
    for (const std::vector<IntRect>* list : {&a, &b}) {
        for (const IntRect& r : *list) {
            IntRect clipped = ClipTo(r, width, height);
            if (!clipped.IsEmpty())
                region.Include(render::IntRect{clipped.x, clipped.y, clipped.x + clipped.width - 1, clipped.y + clipped.height - 1});
        }
    }
    std::vector<IntRect> rects;
    for (const render::IntRect& r : region.Rects())
        rects.push_back(IntRect{r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1});
    return rects;
}

// Declared ahead because the two call each other in turn: Commit asks for the frame callback, and
// FrameDone may start the next Commit.
void FrameDone(void* data, wl_callback* callback, uint32_t);
const wl_callback_listener kFrameListener = {FrameDone};

// Sends the filled buffer to the compositor. The caller makes sure that next is set and that no
// frame callback is pending; a second commit would overwrite w.frame and lose the first callback.
void Commit(WaylandState& s, WaylandWindow& w)
{
    ShmBuffer* b = w.next;
    s.doing = "wl_surface.commit of a present";
    // A drag icon's first picture puts its hot spot under the pointer (offsets add up).
    int32 dx = 0, dy = 0;
    // Offsets are in surface units: a hot spot 24 pixels in at scale 2 gives -12. Sending it again
    // with a later picture would shift the icon once more, hence iconPlaced.
    if (w.dragIcon && !w.iconPlaced) {
        dx = -s.drag.hotX / s.scale;
        dy = -s.drag.hotY / s.scale;
        w.iconPlaced = true;
    }
    wl_surface_attach(w.surface, b->buffer, dx, dy);
    for (const IntRect& r : w.damage)
        wl_surface_damage_buffer(w.surface, r.x, r.y, r.width, r.height);
    // The frame request is part of the state that the commit applies, so it has to come first.
    // While w.frame is set, CommitIfReady holds later pictures back, which paces presents to the
    // compositor.
    w.frame = wl_surface_frame(w.surface);
    wl_callback_add_listener(w.frame, &kFrameListener, &s);
    wl_surface_commit(w.surface);
    // From here until BufferRelease the compositor may read the memory, and BufferToFill passes
    // this buffer over.
    b->busy = true;
    w.shownWidth = b->width;
    w.shownHeight = b->height;
    // The other buffers lack what this commit changed. Noting it as stale lets Present bring them
    // up to date from the picture when their turn comes, without copying the whole window.
    for (auto& other : w.buffers) {
        if (other.get() == b)
            continue;
        for (const IntRect& r : w.damage)
            AddRect(other->stale, r);
    }
    w.damage.clear();
    w.next = nullptr;
}

void FrameDone(void* data, wl_callback* callback, uint32_t)
{
    // The listener carries the backend's state, not a window, so the window is found by its
    // pending callback.
    auto& s = *static_cast<WaylandState*>(data);
    for (auto& [id, w] : s.windows) {
        if (w.frame == callback) {
            // Cleared before CommitIfReady, which refuses to commit while a frame is pending. That
            // call may store a new callback in w.frame; the one that fired is destroyed below
            // through the parameter.
            w.frame = nullptr;
            CommitIfReady(s, w);
            break;
        }
    }
    wl_callback_destroy(callback);
}

// --- roles -----------------------------------------------------------------------------------

void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial);
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelClose(void* data, xdg_toplevel* toplevel);
void PopupConfigure(void* data, xdg_popup* popup, int32_t x, int32_t y, int32_t width, int32_t height);
void PopupDone(void* data, xdg_popup* popup);
// Nothing to do: the new place arrives in the popup configure event that goes with it, handled by
// PopupConfigure.
void PopupRepositioned(void*, xdg_popup*, uint32_t) {}

// Takes any of the three role objects and compares addresses. The role must not be null, or the
// first window lacking one of them would match. The result is null once the role has been
// destroyed.
WaylandWindow* WindowOf(WaylandState& s, const void* role)
{
    for (auto& [id, w] : s.windows) {
        if (w.xdgSurface == role || w.toplevel == role || w.popup == role)
            return &w;
    }
    return nullptr;
}

// The size is just noted here, in device pixels (800 units at scale 2 become 1600). The
// xdg_surface configure that closes the sequence applies it, in SurfaceConfigure.
void ToplevelConfigureSized(void* data, xdg_toplevel* toplevel, int32_t width, int32_t height, wl_array*)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (WaylandWindow* w = WindowOf(s, toplevel)) {
        // Zero: the window picks its own size.
        w->configuredWidth = width * s.scale;
        w->configuredHeight = height * s.scale;
    }
}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigureSized, ToplevelClose};
const xdg_popup_listener kPopupListener = {PopupConfigure, PopupDone, PopupRepositioned};

// std::clamp is undefined when low exceeds high, so low is raised to at least 1 and high to at
// least low. Clamp(50, 100, 80) gives 100, and limits of 0 and 0 give 1.
int32 Clamp(int32 value, int32 low, int32 high)
{
    return std::clamp(value, std::max(1, low), std::max(std::max(1, low), high));
}

// Ends a configure sequence: acknowledges it, takes over the size noted by ToplevelConfigureSized,
// then commits. Setting configured is what lets CommitIfReady attach buffers to a window with a
// shell role.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = WindowOf(s, surface);
    if (w == nullptr)
        return;
    s.doing = "xdg_surface.ack_configure";
    // The acknowledgement has to precede the commit that answers it, and that commit is made on
    // both paths below.
    xdg_surface_ack_configure(surface, serial);
    w->configured = true;
    if (w->toplevel != nullptr && w->configuredWidth > 0 && w->configuredHeight > 0 && w->resizable) {
        int32 width = Clamp(w->configuredWidth, w->limits.minWidth, w->limits.maxWidth);
        int32 height = Clamp(w->configuredHeight, w->limits.minHeight, w->limits.maxHeight);
        // Whole units, so that the buffer stays a whole multiple of the scale.
        width -= width % s.scale;
        // At scale 2 a height of 1001 becomes 1000.
        height -= height % s.scale;
        // Configures also come for changes of state such as activation; without this test each
        // would make the program lay out again.
        if (width != w->width || height != w->height) {
            w->width = width;
            w->height = height;
            s.Out().push_back(WindowResizedEvent{w->id, system_time(), width, height});
        }
    }
    // A picture may have been waiting for the first configure. If a frame is still pending, the
    // picture stays in next for FrameDone, and a bare commit carries the acknowledgement.
    if (w->next != nullptr && w->frame == nullptr) {
        Commit(s, *w);
    } else {
        s.doing = "wl_surface.commit of a configure";
        wl_surface_commit(w->surface);
    }
}

// Closing is a request to the program: the window stays until the program destroys it, and one
// that is not closable ignores the button.
void ToplevelClose(void* data, xdg_toplevel* toplevel)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = WindowOf(s, toplevel);
    if (w != nullptr && w->closable)
        s.Out().push_back(QuitRequestedEvent{w->id, system_time()});
}

void PopupConfigure(void* data, xdg_popup* popup, int32_t x, int32_t y, int32_t, int32_t)
{
    // The position is relative to the parent and in surface units: a parent at 100 and an x of 20
    // at scale 2 put the pop-up at 140. An event goes out just when that differs from the place
    // already known.
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = WindowOf(s, popup);
    WaylandWindow* parent = w != nullptr ? s.Find(w->popupParent) : nullptr;
    if (parent == nullptr)
        return;
    // Where the compositor put it after flipping or sliding it onto the screen.
    int32 screenX = parent->x + x * s.scale, screenY = parent->y + y * s.scale;
    if (screenX != w->x || screenY != w->y) {
        w->x = screenX;
        w->y = screenY;
        s.Out().push_back(WindowMovedEvent{w->id, system_time(), screenX, screenY});
    }
}

// Takes the window off the screen but keeps its surface, buffers and record, so a later Show can
// give it a role again. Safe to call without a role: each object is checked first.
void DestroyRole(WaylandState& s, WaylandWindow& w)
{
    s.doing = "destroying a window's role";
    // The protocol fixes this order: the decoration before its toplevel, and the popup or toplevel
    // before the xdg_surface beneath it. Another order is a protocol error, which ends the
    // connection.
    if (w.decoration != nullptr)
        zxdg_toplevel_decoration_v1_destroy(w.decoration);
    if (w.popup != nullptr)
        xdg_popup_destroy(w.popup);
    if (w.toplevel != nullptr)
        xdg_toplevel_destroy(w.toplevel);
    if (w.xdgSurface != nullptr)
        xdg_surface_destroy(w.xdgSurface);
    w.decoration = nullptr;
    w.popup = nullptr;
    w.toplevel = nullptr;
    w.xdgSurface = nullptr;
    // The next role has to wait for its own first configure before a buffer may be attached.
    w.configured = false;
    w.repositionWanted = false;
    // No size counts as shown, so the next Present treats the whole window as changed.
    w.shownWidth = w.shownHeight = 0;
    // An unmapped surface may never get its frame event, and a leftover callback would block
    // CommitIfReady from then on.
    if (w.frame != nullptr) {
        wl_callback_destroy(w.frame);
        w.frame = nullptr;
    }
    // Unmapped: what the compositor held is released, and the next show starts afresh.
    if (w.surface != nullptr) {
        wl_surface_attach(w.surface, nullptr, 0, 0);
        wl_surface_commit(w.surface);
    }
    for (auto& b : w.buffers)
        b->stale.assign(1, IntRect{0, 0, b->width, b->height});
}

void PopupDone(void* data, xdg_popup* popup)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = WindowOf(s, popup);
    if (w == nullptr)
        return;
    // The compositor has dismissed the pop-up, and the protocol expects it to be destroyed. The
    // window's record stays, so its id is still good for the call below.
    DestroyRole(s, *w);
    ClickOutside(s, s.grabWindow != kNoWindow ? s.grabWindow : w->id);
}

void SetLimits(WaylandState& s, WaylandWindow& w)
{
    if (w.toplevel == nullptr)
        return;
    // A window of fixed size gets its current size as both minimum and maximum: 400 by 300 pixels
    // at scale 2 becomes 200 by 150 units for both. Resize therefore has to call this again when
    // such a window changes size.
    int32 minWidth = w.resizable ? std::max(1, w.limits.minWidth) : w.width;
    int32 minHeight = w.resizable ? std::max(1, w.limits.minHeight) : w.height;
    // 32767 and beyond: no limit (0).
    int32 maxWidth = !w.resizable ? w.width : w.limits.maxWidth >= 32767 ? 0 : w.limits.maxWidth;
    int32 maxHeight = !w.resizable ? w.height : w.limits.maxHeight >= 32767 ? 0 : w.limits.maxHeight;
    s.doing = "xdg_toplevel.set_min_size";
    xdg_toplevel_set_min_size(w.toplevel, minWidth / s.scale, minHeight / s.scale);
    xdg_toplevel_set_max_size(w.toplevel, maxWidth / s.scale, maxHeight / s.scale);
}

xdg_positioner* PositionerFor(WaylandState& s, const WaylandWindow& w, const WaylandWindow& parent)
{
    // The caller destroys the positioner. Sizes are kept at 1 or more because the shell rejects
    // zero. A menu at (140, 90) over a parent at (100, 50) is anchored at (20, 20) when the scale
    // is 2.
    xdg_positioner* positioner = xdg_wm_base_create_positioner(s.wmBase);
    xdg_positioner_set_size(positioner, std::max(1, w.width / s.scale), std::max(1, w.height / s.scale));
    // The point the program asked for, in the parent's surface; from there down and right,
    // flipped or slid where the screen ends.
    xdg_positioner_set_anchor_rect(positioner, (w.x - parent.x) / s.scale, (w.y - parent.y) / s.scale, 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X
        | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X
        | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    return positioner;
}

// The window a menu hangs from: where the press or key that opened it went.
WaylandWindow* PopupParentFor(WaylandState& s, const WaylandWindow& menu)
{
    // Tried in this order, skipping the menu itself and windows not yet configured. A pop-up
    // qualifies too, so a submenu can hang from its menu. Failing these, the first configured
    // toplevel serves.
    for (WindowId id : {s.inputWindow, s.keyboardWindow, s.pointerWindow, s.activeWindow}) {
        WaylandWindow* w = s.Find(id);
        if (w != nullptr && w != &menu && w->xdgSurface != nullptr && w->configured)
            return w;
    }
    for (auto& [id, w] : s.windows) {
        if (w.toplevel != nullptr && w.configured)
            return &w;
    }
    return nullptr;
}

void MakePopup(WaylandState& s, WaylandWindow& w)
{
    WaylandWindow* parent = PopupParentFor(s, w);
    if (parent == nullptr)
        return;   // nothing on the screen to open it from
    // Kept by id, not by pointer: PopupConfigure, Reposition and RootOf look the parent up again
    // and cope with its being gone.
    w.popupParent = parent->id;
    s.doing = "xdg_surface.get_popup";
    w.xdgSurface = xdg_wm_base_get_xdg_surface(s.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &kSurfaceListener, &s);
    xdg_positioner* positioner = PositionerFor(s, w, *parent);
    w.popup = xdg_surface_get_popup(w.xdgSurface, parent->xdgSurface, positioner);
    // The shell copies the positioner's rules when the pop-up is created, so it can go at once.
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(w.popup, &kPopupListener, &s);
    // Menus always hold the grab (a click elsewhere dismisses them), taken before the first commit.
    s.doing = "xdg_popup.grab";
    // A grab has to name the serial of a user's input event. If the compositor refuses it, the
    // pop-up is dismissed and PopupDone runs.
    xdg_popup_grab(w.popup, s.seat, s.inputSerial);
    // Committed without a buffer, which asks for the first configure; SurfaceConfigure carries on
    // from there.
    wl_surface_commit(w.surface);
}

void MakeToplevel(WaylandState& s, WaylandWindow& w)
{
    s.doing = "xdg_wm_base.get_xdg_surface";
    w.xdgSurface = xdg_wm_base_get_xdg_surface(s.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &kSurfaceListener, &s);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &s);
    xdg_toplevel_set_title(w.toplevel, w.title.c_str());
    xdg_toplevel_set_app_id(w.toplevel, w.appId.c_str());
    // Choosers and alerts stay with their main window (and float above it).
    if (WaylandWindow* parent = s.Find(w.transientFor); parent != nullptr && parent->toplevel != nullptr)
        xdg_toplevel_set_parent(w.toplevel, parent->toplevel);
    // Sent before the first commit, so the compositor knows the limits when it picks the first
    // size.
    SetLimits(s, w);
    if (s.decorations != nullptr) {
        w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(s.decorations, w.toplevel);
        // This states a preference: Bordered windows ask to have no frame drawn by the compositor,
        // the other kinds ask for one.
        zxdg_toplevel_decoration_v1_set_mode(w.decoration, w.kind == WindowKind::Bordered
            ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Forgets the size from an earlier showing, which the first configure would otherwise apply
    // again.
    w.configuredWidth = w.configuredHeight = 0;
    s.doing = "wl_surface.commit of a new toplevel";
    // The shell forbids a buffer before the first configure is acknowledged, so this commit is
    // empty and the picture waits in next.
    wl_surface_commit(w.surface);
}

} // namespace

WaylandWindow* RootOf(WaylandState& s, WaylandWindow* w)
{
    // Climbs from a submenu through its menus to the window they hang from. The limit of 16 steps
    // ends the walk even if parents formed a loop. The result is null when a parent is gone.
    for (int depth = 0; w != nullptr && w->popup != nullptr && depth < 16; depth++)
        w = s.Find(w->popupParent);
    return w;
}

void CommitIfReady(WaylandState& s, WaylandWindow& w)
{
    // A drag icon has no shell role and never gets a configure, so it counts as mapped by its flag
    // alone.
    bool mapped = (w.xdgSurface != nullptr && w.configured) || w.dragIcon;
    if (w.next != nullptr && mapped && w.frame == nullptr)
        Commit(s, w);
}

void Reposition(WaylandState& s, WaylandWindow& w)
{
    w.repositionWanted = false;
    WaylandWindow* parent = s.Find(w.popupParent);
    if (w.popup == nullptr || parent == nullptr || parent->xdgSurface == nullptr)
        return;
    // Reposition requests came with version 3 of the shell; sending one to an older version is a
    // protocol error. The token is 0 because PopupRepositioned ignores it.
    if (s.wmBaseVersion >= 3) {
        s.doing = "xdg_popup.reposition";
        xdg_positioner* positioner = PositionerFor(s, w, *parent);
        xdg_popup_reposition(w.popup, positioner, 0);
        xdg_positioner_destroy(positioner);
        return;
    }
    // An older shell cannot move a pop-up: open it again where it now belongs.
    DestroyRole(s, w);
    // MakePopup chooses the parent anew and takes the grab again. If it finds no parent, the menu
    // stays off the screen.
    MakePopup(s, w);
}

// --- requests --------------------------------------------------------------------------------

void WaylandBackend::CreateWindow(const CreateWindowRequest& r)
{
    WaylandState& s = *f;
    // A second request for the same id changes nothing. A new window gets a surface but no role,
    // so nothing can appear before Show.
    if (s.Find(r.window) != nullptr)
        return;
    WaylandWindow w;
    w.id = r.window;
    w.kind = r.kind;
    w.resizable = r.resizable;
    w.closable = r.closable;
    w.limits = r.limits;
    w.transientFor = r.transientFor;
    w.title = r.title;
    w.appId = r.resName.empty() ? "glyphwise" : r.resName;   // the desktop file's name
    w.x = r.frame.x;
    w.y = r.frame.y;
    w.width = std::clamp(r.frame.width, 1, 32767);
    w.height = std::clamp(r.frame.height, 1, 32767);
    s.doing = "wl_compositor.create_surface";
    w.surface = wl_compositor_create_surface(s.compositor);
    if (s.scale > 1)
        wl_surface_set_buffer_scale(w.surface, s.scale);
    s.windows.emplace(w.id, std::move(w));
}

void WaylandBackend::DestroyWindow(const DestroyWindowRequest& r)
{
    // The order matters: pop-ups, the window's own role, its buffers, the surface, and the map
    // entry last, because w points into that entry and WindowGone still needs the id.
    WaylandState& s = *f;
    WaylandWindow* w = s.Find(r.window);
    if (w == nullptr)
        return;
    // Pop-ups hanging from it go first: the shell demands it.
    for (auto& [id, other] : s.windows) {
        if (other.popup != nullptr && other.popupParent == w->id)
            DestroyRole(s, other);
    }
    DestroyRole(s, *w);
    w->buffers.clear();
    s.doing = "wl_surface.destroy";
    wl_surface_destroy(w->surface);
    WindowGone(s, w->id);
    s.windows.erase(r.window);
}

void WaylandBackend::SetTitle(const SetTitleRequest& r)
{
    WaylandWindow* w = f->Find(r.window);
    if (w == nullptr)
        return;
    // Kept even when there is no toplevel: MakeToplevel sends the stored title at the next Show.
    w->title = r.title;
    if (w->toplevel != nullptr) {
        f->doing = "xdg_toplevel.set_title";
        xdg_toplevel_set_title(w->toplevel, r.title.c_str());
    }
}

void WaylandBackend::Show(const ShowWindowRequest& r)
{
    WaylandState& s = *f;
    WaylandWindow* w = s.Find(r.window);
    // A drag image needs the data device's icon surface: it is not shown as a window.
    if (w == nullptr || w->xdgSurface != nullptr || w->kind == WindowKind::DragImage)
        return;
    // An existing xdgSurface means the window is already up, so a repeated Show stops above. A
    // menu that found no parent has none, and showing it again makes another try.
    w->shown = true;
    if (w->kind == WindowKind::Menu)
        MakePopup(s, *w);
    else
        MakeToplevel(s, *w);
}

void WaylandBackend::Hide(const HideWindowRequest& r)
{
    WaylandState& s = *f;
    WaylandWindow* w = s.Find(r.window);
    if (w == nullptr)
        return;
    w->shown = false;
    // As in DestroyWindow, pop-ups lose their roles before their parent does. The surface and
    // buffers are kept for the next Show.
    for (auto& [id, other] : s.windows) {
        if (other.popup != nullptr && other.popupParent == w->id)
            DestroyRole(s, other);
    }
    DestroyRole(s, *w);
}

void WaylandBackend::Move(const MoveWindowRequest& r)
{
    WaylandState& s = *f;
    WaylandWindow* w = s.Find(r.window);
    if (w == nullptr || (w->x == r.x && w->y == r.y))
        return;
    // A toplevel's place is the compositor's: the program keeps the one it asked for.
    w->x = r.x;
    w->y = r.y;
    // Just a mark, which Reposition clears, so a Move and a Resize in a row can share one request
    // to the shell.
    if (w->popup != nullptr)
        w->repositionWanted = true;
    if (w->kind != WindowKind::DragImage)
        s.caused.push_back(WindowMovedEvent{w->id, system_time(), r.x, r.y});
}

void WaylandBackend::Resize(const ResizeWindowRequest& r)
{
    WaylandState& s = *f;
    WaylandWindow* w = s.Find(r.window);
    if (w == nullptr)
        return;
    int32 width = Clamp(r.width, w->limits.minWidth, std::min(w->limits.maxWidth, 32767));
    int32 height = Clamp(r.height, w->limits.minHeight, std::min(w->limits.maxHeight, 32767));
    if (width == w->width && height == w->height)
        return;
    w->width = width;
    w->height = height;
    // The limits pin a fixed window to its size, so they have to follow the new one.
    if (!w->resizable)
        SetLimits(s, *w);
    if (w->popup != nullptr)
        w->repositionWanted = true;
    s.caused.push_back(WindowResizedEvent{w->id, system_time(), width, height});
}

void WaylandBackend::SetSizeLimits(const SetSizeLimitsRequest& r)
{
    if (WaylandWindow* w = f->Find(r.window)) {
        w->limits = r.limits;
        SetLimits(*f, *w);
    }
}

void WaylandBackend::GrabPointer(const GrabPointerRequest& r)
{
    // The pop-up took the compositor's grab as it opened; this routes our own surfaces' input.
    f->grabWindow = r.grab ? r.window : kNoWindow;
}

void WaylandBackend::ScrollArea(const ScrollAreaRequest& r)
{
    // Nothing is committed here. The scrolled area is remembered until the next Present, which
    // copies it into the buffer and reports it as damage.
    WaylandWindow* w = f->Find(r.window);
    if (w == nullptr)
        return;
    // The window moved its own pixels already; a picture of ours moves the same way.
    if (w->picture.View().IsValid())
        MovePixels(w->picture.View(), r.area, r.dx, r.dy);
    AddRect(w->scrolled, ClipTo(r.area, w->width, w->height));
}

void WaylandBackend::Present(const PresentRequest& r)
{
    WaylandState& s = *f;
    WaylandWindow* w = s.Find(r.window);
    if (w == nullptr || r.width <= 0 || r.height <= 0)
        return;
    render::Surface picture;
    if (r.shared != nullptr) {
        // A shared picture is read where it lies. Our own copy is dropped, so that ScrollArea does
        // not move pixels that are no longer the source.
        picture = r.shared->Buffer().View();
        w->picture.Resize(0, 0);
    } else {
        // Pixels carried in the request: kept in a picture of our own, the source of every buffer.
        if (w->picture.View().width != r.width || w->picture.View().height != r.height) {
            if (!w->picture.Resize(r.width, r.height))
                return;
        }
        picture = w->picture.View();
        const uint32* source = r.pixels.data();
        const uint32* end = source + r.pixels.size();
        for (const IntRect& rect : r.rects) {
            // The rectangles' pixels follow one another in the request. Negative sizes count as
            // zero.
            size_t count = static_cast<size_t>(std::max(rect.width, 0)) * std::max(rect.height, 0);
            if (count > static_cast<size_t>(end - source))
                break;   // a malformed request: never read past its pixels
            // Clipping limits what is written, while the source offset still uses the original
            // rectangle: if two columns are cut off at the left, each row starts two pixels in.
            IntRect clipped = ClipTo(rect, picture.width, picture.height);
            for (int32 y = clipped.y; y < clipped.y + clipped.height; y++)
                memcpy(picture.Pixel(clipped.x, y), source + static_cast<size_t>(y - rect.y) * rect.width + (clipped.x - rect.x),
                    static_cast<size_t>(clipped.width) * 4);
            // Steps over the whole unclipped rectangle, 40 pixels for one of 10 by 4, or the next
            // one would read the wrong pixels.
            source += count;
        }
    }
    ShmBuffer* b = BufferToFill(s, *w, r.width, r.height);
    if (b == nullptr)
        return;
    // The areas scrolled since the last present come first, then the ones redrawn in this request.
    std::vector<IntRect> changed = w->scrolled;
    changed.insert(changed.end(), r.rects.begin(), r.rects.end());
    w->scrolled.clear();
    // The compositor shows nothing of this size yet: all of it is news.
    if (w->shownWidth != r.width || w->shownHeight != r.height)
        changed.push_back(IntRect{0, 0, r.width, r.height});
    const bool premultiply = w->kind == WindowKind::DragImage;
    // Stale areas are what this buffer missed while others were shown; changed areas are new to
    // the window. Both come from the full picture, so the buffer ends up complete whichever one
    // was picked.
    for (const IntRect& rect : PixelsOfEither(b->stale, changed, std::min(b->width, picture.width), std::min(b->height, picture.height)))
        CopyRect(*b, picture, rect, premultiply);
    b->stale.clear();
    // Just the changes are reported as damage: the stale areas are already on the screen from
    // another buffer. Damage adds up over presents until Commit sends and clears it.
    for (const IntRect& rect : changed)
        AddRect(w->damage, ClipTo(rect, r.width, r.height));
    // If the window is not configured or a frame is pending, the buffer waits here for
    // SurfaceConfigure or FrameDone to commit it.
    w->next = b;
    CommitIfReady(s, *w);
}

} // namespace kit::display::wayland
