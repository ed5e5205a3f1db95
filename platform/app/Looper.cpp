// BLooper: the queue, the loop, its timers, locking and quitting. The loop waits on a condition
// variable until a post wakes it or its next timer is due; it never polls.

#include <Looper.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <AppDefs.h>
#include <Application.h>
#include <Errors.h>

#include "app/private/LooperPrivate.h"

using kit::app::kNoToken;
using kit::app::LooperAccess;
using kit::app::LooperState;
using kit::app::MessageAccess;
using kit::app::TheRegistry;

// --- kit-private entry points ---

namespace kit::app {

status_t LooperAccess::PostOwned(int32 looperToken, int32 handlerToken, bool preferred, BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    Registry& registry = TheRegistry();
    std::unique_lock<std::mutex> guard(registry.mutex);
    auto found = registry.loopers.find(looperToken);
    if (found == registry.loopers.end()) {
        guard.unlock();
        delete message;
        return B_BAD_PORT_ID;
    }
    BLooper* looper = found->second;
    if (handlerToken != kNoToken && handlerToken != looperToken) {
        auto handler = registry.handlers.find(handlerToken);
        if (handler == registry.handlers.end() || handler->second->fLooper != looper) {
            guard.unlock();
            delete message;
            return B_BAD_HANDLER;
        }
    }
    MessageAccess::SetTarget(*message, handlerToken == looperToken ? kNoToken : handlerToken, preferred);
    MessageAccess::MarkDelivered(*message);
    return looper->Enqueue(message);
}

status_t LooperAccess::PostToHandler(int32 handlerToken, BMessage* message)
{
    int32 looperToken = kNoToken;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto handler = registry.handlers.find(handlerToken);
        if (handler != registry.handlers.end() && handler->second->fLooper != nullptr)
            looperToken = handler->second->fLooper->fToken;
    }
    // The handler may change loopers in between; PostOwned checks again under the lock.
    return PostOwned(looperToken, handlerToken, false, message);
}

void LooperAccess::SetReplyTo(BMessage& message, const BHandler* replyTo)
{
    if (replyTo == nullptr && be_app != nullptr)
        replyTo = be_app;
    SetReplyToToken(message, Token(replyTo));
}

void LooperAccess::SetReplyToToken(BMessage& message, int32 handlerToken)
{
    if (handlerToken == kNoToken && be_app != nullptr)
        handlerToken = be_app->fToken;
    int32 looperToken = kNoToken;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto handler = registry.handlers.find(handlerToken);
        if (handler != registry.handlers.end() && handler->second->fLooper != nullptr)
            looperToken = handler->second->fLooper->fToken;
    }
    MessageAccess::SetReturnAddress(message, looperToken, handlerToken);
}

status_t PostOwnedMessage(int32 looperToken, BMessage* message, int32 handlerToken)
{
    return LooperAccess::PostOwned(looperToken, handlerToken, false, message);
}

void SetReplyHandler(BMessage* message, const BHandler* replyTo)
{
    if (message != nullptr)
        LooperAccess::SetReplyTo(*message, replyTo);
}

BLooper* LockLooperByToken(int32 looperToken, bigtime_t timeout, status_t* result)
{
    Registry& registry = TheRegistry();
    std::shared_ptr<LooperLock> lock;
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto found = registry.loopers.find(looperToken);
        if (found != registry.loopers.end())
            lock = LooperAccess::State(found->second).lock;
    }
    status_t status = lock != nullptr ? lock->Acquire(timeout) : B_BAD_VALUE;
    if (status != B_OK) {
        if (result != nullptr)
            *result = status;
        return nullptr;
    }
    // A looper unregisters while it holds its own lock, so once we hold it the registry
    // tells the truth about whether the looper still exists.
    BLooper* looper = nullptr;
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto found = registry.loopers.find(looperToken);
        if (found != registry.loopers.end() && LooperAccess::State(found->second).lock == lock)
            looper = found->second;
    }
    if (looper == nullptr) {
        lock->Release();
        if (result != nullptr)
            *result = B_BAD_VALUE;
        return nullptr;
    }
    if (result != nullptr)
        *result = B_OK;
    return looper;
}

status_t RequestIdlePass(int32 looperToken)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.loopers.find(looperToken);
    if (found == registry.loopers.end())
        return B_BAD_PORT_ID;
    LooperState& state = LooperAccess::State(found->second);
    std::lock_guard<std::mutex> queueGuard(state.queueMutex);
    state.idleRequested = true;
    NoteLooperWork();
    state.queueWake.notify_one();
    return B_OK;
}

