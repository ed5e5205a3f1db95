/*
 * Supplies the calling thread's id, a sleep that survives signals and a monotonic microsecond
 * clock on top of Linux calls.
 */
#include <OS.h>

#include <errno.h>
#include <time.h>
#include <unistd.h>
#include <sys/syscall.h>

thread_id find_thread(const char* name)
{
    if (name != nullptr)
        return B_NAME_NOT_FOUND;
    // Cached per thread, so each thread makes the system call once.
    thread_local thread_id sCurrent = static_cast<thread_id>(syscall(SYS_gettid));
    return sCurrent;
}

status_t snooze(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return B_OK;
    timespec wanted;
    wanted.tv_sec = microseconds / 1000000;
    wanted.tv_nsec = (microseconds % 1000000) * 1000;
    // nanosleep writes the time left back to wanted, so after a signal the loop sleeps only the
    // remainder.
    while (nanosleep(&wanted, &wanted) != 0) {
        if (errno != EINTR)
            return B_ERROR;
    }
    return B_OK;
}

bigtime_t system_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
