// BMessenger, and the reply side of BMessage, which shares its delivery paths.

#include <Messenger.h>

#include <new>

#include <AppDefs.h>
#include <Application.h>
#include <Looper.h>

#include "app/private/LooperPrivate.h"

using kit::app::kNoToken;
using kit::app::LooperAccess;
using kit::app::MessageAccess;
using kit::app::ReplySlot;
using kit::app::TheRegistry;

namespace kit::app {

// Addresses loopers and handlers by token and carries messages and their replies between threads.
// A send copies the message, gives the copy a return address or a ReplySlot, and hands it to
// PostOwned. Replies meet in DeliverReply, which fills the slot of a waiting sender or else posts
// to the return handler; synchronous callers block in WaitForAnswer on that slot. Token lookups
// here hold the registry mutex, so a messenger can outlive its target and simply stop resolving.
BMessenger LooperAccess::MakeMessenger(int32 looperToken, int32 handlerToken, bool preferred)
{
    BMessenger messenger;
    messenger.fLooperToken = looperToken;
    // A looper addressed as its own handler is stored as kNoToken, the same form the constructor
    // uses, so operator== matches the two.
    messenger.fHandlerToken = handlerToken == looperToken ? kNoToken : handlerToken;
    messenger.fPreferred = preferred;
    return messenger;
}

BMessenger LooperAccess::MessengerForHandler(int32 handlerToken)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.handlers.find(handlerToken);
    // A handler that belongs to no looper has nowhere to receive messages, so it gives an invalid
    // messenger just like an unknown token.
    if (found == registry.handlers.end() || found->second->fLooper == nullptr)
        return BMessenger();
    return MakeMessenger(found->second->fLooper->fToken, handlerToken, false);
}

status_t LooperAccess::SendWithReplyToken(const BMessenger& target, const BMessage& message, int32 replyToken)
{
    BMessage* copy = new (std::nothrow) BMessage(message);
    if (copy == nullptr)
        return B_NO_MEMORY;
    // Drops any slot so that the answer goes to replyToken and not to a waiting sender.
    MessageAccess::SetReplySlot(*copy, nullptr);
    SetReplyToToken(*copy, replyToken);
    // Ownership of the copy passes on here, even when posting fails; it must not be touched or
    // deleted afterwards.
    return PostOwned(target.fLooperToken, target.fHandlerToken, target.fPreferred, copy);
}

// Blocks until the slot is marked replied, then copies the answer out. An answer that arrived
// before the call is picked up at once, since the predicate is tested before sleeping.
status_t LooperAccess::WaitForAnswer(const std::shared_ptr<ReplySlot>& slot, bigtime_t timeout, BMessage* answer)
{
    std::unique_ptr<BMessage> reply;
    {
        std::unique_lock<std::mutex> guard(slot->lock);
        auto answered = [&] { return slot->replied; };
        if (timeout == B_INFINITE_TIMEOUT) {
            // Kept apart from wait_for, where adding a huge timeout to the current time could
            // overflow.
            slot->answered.wait(guard, answered);
        } else if (!slot->answered.wait_for(guard, std::chrono::microseconds(timeout > 0 ? timeout : 0), answered)) {
            // Set under the slot's lock, so IsSourceWaiting turns false as soon as the sender
            // gives up.
            slot->abandoned = true;
            return B_TIMED_OUT;
        }
        reply = std::move(slot->reply);
    }
    // The slot can be marked replied without holding a message; the caller then gets B_NO_MEMORY
    // and its answer is left unchanged.
    if (reply == nullptr)
        return B_NO_MEMORY;
    *answer = *reply;
    // Assignment does not carry over the duty to answer. It is moved by hand so that the caller's
    // message holds it, not the local reply about to be destroyed.
    MessageAccess::TransferDuty(*answer, *reply);
    return B_OK;
}

