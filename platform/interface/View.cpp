// BView, the drawing side: state, the tree, and drawing into the view's draw target (its
// host's painter, or the picture being recorded). The painter side is in ViewPainter.cpp, the
// recording and playing of pictures in Picture.cpp.
#include <View.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Picture.h>
#include <Region.h>
#include <Window.h>

#include "interface/private/Accessibility.h"
#include "interface/private/BitmapPrivate.h"
#include "interface/private/DrawTarget.h"
#include "interface/private/FontBridge.h"
#include "interface/private/PictureData.h"
#include "interface/private/RegionPrivate.h"
#include "interface/private/ScrollBarPrivate.h"
#include "interface/private/ViewPrivate.h"

using kit::interface::DrawTarget;
using kit::interface::PictureRecorder;
using kit::interface::RectShape;
using kit::interface::StateItem;
using kit::interface::ViewAccess;
using kit::interface::ViewData;
using kit::interface::ViewGraphicsState;

namespace {

// The largest picture a screen can show in either direction; a view's background is no larger.
constexpr int kMaxViewBitmapSide = 16384;

// State setters and drawing calls reach their destination through this one pointer. BeginPicture
// and AppendToPicture point it at a recorder and EndPicture points it back at the host's painter,
// so the methods below need not know whether a picture is being recorded. It is used unchecked and
// must never be null.
DrawTarget& TargetOf(ViewData& d)
{
    return *d.target;
}

} // namespace

// --- kit access ---

namespace kit::interface {

// With a host this attaches the tree under root, with null it detaches it. In both directions the
// first hook runs parents before children and the second (AllAttached, AllDetached) runs in the
// reverse order: for a root A with children B and C, AttachedToWindow goes A, B, C and AllAttached
// goes C, B, A.
void ViewAccess::SetHost(BView* root, ViewHost* host)
{
    if (host != nullptr) {
        // Hosts first, everywhere, so the hooks below can already draw.
        std::vector<BView*> pending{root};
        while (!pending.empty()) {
            BView* v = pending.back();
            pending.pop_back();
            v->fData->host = host;
            v->fData->cacheGeneration = 0;
            pending.insert(pending.end(), v->fData->children.begin(), v->fData->children.end());
        }
        host->InvalidateClips();
        // Hooks may add or remove views. Children a hook adds are attached (hooks and all)
        // by AddChild itself, so each pass walks the tree as it stood before its hook ran.
        std::vector<BView*> order;
        auto attached = [&order](auto& self, BView* v) -> void {
            // A copy, because AttachedToWindow may change the child list, which would invalidate
            // iterators into it.
            std::vector<BView*> children = v->fData->children;
            order.push_back(v);
            v->AttachedToWindow();
            for (BView* child : children) {
                const auto& now = v->fData->children;     // a hook may have taken it away
                if (std::find(now.begin(), now.end(), child) != now.end())
                    self(self, child);
            }
        };
        attached(attached, root);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            // A view that a hook has taken out again has no host by now and is not told that
            // everything is attached.
            if ((*it)->fData->host == host)
                (*it)->AllAttached();
        }
    } else {
        // A tree that has no host has nothing to leave, so its detach hooks are not run a second
        // time.
        if (root->fData->host == nullptr)
            return;
        std::vector<BView*> order;
        auto detached = [&order](auto& self, BView* v) -> void {
            std::vector<BView*> children = v->fData->children;
            order.push_back(v);
            v->DetachedFromWindow();
            for (BView* child : children) {
                const auto& now = v->fData->children;     // a hook may have taken it away
                if (std::find(now.begin(), now.end(), child) != now.end())
                    self(self, child);
            }
        };
        detached(detached, root);
        // The hosts are still set here, so both detach hooks can go on using the window; they are
        // cleared only after the last hook has returned.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            (*it)->AllDetached();
        ViewHost* old = root->fData->host;
        // Walks the tree afresh instead of going through order, since the hooks may have changed
        // which views belong to it.
        std::vector<BView*> pending{root};
        while (!pending.empty()) {
            BView* v = pending.back();
            pending.pop_back();
            v->fData->host = nullptr;
            pending.insert(pending.end(), v->fData->children.begin(), v->fData->children.end());
        }
        if (old != nullptr)
            old->InvalidateClips();
    }
}


} // namespace kit::interface

