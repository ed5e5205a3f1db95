// The deadline heap every loop of the kit waits on: the display loop's timers and each looper's
// (message runners, scroll-arrow repeat, the caret's blink). The loop asks for the time to the
// next deadline, waits at most that long, and runs what is due on its own thread; no timer
// has a thread of its own. Args are what the loop hands each callback (the display loop's
// events, say).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <SupportDefs.h>

namespace kit::support {

using TimerId = uint64;
inline constexpr TimerId kNoTimer = 0;

template <typename... Args> class TimerHeap {
public:
    // Runs on the loop's thread with none of the heap's locks held; must not block.
    using Callback = std::function<void(Args...)>;

    // wake: called (on the adding thread, with no lock of the heap held) after a timer is
    // added, so a waiting loop looks again.
    explicit TimerHeap(std::function<void()> wake) : fWake(std::move(wake)) {}

    // Any thread. First at deadline (system_time() clock), then every interval if it is > 0.
    TimerId Add(bigtime_t deadline, bigtime_t interval, Callback callback)
    {
        if (!callback)
            return kNoTimer;
        TimerId id;
        {
            std::lock_guard<std::mutex> lock(fLock);
            id = fNextId++;
            fTimers.emplace(id, Timer{deadline, std::max<bigtime_t>(interval, 0),
                std::make_shared<Callback>(std::move(callback))});
            fOrder.emplace(Key{deadline, id}, id);
        }
        if (fWake)
            fWake();
        return id;
    }

    // Any thread. True when the timer was still due to run. Once it returns the callback never
    // starts again; called from any thread but the one running the timers, it also waits for a
    // run in progress to end, so what the callback uses may go right after.
    bool Cancel(TimerId id)
    {
        std::shared_ptr<Callback> dropped;   // destroyed outside the lock: it may own anything
        std::unique_lock<std::mutex> lock(fLock);
        auto it = fTimers.find(id);
        bool pending = it != fTimers.end();
        if (pending) {
            fOrder.erase(Key{it->second.deadline, id});
            dropped = std::move(it->second.callback);
            fTimers.erase(it);
        }
        if (std::this_thread::get_id() != fRunner)
            fRunEnded.wait(lock, [&] { return fRunning != id; });
        lock.unlock();
        return pending;
    }

    // Any thread but the runner: drops every timer.
    void Clear()
    {
        std::unordered_map<TimerId, Timer> dropped;
        std::unique_lock<std::mutex> lock(fLock);
        dropped.swap(fTimers);
        fOrder.clear();
        fRunEnded.wait(lock, [&] { return fRunning == kNoTimer; });
    }

    // The loop's side: runs each timer due at now once, in deadline order (ties in the order
    // added). Returns how many ran.
    int32 RunDue(bigtime_t now, Args... args)
    {
        int32 ran = 0;
        for (;;) {
            std::shared_ptr<Callback> callback = TakeDue(now);
            if (callback == nullptr)
                return ran;
            (*callback)(args...);
            callback.reset();
            ran++;
            std::lock_guard<std::mutex> lock(fLock);
            fRunning = kNoTimer;
            fRunEnded.notify_all();
        }
    }

    // Microseconds from now to the next deadline (0 if one is due), or -1 when no timer is set.
    bigtime_t WaitTime(bigtime_t now) const
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fOrder.empty())
            return -1;
        return std::max<bigtime_t>(fOrder.begin()->first.first - now, 0);
    }

    bool Running() const   // a callback is running now
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fRunning != kNoTimer;
    }

private:
    using Key = std::pair<bigtime_t, TimerId>;   // deadline, then the order added
    struct Timer {
        bigtime_t deadline;
        bigtime_t interval;
        std::shared_ptr<Callback> callback;      // shared: a cancel may come while it runs
    };

    // The first timer due at now, marked running (and rescheduled when it repeats), or null.
    std::shared_ptr<Callback> TakeDue(bigtime_t now)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fRunner = std::this_thread::get_id();
        auto first = fOrder.begin();
        if (first == fOrder.end() || first->first.first > now)
            return nullptr;
        TimerId id = first->second;
        fOrder.erase(first);
        Timer& timer = fTimers.at(id);
        std::shared_ptr<Callback> callback = timer.callback;
        if (timer.interval > 0) {
            // Rescheduled before it runs, so the callback may cancel itself. A timer that
            // fell behind skips the runs it missed instead of catching up in a burst.
            timer.deadline += timer.interval;
            if (timer.deadline <= now)
                timer.deadline = now + timer.interval;
            fOrder.emplace(Key{timer.deadline, id}, id);
        } else {
            fTimers.erase(id);
        }
        fRunning = id;
        return callback;
    }

    std::function<void()> fWake;
    mutable std::mutex fLock;                    // guards everything below
    std::condition_variable fRunEnded;
    std::map<Key, TimerId> fOrder;
    std::unordered_map<TimerId, Timer> fTimers;
    TimerId fNextId = 1;
    TimerId fRunning = kNoTimer;
    std::thread::id fRunner;
};

} // namespace kit::support
