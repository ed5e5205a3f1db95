// The X11 backend against a private Xvfb: window properties, presented pixels read back through a
// second connection, real input through xdotool, the close box and a resize by another client.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <OS.h>

#include "Eventually.h"
#include "PrivateXvfb.h"
#include "Gate.h"
#include "RecordingSink.h"
#include "display/DisplayServer.h"
#include "display/ScrollPixels.h"
#include "display/x11/X11Atoms.h"
#include "display/x11/X11Internal.h"

using namespace kit::display;
using kit::display::testing::EnsureStarted;
using kit::display::testing::Executable;
using kit::display::testing::PrivateXvfb;
using kit::display::testing::RecordingSink;
using kit::display::testing::RunProgram;
using kit::display::testing::SpawnTied;

namespace {

// The parameter says whether the X server offers MIT-SHM.
class X11Display : public ::testing::TestWithParam<bool> {
protected:
    static void TearDownTestSuite()
    {
        if (sWindowManager > 0) {
            kill(sWindowManager, SIGTERM);
            waitpid(sWindowManager, nullptr, 0);
            sWindowManager = -1;
        }
        for (std::unique_ptr<PrivateXvfb>& server : sServers)
            server.reset();
    }

    void SetUp() override { Connect(GetParam() ? 1 : 0, GetParam()); }

    // Servers 0 and 1 run bare, without and with MIT-SHM; server 2 runs a window manager.
    void Connect(int index, bool shm)
    {
        // Without MIT-SHM the backend presents with plain XPutImage.
        std::vector<std::string> extraArgs;
        if (!shm)
            extraArgs = {"-extension", "MIT-SHM"};
        if (!EnsureStarted(sServers[index], extraArgs))
            GTEST_SKIP() << "Xvfb is not available";
        fXvfb = sServers[index].get();
        setenv("DISPLAY", fXvfb->Name().c_str(), 1);
        // A UTF-8 character set, so the input method composes (dead keys below).
        setenv("LC_ALL", "C.UTF-8", 1);
        fPeer = XOpenDisplay(fXvfb->Name().c_str());
        ASSERT_NE(fPeer, nullptr);
        fServer = std::make_unique<DisplayServer>(MakeBackend(BackendKind::X11));
        ASSERT_EQ(fServer->Start(), B_OK);
        fServer->SetApplicationSignature("application/x-vnd.QZ-Glyphwise");
    }
    void TearDown() override
    {
        fServer.reset();
        if (fPeer != nullptr)
            XCloseDisplay(fPeer);
    }

    std::string Utf8Property(Window window, const char* name)
    {
        Atom property = XInternAtom(fPeer, name, False);
        Atom utf8 = XInternAtom(fPeer, "UTF8_STRING", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(fPeer, window, property, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr) {
            value.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return value;
    }

    // Anywhere in the tree: a window manager puts top-level windows into frames of its own.
    Window FindByTitle(const std::string& title)
    {
        Window found = 0;
        auto search = [&](auto& self, Window window) -> void {
            if (Utf8Property(window, "_NET_WM_NAME") == title) {
                found = window;
                return;
            }
            Window root, parent, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(fPeer, window, &root, &parent, &children, &count))
                return;
            for (unsigned int i = 0; i < count && found == 0; i++)
                self(self, children[i]);
            if (children != nullptr)
                XFree(children);
        };
        Eventually([&] {
            search(search, DefaultRootWindow(fPeer));
            return found != 0;
        });
        return found;
    }

    Atom AtomProperty(Window window, const char* name)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Atom value = None;
        if (XGetWindowProperty(fPeer, window, XInternAtom(fPeer, name, False), 0, 1, False, AnyPropertyType, &type,
                &format, &count, &after, &data)
                == Success
            && data != nullptr) {
            if (count == 1 && format == 32)
                value = static_cast<Atom>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return value;
    }

    // Gives each keysym a keycode of its own among the unused ones.
    bool MapSpareKeys(std::vector<KeySym> keysyms)
    {
        int low = 0, high = 0, perCode = 0;
        XDisplayKeycodes(fPeer, &low, &high);
        KeySym* map = XGetKeyboardMapping(fPeer, static_cast<KeyCode>(low), high - low + 1, &perCode);
        if (map == nullptr)
            return false;
        std::vector<int> spare;
        for (int code = high; code >= low && spare.size() < keysyms.size(); code--) {
            bool empty = true;
            for (int i = 0; i < perCode; i++)
                empty = empty && map[(code - low) * perCode + i] == NoSymbol;
            if (empty)
                spare.push_back(code);
        }
        XFree(map);
        if (spare.size() < keysyms.size())
            return false;
        for (size_t i = 0; i < keysyms.size(); i++)
            XChangeKeyboardMapping(fPeer, spare[i], 1, &keysyms[i], 1);
        XSync(fPeer, False);
        return true;
    }

    unsigned long PixelAt(Window window, int x, int y)
    {
        XImage* image = XGetImage(fPeer, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return ~0ul;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

    WindowId OpenWindow(RecordingSink& sink, const std::string& title, IntRect frame,
        WindowKind kind = WindowKind::Titled, WindowId transientFor = kNoWindow)
    {
        WindowSpec windowSpec;
        windowSpec.title = title;
        windowSpec.frame = frame;
        windowSpec.kind = kind;
        windowSpec.transientFor = transientFor;
        windowSpec.limits = SizeLimits{20, 500, 30, 400};
        WindowId id = fServer->CreateWindow(windowSpec, &sink);
        fServer->Show(id);
        return id;
    }

    // Sinks outlive the server: a window left open at the end of a test still gets events (the
    // release of a click, a late expose) until the server stops in TearDown.
    RecordingSink& NewSink() { return fSinks.emplace_back(); }

    static inline std::unique_ptr<PrivateXvfb> sServers[3];
    static inline pid_t sWindowManager = -1;
    PrivateXvfb* fXvfb = nullptr;
    Display* fPeer = nullptr;
    std::deque<RecordingSink> fSinks;
    std::unique_ptr<DisplayServer> fServer;
};

// Every line of the atom table names its own atom, and no two lines name the same one.
TEST_P(X11Display, AtomTableInternsEachNameIntoItsMember)
{
    namespace x11 = kit::display::x11;
    x11::Atoms atoms;
    x11::InternAtoms(fPeer, DefaultScreen(fPeer), atoms);
    std::set<Atom> distinct;
    for (const x11::AtomName& entry : x11::AtomTable()) {
        Atom atom = atoms.*entry.member;
        ASSERT_NE(atom, static_cast<Atom>(None)) << entry.name;
        char* name = XGetAtomName(fPeer, atom);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, entry.name);
        XFree(name);
        distinct.insert(atom);
    }
    EXPECT_EQ(distinct.size(), x11::AtomTable().size());
    char* compositor = XGetAtomName(fPeer, atoms.compositor);
    ASSERT_NE(compositor, nullptr);
    EXPECT_EQ(std::string(compositor), "_NET_WM_CM_S" + std::to_string(DefaultScreen(fPeer)));
    XFree(compositor);
}

// The backend's wait ends at the loop's next deadline: a timer set on the display thread, which
// wakes nothing, still runs while the connection is quiet.
TEST_P(X11Display, TimersRunWhileTheConnectionIsQuiet)
{
    std::mutex lock;
    std::condition_variable changed;
    bool ran = false;
    fServer->Loop().AddTimer(0, [&](auto&) {
        fServer->Loop().AddTimer(2000, [&](auto&) {
            std::lock_guard<std::mutex> hold(lock);
            ran = true;
            changed.notify_all();
        });
    });
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return ran; }));
}

