// Type codes of the formats the translators exchange, and the header of the standard bitmap
// format ('bits') every image translator reads and writes.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

enum {
    B_TRANSLATOR_ANY_TYPE = 0,
    B_TRANSLATOR_BITMAP = 'bits',     // the standard bitmap format, also the group of images
    B_TRANSLATOR_PICTURE = 'pict',
    B_TRANSLATOR_TEXT = 'TEXT',
    B_TRANSLATOR_SOUND = 'nois',
};

enum {
    B_PNG_FORMAT = 'PNG ',
    B_JPEG_FORMAT = 'JPEG',
    B_TIFF_FORMAT = 'TIFF',
    B_GIF_FORMAT = 'GIFf',
    B_BMP_FORMAT = 'BMPf',
    B_WEBP_FORMAT = 'WEBP',
};

// The 32-byte header of a 'bits' stream as it is in memory once read. On the wire every field
// is big-endian, in this order; exactly dataSize bytes of pixels follow, rows top to bottom.
struct TranslatorBitmap {
    uint32 magic;          // B_TRANSLATOR_BITMAP
    BRect bounds;          // (0, 0, width - 1, height - 1) for the readers' output
    uint32 rowBytes;
    color_space colors;
    uint32 dataSize;       // rowBytes x rows
};
