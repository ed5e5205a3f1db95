// BMessenger: an address of a handler in a looper, safe to keep and use from any thread.
// It refers to its target by token, so a messenger to a deleted looper is merely invalid.
#pragma once

#include <Message.h>

class BHandler;
class BLooper;

namespace kit::app {
class LooperAccess;
}

class BMessenger {
public:
    BMessenger();
    // The handler in its looper, or (handler NULL) the looper's preferred handler.
    // result: B_OK, B_BAD_VALUE (no looper), B_MISMATCHED_VALUES (handler not in looper).
    BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }

    bool IsValid() const;                        // the target still exists
    bool IsTargetLocal() const { return true; }  // every target is in this process
    BHandler* Target(BLooper** looper) const;    // NULL handler: the preferred handler
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    // Asynchronous: a copy is queued; replies go to replyTo, else to be_app.
    // B_BAD_PORT_ID when the target is gone.
    status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    // Synchronous: waits for the reply (B_NO_REPLY when the receiver drops the message
    // unanswered). The queue has no bound, so delivery never waits. B_WOULD_BLOCK when
    // called from the target looper's own thread, which could never answer;
    // B_TIMED_OUT after replyTimeout.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    status_t SendMessage(BMessage* message, BMessage* reply,
                         bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
                         bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

private:
    friend class kit::app::LooperAccess;

    int32 fLooperToken;
    int32 fHandlerToken;   // -1 with fPreferred: the preferred handler
    bool fPreferred;
};
