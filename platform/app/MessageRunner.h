// BMessageRunner: sends a copy of a message to a target at a fixed interval, count times (or
// until deleted when count is negative). The sends are a timer of the target's looper, which
// posts each copy at its deadline; no thread is started for it.
#pragma once

#include <memory>

#include <Messenger.h>
#include <OS.h>

namespace kit::app {
class RunnerTimer;
}

class BMessageRunner {
public:
    // Replies to the sent messages go to be_app.
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count = -1);
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
        BMessenger replyTo);
    ~BMessageRunner();   // nothing more is sent once it returns
    BMessageRunner(const BMessageRunner&) = delete;
    BMessageRunner& operator=(const BMessageRunner&) = delete;

    // B_BAD_VALUE for no message, a non-positive interval, count 0 or a target in no looper.
    status_t InitCheck() const;
    status_t SetInterval(bigtime_t interval);   // restarts the wait from now
    status_t SetCount(int32 count);
    status_t GetInfo(bigtime_t* interval, int32* count) const;   // count: the sends still to come

private:
    std::unique_ptr<kit::app::RunnerTimer> fTimer;
};
