// Pixel surfaces shared by the raster engine, bitmaps, windows and the display backends.
// Pixels are 32-bit, bytes B, G, R, A in memory.
#pragma once

#include <string.h>

#include <vector>

#include <SupportDefs.h>

namespace kit::render {

// A non-owning view on 32-bit pixels; whoever made it keeps the memory alive.
struct Surface {
    uint8* bits = nullptr;
    int32 width = 0;
    int32 height = 0;
    int32 bytesPerRow = 0;

    bool IsValid() const { return bits != nullptr && width > 0 && height > 0; }
    uint8* Row(int32 y) const { return bits + static_cast<size_t>(y) * static_cast<size_t>(bytesPerRow); }
    uint32* Pixel(int32 x, int32 y) const { return reinterpret_cast<uint32*>(Row(y)) + x; }
};

// An owned 32-bit pixel buffer with tightly packed rows.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int32 width, int32 height) { Resize(width, height); }

    // Returns false, leaving the buffer empty, when the size is unreasonable or memory runs out.
    bool Resize(int32 width, int32 height)
    {
        fPixels.clear();
        fWidth = fHeight = 0;
        if (width <= 0 || height <= 0 || static_cast<int64>(width) * height > kMaxPixels)
            return false;
        try {
            fPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        } catch (...) {
            return false;
        }
        fWidth = width;
        fHeight = height;
        return true;
    }

    Surface View() const
    {
        return Surface{reinterpret_cast<uint8*>(const_cast<uint32*>(fPixels.data())), fWidth, fHeight,
            fWidth * 4};
    }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }

    static constexpr int64 kMaxPixels = int64(1) << 28;   // 1 GiB of pixels: far beyond any screen

private:
    std::vector<uint32> fPixels;
    int32 fWidth = 0;
    int32 fHeight = 0;
};

} // namespace kit::render
