// The X11 connection, windows and presenting.
#include "display/x11/X11Backend.h"

#include "display/AppIcon.h"
#include "display/x11/X11Drag.h"
#include "display/x11/X11DropTarget.h"
#include "display/x11/X11Internal.h"
#include "display/x11/X11SelectionOwner.h"
#include "display/x11/X11Selections.h"
#include "display/x11/X11StartupNotify.h"

#include <X11/XKBlib.h>
#include <X11/Xresource.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <OS.h>

namespace kit::display::x11 {

// --- errors ----------------------------------------------------------------------------------

namespace {

// Only the display thread calls Xlib, so these need no lock of their own beyond the handler's.
// The sets are never destroyed: the display thread may still run while the program's statics go.
std::mutex sErrorLock;
std::set<std::pair<int, int>>& sReported = *new std::set<std::pair<int, int>>;
bool sTrapping = false;
bool sTrapped = false;
std::atomic<Display*> sMainDisplay{nullptr};   // the display thread's connection
std::set<XID>& sOwnWindows = *new std::set<XID>;   // the program's windows on the screen
// Errors about one of our windows wait until the events read before them are handled: another
// program may have destroyed it, and its DestroyNotify is then still in the queue.
std::vector<XErrorEvent>& sWindowErrors = *new std::vector<XErrorEvent>;

// Each kind of error once; the caller holds sErrorLock.
void Report(Display* display, const XErrorEvent& error)
{
    if (!sReported.insert({error.error_code, error.request_code}).second)
        return;
    char text[128] = "";
    XGetErrorText(display, error.error_code, text, sizeof(text));
    fprintf(stderr, "glyphwise: X error ignored: %s (request %d.%d)\n", text, error.request_code,
        error.minor_code);
}

int HandleError(Display* display, XErrorEvent* error)
{
    std::lock_guard<std::mutex> lock(sErrorLock);
    if (sTrapping) {
        sTrapped = true;
        return 0;
    }
    // Another program's window (a drop target, a requestor) or one of ours that another program
    // destroyed can go at any moment between our requests: a race, not a mistake.
    bool aboutWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (aboutWindow && sOwnWindows.count(error->resourceid) == 0)
        return 0;
    if (aboutWindow) {
        sWindowErrors.push_back(*error);
        return 0;
    }
    // An X error is a mistake in one request, never a reason to stop: log each kind once.
    Report(display, *error);
    return 0;
}

// Once every event read so far is handled: errors about windows that are still ours are told.
void ReportWindowErrors(Display* display)
{
    if (XEventsQueued(display, QueuedAlready) > 0)
        return;
    std::lock_guard<std::mutex> lock(sErrorLock);
    for (const XErrorEvent& error : sWindowErrors) {
        if (sOwnWindows.count(error.resourceid) != 0)
            Report(display, error);
    }
    sWindowErrors.clear();
}

int HandleIOError(Display* display)
{
    // The input method's own connection ends its thread only (X11InputMethod.cpp).
    if (display != sMainDisplay.load())
        return 0;
    fprintf(stderr, "glyphwise: lost the connection to the X server \"%s\"; quitting\n", DisplayString(display));
    fflush(stderr);
    _exit(1);
}

bool IsLocalConnection(Display* display)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

unsigned long ScaleToMask(uint8 value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

} // namespace

void OwnWindowMade(::Window xid)
{
    std::lock_guard<std::mutex> lock(sErrorLock);
    sOwnWindows.insert(xid);
}

void OwnWindowGone(::Window xid)
{
    std::lock_guard<std::mutex> lock(sErrorLock);
    sOwnWindows.erase(xid);
}

bool IsOwnWindow(::Window xid)
{
    std::lock_guard<std::mutex> lock(sErrorLock);
    return sOwnWindows.count(xid) != 0;
}

void BeginTrap()
{
    std::lock_guard<std::mutex> lock(sErrorLock);
    sTrapping = true;
    sTrapped = false;
}

bool EndTrap(Display* display)
{
    XSync(display, False);
    std::lock_guard<std::mutex> lock(sErrorLock);
    sTrapping = false;
    return !sTrapped;
}

// --- connection ------------------------------------------------------------------------------

X11Backend::X11Backend()
    : f(std::make_unique<X11State>()),
      fWindows(std::make_unique<X11Windows>()),
      fInput(std::make_unique<X11TextInput>(*f, *fWindows))
{
}

// Input methods need the user's character set: take LC_CTYPE from the environment when the
// program left it at "C" (only LC_CTYPE, so number formatting stays as the program expects).
static void TakeCharacterSet()
{
    const char* ctype = setlocale(LC_CTYPE, nullptr);
    if (ctype != nullptr && strcmp(ctype, "C") == 0) {
        if (setlocale(LC_CTYPE, "") == nullptr || !XSupportsLocale())
            setlocale(LC_CTYPE, "C");
    }
}

X11Backend::~X11Backend()
{
    {
        std::lock_guard<std::mutex> lock(fReadHurry->lock);
        fReadHurry->backend = nullptr;
        fReadHurry->host = nullptr;
    }
    if (f->display == nullptr)
        return;
    std::vector<WindowId> ids;
    for (auto& [id, w] : *fWindows)
        ids.push_back(id);
    for (WindowId id : ids)
        DestroyWindow(DestroyWindowRequest{id});
    fInput.reset();
    fCursors.reset();
    if (f->gc != nullptr)
        XFreeGC(f->display, f->gc);
    if (f->copyGc != nullptr)
        XFreeGC(f->display, f->copyGc);
    if (f->quietCopyGc != nullptr)
        XFreeGC(f->display, f->quietCopyGc);
    fDropTarget.reset();
    fDrag.reset();
    fSelections.reset();
    fTransfers.reset();
    XCloseDisplay(f->display);
}

// Xft.dpi from the resources the desktop put on the root window (xrdb); GDK_SCALE wins.
static int32 ReadScale(Display* display)
{
    std::string dpi;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
                dpi.assign(value.addr, strnlen(value.addr, value.size));
            XrmDestroyDatabase(database);
        }
    }
    return ScaleFromSettings(getenv("GDK_SCALE"), dpi.empty() ? nullptr : dpi.c_str());
}

