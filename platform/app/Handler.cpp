// BHandler, the registry of handlers and loopers by token, and the looper lock.

#include <Handler.h>

#include <chrono>

#include <stdio.h>

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

#include "app/private/LooperPrivate.h"

namespace kit::app {

Registry& TheRegistry()
{
    // Never destroyed: loopers may still look things up while the process exits.
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

status_t LooperLock::Acquire(bigtime_t timeout)
{
    thread_id self = find_thread(nullptr);
    std::unique_lock<std::mutex> guard(fMutex);
    if (fDead)
        return B_BAD_VALUE;
    if (fOwner == self) {
        fCount++;
        return B_OK;
    }
    auto free = [this] { return fCount == 0 || fDead; };
    if (timeout == B_INFINITE_TIMEOUT) {
        fFree.wait(guard, free);
    } else if (!fFree.wait_for(guard, std::chrono::microseconds(timeout > 0 ? timeout : 0), free)) {
        return B_TIMED_OUT;
    }
    if (fDead)
        return B_BAD_VALUE;
    fOwner = self;
    fCount = 1;
    return B_OK;
}

void LooperLock::Release()
{
    std::lock_guard<std::mutex> guard(fMutex);
    if (fOwner != find_thread(nullptr) || fCount == 0)
        return;
    if (--fCount == 0) {
        fOwner = -1;
        fFree.notify_all();
    }
}

bool LooperLock::HeldByCaller() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount > 0 && fOwner == find_thread(nullptr);
}

thread_id LooperLock::Owner() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fOwner;
}

int32 LooperLock::Count() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount;
}

int32 LooperLock::ReleaseAllForCaller()
{
    std::lock_guard<std::mutex> guard(fMutex);
    if (fOwner != find_thread(nullptr))
        return 0;
    int32 count = fCount;
    fCount = 0;
    fOwner = -1;
    fFree.notify_all();
    return count;
}

void LooperLock::ReleaseOnceFor(thread_id thread)
{
    std::lock_guard<std::mutex> guard(fMutex);
    if (fOwner != thread || fCount == 0)
        return;
    if (--fCount == 0) {
        fOwner = -1;
        fFree.notify_all();
    }
}

void LooperLock::Kill()
{
    std::lock_guard<std::mutex> guard(fMutex);
    fDead = true;
    fFree.notify_all();
}

} // namespace kit::app

using kit::app::LooperAccess;
using kit::app::TheRegistry;

BHandler::BHandler(const char* name)
    : fName(name != nullptr ? name : ""), fLooper(nullptr), fNextHandler(nullptr)
{
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    fToken = registry.nextToken++;
    registry.handlers[fToken] = this;
}

BHandler::~BHandler()
{
    BLooper* looper = Looper();
    if (looper != nullptr && looper != static_cast<BLooper*>(this))
        looper->RemoveHandler(this);
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.handlers.erase(fToken);
}

void BHandler::MessageReceived(BMessage* message)
{
    if (fNextHandler != nullptr && fNextHandler != this) {
        fNextHandler->MessageReceived(message);
        return;
    }
    // Only a waiting sender hears about it: answering every unknown asynchronous message
    // would send replies to be_app that nobody asked for.
    if (message != nullptr && message->IsSourceWaiting())
        message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

BLooper* BHandler::Looper() const
{
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return fLooper;
}

void BHandler::SetName(const char* name)
{
    fName = name != nullptr ? name : "";
}

const char* BHandler::Name() const
{
    return fName.String();
}

void BHandler::SetNextHandler(BHandler* handler)
{
    fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const
{
    return fNextHandler;
}

bool BHandler::LockLooper()
{
    return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    BLooper* looper = Looper();
    if (looper == nullptr)
        return B_BAD_VALUE;
    status_t status;
    BLooper* locked = kit::app::LockLooperByToken(LooperAccess::Token(looper), timeout, &status);
    if (locked == nullptr)
        return status;
    if (Looper() != locked) {
        locked->Unlock();
        return B_MISMATCHED_VALUES;
    }
    return B_OK;
}

void BHandler::UnlockLooper()
{
    BLooper* looper = Looper();
    if (looper != nullptr)
        looper->Unlock();
}