// --- construction ---

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fData(new ViewData)
{
    // Frames are kept on whole pixels. Rounding is downwards, also below zero: left 10.7 becomes
    // 10 and left -0.5 becomes -1. MoveBy and ResizeBy round their steps, so the frame stays whole
    // from then on.
    fData->frame = BRect(floorf(frame.left), floorf(frame.top), floorf(frame.right), floorf(frame.bottom));
    fData->resizingMode = resizingMode;
    fData->flags = flags;
}

BView::~BView()
{
    // Deleting a view still in a tree is the caller's mistake; take it out rather than leave
    // the tree pointing at freed memory.
    if (fData->parent != nullptr) {
        // The subclass part of this view is already destroyed, so the detach hooks reached from
        // here are BView's own empty ones for this view. Its children are still complete and get
        // their overrides called.
        fData->parent->RemoveChild(this);
    } else if (fData->host != nullptr) {
        // The same steps as a removal by the host, so that the host forgets it the same way.
        kit::interface::ViewHost* host = fData->host;
        // The host is told while the view still points at it. SetHost then runs the hooks and
        // clears the pointers of the whole tree, and only after that does the host drop its root
        // view.
        host->ViewRemoved(this);
        ViewAccess::SetHost(this, nullptr);
        host->ForgetRootView(this);
    }
    kit::interface::ForgetScrollTarget(this);
    if (fData->accessible != nullptr) {
        // The accessible object is reference counted and may outlive the view, so it has to hear
        // that its owner is going before the view gives up its own reference.
        fData->accessible->OwnerGone();
        fData->accessible->ReleaseReference();
    }
    std::vector<BView*> children;
    // A view owns its children. The list is emptied and each parent pointer cleared before the
    // delete; otherwise the child's destructor would call RemoveChild on this half-destroyed view
    // and change the list being walked.
    children.swap(fData->children);
    for (BView* child : children) {
        child->fData->parent = nullptr;
        delete child;
    }
    delete fData;
}

// --- hooks ---

void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}

// --- geometry ---

BRect BView::Bounds() const
{
    // The size comes from the frame and the corner from the scroll position: a frame of (10, 20,
    // 110, 70) scrolled to (0, 30) has the bounds (0, 30, 100, 80).
    const BRect& f = fData->frame;
    return BRect(fData->scroll.x, fData->scroll.y, fData->scroll.x + f.Width(), fData->scroll.y + f.Height());
}

BRect BView::Frame() const
{
    return fData->frame;
}

uint32 BView::ResizingMode() const
{
    return fData->resizingMode;
}

void BView::SetResizingMode(uint32 mode)
{
    fData->resizingMode = mode;
}

uint32 BView::Flags() const
{
    return fData->flags;
}

void BView::SetFlags(uint32 flags)
{
    fData->flags = flags;
}

// The step is rounded to whole pixels, so a move by 0.4 changes nothing and the host is not told.
// FrameMoved is not called here; what follows from a move is left to the host's FrameChanged,
// which gets the old frame to compare with.
void BView::MoveBy(float dx, float dy)
{
    BRect old = fData->frame;
    fData->frame.OffsetBy(roundf(dx), roundf(dy));
    if (fData->host != nullptr && fData->frame != old) {
        fData->host->InvalidateClips();
        fData->host->FrameChanged(this, old);
    }
}

void BView::MoveTo(BPoint where)
{
    // Turned into a step from the present corner, so that the rounding and the notice to the host
    // stay in MoveBy.
    MoveBy(roundf(where.x) - fData->frame.left, roundf(where.y) - fData->frame.top);
}

// The left top corner stays and the right bottom one moves. The children's frames are not touched
// here.
void BView::ResizeBy(float dw, float dh)
{
    BRect old = fData->frame;
    fData->frame.right += roundf(dw);
    fData->frame.bottom += roundf(dh);
    if (fData->host != nullptr && fData->frame != old) {
        fData->host->InvalidateClips();
        fData->host->FrameChanged(this, old);
    }
}

void BView::ResizeTo(float width, float height)
{
    // Width and height are distances between edges, not pixel counts: ResizeTo(99, 19) makes a
    // view of 100 x 20 pixels.
    ResizeBy(roundf(width) - fData->frame.Width(), roundf(height) - fData->frame.Height());
}

