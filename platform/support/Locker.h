// BLocker: a recursive lock owned by a thread. Every Lock() needs its own Unlock().
#pragma once

#include <condition_variable>
#include <mutex>

#include <OS.h>

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    ~BLocker();

    bool Lock();                                      // false only when the lock is being destroyed
    status_t LockWithTimeout(bigtime_t timeout);      // B_OK, B_TIMED_OUT or B_BAD_VALUE
    void Unlock();                                    // only by the holding thread
    bool IsLocked() const;                            // true only for the holding thread
    thread_id LockingThread() const;
    int32 CountLocks() const;
    const char* Name() const { return fName; }

private:
    mutable std::mutex fMutex;
    std::condition_variable fReleased;
    thread_id fOwner = -1;
    int32 fCount = 0;
    bool fDying = false;
    const char* fName;
};
