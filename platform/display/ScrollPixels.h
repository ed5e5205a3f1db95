// Moving a window's pixels in memory, the same way on every side: the window's back buffer,
// the headless screen's windows and the X11 backend's front buffer.
#pragma once

#include "render/Surface.h"

#include "display/Protocol.h"

namespace kit::display {

// The pixels inside area (clipped to the surface) move by (dx, dy); pixels that would land
// outside area are dropped, and the band the move uncovers keeps its old pixels. Returns where
// the moved pixels landed (empty when none stay).
IntRect MovePixels(const render::Surface& surface, IntRect area, int32 dx, int32 dy);

// The part of area that the move leaves uncovered, as at most two rectangles.
std::vector<IntRect> UncoveredBy(const IntRect& area, int32 dx, int32 dy);

// area clipped to a width x height surface.
IntRect ClipTo(const IntRect& area, int32 width, int32 height);

} // namespace kit::display
