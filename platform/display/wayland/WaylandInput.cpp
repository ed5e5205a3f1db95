// Input on Wayland: the seat's pointer and keyboard (keys through xkbcommon with the
// compositor's keymap, repeat as a timer of the display loop) and the cursor theme's shapes.
#include "display/wayland/WaylandBackend.h"

#include "display/wayland/WaylandInternal.h"
#include "display/wayland/WaylandTextInput.h"
#include "support/private/UTF8.h"

#include <linux/input-event-codes.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cmath>

#include <OS.h>

namespace kit::display::wayland {

namespace {

// One wheel notch in smooth scrolling units, as wheels report it.
constexpr double kSmoothPerNotch = 10.0;

// --- keys ---

// The interface's byte for a key that does not type a character; 0 for the others.
int32 SpecialKeyByte(xkb_keysym_t sym)
{
    // Keypad keysyms give the same byte as their main twins. With Num Lock on, the keypad sends
    // digit keysyms instead, which fall through to 0 and are typed as characters by Describe.
    switch (sym) {
        case XKB_KEY_BackSpace: return 0x08;
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
        case XKB_KEY_KP_Tab: return 0x09;
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
        case XKB_KEY_Linefeed: return 0x0a;
        case XKB_KEY_Escape: return 0x1b;
        case XKB_KEY_Delete:
        case XKB_KEY_KP_Delete: return 0x7f;
        case XKB_KEY_Home:
        case XKB_KEY_KP_Home: return 0x01;
        case XKB_KEY_End:
        case XKB_KEY_KP_End: return 0x04;
        case XKB_KEY_Insert:
        case XKB_KEY_KP_Insert: return 0x05;
        case XKB_KEY_Prior:
        case XKB_KEY_KP_Prior: return 0x0b;
        case XKB_KEY_Next:
        case XKB_KEY_KP_Next: return 0x0c;
        case XKB_KEY_Left:
        case XKB_KEY_KP_Left: return 0x1c;
        case XKB_KEY_Right:
        case XKB_KEY_KP_Right: return 0x1d;
        case XKB_KEY_Up:
        case XKB_KEY_KP_Up: return 0x1e;
        case XKB_KEY_Down:
        case XKB_KEY_KP_Down: return 0x1f;
        default: break;
    }
    // All function keys share one byte, so a receiver has to tell them apart by the key field that
    // Describe fills in.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35)
        return 0x10;
    return 0;
}

// Relies on the keysym numbering: the first range runs from Shift through Caps Lock, Alt and Super
// to Hyper, the second covers the ISO level and group keys. ISO_Left_Tab lies above the second
// range, so Shift+Tab still counts as a typing key. Describe refuses what matches here; windows
// hear of modifiers through ModifiersChangedEvent.
bool IsModifierKey(xkb_keysym_t sym)
{
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock)
        || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock;
}

// Control is the command key on Linux (Ctrl+Q quits), Alt the option key.
uint32 ModifiersOf(xkb_state* state)
{
    if (state == nullptr)
        return 0;
    // Effective means held, latched or locked. The call gives -1 for a name the keymap lacks, so
    // the test is for more than 0 rather than for non-zero.
    auto on = [&](const char* name) { return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0; };
    uint32 modifiers = 0;
    if (on(XKB_MOD_NAME_SHIFT))
        modifiers |= kShiftKey;
    // Control sets both bits, so code that tests for either one sees it.
    if (on(XKB_MOD_NAME_CTRL))
        modifiers |= kCommandKey | kControlKey;
    if (on(XKB_MOD_NAME_ALT))
        modifiers |= kOptionKey;
    if (on(XKB_MOD_NAME_CAPS))
        modifiers |= kCapsLock;
    if (on(XKB_MOD_NAME_NUM))
        modifiers |= kNumLock;
    return modifiers;
}

// The window that hears keys: a menu holding the grab, else the one with the keyboard.
WindowId KeyTarget(WaylandState& s)
{
    return s.grabWindow != kNoWindow ? s.grabWindow : s.keyboardWindow;
}

// One key as the events carry it. StartRepeat copies it into its timer, so a repeat sends what was
// typed at the press even if the shift state changes later.
struct KeyPress {
    std::string bytes;
    int32 key = 0;
    int32 rawChar = 0;
};

// What a key types: its special byte or its character, never a control character (Control is
// the command key), with the unshifted key's byte and the key's code.
bool Describe(WaylandState& s, uint32 keycode, KeyPress& press)
{
    // Gives XKB_KEY_NoSymbol for a key that yields no keysym or several at once; such a key is
    // dropped.
    xkb_keysym_t sym = xkb_state_key_get_one_sym(s.keyState, keycode);
    if (sym == XKB_KEY_NoSymbol || IsModifierKey(sym))
        return false;
    // The character comes from the keysym and not from the state's own text, which would turn
    // Control+Q into a control character. With Control held, the Q key still gives "q" here, and
    // the command shows in the modifiers.
    if (int32 special = SpecialKeyByte(sym))
        press.bytes = std::string(1, static_cast<char>(special));
    else if (uint32 c = xkb_keysym_to_utf32(sym); c >= 0x20 && c != 0x7f)
        kit::utf8::Append(press.bytes, c);
    if (press.bytes.empty())
        return false;
    // Level 0 of the key's current layout is the key without Shift. On a US layout Shift+1 gives
    // bytes "!", while plain[0] is the keysym for 1, so rawChar becomes 0x31. The array belongs to
    // the keymap and is not freed here.
    const xkb_keysym_t* plain = nullptr;
    xkb_layout_index_t layout = xkb_state_key_get_layout(s.keyState, keycode);
    xkb_keysym_t unshifted = xkb_keymap_key_get_syms_by_level(s.keymap, keycode, layout, 0, &plain) > 0 ? plain[0] : sym;
    press.rawChar = SpecialKeyByte(unshifted);
    // Keysyms from 0x20 to 0x7e equal their ASCII codes. An unshifted key outside that range, such
    // as an accented letter, leaves rawChar at 0.
    if (press.rawChar == 0 && unshifted >= 0x20 && unshifted <= 0x7e)
        press.rawChar = static_cast<int32>(unshifted);
    // Function keys carry the interface's own codes (F1 is 2 ... F12 is 13); others the key code.
    press.key = unshifted >= XKB_KEY_F1 && unshifted <= XKB_KEY_F12 ? static_cast<int32>(unshifted - XKB_KEY_F1) + 2
                                                                     : static_cast<int32>(keycode);
    return true;
}

// Cancelling first keeps at most one repeat running and lets the newest key win. It also means
// that a key which doesn't repeat by the keymap still ends the repeat of the key before it.
void StartRepeat(WaylandState& s, uint32 keycode, const KeyPress& press)
{
    StopRepeat(s);
    // A rate of 0 is how the compositor turns repeat off; the test also keeps the division below
    // from dividing by zero.
    if (s.repeatRate <= 0 || s.host == nullptr || !xkb_keymap_key_repeats(s.keymap, keycode))
        return;
    s.repeatKey = keycode;
    // The rate is in keys per second and the timer in microseconds: 25 gives 40000. The lower
    // bound of 1 keeps a huge rate from rounding to an interval of 0. The delay comes in
    // milliseconds, hence the factor of 1000.
    bigtime_t interval = std::max<bigtime_t>(1, 1000000 / s.repeatRate);
    WaylandState* state = &s;
    s.repeatTimer = s.host->AddTimerAt(system_time() + static_cast<bigtime_t>(s.repeatDelay) * 1000,
        [state, press](std::vector<Event>& out) {
            // The target is looked up at each firing, so a repeat moves to a menu that takes the
            // grab meanwhile. The closure holds a bare pointer to the state, so the timer must be
            // cancelled before the state goes; StopSeat does that.
            WindowId target = KeyTarget(*state);
            if (target != kNoWindow)
                out.push_back(KeyDownEvent{target, system_time(), press.bytes, press.key, state->modifiers, press.rawChar, true, 0});
        },
        interval);
}

// The descriptor belongs to this handler, so it is closed on the refusal path as well as after
// mapping.
void KeyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || s.xkb == nullptr) {
        close(fd);
        return;
    }
    // The mapping outlives the descriptor, which can therefore be closed at once, whether or not
    // mmap succeeded.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return;
    // The announced size may count a terminating zero. strnlen leaves it out and never reads past
    // the mapping if there is none.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(s.xkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr)
        return;
    // The old keymap is replaced after the new one has compiled, so a bad keymap leaves the
    // keyboard working as before. The repeat stops because its keycode may mean something else in
    // the new map.
    StopRepeat(s);
    if (s.keyState != nullptr)
        xkb_state_unref(s.keyState);
    if (s.keymap != nullptr)
        xkb_keymap_unref(s.keymap);
    s.keymap = keymap;
    s.keyState = xkb_state_new(keymap);
}

