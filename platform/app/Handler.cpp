// BHandler and the registry of handlers and loopers by token.

#include <Handler.h>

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
    // A looper is itself a handler; only a plain handler leaves its looper here.
    if (looper != nullptr && static_cast<BHandler*>(looper) != this)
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
