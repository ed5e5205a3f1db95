/*
 * Shifts a rectangle of four-byte pixels in place and works out which part of it the shift leaves
 * stale. Landing does the arithmetic for both, so the moved rectangle and the uncovered bands
 * together fill the area. MovePixels clips to the surface first but UncoveredBy does not, so the
 * two agree only for an area already within the surface.
 */
#include "display/ScrollPixels.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace kit::display {

IntRect ClipTo(const IntRect& area, int32 width, int32 height)
{
    int32 left = std::max(area.x, 0), top = std::max(area.y, 0);
    // Added in 64 bits, since x + width can pass the int32 range; the minimum brings it back.
    int32 right = static_cast<int32>(std::min<int64>(static_cast<int64>(area.x) + area.width, width));
    int32 bottom = static_cast<int32>(std::min<int64>(static_cast<int64>(area.y) + area.height, height));
    if (right <= left || bottom <= top)
        return IntRect{};
    return IntRect{left, top, right - left, bottom - top};
}

static IntRect Landing(const IntRect& area, int32 dx, int32 dy)
{
    // Where the pixels that stay inside the area end up.
    if (area.IsEmpty() || dx <= -area.width || dx >= area.width || dy <= -area.height || dy >= area.height)
        return IntRect{};
    // With x = 10, width = 100 and dx = -30, columns 40 to 109 land on 10 to 79: x stays 10, width
    // becomes 70.
    return IntRect{area.x + std::max(dx, 0), area.y + std::max(dy, 0), area.width - std::abs(dx),
        area.height - std::abs(dy)};
}

IntRect MovePixels(const render::Surface& surface, IntRect area, int32 dx, int32 dy)
{
    if (!surface.IsValid())
        return IntRect{};
    area = ClipTo(area, surface.width, surface.height);
    IntRect to = Landing(area, dx, dy);
    if (to.IsEmpty() || (dx == 0 && dy == 0))
        return to;
    size_t bytes = static_cast<size_t>(to.width) * 4;
    // memmove, because with dy == 0 source and destination overlap within one row.
    auto row = [&](int32 y) { memmove(surface.Pixel(to.x, y), surface.Pixel(to.x - dx, y - dy), bytes); };
    // Rows in the order that never overwrites a row still to be read.
    if (dy > 0) {
        for (int32 y = to.y + to.height - 1; y >= to.y; y--)
            row(y);
    } else {
        for (int32 y = to.y; y < to.y + to.height; y++)
            row(y);
    }
    return to;
}

std::vector<IntRect> UncoveredBy(const IntRect& area, int32 dx, int32 dy)
{
    IntRect to = Landing(area, dx, dy);
    // When nothing stays, the whole area is uncovered.
    if (to.IsEmpty())
        return area.IsEmpty() ? std::vector<IntRect>{} : std::vector<IntRect>{area};
    std::vector<IntRect> bands;
    if (dy > 0)
        bands.push_back(IntRect{area.x, area.y, area.width, dy});
    else if (dy < 0)
        bands.push_back(IntRect{area.x, area.y + area.height + dy, area.width, -dy});
    // The side band spans only the rows the top or bottom band left.
    if (dx > 0)
        bands.push_back(IntRect{area.x, to.y, dx, to.height});
    else if (dx < 0)
        bands.push_back(IntRect{area.x + area.width + dx, to.y, -dx, to.height});
    return bands;
}

} // namespace kit::display