status_t X11Backend::Open()
{
    TakeStartupId();
    XSetErrorHandler(HandleError);
    XSetIOErrorHandler(HandleIOError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        if (name == nullptr || name[0] == '\0') {
            // Windows need X: under Wayland that is Xwayland, which sets DISPLAY.
            fprintf(stderr, "glyphwise: DISPLAY is not set, so there is no X display to open%s\n",
                getenv("WAYLAND_DISPLAY") != nullptr ? " (a Wayland session offers one through Xwayland)" : "");
        } else {
            fprintf(stderr, "glyphwise: cannot open the X display \"%s\"\n", name);
        }
        return B_ERROR;
    }
    X11State& s = *f;
    s.display = display;
    sMainDisplay = display;
    s.screen = DefaultScreen(display);
    s.root = RootWindow(display, s.screen);
    s.visual = DefaultVisual(display, s.screen);
    s.depth = DefaultDepth(display, s.screen);

    int bitsPerPixel = 0, count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; i++) {
            if (formats[i].depth == s.depth)
                bitsPerPixel = formats[i].bits_per_pixel;
        }
        XFree(formats);
    }
    s.nativeFormat = s.visual->c_class == TrueColor && bitsPerPixel == 32 && s.visual->red_mask == 0xff0000
        && s.visual->green_mask == 0xff00 && s.visual->blue_mask == 0xff;
    s.useShm = s.nativeFormat && XShmQueryExtension(display) && IsLocalConnection(display);
    s.shareBuffers = s.useShm;

    InternAtoms(display, s.screen, s.atoms);
    int shapeEvent = 0, shapeError = 0, shapeMajor = 0, shapeMinor = 0;
    // Input shapes (what lets the pointer through a drag image) came with SHAPE 1.1.
    s.hasShape = XShapeQueryExtension(display, &shapeEvent, &shapeError)
        && XShapeQueryVersion(display, &shapeMajor, &shapeMinor)
        && (shapeMajor > 1 || (shapeMajor == 1 && shapeMinor >= 1));

    XGCValues values{};
    values.graphics_exposures = False;
    s.gc = XCreateGC(display, s.root, GCGraphicsExposures, &values);
    // Repeated keys then arrive as presses without releases, so a repeat is a press of a held key.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    TakeCharacterSet();
    s.displayName = DisplayString(display);
    s.scale = ReadScale(display);
    s.host = Host();
    fCursors = std::make_unique<X11Cursors>(s);
    fTransfers = std::make_unique<SelectionTransfers>(s);
    fSelections = std::make_unique<X11Selections>(s, *fTransfers);
    fDrag = std::make_unique<X11Drag>(s, *fWindows, *fTransfers);
    fDropTarget = std::make_unique<X11DropTarget>(s, *fWindows);
    return B_OK;
}

ScreenInfo X11Backend::Screen() const
{
    if (f->display == nullptr)
        return ScreenInfo{};
    return ScreenInfo{DisplayWidth(f->display, f->screen), DisplayHeight(f->display, f->screen), f->scale};
}

// The server has answered something sent after the last put, so it has read every put.
static void EndReadPuts(Display* display, FrontBuffer& front)
{
    if (front.heldReads.empty() || LastKnownRequestProcessed(display) < front.lastPut)
        return;
    front.putPending = false;
    front.heldReads.clear();
}

