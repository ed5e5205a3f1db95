// BApplication's run and quit, and BInvoker.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Invoker.h>
#include <OS.h>

#include "Waiter.h"
#include "app/private/LooperPrivate.h"

namespace {

using namespace std::chrono_literals;

// Ends a Run() that hangs, so the test fails instead.
class Watchdog {
public:
    // The thread sleeps until the destructor's bump or until the limit passes, and only the second
    // case quits the application. be_app is checked because the application may already be deleted
    // by then.
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(10))
        : fThread([this, limit] {
              if (!fDone.WaitFor(1, limit)) {
                  fFired = true;
                  if (be_app != nullptr)
                      be_app->Quit();
              }
          })
    {
    }
    ~Watchdog()
    {
        // The bump comes first, or join would wait out the whole limit.
        fDone.Bump();
        fThread.join();
    }
    bool Fired() const { return fFired; }

private:
    // Declared before fThread, because members are built in this order and the thread uses both
    // flags as soon as it starts.
    Waiter fDone;
    std::atomic<bool> fFired{false};
    std::thread fThread;
};

// Notes each hook call by name in the order of arrival, so a test can compare the whole sequence.
// onReady and onMessage let a test act from inside the loop.
class TestApp : public BApplication {
public:
    TestApp() : BApplication("application/x-vnd.test-app") {}
    void ReadyToRun() override
    {
        events.push_back("ready");
        if (onReady)
            onReady();
    }
    void AboutRequested() override { events.push_back("about"); }
    bool QuitRequested() override
    {
        events.push_back("quit?");
        bool mine = true;
        // Answers are used up front to back; with none left the application agrees for its own
        // part. A false answer stops before the base class, so the windows are not asked.
        if (!quitAnswers.empty()) {
            mine = quitAnswers.front();
            quitAnswers.erase(quitAnswers.begin());
        }
        return mine && BApplication::QuitRequested();
    }
    void MessageReceived(BMessage* message) override
    {
        events.push_back("message");
        if (onMessage)
            onMessage(message);
        BApplication::MessageReceived(message);
    }

    std::function<void()> onReady;
    std::function<void(BMessage*)> onMessage;
    std::vector<const char*> events;
    std::vector<bool> quitAnswers;
};

