// Every request a window sends to the display server and every event the server sends back.
// Small value structs that the window side and the backends share; besides these a backend sees
// only its BackendHost (BackendHost.h), never the server. The requests are declared in
// Requests.def, one line each.
// Coordinates are integer pixels: screen coordinates for frames and injected input, client-area
// coordinates (origin at the window's content top-left) for everything an event reports.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <SupportDefs.h>

#include "display/Selections.h"
#include "display/WindowBuffer.h"

namespace kit::display {

class DragSession;

using WindowId = uint32;   // 0 is never a window
inline constexpr WindowId kNoWindow = 0;

// Same bit values as the interface's mouse buttons and modifier keys, so the window side passes
// them straight into messages.
enum : uint32 { kPrimaryButton = 1, kSecondaryButton = 2, kTertiaryButton = 4 };
enum : uint32 {
    kShiftKey = 0x1, kCommandKey = 0x2, kControlKey = 0x4, kCapsLock = 0x8, kScrollLock = 0x10,
    kNumLock = 0x20, kOptionKey = 0x40, kMenuKey = 0x80,
};

struct IntRect {
    int32 x = 0, y = 0, width = 0, height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(int32 px, int32 py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool operator==(const IntRect&) const = default;
};

// Menu: a pop-up above everything, outside the window manager's care, never focused.
// DragImage: the picture a drag carries, translucent where its alpha says, above menus; it never
// takes input, so the pointer (and the search for a drop target) sees through it.
enum class WindowKind : uint8 { Document, Titled, Floating, Modal, Bordered, Menu, DragImage };

// The pointer's shape over a window: the arrow, or the I-beam over text that can be edited.
enum class CursorKind : uint8 { Arrow, IBeam };

struct SizeLimits {
    int32 minWidth = 1, maxWidth = 32767, minHeight = 1, maxHeight = 32767;
    bool operator==(const SizeLimits&) const = default;
};

// Places and lengths of requests that the windows give in the program's units and backends
// read in device pixels: the display server scales every field of these types as the request
// enters its queue (Units.h), so a request's line in Requests.def says all there is to say.
struct Scaled {
    int32 value = 0;
    constexpr Scaled() = default;
    constexpr Scaled(int32 v) : value(v) {}
    constexpr operator int32() const { return value; }
};
struct ScaledRect : IntRect {
    constexpr ScaledRect() = default;
    constexpr ScaledRect(const IntRect& r) : IntRect(r) {}
};
struct ScaledLimits : SizeLimits {                 // no more than 32767 device pixels
    constexpr ScaledLimits() = default;
    constexpr ScaledLimits(const SizeLimits& l) : SizeLimits(l) {}
};

// --- events: display thread -> window side ----------------------------------------------------

enum class Transit : uint8 { Entered, Inside, Exited };

// The screen's clock for input: the X server's milliseconds (they wrap), or the headless
// screen's fake one. 0 means no time (X's CurrentTime). Selection ownership and the drag
// protocol must use the time of the input that caused them, never the kit's clock.
using ServerTime = uint32;

// Backends report every press and release with the whole button mask after the change; the server
// turns a press while another button is held, and a release that leaves one held, into MouseMoved,
// and counts clicks. when is the kit's clock (system_time()); serverTime the screen's.
struct MouseDownEvent { WindowId window; bigtime_t when; int32 x, y, screenX, screenY; uint32 buttons, modifiers; int32 clicks; ServerTime serverTime = 0; };
struct MouseUpEvent { WindowId window; bigtime_t when; int32 x, y, screenX, screenY; uint32 buttons, modifiers; ServerTime serverTime = 0; };
struct MouseMovedEvent { WindowId window; bigtime_t when; int32 x, y, screenX, screenY; uint32 buttons, modifiers; Transit transit; ServerTime serverTime = 0; };
struct MouseWheelEvent { WindowId window; bigtime_t when; float deltaX, deltaY; uint32 modifiers; ServerTime serverTime = 0; };  // +1 per notch down / right
struct KeyDownEvent { WindowId window; bigtime_t when; std::string bytes; int32 key; uint32 modifiers; int32 rawChar; bool repeat; ServerTime serverTime = 0; };
struct KeyUpEvent { WindowId window; bigtime_t when; std::string bytes; int32 key; uint32 modifiers; int32 rawChar; ServerTime serverTime = 0; };
struct ModifiersChangedEvent { WindowId window; bigtime_t when; uint32 modifiers, oldModifiers; ServerTime serverTime = 0; };
struct WindowResizedEvent { WindowId window; bigtime_t when; int32 width, height; };   // client-area size
struct WindowMovedEvent { WindowId window; bigtime_t when; int32 x, y; };              // client-area screen origin
struct WindowActivatedEvent { WindowId window; bigtime_t when; bool active; };
struct QuitRequestedEvent { WindowId window; bigtime_t when; };                       // the close box
struct ExposeEvent { WindowId window; std::vector<IntRect> rects; };                  // present these again
// A drag of this program released over one of its own windows: the drag message goes to the view
// under (x, y); hotX, hotY is the pointer's place in the drag image.
struct DropEvent { WindowId window; bigtime_t when; int32 x, y, screenX, screenY, hotX, hotY; std::shared_ptr<DragSession> session; };
// The pointer's part of a drag is over (dropped or cancelled): the server takes its image away.
// For no window; the server keeps it.
struct DragEndedEvent { WindowId window = kNoWindow; };

using Event = std::variant<MouseDownEvent, MouseUpEvent, MouseMovedEvent, MouseWheelEvent, KeyDownEvent, KeyUpEvent,
    ModifiersChangedEvent, WindowResizedEvent, WindowMovedEvent, WindowActivatedEvent, QuitRequestedEvent, ExposeEvent,
    DropEvent, DragEndedEvent>;

inline WindowId TargetOf(const Event& event)
{
    return std::visit([](const auto& e) { return e.window; }, event);
}

// The screen's time of an input event; 0 for the others.
inline ServerTime ServerTimeOf(const Event& event)
{
    return std::visit([](const auto& e) -> ServerTime {
        if constexpr (requires { e.serverTime; })
            return e.serverTime;
        else
            return 0;
    }, event);
}

// --- requests: window side -> display thread ---------------------------------------------------

// Leaves new elements uninitialised: a present's pixels are all written right after they are made,
// so zero-filling them first would only cost a pass over the whole damage.
template<typename T>
struct UninitializedAllocator : std::allocator<T> {
    template<typename U>
    struct rebind { using other = UninitializedAllocator<U>; };
    UninitializedAllocator() = default;
    template<typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template<typename U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template<typename U, typename... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};
using PixelStore = std::vector<uint32, UninitializedAllocator<uint32>>;   // a present's pixels

// A message that travels with a request (a drag's, say): flattened, so the request stays a plain
// value, with the token of the handler its replies go to (kit::app::HandlerToken; -1 for none).
// PackMessage and UnpackMessage (Replies.h) make and read it.
struct CarriedMessage {
    std::string flat;
    int32 replyHandler = -1;
};

#define REQUEST(Struct, Method, Who, ...) struct Struct { __VA_ARGS__ };
#include "display/Requests.def"

namespace detail {
template <class Ignored, class... Requests> struct RequestVariant { using Type = std::variant<Requests...>; };
}

// Every request of the table, in its order.
#define REQUEST(Struct, ...) , Struct
using Request = detail::RequestVariant<void
#include "display/Requests.def"
    >::Type;

// The window side's receiver of its window's events (registered with CreateWindow).
class EventSink {
public:
    virtual ~EventSink() = default;
    // Display thread, no display lock held. Must not block (post a message and return).
    virtual void DisplayEvent(const Event& event) = 0;
};

} // namespace kit::display