void X11Backend::WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout)
{
    Display* display = f->display;
    fInput->TakeNews(out);
    auto drain = [&] {
        // Bounded, so a flood of input cannot starve the request queue. Only what has been read
        // already: what comes meanwhile wakes the next wait, which pulls in anything read since.
        for (int n = 0; n < 256 && XEventsQueued(display, QueuedAlready) > 0; n++) {
            XEvent event;
            XNextEvent(display, &event);
            Translate(event, out);
        }
    };
    // Events a request caused (a scroll with nothing to copy) go out without waiting.
    if (!f->caused.empty()) {
        for (Event& event : f->caused)
            out.push_back(std::move(event));
        f->caused.clear();
        timeout = 0;
    }
    bool newsReady = false;
    if (XPending(display) > 0 || timeout == 0) {
        drain();
    } else {
        // The input method's thread wakes us with what the keys typed.
        int imFd = fInput->Method() != nullptr ? fInput->Method()->NotifyFd() : -1;
        pollfd fds[3] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}, {imFd, POLLIN, 0}};
        // Rounded up: waking before the deadline would only make the loop spin until it.
        int ms = timeout < 0 ? -1 : static_cast<int>(std::min<bigtime_t>((timeout + 999) / 1000, 1 << 30));
        if (poll(fds, imFd >= 0 ? 3 : 2, ms) > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            XEventsQueued(display, QueuedAfterReading);
            drain();
        }
        newsReady = imFd >= 0 && (fds[2].revents & POLLIN) != 0;
    }
    fInput->TakeNews(out, newsReady);
    ReportWindowErrors(display);
    // Exposes repainted from windows' own buffers: once read, the windows may draw again.
    // With every event read handled, what the server has processed is behind us.
    const bool allHandled = XEventsQueued(display, QueuedAlready) == 0;
    for (auto& [id, w] : *fWindows) {
        if (w.front.exposeRead != nullptr)
            SyncSharedPuts(*f, w.front);
        else
            EndReadPuts(display, w.front);
        if (allHandled && !w.scrolls.empty())
            QuietScrollsDone(w, LastKnownRequestProcessed(display));
    }
}

std::shared_ptr<WindowBuffer> X11Backend::MakeWindowBuffer(int32 width, int32 height)
{
    return f->shareBuffers ? WindowBuffer::MakeShared(width, height) : nullptr;
}

// --- selections ------------------------------------------------------------------------------

void X11Backend::OwnSelection(const OwnSelectionRequest& request)
{
    fSelections->Own(request);
}

void X11Backend::ReadSelection(const ReadSelectionRequest& request)
{
    fSelections->Read(request);
}

void X11Backend::CancelSelectionRead(const CancelSelectionReadRequest& request)
{
    fSelections->Cancel(request);
}

void X11Backend::StartDrag(const StartDragRequest& request)
{
    fDrag->Start(request, f->caused);
}

// --- windows ---------------------------------------------------------------------------------

void SetNormalHints(X11State& s, NativeWindow& w)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    const SizeLimits& l = w.limits;
    hints->flags = PMinSize | PMaxSize | PWinGravity;
    // X sizes are 16-bit; larger limits mean "no limit".
    hints->min_width = std::clamp(l.minWidth, 1, 32767);
    hints->min_height = std::clamp(l.minHeight, 1, 32767);
    hints->max_width = std::clamp(l.maxWidth, hints->min_width, 32767);
    hints->max_height = std::clamp(l.maxHeight, hints->min_height, 32767);
    if (!w.resizable) {
        hints->min_width = hints->max_width = w.width;
        hints->min_height = hints->max_height = w.height;
    }
    // StaticGravity: the position we ask for is the client area's, not the frame's. The
    // position flags stay on every update: a window manager reads them when the window maps,
    // and without them it places the window wherever it likes.
    hints->win_gravity = StaticGravity;
    hints->flags |= PPosition | USPosition | PSize;
    hints->x = w.x;
    hints->y = w.y;
    hints->width = w.width;
    hints->height = w.height;
    XSetWMNormalHints(s.display, w.xid, hints);
    XFree(hints);
}

