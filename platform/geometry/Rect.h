// BRect: a rectangle with float coordinates. Right and bottom are inclusive, so (0, 0, W, H)
// covers (W + 1) x (H + 1) pixels, and a rectangle is valid while left <= right, top <= bottom.
#pragma once

#include <math.h>
#include <stdio.h>

#include <Point.h>

// Holds four edges and derives sizes, moves and set operations from them. The mutators change the
// rectangle and return it so calls can be chained, while the Copy variants work on a copy. Nothing
// here reorders or checks edges on the way in, so callers test IsValid() where an inside-out
// result is possible.
class BRect {
public:
    float left;
    float top;
    float right;
    float bottom;

    // The default rectangle is invalid: (0, 0, -1, -1).
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }
    void PrintToStream() const
    {
        printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
    }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    BPoint LeftBottom() const { return BPoint(left, bottom); }
    BPoint RightTop() const { return BPoint(right, top); }
    void SetLeftTop(BPoint p) { left = p.x; top = p.y; }
    void SetRightBottom(BPoint p) { right = p.x; bottom = p.y; }

    // The distance between the edges, one less than the pixels covered: (0, 0, 9, 9) has width 9
    // but spans 10 columns.
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // Rounds a fractional distance up, so 9.2 gives 10; like Width(), it doesn't add the inclusive
    // pixel.
    int32 IntegerWidth() const { return static_cast<int32>(ceilf(right - left)); }
    int32 IntegerHeight() const { return static_cast<int32>(ceilf(bottom - top)); }
    bool IsValid() const { return left <= right && top <= bottom; }

    // Negative values grow the rectangle. Too large an inset turns it invalid: (0, 0, 9, 9) inset
    // by 5 becomes (5, 5, 4, 4).
    BRect& InsetBy(float dx, float dy) { left += dx; top += dy; right -= dx; bottom -= dy; return *this; }
    BRect& InsetBy(BPoint d) { return InsetBy(d.x, d.y); }
    BRect& OffsetBy(float dx, float dy) { left += dx; top += dy; right += dx; bottom += dy; return *this; }
    BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
    // Expressed as an offset from the current corner, so right and bottom move along and the size
    // is kept.
    BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
    BRect InsetByCopy(float dx, float dy) const { BRect r(*this); return r.InsetBy(dx, dy); }
    BRect OffsetByCopy(float dx, float dy) const { BRect r(*this); return r.OffsetBy(dx, dy); }
    BRect OffsetToCopy(float x, float y) const { BRect r(*this); return r.OffsetTo(x, y); }
    BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }

    bool Contains(BPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    bool Contains(const BRect& r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    bool Intersects(const BRect& r) const
    {
        // Edges are inclusive, so sharing one counts: (0, 0, 9, 9) meets a rectangle starting at x
        // = 9 but not one starting at 10.
        return IsValid() && r.IsValid() && r.left <= right && r.right >= left && r.top <= bottom
            && r.bottom >= top;
    }

    // Intersection; invalid when the two do not meet.
    BRect operator&(const BRect& r) const
    {
        // Disjoint input shows up as crossed edges: (0, 0, 9, 9) and (20, 0, 29, 9) give (20, 0,
        // 9, 9).
        return BRect(fmaxf(left, r.left), fmaxf(top, r.top), fminf(right, r.right), fminf(bottom, r.bottom));
    }
    // Smallest rectangle holding both.
    BRect operator|(const BRect& r) const
    {
        // Validity isn't checked, so a default rectangle still contributes its corner at 0: joined
        // with (10, 10, 20, 20) it gives (0, 0, 20, 20).
        return BRect(fminf(left, r.left), fminf(top, r.top), fmaxf(right, r.right), fmaxf(bottom, r.bottom));
    }
    bool operator==(const BRect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const BRect& r) const { return !(*this == r); }
};