TimerId AddLooperTimer(int32 looperToken, bigtime_t deadline, bigtime_t interval, std::function<void()> callback)
{
    // The registry's lock keeps the looper, whose queue the adding wakes, from going meanwhile.
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.loopers.find(looperToken);
    if (found == registry.loopers.end())
        return kNoTimer;
    return LooperAccess::State(found->second).timers->Add(deadline, interval, std::move(callback));
}

bool CancelLooperTimer(int32 looperToken, TimerId timer)
{
    if (timer == kNoTimer)
        return false;
    std::shared_ptr<LooperTimers> timers;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto found = registry.loopers.find(looperToken);
        if (found != registry.loopers.end())
            timers = LooperAccess::State(found->second).timers;
    }
    // Unregistered, the looper's loop has ended: its timers never run again.
    return timers != nullptr && timers->Cancel(timer);
}

namespace {
std::atomic<uint64> sLooperWork{0};
}

void NoteLooperWork()
{
    sLooperWork.fetch_add(1);
}

// Whether anything in the looper keeps the program busy. Its queue lock held.
static bool LooperIdle(const LooperState& state, bool settled)
{
    if (state.threadId.load() == -1) {
        // No thread yet: what is posted waits for a Run() that may never come, but a window
        // being shown has asked for its first pass already.
        return !(settled && state.idleRequested);
    }
    for (BMessage* message : state.queue) {
        if (state.modalTakes == 0 || message->what == state.modalTakes)
            return false;
    }
    if (!settled)
        return true;
    // A closed looper runs no more idle passes.
    return !state.working && !(state.idleRequested && !state.closed);
}

bool AllLoopersIdle(bool settled)
{
    // Work handed to a looper already looked at shows as a change of the counter, so one look
    // is enough: a looper busy with a message that posts to another is seen either working or
    // by the counter.
    uint64 before = sLooperWork.load();
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (settled) {
        for (const Registry::EndedThread& ended : registry.endedThreads) {
            if (ended.done != nullptr && !ended.done->load())
                return false;   // still in the destructors of a looper that deleted itself
        }
    }
    for (auto& [token, looper] : registry.loopers) {
        LooperState& state = LooperAccess::State(looper);
        std::lock_guard<std::mutex> queue(state.queueMutex);
        if (!LooperIdle(state, settled))
            return false;
    }
    return sLooperWork.load() == before;
}

void JoinEndedLooperThreads()
{
    Registry& registry = TheRegistry();
    for (;;) {
        std::vector<Registry::EndedThread> ended;
        {
            std::lock_guard<std::mutex> guard(registry.mutex);
            ended.swap(registry.endedThreads);
        }
        if (ended.empty())
            return;
        for (Registry::EndedThread& entry : ended) {
            if (entry.thread.get_id() == std::this_thread::get_id())
                entry.thread.detach();
            else if (entry.thread.joinable())
                entry.thread.join();
        }
    }
}

// Joins the ended threads that have already finished, so that a long-lived process does not
// collect them; never waits.
static void ReapFinishedLooperThreads()
{
    Registry& registry = TheRegistry();
    std::vector<Registry::EndedThread> finished;
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto& ended = registry.endedThreads;
        auto split = std::stable_partition(ended.begin(), ended.end(),
            [](const Registry::EndedThread& entry) { return entry.done == nullptr || !entry.done->load(); });
        std::move(split, ended.end(), std::back_inserter(finished));
        ended.erase(split, ended.end());
    }
    for (Registry::EndedThread& entry : finished)
        entry.thread.join();
}

void RegisterWindow(BLooper* window)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    int32 token = LooperAccess::Token(window);
    if (std::find(registry.windows.begin(), registry.windows.end(), token) == registry.windows.end())
        registry.windows.push_back(token);
}

void UnregisterWindow(BLooper* window)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    int32 token = LooperAccess::Token(window);
    registry.windows.erase(std::remove(registry.windows.begin(), registry.windows.end(), token),
                           registry.windows.end());
}

std::vector<int32> WindowTokens()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.windows;
}

} // namespace kit::app