static void SetUtf8Title(X11State& s, NativeWindow& w, const std::string& title)
{
    Xutf8SetWMProperties(s.display, w.xid, title.c_str(), title.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    auto data = reinterpret_cast<const unsigned char*>(title.data());
    XChangeProperty(s.display, w.xid, s.atoms.netWmName, s.atoms.utf8String, 8, PropModeReplace, data,
        static_cast<int>(title.size()));
    XChangeProperty(s.display, w.xid, s.atoms.netWmIconName, s.atoms.utf8String, 8, PropModeReplace, data,
        static_cast<int>(title.size()));
}

// _NET_WM_ICON: for each size its width, its height, then its ARGB pixels, one to a long.
void X11Backend::SetIcon(const NativeWindow& w, const std::string& name)
{
    if (!fIconRead) {
        fIconRead = true;
        for (const IconImage& image : LoadApplicationIcons(name)) {
            fIcon.push_back(static_cast<unsigned long>(image.width));
            fIcon.push_back(static_cast<unsigned long>(image.height));
            fIcon.insert(fIcon.end(), image.argb.begin(), image.argb.end());
        }
    }
    if (fIcon.empty())
        return;
    XChangeProperty(f->display, w.xid, f->atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(fIcon.data()), static_cast<int>(fIcon.size()));
}

// Motif hints, which window managers read for the buttons of a title bar and the items of the
// window menu: what the window cannot do is asked away, the rest left to the window manager.
static void SetAllowedFunctions(X11State& s, const NativeWindow& w)
{
    constexpr long kFunctions = 1, kDecorations = 2;
    constexpr long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
    constexpr long kBorder = 2, kResizeHandle = 4, kTitle = 8, kMenu = 16, kMinimizeButton = 32, kMaximizeButton = 64;
    bool maximizable = w.zoomable && w.resizable;
    if (w.closable && w.minimizable && maximizable)
        return;
    long functions = kMove | (w.resizable ? kResize : 0) | (w.minimizable ? kMinimize : 0)
        | (maximizable ? kMaximize : 0) | (w.closable ? kClose : 0);
    long decorations = kBorder | kTitle | kMenu | (w.resizable ? kResizeHandle : 0)
        | (w.minimizable ? kMinimizeButton : 0) | (maximizable ? kMaximizeButton : 0);
    long motif[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
    XChangeProperty(s.display, w.xid, s.atoms.motifWmHints, s.atoms.motifWmHints, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(motif), 5);
}

void X11Backend::CreateWindow(const CreateWindowRequest& r)
{
    X11State& s = *f;
    if (fWindows->Find(r.window) != nullptr)
        return;
    NativeWindow w;
    w.id = r.window;
    w.kind = r.kind;
    w.closable = r.closable;
    w.resizable = r.resizable;
    w.minimizable = r.minimizable;
    w.zoomable = r.zoomable;
    w.limits = r.limits;
    w.x = r.frame.x;
    w.y = r.frame.y;
    w.width = std::clamp(r.frame.width, 1, 32767);
    w.height = std::clamp(r.frame.height, 1, 32767);

    bool dragImage = r.kind == WindowKind::DragImage;
    w.visual = s.visual;
    w.depth = s.depth;
    XVisualInfo argbVisual{};
    // A translucent drag image needs a compositor to blend it; without one it is shaped instead.
    if (dragImage && XGetSelectionOwner(s.display, s.atoms.compositor) != None
        && XMatchVisualInfo(s.display, s.screen, 32, TrueColor, &argbVisual) && argbVisual.red_mask == 0xff0000
        && argbVisual.green_mask == 0xff00 && argbVisual.blue_mask == 0xff) {
        w.visual = argbVisual.visual;
        w.depth = 32;
        w.colormap = XCreateColormap(s.display, s.root, w.visual, AllocNone);
        w.argb = true;
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixel = w.argb ? 0 : s.nativeFormat ? 0xd8d8d8 : WhitePixel(s.display, s.screen);
    attributes.border_pixel = 0;
    attributes.colormap = w.colormap;
    attributes.bit_gravity = NorthWestGravity;   // keep the old picture while a resize is redrawn
    // Menus and drag images are placed and stacked by us alone, outside the window manager's care.
    attributes.override_redirect = r.kind == WindowKind::Menu || dragImage ? True : False;
    attributes.event_mask = dragImage ? ExposureMask | StructureNotifyMask
        : ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask
            | PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | VisibilityChangeMask;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask | CWOverrideRedirect;
    if (w.argb)
        mask |= CWColormap;
    w.xid = XCreateWindow(s.display, s.root, w.x, w.y, static_cast<unsigned>(w.width),
        static_cast<unsigned>(w.height), 0, w.depth, InputOutput, w.visual, mask, &attributes);
    if (w.xid == 0)
        return;
    OwnWindowMade(w.xid);
    if (w.argb) {
        XGCValues values{};
        values.graphics_exposures = False;
        w.gc = XCreateGC(s.display, w.xid, GCGraphicsExposures, &values);
    }
    if (dragImage && s.hasShape) {
        // No input region at all: the pointer, and the search for a drop target, see through.
        XShapeCombineRectangles(s.display, w.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }

    XWMHints* wmHints = XAllocWMHints();
    XClassHint* classHint = XAllocClassHint();
    if (wmHints != nullptr) {
        wmHints->flags = InputHint | StateHint;
        wmHints->input = True;
        wmHints->initial_state = NormalState;
    }
    std::string resName = r.resName.empty() ? "glyphwise" : r.resName;
    std::string resClass = r.resClass.empty() ? "Glyphwise" : r.resClass;
    if (classHint != nullptr) {
        classHint->res_name = resName.data();
        classHint->res_class = resClass.data();
    }
    Xutf8SetWMProperties(s.display, w.xid, r.title.c_str(), r.title.c_str(), nullptr, 0, nullptr, wmHints, classHint);
    if (wmHints != nullptr)
        XFree(wmHints);
    if (classHint != nullptr)
        XFree(classHint);
    SetUtf8Title(s, w, r.title);
    SetNormalHints(s, w);

    Atom protocols[] = {s.atoms.wmDeleteWindow, s.atoms.netWmPing};
    XSetWMProtocols(s.display, w.xid, protocols, 2);
    long pid = getpid();
    XChangeProperty(s.display, w.xid, s.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(&pid), 1);

    Atom type = s.atoms.typeNormal;
    if (r.kind == WindowKind::Floating)
        type = s.atoms.typeUtility;
    else if (r.kind == WindowKind::Modal)
        type = s.atoms.typeDialog;
    else if (r.kind == WindowKind::Menu)
        type = s.atoms.typePopupMenu;
    else if (dragImage)
        type = s.atoms.typeDnd;
    // A palette that cannot be minimized is named a torn-off toolbar first: window managers that
    // minimize a palette together with its main window offer no minimize for those (openbox
    // reads no Motif hint for it), and the others read on to the utility type.
    Atom types[2] = {type, None};
    int typeCount = 1;
    if (r.kind == WindowKind::Floating && !r.minimizable) {
        types[0] = s.atoms.typeToolbar;
        types[1] = s.atoms.typeUtility;
        typeCount = 2;
    }
    XChangeProperty(s.display, w.xid, s.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(types), typeCount);
    if (r.kind == WindowKind::Modal) {
        Atom state = s.atoms.stateModal;
        XChangeProperty(s.display, w.xid, s.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&state), 1);
    }
    if (r.kind == WindowKind::Bordered) {
        // Motif hints, the one way to ask most window managers for no title bar.
        long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(s.display, w.xid, s.atoms.motifWmHints, s.atoms.motifWmHints, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(motif), 5);
    }
    if (r.kind != WindowKind::Bordered && r.kind != WindowKind::Menu && !dragImage)
        SetAllowedFunctions(s, w);
    fDropTarget->WindowMade(w);
    if (NativeWindow* parent = fWindows->Find(r.transientFor))
        XSetTransientForHint(s.display, w.xid, parent->xid);
    if (r.kind != WindowKind::Menu && !dragImage)
        AskFrameExtents(s, w);   // known before the window first shows, to keep it on the screen
    if (r.kind != WindowKind::Menu && !dragImage)
        SetIcon(w, resName);

    // The method's thread filters the keys we pass it; the window selects them already.
    if (fInput->Method() != nullptr && !dragImage)
        fInput->Method()->AddWindow(w.id, w.xid);
    fCursors->Define(w, CursorKind::Arrow);   // not the root's, whatever that is
    fWindows->Add(std::move(w));
}

static void FreeFront(X11State& s, FrontBuffer& front)
{
    SyncSharedPuts(s, front);
    if (front.image != nullptr) {
        front.image->data = nullptr;   // the pixels are not Xlib's to free
        XDestroyImage(front.image);
    }
    // The server keeps its own attachment until it reaches the detach, after every put before it;
    // a window's segment is unmapped here with the window's last reference.
    if (front.shared)
        XShmDetach(s.display, front.shm.get());
    if (front.shared && front.window == nullptr)
        shmdt(front.shm->shmaddr);
    front = FrontBuffer{};
}

void X11Backend::DestroyWindow(const DestroyWindowRequest& r)
{
    X11State& s = *f;
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr)
        return;
    FreeFront(s, w->front);
    if (fInput->Method() != nullptr)
        fInput->Method()->RemoveWindow(w->id);
    if (w->gc != nullptr)
        XFreeGC(s.display, w->gc);
    XDestroyWindow(s.display, w->xid);
    Forget(*w);
}

void X11Backend::Forget(NativeWindow& w)
{
    if (w.colormap != 0)
        XFreeColormap(f->display, w.colormap);
    OwnWindowGone(w.xid);
    fWindows->Remove(w);
}

void X11Backend::WindowDestroyedByOthers(NativeWindow& w, std::vector<Event>& out)
{
    // Nothing of the window is left to draw on or to destroy: every later request finds no window.
    FreeFront(*f, w.front);
    if (fInput->Method() != nullptr)
        fInput->Method()->RemoveWindow(w.id);
    if (w.gc != nullptr)
        XFreeGC(f->display, w.gc);
    // As its close box: the program decides what a window gone from the screen means.
    if (w.closable)
        out.push_back(QuitRequestedEvent{w.id, system_time()});
    Forget(w);
}

void X11Backend::SetTitle(const SetTitleRequest& r)
{
    if (NativeWindow* w = fWindows->Find(r.window))
        SetUtf8Title(*f, *w, r.title);
}

void X11Backend::Show(const ShowWindowRequest& r)
{
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr)
        return;
    if (!w->mapped && w->kind != WindowKind::Menu && w->kind != WindowKind::DragImage)
        FitOnScreen(*f, *fWindows, *w, f->caused);
    XMapRaised(f->display, w->xid);
    w->mapped = true;
}

void X11Backend::Hide(const HideWindowRequest& r)
{
    if (NativeWindow* w = fWindows->Find(r.window)) {
        XWithdrawWindow(f->display, w->xid, f->screen);
        w->mapped = false;
        w->onScreen = false;
    }
}

void X11Backend::Move(const MoveWindowRequest& r)
{
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr)
        return;
    if (!w->mapped) {
        // Not yet the window manager's: the hints carry the place it should open at.
        w->x = r.x;
        w->y = r.y;
        SetNormalHints(*f, *w);
    }
    XMoveWindow(f->display, w->xid, r.x, r.y);
}

