// ModalWait: the modal loop shared by the panels that block their caller.
#include "interface/private/ModalWait.h"

#include <algorithm>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "app/private/LooperPrivate.h"
#include "interface/private/WindowPrivate.h"

namespace kit::interface {

namespace {

// The window whose thread is calling, when that thread holds it.
BWindow* CallingWindow()
{
    // Null for a thread without a looper and for a looper that is no window; such callers wait on
    // the condition variable instead.
    auto* window = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
    return window != nullptr && window->IsLocked() ? window : nullptr;
}

// Marks the looper's state for the time of the wait: its thread takes only exposes, so the
// other messages in its queue keep nobody waiting for idle.
class ModalMark {
public:
    explicit ModalMark(app::LooperState& state) : fState(state)
    {
        std::lock_guard<std::mutex> queue(fState.queueMutex);
        // The earlier value is kept so that a wait nested inside another restores the outer one's
        // setting.
        fSaved = fState.modalTakes;
        fState.modalTakes = kMsgExpose;
    }
    ~ModalMark()
    {
        std::lock_guard<std::mutex> queue(fState.queueMutex);
        fState.modalTakes = fSaved;
    }

private:
    app::LooperState& fState;
    uint32 fSaved = 0;
};

} // namespace

void UpdateBeforeBlocking()
{
    if (BWindow* window = CallingWindow())
        WindowAccess::Data(window).Update();
}

void ModalWait::Finish()
{
    int32 looper;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // The flag is set before the token is read, while WaitAsWindow stores its token before
        // testing the flag. Whichever comes first, the finish is noticed.
        fFinished = true;
        looper = fWaitingLooper;
        fDone.notify_all();
    }
    if (looper != -1)
        app::RequestIdlePass(looper);   // wakes a window's thread sleeping on its queue
}

void ModalWait::Wake()
{
    int32 looper;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Several wakes before the waiter runs merge into one, so onWake should read the current
        // state rather than count calls.
        fWoken = true;
        looper = fWaitingLooper;
        fDone.notify_all();
    }
    if (looper != -1)
        app::RequestIdlePass(looper);
}

void ModalWait::Wait(const std::function<void()>& onWake)
{
    if (BWindow* window = CallingWindow()) {
        WaitAsWindow(window, onWake);
        return;
    }
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fDone.wait(lock, [this] { return fFinished.load() || fWoken.load(); });
        // Finishing wins over a pending wake, whose callback is then skipped.
        if (fFinished)
            return;
        // Cleared before the callback, so a Wake during it brings another round.
        fWoken = false;
        if (onWake) {
            // Finish and Wake take this lock, so holding it through the callback would block them.
            lock.unlock();
            onWake();
            lock.lock();
        }
    }
}

// Blocks the window's own thread yet keeps the window painted, by handling exposes from its queue
// between sleeps.
void ModalWait::WaitAsWindow(BWindow* window, const std::function<void()>& onWake)
{
    WindowData& d = WindowAccess::Data(window);
    app::LooperState& state = app::LooperAccess::State(window);
    int32 token = app::HandlerToken(window);
    {
        std::lock_guard<std::mutex> lock(fLock);
        fWaitingLooper = token;
    }
    ModalMark mark(state);
    d.Update();
    for (;;) {
        std::vector<BMessage*> exposes;
        {
            std::unique_lock<std::mutex> queue(state.queueMutex);
            auto hasExpose = [&] {
                for (BMessage* m : state.queue) {
                    if (m->what == kMsgExpose)
                        return true;
                }
                return false;
            };
            state.working = false;   // asleep on the queue, as the loop would be
            state.queueWake.wait(queue,
                [&] { return fFinished.load() || fWoken.load() || state.idleRequested || hasExpose(); });
            state.working = true;
            // Returning releases the queue lock before the mark's destructor takes the same mutex;
            // the mark must stay outside this scope.
            if (fFinished)
                return;
            state.idleRequested = false;
            // Other messages stay in their order for the normal loop: key, expose, mouse leaves
            // key, mouse.
            for (auto it = state.queue.begin(); it != state.queue.end();) {
                if ((*it)->what == kMsgExpose) {
                    exposes.push_back(*it);
                    it = state.queue.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The exchange comes first so the flag is cleared even without a callback; left set, it
        // would keep the loop from sleeping. The queue mutex is already released here.
        if (fWoken.exchange(false) && onWake)
            onWake();
        for (BMessage* expose : exposes) {
            d.Exposed(expose);
            // Taken off the queue, the message belongs to this loop.
            delete expose;
        }
        // Paints what the callback and the exposes made invalid before sleeping again.
        d.Update();
    }
}

} // namespace kit::interface
