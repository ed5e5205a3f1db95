// Input shaping: what the backends report becomes what the windows hear.
#include "display/InputShaping.h"

#include <stdlib.h>

#include <algorithm>
#include <type_traits>

#include "display/Units.h"

namespace kit::display {

// Rewrites event in place, possibly to another type. Pointer tracking and click counting read
// device pixels, so the change to units comes last.
void InputShaping::Shape(Event& event, int32 scale)
{
    if (auto* down = std::get_if<MouseDownEvent>(&event)) {
        Track(down->window, down->screenX, down->screenY, down->buttons, down->modifiers);
        // May replace the event by a move, after which down is no longer valid; so Track reads it
        // first.
        CountClicks(event);
    } else if (auto* up = std::get_if<MouseUpEvent>(&event)) {
        Track(up->window, up->screenX, up->screenY, up->buttons, up->modifiers);
        // Kept for partial releases too, so the next press is compared with the buttons still
        // held.
        fDeliveredButtons = up->buttons;
        if (up->buttons != 0) {
            // A button left while others stay held: the window sees a change of buttons only.
            event = MouseMovedEvent{up->window, up->when, up->x, up->y, up->screenX, up->screenY, up->buttons,
                up->modifiers, Transit::Inside, up->serverTime};
        }
    } else if (auto* moved = std::get_if<MouseMovedEvent>(&event)) {
        // Leaving with no button held puts the pointer over no window; with one held the window
        // stays, as it holds the press.
        Track(moved->transit == Transit::Exited && moved->buttons == 0 ? kNoWindow : moved->window,
            moved->screenX, moved->screenY, moved->buttons, moved->modifiers);
    } else if (auto* key = std::get_if<KeyDownEvent>(&event)) {
        TrackModifiers(key->modifiers);
    } else if (auto* keyUp = std::get_if<KeyUpEvent>(&event)) {
        TrackModifiers(keyUp->modifiers);
    } else if (auto* mods = std::get_if<ModifiersChangedEvent>(&event)) {
        TrackModifiers(mods->modifiers);
    }
    EventToUnits(event, scale);
}

// A press: the first of a gesture gets its click count; another button joining a press in
// progress becomes a change of buttons only.
void InputShaping::CountClicks(Event& event)
{
    auto* down = std::get_if<MouseDownEvent>(&event);
    uint32 held = down->buttons & fDeliveredButtons;
    uint32 added = down->buttons & ~fDeliveredButtons;
    fDeliveredButtons = down->buttons;
    // With button 1 delivered, a mask of 3 gives held 1 and added 2: a move. The click state stays
    // as it was, so the joining button doesn't affect the count.
    if (held != 0 && added != 0) {
        event = MouseMovedEvent{down->window, down->when, down->x, down->y, down->screenX, down->screenY,
            down->buttons, down->modifiers, Transit::Inside, down->serverTime};
        return;
    }
    // Compared with the previous counted press, not the first of the run: presses 400000
    // microseconds apart in one place count 1, 2, 3, though the third comes 800000 after the
    // first. Another button mask starts again at 1.
    bool again = fClicks > 0 && down->buttons == fLastClickButtons
        && down->when - fLastClickTime <= kDoubleClickTime
        && abs(down->screenX - fLastClickX) <= kDoubleClickDistance
        && abs(down->screenY - fLastClickY) <= kDoubleClickDistance;
    fClicks = again ? fClicks + 1 : 1;
    fLastClickTime = down->when;
    fLastClickX = down->screenX;
    fLastClickY = down->screenY;
    fLastClickButtons = down->buttons;
    down->clicks = fClicks;
}

void InputShaping::Track(WindowId window, int32 screenX, int32 screenY, uint32 buttons, uint32 modifiers)
{
    std::lock_guard<std::mutex> lock(fLock);
    fPointer = PointerState{screenX, screenY, buttons, modifiers, window};
}

void InputShaping::TrackModifiers(uint32 modifiers)
{
    // Key events carry no position or buttons, so the rest stays as the last mouse event left it.
    std::lock_guard<std::mutex> lock(fLock);
    fPointer.modifiers = modifiers;
}

PointerState InputShaping::DevicePointer() const
{
    // The copy is made under the lock, so a caller never sees half of an update.
    std::lock_guard<std::mutex> lock(fLock);
    return fPointer;
}

void EventToUnits(Event& event, int32 scale)
{
    // Returning here also skips the minimum size of 1 below.
    if (scale == 1)
        return;
    auto point = [scale](int32& x, int32& y) {
        x = FloorToUnits(x, scale);
        y = FloorToUnits(y, scale);
    };
    std::visit([&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, MouseDownEvent> || std::is_same_v<E, MouseUpEvent>
            || std::is_same_v<E, MouseMovedEvent> || std::is_same_v<E, DropEvent>) {
            point(e.x, e.y);
            point(e.screenX, e.screenY);
        } else if constexpr (std::is_same_v<E, WindowResizedEvent>) {
            // A size the screen gave that is not whole units loses its last part-unit.
            e.width = std::max(FloorToUnits(e.width, scale), int32(1));
            // A height of less than one unit becomes 1 rather than 0.
            e.height = std::max(FloorToUnits(e.height, scale), int32(1));
        } else if constexpr (std::is_same_v<E, WindowMovedEvent>) {
            point(e.x, e.y);
        } else if constexpr (std::is_same_v<E, ExposeEvent>) {
            for (IntRect& r : e.rects)
                r = CoverInUnits(r, scale);
        }
    }, event);
}

} // namespace kit::display
