// Region operations. Every result is rebuilt in one canonical banded form: horizontal bands,
// each a sorted list of maximal spans, with equal neighbouring bands merged. So two regions
// holding the same pixels hold the same rectangles, and comparing them is a plain compare.
#include "render/Region.h"

#include <algorithm>

namespace kit::render {

namespace {

struct Edge {
    int32 x;
    int32 deltaA;
    int32 deltaB;
};

struct Tagged {
    IntRect rect;
    bool fromA;
};

// Sweeps the bands of a and b and keeps the pixels for which keep(inA, inB) holds. Only the
// rectangles that reach a band are looked at in it.
template <typename Keep>
std::vector<IntRect> Combine(const std::vector<IntRect>& a, const std::vector<IntRect>& b, Keep keep)
{
    std::vector<Tagged> all;
    all.reserve(a.size() + b.size());
    std::vector<int32> ys;
    ys.reserve((a.size() + b.size()) * 2);
    for (const IntRect& r : a) {
        all.push_back({r, true});
        ys.push_back(r.top);
        ys.push_back(r.bottom + 1);
    }
    for (const IntRect& r : b) {
        all.push_back({r, false});
        ys.push_back(r.top);
        ys.push_back(r.bottom + 1);
    }
    // Stable, so the rectangles of one band keep their left-to-right order.
    std::stable_sort(all.begin(), all.end(), [](const Tagged& l, const Tagged& r) { return l.rect.top < r.rect.top; });
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<IntRect> result;
    std::vector<Tagged> active;
    std::vector<Edge> edges;
    std::vector<Edge> edgesA;
    std::vector<Edge> edgesB;
    std::vector<std::pair<int32, int32>> spans;
    std::vector<std::pair<int32, int32>> previousSpans;
    size_t previousStart = 0;
    int32 previousBottom = INT32_MIN;
    size_t next = 0;

    for (size_t i = 0; i + 1 < ys.size(); i++) {
        int32 top = ys[i];
        int32 bottom = ys[i + 1] - 1;
        active.erase(std::remove_if(active.begin(), active.end(),
                         [top](const Tagged& t) { return t.rect.bottom < top; }),
            active.end());
        while (next < all.size() && all[next].rect.top <= top)
            active.push_back(all[next++]);
        // Each side's edges come out sorted when its rectangles are banded already (every
        // region is); only a loose list needs sorting. Then one merge.
        edgesA.clear();
        edgesB.clear();
        for (const Tagged& t : active) {
            auto& list = t.fromA ? edgesA : edgesB;
            list.push_back({t.rect.left, t.fromA ? 1 : 0, t.fromA ? 0 : 1});
            list.push_back({t.rect.right + 1, t.fromA ? -1 : 0, t.fromA ? 0 : -1});
        }
        auto byX = [](const Edge& l, const Edge& r) { return l.x < r.x; };
        if (!std::is_sorted(edgesA.begin(), edgesA.end(), byX))
            std::sort(edgesA.begin(), edgesA.end(), byX);
        if (!std::is_sorted(edgesB.begin(), edgesB.end(), byX))
            std::sort(edgesB.begin(), edgesB.end(), byX);
        edges.resize(edgesA.size() + edgesB.size());
        std::merge(edgesA.begin(), edgesA.end(), edgesB.begin(), edgesB.end(), edges.begin(), byX);

        spans.clear();
        int32 countA = 0;
        int32 countB = 0;
        for (size_t e = 0; e < edges.size();) {
            int32 x = edges[e].x;
            while (e < edges.size() && edges[e].x == x) {
                countA += edges[e].deltaA;
                countB += edges[e].deltaB;
                e++;
            }
            if (e == edges.size())
                break;
            if (keep(countA > 0, countB > 0)) {
                int32 right = edges[e].x - 1;
                if (!spans.empty() && spans.back().second == x - 1)
                    spans.back().second = right;
                else
                    spans.emplace_back(x, right);
            }
        }
        if (spans.empty())
            continue;

        if (previousBottom == top - 1 && spans == previousSpans) {
            for (size_t k = previousStart; k < result.size(); k++)
                result[k].bottom = bottom;
        } else {
            previousStart = result.size();
            for (const auto& span : spans)
                result.push_back(IntRect{span.first, top, span.second, bottom});
            previousSpans.swap(spans);
        }
        previousBottom = bottom;
    }
    return result;
}

const std::vector<IntRect> kNoRects;

// Rectangles of the band that starts at index begin (all share its top).
size_t BandEnd(const std::vector<IntRect>& rects, size_t begin)
{
    size_t end = begin;
    while (end < rects.size() && rects[end].top == rects[begin].top)
        end++;
    return end;
}

bool SameSpans(const std::vector<IntRect>& a, size_t aBegin, size_t aEnd, const std::vector<IntRect>& b,
    size_t bBegin, size_t bEnd)
{
    if (aEnd - aBegin != bEnd - bBegin)
        return false;
    for (size_t i = 0; i < aEnd - aBegin; i++) {
        if (a[aBegin + i].left != b[bBegin + i].left || a[aBegin + i].right != b[bBegin + i].right)
            return false;
    }
    return true;
}

// Appends next to out, merging the band where they meet when it continues out's last band
// unchanged, so the result stays canonical.
void Stitch(std::vector<IntRect>& out, const std::vector<IntRect>& next, size_t from, size_t to)
{
    if (from >= to)
        return;
    if (!out.empty()) {
        size_t lastBegin = out.size();
        while (lastBegin > 0 && out[lastBegin - 1].top == out.back().top)
            lastBegin--;
        size_t firstEnd = from;
        while (firstEnd < to && next[firstEnd].top == next[from].top)
            firstEnd++;
        if (out.back().bottom + 1 == next[from].top && SameSpans(out, lastBegin, out.size(), next, from, firstEnd)) {
            for (size_t k = lastBegin; k < out.size(); k++)
                out[k].bottom = next[from].bottom;
            from = firstEnd;
        }
    }
    out.insert(out.end(), next.begin() + from, next.begin() + to);
}

} // namespace

// One rectangle changes only the bands it reaches: recombine those and stitch them back
// between the untouched bands above and below.
template <typename Keep>
static void CombineLocally(std::vector<IntRect>& rects, const IntRect& rect, Keep keep)
{
    size_t begin = 0;
    while (begin < rects.size() && rects[begin].bottom < rect.top)
        begin = BandEnd(rects, begin);
    size_t end = begin;
    while (end < rects.size() && rects[end].top <= rect.bottom)
        end = BandEnd(rects, end);
    std::vector<IntRect> middle(rects.begin() + begin, rects.begin() + end);
    std::vector<IntRect> changed = Combine(middle, std::vector<IntRect>{rect}, keep);
    std::vector<IntRect> out;
    out.reserve(rects.size() + changed.size());
    out.insert(out.end(), rects.begin(), rects.begin() + begin);
    Stitch(out, changed, 0, changed.size());
    Stitch(out, rects, end, rects.size());
    rects.swap(out);
}

void Region::Set(const IntRect& rect)
{
    fRects.clear();
    if (!rect.IsEmpty())
        fRects.push_back(rect);
}

IntRect Region::Bounds() const
{
    if (fRects.empty())
        return IntRect{};
    IntRect bounds = fRects.front();
    for (const IntRect& r : fRects) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

int64 Region::Area() const
{
    int64 area = 0;
    for (const IntRect& r : fRects)
        area += r.Area();
    return area;
}

bool Region::Contains(int32 x, int32 y) const
{
    for (const IntRect& r : fRects) {
        if (r.Contains(x, y))
            return true;
    }
    return false;
}

bool Region::Contains(const IntRect& rect) const
{
    if (rect.IsEmpty())
        return true;
    int64 covered = 0;
    for (const IntRect& r : fRects)
        covered += r.Intersection(rect).Area();
    return covered == rect.Area();
}

bool Region::Intersects(const IntRect& rect) const
{
    for (const IntRect& r : fRects) {
        if (r.Intersects(rect))
            return true;
    }
    return false;
}

void Region::Include(const IntRect& rect)
{
    if (rect.IsEmpty() || Contains(rect))
        return;
    if (fRects.empty()) {
        Set(rect);
        return;
    }
    CombineLocally(fRects, rect, [](bool a, bool b) { return a || b; });
}

void Region::Include(const Region& region)
{
    if (region.IsEmpty())
        return;
    if (fRects.empty()) {
        fRects = region.fRects;
        return;
    }
    fRects = Combine(fRects, region.fRects, [](bool a, bool b) { return a || b; });
}

void Region::Exclude(const IntRect& rect)
{
    if (rect.IsEmpty() || !Intersects(rect))
        return;
    CombineLocally(fRects, rect, [](bool a, bool b) { return a && !b; });
}

void Region::Exclude(const Region& region)
{
    if (region.IsEmpty() || fRects.empty())
        return;
    fRects = Combine(fRects, region.fRects, [](bool a, bool b) { return a && !b; });
}

void Region::IntersectWith(const IntRect& rect)
{
    if (rect.IsEmpty()) {
        fRects.clear();
        return;
    }
    if (fRects.empty() || rect.Contains(Bounds()))
        return;
    // Clipping a banded region by one rectangle keeps it banded, except that bands may need
    // merging again when the cut removed what made them differ.
    std::vector<IntRect> clipped;
    clipped.reserve(fRects.size());
    for (const IntRect& r : fRects) {
        IntRect i = r.Intersection(rect);
        if (!i.IsEmpty())
            clipped.push_back(i);
    }
    fRects = Combine(clipped, kNoRects, [](bool a, bool) { return a; });
}

void Region::IntersectWith(const Region& region)
{
    if (region.IsEmpty() || fRects.empty()) {
        fRects.clear();
        return;
    }
    fRects = Combine(fRects, region.fRects, [](bool a, bool b) { return a && b; });
}

void Region::OffsetBy(int32 dx, int32 dy)
{
    for (IntRect& r : fRects)
        r = r.Offset(dx, dy);
}

bool Region::operator==(const Region& other) const
{
    return fRects == other.fRects;
}

} // namespace kit::render
