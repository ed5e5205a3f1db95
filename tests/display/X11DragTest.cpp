// Drags out of the program on a private Xvfb, driven by xdotool, to an XDND target written here
// on a connection of its own: image data (INCR for large data), direct save (with hostile URIs),
// a URI list asked for during motion, a target that vanishes mid-drag, and a second drag while
// the first still waits for its target.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <OS.h>
#include <View.h>
#include <Window.h>

#include "DragSourceView.h"
#include "Eventually.h"
#include "PrivateXvfb.h"
#include "ScratchFolder.h"
#include "display/DisplayServer.h"
#include "display/DragSession.h"

// After the kit's headers: Xlib's macros (Success, None) would spoil their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace kit::display;
using kit::display::testing::DragSourceView;
using kit::display::testing::EnsureStarted;
using kit::display::testing::Executable;
using kit::display::testing::PictureBytes;
using kit::display::testing::PrivateXvfb;
using kit::display::testing::ReadFile;
using kit::display::testing::RunProgram;
using kit::display::testing::ScratchFolder;

namespace {

// Another program's XDND window: accepts over its whole area and, at the drop, takes what its
// script says. Runs its own connection on its own thread.
class XdndPeer {
public:
    // Type converts XdndSelection to the script's type and records the bytes. DirectSave writes
    // the script's uri to XdndDirectSave0 on the source window, then converts that target and
    // keeps its one-letter answer.
    enum class Takes { Type, DirectSave };
    // Set before the peer starts and only read after that, so the peer's thread uses it without
    // the lock. The defaults describe a plain drop: one PNG conversion after the release, then
    // XdndFinished.
    struct Script {
        Takes takes = Takes::Type;
        std::string type = "image/png";
        std::string uri;                 // direct save: what it writes back
        bool asksWhileMoving = false;    // converts the type at the first position already
        bool finishes = true;            // sends XdndFinished
    };
    // What the peer has recorded so far. The peer's thread fills it under fLock and tests get
    // copies through Got(). Counters start at zero with each peer, so waits such as positions > 0
    // need a fresh peer for each drag.
    struct Seen {
        std::vector<std::string> offered;   // XdndTypeList
        std::vector<std::string> targets;   // the answer to TARGETS
        std::string directSaveName;         // XdndDirectSave0 as the drag offered it
        int enters = 0, positions = 0, leaves = 0, drops = 0;
        int version = 0;
        // A failed conversion leaves its marker here, "<refused>" or "<timed out>", so the count
        // of entries alone doesn't show that data arrived.
        std::vector<std::string> data;      // every conversion's bytes, in order
        bool incremental = false;
        char answer = 0;                    // the direct save's S, F or E
        bool finished = false;
    };

    // Has the window mapped and marked as a drop target before it returns, so a test can drag to
    // it at once. The connection belongs to this constructor until the thread starts, to the
    // thread until it is joined, and then to the destructor.
    XdndPeer(const std::string& display, Script script) : fScript(std::move(script))
    {
        d = XOpenDisplay(display.c_str());
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        // Convert needs PropertyNotify on this window to follow INCR chunks. ClientMessage and
        // SelectionNotify arrive without being selected.
        attributes.event_mask = PropertyChangeMask;
        // Covers 600 to 899 across and 100 to 399 down. The tests' drop points 700,200 and 702,201
        // lie inside it, and the source window, which ends at 299,199, is clear of it.
        fWindow = XCreateWindow(d, DefaultRootWindow(d), 600, 100, 300, 300, 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        // XdndAware holds the highest protocol version the target speaks. Xlib takes format 32
        // data as an array of long, whatever the size of long, hence the type.
        long version = 5;
        XChangeProperty(d, fWindow, Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&version), 1);
        XMapRaised(d, fWindow);
        // Waits until the server has handled the requests above. Without it the pointer could
        // arrive over a window that isn't mapped or has no XdndAware yet.
        XSync(d, False);
        fStop = eventfd(0, EFD_NONBLOCK);
        fThread = std::thread([this] { Run(); });
    }
    // Wakes the thread through the eventfd, since it may be sleeping in poll, and joins it before
    // the descriptor and the connection it uses are closed.
    ~XdndPeer()
    {
        // An eventfd takes writes of eight bytes. Any value above zero makes it readable, and as
        // nothing reads it back it stays so: a Convert cut short by it returns, and the next wait
        // in Run ends as well.
        uint64 one = 1;
        ssize_t ignored = write(fStop, &one, sizeof(one));
        (void)ignored;
        fThread.join();
        close(fStop);
        XCloseDisplay(d);
    }
    // Returns a copy, so a test can look at several fields of one moment while the thread goes on
    // recording. Tests poll this rather than touch the peer's state.
    Seen Got()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fSeen;
    }
    void Vanish() { fVanish = true; }   // destroys its window at the next position

