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
    ~RunnerTimer() { Disarm(); }

    bool Start()
    {
        std::lock_guard<std::mutex> lock(fLock);
        Arm();
        return fTimer != kNoTimer;
    }

    void SetInterval(bigtime_t interval)
    {
        Disarm();
        std::lock_guard<std::mutex> lock(fLock);
        fInterval = interval;
        if (fCount != 0)
            Arm();
    }

    void SetCount(int32 count)
    {
        bool ranOut;
        {
            std::lock_guard<std::mutex> lock(fLock);
            ranOut = fCount == 0;
            fCount = count;
            if (count != 0 && !ranOut)
                return;   // the sends go on as they were
        }
        // Stopped, or started again from now after the last one's timer has gone.
        Disarm();
        std::lock_guard<std::mutex> lock(fLock);
        if (fCount != 0 && fTimer == kNoTimer)
            Arm();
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

    // fLock not held: once it returns, no send of the last timer runs or will.
    void Disarm()
    {
        TimerId timer;
        {
            std::lock_guard<std::mutex> lock(fLock);
            timer = fTimer;
            fTimer = kNoTimer;
        }
        CancelLooperTimer(fLooper, timer);
    }

    // The timer's callback, on the target looper's thread.
    void Send()
    {
        TimerId ranOut = kNoTimer;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fCount == 0)
                return;
            if (fCount > 0 && --fCount == 0)
                ranOut = fTimer;   // kept, so that Disarm still waits for this send
        }
        CancelLooperTimer(fLooper, ranOut);   // from its own thread: never waits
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
    TimerId fTimer = kNoTimer;      // the last one armed; it may have run out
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

// Defined here because unique_ptr needs the complete RunnerThread to destroy it.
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