// Events carry the X server's time of the input, and the server keeps the last one.
TEST_P(X11Display, InputCarriesTheXServersTime)
{
    RecordingSink& sink = NewSink();
    const std::string title = "server time";
    OpenWindow(sink, title, IntRect{300, 200, 60, 40});
    Window window = FindByTitle(title);
    ASSERT_NE(window, 0u);
    auto send = [&](int type, Time time) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(fPeer);
        event.xbutton.time = time;
        event.xbutton.x = 5;
        event.xbutton.y = 6;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent(fPeer, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    };
    send(ButtonPress, 123456);
    send(ButtonRelease, 123470);
    XFlush(fPeer);
    EXPECT_TRUE(sink.WaitFor<MouseDownEvent>([](const MouseDownEvent& e) { return e.serverTime == 123456; }));
    EXPECT_TRUE(sink.WaitFor<MouseUpEvent>([](const MouseUpEvent& e) { return e.serverTime == 123470; }));
    EXPECT_EQ(fServer->Loop().LastUserTime(), 123470u);
}

// Before any input there is no user time to take: the server is asked for its clock instead.
TEST_P(X11Display, TheUserTimeBeforeAnyInputIsTheServersClock)
{
    namespace x11 = kit::display::x11;
    x11::X11State s;
    s.display = XOpenDisplay(fXvfb->Name().c_str());
    ASSERT_NE(s.display, nullptr);
    s.screen = DefaultScreen(s.display);
    s.root = RootWindow(s.display, s.screen);
    x11::InternAtoms(s.display, s.screen, s.atoms);
    Time first = x11::UserTime(s);
    EXPECT_NE(first, static_cast<Time>(CurrentTime));
    EXPECT_GE(x11::CurrentServerTime(s), first);
    s.lastUserTime = 42;
    EXPECT_EQ(x11::UserTime(s), 42u);
    XCloseDisplay(s.display);
}

TEST_P(X11Display, WindowCarriesItsPropertiesAndShowsPresentedPixels)
{
    RecordingSink& sink = NewSink();
    RecordingSink& toolSink = NewSink();
    const std::string title = "Glyphwise ✓ Ωmega";
    WindowId id = OpenWindow(sink, title, IntRect{100, 120, 64, 48});
    WindowId tool = OpenWindow(toolSink, "tool", IntRect{400, 400, 30, 30}, WindowKind::Floating, id);
    Window window = FindByTitle(title);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(fServer->Screen().width, 1280);

    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(fPeer, window, &hint));
    EXPECT_STREQ(hint.res_name, "glyphwise");
    EXPECT_STREQ(hint.res_class, "Glyphwise");
    XFree(hint.res_name);
    XFree(hint.res_class);
    XSizeHints sizes{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fPeer, window, &sizes, &supplied));
    EXPECT_EQ(sizes.min_width, 20);
    EXPECT_EQ(sizes.max_height, 400);
    Window toolWindow = FindByTitle("tool");
    ASSERT_NE(toolWindow, 0u);
    EXPECT_EQ(AtomProperty(toolWindow, "_NET_WM_WINDOW_TYPE"), XInternAtom(fPeer, "_NET_WM_WINDOW_TYPE_UTILITY", False));
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(fPeer, toolWindow, &owner));
    EXPECT_EQ(owner, window);

    ASSERT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(fPeer, window, DefaultRootWindow(fPeer), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);

    // Red everywhere, a blue square at (8, 8).
    kit::render::PixelBuffer buffer(64, 48);
    kit::render::Surface s = buffer.View();
    for (int32 py = 0; py < 48; py++)
        for (int32 px = 0; px < 64; px++)
            *s.Pixel(px, py) = px >= 8 && px < 16 && py >= 8 && py < 16 ? 0xff0000ff : 0xffff0000;
    fServer->Present(id, s, {IntRect{0, 0, 64, 48}});
    ASSERT_TRUE(fServer->Sync());
    EXPECT_TRUE(Eventually([&] { return PixelAt(window, 10, 10) == 0x0000ff && PixelAt(window, 40, 30) == 0xff0000; }));

    // A larger window gets a new front buffer; the old picture stays where it is not redrawn.
    fServer->ResizeTo(id, 80, 60);
    EXPECT_TRUE(sink.WaitFor<WindowResizedEvent>([](const WindowResizedEvent& e) { return e.width == 80; }));
    kit::render::PixelBuffer larger(80, 60);
    kit::render::Surface l = larger.View();
    for (int32 py = 0; py < 60; py++)
        for (int32 px = 0; px < 80; px++)
            *l.Pixel(px, py) = 0xff00ff00;
    fServer->Present(id, l, {IntRect{64, 0, 16, 60}});
    ASSERT_TRUE(fServer->Sync());
    EXPECT_TRUE(Eventually([&] { return PixelAt(window, 70, 50) == 0x00ff00 && PixelAt(window, 10, 10) == 0x0000ff; }));

    // Uncovered again, the window is repainted from what it presented, without being asked.
    fServer->Present(id, l, {IntRect{0, 0, 80, 60}});
    ASSERT_TRUE(fServer->Sync());
    sink.Clear();
    Window cover = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 90, 110, 100, 100, 0, 0, 0);
    XSetWindowAttributes override{};
    override.override_redirect = True;
    XChangeWindowAttributes(fPeer, cover, CWOverrideRedirect, &override);
    XMapRaised(fPeer, cover);
    XSync(fPeer, False);
    XDestroyWindow(fPeer, cover);
    XSync(fPeer, False);
    EXPECT_TRUE(Eventually([&] { return PixelAt(window, 10, 10) == 0x00ff00 && PixelAt(window, 70, 50) == 0x00ff00; }));
    ASSERT_TRUE(fServer->Sync());
    EXPECT_TRUE(sink.All<ExposeEvent>().empty());

    // A title change reaches both title properties.
    fServer->SetTitle(id, "Renamed ✓");
    ASSERT_TRUE(fServer->Sync());
    EXPECT_TRUE(Eventually([&] { return Utf8Property(window, "_NET_WM_NAME") == "Renamed ✓"; }));
    (void)tool;
}

// A window manager answering a frame extents request may send a made-up place to a window it
// has not framed yet; the window still opens where it was asked.
TEST_P(X11Display, AMadeUpPlaceBeforeTheWindowMapsIsNotTaken)
{
    RecordingSink& sink = NewSink();
    WindowSpec wanted;
    wanted.title = "made-up place";
    wanted.frame = IntRect{300, 300, 100, 80};
    WindowId id = fServer->CreateWindow(wanted, &sink);
    Window window = FindByTitle(wanted.title);
    ASSERT_NE(window, 0u);
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = window;
    configure.xconfigure.window = window;
    configure.xconfigure.x = 1;
    configure.xconfigure.y = 20;
    configure.xconfigure.width = 100;
    configure.xconfigure.height = 80;
    XSendEvent(fPeer, window, False, StructureNotifyMask, &configure);
    // A close box after it: once it is heard, the made-up place has been read too.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(fPeer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(fPeer, "WM_DELETE_WINDOW", False));
    XSendEvent(fPeer, window, False, NoEventMask, &close);
    XFlush(fPeer);
    ASSERT_TRUE(sink.WaitFor<QuitRequestedEvent>());
    EXPECT_TRUE(sink.All<WindowMovedEvent>().empty());

    fServer->Show(id);
    ASSERT_TRUE(fServer->Sync());
    EXPECT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable
            && XTranslateCoordinates(fPeer, window, DefaultRootWindow(fPeer), 0, 0, &x, &y, &child) && x == 300
            && y == 300;
    }));
}

