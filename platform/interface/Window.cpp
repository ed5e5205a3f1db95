// BWindow: the window's looper side (dispatch of input to views), its display window, and the
// update pass that draws dirty views into the back buffer and presents what changed.
// Start reading at WindowData::Update().
#include <Window.h>

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>

#include "app/private/LooperPrivate.h"
#include "display/headless/HeadlessControl.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/WindowPrivate.h"

using kit::interface::ViewAccess;
using kit::interface::WindowAccess;
using kit::interface::WindowData;

namespace display = kit::display;
namespace render = kit::render;

// A Bounds() extent in pixels: (0, 0, 9, 9) is 10 x 10.
static int32 PixelsOf(float extent)
{
    return std::max(1, static_cast<int32>(roundf(extent)) + 1);
}

namespace kit::interface {

// --- display events become messages --------------------------------------------------------

namespace {

// Lives on the display thread: it only builds a message and queues it, never touches the window.
class WindowSink : public display::EventSink {
public:
    explicit WindowSink(int32 looperToken) : fLooper(looperToken) {}

    void DisplayEvent(const display::Event& event) override
    {
        BMessage* message = std::visit([](const auto& e) { return Translate(e); }, event);
        if (message != nullptr)
            app::PostOwnedMessage(fLooper, message);
    }

private:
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
        m->AddInt32("be:window_transit", static_cast<int32>(e.transit));
        return m;
    }
    static BMessage* Translate(const display::MouseWheelEvent& e)
    {
        BMessage* m = new BMessage(B_MOUSE_WHEEL_CHANGED);
        m->AddInt64("when", e.when);
        m->AddFloat("be:wheel_delta_x", e.deltaX);
        m->AddFloat("be:wheel_delta_y", e.deltaY);
        m->AddInt32("modifiers", static_cast<int32>(e.modifiers));
        return m;
    }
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
        m->AddInt32("be:old_modifiers", static_cast<int32>(e.oldModifiers));
        return m;
    }
    static BMessage* Translate(const display::WindowResizedEvent& e)
    {
        BMessage* m = new BMessage(B_WINDOW_RESIZED);
        m->AddInt64("when", e.when);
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
        for (const display::IntRect& r : e.rects)
            m->AddRect("rect", BRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1));
        return m;
    }

    int32 fLooper;
};

std::mutex sWindowsLock;
std::vector<BWindow*> sWindows;   // every window alive, in creation order

display::IntRect ToDisplay(const render::IntRect& r)
{
    return display::IntRect{r.left, r.top, r.Width(), r.Height()};
}

render::IntRect DeviceRect(BRect r)
{
    // Pixels whose centres the rectangle holds: integer edges are pixel centres.
    return render::IntRect{static_cast<int32>(ceilf(r.left - 0.5f)), static_cast<int32>(ceilf(r.top - 0.5f)),
        static_cast<int32>(floorf(r.right + 0.5f)), static_cast<int32>(floorf(r.bottom + 0.5f))};
}

} // namespace

BWindow* WindowAccess::WindowOf(ViewHost* host)
{
    auto* data = dynamic_cast<WindowData*>(host);
    return data != nullptr ? data->window : nullptr;
}

bool (*gWheelScroller)(BView* view, BMessage* message) = nullptr;

void WindowAccess::GrabPointer(BWindow* window, bool grab)
{
    WindowData& d = Data(window);
    if (d.server != nullptr && d.id != display::kNoWindow)
        d.server->GrabPointer(d.id, grab);
}

bool AllLoopersIdle(bool settled)
{
    app::Registry& registry = app::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (auto& [token, looper] : registry.loopers) {
        app::LooperState& state = app::LooperAccess::State(looper);
        if (!state.runCalled)
            continue;
        std::lock_guard<std::mutex> queue(state.queueMutex);
        if (!state.queue.empty())
            return false;
        if (!settled)
            continue;
        if (state.idleRequested || state.working)
            return false;
        if (state.lock->Owner() == state.threadId.load() && state.threadId.load() != -1)
            return false;   // dispatching
    }
    return true;
}

// --- the update pass -----------------------------------------------------------------------

