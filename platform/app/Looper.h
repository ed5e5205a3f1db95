// BLooper: a thread that takes messages from a FIFO queue and dispatches them to its
// handlers, with the looper locked around each dispatch. Loopers delete themselves when they
// quit, so create them with new.
#pragma once

#include <memory>

#include <Handler.h>
#include <Message.h>
#include <OS.h>

namespace kit::app {
struct LooperState;
}

#define B_LOOPER_PORT_DEFAULT_CAPACITY 100

enum {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20
};

class BLooper : public BHandler {
public:
    // The new looper is locked by the constructing thread; Run() releases that lock.
    // Priority and capacity are accepted for compatibility; the queue has no fixed bound.
    explicit BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
                     int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    ~BLooper() override;   // only through Quit(), or on a looper that never ran

    // Any thread. The message is copied; the caller keeps its own. The forms without a
    // handler address the looper itself; a NULL handler means the preferred handler at
    // dispatch time (the looper when there is none). B_MISMATCHED_VALUES when the handler
    // belongs to another looper, B_BAD_VALUE when the looper no longer takes messages.
    // Replies go to replyTo, else to be_app.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
    status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

    // Looper thread, looper locked. The default sends B_QUIT_REQUESTED aimed at the looper
    // to QuitRequested() (and quits when it agrees) and everything else to
    // handler->MessageReceived(). Never delete the message.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    // The message being dispatched, NULL outside dispatch. Detaching hands it (and the
    // duty to answer a waiting sender) to the caller, who deletes it.
    BMessage* CurrentMessage() const;
    BMessage* DetachCurrentMessage();

    // Looper locked. The looper never deletes its handlers.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    BHandler* PreferredHandler() const;
    void SetPreferredHandler(BHandler* handler);

    // Starts the looper's thread (named after the looper) and returns its id.
    virtual thread_id Run();
    // Looper locked. From the looper's own thread: the loop stops after the current
    // dispatch, queued messages are dropped and the looper deletes itself; the call returns
    // so the handler can unwind. From another thread: waits until the messages already
    // queued are handled, ends the thread, deletes the looper and returns.
    virtual void Quit();
    virtual bool QuitRequested();   // default true

    // The lock is recursive and belongs to a thread; every Lock() needs its own Unlock().
    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);   // B_OK, B_TIMED_OUT, B_BAD_VALUE (deleted)
    void Unlock();                                 // holder only
    bool IsLocked() const;                         // true only for the holding thread
    thread_id LockingThread() const;               // -1 when free
    int32 CountLocks() const;
    thread_id Thread() const;                      // -1 before Run()

    static BLooper* LooperForThread(thread_id thread);

protected:
    // --- hooks for loopers that do more than dispatch (BWindow) ---
    // Looper thread, looper locked: the queue has run dry, or RequestIdlePass() was called.
    // A window's update pass runs here, so invalidations coalesce until the queue is idle.
    virtual void LoopIdle();
    // Looper thread, looper locked: the loop has ended and the thread is about to end.
    virtual void LoopExiting();
    // Any thread: have the loop call LoopIdle() soon even when nothing is queued.
    void RequestIdlePass();
    // Input from the display server and other kit threads goes through
    // kit::app::PostOwnedMessage (app/private/LooperPrivate.h): no copy, wakes the loop.

private:
    friend class BApplication;
    friend class kit::app::LooperAccess;
    friend struct kit::app::LooperState;

    void RunLoop();
    void Dispatch(BMessage* message);
    status_t Enqueue(BMessage* message);   // takes ownership
    void QuitFromOtherThread();

    std::unique_ptr<kit::app::LooperState> fState;
};
