/*
 * Plays both sides of the clipboard in memory: the program takes or reads a selection, and the
 * peer calls act as another program doing the same. Each selection has one entry that records its
 * owner, and a new owner replaces the old contents, so program and peer never hold the same
 * selection at once. Every method takes fLock, which lets the two sides run on different threads.
 * A read is answered through its request's Finish, not by a return value.
 */
#include "display/headless/HeadlessSelections.h"

namespace kit::display::headless {

void HeadlessSelections::Own(const OwnSelectionRequest& request)
{
    std::lock_guard<std::mutex> lock(fLock);
    Selection& selection = fSelections[static_cast<int>(request.selection)];
    selection.owner = Owner::Program;
    selection.hasText = request.hasText;
    selection.text = request.text;
    selection.data = request.data;
}

void HeadlessSelections::Read(const ReadSelectionRequest& request)
{
    using Outcome = SelectionResult::Outcome;
    SelectionResult result;
    {
        std::lock_guard<std::mutex> lock(fLock);
        const Selection& selection = fSelections[static_cast<int>(request.read->Selection())];
        switch (selection.owner) {
            case Owner::Nobody: result.outcome = Outcome::NoText; break;
            case Owner::Program: result.outcome = Outcome::Ours; break;
            case Owner::Peer:
                // Silence wins over the other checks and is reported at once, without any real
                // waiting. The size limit is inclusive: with MaxBytes of 4, "abcd" is delivered
                // and "abcde" is TooLarge.
                if (fSilent)
                    result.outcome = Outcome::TimedOut;
                else if (!selection.hasText)
                    result.outcome = Outcome::NoText;
                else if (selection.text.size() > request.read->MaxBytes())
                    result.outcome = Outcome::TooLarge;
                else
                    result = SelectionResult{Outcome::Text, selection.text};
                break;
        }
    }
    // Called after the lock is released: fLock is not recursive, so a Finish that came back into
    // this object would otherwise deadlock.
    request.read->Finish(std::move(result));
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
    // The first entry of the type wins, and its bytes pointer must not be null. When nothing
    // matches, *bytes keeps its old value.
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
