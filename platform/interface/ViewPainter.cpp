// A view drawing into its host's painter: where the view lands on the host's surface, its
// clip there, the painter set up with the view's state, and the draw target that paints every
// call of a view not recording a picture.
#include <math.h>
#include <string.h>

#include <vector>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Picture.h>
#include <View.h>

#include "interface/private/BitmapPrivate.h"
#include "interface/private/DrawTarget.h"
#include "interface/private/FontBridge.h"
#include "interface/private/PictureData.h"
#include "interface/private/ViewPrivate.h"
#include "render/FontEngine.h"
#include "render/TextRun.h"

namespace kit::interface {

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

// The constraint's pixels on the host's surface, placed as FillRect would place them.
render::Region ConstraintOnSurface(const ClipConstraint& constraint, float deviceX, float deviceY)
{
    render::Region placed;
    double x = double(deviceX) + constraint.origin.x, y = double(deviceY) + constraint.origin.y;
    for (const render::IntRect& r : constraint.pixels.Rects()) {
        placed.Include(render::DeviceRectOf(
            render::RectF{float(r.left), float(r.top), float(r.right), float(r.bottom)}, x, y));
    }
    return placed;
}

// The host's painter set up for one drawing call of the view, between the host's
// BeginDrawing and EndDrawing; false when the view cannot draw now.
class DrawScope {
public:
    explicit DrawScope(BView& view, bool constrained = true)
        : fPainter(ViewAccess::PreparePainter(&view, constrained))
    {
        if (fPainter != nullptr) {
            fHost = ViewAccess::Host(&view);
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
    render::Painter& operator*() const { return *fPainter; }

private:
    render::Painter* fPainter;
    ViewHost* fHost = nullptr;
};

// The run for a surface of scale device pixels per unit: glyphs rasterised at scale times the
// size, never stretched, where the run at the size puts them (scaled), so text lays out in
// units exactly as at scale 1 (widths, carets, fitting) and only its pixels are finer.
render::TextRun ScaledRun(const render::TextRun& layout, render::FontSpec face, int32 scale,
    const char* string, int32 length)
{
    face.size *= float(scale);
    render::TextRun run = render::FontEngine::Default().Shape(face, string, length);
    if (run.glyphs.size() != layout.glyphs.size())
        return run;   // shaped differently at the larger size: its own positions are still right
    for (size_t i = 0; i < run.glyphs.size(); i++) {
        run.glyphs[i].x = layout.glyphs[i].x * float(scale);
        run.glyphs[i].y = layout.glyphs[i].y * float(scale);
    }
    run.advance = layout.advance * float(scale);
    return run;
}

// Keeps no state of its own: the view's state is read at every call.
class HostPainter final : public DrawTarget {
public:
    void DrawShape(BView& view, RectShape shape, BRect rect, BPoint radii, const pattern& p) override
    {
        DrawScope painter{view};
        if (!painter)
            return;
        const render::RectF r = ToRectF(rect);
        const render::Pattern pat = ToPattern(p);
        switch (shape) {
            case RectShape::FillRect: painter->FillRect(r, pat); break;
            case RectShape::StrokeRect: painter->StrokeRect(r, pat); break;
            case RectShape::FillEllipse: painter->FillEllipse(r, pat); break;
            case RectShape::StrokeEllipse: painter->StrokeEllipse(r, pat); break;
            case RectShape::FillRoundRect: painter->FillRoundRect(r, radii.x, radii.y, pat); break;
            case RectShape::StrokeRoundRect: painter->StrokeRoundRect(r, radii.x, radii.y, pat); break;
        }
    }
    void StrokeLine(BView& view, BPoint start, BPoint end, const pattern& p) override
    {
        if (DrawScope painter{view})
            painter->StrokeLine(ToPointF(start), ToPointF(end), ToPattern(p));
    }
    void DrawPolygon(BView& view, const BPoint* points, int32 count, bool fill, bool closed,
        const pattern& p) override
    {
        DrawScope painter{view};
        if (!painter)
            return;
        std::vector<render::PointF> corners = ToPointsF(points, count);
        if (fill)
            painter->FillPolygon(corners.data(), count, ToPattern(p));
        else
            painter->StrokePolygon(corners.data(), count, closed, ToPattern(p));
    }
    void InvertRect(BView& view, BRect rect) override
    {
        if (DrawScope painter{view}) {
            painter->SetDrawingMode(render::DrawingMode::Invert);
            painter->FillRect(ToRectF(rect), render::kSolidHigh);
        }
    }
    float DrawString(BView& view, const char* string, int32 length, BPoint where) override
    {
        const ViewData& d = ViewAccess::Data(&view);
        if (d.host == nullptr)
            return view.StringWidth(string, length);
        const TextFallback fallback = d.uiText ? TextFallback::UserInterface : TextFallback::None;
        render::FontSpec face = SpecFromFont(d.state.font, fallback);
        face.direction = d.textDirection;
        render::TextRun run = render::FontEngine::Default().Shape(face, string, length);
        float advance = run.advance;
        if (const int32 scale = d.host->Painter().Scale(); scale > 1)
            run = ScaledRun(run, face, scale, string, length);
        if (DrawScope painter{view})
            painter->DrawText(run, ToPointF(where));
        return advance;
    }
    void DrawBitmap(BView& view, const BBitmap* bitmap, BRect source, BRect destination) override
    {
        render::ImageSource image = BitmapAccess::Source(bitmap);
        if (image.bits == nullptr)
            return;
        // The source rectangle is in the bitmap's coordinates; the image starts at its bounds.
        BRect bounds = bitmap->Bounds();
        source.OffsetBy(-bounds.left, -bounds.top);
        if (DrawScope painter{view})
            painter->DrawImage(image, ToRectF(source), ToRectF(destination));
    }
    void DrawPicture(BView& view, const BPicture* picture, BPoint where) override
    {
        PlayPicture(&view, picture, where);
    }
};

} // namespace

DrawTarget& HostPainterTarget()
{
    static HostPainter target;
    return target;
}

// --- the view on the host's surface ---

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

// The view's clip (its DeviceClip, just taken) cut by every constraint of its states.
static const render::Region& ConstrainedClip(ViewData& d, const render::Region& clip)
{
    auto& cache = d.constrained;
    size_t i = 0;
    bool same = cache.host == d.host && cache.generation == d.cacheGeneration;
    auto matches = [&](const std::shared_ptr<const ClipConstraint>& constraint) {
        if (constraint == nullptr)
            return;
        same = same && i < cache.by.size() && cache.by[i] == constraint;
        i++;
    };
    for (const ViewGraphicsState& saved : d.stack)
        matches(saved.clipConstraint);
    matches(d.state.clipConstraint);
    if (same && i == cache.by.size())
        return cache.clip;

    cache.by.clear();
    cache.clip = clip;
    auto cut = [&](const std::shared_ptr<const ClipConstraint>& constraint) {
        if (constraint == nullptr)
            return;
        cache.clip.IntersectWith(ConstraintOnSurface(*constraint, d.deviceX, d.deviceY));
        cache.by.push_back(constraint);
    };
    for (const ViewGraphicsState& saved : d.stack)
        cut(saved.clipConstraint);
    cut(d.state.clipConstraint);
    cache.host = d.host;
    cache.generation = d.cacheGeneration;
    return cache.clip;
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
        const render::Region& kept = ConstrainedClip(d, clip);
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

// --- what the window paints around a view's own drawing ---

// The part of a view's clip that no shown child fills with its own colour: the child's fill
// would cover the parent's there anyway, so filling it twice only costs a pass over the pixels.
render::Region ViewAccess::UnderOwnColor(BView* view, const render::Region& clip)
{
    render::Region area = clip;
    for (BView* child : view->fData->children) {
        const ViewData& c = *child->fData;
        if (c.hideLevel == 0 && c.viewColor != B_TRANSPARENT_COLOR)
            area.Exclude(DeviceClip(child));
    }
    return area;
}

void ViewAccess::PaintBackground(BView* view)
{
    DrawScope painter(*view, false);
    if (!painter)
        return;
    ViewData& d = *view->fData;
    render::PainterStateSaver saver(*painter);
    if (d.viewColor != B_TRANSPARENT_COLOR)
        painter->FillRegion(UnderOwnColor(view, painter->Clip()), ToColor(d.viewColor));
    if (d.viewBitmap == nullptr)
        return;
    // View-bitmap places are in view coordinates, whatever the view's own origin.
    painter->SetOrigin(d.deviceX, d.deviceY);
    painter->SetDrawingMode(render::DrawingMode::Copy);
    render::ImageSource source = BitmapAccess::Source(d.viewBitmap.get());
    BRect src = d.viewBitmapSource.OffsetByCopy(-d.viewBitmap->Bounds().left, -d.viewBitmap->Bounds().top);
    BRect dst = d.viewBitmapDestination;
    float w = dst.Width() + 1, h = dst.Height() + 1;
    if (!(d.viewBitmapOptions & B_TILE_BITMAP) || w < 1 || h < 1) {
        painter->DrawImage(source, ToRectF(src), ToRectF(dst));
        return;
    }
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

void ViewAccess::PaintFocusMarkAroundChild(BView* view)
{
    ViewData& d = *view->fData;
    for (BView* child : d.children) {
        if (!child->fData->focusMarkAround || child->fData->hideLevel > 0 || !child->IsFocus())
            continue;
        DrawScope painter(*view, false);   // the kit's own mark
        if (!painter)
            return;
        render::PainterStateSaver saver(*painter);
        painter->SetOrigin(d.deviceX, d.deviceY);   // the frame is in the view's own units
        painter->SetDrawingMode(render::DrawingMode::Copy);
        painter->SetPenSize(1);
        painter->SetHighColor(ToColor(keyboard_navigation_color()));
        painter->StrokeRect(ToRectF(child->Frame().InsetByCopy(-1, -1)));
        return;   // one view has the focus
    }
}

} // namespace kit::interface
