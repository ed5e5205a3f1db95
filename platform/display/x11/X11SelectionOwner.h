// Serving the selections the program owns (CLIPBOARD, PRIMARY, XdndSelection), as the ICCCM
// describes it (sections 2.2 to 2.7). One SelectionOwner per selection answers every request for
// it: TARGETS, TIMESTAMP, MULTIPLE (several targets at once) and each target its source offers;
// the source converts on demand, at once or later (a drag asks the program's view). Large replies
// go by INCR through SelectionTransfers, one per connection. Reading other programs' selections
// is apart (X11Selections). Display thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"
#include "display/BackendHost.h"

namespace kit::display::x11 {

struct X11State;

// What an owned selection offers: its targets and, on demand, one of them converted.
class SelectionSource {
public:
    // ok false: refused. Called exactly once, at once or later, on the display thread.
    using Converted = std::function<void(bool ok, Atom type, std::shared_ptr<const std::string> bytes)>;

    virtual ~SelectionSource() = default;
    // The targets it converts, preferred first (TARGETS, MULTIPLE and TIMESTAMP are the owner's).
    virtual std::vector<Atom> Targets() const = 0;
    virtual void Convert(Atom target, Converted done) = 0;
    // Told after each target was answered to a requestor, served or refused.
    virtual void Answered(Atom target, ::Window requestor, bool served) { (void)target, (void)requestor, (void)served; }
};

// Replies stored in other programs' properties: in one piece, or by INCR for large ones, a chunk
// per deletion of the requestor's property. A requestor that stops deleting is dropped after a
// while, one that goes away at once. One per connection: the owners share the requestors'
// event masks.
class SelectionTransfers {
public:
    explicit SelectionTransfers(X11State& state);
    ~SelectionTransfers();
    SelectionTransfers(const SelectionTransfers&) = delete;
    SelectionTransfers& operator=(const SelectionTransfers&) = delete;

    // How long a requestor may take to delete each chunk of a large reply.
    static constexpr bigtime_t kStepTimeout = 5000000;

    size_t ChunkSize() const { return fChunkSize; }
    // False when the store failed (the requestor is gone, say).
    bool Store(::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> bytes);
    // Requestors' deletions and ends: true when the event was only ours (a window's end is
    // heard by everyone else too).
    bool Handle(XEvent& event);

private:
    // One large reply on its way to a requestor.
    struct Transfer {
        ::Window requestor = None;
        Atom property = None;
        Atom type = None;
        std::shared_ptr<const std::string> bytes;
        size_t offset = 0;
        bool finalSent = false;
        bigtime_t deadline = 0;
    };

    void Continue(size_t index);
    void StepStarted(Transfer& transfer);   // the one place a transfer's deadline is set
    void Expire();                          // drops the requestors that are overdue (its timer)
    bigtime_t NextDeadline() const;         // a system_time(), or -1 when nothing waits
    void End(size_t index);
    void StopWatching(::Window requestor);

    X11State& s;
    size_t fChunkSize = 0;
    std::vector<Transfer> fTransfers;
    DeadlineTimer fDeadline;                // the loop's timer at the nearest deadline
};

// One selection the program may own, on a window of its own (windows may carry several).
class SelectionOwner {
public:
    SelectionOwner(X11State& state, SelectionTransfers& transfers, ::Window window, Atom selection);
    ~SelectionOwner();   // gives up the selection
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    Atom Selection() const { return fSelection; }
    // Takes the selection at time (a real server time, never CurrentTime) with what source
    // offers; false when the server did not make us the owner.
    bool Take(Time time, std::shared_ptr<SelectionSource> source);
    void GiveUp();
    bool Owns() const { return fSource != nullptr; }

    // A request for this selection from the owner window: answered, refused when not ours.
    void Answer(const XSelectionRequestEvent& request);
    // A SelectionClear for this selection: true when it took the selection from us (stale
    // clears, from before our latest take, are not).
    bool Cleared(const XSelectionClearEvent& event);

private:
    void AnswerMultiple(const XSelectionRequestEvent& request);
    // Stores one target's answer in the requestor's property, now or once the source has
    // converted it; finished hears whether it was stored.
    void Reply(::Window requestor, Atom target, Atom property, std::function<void(bool stored)> finished);

    X11State& s;
    SelectionTransfers& fTransfers;
    ::Window fWindow;
    Atom fSelection;
    Time fSince = CurrentTime;
    std::shared_ptr<SelectionSource> fSource;   // null while not owned
};

// Tells the requestor its request ended: property holds the answer, None refuses it.
void NotifyRequestor(Display* display, const XSelectionRequestEvent& request, Atom property);

} // namespace kit::display::x11