// Keys already held on entry come in the unnamed array and are ignored: they produce no
// KeyDownEvent. A surface that is no known window clears the focus.
void KeyboardEnter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = s.FindSurface(surface);
    s.keyboardWindow = w != nullptr ? w->id : kNoWindow;
}

void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = s.FindSurface(surface);
    // The surface can be unknown when its window has already gone. A leave for some other known
    // window must not take the focus from the current one.
    if (w == nullptr || w->id == s.keyboardWindow)
        s.keyboardWindow = kNoWindow;
    // The release of a held key goes to whoever has the focus next, so the repeat has to end here.
    StopRepeat(s);
}

void KeyboardKey(void* data, wl_keyboard*, uint32_t serial, uint32_t time, uint32_t key, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    uint32 keycode = key + 8;   // evdev to XKB
    bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    WindowId target = KeyTarget(s);
    // Recorded before the key is described, so a press that types nothing counts as input too.
    // StartDrag hands this serial to the compositor as proof of a user action.
    if (pressed) {
        s.inputSerial = serial;
        s.inputWindow = s.keyboardWindow;
    } else if (keycode == s.repeatKey) {
        // Releasing another key leaves the repeat alone: hold A, press B, release A, and B goes on
        // repeating.
        StopRepeat(s);
    }
    // A release is described with the modifiers of that moment. If Shift goes up before the 1 key,
    // the press carried "!" and the release carries "1", while the key code is 10 both times. Pair
    // presses and releases by key, not by bytes.
    KeyPress press;
    if (target == kNoWindow || s.keyState == nullptr || !Describe(s, keycode, press))
        return;
    bigtime_t now = system_time();
    if (pressed) {
        s.Out().push_back(KeyDownEvent{target, now, press.bytes, press.key, s.modifiers, press.rawChar, false, time});
        StartRepeat(s, keycode, press);
    } else {
        s.Out().push_back(KeyUpEvent{target, now, press.bytes, press.key, s.modifiers, press.rawChar, time});
    }
}

void KeyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (s.keyState == nullptr)
        return;
    // The compositor sends one layout index, which goes in as the locked layout with the depressed
    // and latched ones at 0. This must run even when no modifier bit changes, since a layout
    // switch alone changes what Describe returns.
    xkb_state_update_mask(s.keyState, depressed, latched, locked, 0, 0, group);
    uint32 modifiers = ModifiersOf(s.keyState);
    if (modifiers == s.modifiers)
        return;
    uint32 old = s.modifiers;
    s.modifiers = modifiers;
    if (WindowId target = KeyTarget(s); target != kNoWindow)
        s.Out().push_back(ModifiersChangedEvent{target, system_time(), modifiers, old, 0});
}

// A repeat already running keeps its old timing; the new values apply from the next StartRepeat.
void KeyboardRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.repeatRate = rate;
    s.repeatDelay = delay;
}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter, KeyboardLeave, KeyboardKey,
    KeyboardModifiers, KeyboardRepeatInfo};

// --- pointer ---

uint32 ButtonOf(uint32_t button)
{
    // 0 makes PointerButton ignore the button altogether, so side buttons touch neither the button
    // mask nor the input serial.
    switch (button) {
        case BTN_LEFT: return kPrimaryButton;
        case BTN_RIGHT: return kSecondaryButton;
        case BTN_MIDDLE: return kTertiaryButton;
        default: return 0;
    }
}

// The same point twice, relative to the window and on the screen, in buffer pixels. A window of
// kNoWindow means there is nobody to tell.
struct PointerPlace {
    WindowId window = kNoWindow;
    int32 x = 0, y = 0, screenX = 0, screenY = 0;
};