    ::Atom Intern(const char* name) { return XInternAtom(d, name, False); }

private:
    std::string Name(::Atom atom)
    {
        char* name = XGetAtomName(d, atom);
        std::string result = name != nullptr ? name : "";
        if (name != nullptr)
            XFree(name);
        return result;
    }
    // Reads a whole property as raw bytes, empty if it doesn't exist. With remove it is deleted in
    // the same request, which is how a requestor tells the owner of an INCR transfer to go on.
    std::string Property(::Window window, ::Atom property, ::Atom* type = nullptr, bool remove = false)
    {
        ::Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts units of four bytes, so 1 << 24 allows 64 MiB in one read. The server
        // deletes the property only when the read leaves nothing behind, so a shorter limit would
        // stall INCR.
        XGetWindowProperty(d, window, property, 0, 1 << 24, remove, AnyPropertyType, &actual, &format, &count, &after,
            &data);
        std::string bytes;
        if (data != nullptr) {
            // Xlib hands out format 32 items as one long each, not four bytes. Four atoms are 32
            // bytes where long has eight; format 8 and 16 give one and two bytes an item.
            size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            bytes.assign(reinterpret_cast<char*>(data), count * unit);
            XFree(data);
        }
        if (type != nullptr)
            *type = actual;
        return bytes;
    }
    // Expects bytes as Property returns them for format 32, one long per atom, and gives their
    // names in the same order.
    std::vector<std::string> Atoms(const std::string& bytes)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long))
            names.push_back(Name(static_cast<::Atom>(*reinterpret_cast<const long*>(bytes.data() + i))));
        return names;
    }
    // Sends one XDND message to the source of the latest message received. The first data item is
    // this window in each message a target sends; the other four depend on the type. The flush
    // matters because the thread may sleep in poll next.
    void Send(::Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = fSource;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(fWindow);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(d, fSource, False, NoEventMask, &event);
        XFlush(d);
    }
    // Converts XdndSelection to the target and waits for the bytes (following INCR).
    std::string Convert(const char* target, Time time)
    {
        ::Atom property = Intern("PEER_DATA");
        XConvertSelection(d, Intern("XdndSelection"), Intern(target), property, fWindow, time);
        XFlush(d);
        std::string bytes;
        bool incremental = false;
        // Ten seconds for the whole conversion, in microseconds, not for each chunk. Events that
        // fit neither branch below are dropped, so an XdndPosition that arrives meanwhile is
        // neither counted nor answered.
        for (bigtime_t deadline = system_time() + 10000000; system_time() < deadline;) {
            XEvent event;
            if (!Next(event, deadline))
                break;
            if (event.type == SelectionNotify && !incremental) {
                if (event.xselection.property == None)
                    return "<refused>";
                ::Atom type = None;
                // Reading with remove serves both kinds of reply: it clears the property for the
                // next conversion and, if the type is INCR, asks the owner for the first chunk.
                std::string first = Property(fWindow, property, &type, true);
                if (type != Intern("INCR"))
                    return first;
                // Only from here on do property changes count as chunks. The owner's write of the
                // INCR property itself also raises a PropertyNotify, which comes before the
                // SelectionNotify and must not be taken for data.
                incremental = true;
                std::lock_guard<std::mutex> hold(fLock);
                fSeen.incremental = true;
            } else if (incremental && event.type == PropertyNotify && event.xproperty.atom == property
                && event.xproperty.state == PropertyNewValue) {
                std::string chunk = Property(fWindow, property, nullptr, true);
                // A chunk of no bytes is the owner's end mark. It has been deleted like the
                // others, which lets the owner finish its side.
                if (chunk.empty())
                    return bytes;
                bytes += chunk;
            }
        }
        return "<timed out>";
    }
    // Waits for one event. False means the deadline passed, poll failed or the destructor asked
    // for the stop. Events already queued are delivered first, so the stop is noticed only once
    // the queue is empty.
    bool Next(XEvent& event, bigtime_t deadline)
    {
        while (XPending(d) == 0) {
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {fStop, POLLIN, 0}};
            // From microseconds to milliseconds, at least 1: a deadline already passed would give
            // a negative number, and poll takes that as no limit at all.
            int ms = static_cast<int>(std::max<bigtime_t>(1, (deadline - system_time()) / 1000));
            if (poll(fds, 2, ms) <= 0 || (fds[1].revents & POLLIN) != 0)
                return false;
        }
        XNextEvent(d, &event);
        return true;
    }
    void Record(const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold(fLock);
        fSeen.data.push_back(bytes);
    }
    // The peer's thread: handles the source's messages one at a time, in order, until Next fails.
    // fLock is not recursive and Convert and Record take it themselves, so it is released before
    // either is called.
    void Run()
    {
        XEvent event;
        // An hour for each wait, in microseconds, far longer than a test runs. In practice the
        // loop ends by the destructor's eventfd.
        while (Next(event, system_time() + 3600000000LL)) {
            if (event.type != ClientMessage)
                continue;
            const XClientMessageEvent& e = event.xclient;
            // XDND messages from a source carry its window in the first item. Send and the
            // property reads below rely on this being set first.
            fSource = static_cast<::Window>(e.data.l[0]);
            if (e.message_type == Intern("XdndEnter")) {
                std::lock_guard<std::mutex> hold(fLock);
                fSeen.enters++;
                // The version sits in the top byte of the second item: 5 << 24 shifted down by 24
                // gives 5.
                fSeen.version = static_cast<int>(static_cast<unsigned long>(e.data.l[1]) >> 24);
                // Read from the property in any case; the three types that fit into the message
                // itself are not looked at.
                fSeen.offered = Atoms(Property(fSource, Intern("XdndTypeList")));
                fSeen.directSaveName = Property(fSource, Intern("XdndDirectSave0"));
            } else if (e.message_type == Intern("XdndPosition")) {
                // Counted but not answered: the source gets no XdndStatus, and its next message
                // goes to a window that no longer exists. The test waits for this count to know
                // that the window is gone.
                if (fVanish) {
                    XDestroyWindow(d, fWindow);
                    XFlush(d);
                    std::lock_guard<std::mutex> hold(fLock);
                    fSeen.positions++;
                    continue;
                }
                bool first = false;
                {
                    std::lock_guard<std::mutex> hold(fLock);
                    // The old value is compared, so this is true for the first position only. The
                    // count goes up before the answer is sent, so a test that sees 1 can't yet
                    // assume the source has its XdndStatus.
                    first = fSeen.positions++ == 0;
                }
                if (first && fScript.asksWhileMoving)
                    Record(Convert(fScript.type.c_str(), static_cast<Time>(e.data.l[3])));
                // 3 is two flags: 1 accepts the drop, 2 asks for positions even inside the
                // rectangle, which is left empty here. The action says what the target would do
                // with the data.
                Send(Intern("XdndStatus"), 3, 0, 0, static_cast<long>(Intern("XdndActionCopy")));
            } else if (e.message_type == Intern("XdndLeave")) {
                std::lock_guard<std::mutex> hold(fLock);
                fSeen.leaves++;
            } else if (e.message_type == Intern("XdndDrop")) {
                // Conversions use the drop's own time stamp, as the protocol asks, so the owner
                // can tell that the request belongs to this drag.
                Time time = static_cast<Time>(e.data.l[2]);
                {
                    std::lock_guard<std::mutex> hold(fLock);
                    fSeen.drops++;
                }
                std::vector<std::string> targets = Atoms(Convert("TARGETS", time));
                {
                    std::lock_guard<std::mutex> hold(fLock);
                    fSeen.targets = targets;
                }
                if (fScript.takes == Takes::DirectSave) {
                    // The URI has to be in place before the conversion, because the source reads
                    // it when XdndDirectSave0 is asked for. It replaces the bare file name the
                    // drag put there.
                    XChangeProperty(d, fSource, Intern("XdndDirectSave0"), Intern("text/plain"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(fScript.uri.data()), static_cast<int>(fScript.uri.size()));
                    std::string answer = Convert("XdndDirectSave0", time);
                    std::lock_guard<std::mutex> hold(fLock);
                    // A proper answer is a single byte. Refusals and timeouts come back as longer
                    // markers and become '?', which matches none of the letters a test expects.
                    fSeen.answer = answer.size() == 1 ? answer[0] : '?';
                } else {
                    Record(Convert(fScript.type.c_str(), time));
                }
                if (fScript.finishes) {
                    Send(Intern("XdndFinished"), 1, static_cast<long>(Intern("XdndActionCopy")), 0, 0);
                    std::lock_guard<std::mutex> hold(fLock);
                    // Set last, after the data and the answer are recorded. A test that waits for
                    // finished can then read everything else from one Got().
                    fSeen.finished = true;
                }
            }
        }
    }

    Script fScript;
    Display* d = nullptr;
    ::Window fWindow = None;
    ::Window fSource = None;
    int fStop = -1;
    // Written by the test's thread and read by the peer's without fLock, hence atomic.
    std::atomic<bool> fVanish{false};
    std::mutex fLock;
    Seen fSeen;
    std::thread fThread;
};

