// BView, the drawing side: state, the tree, and drawing through the host's painter or into a
// picture being recorded.
#include <View.h>

#include <math.h>
#include <string.h>

#include <algorithm>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Picture.h>
#include <Region.h>
#include <Window.h>

#include "interface/private/BitmapPrivate.h"
#include "interface/private/FontBridge.h"
#include "interface/private/PictureData.h"
#include "interface/private/RegionPrivate.h"
#include "interface/private/ScrollBarPrivate.h"
#include "interface/private/ViewPrivate.h"
#include "render/FontEngine.h"
#include "render/TextRun.h"

using kit::interface::PictureAccess;
using kit::interface::PictureData;
using kit::interface::PictureOp;
using kit::interface::ViewAccess;
using kit::interface::ViewData;
using kit::interface::ViewGraphicsState;
namespace render = kit::render;

namespace {

render::Color ToColor(rgb_color c)
{
    return render::Color{c.red, c.green, c.blue, c.alpha};
}

render::Pattern ToPattern(const pattern& p)
{
    render::Pattern out;
    memcpy(out.rows, p.data, sizeof(out.rows));
    return out;
}

render::RectF ToRectF(const BRect& r)
{
    return render::RectF{r.left, r.top, r.right, r.bottom};
}

render::PointF ToPointF(BPoint p)
{
    return render::PointF{p.x, p.y};
}

std::vector<render::PointF> ToPointsF(const BPoint* points, int32 count)
{
    std::vector<render::PointF> out(static_cast<size_t>(count));
    for (int32 i = 0; i < count; i++)
        out[size_t(i)] = ToPointF(points[i]);
    return out;
}

// Runs a host's BeginDrawing/EndDrawing around one drawing call.
class DrawScope {
public:
    explicit DrawScope(BView* view) : fPainter(ViewAccess::PreparePainter(view))
    {
        if (fPainter != nullptr) {
            fHost = ViewAccess::Data(view).host;
            fHost->BeginDrawing();
        }
    }
    ~DrawScope()
    {
        if (fHost != nullptr)
            fHost->EndDrawing();
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

    explicit operator bool() const { return fPainter != nullptr; }
    render::Painter* operator->() const { return fPainter; }

private:
    render::Painter* fPainter;
    kit::interface::ViewHost* fHost = nullptr;
};

PictureOp& Record(ViewData& d, PictureOp::Kind kind)
{
    PictureData& picture = PictureAccess::Data(d.recording);
    picture.ops.emplace_back();
    picture.ops.back().kind = kind;
    return picture.ops.back();
}

// A shape drawn in one rectangle with a pattern, as the picture keeps it.
PictureOp& RecordShape(ViewData& d, PictureOp::Kind kind, BRect rect, const pattern& p)
{
    PictureOp& op = Record(d, kind);
    op.r1 = rect;
    op.pat = p;
    return op;
}

} // namespace

// --- kit access ---

namespace kit::interface {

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
            if ((*it)->fData->host == host)
                (*it)->AllAttached();
        }
    } else {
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
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            (*it)->AllDetached();
        ViewHost* old = root->fData->host;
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

BPoint ViewAccess::DeviceOrigin(BView* view)
{
    BPoint origin;
    for (BView* v = view; v != nullptr; v = v->fData->parent)
        origin += v->fData->frame.LeftTop() - v->fData->scroll;
    if (ViewHost* host = view->fData->host)
        origin += BPoint(host->RootX(), host->RootY());
    return origin;
}

const render::Region& ViewAccess::DeviceClip(BView* view)
{
    ViewData& d = *view->fData;
    ViewHost* host = d.host;
    if (host == nullptr) {
        d.deviceClip.MakeEmpty();
        return d.deviceClip;
    }
    if (d.cacheGeneration == host->ClipGeneration())
        return d.deviceClip;

    BPoint origin = DeviceOrigin(view);
    d.deviceX = origin.x;
    d.deviceY = origin.y;
    const render::Painter& painter = host->Painter();
    render::IntRect visible{0, 0, painter.Width() - 1, painter.Height() - 1};
    // Each view's bounds on the surface, cut by every ancestor's.
    for (BView* v = view; v != nullptr; v = v->fData->parent) {
        BRect r = v->Bounds().OffsetByCopy(origin.x, origin.y);
        visible = visible.Intersection(render::DeviceRectOf(ToRectF(r), 0, 0));
        origin -= v->fData->frame.LeftTop() - v->fData->scroll;
    }
    d.deviceClip.Set(visible);
    if (const render::Region* update = host->UpdateClip())
        d.deviceClip.IntersectWith(*update);
    d.cacheGeneration = host->ClipGeneration();
    return d.deviceClip;
}

void ViewAccess::PaintBackground(BView* view)
{
    render::Painter* painter = PreparePainter(view, false);
    if (painter == nullptr)
        return;
    ViewData& d = *view->fData;
    d.host->BeginDrawing();
    render::PainterStateSaver saver(*painter);
    if (d.viewColor != B_TRANSPARENT_COLOR)
        painter->FillRegion(painter->Clip(), ToColor(d.viewColor));
    if (d.viewBitmap != nullptr) {
        // View-bitmap places are in view coordinates, whatever the view's own origin.
        painter->SetOrigin(d.deviceX, d.deviceY);
        painter->SetDrawingMode(render::DrawingMode::Copy);
        render::ImageSource source = BitmapAccess::Source(d.viewBitmap.get());
        BRect src = d.viewBitmapSource.OffsetByCopy(-d.viewBitmap->Bounds().left, -d.viewBitmap->Bounds().top);
        BRect dst = d.viewBitmapDestination;
        float w = dst.Width() + 1, h = dst.Height() + 1;
        if (!(d.viewBitmapOptions & B_TILE_BITMAP) || w < 1 || h < 1) {
            painter->DrawImage(source, ToRectF(src), ToRectF(dst));
        } else {
            // Tiles from the destination's place, repeated both ways over what is visible.
            render::IntRect area = painter->Clip().Bounds();
            float left = area.left - d.deviceX, top = area.top - d.deviceY;
            float right = area.right - d.deviceX, bottom = area.bottom - d.deviceY;
            float startX = dst.left + floorf((left - dst.left) / w) * w;
            float startY = dst.top + floorf((top - dst.top) / h) * h;
            for (float y = startY; y <= bottom; y += h) {
                for (float x = startX; x <= right; x += w)
                    painter->DrawImage(source, ToRectF(src), render::RectF{x, y, x + w - 1, y + h - 1});
            }
        }
    }
    d.host->EndDrawing();
}

void ViewAccess::PaintFocusMarkAroundChild(BView* view)
{
    ViewData& d = *view->fData;
    for (BView* child : d.children) {
        if (!child->fData->focusMarkAround || child->fData->hideLevel > 0 || !child->IsFocus())
            continue;
        render::Painter* painter = PreparePainter(view, false);   // the kit's own mark
        if (painter == nullptr)
            return;
        d.host->BeginDrawing();
        {
            render::PainterStateSaver saver(*painter);
            painter->SetOrigin(d.deviceX, d.deviceY);   // the frame is in the view's own units
            painter->SetDrawingMode(render::DrawingMode::Copy);
            painter->SetPenSize(1);
            painter->SetHighColor(ToColor(keyboard_navigation_color()));
            painter->StrokeRect(ToRectF(child->Frame().InsetByCopy(-1, -1)));
        }
        d.host->EndDrawing();
        return;   // one view has the focus
    }
}

// The constraint's pixels on the host's surface, placed as FillRect would place them.
static render::Region ConstraintOnSurface(const kit::interface::ClipConstraint& constraint,
    float deviceX, float deviceY)
{
    render::Region placed;
    double x = double(deviceX) + constraint.origin.x, y = double(deviceY) + constraint.origin.y;
    for (const render::IntRect& r : constraint.pixels.Rects()) {
        placed.Include(render::DeviceRectOf(
            render::RectF{float(r.left), float(r.top), float(r.right), float(r.bottom)}, x, y));
    }
    return placed;
}

render::Painter* ViewAccess::PreparePainter(BView* view, bool constrained)
{
    ViewData& d = *view->fData;
    if (d.host == nullptr || !d.host->Surface().IsValid())
        return nullptr;
    const render::Region& clip = DeviceClip(view);
    if (clip.IsEmpty())
        return nullptr;
    render::Painter& painter = d.host->Painter();
    bool hasConstraint = d.state.clipConstraint != nullptr;
    for (const ViewGraphicsState& saved : d.stack)
        hasConstraint = hasConstraint || saved.clipConstraint != nullptr;
    if (constrained && hasConstraint) {
        render::Region kept = clip;
        for (const ViewGraphicsState& saved : d.stack) {
            if (saved.clipConstraint != nullptr)
                kept.IntersectWith(ConstraintOnSurface(*saved.clipConstraint, d.deviceX, d.deviceY));
        }
        if (d.state.clipConstraint != nullptr)
            kept.IntersectWith(ConstraintOnSurface(*d.state.clipConstraint, d.deviceX, d.deviceY));
        if (kept.IsEmpty())
            return nullptr;
        painter.SetClip(kept);
    } else {
        painter.SetClip(clip);
    }
    BPoint origin(d.deviceX, d.deviceY);
    for (const ViewGraphicsState& saved : d.stack)
        origin += saved.origin;
    origin += d.state.origin;
    painter.SetOrigin(origin.x, origin.y);
    painter.SetHighColor(ToColor(d.state.high));
    painter.SetLowColor(ToColor(d.state.low));
    painter.SetDrawingMode(static_cast<render::DrawingMode>(d.state.mode));
    painter.SetBlending(static_cast<render::SourceAlpha>(d.state.sourceAlpha),
        static_cast<render::AlphaFunction>(d.state.alphaFunction));
    painter.SetPenSize(d.state.penSize);
    return &painter;
}

} // namespace kit::interface

