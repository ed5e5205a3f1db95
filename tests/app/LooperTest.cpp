// BLooper and BHandler: ordering, targets, replies, locking, quitting and the loop's hooks.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Messenger.h>

#include "Waiter.h"
#include "app/private/LooperPrivate.h"

namespace {

using namespace std::chrono_literals;

// A handler that runs a test's function on each message.
class FunctionHandler : public BHandler {
public:
    explicit FunctionHandler(std::function<void(BMessage*)> onMessage, const char* name = "handler")
        : BHandler(name), fOnMessage(std::move(onMessage)) {}
    void MessageReceived(BMessage* message) override { fOnMessage(message); }

private:
    std::function<void(BMessage*)> fOnMessage;
};

// A looper that tells the test when it is gone, and counts its hooks.
class TestLooper : public BLooper {
public:
    explicit TestLooper(Waiter* deleted = nullptr, const char* name = "test looper")
        : BLooper(name), fDeleted(deleted) {}
    ~TestLooper() override
    {
        if (fDeleted != nullptr)
            fDeleted->Bump();
    }
    void MessageReceived(BMessage* message) override
    {
        if (onMessage)
            onMessage(message);
        else
            BLooper::MessageReceived(message);
    }
    bool QuitRequested() override { return allowQuit; }
    void LoopIdle() override
    {
        idleLocked = idleLocked && IsLocked();
        idle.Bump();
    }
    void LoopExiting() override { exiting.Bump(); }

