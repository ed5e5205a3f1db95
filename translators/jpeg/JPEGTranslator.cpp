// JPEG images through libjpeg-turbo. Writing uses quality 90 without chroma subsampling, which
// keeps coloured text sharp; alpha is dropped. Reading takes greyscale, colour and CMYK files.
//
// libjpeg reports errors by longjmp, so the functions that call it hold no C++ objects.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

#include "TranslatorCommon.h"

using translators::Image;

namespace {

// Size in bytes (16,384) of the buffer inside both Source and Destination. EmptyOutput and
// TermDestination count with this same constant, so buffers and functions have to keep agreeing on
// it.
constexpr size_t kBufferSize = 16 * 1024;
constexpr int kMaxScans = 1000;     // a progressive file with more scans is taken as hostile
constexpr int kQuality = 90;

// base must stay the first member: libjpeg holds only a jpeg_error_mgr pointer, and the callbacks
// cast it back to ErrorManager to reach jump and status. Source and Destination rely on the same
// layout.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    status_t status;    // set when the stream itself failed
};

// Takes the place of libjpeg's default handler, which would exit the process. It leaves status as
// it was, so DecodeWith and EncodeWith supply a general code when the stream itself reported
// nothing.
void OnError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OnMessage(j_common_ptr)
{
}

void Fail(j_common_ptr cinfo, status_t status);

// libjpeg only warns when the scan data stops early and makes up the rest of the picture, so
// a few bytes could stand for a picture of any size. Such a file is damaged: refuse it.
void OnWarning(j_common_ptr cinfo, int level)
{
    int code = cinfo->err->msg_code;
    // A negative level marks a warning; other levels are trace messages. Warnings with other codes
    // are let through and decoding goes on.
    if (level < 0 && (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF))
        Fail(cinfo, B_ILLEGAL_DATA);
}

// Does not return: it records the reason, then jumps to the setjmp in DecodeWith or EncodeWith. It
// may therefore be called only while one of those two is still running.
void Fail(j_common_ptr cinfo, status_t status)
{
    reinterpret_cast<ErrorManager*>(cinfo->err)->status = status;
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OnProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor
        && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        Fail(cinfo, B_ILLEGAL_DATA);
}

// --- reading ---

struct Source {
    jpeg_source_mgr base;
    glyphwise_stream* stream;
    JOCTET buffer[kBufferSize];
};

void InitSource(j_decompress_ptr)
{
}

// A short read is fine, since libjpeg is told how many bytes arrived and asks again once they are
// used up. Either there is at least one new byte on return or Fail has jumped away, so the source
// never suspends.
boolean FillInput(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    int64_t got = source->stream->read(source->stream->cookie, source->buffer, kBufferSize);
    if (got < 0)
        Fail(reinterpret_cast<j_common_ptr>(cinfo), static_cast<status_t>(got));
    if (got == 0 || static_cast<size_t>(got) > kBufferSize)
        Fail(reinterpret_cast<j_common_ptr>(cinfo), B_ILLEGAL_DATA);   // truncated
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

// Skips by using up the buffer and refilling it, so the stream needs no seek. With 100 bytes left
// and a count of 250, the first turn takes 100, FillInput brings more, and the next takes the
// other 150 if that many arrived. A count of zero or less does nothing; a skip past the end fails
// in FillInput.
void SkipInput(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    while (count > 0) {
        if (source->base.bytes_in_buffer == 0)
            FillInput(cinfo);
        size_t step = static_cast<size_t>(count) < source->base.bytes_in_buffer
            ? static_cast<size_t>(count) : source->base.bytes_in_buffer;
        source->base.next_input_byte += step;
        source->base.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void TermSource(j_decompress_ptr)
{
}

// A stream shorter than three bytes is not recognised. Nothing here moves the stream back after
// the read.
bool Recognise(glyphwise_stream* source)
{
    uint8_t start[3];
    return translators::ReadExactly(source, start, sizeof(start)) == B_OK && start[0] == 0xFF
        && start[1] == 0xD8 && start[2] == 0xFF;
}

// Adobe writes CMYK inverted; that is what almost every CMYK JPEG is.
void CmykToBgra(uint8_t* row, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; x++, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
        }
        // By now 255 means no ink, so each colour is its sample scaled by k. Inverted input 255,
        // 128, 0, 128 gives red 128, green 64 and blue 0. The samples were copied out first
        // because the result overwrites them in place.
        row[0] = uint8_t(y * k / 255);
        row[1] = uint8_t(m * k / 255);
        row[2] = uint8_t(c * k / 255);
        row[3] = 255;
    }
}

status_t DecodeWith(jpeg_decompress_struct* cinfo, ErrorManager* errors, Source* source, int64_t fileSize,
                    Image& image)
{
    // Has to be armed before jpeg_create_decompress, which can already report an error. errors
    // lives in Decode's frame, so its status can still be read after the jump.
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(cinfo);
        return errors->status != B_OK ? errors->status : B_ILLEGAL_DATA;
    }
    jpeg_create_decompress(cinfo);
    // jpeg_create_decompress clears the structure apart from err and client_data and sets up the
    // memory manager, so src and the memory limit (536,870,912 bytes) have to be set after it.
    cinfo->src = &source->base;
    cinfo->mem->max_memory_to_use = 512L << 20;
    jpeg_read_header(cinfo, TRUE);

    // Huffman-coded scans spend at least one bit on every block of the components they hold,
    // so a file shorter than that describes more picture than it can hold. Refusing it here
    // saves allocating the picture (and a progressive file's coefficients) for nothing.
    if (!cinfo->arith_code && fileSize >= 0) {
        // The smallest component gives the lowest bound. A 1600 x 1600 picture with chroma halved
        // both ways has 200 x 200 luma blocks and 100 x 100 blocks per chroma component, so
        // fewestBlocks is 10,000 and a file under 1,250 bytes is refused.
        uint64_t fewestBlocks = UINT64_MAX;
        for (int c = 0; c < cinfo->num_components; c++) {
            const jpeg_component_info& component = cinfo->comp_info[c];
            uint64_t blocks = uint64_t(component.width_in_blocks) * component.height_in_blocks;
            fewestBlocks = blocks < fewestBlocks ? blocks : fewestBlocks;
        }
        if (uint64_t(fileSize) * 8 < fewestBlocks) {
            jpeg_destroy_decompress(cinfo);
            return B_ILLEGAL_DATA;
        }
    }

    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so these files are read as CMYK and
    // CmykToBgra does the rest.
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // Works out the output size and component count without starting decompression, so the image
    // can be allocated first.
    jpeg_calc_output_dimensions(cinfo);
    status_t status = translators::AllocateImage(image, cinfo->output_width, cinfo->output_height, false);
    // Rows are decoded straight into the image at four bytes per pixel; another component count
    // would not match that layout.
    if (status != B_OK || cinfo->output_components != 4) {
        jpeg_destroy_decompress(cinfo);
        return status != B_OK ? status : B_ILLEGAL_DATA;
    }
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = image.Row(cinfo->output_scanline);
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            Fail(reinterpret_cast<j_common_ptr>(cinfo), B_ILLEGAL_DATA);
        if (cmyk)
            CmykToBgra(row, image.width, cinfo->saw_Adobe_marker);
    }
    // Reads on to the end marker, so a file that breaks off after its last row still fails in
    // FillInput.
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return B_OK;
}

