// Timers of the display thread's loop: the deadlines of messages with replies, the drag's
// waits for a target (its status, its finish, the position sent again over a resting pointer)
// and later work, the X11 selections' transfer and read deadlines, and the input method's
// time to open. The loop asks for the time to the next deadline, waits at most that long, and
// runs what is due (support/private/TimerHeap.h, the heap every loop of the kit uses).
#pragma once

#include <functional>
#include <vector>

#include "display/Protocol.h"
#include "support/private/TimerHeap.h"

namespace kit::display {

using support::kNoTimer;
using support::TimerId;

// Runs on the display thread with no display lock held; must not block. Events it appends are
// delivered as the screen's own.
using TimerQueue = support::TimerHeap<std::vector<Event>&>;
using TimerCallback = TimerQueue::Callback;

// What a backend may do with the loop's timers, and nothing more; the display server hands
// one to its backend (Backend::SetTimerHost).
class TimerHost {
public:
    // Any thread. Once, at a system_time().
    virtual TimerId AddTimerAt(bigtime_t deadline, TimerCallback callback) = 0;
    // Any thread. True when the timer was still due; after it returns the callback never runs.
    virtual bool CancelTimer(TimerId timer) = 0;

protected:
    ~TimerHost() = default;
};

// A protocol's deadlines as one timer of the host, at the nearest: Arm after any deadline is
// set, and the callback (which ends what is overdue) arms it again for the next. A deadline
// that moves later is left to the timer set for it: it finds nothing overdue then. Display
// thread only; without a host nothing is timed.
class DeadlineTimer {
public:
    explicit DeadlineTimer(TimerHost* host) : fHost(host) {}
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
    TimerHost* fHost;
    TimerId fTimer = kNoTimer;
    bigtime_t fArmedFor = 0;
};

} // namespace kit::display
