// BHandler: an object that receives messages in its looper's thread.
#pragma once

#include <String.h>
#include <SupportDefs.h>

class BLooper;
class BMessage;

namespace kit::app {
class LooperAccess;
}

class BHandler {
public:
    explicit BHandler(const char* name = NULL);
    virtual ~BHandler();   // a handler still in a looper is taken out of it first

    // Looper thread, looper locked. The default passes the message to the next handler; at
    // the end of the chain it answers a waiting synchronous sender B_MESSAGE_NOT_UNDERSTOOD
    // and otherwise ignores the message.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const;   // NULL until added to a looper
    void SetName(const char* name);
    const char* Name() const;
    void SetNextHandler(BHandler* handler);   // looper locked; the handler stays its owner's
    BHandler* NextHandler() const;

    // Lock the handler's looper. False / B_BAD_VALUE without a looper or when it is deleted
    // while waiting, B_MISMATCHED_VALUES when the handler changed loopers meanwhile.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

private:
    friend class BLooper;
    friend class kit::app::LooperAccess;
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    int32 fToken;
    BString fName;
    BLooper* fLooper;         // written under the registry's lock
    BHandler* fNextHandler;
};