void WindowData::Invalidate(const render::IntRect& rect)
{
    const render::Surface& s = Surface();
    render::IntRect clipped = rect.Intersection(render::IntRect{0, 0, s.width - 1, s.height - 1});
    if (clipped.IsEmpty())
        return;
    dirty.Include(clipped);
    if (started)
        app::RequestIdlePass(app::HandlerToken(window));
}

void WindowData::Invalidated(BView* view, BRect rect)
{
    BPoint origin = ViewAccess::DeviceOrigin(view);
    BRect bounds = view->Bounds() & rect;
    if (!bounds.IsValid())
        return;
    Invalidate(DeviceRect(bounds.OffsetByCopy(origin.x, origin.y)));
}

void WindowData::ResizeBuffer(int32 width, int32 height)
{
    if (back.Width() == width && back.Height() == height)
        return;
    back.Resize(width, height);
    SetSurface(back.View());
    dirty.MakeEmpty();
    unpresented.MakeEmpty();
    Invalidate(render::IntRect{0, 0, width - 1, height - 1});
}

static void DrawTree(BView* view, const render::Region& update)
{
    ViewData& d = ViewAccess::Data(view);
    if (d.hideLevel > 0)
        return;
    const render::Region& clip = ViewAccess::DeviceClip(view);
    if (clip.IsEmpty())
        return;
    BPoint origin = ViewAccess::DeviceOrigin(view);
    render::IntRect box = clip.Bounds();
    BRect updateRect(box.left - origin.x, box.top - origin.y, box.right - origin.x, box.bottom - origin.y);

    // The view colour and the view bitmap first, then the view's own drawing.
    ViewAccess::PaintBackground(view);
    if (d.flags & B_WILL_DRAW) {
        view->PushState();
        view->Draw(updateRect);
        view->PopState();
    }
    for (BView* child : std::vector<BView*>(d.children))
        DrawTree(child, update);
    if ((d.flags & B_WILL_DRAW) && (d.flags & B_DRAW_ON_CHILDREN)) {
        view->PushState();
        view->DrawAfterChildren(updateRect);
        view->PopState();
    }
}

void WindowData::Update()
{
    if (hideLevel > 0 || updatesDisabled > 0 || !back.View().IsValid())
        return;
    if (!dirty.IsEmpty()) {
        render::Region update;
        update.Include(dirty);
        dirty.MakeEmpty();
        SetUpdateClip(&update);
        for (BView* root : std::vector<BView*>(roots))
            DrawTree(root, update);
        SetUpdateClip(nullptr);
        unpresented.Include(update);
    }
    if (unpresented.IsEmpty() || server == nullptr)
        return;
    std::vector<display::IntRect> damage;
    for (const render::IntRect& r : unpresented.Rects())
        damage.push_back(ToDisplay(r));
    unpresented.MakeEmpty();
    server->Present(id, back.View(), damage);
}

// --- views moving, scrolling, leaving ------------------------------------------------------

// A parent changed size by (dw, dh): move and resize the child as its resizing mode says.
static void FollowParent(BView* child, float dw, float dh)
{
    uint32 mode = child->ResizingMode();
    auto shift = [](uint32 rule, float delta) {
        switch (rule) {
            case _VIEW_RIGHT_:
            case _VIEW_BOTTOM_: return delta;
            case _VIEW_CENTER_: return delta / 2;
            default: return 0.0f;
        }
    };
    BRect f = child->Frame();
    float left = shift((mode >> 8) & 0xf, dw), right = shift(mode & 0xf, dw);
    float top = shift((mode >> 12) & 0xf, dh), bottom = shift((mode >> 4) & 0xf, dh);
    float moveX = left, moveY = top;
    float growX = right - left, growY = bottom - top;
    if (moveX != 0 || moveY != 0)
        child->MoveTo(f.left + moveX, f.top + moveY);
    if (growX != 0 || growY != 0)
        child->ResizeTo(f.Width() + growX, f.Height() + growY);
}

