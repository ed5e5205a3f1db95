// The display thread's loop: the thread, the queue of requests, the wake, the timers and the
// messages with replies. It knows no window and no screen: what it runs is its client's (the
// display server's), and what it offers a backend is its BackendHost face.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "display/BackendHost.h"
#include "display/Protocol.h"
#include "display/Replies.h"
#include "display/TimerQueue.h"

namespace kit::display {

// What the loop drives, all on the display thread.
class LoopClient {
public:
    virtual status_t OpenOnLoop() = 0;                                    // first, on the new thread
    virtual void CarryOut(Request& request, std::vector<Event>& events) = 0;
    virtual void Deliver(std::vector<Event>& events) = 0;                 // what the screen or a task caused
    // Waits up to timeout (negative: forever) for input or for wakeFd, appending what came.
    virtual void WaitEvents(std::vector<Event>& events, int wakeFd, bigtime_t timeout) = 0;

protected:
    ~LoopClient() = default;
};

class DisplayLoop final : public BackendHost {
public:
    DisplayLoop();
    ~DisplayLoop();                                              // stops the thread
    DisplayLoop(const DisplayLoop&) = delete;
    DisplayLoop& operator=(const DisplayLoop&) = delete;

    // Starts the thread, which opens the client and runs until Stop; the client's error when it
    // does not open.
    status_t Start(LoopClient& client);
    // The same in two halves: the thread begins opening and BeginStart returns at once;
    // FinishStart waits for the opening's answer.
    status_t BeginStart(LoopClient& client);
    status_t FinishStart();
    // Any thread but the display thread: ends the thread, drops what is queued, every timer and
    // every pending reply.
    bool Stop();                                                 // false when no thread ran
    bool Accepting() const;                                      // running and not stopping
    bool OnLoopThread() const { return std::this_thread::get_id() == fThreadId; }

    // Any thread; in order, waking the loop once. False (nothing queued) once stopping.
    bool Post(Request request);
    bool PostAll(std::vector<Request>& requests);

    // --- BackendHost: any thread. Timers are taken from before Start on (a backend's deadlines
    // while it opens), and refused (kNoTimer) once the loop stops: a window may outlive it.
    TimerId AddTimerAt(bigtime_t deadline, TimerCallback callback, bigtime_t interval = 0) override;
    bool CancelTimer(TimerId timer) override;
    ReplyId SendToHandler(const BMessenger& target, const BMessage& message, bigtime_t timeout,
        ReplyCallback done) override;
    void RunOnLoop(LoopTask task) override;
    ServerTime LastUserTime() const override { return fLastUserTime.load(); }
    using BackendHost::AddTimer;

    // True when done had not run; it never will, and what it holds is freed.
    bool CancelReply(ReplyId reply) { return fReplies.Cancel(reply); }
    size_t PendingReplyCount() const { return fReplies.Count(); }

    // Display thread: the screen's time of an input event delivered.
    void NoteUserTime(ServerTime time) { fLastUserTime = time; }
    void NoteActivity() { fActivity++; }
    // Any thread. Waits until everything queued before the call is carried out and the events
    // it caused are delivered; false on timeout or when the loop is not running.
    bool Sync(bigtime_t timeout);
    uint64 Activity() const { return fActivity.load(); }
    bool Idle() const;                                           // all carried out, no timer or reply running

private:
    using Work = std::variant<Request, LoopTask>;                // a request, or the host's work

    void Run();
    void Dispatch(Work& work, std::vector<Event>& events);
    bool Enqueue(Work work);
    void Wake();                                                 // always writes the wake
    void WakeForPost();                                          // only while the loop sleeps
    void DrainWake();
    void Sleep(std::vector<Event>& events);                      // until input, a post, a timer or a reply
    void RunTimers(std::vector<Event>& events);
    void RunReplies();

    LoopClient* fClient = nullptr;
    std::thread fThread;
    std::future<status_t> fOpened;                  // the opening's result, until taken
    std::atomic<std::thread::id> fThreadId{};
    int fWakeFd = -1;

    mutable std::mutex fLock;                                    // guards everything below
    std::condition_variable fChanged;
    std::deque<Work> fQueue;
    uint64 fSentSeq = 0;
    uint64 fHandledSeq = 0;
    bool fRunning = false;
    bool fStopping = false;

    TimerQueue fTimers;                                          // its own lock; never taken inside fLock
    PendingReplies fReplies;                                     // the same; deadlines in fTimers
    std::atomic<bool> fSleeping{false};                          // the loop waits in WaitEvents
    std::atomic<ServerTime> fLastUserTime{0};
    std::atomic<uint64> fActivity{0};
};

} // namespace kit::display
