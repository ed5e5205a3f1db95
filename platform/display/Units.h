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

// A request's field on its way into the queue: scaled types to device pixels, the rest as is.
template <class Field>
void ScaleToDevice(Field&, int32) {}
inline void ScaleToDevice(Scaled& v, int32 scale) { v = ToDevice(v, scale); }
inline void ScaleToDevice(ScaledRect& r, int32 scale) { r = ToDevice(r, scale); }
inline void ScaleToDevice(ScaledLimits& l, int32 scale)
{
    auto limit = [scale](int32 v) { return ToDevice(v, scale) < 32767 ? ToDevice(v, scale) : int32(32767); };
    l = SizeLimits{limit(l.minWidth), limit(l.maxWidth), limit(l.minHeight), limit(l.maxHeight)};
}

} // namespace kit::display
