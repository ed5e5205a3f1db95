// Messages from the display thread to handlers, with replies: matched to their requests, timed
// out with nothing left behind, cancelled, late ones dropped; and messages carried by requests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "display/DisplayServer.h"

using namespace kit::display;

namespace {

// The "n" field ties an answer to its question: Ask adds it, KeepingLooper copies it from the kept
// request into the kPong, and Recorder stores it beside the number it was created with, so a
// mix-up shows as n differing from asked.
constexpr uint32 kKeep = 'keep';   // kept unanswered until kAnswer
constexpr uint32 kDrop = 'drop';   // let go unanswered
constexpr uint32 kAnswer = 'answ'; // answer the kept ones, last first
constexpr uint32 kPong = 'pong';

// Keeps what it is asked to keep and answers it later, so replies come in an order of its choosing.
class KeepingLooper : public BLooper {
public:
    KeepingLooper() : BLooper("keeping") {}
    ~KeepingLooper() override
    {
        // DetachCurrentMessage made this class the owner of the kept messages, so those no kAnswer
        // released are deleted here.
        for (BMessage* kept : fKept)
            delete kept;
    }

    // Runs on the looper's thread. A kAnswer counts as one handled message however many replies it
    // sends, and the count rises after the last of them; what goes to BLooper is not counted.
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (message->what == kKeep) {
            // Without detaching, the looper would delete the request as soon as this method
            // returns, and there would be nothing left to answer.
            fKept.push_back(DetachCurrentMessage());
        } else if (message->what == kAnswer) {
            while (!fKept.empty()) {
                BMessage* kept = fKept.back();
                fKept.pop_back();
                BMessage reply(kPong);
                // Stays -1 when the request carried no "n", as in the cancelling test.
                int32 n = -1;
                kept->FindInt32("n", &n);
                reply.AddInt32("n", n);
                fAnswerStatus.push_back(kept->SendReply(&reply));
                delete kept;
            }
        } else if (message->what != kDrop) {
            BLooper::MessageReceived(message);
            return;
        }
        // A kDrop gets here with nothing done: the looper deletes it after the return, and that
        // deletion sends the sender B_NO_REPLY. The count rises before that, so a test that needs
        // the outcome has to wait for it separately.
        fHandled++;
        fChanged.notify_all();
    }

    // The count is a running total since the looper was made, never reset: after one kKeep and one
    // kAnswer a test waits for 2. False after five seconds.
    bool WaitForHandled(int32 count)
    {
        std::unique_lock<std::mutex> hold(fLock);
        return fChanged.wait_for(hold, std::chrono::seconds(5), [&] { return fHandled >= count; });
    }
    std::vector<status_t> AnswerStatus()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fAnswerStatus;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<BMessage*> fKept;
    std::vector<status_t> fAnswerStatus;
    int32 fHandled = 0;
};

// One completed reply, as the display thread saw it.
struct Outcome {
    int32 asked;
    status_t status;
    uint32 what;     // 0 without a reply
    int32 n;         // the reply's "n", -1 without one
    bool onDisplayThread;
};

class DisplayReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServer.Start(), B_OK);
        // The id is taken on the thread itself, and the call waits, so it is set before a reply
        // callback compares against it.
        RunOnDisplayThread([this] { fDisplayThread = std::this_thread::get_id(); });
        fLooper = new KeepingLooper;
        fLooper->Run();
        fTarget = BMessenger(fLooper);
    }
    void TearDown() override
    {
        // Quit needs the looper locked and deletes it, which is why fLooper is not deleted here;
        // the requests it still keeps go with it.
        if (fLooper->Lock())
            fLooper->Quit();
        fServer.Stop();
    }

    ReplyId Ask(uint32 what, int32 n, bigtime_t timeout = B_INFINITE_TIMEOUT)
    {
        BMessage message(what);
        message.AddInt32("n", n);
        return fServer.Loop().SendToHandler(fTarget, message, timeout, Recorder(n));
    }
    ReplyCallback Recorder(int32 asked)
    {
        // Runs when the request completes, with a null reply on a timeout or a failed delivery;
        // the outcome then holds what 0 and n -1.
        return [this, asked](status_t status, BMessage* reply) {
            int32 n = -1;
            if (reply != nullptr)
                reply->FindInt32("n", &n);
            Outcome outcome{asked, status, reply != nullptr ? reply->what : 0, n,
                std::this_thread::get_id() == fDisplayThread};
            std::lock_guard<std::mutex> hold(fLock);
            fOutcomes.push_back(outcome);
            fChanged.notify_all();
        };
    }
    // Runs f on the display thread and waits for it; whatever the loop was handing on before
    // has been handed on by then.
    template <class F> void RunOnDisplayThread(F f)
    {
        std::mutex lock;
        std::condition_variable ran;
        bool done = false;
        fServer.Loop().AddTimer(0, [&](auto&) {
            f();
            // Notifying while the lock is held keeps the waiter from returning, and so destroying
            // these locals, while notify_all still uses them.
            std::lock_guard<std::mutex> hold(lock);
            done = true;
            ran.notify_all();
        });
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(ran.wait_for(hold, std::chrono::seconds(5), [&] { return done; }));
    }
    // Returns once at least count outcomes are there; more may follow, so the tests check the
    // exact size themselves.
    bool WaitForOutcomes(size_t count)
    {
        std::unique_lock<std::mutex> hold(fLock);
        return fChanged.wait_for(hold, std::chrono::seconds(5), [&] { return fOutcomes.size() >= count; });
    }
    std::vector<Outcome> Outcomes()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fOutcomes;
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Outcome> fOutcomes;
    // Declared after the lock, the condition and the outcomes that callbacks write to, so it is
    // destroyed before them.
    DisplayServer fServer{MakeBackend(BackendKind::Headless)};
    KeepingLooper* fLooper = nullptr;
    BMessenger fTarget;
    std::thread::id fDisplayThread;
};

} // namespace

