// Test helpers for threads: a counter that a test can wait on with a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Waiter {
public:
    void Bump()
    {
        std::lock_guard<std::mutex> guard(fMutex);
        fCount++;
        fChanged.notify_all();
    }
    int Count()
    {
        std::lock_guard<std::mutex> guard(fMutex);
        return fCount;
    }
    // True when the count reached `count` before the deadline.
    bool WaitFor(int count, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(fMutex);
        return fChanged.wait_for(guard, deadline, [&] { return fCount >= count; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    int fCount = 0;
};
