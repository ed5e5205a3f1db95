// Input injected into the headless screen, routed as a window system would route it. Built into
// the test library only: tests reach it through work run on the display loop (HeadlessControl.h).
#include "display/headless/HeadlessBackend.h"

#include <OS.h>

namespace kit::display::headless {

static bigtime_t Stamp(bigtime_t when)
{
    return when != 0 ? when : system_time();
}

void HeadlessBackend::Route(const PointerInput& r, std::vector<Event>& out, ServerTime stamp)
{
    if (r.kind != PointerInput::Move && (r.x != fPointerX || r.y != fPointerY)) {
        // A press or release somewhere else: the pointer moved there first.
        PointerInput move = r;
        move.kind = PointerInput::Move;
        Route(move, out, stamp);
    }
    bigtime_t when = Stamp(r.when);
    fPointerX = r.x;
    fPointerY = r.y;
    const Window* top = TopWindowAt(r.x, r.y);
    WindowId under = top != nullptr ? top->info.id : kNoWindow;

    auto moved = [&](WindowId id, Transit transit) {
        if (const Window* w = Find(id)) {
            out.push_back(MouseMovedEvent{id, when, r.x - w->info.frame.x, r.y - w->info.frame.y, r.x, r.y, fButtons,
                fModifiers, transit, stamp});
        }
    };
    // Crossing events first, so a press or release lands on a window that knows the pointer is in.
    if (fGrab != kNoWindow) {
        if (r.kind == PointerInput::Move) {
            bool wasIn = fUnderPointer == fGrab, isIn = under == fGrab;
            moved(fGrab, wasIn == isIn ? Transit::Inside : isIn ? Transit::Entered : Transit::Exited);
        }
    } else if (under != fUnderPointer) {
        if (fUnderPointer != kNoWindow)
            moved(fUnderPointer, Transit::Exited);
        if (under != kNoWindow)
            moved(under, Transit::Entered);
    } else if (r.kind == PointerInput::Move && under != kNoWindow) {
        moved(under, Transit::Inside);
    }
    fUnderPointer = under;

    WindowId target = fGrab != kNoWindow ? fGrab : under;
    Window* window = Find(target);
    auto cx = [&] { return r.x - window->info.frame.x; };
    auto cy = [&] { return r.y - window->info.frame.y; };
    switch (r.kind) {
        case PointerInput::Move:
            if (fDrag != nullptr)
                DragMoved(r.x, r.y);
            break;
        case PointerInput::Down:
            fButtons |= r.button;
            if (window == nullptr)
                break;
            if (fGrab == kNoWindow) {
                if (window->info.kind != WindowKind::Menu) {
                    // Click to focus, as most window managers do; menus never take the focus.
                    Raise(target);
                    Focus(target, when);
                    for (Event& e : fPending)
                        out.push_back(std::move(e));
                    fPending.clear();
                    window = Find(target);   // raising reordered the windows under the pointer
                }
                fGrab = target;
            }
            out.push_back(MouseDownEvent{target, when, cx(), cy(), r.x, r.y, fButtons, fModifiers, 1, stamp});
            break;
        case PointerInput::Up:
            fButtons &= ~r.button;
            if (window != nullptr)
                out.push_back(MouseUpEvent{target, when, cx(), cy(), r.x, r.y, fButtons, fModifiers, stamp});
            if (fButtons == 0 && fDrag != nullptr)
                DragReleased(r.x, r.y, when, out);
            if (fButtons == 0 && fGrab != kNoWindow && !fExplicitGrab) {
                fGrab = kNoWindow;
                // The press's window heard of the exit while it held the pointer.
                if (under != target && under != kNoWindow)
                    moved(under, Transit::Entered);
            }
            break;
        case PointerInput::Wheel:
            if (window != nullptr)
                out.push_back(MouseWheelEvent{target, when, r.wheelX, r.wheelY, fModifiers, stamp});
            break;
    }
}

void HeadlessBackend::Inject(const PointerInput& r, std::vector<Event>& out)
{
    std::lock_guard<std::mutex> lock(fLock);
    Route(r, out, NextServerTime());
}

void HeadlessBackend::Inject(const KeyInput& r, std::vector<Event>& out)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fDrag != nullptr && r.bytes == "\x1b") {
        // The drag holds the keyboard: Escape cancels it and reaches no window.
        if (r.down)
            CancelDrag(out);
        return;
    }
    // An open menu grabbed the keyboard with the pointer.
    WindowId target = fExplicitGrab ? fGrab : fFocus;
    if (Find(target) == nullptr)
        return;
    uint32 modifiers = r.modifiers != 0 ? r.modifiers : fModifiers;
    ServerTime stamp = NextServerTime();
    if (r.down)
        out.push_back(KeyDownEvent{target, Stamp(r.when), r.bytes, r.key, modifiers, r.rawChar, false, stamp});
    else
        out.push_back(KeyUpEvent{target, Stamp(r.when), r.bytes, r.key, modifiers, r.rawChar, stamp});
}

void HeadlessBackend::Inject(const ModifiersInput& r, std::vector<Event>& out)
{
    std::lock_guard<std::mutex> lock(fLock);
    uint32 old = fModifiers;
    fModifiers = r.modifiers;
    if (old != fModifiers && Find(fFocus) != nullptr)
        out.push_back(ModifiersChangedEvent{fFocus, system_time(), fModifiers, old, NextServerTime()});
}

void HeadlessBackend::Inject(const WindowInput& r, std::vector<Event>& out)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    if (window == nullptr)
        return;
    bigtime_t when = system_time();
    switch (r.kind) {
        case WindowInput::UserMove:
            if (window->info.frame.x != r.a || window->info.frame.y != r.b) {
                window->info.frame.x = r.a;
                window->info.frame.y = r.b;
                fPending.push_back(WindowMovedEvent{r.window, when, r.a, r.b});
            }
            break;
        case WindowInput::UserResize:
            if (window->resizable)
                ResizeLocked(*window, r.a, r.b, when);
            break;
        case WindowInput::CloseBox:
            if (window->closable)
                out.push_back(QuitRequestedEvent{r.window, when});
            break;
    }
}

} // namespace kit::display::headless
