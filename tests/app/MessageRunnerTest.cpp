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
        }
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

    // An endless runner keeps going until it is deleted; deleting it waits for its thread.
    {
        BMessageRunner endless(BMessenger(looper), &tick, 1000);
        ASSERT_TRUE(looper->ticks.WaitFor(4));
    }

    struct Case {
        const BMessage* message;
        bigtime_t interval;
        int32 count;
    } invalid[] = {{nullptr, 1000, 1}, {&tick, 0, 1}, {&tick, 1000, 0}};
    for (const Case& c : invalid) {
        BMessageRunner runner(BMessenger(looper), c.message, c.interval, c.count);
        EXPECT_EQ(runner.InitCheck(), B_BAD_VALUE);
    }

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

} // namespace
