// BInvoker: a message, a target, and Invoke().

#include <Invoker.h>

#include <Handler.h>
#include <Looper.h>
#include <OS.h>

#include "app/private/LooperPrivate.h"

using kit::app::kNoToken;
using kit::app::LooperAccess;

// Holds an owned message and a target, and sends a stamped copy of that message on Invoke(). The
// target is kept either as a handler token or as a messenger, and each SetTarget() resets the form
// it does not use. Messenger() turns whichever is set into a messenger at the time of the call,
// and both Target() and Invoke() go through it.
BInvoker::BInvoker() : fMessage(nullptr), fHandlerToken(kNoToken), fReplyToken(kNoToken) {}

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper) : BInvoker()
{
    fMessage = message;
    // In a constructor this virtual call runs BInvoker's own SetTarget, not a subclass's override.
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : BInvoker()
{
    fMessage = message;
    fMessenger = target;
}

BInvoker::~BInvoker()
{
    delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
    // Setting the same message again must not delete it, or fMessage would dangle.
    if (message == fMessage)
        return B_OK;
    delete fMessage;
    fMessage = message;
    return B_OK;
}

BMessage* BInvoker::Message() const
{
    return fMessage;
}

uint32 BInvoker::Command() const
{
    return fMessage != nullptr ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // The old target goes first, so a mismatch below leaves the invoker without any target.
    fMessenger = BMessenger();
    fHandlerToken = kNoToken;
    if (handler != nullptr) {
        BLooper* owner = handler->Looper();
        // A handler that is in no looper yet passes, even when a looper is given.
        if (looper != nullptr && owner != nullptr && owner != looper)
            return B_MISMATCHED_VALUES;
        fHandlerToken = LooperAccess::Token(handler);
        return B_OK;
    }
    if (looper != nullptr)
        fMessenger = BMessenger(nullptr, looper);
    return B_OK;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    fHandlerToken = kNoToken;
    fMessenger = messenger;
    return B_OK;
}

BMessenger BInvoker::Messenger() const
{
    if (fHandlerToken != kNoToken)
        return LooperAccess::MessengerForHandler(fHandlerToken);
    return fMessenger;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    return Messenger().Target(looper);
}

status_t BInvoker::SetHandlerForReply(BHandler* handler)
{
    fReplyToken = LooperAccess::Token(handler);
    return B_OK;
}

BHandler* BInvoker::HandlerForReply() const
{
    if (fReplyToken == kNoToken)
        return nullptr;
    kit::app::Registry& registry = kit::app::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // A deleted handler has erased its token from the registry, so the result is null, not a stale
    // pointer.
    auto found = registry.handlers.find(fReplyToken);
    return found != registry.handlers.end() ? found->second : nullptr;
}

const void* BInvoker::InvokeSource() const
{
    return this;
}

status_t BInvoker::Invoke(BMessage* message)
{
    BMessage* source = message != nullptr ? message : fMessage;
    if (source == nullptr)
        return B_BAD_VALUE;
    // The fields go into a copy, so the invoker's own message stays unstamped and its next
    // Invoke() gets a fresh "when".
    BMessage copy(*source);
    if (!copy.HasData("when", B_ANY_TYPE))
        copy.AddInt64("when", system_time());
    if (!copy.HasData("source", B_ANY_TYPE))
        copy.AddPointer("source", InvokeSource());
    BMessenger target = Messenger();
    if (LooperAccess::MessengerLooper(target) == kNoToken)
        return B_BAD_PORT_ID;
    return LooperAccess::SendWithReplyToken(target, copy, fReplyToken);
}