void WindowData::FrameChanged(BView* view, BRect oldFrame)
{
    BRect now = view->Frame();
    float dw = now.Width() - oldFrame.Width(), dh = now.Height() - oldFrame.Height();
    if (dw != 0 || dh != 0) {
        for (BView* child : std::vector<BView*>(ViewAccess::Data(view).children))
            FollowParent(child, dw, dh);
    }
    // The parent redraws where the view was and where it is now.
    BView* parent = view->Parent();
    BPoint base = parent != nullptr ? ViewAccess::DeviceOrigin(parent) : BPoint(RootX(), RootY());
    Invalidate(DeviceRect(oldFrame.OffsetByCopy(base.x, base.y)));
    Invalidate(DeviceRect(now.OffsetByCopy(base.x, base.y)));
    if (ViewAccess::Data(view).flags & B_FRAME_EVENTS) {
        if (now.LeftTop() != oldFrame.LeftTop())
            view->FrameMoved(now.LeftTop());
        if (dw != 0 || dh != 0)
            view->FrameResized(now.Width(), now.Height());
    }
}

void WindowData::Scrolled(BView* view, BPoint oldScroll)
{
    // The pixels that stay visible move; only the band they uncover is drawn again.
    BPoint delta = view->Bounds().LeftTop() - oldScroll;
    int32 dx = static_cast<int32>(roundf(delta.x)), dy = static_cast<int32>(roundf(delta.y));
    BPoint origin = ViewAccess::DeviceOrigin(view);
    BRect bounds = view->Bounds();
    render::IntRect area = DeviceRect(bounds.OffsetByCopy(origin.x, origin.y));
    const render::Surface& s = Surface();
    area = area.Intersection(render::IntRect{0, 0, s.width - 1, s.height - 1});
    if (area.IsEmpty())
        return;
    // Ancestors cut what is visible of the view.
    for (BView* v = view->Parent(); v != nullptr; v = v->Parent()) {
        BPoint o = ViewAccess::DeviceOrigin(v);
        area = area.Intersection(DeviceRect(v->Bounds().OffsetByCopy(o.x, o.y)));
    }
    if (area.IsEmpty())
        return;
    render::IntRect kept = area.Offset(-dx, -dy).Intersection(area);   // where the staying pixels land
    bool pending = dirty.Intersects(area);
    if (!kept.IsEmpty() && !pending && hideLevel == 0) {
        int32 width = kept.Width();
        auto row = [&](int32 y) {
            memmove(s.Pixel(kept.left, y), s.Pixel(kept.left + dx, y + dy), static_cast<size_t>(width) * 4);
        };
        if (dy > 0) {
            for (int32 y = kept.top; y <= kept.bottom; y++)
                row(y);
        } else {
            for (int32 y = kept.bottom; y >= kept.top; y--)
                row(y);
        }
        unpresented.Include(kept);
        render::Region exposed(area);
        exposed.Exclude(kept);
        for (const render::IntRect& r : exposed.Rects())
            Invalidate(r);
    } else {
        // Something there was already due to be drawn: draw it all, it is no more work.
        Invalidate(area);
    }
    if (started)
        app::RequestIdlePass(app::HandlerToken(window));
}

void WindowData::ViewAdded(BView* view)
{
    // The new views join the window's handlers, each with its parent as next handler.
    std::vector<BView*> pending{view};
    while (!pending.empty()) {
        BView* v = pending.back();
        pending.pop_back();
        window->AddHandler(v);
        v->SetNextHandler(v->Parent() != nullptr ? static_cast<BHandler*>(v->Parent()) : window);
        for (BView* c : ViewAccess::Data(v).children)
            pending.push_back(c);
    }
    BView* parent = view->Parent();
    BPoint base = parent != nullptr ? ViewAccess::DeviceOrigin(parent) : BPoint(RootX(), RootY());
    Invalidate(DeviceRect(view->Frame().OffsetByCopy(base.x, base.y)));
}

void WindowData::ViewRemoved(BView* view)
{
    BView* parent = view->Parent();
    BPoint base = parent != nullptr ? ViewAccess::DeviceOrigin(parent) : BPoint(RootX(), RootY());
    Invalidate(DeviceRect(view->Frame().OffsetByCopy(base.x, base.y)));
    std::vector<BView*> pending{view};
    while (!pending.empty()) {
        BView* v = pending.back();
        pending.pop_back();
        window->RemoveHandler(v);
        for (BView* c : ViewAccess::Data(v).children)
            pending.push_back(c);
    }
    for (BView* v = focus; v != nullptr; v = v->Parent()) {
        if (v == view) {
            focus = nullptr;
            window->SetPreferredHandler(nullptr);
            break;
        }
    }
    for (BView* v = mouseView; v != nullptr; v = v->Parent()) {
        if (v == view) {
            mouseView = nullptr;
            break;
        }
    }
    for (BView* v = pointerTarget; v != nullptr; v = v->Parent()) {
        if (v == view) {
            pointerTarget = nullptr;
            break;
        }
    }
}

} // namespace kit::interface