// Moves the corner of Bounds(), not the frame; the children's frames keep their values. The
// position is stored as given, without the rounding that frames get.
void BView::ScrollTo(BPoint where)
{
    BPoint old = fData->scroll;
    fData->scroll = where;
    if (fData->host != nullptr && where != old) {
        fData->host->InvalidateClips();
        fData->host->Scrolled(this, old);
    }
}

void BView::ScrollBy(float dx, float dy)
{
    ScrollTo(fData->scroll + BPoint(dx, dy));
}

// --- the tree ---


void BView::AddChild(BView* child, BView* before)
{
    if (child == nullptr || child == this)
        return;
    // A view that belongs somewhere already is refused without a word, so the caller must remove
    // it first. The host is checked as well as the parent because a view added straight to a
    // window has a host but no parent.
    ViewData& c = *child->fData;
    if (c.parent != nullptr || c.host != nullptr)
        return;
    // The child has no parent at this point, so it can only turn up here as the topmost ancestor
    // of this view.
    for (BView* v = this; v != nullptr; v = v->fData->parent) {
        if (v == child)
            return;    // would make a cycle
    }
    auto& list = fData->children;
    // A null before appends, and so does one that is not a child of this view, because the search
    // then ends at end().
    auto at = std::find(list.begin(), list.end(), before);
    list.insert(before != nullptr ? at : list.end(), child);
    // List and parent are set before the attach hooks run, so a hook already finds the view in its
    // place in the tree.
    c.parent = this;
    if (fData->host != nullptr) {
        // Handlers first, so that the attach hooks can already lock their looper.
        fData->host->ViewAdded(child);
        ViewAccess::SetHost(child, fData->host);
    }
}

// Takes out a direct child only and does not delete it: the caller owns it afterwards. A view
// found deeper in the tree gives false.
bool BView::RemoveChild(BView* child)
{
    if (child == nullptr)
        return false;
    auto& list = fData->children;
    auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end())
        return false;
    if (fData->host != nullptr) {
        // The child stays in the list with its parent set until the host has been told and the
        // detach hooks have run, so those can still reach the tree around them.
        fData->host->ViewRemoved(child);
        ViewAccess::SetHost(child, nullptr);
    }
    // Searched for again because the detach hooks may have added or removed siblings, which makes
    // the earlier iterator invalid.
    list.erase(std::find(list.begin(), list.end(), child));
    child->fData->parent = nullptr;
    return true;
}

bool BView::RemoveSelf()
{
    if (fData->parent != nullptr)
        return fData->parent->RemoveChild(this);
    // A view added straight to a window has no parent view: it leaves the window itself.
    BWindow* window = Window();
    return window != nullptr && window->RemoveChild(this);
}

BView* BView::Parent() const
{
    return fData->parent;
}

BView* BView::ChildAt(int32 index) const
{
    // Any index outside the list gives null, so a caller can count upwards until it gets one.
    if (index < 0 || index >= int32(fData->children.size()))
        return nullptr;
    return fData->children[size_t(index)];
}

int32 BView::CountChildren() const
{
    return int32(fData->children.size());
}

BView* BView::NextSibling() const
{
    // Siblings are found through the parent, so a view added straight to a window has none here,
    // whatever else the window holds.
    if (fData->parent == nullptr)
        return nullptr;
    auto& list = fData->parent->fData->children;
    auto it = std::find(list.begin(), list.end(), this);
    return it != list.end() && it + 1 != list.end() ? *(it + 1) : nullptr;
}

BView* BView::PreviousSibling() const
{
    if (fData->parent == nullptr)
        return nullptr;
    auto& list = fData->parent->fData->children;
    auto it = std::find(list.begin(), list.end(), this);
    return it != list.end() && it != list.begin() ? *(it - 1) : nullptr;
}

