// BRegion on the raster engine's region of integer rectangles.
#include <Region.h>

#include <math.h>

#include "render/Painter.h"
#include "render/Region.h"

namespace render = kit::render;

namespace {

// The pixels FillRect paints for the rectangle.
render::IntRect PixelsOf(BRect rect)
{
    // Keeps a set of pixels as integer rectangles in a render::Region that each BRegion owns.
    // Rectangles coming in pass through PixelsOf, so they cover the pixels that painting them
    // would, and results go back out through RectOf. Both edges belong to a rectangle on either
    // side, so RectOf copies them without adding or taking away one.
    return render::DeviceRectOf(render::RectF{rect.left, rect.top, rect.right, rect.bottom}, 0, 0);
}

BRect RectOf(const render::IntRect& rect)
{
    if (rect.IsEmpty())
        return BRect();
    return BRect(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom));
}

} // namespace

BRegion::BRegion() : fRegion(new render::Region) {}

BRegion::BRegion(BRect rect) : fRegion(new render::Region)
{
    Set(rect);
}

BRegion::BRegion(const BRegion& region) : fRegion(new render::Region(*region.fRegion)) {}

BRegion::~BRegion()
{
    delete fRegion;
}

BRegion& BRegion::operator=(const BRegion& region)
{
    *fRegion = *region.fRegion;
    return *this;
}

void BRegion::Set(BRect rect)
{
    fRegion->Set(PixelsOf(rect));
}

void BRegion::MakeEmpty()
{
    fRegion->MakeEmpty();
}

BRect BRegion::Frame() const
{
    return fRegion->IsEmpty() ? BRect() : RectOf(fRegion->Bounds());
}

int32 BRegion::CountRects() const
{
    return fRegion->CountRects();
}

BRect BRegion::RectAt(int32 index) const
{
    // The index is checked here so that a bad one gives an invalid rectangle and never reaches the
    // engine's list.
    if (index < 0 || index >= fRegion->CountRects())
        return BRect();
    return RectOf(fRegion->RectAt(index));
}

// An x of 2.4 falls in pixel 2 and 2.5 in pixel 3. floorf matters below zero: -0.7 gives
// floor(-0.2) = -1, where a plain cast would give 0.
bool BRegion::Contains(BPoint point) const
{
    // Integer coordinates are pixel centres: a point belongs to the pixel it lies in.
    return fRegion->Contains(int32(floorf(point.x + 0.5f)), int32(floorf(point.y + 0.5f)));
}

bool BRegion::Intersects(BRect rect) const
{
    return fRegion->Intersects(PixelsOf(rect));
}

void BRegion::Include(BRect rect)
{
    fRegion->Include(PixelsOf(rect));
}

void BRegion::Include(const BRegion* region)
{
    if (region != nullptr)
        fRegion->Include(*region->fRegion);
}

void BRegion::Exclude(BRect rect)
{
    fRegion->Exclude(PixelsOf(rect));
}

// A null region leaves this one unchanged; it does not count as an empty region.
void BRegion::IntersectWith(const BRegion* region)
{
    if (region != nullptr)
        fRegion->IntersectWith(*region->fRegion);
}

void BRegion::OffsetBy(int32 dx, int32 dy)
{
    fRegion->OffsetBy(dx, dy);
}
