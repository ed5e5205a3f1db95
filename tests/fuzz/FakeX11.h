// The X11 backend's parts as X11Backend wires them, over the fake display (FakeDisplay.h): the
// connection's state, whose display loop timers are FakeTimers here, one SelectionTransfers for
// every owned selection, and the order in which the backend hands an event to its parts. What
// the fuzz targets know of the backend's internals beyond the parts' own interfaces is here.
// Include it after the kit's other headers (Xlib's macros would spoil their names).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <OS.h>

#include "display/BackendHost.h"
#include "display/x11/X11Drag.h"
#include "display/x11/X11Internal.h"
#include "display/x11/X11SelectionOwner.h"
#include "display/x11/X11Selections.h"

#include "FakeDisplay.h"

namespace fuzzing {

// The display loop as the backend's parts see it: timers and work on the loop, run only when
// the script lets time pass; messages to handlers are never answered (no program runs). Timers
// left when the parts are gone would run on destroyed objects in the real loop: Pending() says
// how many.
class FakeTimers final : public kit::display::BackendHost {
public:
    kit::display::TimerId AddTimerAt(bigtime_t deadline, kit::display::TimerCallback callback,
        bigtime_t interval = 0) override
    {
        kit::display::TimerId id = fNextId++;
        fTimers.push_back(Timer{id, deadline, interval, std::move(callback)});
        return id;
    }

    kit::display::ReplyId SendToHandler(const BMessenger&, const BMessage&, bigtime_t,
        kit::display::ReplyCallback) override
    {
        return kit::display::kNoReply;
    }

    void RunOnLoop(kit::display::LoopTask task) override { fTasks.push_back(std::move(task)); }

    kit::display::ServerTime LastUserTime() const override { return 0; }

    bool CancelTimer(kit::display::TimerId id) override
    {
        auto it = std::find_if(fTimers.begin(), fTimers.end(), [id](const Timer& t) { return t.id == id; });
        if (it == fTimers.end())
            return false;
        fTimers.erase(it);
        return true;
    }

    // The clock moves on by duration, and the timers due by then run, earliest first, as the
    // display loop runs them. Timers that keep coming due at once would spin the loop.
    void Pass(bigtime_t duration, std::vector<kit::display::Event>& out)
    {
        MoveClockOn(duration);
        std::vector<kit::display::LoopTask> tasks;
        tasks.swap(fTasks);
        for (kit::display::LoopTask& task : tasks)
            task(out);
        for (int runs = 0;; runs++) {
            auto due = std::min_element(fTimers.begin(), fTimers.end(),
                [](const Timer& a, const Timer& b) { return a.deadline < b.deadline; });
            if (due == fTimers.end() || due->deadline > system_time())
                return;
            Check(runs < 1000);
            Timer timer = std::move(*due);
            fTimers.erase(due);
            if (timer.interval > 0)   // rescheduled first, as the loop does, so it may cancel itself
                fTimers.push_back(Timer{timer.id, system_time() + timer.interval, timer.interval, timer.callback});
            timer.callback(out);
        }
    }

    size_t Pending() const { return fTimers.size(); }
    void Dump() const { for (auto& t : fTimers) fprintf(stderr, "pending timer %llu at %lld every %lld\n", (unsigned long long)t.id, (long long)(t.deadline - system_time()), (long long)t.interval); }

private:
    struct Timer {
        kit::display::TimerId id;
        bigtime_t deadline;
        bigtime_t interval;
        kit::display::TimerCallback callback;
    };
    std::vector<Timer> fTimers;
    std::vector<kit::display::LoopTask> fTasks;
    kit::display::TimerId fNextId = 1;
};

// The connection as X11Backend::Open leaves it for the parts, on the fake display, with the
// shared transfers. The parts (X11Selections, X11Drag) are the target's, made after it and
// gone before it.
struct FakeConnection {
    FakeTimers timers;
    std::unique_ptr<kit::display::x11::X11State> state = std::make_unique<kit::display::x11::X11State>();
    kit::display::x11::X11Windows windows;   // the program's own: none
    std::unique_ptr<kit::display::x11::SelectionTransfers> transfers;

    FakeConnection()
    {
        kit::display::x11::X11State& s = *state;
        s.display = kFakeDisplay;
        s.root = 1;
        kit::display::x11::InternAtoms(kFakeDisplay, 0, s.atoms);
        s.host = &timers;
        transfers = std::make_unique<kit::display::x11::SelectionTransfers>(s);
    }
    ~FakeConnection()
    {
        transfers.reset();
        state.reset();
        timers.Dump();
        Check(timers.Pending() == 0);
    }

    // An event of the server through the parts, in the order X11Backend::Translate tries
    // them: true when one took it. drag may be null.
    bool Dispatch(XEvent& event, kit::display::x11::X11Selections& selections, kit::display::x11::X11Drag* drag,
        std::vector<kit::display::Event>& out)
    {
        if (selections.Handle(event))
            return true;
        if (transfers->Handle(event))
            return true;
        return drag != nullptr && drag->Handle(event, out);
    }
};

} // namespace fuzzing
