// The Wayland connection: the globals, reading with deadlines, and the connection's faults.
#include "display/wayland/WaylandBackend.h"

#include "display/wayland/WaylandInternal.h"
#include "display/wayland/WaylandTextInput.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include <OS.h>

namespace kit::display::wayland {

namespace {

// Five seconds in microseconds, granted to each round trip separately and not to Open as a whole.
constexpr bigtime_t kOpenTimeout = 5000000;

// --- outputs: the screen's size and scale ---

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}

void OutputMode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto& s = *static_cast<WaylandState*>(data);
    // A compositor may also announce modes that are not in use; only the current one gives the
    // output's size.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0)
        return;
    for (WaylandState::Output& o : s.outputs) {
        if (o.output == output) {
            o.width = width;
            o.height = height;
        }
    }
}

// Empty handlers still have to be in the table: libwayland aborts when an event arrives for a null
// listener entry.
void OutputDone(void*, wl_output*) {}

void OutputScale(void* data, wl_output* output, int32_t factor)
{
    auto& s = *static_cast<WaylandState*>(data);
    for (WaylandState::Output& o : s.outputs) {
        if (o.output == output)
            o.scale = std::max(1, factor);
    }
}

const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale};

// --- the shell's ping ---

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial)
{
    // The pong has to carry the ping's serial; a compositor may treat a client that does not reply
    // as hung.
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {WmBasePing};

// --- globals ---

template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted)
{
    // Binding above the offered version is a protocol error, so the lower one wins: offered 6 and
    // wanted 4 binds 4, offered 1 binds 1.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        s.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        s.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        // This must use the same cap as the bind below, so that the recorded version is the one
        // the object really has: offered 6 gives 3 in both places.
        s.wmBaseVersion = std::min<uint32>(version, 3);   // 3: pop-ups that move
        s.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 3);
        xdg_wm_base_add_listener(s.wmBase, &kWmBaseListener, &s);
    } else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        s.decorations = Bind<zxdg_decoration_manager_v1>(registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && s.seat == nullptr) {
        // 7: wheel notches as axis_discrete, and frames that group an event's parts.
        s.seatVersion = std::min<uint32>(version, 7);
        // Only the first seat announced is bound; a later one falls through to the last branch.
        s.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 7);
        ListenToSeat(s);   // its capabilities come at once
    } else if (strcmp(interface, wl_data_device_manager_interface.name) == 0) {
        s.dataManager = Bind<wl_data_device_manager>(registry, name, &wl_data_device_manager_interface, version, 3);
    } else if (strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) == 0) {
        s.primaryManager = Bind<zwp_primary_selection_device_manager_v1>(registry, name,
            &zwp_primary_selection_device_manager_v1_interface, version, 1);
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        WaylandState::Output o;
        o.output = Bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        s.outputs.push_back(o);
        // The listener gets the whole state and not the address of o, which is a local copy of an
        // element the vector may move. The handlers therefore find their output by its proxy.
        wl_output_add_listener(o.output, &kOutputListener, &s);
    } else {
        BindTextInputGlobal(s, registry, name, interface, version);
    }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void SyncDone(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<bool*>(data) = true;
    // A sync callback fires once, so its proxy is freed here.
    wl_callback_destroy(callback);
}

const wl_callback_listener kSyncListener = {SyncDone};

