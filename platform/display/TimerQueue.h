// Timers of the display thread's loop: drag timeouts, key repeat, caret blinking, auto-scrolling.
// The loop asks for the time to the next deadline, waits at most that long, and runs what is due.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/Protocol.h"

namespace kit::display {

using TimerId = uint64;
inline constexpr TimerId kNoTimer = 0;

// Runs on the display thread with no display lock held; must not block. Events it appends are
// delivered as the screen's own.
using TimerCallback = std::function<void(std::vector<Event>& out)>;

class TimerQueue {
public:
    // wake: called (on the adding thread) after a timer is added, so a waiting loop looks again.
    explicit TimerQueue(std::function<void()> wake);

    // Any thread. First at deadline (system_time() clock), then every interval if it is > 0.
    TimerId Add(bigtime_t deadline, bigtime_t interval, TimerCallback callback);
    // Any thread. True when the timer was still due to run. Once it returns the callback never
    // starts again; called from any thread but the one running the timers, it also waits for a
    // run in progress to end, so what the callback uses may go right after.
    bool Cancel(TimerId id);
    void Clear();                                    // any thread but the runner; drops every timer

    // The loop's side: runs each timer due at now once, in deadline order (ties in the order
    // added). Returns how many ran.
    int32 RunDue(bigtime_t now, std::vector<Event>& out);
    // Microseconds from now to the next deadline (0 if one is due), or -1 when no timer is set.
    bigtime_t WaitTime(bigtime_t now) const;
    bool Running() const;                            // a callback is running now

private:
    using Key = std::pair<bigtime_t, TimerId>;       // deadline, then the order added
    struct Timer {
        bigtime_t deadline;
        bigtime_t interval;
        std::shared_ptr<TimerCallback> callback;     // shared: a cancel may come while it runs
    };

    std::function<void()> fWake;
    mutable std::mutex fLock;                        // guards everything below
    std::condition_variable fRunEnded;
    std::map<Key, TimerId> fOrder;
    std::unordered_map<TimerId, Timer> fTimers;
    TimerId fNextId = 1;
    TimerId fRunning = kNoTimer;
    std::thread::id fRunner;
};

} // namespace kit::display
