// The program's units and the screen's device pixels, scale of them per unit each way. Windows
// speak in units, backends in device pixels; the display server converts at its edge.
#pragma once

#include <stdint.h>

#include <SupportDefs.h>

#include "display/Protocol.h"

namespace kit::display {

inline int32 ToDevice(int32 units, int32 scale)
{
    int64 device = static_cast<int64>(units) * scale;
    return static_cast<int32>(device > INT32_MAX ? INT32_MAX : (device < INT32_MIN ? INT32_MIN : device));
}

inline IntRect ToDevice(const IntRect& r, int32 scale)
{
    return IntRect{ToDevice(r.x, scale), ToDevice(r.y, scale), ToDevice(r.width, scale), ToDevice(r.height, scale)};
}

// The unit a device pixel lies in, so every device pixel of a unit reaches the same point.
inline int32 FloorToUnits(int32 device, int32 scale)
{
    return device >= 0 ? device / scale : static_cast<int32>(-((-static_cast<int64>(device) + scale - 1) / scale));
}

// The units a device rectangle touches.
inline IntRect CoverInUnits(const IntRect& r, int32 scale)
{
    int32 left = FloorToUnits(r.x, scale), top = FloorToUnits(r.y, scale);
    int32 right = FloorToUnits(r.x + r.width - 1, scale), bottom = FloorToUnits(r.y + r.height - 1, scale);
    return IntRect{left, top, right - left + 1, bottom - top + 1};
}

} // namespace kit::display