// Each test gets a fresh display server and source window on one Xvfb shared by the suite, with a
// connection of its own to look at the server as another client sees it.
class X11DragTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { sXvfb.reset(); }
    void SetUp() override
    {
        // TearDown runs after a skip or a failed assertion here too, so it checks the pointers
        // that may still be null.
        if (!Executable("/usr/bin/xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        if (!EnsureStarted(sXvfb))
            GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", sXvfb->Name().c_str(), 1);
        // A server left running could be connected to another display. DISPLAY is set first
        // because the new one looks it up when it starts.
        DisplayServer::StopShared();
        ASSERT_EQ(DisplayServer::StartShared(BackendKind::X11), B_OK);
        fWatcher = XOpenDisplay(sXvfb->Name().c_str());
        ASSERT_NE(fWatcher, nullptr);
        fWindow = new BWindow(BRect(100, 100, 299, 199), "source", B_BORDERED_WINDOW, 0);
        // One key per translator, as the program lists them: PNG twice.
        fSource = new DragSourceView(BRect(0, 0, 199, 99), {"image/jpeg", "image/png", "image/png"});
        fWindow->AddChild(fSource);
        fWindow->Show();
        // Mapped and at its place before the pointer goes there.
        ASSERT_TRUE(Eventually([&] { return WindowAt(150, 150); }));
    }
    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        if (fWatcher != nullptr)
            XCloseDisplay(fWatcher);
        DisplayServer::StopShared();
        EndDragSession();
    }

    bool WindowAt(int x, int y)
    {
        ::Window root = DefaultRootWindow(fWatcher), child = None;
        int tx, ty;
        // Translating from root to root leaves the point as it is; what counts is child, the
        // mapped top-level window that contains it, or None.
        XTranslateCoordinates(fWatcher, root, root, x, y, &tx, &ty, &child);
        return child != None;
    }
    bool SelectionOwned()
    {
        return XGetSelectionOwner(fWatcher, XInternAtom(fWatcher, "XdndSelection", False)) != None;
    }
    // Nobody holds the pointer: another client can grab it.
    bool PointerFree()
    {
        // The server refuses this with AlreadyGrabbed while another client holds the pointer. A
        // button held down can be such a grab, so tests release it before they ask. Whatever the
        // result, the grab is given back at once.
        int result = XGrabPointer(fWatcher, DefaultRootWindow(fWatcher), False, ButtonPressMask, GrabModeAsync,
            GrabModeAsync, None, None, CurrentTime);
        XUngrabPointer(fWatcher, CurrentTime);
        XSync(fWatcher, False);
        return result == GrabSuccess;
    }
    // Press on the source, wait for the drag, move over the peer, let it answer, release.
    void DragToPeer(XdndPeer& peer, bool release = true)
    {
        // Else the check below could see the last drag's ownership, before this drag began.
        ASSERT_TRUE(Eventually([&] { return !SelectionOwned(); })) << "the last drag let XdndSelection go";
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "150", "mousedown", "1"}));
        ASSERT_TRUE(Eventually([&] { return SelectionOwned(); })) << "the drag took XdndSelection";
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "160", "155", "mousemove", "700", "200"}));
        ASSERT_TRUE(Eventually([&] { return peer.Got().positions > 0; }));
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "702", "201"}));
        // The peer works through messages in order, so once it has counted a second position, its
        // XdndStatus for the first has been sent. Releasing earlier could test a drop on a target
        // that hasn't accepted yet.
        ASSERT_TRUE(Eventually([&] { return peer.Got().positions > 1; }));
        if (release) {
            ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
        }
    }

    static std::unique_ptr<PrivateXvfb> sXvfb;
    Display* fWatcher = nullptr;
    BWindow* fWindow = nullptr;
    DragSourceView* fSource = nullptr;
    ScratchFolder fFolder;
};