TEST_P(X11Display, InputCloseBoxAndResizeBecomeEvents)
{
    RecordingSink& sink = NewSink();
    const std::string title = "input";
    WindowId id = OpenWindow(sink, title, IntRect{200, 200, 100, 80});
    Window window = FindByTitle(title);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));

    if (Executable("/usr/bin/xdotool")) {
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "210", "230", "click", "1", "click", "5", "key", "ctrl+q",
            "key", "Return"}));
        EXPECT_TRUE(sink.WaitFor<MouseDownEvent>([](const MouseDownEvent& e) {
            return e.x == 10 && e.y == 30 && e.buttons == kPrimaryButton && e.clicks == 1;
        }));
        EXPECT_TRUE(sink.WaitFor<MouseUpEvent>([](const MouseUpEvent& e) { return e.buttons == 0; }));
        EXPECT_TRUE(sink.WaitFor<MouseWheelEvent>([](const MouseWheelEvent& e) { return e.deltaY == 1.0f; }));
        EXPECT_TRUE(sink.WaitFor<KeyDownEvent>([](const KeyDownEvent& e) {
            return e.bytes == "q" && (e.modifiers & (kCommandKey | kControlKey)) == (kCommandKey | kControlKey);
        }));
        EXPECT_TRUE(sink.WaitFor<KeyDownEvent>([](const KeyDownEvent& e) { return e.bytes == "\n"; }));
        // Keys of other layouts, mapped for good first: xdotool's own temporary remapping races
        // with our reading of the keymap when the machine is busy. A legacy Cyrillic keysym, a
        // Unicode one and a dead key that composes with the next letter.
        ASSERT_TRUE(MapSpareKeys({XK_eacute, XK_Cyrillic_zhe, 0x1002206, XK_dead_circumflex}));
        // Composing is for a view that takes text.
        fServer->Send(SetTextInputRequest{id, true});
        ASSERT_TRUE(RunProgram({"xdotool", "key", "eacute", "Cyrillic_zhe", "U2206", "dead_circumflex", "o"}));
        for (const char* text : {"é", "∆", "ж"})
            EXPECT_TRUE(sink.WaitFor<KeyDownEvent>([&](const KeyDownEvent& e) { return e.bytes == text; })) << text;
        EXPECT_TRUE(sink.WaitFor<KeyDownEvent>([](const KeyDownEvent& e) { return e.bytes == "ô"; }));
        EXPECT_TRUE(sink.WaitFor<ModifiersChangedEvent>());
        EXPECT_EQ(fServer->Pointer().x, 210);
    }

    // The close box, as a window manager sends it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(fPeer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(fPeer, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(fPeer, window, False, NoEventMask, &close);
    XResizeWindow(fPeer, window, 120, 90);
    XFlush(fPeer);
    EXPECT_TRUE(sink.WaitFor<QuitRequestedEvent>());
    EXPECT_TRUE(sink.WaitFor<WindowResizedEvent>([](const WindowResizedEvent& e) {
        return e.width == 120 && e.height == 90;
    }));
    // The window is still there: closing is the program's decision.
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(fPeer, window, &attributes));
    fServer->DestroyWindow(id);
}

TEST_P(X11Display, XftDpiOrGdkScaleMakesWindowsDevicePixelsLarger)
{
    // What xrdb puts on the root window; the server in SetUp read the screen before it.
    Atom resources = XInternAtom(fPeer, "RESOURCE_MANAGER", False);
    const char kDense[] = "Xft.antialias:\t1\nXft.dpi:\t192\n";
    XChangeProperty(fPeer, DefaultRootWindow(fPeer), resources, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(kDense), int(strlen(kDense)));
    XSync(fPeer, False);
    struct Case {
        const char* gdkScale;
        int32 scale;
    };
    for (const Case& c : {Case{nullptr, 2}, Case{"1", 1}}) {
        if (c.gdkScale != nullptr)
            setenv("GDK_SCALE", c.gdkScale, 1);
        else
            unsetenv("GDK_SCALE");
        fServer = std::make_unique<DisplayServer>(MakeBackend(BackendKind::X11));
        ASSERT_EQ(fServer->Start(), B_OK);
        EXPECT_EQ(fServer->Scale(), c.scale);
        EXPECT_EQ(fServer->Screen().width, 1280 / c.scale);

        RecordingSink& sink = NewSink();
        const std::string title = "dense " + std::to_string(c.scale);
        WindowId id = OpenWindow(sink, title, IntRect{50, 60, 64, 48});
        Window window = FindByTitle(title);
        ASSERT_NE(window, 0u);
        XWindowAttributes attributes{};
        ASSERT_TRUE(Eventually([&] {
            return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
        }));
        EXPECT_EQ(attributes.width, 64 * c.scale);
        EXPECT_EQ(attributes.height, 48 * c.scale);
        // The screen's sizes come back in units.
        XResizeWindow(fPeer, window, 100 * c.scale, 70 * c.scale);
        XFlush(fPeer);
        EXPECT_TRUE(sink.WaitFor<WindowResizedEvent>([](const WindowResizedEvent& e) {
            return e.width == 100 && e.height == 70;
        }));
        fServer->DestroyWindow(id);
    }
    unsetenv("GDK_SCALE");
    XDeleteProperty(fPeer, DefaultRootWindow(fPeer), resources);
    XSync(fPeer, False);
}