    std::function<void(BMessage*)> onMessage;
    std::atomic<bool> allowQuit{true};
    std::atomic<bool> idleLocked{true};
    Waiter idle;
    Waiter exiting;

private:
    Waiter* fDeleted;
};

// Runs the looper with count 'work' messages, all in its queue before it handles the first;
// handled counts them as they are handled.
void RunWithQueuedWork(TestLooper* looper, Waiter& handled, int count)
{
    auto block = std::make_shared<std::atomic<bool>>(true);
    looper->onMessage = [block, &handled](BMessage*) {
        while (*block)
            std::this_thread::sleep_for(1ms);
        handled.Bump();
    };
    looper->Run();
    for (int i = 0; i < count; i++)
        looper->PostMessage('work');
    *block = false;
}

// Quits a running looper from the test thread and waits until it is deleted.
void QuitAndWait(BLooper* looper, Waiter& deleted)
{
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    EXPECT_TRUE(deleted.WaitFor(1));
}

TEST(Looper, DeliversInOrderFromSeveralThreads)
{
    constexpr int kSenders = 4;
    constexpr int kPerSender = 400;
    Waiter deleted, received;
    std::map<int32, std::vector<int32>> seen;
    std::atomic<bool> dispatchLocked{true};
    std::atomic<bool> onLooperThread{true};
    TestLooper* looper = new TestLooper(&deleted);
    looper->onMessage = [&](BMessage* message) {
        int32 sender = -1, sequence = -1;
        message->FindInt32("sender", &sender);
        message->FindInt32("sequence", &sequence);
        seen[sender].push_back(sequence);
        dispatchLocked = dispatchLocked && looper->IsLocked();
        onLooperThread = onLooperThread && find_thread(nullptr) == looper->Thread();
        EXPECT_EQ(looper->CurrentMessage(), message);
        received.Bump();
    };
    thread_id thread = looper->Run();
    EXPECT_GT(thread, 0);
    EXPECT_EQ(looper->Thread(), thread);
    EXPECT_EQ(BLooper::LooperForThread(thread), looper);

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; s++) {
        senders.emplace_back([looper, s] {
            for (int i = 0; i < kPerSender; i++) {
                BMessage message('test');
                message.AddInt32("sender", s);
                message.AddInt32("sequence", i);
                ASSERT_EQ(looper->PostMessage(&message), B_OK);
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(received.WaitFor(kSenders * kPerSender));
    QuitAndWait(looper, deleted);

    ASSERT_EQ(seen.size(), static_cast<size_t>(kSenders));
    for (auto& [sender, sequences] : seen) {
        ASSERT_EQ(sequences.size(), static_cast<size_t>(kPerSender)) << "sender " << sender;
        for (int i = 0; i < kPerSender; i++)
            ASSERT_EQ(sequences[i], i) << "sender " << sender;
    }
    EXPECT_TRUE(dispatchLocked);
    EXPECT_TRUE(onLooperThread);
}

TEST(Looper, TargetsHandlersAndRoutesRepliesToTheReplyHandler)
{
    Waiter deletedA, deletedB, replies, preferredSeen;
    TestLooper* a = new TestLooper(&deletedA, "a");
    TestLooper* b = new TestLooper(&deletedB, "b");
    // The handler in a answers every message; the reply handler in b collects the answers.
    FunctionHandler worker([](BMessage* message) {
        BMessage reply('rply');
        reply.AddInt32("n", message->what == 'ask1' ? 1 : 2);
        EXPECT_EQ(message->SendReply(&reply), B_OK);
        EXPECT_EQ(message->SendReply(&reply), B_DUPLICATE_REPLY);
    }, "worker");
    std::vector<int32> answers;
    std::vector<uint32> previous;
    FunctionHandler collector([&](BMessage* message) {
        int32 n = 0;
        message->FindInt32("n", &n);
        EXPECT_TRUE(message->IsReply());
        EXPECT_FALSE(message->IsSourceWaiting());
        answers.push_back(n);
        previous.push_back(message->Previous() != nullptr ? message->Previous()->what : 0);
        replies.Bump();
    }, "collector");
    FunctionHandler preferred([&](BMessage* message) { preferredSeen.Bump(); }, "preferred");
    a->AddHandler(&worker);
    a->AddHandler(&preferred);
    b->AddHandler(&collector);
    EXPECT_EQ(worker.Looper(), a);
    EXPECT_EQ(worker.NextHandler(), a);
    EXPECT_EQ(a->CountHandlers(), 3);   // the looper is its own first handler
    EXPECT_EQ(a->IndexOf(&worker), 1);
    a->SetPreferredHandler(&preferred);

    // A handler of another looper is refused.
    EXPECT_EQ(a->PostMessage('ask1', &collector), B_MISMATCHED_VALUES);

    a->Run();
    b->Run();
    EXPECT_EQ(a->PostMessage('ask1', &worker, &collector), B_OK);
    BMessage ask2('ask2');
    EXPECT_EQ(a->PostMessage(&ask2, &worker, &collector), B_OK);
    // NULL handler: the preferred handler at dispatch time.
    EXPECT_EQ(a->PostMessage(&ask2, nullptr), B_OK);
    ASSERT_TRUE(replies.WaitFor(2));
    ASSERT_TRUE(preferredSeen.WaitFor(1));
    EXPECT_EQ(answers, (std::vector<int32>{1, 2}));
    EXPECT_EQ(previous, (std::vector<uint32>{'ask1', 'ask2'}));

    // Handlers go before their loopers.
    ASSERT_TRUE(a->Lock());
    EXPECT_TRUE(a->RemoveHandler(&worker));
    EXPECT_EQ(worker.Looper(), nullptr);
    EXPECT_EQ(a->PostMessage('ask1', &worker), B_MISMATCHED_VALUES);
    a->Unlock();
    ASSERT_TRUE(a->Lock());
    a->RemoveHandler(&preferred);
    a->Quit();
    ASSERT_TRUE(b->Lock());
    b->RemoveHandler(&collector);
    b->Quit();
    EXPECT_TRUE(deletedA.WaitFor(1));
    EXPECT_TRUE(deletedB.WaitFor(1));
}

TEST(Looper, SynchronousSendGetsTheReplyOrNoReply)
{
    Waiter deleted;
    TestLooper* looper = new TestLooper(&deleted);
    BMessage* kept = nullptr;
    std::atomic<bool> answered{false};
    std::atomic<status_t> ownThreadSend{B_OK};
    looper->onMessage = [&](BMessage* message) {
        switch (message->what) {
            case 'echo': {
                EXPECT_TRUE(message->IsSourceWaiting());
                EXPECT_TRUE(message->WasDelivered());
                BMessage reply('ecko');
                reply.AddString("text", "back");
                EXPECT_EQ(message->SendReply(&reply), B_OK);
                EXPECT_FALSE(message->IsSourceWaiting());
                break;
            }
            case 'keep':
                kept = looper->DetachCurrentMessage();
                break;
            case 'self': {
                BMessage reply;
                ownThreadSend = BMessenger(looper).SendMessage('echo', &reply);
                break;
            }
            case 'twce': {
                // Answer, and wait for the sender's answer to the answer.
                BMessage reply('qstn'), answer;
                EXPECT_EQ(message->SendReply(&reply, &answer, B_INFINITE_TIMEOUT, 10000000), B_OK);
                answered = answer.what == 'ansr';
                break;
            }
            default:
                break;   // dropped unanswered
        }
    };
    looper->Run();
    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());

    BMessage reply;
    ASSERT_EQ(messenger.SendMessage('echo', &reply), B_OK);
    EXPECT_EQ(reply.what, static_cast<uint32>('ecko'));
    BString text;
    EXPECT_EQ(reply.FindString("text", &text), B_OK);
    EXPECT_EQ(text, "back");
    EXPECT_TRUE(reply.IsReply());
    ASSERT_NE(reply.Previous(), nullptr);
    EXPECT_EQ(reply.Previous()->what, static_cast<uint32>('echo'));

    // Dropped without an answer: B_NO_REPLY.
    ASSERT_EQ(messenger.SendMessage('drop', &reply), B_OK);
    EXPECT_EQ(reply.what, static_cast<uint32>(B_NO_REPLY));

    // Kept without an answer: the sender times out, and the late drop harms nobody.
    BMessage message('keep');
    EXPECT_EQ(messenger.SendMessage(&message, &reply, B_INFINITE_TIMEOUT, 50000), B_TIMED_OUT);
    ASSERT_TRUE(looper->Lock());
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->IsSourceWaiting());
    delete kept;
    looper->Unlock();

    // From the looper's own thread it would wait for itself.
    ASSERT_EQ(messenger.SendMessage('self', &reply), B_OK);
    EXPECT_EQ(ownThreadSend, B_WOULD_BLOCK);

    // A reply that waits for its own answer.
    ASSERT_EQ(messenger.SendMessage('twce', &reply), B_OK);
    EXPECT_EQ(reply.what, static_cast<uint32>('qstn'));
    EXPECT_TRUE(reply.IsSourceWaiting());
    EXPECT_EQ(reply.SendReply('ansr'), B_OK);
    ASSERT_EQ(messenger.SendMessage('drop', &reply), B_OK);   // behind 'twce' in the queue
    EXPECT_TRUE(answered);

    QuitAndWait(looper, deleted);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('echo'), B_BAD_PORT_ID);
    EXPECT_EQ(messenger.SendMessage('echo', &reply), B_BAD_PORT_ID);
}

TEST(Looper, UnknownMessagesAnswerNotUnderstoodOnlyToWaitingSenders)
{
    Waiter deleted;
    TestLooper* looper = new TestLooper(&deleted);
    BHandler plain("plain");
    looper->AddHandler(&plain);
    looper->Run();
    BMessage reply;
    ASSERT_EQ(BMessenger(&plain).SendMessage('what', &reply), B_OK);
    EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&plain);
    looper->Quit();
    EXPECT_TRUE(deleted.WaitFor(1));
}

