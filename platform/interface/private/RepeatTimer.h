// A key-repeat style timer: posts a message to a handler after a first delay, then at every
// interval, from a thread of its own that sleeps until each deadline (it never polls). At most
// one tick waits in the queue at a time: the handler calls Handled() when it takes one.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <OS.h>
#include <SupportDefs.h>

class BHandler;

namespace kit::interface {

class RepeatTimer {
public:
    // The handler must be in a looper.
    RepeatTimer(const BHandler* target, uint32 what, bigtime_t delay, bigtime_t interval);
    ~RepeatTimer();   // no tick is posted once it returns
    RepeatTimer(const RepeatTimer&) = delete;
    RepeatTimer& operator=(const RepeatTimer&) = delete;

    void Handled();   // the target took a tick; the next may be posted

private:
    void Run(bigtime_t delay, bigtime_t interval);

    int32 fLooper;
    int32 fHandler;
    uint32 fWhat;
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false;
    bool fTickQueued = false;
    std::thread fThread;
};

} // namespace kit::interface
