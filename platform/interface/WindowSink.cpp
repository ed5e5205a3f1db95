// The display-event sink of a window: display events become the window's messages.
#include <AppDefs.h>
#include <Message.h>

#include "app/private/LooperPrivate.h"
#include "display/DragSession.h"
#include "interface/private/WindowPrivate.h"

namespace kit::interface {

namespace {

// Lives on the display thread: it only builds a message and queues it, never touches the window.
class WindowSink : public display::EventSink {
public:
    // The looper is held as a token, not as a pointer, so nothing here gives the display thread a
    // window to reach into.
    explicit WindowSink(int32 looperToken) : fLooper(looperToken) {}

    // std::visit picks the Translate overload for the kind of event held, so a new kind in the
    // variant needs an overload of its own before this compiles. An overload returns null when its
    // event has no message to give, and then nothing is queued.
    void DisplayEvent(const display::Event& event) override
    {
        BMessage* message = std::visit([](const auto& e) { return Translate(e); }, event);
        if (message == nullptr)
            return;
        // Read before the post: the message is handed over there and must not be looked at
        // afterwards.
        bool expose = message->what == kMsgExpose;
        app::PostOwnedMessage(fLooper, message);
        // A window's thread in a modal wait sleeps on its queue and wakes only for what it
        // handles there; a message behind others would not wake it.
        if (expose)
            app::RequestIdlePass(fLooper);
    }

private:
    // The fields that pressing, releasing and moving share; the caller adds what is particular to
    // its own event.
    static BMessage* Mouse(uint32 what, bigtime_t when, int32 x, int32 y, uint32 buttons, uint32 modifiers)
    {
        BMessage* m = new BMessage(what);
        m->AddInt64("when", when);
        m->AddPoint("where", BPoint(x, y));
        m->AddInt32("buttons", static_cast<int32>(buttons));
        m->AddInt32("modifiers", static_cast<int32>(modifiers));
        return m;
    }
    static BMessage* Translate(const display::MouseDownEvent& e)
    {
        BMessage* m = Mouse(B_MOUSE_DOWN, e.when, e.x, e.y, e.buttons, e.modifiers);
        m->AddInt32("clicks", e.clicks);
        return m;
    }
    static BMessage* Translate(const display::MouseUpEvent& e)
    {
        return Mouse(B_MOUSE_UP, e.when, e.x, e.y, e.buttons, e.modifiers);
    }
    static BMessage* Translate(const display::MouseMovedEvent& e)
    {
        BMessage* m = Mouse(B_MOUSE_MOVED, e.when, e.x, e.y, e.buttons, e.modifiers);
        // The enum's number goes out unchanged, so its values are part of what receivers of this
        // field depend on.
        m->AddInt32("be:window_transit", static_cast<int32>(e.transit));
        return m;
    }
    static BMessage* Translate(const display::MouseWheelEvent& e)
    {
        // Built without Mouse(), as a wheel message carries neither a position nor buttons.
        BMessage* m = new BMessage(B_MOUSE_WHEEL_CHANGED);
        m->AddInt64("when", e.when);
        m->AddFloat("be:wheel_delta_x", e.deltaX);
        m->AddFloat("be:wheel_delta_y", e.deltaY);
        m->AddInt32("modifiers", static_cast<int32>(e.modifiers));
        return m;
    }
    // The text goes in twice: whole as "bytes", and as one "byte" item for each char. A two-byte
    // UTF-8 character such as C3 A9 gives the items -61 and -87. Empty text gives an empty string
    // and no "byte" item.
    static BMessage* Key(uint32 what, bigtime_t when, const std::string& bytes, int32 key, uint32 modifiers,
        int32 rawChar)
    {
        BMessage* m = new BMessage(what);
        m->AddInt64("when", when);
        m->AddString("bytes", bytes.c_str());
        for (char c : bytes)
            m->AddInt8("byte", static_cast<int8>(c));
        m->AddInt32("key", key);
        m->AddInt32("modifiers", static_cast<int32>(modifiers));
        m->AddInt32("raw_char", rawChar);
        return m;
    }
    static BMessage* Translate(const display::KeyDownEvent& e)
    {
        BMessage* m = Key(B_KEY_DOWN, e.when, e.bytes, e.key, e.modifiers, e.rawChar);
        // A flag, not a count: 1 for a repeat, otherwise 0.
        m->AddInt32("be:key_repeat", e.repeat ? 1 : 0);
        return m;
    }
    static BMessage* Translate(const display::KeyUpEvent& e)
    {
        return Key(B_KEY_UP, e.when, e.bytes, e.key, e.modifiers, e.rawChar);
    }
    static BMessage* Translate(const display::ModifiersChangedEvent& e)
    {
        BMessage* m = new BMessage(B_MODIFIERS_CHANGED);
        m->AddInt64("when", e.when);
        m->AddInt32("modifiers", static_cast<int32>(e.modifiers));
        // With both states in the message, a receiver can tell which keys changed by comparing
        // them.
        m->AddInt32("be:old_modifiers", static_cast<int32>(e.oldModifiers));
        return m;
    }
    static BMessage* Translate(const display::WindowResizedEvent& e)
    {
        BMessage* m = new BMessage(B_WINDOW_RESIZED);
        m->AddInt64("when", e.when);
        // The event counts pixels, while a BRect's width is right minus left: 100 pixels run from
        // 0 to 99 and are sent as 99.
        m->AddInt32("width", e.width - 1);
        m->AddInt32("height", e.height - 1);
        return m;
    }
    static BMessage* Translate(const display::WindowMovedEvent& e)
    {
        BMessage* m = new BMessage(B_WINDOW_MOVED);
        m->AddInt64("when", e.when);
        m->AddPoint("where", BPoint(e.x, e.y));
        return m;
    }
    static BMessage* Translate(const display::WindowActivatedEvent& e)
    {
        BMessage* m = new BMessage(B_WINDOW_ACTIVATED);
        m->AddInt64("when", e.when);
        m->AddBool("active", e.active);
        return m;
    }
    static BMessage* Translate(const display::QuitRequestedEvent& e)
    {
        BMessage* m = new BMessage(B_QUIT_REQUESTED);
        m->AddInt64("when", e.when);
        return m;
    }
    static BMessage* Translate(const display::ExposeEvent& e)
    {
        BMessage* m = new BMessage(kMsgExpose);
        // One "rect" item for each exposed area, with inclusive edges: x 10, y 20, width 30,
        // height 40 becomes (10, 20, 39, 59).
        for (const display::IntRect& r : e.rects)
            m->AddRect("rect", BRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1));
        return m;
    }

    // The drag message itself, marked as dropped; answers to it go to the drag's reply handler.
    // The window hands it to the view under the drop point.
    static BMessage* Translate(const display::DropEvent& e)
    {
        // Without a session there is no message to deliver, and the drop is passed over.
        if (e.session == nullptr)
            return nullptr;
        // A copy, since the queue takes over what it is given while the session keeps its own
        // message.
        BMessage* m = new BMessage(e.session->Message());
        app::MessageAccess::MarkDropped(*m, BPoint(e.screenX, e.screenY), BPoint(e.hotX, e.hotY));
        app::MessageAccess::SetReturnAddress(*m, app::kNoToken, e.session->ReplyHandlerToken());
        return m;
    }
    // Needed for the visit to compile; the end of a drag puts nothing in the window's queue.
    static BMessage* Translate(const display::DragEndedEvent&) { return nullptr; }

    int32 fLooper;
};


} // namespace

// WindowSink is local to this file, so other code gets one here and knows it only as an EventSink,
// which it then owns.
std::unique_ptr<display::EventSink> MakeWindowSink(int32 looperToken)
{
    return std::make_unique<WindowSink>(looperToken);
}

} // namespace kit::interface
