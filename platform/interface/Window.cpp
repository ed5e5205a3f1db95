// BWindow, the public side: construction and the list of windows, showing, geometry, the view
// tree, shortcuts and the dispatch that hands input to the input owner (WindowInput.cpp) and
// window events to the handlers here. The update pass is in WindowUpdate.cpp, the display-event
// sink in WindowSink.cpp.
#include <Window.h>

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <MenuBar.h>
#include <Message.h>
#include <View.h>

#include "app/private/LooperPrivate.h"
#include "interface/private/Accessibility.h"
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
    // An extent counts from the first pixel to the last, hence the 1 added after rounding: 9.4
    // rounds to 9 and gives 10. The lower bound keeps negative extents from giving an empty size.
    return std::max(1, static_cast<int32>(roundf(extent)) + 1);
}

namespace kit::interface {

namespace {

// Every window alive, in creation order, with what other windows ask of it. Its own lock
// guards it, never a window's: windows on other threads read it while one quits.
class WindowList {
public:
    // The entry starts without a display window, because Init() lists the window before the server
    // creates one; SetDisplayWindow() fills in the id.
    void Add(BWindow* window, window_feel feel)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEntries.push_back(Entry{window, feel, display::kNoWindow});
    }
    void SetDisplayWindow(BWindow* window, display::WindowId id)
    {
        // Also called by Quit() with kNoWindow, so that a window whose display window is gone is
        // no longer picked as an owner for new ones.
        std::lock_guard<std::mutex> lock(fLock);
        for (Entry& entry : fEntries) {
            if (entry.window == window)
                entry.id = id;
        }
    }
    void Remove(BWindow* window)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEntries.erase(std::remove_if(fEntries.begin(), fEntries.end(),
            [window](const Entry& entry) { return entry.window == window; }), fEntries.end());
    }
    // The display window of the first ordinary window that has one, or kNoWindow.
    display::WindowId FirstNormalWindow()
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (const Entry& entry : fEntries) {
            // Skips ordinary windows that are still being built or have already quit, both of
            // which hold kNoWindow.
            if (entry.feel == B_NORMAL_WINDOW_FEEL && entry.id != display::kNoWindow)
                return entry.id;
        }
        return display::kNoWindow;
    }

private:
    struct Entry {
        // Not owned, and only compared here, never followed, so holding the list's lock says
        // nothing about the window's own state.
        BWindow* window;
        window_feel feel;
        display::WindowId id;
    };
    std::mutex fLock;
    std::vector<Entry> fEntries;
};

// Never destroyed: a window thread may still end after the program's statics are gone.
WindowList& TheWindowList()
{
    // The language makes the first call safe to race: one thread builds the list and the others
    // wait for it.
    static WindowList* list = new WindowList;
    return *list;
}

} // namespace

BWindow* WindowAccess::WindowOf(ViewHost* host)
{
    // Gives null both for a null host and for a host that is not a window.
    auto* data = dynamic_cast<WindowData*>(host);
    return data != nullptr ? data->window : nullptr;
}

void WindowAccess::GrabPointer(BWindow* window, bool grab)
{
    WindowData& d = Data(window);
    if (d.server != nullptr && d.id != display::kNoWindow)
        d.server->GrabPointer(d.id, grab);
}

// --- views joining and leaving -----------------------------------------------------------

void WindowData::ViewAdded(BView* view)
{
    // The new views join the window's handlers, each with its parent as next handler.
    std::vector<BView*> pending{view};
    // An explicit stack walks the whole subtree, each parent before its children, so a ready-made
    // tree of views is added in one call.
    while (!pending.empty()) {
        BView* v = pending.back();
        pending.pop_back();
        window->AddHandler(v);
        // A message a view does not handle can thus climb through its parents and end at the
        // window.
        v->SetNextHandler(v->Parent() != nullptr ? static_cast<BHandler*>(v->Parent()) : window);
        for (BView* c : ViewAccess::Children(v))
            pending.push_back(c);
    }
    BView* parent = view->Parent();
    // A frame is in the parent's coordinates, so the parent's origin is the base: a parent at (10,
    // 20) and a frame from (5, 5) give (15, 25). The view's own origin would not do, since
    // AddChild() sets its host only after this call.
    BPoint base = parent != nullptr ? ViewAccess::DeviceOrigin(parent) : BPoint(RootX(), RootY());
    Invalidate(DeviceRect(view->Frame().OffsetByCopy(base.x, base.y)));
}