std::unique_ptr<PrivateXvfb> X11DragTest::sXvfb;

TEST_F(X11DragTest, ImageDataGoesToTheTargetThatAsksForIt)
{
    // 3 << 20 is 3145728 bytes, or twelve chunks of 262144, so the transfer goes through the loop
    // in Convert many times.
    fSource->SetLargeData(3 << 20);   // well past one request: INCR
    XdndPeer peer(sXvfb->Name(), {});
    DragToPeer(peer);
    ASSERT_TRUE(Eventually([&] { return peer.Got().finished; }));
    XdndPeer::Seen seen = peer.Got();
    EXPECT_EQ(seen.version, 5);
    EXPECT_EQ(seen.offered, (std::vector<std::string>{"image/png", "image/jpeg", "XdndDirectSave0", "text/uri-list"}))
        << "each type once, PNG first";
    EXPECT_EQ(seen.directSaveName, "Glyphwise_image_clip.png");
    for (const char* required : {"TARGETS", "MULTIPLE", "TIMESTAMP", "image/png", "text/uri-list"})
        EXPECT_NE(std::find(seen.targets.begin(), seen.targets.end(), required), seen.targets.end()) << required;
    ASSERT_EQ(seen.data.size(), 1u);
    EXPECT_TRUE(seen.incremental);
    EXPECT_EQ(seen.data[0], fSource->LargeData("image/png"));
    // One entry: the view is asked only for the type the target converted, not for each type on
    // offer.
    EXPECT_EQ(fSource->Answers(), (std::vector<std::string>{"image/png"}));
    EXPECT_TRUE(Eventually([&] { return !SelectionOwned() && CurrentDragSession() == nullptr; }));
    EXPECT_TRUE(PointerFree());
}

