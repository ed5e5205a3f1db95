// An EventSink that keeps what it receives, for tests on either backend.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "display/Protocol.h"

namespace kit::display::testing {

// Collects events that arrive through DisplayEvent and lets a test look at them or wait for them.
// The mutex guards the list, and the getters return copies, so a test can walk the result while
// new events still come in. DisplayEvent wakes waiters after each append, which makes WaitFor look
// again.
class RecordingSink : public EventSink {
public:
    void DisplayEvent(const Event& event) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.push_back(event);
        fChanged.notify_all();
    }

    template <class T> std::vector<T> All() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        std::vector<T> result;
        for (const Event& e : fEvents) {
            if (const T* t = std::get_if<T>(&e))
                result.push_back(*t);
        }
        return result;
    }

    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fEvents;
    }

    // Waits, with a deadline, for an event of type T that matches.
    template <class T> bool WaitFor(std::function<bool(const T&)> match = nullptr, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(fLock);
        // The whole list is searched each time, so an event that came before the call counts too;
        // call Clear first to wait for a fresh one. match runs with fLock held and must not call
        // back into the sink.
        return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Event& e : fEvents) {
                if (const T* t = std::get_if<T>(&e); t != nullptr && (!match || match(*t)))
                    return true;
            }
            return false;
        });
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.clear();
    }

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Event> fEvents;
};

} // namespace kit::display::testing