BView* BView::FindView(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The view itself is compared first, then each child's whole subtree in list order. With
    // duplicate names a match deep in the first child wins over the second child itself.
    if (Name() != nullptr && strcmp(Name(), name) == 0)
        return const_cast<BView*>(this);
    for (BView* child : fData->children) {
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

// --- graphics state ---

void BView::SetHighColor(rgb_color color)
{
    // The state is changed before the target hears of it, since StateChanged is handed the state
    // as it now stands. The setters below keep the same order.
    fData->state.high = color;
    TargetOf(*fData).StateChanged(fData->state, StateItem::HighColor);
}

rgb_color BView::HighColor() const
{
    return fData->state.high;
}

void BView::SetLowColor(rgb_color color)
{
    fData->state.low = color;
    TargetOf(*fData).StateChanged(fData->state, StateItem::LowColor);
}

rgb_color BView::LowColor() const
{
    return fData->state.low;
}

void BView::SetViewColor(rgb_color color)
{
    // The view colour lies outside the graphics state: PushState and PopState do not touch it and
    // the draw target is not told. Setting it does not redraw the view either.
    fData->viewColor = color;
}

rgb_color BView::ViewColor() const
{
    return fData->viewColor;
}

void BView::SetViewBitmap(const BBitmap* bitmap, uint32 followFlags, uint32 options)
{
    if (bitmap == nullptr || !bitmap->IsValid()) {
        ClearViewBitmap();
        return;
    }
    BRect bounds = bitmap->Bounds();
    // The whole bitmap at its own size, with its left top corner at the view's (0, 0).
    SetViewBitmap(bitmap, bounds, bounds.OffsetToCopy(0, 0), followFlags, options);
}

void BView::SetViewBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect, uint32 followFlags, uint32 options)
{
    // The old background goes first, so a call that is refused further down leaves the view with
    // none rather than with the previous one.
    ClearViewBitmap();
    if (bitmap == nullptr || !bitmap->IsValid() || !srcRect.IsValid() || !dstRect.IsValid())
        return;
    // A background wider or taller than any screen never shows the rest: not worth its memory.
    BRect bounds = bitmap->Bounds();
    // Width() is one less than the number of pixels: bounds from 0 to 16383 are 16384 pixels wide
    // and still accepted, one more is refused.
    if (bounds.Width() + 1 > kMaxViewBitmapSide || bounds.Height() + 1 > kMaxViewBitmapSide) {
        fprintf(stderr, "glyphwise: a background picture of %.0f x %.0f pixels is larger than a screen "
            "can show (%d x %d); it is not used\n", bounds.Width() + 1, bounds.Height() + 1,
            kMaxViewBitmapSide, kMaxViewBitmapSide);
        return;
    }
    // The view's own copy shares the pixels: a caller that deletes its bitmap afterwards, as is
    // usual, leaves them held once.
    auto copy = kit::interface::BitmapAccess::ShareBits(bitmap);
    if (copy == nullptr)
        return;
    fData->viewBitmap = std::move(copy);
    fData->viewBitmapSource = srcRect;
    fData->viewBitmapDestination = dstRect;
    fData->viewBitmapFollow = followFlags;
    fData->viewBitmapOptions = options;
}

void BView::ClearViewBitmap()
{
    // Only the bitmap is dropped. The rectangles and options keep their old values until
    // SetViewBitmap stores new ones together with the next bitmap.
    fData->viewBitmap.reset();
}

void BView::SetDrawingMode(drawing_mode mode)
{
    // Relies on B_OP_COPY being the first and B_OP_ALPHA the last mode of the enum. A value
    // outside is ignored and the current mode stays.
    if (mode < B_OP_COPY || mode > B_OP_ALPHA)
        return;
    fData->state.mode = mode;
    TargetOf(*fData).StateChanged(fData->state, StateItem::DrawingMode);
}

drawing_mode BView::DrawingMode() const
{
    return fData->state.mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
    // Anything but the one named value falls back to the other, so an unknown number becomes
    // B_PIXEL_ALPHA here and B_ALPHA_OVERLAY below.
    fData->state.sourceAlpha = srcAlpha == B_CONSTANT_ALPHA ? B_CONSTANT_ALPHA : B_PIXEL_ALPHA;
    fData->state.alphaFunction = alphaFunc == B_ALPHA_COMPOSITE ? B_ALPHA_COMPOSITE : B_ALPHA_OVERLAY;
    TargetOf(*fData).StateChanged(fData->state, StateItem::Blending);
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
    // Either pointer may be null when the caller wants only the other value.
    if (srcAlpha != nullptr)
        *srcAlpha = fData->state.sourceAlpha;
    if (alphaFunc != nullptr)
        *alphaFunc = fData->state.alphaFunction;
}

void BView::SetPenSize(float size)
{
    // Negative, infinite and NaN sizes become 0, so the stored size is always finite and not
    // negative.
    if (!std::isfinite(size) || size < 0)
        size = 0;
    fData->state.penSize = size;
    TargetOf(*fData).StateChanged(fData->state, StateItem::PenSize);
}

float BView::PenSize() const
{
    return fData->state.penSize;
}

void BView::MovePenTo(BPoint where)
{
    fData->state.penLocation = where;
    TargetOf(*fData).StateChanged(fData->state, StateItem::Pen);
}

void BView::MovePenBy(float dx, float dy)
{
    MovePenTo(fData->state.penLocation + BPoint(dx, dy));
}

BPoint BView::PenLocation() const
{
    return fData->state.penLocation;
}

void BView::SetOrigin(BPoint where)
{
    // Replaces the origin of the current state only; the origins of the states saved by PushState
    // are added to it. Origin() likewise returns just this state's part.
    fData->state.origin = where;
    TargetOf(*fData).StateChanged(fData->state, StateItem::Origin);
}

BPoint BView::Origin() const
{
    return fData->state.origin;
}

void BView::ConstrainClippingRegion(BRegion* region)
{
    // Null lifts the constraint for the current state only: it is part of the state, so PopState
    // brings back the one that was in force before.
    if (region == nullptr) {
        fData->state.clipConstraint.reset();
        return;
    }
    // Kept in the coordinates drawing uses now: a later SetOrigin does not move it.
    auto constraint = std::make_shared<kit::interface::ClipConstraint>();
    constraint->pixels = kit::interface::RegionAccess::Pixels(*region);
    // The origins of all saved states and the current one add up: with (10, 10) saved and (5, 0)
    // set now, the constraint is kept at (15, 10).
    for (const ViewGraphicsState& saved : fData->stack)
        constraint->origin += saved.origin;
    constraint->origin += fData->state.origin;
    // A new object takes the place of the old one instead of changing it, because states saved on
    // the stack may share the old one.
    fData->state.clipConstraint = std::move(constraint);
}

void BView::PushState()
{
    // The whole state is copied, so colours, font, pen and clipping carry on into the new one;
    // only the origin restarts. With an origin of (10, 0), a push and then SetOrigin (5, 0) draw
    // at an offset of 15, and after the pop it is 10 again.
    TargetOf(*fData).PushState();
    fData->stack.push_back(fData->state);
    // A new state starts with its own origin at zero; the saved ones still add up.
    fData->state.origin = BPoint();
}

void BView::PopState()
{
    // States at or below stackFloor cannot be popped, so a PopState too many does nothing. It
    // returns before the target is told, which keeps the target's pushes and pops in step with
    // this stack.
    if (fData->stack.size() <= fData->stackFloor)
        return;
    fData->state = fData->stack.back();
    fData->stack.pop_back();
    TargetOf(*fData).PopState();
}

// --- font ---

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (font == nullptr || mask == 0)
        return;
    BFont& current = fData->state.font;
    // With every bit set the font is copied whole. Otherwise only the attributes named in the mask
    // are taken over, one at a time, and the others keep their current values.
    if ((mask & B_FONT_ALL) == B_FONT_ALL) {
        current = *font;
    } else {
        if (mask & B_FONT_FAMILY_AND_STYLE) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            current.SetFamilyAndStyle(family, style);
        }
        if (mask & B_FONT_SIZE)
            current.SetSize(font->Size());
        if (mask & B_FONT_SHEAR)
            current.SetShear(font->Shear());
        if (mask & B_FONT_ROTATION)
            current.SetRotation(font->Rotation());
        if (mask & B_FONT_SPACING)
            current.SetSpacing(font->Spacing());
        if (mask & B_FONT_ENCODING)
            current.SetEncoding(font->Encoding());
        // The family and style already say the face; a face alone picks the family's style.
        if ((mask & B_FONT_FACE) && !(mask & B_FONT_FAMILY_AND_STYLE))
            current.SetFace(font->Face());
        if (mask & B_FONT_FLAGS)
            current.SetFlags(font->Flags());
    }
    // Told once, after all the attributes are in place, so the target does not see a half-changed
    // font.
    TargetOf(*fData).StateChanged(fData->state, StateItem::Font);
}

