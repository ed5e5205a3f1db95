// What a backend (and the drag's later answers) may ask of the display loop, and nothing more:
// its timers, messages to the program's handlers with replies, work run on the loop, and the
// time of the last input. The display server hands one to its backend before Open
// (Backend::SetHost); a backend never sees the server itself.
#pragma once

#include <functional>
#include <vector>

#include <OS.h>

#include "display/Protocol.h"
#include "display/Replies.h"
#include "display/TimerQueue.h"

namespace kit::display {

// Runs on the display thread with no display lock held; must not block. Events it appends are
// delivered as the screen's own.
using LoopTask = std::function<void(std::vector<Event>& out)>;

class BackendHost {
public:
    // Any thread. At a system_time() and, with an interval, every interval from then on.
    virtual TimerId AddTimerAt(bigtime_t deadline, TimerCallback callback, bigtime_t interval = 0) = 0;
    // The same after delay (microseconds from now) and, with repeat, every delay.
    TimerId AddTimer(bigtime_t delay, TimerCallback callback, bool repeat = false)
    {
        delay = delay > 0 ? delay : 0;
        return AddTimerAt(system_time() + delay, std::move(callback), repeat ? (delay > 0 ? delay : 1) : 0);
    }
    // Any thread. True when the timer was still due; after it returns the callback never runs.
    virtual bool CancelTimer(TimerId timer) = 0;
    // Any thread; never waits for the handler (Replies.h). kNoReply, with nothing sent, from a
    // loop that has stopped.
    virtual ReplyId SendToHandler(const BMessenger& target, const BMessage& message, bigtime_t timeout,
        ReplyCallback done) = 0;
    // Any thread: task runs on the display thread after every request sent before it, as one of
    // them would (nothing runs once the loop stops).
    virtual void RunOnLoop(LoopTask task) = 0;
    // Any thread. The screen's time of the last input event delivered (0 before the first).
    virtual ServerTime LastUserTime() const = 0;

protected:
    ~BackendHost() = default;
};

// A protocol's deadlines as one timer of the host, at the nearest: Arm after any deadline is
// set, and the callback (which ends what is overdue) arms it again for the next. A deadline
// that moves later is left to the timer set for it: it finds nothing overdue then. Display
// thread only; without a host nothing is timed.
class DeadlineTimer {
public:
    explicit DeadlineTimer(BackendHost* host) : fHost(host) {}
    ~DeadlineTimer() { Disarm(); }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // deadline: a system_time(), or negative when nothing waits.
    void Arm(bigtime_t deadline, std::function<void()> expire)
    {
        if (deadline < 0 || fHost == nullptr || (fTimer != kNoTimer && fArmedFor <= deadline))
            return;
        Disarm();
        fArmedFor = deadline;
        fTimer = fHost->AddTimerAt(deadline, [this, expire = std::move(expire)](std::vector<Event>&) {
            fTimer = kNoTimer;
            expire();
        });
    }
    void Disarm()
    {
        if (fTimer != kNoTimer)
            fHost->CancelTimer(fTimer);
        fTimer = kNoTimer;
    }

private:
    BackendHost* fHost;
    TimerId fTimer = kNoTimer;
    bigtime_t fArmedFor = 0;
};

} // namespace kit::display
