// BMessageRunner: the thread that waits for each deadline and sends.
#include <MessageRunner.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <Handler.h>
#include <Looper.h>

namespace kit::app {

// Sends copies of one message at a steady interval from a thread of its own, while the
// BMessageRunner methods check arguments and pass changes in. Run sleeps on fWake until the next
// deadline; setters and the destructor change fStop, fRestart, fInterval or fCount under fLock and
// wake it early. fMessage and the two messengers stay as the constructor set them, so Run can use
// the messengers with the lock released.
class RunnerThread {
public:
    RunnerThread(BMessenger target, const BMessage& message, bigtime_t interval, int32 count,
        BMessenger replyTo)
        : fTarget(target), fReplyTo(replyTo), fMessage(message), fInterval(interval), fCount(count)
    {
        // Started in the body, once the members Run reads have been initialised.
        fThread = std::thread([this] { Run(); });
    }
    ~RunnerThread()
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fStop = true;
        }
        fWake.notify_all();
        // Joins with fLock released, because Run needs it to see fStop. A send in progress is
        // finished first.
        fThread.join();
    }

    void SetInterval(bigtime_t interval)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fInterval = interval;
        fRestart = true;
        fWake.notify_all();
    }
    void SetCount(int32 count)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fCount = count;
        // Needed to revive a thread parked at count 0; during an ordinary wait the current
        // deadline stands.
        fWake.notify_all();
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
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        std::unique_lock<std::mutex> lock(fLock);
        auto next = Clock::now() + std::chrono::microseconds(fInterval);
        for (;;) {
            // The predicate filters out spurious wakeups, so a false result means the deadline
            // passed and a send is due.
            bool woken = fWake.wait_until(lock, next, [this] { return fStop || fRestart || fCount == 0; });
            if (fStop)
                return;
            if (woken && fCount == 0) {
                // Count used up: the thread parks here without a deadline until SetCount gives it
                // more sends or the destructor stops it.
                fWake.wait(lock, [this] { return fStop || fCount != 0; });
                if (fStop)
                    return;
                next = Clock::now() + std::chrono::microseconds(fInterval);
                continue;
            }
            if (fRestart) {
                fRestart = false;
                next = Clock::now() + std::chrono::microseconds(fInterval);
                continue;
            }
            // A negative count is left alone and so runs on; a count of 3 goes 2, 1, 0 and then
            // parks.
            if (fCount > 0)
                fCount--;
            BMessage copy(fMessage);
            BLooper* replyLooper = nullptr;
            BHandler* replyHandler = fReplyTo.Target(&replyLooper);
            // A messenger to a preferred handler yields no handler but does yield its looper,
            // which then takes the replies.
            if (replyHandler == nullptr)
                replyHandler = replyLooper;
            // Sending queues a copy and never waits on the target's lock; ours is let go
            // all the same, so a setter on another thread is never held up by a send.
            lock.unlock();
            fTarget.SendMessage(&copy, replyHandler, B_INFINITE_TIMEOUT);
            lock.lock();
            // Counts from the old deadline, not from now, so sending time does not add up: at
            // 50000 µs the deadlines are 50, 100 and 150 ms even if a send takes 3 ms.
            next += std::chrono::microseconds(fInterval);
        }
    }

    BMessenger fTarget;
    BMessenger fReplyTo;
    BMessage fMessage;
    bigtime_t fInterval;
    int32 fCount;
    bool fStop = false;
    bool fRestart = false;
    std::mutex fLock;
    std::condition_variable fWake;
    std::thread fThread;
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
    // On bad arguments fThread stays null, which is how InitCheck and the setters recognise a
    // failed runner.
    if (valid_runner_arguments(message, interval, count))
        fThread = std::make_unique<kit::app::RunnerThread>(target, *message, interval, count, replyTo);
}

// Defined here because unique_ptr needs the complete RunnerThread to destroy it.
BMessageRunner::~BMessageRunner() = default;

status_t BMessageRunner::InitCheck() const
{
    return fThread != nullptr ? B_OK : B_BAD_VALUE;
}

status_t BMessageRunner::SetInterval(bigtime_t interval)
{
    if (fThread == nullptr || interval <= 0)
        return B_BAD_VALUE;
    fThread->SetInterval(interval);
    return B_OK;
}

status_t BMessageRunner::SetCount(int32 count)
{
    if (fThread == nullptr)
        return B_BAD_VALUE;
    // Zero is accepted here, unlike in the constructor: it pauses the runner until a later
    // SetCount.
    fThread->SetCount(count);
    return B_OK;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
    if (fThread == nullptr)
        return B_BAD_VALUE;
    fThread->GetInfo(interval, count);
    return B_OK;
}
