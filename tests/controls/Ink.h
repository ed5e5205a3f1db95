// Where a drawing left dark pixels: text drawn in black on white, found in a B_RGB32 bitmap.
#pragma once

#include <algorithm>

#include <Bitmap.h>

namespace controls_test {

// The box round the dark pixels; left > right when there are none.
struct Ink {
    int32 left = 1000, right = -1, top = 1000, bottom = -1;
};

// The dark pixels in columns left..right of rows top..bottom.
inline Ink InkIn(const BBitmap& bitmap, int32 left, int32 top, int32 right, int32 bottom)
{
    Ink ink;
    for (int32 y = top; y <= bottom; y++) {
        for (int32 x = left; x <= right; x++) {
            const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
            if (p[0] < 128) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

} // namespace controls_test
