// The contract between the font engine and the raster engine: the font engine shapes a UTF-8
// run and hands back positioned glyph images from its cache; the painter composites them.
// Written by the font engine (FontEngine.cpp), read by the painter (Painter.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit::render {

// Which way a run is shaped and strung together: as its script suggests, or in the direction
// the bidirectional algorithm gave it (a right-to-left run's glyphs come out right to left).
enum class TextDirection : uint8 { FromScript, LeftToRight, RightToLeft };

// Everything about a font that changes which pixels its text gets. BFont fills one in.
struct FontSpec {
    std::string family;            // the font service's family name, as enumerated
    std::string style;             // the font service's style name, as enumerated
    float size = 12.0f;            // points; a point is a pixel
    float shear = 90.0f;           // degrees; 90 is upright
    float rotation = 0.0f;         // degrees, counter-clockwise
    uint8 spacing = 2;             // B_BITMAP_SPACING
    uint16 face = 0;
    uint32 flags = 0;              // B_DISABLE_ANTIALIASING: one-bit glyphs
    bool fallback = false;         // user-interface text: missing characters from other fonts
    TextDirection direction = TextDirection::FromScript;
};

// One rasterised glyph. Offsets place the image's top-left pixel relative to the glyph's pen
// position on the baseline, y growing downwards (FreeType's bitmap_left, -bitmap_top).
struct GlyphImage {
    enum class Format : uint8 {
        Coverage,     // one byte per pixel, 0..255; one-bit glyphs are expanded to 0 or 255
        ColorBGRA,    // colour glyphs (emoji): premultiplied B, G, R, A bytes
    };
    Format format = Format::Coverage;
    int32 left = 0;
    int32 top = 0;
    int32 width = 0;
    int32 height = 0;
    int32 bytesPerRow = 0;
    std::vector<uint8> pixels;
};

struct PositionedGlyph {
    float x = 0;                                  // pen position relative to the run's origin,
    float y = 0;                                  // in pixels, y down
    std::shared_ptr<const GlyphImage> image;      // shared with the glyph cache; may be empty
};

// A shaped run: glyphs in visual order and the total escapement.
struct TextRun {
    std::vector<PositionedGlyph> glyphs;
    float advance = 0;
};

} // namespace kit::render
