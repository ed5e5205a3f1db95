// The selections the program owns, as another program on a private Xvfb meets them: the
// clipboard (what was committed) and a drag's XdndSelection (answered later by the dragging
// view) go through the same cases, since one owner serves both: TARGETS, MULTIPLE, a reply of
// one chunk, INCR, a requestor that leaves mid-transfer and several requests at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <Clipboard.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "DragSourceView.h"
#include "Eventually.h"
#include "PrivateXvfb.h"
#include "display/DisplayServer.h"
#include "display/DragSession.h"

// After the kit's headers: Xlib's macros (Success, None) would spoil their names.
#include "X11Peer.h"

using namespace kit::display;
using namespace kit::display::testing;

namespace {

enum class Served { Clipboard, Drag };

std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<char>((i * 131) >> 3);
    return bytes;
}

class X11SelectionOwner : public ::testing::TestWithParam<Served> {
protected:
    static void TearDownTestSuite() { sXvfb.reset(); }

    void SetUp() override
    {
        if (GetParam() == Served::Drag && !Executable("/usr/bin/xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        if (!EnsureStarted(sXvfb))
            GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", sXvfb->Name().c_str(), 1);
        DisplayServer::StopShared();
        ASSERT_EQ(DisplayServer::StartShared(BackendKind::X11), B_OK);
        ASSERT_TRUE(DisplayServer::Shared()->Sync());
        fPeer = XOpenDisplay(sXvfb->Name().c_str());
        ASSERT_NE(fPeer, nullptr);
        fSelection = XInternAtom(fPeer, GetParam() == Served::Drag ? "XdndSelection" : "CLIPBOARD", False);
        if (GetParam() == Served::Drag)
            StartDrag();
    }
    void TearDown() override
    {
        if (fDragging) {
            // Escape ends the drag; the button goes up after it.
            EXPECT_TRUE(RunProgram({"xdotool", "key", "Escape", "mouseup", "1"}));
            EXPECT_TRUE(Eventually([&] { return CurrentDragSession() == nullptr; }));
        }
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        if (fPeer != nullptr)
            XCloseDisplay(fPeer);
        DisplayServer::StopShared();
        EndDragSession();
    }

    // A press on the view starts its drag, held for the rest of the test: XdndSelection is ours.
    void StartDrag()
    {
        fWindow = new BWindow(BRect(100, 100, 299, 199), "source", B_BORDERED_WINDOW, 0);
        fSource = new DragSourceView(BRect(0, 0, 199, 99));
        fWindow->AddChild(fSource);
        fWindow->Show();
        ASSERT_TRUE(Eventually([&] {
            ::Window root = DefaultRootWindow(fPeer), child = None;
            int x, y;
            XTranslateCoordinates(fPeer, root, root, 150, 150, &x, &y, &child);
            return child != None;
        }));
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "150", "mousedown", "1"}));
        fDragging = true;
        ASSERT_TRUE(Eventually([&] { return XGetSelectionOwner(fPeer, fSelection) != None; }));
    }

    // Makes the selection serve image/png of size bytes, and returns them.
    std::string Offer(size_t size)
    {
        if (GetParam() == Served::Drag) {
            fSource->SetLargeData(size);
            return fSource->LargeData("image/png");
        }
        std::string bytes = Payload(size);
        BClipboard clipboard("system");
        EXPECT_TRUE(clipboard.Lock());
        clipboard.Clear();
        clipboard.Data()->AddData("image/png", B_MIME_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(clipboard.Commit(), B_OK);
        clipboard.Unlock();
        EXPECT_TRUE(DisplayServer::Shared()->Sync());   // ours before the peer asks
        return bytes;
    }

    size_t ChunkSize()
    {
        long maxRequest = XExtendedMaxRequestSize(fPeer);
        if (maxRequest <= 0)
            maxRequest = XMaxRequestSize(fPeer);
        return std::min<size_t>(262144, size_t(maxRequest) * 4 - 100);
    }

    std::string Name(Atom atom)
    {
        char* name = XGetAtomName(fPeer, atom);
        std::string result = name != nullptr ? name : "<bad atom>";
        if (name != nullptr)
            XFree(name);
        return result;
    }
    Atom Intern(const char* name) { return XInternAtom(fPeer, name, False); }

    static std::unique_ptr<PrivateXvfb> sXvfb;
    Display* fPeer = nullptr;
    Atom fSelection = None;
    BWindow* fWindow = nullptr;
    DragSourceView* fSource = nullptr;
    bool fDragging = false;
};

