// RepeatTimer: a timer of the target's looper that posts the ticks.
#include "interface/private/RepeatTimer.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

namespace kit::interface {

RepeatTimer::RepeatTimer(const BHandler* target, uint32 what, bigtime_t delay, bigtime_t interval)
    : fLooper(app::HandlerToken(target->Looper())), fTickQueued(std::make_shared<std::atomic<bool>>(false))
{
    int32 handler = app::HandlerToken(target);
    fTimer = app::AddLooperTimer(fLooper, system_time() + delay, interval,
        [looper = fLooper, handler, what, queued = fTickQueued] {
            if (!queued->exchange(true))
                app::PostOwnedMessage(looper, new BMessage(what), handler);
        });
}

RepeatTimer::~RepeatTimer()
{
    app::CancelLooperTimer(fLooper, fTimer);
}

void RepeatTimer::Handled()
{
    fTickQueued->store(false);
}

} // namespace kit::interface
