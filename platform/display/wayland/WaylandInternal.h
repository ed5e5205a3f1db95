// The Wayland backend's state, shared by its files: the connection and its globals, the seat,
// and the program's windows with their surfaces and buffers. Display thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <xdg-shell-client-protocol.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <primary-selection-unstable-v1-client-protocol.h>

#include "render/Surface.h"

#include "display/BackendHost.h"
#include "display/Protocol.h"

namespace kit::display::wayland {

// One wl_shm buffer of a window, mapped here; the compositor reads it from commit to release.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    uint8* data = nullptr;
    size_t size = 0;
    int32 width = 0, height = 0, stride = 0;
    bool busy = false;                  // committed and not yet released
    std::vector<IntRect> stale;         // changed on the screen since this buffer was last shown
    ~ShmBuffer();
};

struct WaylandWindow {
    WindowId id = kNoWindow;
    WindowKind kind = WindowKind::Titled;
    bool resizable = true, closable = true;
    SizeLimits limits;
    WindowId transientFor = kNoWindow;
    std::string title, appId;
    int32 x = 0, y = 0;                 // where the program believes the client area is (device pixels)
    int32 width = 1, height = 1;        // device pixels

    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    xdg_popup* popup = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    WindowId popupParent = kNoWindow;
    bool shown = false;                 // the program showed it
    bool configured = false;            // the role has its first configure acked
    bool repositionWanted = false;      // a shown pop-up moved or changed size
    int32 configuredWidth = 0, configuredHeight = 0;   // the toplevel's latest suggestion (device pixels)

    // Presenting: a buffer is filled from the window's picture, then committed once a frame allows.
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
    ShmBuffer* next = nullptr;          // filled, waiting for the frame callback
    std::vector<IntRect> damage;        // of next, since the last commit
    std::vector<IntRect> scrolled;      // areas a scroll moved, copied and damaged with the next present
    wl_callback* frame = nullptr;
    int32 shownWidth = 0, shownHeight = 0;   // the size of the buffer last committed, 0 when unmapped
    render::PixelBuffer picture;        // the window's pixels, for presents that carry them
    CursorKind cursor = CursorKind::Arrow;
};

// Bytes on their way to another program through a pipe that took only part of them.
struct PendingWrite {
    int fd = -1;
    std::shared_ptr<const std::string> bytes;
    size_t offset = 0;
    bigtime_t deadline = 0;
};

// What this program offers on a selection: a wl_data_source or a primary-selection source.
struct OwnedSelection {
    void* source = nullptr;
    std::shared_ptr<const std::string> text;   // null: no text
    std::vector<SelectionData> data;
};

// One selection: what the program owns of it, or another program's offer.
struct SelectionChannel {
    SelectionKind kind = SelectionKind::Clipboard;
    OwnedSelection owned;
    void* offer = nullptr;              // the current owner's wl_data_offer or primary offer
};

// Another program's text on its way in through a pipe.
struct PendingRead {
    int fd = -1;
    std::shared_ptr<SelectionRead> read;
    std::string text;
    bigtime_t stepDeadline = 0, totalDeadline = 0;
    bool latin1 = false;
};

struct WaylandState {
    BackendHost* host = nullptr;
    std::string displayName;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    uint32 wmBaseVersion = 0;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wl_seat* seat = nullptr;
    uint32 seatVersion = 0;
    wl_data_device_manager* dataManager = nullptr;
    wl_data_device* dataDevice = nullptr;
    zwp_primary_selection_device_manager_v1* primaryManager = nullptr;
    zwp_primary_selection_device_v1* primaryDevice = nullptr;
    SelectionChannel channels[2];       // the clipboard, the primary selection
    std::map<void*, std::vector<std::string>> offerTypes;   // each offer's MIME types, as announced
    std::vector<PendingWrite> writes;   // transfers to other programs under way
    std::vector<PendingRead> reads;     // and from them
    struct Output {
        wl_output* output = nullptr;
        int32 width = 0, height = 0, scale = 1;
    };
    std::vector<Output> outputs;
    int32 scale = 1;                    // device pixels per unit, fixed at the start

    std::map<WindowId, WaylandWindow> windows;
    std::vector<Event>* out = nullptr;  // where listeners put events while the connection is read
    std::vector<Event> caused;          // events of requests and of reads outside WaitEvents
    const char* doing = "starting";     // the last kind of request sent, for a protocol error's report

    // Input.
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    WindowId pointerWindow = kNoWindow;
    uint32 pointerSerial = 0;           // of the latest enter, for the cursor
    double pointerX = 0, pointerY = 0;  // surface coordinates of pointerWindow
    uint32 buttons = 0;
    float axisNotches[2] = {0, 0};      // this frame's notches (vertical, horizontal)
    float axisSmooth[2] = {0, 0};       // smooth scrolling not yet a whole notch
    bool axisDiscrete[2] = {false, false};
    uint32 axisTime = 0;
    WindowId keyboardWindow = kNoWindow;
    WindowId activeWindow = kNoWindow;  // the toplevel told it is active
    WindowId grabWindow = kNoWindow;    // a menu holding pointer and keys
    uint32 inputSerial = 0;             // of the latest press, for pop-up grabs
    WindowId inputWindow = kNoWindow;   // where that press went
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
    uint32 modifiers = 0;
    int32 repeatRate = 25, repeatDelay = 600;   // per second, milliseconds
    TimerId repeatTimer = kNoTimer;
    uint32 repeatKey = 0;

    wl_cursor_theme* cursorTheme = nullptr;
    bool cursorThemeTried = false;      // loaded (or failed) once the pointer first needed it
    wl_surface* cursorSurface = nullptr;

    WaylandWindow* Find(WindowId id)
    {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }
    WaylandWindow* FindSurface(wl_surface* surface)
    {
        for (auto& [id, w] : windows) {
            if (w.surface == surface)
                return &w;
        }
        return nullptr;
    }
    std::vector<Event>& Out() { return out != nullptr ? *out : caused; }
};

// WaylandWindows.cpp
void CommitIfReady(WaylandState& s, WaylandWindow& w);
void Reposition(WaylandState& s, WaylandWindow& w);
// The toplevel a window belongs to: itself, or the toplevel its pop-ups hang from.
WaylandWindow* RootOf(WaylandState& s, WaylandWindow* w);

// WaylandSelections.cpp: the devices once the seat is known; the transfers' next steps, the
// overdue ones ended.
void StartSelections(WaylandState& s);
void StopSelections(WaylandState& s);
void AdvanceTransfers(WaylandState& s);

// WaylandInput.cpp
void ListenToSeat(WaylandState& s);
void StartSeat(WaylandState& s);   // the cursors, once the globals are bound
void StopSeat(WaylandState& s);
void ApplyCursor(WaylandState& s);
void StopRepeat(WaylandState& s);
// A pop-up the compositor dismissed (a click outside): the menu holding the grab hears a click
// far outside itself, as it would under an X pointer grab.
void ClickOutside(WaylandState& s, WindowId window);
void WindowGone(WaylandState& s, WindowId window);

} // namespace kit::display::wayland