// --- construction ---

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
    : BHandler(name), fState(std::make_unique<LooperState>())
{
    fState->constructingThread = find_thread(nullptr);
    fState->timers = std::make_shared<kit::app::LooperTimers>([state = fState.get()] {
        std::lock_guard<std::mutex> guard(state->queueMutex);
        state->queueWake.notify_one();
    });
    fState->lock->Acquire(B_INFINITE_TIMEOUT);
    fState->handlers.push_back(this);
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    fLooper = this;
    registry.loopers[fToken] = this;
}

BLooper::~BLooper()
{
    LooperState& state = *fState;
    if (state.thread.joinable() && state.thread.get_id() != std::this_thread::get_id()) {
        // Deleting a running looper from outside is a caller's error; keep the process alive.
        fprintf(stderr, "BLooper \"%s\": deleted while its thread runs; use Quit()\n", Name());
        state.thread.detach();
    }
    {
        kit::app::Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.loopers.erase(fToken);
        registry.windows.erase(std::remove(registry.windows.begin(), registry.windows.end(), fToken),
                               registry.windows.end());
        for (BHandler* handler : state.handlers) {
            if (handler == this)
                continue;
            handler->fLooper = nullptr;
            if (handler->fNextHandler == this)
                handler->fNextHandler = nullptr;
        }
        fLooper = nullptr;
    }
    state.lock->Kill();

    std::deque<BMessage*> left;
    {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        left.swap(state.queue);
        state.closed = true;
    }
    // Unanswered synchronous messages answer B_NO_REPLY as they go.
    for (BMessage* message : left)
        delete message;
    delete state.current;
    state.current = nullptr;
}

// --- posting ---

status_t BLooper::Enqueue(BMessage* message)
{
    LooperState& state = *fState;
    {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        if (!state.closed) {
            // The loop only sleeps on an empty queue, so only the first message wakes it.
            bool wasEmpty = state.queue.empty();
            state.queue.push_back(message);
            kit::app::NoteLooperWork();
            if (wasEmpty)
                state.queueWake.notify_one();
            return B_OK;
        }
    }
    delete message;
    return B_BAD_VALUE;
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    BMessage* copy = new (std::nothrow) BMessage(*message);
    if (copy == nullptr)
        return B_NO_MEMORY;
    MessageAccess::SetReplySlot(*copy, nullptr);
    LooperAccess::SetReplyTo(*copy, nullptr);
    MessageAccess::SetTarget(*copy, kNoToken, false);
    MessageAccess::MarkDelivered(*copy);
    return Enqueue(copy);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
    BMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    if (handler != nullptr && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    BMessage* copy = new (std::nothrow) BMessage(*message);
    if (copy == nullptr)
        return B_NO_MEMORY;
    MessageAccess::SetReplySlot(*copy, nullptr);
    LooperAccess::SetReplyTo(*copy, replyTo);
    if (handler == nullptr)
        MessageAccess::SetTarget(*copy, kNoToken, true);
    else
        MessageAccess::SetTarget(*copy, handler == this ? kNoToken : handler->fToken, false);
    MessageAccess::MarkDelivered(*copy);
    return Enqueue(copy);
}

// --- dispatch ---

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message == nullptr || handler == nullptr)
        return;
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

void BLooper::Dispatch(BMessage* message)
{
    LooperState& state = *fState;
    if (message->what == kit::app::kQuitLooper && MessageAccess::TargetToken(*message) == kNoToken) {
        delete message;
        std::lock_guard<std::mutex> guard(state.queueMutex);
        state.quitNow = true;
        return;
    }

    BHandler* handler = nullptr;
    int32 token = MessageAccess::TargetToken(*message);
    if (MessageAccess::UsesPreferred(*message)) {
        handler = state.preferred != nullptr ? state.preferred : this;
    } else if (token == kNoToken || token == fToken) {
        handler = this;
    } else {
        kit::app::Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto found = registry.handlers.find(token);
        if (found != registry.handlers.end() && found->second->fLooper == this)
            handler = found->second;
    }
    if (handler == nullptr) {
        // The handler left this looper after the message was sent.
        delete message;
        return;
    }

    BMessage* saved = state.current;
    state.current = message;
    DispatchMessage(message, handler);
    BMessage* left = state.current;
    state.current = saved;
    delete left;
}

BMessage* BLooper::CurrentMessage() const
{
    return fState->current;
}

BMessage* BLooper::DetachCurrentMessage()
{
    BMessage* message = fState->current;
    fState->current = nullptr;
    return message;
}

void BLooper::LoopIdle() {}
void BLooper::LoopExiting() {}

