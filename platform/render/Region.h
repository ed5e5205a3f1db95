// Region: a set of pixels kept as non-overlapping integer rectangles. Clipping and dirty areas.
#pragma once

#include <vector>

#include <SupportDefs.h>

namespace kit::render {

// An integer rectangle with inclusive right and bottom, like BRect on pixel centres:
// (0, 0, 9, 9) holds 10 x 10 pixels. Empty while left > right or top > bottom.
struct IntRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = -1;
    int32 bottom = -1;

    bool IsEmpty() const { return left > right || top > bottom; }
    int32 Width() const { return right - left + 1; }     // in pixels
    int32 Height() const { return bottom - top + 1; }
    int64 Area() const { return IsEmpty() ? 0 : int64(Width()) * Height(); }
    bool Contains(int32 x, int32 y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool Contains(const IntRect& r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    bool Intersects(const IntRect& r) const
    {
        return !IsEmpty() && !r.IsEmpty() && r.left <= right && r.right >= left && r.top <= bottom
            && r.bottom >= top;
    }
    IntRect Intersection(const IntRect& r) const
    {
        return IntRect{left > r.left ? left : r.left, top > r.top ? top : r.top,
            right < r.right ? right : r.right, bottom < r.bottom ? bottom : r.bottom};
    }
    IntRect Offset(int32 dx, int32 dy) const { return IntRect{left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const IntRect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
};

// The rectangles never overlap and are never empty. Their order is top to bottom, then left to
// right, after every operation, so painting walks memory forwards.
class Region {
public:
    Region() = default;
    explicit Region(const IntRect& rect) { Set(rect); }

    void MakeEmpty() { fRects.clear(); }
    void Set(const IntRect& rect);

    bool IsEmpty() const { return fRects.empty(); }
    int32 CountRects() const { return static_cast<int32>(fRects.size()); }
    const IntRect& RectAt(int32 index) const { return fRects[index]; }
    const std::vector<IntRect>& Rects() const { return fRects; }
    IntRect Bounds() const;
    int64 Area() const;

    bool Contains(int32 x, int32 y) const;
    bool Contains(const IntRect& rect) const;   // every pixel of rect is in the region
    bool Intersects(const IntRect& rect) const;

    void Include(const IntRect& rect);          // union
    void Include(const Region& region);
    void Exclude(const IntRect& rect);          // subtraction
    void Exclude(const Region& region);
    void IntersectWith(const IntRect& rect);
    void IntersectWith(const Region& region);
    void OffsetBy(int32 dx, int32 dy);

    // Same set of pixels (the rectangles may be cut differently).
    bool operator==(const Region& other) const;
    bool operator!=(const Region& other) const { return !(*this == other); }

private:
    std::vector<IntRect> fRects;
};

} // namespace kit::render
