// TIFF images through libtiff, on the streams themselves (TIFFClientOpenExt). Writing stores
// 8-bit RGB or RGBA (unassociated alpha) with LZW compression. Reading takes that layout
// directly and everything else libtiff understands through its RGBA interface.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <tiffio.h>

#include <new>
#include <vector>

#include "TranslatorCommon.h"

using translators::Image;

namespace {

// Passed to libtiff as the client handle. libtiff's calls only report success or failure, so the
// procs leave the stream's error code here for Decode and Encode to pick up.
struct Handle {
    glyphwise_stream* stream;
    status_t status;    // the stream's first failure
};

// Keeps reading until size bytes have arrived or the stream ends, so a stream that delivers in
// pieces does not look truncated to libtiff. At the end it returns the smaller count, and libtiff
// decides whether that is an error.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size)
{
    auto* handle = static_cast<Handle*>(h);
    if (size < 0)
        return -1;
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
        int64_t got = handle->stream->read(handle->stream->cookie, static_cast<uint8_t*>(buffer) + done,
                                           static_cast<size_t>(size) - done);
        if (got < 0) {
            handle->status = static_cast<status_t>(got);
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<tmsize_t>(done);
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size)
{
    auto* handle = static_cast<Handle*>(h);
    if (size < 0)
        return -1;
    status_t status = translators::WriteAll(handle->stream, buffer, static_cast<size_t>(size));
    if (status != B_OK) {
        // Keeps the earliest error, since libtiff may go on to further writes after one has
        // failed.
        if (handle->status == B_OK)
            handle->status = status;
        return -1;
    }
    return size;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    auto* handle = static_cast<Handle*>(h);
    // toff_t is unsigned while the stream takes a signed offset, so a larger value would turn
    // negative in the cast.
    if (offset > static_cast<toff_t>(INT64_MAX))
        return static_cast<toff_t>(-1);
    int64_t result = handle->stream->seek(handle->stream->cookie, static_cast<int64_t>(offset), whence);
    return result < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(result);
}

// The stream belongs to the caller, so TIFFClose must leave it open.
int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    auto* handle = static_cast<Handle*>(h);
    int64_t size = translators::StreamSize(handle->stream);
    // An unknown size is reported as 0, as toff_t has no negative values.
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Returning 0 says that mapping is not available, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t)
{
}

int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;   // handled: nothing reaches libtiff's global handlers or standard error
}

// Handlers and the allocation limit are set per file, not through libtiff's global state. The
// options may be freed right after opening, but handle is kept by the TIFF and must outlive it.
TIFF* Open(Handle* handle, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(translators::kMaxDataSize));
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    TIFF* tif = TIFFClientOpenExt("stream", mode, handle, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Accepts both byte orders, with 42 for classic TIFF and 43 for BigTIFF. The number is stored in
// the file's own order, so its zero byte comes last after II and first after MM.
bool Recognise(glyphwise_stream* source)
{
    uint8_t start[4];
    if (translators::ReadExactly(source, start, sizeof(start)) != B_OK)
        return false;
    return (start[0] == 'I' && start[1] == 'I' && (start[2] == 42 || start[2] == 43) && start[3] == 0)
        || (start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43));
}

// 8-bit RGB or RGBA in strips, as this translator writes it: read rows as they are.
status_t ReadDirect(TIFF* tif, uint16_t samples, Image& image)
{
    std::vector<uint8_t> row;
    try {
        row.resize(static_cast<size_t>(TIFFScanlineSize(tif)));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    // The loop below reads width * samples bytes from the buffer, so a shorter scanline is
    // refused: 100 pixels of 3 samples need 300 bytes.
    if (row.size() < size_t(image.width) * samples)
        return B_ILLEGAL_DATA;
    // Rows are read strictly from top to bottom, because compressed strips cannot be entered in
    // the middle.
    for (uint32_t y = 0; y < image.height; y++) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            return B_ILLEGAL_DATA;
        const uint8_t* in = row.data();
        uint8_t* out = image.Row(y);
        for (uint32_t x = 0; x < image.width; x++, in += samples, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = samples == 4 ? in[3] : 255;
        }
    }
    return B_OK;
}

