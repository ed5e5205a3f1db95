// RepeatTimer: the thread that posts the ticks.
#include "interface/private/RepeatTimer.h"

#include <chrono>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include "app/private/LooperPrivate.h"

namespace kit::interface {

// Runs a thread that posts a message to a handler after a delay and then at intervals, with at
// most one tick waiting. Run sets fTickQueued as it posts, and the receiver must call Handled
// before another tick is posted. Destruction sets fStop under fLock, wakes the thread and joins
// it.
RepeatTimer::RepeatTimer(const BHandler* target, uint32 what, bigtime_t delay, bigtime_t interval)
    : fLooper(app::HandlerToken(target->Looper())), fHandler(app::HandlerToken(target)), fWhat(what)
{
    fThread = std::thread([this, delay, interval] { Run(delay, interval); });
}

RepeatTimer::~RepeatTimer()
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStop = true;
    }
    fWake.notify_all();
    fThread.join();
}

void RepeatTimer::Handled()
{
    std::lock_guard<std::mutex> lock(fLock);
    fTickQueued = false;
}

void RepeatTimer::Run(bigtime_t delay, bigtime_t interval)
{
    auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(delay);
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        if (fWake.wait_until(lock, next, [this] { return fStop; }))
            return;
        if (!fTickQueued) {
            fTickQueued = true;
            // Posting takes only the looper's queue lock, never the looper's own.
            app::PostOwnedMessage(fLooper, new BMessage(fWhat), fHandler);
        }
        // Counting from the last deadline, not from now, avoids drift: delay 300000 and interval
        // 50000 fall due at 300, 350 and 400 ms.
        next += std::chrono::microseconds(interval);
    }
}

} // namespace kit::interface
