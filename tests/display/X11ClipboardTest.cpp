// The clipboard against other programs on a private Xvfb: xclip reads what we copy and offers
// what we paste (ASCII, Japanese, large text through INCR); a scripted owner sends INCR in
// small chunks, or stops answering.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <limits.h>
#include <poll.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Clipboard.h>
#include <OS.h>

#include "PrivateXvfb.h"
#include "X11Peer.h"
#include "display/DisplayServer.h"

using namespace kit::display;
using namespace kit::display::testing;

namespace {

constexpr const char* kXclip = "/usr/bin/xclip";

std::string LargeText(size_t size)
{
    // Multi-byte characters across every chunk boundary, and a line structure.
    const std::string pattern = "glyphwise 日本語のテキスト line\n";
    std::string text;
    while (text.size() + pattern.size() <= size)
        text += pattern;
    text.append(size - text.size(), 'x');
    return text;
}

void Copy(const std::string& text, const char* name = "system")
{
    BClipboard clipboard(name);
    ASSERT_TRUE(clipboard.Lock());
    ASSERT_EQ(clipboard.Clear(), B_OK);
    clipboard.Data()->AddData("text/plain", B_MIME_TYPE, text.data(), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(clipboard.Commit(), B_OK);
    clipboard.Unlock();
    ASSERT_TRUE(DisplayServer::Shared()->Sync());
}

// What another client reads of a selection, INCR included, and how it came.
struct PeerRead {
    bool complete = false;       // the whole reply arrived (for INCR: its empty last chunk)
    bool incremental = false;
    std::string bytes;
};

PeerRead ReadAsPeer(Display* d, Atom selection, const char* target)
{
    PeerRead result;
    ::Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    const Atom property = XInternAtom(d, "GW_PEER_READ", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    XConvertSelection(d, selection, XInternAtom(d, target, False), property, window, CurrentTime);
    XFlush(d);
    // A bound for a failure only: an owner that never sends its last chunk.
    const bigtime_t deadline = system_time() + 30000000;
    auto next = [&](XEvent* event) {
        while (XPending(d) == 0) {
            if (system_time() > deadline)
                return false;
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        XNextEvent(d, event);
        return true;
    };
    auto take = [&](Atom* type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty(d, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, type, &format, &count,
                &after, &data) == Success && data != nullptr)
            bytes.assign(reinterpret_cast<char*>(data), count * size_t(format / 8));
        if (data != nullptr)
            XFree(data);
        return bytes;
    };
    XEvent event;
    do {
        if (!next(&event))
            return result;
    } while (event.type != SelectionNotify);
    if (event.xselection.property != None) {
        Atom type = None;
        std::string first = take(&type);
        if (type != incr) {
            result.bytes = first;
            result.complete = true;
        } else {
            result.incremental = true;
            for (;;) {
                if (!next(&event))
                    break;
                if (event.type != PropertyNotify || event.xproperty.atom != property
                    || event.xproperty.state != PropertyNewValue)
                    continue;
                std::string chunk = take(&type);
                if (chunk.empty()) {
                    result.complete = true;
                    break;
                }
                result.bytes += chunk;
            }
        }
    }
    XDestroyWindow(d, window);
    return result;
}

// The text a paste sees; found says whether there was any.
std::string Paste(bool* found = nullptr, const char* name = "system")
{
    BClipboard clipboard(name);
    EXPECT_TRUE(clipboard.Lock());
    const void* data = nullptr;
    ssize_t size = 0;
    bool has = clipboard.Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK;
    if (found != nullptr)
        *found = has;
    std::string text = has ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
    clipboard.Unlock();
    return text;
}

// Another program that owns CLIPBOARD and sends UTF8_STRING by INCR in chunks of the given
// size; with stallAfter >= 0 it stops answering after that many chunks.
class IncrOwner {
public:
    IncrOwner(std::string data, size_t chunk, int stallAfter = -1)
        : fData(std::move(data)), fChunk(chunk), fStallAfter(stallAfter)
    {
    }
    ~IncrOwner()
    {
        if (fThread.joinable()) {
            fStop = true;
            char c = 0;
            ssize_t ignored = write(fWake[1], &c, 1);
            (void)ignored;
            fThread.join();
        }
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
        for (int fd : fWake) {
            if (fd >= 0)
                close(fd);
        }
    }
    bool Start(const std::string& name)
    {
        fDisplay = XOpenDisplay(name.c_str());
        if (fDisplay == nullptr || pipe(fWake) != 0)
            return false;
        fClipboard = XInternAtom(fDisplay, "CLIPBOARD", False);
        fUtf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
        fIncr = XInternAtom(fDisplay, "INCR", False);
        fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(fDisplay, fClipboard, fWindow, CurrentTime);
        XSync(fDisplay, False);
        if (XGetSelectionOwner(fDisplay, fClipboard) != fWindow)
            return false;
        fThread = std::thread([this] { Run(); });
        return true;
    }

private:
    void Run()
    {
        while (!fStop) {
            while (XPending(fDisplay) > 0) {
                XEvent event;
                XNextEvent(fDisplay, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete
                    && event.xproperty.window == fRequestor && event.xproperty.atom == fProperty)
                    SendChunk();
            }
            pollfd fds[2] = {{ConnectionNumber(fDisplay), POLLIN, 0}, {fWake[0], POLLIN, 0}};
            poll(fds, 2, -1);
        }
    }
    void Answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.target == fUtf8) {
            fRequestor = request.requestor;
            fProperty = request.property;
            fOffset = 0;
            fSent = 0;
            XSelectInput(fDisplay, fRequestor, PropertyChangeMask);
            long size = static_cast<long>(fData.size());
            XChangeProperty(fDisplay, fRequestor, fProperty, fIncr, 32, PropModeReplace,
                reinterpret_cast<unsigned char*>(&size), 1);
            reply.property = fProperty;
        }
        XSendEvent(fDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(fDisplay);
    }
    void SendChunk()
    {
        if (fStallAfter >= 0 && fSent >= fStallAfter)
            return;
        size_t length = std::min(fChunk, fData.size() - fOffset);
        XChangeProperty(fDisplay, fRequestor, fProperty, fUtf8, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(fData.data() + fOffset), static_cast<int>(length));
        XFlush(fDisplay);
        fOffset += length;
        fSent++;
    }

    std::string fData;
    size_t fChunk;
    int fStallAfter;
    Display* fDisplay = nullptr;
    Window fWindow = None;
    Atom fClipboard = None, fUtf8 = None, fIncr = None;
    Window fRequestor = None;
    Atom fProperty = None;
    size_t fOffset = 0;
    int fSent = 0;
    int fWake[2] = {-1, -1};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

class X11Clipboard : public ::testing::Test {
protected:
    static void TearDownTestSuite() { sXvfb.reset(); }

    void SetUp() override
    {
        if (!Executable(kXclip))
            GTEST_SKIP() << "xclip is not installed";
        if (!EnsureStarted(sXvfb))
            GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", sXvfb->Name().c_str(), 1);
        fPeer = XOpenDisplay(sXvfb->Name().c_str());
        ASSERT_NE(fPeer, nullptr);
        fClipboardAtom = XInternAtom(fPeer, "CLIPBOARD", False);
        DisplayServer::StopShared();
        ASSERT_EQ(DisplayServer::StartShared(BackendKind::X11), B_OK);
        // A new server offers what an earlier test committed: let it do so before a peer acts.
        ASSERT_TRUE(DisplayServer::Shared()->Sync());
    }
    void TearDown() override
    {
        EndHelpers(fHelpers);
        DisplayServer::StopShared();
        if (fPeer != nullptr)
            XCloseDisplay(fPeer);
    }

    std::string XclipOut(const std::string& target = "", const char* selection = "clipboard")
    {
        std::vector<std::string> args{"xclip", "-o", "-selection", selection};
        if (!target.empty()) {
            args.push_back("-target");
            args.push_back(target);
        }
        bool ok = false;
        std::string out = CaptureOutput(kXclip, args, &ok);
        EXPECT_TRUE(ok) << "xclip -o failed";
        return out;
    }

    void XclipIn(const std::string& text, const char* selection = "clipboard")
    {
        kit::display::testing::XclipIn(fPeer, text, selection, &fHelpers);
    }

    // A read straight through the display server, with its own deadline and size bound.
    SelectionResult::Outcome ReadDirect(bigtime_t step, size_t maxBytes = kMaxSelectionBytes)
    {
        DisplayServer* server = DisplayServer::Shared();
        auto waiter = std::make_shared<SelectionWaiter>();
        server->Send(ReadSelectionRequest{
            std::make_shared<SelectionRead>(SelectionKind::Clipboard, waiter, step, maxBytes)});
        // The display thread is not stuck in the read: a round trip through it completes.
        EXPECT_TRUE(server->Sync());
        EXPECT_TRUE(waiter->Wait(60000000));
        return waiter->Take().outcome;
    }

    static std::unique_ptr<PrivateXvfb> sXvfb;
    Display* fPeer = nullptr;
    Atom fClipboardAtom = None;
    std::vector<pid_t> fHelpers;
};

std::unique_ptr<PrivateXvfb> X11Clipboard::sXvfb;

} // namespace

TEST_F(X11Clipboard, CopiedTextPastesIntoOtherPrograms)
{
    // The megabyte is far over the largest single reply, so it goes out by INCR.
    for (const std::string& text : {std::string("Glyphwise sample, ASCII only"),
             std::string("日本語のテキスト ひらがな カタカナ"), LargeText(1 << 20)}) {
        SCOPED_TRACE(text.substr(0, 40));
        Copy(text);
        EXPECT_TRUE(XclipOut() == text) << "xclip read " << XclipOut().size() << " bytes of " << text.size();
    }

    // STRING is Latin-1: what it cannot hold becomes '?'. TEXT is answered in UTF-8.
    Copy("café 日本");
    EXPECT_EQ(XclipOut("STRING"), "caf\xe9 ??");
    EXPECT_EQ(XclipOut("TEXT"), "café 日本");
    // Whole names: STRING itself, not only inside UTF8_STRING.
    std::istringstream lines(XclipOut("TARGETS"));
    std::set<std::string> targets;
    for (std::string line; std::getline(lines, line);)
        targets.insert(line);
    for (const char* target : {"TARGETS", "MULTIPLE", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_EQ(targets.count(target), 1u) << target << " missing";
}

// A reply of exactly one chunk goes whole; a larger one whose size is no multiple of the chunk
// ends with its empty chunk.
TEST_F(X11Clipboard, RepliesGoWholeUpToAChunkAndInPartsBeyondIt)
{
    long maxRequest = XExtendedMaxRequestSize(fPeer);
    if (maxRequest <= 0)
        maxRequest = XMaxRequestSize(fPeer);
    const size_t chunk = std::min<size_t>(262144, size_t(maxRequest) * 4 - 100);
    struct Case {
        size_t size;
        bool incremental;
    } cases[] = {{chunk, false}, {chunk + 1, true}, {(1 << 20) + 1000, true}, {4 * chunk, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string text = LargeText(c.size);
        Copy(text);
        PeerRead read = ReadAsPeer(fPeer, fClipboardAtom, "UTF8_STRING");
        EXPECT_TRUE(read.complete);
        EXPECT_EQ(read.incremental, c.incremental);
        EXPECT_TRUE(read.bytes == text) << read.bytes.size() << " bytes of " << text.size();
    }
}

// Typed data goes out under its MIME type, byte for byte; a large one by INCR. With no text the
// text targets are not offered.
TEST_F(X11Clipboard, TypedDataPastesIntoOtherPrograms)
{
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); i++)
        large[i] = static_cast<char>((i * 131) >> 3);
    const std::string small("BM\0\x01\xfe", 5);
    {
        BClipboard clipboard("system");
        ASSERT_TRUE(clipboard.Lock());
        clipboard.Clear();
        clipboard.Data()->AddData("image/bmp", B_MIME_TYPE, small.data(), static_cast<ssize_t>(small.size()));
        clipboard.Data()->AddData("image/png", B_MIME_TYPE, large.data(), static_cast<ssize_t>(large.size()));
        ASSERT_EQ(clipboard.Commit(), B_OK);
        clipboard.Unlock();
    }
    std::string pasted = XclipOut("image/png");
    EXPECT_TRUE(pasted == large) << "xclip read " << pasted.size() << " bytes of " << large.size();
    EXPECT_EQ(XclipOut("image/bmp"), small);
    std::string targets = XclipOut("TARGETS");
    ASSERT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    EXPECT_LT(targets.find("image/png"), targets.find("image/bmp")) << "PNG first: " << targets;
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;
}

TEST_F(X11Clipboard, OtherProgramsTextPastesIntoOurs)
{
    // Ours first, so the paste also proves we let go when xclip took it.
    Copy("ours");
    uint32 count = BClipboard("system").SystemCount();
    // Five megabytes: more than xclip sends in one piece, so it arrives by INCR.
    for (const std::string& text : {std::string("from another program"), std::string("貼り付けた日本語"),
             LargeText(5 << 20)}) {
        SCOPED_TRACE(text.substr(0, 40));
        XclipIn(text);
        std::string pasted = Paste();
        EXPECT_TRUE(pasted == text) << "pasted " << pasted.size() << " bytes of " << text.size();
        EXPECT_GT(BClipboard("system").SystemCount(), count);
        count = BClipboard("system").SystemCount();
    }
}

TEST_F(X11Clipboard, IncrementalTextIsGatheredChunkByChunk)
{
    std::string text = LargeText(1 << 20);
    IncrOwner owner(text, 65536);
    ASSERT_TRUE(owner.Start(sXvfb->Name()));
    std::string pasted = Paste();
    EXPECT_TRUE(pasted == text) << "pasted " << pasted.size() << " bytes of " << text.size();
}

// A dead owner (one that never answers) or one that stops halfway ends the read by its deadline,
// and the display thread goes on serving windows meanwhile.
TEST_F(X11Clipboard, SilentOwnersEndTheReadAtTheDeadline)
{
    Window silent = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(fPeer, fClipboardAtom, silent, CurrentTime);
    XSync(fPeer, False);
    EXPECT_EQ(ReadDirect(200000), SelectionResult::Outcome::TimedOut);

    IncrOwner stalling(LargeText(1 << 20), 65536, 3);
    ASSERT_TRUE(stalling.Start(sXvfb->Name()));
    EXPECT_EQ(ReadDirect(200000), SelectionResult::Outcome::TimedOut);

    // Through the clipboard a stalled owner means nothing to paste, not a hang.
    bool found = true;
    Paste(&found);
    EXPECT_FALSE(found);
}

TEST_F(X11Clipboard, TextPastLimitIsRefusedWhicheverWayItComes)
{
    constexpr size_t kLimit = 100000;
    XclipIn(LargeText(1 << 20));   // one piece
    EXPECT_EQ(ReadDirect(kSelectionStepTimeout, kLimit), SelectionResult::Outcome::TooLarge);
    IncrOwner owner(LargeText(1 << 20), 65536);
    ASSERT_TRUE(owner.Start(sXvfb->Name()));
    EXPECT_EQ(ReadDirect(kSelectionStepTimeout, kLimit), SelectionResult::Outcome::TooLarge);
    EXPECT_EQ(ReadDirect(kSelectionStepTimeout, kMaxSelectionBytes), SelectionResult::Outcome::Text);
}

// An abandoned transfer's owner goes on writing chunks (as the conventions tell it to); none of
// them may end up in a later read.
TEST_F(X11Clipboard, AnAbandonedTransferNeverLeaksIntoTheNextRead)
{
    IncrOwner abandoned(std::string(1 << 20, '#'), 65536);
    ASSERT_TRUE(abandoned.Start(sXvfb->Name()));
    EXPECT_EQ(ReadDirect(kSelectionStepTimeout, 100000), SelectionResult::Outcome::TooLarge);

    std::string text = LargeText(1 << 20);
    IncrOwner current(text, 65536);
    ASSERT_TRUE(current.Start(sXvfb->Name()));
    std::string pasted = Paste();
    EXPECT_TRUE(pasted == text) << "pasted " << pasted.size() << " bytes of " << text.size() << ", "
                                << std::count(pasted.begin(), pasted.end(), '#') << " from the abandoned owner";
}

TEST_F(X11Clipboard, PrimaryIsSharedToo)
{
    Copy("primary text 一次", "primary");
    EXPECT_EQ(XclipOut("", "primary"), "primary text 一次");
    XclipIn("their primary", "primary");
    EXPECT_EQ(Paste(nullptr, "primary"), "their primary");
}

// MULTIPLE: each (target, property) pair answered as its own request; unknown targets get None.
TEST_F(X11Clipboard, MultipleAnswersEachPair)
{
    Copy("multi");
    auto atom = [&](const char* name) { return XInternAtom(fPeer, name, False); };
    Window requestor = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 0, 0, 1, 1, 0, 0, 0);
    long pairs[] = {static_cast<long>(atom("UTF8_STRING")), static_cast<long>(atom("GW_TEST_TEXT")),
        static_cast<long>(atom("image/png")), static_cast<long>(atom("GW_TEST_PNG"))};
    XChangeProperty(fPeer, requestor, atom("GW_TEST_PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(pairs), 4);
    XConvertSelection(fPeer, fClipboardAtom, atom("MULTIPLE"), atom("GW_TEST_PAIRS"), requestor, CurrentTime);
    XFlush(fPeer);
    XEvent event;
    ASSERT_TRUE(Eventually([&] { return XCheckTypedWindowEvent(fPeer, requestor, SelectionNotify, &event) == True; }));
    ASSERT_EQ(event.xselection.property, atom("GW_TEST_PAIRS"));

    auto property = [&](Atom name, int* format) {
        Atom type;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty(fPeer, requestor, name, 0, 1 << 20, False, AnyPropertyType, &type, format, &count,
                &after, &data) == Success && data != nullptr) {
            bytes.assign(reinterpret_cast<char*>(data), count * (*format == 32 ? sizeof(long) : *format / 8));
            XFree(data);
        }
        return bytes;
    };
    int format = 0;
    std::string answered = property(atom("GW_TEST_PAIRS"), &format);
    ASSERT_EQ(format, 32);
    ASSERT_EQ(answered.size(), 4 * sizeof(long));
    const long* result = reinterpret_cast<const long*>(answered.data());
    EXPECT_EQ(result[1], static_cast<long>(atom("GW_TEST_TEXT")));
    EXPECT_EQ(result[3], static_cast<long>(None)) << "image/png is not offered";
    EXPECT_EQ(property(atom("GW_TEST_TEXT"), &format), "multi");
}

// A requestor that goes away in the middle of a large transfer costs nothing: the next paste
// elsewhere gets the whole text.
TEST_F(X11Clipboard, ARequestorLeavingMidTransferIsForgotten)
{
    std::string text = LargeText(1 << 20);
    Copy(text);
    Display* leaving = XOpenDisplay(sXvfb->Name().c_str());
    ASSERT_NE(leaving, nullptr);
    Window requestor = XCreateSimpleWindow(leaving, DefaultRootWindow(leaving), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(leaving, "GW_TEST_LEAVING", False);
    XConvertSelection(leaving, XInternAtom(leaving, "CLIPBOARD", False), XInternAtom(leaving, "UTF8_STRING", False),
        property, requestor, CurrentTime);
    XFlush(leaving);
    XEvent event;
    ASSERT_TRUE(Eventually([&] { return XCheckTypedWindowEvent(leaving, requestor, SelectionNotify, &event) == True; }));
    ASSERT_EQ(event.xselection.property, property);
    // Take the first chunk, then leave without asking for the rest.
    XDeleteProperty(leaving, requestor, property);
    XSync(leaving, False);
    XCloseDisplay(leaving);

    EXPECT_TRUE(XclipOut() == text);
    EXPECT_TRUE(DisplayServer::Shared()->Sync());
}