// --- construction ---

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fData(new ViewData)
{
    fData->frame = BRect(floorf(frame.left), floorf(frame.top), floorf(frame.right), floorf(frame.bottom));
    fData->resizingMode = resizingMode;
    fData->flags = flags;
}

BView::~BView()
{
    // Deleting a view still in a tree is the caller's mistake; take it out rather than leave
    // the tree pointing at freed memory.
    if (fData->parent != nullptr) {
        fData->parent->RemoveChild(this);
    } else if (fData->host != nullptr) {
        // The same steps as a removal by the host, so that the host forgets it the same way.
        kit::interface::ViewHost* host = fData->host;
        host->ViewRemoved(this);
        ViewAccess::SetHost(this, nullptr);
        host->ForgetRootView(this);
    }
    kit::interface::ForgetScrollTarget(this);
    std::vector<BView*> children;
    children.swap(fData->children);
    for (BView* child : children) {
        ViewAccess::Data(child).parent = nullptr;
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
    MoveBy(roundf(where.x) - fData->frame.left, roundf(where.y) - fData->frame.top);
}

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
    ResizeBy(roundf(width) - fData->frame.Width(), roundf(height) - fData->frame.Height());
}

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
    ViewData& c = *child->fData;
    if (c.parent != nullptr || c.host != nullptr)
        return;
    for (BView* v = this; v != nullptr; v = v->fData->parent) {
        if (v == child)
            return;    // would make a cycle
    }
    auto& list = fData->children;
    auto at = std::find(list.begin(), list.end(), before);
    list.insert(before != nullptr ? at : list.end(), child);
    c.parent = this;
    if (fData->host != nullptr) {
        // Handlers first, so that the attach hooks can already lock their looper.
        fData->host->ViewAdded(child);
        ViewAccess::SetHost(child, fData->host);
    }
}

