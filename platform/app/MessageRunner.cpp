// BMessageRunner: a timer of the target's looper that posts a copy of the message at each
// deadline.
#include <MessageRunner.h>

#include <mutex>

#include <Handler.h>
#include <Looper.h>

#include "app/private/LooperPrivate.h"

namespace kit::app {

// The runner's state, shared by its owner's calls (any thread) and the timer's sends (the
// target looper's thread). The lock is never held while a timer is cancelled, since a cancel
// from another thread waits for a send in progress, which takes the lock.
class RunnerTimer {
public:
    RunnerTimer(BMessenger target, const BMessage& message, bigtime_t interval, int32 count,
        BMessenger replyTo)
        : fTarget(target), fReplyTo(replyTo), fMessage(message),
          fLooper(LooperAccess::MessengerLooper(target)), fInterval(interval), fCount(count)
    {
    }
    ~RunnerTimer() { CancelLooperTimer(fLooper, TakeTimer()); }

    bool Start()
    {
        std::lock_guard<std::mutex> lock(fLock);
        Arm();
        return fTimer != kNoTimer;
    }

    void SetInterval(bigtime_t interval)
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fInterval = interval;
        }
        CancelLooperTimer(fLooper, TakeTimer());
        std::lock_guard<std::mutex> lock(fLock);
        if (fTimer == kNoTimer && fCount != 0)
            Arm();
    }

    void SetCount(int32 count)
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fCount = count;
            // A runner that ran out starts again from now.
            if (count != 0 && fTimer == kNoTimer)
                Arm();
            if (count != 0)
                return;
        }
        CancelLooperTimer(fLooper, TakeTimer());
    }

    void GetInfo(bigtime_t* interval, int32* count)
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (interval != nullptr)
            *interval = fInterval;
        if (count != nullptr)
            *count = fCount;
    }

private:
    // fLock held: a timer from now, every interval.
    void Arm()
    {
        fTimer = AddLooperTimer(fLooper, system_time() + fInterval, fInterval, [this] { Send(); });
    }

    TimerId TakeTimer()
    {
        std::lock_guard<std::mutex> lock(fLock);
        TimerId timer = fTimer;
        fTimer = kNoTimer;
        return timer;
    }

    // The timer's callback, on the target looper's thread.
    void Send()
    {
        TimerId last = kNoTimer;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fCount == 0)
                return;
            if (fCount > 0 && --fCount == 0) {
                last = fTimer;
                fTimer = kNoTimer;
            }
        }
        CancelLooperTimer(fLooper, last);   // from its own thread: never waits
        BMessage copy(fMessage);
        BLooper* replyLooper = nullptr;
        BHandler* replyHandler = fReplyTo.Target(&replyLooper);
        if (replyHandler == nullptr)
            replyHandler = replyLooper;
        // Sending queues a copy and never waits on the target's lock.
        fTarget.SendMessage(&copy, replyHandler, B_INFINITE_TIMEOUT);
    }

    const BMessenger fTarget;
    const BMessenger fReplyTo;
    const BMessage fMessage;
    const int32 fLooper;            // the target's, where the timer lives
    std::mutex fLock;               // guards everything below
    bigtime_t fInterval;
    int32 fCount;
    TimerId fTimer = kNoTimer;
};

} // namespace kit::app

namespace {

bool valid_runner_arguments(const BMessage* message, bigtime_t interval, int32 count)
{
    return message != nullptr && interval > 0 && count != 0;
}

} // namespace

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count)
    : BMessageRunner(target, message, interval, count, BMessenger())
{
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
    BMessenger replyTo)
{
    if (!valid_runner_arguments(message, interval, count))
        return;
    auto timer = std::make_unique<kit::app::RunnerTimer>(target, *message, interval, count, replyTo);
    if (timer->Start())
        fTimer = std::move(timer);
}

BMessageRunner::~BMessageRunner() = default;

status_t BMessageRunner::InitCheck() const
{
    return fTimer != nullptr ? B_OK : B_BAD_VALUE;
}

status_t BMessageRunner::SetInterval(bigtime_t interval)
{
    if (fTimer == nullptr || interval <= 0)
        return B_BAD_VALUE;
    fTimer->SetInterval(interval);
    return B_OK;
}

status_t BMessageRunner::SetCount(int32 count)
{
    if (fTimer == nullptr)
        return B_BAD_VALUE;
    fTimer->SetCount(count);
    return B_OK;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
    if (fTimer == nullptr)
        return B_BAD_VALUE;
    fTimer->GetInfo(interval, count);
    return B_OK;
}