void X11Backend::Resize(const ResizeWindowRequest& r)
{
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr)
        return;
    int32 width = std::clamp<int32>(r.width, std::max(1, w->limits.minWidth), std::clamp(w->limits.maxWidth, 1, 32767));
    int32 height = std::clamp<int32>(r.height, std::max(1, w->limits.minHeight), std::clamp(w->limits.maxHeight, 1, 32767));
    if (!w->resizable) {
        // A fixed window's hints pin its size: update them, or the window manager refuses the new one.
        w->width = width;
        w->height = height;
        SetNormalHints(*f, *w);
    }
    XResizeWindow(f->display, w->xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11Backend::SetSizeLimits(const SetSizeLimitsRequest& r)
{
    if (NativeWindow* w = fWindows->Find(r.window)) {
        w->limits = r.limits;
        SetNormalHints(*f, *w);
    }
}

void X11Backend::Activate(const ActivateWindowRequest& r)
{
    X11State& s = *f;
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr || !w->mapped)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w->xid;
    event.xclient.message_type = s.atoms.netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;   // from a normal application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XRaiseWindow(s.display, w->xid);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(s.display, w->xid, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(s.display, w->xid, RevertToParent, CurrentTime);
}

void X11Backend::GrabPointer(const GrabPointerRequest& r)
{
    NativeWindow* w = fWindows->Find(r.window);
    if (!r.grab) {
        XUngrabPointer(f->display, CurrentTime);
        XUngrabKeyboard(f->display, CurrentTime);
        return;
    }
    if (w == nullptr)
        return;
    int result = XGrabPointer(f->display, w->xid, False,
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask, GrabModeAsync,
        GrabModeAsync, None, None, CurrentTime);
    if (result != GrabSuccess)
        fprintf(stderr, "glyphwise: could not grab the pointer for a menu (%d)\n", result);
    // A menu never takes the focus, so its keys come by a grab as well.
    result = XGrabKeyboard(f->display, w->xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result != GrabSuccess)
        fprintf(stderr, "glyphwise: could not grab the keyboard for a menu (%d)\n", result);
}

