// Kit-private side of loopers: the shared lock, the queue state, the registry of handlers and
// loopers by token, and the entry points that the window and display-server parts use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <Looper.h>
#include <Messenger.h>

#include "app/private/MessagePrivate.h"
#include "support/private/LockCore.h"
#include "support/private/TimerHeap.h"

namespace kit::app {

// Ends a loop once the messages queued before it are handled.
constexpr uint32 kQuitLooper = '_LQT';

// A looper's lock: the support kit's lock core, shared with whoever waits on it, so that a
// waiter wakes with B_BAD_VALUE instead of touching a deleted looper.
using LooperLock = kit::support::LockCore;

// A looper's timers: the loop runs them on its thread between messages, with no lock held.
using LooperTimers = kit::support::TimerHeap<>;
using kit::support::kNoTimer;
using kit::support::TimerId;

struct LooperState {
    std::shared_ptr<LooperLock> lock = LooperLock::Create();
    thread_id constructingThread = -1;

    // The queue. Taken after the registry's lock, never before it.
    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<BMessage*> queue;
    bool idleRequested = false;
    // Shared, so a timer can be cancelled while the looper goes; timers are added only while
    // the looper is registered (AddLooperTimer), since adding wakes the queue.
    std::shared_ptr<LooperTimers> timers;
    bool working = false;           // a message, an idle pass or the way out is taken and not done
    // While a window's thread sits in a modal wait it takes only messages of this code; the
    // others wait for the end and keep nobody busy. 0: no modal wait.
    uint32 modalTakes = 0;
    bool quitNow = false;           // leave the loop before the next message
    bool closed = false;            // take no new messages
    bool externalQuitter = false;   // another thread will join and delete the looper

    std::thread thread;
    std::shared_ptr<std::atomic<bool>> threadDone;   // set by the thread as its very last step
    std::atomic<thread_id> threadId{-1};
    std::atomic<bool> runCalled{false};   // read by the headless idle probe from other threads
    bool deleteOnExit = true;       // false for the application, whose Run() returns

    // Looper locked.
    std::vector<BHandler*> handlers;
    BHandler* preferred = nullptr;
    BMessage* current = nullptr;
};

// Every handler and looper by token. Its lock is held while a message is put into a queue,
// so a looper cannot be deleted between being found and being given the message.
struct Registry {
    std::mutex mutex;
    int32 nextToken = 1;
    std::unordered_map<int32, BHandler*> handlers;
    std::unordered_map<int32, BLooper*> loopers;
    std::vector<int32> windows;   // be_app's window list, in registration order

    // Threads of loopers that deleted themselves. They may still be running the looper's
    // destructors, so the application joins them before it lets the program go on to exit,
    // and so does the process's exit before static objects go away.
    struct EndedThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<EndedThread> endedThreads;
};
Registry& TheRegistry();

class LooperAccess {
public:
    static int32 Token(const BHandler* handler) { return handler != nullptr ? handler->fToken : kNoToken; }
    static LooperState& State(BLooper* looper) { return *looper->fState; }
    // Registry locked.
    static BLooper* HandlerLooper(const BHandler* handler) { return handler->fLooper; }
    static status_t Enqueue(BLooper* looper, BMessage* message) { return looper->Enqueue(message); }

    // Any thread. Queues the message (owned, also on failure) for the handler in the looper.
    static status_t PostOwned(int32 looperToken, int32 handlerToken, bool preferred, BMessage* message);
    // Any thread. Queues the message (owned) for the handler in whatever looper holds it.
    static status_t PostToHandler(int32 handlerToken, BMessage* message);
    // Return address of replies: the handler, else be_app.
    static void SetReplyTo(BMessage& message, const BHandler* replyTo);
    static void SetReplyToToken(BMessage& message, int32 handlerToken);
    static BMessenger MakeMessenger(int32 looperToken, int32 handlerToken, bool preferred);
    static BMessenger MessengerForHandler(int32 handlerToken);   // its current looper
    static int32 MessengerLooper(const BMessenger& m) { return m.fLooperToken; }
    static int32 MessengerHandler(const BMessenger& m) { return m.fHandlerToken; }
    static bool MessengerPreferred(const BMessenger& m) { return m.fPreferred; }
    static status_t SendWithReplyToken(const BMessenger& target, const BMessage& message, int32 replyToken);
    // Waits for the answer in the slot and copies it out, with its own duty to answer.
    static status_t WaitForAnswer(const std::shared_ptr<ReplySlot>& slot, bigtime_t timeout, BMessage* answer);
    static status_t DeliverReply(BMessage& original, const BMessage& reply, const BHandler* replyTo,
                                 std::shared_ptr<ReplySlot> answerSlot);
};

// --- for the window and display-server parts of the kit ---

inline int32 HandlerToken(const BHandler* handler) { return LooperAccess::Token(handler); }

// Any thread. Queues the message for the handler (kNoToken: the looper itself) without
// copying it, and wakes the loop. Takes ownership, also on failure. B_BAD_PORT_ID when the
// looper is gone, B_BAD_HANDLER when the handler is not in it.
status_t PostOwnedMessage(int32 looperToken, BMessage* message, int32 handlerToken = kNoToken);

// Replies to the message go to the handler, in whatever looper holds it when the reply is
// sent (a drag message's reply handler, for example).
void SetReplyHandler(BMessage* message, const BHandler* replyTo);

// Any thread. Locks the looper by token; returns it locked, or NULL (status in *result)
// when it is gone or the wait timed out. Safe against the looper being deleted meanwhile.
BLooper* LockLooperByToken(int32 looperToken, bigtime_t timeout = B_INFINITE_TIMEOUT, status_t* result = nullptr);

// Any thread. Has the looper call its LoopIdle() hook soon.
status_t RequestIdlePass(int32 looperToken);

// Any thread. A timer of the looper: the callback runs on the looper's thread between
// messages, unlocked, at the deadline (a system_time()) and then every interval if it is > 0;
// it must not block (it posts a message, say). A timer set keeps nobody busy; a timer running
// does. kNoTimer when the looper is gone.
TimerId AddLooperTimer(int32 looperToken, bigtime_t deadline, bigtime_t interval, std::function<void()> callback);
// Any thread. True when the timer was still due. Once it returns the callback never starts
// again; from another thread than the looper's it waits for a run in progress to end.
bool CancelLooperTimer(int32 looperToken, TimerId timer);

// Any thread. True when no running looper has anything queued. With settled, also none is
// working, is due an idle pass (a window's pending update) or is still being deleted. A looper
// whose loop has not started counts as idle unless an idle pass is requested (a window shown
// but not running yet).
bool AllLoopersIdle(bool settled);
// Grows whenever a looper is given work; AllLoopersIdle compares it around its look.
void NoteLooperWork();

// Joins the threads of loopers that have deleted themselves, until none is left; the
// application does this before Run() returns and again when it is deleted, and the process
// does it at exit.
void JoinEndedLooperThreads();

// be_app's window list: BWindow's constructor registers, its destructor unregisters.
// BApplication::QuitRequested() asks each registered looper, and ~BApplication quits them.
void RegisterWindow(BLooper* window);
void UnregisterWindow(BLooper* window);
std::vector<int32> WindowTokens();   // a snapshot, in registration order

} // namespace kit::app
