// Waiting in tests: poll a condition until it holds. The deadline only ends a run that cannot
// succeed, so it is generous; a test never waits for time itself.
#pragma once

#include <OS.h>

constexpr bigtime_t kEventualDeadline = 30000000;

template <class F> bool Eventually(F condition, bigtime_t timeout = kEventualDeadline)
{
    bigtime_t deadline = system_time() + timeout;
    while (system_time() < deadline) {
        if (condition())
            return true;
        snooze(10000);
    }
    return condition();
}
