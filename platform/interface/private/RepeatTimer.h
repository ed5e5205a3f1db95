// A key-repeat style timer: posts a message to a handler after a first delay, then at every
// interval; a timer of the handler's looper, so no thread of its own. At most one tick waits
// in the queue at a time: the handler hands each tick to Take() when it gets one.
#pragma once

#include <atomic>
#include <memory>

#include <OS.h>
#include <SupportDefs.h>

#include "app/private/LooperPrivate.h"

class BHandler;
class BMessage;

namespace kit::interface {

class RepeatTimer {
public:
    // The handler must be in a looper; interval > 0.
    RepeatTimer(const BHandler* target, uint32 what, bigtime_t delay, bigtime_t interval);
    ~RepeatTimer();   // no tick is posted once it returns
    RepeatTimer(const RepeatTimer&) = delete;
    RepeatTimer& operator=(const RepeatTimer&) = delete;

    // True when the tick is this timer's (not one left from an earlier timer); the next may
    // be posted then.
    bool Take(const BMessage* tick);

private:
    int32 fLooper;
    int64 fSerial;                                   // in each tick, to tell them from others
    std::shared_ptr<std::atomic<bool>> fTickQueued;
    app::TimerId fTimer = app::kNoTimer;
};

} // namespace kit::interface
