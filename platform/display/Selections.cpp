/*
 * Carries the answer to one selection read from the thread that finishes it to the thread that
 * waits, and converts text between UTF-8 and Latin-1. The finishing side stores the result and
 * sets the flag under the waiter's lock, then notifies. The reader calls Wait first and Take after
 * it.
 */
#include "display/Selections.h"

#include <chrono>

#include "support/private/UTF8.h"

namespace kit::display {

bool SelectionWaiter::Wait(bigtime_t timeout)
{
    std::unique_lock<std::mutex> lock(fLock);
    return fDone.wait_for(lock, std::chrono::microseconds(timeout), [this] { return fFinished; });
}

SelectionResult SelectionWaiter::Take()
{
    std::lock_guard<std::mutex> lock(fLock);
    return std::move(fResult);
}

SelectionRead::SelectionRead(SelectionKind selection, std::shared_ptr<SelectionWaiter> waiter, bigtime_t stepTimeout,
    size_t maxBytes)
    : fSelection(selection), fStepTimeout(stepTimeout), fMaxBytes(maxBytes), fWaiter(std::move(waiter))
{
}

SelectionRead::~SelectionRead()
{
    Finish(SelectionResult{});
}

void SelectionRead::Finish(SelectionResult result)
{
    // The reset below makes a second call, the destructor's included, return here.
    if (!fWaiter)
        return;
    {
        std::lock_guard<std::mutex> lock(fWaiter->fLock);
        fWaiter->fResult = std::move(result);
        fWaiter->fFinished = true;
    }
    fWaiter->fDone.notify_all();
    fWaiter.reset();
}

std::string Latin1FromUtf8(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        uint32 c;
        at += utf8::Decode(utf8.data() + at, utf8.size() - at, &c);
        // One byte per character: U+00E9 becomes 0xE9, U+20AC becomes '?'.
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string Utf8FromLatin1(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1)
        utf8::Append(out, c);
    return out;
}

} // namespace kit::display
