// The display thread's loop: wake, timers and replies due, then the queue, then the screen.
#include "display/DisplayLoop.h"

#include <unistd.h>
#include <sys/eventfd.h>

#include <future>

#include <OS.h>

namespace kit::display {

// Runs a client on one thread that sleeps on an eventfd until there is work. Posters append under
// fLock and raise fSentSeq; the loop swaps out the whole queue, runs it unlocked, then raises
// fHandledSeq to the count it saw, which is what Sync and Idle compare. BeginStart must come
// before FinishStart, and Stop joins the thread before it clears timers, replies and queue.
DisplayLoop::DisplayLoop()
    : // A timer added on the display thread is seen before the loop waits again.
      fTimers([this] {
          if (!OnLoopThread())
              Wake();
      }),
      fReplies(fTimers, [this] { Wake(); })
{
}

DisplayLoop::~DisplayLoop()
{
    Stop();
    // A handler may still answer an old message: it must not write to the descriptor once closed.
    fReplies.Close();
    if (fWakeFd >= 0)
        close(fWakeFd);
}

status_t DisplayLoop::Start(LoopClient& client)
{
    const status_t status = BeginStart(client);
    return status == B_OK ? FinishStart() : status;
}

status_t DisplayLoop::BeginStart(LoopClient& client)
{
    if (fThread.joinable())
        return B_BUSY;
    // Stop leaves the descriptor open, so a later start uses it again.
    if (fWakeFd < 0) {
        // Non-blocking because DrainWake reads it every turn, mostly with nothing written: a
        // blocking read would hang the loop there.
        fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fWakeFd < 0)
            return B_ERROR;
    }
    fClient = &client;
    std::promise<status_t> opened;
    fOpened = opened.get_future();
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Stop leaves fStopping set, so this is what lets a restarted loop take work again.
        fStopping = false;
    }
    // The promise moves into the thread: it keeps running after the result is taken.
    fThread = std::thread([this, opened = std::move(opened)]() mutable {
        // Set before the client opens, so that OnLoopThread already holds for calls made during
        // the opening.
        fThreadId = std::this_thread::get_id();
        // The client opens the screen here because only this thread may ever talk to it.
        status_t status = fClient->OpenOnLoop();
        // fRunning is set before the promise is answered: a caller whose FinishStart gave B_OK can
        // post at once.
        if (status == B_OK) {
            std::lock_guard<std::mutex> lock(fLock);
            fRunning = true;
        }
        opened.set_value(status);
        if (status == B_OK)
            Run();
    });
    return B_OK;
}

status_t DisplayLoop::FinishStart()
{
    if (!fOpened.valid())
        return B_NO_INIT;
    // get() leaves the future invalid, so a second call returns B_NO_INIT.
    const status_t status = fOpened.get();
    // Run was never entered, so the thread is ending; joining it lets BeginStart be called again.
    if (status != B_OK)
        fThread.join();
    return status;
}

bool DisplayLoop::Stop()
{
    // A thread cannot join itself, so a call from the display thread is refused.
    if (!fThread.joinable() || OnLoopThread())
        return false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStopping = true;
    }
    Wake();
    fThread.join();
    fReplies.Clear();
    fTimers.Clear();
    std::lock_guard<std::mutex> lock(fLock);
    fRunning = false;
    fQueue.clear();
    // Dropped work counts as handled, or Idle would see the two counts differ for good. Sync
    // waiters still get false, from fRunning.
    fHandledSeq = fSentSeq;
    fChanged.notify_all();
    return true;
}

bool DisplayLoop::Accepting() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fRunning && !fStopping;
}

// --- the loop --------------------------------------------------------------------------------

void DisplayLoop::Run()
{
    std::vector<Event> events;
    for (;;) {
        // Drained before the queue is looked at: a wake written later stays readable and ends the
        // next wait at once.
        DrainWake();
        RunReplies();
        RunTimers(events);
        std::deque<Work> batch;
        uint64 seq;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fStopping)
                break;
            // Swapping lets the batch run without the lock, so its work may post more. With
            // fSentSeq at 10 here and one post during the batch, fHandledSeq becomes 10 while
            // fSentSeq is 11, and the next turn takes the rest.
            batch.swap(fQueue);
            seq = fSentSeq;
        }
        if (!batch.empty()) {
            events.clear();
            for (Work& work : batch)
                Dispatch(work, events);
            fClient->Deliver(events);
            // Collect what the requests caused (and flush them to the screen) before Sync returns.
            events.clear();
            fClient->WaitEvents(events, fWakeFd, 0);
            fClient->Deliver(events);
            std::lock_guard<std::mutex> lock(fLock);
            fHandledSeq = seq;
            fChanged.notify_all();
            continue;
        }
        Sleep(events);
    }
}