bool BView::RemoveChild(BView* child)
{
    if (child == nullptr)
        return false;
    auto& list = fData->children;
    auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end())
        return false;
    if (fData->host != nullptr) {
        fData->host->ViewRemoved(child);
        ViewAccess::SetHost(child, nullptr);
    }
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
    fData->state.high = color;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::HighColor).color = color;
}

rgb_color BView::HighColor() const
{
    return fData->state.high;
}

void BView::SetLowColor(rgb_color color)
{
    fData->state.low = color;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::LowColor).color = color;
}

rgb_color BView::LowColor() const
{
    return fData->state.low;
}

void BView::SetViewColor(rgb_color color)
{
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
    SetViewBitmap(bitmap, bounds, bounds.OffsetToCopy(0, 0), followFlags, options);
}

void BView::SetViewBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect, uint32 followFlags, uint32 options)
{
    ClearViewBitmap();
    if (bitmap == nullptr || !bitmap->IsValid() || !srcRect.IsValid() || !dstRect.IsValid())
        return;
    auto copy = std::make_shared<BBitmap>(bitmap);
    if (!copy->IsValid())
        return;
    fData->viewBitmap = std::move(copy);
    fData->viewBitmapSource = srcRect;
    fData->viewBitmapDestination = dstRect;
    fData->viewBitmapFollow = followFlags;
    fData->viewBitmapOptions = options;
}

