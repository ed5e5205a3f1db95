// Kit access to a bitmap's pixels as a drawing source and to its views.
#pragma once

#include <Bitmap.h>

#include "interface/private/ViewHost.h"
#include "render/Painter.h"

namespace kit::interface {

class BitmapAccess {
public:
    // The bitmap's pixels for DrawImage; bits null when it has none that can be drawn.
    static render::ImageSource Source(const BBitmap* bitmap);
    // The bitmap's drawing host, or null when it accepts no views.
    static ViewHost* Host(BBitmap* bitmap);
};

// The system palette as packed B, G, R, A pixels, for reading B_CMAP8 data.
const uint32* SystemPalettePixels();

} // namespace kit::interface