TEST_F(DisplayReplies, RepliesAreMatchedToTheirRequestsWhenSeveralArePending)
{
    Ask(kKeep, 1);
    Ask(kKeep, 2);
    Ask(kKeep, 3);
    Ask(kDrop, 4);
    // An invalid target still yields an id; the failure arrives through the callback, as
    // B_BAD_PORT_ID.
    ReplyId lost = fServer.Loop().SendToHandler(BMessenger(), BMessage(kKeep), B_INFINITE_TIMEOUT, Recorder(5));
    EXPECT_NE(lost, kNoReply);
    // Three kept and one dropped; request 5 never reaches the looper.
    ASSERT_TRUE(fLooper->WaitForHandled(4));
    ASSERT_TRUE(WaitForOutcomes(2));   // the dropped one and the undeliverable one
    fTarget.SendMessage(kAnswer);
    ASSERT_TRUE(WaitForOutcomes(5));

    std::vector<Outcome> outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 5u);
    std::vector<int32> order;
    for (const Outcome& o : outcomes) {
        order.push_back(o.asked);
        EXPECT_TRUE(o.onDisplayThread) << o.asked;
        if (o.asked == 4) {
            EXPECT_EQ(o.status, B_OK);
            EXPECT_EQ(o.what, static_cast<uint32>(B_NO_REPLY));
        } else if (o.asked == 5) {
            EXPECT_EQ(o.status, B_BAD_PORT_ID);
            EXPECT_EQ(o.what, 0u);
        } else {
            EXPECT_EQ(o.status, B_OK);
            EXPECT_EQ(o.what, kPong);
            EXPECT_EQ(o.n, o.asked);
        }
    }
    // Outcomes 4 and 5 come from different paths and may arrive either way round, so 5, 4 is
    // sorted to 4, 5. The other three stay as they came: kept as 1, 2, 3 and answered from the
    // back, they must read 3, 2, 1.
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<int32>{4, 5, 3, 2, 1}));
    EXPECT_EQ(fServer.Loop().PendingReplyCount(), 0u);
}

TEST_F(DisplayReplies, AReplyThatNeverComesTimesOutAndALateOneIsDropped)
{
    auto held = std::make_shared<int>(0);   // stands for what a pending reply holds (a drag's data)
    std::weak_ptr<int> watch = held;
    BMessage message(kKeep);
    message.AddInt32("n", 7);
    ReplyCallback record = Recorder(7);
    // The timeout is in microseconds: 20000 is 20 ms. Moving held into the callback leaves the
    // callback as its owner, so watch expires when the callback is destroyed.
    fServer.Loop().SendToHandler(fTarget, message, 20000,
        [record, held = std::move(held)](status_t status, BMessage* reply) { record(status, reply); });
    ASSERT_TRUE(WaitForOutcomes(1));
    // The outcome is recorded inside the callback, before the callback itself is gone. This round
    // trip lets the loop finish with it before watch is checked.
    RunOnDisplayThread([] {});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(fServer.Loop().PendingReplyCount(), 0u);
    ASSERT_EQ(Outcomes().size(), 1u);
    EXPECT_EQ(Outcomes()[0].status, B_TIMED_OUT);
    EXPECT_EQ(Outcomes()[0].what, 0u);

    // The handler answers after all: the answer is taken and dropped, and done stays run once.
    ASSERT_TRUE(fLooper->WaitForHandled(1));
    fTarget.SendMessage(kAnswer);
    ASSERT_TRUE(fLooper->WaitForHandled(2));
    EXPECT_EQ(fLooper->AnswerStatus(), std::vector<status_t>{B_OK});
    RunOnDisplayThread([] {});
    EXPECT_EQ(Outcomes().size(), 1u);
}

