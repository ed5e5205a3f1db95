// RepeatTimer: a timer of the target's looper that posts the ticks.
#include "interface/private/RepeatTimer.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

namespace kit::interface {

namespace {

// Posts repeated ticks to a handler from a timer on its looper, with at most one tick per timer
// waiting at a time. Each timer stamps its messages with its own serial. The handler passes each
// tick to Take, which accepts only this timer's and then lets the next one be posted.
constexpr const char* kSerialField = "_repeat";
std::atomic<int64> sNextSerial{1};

} // namespace

RepeatTimer::RepeatTimer(const BHandler* target, uint32 what, bigtime_t delay, bigtime_t interval)
    : fLooper(app::HandlerToken(target->Looper())), fSerial(sNextSerial++),
      fTickQueued(std::make_shared<std::atomic<bool>>(false))
{
    int32 handler = app::HandlerToken(target);
    // The callback captures values and a shared flag, not this, so it needs nothing from the
    // RepeatTimer object itself.
    fTimer = app::AddLooperTimer(fLooper, system_time() + delay, interval,
        [looper = fLooper, handler, what, serial = fSerial, queued = fTickQueued] {
            // While a tick still waits, this firing is dropped, so a slow handler does not build
            // up a backlog.
            if (queued->exchange(true))
                return;
            auto* tick = new BMessage(what);
            tick->AddInt64(kSerialField, serial);
            app::PostOwnedMessage(looper, tick, handler);
        });
}

RepeatTimer::~RepeatTimer()
{
    app::CancelLooperTimer(fLooper, fTimer);
}

bool RepeatTimer::Take(const BMessage* tick)
{
    int64 serial = 0;
    if (tick == nullptr || tick->FindInt64(kSerialField, &serial) != B_OK || serial != fSerial)
        return false;
    fTickQueued->store(false);
    return true;
}

} // namespace kit::interface