// The globals and the seat's devices, released before the connection closes: the proxies are
// ours to free, whatever the compositor does with its side.
void ReleaseGlobals(WaylandState& s)
{
    if (s.dataDevice != nullptr) {
        // The release request exists only from a certain version on, and sending it to an older
        // object would be a protocol error. The plain destroy just frees the proxy on our side.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.dataDevice)) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION)
            wl_data_device_release(s.dataDevice);
        else
            wl_data_device_destroy(s.dataDevice);
    }
    if (s.primaryDevice != nullptr)
        zwp_primary_selection_device_v1_destroy(s.primaryDevice);
    if (s.dataManager != nullptr)
        wl_data_device_manager_destroy(s.dataManager);
    if (s.primaryManager != nullptr)
        zwp_primary_selection_device_manager_v1_destroy(s.primaryManager);
    if (s.decorations != nullptr)
        zxdg_decoration_manager_v1_destroy(s.decorations);
    // Destroying xdg_wm_base while surfaces made from it still live is a protocol error, so the
    // windows must be gone before this runs.
    if (s.wmBase != nullptr)
        xdg_wm_base_destroy(s.wmBase);
    if (s.seat != nullptr) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.seat)) >= WL_SEAT_RELEASE_SINCE_VERSION)
            wl_seat_release(s.seat);
        else
            wl_seat_destroy(s.seat);
    }
    for (WaylandState::Output& o : s.outputs)
        wl_output_destroy(o.output);   // bound at version 2, before release
    s.outputs.clear();
    if (s.shm != nullptr)
        wl_shm_destroy(s.shm);
    if (s.compositor != nullptr)
        wl_compositor_destroy(s.compositor);
    if (s.registry != nullptr)
        wl_registry_destroy(s.registry);
    // With every pointer cleared, a second call would find nothing left to free.
    s.dataDevice = nullptr;
    s.primaryDevice = nullptr;
    s.dataManager = nullptr;
    s.primaryManager = nullptr;
    s.decorations = nullptr;
    s.wmBase = nullptr;
    s.seat = nullptr;
    s.shm = nullptr;
    s.compositor = nullptr;
    s.registry = nullptr;
}

} // namespace

WaylandBackend::WaylandBackend() : f(std::make_unique<WaylandState>()) {}

WaylandBackend::~WaylandBackend()
{
    WaylandState& s = *f;
    // Without a display Open never connected, and there is nothing to release. An Open that failed
    // after connecting still gets the full teardown, so the Stop calls below can run without their
    // Start calls having run.
    if (s.display == nullptr)
        return;
    // The ids are copied first, so the loop does not walk s.windows while DestroyWindow may be
    // erasing from it.
    std::vector<WindowId> ids;
    for (auto& [id, w] : s.windows)
        ids.push_back(id);
    for (WindowId id : ids)
        DestroyWindow(DestroyWindowRequest{id});
    StopTextInput(s);
    StopSeat(s);
    StopSelections(s);
    if (s.cursorSurface != nullptr)
        wl_surface_destroy(s.cursorSurface);
    if (s.cursorTheme != nullptr)
        wl_cursor_theme_destroy(s.cursorTheme);
    if (s.keyState != nullptr)
        xkb_state_unref(s.keyState);
    if (s.keymap != nullptr)
        xkb_keymap_unref(s.keymap);
    if (s.xkb != nullptr)
        xkb_context_unref(s.xkb);
    ReleaseGlobals(s);
    // Disconnecting does not send what is still queued, so the destroy requests are flushed first.
    wl_display_flush(s.display);
    wl_display_disconnect(s.display);
}

// --- faults: the compositor gone, or a protocol error it ended the connection for ------------

void WaylandBackend::CheckConnection()
{
    // Returns only when the connection is healthy; callers need no error path of their own after
    // it.
    WaylandState& s = *f;
    int error = wl_display_get_error(s.display);
    if (error == 0)
        return;
    // EPROTO means the compositor reported a protocol error, and only then are there an interface,
    // object and code to print. Other errors are ordinary errno values.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t object = 0;
        uint32_t code = wl_display_get_protocol_error(s.display, &interface, &object);
        fprintf(stderr, "glyphwise: the Wayland compositor ended the connection for a protocol error: %s@%u, error %u, after a %s request; quitting\n",
            interface != nullptr ? interface->name : "unknown interface", object, code, s.doing);
    } else {
        fprintf(stderr, "glyphwise: lost the connection to the Wayland compositor \"%s\" (%s); quitting\n",
            s.displayName.c_str(), strerror(error));
    }
    fflush(stderr);
    // _exit runs no destructors or exit handlers, so nothing tries to use the dead connection on
    // the way out. It does not write out stdio buffers either, hence the flush before it.
    _exit(1);
}