TEST_F(DisplayReplies, ACancelledReplyIsNeverHandedOn)
{
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    BMessage message(kKeep);
    ReplyCallback record = Recorder(8);
    // 600000000 microseconds is ten minutes, so the timeout cannot complete the request before
    // CancelReply does.
    ReplyId id = fServer.Loop().SendToHandler(fTarget, message, 600000000,
        [record, held = std::move(held)](status_t status, BMessage* reply) { record(status, reply); });
    ASSERT_TRUE(fLooper->WaitForHandled(1));
    EXPECT_TRUE(fServer.Loop().CancelReply(id));
    // Checked with no round trip in between: the callback must be gone by the time CancelReply
    // returns.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(fServer.Loop().CancelReply(id));
    EXPECT_EQ(fServer.Loop().PendingReplyCount(), 0u);

    fTarget.SendMessage(kAnswer);
    ASSERT_TRUE(fLooper->WaitForHandled(2));
    // Gives a reply wrongly handed on the time to show up before the outcomes are checked.
    RunOnDisplayThread([] {});
    EXPECT_TRUE(Outcomes().empty());
}

TEST(CarriedMessage, ARequestCarriesAMessageAndWhereItsRepliesGo)
{
    BLooper* looper = new BLooper("carrier");
    BHandler* handler = new BHandler("reply handler");
    // A messenger reaches a handler through its looper, so the handler has to be attached before
    // it can serve as a reply target.
    looper->AddHandler(handler);
    looper->Run();

    BMessage message(B_SIMPLE_DATA);
    message.AddString("be:types", "image/png");
    message.AddInt32("index", 3);
    CarriedMessage carried;
    ASSERT_EQ(PackMessage(message, handler, carried), B_OK);

    BMessage back;
    ASSERT_EQ(UnpackMessage(carried, back), B_OK);
    EXPECT_EQ(back.what, static_cast<uint32>(B_SIMPLE_DATA));
    const char* type = nullptr;
    int32 index = 0;
    EXPECT_EQ(back.FindString("be:types", &type), B_OK);
    EXPECT_STREQ(type, "image/png");
    EXPECT_EQ(back.FindInt32("index", &index), B_OK);
    EXPECT_EQ(index, 3);
    BLooper* where = nullptr;
    EXPECT_EQ(ReplyTarget(carried).Target(&where), handler);
    EXPECT_EQ(where, looper);

    CarriedMessage damaged = carried;
    // Half of the flattened bytes must be refused as a whole.
    damaged.flat.resize(damaged.flat.size() / 2);
    EXPECT_EQ(UnpackMessage(damaged, back), B_BAD_DATA);
    EXPECT_FALSE(ReplyTarget(CarriedMessage{}).IsValid());

    if (looper->Lock())
        looper->Quit();
}

// A window may outlive its server: what it asks of a stopped one is refused, never left pending.
TEST_F(DisplayReplies, AStoppedServerTakesNoTimersAndSendsNoMessages)
{
    fServer.Stop();
    EXPECT_EQ(fServer.Loop().AddTimer(0, [](auto&) {}), kNoTimer);
    // Unlike an invalid target on a running server, this gives no id and does not run the
    // callback.
    EXPECT_EQ(fServer.Loop().SendToHandler(fTarget, BMessage(kDrop), B_INFINITE_TIMEOUT, Recorder(9)), kNoReply);
    EXPECT_EQ(fServer.Loop().PendingReplyCount(), 0u);
    EXPECT_TRUE(Outcomes().empty());
}

// The server is gone before the handler answers: the answer wakes nothing, and writes to no
// descriptor (the pipe may well have the numbers the server's wake-up had).
TEST_F(DisplayReplies, AnAnswerAfterItsServerIsGoneReachesNothing)
{
    // A server of its own, so it can be destroyed while the fixture's looper still keeps the
    // request.
    auto server = std::make_unique<DisplayServer>(MakeBackend(BackendKind::Headless));
    ASSERT_EQ(server->Start(), B_OK);
    server->Loop().SendToHandler(fTarget, BMessage(kKeep), B_INFINITE_TIMEOUT,
        [](status_t, BMessage*) { ADD_FAILURE() << "done ran on a server that is gone"; });
    // The request must be in the looper's hands before the server goes, or there would be nothing
    // to answer late.
    ASSERT_TRUE(fLooper->WaitForHandled(1));
    server.reset();
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);

    fTarget.SendMessage(kAnswer);
    ASSERT_TRUE(fLooper->WaitForHandled(2));
    char buffer[16];
    // The empty non-blocking pipe makes read return -1 at once; a stray wake-up byte would make it
    // return 1.
    EXPECT_EQ(read(fds[0], buffer, sizeof(buffer)), -1);
    close(fds[0]);
    close(fds[1]);
}
