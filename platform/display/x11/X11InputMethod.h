// The input method, on a thread and an X connection of its own. Xlib waits for an input method
// server's replies without a timeout, so a server that dies in the middle of a key would hold
// whichever thread asked forever: that thread is this one, never the display thread. The
// display thread hands it keys and gets back what they typed; when the server dies it drops
// this object (a stuck thread is left to its wait) and starts a fresh one, which takes the
// input method back when a server returns.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"
#include "display/BackendHost.h"

namespace kit::display::x11 {

// A key the input method let through, or text it committed (keycode 0).
struct TypedKey {
    WindowId window = kNoWindow;
    XKeyEvent key{};                 // key.display is not the caller's connection
    KeySym keysym = NoSymbol;
    std::string text;                // UTF-8
    bool looked = false;             // the method looked it up; else the display thread does
};

// What the display thread learns when it takes the results.
struct InputMethodNews {
    std::vector<TypedKey> keys;
    bool opened = false;             // a server (or the local method) took over
    bool died = false;               // the server went away; keys are plain again
    bool ended = false;              // the thread lost its connection: start another
    ::Window server = None;          // the server's window, once opened; None for the local method
};

class InputMethod {
public:
    // Connects to displayName on a new thread; null when no connection opens. The time the
    // method has to open is a timer of the display loop (none without timers: a backend
    // driven by hand has no loop to run it).
    static std::unique_ptr<InputMethod> Start(const std::string& displayName, BackendHost* timers);
    ~InputMethod();                  // display thread; lets the thread go, without waiting for it
    // Asks the thread to end and waits a little for it to close its connection; a thread stuck
    // in a dead server's wait is left to it.
    void Finish();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // Readable when there is news; Take drains it (signalled: a wait saw it readable).
    int NotifyFd() const;
    InputMethodNews Take(bool signalled = false);
    // Display thread. True while keys should go through the method: it is open, or it is still
    // opening (its keys wait for it), for a few seconds at most, so a server stuck in its
    // opening cannot keep the keyboard.
    bool TakesKeys() const;

    // Display thread. Windows are remembered, so a method that opens later gets them all.
    void AddWindow(WindowId window, ::Window xid);
    void RemoveWindow(WindowId window);
    void SetFocus(WindowId window, bool focused);      // on only while a text view has the focus
    void SetSpot(WindowId window, int32 x, int32 baseline, int32 lineHeight);
    void Filter(WindowId window, const XKeyEvent& key);   // the answer comes back as news

    struct Shared;                   // the thread's state; it outlives this object if need be

private:
    InputMethod(std::shared_ptr<Shared> shared, BackendHost* timers);
    std::shared_ptr<Shared> fShared;
    BackendHost* fTimers;
    TimerId fOpeningTimer = kNoTimer;
    bool fOpeningOver = false;       // the time to open has passed (display thread)
};

// "@im=uim" in XMODIFIERS gives "uim"; empty when it names no server.
std::string InputMethodServerName(const char* modifiers);

} // namespace kit::display::x11