status_t ReadGeneric(TIFF* tif, Image& image)
{
    // The image's own buffer serves as the raster, so no second picture is allocated and the loop
    // below converts each pixel in place.
    uint32_t* raster = reinterpret_cast<uint32_t*>(image.pixels.data());
    // Stop at the first strip or tile that cannot be read: going on would hand back a picture
    // with holes, or one made of nothing at all, as if it were whole.
    if (!TIFFReadRGBAImageOriented(tif, image.width, image.height, raster, ORIENTATION_TOPLEFT, 1))
        return B_ILLEGAL_DATA;
    // The RGBA interface gives R, G, B, A bytes with alpha premultiplied.
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        uint8_t* p = &image.pixels[i];
        uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
        // Undoes the premultiplication: red 64 at alpha 128 becomes 64 * 255 / 128 = 127. A colour
        // above its alpha, such as 200 at 100, would give 510 and is held at 255. Alpha 0 is left
        // out to avoid dividing by zero, and 255 would change nothing.
        if (image.hasAlpha && a != 0 && a != 255) {
            r = uint8_t(r * 255u / a > 255 ? 255 : r * 255u / a);
            g = uint8_t(g * 255u / a > 255 ? 255 : g * 255u / a);
            b = uint8_t(b * 255u / a > 255 ? 255 : b * 255u / a);
        }
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = image.hasAlpha ? a : 255;
    }
    return B_OK;
}

// After Open succeeds, failures are collected in status instead of returned, so that each path
// reaches TIFFClose.
status_t Decode(glyphwise_stream* source, Image& image)
{
    Handle handle = {source, B_OK};
    // The m tells libtiff not to map the file into memory.
    TIFF* tif = Open(&handle, "rm");
    if (tif == nullptr)
        return handle.status != B_OK ? handle.status : B_ILLEGAL_DATA;

    // TIFFGetField writes through these pointers without checking types, so the widths must match
    // each tag: 32 bits for the dimensions, 16 for the rest. Tags read without a default keep the
    // value given here if absent.
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t extraCount = 0;
    // Points into memory owned by tif, so it may be used only before TIFFClose.
    uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    bool hasAlpha = extraCount > 0 && extra != nullptr
        && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);

    status_t status = B_OK;
    // libtiff expects room for 1024 characters here. The text itself is not used.
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        status = B_ILLEGAL_DATA;
    if (status == B_OK)
        status = translators::AllocateImage(image, width, height, hasAlpha);
    if (status == B_OK) {
        // Associated alpha goes the generic way, because ReadDirect copies colours unchanged and
        // would leave them premultiplied. hasAlpha is tested before extra[0] because extra may be
        // null.
        bool direct = photometric == PHOTOMETRIC_RGB && bits == 8 && planar == PLANARCONFIG_CONTIG
            && !TIFFIsTiled(tif) && (samples == 3 || (samples == 4 && hasAlpha && extra[0] == EXTRASAMPLE_UNASSALPHA));
        status = direct ? ReadDirect(tif, samples, image)
                        : ReadGeneric(tif, image);
    }
    TIFFClose(tif);
    // A failing stream also makes libtiff's calls fail, so its own code replaces the general one.
    // A decode that succeeded stays a success.
    if (status != B_OK && handle.status != B_OK)
        status = handle.status;
    return status;
}

status_t Encode(const Image& image, glyphwise_stream* destination)
{
    Handle handle = {destination, B_OK};
    TIFF* tif = Open(&handle, "w");
    if (tif == nullptr)
        return handle.status != B_OK ? handle.status : B_ERROR;
    uint16_t samples = image.hasAlpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Compression has to be set before the predictor, a tag that libtiff knows only once the LZW
    // codec is chosen. The predictor stores differences between neighbouring pixels: samples 10,
    // 12, 13 become 10, 2, 1.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // RGB accounts for three samples, so the fourth has to be declared, here as alpha that is not
    // multiplied into the colours.
    if (image.hasAlpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The default is worked out from the scanline size, so width, samples and bits must be set by
    // now.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));

    status_t status = B_OK;
    std::vector<uint8_t> row;
    try {
        row.resize(size_t(image.width) * samples);
    } catch (const std::bad_alloc&) {
        // Recorded instead of returned, so the loop is skipped and tif is still closed.
        status = B_NO_MEMORY;
    }
    for (uint32_t y = 0; status == B_OK && y < image.height; y++) {
        const uint8_t* in = image.Row(y);
        uint8_t* out = row.data();
        for (uint32_t x = 0; x < image.width; x++, in += 4, out += samples) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (samples == 4)
                out[3] = in[3];
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            status = B_ERROR;
    }
    if (status == B_OK && !TIFFWriteDirectory(tif))
        status = B_ERROR;
    TIFFClose(tif);
    // Checked after TIFFClose, which can still write. A stream failure counts here even if all
    // earlier steps succeeded, unlike in Decode.
    if (handle.status != B_OK)
        status = handle.status;
    return status;
}

const translators::Codec kCodec = {'TIFF', Recognise, Decode, Encode};

} // namespace

GLYPHWISE_IMAGE_TRANSLATOR(kCodec, "TIFF images", "Reads and writes TIFF images (libtiff).", 100,
                           'TIFF', "image/tiff", "TIFF image", 0.8f, 0.8f)
