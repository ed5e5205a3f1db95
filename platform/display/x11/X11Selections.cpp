// Selections on X11, as the ICCCM describes them (sections 2.2 to 2.7).
#include "display/x11/X11Selections.h"

#include "display/x11/X11Internal.h"

#include <stdio.h>

#include <algorithm>

#include <OS.h>

#include "support/private/UTF8.h"

namespace kit::display::x11 {

namespace {

// How long a requestor may take to delete each chunk of a large reply before we give up on it.
constexpr bigtime_t kTransferStepTimeout = 5000000;

// X times are milliseconds that wrap after 49 days: compare them by their difference.
bool Before(Time a, Time b)
{
    return static_cast<int32>(static_cast<uint32>(a) - static_cast<uint32>(b)) < 0;
}

} // namespace

X11Selections::X11Selections(X11State& state) : s(state)
{
    Display* d = s.display;
    const Atoms& a = s.atoms;
    fClipboard = a.clipboard;
    fTargets = a.targets;
    fTimestamp = a.timestamp;
    fMultiple = a.multiple;
    fText = a.text;
    fUtf8 = a.utf8String;
    fIncr = a.incr;
    fPlainUtf8 = a.textPlainUtf8;
    Atom properties[] = {a.glyphwiseSelection0, a.glyphwiseSelection1, a.glyphwiseSelection2, a.glyphwiseSelection3};
    for (int i = 0; i < 4; i++)
        fProperties[i] = properties[i];
    fProperty = fProperties[0];
    fOwned[static_cast<int>(SelectionKind::Clipboard)].atom = fClipboard;
    fOwned[static_cast<int>(SelectionKind::Primary)].atom = XA_PRIMARY;

    // An unmapped input-only window: it has properties and gets selection events, nothing else.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    fWindow = XCreateWindow(d, s.root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
        CWOverrideRedirect | CWEventMask, &attributes);

    // Replies well below the largest request go in one piece, larger ones by INCR.
    long maxRequest = XExtendedMaxRequestSize(d);
    if (maxRequest <= 0)
        maxRequest = XMaxRequestSize(d);
    fChunkSize = std::min<size_t>(262144, static_cast<size_t>(maxRequest) * 4 - 100);
}

X11Selections::~X11Selections()
{
    while (!fReads.empty())
        FinishRead(SelectionResult{});
    while (!fTransfers.empty())
        EndTransfer(fTransfers.size() - 1);
    // Destroying the window gives up whatever it owns.
    XDestroyWindow(s.display, fWindow);
    XSync(s.display, False);
}

X11Selections::Owned* X11Selections::OwnedFor(Atom selection)
{
    for (Owned& owned : fOwned) {
        if (owned.atom == selection)
            return &owned;
    }
    return nullptr;
}

// --- owning ----------------------------------------------------------------------------------

void X11Selections::Own(const OwnSelectionRequest& request)
{
    Owned& owned = fOwned[static_cast<int>(request.selection)];
    // The ICCCM wants a real server time for taking a selection, not CurrentTime.
    Time time = CurrentServerTime(s);
    XSetSelectionOwner(s.display, owned.atom, fWindow, time);
    owned.owned = XGetSelectionOwner(s.display, owned.atom) == fWindow;
    owned.since = time;
    owned.hasText = request.hasText;
    owned.text = std::make_shared<const std::string>(request.text);
    owned.data.clear();
    if (!request.data.empty()) {
        // One round trip for all the types' atoms.
        std::vector<char*> names;
        for (const SelectionData& data : request.data)
            names.push_back(const_cast<char*>(data.type.c_str()));
        std::vector<Atom> atoms(names.size(), None);
        XInternAtoms(s.display, names.data(), static_cast<int>(names.size()), False, atoms.data());
        for (size_t i = 0; i < atoms.size(); i++) {
            if (atoms[i] != None)
                owned.data.emplace_back(atoms[i], request.data[i].bytes);
        }
    }
    if (!owned.owned)
        fprintf(stderr, "glyphwise: could not take the %s selection\n",
            request.selection == SelectionKind::Clipboard ? "CLIPBOARD" : "PRIMARY");
}

void X11Selections::Cleared(const XSelectionClearEvent& event)
{
    Owned* owned = OwnedFor(event.selection);
    // A clear from before our latest take is stale: the server says who owns it now.
    if (owned == nullptr || !owned->owned || XGetSelectionOwner(s.display, owned->atom) == fWindow)
        return;
    // Transfers under way keep their own copy of the text and finish.
    owned->owned = false;
    owned->hasText = false;
    owned->text.reset();
    owned->data.clear();
}