TEST(Looper, LockBelongsToOneThreadAndNests)
{
    Waiter deleted;
    TestLooper* looper = new TestLooper(&deleted);
    looper->Run();   // releases the constructor's lock
    EXPECT_FALSE(looper->IsLocked());

    std::atomic<int> stage{0};
    Waiter locked, release;
    std::thread holder([&] {
        ASSERT_TRUE(looper->Lock());
        ASSERT_TRUE(looper->Lock());
        EXPECT_TRUE(looper->IsLocked());
        EXPECT_EQ(looper->CountLocks(), 2);
        locked.Bump();
        ASSERT_TRUE(release.WaitFor(1));
        looper->Unlock();
        stage = 1;
        looper->Unlock();
    });
    ASSERT_TRUE(locked.WaitFor(1));
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_NE(looper->LockingThread(), find_thread(nullptr));
    EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
    EXPECT_EQ(looper->LockWithTimeout(0), B_TIMED_OUT);
    // Unlock by a thread that does not hold it changes nothing.
    looper->Unlock();
    release.Bump();
    // One Unlock of two does not free it; the second does.
    ASSERT_EQ(looper->LockWithTimeout(10000000), B_OK);
    EXPECT_EQ(stage, 1);
    EXPECT_TRUE(looper->IsLocked());
    holder.join();

    looper->Unlock();

    // A thread waiting for a looper that quits meanwhile gives up instead of hanging.
    Waiter dispatching, quitting;
    looper->onMessage = [&](BMessage*) {
        dispatching.Bump();
        ASSERT_TRUE(quitting.WaitFor(1));
        looper->Quit();
    };
    BMessenger messenger(looper);
    looper->PostMessage('quit');
    ASSERT_TRUE(dispatching.WaitFor(1));   // the loop holds the lock from here to its end
    std::atomic<status_t> waitResult{B_OK};
    std::thread waiter([&] {
        waitResult = messenger.LockTargetWithTimeout(B_INFINITE_TIMEOUT);
        BLooper* target = nullptr;
        if (waitResult == B_OK && messenger.Target(&target) != nullptr)
            target->Unlock();
    });
    while (kit::app::LooperAccess::State(looper).lock->Requests() < 2)
        std::this_thread::yield();   // the waiter waits behind the loop's hold
    quitting.Bump();
    ASSERT_TRUE(deleted.WaitFor(1));
    waiter.join();
    EXPECT_EQ(waitResult, B_BAD_VALUE);
}