// Where the pointer is, for the window that hears it: a menu holding the grab hears points
// outside itself too, as under an X pointer grab.
PointerPlace Place(WaylandState& s)
{
    PointerPlace place;
    WaylandWindow* under = s.Find(s.pointerWindow);
    if (under == nullptr)
        return place;
    // The pointer comes in surface units and is scaled before rounding. With the window at x 100,
    // the pointer at 10.6 and a scale of 2, screenX is 100 + 21 = 121. A menu at x 300 holding the
    // grab then gets x = -179. Rounding with floor keeps points left of or above the origin from
    // collapsing onto 0.
    place.screenX = under->x + static_cast<int32>(std::floor(s.pointerX * s.scale));
    place.screenY = under->y + static_cast<int32>(std::floor(s.pointerY * s.scale));
    WaylandWindow* target = s.Find(s.grabWindow);
    if (target == nullptr)
        target = under;
    place.window = target->id;
    place.x = place.screenX - target->x;
    place.y = place.screenY - target->y;
    return place;
}

void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = s.FindSurface(surface);
    if (w == nullptr)
        return;
    // The window and serial must be set before ApplyCursor, which reads both; the position must be
    // set before Place.
    s.pointerWindow = w->id;
    s.pointerSerial = serial;
    s.pointerX = wl_fixed_to_double(x);
    s.pointerY = wl_fixed_to_double(y);
    ApplyCursor(s);
    PointerPlace p = Place(s);
    // While a menu holds the grab, crossing between windows is plain movement to it, so no Entered
    // is sent; PointerLeave holds back Exited in the same way.
    Transit transit = s.grabWindow != kNoWindow ? Transit::Inside : Transit::Entered;
    s.Out().push_back(MouseMovedEvent{p.window, system_time(), p.x, p.y, p.screenX, p.screenY, s.buttons, s.modifiers, transit, 0});
}

void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface)
{
    auto& s = *static_cast<WaylandState*>(data);
    WaylandWindow* w = s.FindSurface(surface);
    if (w == nullptr || w->id != s.pointerWindow)
        return;
    // Taken before pointerWindow is cleared, because Place finds nothing without it.
    PointerPlace p = Place(s);
    s.pointerWindow = kNoWindow;
    if (s.grabWindow == kNoWindow)
        s.Out().push_back(MouseMovedEvent{p.window, system_time(), p.x, p.y, p.screenX, p.screenY, s.buttons, s.modifiers, Transit::Exited, 0});
}

void PointerMotion(void* data, wl_pointer*, uint32_t time, wl_fixed_t x, wl_fixed_t y)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.pointerX = wl_fixed_to_double(x);
    s.pointerY = wl_fixed_to_double(y);
    PointerPlace p = Place(s);
    if (p.window != kNoWindow)
        s.Out().push_back(MouseMovedEvent{p.window, system_time(), p.x, p.y, p.screenX, p.screenY, s.buttons, s.modifiers, Transit::Inside, time});
}

void PointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t button, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    uint32 bit = ButtonOf(button);
    if (bit == 0)
        return;
    bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Changed before the events are built, so a MouseDownEvent's mask includes its own button and
    // a MouseUpEvent's does not. The mask is kept up even when no window hears the button.
    s.buttons = press ? s.buttons | bit : s.buttons & ~bit;
    PointerPlace p = Place(s);
    if (press) {
        s.inputSerial = serial;
        // This is the window under the pointer, which under a grab can differ from the one that
        // gets the event.
        s.inputWindow = s.pointerWindow;
    }
    if (p.window == kNoWindow)
        return;
    bigtime_t now = system_time();
    if (press)
        s.Out().push_back(MouseDownEvent{p.window, now, p.x, p.y, p.screenX, p.screenY, s.buttons, s.modifiers, 1, time});
    else
        s.Out().push_back(MouseUpEvent{p.window, now, p.x, p.y, p.screenX, p.screenY, s.buttons, s.modifiers, time});
}

// Index 0 is vertical and 1 horizontal in axisNotches, axisSmooth and axisDiscrete.
int AxisIndex(uint32_t axis)
{
    return axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? 1 : 0;
}

void FlushAxis(WaylandState& s)
{
    float dy = s.axisNotches[0], dx = s.axisNotches[1];
    // Cleared even if nobody gets the event, so that undelivered scrolling doesn't reach the next
    // window. axisSmooth stays, as it holds the fraction still waiting.
    s.axisNotches[0] = s.axisNotches[1] = 0;
    s.axisDiscrete[0] = s.axisDiscrete[1] = false;
    PointerPlace p = Place(s);
    if ((dx != 0 || dy != 0) && p.window != kNoWindow)
        s.Out().push_back(MouseWheelEvent{p.window, system_time(), dx, dy, s.modifiers, s.axisTime});
}

