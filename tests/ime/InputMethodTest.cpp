// Japanese through a real input method server (uim's XIM bridge with Anthy) into a text view on a
// private Xvfb, and a server that dies in the middle of typing. Skipped when the server, the
// engine or the Japanese locale is not installed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <glob.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <Message.h>
#include <OS.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "PrivateXvfb.h"
#include "X11Peer.h"
#include "display/DisplayServer.h"
#include "display/x11/X11Backend.h"

using kit::display::testing::PrivateXvfb;
using kit::display::testing::RunProgram;
using kit::display::testing::SpawnTied;
using kit::display::testing::TopLevelsNamed;

namespace {

void Reap(pid_t& pid, int signal)
{
    if (pid <= 0)
        return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

class CountingWindow : public BWindow {
public:
    CountingWindow() : BWindow(BRect(100, 100, 419, 259), "ime", B_TITLED_WINDOW, 0) {}
    bool QuitRequested() override
    {
        quitRequests++;
        return false;   // stays open: the test only asks whether the close box is heard
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'gwTC')
            invoked++;
        else
            BWindow::MessageReceived(message);
    }
    std::atomic<int> quitRequests{0};
    std::atomic<int> invoked{0};   // the text control's message
};

class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
            if (access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        if (!fWithInputMethod) {
            ASSERT_TRUE(StartXvfb());
            unsetenv("XMODIFIERS");
            unsetenv("GLYPHWISE_DISPLAY");
            fPeer = XOpenDisplay(fDisplayName.c_str());
            ASSERT_NE(fPeer, nullptr);
            ASSERT_EQ(StartDisplay(), B_OK);
            return;
        }
        if (access("/usr/bin/uim-xim", X_OK) != 0)
            GTEST_SKIP() << "uim's XIM bridge is not installed (uim-xim)";
        glob_t engines{};
        bool haveEngine = glob("/usr/lib/*/uim/plugin/libuim-anthy*.so", 0, nullptr, &engines) == 0;
        globfree(&engines);
        if (!haveEngine)
            GTEST_SKIP() << "uim's Anthy engine is not installed (uim-anthy)";
        if (setlocale(LC_CTYPE, "ja_JP.UTF-8") == nullptr)
            GTEST_SKIP() << "the ja_JP.UTF-8 locale is not generated (locale-gen)";
        setlocale(LC_CTYPE, "C");   // the kit takes the character set from the environment

        ASSERT_TRUE(StartXvfb());
        char home[] = "/tmp/glyphwise-ime-XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        fHome = home;
        FILE* settings = fopen((fHome + "/.uim").c_str(), "w");
        ASSERT_NE(settings, nullptr);
        fputs("(define default-im-name 'anthy)\n(define enable-im-switch? #f)\n", settings);
        fclose(settings);
        setenv("HOME", fHome.c_str(), 1);
        setenv("LANG", "ja_JP.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("XMODIFIERS", "@im=uim", 1);
        unsetenv("GLYPHWISE_DISPLAY");
        fPeer = XOpenDisplay(fDisplayName.c_str());
        ASSERT_NE(fPeer, nullptr);
        ASSERT_TRUE(StartServer());
        ASSERT_EQ(StartDisplay(), B_OK);
    }

    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        kit::display::DisplayServer::StopShared();
        if (fPeer != nullptr)
            XCloseDisplay(fPeer);
        Reap(fServer, SIGKILL);
        fXvfb.reset();
        if (!fHome.empty())
            RunProgram({"rm", "-rf", fHome});
    }

    bool StartXvfb()
    {
        fXvfb = std::make_unique<PrivateXvfb>();
        if (!fXvfb->Start())
            return false;
        fDisplayName = fXvfb->Name();
        setenv("DISPLAY", fDisplayName.c_str(), 1);
        return true;
    }

    // The server is ready once it owns its selection.
    bool StartServer()
    {
        fServer = SpawnTied("/usr/bin/uim-xim", {"uim-xim", "--engine=anthy"});
        Atom selection = XInternAtom(fPeer, "@server=uim", False);
        return Eventually([&] { return XGetSelectionOwner(fPeer, selection) != None; });
    }

