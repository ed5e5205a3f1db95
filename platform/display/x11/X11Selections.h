// CLIPBOARD and PRIMARY on X11, following the ICCCM: owning them (a SelectionOwner each, whose
// source is the committed text (UTF8_STRING, text/plain;charset=utf-8, STRING, TEXT) and typed
// data under its MIME type's name), and reading other programs' text (INCR accumulated) with
// deadlines (a timer of the display loop), so a dead owner never holds up the display thread.
// Display thread only.
#pragma once

#include <X11/Xlib.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"
#include "display/BackendHost.h"
#include "display/x11/X11SelectionOwner.h"

namespace kit::display::x11 {

struct X11State;

class X11Selections {
public:
    X11Selections(X11State& state, SelectionTransfers& transfers);
    ~X11Selections();                                 // gives up what it owns, ends every read
    X11Selections(const X11Selections&) = delete;
    X11Selections& operator=(const X11Selections&) = delete;

    void Own(const OwnSelectionRequest& request);
    void Read(const ReadSelectionRequest& request);
    void Cancel(const CancelSelectionReadRequest& request);
    bool Handle(XEvent& event);                       // true when the event was a selection's

private:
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

    SelectionOwner* OwnerOf(Atom selection);
    Atom AtomOf(SelectionKind kind) const;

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
    void StepStarted(PendingRead& read);             // sets its step deadline
    void Expire();                                    // ends the read if it is overdue

    X11State& s;
    ::Window fWindow = None;                          // owns the selections, receives the reads
    Atom fUtf8, fIncr;
    // The owner of an abandoned transfer goes on writing its chunks: the next read uses another
    // property, so they never mix with its own. A few names, so the server's atoms stay few.
    Atom fProperties[4];
    int fPropertyIndex = 0;
    Atom fProperty;                                   // the current read's
    SelectionOwner fClipboard;
    SelectionOwner fPrimary;
    std::deque<PendingRead> fReads;                   // the front one is in progress
    DeadlineTimer fDeadline;                          // the loop's timer at the read's deadline
};

} // namespace kit::display::x11