TEST(Looper, DeletedHandlerLeavesItsLooper)
{
    Waiter deleted;
    TestLooper* looper = new TestLooper(&deleted);   // locked by this thread until Run()
    BHandler* handler = new BHandler("plain");
    looper->AddHandler(handler);
    looper->SetPreferredHandler(handler);
    ASSERT_EQ(looper->CountHandlers(), 2);
    delete handler;
    EXPECT_EQ(looper->CountHandlers(), 1);
    EXPECT_EQ(looper->HandlerAt(0), looper);
    EXPECT_EQ(looper->PreferredHandler(), nullptr);
    looper->Quit();   // never ran: deleted at once
    EXPECT_EQ(deleted.Count(), 1);
}

TEST(Looper, RunFlagCanBeReadFromOtherThreads)
{
    // The headless idle probe reads it from the display side while Run() starts the looper.
    Waiter deleted;
    TestLooper* looper = new TestLooper(&deleted);
    kit::app::LooperState& state = kit::app::LooperAccess::State(looper);
    std::thread reader([&state] {
        while (!state.runCalled)
            std::this_thread::yield();
    });
    looper->Run();
    reader.join();
    QuitAndWait(looper, deleted);
}

TEST(Looper, QuitFromAnotherThreadHandlesWhatIsQueuedFirst)
{
    Waiter deleted, handled;
    TestLooper* looper = new TestLooper(&deleted);
    RunWithQueuedWork(looper, handled, 50);
    ASSERT_TRUE(looper->Lock());
    looper->Quit();   // returns once the looper is gone
    EXPECT_EQ(deleted.Count(), 1);
    EXPECT_EQ(handled.Count(), 50);
}

