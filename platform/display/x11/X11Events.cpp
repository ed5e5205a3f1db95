// The one place where X events become protocol events.
#include "display/x11/X11Backend.h"

#include "display/x11/X11Drag.h"
#include "display/x11/X11DropTarget.h"
#include "display/x11/X11Internal.h"
#include "display/x11/X11InputMethod.h"
#include "display/x11/X11SelectionOwner.h"
#include "display/x11/X11Selections.h"

#include <X11/keysym.h>

#include <algorithm>

#include <OS.h>

#include "support/private/UTF8.h"

namespace kit::display::x11 {

namespace {

// Control is the command key on Linux (Ctrl+Q quits), Alt the option key.
uint32 ModifiersOf(unsigned int state)
{
    uint32 modifiers = 0;
    if (state & ShiftMask)
        modifiers |= kShiftKey;
    if (state & ControlMask)
        modifiers |= kCommandKey | kControlKey;
    if (state & Mod1Mask)
        modifiers |= kOptionKey;
    if (state & LockMask)
        modifiers |= kCapsLock;
    if (state & Mod2Mask)
        modifiers |= kNumLock;
    return modifiers;
}

// What a modifier key itself adds to the state once it is down.
uint32 ModifierOfKey(KeySym keysym)
{
    switch (keysym) {
        case XK_Shift_L:
        case XK_Shift_R: return kShiftKey;
        case XK_Control_L:
        case XK_Control_R: return kCommandKey | kControlKey;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return kOptionKey;
        default: return 0;
    }
}

// The interface's byte for a key that does not type a character; 0 for the others.
int32 SpecialKeyByte(KeySym keysym)
{
    switch (keysym) {
        case XK_BackSpace: return 0x08;
        case XK_Tab:
        case XK_ISO_Left_Tab:
        case XK_KP_Tab: return 0x09;
        case XK_Return:
        case XK_KP_Enter:
        case XK_Linefeed: return 0x0a;
        case XK_Escape: return 0x1b;
        case XK_Delete:
        case XK_KP_Delete: return 0x7f;
        case XK_Home:
        case XK_KP_Home: return 0x01;
        case XK_End:
        case XK_KP_End: return 0x04;
        case XK_Insert:
        case XK_KP_Insert: return 0x05;
        case XK_Prior:
        case XK_KP_Prior: return 0x0b;
        case XK_Next:
        case XK_KP_Next: return 0x0c;
        case XK_Left:
        case XK_KP_Left: return 0x1c;
        case XK_Right:
        case XK_KP_Right: return 0x1d;
        case XK_Up:
        case XK_KP_Up: return 0x1e;
        case XK_Down:
        case XK_KP_Down: return 0x1f;
        default: break;
    }
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return 0x10;
    return 0;
}

// Keysyms that name a Unicode character directly: Latin-1 and the 0x01000000 range.
uint32 CharacterOf(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return static_cast<uint32>(keysym);
    if ((keysym & 0xff000000) == 0x01000000)
        return static_cast<uint32>(keysym & 0x00ffffff);
    return 0;
}

// The server's time of an input event, kept as the last user time for the requests that need
// one (selection ownership, the drag protocol).
ServerTime Stamp(X11State& s, Time time)
{
    ServerTime stamp = static_cast<ServerTime>(time);
    if (stamp != 0)
        s.lastUserTime = stamp;
    return stamp;
}

} // namespace

uint32 ButtonsOf(unsigned int state)
{
    uint32 buttons = 0;
    if (state & Button1Mask)
        buttons |= kPrimaryButton;
    if (state & Button3Mask)
        buttons |= kSecondaryButton;
    if (state & Button2Mask)
        buttons |= kTertiaryButton;
    return buttons;
}

uint32 ButtonOf(unsigned int button)
{
    switch (button) {
        case Button1: return kPrimaryButton;
        case Button3: return kSecondaryButton;
        case Button2: return kTertiaryButton;
        default: return 0;
    }
}

void X11Backend::Translate(XEvent& event, std::vector<Event>& out)
{
    X11State& s = *f;
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (event.type == DestroyNotify && fInput->ServerDestroyed(event.xdestroywindow))
        return;
    if (fSelections && fSelections->Handle(event))
        return;
    if (fTransfers && fTransfers->Handle(event))
        return;
    if (fDrag && fDrag->Handle(event, out))
        return;
    if (fDropTarget && fDropTarget->Handle(event, out))
        return;
    NativeWindow* w = fWindows->FindX(event.xany.window);
    if (w == nullptr)
        return;
    bigtime_t now = system_time();

    switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            // Repaint what the front buffer holds at once; ask the window only for what it lacks.
            RepaintLost(s, *w, IntRect{e.x, e.y, e.width, e.height}, e.serial);
            if (e.count == 0 && !w->exposed.empty()) {
                out.push_back(ExposeEvent{w->id, std::move(w->exposed)});
                w->exposed.clear();
            }
            break;
        }
        case GraphicsExpose: {
            // Pixels a scroll could not copy (covered or off-screen at the source).
            const XGraphicsExposeEvent& e = event.xgraphicsexpose;
            RepaintLost(s, *w, IntRect{e.x, e.y, e.width, e.height}, e.serial);
            if (e.count == 0) {
                ScrollsReported(*w, e.serial);
                if (!w->exposed.empty()) {
                    out.push_back(ExposeEvent{w->id, std::move(w->exposed)});
                    w->exposed.clear();
                }
            }
            break;
        }
        case NoExpose:
            ScrollsReported(*w, event.xnoexpose.serial);
            break;
        case VisibilityNotify:
            VisibilityChanged(s, *w, event.xvisibility.state == VisibilityUnobscured, event.xvisibility.serial);
            if (!w->exposed.empty()) {
                out.push_back(ExposeEvent{w->id, std::move(w->exposed)});
                w->exposed.clear();
            }
            break;
        case ConfigureNotify: {
            const XConfigureEvent& e = event.xconfigure;
            // A window manager answering a frame extents request may send a made-up place for
            // a window it has not framed yet; the place we asked for stands until it maps.
            if (e.send_event && !w->onScreen)
                break;
            int32 x = e.x, y = e.y;
            if (!e.send_event) {
                // A real event under a reparenting window manager is relative to its frame.
                ::Window child;
                XTranslateCoordinates(s.display, w->xid, s.root, 0, 0, &x, &y, &child);
            }
            if (e.width != w->width || e.height != w->height) {
                w->width = e.width;
                w->height = e.height;
                out.push_back(WindowResizedEvent{w->id, now, e.width, e.height});
            }
            if (x != w->x || y != w->y) {
                w->x = x;
                w->y = y;
                out.push_back(WindowMovedEvent{w->id, now, x, y});
            }
            break;
        }
        case MapNotify:
            w->mapped = true;
            w->onScreen = true;
            FitAgain(s, *fWindows, *w, out);   // the window manager's frame is known now
            break;
        case DestroyNotify:
            // Ours never get here (DestroyWindow forgets them first): another program did it.
            if (event.xdestroywindow.window == w->xid)
                WindowDestroyedByOthers(*w, out);
            return;
        case UnmapNotify:
            w->mapped = false;
            w->onScreen = false;
            break;
        case FocusIn:
        case FocusOut: {
            const XFocusChangeEvent& e = event.xfocus;
            // Grabs (a window manager's Alt+Tab) and pointer-root focus are not a change of window.
            if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyPointer
                || e.detail == NotifyInferior)
                break;
            bool active = event.type == FocusIn;
            if (active)
                StartInputOnce();   // keys come to a focused window: the method must take them
            if (active != w->focused) {
                w->focused = active;
                fInput->UpdateFocus(*w);
                out.push_back(WindowActivatedEvent{w->id, now, active});
            }
            break;
        }
        case ClientMessage: {
            const XClientMessageEvent& e = event.xclient;
            if (e.message_type != s.atoms.wmProtocols || e.format != 32)
                break;
            Atom protocol = static_cast<Atom>(e.data.l[0]);
            if (protocol == s.atoms.wmDeleteWindow) {
                if (w->closable)
                    out.push_back(QuitRequestedEvent{w->id, now});
            } else if (protocol == s.atoms.netWmPing) {
                XEvent reply = event;
                reply.xclient.window = s.root;
                XSendEvent(s.display, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
            }
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            const XButtonEvent& e = event.xbutton;
            bool press = event.type == ButtonPress;
            uint32 modifiers = ModifiersOf(e.state);
            if (e.button >= 4 && e.button <= 7) {
                // Wheel notches arrive as presses of buttons 4 to 7; their releases mean nothing.
                if (press) {
                    float dx = e.button == 6 ? -1.0f : e.button == 7 ? 1.0f : 0.0f;
                    float dy = e.button == 4 ? -1.0f : e.button == 5 ? 1.0f : 0.0f;
                    out.push_back(MouseWheelEvent{w->id, now, dx, dy, modifiers, Stamp(s, e.time)});
                }
                break;
            }
            uint32 button = ButtonOf(e.button);
            if (button == 0)
                break;
            uint32 buttons = press ? ButtonsOf(e.state) | button : ButtonsOf(e.state) & ~button;
            if (press)
                out.push_back(MouseDownEvent{w->id, now, e.x, e.y, e.x_root, e.y_root, buttons, modifiers, 1, Stamp(s, e.time)});
            else
                out.push_back(MouseUpEvent{w->id, now, e.x, e.y, e.x_root, e.y_root, buttons, modifiers, Stamp(s, e.time)});
            break;
        }
        case MotionNotify: {
            // Only the latest position matters: skip motion already superseded in the queue, but
            // only motion that comes next. A move taken from beyond a press would reach the window
            // before that press, and a view that waits for the pointer to leave the press point
            // would hear it had never moved.
            XEvent latest = event;
            XEvent next;
            while (XEventsQueued(s.display, QueuedAfterReading) > 0) {
                XPeekEvent(s.display, &next);
                if (next.type != MotionNotify || next.xmotion.window != w->xid)
                    break;
                XNextEvent(s.display, &latest);
            }
            const XMotionEvent& e = latest.xmotion;
            out.push_back(MouseMovedEvent{w->id, now, e.x, e.y, e.x_root, e.y_root, ButtonsOf(e.state),
                ModifiersOf(e.state), Transit::Inside, Stamp(s, e.time)});
            break;
        }
        case EnterNotify:
        case LeaveNotify: {
            const XCrossingEvent& e = event.xcrossing;
            if (e.mode == NotifyGrab || e.detail == NotifyInferior)
                break;
            out.push_back(MouseMovedEvent{w->id, now, e.x, e.y, e.x_root, e.y_root, ButtonsOf(e.state),
                ModifiersOf(e.state), event.type == EnterNotify ? Transit::Entered : Transit::Exited,
                Stamp(s, e.time)});
            break;
        }
        case KeyPress:
        case KeyRelease: {
            // Keys go through the input method, on its own thread, which knows the locale's
            // characters and composes for a text view; what they type comes back later
            // (TakeInputMethodNews). A key before the method was started starts it, and
            // waits for it as keys do while it opens.
            StartInputOnce();
            if (fInput->Method() != nullptr && fInput->Method()->TakesKeys()) {
                fInput->Method()->Filter(w->id, event.xkey);
                break;
            }
            PlainKey(s, *fInput, *w, event.xkey, out);
            break;
        }
        default:
            break;
    }
}