std::unique_ptr<PrivateXvfb> X11SelectionOwner::sXvfb;

std::string ServedName(const ::testing::TestParamInfo<Served>& info)
{
    return info.param == Served::Drag ? "Drag" : "Clipboard";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Selections, X11SelectionOwner, ::testing::Values(Served::Clipboard, Served::Drag), ServedName);

// TARGETS is a list of atoms (format 32), each a whole name; TIMESTAMP the time of the take.
TEST_P(X11SelectionOwner, TargetsAndTimestampAreAtomsAndIntegers)
{
    Offer(16);
    std::vector<PeerRead> reads = ReadTogether(fPeer, fSelection, {"TARGETS", "TIMESTAMP"});
    const PeerRead& targets = reads[0];
    ASSERT_TRUE(targets.complete);
    EXPECT_EQ(targets.type, XA_ATOM);
    ASSERT_EQ(targets.format, 32);
    std::vector<std::string> names;
    for (Atom atom : AtomsOf(targets))
        names.push_back(Name(atom));
    for (const char* required : {"TARGETS", "MULTIPLE", "TIMESTAMP", "image/png"})
        EXPECT_EQ(std::count(names.begin(), names.end(), required), 1) << required << " in " << ::testing::PrintToString(names);

    const PeerRead& timestamp = reads[1];
    ASSERT_TRUE(timestamp.complete);
    EXPECT_EQ(timestamp.type, XA_INTEGER);
    ASSERT_EQ(timestamp.format, 32);
    ASSERT_EQ(timestamp.bytes.size(), sizeof(long));
    EXPECT_NE(*reinterpret_cast<const long*>(timestamp.bytes.data()), 0L);
}

// MULTIPLE: each (target, property) pair answered as its own request; what is not offered gets
// None, and the one notify comes once every pair has its answer (the drag's data later).
TEST_P(X11SelectionOwner, MultipleAnswersEachPair)
{
    const std::string bytes = Offer(64);
    ::Window requestor = XCreateSimpleWindow(fPeer, DefaultRootWindow(fPeer), 0, 0, 1, 1, 0, 0, 0);
    long pairs[] = {static_cast<long>(Intern("image/png")), static_cast<long>(Intern("GW_TEST_PNG")),
        static_cast<long>(Intern("GW_NOT_OFFERED")), static_cast<long>(Intern("GW_TEST_NONE")),
        static_cast<long>(Intern("TIMESTAMP")), static_cast<long>(Intern("GW_TEST_TIME"))};
    XChangeProperty(fPeer, requestor, Intern("GW_TEST_PAIRS"), Intern("ATOM_PAIR"), 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(pairs), 6);
    XConvertSelection(fPeer, fSelection, Intern("MULTIPLE"), Intern("GW_TEST_PAIRS"), requestor, CurrentTime);
    XFlush(fPeer);
    XEvent event;
    ASSERT_TRUE(Eventually([&] { return XCheckTypedWindowEvent(fPeer, requestor, SelectionNotify, &event) == True; }));
    ASSERT_EQ(event.xselection.property, Intern("GW_TEST_PAIRS"));

    auto property = [&](const char* name, Atom* type, int* format) {
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(fPeer, requestor, Intern(name), 0, 1 << 20, False, AnyPropertyType, type, format,
                &count, &after, &data) == Success && data != nullptr) {
            value.assign(reinterpret_cast<char*>(data), count * (*format == 32 ? sizeof(long) : *format / 8));
            XFree(data);
        }
        return value;
    };
    Atom type = None;
    int format = 0;
    std::string answered = property("GW_TEST_PAIRS", &type, &format);
    ASSERT_EQ(format, 32);
    ASSERT_EQ(answered.size(), 6 * sizeof(long));
    const long* result = reinterpret_cast<const long*>(answered.data());
    EXPECT_EQ(result[1], static_cast<long>(Intern("GW_TEST_PNG")));
    EXPECT_EQ(result[3], static_cast<long>(None)) << "GW_NOT_OFFERED is not offered";
    EXPECT_EQ(result[5], static_cast<long>(Intern("GW_TEST_TIME")));
    EXPECT_EQ(property("GW_TEST_PNG", &type, &format), bytes);
    EXPECT_EQ(type, Intern("image/png"));
    property("GW_TEST_TIME", &type, &format);
    EXPECT_EQ(type, XA_INTEGER);
    XDestroyWindow(fPeer, requestor);
}

