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
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Clipboard.h>
#include <OS.h>

#include "IncrOwner.h"
#include "PrivateXvfb.h"
#include "X11Peer.h"
#include "display/DisplayServer.h"
#include "support/private/UTF8.h"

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

    // A read that hands its result on (as a window's paste does), with the given bounds.
    struct StartedRead {
        std::shared_ptr<SelectionRead> read;
        std::future<SelectionResult> result;
    };
    StartedRead StartRead(const SelectionLimits& limits)
    {
        auto promise = std::make_shared<std::promise<SelectionResult>>();
        StartedRead started;
        started.result = promise->get_future();
        started.read = std::make_shared<SelectionRead>(SelectionKind::Clipboard, limits,
            [promise](SelectionResult result) { promise->set_value(std::move(result)); });
        DisplayServer::Shared()->Send(ReadSelectionRequest{started.read});
        return started;
    }
    SelectionResult ReadWith(const SelectionLimits& limits)
    {
        StartedRead started = StartRead(limits);
        started.read.reset();   // the server's alone, as a window's paste leaves it
        EXPECT_EQ(started.result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return started.result.get();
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
    // Neither a whole number of chunks nor of anything else: the last chunk is short.
    for (const std::string& text : {std::string("Glyphwise sample, ASCII only"),
             std::string("日本語のテキスト ひらがな カタカナ"), LargeText(1 << 20), LargeText((1 << 20) + 1000)}) {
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
    ASSERT_TRUE(DisplayServer::Shared()->Sync());   // the selection is ours before xclip asks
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
    // A whole number of chunks, and one more that is short: each ends with the empty chunk.
    for (size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1000}) {
        SCOPED_TRACE(size);
        std::string text = LargeText(size);
        IncrOwner owner(text, 65536);
        ASSERT_TRUE(owner.Start(sXvfb->Name()));
        std::string pasted = Paste();
        EXPECT_TRUE(pasted == text) << "pasted " << pasted.size() << " bytes of " << text.size();
    }
}

// A read that may cut keeps the first part, at a character, and asks the owner for no more
// than that: a huge offer costs what the reader can use.
TEST_F(X11Clipboard, ReadsCutAtTheirLimitReadNothingPastIt)
{
    constexpr size_t kLimit = 100012;   // inside a three-byte character of the text
    const std::string text = LargeText(4 << 20);
    const std::string expected = kit::utf8::Cut(text, kLimit);
    ASSERT_LT(expected.size(), kLimit);
    SelectionLimits limits;
    limits.maxBytes = kLimit;
    limits.cutAtLimit = true;

    XclipIn(LargeText(1 << 20));   // one piece
    SelectionResult whole = ReadWith(limits);
    EXPECT_EQ(whole.outcome, SelectionResult::Outcome::Text);
    EXPECT_TRUE(whole.cut);
    EXPECT_TRUE(whole.text == expected) << whole.text.size() << " bytes";

    IncrOwner owner(text, 4096);
    ASSERT_TRUE(owner.Start(sXvfb->Name()));
    SelectionResult parts = ReadWith(limits);
    EXPECT_EQ(parts.outcome, SelectionResult::Outcome::Text);
    EXPECT_TRUE(parts.cut);
    EXPECT_TRUE(parts.text == expected) << parts.text.size() << " bytes";
    EXPECT_LE(owner.ChunksSent(), int(kLimit / 4096) + 3) << "the owner was asked for more than the limit";
    EXPECT_FALSE(owner.Finished());

    // Text that fits is whole and not cut.
    limits.maxBytes = 8 << 20;
    IncrOwner small(text, 65536);
    ASSERT_TRUE(small.Start(sXvfb->Name()));
    SelectionResult fits = ReadWith(limits);
    EXPECT_FALSE(fits.cut);
    EXPECT_TRUE(fits.text == text) << fits.text.size() << " bytes";
}

// An owner that keeps every step's deadline but never ends is stopped by the read's total one;
// a cancelled read ends at once. Either way the next read goes ahead.
TEST_F(X11Clipboard, SlowOwnersEndAtTheTotalDeadlineOrWhenCancelled)
{
    IncrOwner slow(LargeText(1 << 20), 65536);
    slow.Hold(true);
    ASSERT_TRUE(slow.Start(sXvfb->Name()));
    SelectionLimits limits;
    limits.totalTimeout = 500000;
    EXPECT_EQ(ReadWith(limits).outcome, SelectionResult::Outcome::TimedOut);
    EXPECT_GT(slow.ChunksSent(), 0);

    StartedRead cancelled = StartRead(SelectionLimits{});
    ASSERT_TRUE(Eventually([&] { return slow.Requests() == 2 && slow.ChunksSent() > 0; }));
    DisplayServer::Shared()->Send(CancelSelectionReadRequest{cancelled.read});
    ASSERT_EQ(cancelled.result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(cancelled.result.get().outcome, SelectionResult::Outcome::Unavailable);

    XclipIn("after the slow one");
    EXPECT_EQ(Paste(), "after the slow one");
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