void WindowData::ViewRemoved(BView* view)
{
    // Has to run while the view is still linked to its parent: the area it leaves is worked out
    // from there.
    BView* parent = view->Parent();
    BPoint base = parent != nullptr ? ViewAccess::DeviceOrigin(parent) : BPoint(RootX(), RootY());
    Invalidate(DeviceRect(view->Frame().OffsetByCopy(base.x, base.y)));
    std::vector<BView*> pending{view};
    while (!pending.empty()) {
        BView* v = pending.back();
        pending.pop_back();
        window->RemoveHandler(v);
        // The key menu bar may sit anywhere in the leaving subtree, so each view is compared;
        // otherwise the window would keep a pointer to a view it no longer holds.
        if (v == static_cast<BView*>(keyMenuBar))
            keyMenuBar = nullptr;
        for (BView* c : ViewAccess::Children(v))
            pending.push_back(c);
    }
    // Told once, with the top of the subtree, after all its views have stopped being handlers.
    input.ViewLeaving(view);
}

void WindowData::ForgetRootView(BView* view)
{
    // Only takes the pointer out of the list; a view that is not a root changes nothing.
    roots.erase(std::remove(roots.begin(), roots.end(), view), roots.end());
}

} // namespace kit::interface

// --- construction --------------------------------------------------------------------------

// A window that can never be shown leaves the program nothing to do: it would wait for ever for
// input that cannot come. The display server has said why; end as a failed start does.
[[noreturn]] static void NoScreen()
{
    // _exit() does not flush the C streams, so text still buffered would be lost without these two
    // calls.
    fflush(stdout);
    fflush(stderr);
    _exit(1);
}