void BView::GetFont(BFont* font) const
{
    if (font != nullptr)
        *font = fData->state.font;
}

void BView::SetFontSize(float size)
{
    BFont font(fData->state.font);
    font.SetSize(size);
    // Goes through SetFont so that the target hears of the change; the mask lets only the size
    // through.
    SetFont(&font, B_FONT_SIZE);
}

void BView::GetFontHeight(font_height* height) const
{
    fData->state.font.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
    return string != nullptr ? StringWidth(string, int32(strlen(string))) : 0.0f;
}

float BView::StringWidth(const char* string, int32 length) const
{
    if (string == nullptr || length <= 0)
        return 0.0f;
    // Views marked uiText are measured by UITextWidth instead of the font. The length is in bytes
    // and is cut at a null byte, if one comes earlier.
    if (fData->uiText)
        return kit::interface::UITextWidth(fData->state.font, string, int32(strnlen(string, size_t(length))));
    return fData->state.font.StringWidth(string, length);
}

// --- drawing ---

void BView::FillRect(BRect rect, pattern p)
{
    // The empty point stands where the round rectangles pass their corner radii; the other shapes
    // have none.
    TargetOf(*fData).DrawShape(*this, RectShape::FillRect, rect, BPoint(), p);
}

void BView::StrokeRect(BRect rect, pattern p)
{
    TargetOf(*fData).DrawShape(*this, RectShape::StrokeRect, rect, BPoint(), p);
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    TargetOf(*fData).StrokeLine(*this, start, end, p);
    // The pen ends up where the line does, so StrokeLine(end) called repeatedly draws a connected
    // path. StateChanged is not sent, as the target has already been given the end point.
    fData->state.penLocation = end;
}