void PointerAxis(void* data, wl_pointer*, uint32_t time, uint32_t axis, wl_fixed_t value)
{
    auto& s = *static_cast<WaylandState*>(data);
    int i = AxisIndex(axis);
    s.axisTime = time;
    if (!s.axisDiscrete[i]) {
        // Smooth scrolling, summed until it makes whole notches; the rest waits for more.
        s.axisSmooth[i] += static_cast<float>(wl_fixed_to_double(value) / kSmoothPerNotch);
        // Three events of 4.0 sum to 0.4, 0.8 and 1.2: the third yields one notch and leaves 0.2.
        // Truncating toward zero treats both directions alike, so -1.2 gives -1 and leaves -0.2.
        float whole = std::trunc(s.axisSmooth[i]);
        s.axisNotches[i] += whole;
        s.axisSmooth[i] -= whole;
    }
    // Older seats send no frame event, so each axis event has to be delivered by itself.
    if (s.seatVersion < WL_POINTER_FRAME_SINCE_VERSION)
        FlushAxis(s);
}

void PointerFrame(void* data, wl_pointer*)
{
    FlushAxis(*static_cast<WaylandState*>(data));
}

void PointerAxisSource(void*, wl_pointer*, uint32_t) {}

// The gesture is over: a leftover fraction must not count toward the next one, which may go the
// other way.
void PointerAxisStop(void* data, wl_pointer*, uint32_t, uint32_t axis)
{
    static_cast<WaylandState*>(data)->axisSmooth[AxisIndex(axis)] = 0;
}

void PointerAxisDiscrete(void* data, wl_pointer*, uint32_t axis, int32_t discrete)
{
    // Wheel notches as they are; the same frame's smooth value says the same again.
    auto& s = *static_cast<WaylandState*>(data);
    int i = AxisIndex(axis);
    s.axisDiscrete[i] = true;
    // Assigned, not added, so it replaces any notches the smooth value made earlier in this frame.
    // If the smooth value comes later, axisDiscrete makes PointerAxis skip it. Either way a notch
    // counts once.
    s.axisNotches[i] = static_cast<float>(discrete);
    s.axisSmooth[i] = 0;
}

const wl_pointer_listener kPointerListener = {PointerEnter, PointerLeave, PointerMotion, PointerButton, PointerAxis,
    PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete};

// Runs again whenever the seat's devices change. The null checks keep a repeated announcement from
// creating a second pointer or keyboard.
void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto& s = *static_cast<WaylandState*>(data);
    bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasPointer && s.pointer == nullptr) {
        s.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s.pointer, &kPointerListener, &s);
    } else if (!hasPointer && s.pointer != nullptr) {
        wl_pointer_release(s.pointer);
        s.pointer = nullptr;
        s.pointerWindow = kNoWindow;
    }
    if (hasKeyboard && s.keyboard == nullptr) {
        s.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s.keyboard, &kKeyboardListener, &s);
    } else if (!hasKeyboard && s.keyboard != nullptr) {
        // No release will come from a keyboard that has gone, so nothing else would end the
        // repeat.
        StopRepeat(s);
        wl_keyboard_release(s.keyboard);
        s.keyboard = nullptr;
        s.keyboardWindow = kNoWindow;
    }
}

void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

} // namespace

void ListenToSeat(WaylandState& s)
{
    wl_seat_add_listener(s.seat, &kSeatListener, &s);
}

void StartSeat(WaylandState& s)
{
    // The theme's cursors at the screen's scale; libwayland-cursor has its own when none is installed.
    const char* size = getenv("XCURSOR_SIZE");
    // An unset, non-numeric, zero or negative size falls back to 24; at a scale of 2 the theme is
    // then loaded at 48 pixels.
    int pixels = size != nullptr && atoi(size) > 0 ? atoi(size) : 24;
    s.cursorTheme = wl_cursor_theme_load(getenv("XCURSOR_THEME"), pixels * s.scale, s.shm);
    // One surface serves every cursor shape; ApplyCursor attaches a new image to it.
    s.cursorSurface = wl_compositor_create_surface(s.compositor);
}

