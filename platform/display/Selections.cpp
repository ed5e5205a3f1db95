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
    : fSelection(selection),
      fLimits{stepTimeout, kSelectionTotalTimeout, maxBytes, false},
      fWaiter(std::move(waiter))
{
}

SelectionRead::SelectionRead(SelectionKind selection, SelectionLimits limits, Done done)
    : fSelection(selection), fLimits(limits), fDone(std::move(done))
{
}

SelectionRead::~SelectionRead()
{
    Finish(SelectionResult{});
}

void SelectionRead::Finish(SelectionResult result)
{
    std::shared_ptr<SelectionWaiter> waiter;
    Done done;
    {
        std::lock_guard<std::mutex> lock(fLock);
        waiter = std::move(fWaiter);
        done = std::move(fDone);
        fWaiter.reset();
        fDone = nullptr;
    }
    if (done) {
        done(std::move(result));
        return;
    }
    if (!waiter)
        return;
    {
        std::lock_guard<std::mutex> lock(waiter->fLock);
        waiter->fResult = std::move(result);
        waiter->fFinished = true;
    }
    waiter->fDone.notify_all();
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