TEST_F(X11DragTest, DirectSaveWritesTheFileTheTargetNames)
{
    // The scheme and the host are case-insensitive.
    const std::string uris[] = {
        FileUriFromPath(fFolder / "Glyphwise_image_clip.png"),
        "FILE://LOCALHOST" + fFolder.Path() + "/Upper.png",
    };
    for (const std::string& uri : uris) {
        SCOPED_TRACE(uri);
        XdndPeer::Script script;
        script.takes = XdndPeer::Takes::DirectSave;
        script.uri = uri;
        XdndPeer peer(sXvfb->Name(), script);
        DragToPeer(peer);
        ASSERT_TRUE(Eventually([&] { return peer.Got().finished; }));
        EXPECT_EQ(peer.Got().answer, 'S');
        // XdndFinished is sent before the source has dealt with it. The next round must not press
        // the button while this session lasts, or its drag would be refused.
        ASSERT_TRUE(Eventually([&] { return CurrentDragSession() == nullptr; }));
    }
    EXPECT_EQ(ReadFile(fFolder / "Glyphwise_image_clip.png"), PictureBytes("image/png"));
    EXPECT_EQ(ReadFile(fFolder / "Upper.png"), PictureBytes("image/png"));
    EXPECT_EQ(fSource->Answers(), (std::vector<std::string>{"application/octet-stream", "application/octet-stream"}));
}

