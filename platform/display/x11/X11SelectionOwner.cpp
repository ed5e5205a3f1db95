// Owning selections (see X11SelectionOwner.h).
#include "display/x11/X11SelectionOwner.h"

#include "display/x11/X11Internal.h"

#include <algorithm>

#include <OS.h>

namespace kit::display::x11 {

namespace {

// X times are milliseconds that wrap after 49 days: compare them by their difference.
bool Before(Time a, Time b)
{
    return static_cast<int32>(static_cast<uint32>(a) - static_cast<uint32>(b)) < 0;
}

// A MULTIPLE request names at most this many (target, property) pairs.
constexpr long kMaxMultipleLongs = 2 * 256;

// The (target, property) pairs of a MULTIPLE request's property as read: format 32, whole pairs,
// at least one, nothing left unread. Empty when they are not.
std::vector<long> MultiplePairs(int format, unsigned long count, unsigned long after, const unsigned char* data)
{
    if (format != 32 || count == 0 || count % 2 != 0 || after != 0 || data == nullptr)
        return {};
    const long* longs = reinterpret_cast<const long*>(data);
    return std::vector<long>(longs, longs + count);
}

// Format 32 data goes to Xlib as longs.
bool StoreLongs(Display* d, ::Window requestor, Atom property, Atom type, const std::vector<long>& values)
{
    BeginTrap();
    XChangeProperty(d, requestor, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    return EndTrap(d);
}

} // namespace

void NotifyRequestor(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    BeginTrap();
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    EndTrap(display);
}

// --- transfers -------------------------------------------------------------------------------

SelectionTransfers::SelectionTransfers(X11State& state) : s(state), fDeadline(state.host)
{
    // Replies well below the largest request go in one piece, larger ones by INCR.
    long maxRequest = XExtendedMaxRequestSize(s.display);
    if (maxRequest <= 0)
        maxRequest = XMaxRequestSize(s.display);
    fChunkSize = std::min<size_t>(262144, static_cast<size_t>(maxRequest) * 4 - 100);
}

SelectionTransfers::~SelectionTransfers()
{
    while (!fTransfers.empty())
        End(fTransfers.size() - 1);
}

bool SelectionTransfers::Store(::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> bytes)
{
    Display* d = s.display;
    if (bytes->size() <= fChunkSize) {
        BeginTrap();
        XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
        return EndTrap(d);
    }
    // INCR: the property gets a lower bound of the size; each deletion asks for the next chunk.
    long size = static_cast<long>(std::min<size_t>(bytes->size(), 0x7fffffff));
    BeginTrap();
    XSelectInput(d, requestor, PropertyChangeMask | StructureNotifyMask);
    XChangeProperty(d, requestor, property, s.atoms.incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
    if (!EndTrap(d)) {
        StopWatching(requestor);
        return false;
    }
    fTransfers.push_back(Transfer{requestor, property, type, std::move(bytes)});
    StepStarted(fTransfers.back());
    return true;
}

void SelectionTransfers::StepStarted(Transfer& transfer)
{
    transfer.deadline = system_time() + kStepTimeout;
    fDeadline.Arm(transfer.deadline, [this] { Expire(); });
}

void SelectionTransfers::Continue(size_t index)
{
    Transfer& transfer = fTransfers[index];
    if (transfer.finalSent) {
        End(index);
        return;
    }
    // The last chunk is empty: that tells the requestor the transfer is complete.
    size_t length = std::min(fChunkSize, transfer.bytes->size() - transfer.offset);
    BeginTrap();
    XChangeProperty(s.display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(transfer.bytes->data() + transfer.offset), static_cast<int>(length));
    bool stored = EndTrap(s.display);
    transfer.offset += length;
    transfer.finalSent = length == 0;
    StepStarted(transfer);
    if (!stored || transfer.finalSent)
        End(index);
}

void SelectionTransfers::End(size_t index)
{
    ::Window requestor = fTransfers[index].requestor;
    fTransfers.erase(fTransfers.begin() + static_cast<ptrdiff_t>(index));
    StopWatching(requestor);
}

// Stops hearing about another program's window (it may be gone already) once no transfer needs it.
void SelectionTransfers::StopWatching(::Window requestor)
{
    bool stillUsed = std::any_of(fTransfers.begin(), fTransfers.end(),
        [&](const Transfer& t) { return t.requestor == requestor; });
    if (stillUsed || IsOwnWindow(requestor))
        return;
    BeginTrap();
    XSelectInput(s.display, requestor, NoEventMask);
    EndTrap(s.display);
}

bool SelectionTransfers::Handle(XEvent& event)
{
    switch (event.type) {
        case PropertyNotify: {
            const XPropertyEvent& e = event.xproperty;
            bool theirs = false;
            for (size_t i = 0; i < fTransfers.size(); i++) {
                if (fTransfers[i].requestor != e.window)
                    continue;
                theirs = true;
                if (fTransfers[i].property == e.atom && e.state == PropertyDelete) {
                    Continue(i);
                    break;
                }
            }
            return theirs;
        }
        case DestroyNotify: {
            ::Window gone = event.xdestroywindow.window;
            fTransfers.erase(std::remove_if(fTransfers.begin(), fTransfers.end(),
                                 [&](const Transfer& t) { return t.requestor == gone; }),
                fTransfers.end());
            // Not only ours to hear: a requestor may be the drag's target as well.
            return false;
        }
        default:
            return false;
    }
}

bigtime_t SelectionTransfers::NextDeadline() const
{
    if (fTransfers.empty())
        return -1;
    bigtime_t next = fTransfers.front().deadline;
    for (const Transfer& transfer : fTransfers)
        next = std::min(next, transfer.deadline);
    return next;
}

void SelectionTransfers::Expire()
{
    bigtime_t now = system_time();
    for (size_t i = fTransfers.size(); i-- > 0;) {
        if (now >= fTransfers[i].deadline)
            End(i);
    }
    fDeadline.Arm(NextDeadline(), [this] { Expire(); });
}

// --- owning ----------------------------------------------------------------------------------

SelectionOwner::SelectionOwner(X11State& state, SelectionTransfers& transfers, ::Window window, Atom selection)
    : s(state), fTransfers(transfers), fWindow(window), fSelection(selection)
{
}

// The window's end gives the selection up: nothing to tell the server here.
SelectionOwner::~SelectionOwner() = default;

bool SelectionOwner::Take(Time time, std::shared_ptr<SelectionSource> source)
{
    XSetSelectionOwner(s.display, fSelection, fWindow, time);
    bool owned = XGetSelectionOwner(s.display, fSelection) == fWindow;
    fSince = time;
    fSource = owned ? std::move(source) : nullptr;
    return owned;
}

void SelectionOwner::GiveUp()
{
    if (fSource != nullptr && XGetSelectionOwner(s.display, fSelection) == fWindow)
        XSetSelectionOwner(s.display, fSelection, None, fSince);
    // Replies under way keep their source and finish.
    fSource.reset();
}

bool SelectionOwner::Cleared(const XSelectionClearEvent& event)
{
    // A clear from before our latest take is stale: the server says who owns it now.
    if (event.selection != fSelection || fSource == nullptr || XGetSelectionOwner(s.display, fSelection) == fWindow)
        return false;
    fSource.reset();
    return true;
}

void SelectionOwner::Answer(const XSelectionRequestEvent& request)
{
    Display* d = s.display;
    // A requestor that names no property is an obsolete client: the target names it.
    Atom property = request.property != None ? request.property : request.target;
    bool current = fSource != nullptr && request.selection == fSelection && request.owner == fWindow
        && (request.time == CurrentTime || !Before(request.time, fSince));
    if (!current) {
        NotifyRequestor(d, request, None);
        return;
    }
    if (request.target == s.atoms.multiple) {
        AnswerMultiple(request);
        return;
    }
    Reply(request.requestor, request.target, property,
        [d, request, property](bool stored) { NotifyRequestor(d, request, stored ? property : None); });
}

// MULTIPLE: the requestor's property lists (target, property) pairs; each is answered as its
// own request, the pairs that failed get None as their property, and one notify goes once
// every pair has its answer.
void SelectionOwner::AnswerMultiple(const XSelectionRequestEvent& request)
{
    Display* d = s.display;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    BeginTrap();
    // Only with a property named by the requestor.
    int status = request.property == None ? BadAtom
        : XGetWindowProperty(d, request.requestor, request.property, 0, kMaxMultipleLongs, False, AnyPropertyType,
            &type, &format, &count, &after, &data);
    bool read = EndTrap(d) && status == Success;
    auto pairs = std::make_shared<std::vector<long>>(read ? MultiplePairs(format, count, after, data) : std::vector<long>{});
    if (data != nullptr)
        XFree(data);
    if (pairs->empty()) {
        NotifyRequestor(d, request, None);
        return;
    }
    auto remaining = std::make_shared<size_t>(pairs->size() / 2);
    for (size_t i = 0; i < pairs->size(); i += 2) {
        Atom target = static_cast<Atom>((*pairs)[i]);
        Atom into = static_cast<Atom>((*pairs)[i + 1]);
        auto answered = [d, request, pairs, remaining, i, type](bool stored) {
            if (!stored)
                (*pairs)[i + 1] = None;
            if (--*remaining > 0)
                return;
            bool written = StoreLongs(d, request.requestor, request.property, type, *pairs);
            NotifyRequestor(d, request, written ? request.property : None);
        };
        if (into == None)
            answered(false);
        else
            Reply(request.requestor, target, into, answered);
    }
}

void SelectionOwner::Reply(::Window requestor, Atom target, Atom property, std::function<void(bool stored)> finished)
{
    Display* d = s.display;
    // Replies under way keep the source they began with, even once the selection is lost.
    std::shared_ptr<SelectionSource> source = fSource;
    auto told = [source, requestor, target, finished](bool stored) {
        source->Answered(target, requestor, stored);
        finished(stored);
    };
    std::vector<Atom> offered = source->Targets();
    if (target == s.atoms.targets) {
        std::vector<long> targets{static_cast<long>(s.atoms.targets), static_cast<long>(s.atoms.multiple),
            static_cast<long>(s.atoms.timestamp)};
        targets.insert(targets.end(), offered.begin(), offered.end());
        told(StoreLongs(d, requestor, property, XA_ATOM, targets));
        return;
    }
    if (target == s.atoms.timestamp) {
        told(StoreLongs(d, requestor, property, XA_INTEGER, {static_cast<long>(fSince)}));
        return;
    }
    // Never MULTIPLE inside MULTIPLE, and only what the source offers.
    if (std::find(offered.begin(), offered.end(), target) == offered.end()) {
        told(false);
        return;
    }
    source->Convert(target, [this, requestor, property, told](bool ok, Atom type, std::shared_ptr<const std::string> bytes) {
        told(ok && fTransfers.Store(requestor, property, type, std::move(bytes)));
    });
}

} // namespace kit::display::x11