TEST(Application, RunRoutesQuitAndAboutRequests)
{
    TestApp* app = new TestApp;
    EXPECT_EQ(be_app, app);
    EXPECT_TRUE(be_app_messenger.IsValid());
    EXPECT_EQ(app->InitCheck(), B_OK);
    app->quitAnswers = {false, true};
    // Posting from ReadyToRun queues all five before the loop handles the first, which fixes the
    // order. 'othr' and 'none' give the two "message" events, on either side of the two quit
    // requests.
    app->onReady = [app] {
        app->PostMessage(B_ABOUT_REQUESTED);
        app->PostMessage('othr');
        app->PostMessage(B_QUIT_REQUESTED);   // refused
        app->PostMessage(B_QUIT_REQUESTED);   // agreed
        app->PostMessage('none');             // still queued before the quit: handled
    };
    thread_id self = find_thread(nullptr);
    Watchdog watchdog;
    // The loop runs in the calling thread, and Run returns that thread's id.
    EXPECT_EQ(app->Run(), self);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(app->events, (std::vector<const char*>{"ready", "about", "message", "quit?", "quit?", "message"}));
    delete app;
    EXPECT_EQ(be_app, nullptr);
    EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST(Application, QuitFromAnotherThreadEndsRun)
{
    TestApp* app = new TestApp;
    std::thread other;
    // Started from ReadyToRun, so the application is already running when the request comes in
    // from the other thread.
    app->onReady = [&] {
        other = std::thread([] {
            std::this_thread::sleep_for(10ms);
            be_app->PostMessage(B_QUIT_REQUESTED);
        });
    };
    Watchdog watchdog;
    app->Run();
    // A std::thread that is destroyed while joinable ends the program, so it is joined before it
    // goes out of scope.
    other.join();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(app->events.back(), std::string("quit?"));
    delete app;
}

// A window stand-in: a looper registered in be_app's window list.
class FakeWindow : public BLooper {
public:
    FakeWindow(std::atomic<bool>* agree, Waiter* deleted) : BLooper("fake window"), fAgree(agree), fDeleted(deleted)
    {
        // Registered for as long as the object lives, so the list keeps no pointer to a deleted
        // looper.
        kit::app::RegisterWindow(this);
    }
    ~FakeWindow() override
    {
        kit::app::UnregisterWindow(this);
        fDeleted->Bump();
    }
    bool QuitRequested() override
    {
        asked++;
        // Read in the window's thread while the test sets it from the application's, hence the
        // atomic.
        return *fAgree;
    }
    std::atomic<int> asked{0};

private:
    std::atomic<bool>* fAgree;
    Waiter* fDeleted;
};

TEST(Application, QuitRequestedAsksEveryWindow)
{
    TestApp* app = new TestApp;
    std::atomic<bool> agree{false};
    Waiter deleted;
    FakeWindow* window = new FakeWindow(&agree, &deleted);
    window->Run();
    // Taken while the looper exists; the window pointer itself is dead once the application has
    // quit the window.
    BMessenger windowMessenger(window);
    app->onReady = [app] {
        app->PostMessage(B_QUIT_REQUESTED);   // the window refuses, so the application stays
        app->PostMessage('flip');
        app->PostMessage(B_QUIT_REQUESTED);   // now it agrees and is quit first
    };
    app->onMessage = [&](BMessage* message) {
        // Handled between the two quit requests, so the first meets a refusal and the second an
        // agreement.
        if (message->what == 'flip')
            agree = true;
    };
    Watchdog watchdog;
    app->Run();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(app->events, (std::vector<const char*>{"ready", "quit?", "message", "quit?"}));
    EXPECT_EQ(deleted.Count(), 1);
    EXPECT_FALSE(windowMessenger.IsValid());
    delete app;
}

TEST(Application, DeletingTheApplicationQuitsItsWindows)
{
    TestApp* app = new TestApp;
    std::atomic<bool> agree{false};
    Waiter deleted;
    FakeWindow* window = new FakeWindow(&agree, &deleted);
    window->Run();
    // Quit ends the loop without asking the windows, so the window is still there when Run
    // returns.
    app->onReady = [app] { app->Quit(); };
    Watchdog watchdog;
    app->Run();
    EXPECT_EQ(deleted.Count(), 0);
    delete app;   // quits the window even though it would refuse
    EXPECT_EQ(deleted.Count(), 1);
}

// A looper that closes itself as a last window does: it asks the application to quit, then
// quits. Its destructor holds on until the application's loop has ended.
class SelfClosingLooper : public BLooper {
public:
    SelfClosingLooper(Waiter* destroying, Waiter* loopEnded, std::atomic<bool>* destroyed)
        : BLooper("self-closing"), fDestroying(destroying), fLoopEnded(loopEnded), fDestroyed(destroyed) {}
    ~SelfClosingLooper() override
    {
        fDestroying->Bump();
        EXPECT_TRUE(fLoopEnded->WaitFor(1));
        *fDestroyed = true;
    }
    bool QuitRequested() override
    {
        // The request goes out before this agrees, because after returning true the looper is on
        // its way to its destructor.
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }

private:
    Waiter* fDestroying;
    Waiter* fLoopEnded;
    std::atomic<bool>* fDestroyed;
};

class WaitingApp : public BApplication {
public:
    explicit WaitingApp(Waiter* destroying, Waiter* loopEnded)
        : BApplication("application/x-vnd.test-waiting"), fDestroying(destroying), fLoopEnded(loopEnded) {}
    // Agrees only once the looper is in its destructor, so the loop ends while it still runs.
    bool QuitRequested() override
    {
        EXPECT_TRUE(fDestroying->WaitFor(1));
        return BApplication::QuitRequested();
    }

protected:
    void LoopExiting() override { fLoopEnded->Bump(); }

private:
    Waiter* fDestroying;
    Waiter* fLoopEnded;
};

// The two waiters force the order: the looper enters its destructor, the application agrees, its
// loop ends, LoopExiting bumps loopEnded, and the destructor finishes. destroyed is set last, so
// it is sure to be true after Run only if Run waited for the looper.
TEST(Application, RunReturnsOnlyWhenLoopersThatClosedThemselvesHaveFinished)
{
    Waiter destroying, loopEnded;
    std::atomic<bool> destroyed{false};
    WaitingApp* app = new WaitingApp(&destroying, &loopEnded);
    BLooper* looper = new SelfClosingLooper(&destroying, &loopEnded, &destroyed);
    looper->Run();
    looper->PostMessage(B_QUIT_REQUESTED);
    Watchdog watchdog;
    app->Run();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(watchdog.Fired());
    delete app;
}

// --- BInvoker ---

class Recorder : public BLooper {
public:
    explicit Recorder(Waiter* deleted) : BLooper("recorder"), fDeleted(deleted) {}
    ~Recorder() override { fDeleted->Bump(); }
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        messages.push_back(*message);
        // Bumped after the message is stored, so a waiter that sees a count of 2 finds two
        // messages.
        received.Bump();
    }
    std::mutex mutex;
    std::vector<BMessage> messages;
    Waiter received;

private:
    Waiter* fDeleted;
};

