// CLIPBOARD and PRIMARY on X11, following the ICCCM: owning them (TARGETS, MULTIPLE, UTF8_STRING,
// STRING, TEXT, TIMESTAMP, and typed data under its MIME type's name; INCR in chunks for large
// replies), giving them up on SelectionClear, and reading
// other programs' text (INCR accumulated) with deadlines, so a dead owner never holds up the
// display thread. Display thread only.
#pragma once

#include <X11/Xlib.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"

namespace kit::display::x11 {

struct X11State;

class X11Selections {
public:
    explicit X11Selections(X11State& state);
    ~X11Selections();                                 // gives up what it owns, ends every read

    void Own(const OwnSelectionRequest& request);
    void Read(const ReadSelectionRequest& request);
    void Cancel(const CancelSelectionReadRequest& request);
    bool Handle(XEvent& event);                       // true when the event was a selection's
    // Microseconds until the next deadline (0 when one passed), or -1 when nothing waits.
    bigtime_t UntilNextDeadline() const;
    void Expire();                                    // ends what is overdue

    size_t ChunkSize() const { return fChunkSize; }
    // Stores a reply in the requestor's property: in one piece, or by INCR for large data (the
    // chunks follow the requestor's deletions, as for our own selections). False when the
    // store failed (the requestor is gone, say).
    bool Serve(::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> bytes);

private:
    struct Owned {
        Atom atom = None;
        bool owned = false;
        Time since = CurrentTime;
        bool hasText = false;
        std::shared_ptr<const std::string> text;
        std::vector<std::pair<Atom, std::shared_ptr<const std::string>>> data;   // target, bytes
    };
    // One large reply on its way to a requestor, a chunk per deletion of its property.
    struct Transfer {
        ::Window requestor = None;
        Atom property = None;
        Atom type = None;
        std::shared_ptr<const std::string> bytes;
        size_t offset = 0;
        bool finalSent = false;
        bigtime_t deadline = 0;
    };
    struct PendingRead {
        std::shared_ptr<SelectionRead> read;
        Atom selection = None;
        std::vector<Atom> targets;                     // tried in order until one converts
        size_t target = 0;
        Time time = CurrentTime;
        bool incremental = false;
        bool started = false;
        std::string bytes;
        Atom type = None;
        bigtime_t stepDeadline = 0;
        bigtime_t finalDeadline = 0;
    };

    Owned* OwnedFor(Atom selection);
    void Answer(const XSelectionRequestEvent& request);
    bool Store(const XSelectionRequestEvent& request, Atom property);
    bool StoreMultiple(const XSelectionRequestEvent& request);
    void Continue(Transfer& transfer);
    void EndTransfer(size_t index);
    void StopWatching(::Window requestor);
    void Cleared(const XSelectionClearEvent& event);

    void StartRead();
    void Notified(const XSelectionEvent& event);
    void ReadChunk();
    // Reads and deletes our property: TooLarge when it held more than room bytes, of which
    // only a few past room are kept. An INCR announcement gives its size as announced.
    enum class Taken : uint8 { Bytes, Failed, TooLarge };
    Taken TakeProperty(std::string& bytes, Atom& type, size_t room, size_t* announced = nullptr);
    std::string TextOf(Atom type, std::string bytes) const;
    // Ends the front read with the owner's bytes: text, or past the read's limit cut text or
    // TooLarge.
    void FinishWithText(Atom type, std::string bytes);
    // abandon: the owner may still be sending, so the next read uses another property.
    void FinishRead(SelectionResult result, bool abandon = false);

    X11State& s;
    ::Window fWindow = None;                          // owns the selections, receives the reads
    size_t fChunkSize = 0;
    Atom fClipboard, fTargets, fTimestamp, fMultiple, fText, fUtf8, fIncr, fPlainUtf8;
    // The owner of an abandoned transfer goes on writing its chunks: the next read uses another
    // property, so they never mix with its own. A few names, so the server's atoms stay few.
    Atom fProperties[4];
    int fPropertyIndex = 0;
    Atom fProperty;                                   // the current read's
    Owned fOwned[2];
    std::vector<Transfer> fTransfers;
    std::deque<PendingRead> fReads;                   // the front one is in progress
};

} // namespace kit::display::x11