void BView::ClearViewBitmap()
{
    fData->viewBitmap.reset();
}

void BView::SetDrawingMode(drawing_mode mode)
{
    if (mode < B_OP_COPY || mode > B_OP_ALPHA)
        return;
    fData->state.mode = mode;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::DrawingMode).value1 = mode;
}

drawing_mode BView::DrawingMode() const
{
    return fData->state.mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
    fData->state.sourceAlpha = srcAlpha == B_CONSTANT_ALPHA ? B_CONSTANT_ALPHA : B_PIXEL_ALPHA;
    fData->state.alphaFunction = alphaFunc == B_ALPHA_COMPOSITE ? B_ALPHA_COMPOSITE : B_ALPHA_OVERLAY;
    if (fData->recording != nullptr) {
        PictureOp& op = Record(*fData, PictureOp::Kind::BlendingMode);
        op.value1 = fData->state.sourceAlpha;
        op.value2 = fData->state.alphaFunction;
    }
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
    if (srcAlpha != nullptr)
        *srcAlpha = fData->state.sourceAlpha;
    if (alphaFunc != nullptr)
        *alphaFunc = fData->state.alphaFunction;
}

void BView::SetPenSize(float size)
{
    if (!std::isfinite(size) || size < 0)
        size = 0;
    fData->state.penSize = size;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::PenSize).size = size;
}

float BView::PenSize() const
{
    return fData->state.penSize;
}

void BView::MovePenTo(BPoint where)
{
    fData->state.penLocation = where;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::MovePen).p1 = where;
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
    fData->state.origin = where;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::Origin).p1 = where;
}

BPoint BView::Origin() const
{
    return fData->state.origin;
}

void BView::ConstrainClippingRegion(BRegion* region)
{
    if (region == nullptr) {
        fData->state.clipConstraint.reset();
        return;
    }
    // Kept in the coordinates drawing uses now: a later SetOrigin does not move it.
    auto constraint = std::make_shared<kit::interface::ClipConstraint>();
    constraint->pixels = kit::interface::RegionAccess::Pixels(*region);
    for (const ViewGraphicsState& saved : fData->stack)
        constraint->origin += saved.origin;
    constraint->origin += fData->state.origin;
    fData->state.clipConstraint = std::move(constraint);
}

void BView::PushState()
{
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::PushState);
    fData->stack.push_back(fData->state);
    // A new state starts with its own origin at zero; the saved ones still add up.
    fData->state.origin = BPoint();
}

void BView::PopState()
{
    if (fData->stack.size() <= fData->stackFloor)
        return;
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::PopState);
    fData->state = fData->stack.back();
    fData->stack.pop_back();
}

// --- font ---

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (font == nullptr || mask == 0)
        return;
    BFont& current = fData->state.font;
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
    if (fData->recording != nullptr)
        Record(*fData, PictureOp::Kind::Font).font = current;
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
    if (fData->uiText)
        return kit::interface::UITextWidth(fData->state.font, string, int32(strnlen(string, size_t(length))));
    return fData->state.font.StringWidth(string, length);
}

// --- drawing ---

void BView::FillRect(BRect rect, pattern p)
{
    if (fData->recording != nullptr) {
        RecordShape(*fData, PictureOp::Kind::FillRect, rect, p);
        return;
    }
    if (DrawScope painter{this})
        painter->FillRect(ToRectF(rect), ToPattern(p));
}

void BView::StrokeRect(BRect rect, pattern p)
{
    if (fData->recording != nullptr) {
        RecordShape(*fData, PictureOp::Kind::StrokeRect, rect, p);
        return;
    }
    if (DrawScope painter{this})
        painter->StrokeRect(ToRectF(rect), ToPattern(p));
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    if (fData->recording != nullptr) {
        PictureOp& op = Record(*fData, PictureOp::Kind::StrokeLine);
        op.p1 = start;
        op.p2 = end;
        op.pat = p;
    } else if (DrawScope painter{this}) {
        painter->StrokeLine(ToPointF(start), ToPointF(end), ToPattern(p));
    }
    fData->state.penLocation = end;
}

void BView::StrokeLine(BPoint end, pattern p)
{
    StrokeLine(fData->state.penLocation, end, p);
}

