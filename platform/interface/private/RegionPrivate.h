// The pixels behind a BRegion, for the kit's drawing code.
#pragma once

#include <Region.h>

#include "render/Region.h"

namespace kit::interface {

struct RegionAccess {
    static const render::Region& Pixels(const BRegion& region) { return *region.fRegion; }
};

} // namespace kit::interface