TEST_F(X11DragTest, HostileDirectSaveUrisAreRefusedAndLeaveNothingBehind)
{
    // The folder has to exist, so that the cases that go through it are refused for their URI and
    // not because a directory is absent.
    ASSERT_EQ(mkdir((fFolder / "sub").c_str(), 0700), 0);
    std::string folder = FileUriFromPath(fFolder.Path());
    // F says that the source can't write there and the target should fetch the data itself, which
    // fits a file on another host. E is an error and ends the attempt.
    struct Case {
        std::string uri;
        char answer;
    } cases[] = {
        {"file://elsewhere.example" + fFolder.Path() + "/a.png", 'F'},
        {folder + "/sub/../a.png", 'E'},
        {folder + "/sub%2Fa.png", 'E'},
        {folder + "/a%00.png", 'E'},
        {folder + "/none/a.png", 'E'},
        {"Glyphwise_image_clip.png", 'E'},   // still the bare name: not written back
        {folder + "/%C2%E7%0C1V%7B.png%1B", 'E'},   // control bytes, not UTF-8
        {folder + "/a%0A.png", 'E'},
    };
    for (const Case& c : cases) {
        XdndPeer::Script script;
        script.takes = XdndPeer::Takes::DirectSave;
        script.uri = c.uri;
        XdndPeer peer(sXvfb->Name(), script);
        DragToPeer(peer);
        ASSERT_TRUE(Eventually([&] { return peer.Got().finished; })) << c.uri;
        EXPECT_EQ(peer.Got().answer, c.answer) << c.uri;
        ASSERT_TRUE(Eventually([&] { return CurrentDragSession() == nullptr; }));
    }
    // The two places where the refused names would have landed: sub/../a.png resolves to a.png,
    // and sub%2Fa.png decodes to sub/a.png.
    EXPECT_EQ(ReadFile(fFolder / "a.png"), "<missing>");
    EXPECT_EQ(ReadFile(fFolder / "sub/a.png"), "<missing>");
    EXPECT_TRUE(fSource->Answers().empty()) << "no file was made, so the view was never asked";
}

TEST_F(X11DragTest, AUriListAskedForWhileMovingIsTheSameFileAtTheDrop)
{
    XdndPeer::Script script;
    script.type = "text/uri-list";
    script.asksWhileMoving = true;
    XdndPeer peer(sXvfb->Name(), script);
    DragToPeer(peer);
    ASSERT_TRUE(Eventually([&] { return peer.Got().finished; }));
    XdndPeer::Seen seen = peer.Got();
    // One conversion at the first position and one at the drop.
    ASSERT_EQ(seen.data.size(), 2u);
    EXPECT_EQ(seen.data[0], seen.data[1]);
    FileUriTarget file;
    // Two failed conversions would also be equal to each other. Their markers don't end in CRLF,
    // the line end of a URI list, so they stop here.
    ASSERT_EQ(seen.data[0].substr(seen.data[0].size() - 2), "\r\n");
    ASSERT_EQ(ParseFileUri(seen.data[0].substr(0, seen.data[0].size() - 2), file), B_OK);
    EXPECT_EQ(file.name, "Glyphwise_image_clip.png");
    EXPECT_EQ(ReadFile(file.folder + "/" + file.name), PictureBytes("image/png"));
    EXPECT_EQ(fSource->Answers().size(), 1u) << "one file per drag";
}

// The pointer goes on to the target the moment the drag image shows, before the drag can have
// grabbed it, and rests there: the drag must still find the target, without another move.
TEST_F(X11DragTest, APointerThatMovesOnAsTheDragStartsIsFollowed)
{
    XdndPeer peer(sXvfb->Name(), {});
    ::Window root = DefaultRootWindow(fWatcher);
    // Selected before the press so that the image's MapNotify can't be missed. The sync then
    // discards what was queued until now, such as events from earlier windows.
    XSelectInput(fWatcher, root, SubstructureNotifyMask);
    XSync(fWatcher, True);
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "150", "mousedown", "1"}));
    bool moved = false;
    for (bigtime_t deadline = system_time() + 10000000; !moved && system_time() < deadline;) {
        pollfd fd{ConnectionNumber(fWatcher), POLLIN, 0};
        if (XPending(fWatcher) == 0 && poll(&fd, 1, 100) <= 0)
            continue;
        XEvent event;
        XNextEvent(fWatcher, &event);
        // The drag image is the only window that maps now: the press already reached the view.
        if (event.type == MapNotify && event.xmap.override_redirect) {
            // Done on this connection because starting xdotool takes time, in which the drag could
            // get its grab and the case under test would be gone.
            XWarpPointer(fWatcher, None, root, 0, 0, 0, 0, 700, 200);
            XFlush(fWatcher);
            moved = true;
        }
    }
    // Ends the reports of window changes, which would otherwise pile up unread on this connection
    // during the checks below.
    XSelectInput(fWatcher, root, NoEventMask);
    ASSERT_TRUE(moved) << "no drag image showed";
    EXPECT_TRUE(Eventually([&] { return peer.Got().positions > 0; })) << "the drag never went to the target";
    ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(Eventually([&] { return peer.Got().finished; })) << "no drop";
    EXPECT_EQ(fSource->Answers(), (std::vector<std::string>{"image/png"}));
    EXPECT_TRUE(Eventually([&] { return !SelectionOwned() && CurrentDragSession() == nullptr; }));
    EXPECT_TRUE(PointerFree());
}