void PlainKey(X11State& s, X11TextInput& input, NativeWindow& w, XKeyEvent& e, std::vector<Event>& out)
{
    // Control is the command key: it must not turn 'q' into a control character.
    XKeyEvent plain = e;
    plain.state &= ~ControlMask;
    char text[32];
    KeySym keysym = NoSymbol;
    int length = XLookupString(&plain, text, sizeof(text), &keysym, nullptr);
    std::string latin1;
    for (int i = 0; i < length; i++)
        kit::utf8::Append(latin1, static_cast<unsigned char>(text[i]));
    KeyEvents(s, input, w, e, keysym, latin1, false, out);
}

// text: what the input method committed (composed) or the keymap's Latin-1 text, as UTF-8.
void KeyEvents(X11State& s, X11TextInput& input, NativeWindow& w, XKeyEvent& e, KeySym keysym,
    const std::string& text, bool composed,
    std::vector<Event>& out)
{
    bool press = e.type == KeyPress;
    uint32 modifiers = ModifiersOf(e.state);
    bigtime_t now = system_time();
    if (uint32 own = ModifierOfKey(keysym)) {
        // X reports the state before the key; the window wants it after.
        uint32 after = press ? modifiers | own : modifiers & ~own;
        if (after != modifiers)
            out.push_back(ModifiersChangedEvent{w.id, now, after, modifiers, Stamp(s, e.time)});
        return;
    }
    if (IsModifierKey(keysym))
        return;

    std::string bytes;
    if (int32 special = SpecialKeyByte(keysym)) {
        bytes += static_cast<char>(special);
    } else if (composed && !text.empty()) {
        if (e.keycode == 0 || kit::utf8::CountChars(text.data(), text.size()) > 1) {
            // Text an input method committed: one key press per character, no releases.
            for (size_t i = 0; i < text.size();) {
                size_t n = kit::utf8::Next(text.data(), text.size(), i) - i;
                out.push_back(KeyDownEvent{w.id, now, text.substr(i, n), 0, modifiers, 0, false, Stamp(s, e.time)});
                i += n;
            }
            return;
        }
        bytes = text;
    } else if (uint32 c = CharacterOf(keysym)) {
        kit::utf8::Append(bytes, c);
    } else if (!composed) {
        bytes = text;   // anything else the keymap produced (keypad digits and the like)
    }
    if (bytes.empty())
        return;
    KeySym unshifted = XLookupKeysym(&e, 0);
    int32 rawChar = SpecialKeyByte(unshifted);
    if (rawChar == 0 && unshifted >= 0x20 && unshifted <= 0x7e)
        rawChar = static_cast<int32>(unshifted);
    // Function keys carry the interface's own codes (F1 is 2 ... F12 is 13), so a window can
    // tell them apart; other keys carry the X key code.
    KeySym plainSym = XLookupKeysym(&e, 0);
    int32 key = plainSym >= XK_F1 && plainSym <= XK_F12 ? static_cast<int32>(plainSym - XK_F1) + 2
                                                        : static_cast<int32>(e.keycode);
    if (press) {
        bool repeat = input.Pressed(e.keycode);
        out.push_back(KeyDownEvent{w.id, now, bytes, key, modifiers, rawChar, repeat, Stamp(s, e.time)});
    } else {
        input.Released(e.keycode);
        out.push_back(KeyUpEvent{w.id, now, bytes, key, modifiers, rawChar, Stamp(s, e.time)});
    }
}

} // namespace kit::display::x11
