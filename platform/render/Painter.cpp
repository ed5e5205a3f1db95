// The raster engine: pixel rules, clipping and the drawing modes.
#include "render/Painter.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/TextRun.h"

namespace kit::render {

namespace {

// Draws shapes, text and images into a 32-bit surface under a clip, a pattern and a drawing mode.
// Float coordinates are shifted by the state's origin, snapped to unit pixels and multiplied by
// the scale into device pixels. Shapes then end in FillSpan, which cuts each run to the clip and
// picks plain stores or per-pixel mode arithmetic. Text and images walk the clip rectangles
// themselves, FillRegion stores a colour inside the clip with no mode, and MoveRect copies pixels
// without consulting the clip. The device clip is derived from the state's clip and the scale, so
// a change to either must be followed by UpdateDeviceClip.
uint32 ChannelOp(DrawingMode mode, uint32 d, uint32 s)
{
    uint32 out = d & 0xff000000u;   // arithmetic modes work on colour, keeping the alpha there
    for (int shift = 0; shift < 24; shift += 8) {
        int32 dc = (d >> shift) & 0xff;
        int32 sc = (s >> shift) & 0xff;
        int32 v = dc;
        switch (mode) {
            case DrawingMode::Add: v = std::min(dc + sc, 255); break;
            case DrawingMode::Subtract: v = std::max(dc - sc, 0); break;
            // Integer division rounds down, so blending 255 with 0 gives 127.
            case DrawingMode::Blend: v = (dc + sc) / 2; break;
            case DrawingMode::Min: v = std::min(dc, sc); break;
            case DrawingMode::Max: v = std::max(dc, sc); break;
            default: break;
        }
        out |= uint32(v) << shift;
    }
    return out;
}

// The "darker / brighter" of two pixels for MIN and MAX compares their brightness as a whole.
uint32 Luma(uint32 p)
{
    // The weights 3, 6 and 1 add up to ten and the sum is not divided, so results run from 0 to
    // 2550 and serve only for comparing. Pure green (1530) counts as brighter than full red plus
    // blue (1020).
    return ((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff);
}

// Stores one value into n pixels. Long runs double up with memcpy, which the compiler turns
// into wide stores, where a plain loop of 32-bit stores would not be vectorised at -O2.
inline void StoreSpan(uint32* p, int32 n, uint32 v)
{
    // The first 16 pixels are stored one by one to seed the copying. For n = 100 the filled length
    // then grows 16, 32, 64, 100. A chunk is at most what is already filled, so source and
    // destination of the memcpy do not overlap.
    int32 first = n < 16 ? n : 16;
    for (int32 i = 0; i < first; i++)
        p[i] = v;
    for (int32 done = first; done < n;) {
        int32 chunk = std::min(done, n - done);
        memcpy(p + done, p, size_t(chunk) * 4);
        done += chunk;
    }
}

// Coordinates far off any surface (or not numbers at all) are pinned a long way off it, so
// the integer arithmetic after them cannot overflow.
int32 ClampToInt(double v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also lands on the
    // lower limit instead of reaching the cast. The limits of plus and minus 1e9 also keep the
    // difference of two pinned values at 2,000,000,000 or less, which still fits in an int32.
    if (!(v >= -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int32>(v);
}

int32 RoundToPixel(double v)
{
    // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2. Shifting a shape by
    // whole pixels therefore does not change how it snaps, as rounding away from zero would.
    return ClampToInt(floor(v + 0.5));
}

} // namespace

// What one drawing call puts down: the pattern, the two colours and the mode.
struct Painter::Source {
    Pattern pattern;
    bool solidHigh;
    bool solidLow;
    // The packed forms are what gets stored and compared with surface pixels; the unpacked colours
    // below are kept for alpha blending, which needs their alpha by itself.
    uint32 high;
    uint32 low;
    Color highColor;
    Color lowColor;
    DrawingMode mode;
    SourceAlpha sourceAlpha;
};

// Takes a snapshot of the colours and modes once per drawing call, so that FillSpan does not pack
// colours or test the pattern for each span. A later change of state does not reach a Source
// already made.
Painter::Source Painter::MakeSource(const Pattern& pattern) const
{
    Source s;
    s.pattern = pattern;
    s.solidHigh = pattern.IsSolidHigh();
    s.solidLow = pattern.IsSolidLow();
    s.highColor = fState.high;
    s.lowColor = fState.low;
    s.high = PackPixel(fState.high);
    s.low = PackPixel(fState.low);
    s.mode = fState.mode;
    s.sourceAlpha = fState.sourceAlpha;
    return s;
}

namespace {

// One pixel of a solid fill or line; bit tells whether the pattern chose the high colour.
inline uint32 SolidPixel(uint32 d, bool bit, const Color& highColor, const Color& lowColor, uint32 high,
    uint32 low, DrawingMode mode, SourceAlpha sourceAlpha)
{
    uint32 s = bit ? high : low;
    switch (mode) {
        // Copy is the one mode here that puts down the low colour as it is; in Over, Erase, Invert
        // and Select a cleared pattern bit leaves the destination untouched.
        case DrawingMode::Copy: return s;
        case DrawingMode::Over: return bit ? high : d;
        // Erase paints the low colour where the pattern bit is set.
        case DrawingMode::Erase: return bit ? low : d;
        // Only the 24 colour bits flip, so the alpha byte survives and inverting the same pixel
        // twice restores it. That is also why a pixel put down twice by one call would vanish.
        case DrawingMode::Invert: return bit ? d ^ 0x00ffffffu : d;
        case DrawingMode::Select:
            if (!bit)
                return d;
            // Select swaps the two current colours and leaves other pixels alone. The comparison
            // covers the whole packed value, alpha included, so a pixel of the same colour with a
            // different alpha does not match.
            if (d == high)
                return low;
            if (d == low)
                return high;
            return d;
        // On equal brightness the destination stays. When the source wins, only its colour is
        // taken and the destination keeps its alpha byte.
        case DrawingMode::Min: return Luma(s) < Luma(d) ? (s & 0xffffff) | (d & 0xff000000u) : d;
        case DrawingMode::Max: return Luma(s) > Luma(d) ? (s & 0xffffff) | (d & 0xff000000u) : d;
        case DrawingMode::Add:
        case DrawingMode::Subtract:
        // A cleared bit is not transparent in these modes: s is then the low colour and enters the
        // arithmetic.
        case DrawingMode::Blend: return ChannelOp(mode, d, s);
        case DrawingMode::Alpha: {
            const Color& c = bit ? highColor : lowColor;
            // With a constant source alpha the high colour's alpha governs both pattern colours;
            // otherwise each colour brings its own.
            uint32 a = sourceAlpha == SourceAlpha::Constant ? highColor.alpha : c.alpha;
            return AlphaOver(d, c, a);
        }
    }
    return d;
}

} // namespace

// --- state ---

void Painter::SetTarget(const Surface& target)
{
    // The target is set before ClearClip, which derives the full clip from it. Saved states are
    // dropped because their clips were cut to the previous surface. The scale is left as it was.
    fTarget = target;
    fState = PainterState();
    fStack.clear();
    ClearClip();
}

void Painter::SetScale(int32 scale)
{
    // Anything below 1 counts as 1, which keeps the divisions by fScale in FillSpan valid. The
    // clip is in unit pixels, whose number depends on the scale, so it is reset to the full
    // surface and the device clip is rebuilt with it.
    fScale = scale < 1 ? 1 : scale;
    ClearClip();
}

void Painter::SetState(const PainterState& state)
{
    fState = state;
    // FillSpan and FillRegion take their bounds from the clip and do no surface check of their own
    // before writing, so a clip given from outside is cut to the surface here. Rectangles include
    // their right and bottom edges, hence the minus one.
    fState.clip.IntersectWith(IntRect{0, 0, Width() - 1, Height() - 1});
    UpdateDeviceClip();
}

void Painter::SetClip(const Region& clip)
{
    fState.clip = clip;
    fState.clip.IntersectWith(IntRect{0, 0, Width() - 1, Height() - 1});
    UpdateDeviceClip();
}

void Painter::ClearClip()
{
    if (fTarget.IsValid() && Width() > 0 && Height() > 0)
        fState.clip.Set(IntRect{0, 0, Width() - 1, Height() - 1});
    else
        fState.clip.MakeEmpty();
    UpdateDeviceClip();
}

void Painter::Restore()
{
    if (fStack.empty())
        return;
    fState = std::move(fStack.back());
    fStack.pop_back();
    // The device clip is not part of the saved state, so it has to be rebuilt from the restored
    // one. Without a matching saved state the call does nothing.
    UpdateDeviceClip();
}

void Painter::UpdateDeviceClip()
{
    // At scale 1 unit and device pixels coincide, so no second copy of the clip is built.
    if (fScale == 1) {
        fDeviceClip.MakeEmpty();
        return;
    }
    fDeviceClip.MakeEmpty();
    for (const IntRect& r : fState.clip.Rects())
        fDeviceClip.Include(ToDevice(r));
}

IntRect Painter::ToDevice(const IntRect& r) const
{
    if (fScale == 1 || r.IsEmpty())
        return r;
    auto scaled = [this](int32 v) {
        return ClampToInt(double(v) * fScale);
    };
    // A unit pixel covers fScale device pixels, so the inclusive right and bottom edges move to
    // the last of them. At scale 2 the columns 3 to 5 become 6 to 11, which is six device pixels
    // for three units.
    return IntRect{scaled(r.left), scaled(r.top), ClampToInt(double(r.right) * fScale + fScale - 1),
        ClampToInt(double(r.bottom) * fScale + fScale - 1)};
}

std::pair<int32, int32> Painter::DevicePoint(PointF p) const
{
    // Pixel centres of the unit pixel are where thick pens of scale pixels start.
    return {ClampToInt(double(DeviceX(p.x)) * fScale), ClampToInt(double(DeviceY(p.y)) * fScale)};
}

int32 Painter::DeviceX(float x) const
{
    return RoundToPixel(double(x) + fState.originX);
}

int32 Painter::DeviceY(float y) const
{
    return RoundToPixel(double(y) + fState.originY);
}

int32 Painter::PenWidth() const
{
    int32 w = RoundToPixel(fState.penSize);
    // A pen of zero, a negative one or NaN draws one pixel wide; the upper limit bounds the work
    // done per step of a line.
    return w < 1 ? 1 : (w > 4096 ? 4096 : w);
}

IntRect DeviceRectOf(const RectF& rect, double originX, double originY)
{
    double l = double(rect.left) + originX;
    double t = double(rect.top) + originY;
    double r = double(rect.right) + originX;
    double b = double(rect.bottom) + originY;
    // Halves round up on the left and top but down on the right and bottom. Two rectangles that
    // meet at 2.5 therefore end at pixel 2 and start at pixel 3 and do not overlap, while one from
    // 2.5 to 2.5 becomes 3 to 2, which is empty.
    return IntRect{ClampToInt(floor(l + 0.5)), ClampToInt(floor(t + 0.5)), ClampToInt(ceil(r - 0.5)),
        ClampToInt(ceil(b - 0.5))};
}

IntRect Painter::DeviceRect(const RectF& rect) const
{
    return DeviceRectOf(rect, fState.originX, fState.originY);
}

// --- the span writer ---

void Painter::FillSpan(int32 y, int32 x0, int32 x1, const Source& s)
{
    // The early exit relies on the clip's rectangles being ordered by their top edge: once one
    // starts below y, the rest do too. They must also not overlap, or a pixel would go through the
    // mode twice.
    for (const IntRect& c : DrawClip().Rects()) {
        if (c.top > y)
            break;
        if (c.bottom < y)
            continue;
        int32 a = std::max(x0, c.left);
        int32 b = std::min(x1, c.right);
        if (a > b)
            continue;
        uint32* p = fTarget.Pixel(a, y);
        int32 n = b - a + 1;
        if (s.solidHigh || s.solidLow) {
            // The common cases are plain stores.
            bool store = s.mode == DrawingMode::Copy
                || (s.solidHigh && (s.mode == DrawingMode::Over
                    || (s.mode == DrawingMode::Alpha && s.highColor.alpha == 255)));
            // Full alpha in Alpha mode is the same as storing the high colour, whichever source
            // alpha rule is set, because a solid high pattern takes the high colour's alpha in
            // both.
            if (store) {
                StoreSpan(p, n, s.solidHigh ? s.high : s.low);
                continue;
            }
            // A solid low pattern has no bits set, and in these modes such pixels keep the
            // destination, so the span can be skipped without reading it.
            if (s.solidLow && (s.mode == DrawingMode::Over || s.mode == DrawingMode::Erase
                || s.mode == DrawingMode::Invert || s.mode == DrawingMode::Select))
                continue;
        }
        // A pattern's bits are unit pixels.
        const uint8 row = s.pattern.rows[(y / fScale) & 7];
        // The pattern is anchored to the surface, not to the shape, so neighbouring fills join
        // without a seam. The highest bit is the leftmost pixel: at scale 2, x = 5 lies in unit
        // pixel 2 and takes bit 5 of the row.
        for (int32 x = a; x <= b; x++, p++) {
            bool bit = (row >> (7 - ((x / fScale) & 7))) & 1;
            *p = SolidPixel(*p, bit, s.highColor, s.lowColor, s.high, s.low, s.mode, s.sourceAlpha);
        }
    }
}

void Painter::FillDeviceRect(const IntRect& rect, const Source& s)
{
    if (rect.IsEmpty())
        return;
    // FillSpan clips as well, but the rows must be cut first: a pinned coordinate could otherwise
    // make this loop run for a billion rows.
    IntRect bounds = rect.Intersection(IntRect{0, 0, fTarget.width - 1, fTarget.height - 1});
    for (int32 y = bounds.top; y <= bounds.bottom; y++)
        FillSpan(y, bounds.left, bounds.right, s);
}

// --- rectangles, lines, polygons ---

void Painter::FillRect(const RectF& rect, const Pattern& pattern)
{
    if (!fTarget.IsValid())
        return;
    FillDeviceRect(ToDevice(DeviceRect(rect)), MakeSource(pattern));
}

void Painter::StrokeRect(const RectF& rect, const Pattern& pattern)
{
    if (!fTarget.IsValid())
        return;
    IntRect r = DeviceRect(rect);
    if (r.IsEmpty())
        return;
    Source s = MakeSource(pattern);
    int32 w = PenWidth();
    // An even pen has its extra pixel to the right and below. For w = 4 there is one pixel before
    // and two after, so a rectangle spanning 10 to 20 gets an outer edge of 9 to 22 and a hole of
    // 13 to 18, which leaves four pixels on each side.
    int32 before = (w - 1) / 2;
    int32 after = w / 2;
    IntRect outer{r.left - before, r.top - before, r.right + after, r.bottom + after};
    IntRect hole{r.left + after + 1, r.top + after + 1, r.right - before - 1, r.bottom - before - 1};
    if (hole.IsEmpty()) {
        // Collapsed to a line or too small for a hole: the stroke covers it all.
        FillDeviceRect(ToDevice(outer), s);
        return;
    }
    // Four pieces that do not overlap, so no pixel is put down twice.
    FillDeviceRect(ToDevice(IntRect{outer.left, outer.top, outer.right, hole.top - 1}), s);
    // The top and bottom pieces take the full width with the corners; the two side pieces below
    // are limited to the rows of the hole.
    FillDeviceRect(ToDevice(IntRect{outer.left, hole.bottom + 1, outer.right, outer.bottom}), s);
    FillDeviceRect(ToDevice(IntRect{outer.left, hole.top, hole.left - 1, hole.bottom}), s);
    FillDeviceRect(ToDevice(IntRect{hole.right + 1, hole.top, outer.right, hole.bottom}), s);
}

namespace {

// Walks the pixels of a one-pixel line between two pixel centres: one pixel per column for a
// mostly horizontal line, one per row for a mostly vertical one, ties to the row below or the
// column to the right.
template <typename Plot>
void WalkLine(int32 x0, int32 y0, int32 x1, int32 y1, Plot plot)
{
    int64 dx = int64(x1) - x0;
    int64 dy = int64(y1) - y0;
    if (dx == 0 && dy == 0) {
        plot(x0, y0, true);
        return;
    }
    // Stepping along the longer axis gives a line without gaps, and the divisor in the branch
    // taken cannot be zero because both deltas being zero was handled above. The last argument
    // tells the plotter which axis was stepped, so it can lay a thick pen across it.
    if ((dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy)) {
        int32 step = dx > 0 ? 1 : -1;
        for (int64 i = 0; i <= (dx < 0 ? -dx : dx); i++) {
            int64 x = x0 + i * step;
            // Each position is computed from the start point instead of being accumulated, so
            // rounding errors do not build up along a long line.
            double y = y0 + double(x - x0) * double(dy) / double(dx);
            plot(int32(x), int32(floor(y + 0.5)), true);
        }
    } else {
        int32 step = dy > 0 ? 1 : -1;
        for (int64 i = 0; i <= (dy < 0 ? -dy : dy); i++) {
            int64 y = y0 + i * step;
            double x = x0 + double(y - y0) * double(dx) / double(dy);
            plot(int32(floor(x + 0.5)), int32(y), false);
        }
    }
}

// Lines far outside any surface are cut to a sane box first, so a wild coordinate cannot make
// the walk run for billions of steps.
bool CutLine(double& x0, double& y0, double& x1, double& y1, double minX, double minY, double maxX, double maxY)
{
    // Liang-Barsky against the box.
    double t0 = 0, t1 = 1;
    double dx = x1 - x0, dy = y1 - y0;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {x0 - minX, maxX - x0, y0 - minY, maxY - y0};
    for (int i = 0; i < 4; i++) {
        // A zero here means the line runs parallel to this side of the box, so it is either
        // outside for its whole length or not limited by this side at all.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // A negative p means the line enters across this side, which raises the start t0; a
        // positive one means it leaves, which lowers the end t1. For a line from x = -10 to 10 and
        // a left side at 0, t is 10/20, so the visible part starts at 0.5. Once the start passes
        // the end, nothing is left.
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both ends are computed before any is written back, because the second one still needs the
    // original start point.
    double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0; y0 = ny0; x1 = nx1; y1 = ny1;
    return true;
}

} // namespace

void Painter::StrokeDeviceLine(int32 x0, int32 y0, int32 x1, int32 y1, const Source& s, int32 w)
{
    int32 before = (w - 1) / 2;
    int32 after = w / 2;
    // Cutting changes where the walk starts; keep the slope by cutting the exact line and only
    // then snapping, with a margin wide enough for the pen.
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    // A line whose centre lies just off the surface can still reach it with its pen, so the box is
    // wider than the surface by the pen and two pixels for the snapping.
    double margin = w + 2;
    if (!CutLine(fx0, fy0, fx1, fy1, -margin, -margin, fTarget.width + margin, fTarget.height + margin))
        return;
    // Ends that were not cut keep their exact integer values; only a line that was shortened is
    // snapped again.
    if (fx0 != x0 || fy0 != y0 || fx1 != x1 || fy1 != y1) {
        x0 = int32(floor(fx0 + 0.5));
        y0 = int32(floor(fy0 + 0.5));
        x1 = int32(floor(fx1 + 0.5));
        y1 = int32(floor(fy1 + 0.5));
    }
    // Most lines drawn are horizontal guides, often clipped away entirely during a scroll:
    // reject them by the clip's bounds and put horizontal runs down as whole spans.
    IntRect clip = DrawClip().Bounds();
    if (std::max(x0, x1) + after < clip.left || std::min(x0, x1) - before > clip.right
        || std::max(y0, y1) + after < clip.top || std::min(y0, y1) - before > clip.bottom)
        return;
    // The pen widens the run only across its direction: with w = 3 a line from x 5 to 9 covers
    // three rows, but still only columns 5 to 9.
    if (y0 == y1) {
        for (int32 yy = y0 - before; yy <= y0 + after; yy++)
            FillSpan(yy, std::min(x0, x1), std::max(x0, x1), s);
        return;
    }
    // The pen is laid as a column for a mostly horizontal line and as a row for a mostly vertical
    // one. Each step then has its own column or row, so one line does not put a pixel down twice,
    // which matters for modes such as Invert and Blend.
    WalkLine(x0, y0, x1, y1, [&](int32 x, int32 y, bool horizontal) {
        if (w == 1) {
            FillSpan(y, x, x, s);
        } else if (horizontal) {
            for (int32 yy = y - before; yy <= y + after; yy++)
                FillSpan(yy, x, x, s);
        } else {
            FillSpan(y, x - before, x + after, s);
        }
    });
}

void Painter::StrokeLine(PointF from, PointF to, const Pattern& pattern)
{
    if (!fTarget.IsValid())
        return;
    if (fScale == 1) {
        StrokeDeviceLine(DeviceX(from.x), DeviceY(from.y), DeviceX(to.x), DeviceY(to.y), MakeSource(pattern), PenWidth());
        return;
    }
    int32 x0 = DeviceX(from.x), y0 = DeviceY(from.y), x1 = DeviceX(to.x), y1 = DeviceY(to.y);
    int32 w = PenWidth();
    int32 before = (w - 1) / 2, after = w / 2;
    // Both ends share a row or a column after snapping, so the line is a plain rectangle in unit
    // pixels and scales without walking.
    if (x0 == x1 || y0 == y1) {
        // Guides and frames: exactly the unit pixels a line at scale 1 covers.
        IntRect unit = y0 == y1
            ? IntRect{std::min(x0, x1), y0 - before, std::max(x0, x1), y0 + after}
            : IntRect{x0 - before, std::min(y0, y1), x0 + after, std::max(y0, y1)};
        FillDeviceRect(ToDevice(unit), MakeSource(pattern));
        return;
    }
    // Slanted lines are walked in device pixels with the pen scaled up, so at a higher scale they
    // get finer steps than enlarged unit pixels would give.
    auto a = DevicePoint(from), b = DevicePoint(to);
    StrokeDeviceLine(a.first, a.second, b.first, b.second, MakeSource(pattern), w * fScale);
}

void Painter::StrokePolygon(const PointF* points, int32 count, bool closed, const Pattern& pattern)
{
    if (!fTarget.IsValid() || points == nullptr || count <= 0)
        return;
    if (count == 1) {
        StrokeLine(points[0], points[0], pattern);
        return;
    }
    // Gather every pixel first so shared corners are put down once, whatever the mode.
    int32 top = INT32_MAX, bottom = INT32_MIN;
    std::vector<std::pair<int32, int32>> device(count);
    for (int32 i = 0; i < count; i++) {
        device[i] = DevicePoint(points[i]);
        top = std::min(top, device[i].second);
        // A point covers a whole unit pixel, so the last row it touches is fScale - 1 further
        // down.
        bottom = std::max(bottom, device[i].second + fScale - 1);
    }
    top = std::max(top, -1);
    bottom = std::min(bottom, fTarget.height);
    if (top > bottom)
        return;
    // An open outline has no edge from the last point back to the first; for a closed one the
    // modulo below wraps around to point 0.
    int32 edges = closed ? count : count - 1;
    if (PenWidth() > 1) {
        // Thick edges overlap at the corners; only the thin outline is kept free of that.
        Source s = MakeSource(pattern);
        for (int32 i = 0; i < edges; i++) {
            const auto& a = device[i];
            const auto& b = device[(i + 1) % count];
            StrokeDeviceLine(a.first, a.second, b.first, b.second, s, PenWidth() * fScale);
        }
        return;
    }
    // One list of column spans per row, with entry 0 standing for row top. FillRowSpans sorts and
    // merges them once all edges are in.
    std::vector<std::vector<std::pair<int32, int32>>> rows(size_t(bottom - top + 1));
    for (int32 i = 0; i < edges; i++) {
        const auto& a = device[i];
        const auto& b = device[(i + 1) % count];
        AddLinePixels(a.first, a.second, b.first, b.second, rows, top, fScale);
    }
    FillRowSpans(rows, top, MakeSource(pattern));
}

// Puts down each row's spans once, overlapping and touching ones merged, so that no pixel is
// blended twice whatever the mode.
void Painter::FillRowSpans(std::vector<std::vector<std::pair<int32, int32>>>& rows, int32 top, const Source& s)
{
    for (size_t r = 0; r < rows.size(); r++) {
        auto& spans = rows[r];
        // Sorting by start column lets a single pass do the merging. Spans 2-4, 5-7 and 10-10 come
        // out as 2-7 and 10-10, since a start directly after the current end still joins.
        std::sort(spans.begin(), spans.end());
        int32 y = top + int32(r);
        for (size_t i = 0; i < spans.size();) {
            int32 a = spans[i].first, b = spans[i].second;
            for (i++; i < spans.size() && spans[i].first <= b + 1; i++)
                b = std::max(b, spans[i].second);
            FillSpan(y, a, b, s);
        }
    }
}

void Painter::AddLinePixels(int32 x0, int32 y0, int32 x1, int32 y1,
    std::vector<std::vector<std::pair<int32, int32>>>& rows, int32 top, int32 pen)
{
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    if (!CutLine(fx0, fy0, fx1, fy1, -2, -2, fTarget.width + 2, fTarget.height + 2))
        return;
    if (fx0 != x0 || fy0 != y0 || fx1 != x1 || fy1 != y1) {
        x0 = int32(floor(fx0 + 0.5));
        y0 = int32(floor(fy0 + 0.5));
        x1 = int32(floor(fx1 + 0.5));
        y1 = int32(floor(fy1 + 0.5));
    }
    // A pen of several pixels (a one-unit outline at a scale) covers pen x pen from each pixel.
    WalkLine(x0, y0, x1, y1, [&](int32 x, int32 y, bool) {
        for (int32 yy = y; yy < y + pen; yy++) {
            // Rows above or below the collected band are dropped here, since the caller has
            // already limited the band to the surface and a row on either side.
            int64 index = int64(yy) - top;
            if (index >= 0 && index < int64(rows.size()))
                rows[size_t(index)].emplace_back(x, x + pen - 1);
        }
    });
}

void Painter::FillPolygon(const PointF* points, int32 count, const Pattern& pattern)
{
    if (!fTarget.IsValid() || points == nullptr || count <= 0)
        return;
    // One or two points enclose no area, so they are drawn as an outline instead; that path uses
    // the state's pen size, unlike the outline added to a real fill below.
    if (count < 3) {
        StrokePolygon(points, count, true, pattern);
        return;
    }
    std::vector<std::pair<int32, int32>> device(count);
    int32 top = INT32_MAX, bottom = INT32_MIN;
    for (int32 i = 0; i < count; i++) {
        device[i] = DevicePoint(points[i]);
        top = std::min(top, device[i].second);
        bottom = std::max(bottom, device[i].second + fScale - 1);
    }
    // The band is limited before the row lists are allocated, so a polygon with distant points
    // costs memory only for the height of the surface. The one extra row on each side lies off the
    // surface and is removed by the clip.
    top = std::max(top, -1);
    bottom = std::min(bottom, fTarget.height);
    if (top > bottom)
        return;
    std::vector<std::vector<std::pair<int32, int32>>> rows(size_t(bottom - top + 1));

    // The interior: pixel centres inside the polygon by the even-odd rule.
    std::vector<double> crossings;
    for (int32 y = top; y <= bottom; y++) {
        crossings.clear();
        for (int32 i = 0; i < count; i++) {
            const auto& a = device[i];
            const auto& b = device[(i + 1) % count];
            int32 ya = a.second, yb = b.second;
            // A horizontal edge has no single crossing with a row, and skipping it also avoids a
            // division by zero. Its pixels come from the outline pass.
            if (ya == yb)
                continue;
            // Half-open in y, so a vertex shared by two edges counts once.
            if ((y >= ya && y < yb) || (y >= yb && y < ya)) {
                double t = double(y - ya) / double(yb - ya);
                crossings.push_back(a.first + t * (b.first - a.first));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        auto& spans = rows[size_t(y - top)];
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Only centres between the two crossings count: 2.3 and 6.8 give columns 3 to 6. The
            // limits just off the surface keep long spans short and the values within range for
            // the casts.
            double l = std::max(ceil(crossings[i]), -2.0);
            double r = std::min(floor(crossings[i + 1]), double(fTarget.width) + 1);
            if (l <= r)
                spans.emplace_back(int32(l), int32(r));
        }
    }
    // The outline, so the fill covers exactly what a one-pixel stroke touches and its inside.
    for (int32 i = 0; i < count; i++) {
        const auto& a = device[i];
        const auto& b = device[(i + 1) % count];
        AddLinePixels(a.first, a.second, b.first, b.second, rows, top, fScale);
    }
    FillRowSpans(rows, top, MakeSource(pattern));
}

// --- ellipses and rounded rectangles ---

bool Painter::RoundedSpan(const IntRect& r, double rx, double ry, int32 y, int32& x0, int32& x1)
{
    if (y < r.top || y > r.bottom)
        return false;
    x0 = r.left;
    x1 = r.right;
    // Distance into the corner band, measured between pixel centres plus half a pixel so that
    // the outermost rows and columns of the rectangle are reached.
    double cornerTop = r.top + ry - 0.5, cornerBottom = r.bottom - ry + 0.5;
    double dy = 0;
    if (y < cornerTop)
        dy = cornerTop - y;
    else if (y > cornerBottom)
        dy = y - cornerBottom;
    if (dy > 0 && ry > 0) {
        double t = dy / (ry + 0.0001);
        if (t > 1)
            return false;
        double inset = rx - rx * sqrt(1 - t * t);
        x0 = r.left + int32(floor(inset + 0.5));
        x1 = r.right - int32(floor(inset + 0.5));
    }
    return x0 <= x1;
}

void Painter::FillRounded(const RectF& rect, double rx, double ry, bool stroke, const Pattern& pattern)
{
    if (!fTarget.IsValid())
        return;
    IntRect outer = ToDevice(DeviceRect(rect));
    if (outer.IsEmpty())
        return;
    double halfW = outer.Width() / 2.0, halfH = outer.Height() / 2.0;
    // Radii come in unit pixels and are limited to half the device size, at which point the
    // corners meet. FillEllipse and StrokeEllipse rely on this: they pass a huge radius and get
    // exactly the half axes.
    rx = std::clamp(rx * fScale, 0.0, halfW);
    ry = std::clamp(ry * fScale, 0.0, halfH);
    int32 w = PenWidth() * fScale;
    // The stroke lies wholly inside the rectangle, unlike StrokeRect, which spreads its pen to
    // both sides of the edge. The inner radii shrink by the pen too, so that the ring keeps its
    // width around the corners, and stop at square corners.
    IntRect inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    double irx = std::max(rx - w, 0.0), iry = std::max(ry - w, 0.0);
    Source s = MakeSource(pattern);
    IntRect rows = outer.Intersection(IntRect{0, 0, fTarget.width - 1, fTarget.height - 1});
    for (int32 y = rows.top; y <= rows.bottom; y++) {
        int32 a, b;
        if (!RoundedSpan(outer, rx, ry, y, a, b))
            continue;
        int32 ia, ib;
        // Rows that miss the inner shape, such as the top and bottom of the ring, are filled
        // across, and so is everything when the pen leaves no inner shape.
        if (!stroke || inner.IsEmpty() || !RoundedSpan(inner, irx, iry, y, ia, ib)) {
            FillSpan(y, a, b, s);
            continue;
        }
        // The ring: what the outer span holds beyond the inner one, at least a pen wide.
        ia = std::max(std::min(ia, b + 1), a + 1);
        // Together the two limits keep at least pixel a on the left and pixel b on the right, even
        // where rounding makes the inner span as wide as the outer. The two pieces written below
        // do not overlap.
        ib = std::min(std::max(ib, a - 1), b - 1);
        if (ia > ib) {
            FillSpan(y, a, b, s);
            continue;
        }
        FillSpan(y, a, ia - 1, s);
        FillSpan(y, ib + 1, b, s);
    }
}

void Painter::FillEllipse(const RectF& rect, const Pattern& pattern)
{
    // The radii only have to exceed half of any real size; FillRounded limits them.
    FillRounded(rect, 1e9, 1e9, false, pattern);
}

void Painter::StrokeEllipse(const RectF& rect, const Pattern& pattern)
{
    FillRounded(rect, 1e9, 1e9, true, pattern);
}

void Painter::FillRoundRect(const RectF& rect, float xRadius, float yRadius, const Pattern& pattern)
{
    FillRounded(rect, xRadius, yRadius, false, pattern);
}

void Painter::StrokeRoundRect(const RectF& rect, float xRadius, float yRadius, const Pattern& pattern)
{
    FillRounded(rect, xRadius, yRadius, true, pattern);
}

// --- text ---

namespace {

// One pixel of a coverage glyph: the rules of the drawing modes for text.
inline uint32 CoveragePixel(uint32 d, uint32 c, const Color& high, const Color& low, uint32 highPixel,
    uint32 lowPixel, DrawingMode mode)
{
    switch (mode) {
        // Copy mixes between the low and high colours and ignores the destination, which is what
        // allows DrawText to use a table of 256 results for it.
        case DrawingMode::Copy: return MixPixels(lowPixel, highPixel, c);
        case DrawingMode::Over: return MixPixels(d, highPixel, c);
        // Coverage and the colour's alpha are multiplied into one alpha: half coverage of a half
        // transparent colour blends at about a quarter.
        case DrawingMode::Alpha: return AlphaOver(d, high, Mul255(high.alpha, c));
        case DrawingMode::Erase: return MixPixels(d, lowPixel, c);
        default: {
            // The remaining modes first work out the pixel as if fully covered and then mix it
            // with the old one by coverage, so glyph edges stay smooth in them as well. The source
            // alpha argument has no effect, since Alpha was handled above.
            uint32 full = SolidPixel(d, true, high, low, highPixel, lowPixel, mode, SourceAlpha::Pixel);
            return MixPixels(d, full, c);
        }
    }
}

inline uint32 ScalePremultiplied(uint32 s, uint32 alpha)
{
    if (alpha >= 255)
        return s;
    uint32 out = 0;
    // All four bytes shrink together, alpha included, because the colour channels are already
    // multiplied by it; scaling alpha alone would leave colours brighter than their alpha allows.
    for (int shift = 0; shift < 32; shift += 8)
        out |= Mul255((s >> shift) & 0xff, alpha) << shift;
    return out;
}

} // namespace

void Painter::DrawText(const TextRun& run, PointF origin)
{
    if (!fTarget.IsValid())
        return;
    const uint32 highPixel = PackPixel(fState.high);
    const uint32 lowPixel = PackPixel(fState.low);
    const Region& clip = DrawClip();
    const IntRect clipBounds = clip.Bounds();
    // In copy mode a pixel depends on its coverage alone. The table is made once a glyph is
    // seen inside the clip: a run drawn wholly outside it (the rows above a scrolled band)
    // costs nothing.
    uint32 copyTable[256];
    const bool useTable = fState.mode == DrawingMode::Copy;
    bool tableMade = false;
    for (const PositionedGlyph& glyph : run.glyphs) {
        const GlyphImage* image = glyph.image.get();
        if (image == nullptr || image->width <= 0 || image->height <= 0)
            continue;
        int32 bytesPerPixel = image->format == GlyphImage::Format::ColorBGRA ? 4 : 1;
        // Images whose buffer is smaller than their dimensions claim are skipped, since the loops
        // below read without further checks. The last row needs no padding: a coverage image 10
        // wide and 3 high with 12 bytes per row needs 34 bytes, not 36.
        if (image->bytesPerRow < image->width * bytesPerPixel
            || image->pixels.size() < size_t(image->bytesPerRow) * size_t(image->height - 1)
                    + size_t(image->width * bytesPerPixel))
            continue;
        // Only the origin is multiplied by the scale. The glyph positions are added as they are,
        // so the run must have been laid out in device pixels already.
        double penX = floor((double(origin.x) + fState.originX) * fScale + glyph.x + 0.5);
        double penY = floor((double(origin.y) + fState.originY) * fScale + glyph.y + 0.5);
        // Checked before the casts to int32 below; the negated form also rejects NaN.
        if (!(fabs(penX) <= 1e9 && fabs(penY) <= 1e9))
            continue;
        IntRect box{int32(penX) + image->left, int32(penY) + image->top, 0, 0};
        box.right = box.left + image->width - 1;
        box.bottom = box.top + image->height - 1;
        if (!box.Intersects(clipBounds))
            continue;
        if (useTable && !tableMade) {
            for (uint32 c = 0; c < 256; c++)
                copyTable[c] = MixPixels(lowPixel, highPixel, c);
            tableMade = true;
        }
        for (const IntRect& c : clip.Rects()) {
            IntRect part = c.Intersection(box);
            if (part.IsEmpty())
                continue;
            for (int32 y = part.top; y <= part.bottom; y++) {
                // The clipped part may start inside the glyph, so the source pointer skips the
                // rows and columns cut off at the top and left.
                const uint8* src = image->pixels.data() + size_t(y - box.top) * image->bytesPerRow
                    + size_t(part.left - box.left) * bytesPerPixel;
                uint32* dst = fTarget.Pixel(part.left, y);
                if (bytesPerPixel == 1 && useTable) {
                    for (int32 x = part.left; x <= part.right; x++, src++, dst++) {
                        // Pixels without coverage are left alone even in Copy mode, so text does
                        // not fill the boxes of its glyphs with the low colour.
                        if (*src != 0)
                            *dst = copyTable[*src];
                    }
                } else if (bytesPerPixel == 1) {
                    for (int32 x = part.left; x <= part.right; x++, src++, dst++) {
                        if (*src != 0)
                            *dst = CoveragePixel(*dst, *src, fState.high, fState.low, highPixel, lowPixel, fState.mode);
                    }
                } else {
                    for (int32 x = part.left; x <= part.right; x++, src += 4, dst++) {
                        uint32 s;
                        memcpy(&s, src, 4);
                        if (s == 0)
                            continue;
                        switch (fState.mode) {
                            // Copy composes the colour glyph over the low colour instead of the
                            // destination, in line with what the table does for coverage glyphs.
                            case DrawingMode::Copy: *dst = PremultipliedOver(lowPixel, s); break;
                            case DrawingMode::Alpha:
                                *dst = PremultipliedOver(*dst, ScalePremultiplied(s, fState.high.alpha));
                                break;
                            default: *dst = PremultipliedOver(*dst, s); break;
                        }
                    }
                }
            }
        }
    }
}

// --- images ---

namespace {

inline uint32 ReadImagePixel(const ImageSource& image, int32 x, int32 y)
{
    // There is no bounds check here; the caller must pass a column and row inside the image.
    const uint8* row = image.bits + size_t(y) * size_t(image.bytesPerRow);
    switch (image.format) {
        case ImageFormat::BGRA32: {
            uint32 p;
            memcpy(&p, row + size_t(x) * 4, 4);
            return p;
        }
        case ImageFormat::CMAP8: return image.palette != nullptr ? image.palette[row[x]] : 0;
        case ImageFormat::Gray8: {
            uint32 g = row[x];
            // Grey is repeated in all three channels with full alpha, so 0x80 becomes 0xff808080
            // and does not count as transparent.
            return 0xff000000u | g << 16 | g << 8 | g;
        }
    }
    return 0;
}

} // namespace

void Painter::DrawImage(const ImageSource& image, const RectF& src, const RectF& dst)
{
    if (!fTarget.IsValid() || image.bits == nullptr || image.width <= 0 || image.height <= 0)
        return;
    if (image.format == ImageFormat::CMAP8 && image.palette == nullptr)
        return;
    // Source pixels are addressed by their centres, like the destination.
    int32 sl = RoundToPixel(src.left), st = RoundToPixel(src.top);
    int32 sr = RoundToPixel(src.right), sb = RoundToPixel(src.bottom);
    IntRect d = ToDevice(DeviceRect(dst));
    if (sl > sr || st > sb || d.IsEmpty())
        return;
    // Both ends are inclusive, hence the plus one. The 64-bit sizes keep the products in the
    // sampling formulas below from overflowing.
    int64 srcW = int64(sr) - sl + 1, srcH = int64(sb) - st + 1;
    int64 dstW = d.Width(), dstH = d.Height();
    const uint32 highPixel = PackPixel(fState.high);
    const uint32 lowPixel = PackPixel(fState.low);
    const DrawingMode mode = fState.mode;

    // The destination size is already in device pixels, so at scale 2 a draw of equal unit sizes
    // counts as scaled and goes through the sampling loop.
    const bool unscaled = srcW == dstW && srcH == dstH;
    for (const IntRect& c : DrawClip().Rects()) {
        IntRect part = c.Intersection(d);
        if (part.IsEmpty())
            continue;
        if (unscaled && mode == DrawingMode::Copy && image.format == ImageFormat::BGRA32) {
            // The common blit: rows straight across, cut to what the image has.
            int32 x0 = std::max<int64>(part.left, d.left - int64(sl));
            // Source column 0 lands at d.left - sl. With sl = -3, d.left = 10 and an image 8 wide,
            // the image covers columns 13 to 20, and the rest of the destination keeps its pixels.
            int32 x1 = std::min<int64>(part.right, d.left - int64(sl) + image.width - 1);
            for (int32 y = part.top; y <= part.bottom && x0 <= x1; y++) {
                int64 sy = st + (int64(y) - d.top);
                if (sy < 0 || sy >= image.height)
                    continue;
                const uint8* from = image.bits + size_t(sy) * image.bytesPerRow + size_t(sl + (x0 - d.left)) * 4;
                memmove(fTarget.Pixel(x0, y), from, size_t(x1 - x0 + 1) * 4);   // the image may be the target
            }
            continue;
        }
        for (int32 y = part.top; y <= part.bottom; y++) {
            // Samples the source at the centre of the destination row, doubling everything to stay
            // in integers. Stretching 2 rows to 4 gives source rows 0, 0, 1, 1. At equal sizes the
            // formula reduces to a plain offset.
            int64 sy = st + ((int64(y) - d.top) * 2 + 1) * srcH / (2 * dstH);
            if (sy < 0 || sy >= image.height)
                continue;
            uint32* out = fTarget.Pixel(part.left, y);
            for (int32 x = part.left; x <= part.right; x++, out++) {
                int64 sx = sl + ((int64(x) - d.left) * 2 + 1) * srcW / (2 * dstW);
                // The source rectangle may reach beyond the image; destination pixels that fall
                // there are left unchanged.
                if (sx < 0 || sx >= image.width)
                    continue;
                uint32 s = ReadImagePixel(image, int32(sx), int32(sy));
                uint32 sa = s >> 24;
                switch (mode) {
                    // Copy takes the pixel with its alpha, so transparent source pixels do
                    // overwrite the destination here.
                    case DrawingMode::Copy: *out = s; break;
                    case DrawingMode::Alpha: {
                        uint32 a = fState.sourceAlpha == SourceAlpha::Constant ? fState.high.alpha : sa;
                        *out = AlphaOver(*out, UnpackPixel(s), a);
                        break;
                    }
                    default:
                        // Transparent pixels keep the destination in every other mode.
                        if (sa == 0)
                            break;
                        // Over does not blend: any pixel with a nonzero alpha replaces the
                        // destination completely.
                        if (mode == DrawingMode::Over)
                            *out = s;
                        else if (mode == DrawingMode::Erase)
                            *out = lowPixel;
                        else if (mode == DrawingMode::Invert)
                            *out ^= 0x00ffffffu;
                        else if (mode == DrawingMode::Select)
                            *out = *out == highPixel ? lowPixel : (*out == lowPixel ? highPixel : *out);
                        else if (mode == DrawingMode::Min || mode == DrawingMode::Max)
                            *out = SolidPixel(*out, true, UnpackPixel(s), fState.low, s, lowPixel, mode, SourceAlpha::Pixel);
                        else
                            *out = ChannelOp(mode, *out, s);
                        break;
                }
            }
        }
    }
}

// --- surface helpers ---

void Painter::FillRegion(const Region& region, Color color)
{
    if (!fTarget.IsValid())
        return;
    uint32 v = PackPixel(color);
    Region area = region;
    // The clip in unit pixels is used because the region is in unit pixels too; scaling happens
    // afterwards, one rectangle at a time. This cut is also what bounds the direct stores below.
    area.IntersectWith(fState.clip);
    for (const IntRect& unit : area.Rects()) {
        IntRect r = ToDevice(unit);
        for (int32 y = r.top; y <= r.bottom; y++)
            StoreSpan(fTarget.Pixel(r.left, y), r.Width(), v);
    }
}

void Painter::MoveRect(const IntRect& rect, int32 dx, int32 dy)
{
    if (!fTarget.IsValid())
        return;
    IntRect surface{0, 0, fTarget.width - 1, fTarget.height - 1};
    dx *= fScale;
    dy *= fScale;
    // Both where the pixels come from and where they go must lie on the surface.
    IntRect from = ToDevice(rect).Intersection(surface).Intersection(surface.Offset(-dx, -dy));
    if (from.IsEmpty() || (dx == 0 && dy == 0))
        return;
    size_t bytes = size_t(from.Width()) * 4;
    // Moving down starts at the bottom row, so that a row is read before the copy overwrites it;
    // moving up goes the other way. Within a row memmove copes with the overlap of a sideways
    // move.
    if (dy > 0) {
        for (int32 y = from.bottom; y >= from.top; y--)
            memmove(fTarget.Pixel(from.left + dx, y + dy), fTarget.Pixel(from.left, y), bytes);
    } else {
        for (int32 y = from.top; y <= from.bottom; y++)
            memmove(fTarget.Pixel(from.left + dx, y + dy), fTarget.Pixel(from.left, y), bytes);
    }
}

} // namespace kit::render