TEST_F(X11DragTest, ATargetThatVanishesMidDragEndsItAndEverythingIsReleased)
{
    // DragToPeer doesn't fit here: it waits for a second position, and a destroyed window receives
    // none.
    XdndPeer peer(sXvfb->Name(), {});
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "150", "mousedown", "1"}));
    ASSERT_TRUE(Eventually([&] { return SelectionOwned(); }));
    // Before the pointer moves, so that the very first position already finds the target gone.
    peer.Vanish();
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "160", "155", "mousemove", "700", "200"}));
    ASSERT_TRUE(Eventually([&] { return peer.Got().positions > 0; }));
    ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
    EXPECT_TRUE(Eventually([&] { return !SelectionOwned() && CurrentDragSession() == nullptr; }));
    EXPECT_TRUE(PointerFree());
    EXPECT_TRUE(fSource->Answers().empty());
}

TEST_F(X11DragTest, PositionsGoAgainWhileThePointerRestsOverTheTarget)
{
    XdndPeer peer(sXvfb->Name(), {});
    DragToPeer(peer, false);
    int atRest = peer.Got().positions;
    // Two more, since one could still come from the last move. A second can only be a repeat sent
    // while the pointer rests.
    ASSERT_TRUE(Eventually([&] { return peer.Got().positions >= atRest + 2; }))
        << "no positions while the pointer rests";
    ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(Eventually([&] { return peer.Got().finished; }));
    EXPECT_EQ(peer.Got().drops, 1);
    EXPECT_EQ(fSource->Answers(), (std::vector<std::string>{"image/png"}));
    EXPECT_TRUE(Eventually([&] { return !SelectionOwned() && CurrentDragSession() == nullptr; }));
    EXPECT_TRUE(PointerFree());
}

TEST_F(X11DragTest, EscapeCancelsAndReleasesThePointer)
{
    XdndPeer peer(sXvfb->Name(), {});
    DragToPeer(peer, false);
    ASSERT_TRUE(RunProgram({"xdotool", "key", "Escape"}));
    // The button is still down at this point: the cancel alone has to send XdndLeave and give up
    // the selection, without waiting for the release.
    EXPECT_TRUE(Eventually([&] { return peer.Got().leaves == 1 && !SelectionOwned(); }));
    ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
    EXPECT_TRUE(PointerFree());
    EXPECT_EQ(peer.Got().drops, 0);
}

TEST_F(X11DragTest, ASecondDragWhileTheFirstAwaitsItsTargetIsRefused)
{
    XdndPeer::Script script;
    script.finishes = false;   // keeps the first drag waiting for XdndFinished
    XdndPeer peer(sXvfb->Name(), script);
    DragToPeer(peer);
    // Data recorded means that the drop was handled. No XdndFinished follows, so the first drag is
    // still open when the next press comes.
    ASSERT_TRUE(Eventually([&] { return peer.Got().data.size() == 1; }));
    // Sent directly, as DragToPeer first waits for XdndSelection to be free, which can't be
    // counted on while the first drag is open.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "150", "mousedown", "1", "mousemove", "700", "200",
        "mouseup", "1"}));
    // Shows that the press reached the view and that it tried a second drag; without this the
    // checks below would also pass if nothing had happened.
    ASSERT_TRUE(Eventually([&] { return fSource->Starts() == 2; }));
    EXPECT_TRUE(PointerFree());
    EXPECT_EQ(peer.Got().enters, 1) << "the second drag never started";
    EXPECT_EQ(peer.Got().drops, 1);
}

} // namespace