void BView::StrokeLine(BPoint end, pattern p)
{
    StrokeLine(fData->state.penLocation, end, p);
}

void BView::FillPolygon(const BPoint* points, int32 count, pattern p)
{
    if (points != nullptr && count > 0)
        TargetOf(*fData).DrawPolygon(*this, points, count, true, false, p);
}

void BView::StrokePolygon(const BPoint* points, int32 count, bool closed, pattern p)
{
    if (points != nullptr && count > 0)
        TargetOf(*fData).DrawPolygon(*this, points, count, false, closed, p);
}

void BView::FillEllipse(BRect rect, pattern p)
{
    TargetOf(*fData).DrawShape(*this, RectShape::FillEllipse, rect, BPoint(), p);
}

void BView::FillEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    // The radii reach out from the centre to each side: centre (50, 40) with radii 20 and 10 gives
    // the rectangle (30, 30, 70, 50).
    FillEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius), p);
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
    TargetOf(*fData).DrawShape(*this, RectShape::StrokeEllipse, rect, BPoint(), p);
}

void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    StrokeEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius), p);
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
    TargetOf(*fData).DrawShape(*this, RectShape::FillRoundRect, rect, BPoint(xRadius, yRadius), p);
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
    TargetOf(*fData).DrawShape(*this, RectShape::StrokeRoundRect, rect, BPoint(xRadius, yRadius), p);
}

void BView::FillTriangle(BPoint p1, BPoint p2, BPoint p3, pattern p)
{
    const BPoint points[] = {p1, p2, p3};
    FillPolygon(points, 3, p);
}

void BView::StrokeTriangle(BPoint p1, BPoint p2, BPoint p3, pattern p)
{
    const BPoint points[] = {p1, p2, p3};
    // Closed, so the third side from p3 back to p1 is drawn too.
    StrokePolygon(points, 3, true, p);
}

void BView::InvertRect(BRect rect)
{
    TargetOf(*fData).InvertRect(*this, rect);
}

void BView::BeginLineArray(int32 count)
{
    // Starting again before EndLineArray throws away the lines collected so far.
    fData->lineArray.clear();
    // The count is only a hint for reserving memory. With zero, a negative or a very large number
    // nothing is reserved, and the array grows as lines are added.
    if (count > 0 && count < 100000)
        fData->lineArray.reserve(size_t(count));
    fData->inLineArray = true;
}

