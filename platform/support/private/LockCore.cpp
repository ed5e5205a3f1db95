/*
 * Implements a recursive lock with a mutex that is held only while the owner, count and dead flag
 * are read or changed. Threads that want the lock sleep on fFree until the count drops to zero or
 * Kill() sets fDead.
 */
#include "support/private/LockCore.h"

#include <chrono>

namespace kit::support {

status_t LockCore::Acquire(bigtime_t timeout)
{
    thread_id self = find_thread(nullptr);
    std::unique_lock<std::mutex> guard(fMutex);
    // Tested before ownership, so after Kill() even the holder cannot nest another acquisition,
    // though it can still release.
    if (fDead)
        return B_BAD_VALUE;
    if (fOwner == self) {
        fCount++;
        return B_OK;
    }
    auto free = [this] { return fCount == 0 || fDead; };
    // The wait gives up fMutex while asleep, which lets Requests() see this waiter.
    fWaiting++;
    bool got = true;
    if (timeout == B_INFINITE_TIMEOUT)
        fFree.wait(guard, free);
    else
        got = fFree.wait_for(guard, std::chrono::microseconds(timeout > 0 ? timeout : 0), free);
    fWaiting--;
    if (!got)
        return B_TIMED_OUT;
    // Kill() also ends the wait, so waking does not prove that the lock is free.
    if (fDead)
        return B_BAD_VALUE;
    fOwner = self;
    fCount = 1;
    return B_OK;
}

void LockCore::Release()
{
    ReleaseOnceFor(find_thread(nullptr));
}

bool LockCore::HeldByCaller() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount > 0 && fOwner == find_thread(nullptr);
}

thread_id LockCore::Owner() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fOwner;
}

int32 LockCore::Count() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount;
}

int32 LockCore::Requests() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return (fCount > 0 ? 1 : 0) + fWaiting;
}

int32 LockCore::ReleaseAllForCaller()
{
    std::lock_guard<std::mutex> guard(fMutex);
    // A free lock has owner -1, which matches no calling thread, so the result is 0.
    if (fOwner != find_thread(nullptr))
        return 0;
    int32 count = fCount;
    fCount = 0;
    fOwner = -1;
    fFree.notify_all();
    return count;
}

void LockCore::ReleaseOnceFor(thread_id thread)
{
    std::lock_guard<std::mutex> guard(fMutex);
    if (fOwner != thread || fCount == 0)
        return;
    if (--fCount == 0) {
        fOwner = -1;
        fFree.notify_all();
    }
}

void LockCore::Kill()
{
    std::lock_guard<std::mutex> guard(fMutex);
    fDead = true;
    fFree.notify_all();
}

} // namespace kit::support