    // A window holding one editable text view (or the field of a text control), focused, with
    // the keyboard's focus.
    void OpenWindow(bool textControl = false)
    {
        fWindow = new CountingWindow;
        if (textControl) {
            fControl = new BTextControl(BRect(10, 10, 310, 30), "textcontrol1", "Text :", "", new BMessage('gwTC'));
            fControl->SetDivider(40);
            fWindow->AddChild(fControl);
            fText = fControl->TextView();
        } else {
            fText = new BTextView(BRect(0, 0, 319, 159), "text", BRect(4, 4, 315, 155), B_FOLLOW_ALL, B_NAVIGABLE);
            fWindow->AddChild(fText);
        }
        fText->MakeFocus(true);
        fWindow->Show();
        ASSERT_TRUE(Eventually([&] {
            ::Window window = FindWindow();
            XWindowAttributes attributes;
            return window != None && XGetWindowAttributes(fPeer, window, &attributes)
                && attributes.map_state == IsViewable;
        }));
        fWindow->Lock();
        fWindow->Activate();
        fWindow->Unlock();
        ASSERT_TRUE(Eventually([&] {
            ::Window focus;
            int revert;
            XGetInputFocus(fPeer, &focus, &revert);
            if (focus != FindWindow() || !fWindow->Lock())
                return false;
            bool active = fWindow->IsActive();
            fWindow->Unlock();
            return active;
        }));
        if (fWithInputMethod) {
            ASSERT_TRUE(ServedByServer());
        }
    }

    // The shared display server on an X11 backend the test can ask about its input method.
    status_t StartDisplay()
    {
        auto backend = std::make_unique<kit::display::x11::X11Backend>();
        fBackend = backend.get();
        return kit::display::DisplayServer::StartShared(kit::display::BackendKind::X11, std::move(backend));
    }

    // The kit has taken the running server as its input method.
    bool ServedByServer()
    {
        kit::display::x11::X11Backend* backend = fBackend;
        Atom selection = XInternAtom(fPeer, "@server=uim", False);
        return Eventually([&] {
            ::Window owner = XGetSelectionOwner(fPeer, selection);
            return owner != None && backend->InputMethodServer() == owner;
        });
    }

    ::Window FindWindow()
    {
        std::vector<::Window> found = TopLevelsNamed(fPeer, "ime");
        return found.empty() ? None : found.front();
    }

    std::string Text()
    {
        if (!fWindow->Lock())
            return {};
        std::string text = fText->Text();
        fWindow->Unlock();
        return text;
    }