void X11Selections::Answer(const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = s.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // A requestor that names no property is an obsolete client: the target names it.
    Atom property = request.property != None ? request.property : request.target;
    reply.property = Store(request, property) ? property : None;
    BeginTrap();
    XSendEvent(s.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    EndTrap(s.display);
}

bool X11Selections::Store(const XSelectionRequestEvent& request, Atom property)
{
    Owned* owned = OwnedFor(request.selection);
    if (owned == nullptr || !owned->owned || request.owner != fWindow)
        return false;
    if (request.time != CurrentTime && Before(request.time, owned->since))
        return false;
    Display* d = s.display;
    if (request.target == fTargets) {
        // Format 32 data goes to Xlib as longs.
        std::vector<long> targets{static_cast<long>(fTargets), static_cast<long>(fMultiple), static_cast<long>(fTimestamp)};
        for (const auto& [target, bytes] : owned->data)
            targets.push_back(static_cast<long>(target));
        if (owned->hasText) {
            for (Atom atom : {fUtf8, fPlainUtf8, static_cast<Atom>(XA_STRING), fText})
                targets.push_back(static_cast<long>(atom));
        }
        BeginTrap();
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        return EndTrap(d);
    }
    if (request.target == fMultiple)
        return StoreMultiple(request);
    if (request.target == fTimestamp) {
        long time = static_cast<long>(owned->since);
        BeginTrap();
        XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&time), 1);
        return EndTrap(d);
    }
    for (const auto& [target, bytes] : owned->data) {
        if (request.target == target)
            return Serve(request.requestor, property, target, bytes);
    }
    if (!owned->hasText)
        return false;
    // TEXT lets the owner pick the encoding: UTF-8.
    if (request.target == fUtf8 || request.target == fText)
        return Serve(request.requestor, property, fUtf8, owned->text);
    if (request.target == fPlainUtf8)
        return Serve(request.requestor, property, fPlainUtf8, owned->text);
    if (request.target == XA_STRING)
        return Serve(request.requestor, property, XA_STRING, std::make_shared<const std::string>(Latin1FromUtf8(*owned->text)));
    return false;
}

// MULTIPLE: the requestor's property lists (target, property) pairs; each is answered as its
// own request, and the pairs that failed get None as their property.
bool X11Selections::StoreMultiple(const XSelectionRequestEvent& request)
{
    // Only with a property named by the requestor; a bounded number of pairs.
    constexpr long kMaxLongs = 2 * 256;
    if (request.property == None)
        return false;
    Display* d = s.display;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    BeginTrap();
    int status = XGetWindowProperty(d, request.requestor, request.property, 0, kMaxLongs, False, AnyPropertyType,
        &type, &format, &count, &after, &data);
    bool read = EndTrap(d) && status == Success && format == 32 && count % 2 == 0 && after == 0;
    std::vector<long> pairs;
    if (read && data != nullptr)
        pairs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    if (!read || pairs.empty())
        return false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        XSelectionRequestEvent one = request;
        one.target = static_cast<Atom>(pairs[i]);
        one.property = static_cast<Atom>(pairs[i + 1]);
        if (one.property == None || one.target == fMultiple || !Store(one, one.property))
            pairs[i + 1] = None;
    }
    BeginTrap();
    XChangeProperty(d, request.requestor, request.property, type, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return EndTrap(d);
}

bool X11Selections::Serve(::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> bytes)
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
    XChangeProperty(d, requestor, property, fIncr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
    if (!EndTrap(d)) {
        StopWatching(requestor);
        return false;
    }
    fTransfers.push_back(Transfer{requestor, property, type, std::move(bytes), 0, false, system_time() + kTransferStepTimeout});
    return true;
}

