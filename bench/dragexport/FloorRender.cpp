/*
 * Shapes one line of text with HarfBuzz, has FreeType render each glyph, merges the glyphs into a
 * white RGB buffer and hands that buffer to libpng. The font comes from a single static cache, so
 * a second picture with the same path and size skips opening it. The picture size is computed from
 * the shaped advances and the face metrics before any pixel is drawn, so shaping has to come
 * first. Because the cached face and its glyph slot are shared by all calls, two calls must not
 * run at the same time.
 */
#include "FloorRender.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <png.h>

namespace {

// The face stays open between pictures, as the program keeps its fonts open.
struct Face {
    // Created on the first call and carried over when the face is replaced, so FreeType is
    // initialised once.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    std::string path;
    int size = 0;
};

Face* open_face(const std::string& fontPath, int size)
{
    static Face cached;
    // Both path and size have to match: the same file asked for at 48 and then at 24 is opened
    // again, since the size is set on the face itself.
    if (cached.face != nullptr && cached.path == fontPath && cached.size == size)
        return &cached;
    // The HarfBuzz font holds its own reference to the face, so it is dropped first and
    // FT_Done_Face then gives up the reference kept here.
    if (cached.font != nullptr)
        hb_font_destroy(cached.font);
    if (cached.face != nullptr)
        FT_Done_Face(cached.face);
    cached = Face{cached.library, nullptr, nullptr, fontPath, size};
    if (cached.library == nullptr && FT_Init_FreeType(&cached.library) != 0)
        return nullptr;
    // On failure the face stays null, which keeps the cache test above from matching, so the next
    // call tries the file again.
    if (FT_New_Face(cached.library, fontPath.c_str(), 0, &cached.face) != 0) {
        cached.face = nullptr;
        return nullptr;
    }
    // The size must be set before the HarfBuzz font is made, because that font takes its scale
    // from the face at creation.
    FT_Set_Pixel_Sizes(cached.face, 0, FT_UInt(size));
    cached.font = hb_ft_font_create_referenced(cached.face);
    return &cached;
}

bool write_png(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // The test on info comes first, so png_jmpbuf is not reached with a null png. Later libpng
    // errors jump back here with a non-zero value and share the same cleanup; file, png and info
    // are not changed after setjmp, so they are still valid then.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * size_t(width) * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at fclose, so its result decides whether the picture
    // counts as written.
    return fclose(file) == 0;
}

} // namespace

bool floor_render_png(const std::string& fontPath, const std::string& text, int size,
    const std::string& path)
{
    Face* opened = open_face(fontPath, size);
    if (opened == nullptr)
        return false;
    Face& f = *opened;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f.font, buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

    double advance = 0;
    for (unsigned i = 0; i < count; i++)
        advance += positions[i].x_advance / 64.0;
    double ascent = f.face->size->metrics.ascender / 64.0;
    double descent = -f.face->size->metrics.descender / 64.0;
    // With an advance of 100 and size 48 this gives floor(100 + 24 + 2) + 1 = 127 pixels.
    int width = int(std::floor(advance + 0.5 * size + 2)) + 1;
    int height = int(std::floor(ascent + descent)) + 1;
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3, 255);

    // The pen starts one pixel in from the left. With ascent 45 and descent 12 the height is 58
    // and the baseline falls on row 45.
    double penX = 1, baseline = height - 1 - descent;
    for (unsigned i = 0; i < count; i++) {
        // After shaping, codepoint holds a glyph index, not a character. A glyph that fails to
        // load leaves a gap, as the pen still moves on.
        if (FT_Load_Glyph(f.face, glyphs[i].codepoint, FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = f.face->glyph->bitmap;
            int left = int(std::lround(penX + positions[i].x_offset / 64.0)) + f.face->glyph->bitmap_left;
            // HarfBuzz offsets and bitmap_top count upwards while rows count downwards, so both
            // are subtracted.
            int top = int(std::lround(baseline - positions[i].y_offset / 64.0)) - f.face->glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; row++) {
                int y = top + int(row);
                if (y < 0 || y >= height)
                    continue;
                for (unsigned column = 0; column < bitmap.width; column++) {
                    int x = left + int(column);
                    if (x < 0 || x >= width)
                        continue;
                    unsigned char cover = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
                    unsigned char* pixel = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                    // Keeps the darker value where glyphs overlap: cover 100 turns white into 155,
                    // and a later cover of 50 would give 205, so 155 stays.
                    for (int c = 0; c < 3; c++)
                        pixel[c] = (unsigned char)std::min<unsigned>(pixel[c], 255u - cover);
                }
            }
        }
        penX += positions[i].x_advance / 64.0;
    }
    hb_buffer_destroy(buffer);
    return write_png(path, rgb, width, height);
}
