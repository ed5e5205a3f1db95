// The picture of one sample line, shared by the drags of the list and the waterfall, the
// clipboard copy and the command line export, so that a picture made any way holds the same
// pixels.
#pragma once

#include <Bitmap.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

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

// The picture a drop delivers, drawn into bounds with the text origin moved by edgeOffset: the
// text in fg copied over bg, whose alpha is cleared so the background reads as transparent.
BBitmap* draw_delivered_picture(const BFont* font, BRect bounds, const char* text, rgb_color fg,
    rgb_color bg, BPoint edgeOffset);