void X11Selections::Continue(Transfer& transfer)
{
    size_t at = &transfer - fTransfers.data();
    if (transfer.finalSent) {
        EndTransfer(at);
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
    transfer.deadline = system_time() + kTransferStepTimeout;
    if (!stored || transfer.finalSent)
        EndTransfer(at);
}

void X11Selections::EndTransfer(size_t index)
{
    ::Window requestor = fTransfers[index].requestor;
    fTransfers.erase(fTransfers.begin() + static_cast<ptrdiff_t>(index));
    StopWatching(requestor);
}

// Stops hearing about another program's window (it may be gone already) once no transfer needs it.
void X11Selections::StopWatching(::Window requestor)
{
    bool stillUsed = std::any_of(fTransfers.begin(), fTransfers.end(),
        [&](const Transfer& t) { return t.requestor == requestor; });
    if (stillUsed || s.FindX(requestor) != nullptr)
        return;
    BeginTrap();
    XSelectInput(s.display, requestor, NoEventMask);
    EndTrap(s.display);
}

// --- reading ---------------------------------------------------------------------------------

void X11Selections::Read(const ReadSelectionRequest& request)
{
    PendingRead read;
    read.read = request.read;
    read.selection = fOwned[static_cast<int>(request.read->Selection())].atom;
    read.targets = {fUtf8, XA_STRING};
    fReads.push_back(std::move(read));
    if (fReads.size() == 1)
        StartRead();
}

void X11Selections::Cancel(const CancelSelectionReadRequest& request)
{
    auto it = std::find_if(fReads.begin(), fReads.end(),
        [&](const PendingRead& read) { return read.read == request.read; });
    if (it == fReads.end())
        return;
    if (it != fReads.begin()) {
        std::shared_ptr<SelectionRead> read = std::move(it->read);
        fReads.erase(it);
        read->Finish(SelectionResult{});
        return;
    }
    FinishRead(SelectionResult{}, true);
    StartRead();
}

// Asks the owner of the front read's selection for its next target; reads that need no owner
// finish at once. Reads share one property, so only the front one is under way.
void X11Selections::StartRead()
{
    while (!fReads.empty()) {
        PendingRead& read = fReads.front();
        if (!read.started) {
            ::Window owner = XGetSelectionOwner(s.display, read.selection);
            if (owner == fWindow || owner == None) {
                FinishRead(SelectionResult{owner == None ? SelectionResult::Outcome::NoText : SelectionResult::Outcome::Ours, {}});
                continue;
            }
            read.started = true;
            read.time = CurrentServerTime(s);
            read.finalDeadline = system_time() + read.read->TotalTimeout();
        }
        XDeleteProperty(s.display, fWindow, fProperty);
        XConvertSelection(s.display, read.selection, read.targets[read.target], fProperty, fWindow, read.time);
        XFlush(s.display);
        read.stepDeadline = system_time() + read.read->StepTimeout();
        return;
    }
}

void X11Selections::FinishRead(SelectionResult result, bool abandon)
{
    PendingRead read = std::move(fReads.front());
    fReads.pop_front();
    bool abandoned = read.started
        && (abandon || result.outcome == SelectionResult::Outcome::TimedOut
            || result.outcome == SelectionResult::Outcome::TooLarge
            || (read.incremental && result.outcome != SelectionResult::Outcome::Text));
    if (abandoned) {
        fPropertyIndex = (fPropertyIndex + 1) % 4;
        fProperty = fProperties[fPropertyIndex];
    }
    read.read->Finish(std::move(result));
}

X11Selections::Taken X11Selections::TakeProperty(std::string& bytes, Atom& type, size_t room, size_t* announced)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Lengths go in 32-bit units. A few bytes past room show that there is more, and where
    // the character at room ends.
    const size_t wanted = std::min<size_t>(room, 0x7ffffff0) + utf8::kMaxBytes;
    long length = static_cast<long>((wanted + 3) / 4);
    if (XGetWindowProperty(s.display, fWindow, fProperty, 0, length, True, AnyPropertyType, &actualType, &format,
            &count, &after, &data) != Success)
        return Taken::Failed;
    Taken taken = Taken::Bytes;
    if (actualType == None) {
        taken = Taken::Failed;
    } else if (format == 8) {
        if (after > 0 || count > room)
            taken = Taken::TooLarge;
        bytes.assign(reinterpret_cast<const char*>(data), std::min<size_t>(count, wanted));
    } else if (actualType == fIncr) {
        if (announced != nullptr && format == 32 && count >= 1)
            *announced = static_cast<size_t>(std::max(0L, *reinterpret_cast<long*>(data)));
    } else {
        taken = Taken::Failed;
    }
    if (data != nullptr)
        XFree(data);
    if (after > 0)
        XDeleteProperty(s.display, fWindow, fProperty);
    type = actualType;
    return taken;
}

std::string X11Selections::TextOf(Atom type, std::string bytes) const
{
    return type == XA_STRING ? Utf8FromLatin1(bytes) : bytes;
}

void X11Selections::FinishWithText(Atom type, std::string bytes)
{
    const SelectionRead& read = *fReads.front().read;
    // Latin-1 grows as UTF-8, so the limit holds for the text, not the bytes.
    std::string text = TextOf(type, std::move(bytes));
    if (text.size() <= read.MaxBytes()) {
        FinishRead(SelectionResult{SelectionResult::Outcome::Text, std::move(text)});
        return;
    }
    if (!read.CutsAtLimit()) {
        FinishRead(SelectionResult{SelectionResult::Outcome::TooLarge, {}});
        return;
    }
    // The bytes past the limit tell where its character ends; the owner's rest is left unread.
    text.resize(utf8::CutLength(text.data(), text.size(), read.MaxBytes()));
    FinishRead(SelectionResult{SelectionResult::Outcome::Text, std::move(text), true}, true);
}

