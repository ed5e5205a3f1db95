// Threads and time: the few kernel-kit calls the program and the kit use.
#pragma once

#include <SupportDefs.h>

typedef int32 thread_id;

thread_id find_thread(const char* name);   // NULL: the calling thread's id
status_t snooze(bigtime_t microseconds);
bigtime_t system_time();                   // microseconds since an arbitrary start, monotonic