void StopSeat(WaylandState& s)
{
    StopRepeat(s);
    if (s.pointer != nullptr)
        wl_pointer_release(s.pointer);
    if (s.keyboard != nullptr)
        wl_keyboard_release(s.keyboard);
    s.pointer = nullptr;
    s.keyboard = nullptr;
}

// May be called with no repeat running. Keycodes have 8 added to them, so a repeatKey of 0 matches
// no real key.
void StopRepeat(WaylandState& s)
{
    if (s.repeatTimer != kNoTimer && s.host != nullptr)
        s.host->CancelTimer(s.repeatTimer);
    s.repeatTimer = kNoTimer;
    s.repeatKey = 0;
}

void ApplyCursor(WaylandState& s)
{
    WaylandWindow* w = s.Find(s.pointerWindow);
    if (w == nullptr || s.pointer == nullptr || s.cursorTheme == nullptr)
        return;
    const char* names[2][2] = {{"left_ptr", "default"}, {"xterm", "text"}};
    // Every shape but the I-beam shows as the arrow. Each has a traditional X name and a newer
    // one, tried in that order, since themes differ in which they carry.
    int kind = w->cursor == CursorKind::IBeam ? 1 : 0;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(s.cursorTheme, names[kind][0]);
    if (cursor == nullptr)
        cursor = wl_cursor_theme_get_cursor(s.cursorTheme, names[kind][1]);
    if (cursor == nullptr || cursor->image_count == 0)
        return;
    // The first frame alone is used, so an animated cursor stands still. Its buffer belongs to the
    // theme and must not be destroyed here.
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (buffer == nullptr)
        return;
    s.doing = "wl_pointer.set_cursor";
    wl_surface_set_buffer_scale(s.cursorSurface, s.scale);
    wl_surface_attach(s.cursorSurface, buffer, 0, 0);
    wl_surface_damage_buffer(s.cursorSurface, 0, 0, static_cast<int32>(image->width), static_cast<int32>(image->height));
    wl_surface_commit(s.cursorSurface);
    // The compositor ignores a serial that isn't from the latest enter. The hotspot is wanted in
    // surface units, so a hotspot of 8 pixels at a scale of 2 is passed as 4.
    wl_pointer_set_cursor(s.pointer, s.pointerSerial, s.cursorSurface, static_cast<int32>(image->hotspot_x) / s.scale,
        static_cast<int32>(image->hotspot_y) / s.scale);
}

void ClickOutside(WaylandState& s, WindowId window)
{
    WaylandWindow* w = s.Find(window);
    if (w == nullptr)
        return;
    // Far from every window of the program, so no menu title or item is under it.
    constexpr int32 kFar = -100000;
    bigtime_t now = system_time();
    // The window's origin is subtracted so that both pairs name the same point: for a window at x
    // 300, x is -100300 and screenX -100000. s.buttons is left alone, as no real button moved.
    s.Out().push_back(MouseDownEvent{window, now, kFar - w->x, kFar - w->y, kFar, kFar, kPrimaryButton, s.modifiers, 1, 0});
    s.Out().push_back(MouseUpEvent{window, now, kFar - w->x, kFar - w->y, kFar, kFar, 0, s.modifiers, 0});
}

void WindowGone(WaylandState& s, WindowId window)
{
    DragWindowGone(s, window);
    // Cleared so that later input isn't sent to a dead id.
    for (WindowId* id : {&s.pointerWindow, &s.keyboardWindow, &s.grabWindow, &s.inputWindow}) {
        if (*id == window)
            *id = kNoWindow;
    }
    if (s.activeWindow == window)
        s.activeWindow = kNoWindow;
    // If just a menu's grab went, the repeat goes on, and its next firing finds the keyboard's
    // window instead.
    if (s.keyboardWindow == kNoWindow)
        StopRepeat(s);
    TextInputWindowGone(s, window);
}

void WaylandBackend::SetCursor(const SetCursorRequest& r)
{
    WaylandWindow* w = f->Find(r.window);
    if (w == nullptr || w->cursor == r.shape)
        return;
    // Remembered even when the pointer is elsewhere; PointerEnter applies it when the pointer
    // arrives.
    w->cursor = r.shape;
    if (f->pointerWindow == r.window)
        ApplyCursor(*f);
}

} // namespace kit::display::wayland
