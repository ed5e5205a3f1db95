// The picture of one sample line, shared by the drag and drop of FontView and by the command
// line export, so that a file written either way holds the same pixels.
#pragma once

#include <Bitmap.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>
#include <TranslationDefs.h>

#include "Glyphwise.h"

// Where the whole sample fits: the image rectangle (0, 0, width, ascent + descent) and the text
// origin's horizontal place inside it (left margin, 0). Prints the edge lines of a non-empty
// text, as the drag start does.
struct SamplePictureGeometry {
    BRect image;
    BPoint edge_offset;
};
SamplePictureGeometry measure_sample_picture(const BFont* font, const char* text, float size);

// One line of text in one font in a new bitmap that the caller owns (null when none could be
// made): fill with bg, then the text in fg, alpha-blended or copied. offset moves the text
// origin from (0, bottom - 1 - descent).
BBitmap* draw_sample_bitmap(const BFont* font, BRect bounds, const char* text, rgb_color fg,
    rgb_color bg, BPoint offset, bool transparent);

// The first translator of the catalogue that writes exactly this type. A type the catalogue
// does not hold gets nothing: the bytes of a neighbouring format would pass for it.
bool find_catalogue_translator(const TranslatorCatalogue& catalogue, const char* type,
    translator_id* id, int32* code);
