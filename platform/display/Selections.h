// Selections shared with other programs: the clipboard and the primary selection. The window
// side owns one with some text and typed data (OwnSelectionRequest) or reads another program's
// text (ReadSelectionRequest); a backend answers through a SelectionRead, exactly once.
#pragma once

#include <condition_variable>
#include <functional>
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
        TooLarge,      // more than the read's limit, and the read refuses what is too large
        Unavailable,   // no screen, the server stopped before answering, or the read was cancelled
    };
    Outcome outcome = Outcome::Unavailable;
    std::string text;
    bool cut = false;   // Text: the owner had more than the limit; text is its first part
};

// Bounds on a read of another program's selection: each step (the first answer, every chunk
// of a large transfer) must come within the step timeout, the whole read within the total one;
// more bytes than the limit are refused, or cut off at it.
inline constexpr bigtime_t kSelectionStepTimeout = 2000000;
inline constexpr bigtime_t kSelectionTotalTimeout = 30000000;
inline constexpr size_t kMaxSelectionBytes = 64 * 1024 * 1024;

struct SelectionLimits {
    bigtime_t stepTimeout = kSelectionStepTimeout;
    bigtime_t totalTimeout = kSelectionTotalTimeout;
    size_t maxBytes = kMaxSelectionBytes;
    // Past maxBytes: the first maxBytes (on a UTF-8 boundary) come back as cut text, and the
    // rest is never read; otherwise the read is TooLarge.
    bool cutAtLimit = false;
};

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

// The backend's end. Finish() hands the result on once: it wakes the waiter, or calls done (on
// the finishing thread, usually the display thread: done must not wait). A read dropped
// unfinished (a server stopping, a request never handled) finishes as Unavailable, so no reader
// waits in vain.
class SelectionRead {
public:
    using Done = std::function<void(SelectionResult)>;
    SelectionRead(SelectionKind selection, std::shared_ptr<SelectionWaiter> waiter,
        bigtime_t stepTimeout = kSelectionStepTimeout, size_t maxBytes = kMaxSelectionBytes);
    SelectionRead(SelectionKind selection, SelectionLimits limits, Done done);
    ~SelectionRead();
    SelectionRead(const SelectionRead&) = delete;
    SelectionRead& operator=(const SelectionRead&) = delete;

    SelectionKind Selection() const { return fSelection; }
    bigtime_t StepTimeout() const { return fLimits.stepTimeout; }
    bigtime_t TotalTimeout() const { return fLimits.totalTimeout; }
    size_t MaxBytes() const { return fLimits.maxBytes; }
    bool CutsAtLimit() const { return fLimits.cutAtLimit; }
    void Finish(SelectionResult result);      // later calls do nothing; any thread

private:
    SelectionKind fSelection;
    SelectionLimits fLimits;
    std::mutex fLock;                         // guards the two below
    std::shared_ptr<SelectionWaiter> fWaiter;
    Done fDone;
};

// Latin-1 (the STRING type) from UTF-8 and back; characters past U+00FF become '?'.
std::string Latin1FromUtf8(const std::string& utf8);
std::string Utf8FromLatin1(const std::string& latin1);

} // namespace kit::display
