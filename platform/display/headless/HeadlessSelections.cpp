/*
 * Plays both ends of copy and paste in memory. Each selection slot records who owns it and what it
 * holds; the program's calls and the peer's calls change or read the slots under one lock, and a
 * program read ends when its SelectionRead is finished with a result. While the peer holds reads,
 * a read of a peer-owned slot is parked, then finished by the release or by a cancel. Finish is
 * called only after the lock is dropped, so code it runs may call back in here.
 */
#include "display/headless/HeadlessSelections.h"

#include <algorithm>

#include "support/private/UTF8.h"

namespace kit::display::headless {

void HeadlessSelections::Own(const OwnSelectionRequest& request)
{
    std::lock_guard<std::mutex> lock(fLock);
    Selection& selection = fSelections[static_cast<int>(request.selection)];
    selection.owner = Owner::Program;
    // Text and data are both overwritten, so nothing the previous owner offered survives the
    // change.
    selection.hasText = request.hasText;
    selection.text = request.text;
    selection.data = request.data;
}

SelectionResult HeadlessSelections::Answer(const SelectionRead& read) const
{
    using Outcome = SelectionResult::Outcome;
    const Selection& selection = fSelections[static_cast<int>(read.Selection())];
    switch (selection.owner) {
        case Owner::Nobody: return SelectionResult{Outcome::NoText, {}};
        case Owner::Program: return SelectionResult{Outcome::Ours, {}};
        case Owner::Peer: break;
    }
    // Silence counts only for a peer-owned selection, as the other owners have returned above. The
    // timeout is reported at once, without any waiting.
    if (fSilent)
        return SelectionResult{Outcome::TimedOut, {}};
    if (!selection.hasText)
        return SelectionResult{Outcome::NoText, {}};
    if (selection.text.size() <= read.MaxBytes())
        return SelectionResult{Outcome::Text, selection.text};
    // With a limit of 10 bytes and 12 bytes of text, a read that does not cut gets TooLarge and no
    // text; one that cuts gets the text shortened by utf8::Cut, with the last field set to true.
    if (!read.CutsAtLimit())
        return SelectionResult{Outcome::TooLarge, {}};
    return SelectionResult{Outcome::Text, utf8::Cut(selection.text, read.MaxBytes()), true};
}

void HeadlessSelections::Read(const ReadSelectionRequest& request)
{
    SelectionResult result;
    {
        std::lock_guard<std::mutex> lock(fLock);
        const Selection& selection = fSelections[static_cast<int>(request.read->Selection())];
        // Only reads of the peer's text are parked; an unowned or program-owned selection is
        // answered at once even while holding.
        if (fHolding && selection.owner == Owner::Peer) {
            fHeld.push_back(request.read);
            return;
        }
        result = Answer(*request.read);
    }
    request.read->Finish(std::move(result));
}

void HeadlessSelections::Cancel(const CancelSelectionReadRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        // A read that is not parked was finished elsewhere, so cancelling it does nothing. Removal
        // from fHeld happens under the lock, so a cancel and a release cannot both finish the same
        // read.
        auto it = std::find(fHeld.begin(), fHeld.end(), request.read);
        if (it == fHeld.end())
            return;
        fHeld.erase(it);
    }
    request.read->Finish(SelectionResult{});
}

void HeadlessSelections::PeerHoldReads(bool hold)
{
    std::vector<std::pair<std::shared_ptr<SelectionRead>, SelectionResult>> answered;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fHolding = hold;
        if (hold)
            return;
        // The answers are worked out from the slots as they are now: a PeerCopy made during the
        // wait is seen, and a selection the program has taken since gives Ours.
        for (std::shared_ptr<SelectionRead>& read : fHeld)
            answered.emplace_back(read, Answer(*read));
        fHeld.clear();
    }
    for (auto& [read, result] : answered)
        read->Finish(std::move(result));
}

size_t HeadlessSelections::PeerHeldReads() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fHeld.size();
}

void HeadlessSelections::PeerCopy(SelectionKind which, const std::string& text)
{
    std::lock_guard<std::mutex> lock(fLock);
    fSelections[static_cast<int>(which)] = Selection{Owner::Peer, true, text, {}};
}

void HeadlessSelections::PeerClear(SelectionKind which)
{
    std::lock_guard<std::mutex> lock(fLock);
    fSelections[static_cast<int>(which)] = Selection{};
}

bool HeadlessSelections::PeerPaste(SelectionKind which, std::string* text) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const Selection& selection = fSelections[static_cast<int>(which)];
    if (selection.owner != Owner::Program || !selection.hasText)
        return false;
    *text = selection.text;
    return true;
}

std::vector<std::string> HeadlessSelections::PeerTypes(SelectionKind which) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const Selection& selection = fSelections[static_cast<int>(which)];
    std::vector<std::string> types;
    if (selection.owner == Owner::Program) {
        for (const SelectionData& data : selection.data)
            types.push_back(data.type);
    }
    return types;
}

bool HeadlessSelections::PeerPasteData(SelectionKind which, const std::string& type, std::string* bytes) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const Selection& selection = fSelections[static_cast<int>(which)];
    if (selection.owner != Owner::Program)
        return false;
    for (const SelectionData& data : selection.data) {
        if (data.type == type) {
            *bytes = *data.bytes;
            return true;
        }
    }
    return false;
}

void HeadlessSelections::PeerStopAnswering(bool silent)
{
    std::lock_guard<std::mutex> lock(fLock);
    fSilent = silent;
}

} // namespace kit::display::headless