status_t Decode(glyphwise_stream* stream, Image& image)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    Source* source = new (std::nothrow) Source;
    if (source == nullptr)
        return B_NO_MEMORY;
    // Zeroed so that jpeg_destroy_decompress finds no memory manager to release if creation itself
    // fails.
    memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    errors.base.emit_message = OnWarning;
    errors.status = B_OK;
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    source->base.init_source = InitSource;
    source->base.fill_input_buffer = FillInput;
    source->base.skip_input_data = SkipInput;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = TermSource;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;
    source->stream = stream;
    // A longjmp ends inside DecodeWith, so control comes back here after a libjpeg error too and
    // source is freed.
    status_t status = DecodeWith(&cinfo, &errors, source, translators::StreamSize(stream), image);
    delete source;
    return status;
}

// --- writing ---

struct Destination {
    jpeg_destination_mgr base;
    glyphwise_stream* stream;
    JOCTET buffer[kBufferSize];
};

void InitDestination(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = kBufferSize;
}

// Called when the buffer is full. The whole buffer is written without looking at free_in_buffer,
// which libjpeg does not keep current at this point.
boolean EmptyOutput(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    status_t status = translators::WriteAll(destination->stream, destination->buffer, kBufferSize);
    if (status != B_OK)
        Fail(reinterpret_cast<j_common_ptr>(cinfo), status);
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = kBufferSize;
    return TRUE;
}

// jpeg_finish_compress calls this to write what is left: with free_in_buffer at 16,000, used is
// 384. After an error it is not called, so the stream keeps only the full buffers already sent.
void TermDestination(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    size_t used = kBufferSize - destination->base.free_in_buffer;
    status_t status = translators::WriteAll(destination->stream, destination->buffer, used);
    if (status != B_OK)
        Fail(reinterpret_cast<j_common_ptr>(cinfo), status);
}

status_t EncodeWith(jpeg_compress_struct* cinfo, ErrorManager* errors, Destination* destination,
                    const Image& image)
{
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(cinfo);
        return errors->status != B_OK ? errors->status : B_ERROR;
    }
    jpeg_create_compress(cinfo);
    cinfo->dest = &destination->base;
    cinfo->image_width = image.width;
    cinfo->image_height = image.height;
    cinfo->input_components = 4;
    // The fourth byte of each pixel is ignored, which is how alpha is dropped. jpeg_set_defaults
    // picks its settings from this colour space, so it has to be set first, and quality and
    // sampling afterwards.
    cinfo->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, kQuality, TRUE);
    // The defaults give luma factors of 2 by 2 against 1 by 1 for chroma. With 1 everywhere,
    // chroma keeps full resolution.
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(cinfo->next_scanline));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return B_OK;
}

status_t Encode(const Image& image, glyphwise_stream* stream)
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    Destination* destination = new (std::nothrow) Destination;
    if (destination == nullptr)
        return B_NO_MEMORY;
    memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    errors.status = B_OK;
    destination->base.init_destination = InitDestination;
    destination->base.empty_output_buffer = EmptyOutput;
    destination->base.term_destination = TermDestination;
    destination->stream = stream;
    status_t status = EncodeWith(&cinfo, &errors, destination, image);
    delete destination;
    return status;
}

// The entries are positional: Recognise, Decode, Encode.
const translators::Codec kCodec = {'JPEG', Recognise, Decode, Encode};

} // namespace

GLYPHWISE_IMAGE_TRANSLATOR(kCodec, "JPEG images", "Reads and writes JPEG images (libjpeg-turbo).",
                           100, 'JPEG', "image/jpeg", "JPEG image", 0.8f, 0.7f)