// Reads what the compositor sent, waiting up to timeout (negative: until it or wakeFd speaks);
// true when anything was read. Writes that the socket cannot take yet wait for it in the same poll.
bool WaylandBackend::ReadConnection(int wakeFd, bigtime_t timeout)
{
    wl_display* display = f->display;
    // prepare_read fails while events are queued but not dispatched. Emptying the queue first
    // keeps the poll from sleeping on events already received. Once it succeeds, each path must
    // either read or cancel, as the branches below do.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    // Requests go out before the wait, or the compositor might never see what we are waiting for
    // it to answer. EAGAIN means the socket is full, so the poll also watches for room and the
    // rest is flushed afterwards.
    bool unsent = wl_display_flush(display) < 0 && errno == EAGAIN;
    // The display must stay at index 0, which the checks after the poll rely on. A wakeFd of -1,
    // as RoundTrip passes, is ignored by poll.
    std::vector<pollfd> fds{{wl_display_get_fd(display), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0},
        {wakeFd, POLLIN, 0}};
    // Transfers to other programs wait in the same poll, until their deadline at most.
    auto until = [&](bigtime_t deadline) {
        // Each deadline can only shorten the wait: from -1 (no limit), one 300000 away makes it
        // 300000, another 100000 away makes it 100000, and one already past makes it 0.
        bigtime_t left = std::max<bigtime_t>(0, deadline - system_time());
        timeout = timeout < 0 ? left : std::min(timeout, left);
    };
    for (const PendingWrite& w : f->writes) {
        fds.push_back(pollfd{w.fd, POLLOUT, 0});
        until(w.deadline);
    }
    for (const PendingRead& r : f->reads) {
        fds.push_back(pollfd{r.fd, POLLIN, 0});
        until(std::min(r.stepDeadline, r.totalDeadline));
    }
    // Microseconds are rounded up to milliseconds, so 1 becomes 1 ms and 1500 becomes 2 ms;
    // rounding down would make the last fraction a busy loop of zero waits. The cap keeps the
    // value within an int.
    int ms = timeout < 0 ? -1 : static_cast<int>(std::min<bigtime_t>((timeout + 999) / 1000, 1 << 30));
    int ready = poll(fds.data(), fds.size(), ms);
    // This runs even when the poll found nothing ready, because a transfer's deadline may be what
    // ended the wait.
    if (!f->writes.empty() || !f->reads.empty())
        AdvanceTransfers(*f);
    // Hang-up and error count as readable, so that the read runs into the failure and
    // CheckConnection reports it. A failed poll, such as one interrupted by a signal, counts as
    // nothing to read.
    bool readable = ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (readable) {
        if (wl_display_read_events(display) < 0)
            CheckConnection();
    } else {
        // A prepared read that is not carried out must be withdrawn, or another thread reading
        // this display could block on it.
        wl_display_cancel_read(display);
    }
    if (ready > 0 && (fds[0].revents & POLLOUT) != 0)
        wl_display_flush(display);
    // Reading only queues the events; the listeners run here.
    if (wl_display_dispatch_pending(display) < 0)
        CheckConnection();
    CheckConnection();
    // This speaks of the compositor's socket only: a wake through wakeFd or progress on a transfer
    // alone gives false.
    return readable;
}

// A round trip with a deadline: libwayland's own waits for ever on a compositor that hangs.
bool WaylandBackend::RoundTrip(bigtime_t timeout)
{
    bool done = false;
    // The compositor answers a sync after handling the requests sent before it, so once done is
    // set the events those requests caused at once have been dispatched too.
    wl_callback* callback = wl_display_sync(f->display);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    bigtime_t deadline = system_time() + timeout;
    while (!done) {
        // Any event can end a single read early, so the remaining time is worked out anew and the
        // deadline covers the whole loop.
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            return false;
        ReadConnection(-1, left);
    }
    return true;
}