// --- updates ----------------------------------------------------------------------------

void BWindow::LoopIdle()
{
    fData->Update();
}

void BWindow::UpdateIfNeeded()
{
    if (find_thread(nullptr) != Thread())
        return;
    fData->Update();
}

void BWindow::DisableUpdates()
{
    fData->updatesDisabled++;
}

void BWindow::EnableUpdates()
{
    if (fData->updatesDisabled > 0 && --fData->updatesDisabled == 0 && fData->started)
        RequestIdlePass();
}

// --- construction --------------------------------------------------------------------------

static window_look LookOf(window_type type)
{
    switch (type) {
        case B_MODAL_WINDOW: return B_MODAL_WINDOW_LOOK;
        case B_DOCUMENT_WINDOW: return B_DOCUMENT_WINDOW_LOOK;
        case B_BORDERED_WINDOW: return B_BORDERED_WINDOW_LOOK;
        case B_FLOATING_WINDOW: return B_FLOATING_WINDOW_LOOK;
        default: return B_TITLED_WINDOW_LOOK;
    }
}

static window_feel FeelOf(window_type type)
{
    switch (type) {
        case B_MODAL_WINDOW: return B_MODAL_APP_WINDOW_FEEL;
        case B_FLOATING_WINDOW: return B_FLOATING_APP_WINDOW_FEEL;
        default: return B_NORMAL_WINDOW_FEEL;
    }
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title), fData(new WindowData)
{
    fData->type = type;
    Init(frame, title, LookOf(type), FeelOf(type), flags);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags, uint32)
    : BLooper(title), fData(new WindowData)
{
    fData->type = B_UNTYPED_WINDOW;
    Init(frame, title, look, feel, flags);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags)
{
    WindowData& d = *fData;
    d.window = this;
    d.title = title != nullptr ? title : "";
    // Window frames round to the nearest pixel.
    d.frame = BRect(roundf(frame.left), roundf(frame.top), roundf(frame.right), roundf(frame.bottom));
    if (!d.frame.IsValid())
        d.frame = BRect(d.frame.left, d.frame.top, d.frame.left, d.frame.top);
    d.look = look;
    d.feel = feel;
    d.flags = flags;
    d.ResizeBuffer(PixelsOf(d.frame.Width()), PixelsOf(d.frame.Height()));
    kit::app::RegisterWindow(this);

    kit::display::headless::SetIdleProbe([](kit::display::headless::Idle level) {
        return kit::interface::AllLoopersIdle(level == kit::display::headless::Idle::Settled);
    });

    d.server = kit::display::DisplayServer::Shared();
    display::WindowSpec windowSpec;
    windowSpec.title = d.title;
    windowSpec.frame = display::IntRect{static_cast<int32>(d.frame.left), static_cast<int32>(d.frame.top),
        PixelsOf(d.frame.Width()), PixelsOf(d.frame.Height())};
    bool modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL;
    bool floating = look == B_FLOATING_WINDOW_LOOK || feel == B_FLOATING_APP_WINDOW_FEEL
        || feel == B_FLOATING_SUBSET_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL;
    windowSpec.kind = (flags & kit::interface::kMenuWindowFlag) ? display::WindowKind::Menu
        : modal ? display::WindowKind::Modal
        : floating ? display::WindowKind::Floating
        : look == B_BORDERED_WINDOW_LOOK || look == B_NO_BORDER_WINDOW_LOOK ? display::WindowKind::Bordered
        : look == B_DOCUMENT_WINDOW_LOOK ? display::WindowKind::Document
        : display::WindowKind::Titled;
    windowSpec.resizable = (flags & B_NOT_RESIZABLE) != B_NOT_RESIZABLE;
    windowSpec.closable = (flags & B_NOT_CLOSABLE) == 0;
    {
        std::lock_guard<std::mutex> lock(kit::interface::sWindowsLock);
        // Floating and modal windows stay above the application's first ordinary window.
        if (windowSpec.kind == display::WindowKind::Floating || windowSpec.kind == display::WindowKind::Modal) {
            for (BWindow* other : kit::interface::sWindows) {
                WindowData& o = *other->fData;
                if (o.feel == B_NORMAL_WINDOW_FEEL && o.id != display::kNoWindow) {
                    windowSpec.transientFor = o.id;
                    break;
                }
            }
        }
        kit::interface::sWindows.push_back(this);
    }
    if (d.server != nullptr) {
        if (be_app != nullptr)
            d.server->SetApplicationSignature(be_app->Signature());
        d.sink = std::make_unique<kit::interface::WindowSink>(kit::app::HandlerToken(this));
        d.id = d.server->CreateWindow(windowSpec, d.sink.get());
    }
}