void BLooper::RequestIdlePass()
{
    LooperState& state = *fState;
    std::lock_guard<std::mutex> guard(state.queueMutex);
    state.idleRequested = true;
    kit::app::NoteLooperWork();
    state.queueWake.notify_one();
}

// Sleeps until there is a message, an idle pass, the way out or a timer due. The queue's
// lock held; the timers' lock is taken inside it, never the other way round.
static void WaitForWork(LooperState& state, std::unique_lock<std::mutex>& guard)
{
    for (;;) {
        if (state.quitNow || !state.queue.empty() || state.idleRequested)
            return;
        bigtime_t wait = state.timers->WaitTime(system_time());
        if (wait == 0)
            return;
        if (wait < 0)
            state.queueWake.wait(guard);
        else
            state.queueWake.wait_for(guard, std::chrono::microseconds(wait));
    }
}

void BLooper::RunLoop()
{
    LooperState& state = *fState;
    std::shared_ptr<kit::app::LooperLock> lock = state.lock;
    bool locked = false;
    for (;;) {
        BMessage* message = nullptr;
        {
            std::unique_lock<std::mutex> guard(state.queueMutex);
            WaitForWork(state, guard);
            // Working from here: the timers, the message, the idle pass or the way out.
            state.working = true;
            if (state.quitNow)
                break;
        }
        // Due timers first, unlocked: what they post queues behind what came before.
        state.timers->RunDue(system_time());
        {
            std::lock_guard<std::mutex> guard(state.queueMutex);
            if (state.quitNow)
                break;
            if (!state.queue.empty()) {
                message = state.queue.front();
                state.queue.pop_front();
                if (state.queue.empty())
                    state.idleRequested = true;   // the idle pass follows the last message
            } else if (state.idleRequested) {
                state.idleRequested = false;
            } else {
                state.working = false;   // only timers were due
                continue;
            }
        }
        lock->Acquire(B_INFINITE_TIMEOUT);
        if (message != nullptr)
            Dispatch(message);
        else
            LoopIdle();
        {
            // A quit from the dispatch keeps the lock to the end, so that nobody slips in
            // between and finds a looper that is about to delete itself.
            std::lock_guard<std::mutex> guard(state.queueMutex);
            locked = state.quitNow;
            // A looper on its way out stays working until it is gone from the registry.
            state.working = locked;
        }
        if (locked)
            break;
        lock->Release();
    }

    // Own-thread quits drop what is still queued.
    std::deque<BMessage*> left;
    if (!locked)
        lock->Acquire(B_INFINITE_TIMEOUT);
    LoopExiting();
    bool deleteSelf;
    {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        state.closed = true;
        left.swap(state.queue);
        deleteSelf = state.deleteOnExit && !state.externalQuitter;
    }
    for (BMessage* message : left)
        delete message;
    if (deleteSelf) {
        {
            // Gone for messengers from here on, before any subclass destructor runs.
            kit::app::Registry& registry = TheRegistry();
            std::lock_guard<std::mutex> guard(registry.mutex);
            registry.loopers.erase(fToken);
            // The thread goes on through the destructors below; BApplication::Run joins it.
            registry.endedThreads.push_back({std::move(state.thread), state.threadDone});
        }
        delete this;   // still locked: the lock dies with the looper
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        state.working = false;
    }
    lock->Release();
}

// --- running and quitting ---

thread_id BLooper::Run()
{
    LooperState& state = *fState;
    if (state.runCalled) {
        fprintf(stderr, "BLooper \"%s\": Run() called on a running looper\n", Name());
        return B_BAD_THREAD_STATE;
    }
    state.runCalled = true;
    kit::app::ReapFinishedLooperThreads();
    // Registered after the kit's static objects exist, so it runs before they are destroyed.
    static std::once_flag joinAtExit;
    std::call_once(joinAtExit, [] { atexit([] { kit::app::JoinEndedLooperThreads(); }); });
    std::mutex started;
    std::condition_variable startedCv;
    bool ready = false;
    auto done = std::make_shared<std::atomic<bool>>(false);
    state.threadDone = done;
    try {
        state.thread = std::thread([&, this, done] {
            char name[16] = {};
            strncpy(name, Name()[0] != '\0' ? Name() : "looper", sizeof(name) - 1);
            pthread_setname_np(pthread_self(), name);
            fState->threadId = find_thread(nullptr);
            {
                std::lock_guard<std::mutex> guard(started);
                ready = true;
                startedCv.notify_one();
            }
            RunLoop();
            done->store(true);   // the looper may be gone: touch only what the thread owns
        });
    } catch (const std::system_error&) {
        state.runCalled = false;
        return B_NO_MORE_THREADS;
    }
    {
        std::unique_lock<std::mutex> guard(started);
        startedCv.wait(guard, [&] { return ready; });
    }
    thread_id id = state.threadId;
    // The lock the constructor took is released here, whichever thread calls Run(); the
    // loop may quit and delete the looper as soon as it is free.
    state.lock->ReleaseOnceFor(state.constructingThread);
    return id;
}