static window_look LookOf(window_type type)
{
    // Types not named here, B_TITLED_WINDOW among them, get the titled look.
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
        // Titled, document and bordered windows all end here, which makes them candidates for
        // FirstNormalWindow().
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
    // Look and feel were given separately, so no single type describes the window and Type()
    // answers B_UNTYPED_WINDOW.
    fData->type = B_UNTYPED_WINDOW;
    Init(frame, title, look, feel, flags);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags)
{
    // The buffer is sized and the window listed before the server creates its display window, and
    // the new id is recorded last. Both constructors come through here, differing only in the type
    // they store and in where look and feel come from.
    WindowData& d = *fData;
    d.window = this;
    d.title = title != nullptr ? title : "";
    // Window frames round to the nearest pixel.
    d.frame = BRect(roundf(frame.left), roundf(frame.top), roundf(frame.right), roundf(frame.bottom));
    // An inverted frame shrinks to its top left corner: (10, 10, 5, 20) becomes (10, 10, 10, 10),
    // a window of one pixel.
    if (!d.frame.IsValid())
        d.frame = BRect(d.frame.left, d.frame.top, d.frame.left, d.frame.top);
    d.look = look;
    d.feel = feel;
    d.flags = flags;
    kit::app::RegisterWindow(this);

    d.server = kit::display::DisplayServer::Shared();
    if (d.server == nullptr)
        NoScreen();
    d.ResizeBuffer(PixelsOf(d.frame.Width()), PixelsOf(d.frame.Height()));   // at the screen's scale
    display::WindowSpec windowSpec;
    windowSpec.title = d.title;
    // The last two values are a size in pixels, not a corner: a frame of (20, 30, 119, 79) is sent
    // as 20, 30, 100, 50.
    windowSpec.frame = display::IntRect{static_cast<int32>(d.frame.left), static_cast<int32>(d.frame.top),
        PixelsOf(d.frame.Width()), PixelsOf(d.frame.Height())};
    bool modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL;
    bool floating = look == B_FLOATING_WINDOW_LOOK || feel == B_FLOATING_APP_WINDOW_FEEL
        || feel == B_FLOATING_SUBSET_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL;
    // The first match wins, so the order matters: the menu flag beats everything, and modal beats
    // floating. A floating look with a modal feel therefore makes a Modal window.
    windowSpec.kind = (flags & kit::interface::kMenuWindowFlag) ? display::WindowKind::Menu
        : modal ? display::WindowKind::Modal
        : floating ? display::WindowKind::Floating
        : look == B_BORDERED_WINDOW_LOOK || look == B_NO_BORDER_WINDOW_LOOK ? display::WindowKind::Bordered
        : look == B_DOCUMENT_WINDOW_LOOK ? display::WindowKind::Document
        : display::WindowKind::Titled;
    // Counts as fixed only if every bit of B_NOT_RESIZABLE is set, whereas for the flags below one
    // common bit is enough.
    windowSpec.resizable = (flags & B_NOT_RESIZABLE) != B_NOT_RESIZABLE;
    windowSpec.closable = (flags & B_NOT_CLOSABLE) == 0;
    // A floating or modal window belongs to the window it stays above: it never goes to the
    // task bar on its own, and minimizing it would take that window along.
    windowSpec.minimizable = (flags & B_NOT_MINIMIZABLE) == 0 && !floating && !modal;
    windowSpec.zoomable = (flags & B_NOT_ZOOMABLE) == 0;
    // Floating and modal windows stay above the application's first ordinary window.
    kit::interface::WindowList& list = kit::interface::TheWindowList();
    // Asked before this window is listed, so it cannot be given itself as its owner. If no
    // ordinary window is up yet the answer is kNoWindow.
    if (windowSpec.kind == display::WindowKind::Floating || windowSpec.kind == display::WindowKind::Modal)
        windowSpec.transientFor = list.FirstNormalWindow();
    list.Add(this, feel);
    if (d.server != nullptr) {
        if (be_app != nullptr)
            d.server->SetApplicationSignature(be_app->Signature());
        // The sink is built from the window's token rather than its address. The window owns it
        // and lends the server a plain pointer, so it has to live until DestroyWindow().
        d.sink = kit::interface::MakeWindowSink(kit::app::HandlerToken(this));
        d.id = d.server->CreateWindow(windowSpec, d.sink.get());
        list.SetDisplayWindow(this, d.id);
    }
}

BWindow::~BWindow()
{
    WindowData& d = *fData;
    // Quit() may already have destroyed the display window; it then left kNoWindow here, which
    // prevents a second destruction.
    if (d.server != nullptr && d.id != display::kNoWindow)
        d.server->DestroyWindow(d.id);   // no event reaches the sink after this
    d.sink.reset();
    kit::interface::WindowGone(this);
    std::vector<BView*> roots;
    // The list is emptied into a local one first, so that code changing the roots while views are
    // torn down cannot upset the loop.
    roots.swap(d.roots);
    for (BView* root : roots) {
        // The same order as in RemoveChild(): the handlers go while the view still has its host,
        // then the host is cleared. Here the view is deleted as well, since the window owns what
        // is still attached.
        d.ViewRemoved(root);
        ViewAccess::SetHost(root, nullptr);
        delete root;
    }
    kit::interface::TheWindowList().Remove(this);
    kit::app::UnregisterWindow(this);
    // Last, because d refers to this object and everything above works through it.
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
    // The first pass is asked for before the screen shows the window and before the thread
    // runs, so that nobody finds the shown window idle before it has drawn.
    if (!d.started)
        kit::app::RequestIdlePass(kit::app::HandlerToken(this));
    d.hideLevel--;
    // Only the call that brings the count to exactly 0 shows the window; after an extra Hide() one
    // more Show() is needed.
    if (d.hideLevel == 0) {
        if (d.server != nullptr)
            d.server->Show(d.id);
        if (kit::interface::AdapterRunning())
            kit::interface::AnnounceToAdapter(kit::interface::ElementOf(this), B_ACCESSIBLE_STATE_CHANGED);
        // The corners are inclusive, hence the 1 taken off: a surface 100 units wide runs from 0
        // to 99.
        d.Invalidate(render::IntRect{0, 0, d.Painter().Width() - 1, d.Painter().Height() - 1});   // units
    }
    // The thread starts at the first Show() even if the count has not reached 0 and the window
    // stays hidden.
    if (!d.started) {
        // Assistive technology learns of the program once it has a window on a real screen.
        if (d.server != nullptr && d.server->Kind() != kit::display::BackendKind::Headless)
            kit::interface::StartAdapterSoon();
        // Set before Run(), because the running thread may already be changing or ending the
        // window by the time Run() returns.
        d.started = true;
        // Run() releases the lock the constructor took: touch nothing of the window after it.
        Run();
    }
}

