// The wait behind a modal call (an alert's Go, a pop-up menu's Go): the calling thread blocks
// until the panel calls Finish(). A window's thread that waits keeps its window's updates
// going: it sleeps on its own queue's wake-up, so an update request or an expose wakes it as
// well as the end; it then draws and presents, and leaves every other message queued. Nothing
// polls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <SupportDefs.h>

class BWindow;

namespace kit::interface {

class ModalWait {
public:
    ModalWait() = default;
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;

    // The calling thread; returns once Finish() has been called. onWake runs on the waiting
    // thread (with its window locked, when it is a window's) after each Wake(), so a panel can
    // have its caller's window change while the caller waits.
    void Wait(const std::function<void()>& onWake = {});
    void Finish();   // any thread
    void Wake();     // any thread

private:
    void WaitAsWindow(BWindow* window, const std::function<void()>& onWake);

    std::mutex fLock;
    std::condition_variable fDone;
    std::atomic<bool> fFinished{false};
    std::atomic<bool> fWoken{false};
    int32 fWaitingLooper = -1;   // the window whose queue the waiter sleeps on
};

// Before a call that blocks the calling thread: when it is a window's thread holding its window,
// the window draws what is pending and sends to the screen what its hooks drew.
void UpdateBeforeBlocking();

} // namespace kit::interface
