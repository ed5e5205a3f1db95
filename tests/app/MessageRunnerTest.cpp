// BMessageRunner: copies of its message at each interval, as many as asked.
#include <gtest/gtest.h>

#include <atomic>

#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>

#include "Waiter.h"

namespace {

class CountingLooper : public BLooper {
public:
    CountingLooper() : BLooper("runner target") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'tick') {
            int32 serial = 0;
            message->FindInt32("serial", &serial);
            lastSerial = serial;
            ticks.Bump();
        } else if (message->what == 'sync') {
            message->SendReply('done');
        }
    }
    // The ticks counted once every message sent before now has been handled: a runner deleted
    // may have sent one just before.
    int Settled()
    {
        BMessage sync('sync'), reply;
        BMessenger(this).SendMessage(&sync, &reply);
        return ticks.Count();
    }
    Waiter ticks;
    std::atomic<int32> lastSerial{0};
};

TEST(MessageRunner, SendsCountCopiesThenStopsAndNothingAfterDeletion)
{
    auto* looper = new CountingLooper;
    looper->Run();
    BMessage tick('tick');
    tick.AddInt32("serial", 7);

    {
        BMessageRunner twice(BMessenger(looper), &tick, 1000, 2);
        ASSERT_EQ(twice.InitCheck(), B_OK);
        ASSERT_TRUE(looper->ticks.WaitFor(2));
        int32 left = -1;
        // The last send is counted down before it goes, so the count reads 0 by now.
        ASSERT_EQ(twice.GetInfo(nullptr, &left), B_OK);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(looper->lastSerial, 7);
    }

    // An endless runner keeps going until it is deleted.
    {
        BMessageRunner endless(BMessenger(looper), &tick, 1000);
        ASSERT_TRUE(looper->ticks.WaitFor(4));
    }

    // A runner that has run out starts again when given a count; a count of 0 leaves none to come.
    {
        const int base = looper->Settled();
        BMessageRunner runner(BMessenger(looper), &tick, 1000, 1);
        ASSERT_TRUE(looper->ticks.WaitFor(base + 1));
        ASSERT_EQ(runner.SetCount(2), B_OK);
        ASSERT_TRUE(looper->ticks.WaitFor(base + 3));
        ASSERT_EQ(runner.SetInterval(2000), B_OK);
        bigtime_t interval = 0;
        int32 left = -1;
        ASSERT_EQ(runner.GetInfo(&interval, &left), B_OK);
        EXPECT_EQ(interval, 2000);
        EXPECT_EQ(left, 0);
        ASSERT_EQ(runner.SetCount(-1), B_OK);
        ASSERT_TRUE(looper->ticks.WaitFor(base + 5));
        ASSERT_EQ(runner.SetCount(0), B_OK);
        ASSERT_EQ(runner.GetInfo(nullptr, &left), B_OK);
        EXPECT_EQ(left, 0);
    }

    // Its timer lives in the target's looper, so a target in none is refused.
    struct Case {
        BMessenger target;
        const BMessage* message;
        bigtime_t interval;
        int32 count;
    } invalid[] = {{BMessenger(looper), nullptr, 1000, 1}, {BMessenger(looper), &tick, 0, 1},
        {BMessenger(looper), &tick, 1000, 0}, {BMessenger(), &tick, 1000, 1}};
    for (const Case& c : invalid) {
        BMessageRunner runner(c.target, c.message, c.interval, c.count);
        EXPECT_EQ(runner.InitCheck(), B_BAD_VALUE);
    }

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

} // namespace
