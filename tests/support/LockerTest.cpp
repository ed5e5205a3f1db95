/*
 * Checks that BLocker can be locked again by its holder, keeps other threads out, and fails a
 * waiting Lock when it is deleted.
 */
#include <Locker.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

TEST(LockerTest, IsRecursiveAndNeedsOneUnlockPerLock)
{
    BLocker locker;
    EXPECT_FALSE(locker.IsLocked());
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    EXPECT_EQ(locker.CountLocks(), 2);
    locker.Unlock();
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
}

TEST(LockerTest, IsLockedOnlyForTheHolderAndExcludesOthers)
{
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    // Both start with the opposite of the expected result, so a thread that did nothing would fail
    // the checks.
    std::atomic<bool> otherSawLocked{true};
    std::atomic<status_t> otherTry{B_OK};
    std::thread other([&] {
        otherSawLocked = locker.IsLocked();
        // The timeout is in microseconds, so this gives up after 10 ms.
        otherTry = locker.LockWithTimeout(10000);
        locker.Unlock();   // not the holder: must not release the lock
    });
    other.join();
    EXPECT_FALSE(otherSawLocked);
    EXPECT_EQ(otherTry, B_TIMED_OUT);
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
}

TEST(LockerTest, TwoThreadsCountingUnderTheLockLoseNothing)
{
    BLocker locker;
    int counter = 0;
    // Incrementing reads, adds and stores; without exclusion two threads could store the same
    // value and lose a count.
    auto work = [&] {
        for (int i = 0; i < 20000; i++) {
            locker.Lock();
            counter++;
            locker.Unlock();
        }
    };
    std::thread first(work), second(work);
    first.join();
    second.join();
    EXPECT_EQ(counter, 40000);
}

TEST(LockerTest, DeletingTheLockerWakesAWaiterWithAFailure)
{
    // The waiter must not touch the locker's memory once it is gone.
    BLocker* locker = new BLocker("doomed");
    ASSERT_TRUE(locker->Lock());
    std::atomic<int> waiterResult{-1};
    std::thread waiter([&] { waiterResult = locker->Lock() ? 1 : 0; });
    // The holder is one request and the waiter the second, so at 2 the waiter has entered Lock.
    while (locker->CountLockRequests() < 2)
        std::this_thread::yield();
    delete locker;
    waiter.join();
    EXPECT_EQ(waiterResult, 0);
}