void BView::FillPolygon(const BPoint* points, int32 count, pattern p)
{
    if (points == nullptr || count <= 0)
        return;
    if (fData->recording != nullptr) {
        PictureOp& op = Record(*fData, PictureOp::Kind::FillPolygon);
        op.points.assign(points, points + count);
        op.pat = p;
        return;
    }
    if (DrawScope painter{this})
        painter->FillPolygon(ToPointsF(points, count).data(), count, ToPattern(p));
}

void BView::StrokePolygon(const BPoint* points, int32 count, bool closed, pattern p)
{
    if (points == nullptr || count <= 0)
        return;
    if (fData->recording != nullptr) {
        PictureOp& op = Record(*fData, PictureOp::Kind::StrokePolygon);
        op.points.assign(points, points + count);
        op.flag = closed;
        op.pat = p;
        return;
    }
    if (DrawScope painter{this})
        painter->StrokePolygon(ToPointsF(points, count).data(), count, closed, ToPattern(p));
}

void BView::FillEllipse(BRect rect, pattern p)
{
    if (fData->recording != nullptr) {
        RecordShape(*fData, PictureOp::Kind::FillEllipse, rect, p);
        return;
    }
    if (DrawScope painter{this})
        painter->FillEllipse(ToRectF(rect), ToPattern(p));
}

void BView::FillEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    FillEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius), p);
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
    if (fData->recording != nullptr) {
        RecordShape(*fData, PictureOp::Kind::StrokeEllipse, rect, p);
        return;
    }
    if (DrawScope painter{this})
        painter->StrokeEllipse(ToRectF(rect), ToPattern(p));
}

void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    StrokeEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius), p);
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
    if (fData->recording != nullptr) {
        RecordShape(*fData, PictureOp::Kind::FillRoundRect, rect, p).p1 = BPoint(xRadius, yRadius);
        return;
    }
    if (DrawScope painter{this})
        painter->FillRoundRect(ToRectF(rect), xRadius, yRadius, ToPattern(p));
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
    if (fData->recording != nullptr) {
        RecordShape(*fData, PictureOp::Kind::StrokeRoundRect, rect, p).p1 = BPoint(xRadius, yRadius);
        return;
    }
    if (DrawScope painter{this})
        painter->StrokeRoundRect(ToRectF(rect), xRadius, yRadius, ToPattern(p));
}

void BView::FillTriangle(BPoint p1, BPoint p2, BPoint p3, pattern p)
{
    const BPoint points[] = {p1, p2, p3};
    FillPolygon(points, 3, p);
}

void BView::StrokeTriangle(BPoint p1, BPoint p2, BPoint p3, pattern p)
{
    const BPoint points[] = {p1, p2, p3};
    StrokePolygon(points, 3, true, p);
}

void BView::InvertRect(BRect rect)
{
    if (fData->recording != nullptr) {
        Record(*fData, PictureOp::Kind::InvertRect).r1 = rect;
        return;
    }
    if (DrawScope painter{this}) {
        painter->SetDrawingMode(render::DrawingMode::Invert);
        painter->FillRect(ToRectF(rect), render::kSolidHigh);
    }
}

void BView::BeginLineArray(int32 count)
{
    fData->lineArray.clear();
    if (count > 0 && count < 100000)
        fData->lineArray.reserve(size_t(count));
    fData->inLineArray = true;
}

void BView::AddLine(BPoint start, BPoint end, rgb_color color)
{
    if (fData->inLineArray)
        fData->lineArray.push_back(ViewData::ArrayLine{start, end, color});
}

void BView::EndLineArray()
{
    if (!fData->inLineArray)
        return;
    fData->inLineArray = false;
    std::vector<ViewData::ArrayLine> lines;
    lines.swap(fData->lineArray);
    // Each line in its own colour; the view's colours are as they were afterwards.
    rgb_color high = fData->state.high;
    BPoint pen = fData->state.penLocation;
    bool recording = fData->recording != nullptr;
    if (recording)
        PushState();
    for (const ViewData::ArrayLine& line : lines) {
        SetHighColor(line.color);
        StrokeLine(line.start, line.end);
    }
    if (recording)
        PopState();
    fData->state.high = high;
    fData->state.penLocation = pen;
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
    DrawString(string, string != nullptr ? int32(strlen(string)) : 0, delta);
}

void BView::DrawString(const char* string, BPoint where, escapement_delta* delta)
{
    DrawString(string, string != nullptr ? int32(strlen(string)) : 0, where, delta);
}

void BView::DrawString(const char* string, int32 length, escapement_delta* delta)
{
    DrawString(string, length, fData->state.penLocation, delta);
}

