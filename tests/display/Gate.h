// Holds a thread at a known point until the test opens the gate: the test waits until the
// thread is inside, looks at what the rest of the system does meanwhile, then lets it go.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kit::display::testing {

class Gate {
public:
    // On the held thread: says it is inside, then waits for the gate to open.
    void Enter()
    {
        std::unique_lock<std::mutex> hold(fLock);
        fEntered = true;
        fChanged.notify_all();
        fChanged.wait(hold, [&] { return fOpen; });
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> hold(fLock);
        fChanged.wait(hold, [&] { return fEntered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(fLock);
        fOpen = true;
        fChanged.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fEntered = false;
    bool fOpen = false;
};

} // namespace kit::display::testing