// Lets a test choose the pointer that arrives as "source" in place of the invoker itself.
class NamedInvoker : public BInvoker {
public:
    using BInvoker::BInvoker;
    const void* owner = nullptr;

protected:
    const void* InvokeSource() const override { return owner; }
};

TEST(Invoker, InvokeSendsACopyWithWhenAndSource)
{
    Waiter deleted;
    Recorder* looper = new Recorder(&deleted);
    // A handler that belongs to no looper yet when the invoker is made; it passes on what it gets
    // to the recorder.
    struct Forward : BHandler {
        Recorder* to;
        explicit Forward(Recorder* r) : BHandler("forward"), to(r) {}
        void MessageReceived(BMessage* m) override { to->MessageReceived(m); }
    } forward(looper);

    BInvoker invoker(new BMessage('ctrl'), &forward);   // the target joins its looper later
    EXPECT_EQ(invoker.Command(), static_cast<uint32>('ctrl'));
    looper->AddHandler(&forward);
    looper->Run();
    EXPECT_EQ(invoker.Target(nullptr), &forward);

    // The two clock readings bracket the calls, so "when" has to lie between them.
    bigtime_t before = system_time();
    ASSERT_EQ(invoker.Invoke(), B_OK);
    // No handler is named, so the looper itself is the target and the recorder gets the message
    // directly. The message given to Invoke goes out instead of 'menu'.
    NamedInvoker named(new BMessage('menu'), nullptr, looper);
    int owner = 0;
    named.owner = &owner;
    BMessage custom('cust');
    custom.AddInt32("index", 3);
    ASSERT_EQ(named.Invoke(&custom), B_OK);
    ASSERT_TRUE(looper->received.WaitFor(2));
    bigtime_t after = system_time();

    {
    // The guard ends with this block, since the mutex is a member of the looper that Quit deletes
    // below.
    std::lock_guard<std::mutex> guard(looper->mutex);
    BMessage& first = looper->messages[0];
    EXPECT_EQ(first.what, static_cast<uint32>('ctrl'));
    int64 when = 0;
    ASSERT_EQ(first.FindInt64("when", &when), B_OK);
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    void* source = nullptr;
    ASSERT_EQ(first.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, &invoker);
    EXPECT_FALSE(invoker.Message()->HasInt64("when"));   // the invoker's own message is untouched

    BMessage& second = looper->messages[1];
    EXPECT_EQ(second.what, static_cast<uint32>('cust'));
    EXPECT_TRUE(second.HasInt32("index"));
    ASSERT_EQ(second.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, &owner);
    }

    BInvoker empty;
    // Without a message there is nothing to send; with a message but no target the error is
    // B_BAD_PORT_ID instead.
    EXPECT_EQ(empty.Invoke(), B_BAD_VALUE);
    empty.SetMessage(new BMessage('nbdy'));
    EXPECT_EQ(empty.Invoke(), B_BAD_PORT_ID);

    ASSERT_TRUE(looper->Lock());
    // forward lives on the stack, so it leaves the looper first; removing it and calling Quit both
    // need the looper locked. Quit deletes the looper before it returns, as the count then shows.
    looper->RemoveHandler(&forward);
    looper->Quit();
    EXPECT_EQ(deleted.Count(), 1);
}

} // namespace