// Posters write the wake only while the loop sleeps: awake, it looks at the queue before it
// sleeps again.
void DisplayLoop::Sleep(std::vector<Event>& events)
{
    // Raised before the queue is checked. A poster pushes first and reads the flag after, so
    // either this check finds its work or the poster sees true and writes the wake; checking first
    // could leave work waiting through a sleep.
    fSleeping.store(true);
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fQueue.empty() || fStopping) {
            fSleeping.store(false);
            return;
        }
    }
    events.clear();
    fClient->WaitEvents(events, fWakeFd, fTimers.WaitTime(system_time()));
    fSleeping.store(false);
    fClient->Deliver(events);
}

void DisplayLoop::Dispatch(Work& work, std::vector<Event>& events)
{
    if (LoopTask* task = std::get_if<LoopTask>(&work))
        (*task)(events);
    else
        fClient->CarryOut(std::get<Request>(work), events);
}

void DisplayLoop::RunReplies()
{
    if (fReplies.RunArrived() > 0)
        fActivity++;
}

void DisplayLoop::RunTimers(std::vector<Event>& events)
{
    events.clear();
    if (fTimers.RunDue(system_time(), events) == 0)
        return;
    fClient->Deliver(events);
    fActivity++;
}

void DisplayLoop::Wake()
{
    // No descriptor exists before the first BeginStart; a timer added by then is found on the
    // loop's first turn.
    if (fWakeFd < 0)
        return;
    uint64 one = 1;
    ssize_t ignored = write(fWakeFd, &one, sizeof(one));
    (void)ignored;
}

void DisplayLoop::WakeForPost()
{
    if (fSleeping.load())
        Wake();
}

void DisplayLoop::DrainWake()
{
    // One read takes the whole count.
    uint64 value;
    ssize_t ignored = read(fWakeFd, &value, sizeof(value));
    (void)ignored;
}

// --- the queue -------------------------------------------------------------------------------

bool DisplayLoop::Enqueue(Work work)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fRunning || fStopping)
            return false;
        fQueue.push_back(std::move(work));
        fSentSeq++;
    }
    fActivity++;
    WakeForPost();
    return true;
}

bool DisplayLoop::Post(Request request)
{
    return Enqueue(std::move(request));
}

bool DisplayLoop::PostAll(std::vector<Request>& requests)
{
    // An empty list succeeds even when the loop is stopped.
    if (requests.empty())
        return true;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fRunning || fStopping)
            return false;
        // One hold of the lock keeps the requests together, with no other poster's work between
        // them.
        for (Request& request : requests) {
            fQueue.push_back(std::move(request));
            fSentSeq++;
        }
    }
    fActivity += requests.size();
    WakeForPost();
    return true;
}

void DisplayLoop::RunOnLoop(LoopTask task)
{
    Enqueue(std::move(task));
}

bool DisplayLoop::Sync(bigtime_t timeout)
{
    // Waiting here would block the very thread that advances fHandledSeq.
    if (OnLoopThread())
        return true;
    std::unique_lock<std::mutex> lock(fLock);
    if (!fRunning)
        return false;
    uint64 target = fSentSeq;
    // A batch may pass the target, hence >=. The last test turns a wait ended by Stop into false.
    return fChanged.wait_for(lock, std::chrono::microseconds(timeout),
        [&] { return fHandledSeq >= target || !fRunning; }) && fRunning;
}

bool DisplayLoop::Idle() const
{
    // Asked before fLock is taken, since the timers' and replies' own locks must not be taken
    // inside it.
    if (fTimers.Running() || fReplies.Busy())
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    // The queue is already empty while a swapped-out batch still runs; the counts tell that apart
    // from idle.
    return fQueue.empty() && fHandledSeq == fSentSeq;
}

// --- timers and replies ----------------------------------------------------------------------

TimerId DisplayLoop::AddTimerAt(bigtime_t deadline, TimerCallback callback, bigtime_t interval)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fStopping)
            return kNoTimer;
    }
    return fTimers.Add(deadline, interval, std::move(callback));
}

bool DisplayLoop::CancelTimer(TimerId timer)
{
    return fTimers.Cancel(timer);
}

ReplyId DisplayLoop::SendToHandler(const BMessenger& target, const BMessage& message, bigtime_t timeout,
    ReplyCallback done)
{
    if (!Accepting())
        return kNoReply;
    return fReplies.Send(target, message, timeout, std::move(done));
}

} // namespace kit::display
