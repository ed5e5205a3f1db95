// Timers of the display thread's loop: the deadlines of messages with replies, the drag's
// waits for a target (its status, its finish, the position sent again over a resting pointer)
// and later work, the X11 selections' transfer and read deadlines, and the input method's
// time to open. The loop asks for the time to the next deadline, waits at most that long, and
// runs what is due; backends reach them through their BackendHost (BackendHost.h) (support/private/TimerHeap.h, the heap every loop of the kit uses).
#pragma once

#include <vector>

#include "display/Protocol.h"
#include "support/private/TimerHeap.h"

namespace kit::display {

using support::kNoTimer;
using support::TimerId;

// Runs on the display thread with no display lock held; must not block. Events it appends are
// delivered as the screen's own.
using TimerQueue = support::TimerHeap<std::vector<Event>&>;
using TimerCallback = TimerQueue::Callback;

} // namespace kit::display
