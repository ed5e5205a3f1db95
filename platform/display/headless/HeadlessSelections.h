// The selections of the headless screen, shared with one scripted "other program" (the peer),
// so tests can cover copy and paste without X. The program side runs on the display thread,
// the peer side on any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/Protocol.h"

namespace kit::display::headless {

class HeadlessSelections {
public:
    // Display thread: the program takes a selection or reads the peer's text.
    void Own(const OwnSelectionRequest& request);
    void Read(const ReadSelectionRequest& request);
    void Cancel(const CancelSelectionReadRequest& request);

    // The peer, any thread.
    void PeerCopy(SelectionKind selection, const std::string& text);   // it owns the selection now
    void PeerClear(SelectionKind selection);                          // nobody owns it
    // What a paste in the peer gets; false when the program offers no text there.
    bool PeerPaste(SelectionKind selection, std::string* text) const;
    // The types of data the program offers there besides text (empty when it owns nothing),
    // and the bytes of one; false when that type is not offered.
    std::vector<std::string> PeerTypes(SelectionKind selection) const;
    bool PeerPasteData(SelectionKind selection, const std::string& type, std::string* bytes) const;
    // A peer that owns a selection and never answers: the program's reads time out.
    void PeerStopAnswering(bool silent);
    // A slow peer: reads of its selections wait until it stops holding them, then get what
    // it offers by then. The number of reads waiting.
    void PeerHoldReads(bool hold);
    size_t PeerHeldReads() const;

private:
    enum class Owner : uint8 { Nobody, Program, Peer };
    struct Selection {
        Owner owner = Owner::Nobody;
        bool hasText = false;
        std::string text;
        std::vector<SelectionData> data;
    };

    SelectionResult Answer(const SelectionRead& read) const;   // fLock held

    mutable std::mutex fLock;                  // guards everything below
    Selection fSelections[2];
    bool fSilent = false;
    bool fHolding = false;
    std::vector<std::shared_ptr<SelectionRead>> fHeld;
};

} // namespace kit::display::headless