void X11Backend::Beep(const BeepRequest&)
{
    XBell(f->display, 0);
}

void X11Backend::SyncScreen(const SyncScreenRequest&)
{
    XSync(f->display, False);
    for (auto& [id, w] : *fWindows)
        EndReadPuts(f->display, w.front);
}

// --- presenting ------------------------------------------------------------------------------

static bool AllocateShared(X11State& s, const NativeWindow& w, FrontBuffer& front, int32 width, int32 height)
{
    front.shm = std::make_unique<XShmSegmentInfo>();
    XShmSegmentInfo& shm = *front.shm;
    XImage* image = XShmCreateImage(s.display, w.visual, static_cast<unsigned>(w.depth), ZPixmap, nullptr, &shm,
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr)
        return false;
    if (image->bits_per_pixel != 32) {
        XDestroyImage(image);
        front.shm.reset();
        return false;
    }
    size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shm.shmid < 0) {
        XDestroyImage(image);
        front.shm.reset();
        return false;
    }
    void* address = shmat(shm.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        front.shm.reset();
        return false;
    }
    shm.shmaddr = image->data = static_cast<char*>(address);
    shm.readOnly = False;
    BeginTrap();
    XShmAttach(s.display, &shm);
    bool attached = EndTrap(s.display);
    // Marked for removal now, so the segment goes away with us whatever happens.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(address);
        image->data = nullptr;
        XDestroyImage(image);
        front.shm.reset();
        return false;
    }
    front.image = image;
    front.bits = reinterpret_cast<uint8*>(address);
    front.stride = image->bytes_per_line;
    front.shared = true;
    return true;
}

static bool ResizeFront(X11State& s, NativeWindow& w, int32 width, int32 height)
{
    FrontBuffer& front = w.front;
    FrontBuffer fresh;
    fresh.width = width;
    fresh.height = height;
    if (s.useShm && !AllocateShared(s, w, fresh, width, height)) {
        fprintf(stderr, "glyphwise: MIT-SHM unavailable, presenting with XPutImage\n");
        s.useShm = false;
    }
    if (!fresh.shared) {
        if (!fresh.plain.Resize(width, height))
            return false;
        render::Surface view = fresh.plain.View();
        fresh.bits = view.bits;
        fresh.stride = view.bytesPerRow;
        if (s.nativeFormat || w.argb) {
            fresh.image = XCreateImage(s.display, w.visual, static_cast<unsigned>(w.depth), ZPixmap, 0,
                reinterpret_cast<char*>(fresh.bits), static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                fresh.stride);
            if (fresh.image != nullptr)
                fresh.image->byte_order = LSBFirst;   // our B, G, R, A bytes; Xlib swaps for other servers
        }
    }
    // Keep what overlaps, so a larger window shows its old picture until it is redrawn (a window's
    // own buffer is the window's to read, and it presents everything afresh anyway).
    for (int32 y = 0; y < (front.window == nullptr ? std::min(height, front.height) : 0); y++)
        memcpy(fresh.bits + static_cast<size_t>(y) * fresh.stride, front.bits + static_cast<size_t>(y) * front.stride,
            static_cast<size_t>(std::min(width, front.width)) * 4);
    FreeFront(s, front);
    front = std::move(fresh);
    return true;
}

