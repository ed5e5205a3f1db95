// The display loop's timers.
#include "display/TimerQueue.h"

#include <algorithm>

namespace kit::display {

TimerQueue::TimerQueue(std::function<void()> wake) : fWake(std::move(wake)) {}

TimerId TimerQueue::Add(bigtime_t deadline, bigtime_t interval, TimerCallback callback)
{
    if (!callback)
        return kNoTimer;
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Rising ids put ties in the order added: two timers due at 500 sort as (500, 1), (500,
        // 2).
        id = fNextId++;
        fTimers.emplace(id, Timer{deadline, std::max<bigtime_t>(interval, 0),
            std::make_shared<TimerCallback>(std::move(callback))});
        fOrder.emplace(Key{deadline, id}, id);
    }
    // Called with the lock released, so the wake may use the queue itself.
    if (fWake)
        fWake();
    return id;
}

bool TimerQueue::Cancel(TimerId id)
{
    std::shared_ptr<TimerCallback> dropped;   // destroyed outside the lock: it may own anything
    std::unique_lock<std::mutex> lock(fLock);
    auto it = fTimers.find(id);
    bool pending = it != fTimers.end();
    if (pending) {
        fOrder.erase(Key{it->second.deadline, id});
        dropped = std::move(it->second.callback);
        fTimers.erase(it);
    }
    // A callback that cancels its own timer must not wait here: it would wait for its own end.
    if (std::this_thread::get_id() != fRunner)
        fRunEnded.wait(lock, [&] { return fRunning != id; });
    lock.unlock();
    return pending;
}

void TimerQueue::Clear()
{
    // Declared before the lock, so it is destroyed after the lock is released and the callbacks'
    // destructors may use the queue.
    std::unordered_map<TimerId, Timer> dropped;
    std::unique_lock<std::mutex> lock(fLock);
    dropped.swap(fTimers);
    fOrder.clear();
    fRunEnded.wait(lock, [&] { return fRunning == kNoTimer; });
}

int32 TimerQueue::RunDue(bigtime_t now, std::vector<Event>& out)
{
    int32 ran = 0;
    for (;;) {
        std::shared_ptr<TimerCallback> callback;
        TimerId id;
        {
            std::lock_guard<std::mutex> lock(fLock);
            fRunner = std::this_thread::get_id();
            auto first = fOrder.begin();
            if (first == fOrder.end() || first->first.first > now)
                return ran;
            id = first->second;
            fOrder.erase(first);
            Timer& timer = fTimers.at(id);
            callback = timer.callback;
            if (timer.interval > 0) {
                // Rescheduled before it runs, so the callback may cancel itself. A timer that
                // fell behind skips the runs it missed instead of catching up in a burst.
                timer.deadline += timer.interval;
                // With deadline 100, interval 50 and now 270, the next run is at 320. The new
                // deadline is later than now, so one RunDue call cannot run a timer twice.
                if (timer.deadline <= now)
                    timer.deadline = now + timer.interval;
                fOrder.emplace(Key{timer.deadline, id}, id);
            } else {
                fTimers.erase(id);
            }
            fRunning = id;
        }
        (*callback)(out);
        // Released before fRunning is cleared: a one-shot callback's last reference goes here,
        // outside the lock and before a Cancel waiting for this run returns.
        callback.reset();
        ran++;
        std::lock_guard<std::mutex> lock(fLock);
        fRunning = kNoTimer;
        fRunEnded.notify_all();
    }
}

bigtime_t TimerQueue::WaitTime(bigtime_t now) const
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fOrder.empty())
        return -1;
    return std::max<bigtime_t>(fOrder.begin()->first.first - now, 0);
}

bool TimerQueue::Running() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fRunning != kNoTimer;
}

} // namespace kit::display