void X11Selections::Notified(const XSelectionEvent& event)
{
    if (fReads.empty())
        return;
    PendingRead& read = fReads.front();
    // Answers to an earlier, abandoned read carry another time or target.
    if (!read.started || read.incremental || event.selection != read.selection
        || event.target != read.targets[read.target] || (event.time != read.time && event.time != CurrentTime))
        return;
    if (event.property == None) {
        if (++read.target < read.targets.size())
            StartRead();
        else {
            FinishRead(SelectionResult{SelectionResult::Outcome::NoText, {}});
            StartRead();
        }
        return;
    }
    std::string bytes;
    Atom type = None;
    size_t announced = 0;
    switch (TakeProperty(bytes, type, read.read->MaxBytes(), &announced)) {
        case Taken::Failed: FinishRead(SelectionResult{SelectionResult::Outcome::NoText, {}}); break;
        case Taken::TooLarge: FinishWithText(type, std::move(bytes)); break;
        case Taken::Bytes:
            if (type == fIncr) {
                // Deleting the property (done by taking it) tells the owner to start. Its size
                // is a lower bound: room for it, up to the limit, saves growing step by step.
                read.incremental = true;
                read.bytes.reserve(std::min(announced, read.read->MaxBytes()));
                read.stepDeadline = system_time() + read.read->StepTimeout();
                return;
            }
            FinishWithText(type, std::move(bytes));
            break;
    }
    StartRead();
}

void X11Selections::ReadChunk()
{
    if (fReads.empty() || !fReads.front().incremental)
        return;
    PendingRead& read = fReads.front();
    std::string chunk;
    Atom type = None;
    // Never more than the limit: past it the rest is not even read.
    Taken taken = TakeProperty(chunk, type, read.read->MaxBytes() - read.bytes.size());
    if (taken == Taken::Bytes && type == fIncr)
        return;   // our own view of the INCR announcement
    if (read.type == None)
        read.type = type;
    if (taken == Taken::Failed) {
        FinishRead(SelectionResult{SelectionResult::Outcome::NoText, {}});
    } else if (taken == Taken::TooLarge) {
        read.bytes += chunk;
        FinishWithText(read.type, std::move(read.bytes));
    } else if (chunk.empty()) {
        FinishWithText(read.type, std::move(read.bytes));
    } else {
        read.bytes += chunk;
        read.stepDeadline = system_time() + read.read->StepTimeout();
        return;
    }
    StartRead();
}

// --- events and deadlines --------------------------------------------------------------------

bool X11Selections::Handle(XEvent& event)
{
    switch (event.type) {
        case SelectionRequest:
            if (event.xselectionrequest.owner != fWindow)
                return false;
            Answer(event.xselectionrequest);
            return true;
        case SelectionClear:
            if (event.xselectionclear.window != fWindow)
                return false;
            Cleared(event.xselectionclear);
            return true;
        case SelectionNotify:
            if (event.xselection.requestor != fWindow)
                return false;
            Notified(event.xselection);
            return true;
        case PropertyNotify: {
            const XPropertyEvent& e = event.xproperty;
            if (e.window == fWindow) {
                if (e.atom == fProperty && e.state == PropertyNewValue)
                    ReadChunk();
                return true;
            }
            bool theirs = false;
            for (Transfer& transfer : fTransfers) {
                if (transfer.requestor != e.window)
                    continue;
                theirs = true;
                if (transfer.property == e.atom && e.state == PropertyDelete) {
                    Continue(transfer);
                    break;
                }
            }
            return theirs;
        }
        case DestroyNotify: {
            ::Window gone = event.xdestroywindow.window;
            bool theirs = false;
            for (size_t i = fTransfers.size(); i-- > 0;) {
                if (fTransfers[i].requestor == gone) {
                    fTransfers.erase(fTransfers.begin() + static_cast<ptrdiff_t>(i));
                    theirs = true;
                }
            }
            return theirs && s.FindX(gone) == nullptr;
        }
        default:
            return false;
    }
}

bigtime_t X11Selections::UntilNextDeadline() const
{
    bigtime_t next = -1;
    auto consider = [&](bigtime_t deadline) {
        if (next < 0 || deadline < next)
            next = deadline;
    };
    if (!fReads.empty() && fReads.front().started) {
        consider(fReads.front().stepDeadline);
        consider(fReads.front().finalDeadline);
    }
    for (const Transfer& transfer : fTransfers)
        consider(transfer.deadline);
    if (next < 0)
        return -1;
    return std::max<bigtime_t>(0, next - system_time());
}

void X11Selections::Expire()
{
    bigtime_t now = system_time();
    if (!fReads.empty() && fReads.front().started
        && (now >= fReads.front().stepDeadline || now >= fReads.front().finalDeadline)) {
        FinishRead(SelectionResult{SelectionResult::Outcome::TimedOut, {}});
        StartRead();
    }
    for (size_t i = fTransfers.size(); i-- > 0;) {
        if (now >= fTransfers[i].deadline)
            EndTransfer(i);
    }
}

} // namespace kit::display::x11