// Compositors blend 32-bit windows as premultiplied colour.
static void Premultiply(uint32* to, const uint32* from, int32 count)
{
    for (int32 i = 0; i < count; i++) {
        uint32 p = from[i], a = p >> 24;
        auto channel = [&](int shift) { return ((((p >> shift) & 0xff) * a + 127) / 255) << shift; };
        to[i] = (a << 24) | channel(16) | channel(8) | channel(0);
    }
}

// Without a compositor a drag image is cut to the pixels that are at least half opaque.
static void ShapeFromAlpha(X11State& s, NativeWindow& w)
{
    const FrontBuffer& front = w.front;
    std::vector<XRectangle> spans;
    for (int32 y = 0; y < front.height; y++) {
        const uint8* row = front.bits + static_cast<size_t>(y) * front.stride;
        for (int32 x = 0; x < front.width;) {
            while (x < front.width && row[x * 4 + 3] < 128)
                x++;
            int32 start = x;
            while (x < front.width && row[x * 4 + 3] >= 128)
                x++;
            if (x > start) {
                spans.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y),
                    static_cast<unsigned short>(x - start), 1});
            }
        }
    }
    XShapeCombineRectangles(s.display, w.xid, ShapeBounding, 0, 0, spans.data(), static_cast<int>(spans.size()),
        ShapeSet, YXBanded);
}

void PutFront(X11State& s, NativeWindow& w, const IntRect& rect)
{
    FrontBuffer& front = w.front;
    int32 left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    int32 right = std::min(rect.x + rect.width, front.width), bottom = std::min(rect.y + rect.height, front.height);
    if (right <= left || bottom <= top || front.bits == nullptr)
        return;
    unsigned width = static_cast<unsigned>(right - left);
    GC gc = w.gc != nullptr ? w.gc : s.gc;
    if (front.shared) {
        front.lastPut = NextRequest(s.display);
        XShmPutImage(s.display, w.xid, gc, front.image, left, top, left, top, width,
            static_cast<unsigned>(bottom - top), False);
        front.putPending = true;
        return;
    }
    // Bands of about 256 KiB keep each request small enough to leave room for input.
    int32 band = std::max<int32>(1, (256 * 1024) / static_cast<int32>(width * 4));
    for (int32 y = top; y < bottom; y += band) {
        int32 rows = std::min(band, bottom - y);
        if (front.image != nullptr) {
            XPutImage(s.display, w.xid, gc, front.image, left, y, left, y, width, static_cast<unsigned>(rows));
            continue;
        }
        // A visual that is not 32-bit BGR: convert pixel by pixel.
        XImage* image = XCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0, nullptr, width,
            static_cast<unsigned>(rows), 32, 0);
        if (image == nullptr)
            return;
        image->data = static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * rows));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return;
        }
        for (int32 row = 0; row < rows; row++) {
            const uint8* in = front.bits + static_cast<size_t>(y + row) * front.stride + static_cast<size_t>(left) * 4;
            for (unsigned x = 0; x < width; x++, in += 4) {
                unsigned long pixel = ScaleToMask(in[2], s.visual->red_mask) | ScaleToMask(in[1], s.visual->green_mask)
                    | ScaleToMask(in[0], s.visual->blue_mask);
                XPutPixel(image, static_cast<int>(x), row, pixel);
            }
        }
        XPutImage(s.display, w.xid, gc, image, 0, 0, left, y, width, static_cast<unsigned>(rows));
        XDestroyImage(image);
    }
}

// The window's own back buffer becomes the front buffer: attached to the server once, then put
// from as it stands.
static bool UseWindowBuffer(X11State& s, NativeWindow& w, const std::shared_ptr<WindowBuffer>& buffer)
{
    FreeFront(s, w.front);
    FrontBuffer& front = w.front;
    render::Surface view = buffer->View();
    front.width = view.width;
    front.height = view.height;
    front.bits = view.bits;
    front.stride = view.bytesPerRow;
    front.window = buffer;
    if (s.useShm) {
        front.shm = std::make_unique<XShmSegmentInfo>();
        XShmSegmentInfo& shm = *front.shm;
        XImage* image = XShmCreateImage(s.display, w.visual, static_cast<unsigned>(w.depth), ZPixmap, nullptr, &shm,
            static_cast<unsigned>(view.width), static_cast<unsigned>(view.height));
        bool attached = false;
        if (image != nullptr && image->bits_per_pixel == 32 && image->bytes_per_line == view.bytesPerRow) {
            shm.shmid = buffer->ShmId();
            shm.shmaddr = image->data = reinterpret_cast<char*>(view.bits);
            shm.readOnly = True;
            BeginTrap();
            XShmAttach(s.display, &shm);
            attached = EndTrap(s.display);
        }
        if (attached) {
            front.image = image;
            front.shared = true;
            return true;
        }
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        front.shm.reset();
        fprintf(stderr, "glyphwise: MIT-SHM unavailable, presenting with XPutImage\n");
        s.useShm = false;
        s.shareBuffers = false;
    }
    // Put by XPutImage from the same memory: Xlib has copied the pixels when the call returns.
    front.image = XCreateImage(s.display, w.visual, static_cast<unsigned>(w.depth), ZPixmap, 0,
        reinterpret_cast<char*>(front.bits), static_cast<unsigned>(view.width), static_cast<unsigned>(view.height), 32,
        front.stride);
    if (front.image == nullptr) {
        front = FrontBuffer{};
        return false;
    }
    front.image->byte_order = LSBFirst;
    return true;
}

