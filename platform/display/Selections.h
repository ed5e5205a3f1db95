// Selections shared with other programs: the clipboard and the primary selection. The window
// side owns one with some text and typed data (OwnSelectionRequest) or reads another program's
// text (ReadSelectionRequest); a backend answers through a SelectionRead, exactly once.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit::display {

enum class SelectionKind : uint8 { Clipboard, Primary };

// Data an owned selection offers under a MIME type ("image/png"), besides its text. Shared, so
// every requestor is served from the same bytes.
struct SelectionData {
    std::string type;
    std::shared_ptr<const std::string> bytes;
};

struct SelectionResult {
    enum class Outcome : uint8 {
        Text,          // the owner's text, UTF-8
        Ours,          // this program owns the selection
        NoText,        // no owner, or the owner has no text
        TimedOut,      // the owner stopped answering
        TooLarge,      // more than kMaxSelectionBytes
        Unavailable,   // no screen, or the server stopped before answering
    };
    Outcome outcome = Outcome::Unavailable;
    std::string text;
};

// Bounds on a read of another program's selection: each step (the first answer, every chunk
// of a large transfer) must come within the step timeout; more bytes than this are refused.
inline constexpr bigtime_t kSelectionStepTimeout = 2000000;
inline constexpr size_t kMaxSelectionBytes = 64 * 1024 * 1024;

// The reading side's end: wait for the result. Any thread.
class SelectionWaiter {
public:
    bool Wait(bigtime_t timeout);             // false when no result came in time
    SelectionResult Take();

private:
    friend class SelectionRead;
    std::mutex fLock;
    std::condition_variable fDone;
    bool fFinished = false;
    SelectionResult fResult;
};

// The backend's end. Finish() wakes the waiter once; a read dropped unfinished (a server
// stopping, a request never handled) finishes as Unavailable, so no reader waits in vain.
class SelectionRead {
public:
    SelectionRead(SelectionKind selection, std::shared_ptr<SelectionWaiter> waiter,
        bigtime_t stepTimeout = kSelectionStepTimeout, size_t maxBytes = kMaxSelectionBytes);
    ~SelectionRead();
    SelectionRead(const SelectionRead&) = delete;
    SelectionRead& operator=(const SelectionRead&) = delete;

    SelectionKind Selection() const { return fSelection; }
    bigtime_t StepTimeout() const { return fStepTimeout; }
    size_t MaxBytes() const { return fMaxBytes; }
    void Finish(SelectionResult result);      // later calls do nothing

private:
    SelectionKind fSelection;
    bigtime_t fStepTimeout;
    size_t fMaxBytes;
    std::shared_ptr<SelectionWaiter> fWaiter;
};

// Latin-1 (the STRING type) from UTF-8 and back; characters past U+00FF become '?'.
std::string Latin1FromUtf8(const std::string& utf8);
std::string Utf8FromLatin1(const std::string& latin1);

} // namespace kit::display