BWindow::~BWindow()
{
    WindowData& d = *fData;
    if (d.server != nullptr && d.id != display::kNoWindow)
        d.server->DestroyWindow(d.id);   // no event reaches the sink after this
    d.sink.reset();
    std::vector<BView*> roots;
    roots.swap(d.roots);
    for (BView* root : roots) {
        d.ViewRemoved(root);
        ViewAccess::SetHost(root, nullptr);
        delete root;
    }
    {
        std::lock_guard<std::mutex> lock(kit::interface::sWindowsLock);
        auto& all = kit::interface::sWindows;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    kit::app::UnregisterWindow(this);
    delete fData;
}

thread_id BWindow::Run()
{
    return BLooper::Run();
}

// --- showing -------------------------------------------------------------------------------

void BWindow::Show()
{
    WindowData& d = *fData;
    d.hideLevel--;
    if (d.hideLevel == 0) {
        if (d.server != nullptr)
            d.server->Show(d.id);
        d.Invalidate(render::IntRect{0, 0, d.back.Width() - 1, d.back.Height() - 1});
    }
    if (!d.started) {
        d.started = true;
        // Run() releases the lock the constructor took: touch nothing of the window after it.
        int32 token = kit::app::HandlerToken(this);
        Run();
        kit::app::RequestIdlePass(token);
    }
}

void BWindow::Hide()
{
    WindowData& d = *fData;
    if (d.hideLevel++ == 0 && d.server != nullptr)
        d.server->Hide(d.id);
}

bool BWindow::IsHidden() const
{
    return fData->hideLevel > 0;
}

void BWindow::Activate(bool active)
{
    if (active && !IsHidden() && fData->server != nullptr)
        fData->server->Activate(fData->id);
}

bool BWindow::IsActive() const
{
    return fData->active;
}

void BWindow::Quit()
{
    WindowData& d = *fData;
    if (d.server != nullptr && d.id != display::kNoWindow) {
        d.server->DestroyWindow(d.id);
        d.id = display::kNoWindow;
    }
    d.hideLevel = 1;
    BLooper::Quit();
}

bool BWindow::QuitRequested()
{
    return true;
}

// --- geometry ------------------------------------------------------------------------------

BRect BWindow::Frame() const
{
    return fData->frame;
}

BRect BWindow::Bounds() const
{
    return BRect(0, 0, fData->frame.Width(), fData->frame.Height());
}

void BWindow::MoveTo(BPoint where)
{
    WindowData& d = *fData;
    BPoint to(roundf(where.x), roundf(where.y));
    if (to == d.frame.LeftTop())
        return;
    d.frame.OffsetTo(to);
    if (d.server != nullptr)
        d.server->MoveTo(d.id, static_cast<int32>(to.x), static_cast<int32>(to.y));
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(fData->frame.LeftTop() + BPoint(dx, dy));
}

static void ApplySize(BWindow* window, WindowData& d, float width, float height)
{
    width = std::clamp(roundf(width), d.minWidth, std::max(d.minWidth, d.maxWidth));
    height = std::clamp(roundf(height), d.minHeight, std::max(d.minHeight, d.maxHeight));
    float dw = width - d.frame.Width(), dh = height - d.frame.Height();
    if (dw == 0 && dh == 0)
        return;
    d.frame.right = d.frame.left + width;
    d.frame.bottom = d.frame.top + height;
    d.ResizeBuffer(PixelsOf(width), PixelsOf(height));
    for (BView* root : std::vector<BView*>(d.roots))
        kit::interface::FollowParent(root, dw, dh);
    (void)window;
}

void BWindow::ResizeTo(float width, float height)
{
    WindowData& d = *fData;
    float before = d.frame.Width(), beforeH = d.frame.Height();
    ApplySize(this, d, width, height);
    if (d.frame.Width() == before && d.frame.Height() == beforeH)
        return;
    if (d.server != nullptr)
        d.server->ResizeTo(d.id, PixelsOf(d.frame.Width()), PixelsOf(d.frame.Height()));
    // The hook runs from the loop, as it does for a resize by the user.
    PostMessage(kit::interface::kMsgFrameResized);
}

void BWindow::ResizeBy(float dw, float dh)
{
    ResizeTo(fData->frame.Width() + dw, fData->frame.Height() + dh);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    WindowData& d = *fData;
    d.minWidth = std::max(0.0f, minWidth);
    d.maxWidth = std::max(d.minWidth, std::min(maxWidth, 32766.0f));
    d.minHeight = std::max(0.0f, minHeight);
    d.maxHeight = std::max(d.minHeight, std::min(maxHeight, 32766.0f));
    if (d.server != nullptr) {
        d.server->SetSizeLimits(d.id, display::SizeLimits{PixelsOf(d.minWidth), PixelsOf(d.maxWidth),
            PixelsOf(d.minHeight), PixelsOf(d.maxHeight)});
    }
    ResizeTo(d.frame.Width(), d.frame.Height());   // into the new limits
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const
{
    if (minWidth != nullptr)
        *minWidth = fData->minWidth;
    if (maxWidth != nullptr)
        *maxWidth = fData->maxWidth;
    if (minHeight != nullptr)
        *minHeight = fData->minHeight;
    if (maxHeight != nullptr)
        *maxHeight = fData->maxHeight;
}

BPoint BWindow::ConvertToScreen(BPoint point) const { return point + fData->frame.LeftTop(); }
void BWindow::ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }
BRect BWindow::ConvertToScreen(BRect rect) const { return rect.OffsetByCopy(fData->frame.left, fData->frame.top); }
void BWindow::ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }
BPoint BWindow::ConvertFromScreen(BPoint point) const { return point - fData->frame.LeftTop(); }
void BWindow::ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }
BRect BWindow::ConvertFromScreen(BRect rect) const
{
    return rect.OffsetByCopy(-fData->frame.left, -fData->frame.top);
}
void BWindow::ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }

void BWindow::SetTitle(const char* title)
{
    fData->title = title != nullptr ? title : "";
    if (fData->server != nullptr)
        fData->server->SetTitle(fData->id, fData->title);
}

const char* BWindow::Title() const { return fData->title.c_str(); }
window_type BWindow::Type() const { return fData->type; }
window_look BWindow::Look() const { return fData->look; }
window_feel BWindow::Feel() const { return fData->feel; }
uint32 BWindow::Flags() const { return fData->flags; }

// --- views ---------------------------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
    WindowData& d = *fData;
    if (child == nullptr || child->Parent() != nullptr || ViewAccess::Data(child).host != nullptr)
        return;
    auto at = std::find(d.roots.begin(), d.roots.end(), before);
    d.roots.insert(before != nullptr ? at : d.roots.end(), child);
    // Handlers first, so that the attach hooks can already lock their looper.
    d.ViewAdded(child);
    ViewAccess::SetHost(child, fData);
}

bool BWindow::RemoveChild(BView* child)
{
    WindowData& d = *fData;
    auto it = std::find(d.roots.begin(), d.roots.end(), child);
    if (it == d.roots.end())
        return child != nullptr && child->Parent() != nullptr && child->RemoveSelf();
    d.ViewRemoved(child);
    ViewAccess::SetHost(child, nullptr);
    d.roots.erase(std::find(d.roots.begin(), d.roots.end(), child));
    return true;
}

int32 BWindow::CountChildren() const
{
    return static_cast<int32>(fData->roots.size());
}

