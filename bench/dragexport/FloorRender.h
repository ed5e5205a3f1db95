// The least work a 48-point sample picture to a PNG file can take: FreeType and HarfBuzz render
// the line, libpng writes it with its default settings, with nothing in between.
#pragma once

#include <string>

// Renders text black on white at size pixels per em into a picture as wide as the program makes
// it (the advances, half the size and two pixels) and as high as ascent + descent, and writes
// it to path as RGB PNG. False when the font cannot be loaded or the file cannot be written.
bool floor_render_png(const std::string& fontPath, const std::string& text, int size,
    const std::string& path);
