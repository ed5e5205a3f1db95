// Kit-private side of BMessage: the reply slot a synchronous sender waits on, and access to
// a message's routing for loopers, messengers and the display server.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <Message.h>

namespace kit::app {

// Token of "no handler / no looper".
constexpr int32 kNoToken = -1;

// Shared by a synchronous sender and every copy of its message. The first answer wins.
struct ReplySlot {
    std::mutex lock;
    std::condition_variable answered;
    bool replied = false;        // an answer (or B_NO_REPLY) was given
    bool abandoned = false;      // the sender stopped waiting; later answers are dropped
    int32 answeringLooper = kNoToken;   // looper whose thread must not wait on this slot
    std::unique_ptr<BMessage> reply;
    // A waiter that does not block on the condition (the display thread) hears of the answer
    // here: called once, by the answering thread, outside the lock.
    std::function<void()> onAnswered;

    // Keeps the answer unless one was given already (false then; the answer is dropped).
    bool Answer(std::unique_ptr<BMessage> answer);
};

class MessageAccess {
public:
    static int32 TargetToken(const BMessage& message) { return message.fTargetToken; }
    static bool UsesPreferred(const BMessage& message) { return message.fUsePreferred; }
    static void SetTarget(BMessage& message, int32 handlerToken, bool usePreferred)
    {
        message.fTargetToken = handlerToken;
        message.fUsePreferred = usePreferred;
    }
    // Replies to this message go to the handler (any looper's), or nowhere for kNoToken.
    static void SetReturnAddress(BMessage& message, int32 looperToken, int32 handlerToken)
    {
        message.fReplyLooper = looperToken;
        message.fReplyHandler = handlerToken;
    }
    static int32 ReturnLooper(const BMessage& message) { return message.fReplyLooper; }
    static int32 ReturnHandler(const BMessage& message) { return message.fReplyHandler; }
    // The message becomes the one a synchronous sender waits on: dropping it unanswered
    // answers B_NO_REPLY.
    static void SetReplySlot(BMessage& message, std::shared_ptr<ReplySlot> slot)
    {
        message.fReplySlot = std::move(slot);
        message.fOwesReply = message.fReplySlot != nullptr;
    }
    static const std::shared_ptr<ReplySlot>& Slot(const BMessage& message) { return message.fReplySlot; }
    static void MarkDelivered(BMessage& message) { message.fDelivered = true; }
    static bool Replied(const BMessage& message) { return message.fReplied; }
    static void MarkReplied(BMessage& message)
    {
        message.fReplied = true;
        message.fOwesReply = false;
    }
    // The duty to answer moves with the content from one message object to another.
    static void TransferDuty(BMessage& to, BMessage& from)
    {
        to.fOwesReply = from.fOwesReply && to.fReplySlot != nullptr;
        from.fOwesReply = false;
    }
    // The message is a drag's drop: "_drop_point_" (screen) and "_drop_offset_" (in the image).
    static void MarkDropped(BMessage& message, BPoint screenPoint, BPoint offset);
    // The reply takes a copy of what the original held (what and fields only).
    static void MakeReplyTo(BMessage& reply, const BMessage& original);
};

// The flattened form (MessageFlatten.cpp): how deep nested messages may go, and its checksum.
constexpr int32 kMaxNestingDepth = 64;
uint32 Crc32(const void* data, size_t size, uint32 crc = 0);

} // namespace kit::app
