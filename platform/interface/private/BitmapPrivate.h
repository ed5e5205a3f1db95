// Kit access to a bitmap's pixels as a drawing source and to its views.
#pragma once

#include <Bitmap.h>

#include <memory>

#include "interface/private/ViewHost.h"
#include "render/Painter.h"

namespace kit::interface {

class BitmapAccess {
public:
    // The bitmap's pixels for DrawImage; bits null when it has none that can be drawn.
    static render::ImageSource Source(const BBitmap* bitmap);
    // A bitmap that shows the same pixels without copying them (for a view's background): the
    // pixels stay shared until the original is written through Bits() or SetBits, which then
    // gets a copy of its own. A bitmap that accepts views is copied at once.
    static std::shared_ptr<const BBitmap> ShareBits(const BBitmap* bitmap);
    // The bitmap's drawing host, or null when it accepts no views.
    static ViewHost* Host(BBitmap* bitmap);
};

// The system palette as packed B, G, R, A pixels, for reading B_CMAP8 data.
const uint32* SystemPalettePixels();

} // namespace kit::interface
