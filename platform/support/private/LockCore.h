// The one lock behind BLocker and the looper lock: recursive and owned by a thread. Whoever
// waits on it holds a share of it, so a waiter woken because the owning object is going away
// (Kill) returns B_BAD_VALUE instead of touching freed memory.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include <OS.h>

namespace kit::support {

class LockCore {
public:
    static std::shared_ptr<LockCore> Create() { return std::make_shared<LockCore>(); }

    status_t Acquire(bigtime_t timeout);     // B_OK, B_TIMED_OUT, or B_BAD_VALUE once killed
    void Release();                          // holder only
    bool HeldByCaller() const;
    thread_id Owner() const;                 // -1 when free
    int32 Count() const;                     // the holder's unbalanced acquisitions
    int32 Requests() const;                  // the holder and every waiter
    int32 ReleaseAllForCaller();             // returns how many holds were dropped
    void ReleaseOnceFor(thread_id thread);   // drops one hold of that thread, if it holds the lock
    void Kill();                             // waiters give up; new takers fail

private:
    mutable std::mutex fMutex;
    std::condition_variable fFree;
    thread_id fOwner = -1;
    int32 fCount = 0;
    int32 fWaiting = 0;
    bool fDead = false;
};

} // namespace kit::support
