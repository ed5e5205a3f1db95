// The X11 backend's internals, shared by the files of x11/: the connection (X11State), the
// program's windows (X11Windows), text input (X11TextInput), cursors, and the functions the
// files share. Nothing outside x11/ includes it but its tests.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/Surface.h"

#include "display/Protocol.h"
#include "display/x11/X11Atoms.h"
#include "display/x11/X11InputMethod.h"

namespace kit::display::x11 {

// The last picture a window presented, kept so that exposes are repainted without the window.
struct FrontBuffer {
    int32 width = 0, height = 0;
    int32 stride = 0;                  // bytes per row
    uint8* bits = nullptr;
    XImage* image = nullptr;           // wraps bits (native pixel format) or is null
    std::unique_ptr<XShmSegmentInfo> shm;   // on the heap: the shared image keeps its address
    bool shared = false;               // bits live in an attached MIT-SHM segment
    render::PixelBuffer plain;         // bits when not shared
    bool complete = false;             // every pixel has been presented at least once
    bool putPending = false;           // a shared put the server may not have read yet
    // Set when bits are the window's own back buffer (a shared segment, WindowBuffer.h): the
    // window moves and draws them itself, and an expose is repainted from them only while
    // exposeRead holds the window off (until the puts are read: SyncSharedPuts).
    std::shared_ptr<WindowBuffer> window;
    std::unique_ptr<WindowBuffer::Reading> exposeRead;
    // Presents put from the window's buffer that the server is not yet known to have read: they
    // end once it has answered anything sent after lastPut (ReleaseReadPuts), or at a sync.
    std::vector<SharedPresent> heldReads;
    unsigned long lastPut = 0;         // the serial of the last shared put
};

// A copy of the window onto itself that the server may not have reported on yet: a damage
// event older than it (a smaller serial) was copied along with the pixels.
struct PendingScroll {
    unsigned long serial = 0;
    IntRect area;
    int32 dx = 0, dy = 0;
    // Copied without graphics exposures, the window being unobscured: the server says nothing
    // of it, and should the window have been covered by then, the copy is repainted instead.
    bool quiet = false;
    IntRect landed;
};

// The window manager's frame around a client area, each side in pixels.
struct FrameExtents {
    int32 left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

struct NativeWindow {
    WindowId id = kNoWindow;
    ::Window xid = 0;
    WindowKind kind = WindowKind::Titled;
    bool closable = true;
    bool resizable = true;
    bool minimizable = true;
    bool zoomable = true;
    bool mapped = false;
    bool onScreen = false;                          // mapped, as the server has said
    FrameExtents extents;                           // as the fit on the screen last took them
    IntRect shownAt;                                // where the fit at the last show put it
    bool focused = false;
    SizeLimits limits;
    int32 x = 0, y = 0, width = 0, height = 0;     // as last reported to the window side
    FrontBuffer front;
    Visual* visual = nullptr;                       // the screen's, or a 32-bit one for a translucent drag image
    int depth = 0;
    Colormap colormap = 0;                          // own colormap of a 32-bit window
    GC gc = nullptr;                                // own GC of a 32-bit window; else the shared one
    bool argb = false;                              // alpha reaches a compositor (premultiplied)
    bool takesText = false;                         // its focused view takes typed text
    bool imFocused = false;                         // as last told to the input method
    SetCaretSpotRequest caret{};                    // the caret's spot; window 0 until told
    CursorKind cursor = CursorKind::Arrow;          // defined when the window is made
    std::vector<IntRect> exposed;                   // collected until the last Expose of a series
    std::vector<PendingScroll> scrolls;             // oldest first (X11Scroll.cpp)
    bool unobscured = false;                        // the last VisibilityNotify said so
    // Damage to repaint from the window's own buffer once it may be read (it was being drawn, or
    // was ahead of the screen), followed through the copies made since.
    std::vector<IntRect> deferred;
};

// The connection, as every part of the backend uses it.
struct X11State {
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    GC copyGc = nullptr;               // graphics exposures on: for scrolling a window onto itself
    GC quietCopyGc = nullptr;          // the same without them, for a window nothing covers
    std::vector<Event> caused;         // events requests caused, handed out by the next WaitEvents
    bool nativeFormat = false;         // 32-bit pixels with the B, G, R byte order of our buffers
    bool useShm = false;
    std::atomic<bool> shareBuffers{false};   // useShm, for MakeWindowBuffer on the windows' threads
    bool hasShape = false;             // the SHAPE extension, for drag images without a compositor
    Atoms atoms{};
    std::string displayName;           // for the input method's own connection
    int32 scale = 1;                   // device pixels per unit, from Xft.dpi or GDK_SCALE
    ServerTime lastUserTime = 0;       // server time of the last input event, 0 before the first
    ::Window timeWindow = 0;           // made on first use by CurrentServerTime (X11Time.cpp)
    BackendHost* host = nullptr;       // the display loop's face: timers, replies, work on the loop
};

// The program's windows on the screen, by id and by X window.
class X11Windows {
public:
    NativeWindow* Find(WindowId id)
    {
        auto it = fById.find(id);
        return it != fById.end() ? &it->second : nullptr;
    }
    NativeWindow* FindX(::Window xid)
    {
        auto it = fByXid.find(xid);
        return it != fByXid.end() ? Find(it->second) : nullptr;
    }
    void Add(NativeWindow w)
    {
        fByXid[w.xid] = w.id;
        fById.emplace(w.id, std::move(w));
    }
    void Remove(const NativeWindow& w)   // w is gone after
    {
        fByXid.erase(w.xid);
        fById.erase(w.id);
    }
    auto begin() { return fById.begin(); }
    auto end() { return fById.end(); }