BView* BWindow::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fData->roots[index];
}

BView* BWindow::FindView(const char* name) const
{
    for (BView* root : fData->roots) {
        if (BView* found = root->FindView(name))
            return found;
    }
    return nullptr;
}

static BView* ViewAt(BView* view, BPoint point)   // point in the view's parent's coordinates
{
    if (ViewAccess::Data(view).hideLevel > 0 || !view->Frame().Contains(point))
        return nullptr;
    BPoint local = point - view->Frame().LeftTop() + view->Bounds().LeftTop();
    const std::vector<BView*>& children = ViewAccess::Data(view).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (BView* found = ViewAt(*it, local))
            return found;
    }
    return view;
}

BView* BWindow::FindView(BPoint point) const
{
    const std::vector<BView*>& roots = fData->roots;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (BView* found = ViewAt(*it, point))
            return found;
    }
    return nullptr;
}

BView* BWindow::CurrentFocus() const
{
    return fData->focus;
}

void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
    fData->keyMenuBar = bar;
}

BMenuBar* BWindow::KeyMenuBar() const
{
    return fData->keyMenuBar;
}

// --- shortcuts -----------------------------------------------------------------------------

static const uint32 kShortcutModifiers = B_SHIFT_KEY | B_OPTION_KEY;

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
    key = static_cast<uint32>(tolower(static_cast<int>(key)));
    RemoveShortcut(key, modifiers);
    fData->shortcuts.push_back(kit::interface::Shortcut{key, modifiers & kShortcutModifiers,
        std::unique_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    key = static_cast<uint32>(tolower(static_cast<int>(key)));
    auto& list = fData->shortcuts;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const kit::interface::Shortcut& s) {
        return s.key == key && s.modifiers == (modifiers & kShortcutModifiers);
    }), list.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
    key = static_cast<uint32>(tolower(static_cast<int>(key)));
    for (const auto& s : fData->shortcuts) {
        if (s.key == key && s.modifiers == (modifiers & kShortcutModifiers))
            return true;
    }
    return false;
}

// --- dispatch ------------------------------------------------------------------------------

static BPoint WherePoint(BMessage* message)
{
    BPoint where;
    message->FindPoint("where", &where);
    return where;
}