void BWindow::Hide()
{
    WindowData& d = *fData;
    // Only the step from 0 to 1 reaches the server. The increment has happened by the next test,
    // so a count of 1 there means the window has just been hidden; deeper calls announce nothing.
    if (d.hideLevel++ == 0 && d.server != nullptr)
        d.server->Hide(d.id);
    if (d.hideLevel == 1 && d.accessible != nullptr)
        kit::interface::AnnounceToAdapter(d.accessible, B_ACCESSIBLE_STATE_CHANGED);
}

bool BWindow::IsHidden() const
{
    return fData->hideLevel > 0;
}

void BWindow::Activate(bool active)
{
    // Activate(false) does nothing, nor does activating a hidden window.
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
    // The window leaves the screen at once, before the looper ends. Clearing the id here and in
    // the list keeps the destructor from destroying it again and new floating windows from
    // attaching to it.
    if (d.server != nullptr && d.id != display::kNoWindow) {
        d.server->DestroyWindow(d.id);
        d.id = display::kNoWindow;
        kit::interface::TheWindowList().SetDisplayWindow(this, display::kNoWindow);
    }
    d.hideLevel = 1;
    // Has to stay last: it ends the looper, and the window may not exist afterwards.
    BLooper::Quit();
}

bool BWindow::QuitRequested()
{
    // Agrees to close; a window that must ask first, for instance about unsaved work, overrides
    // this.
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
    // Compared after rounding, so a move that ends on the same pixel does not reach the server.
    BPoint to(roundf(where.x), roundf(where.y));
    if (to == d.frame.LeftTop())
        return;
    // Stored before the server is asked, so that when the move comes back as an event Moved()
    // finds the same place and stops.
    d.frame.OffsetTo(to);
    if (d.server != nullptr)
        d.server->MoveTo(d.id, static_cast<int32>(to.x), static_cast<int32>(to.y));
}

void BWindow::MoveBy(float dx, float dy)
{
    // Starts from the rounded frame, so small steps do not add up: from 10, a step of 0.4 rounds
    // back to 10 however often it is repeated.
    MoveTo(fData->frame.LeftTop() + BPoint(dx, dy));
}

void WindowData::ApplySize(float width, float height)
{
    // std::clamp requires the upper bound not to be below the lower one, which the inner std::max
    // guarantees even for crossed limits.
    width = std::clamp(roundf(width), minWidth, std::max(minWidth, maxWidth));
    height = std::clamp(roundf(height), minHeight, std::max(minHeight, maxHeight));
    // The change after clamping, which is what the views follow: from 99 to a requested 199 with a
    // maximum of 149, dw is 50.
    float dw = width - frame.Width(), dh = height - frame.Height();
    if (dw == 0 && dh == 0)
        return;
    frame.right = frame.left + width;
    frame.bottom = frame.top + height;
    ResizeBuffer(PixelsOf(width), PixelsOf(height));
    // Runs over a copy, so the loop stays valid if the list of roots changes while the views are
    // being resized.
    for (BView* root : std::vector<BView*>(roots))
        FollowParent(root, dw, dh);
}