    bool Type(const std::vector<std::string>& xdotoolArgs)
    {
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), xdotoolArgs.begin(), xdotoolArgs.end());
        return RunProgram(args);
    }

    // Japanese on, "nihongo" as a reading, committed, Japanese off.
    bool TypeNihongo()
    {
        return Type({"key", "shift+space"}) && Type({"type", "--delay", "80", "nihongo"})
            && Type({"key", "Return"}) && Type({"key", "shift+space"});
    }

    uint32 PixelAt(int x, int y)
    {
        XImage* image = XGetImage(fPeer, FindWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xffffffff;
        uint32 pixel = static_cast<uint32>(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

    // The window's top-left pixels, 0xRRGGBB; empty when the window cannot be read.
    static constexpr int32 kGrabWidth = 120, kGrabHeight = 60;
    std::vector<uint32> Grab()
    {
        XImage* image = XGetImage(fPeer, FindWindow(), 0, 0, kGrabWidth, kGrabHeight, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        std::vector<uint32> pixels;
        for (int32 y = 0; y < kGrabHeight; y++)
            for (int32 x = 0; x < kGrabWidth; x++)
                pixels.push_back(static_cast<uint32>(XGetPixel(image, x, y)) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    }

    void SendCloseBox()
    {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = FindWindow();
        close.xclient.message_type = XInternAtom(fPeer, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(fPeer, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(fPeer, close.xclient.window, False, NoEventMask, &close);
        XFlush(fPeer);
    }

    bool fWithInputMethod = true;    // uim with Anthy, else no input method server at all
    std::string fDisplayName;
    std::string fHome;
    std::unique_ptr<PrivateXvfb> fXvfb;
    pid_t fServer = -1;
    kit::display::x11::X11Backend* fBackend = nullptr;   // the display server's, while it runs
    Display* fPeer = nullptr;
    CountingWindow* fWindow = nullptr;
    BTextView* fText = nullptr;
    BTextControl* fControl = nullptr;
};

TEST_F(InputMethodTest, RomajiBecomeJapaneseInATextView)
{
    OpenWindow();

    ASSERT_TRUE(TypeNihongo());
    EXPECT_TRUE(Eventually([&] { return Text() == "にほんご"; })) << Text();
    // Direct input again: plain letters go straight in.
    ASSERT_TRUE(Type({"type", "--delay", "40", "ok"}));
    EXPECT_TRUE(Eventually([&] { return Text() == "にほんごok"; })) << Text();
}

// Over the spot: the server draws the reading in our window, where the caret is, not at the
// window's corner.
TEST_F(InputMethodTest, CompositionShowsAtTheCaret)
{
    OpenWindow();
    fWindow->Lock();
    fText->SetText("abc\nxy");
    const int32 caretX = int32(fText->TextRect().left + fText->StringWidth("xy"));
    const int32 lineTop = int32(fText->TextRect().top + fText->LineHeight());
    const int32 lineBottom = int32(lineTop + fText->LineHeight());
    fWindow->Unlock();
    std::vector<uint32> before;
    ASSERT_TRUE(Eventually([&] {
        before = Grab();
        for (int32 y = lineTop; y < lineBottom && !before.empty(); y++)
            for (int32 x = 0; x < caretX; x++)
                if (before[size_t(y) * kGrabWidth + size_t(x)] != 0xffffff)
                    return true;   // "xy" is drawn
        return false;
    }));
    ASSERT_TRUE(Type({"key", "shift+space"}));
    ASSERT_TRUE(Type({"type", "--delay", "80", "ni"}));
    // The reading is drawn just right of the caret, on its line, where there was nothing before.
    // (Without the spot the server would draw it at the window's top-left corner.)
    EXPECT_TRUE(Eventually([&] {
        std::vector<uint32> now = Grab();
        for (int32 y = lineTop; y < lineBottom && !now.empty(); y++)
            for (int32 x = caretX + 2; x < caretX + 30; x++)
                if (before[size_t(y) * kGrabWidth + size_t(x)] == 0xffffff && now[size_t(y) * kGrabWidth + size_t(x)] != 0xffffff)
                    return true;
        return false;
    }));
    ASSERT_TRUE(Type({"key", "Return"}));
    EXPECT_TRUE(Eventually([&] { return Text() == "abc\nxyに"; })) << Text();
}

// A text control's field takes the commit; the reading shows at the field's caret; Enter
// after the commit sends the control's message.
TEST_F(InputMethodTest, JapaneseIntoATextControl)
{
    OpenWindow(true);
    ASSERT_TRUE(TypeNihongo());
    EXPECT_TRUE(Eventually([&] { return Text() == "にほんご"; })) << Text();
    EXPECT_EQ(fWindow->invoked.load(), 0) << "the Return that commits belongs to the input method";

    // The next reading is drawn just right of the caret, inside the field.
    fWindow->Lock();
    const BPoint caret = fText->ConvertToParent(BPoint(fText->TextRect().left + fText->StringWidth("にほんご"), 0));
    const BRect line = fText->ConvertToParent(fText->TextRect());
    fWindow->Unlock();
    const std::vector<uint32> before = Grab();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(Type({"key", "shift+space"}));
    ASSERT_TRUE(Type({"type", "--delay", "80", "ni"}));
    EXPECT_TRUE(Eventually([&] {
        std::vector<uint32> now = Grab();
        for (int32 y = int32(line.top); y <= int32(line.bottom) && !now.empty(); y++)
            for (int32 x = int32(caret.x) + 2; x < std::min(int32(caret.x) + 30, kGrabWidth); x++)
                if (now[size_t(y) * kGrabWidth + size_t(x)] != before[size_t(y) * kGrabWidth + size_t(x)])
                    return true;
        return false;
    }));
    ASSERT_TRUE(Type({"key", "Return"}));
    ASSERT_TRUE(Type({"key", "shift+space"}));
    EXPECT_TRUE(Eventually([&] { return Text() == "にほんごに"; })) << Text();
    ASSERT_TRUE(Type({"key", "Return"}));
    EXPECT_TRUE(Eventually([&] { return fWindow->invoked.load() == 1; }));
}

TEST_F(InputMethodTest, ServerDyingMidWordLeavesTheWindowWorking)
{
    OpenWindow();
    ASSERT_TRUE(Type({"key", "shift+space"}));
    ASSERT_TRUE(Type({"type", "--delay", "80", "niho"}));
    // Frozen first, so the next key waits for an answer that never comes; then gone.
    kill(fServer, SIGSTOP);
    ASSERT_TRUE(Type({"key", "n"}));
    Reap(fServer, SIGKILL);
    // Keys typed before the kit has seen the server go would still be sent to it, as a user's
    // would in that instant: wait until it has let the server go.
    kit::display::x11::X11Backend* backend = fBackend;
    ASSERT_TRUE(Eventually([&] { return backend->InputMethodServer() == None; }));

    // Keys are plain from now on, the window repaints and hears its close box.
    ASSERT_TRUE(Type({"type", "--delay", "40", "go"}));
    EXPECT_TRUE(Eventually([&] { return Text().size() >= 2 && Text().substr(Text().size() - 2) == "go"; })) << Text();
    fWindow->Lock();
    fText->SetViewColor(255, 0, 0);
    fText->Invalidate();
    fWindow->Unlock();
    EXPECT_TRUE(Eventually([&] { return PixelAt(300, 150) == 0xff0000; }));
    SendCloseBox();
    EXPECT_TRUE(Eventually([&] { return fWindow->quitRequests.load() == 1; }));

    // The server comes back and the window takes it again.
    fWindow->Lock();
    fText->SetText("");
    fWindow->Unlock();
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ServedByServer());
    ASSERT_TRUE(TypeNihongo());
    EXPECT_TRUE(Eventually([&] { return Text() == "にほんご"; })) << Text();
}

// The pointer over a window: the I-beam over editable text, the arrow elsewhere. The shapes
// are compared with the server's own font cursors, shown on a window of the test's.
class PointerShapeTest : public InputMethodTest {
protected:
    PointerShapeTest() { fWithInputMethod = false; }

    // The cursor image the server shows with the pointer at (x, y) on the screen.
    std::vector<unsigned long> CursorAt(int x, int y)
    {
        if (!Type({"mousemove", std::to_string(x), std::to_string(y)}))
            return {};
        XFixesCursorImage* image = XFixesGetCursorImage(fPeer);
        if (image == nullptr)
            return {};
        std::vector<unsigned long> pixels(image->pixels, image->pixels + image->width * image->height);
        pixels.push_back(image->xhot);
        pixels.push_back(image->yhot);
        XFree(image);
        return pixels;
    }

    std::vector<unsigned long> FontCursor(unsigned int shape)
    {
        ::Window probe = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 600, 500, 50, 50, 0, 0, 0);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(fPeer, probe, CWOverrideRedirect, &attributes);
        Cursor cursor = XCreateFontCursor(fPeer, shape);
        XDefineCursor(fPeer, probe, cursor);
        XMapRaised(fPeer, probe);
        XSync(fPeer, False);
        std::vector<unsigned long> pixels = CursorAt(625, 525);
        XDestroyWindow(fPeer, probe);
        XFreeCursor(fPeer, cursor);
        XSync(fPeer, False);
        return pixels;
    }
};

TEST_F(PointerShapeTest, IBeamOverEditableTextArrowElsewhere)
{
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(fPeer, &eventBase, &errorBase))
        GTEST_SKIP() << "the X server has no XFIXES to read the cursor with";
    const std::vector<unsigned long> ibeam = FontCursor(XC_xterm), arrow = FontCursor(XC_left_ptr);
    ASSERT_FALSE(ibeam.empty());
    ASSERT_NE(ibeam, arrow);

    OpenWindow();   // at (100, 100), the text view filling it
    fWindow->Lock();
    fText->ResizeTo(159, 159);
    fWindow->Unlock();
    // The window starts with the arrow; over the text the I-beam comes once the move is handled.
    EXPECT_TRUE(Eventually([&] { return CursorAt(350, 180) == arrow; }));
    EXPECT_TRUE(Eventually([&] { return CursorAt(150, 180) == ibeam; }));
    EXPECT_TRUE(Eventually([&] { return CursorAt(350, 181) == arrow; }));
}

} // namespace