status_t WaylandBackend::Open()
{
    WaylandState& s = *f;
    const char* name = getenv("WAYLAND_DISPLAY");
    // This name is for the messages; wl_display_connect(nullptr) looks up the variable itself.
    s.displayName = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    s.display = wl_display_connect(nullptr);
    if (s.display == nullptr) {
        fprintf(stderr, "glyphwise: cannot connect to the Wayland compositor \"%s\"\n", s.displayName.c_str());
        return B_ERROR;
    }
    s.host = Host();
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &kRegistryListener, &s);
    // Globals, then what the bound ones tell at once (outputs' modes and scales, the seat).
    if (!RoundTrip(kOpenTimeout) || !RoundTrip(kOpenTimeout)) {
        fprintf(stderr, "glyphwise: the Wayland compositor \"%s\" does not answer\n", s.displayName.c_str());
        return B_ERROR;
    }
    // Only these three are required. Without a seat, a decoration manager or the selection
    // managers Open still goes on, with those pointers null.
    if (s.compositor == nullptr || s.shm == nullptr || s.wmBase == nullptr) {
        fprintf(stderr, "glyphwise: the Wayland compositor \"%s\" offers no %s\n", s.displayName.c_str(),
            s.compositor == nullptr ? "wl_compositor" : s.shm == nullptr ? "wl_shm" : "xdg_wm_base (xdg-shell)");
        return B_ERROR;
    }
    // The largest output scale wins, so outputs at 1 and 2 raise a scale of 1 to 2. This has to
    // follow the second round trip, which brings the scales.
    for (const WaylandState::Output& o : s.outputs)
        s.scale = std::max(s.scale, o.scale);
    s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Started only now, when each global announced at connection has been bound, so a null pointer
    // means it was not offered.
    StartSeat(s);
    StartSelections(s);
    StartTextInput(s);
    RoundTrip(kOpenTimeout);   // the seat's devices, the keymap
    return B_OK;
}

ScreenInfo WaylandBackend::Screen() const
{
    ScreenInfo info{0, 0, f->scale};
    for (const WaylandState::Output& o : f->outputs) {
        // Width and height are maximised separately: outputs of 1920x1080 and 1080x1920 give
        // 1920x1920, a size that either fits in.
        info.width = std::max(info.width, o.width);
        info.height = std::max(info.height, o.height);
    }
    // Until a current mode is known, 1280x800 is assumed and multiplied by the scale, since modes
    // count hardware pixels: at scale 2 this gives 2560x1600.
    if (info.width == 0 || info.height == 0) {
        info.width = 1280 * f->scale;
        info.height = 800 * f->scale;
    }
    return info;
}

void WaylandBackend::WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout)
{
    WaylandState& s = *f;
    // The pointer to the caller's vector holds for this call only and is cleared at the end, as
    // the vector may not outlive it.
    s.out = &out;
    // Events set aside since the last call go first, and the zero timeout keeps them from waiting
    // on the compositor.
    if (!s.caused.empty()) {
        for (Event& event : s.caused)
            out.push_back(std::move(event));
        s.caused.clear();
        timeout = 0;
    }
    // Done before the poll, so that the flush in ReadConnection sends any requests this makes.
    for (auto& [id, w] : s.windows) {
        if (w.repositionWanted)
            Reposition(s, w);
    }
    wl_display_dispatch_pending(s.display);
    // Events from the dispatch just above are already in hand, so the read below must not sleep.
    if (!out.empty())
        timeout = 0;
    ReadConnection(wakeFd, timeout);
    // Comparing once after all dispatching reports only the net change: if the keyboard leaves a
    // window and returns to it in one batch, no activation events are sent.
    UpdateActivation(out);
    s.out = nullptr;
}

// The active window is the toplevel holding the keyboard, or the one its open menu hangs from.
void WaylandBackend::UpdateActivation(std::vector<Event>& out)
{
    WaylandState& s = *f;
    WaylandWindow* root = RootOf(s, s.Find(s.keyboardWindow));
    WindowId active = root != nullptr ? root->id : kNoWindow;
    if (active == kNoWindow && s.grabWindow != kNoWindow)
        active = s.activeWindow;   // a menu's grab took the keyboard for a moment
    if (active == s.activeWindow)
        return;
    bigtime_t now = system_time();
    // The old window may have been destroyed meanwhile, and then it gets no event. Otherwise its
    // deactivation comes before the new window's activation.
    if (s.Find(s.activeWindow) != nullptr)
        out.push_back(WindowActivatedEvent{s.activeWindow, now, false});
    s.activeWindow = active;
    if (active != kNoWindow)
        out.push_back(WindowActivatedEvent{active, now, true});
}

std::shared_ptr<WindowBuffer> WaylandBackend::MakeWindowBuffer(int32 width, int32 height)
{
    // Memory the backend reads itself: a present then copies only its rectangles, once, into a
    // buffer the compositor has released.
    return WindowBuffer::MakeShared(width, height);
}

} // namespace kit::display::wayland
