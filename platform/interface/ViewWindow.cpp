// The window side of BView: input hooks, focus, invalidation, coordinates on the screen, the
// GetMouse and hiding. The drawing side lives in View.cpp.
#include <View.h>

#include <math.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "app/private/LooperPrivate.h"
#include "display/DisplayServer.h"
#include "interface/private/Accessibility.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/WindowPrivate.h"

using kit::interface::ViewAccess;
using kit::interface::ViewData;
using kit::interface::WindowAccess;
using kit::interface::WindowData;

// --- hooks ---------------------------------------------------------------------------------

void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
// The default reaction to a key: only a single Tab byte is acted on and everything else is
// dropped, so a view that overrides this and still wants Tab navigation has to pass the key on to
// it.
void BView::KeyDown(const char* bytes, int32 numBytes)
{
    // Tab and Shift+Tab move the focus through the navigable views.
    BWindow* window = Window();
    // The length is tested before the first byte is read, so an empty key string is never looked
    // into.
    if (window == nullptr || numBytes != 1 || bytes[0] != B_TAB)
        return;
    // Stays 0 when there is no current message or it has no such field; the key then counts as a
    // plain Tab.
    int32 modifiers = 0;
    if (BMessage* current = window->CurrentMessage())
        current->FindInt32("modifiers", &modifiers);
    if (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY))
        return;
    // True moves forward, false backward: modifiers of 0 pass true, Shift passes false.
    WindowAccess::Input(window).MoveFocus((modifiers & B_SHIFT_KEY) == 0);
}
void BView::KeyUp(const char*, int32) {}
void BView::WindowActivated(bool) {}
void BView::TargetedByScrollView(BScrollView*) {}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

// --- the window ----------------------------------------------------------------------------

BWindow* BView::Window() const
{
    // Null for a view that is in no window, and also for one whose host is not a window, so
    // callers have to test the result.
    return fData->host != nullptr ? WindowAccess::WindowOf(fData->host) : nullptr;
}

void BView::MakeFocus(bool focus)
{
    BWindow* window = Window();
    if (window == nullptr)
        return;
    kit::interface::InputOwner& input = WindowAccess::Input(window);
    // Giving up the focus works only for the view that holds it; MakeFocus(false) on another view
    // leaves the current focus alone.
    if (focus)
        input.SetFocus(this);
    else if (input.Focus() == this)
        input.SetFocus(nullptr);
}

bool BView::IsFocus() const
{
    BWindow* window = Window();
    return window != nullptr && WindowAccess::Input(window).Focus() == this;
}

// --- invalidation --------------------------------------------------------------------------

void BView::Invalidate()
{
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
    // The rectangle is in the view's own coordinates. Without a host there is no surface to
    // repaint and the call is dropped.
    if (fData->host != nullptr)
        fData->host->Invalidated(this, rect);
}

// --- sending drawing to the screen ----------------------------------------------------------

void BView::Flush() const
{
    if (BWindow* window = Window())
        WindowAccess::Data(window).PresentDrawnOutside();
}

void BView::Sync() const
{
    BWindow* window = Window();
    if (window == nullptr)
        return;
    WindowData& w = WindowAccess::Data(window);
    // Presented first, so that the server's Sync() comes after the latest drawing has been handed
    // over.
    w.PresentDrawnOutside();
    if (w.server != nullptr)
        w.server->Sync();
}

// --- coordinates ---------------------------------------------------------------------------

BPoint BView::ConvertToParent(BPoint point) const
{
    // Bounds().LeftTop() is the scroll position. With the frame at (10, 10) and the bounds
    // starting at (0, 20), the point (5, 25) becomes (15, 15) in the parent.
    return point - Bounds().LeftTop() + Frame().LeftTop();
}

void BView::ConvertToParent(BPoint* point) const { *point = ConvertToParent(*point); }

BRect BView::ConvertToParent(BRect rect) const
{
    // Converting two corners is enough, because the conversion only shifts and so keeps the size.
    return BRect(ConvertToParent(rect.LeftTop()), ConvertToParent(rect.RightBottom()));
}

void BView::ConvertToParent(BRect* rect) const { *rect = ConvertToParent(*rect); }

BPoint BView::ConvertFromParent(BPoint point) const
{
    // The exact inverse of ConvertToParent(): with the same frame and scroll, (15, 15) comes back
    // as (5, 25).
    return point - Frame().LeftTop() + Bounds().LeftTop();
}

void BView::ConvertFromParent(BPoint* point) const { *point = ConvertFromParent(*point); }

BRect BView::ConvertFromParent(BRect rect) const
{
    return BRect(ConvertFromParent(rect.LeftTop()), ConvertFromParent(rect.RightBottom()));
}

void BView::ConvertFromParent(BRect* rect) const { *rect = ConvertFromParent(*rect); }

BPoint BView::ConvertToScreen(BPoint point) const
{
    BWindow* window = Window();
    if (window == nullptr)
        return point;
    // Two steps: DeviceOrigin() adds up frames less scrolling through all the parents, which gives
    // window coordinates, and the window then adds its own place on the screen. The cast is there
    // because DeviceOrigin() takes a non-const view, though it only reads it.
    return window->ConvertToScreen(point + ViewAccess::DeviceOrigin(const_cast<BView*>(this)));
}

void BView::ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }

BRect BView::ConvertToScreen(BRect rect) const
{
    return BRect(ConvertToScreen(rect.LeftTop()), ConvertToScreen(rect.RightBottom()));
}

void BView::ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }

BPoint BView::ConvertFromScreen(BPoint point) const
{
    BWindow* window = Window();
    if (window == nullptr)
        return point;
    // The same two shifts undone in the opposite order: screen to window, then window to view.
    return window->ConvertFromScreen(point) - ViewAccess::DeviceOrigin(const_cast<BView*>(this));
}

void BView::ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }

BRect BView::ConvertFromScreen(BRect rect) const
{
    return BRect(ConvertFromScreen(rect.LeftTop()), ConvertFromScreen(rect.RightBottom()));
}

void BView::ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }

// --- the mouse -----------------------------------------------------------------------------

void BView::GetMouse(BPoint* where, uint32* buttons, bool checkQueue)
{
    BWindow* window = Window();
    if (window == nullptr) {
        // Either pointer may be null when the caller does not want that value. Outside a window
        // the answer is the origin with no buttons down.
        if (where != nullptr)
            *where = BPoint();
        if (buttons != nullptr)
            *buttons = 0;
        return;
    }
    // Only the window's own thread may take messages out of its queue this way; a caller on
    // another thread gets the live pointer state below.
    if (checkQueue && find_thread(nullptr) == window->Thread()) {
        // The oldest queued move or release answers first, and is consumed.
        kit::app::LooperState& state = kit::app::LooperAccess::State(window);
        BMessage* found = nullptr;
        {
            // Held just for the search and the removal. The update pass below runs without it, so
            // other threads can go on posting while views draw.
            std::lock_guard<std::mutex> guard(state.queueMutex);
            // From the front, leaving other messages in place: with key, move A, move B queued,
            // move A is taken and the key stays first.
            for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
                if ((*it)->what == B_MOUSE_MOVED || (*it)->what == B_MOUSE_UP) {
                    found = *it;
                    state.queue.erase(it);
                    break;
                }
            }
        }
        // A loop that polls GetMouse() keeps the window's thread from its queue, so pending
        // updates are drawn here, whether or not a message was found.
        window->UpdateIfNeeded();
        if (found != nullptr) {
            // The queued point is in window coordinates, so taking away the view's DeviceOrigin()
            // is enough; the screen is not involved. Fields missing from the message leave the
            // defaults.
            BPoint at;
            int32 mask = 0;
            found->FindPoint("where", &at);
            found->FindInt32("buttons", &mask);
            if (where != nullptr)
                *where = at - ViewAccess::DeviceOrigin(this);
            if (buttons != nullptr)
                *buttons = static_cast<uint32>(mask);
            // Erasing it from the queue made this method its owner.
            delete found;
            return;
        }
    }
    kit::display::PointerState pointer;
    if (kit::display::DisplayServer* server = WindowAccess::Server(window))
        pointer = server->Pointer();
    // The live pointer is in screen coordinates, unlike the queued message's point, hence the full
    // conversion.
    if (where != nullptr)
        *where = ConvertFromScreen(BPoint(pointer.x, pointer.y));
    if (buttons != nullptr)
        *buttons = pointer.buttons;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options)
{
    BWindow* window = Window();
    BMessage* current = window != nullptr ? window->CurrentMessage() : nullptr;
    // The mask can only be set while the window is handling a mouse-down; at any other time the
    // call fails and captures nothing.
    if (current == nullptr || current->what != B_MOUSE_DOWN)
        return B_ERROR;
    (void)options;
    if (mask & B_POINTER_EVENTS)
        WindowAccess::Input(window).CapturePointer(this);
    return B_OK;
}

// --- hiding --------------------------------------------------------------------------------

void BView::Hide()
{
    ViewData& d = *fData;
    // Hides nest, and only the step from 0 to 1 changes the screen. The cached clips are dropped
    // before anything is invalidated. The parent repaints the place the view leaves; a view
    // without a parent has its own bounds invalidated through the host.
    if (d.hideLevel++ == 0 && d.host != nullptr) {
        d.host->InvalidateClips();
        if (BView* parent = Parent())
            parent->Invalidate(Frame());
        else
            d.host->Invalidated(this, Bounds());
    }
}

void BView::Show()
{
    ViewData& d = *fData;
    // A Show() without a matching Hide() is ignored, so the count does not go below 0.
    if (d.hideLevel == 0)
        return;
    // After two Hide() calls the first Show() goes from 2 to 1 and paints nothing; the second
    // reaches 0 and repaints the view.
    if (--d.hideLevel == 0 && d.host != nullptr) {
        d.host->InvalidateClips();
        Invalidate();
    }
}

bool BView::IsHidden() const
{
    // A view is hidden if it or any ancestor is, whatever its own count says; the window is asked
    // last. Outside a window only the chain of parents decides.
    for (const BView* v = this; v != nullptr; v = v->Parent()) {
        if (v->fData->hideLevel > 0)
            return true;
    }
    BWindow* window = Window();
    return window != nullptr && window->IsHidden();
}

// --- assistive technology ------------------------------------------------------------------

BAccessible* BView::Accessible()
{
    // Made at the first request and kept. A view asked before it joins a window gets an element
    // with no guard yet, so the guard is tried again at each call until one is set.
    if (fData->accessible == nullptr)
        fData->accessible = CreateAccessible();
    // Its window guards it: reads take that window's lock.
    if (BWindow* window = Window(); window != nullptr && fData->accessible != nullptr
        && kit::interface::AccessibleAccess::Guard(fData->accessible) == kit::app::kNoToken)
        kit::interface::AccessibleAccess::SetGuard(fData->accessible, kit::app::HandlerToken(window));
    return fData->accessible;
}

BAccessible* BView::CreateAccessible()
{
    return kit::interface::MakeViewElement(this);
}
