// BLocker: a recursive lock owned by a thread. Every Lock() needs its own Unlock().
#pragma once

#include <memory>

#include <OS.h>

namespace kit::support {
class LockCore;
}

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    ~BLocker();   // threads still waiting wake and fail

    bool Lock();                                      // false only when the lock is being destroyed
    status_t LockWithTimeout(bigtime_t timeout);      // B_OK, B_TIMED_OUT or B_BAD_VALUE
    void Unlock();                                    // only by the holding thread
    bool IsLocked() const;                            // true only for the holding thread
    thread_id LockingThread() const;
    int32 CountLocks() const;
    int32 CountLockRequests() const;                  // the holder and every waiter
    const char* Name() const { return fName; }

private:
    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    std::shared_ptr<kit::support::LockCore> fCore;
    const char* fName;
};
