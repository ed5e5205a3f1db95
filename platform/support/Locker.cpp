/*
 * Wraps a shared LockCore that does the actual locking; the lock calls are passed on to it. The
 * core is held by shared_ptr because a waiting thread may still need it after the BLocker itself
 * is gone.
 */
#include <Locker.h>

#include "support/private/LockCore.h"

using kit::support::LockCore;

BLocker::BLocker() : fCore(LockCore::Create()), fName("some BLocker") {}
// Only the pointer is kept, so the name must outlive the locker.
BLocker::BLocker(const char* name)
    : fCore(LockCore::Create()), fName(name != nullptr ? name : "some BLocker") {}

BLocker::~BLocker()
{
    fCore->Kill();
}

bool BLocker::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
    // A share of our own: the locker may be destroyed while we wait.
    std::shared_ptr<LockCore> core = fCore;
    return core->Acquire(timeout);
}

void BLocker::Unlock()
{
    fCore->Release();
}

bool BLocker::IsLocked() const
{
    return fCore->HeldByCaller();
}

thread_id BLocker::LockingThread() const
{
    return fCore->Owner();
}

int32 BLocker::CountLocks() const
{
    return fCore->Count();
}

int32 BLocker::CountLockRequests() const
{
    return fCore->Requests();
}
