// PNG images through libpng. Reading keeps alpha (from an alpha channel or a tRNS chunk);
// writing stores RGBA for images with alpha and RGB for opaque ones.
//
// libpng reports errors by longjmp, so the functions that call it hold no C++ objects: the
// Image they fill lives in the caller's frame.
#include <setjmp.h>
#include <string.h>

#include <png.h>

#include "TranslatorCommon.h"

using translators::Image;

namespace {

// Passed to libpng as the I/O pointer. png_error carries only a text, so the callbacks leave the
// stream's own status here for Decode and Encode to return after the jump.
struct IoState {
    glyphwise_stream* stream;
    status_t status;
};

// libpng requires that an error handler does not return. The jump goes to the setjmp in Decode or
// Encode.
void OnError(png_structp png, png_const_charp)
{
    longjmp(png_jmpbuf(png), 1);
}

void OnWarning(png_structp, png_const_charp)
{
}

void ReadData(png_structp png, png_bytep data, png_size_t length)
{
    auto* io = static_cast<IoState*>(png_get_io_ptr(png));
    status_t status = translators::ReadExactly(io->stream, data, length);
    if (status != B_OK) {
        // Has to be stored before png_error, which does not come back.
        io->status = status;
        png_error(png, "read failed");
    }
}

void WriteData(png_structp png, png_bytep data, png_size_t length)
{
    auto* io = static_cast<IoState*>(png_get_io_ptr(png));
    status_t status = translators::WriteAll(io->stream, data, length);
    if (status != B_OK) {
        io->status = status;
        png_error(png, "write failed");
    }
}

// Has to exist although it does nothing: given a null flush function, libpng falls back on its
// default, which treats the I/O pointer as a FILE.
void Flush(png_structp)
{
}

bool Recognise(glyphwise_stream* source)
{
    uint8_t signature[8];
    return translators::ReadExactly(source, signature, sizeof(signature)) == B_OK
        && png_sig_cmp(signature, 0, sizeof(signature)) == 0;
}

status_t Decode(glyphwise_stream* source, Image& image)
{
    IoState io = {source, B_OK};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr)
        return B_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return B_NO_MEMORY;
    }
    // png and info are set before this point and not assigned afterwards, so both still hold good
    // values when an error jumps back here to free them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return io.status != B_OK ? io.status : B_ILLEGAL_DATA;
    }
    png_set_read_fn(png, &io, ReadData);
    png_set_user_limits(png, GLYPHWISE_TRANSLATOR_MAX_PIXELS, GLYPHWISE_TRANSLATOR_MAX_PIXELS);
    png_set_chunk_malloc_max(png, 8u << 20);
    // libpng allocates a chunk's whole announced length before reading it, so one length
    // field could ask for gigabytes. Chunks that do not change the pixels are skipped unread.
    static const png_byte kSkipped[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0bKGD\0hIST\0pCAL\0sCAL\0tIME\0";
    // Each name takes five bytes with its terminator. The array holds 11 names and the literal's
    // own final zero, 56 bytes, and 56 / 5 gives 11. A new name needs its \0 as well.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof(kSkipped) / 5));
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    // Worked out from the file's own format, before the conversions below change it. A palette,
    // grey or RGB file counts as having alpha when it carries a tRNS chunk.
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);

    // From here to png_set_bgr the requests bring each PNG format to 8-bit B, G, R, A. They only
    // register conversions; png_read_update_info puts them into effect for the row size.
    if (depth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // True for grey with or without alpha. Palette types carry the colour bit, so they are left
    // out here and handled above.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    // Opaque pixels get a fourth byte of 255, so they take four bytes as well.
    if (!hasAlpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    status_t status = B_ILLEGAL_DATA;
    // Rows are written straight into the image, so libpng's row size must be exactly four bytes
    // per pixel. A width of 100 has to give 400.
    if (png_get_rowbytes(png, info) == size_t(width) * 4)
        status = translators::AllocateImage(image, width, height, hasAlpha);
    if (status != B_OK) {
        png_destroy_read_struct(&png, &info, nullptr);
        return status;
    }
    // An interlaced file takes seven passes, others one. Each pass must get the same rows again,
    // because it adds its pixels to those left by earlier passes.
    for (int pass = 0; pass < passes; pass++) {
        for (png_uint_32 y = 0; y < height; y++)
            png_read_row(png, image.Row(y), nullptr);
    }
    // Reads through to IEND, so a file cut off after its pixels is refused too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return B_OK;
}

status_t Encode(const Image& image, glyphwise_stream* destination)
{
    IoState io = {destination, B_OK};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr)
        return B_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return B_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return io.status != B_OK ? io.status : B_ERROR;
    }
    png_set_write_fn(png, &io, WriteData, Flush);
    png_set_IHDR(png, info, image.width, image.height, 8,
                 image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pictures written are text on a flat ground: rows left unfiltered and one of zlib's
    // fast levels give the smallest files at the sample sizes (7724 bytes for the default
    // picture with none, sub and up tried on each row, 7212 with none), 1.5% larger ones at 200
    // points, in about half the time of trying filters on each row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!image.hasAlpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);   // drops the padding byte of each pixel
    for (uint32_t y = 0; y < image.height; y++)
        png_write_row(png, const_cast<png_bytep>(image.Row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return B_OK;
}

// The trailing space fills the name up to four characters.
const translators::Codec kCodec = {'PNG ', Recognise, Decode, Encode};

} // namespace

GLYPHWISE_IMAGE_TRANSLATOR(kCodec, "PNG images", "Reads and writes PNG images (libpng).", 100,
                           'PNG ', "image/png", "PNG image", 0.8f, 0.8f)