namespace {

// The run for a surface of scale device pixels per unit: glyphs rasterised at scale times the
// size, never stretched, where the run at the size puts them (scaled), so text lays out in
// units exactly as at scale 1 (widths, carets, fitting) and only its pixels are finer.
kit::render::TextRun ScaledRun(const kit::render::TextRun& layout, kit::render::FontSpec face, int32 scale,
    const char* string, int32 length)
{
    face.size *= float(scale);
    kit::render::TextRun run = kit::render::FontEngine::Default().Shape(face, string, length);
    if (run.glyphs.size() != layout.glyphs.size())
        return run;   // shaped differently at the larger size: its own positions are still right
    for (size_t i = 0; i < run.glyphs.size(); i++) {
        run.glyphs[i].x = layout.glyphs[i].x * float(scale);
        run.glyphs[i].y = layout.glyphs[i].y * float(scale);
    }
    run.advance = layout.advance * float(scale);
    return run;
}

} // namespace

void BView::DrawString(const char* string, int32 length, BPoint where, escapement_delta*)
{
    if (string == nullptr || length <= 0)
        return;
    length = int32(strnlen(string, size_t(length)));
    if (length == 0)
        return;
    float advance;
    const BFont& font = fData->state.font;
    if (fData->recording != nullptr) {
        PictureOp& op = Record(*fData, PictureOp::Kind::DrawString);
        op.text.assign(string, size_t(length));
        op.p1 = where;
        advance = StringWidth(string, length);
    } else if (fData->host == nullptr) {
        advance = StringWidth(string, length);
    } else {
        const kit::interface::TextFallback fallback = fData->uiText
            ? kit::interface::TextFallback::UserInterface : kit::interface::TextFallback::None;
        kit::render::FontSpec face = kit::interface::SpecFromFont(font, fallback);
        face.direction = fData->textDirection;
        kit::render::TextRun run = kit::render::FontEngine::Default().Shape(face, string, length);
        advance = run.advance;
        if (const int32 scale = fData->host->Painter().Scale(); scale > 1)
            run = ScaledRun(run, face, scale, string, length);
        if (DrawScope painter{this})
            painter->DrawText(run, ToPointF(where));
    }
    // The pen moves along the baseline, which a rotated font turns counter-clockwise.
    double angle = font.Rotation() * M_PI / 180.0;
    fData->state.penLocation = where + BPoint(float(advance * cos(angle)), float(-advance * sin(angle)));
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
    DrawBitmap(bitmap, fData->state.penLocation);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    BRect bounds = bitmap->Bounds();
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
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    if (fData->recording != nullptr) {
        auto copy = std::make_shared<BBitmap>(bitmap);
        if (!copy->IsValid())
            return;
        PictureOp& op = Record(*fData, PictureOp::Kind::DrawBitmap);
        op.bitmap = std::move(copy);
        op.r1 = srcRect;
        op.r2 = dstRect;
        return;
    }
    render::ImageSource source = kit::interface::BitmapAccess::Source(bitmap);
    if (source.bits == nullptr)
        return;
    // The source rectangle is in the bitmap's coordinates; the image starts at its bounds.
    BRect bounds = bitmap->Bounds();
    srcRect.OffsetBy(-bounds.left, -bounds.top);
    if (DrawScope painter{this})
        painter->DrawImage(source, ToRectF(srcRect), ToRectF(dstRect));
}

// --- pictures ---

void BView::BeginPicture(BPicture* picture)
{
    if (picture == nullptr || fData->recording != nullptr)
        return;
    PictureData& data = PictureAccess::Data(picture);
    data.ops.clear();
    data.start = fData->state;
    data.start.origin = BPoint();
    data.start.clipConstraint.reset();   // the player's clipping holds, not the recorder's
    fData->recording = picture;
}

void BView::AppendToPicture(BPicture* picture)
{
    if (picture == nullptr || fData->recording != nullptr)
        return;
    PictureData& data = PictureAccess::Data(picture);
    if (data.ops.empty()) {
        BeginPicture(picture);
        return;
    }
    // Carry on from the view's present state, whatever the picture ended with.
    fData->recording = picture;
    Record(*fData, PictureOp::Kind::HighColor).color = fData->state.high;
    Record(*fData, PictureOp::Kind::LowColor).color = fData->state.low;
    Record(*fData, PictureOp::Kind::DrawingMode).value1 = fData->state.mode;
    PictureOp& blend = Record(*fData, PictureOp::Kind::BlendingMode);
    blend.value1 = fData->state.sourceAlpha;
    blend.value2 = fData->state.alphaFunction;
    Record(*fData, PictureOp::Kind::PenSize).size = fData->state.penSize;
    Record(*fData, PictureOp::Kind::MovePen).p1 = fData->state.penLocation;
    Record(*fData, PictureOp::Kind::Font).font = fData->state.font;
}