void BView::AddLine(BPoint start, BPoint end, rgb_color color)
{
    // Lines are only collected here and drawn by EndLineArray, so the pen size and drawing mode in
    // force at that moment apply to all of them. Outside a line array the call is ignored.
    if (fData->inLineArray)
        fData->lineArray.push_back(ViewData::ArrayLine{start, end, color});
}

void BView::EndLineArray()
{
    if (!fData->inLineArray)
        return;
    fData->inLineArray = false;
    std::vector<ViewData::ArrayLine> lines;
    // Swapped out before drawing, so the view's own list is already empty and ready for the next
    // array.
    lines.swap(fData->lineArray);
    // Each line in its own colour; the view's colour and pen are as they were afterwards.
    PushState();
    for (const ViewData::ArrayLine& line : lines) {
        SetHighColor(line.color);
        StrokeLine(line.start, line.end);
    }
    PopState();
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
    // A null string gets the length 0, which the version that draws refuses.
    DrawString(string, string != nullptr ? int32(strlen(string)) : 0, delta);
}

void BView::DrawString(const char* string, BPoint where, escapement_delta* delta)
{
    DrawString(string, string != nullptr ? int32(strlen(string)) : 0, where, delta);
}

void BView::DrawString(const char* string, int32 length, escapement_delta* delta)
{
    // Starts at the pen, which the previous string left at its end, so successive calls continue
    // the same line of text.
    DrawString(string, length, fData->state.penLocation, delta);
}

void BView::DrawString(const char* string, int32 length, BPoint where, escapement_delta*)
{
    if (string == nullptr || length <= 0)
        return;
    // The length is a limit in bytes: a null byte before it ends the text, and without one no
    // terminator is needed.
    length = int32(strnlen(string, size_t(length)));
    if (length == 0)
        return;
    float advance = TargetOf(*fData).DrawString(*this, string, length, where);
    // The pen moves along the baseline, which a rotated font turns counter-clockwise.
    double angle = fData->state.font.Rotation() * M_PI / 180.0;
    // The y axis points down, hence the minus sign: an advance of 100 at a rotation of 90 degrees
    // moves the pen by (0, -100), straight up; at 0 degrees it moves by (100, 0).
    fData->state.penLocation = where + BPoint(float(advance * cos(angle)), float(-advance * sin(angle)));
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
    // The pen gives the place but is not moved, unlike with DrawString.
    DrawBitmap(bitmap, fData->state.penLocation);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    BRect bounds = bitmap->Bounds();
    // The whole bitmap goes to a rectangle of its own size, so it is not scaled.
    DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dstRect)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    DrawBitmap(bitmap, bitmap->Bounds(), dstRect);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect)
{
    if (bitmap != nullptr && bitmap->IsValid())
        TargetOf(*fData).DrawBitmap(*this, bitmap, srcRect, dstRect);
}

// --- pictures ---

void BView::BeginPicture(BPicture* picture)
{
    if (picture != nullptr && fData->recorder == nullptr) {
        // The recorder starts from the view's current state. From the next line on, everything
        // sent through TargetOf goes to the picture until EndPicture; a second Begin or Append
        // before that is ignored.
        fData->recorder = PictureRecorder::Begin(picture, fData->state);
        fData->target = fData->recorder.get();
    }
}

void BView::AppendToPicture(BPicture* picture)
{
    if (picture != nullptr && fData->recorder == nullptr) {
        fData->recorder = PictureRecorder::Append(picture, fData->state);
        fData->target = fData->recorder.get();
    }
}

BPicture* BView::EndPicture()
{
    // The recorder is taken out of the view but lives until this method returns. The target must
    // be switched back before then, or it would point at a destroyed recorder. Without a recording
    // under way the result is null.
    std::unique_ptr<PictureRecorder> recorder = std::move(fData->recorder);
    fData->target = &kit::interface::HostPainterTarget();
    return recorder != nullptr ? recorder->Picture() : nullptr;
}

void BView::DrawPicture(const BPicture* picture)
{
    // Played at the pen location, which this call itself does not move.
    DrawPicture(picture, fData->state.penLocation);
}

void BView::DrawPicture(const BPicture* picture, BPoint where)
{
    if (picture != nullptr)
        TargetOf(*fData).DrawPicture(*this, picture, where);
}
