// The step between a backend's input and the windows: click counts, a button joining or leaving
// a press folded into a move (the windows see one press per gesture), the live pointer's state,
// and positions from device pixels to the program's units.
#pragma once

#include <mutex>

#include "display/Protocol.h"

namespace kit::display {

// The live pointer, as the last input event left it (screen coordinates).
struct PointerState {
    int32 x = 0, y = 0;
    uint32 buttons = 0;
    uint32 modifiers = 0;
    WindowId window = kNoWindow;                    // under the pointer, or holding the press
};

class InputShaping {
public:
    static constexpr bigtime_t kDoubleClickTime = 500000;       // microseconds
    static constexpr int32 kDoubleClickDistance = 4;            // device pixels each way

    // Display thread: one event from the backend, made what the windows see, in units.
    void Shape(Event& event, int32 scale);

    // Any thread.
    PointerState DevicePointer() const;                          // device pixels

private:
    void Track(WindowId window, int32 screenX, int32 screenY, uint32 buttons, uint32 modifiers);
    void TrackModifiers(uint32 modifiers);
    void CountClicks(Event& event);

    mutable std::mutex fLock;                                    // guards fPointer only
    PointerState fPointer;

    // Display thread only: click counting and the button mask the windows have seen.
    uint32 fDeliveredButtons = 0;
    bigtime_t fLastClickTime = 0;
    int32 fLastClickX = 0, fLastClickY = 0;
    uint32 fLastClickButtons = 0;
    int32 fClicks = 0;
};

// Display thread: an event's positions, sizes and areas from device pixels to units.
void EventToUnits(Event& event, int32 scale);

} // namespace kit::display
