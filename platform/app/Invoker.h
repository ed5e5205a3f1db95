// BInvoker: a message and a target; Invoke() sends a copy. Controls and menu items mix it in.
#pragma once

#include <Message.h>
#include <Messenger.h>

class BHandler;
class BLooper;

class BInvoker {
public:
    BInvoker();
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = NULL);   // takes the message
    BInvoker(BMessage* message, BMessenger target);                                      // takes the message
    virtual ~BInvoker();   // deletes the message

    virtual status_t SetMessage(BMessage* message);   // takes ownership; deletes the old one
    BMessage* Message() const;
    uint32 Command() const;   // 0 without a message

    // The handler is looked up in whatever looper holds it when Invoke() runs, so a target
    // may be set before it is added to its looper. handler NULL: the looper's preferred handler.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = NULL);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return true; }
    BHandler* Target(BLooper** looper = NULL) const;
    BMessenger Messenger() const;
    status_t SetHandlerForReply(BHandler* handler);
    BHandler* HandlerForReply() const;

    // Sends a copy of message (or of Message() when NULL) to the target, with "when"
    // (int64, system_time()) and "source" (pointer, InvokeSource()) added unless the copy
    // already has them. B_BAD_VALUE without a message.
    virtual status_t Invoke(BMessage* message = NULL);

protected:
    // The object named by "source": the invoker, or what a subclass that mixes BInvoker
    // into another class says (a control names itself).
    virtual const void* InvokeSource() const;

private:
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    BMessage* fMessage;
    BMessenger fMessenger;       // when the target was given as a messenger or a looper
    int32 fHandlerToken;         // when the target was given as a handler
    int32 fReplyToken;
};