TEST_P(X11Display, DragImagesFollowThePointerAndLetItThrough)
{
    RecordingSink& sink = NewSink();
    RecordingSink& imageSink = NewSink();
    OpenWindow(sink, "under", IntRect{100, 100, 200, 200});
    Window under = FindByTitle("under");
    ASSERT_NE(under, 0u);
    ASSERT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, under, &attributes) && attributes.map_state == IsViewable;
    }));
    // Half-opaque red on the left, clear on the right.
    kit::render::PixelBuffer pixels(20, 10);
    kit::render::Surface s = pixels.View();
    for (int32 y = 0; y < 10; y++)
        for (int32 x = 0; x < 20; x++)
            *s.Pixel(x, y) = x < 10 ? 0x80ff0000u : 0u;
    auto openImage = [&](const char* title) {
        WindowSpec windowSpec;
        windowSpec.title = title;
        windowSpec.frame = IntRect{0, 0, 20, 10};
        windowSpec.kind = WindowKind::DragImage;
        WindowId image = fServer->CreateWindow(windowSpec, &imageSink);
        fServer->Present(image, s, {IntRect{0, 0, 20, 10}});
        fServer->Show(image);
        return image;
    };

    // Without a compositor: cut to its opaque half, at the screen's depth.
    WindowId image = openImage("shaped image");
    fServer->FollowPointer(image, 5, 5);
    Window shaped = FindByTitle("shaped image");
    ASSERT_NE(shaped, 0u);
    ASSERT_TRUE(fServer->Sync());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(fPeer, shaped, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.depth, DefaultDepth(fPeer, DefaultScreen(fPeer)));
    EXPECT_EQ(AtomProperty(shaped, "_NET_WM_WINDOW_TYPE"), XInternAtom(fPeer, "_NET_WM_WINDOW_TYPE_DND", False));
    int count = -1, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(fPeer, shaped, ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0);
    if (rects != nullptr)
        XFree(rects);
    rects = XShapeGetRectangles(fPeer, shaped, ShapeBounding, &count, &ordering);
    int right = 0;
    for (int i = 0; i < count; i++)
        right = std::max(right, rects[i].x + rects[i].width);
    EXPECT_EQ(right, 10);
    if (rects != nullptr)
        XFree(rects);

    if (Executable("/usr/bin/xdotool")) {
        // It follows the pointer, and a click right on it reaches the window below.
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "160"}));
        EXPECT_TRUE(Eventually([&] {
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(fPeer, shaped, DefaultRootWindow(fPeer), 0, 0, &x, &y, &child);
            return x == 145 && y == 155;
        }));
        ASSERT_TRUE(RunProgram({"xdotool", "click", "1"}));
        EXPECT_TRUE(sink.WaitFor<MouseDownEvent>([](const MouseDownEvent& e) { return e.x == 50 && e.y == 60; }));
        EXPECT_TRUE(imageSink.All<MouseDownEvent>().empty());
    }
    fServer->DestroyWindow(image);

    // With a compositor running: a 32-bit window carrying premultiplied alpha.
    Window owner = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(fPeer, XInternAtom(fPeer, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(fPeer, False);
    image = openImage("translucent image");
    Window translucent = FindByTitle("translucent image");
    ASSERT_NE(translucent, 0u);
    ASSERT_TRUE(fServer->Sync());
    ASSERT_TRUE(XGetWindowAttributes(fPeer, translucent, &attributes));
    EXPECT_EQ(attributes.depth, 32);
    EXPECT_TRUE(Eventually([&] {
        XImage* picture = XGetImage(fPeer, translucent, 2, 2, 1, 1, AllPlanes, ZPixmap);
        if (picture == nullptr)
            return false;
        unsigned long pixel = XGetPixel(picture, 0, 0);
        XDestroyImage(picture);
        return pixel == 0x80800000ul;
    }));
    fServer->DestroyWindow(image);
    XDestroyWindow(fPeer, owner);
    XSync(fPeer, False);
}

TEST_P(X11Display, MenusBypassTheWindowManagerAndGrabThePointer)
{
    RecordingSink& sink = NewSink();
    WindowId menu = OpenWindow(sink, "menu", IntRect{300, 300, 50, 50}, WindowKind::Menu);
    Window window = FindByTitle("menu");
    ASSERT_NE(window, 0u);
    XWindowAttributes attributes{};
    ASSERT_TRUE(Eventually([&] {
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(AtomProperty(window, "_NET_WM_WINDOW_TYPE"), XInternAtom(fPeer, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False));
    if (!Executable("/usr/bin/xdotool"))
        return;
    fServer->GrabPointer(menu, true);
    ASSERT_TRUE(fServer->Sync());
    // A click far outside the menu still reaches it, in its own coordinates.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "10", "20", "click", "1"}));
    EXPECT_TRUE(sink.WaitFor<MouseDownEvent>([](const MouseDownEvent& e) { return e.x == -290 && e.y == -280; }));
    fServer->GrabPointer(menu, false);
}

// The same backend under a reparenting window manager, as on a desktop.
class X11WindowManager : public X11Display {
protected:
    void SetUp() override
    {
        if (!Executable("/usr/bin/openbox") || !Executable("/usr/bin/xdotool"))
            GTEST_SKIP() << "openbox or xdotool is not installed";
        Connect(2, true);
        if (IsSkipped() || HasFatalFailure())
            return;
        if (sWindowManager < 0) {
            sWindowManager = SpawnTied("/usr/bin/openbox", {"openbox", "--sm-disable"});
            int spawned = sWindowManager > 0 ? 0 : -1;
            ASSERT_EQ(spawned, 0);
        }
        // Ready once it frames a window of its own (it announces itself before it serves), and
        // takes the frame away again when that window goes. Events that come while it starts
        // up can wait unhandled in its queue until another arrives (a desktop's pointer brings
        // plenty), so each look brings one: a property change on the root, which it watches.
        Window root = DefaultRootWindow(fPeer);
        Window probe = XCreateSimpleWindow(fPeer, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(fPeer, probe);
        XFlush(fPeer);
        Window frame = None;
        bool framed = Eventually([&] {
            Nudge();
            Window parent = ParentOf(probe);
            if (parent != None && parent != root)
                frame = parent;
            return frame != None;
        });
        XDestroyWindow(fPeer, probe);
        XSync(fPeer, False);
        ASSERT_TRUE(framed) << "the window manager did not start";
        bool serving = Eventually([&] {
            Nudge();
            return !IsChildOf(frame, root);
        });
        ASSERT_TRUE(serving) << "the window manager kept the frame of a window that is gone";
    }

    Window ParentOf(Window window)
    {
        Window root, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(fPeer, window, &root, &parent, &children, &count))
            return None;
        if (children != nullptr)
            XFree(children);
        return parent;
    }
    bool IsChildOf(Window window, Window parent)
    {
        Window root, above, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(fPeer, parent, &root, &above, &children, &count))
            return false;
        bool found = std::find(children, children + count, window) != children + count;
        if (children != nullptr)
            XFree(children);
        return found;
    }
    void Nudge()
    {
        static const unsigned char value = 1;
        XChangeProperty(fPeer, DefaultRootWindow(fPeer), XInternAtom(fPeer, "GLYPHWISE_TEST_NUDGE", False), XA_CARDINAL,
            8, PropModeReplace, &value, 1);
        XSync(fPeer, False);
    }

    std::pair<int, int> ClientOrigin(Window window)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(fPeer, window, DefaultRootWindow(fPeer), 0, 0, &x, &y, &child);
        return {x, y};
    }
};

TEST_F(X11WindowManager, FramesAreClientAreasAndTheWindowManagerIsObeyed)
{
    RecordingSink& sink = NewSink();
    WindowId id = OpenWindow(sink, "managed", IntRect{100, 120, 200, 100});
    Window window = FindByTitle("managed");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    // Reparented into a frame, yet the content sits where it was asked to.
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(fPeer, window, &root, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    EXPECT_NE(parent, root);
    EXPECT_TRUE(Eventually([&] { return ClientOrigin(window) == std::make_pair(100, 120); }));
    EXPECT_TRUE(sink.WaitFor<WindowActivatedEvent>([](const WindowActivatedEvent& e) { return e.active; }));

    // Moved by the window manager: the event gives the content's new screen position.
    fServer->MoveTo(id, 300, 250);
    EXPECT_TRUE(sink.WaitFor<WindowMovedEvent>([](const WindowMovedEvent& e) { return e.x == 300 && e.y == 250; }));
    EXPECT_TRUE(Eventually([&] { return ClientOrigin(window) == std::make_pair(300, 250); }));

    // The size hints hold against a request beyond them.
    ASSERT_TRUE(RunProgram({"xdotool", "windowsize", std::to_string(window), "1000", "1000"}));
    EXPECT_TRUE(sink.WaitFor<WindowResizedEvent>([](const WindowResizedEvent& e) { return e.width == 500 && e.height == 400; }));

    // A window given limits and moved before it is first shown still opens where it was put.
    RecordingSink& laterSink = NewSink();
    WindowSpec windowSpec;
    windowSpec.title = "placed later";
    windowSpec.frame = IntRect{10, 10, 120, 80};
    WindowId later = fServer->CreateWindow(windowSpec, &laterSink);
    fServer->SetSizeLimits(later, SizeLimits{50, 600, 50, 600});
    fServer->MoveTo(later, 600, 500);
    fServer->Show(later);
    Window laterWindow = FindByTitle("placed later");
    ASSERT_NE(laterWindow, 0u);
    EXPECT_TRUE(Eventually([&] { return ClientOrigin(laterWindow) == std::make_pair(600, 500); }));
    fServer->DestroyWindow(later);

    // Closing from the window manager asks the program; the window stays until it agrees.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(fPeer, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2;
    XSendEvent(fPeer, DefaultRootWindow(fPeer), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XFlush(fPeer);
    EXPECT_TRUE(sink.WaitFor<QuitRequestedEvent>());
    fServer->DestroyWindow(id);
}

// --- scrolling on the server -------------------------------------------------------------------

// The picture a window would draw afresh with its content scrolled to (scrollX, scrollY): any pixel
// moved wrongly or left behind differs from it.
uint32 PatternPixel(int32 x, int32 y)
{
    return 0xff000000u | (static_cast<uint32>(y * 5) & 0xff) << 16 | (static_cast<uint32>(x * 3) & 0xff) << 8
        | static_cast<uint32>((x / 8 + y / 8) % 2 ? 0xc0 : 0x20);
}

// Drawn in a window's buffer: plain memory, or one the display made (the window's own, which it
// writes only in its turns, as a window does).
struct ScrolledPicture {
    ScrolledPicture(int32 width, int32 height, std::shared_ptr<WindowBuffer> own = nullptr)
        : buffer(own != nullptr ? own : WindowBuffer::MakePlain(width, height))
    {
        Draw(IntRect{0, 0, width, height});
    }
    kit::render::Surface View() const { return buffer->View(); }
    void Draw(const IntRect& r)
    {
        kit::render::Surface s = View();
        for (int32 y = r.y; y < r.y + r.height; y++)
            for (int32 x = r.x; x < r.x + r.width; x++)
                *s.Pixel(x, y) = PatternPixel(x + scrollX, y + scrollY);
    }
    // As a window scrolls its back buffer: what stays moves, the band left behind is drawn.
    std::vector<IntRect> ScrollBy(int32 dx, int32 dy)
    {
        kit::render::Surface s = View();
        IntRect all{0, 0, s.width, s.height};
        buffer->BeginWriting();
        MovePixels(s, all, -dx, -dy);
        buffer->ScrollAhead();
        scrollX += dx;
        scrollY += dy;
        std::vector<IntRect> band = UncoveredBy(all, -dx, -dy);
        for (const IntRect& r : band)
            Draw(r);
        buffer->EndWriting();
        return band;
    }
    std::shared_ptr<WindowBuffer> buffer;
    int32 scrollX = 0, scrollY = 0;
};

// The first pixel where the window differs from the picture, or "" when it shows it exactly.
std::string DifferenceFrom(Display* peer, Window window, const ScrolledPicture& picture)
{
    kit::render::Surface s = picture.View();
    XImage* image = XGetImage(peer, window, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
        AllPlanes, ZPixmap);
    if (image == nullptr)
        return "no image";
    std::string difference;
    for (int32 y = 0; y < s.height && difference.empty(); y++) {
        for (int32 x = 0; x < s.width; x++) {
            unsigned long shown = XGetPixel(image, x, y) & 0xffffff, wanted = *s.Pixel(x, y) & 0xffffff;
            if (shown != wanted) {
                char text[96];
                snprintf(text, sizeof(text), "at (%d, %d): %06lx, a full redraw shows %06lx", x, y, shown, wanted);
                difference = text;
                break;
            }
        }
    }
    XDestroyImage(image);
    return difference;
}

// An override-redirect window of the peer's over part of the screen, mapped at once.
Window Cover(Display* peer, int x, int y, unsigned width, unsigned height)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    Window cover = XCreateWindow(peer, DefaultRootWindow(peer), x, y, width, height, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(peer, cover);
    XSync(peer, False);
    return cover;
}

// A window answers an expose by presenting the area again (after its drawing, if it was drawing).
void AnswerExposes(DisplayServer& server, RecordingSink& sink, WindowId id, const ScrolledPicture& picture)
{
    ASSERT_TRUE(server.Sync());
    std::vector<ExposeEvent> exposes = sink.All<ExposeEvent>();
    sink.Clear();
    for (const ExposeEvent& expose : exposes)
        server.Present(id, picture.buffer, expose.rects);
}

TEST_P(X11Display, ScrolledPixelsEqualAFullRedrawThoughPartlyCovered)
{
    // The caller's plain memory, copied by every present; then the window's own buffer, which
    // the server reads itself when it has MIT-SHM.
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "the window's own buffer" : "plain memory");
        RecordingSink& sink = NewSink();
        const int32 width = 160, height = 120;
        const std::string title = own ? "scrolled own" : "scrolled";
        WindowId id = OpenWindow(sink, title, IntRect{300, 300, width, height});
        Window window = FindByTitle(title);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Eventually([&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
        }));
        ScrolledPicture picture(width, height, own ? fServer->MakeBackBuffer(width, height) : nullptr);
        ASSERT_EQ(picture.buffer->Shared(), own && GetParam());
        fServer->Present(id, picture.buffer, {IntRect{0, 0, width, height}});
        AnswerExposes(*fServer, sink, id, picture);
        ASSERT_TRUE(Eventually([&] { return DifferenceFrom(fPeer, window, picture).empty(); }));

        // The lower right of the window is covered: the server cannot copy from there, and says so.
        Window cover = Cover(fPeer, 300 + 90, 300 + 70, 200, 200);
        const std::pair<int32, int32> steps[] = {{0, 1}, {0, 9}, {4, 13}, {0, -6}, {-7, 3}, {0, 1}};
        for (auto [dx, dy] : steps) {
            std::vector<IntRect> band = picture.ScrollBy(dx, dy);
            fServer->Present(id, picture.buffer, band, {ScrollAreaRequest{id, IntRect{0, 0, width, height}, -dx, -dy}});
        }
        AnswerExposes(*fServer, sink, id, picture);
        // What is in view is right while the cover stays, and all of it once the cover goes.
        EXPECT_TRUE(Eventually([&] {
            XImage* image = XGetImage(fPeer, window, 0, 0, 90, height, AllPlanes, ZPixmap);
            if (image == nullptr)
                return false;
            bool same = true;
            kit::render::Surface s = picture.View();
            for (int32 y = 0; y < height && same; y++)
                for (int32 x = 0; x < 90 && same; x++)
                    same = (XGetPixel(image, x, y) & 0xffffff) == (*s.Pixel(x, y) & 0xffffff);
            XDestroyImage(image);
            return same;
        }));
        XDestroyWindow(fPeer, cover);
        XSync(fPeer, False);
        EXPECT_TRUE(Eventually([&] {
            AnswerExposes(*fServer, sink, id, picture);
            return DifferenceFrom(fPeer, window, picture).empty();
        })) << DifferenceFrom(fPeer, window, picture);
        fServer->DestroyWindow(id);
    }
}

// The window's own buffer: the server reads it after a present is sent, so the window draws
// again only once the screen has the whole frame; an expose while it draws is asked of it.
TEST_P(X11Display, TheWindowsOwnBufferIsDrawnAgainOnlyOnceTheScreenHasTheFrame)
{
    RecordingSink& sink = NewSink();
    const int32 width = 120, height = 90;
    WindowId id = OpenWindow(sink, "own buffer", IntRect{200, 200, width, height});
    Window window = FindByTitle("own buffer");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    std::shared_ptr<WindowBuffer> buffer = fServer->MakeBackBuffer(width, height);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Shared(), GetParam());   // without MIT-SHM, plain memory that presents copy
    auto fill = [&](uint32 colour, int32 top, int32 bottom) {
        kit::render::Surface s = buffer->View();
        for (int32 y = top; y < bottom; y++)
            for (int32 x = 0; x < width; x++)
                *s.Pixel(x, y) = colour;
    };
    auto shows = [&](unsigned long colour) {
        XImage* image = XGetImage(fPeer, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        bool all = true;
        for (int32 y = 0; y < height && all; y++)
            for (int32 x = 0; x < width && all; x++)
                all = (XGetPixel(image, x, y) & 0xffffff) == colour;
        XDestroyImage(image);
        return all;
    };
    const IntRect whole{0, 0, width, height};

    // Frames one after another, each drawn the moment the window may: the screen has each whole.
    uint32 shown = 0;
    for (uint32 colour : {0xffff0000u, 0xff0000ffu, 0xff00ff00u}) {
        buffer->BeginWriting();
        if (shown != 0 && buffer->Shared()) {
            EXPECT_TRUE(shows(shown & 0xffffff));   // read by the server before the turn came back
        } else if (shown != 0) {
            EXPECT_TRUE(Eventually([&] { return shows(shown & 0xffffff); }));   // a copy, put later
        }
        fill(colour, 0, height);
        shown = colour;
        buffer->EndWriting();
        fServer->Present(id, buffer, {whole});
    }
    ASSERT_TRUE(fServer->Sync());
    if (buffer->Shared())
        EXPECT_TRUE(shows(0x00ff00));
    else
        EXPECT_TRUE(Eventually([&] { return shows(0x00ff00); }));   // a copy, put later

    // Covered and uncovered while the window is half way through its drawing: the half-drawn
    // frame never reaches the screen; the window is asked and presents once it is done.
    sink.Clear();
    buffer->BeginWriting();
    fill(0xffffff00u, 0, height / 2);
    XDestroyWindow(fPeer, Cover(fPeer, 200, 200, width, height));
    XSync(fPeer, False);
    if (buffer->Shared()) {
        EXPECT_TRUE(sink.WaitFor<ExposeEvent>(nullptr, 30000));
        EXPECT_NE(PixelAt(window, 10, 10), 0xffff00u);   // not put from the buffer being drawn
    } else {
        EXPECT_TRUE(Eventually([&] { return shows(0x00ff00); }));   // repainted from the copy it was sent
    }
    fill(0xffffff00u, height / 2, height);
    buffer->EndWriting();
    fServer->Present(id, buffer, {whole});
    ASSERT_TRUE(fServer->Sync());
    EXPECT_TRUE(Eventually([&] { return shows(0xffff00); }));
    fServer->DestroyWindow(id);
}

// The screen's read of a present is not waited for when the present is carried out: the window
// that writes next asks for it then, and an expose meanwhile is repainted from the buffer even
// though the present carried a scroll (held, it counts as a scroll the screen has not made).
TEST_P(X11Display, AReadNotWaitedForIsAskedForByTheNextWriteAndEndedByAnExpose)
{
    if (!GetParam())
        GTEST_SKIP() << "presents from plain memory are copied, nothing is read later";
    RecordingSink& sink = NewSink();
    const int32 width = 120, height = 90;
    WindowId id = OpenWindow(sink, "held reads", IntRect{220, 220, width, height});
    Window window = FindByTitle("held reads");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Eventually([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    ScrolledPicture picture(width, height, fServer->MakeBackBuffer(width, height));
    ASSERT_TRUE(picture.buffer->Shared());
    fServer->Present(id, picture.buffer, {IntRect{0, 0, width, height}});
    AnswerExposes(*fServer, sink, id, picture);
    ASSERT_TRUE(Eventually([&] { return DifferenceFrom(fPeer, window, picture).empty(); }));

    for (int32 round = 0; round < 3; round++) {
        // Carried out before anyone waits: the read is held, and the write asks for it.
        std::vector<IntRect> band = picture.ScrollBy(0, 7);
        fServer->Present(id, picture.buffer, band, {ScrollAreaRequest{id, IntRect{0, 0, width, height}, 0, -7}});
        ASSERT_TRUE(fServer->Sync());
        EXPECT_TRUE(picture.buffer->BeginWriting()) << "round " << round;
        EXPECT_EQ(DifferenceFrom(fPeer, window, picture), "") << "round " << round;
        picture.buffer->EndWriting();
    }

    std::vector<IntRect> band = picture.ScrollBy(0, 5);
    fServer->Present(id, picture.buffer, band, {ScrollAreaRequest{id, IntRect{0, 0, width, height}, 0, -5}});
    ASSERT_TRUE(fServer->Sync());
    sink.Clear();
    XDestroyWindow(fPeer, Cover(fPeer, 220, 220, width, height));
    XSync(fPeer, False);
    EXPECT_TRUE(Eventually([&] { return DifferenceFrom(fPeer, window, picture).empty(); }))
        << DifferenceFrom(fPeer, window, picture);
    EXPECT_TRUE(sink.All<ExposeEvent>().empty());   // nothing asked of the window
    fServer->DestroyWindow(id);
}

// A resize makes a new buffer and drops the old one at once, while its present may still be on
// its way: the server still puts it whole, and the last frame ends on the screen.
TEST_P(X11Display, ABufferDroppedRightAfterItsPresentIsStillPut)
{
    RecordingSink& sink = NewSink();
    WindowId id = OpenWindow(sink, "resized buffers", IntRect{150, 150, 100, 80});
    Window window = FindByTitle("resized buffers");
    ASSERT_NE(window, 0u);
    int32 width = 0, height = 0;
    for (int32 i = 0; i < 16; i++) {
        width = 100 + (i % 4) * 30;
        height = 80 + (i % 3) * 25;
        fServer->ResizeTo(id, width, height);
        std::shared_ptr<WindowBuffer> buffer = fServer->MakeBackBuffer(width, height);
        ASSERT_NE(buffer, nullptr);
        kit::render::Surface s = buffer->View();
        for (int32 y = 0; y < height; y++)
            for (int32 x = 0; x < width; x++)
                *s.Pixel(x, y) = 0xff000000u | (static_cast<uint32>(i) * 0x0f0f0fu);
        fServer->Present(id, buffer, {IntRect{0, 0, width, height}});
    }
    ASSERT_TRUE(fServer->Sync());
    const unsigned long last = (15u * 0x0f0f0fu) & 0xffffff;
    EXPECT_TRUE(Eventually([&] {
        return PixelAt(window, 0, 0) == last && PixelAt(window, width - 1, height - 1) == last;
    }));
    fServer->DestroyWindow(id);
}

TEST_P(X11Display, DamageReportedBeforeACopyIsRepaintedWhereTheCopyPutIt)
{
    // The backend driven from this thread, so the copy is surely made before the expose that
    // preceded it is read.
    std::unique_ptr<Backend> backend = MakeBackend(BackendKind::X11);
    ASSERT_EQ(backend->Open(), B_OK);
    int wake = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    const int32 width = 100, height = 100;
    const WindowId id = 77;
    backend->CreateWindow(CreateWindowRequest{id, "copied damage", IntRect{500, 100, width, height},
        WindowKind::Titled, true, true, kNoWindow, SizeLimits{}, "glyphwise", "Glyphwise"});
    backend->Show(ShowWindowRequest{id});
    ScrolledPicture picture(width, height);
    auto present = [&](const std::vector<IntRect>& rects) {
        PresentRequest request{id, width, height, rects, {}, {}};
        kit::render::Surface s = picture.View();
        for (const IntRect& r : rects)
            for (int32 y = r.y; y < r.y + r.height; y++)
                request.pixels.insert(request.pixels.end(), s.Pixel(r.x, y), s.Pixel(r.x + r.width, y));
        backend->Present(request);
    };
    std::vector<Event> events;
    auto pumpUntil = [&](auto condition) {
        return Eventually([&] {
            backend->WaitEvents(events, wake, 10000);
            return condition();
        });
    };
    Window window = FindByTitle("copied damage");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    // Before a whole picture is presented there is nothing to move: the window is asked for the area.
    backend->ScrollArea(ScrollAreaRequest{id, IntRect{10, 10, 50, 50}, 0, 5});
    EXPECT_TRUE(pumpUntil([&] {
        return std::any_of(events.begin(), events.end(), [](const Event& e) {
            const ExposeEvent* expose = std::get_if<ExposeEvent>(&e);
            return expose != nullptr && expose->rects == std::vector<IntRect>{IntRect{10, 10, 50, 50}};
        });
    }));
    present({IntRect{0, 0, width, height}});
    ASSERT_TRUE(pumpUntil([&] { return DifferenceFrom(fPeer, window, picture).empty(); }));

    // The top rows are covered and uncovered: their pixels are lost, and the expose is on its way
    // when the window scrolls down and copies the lost rows along.
    XDestroyWindow(fPeer, Cover(fPeer, 500, 100, width, 30));
    XSync(fPeer, False);
    std::vector<IntRect> band = picture.ScrollBy(0, -20);
    backend->ScrollArea(ScrollAreaRequest{id, IntRect{0, 0, width, height}, 0, 20});
    present(band);
    EXPECT_TRUE(pumpUntil([&] { return DifferenceFrom(fPeer, window, picture).empty(); }))
        << DifferenceFrom(fPeer, window, picture);
    backend->DestroyWindow(DestroyWindowRequest{id});
    backend.reset();
    close(wake);
}

// --- windows and the window manager ----------------------------------------------------------

// Up to 256 values of a 32-bit property (atoms, CARDINALs); none when unset.
std::vector<long> LongsOf(Display* peer, Window window, const char* name)
{
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(peer, window, XInternAtom(peer, name, False), 0, 256, False, AnyPropertyType, &type,
            &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

bool HasAtom(Display* peer, Window window, const char* property, const char* atom)
{
    std::vector<long> atoms = LongsOf(peer, window, property);
    return std::find(atoms.begin(), atoms.end(), static_cast<long>(XInternAtom(peer, atom, False))) != atoms.end();
}

// ICCCM's WM_STATE: NormalState, IconicState, or WithdrawnState when unset.
long WmStateOf(Display* peer, Window window)
{
    std::vector<long> state = LongsOf(peer, window, "WM_STATE");
    return state.empty() ? WithdrawnState : state[0];
}

// A palette (a floating window that may not be minimized) stays above its window and offers
// no minimize: the window manager would take its window along (openbox minimizes a transient
// window's whole family). Ordinary windows keep every action; a window that may not be closed
// asks the close action away too.
TEST_F(X11WindowManager, PalettesStayAboveTheirWindowAndCannotBeMinimized)
{
    RecordingSink& ownerSink = NewSink();
    WindowId owner = OpenWindow(ownerSink, "palette owner", IntRect{100, 300, 300, 200});
    Window ownerWindow = FindByTitle("palette owner");
    ASSERT_NE(ownerWindow, 0u);

    RecordingSink& paletteSink = NewSink();
    WindowSpec wanted;
    wanted.title = "palette";
    wanted.frame = IntRect{500, 300, 120, 60};
    wanted.kind = WindowKind::Floating;
    wanted.resizable = false;
    wanted.minimizable = false;
    wanted.zoomable = false;
    wanted.transientFor = owner;
    WindowId palette = fServer->CreateWindow(wanted, &paletteSink);
    fServer->Show(palette);
    Window paletteWindow = FindByTitle("palette");
    ASSERT_NE(paletteWindow, 0u);

    Window transientFor = None;
    EXPECT_TRUE(XGetTransientForHint(fPeer, paletteWindow, &transientFor));
    EXPECT_EQ(transientFor, ownerWindow);
    EXPECT_TRUE(HasAtom(fPeer, paletteWindow, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY"));
    // The window manager says what it offers once it manages the window.
    EXPECT_TRUE(Eventually([&] {
        return HasAtom(fPeer, paletteWindow, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE")
            && !HasAtom(fPeer, paletteWindow, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MINIMIZE");
    })) << "the palette can be minimized";
    EXPECT_TRUE(Eventually([&] {
        return HasAtom(fPeer, ownerWindow, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MINIMIZE");
    }));

    // Asked to minimize the palette anyway, the window manager leaves both as they are. A later
    // request, raising the palette above all, tells when it has handled the first.
    auto send = [&](Window about, const char* type, long l0, long l1) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = about;
        event.xclient.message_type = XInternAtom(fPeer, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[3] = 2;   // from a pager: the user asked
        XSendEvent(fPeer, DefaultRootWindow(fPeer), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(fPeer);
    };
    send(paletteWindow, "WM_CHANGE_STATE", IconicState, 0);
    send(paletteWindow, "_NET_WM_STATE", 1, static_cast<long>(XInternAtom(fPeer, "_NET_WM_STATE_ABOVE", False)));
    EXPECT_TRUE(Eventually([&] { return HasAtom(fPeer, paletteWindow, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));
    EXPECT_EQ(WmStateOf(fPeer, paletteWindow), NormalState);
    EXPECT_EQ(WmStateOf(fPeer, ownerWindow), NormalState);
    // The same request minimizes an ordinary window: the question was understood.
    send(ownerWindow, "WM_CHANGE_STATE", IconicState, 0);
    EXPECT_TRUE(Eventually([&] { return WmStateOf(fPeer, ownerWindow) == IconicState; }));

    // A window that cannot be closed asks the window manager for no close action.
    RecordingSink& fixedSink = NewSink();
    WindowSpec fixed;
    fixed.title = "not closable";
    fixed.frame = IntRect{700, 300, 120, 60};
    fixed.kind = WindowKind::Modal;
    fixed.closable = false;
    fixed.resizable = false;
    WindowId fixedId = fServer->CreateWindow(fixed, &fixedSink);
    Window fixedWindow = FindByTitle("not closable");
    ASSERT_NE(fixedWindow, 0u);
    std::vector<long> motif = LongsOf(fPeer, fixedWindow, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_NE(motif[0] & 1, 0) << "no functions given";
    EXPECT_EQ(motif[1] & (1 | 32), 0) << "all functions or close offered";
    EXPECT_NE(motif[1] & 4, 0) << "it cannot even be moved";
    fServer->DestroyWindow(fixedId);
    fServer->DestroyWindow(palette);
    fServer->DestroyWindow(owner);
}

// A window's client area and its frame, by what the window manager has said of the frame.
struct Placement {
    IntRect client, framed;
    bool known = false;
};

Placement PlacementOf(Display* peer, Window window)
{
    Placement p;
    XWindowAttributes attributes;
    std::vector<long> extents = LongsOf(peer, window, "_NET_FRAME_EXTENTS");
    if (!XGetWindowAttributes(peer, window, &attributes) || attributes.map_state != IsViewable || extents.size() != 4)
        return p;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(peer, window, DefaultRootWindow(peer), 0, 0, &x, &y, &child);
    p.client = IntRect{x, y, attributes.width, attributes.height};
    p.framed = IntRect{x - static_cast<int32>(extents[0]), y - static_cast<int32>(extents[2]),
        attributes.width + static_cast<int32>(extents[0] + extents[1]),
        attributes.height + static_cast<int32>(extents[2] + extents[3])};
    p.known = true;
    return p;
}

bool InsideOf(const IntRect& inner, const IntRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

bool Overlapping(const IntRect& a, const IntRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A dock of another program along the top of the screen: the window manager leaves the rest
// as the work area.
class X11WorkArea : public X11WindowManager {
protected:
    void SetUp() override
    {
        X11WindowManager::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Window root = DefaultRootWindow(fPeer);
        fDock = XCreateSimpleWindow(fPeer, root, 0, 0, 1280, kDockHeight, 0, 0, 0);
        Atom dock = XInternAtom(fPeer, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(fPeer, fDock, XInternAtom(fPeer, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&dock), 1);
        long strut[12] = {0, 0, kDockHeight, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
        XChangeProperty(fPeer, fDock, XInternAtom(fPeer, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
            PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
        XChangeProperty(fPeer, fDock, XInternAtom(fPeer, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(strut), 4);
        XMapWindow(fPeer, fDock);
        XSync(fPeer, False);
        ASSERT_TRUE(Eventually([&] { return WorkArea() == IntRect{0, kDockHeight, 1280, 1024 - kDockHeight}; }))
            << "the window manager did not leave room for the dock";
    }
    void TearDown() override
    {
        if (fDock != None) {
            XDestroyWindow(fPeer, fDock);
            XSync(fPeer, False);
            EXPECT_TRUE(Eventually([&] { return WorkArea() == IntRect{0, 0, 1280, 1024}; }));
        }
        X11WindowManager::TearDown();
    }
    IntRect WorkArea()
    {
        std::vector<long> area = LongsOf(fPeer, DefaultRootWindow(fPeer), "_NET_WORKAREA");
        if (area.size() < 4)
            return IntRect{};
        return IntRect{static_cast<int32>(area[0]), static_cast<int32>(area[1]), static_cast<int32>(area[2]),
            static_cast<int32>(area[3])};
    }
    // Shows a window and waits until the window manager has framed it inside the work area;
    // the window side hears where it went.
    Placement ShowInside(RecordingSink& sink, const WindowSpec& wanted, WindowId* id)
    {
        *id = fServer->CreateWindow(wanted, &sink);
        fServer->Show(*id);
        Window window = FindByTitle(wanted.title);
        Placement p;
        bool inside = Eventually([&] {
            Nudge();
            p = PlacementOf(fPeer, window);
            return p.known && InsideOf(p.framed, WorkArea());
        });
        EXPECT_TRUE(inside) << wanted.title << " is framed at (" << p.framed.x << ", " << p.framed.y << ") "
                            << p.framed.width << " x " << p.framed.height;
        EXPECT_TRUE(Eventually([&] {
            std::vector<WindowMovedEvent> moves = sink.All<WindowMovedEvent>();
            std::vector<WindowResizedEvent> sizes = sink.All<WindowResizedEvent>();
            bool atPlace = wanted.frame.x == p.client.x && wanted.frame.y == p.client.y;
            bool atSize = wanted.frame.width == p.client.width && wanted.frame.height == p.client.height;
            return (atPlace || (!moves.empty() && moves.back().x == p.client.x && moves.back().y == p.client.y))
                && (atSize || (!sizes.empty() && sizes.back().width == p.client.width
                                  && sizes.back().height == p.client.height));
        })) << wanted.title << ": the window side was not told where the window went";
        return p;
    }

    static constexpr int32 kDockHeight = 40;
    Window fDock = None;
};

// Asked for a place off the work area (above the screen, past its corner) or for a size larger
// than it, a window opens inside it with its frame, shrunk only if it may be resized; a window
// that fits opens exactly where it was asked.
TEST_F(X11WorkArea, WindowsOpenInsideTheWorkAreaWithTheirFrames)
{
    struct Case {
        const char* title;
        WindowKind kind;
        bool resizable;
        IntRect frame;
    };
    const Case cases[] = {
        {"above the screen", WindowKind::Floating, false, IntRect{300, -58, 200, 66}},
        {"wider than the screen", WindowKind::Document, true, IntRect{100, 100, 1502, 822}},
        {"past the corner", WindowKind::Titled, true, IntRect{1200, 1000, 200, 100}},
        {"where it fits", WindowKind::Titled, true, IntRect{300, 300, 200, 100}},
    };
    for (const Case& c : cases) {
        RecordingSink& sink = NewSink();
        WindowSpec wanted;
        wanted.title = c.title;
        wanted.frame = c.frame;
        wanted.kind = c.kind;
        wanted.resizable = c.resizable;
        WindowId id;
        Placement p = ShowInside(sink, wanted, &id);
        if (std::string(c.title) == "where it fits") {
            EXPECT_EQ(p.client, c.frame);
        }
        if (!c.resizable) {
            EXPECT_EQ(p.client.width, c.frame.width) << c.title;
            EXPECT_EQ(p.client.height, c.frame.height) << c.title;
        }
        if (std::string(c.title) == "above the screen") {
            EXPECT_EQ(p.client.x, c.frame.x) << "moved sideways as well";
        }
        fServer->DestroyWindow(id);
    }
}

// A palette shown where it would cover another palette's client area goes below it (frame and
// all) when there is room; one clear of the others opens where it was asked.
TEST_F(X11WorkArea, PalettesDoNotCoverEachOther)
{
    auto paletteSpec = [](const char* title, IntRect frame) {
        WindowSpec wanted;
        wanted.title = title;
        wanted.frame = frame;
        wanted.kind = WindowKind::Floating;
        wanted.resizable = false;
        wanted.minimizable = false;
        return wanted;
    };
    WindowId first, second, clear;
    Placement a = ShowInside(NewSink(), paletteSpec("first palette", IntRect{400, 100, 200, 66}), &first);
    EXPECT_EQ(a.client, (IntRect{400, 100, 200, 66}));
    Placement b = ShowInside(NewSink(), paletteSpec("second palette", IntRect{400, 130, 200, 66}), &second);
    EXPECT_FALSE(Overlapping(b.framed, a.client)) << "the second palette covers the first one's fields";
    EXPECT_EQ(b.client.x, 400);
    EXPECT_GE(b.client.y, a.client.y + a.client.height);
    Placement c = ShowInside(NewSink(), paletteSpec("clear palette", IntRect{800, 100, 200, 66}), &clear);
    EXPECT_EQ(c.client, (IntRect{800, 100, 200, 66}));
    for (WindowId id : {clear, second, first})
        fServer->DestroyWindow(id);
}

// Another program destroying a window (xdotool windowclose) is its close box: the window side
// is asked, as for the close box; a window without one is not. What the window still sends to
// it afterwards goes nowhere, and no X error is told for it.
TEST_P(X11Display, AWindowDestroyedByAnotherProgramIsClosedQuietly)
{
    RecordingSink& sink = NewSink();
    WindowId id = OpenWindow(sink, "destroyed by another", IntRect{100, 100, 200, 100});
    RecordingSink& fixedSink = NewSink();
    WindowSpec fixed;
    fixed.title = "fixed, destroyed by another";
    fixed.frame = IntRect{400, 100, 200, 100};
    fixed.closable = false;
    WindowId fixedId = fServer->CreateWindow(fixed, &fixedSink);
    fServer->Show(fixedId);
    Window window = FindByTitle("destroyed by another");
    Window fixedWindow = FindByTitle("fixed, destroyed by another");
    ASSERT_NE(window, 0u);
    ASSERT_NE(fixedWindow, 0u);
    ScrolledPicture picture(200, 100);
    fServer->Present(id, picture.buffer, {IntRect{0, 0, 200, 100}});
    ASSERT_TRUE(fServer->Sync());

    ::testing::internal::CaptureStderr();
    // The fixed window first: its destruction is handled before the other's close request comes.
    XDestroyWindow(fPeer, fixedWindow);
    XDestroyWindow(fPeer, window);
    XSync(fPeer, False);
    bool asked = sink.WaitFor<QuitRequestedEvent>();
    fServer->Present(id, picture.buffer, {IntRect{0, 0, 200, 100}});
    fServer->Present(fixedId, picture.buffer, {IntRect{0, 0, 200, 100}});
    fServer->MoveTo(id, 150, 150);
    fServer->Hide(fixedId);
    fServer->DestroyWindow(id);
    fServer->DestroyWindow(fixedId);
    EXPECT_TRUE(fServer->Sync());
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(asked) << "no close request for a window another program destroyed";
    EXPECT_TRUE(fixedSink.All<QuitRequestedEvent>().empty());
    EXPECT_EQ(told, "");
}

// A request the display thread makes about its window after another program destroyed it, but
// before it read the window's end: the error comes, and is still not a fault.
TEST_P(X11Display, AnErrorAboutAWindowDestroyedUnderARequestIsNotTold)
{
    RecordingSink& sink = NewSink();
    WindowId id = OpenWindow(sink, "destroyed under a present", IntRect{100, 100, 200, 100});
    Window window = FindByTitle("destroyed under a present");
    ASSERT_NE(window, 0u);
    ScrolledPicture picture(200, 100);
    fServer->Present(id, picture.buffer, {IntRect{0, 0, 200, 100}});
    ASSERT_TRUE(fServer->Sync());

    ::testing::internal::CaptureStderr();
    kit::display::testing::Gate gate;
    fServer->Loop().AddTimer(0, [&](auto&) { gate.Enter(); });
    gate.WaitUntilEntered();   // the display thread is held: it has not read the destruction
    XDestroyWindow(fPeer, window);
    XSync(fPeer, False);
    fServer->Present(id, picture.buffer, {IntRect{0, 0, 200, 100}});
    gate.Open();
    EXPECT_TRUE(sink.WaitFor<QuitRequestedEvent>());
    fServer->DestroyWindow(id);
    EXPECT_TRUE(fServer->Sync());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Requests about other programs' windows race with their going away (a drop target, a
// selection's requestor): an error about a window that is not the program's own is not a
// fault, and says nothing. Other errors are still told once.
TEST_P(X11Display, ErrorsAboutWindowsThatWentAwayAreNotTold)
{
    Window gone = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(fPeer, gone);
    XSync(fPeer, False);
    // The handler the backend installed hears every connection of the process, this one too.
    ::testing::internal::CaptureStderr();
    XWindowAttributes attributes;
    EXPECT_FALSE(XGetWindowAttributes(fPeer, gone, &attributes));
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(fPeer, gone, XA_WM_NAME, 0, 16, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != nullptr)
        XFree(data);
    XSelectInput(fPeer, gone, StructureNotifyMask);
    XSync(fPeer, False);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (!GetParam())
        return;   // each kind of error is told once in the process: the first run looks
    ::testing::internal::CaptureStderr();
    XFreePixmap(fPeer, gone);
    XSync(fPeer, False);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("BadPixmap"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Present, X11Display, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SharedMemory" : "PutImage"; });

} // namespace
