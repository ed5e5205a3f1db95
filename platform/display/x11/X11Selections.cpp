// CLIPBOARD and PRIMARY on X11 (see X11Selections.h): what the program committed, and reading
// what other programs own, as the ICCCM describes it (sections 2.2 to 2.7).
#include "display/x11/X11Selections.h"

#include "display/x11/X11Internal.h"

#include <stdio.h>

#include <algorithm>

#include <OS.h>

#include "support/private/UTF8.h"

namespace kit::display::x11 {

namespace {

// An unmapped input-only window: it has properties and gets selection events, nothing else.
::Window MakeSelectionWindow(X11State& s)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(s.display, s.root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
        CWOverrideRedirect | CWEventMask, &attributes);
}

// What the program committed: its text in the text targets, typed data under its type's name.
// The bytes are shared with the request, never copied per reply.
class CommittedSource : public SelectionSource {
public:
    CommittedSource(const Atoms& atoms, const OwnSelectionRequest& request, std::vector<Atom> dataTypes)
        : a(atoms), fText(request.hasText ? std::make_shared<const std::string>(request.text) : nullptr)
    {
        for (size_t i = 0; i < dataTypes.size(); i++) {
            if (dataTypes[i] != None)
                fData.emplace_back(dataTypes[i], request.data[i].bytes);
        }
    }

    std::vector<Atom> Targets() const override
    {
        std::vector<Atom> targets;
        for (const auto& [target, bytes] : fData)
            targets.push_back(target);
        if (fText != nullptr)
            targets.insert(targets.end(), {a.utf8String, a.textPlainUtf8, static_cast<Atom>(XA_STRING), a.text});
        return targets;
    }

    void Convert(Atom target, Converted done) override
    {
        for (const auto& [type, bytes] : fData) {
            if (target == type) {
                done(true, type, bytes);
                return;
            }
        }
        // TEXT lets the owner pick the encoding: UTF-8.
        if (target == a.utf8String || target == a.text)
            done(true, a.utf8String, fText);
        else if (target == a.textPlainUtf8)
            done(true, a.textPlainUtf8, fText);
        else if (target == XA_STRING)
            done(true, XA_STRING, std::make_shared<const std::string>(Latin1FromUtf8(*fText)));
        else
            done(false, None, nullptr);
    }

private:
    const Atoms& a;
    std::shared_ptr<const std::string> fText;                                  // null: no text
    std::vector<std::pair<Atom, std::shared_ptr<const std::string>>> fData;   // target, bytes
};

} // namespace

X11Selections::X11Selections(X11State& state, SelectionTransfers& transfers)
    : s(state),
      fWindow(MakeSelectionWindow(state)),
      fUtf8(state.atoms.utf8String),
      fIncr(state.atoms.incr),
      fClipboard(state, transfers, fWindow, state.atoms.clipboard),
      fPrimary(state, transfers, fWindow, XA_PRIMARY),
      fDeadline(state.host)
{
    const Atoms& a = s.atoms;
    Atom properties[] = {a.glyphwiseSelection0, a.glyphwiseSelection1, a.glyphwiseSelection2, a.glyphwiseSelection3};
    for (int i = 0; i < 4; i++)
        fProperties[i] = properties[i];
    fProperty = fProperties[0];
}

X11Selections::~X11Selections()
{
    while (!fReads.empty())
        FinishRead(SelectionResult{});
    // Destroying the window gives up whatever it owns.
    XDestroyWindow(s.display, fWindow);
    XSync(s.display, False);
}

Atom X11Selections::AtomOf(SelectionKind kind) const
{
    return kind == SelectionKind::Primary ? fPrimary.Selection() : fClipboard.Selection();
}

SelectionOwner* X11Selections::OwnerOf(Atom selection)
{
    if (selection == fClipboard.Selection())
        return &fClipboard;
    if (selection == fPrimary.Selection())
        return &fPrimary;
    return nullptr;
}

// --- owning ----------------------------------------------------------------------------------

void X11Selections::Own(const OwnSelectionRequest& request)
{
    SelectionOwner& owner = request.selection == SelectionKind::Primary ? fPrimary : fClipboard;
    // One round trip for all the types' atoms.
    std::vector<char*> names;
    for (const SelectionData& data : request.data)
        names.push_back(const_cast<char*>(data.type.c_str()));
    std::vector<Atom> types(names.size(), None);
    if (!names.empty())
        XInternAtoms(s.display, names.data(), static_cast<int>(names.size()), False, types.data());
    // The ICCCM wants a real server time for taking a selection, not CurrentTime.
    if (!owner.Take(CurrentServerTime(s), std::make_shared<CommittedSource>(s.atoms, request, std::move(types))))
        fprintf(stderr, "glyphwise: could not take the %s selection\n",
            request.selection == SelectionKind::Clipboard ? "CLIPBOARD" : "PRIMARY");
}

// --- reading ---------------------------------------------------------------------------------

void X11Selections::Read(const ReadSelectionRequest& request)
{
    PendingRead read;
    read.read = request.read;
    read.selection = AtomOf(request.read->Selection());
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
        StepStarted(read);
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
                StepStarted(read);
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
        StepStarted(read);
        return;
    }
    StartRead();
}

// --- events and deadlines --------------------------------------------------------------------

bool X11Selections::Handle(XEvent& event)
{
    switch (event.type) {
        case SelectionRequest: {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (request.owner != fWindow)
                return false;
            if (SelectionOwner* owner = OwnerOf(request.selection))
                owner->Answer(request);
            else
                NotifyRequestor(s.display, request, None);
            return true;
        }
        case SelectionClear:
            if (event.xselectionclear.window != fWindow)
                return false;
            if (SelectionOwner* owner = OwnerOf(event.xselectionclear.selection))
                owner->Cleared(event.xselectionclear);
            return true;
        case SelectionNotify:
            if (event.xselection.requestor != fWindow)
                return false;
            Notified(event.xselection);
            return true;
        case PropertyNotify: {
            const XPropertyEvent& e = event.xproperty;
            if (e.window != fWindow)
                return false;
            if (e.atom == fProperty && e.state == PropertyNewValue)
                ReadChunk();
            return true;
        }
        default:
            return false;
    }
}

// The one place a read's step deadline is set; the loop's timer follows it.
void X11Selections::StepStarted(PendingRead& read)
{
    read.stepDeadline = system_time() + read.read->StepTimeout();
    fDeadline.Arm(std::min(read.stepDeadline, read.finalDeadline), [this] { Expire(); });
}

void X11Selections::Expire()
{
    bigtime_t now = system_time();
    if (!fReads.empty() && fReads.front().started
        && (now >= fReads.front().stepDeadline || now >= fReads.front().finalDeadline)) {
        FinishRead(SelectionResult{SelectionResult::Outcome::TimedOut, {}});
        StartRead();
    }
    if (!fReads.empty() && fReads.front().started) {
        const PendingRead& read = fReads.front();
        fDeadline.Arm(std::min(read.stepDeadline, read.finalDeadline), [this] { Expire(); });
    }
}

} // namespace kit::display::x11
