// BRegion: a set of pixels made of rectangles, for clipping a view's drawing. A rectangle
// given to a region holds the pixels FillRect would paint for it: (0, 0, 9, 9) is 10 x 10.
#pragma once

#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

namespace kit::render {
class Region;
}
namespace kit::interface {
struct RegionAccess;
}

class BRegion {
public:
    BRegion();
    explicit BRegion(BRect rect);
    BRegion(const BRegion& region);
    ~BRegion();
    BRegion& operator=(const BRegion& region);

    void Set(BRect rect);
    void MakeEmpty();
    BRect Frame() const;                 // the smallest rectangle holding it; invalid when empty
    int32 CountRects() const;
    BRect RectAt(int32 index) const;     // non-overlapping rectangles; invalid out of range
    bool Contains(BPoint point) const;
    bool Intersects(BRect rect) const;

    void Include(BRect rect);
    void Include(const BRegion* region);
    void Exclude(BRect rect);
    void IntersectWith(const BRegion* region);
    void OffsetBy(int32 dx, int32 dy);

private:
    friend struct kit::interface::RegionAccess;
    kit::render::Region* fRegion;
};