void BWindow::ResizeTo(float width, float height)
{
    WindowData& d = *fData;
    float before = d.frame.Width(), beforeH = d.frame.Height();
    d.ApplySize(width, height);
    // Compared with the size before, not with the request: a request beyond the limits may change
    // nothing, and then neither the server nor the hook hears of it.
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
    // The maximum is capped first and then raised to the minimum if needed, so the minimum wins:
    // limits of 200 and 100 make both 200.
    d.maxWidth = std::max(d.minWidth, std::min(maxWidth, 32766.0f));
    d.minHeight = std::max(0.0f, minHeight);
    d.maxHeight = std::max(d.minHeight, std::min(maxHeight, 32766.0f));
    if (d.server != nullptr) {
        // Limits are kept as extents but sent as pixel counts, one larger: a minimum of 99 is sent
        // as 100.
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
// Window coordinates start at the frame's top left corner, so every conversion here is a plain
// shift by it.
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
    // Refuses a view that already belongs to a parent or a host. Nothing is reported, and the
    // caller still owns the view.
    if (child == nullptr || child->Parent() != nullptr || ViewAccess::Host(child) != nullptr)
        return;
    // If `before` is not one of the roots, find() gives the end and the child is appended, just as
    // for a null `before`.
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
    // Not a root: a view nested under a parent takes itself out of that parent. Null and views
    // without a parent give false.
    if (it == d.roots.end())
        return child != nullptr && child->Parent() != nullptr && child->RemoveSelf();
    d.ViewRemoved(child);
    ViewAccess::SetHost(child, nullptr);
    // Searched again, because the first iterator would be stale if the steps above changed the
    // list. The view is not deleted; it goes back to the caller.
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
    // Roots are searched in order, each with its whole subtree, so the first match wins when names
    // repeat.
    for (BView* root : fData->roots) {
        if (BView* found = root->FindView(name))
            return found;
    }
    return nullptr;
}

// Finds the deepest view under the point. Children are tried from last to first, because later
// ones lie on top. A point outside a view's frame, or in a hidden view, rules out its whole
// subtree, so a child reaching beyond its parent is not hit there.
static BView* ViewAt(BView* view, BPoint point)   // point in the view's parent's coordinates
{
    if (ViewAccess::HiddenItself(view) || !view->Frame().Contains(point))
        return nullptr;
    // Into the view's own coordinates, scrolling included: (25, 30) in a view framed at (20, 20)
    // and scrolled by (0, 50) is (5, 60) for its children.
    BPoint local = point - view->Frame().LeftTop() + view->Bounds().LeftTop();
    const std::vector<BView*>& children = ViewAccess::Children(view);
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
    return fData->input.Focus();
}

void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
    // Only pointed to, not owned; ViewRemoved() clears it when the bar leaves the window.
    fData->keyMenuBar = bar;
}

BMenuBar* BWindow::KeyMenuBar() const
{
    return fData->keyMenuBar;
}

// --- shortcuts -----------------------------------------------------------------------------

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
    // Letters are stored in lower case, here and in every lookup, so 'S' and 's' are the same
    // shortcut.
    key = static_cast<uint32>(tolower(static_cast<int>(key)));
    // A second shortcut on the same keys replaces the first, whose message is deleted with it.
    RemoveShortcut(key, modifiers);
    // The shortcut takes ownership of the message, so the caller must not delete it. Modifiers
    // outside kShortcutModifiers are masked off and cannot prevent a match.
    fData->shortcuts.push_back(kit::interface::Shortcut{key, modifiers & kit::interface::kShortcutModifiers,
        std::unique_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    key = static_cast<uint32>(tolower(static_cast<int>(key)));
    auto& list = fData->shortcuts;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const kit::interface::Shortcut& s) {
        // The stored modifiers are already masked, so the argument has to be masked too for the
        // two to compare equal.
        return s.key == key && s.modifiers == (modifiers & kit::interface::kShortcutModifiers);
    }), list.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
    key = static_cast<uint32>(tolower(static_cast<int>(key)));
    for (const auto& s : fData->shortcuts) {
        if (s.key == key && s.modifiers == (modifiers & kit::interface::kShortcutModifiers))
            return true;
    }
    return false;
}