    FrameExtents lastExtents;          // the latest frame the window manager gave any window

private:
    std::unordered_map<WindowId, NativeWindow> fById;
    std::unordered_map<::Window, WindowId> fByXid;
};

// X11Input.cpp: text input as the display thread sees it: the input method (X11InputMethod.h)
// started, its server watched for its death and the method replaced then, the focus and the
// keys held (to tell repeats from presses).
class X11TextInput {
public:
    X11TextInput(X11State& state, X11Windows& windows) : s(state), fWindows(windows) {}
    ~X11TextInput();   // the method's thread ends
    X11TextInput(const X11TextInput&) = delete;
    X11TextInput& operator=(const X11TextInput&) = delete;

    void Start();
    InputMethod* Method() { return fMethod.get(); }   // null without one
    void TakeNews(std::vector<Event>& out, bool signalled = false);   // signalled: the news descriptor was ready
    // A DestroyNotify of the server's window: the server is gone (true), and the method too.
    bool ServerDestroyed(const XDestroyWindowEvent& event);
    void UpdateFocus(NativeWindow& w);   // on for a focused window whose view takes text
    unsigned long ShownServer() const { return fServerShown.load(); }   // any thread
    // A key's press (true when it was held already: a repeat) and its release.
    bool Pressed(unsigned int keycode) { return !fKeysDown.insert(keycode).second; }
    void Released(unsigned int keycode) { fKeysDown.erase(keycode); }

private:
    void WatchServer(::Window server);
    void ServerDied();

    X11State& s;
    X11Windows& fWindows;
    std::unique_ptr<InputMethod> fMethod;   // composition, dead keys, input method servers
    ::Window fServer = None;                // the server's window, watched for its death
    std::atomic<unsigned long> fServerShown{None};   // fServer, for other threads
    std::set<unsigned int> fKeysDown;       // keycodes
};

// X errors between the two calls are collected instead of logged; EndTrap syncs and says
// whether none came (X11Backend.cpp). Requests to other programs' windows need this.
void BeginTrap();
bool EndTrap(Display* display);

// The program's own windows, for the error handler: an error about any other window is a race
// with a window that went away, not a fault (X11Backend.cpp).
void OwnWindowMade(::Window xid);
void OwnWindowGone(::Window xid);
bool IsOwnWindow(::Window xid);

// X11Placement.cpp: windows kept on the screen. AskFrameExtents asks the window manager for the
// frame a new window will get; FitOnScreen, as a window is mapped, moves (and, if resizable,
// shrinks) it so that it and its frame lie inside the work area, and a floating window off the
// client areas of the program's other floating windows; FitAgain does it once more when the
// mapped window's real frame differs from the one the fit assumed. Changes are reported to the
// window side through out.
void AskFrameExtents(X11State& s, NativeWindow& w);
// X11Backend.cpp: the size and place hints from the window's limits, size and position.
void SetNormalHints(X11State& s, NativeWindow& w);
void FitOnScreen(X11State& s, X11Windows& windows, NativeWindow& w, std::vector<Event>& out);
void FitAgain(X11State& s, X11Windows& windows, NativeWindow& w, std::vector<Event>& out);
IntRect WorkArea(X11State& s);

// Puts a rectangle of the front buffer on the window (X11Backend.cpp).
void PutFront(X11State& s, NativeWindow& w, const IntRect& rect);
// Waits until the server has read the front buffer's shared pixels, so they may change, and
// lets the window write its buffer again after an expose's repaint.
void SyncSharedPuts(X11State& s, FrontBuffer& front);

// X11Scroll.cpp: pixels the server lost (Expose, GraphicsExpose) from an event of the given
// serial, followed through the copies made since; repainted from the front buffer, and what it
// cannot repaint collected in the window's exposed list.
void RepaintLost(X11State& s, NativeWindow& w, const IntRect& rect, unsigned long serial);
// Puts the deferred damage from the window's own buffer, which the caller may read now.
void PutDeferred(X11State& s, NativeWindow& w);
// Every copy up to serial has been reported on.
void ScrollsReported(NativeWindow& w, unsigned long serial);
// The server has processed every request up to serial: quiet copies up to it were made while
// nothing covered the window, and need no more care.
void QuietScrollsDone(NativeWindow& w, unsigned long serial);
// A VisibilityNotify: from now on copies are quiet only while nothing covers the window, and
// quiet copies the server made after serial (when it may already have been covered) are
// repainted from the front buffer.
void VisibilityChanged(X11State& s, NativeWindow& w, bool unobscured, unsigned long serial);

// X11Time.cpp. The server's time now: one round trip, the display thread only. Events that
// arrive meanwhile stay queued.
Time CurrentServerTime(X11State& s);
// The time for selection ownership and XDND messages: the last input's, or now before any input.
Time UserTime(X11State& s);

// X11Events.cpp: the pointer buttons held in an event's state, and the one an event names.
uint32 ButtonsOf(unsigned int state);
uint32 ButtonOf(unsigned int button);

// X11Events.cpp: a key's events, looked up here (PlainKey) or by the input method. text is what
// the method committed (composed) or the keymap's Latin-1 text, as UTF-8.
void PlainKey(X11State& s, X11TextInput& input, NativeWindow& w, XKeyEvent& e, std::vector<Event>& out);
void KeyEvents(X11State& s, X11TextInput& input, NativeWindow& w, XKeyEvent& e, KeySym keysym,
    const std::string& text, bool composed, std::vector<Event>& out);

// X11Input.cpp: the pointer's shapes, each made on first use and kept until the connection closes.
class X11Cursors {
public:
    explicit X11Cursors(X11State& state) : s(state) {}
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    void Define(NativeWindow& w, CursorKind shape);

private:
    X11State& s;
    std::unordered_map<int, Cursor> fCursors;   // by CursorKind
};

} // namespace kit::display::x11
