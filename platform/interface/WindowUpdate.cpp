// The update pass of a window: dirty views drawn into the back buffer, then what changed sent
// to the display; and what moving, resizing and scrolling views do to the dirty region.
// Start reading at WindowData::Update().
#include <Window.h>

#include <math.h>

#include <algorithm>

#include <View.h>

#include "app/private/LooperPrivate.h"
#include "display/ScrollPixels.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/WindowPrivate.h"

using kit::interface::WindowData;

namespace kit::interface {

namespace {

display::IntRect ToDisplay(const render::IntRect& r)
{
    return display::IntRect{r.left, r.top, r.Width(), r.Height()};
}

} // namespace

render::IntRect DeviceRect(BRect r)
{
    // Pixels whose centres the rectangle holds: integer edges are pixel centres.
    return render::IntRect{static_cast<int32>(ceilf(r.left - 0.5f)), static_cast<int32>(ceilf(r.top - 0.5f)),
        static_cast<int32>(floorf(r.right + 0.5f)), static_cast<int32>(floorf(r.bottom + 0.5f))};
}

// --- the update pass -----------------------------------------------------------------------

void WindowData::Invalidate(const render::IntRect& rect)
{
    render::IntRect clipped = rect.Intersection(render::IntRect{0, 0, Painter().Width() - 1, Painter().Height() - 1});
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
    // Units on the window side; the buffer holds the screen's scale x scale pixels per unit.
    int32 scale = server != nullptr ? server->Scale() : 1;
    if (back != nullptr && back->Width() == width * scale && back->Height() == height * scale
        && Painter().Scale() == scale)
        return;
    // A new buffer: the display may still be reading the old one, which goes when it is done.
    back = server != nullptr ? server->MakeBackBuffer(width * scale, height * scale)
                             : display::WindowBuffer::MakePlain(width * scale, height * scale);
    SetSurface(back != nullptr ? back->View() : render::Surface{}, scale);
    dirty.MakeEmpty();
    unpresented.MakeEmpty();
    unsentScrolls.clear();   // the whole window is presented afresh
    Invalidate(render::IntRect{0, 0, Painter().Width() - 1, Painter().Height() - 1});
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
    ViewAccess::PaintFocusMarkAroundChild(view);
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
    if (hideLevel > 0 || updatesDisabled > 0 || back == nullptr)
        return;
    if (!dirty.IsEmpty()) {
        render::Region update;
        update.Include(dirty);
        dirty.MakeEmpty();
        SetUpdateClip(&update);
        back->BeginWriting();   // one turn for the whole pass
        inUpdatePass = true;
        for (BView* root : std::vector<BView*>(roots))
            DrawTree(root, update);
        inUpdatePass = false;
        back->EndWriting();
        SetUpdateClip(nullptr);
        unpresented.Include(update);
    }
    unpresented.Include(drawnOutside);
    drawnOutside.MakeEmpty();
    if (unpresented.IsEmpty() || server == nullptr || id == display::kNoWindow) {
        SendScrolls();
        return;
    }
    PresentAndEmpty(unpresented);
}

void WindowData::BeginDrawing()
{
    if (!inUpdatePass && back != nullptr)
        back->BeginWriting();
}

void WindowData::EndDrawing()
{
    if (inUpdatePass)
        return;
    if (back != nullptr)
        back->EndWriting();
    // Drawing from a hook or another thread: the pass that follows sends it, if nothing
    // sends it sooner (the end of the dispatch, Flush, a modal wait).
    drawnOutside.Include(Painter().Clip());
    if (started)
        app::RequestIdlePass(app::HandlerToken(window));
}

void WindowData::PresentDrawnOutside()
{
    if (drawnOutside.IsEmpty() || hideLevel > 0 || updatesDisabled > 0)
        return;
    if (server == nullptr || id == display::kNoWindow) {
        drawnOutside.MakeEmpty();
        return;
    }
    PresentAndEmpty(drawnOutside);
}

// The scrolls still unsent go with the pixels: the display applies them first.
void WindowData::PresentAndEmpty(render::Region& region)
{
    std::vector<display::IntRect> damage;
    for (const render::IntRect& r : region.Rects())
        damage.push_back(ToDisplay(r));
    region.MakeEmpty();
    server->Present(id, back, damage, unsentScrolls);
    unsentScrolls.clear();
}

void WindowData::SendScrolls()
{
    if (server != nullptr && id != display::kNoWindow && !unsentScrolls.empty())
        server->Present(id, back, {}, unsentScrolls);
    unsentScrolls.clear();
}

// --- views moving, scrolling, leaving ------------------------------------------------------

// A parent changed size by (dw, dh): move and resize the child as its resizing mode says.
void FollowParent(BView* child, float dw, float dh)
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
        for (BView* child : std::vector<BView*>(ViewAccess::Children(view)))
            FollowParent(child, dw, dh);
    }
    // The parent redraws where the view was and where it is now.
    BView* parent = view->Parent();
    BPoint base = parent != nullptr ? ViewAccess::DeviceOrigin(parent) : BPoint(RootX(), RootY());
    Invalidate(DeviceRect(oldFrame.OffsetByCopy(base.x, base.y)));
    Invalidate(DeviceRect(now.OffsetByCopy(base.x, base.y)));
    if (view->Flags() & B_FRAME_EVENTS) {
        if (now.LeftTop() != oldFrame.LeftTop())
            view->FrameMoved(now.LeftTop());
        if (dw != 0 || dh != 0)
            view->FrameResized(now.Width(), now.Height());
    }
}

// The part of a region inside a scrolled area follows its pixels (those that land inside it).
static void FollowScroll(render::Region& region, const render::IntRect& area, const render::IntRect& kept,
    int32 dx, int32 dy)
{
    if (!region.Intersects(area))
        return;
    render::Region moved = region;
    moved.IntersectWith(area);
    moved.OffsetBy(dx, dy);
    moved.IntersectWith(kept);
    region.Include(moved);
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
    const int32 scale = Painter().Scale();
    area = area.Intersection(render::IntRect{0, 0, Painter().Width() - 1, Painter().Height() - 1});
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
    if (!kept.IsEmpty() && !pending && hideLevel == 0 && back != nullptr) {
        display::IntRect moved = ToDisplay(area);
        back->BeginWriting();
        display::MovePixels(s, display::IntRect{moved.x * scale, moved.y * scale, moved.width * scale,
            moved.height * scale}, -dx * scale, -dy * scale);
        bool sent = server != nullptr && id != display::kNoWindow;
        if (sent)
            back->ScrollAhead();   // exposes wait until the screen has made the same move
        back->EndWriting();
        if (sent) {
            // The screen moves its own copy; what it has not been sent yet moves with the rest
            // and is sent where it landed as well.
            FollowScroll(unpresented, area, kept, -dx, -dy);
            FollowScroll(drawnOutside, area, kept, -dx, -dy);
            unsentScrolls.push_back(display::ScrollAreaRequest{id, moved, -dx, -dy});
        } else {
            unpresented.Include(kept);
        }
        for (const display::IntRect& r : display::UncoveredBy(moved, -dx, -dy))
            Invalidate(render::IntRect{r.x, r.y, r.x + r.width - 1, r.y + r.height - 1});
    } else {
        // Something there was already due to be drawn: draw it all, it is no more work.
        Invalidate(area);
    }
    if (started)
        app::RequestIdlePass(app::HandlerToken(window));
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