// Delivers a copy of the reply and marks the original as replied once delivery has succeeded, so a
// failed attempt does not use up its one reply. answerSlot is null unless the caller will wait for
// an answer to the reply itself.
status_t LooperAccess::DeliverReply(BMessage& original, const BMessage& reply, const BHandler* replyTo,
                                    std::shared_ptr<ReplySlot> answerSlot)
{
    if (MessageAccess::Replied(original))
        return B_DUPLICATE_REPLY;
    std::unique_ptr<BMessage> copy(new (std::nothrow) BMessage(reply));
    if (copy == nullptr)
        return B_NO_MEMORY;
    MessageAccess::MakeReplyTo(*copy, original);
    MessageAccess::SetReplySlot(*copy, answerSlot);
    SetReplyTo(*copy, replyTo);
    MessageAccess::MarkDelivered(*copy);

    const std::shared_ptr<ReplySlot>& waiter = MessageAccess::Slot(original);
    // A waiting sender comes first: its message was sent with an empty return address, so the slot
    // is the way back to it.
    if (waiter != nullptr) {
        if (!waiter->Answer(std::move(copy)))
            return B_DUPLICATE_REPLY;
        MessageAccess::MarkReplied(original);
        return B_OK;
    }
    int32 handlerToken = MessageAccess::ReturnHandler(original);
    if (handlerToken == kNoToken)
        return B_BAD_REPLY;
    // release() gives the copy away. Whatever the posting error was, the caller hears B_BAD_REPLY.
    if (PostToHandler(handlerToken, copy.release()) != B_OK)
        return B_BAD_REPLY;
    MessageAccess::MarkReplied(original);
    return B_OK;
}

} // namespace kit::app

// --- BMessenger ---

BMessenger::BMessenger() : fLooperToken(kNoToken), fHandlerToken(kNoToken), fPreferred(false) {}

// Delegates to the default constructor first, so a failure leaves an invalid messenger. With a
// handler, its current looper decides the address and the looper argument serves as a check.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) : BMessenger()
{
    status_t status = B_OK;
    if (handler != nullptr) {
        kit::app::Registry& registry = TheRegistry();
        // Held while the handler's looper is read and its tokens are taken, so both tokens
        // describe the same moment.
        std::lock_guard<std::mutex> guard(registry.mutex);
        BLooper* owner = LooperAccess::HandlerLooper(handler);
        if (owner == nullptr)
            status = B_BAD_VALUE;
        else if (looper != nullptr && looper != owner)
            status = B_MISMATCHED_VALUES;
        else {
            fLooperToken = LooperAccess::Token(owner);
            fHandlerToken = handler == owner ? kNoToken : LooperAccess::Token(handler);
        }
    } else if (looper != nullptr) {
        fLooperToken = LooperAccess::Token(looper);
        // This flag tells the preferred handler apart from the looper itself, since both have
        // kNoToken as handler token.
        fPreferred = true;
    } else {
        status = B_BAD_VALUE;
    }
    if (result != nullptr)
        *result = status;
}

// Compares tokens without looking them up, so two messengers to the same deleted target are still
// equal.
bool BMessenger::operator==(const BMessenger& other) const
{
    return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken
        && fPreferred == other.fPreferred;
}

bool BMessenger::IsValid() const
{
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto looper = registry.loopers.find(fLooperToken);
    if (looper == registry.loopers.end())
        return false;
    if (fHandlerToken == kNoToken)
        return true;
    auto handler = registry.handlers.find(fHandlerToken);
    // Existing is not enough: a handler since moved to another looper makes this messenger
    // invalid.
    return handler != registry.handlers.end() && LooperAccess::HandlerLooper(handler->second) == looper->second;
}

// A null result has two meanings, told apart by the looper output: set for a preferred handler,
// null when the looper is gone.
BHandler* BMessenger::Target(BLooper** looper) const
{
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.loopers.find(fLooperToken);
    if (looper != nullptr)
        *looper = found != registry.loopers.end() ? found->second : nullptr;
    if (found == registry.loopers.end() || fPreferred)
        return nullptr;
    if (fHandlerToken == kNoToken)
        return found->second;
    auto handler = registry.handlers.find(fHandlerToken);
    return handler != registry.handlers.end() ? handler->second : nullptr;
}

bool BMessenger::LockTarget() const
{
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

// On B_OK the looper is left locked and the caller has to unlock it.
status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    status_t status;
    return kit::app::LockLooperByToken(fLooperToken, timeout, &status) != nullptr ? B_OK : status;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    return LooperAccess::SendWithReplyToken(*this, *message, LooperAccess::Token(replyTo));
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
    BMessage message(command);
    return SendMessage(&message, reply);
}