void BLooper::Quit()
{
    LooperState& state = *fState;
    if (!state.runCalled) {
        delete this;
        return;
    }
    if (find_thread(nullptr) == state.threadId) {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        state.quitNow = true;
        state.closed = true;
        state.queueWake.notify_one();
        return;
    }
    QuitFromOtherThread();
}

void BLooper::QuitFromOtherThread()
{
    LooperState& state = *fState;
    std::shared_ptr<kit::app::LooperLock> lock = state.lock;
    if (!lock->HeldByCaller()) {
        fprintf(stderr, "BLooper \"%s\": Quit() called without holding the lock\n", Name());
        if (lock->Acquire(B_INFINITE_TIMEOUT) != B_OK)
            return;
    }
    {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        if (state.externalQuitter) {
            // Another thread is already waiting to delete it.
            lock->ReleaseAllForCaller();
            return;
        }
        state.externalQuitter = true;
        BMessage* marker = new (std::nothrow) BMessage(kit::app::kQuitLooper);
        if (marker != nullptr)
            state.queue.push_back(marker);
        else
            state.quitNow = true;
        kit::app::NoteLooperWork();
        state.closed = true;
        state.queueWake.notify_one();
    }
    lock->ReleaseAllForCaller();
    if (state.thread.joinable())
        state.thread.join();
    // Unregister holding the lock, as the loop itself would, so that LockLooperByToken never
    // hands out a looper that is being deleted.
    lock->Acquire(B_INFINITE_TIMEOUT);
    {
        kit::app::Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.loopers.erase(fToken);
    }
    delete this;
}

bool BLooper::QuitRequested()
{
    return true;
}

// --- handlers ---

void BLooper::AddHandler(BHandler* handler)
{
    if (handler == nullptr)
        return;
    {
        kit::app::Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        if (handler->fLooper == this)
            return;
        if (handler->fLooper != nullptr) {
            fprintf(stderr, "BLooper \"%s\": AddHandler(\"%s\"): the handler belongs to another looper\n",
                    Name(), handler->Name());
            return;
        }
        handler->fLooper = this;
    }
    if (handler->fNextHandler == nullptr)
        handler->fNextHandler = this;
    fState->handlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (handler == nullptr || handler == this)
        return false;
    {
        kit::app::Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        if (handler->fLooper != this)
            return false;
        handler->fLooper = nullptr;
    }
    auto& handlers = fState->handlers;
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
    if (handler->fNextHandler == this)
        handler->fNextHandler = nullptr;
    if (fState->preferred == handler)
        fState->preferred = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const
{
    return static_cast<int32>(fState->handlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    if (index < 0 || index >= CountHandlers())
        return nullptr;
    return fState->handlers[static_cast<size_t>(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
    auto& handlers = fState->handlers;
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    return found == handlers.end() ? -1 : static_cast<int32>(found - handlers.begin());
}

BHandler* BLooper::PreferredHandler() const
{
    return fState->preferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
    if (handler != nullptr && handler->Looper() != this)
        return;
    fState->preferred = handler;
}

// --- locking ---

bool BLooper::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    // Keep the lock alive on our own: the looper may be deleted while we wait.
    std::shared_ptr<kit::app::LooperLock> lock = fState->lock;
    return lock->Acquire(timeout);
}

void BLooper::Unlock()
{
    fState->lock->Release();
}

bool BLooper::IsLocked() const
{
    return fState->lock->HeldByCaller();
}

thread_id BLooper::LockingThread() const
{
    return fState->lock->Owner();
}

int32 BLooper::CountLocks() const
{
    return fState->lock->Count();
}

thread_id BLooper::Thread() const
{
    return fState->threadId;
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
    kit::app::Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (auto& entry : registry.loopers) {
        if (LooperAccess::State(entry.second).threadId == thread)
            return entry.second;
    }
    return nullptr;
}