// A present from the window's own buffer: only the rectangles are put, and read by the server
// before the window may write again (the request's read goes when this returns).
static void PresentShared(X11State& s, NativeWindow& w, const PresentRequest& r)
{
    const std::shared_ptr<WindowBuffer>& buffer = r.shared->Owner();
    if (w.front.window != buffer && !UseWindowBuffer(s, w, buffer))
        return;
    FrontBuffer& front = w.front;
    for (const IntRect& rect : r.rects) {
        if (rect.x <= 0 && rect.y <= 0 && rect.x + rect.width >= front.width && rect.y + rect.height >= front.height)
            front.complete = true;
        PutFront(s, w, rect);
    }
    PutDeferred(s, w);
}

void X11Backend::HoldUntilRead(NativeWindow& w, const SharedPresent& read)
{
    FrontBuffer& front = w.front;
    if (!front.putPending)
        return;
    if (Host() != nullptr && front.window == read->Owner() && front.window->HoldRead(HurryFor(w.id))) {
        XFlush(f->display);
        front.heldReads.push_back(read);
        return;
    }
    SyncSharedPuts(*f, front);
}

std::function<void()> X11Backend::HurryFor(WindowId window)
{
    {
        std::lock_guard<std::mutex> lock(fReadHurry->lock);
        fReadHurry->backend = this;
        fReadHurry->host = Host();
    }
    return [hurry = std::weak_ptr<ReadHurry>(fReadHurry), window] {
        std::shared_ptr<ReadHurry> h = hurry.lock();
        if (h == nullptr)
            return;
        std::lock_guard<std::mutex> lock(h->lock);
        if (h->backend == nullptr)
            return;
        h->host->RunOnLoop([backend = h->backend, window](std::vector<Event>&) {
            if (NativeWindow* w = backend->fWindows->Find(window))
                SyncSharedPuts(*backend->f, w->front);
        });
    };
}

void X11Backend::Present(const PresentRequest& r)
{
    X11State& s = *f;
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr || r.width <= 0 || r.height <= 0)
        return;
    if (r.shared != nullptr) {
        PresentShared(s, *w, r);
        HoldUntilRead(*w, r.shared);
        CompleteStartup(s, *w);
        StartInputOnce();
        return;
    }
    FrontBuffer& front = w->front;
    if (front.width != r.width || front.height != r.height || front.window != nullptr) {
        if (!ResizeFront(s, *w, r.width, r.height))
            return;
    }
    // An expose may have put shared pixels the server has not read yet.
    SyncSharedPuts(s, front);
    const uint32* source = r.pixels.data();
    const uint32* end = source + r.pixels.size();
    for (const IntRect& rect : r.rects) {
        size_t count = static_cast<size_t>(std::max(rect.width, 0)) * std::max(rect.height, 0);
        if (count > static_cast<size_t>(end - source))
            break;   // a malformed request: never read past its pixels
        int32 left = std::max(rect.x, 0), right = std::min(rect.x + rect.width, front.width);
        for (int32 row = 0; row < rect.height && right > left; row++) {
            int32 y = rect.y + row;
            if (y < 0 || y >= front.height)
                continue;
            uint8* to = front.bits + static_cast<size_t>(y) * front.stride + static_cast<size_t>(left) * 4;
            const uint32* from = source + static_cast<size_t>(row) * rect.width + (left - rect.x);
            if (w->argb)
                Premultiply(reinterpret_cast<uint32*>(to), from, right - left);
            else
                memcpy(to, from, static_cast<size_t>(right - left) * 4);
        }
        source += count;
        if (rect.x <= 0 && rect.y <= 0 && rect.x + rect.width >= front.width && rect.y + rect.height >= front.height)
            front.complete = true;
        PutFront(s, *w, rect);
    }
    if (w->kind == WindowKind::DragImage && !w->argb && s.hasShape)
        ShapeFromAlpha(s, *w);
    // The server reads a shared segment after the call returns: wait, so the next copy cannot tear.
    SyncSharedPuts(s, front);
    CompleteStartup(s, *w);
    StartInputOnce();
}

void X11Backend::StartInputOnce()
{
    if (fInputStarted)
        return;
    fInputStarted = true;
    fInput->Start();
}

void SyncSharedPuts(X11State& s, FrontBuffer& front)
{
    if (front.putPending) {
        XSync(s.display, False);
        front.putPending = false;
    }
    front.heldReads.clear();
    front.exposeRead.reset();
}


} // namespace kit::display::x11
