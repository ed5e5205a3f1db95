// BApplication: the application looper, run on the thread that calls Run().

#include <Application.h>

#include <new>

#include <stdio.h>

#include <AppDefs.h>
#include <Catalog.h>
#include <Clipboard.h>

#include "app/private/ApplicationStart.h"
#include "app/private/LooperPrivate.h"

// Sets up the process-wide application object, runs its message loop on the calling thread and
// shuts the windows down. Construction publishes be_app, its messenger and the clipboard; Run()
// queues a ready message ahead of the others and stays in the loop until a quit marker or flag
// ends it. A quit request asks the windows first, and only if they all agree does Quit() close the
// queue. Windows are reached by token and locked before use, since they run on their own threads
// and can vanish at any moment.
BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {
// Filled before main by the parts above the app kit; plain constants, so no order of
// initialisation can find them half made.
constexpr int kMaxStartHooks = 4;
void (*sStartHooks[kMaxStartHooks])() = {};
int sStartHookCount = 0;
void (*sEndHooks[kMaxStartHooks])() = {};
int sEndHookCount = 0;
} // namespace

void kit::app::AddApplicationStartHook(void (*hook)())
{
    if (hook != nullptr && sStartHookCount < kMaxStartHooks)
        sStartHooks[sStartHookCount++] = hook;
}

void kit::app::AddApplicationEndHook(void (*hook)())
{
    if (hook != nullptr && sEndHookCount < kMaxStartHooks)
        sEndHooks[sEndHookCount++] = hook;
}

using kit::app::LooperAccess;
using kit::app::LooperState;

BApplication::BApplication(const char* signature) : BLooper("application")
{
    Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper("application")
{
    Init(signature, error);
}

void BApplication::Init(const char* signature, status_t* error)
{
    use_user_locale();   // before any window or alert takes its texts
    fSignature = signature != nullptr ? signature : "";
    fInitStatus = signature != nullptr && signature[0] != '\0' ? B_OK : B_BAD_VALUE;
    if (be_app != nullptr)
        fprintf(stderr, "BApplication \"%s\": another application object exists already\n", fSignature.String());
    LooperAccess::State(this).deleteOnExit = false;
    be_app = this;
    be_app_messenger = BMessenger(this);
    if (be_clipboard == nullptr)
        be_clipboard = new BClipboard("system");
    for (int i = 0; i < sStartHookCount; i++)
        sStartHooks[i]();
    if (error != nullptr)
        *error = fInitStatus;
}

BApplication::~BApplication()
{
    for (int i = 0; i < sEndHookCount; i++)
        sEndHooks[i]();
    // The windows still open go first; each is asked nothing, only quit.
    for (int32 token : kit::app::WindowTokens()) {
        if (token == LooperAccess::Token(this))
            continue;
        if (BLooper* window = kit::app::LockLooperByToken(token))
            window->Quit();
    }
    // Windows that closed themselves meanwhile may still be unwinding on their threads.
    kit::app::JoinEndedLooperThreads();
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
        delete be_clipboard;
        be_clipboard = nullptr;
    }
}

thread_id BApplication::Run()
{
    LooperState& state = LooperAccess::State(this);
    if (state.runCalled) {
        fprintf(stderr, "BApplication \"%s\": Run() called twice\n", fSignature.String());
        return B_BAD_THREAD_STATE;
    }
    state.runCalled = true;
    // The loop belongs to the thread that calls Run(), which need not be the one that constructed
    // the object.
    state.threadId = find_thread(nullptr);
    {
        std::lock_guard<std::mutex> guard(state.queueMutex);
        BMessage* ready = new (std::nothrow) BMessage(B_READY_TO_RUN);
        // Put at the front so that ReadyToRun() comes before messages posted between construction
        // and Run().
        if (ready != nullptr)
            state.queue.push_front(ready);
        state.queueWake.notify_one();
    }
    // Gives up the hold on the lock that construction left with the constructing thread; otherwise
    // a loop on another thread could not get it.
    state.lock->ReleaseOnceFor(state.constructingThread);
    RunLoop();
    // Windows that closed themselves may still run their destructors; the program may tear
    // down what they use as soon as Run() returns.
    kit::app::JoinEndedLooperThreads();
    return state.threadId;
}

void BApplication::Quit()
{
    // Finish what is queued, take nothing new, then leave the loop; from any thread.
    LooperState& state = LooperAccess::State(this);
    // Checking, closing and queueing happen under one lock, so two threads calling Quit() cannot
    // both add a marker.
    std::lock_guard<std::mutex> guard(state.queueMutex);
    if (state.closed)
        return;
    state.closed = true;
    BMessage* marker = new (std::nothrow) BMessage(kit::app::kQuitLooper);
    if (marker != nullptr)
        state.queue.push_back(marker);
    else
        state.quitNow = true;
    // Wakes a loop that is waiting on an empty queue. If the marker could not be allocated,
    // quitNow carries the request instead.
    state.queueWake.notify_one();
}

// Asks the windows in turn and quits each one that agrees before asking the next. If the second of
// three refuses, the first is already gone, the other two stay open and the application keeps
// running.
bool BApplication::QuitRequested()
{
    for (int32 token : kit::app::WindowTokens()) {
        if (token == LooperAccess::Token(this))
            continue;
        BLooper* window = kit::app::LockLooperByToken(token);
        if (window == nullptr)
            continue;   // quit meanwhile
        if (!window->QuitRequested()) {
            // A refusing window stays alive, so its lock has to be given back here; for one that
            // agrees, Quit() takes care of the lock.
            window->Unlock();
            return false;
        }
        window->Quit();
    }
    return true;
}

void BApplication::ReadyToRun() {}
void BApplication::AboutRequested() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    // Only messages addressed to the application itself are handled here; the same codes sent to
    // another handler go to BLooper. The handled cases return, so BLooper does not see them a
    // second time.
    if (message != nullptr && handler == this) {
        switch (message->what) {
            case B_READY_TO_RUN:
                ReadyToRun();
                return;
            case B_ABOUT_REQUESTED:
                AboutRequested();
                return;
            case B_QUIT_REQUESTED:
                if (QuitRequested())
                    Quit();
                return;
            default:
                break;
        }
    }
    BLooper::DispatchMessage(message, handler);
}

void BApplication::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

const char* BApplication::Signature() const
{
    return fSignature.String();
}

status_t BApplication::InitCheck() const
{
    return fInitStatus;
}