// Window coordinates into the view's own.
static BPoint ToView(BView* view, BPoint where)
{
    return where - ViewAccess::DeviceOrigin(view);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    WindowData& d = *fData;
    if (message == nullptr)
        return;
    if (handler != this) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    switch (message->what) {
        case B_MOUSE_DOWN:
        case B_MOUSE_UP:
        case B_MOUSE_MOVED: {
            BPoint where = WherePoint(message);
            int32 transit = 1;
            message->FindInt32("be:window_transit", &transit);
            if (d.pointerTarget != nullptr && message->what != B_MOUSE_DOWN) {
                // A view that asked for every pointer event gets them until the release.
                BView* target = d.pointerTarget;
                BPoint local = ToView(target, where);
                message->ReplacePoint("where", local);
                bool inside = transit != static_cast<int32>(display::Transit::Exited) && FindView(where) == target;
                if (message->what == B_MOUSE_MOVED) {
                    uint32 viewTransit = inside ? (d.pointerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                                : (d.pointerInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
                    d.pointerInside = inside;
                    d.mouseView = inside ? target : nullptr;
                    target->MouseMoved(local, viewTransit, nullptr);
                } else {
                    d.pointerTarget = nullptr;
                    d.mouseView = inside ? target : nullptr;
                    target->MouseUp(local);
                }
                break;
            }
            bool leaving = message->what == B_MOUSE_MOVED && transit == static_cast<int32>(display::Transit::Exited);
            BView* view = leaving ? nullptr : FindView(where);
            if (message->what == B_MOUSE_MOVED || view != d.mouseView) {
                // Crossing from one view to another: the old one hears it has been left.
                if (d.mouseView != nullptr && d.mouseView != view) {
                    BView* old = d.mouseView;
                    d.mouseView = nullptr;
                    message->ReplacePoint("where", ToView(old, where));
                    old->MouseMoved(ToView(old, where), B_EXITED_VIEW, nullptr);
                    message->ReplacePoint("where", where);
                }
            }
            if (view == nullptr)
                break;
            BPoint local = ToView(view, where);
            message->ReplacePoint("where", local);
            if (message->what == B_MOUSE_MOVED) {
                uint32 viewTransit = view == d.mouseView ? B_INSIDE_VIEW : B_ENTERED_VIEW;
                d.mouseView = view;
                view->MouseMoved(local, viewTransit, nullptr);
            } else {
                d.mouseView = view;
                if (message->what == B_MOUSE_DOWN)
                    view->MouseDown(local);
                else
                    view->MouseUp(local);
            }
            break;
        }
        case B_MOUSE_WHEEL_CHANGED: {
            BView* target = d.mouseView != nullptr ? d.mouseView : d.focus;
            if (target == nullptr)
                break;
            if (kit::interface::gWheelScroller == nullptr || !kit::interface::gWheelScroller(target, message))
                target->MessageReceived(message);
            break;
        }
        case B_KEY_DOWN: {
            int32 modifiers = 0, rawChar = 0;
            message->FindInt32("modifiers", &modifiers);
            message->FindInt32("raw_char", &rawChar);
            if (modifiers & B_COMMAND_KEY) {
                // Command keys are shortcuts, never typed text.
                uint32 key = static_cast<uint32>(tolower(rawChar));
                for (const auto& s : d.shortcuts) {
                    if (s.key == key && s.modifiers == (static_cast<uint32>(modifiers) & kShortcutModifiers)) {
                        BMessage copy(*s.message);
                        copy.AddInt64("when", system_time());
                        BHandler* target = s.target != nullptr ? s.target : d.focus != nullptr ? static_cast<BHandler*>(d.focus) : this;
                        PostMessage(&copy, target);
                        return;
                    }
                }
                if (key == 'w' && (d.flags & B_NOT_CLOSABLE) == 0)
                    PostMessage(B_QUIT_REQUESTED);
                else if (key == 'q' && be_app != nullptr)
                    be_app->PostMessage(B_QUIT_REQUESTED);
                break;
            }
            if (d.focus != nullptr) {
                const char* bytes = "";
                message->FindString("bytes", &bytes);
                d.focus->KeyDown(bytes, static_cast<int32>(strlen(bytes)));
            }
            break;
        }
        case B_KEY_UP:
            if (d.focus != nullptr) {
                const char* bytes = "";
                message->FindString("bytes", &bytes);
                d.focus->KeyUp(bytes, static_cast<int32>(strlen(bytes)));
            }
            break;
        case B_MODIFIERS_CHANGED:
            if (d.focus != nullptr)
                d.focus->MessageReceived(message);
            break;
        case B_WINDOW_RESIZED: {
            int32 width = 0, height = 0;
            message->FindInt32("width", &width);
            message->FindInt32("height", &height);
            if (width == d.frame.Width() && height == d.frame.Height())
                break;   // our own resize coming back
            ApplySize(this, d, width, height);
            FrameResized(d.frame.Width(), d.frame.Height());
            break;
        }
        case kit::interface::kMsgFrameResized:
            FrameResized(d.frame.Width(), d.frame.Height());
            break;
        case B_WINDOW_MOVED: {
            BPoint where = WherePoint(message);
            if (where == d.frame.LeftTop())
                break;
            d.frame.OffsetTo(where);
            FrameMoved(where);
            break;
        }
        case B_WINDOW_ACTIVATED: {
            bool active = false;
            message->FindBool("active", &active);
            if (active == d.active)
                break;
            d.active = active;
            WindowActivated(active);
            std::vector<BView*> pending(d.roots);
            while (!pending.empty()) {
                BView* v = pending.back();
                pending.pop_back();
                v->WindowActivated(active);
                for (BView* c : ViewAccess::Data(v).children)
                    pending.push_back(c);
            }
            break;
        }
        case kit::interface::kMsgExpose: {
            BRect r;
            for (int32 i = 0; message->FindRect("rect", i, &r) == B_OK; i++)
                d.unpresented.Include(kit::interface::DeviceRect(r));
            RequestIdlePass();
            break;
        }
        default:
            BLooper::DispatchMessage(message, handler);
            break;
    }
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