// A reply of exactly one chunk goes whole; a larger one goes by INCR and, its size no multiple
// of the chunk, ends with its short chunk and then the empty one.
TEST_P(X11SelectionOwner, RepliesGoWholeUpToAChunkAndInPartsBeyondIt)
{
    const size_t chunk = ChunkSize();
    struct Case {
        size_t size;
        bool incremental;
    } cases[] = {{chunk, false}, {chunk + 1, true}, {3 * chunk + 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = Offer(c.size);
        PeerRead read = ReadAsPeer(fPeer, fSelection, "image/png");
        EXPECT_TRUE(read.complete);
        EXPECT_EQ(read.incremental, c.incremental);
        EXPECT_EQ(read.type, Intern("image/png"));
        EXPECT_TRUE(read.bytes == bytes) << read.bytes.size() << " bytes of " << bytes.size();
    }
}

// Requests that come together are each answered whole, large ones by INCR side by side.
TEST_P(X11SelectionOwner, SeveralRequestsAtOnceAreEachAnsweredWhole)
{
    const std::string bytes = Offer(2 * ChunkSize() + 77);
    std::vector<PeerRead> reads = ReadTogether(fPeer, fSelection, {"image/png", "TARGETS", "image/png", "image/png"});
    for (size_t i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reads[i].complete);
        EXPECT_TRUE(reads[i].incremental);
        EXPECT_TRUE(reads[i].bytes == bytes) << reads[i].bytes.size() << " bytes of " << bytes.size();
    }
    EXPECT_TRUE(reads[1].complete);
    EXPECT_FALSE(AtomsOf(reads[1]).empty());
}

// A requestor that goes away in the middle of a large transfer costs nothing: the next
// requestor gets the whole reply, and the display thread goes on answering.
TEST_P(X11SelectionOwner, ARequestorLeavingMidTransferIsForgotten)
{
    const std::string bytes = Offer(4 * ChunkSize());
    Display* leaving = XOpenDisplay(sXvfb->Name().c_str());
    ASSERT_NE(leaving, nullptr);
    ::Window requestor = XCreateSimpleWindow(leaving, DefaultRootWindow(leaving), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(leaving, "GW_TEST_LEAVING", False);
    XConvertSelection(leaving, fSelection, XInternAtom(leaving, "image/png", False), property, requestor, CurrentTime);
    XFlush(leaving);
    XEvent event;
    ASSERT_TRUE(Eventually([&] { return XCheckTypedWindowEvent(leaving, requestor, SelectionNotify, &event) == True; }));
    ASSERT_EQ(event.xselection.property, property);
    // Ask for the first chunk, then leave without taking it.
    XDeleteProperty(leaving, requestor, property);
    XSync(leaving, False);
    XCloseDisplay(leaving);

    PeerRead read = ReadAsPeer(fPeer, fSelection, "image/png");
    EXPECT_TRUE(read.complete);
    EXPECT_TRUE(read.bytes == bytes) << read.bytes.size() << " bytes of " << bytes.size();
    EXPECT_TRUE(DisplayServer::Shared()->Sync());
}