// Sends a copy tied to a new slot and sleeps until the slot is answered. The checks come first, so
// a missing looper or a call from its own thread fails before anything is queued.
status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const
{
    if (message == nullptr || reply == nullptr)
        return B_BAD_VALUE;
    {
        kit::app::Registry& registry = TheRegistry();
        // Scoped so that the registry is free again before posting and during the wait, which may
        // be long.
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto found = registry.loopers.find(fLooperToken);
        if (found == registry.loopers.end())
            return B_BAD_PORT_ID;
        // The looper's own thread would wait for itself.
        if (LooperAccess::State(found->second).threadId == find_thread(nullptr))
            return B_WOULD_BLOCK;
    }
    // Shared with the queued copy, so the slot still exists for a late answer after this sender
    // has timed out and returned.
    auto slot = std::make_shared<ReplySlot>();
    slot->answeringLooper = fLooperToken;
    BMessage* copy = new (std::nothrow) BMessage(*message);
    if (copy == nullptr)
        return B_NO_MEMORY;
    // Clears any return address copied from the caller's message; the answer must come through the
    // slot.
    MessageAccess::SetReturnAddress(*copy, kNoToken, kNoToken);
    MessageAccess::SetReplySlot(*copy, slot);
    status_t status = LooperAccess::PostOwned(fLooperToken, fHandlerToken, fPreferred, copy);
    if (status != B_OK) {
        // The dropped copy has answered B_NO_REPLY; the sender hears the delivery error.
        return status;
    }
    return LooperAccess::WaitForAnswer(slot, replyTimeout, reply);
}

// --- BMessage replies ---

bool BMessage::WasDelivered() const
{
    return fDelivered;
}

bool BMessage::IsSourceWaiting() const
{
    if (fReplySlot == nullptr)
        return false;
    // The answer or the timeout can come from another thread, so both flags are read under the
    // slot's lock.
    std::lock_guard<std::mutex> guard(fReplySlot->lock);
    return !fReplySlot->replied && !fReplySlot->abandoned;
}

bool BMessage::IsSourceRemote() const
{
    return false;
}

bool BMessage::IsReply() const
{
    return fIsReply;
}

const BMessage* BMessage::Previous() const
{
    return fPrevious;
}

bool BMessage::WasDropped() const
{
    return fWasDropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
    BPoint point(0, 0);
    if (!fWasDropped) {
        if (offset != nullptr)
            *offset = point;
        return point;
    }
    // A missing field leaves point at its preset (0, 0).
    FindPoint("_drop_point_", &point);
    // The caller's variable may hold anything, and a failed find would leave it so; hence the
    // explicit zero.
    if (offset != nullptr && FindPoint("_drop_offset_", offset) != B_OK)
        *offset = BPoint(0, 0);
    return point;
}

// Looks the handler up afresh, so the result names the looper it is in now. Invalid for a message
// from a synchronous sender, which has no return handler.
BMessenger BMessage::ReturnAddress() const
{
    if (fReplyHandler == kNoToken)
        return BMessenger();
    return LooperAccess::MessengerForHandler(fReplyHandler);
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
    BMessage reply(command);
    return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
    if (reply == nullptr)
        return B_BAD_VALUE;
    return LooperAccess::DeliverReply(*this, *reply, replyTo, nullptr);
}

status_t BMessage::SendReply(uint32 command, BMessage* replyToReply)
{
    BMessage reply(command);
    return SendReply(&reply, replyToReply);
}

status_t BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
                             bigtime_t replyTimeout)
{
    if (reply == nullptr || replyToReply == nullptr)
        return B_BAD_VALUE;
    // Applies when the reply goes to a handler's looper; with a slot, it goes straight to the
    // waiting sender and no looper queue is involved.
    if (fReplySlot == nullptr && fReplyHandler != kNoToken) {
        // The looper that gets the reply answers it; if that is ours, we would wait for ourselves.
        BMessenger target = ReturnAddress();
        BLooper* looper = nullptr;
        target.Target(&looper);
        if (looper != nullptr && looper->Thread() == find_thread(nullptr))
            return B_WOULD_BLOCK;
    }
    auto slot = std::make_shared<ReplySlot>();
    status_t status = LooperAccess::DeliverReply(*this, *reply, nullptr, slot);
    // Must return before waiting: an undelivered reply has no receiver to answer it, and an
    // infinite timeout would not end.
    if (status != B_OK)
        return status;
    return LooperAccess::WaitForAnswer(slot, replyTimeout, replyToReply);
}