BPicture* BView::EndPicture()
{
    BPicture* picture = fData->recording;
    fData->recording = nullptr;
    return picture;
}

void BView::DrawPicture(const BPicture* picture)
{
    DrawPicture(picture, fData->state.penLocation);
}

void BView::DrawPicture(const BPicture* picture, BPoint where)
{
    if (picture == nullptr)
        return;
    if (fData->recording != nullptr) {
        if (picture == fData->recording)
            return;
        PictureOp& op = Record(*fData, PictureOp::Kind::DrawPicture);
        op.picture = std::make_shared<BPicture>(*picture);
        op.p1 = where;
        return;
    }
    const PictureData& data = PictureAccess::Data(picture);

    // The picture draws with its own recorded state, on top of a base whose origin puts the
    // picture's (0, 0) at where; the view's own state comes back afterwards.
    ViewGraphicsState savedState = fData->state;
    size_t savedFloor = fData->stackFloor;
    ViewGraphicsState base = fData->state;
    base.origin = fData->state.origin + where;
    fData->stack.push_back(base);
    size_t depth = fData->stack.size();
    fData->stackFloor = depth;
    fData->state = data.start;

    for (const PictureOp& op : data.ops) {
        switch (op.kind) {
            case PictureOp::Kind::HighColor: fData->state.high = op.color; break;
            case PictureOp::Kind::LowColor: fData->state.low = op.color; break;
            case PictureOp::Kind::DrawingMode: fData->state.mode = drawing_mode(op.value1); break;
            case PictureOp::Kind::BlendingMode:
                fData->state.sourceAlpha = source_alpha(op.value1);
                fData->state.alphaFunction = alpha_function(op.value2);
                break;
            case PictureOp::Kind::PenSize: fData->state.penSize = op.size; break;
            case PictureOp::Kind::MovePen: fData->state.penLocation = op.p1; break;
            case PictureOp::Kind::Origin: fData->state.origin = op.p1; break;
            case PictureOp::Kind::PushState: PushState(); break;
            case PictureOp::Kind::PopState: PopState(); break;
            case PictureOp::Kind::FillRect: FillRect(op.r1, op.pat); break;
            case PictureOp::Kind::StrokeRect: StrokeRect(op.r1, op.pat); break;
            case PictureOp::Kind::StrokeLine: StrokeLine(op.p1, op.p2, op.pat); break;
            case PictureOp::Kind::FillPolygon:
                FillPolygon(op.points.data(), int32(op.points.size()), op.pat);
                break;
            case PictureOp::Kind::StrokePolygon:
                StrokePolygon(op.points.data(), int32(op.points.size()), op.flag, op.pat);
                break;
            case PictureOp::Kind::FillEllipse: FillEllipse(op.r1, op.pat); break;
            case PictureOp::Kind::StrokeEllipse: StrokeEllipse(op.r1, op.pat); break;
            case PictureOp::Kind::FillRoundRect: FillRoundRect(op.r1, op.p1.x, op.p1.y, op.pat); break;
            case PictureOp::Kind::StrokeRoundRect: StrokeRoundRect(op.r1, op.p1.x, op.p1.y, op.pat); break;
            case PictureOp::Kind::InvertRect: InvertRect(op.r1); break;
            case PictureOp::Kind::DrawBitmap: DrawBitmap(op.bitmap.get(), op.r1, op.r2); break;
            case PictureOp::Kind::DrawPicture: DrawPicture(op.picture.get(), op.p1); break;
            case PictureOp::Kind::DrawString:
                if (op.flag)
                    DrawString(op.text.data(), int32(op.text.size()));
                else
                    DrawString(op.text.data(), int32(op.text.size()), op.p1);
                break;
            case PictureOp::Kind::Font: fData->state.font = op.font; break;
        }
    }

    fData->stack.resize(depth - 1);
    fData->stackFloor = savedFloor;
    fData->state = savedState;
}


