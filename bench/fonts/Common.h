// Shared by the font benchmarks: a coverage target and the blit that puts a run into it.
#pragma once

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "render/TextRun.h"

namespace bench {

constexpr const char* kSample = "text not specified.";
constexpr float kSampleSize = 48.0f;

// One byte per pixel, like a mask the painter would composite from.
struct CoverageBuffer {
    int32 width = 1600;
    int32 height = 96;
    // Sized for the default width and height only; changing either field means resizing this too,
    // as Blit computes its offsets from them.
    std::vector<uint8> pixels = std::vector<uint8>(static_cast<size_t>(1600) * 96);

    void Clear() { memset(pixels.data(), 0, pixels.size()); }

    // Adds one glyph image with its top left corner at x0, y0, cut to the buffer. Colour images
    // contribute only their alpha, the fourth byte of each BGRA pixel.
    void Blit(const kit::render::GlyphImage& image, int32 x0, int32 y0)
    {
        const int32 bpp = image.format == kit::render::GlyphImage::Format::ColorBGRA ? 4 : 1;
        const int32 alpha = bpp == 4 ? 3 : 0;
        for (int32 y = 0; y < image.height; y++) {
            const int32 ty = y0 + y;
            if (ty < 0 || ty >= height)
                continue;
            const uint8* src = image.pixels.data() + static_cast<size_t>(y) * image.bytesPerRow;
            uint8* dst = pixels.data() + static_cast<size_t>(ty) * width;
            // With x0 = -3 the first three columns are skipped; an image wholly outside gives to
            // <= from and draws nothing.
            const int32 from = std::max(0, -x0), to = std::min(image.width, width - x0);
            for (int32 x = from; x < to; x++) {
                const uint8 c = src[x * bpp + alpha];
                uint8& d = dst[x0 + x];
                // Overlapping coverage builds up without passing 255: 128 over 128 gives 256 - 64
                // = 192, and 255 over 255 stays 255.
                d = static_cast<uint8>(c + d - c * d / 255);
            }
        }
    }

    void Draw(const kit::render::TextRun& run, float originX, float baseline)
    {
        for (const auto& glyph : run.glyphs) {
            if (!glyph.image)
                continue;
            // The pen position is rounded before the image's own offsets are added, so glyphs land
            // on whole pixels. A negative top lifts the image above the baseline.
            Blit(*glyph.image, static_cast<int32>(lroundf(originX + glyph.x)) + glyph.image->left,
                static_cast<int32>(lroundf(baseline + glyph.y)) + glyph.image->top);
        }
    }
};

} // namespace bench