// --- dispatch ------------------------------------------------------------------------------

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message == nullptr)
        return;
    WindowData& d = *fData;
    // A drop goes straight to its view or the window, past the input owner. Other messages for the
    // window are offered to the input owner, then to WindowEvent(), and reach BLooper only if both
    // decline. Messages for another handler skip these steps.
    if (handler == this && message->WasDropped()) {
        // A drop goes to the view under the drop point, else to the window.
        BView* view = FindView(message->DropPoint() - d.frame.LeftTop());
        BLooper::DispatchMessage(message, view != nullptr ? static_cast<BHandler*>(view) : this);
    } else if (handler != this || (!d.input.Dispatch(message) && !d.WindowEvent(message)))
        BLooper::DispatchMessage(message, handler);
    // Back to the queue: what a hook drew outside Draw goes to the screen now.
    d.PresentDrawnOutside();
}

namespace kit::interface {

bool WindowData::WindowEvent(BMessage* message)
{
    // True means the message was used up here and BLooper must not see it again, even if its
    // handler found nothing to change.
    switch (message->what) {
        case B_WINDOW_RESIZED: Resized(message); return true;
        // Posted by ResizeTo() once the size is already in place, so only the hook is left to
        // call. It reads the current frame: two resizes in a row report the final size twice.
        case kMsgFrameResized: window->FrameResized(frame.Width(), frame.Height()); return true;
        case B_WINDOW_MOVED: Moved(message); return true;
        case B_WINDOW_ACTIVATED: Activated(message); return true;
        case kMsgExpose: Exposed(message); return true;
        default: return false;
    }
}

void WindowData::Resized(BMessage* message)
{
    int32 width = 0, height = 0;
    message->FindInt32("width", &width);
    message->FindInt32("height", &height);
    if (width == frame.Width() && height == frame.Height())
        return;   // our own resize coming back
    // ApplySize() rounds and limits the size, so the hook is given the resulting frame instead of
    // the message's numbers.
    ApplySize(width, height);
    window->FrameResized(frame.Width(), frame.Height());
}

void WindowData::Moved(BMessage* message)
{
    BPoint where;
    message->FindPoint("where", &where);
    // A place already stored, such as one set by MoveTo(), needs no hook.
    if (where == frame.LeftTop())
        return;
    frame.OffsetTo(where);
    window->FrameMoved(where);
}

void WindowData::Activated(BMessage* message)
{
    bool now = false;
    message->FindBool("active", &now);
    // Repeated events with the same state stop here, so the hooks run only on a real change.
    if (now == active)
        return;
    active = now;
    if (accessible != nullptr)
        AnnounceToAdapter(accessible, B_ACCESSIBLE_STATE_CHANGED);
    window->WindowActivated(now);
    // The window's own hook has run by now; the views follow, hidden ones included, each parent
    // before its children. The stack is a copy of the roots, so emptying it leaves the window's
    // list alone.
    std::vector<BView*> pending(roots);
    while (!pending.empty()) {
        BView* v = pending.back();
        pending.pop_back();
        v->WindowActivated(now);
        for (BView* c : ViewAccess::Children(v))
            pending.push_back(c);
    }
}

void WindowData::Exposed(BMessage* message)
{
    BRect r;
    // A message may carry several rectangles; FindRect() fails at the first missing index and ends
    // the loop.
    for (int32 i = 0; message->FindRect("rect", i, &r) == B_OK; i++)
        unpresented.Include(DeviceRect(r));
    // The exposed parts only join what is waiting to be presented; no view is invalidated. Before
    // the first Show() no pass is asked for, since Show() requests one itself.
    if (started)
        app::RequestIdlePass(app::HandlerToken(window));
}

} // namespace kit::interface

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