TEST(Looper, QuitRequestedDecidesAndOwnThreadQuitDropsTheQueue)
{
    Waiter deleted, handled;
    TestLooper* looper = new TestLooper(&deleted);
    looper->allowQuit = false;
    looper->onMessage = [&](BMessage* message) {
        handled.Bump();
    };
    looper->Run();
    BMessenger messenger(looper);
    looper->PostMessage(B_QUIT_REQUESTED);
    looper->PostMessage('ping');
    ASSERT_TRUE(handled.WaitFor(1));
    EXPECT_TRUE(messenger.IsValid());   // QuitRequested said no

    looper->allowQuit = true;
    ASSERT_TRUE(looper->Lock());
    looper->PostMessage(B_QUIT_REQUESTED);
    looper->PostMessage('drop');
    looper->Unlock();
    ASSERT_TRUE(deleted.WaitFor(1));
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(handled.Count(), 1);   // 'drop' was still queued when the looper quit

    Waiter deleted2;
    TestLooper* second = new TestLooper(&deleted2);
    std::atomic<status_t> latePost{B_OK};
    second->onMessage = [&](BMessage* message) {
        if (message->what == 'quit') {
            second->Quit();   // own thread: returns, and the loop ends after this dispatch
            latePost = second->PostMessage('late');
        }
        handled.Bump();
    };
    second->Run();
    ASSERT_TRUE(second->Lock());   // both queued before the loop can quit
    second->PostMessage('quit');
    second->PostMessage('next');
    second->Unlock();
    ASSERT_TRUE(deleted2.WaitFor(1));
    EXPECT_EQ(handled.Count(), 2);   // 'quit' only
    EXPECT_EQ(latePost, B_BAD_VALUE);
}

TEST(Looper, IdleHookFollowsTheQueueAndCanBeRequested)
{
    Waiter deleted, handled;
    TestLooper* looper = new TestLooper(&deleted);
    RunWithQueuedWork(looper, handled, 20);
    ASSERT_TRUE(handled.WaitFor(20));
    ASSERT_TRUE(looper->idle.WaitFor(1));
    // Messages that arrive together are followed by few idle passes, not one each.
    EXPECT_LT(looper->idle.Count(), 20);

    int before = looper->idle.Count();
    EXPECT_EQ(kit::app::RequestIdlePass(kit::app::HandlerToken(looper)), B_OK);
    ASSERT_TRUE(looper->idle.WaitFor(before + 1));
    EXPECT_TRUE(looper->idleLocked);

    // Input posted by another kit thread goes in without a copy.
    BMessage* input = new BMessage('inpt');
    EXPECT_EQ(kit::app::PostOwnedMessage(kit::app::HandlerToken(looper), input), B_OK);
    ASSERT_TRUE(handled.WaitFor(21));
    EXPECT_EQ(kit::app::PostOwnedMessage(-12345, new BMessage('lost')), B_BAD_PORT_ID);

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    EXPECT_TRUE(deleted.WaitFor(1));
}

TEST(Looper, ExitHookRunsBeforeTheThreadEnds)
{
    Waiter deleted;
    std::atomic<int> exits{0};
    class ExitLooper : public BLooper {
    public:
        ExitLooper(std::atomic<int>* exits, Waiter* deleted) : fExits(exits), fDeleted(deleted) {}
        ~ExitLooper() override { fDeleted->Bump(); }
        void LoopExiting() override
        {
            if (IsLocked() && find_thread(nullptr) == Thread())
                (*fExits)++;
        }

    private:
        std::atomic<int>* fExits;
        Waiter* fDeleted;
    };
    BLooper* looper = new ExitLooper(&exits, &deleted);
    looper->Run();
    looper->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(deleted.WaitFor(1));
    EXPECT_EQ(exits, 1);

    // A looper that never ran is deleted by Quit() at once.
    Waiter deleted2;
    BLooper* idle = new TestLooper(&deleted2);
    idle->Quit();
    EXPECT_EQ(deleted2.Count(), 1);
}

} // namespace
