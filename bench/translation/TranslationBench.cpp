// Encoding a 1000 x 150 text-like picture in each format: through the roster (BBitmapStream in,
// memory out, as the program's drop delivery does) against the codec library called directly
// with the same settings. The roster's cost over the library should stay within 1.2x.
#include <benchmark/benchmark.h>

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <TranslatorRoster.h>

namespace {

// One sample picture, built on first use from a fixed seed, feeds both sides of the comparison.
// ThroughRoster wraps it in a bitmap stream, finds a translator by its output type and translates
// once per iteration; Direct calls an encoder through a function pointer, and that encoder sets up
// its library, writes to memory and returns the encoded size. Both publish the size as the "bytes"
// counter, so a difference in settings shows up next to the times. The pixels, the roster and the
// palette-indexed copy are function-local statics shared by the benchmarks registered at the end.
constexpr int kWidth = 1000;
constexpr int kHeight = 150;

// Dark "glyphs" with soft edges on a light background, in lines like a font sample: a few
// hundred distinct colours, long runs of background, as the program's pictures have.
const std::vector<uint8_t>& SamplePixels()
{
    // Filled once and handed out by const reference afterwards, so the encoders read identical
    // bytes. The layout is blue, green, red, 255 with no row padding: 4000 bytes a row, 600000 in
    // all.
    static std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
        uint32_t state = 12345;
        // A linear congruential generator with a fixed seed gives the same picture on each run,
        // which keeps times and sizes comparable. The result uses the upper bits, since the low
        // bits of such a generator repeat quickly, and lies in 0 to 32767.
        auto next = [&] { state = state * 1103515245 + 12345; return (state >> 16) & 0x7fff; };
        std::vector<float> ink(size_t(kWidth) * kHeight, 0);
        for (int line = 0; line < 3; line++) {
            // Baselines fall at rows 40, 85 and 130. The tallest glyph is 35 rows, so strokes stay
            // within rows 5 to 130 of the 150; changing the spacing or the heights must keep that
            // range inside the picture.
            int baseline = 40 + line * 45;
            for (int x = 8; x < kWidth - 30;) {
                int glyphWidth = 8 + int(next() % 18);
                int height = 14 + int(next() % 22);
                int strokes = 1 + int(next() % 3);
                for (int s = 0; s < strokes; s++) {
                    float cx = float(x + next() % unsigned(glyphWidth));
                    for (int y = baseline - height; y <= baseline; y++) {
                        // Strokes lean right towards the top: 20 rows above the baseline the
                        // centre has moved by 3 pixels.
                        float slant = float(baseline - y) * 0.15f;
                        for (int dx = -3; dx <= 3; dx++) {
                            int px = int(cx + slant) + dx;
                            // Coverage falls linearly from 1 at the stroke's centre to 0 at 2.2
                            // pixels away, so a pixel 1.1 away gets 0.5. This makes the soft edges
                            // and with them the intermediate colours.
                            float cover = std::max(0.0f, 1.0f - std::abs(float(px) - (cx + slant)) / 2.2f);
                            float& v = ink[size_t(y) * kWidth + size_t(px)];
                            // Overlapping strokes add up but stop at full ink; above 1 the colour
                            // sums below would go negative.
                            v = std::min(1.0f, v + cover);
                        }
                    }
                }
                x += glyphWidth + 3 + int(next() % 6);
                if (next() % 9 == 0)
                    x += 12;   // a word space
            }
        }
        for (size_t i = 0; i < ink.size(); i++) {
            float v = ink[i];
            // No ink gives blue 240, green 245, red 250; full ink gives 40, 20, 20. Fractions are
            // cut off, so half ink gives 140, 132, 135.
            p[i * 4 + 0] = uint8_t(240 - v * 200);   // blue
            p[i * 4 + 1] = uint8_t(245 - v * 225);   // green
            p[i * 4 + 2] = uint8_t(250 - v * 230);   // red
            p[i * 4 + 3] = 255;
        }
        return p;
    }();
    return pixels;
}

BBitmap* SampleBitmap()
{
    // A BRect includes its right and bottom edges, hence the minus one: 0 to 999 is 1000 pixels.
    auto* bitmap = new BBitmap(BRect(0, 0, kWidth - 1, kHeight - 1), B_RGB32);
    const std::vector<uint8_t>& pixels = SamplePixels();
    // Copied row by row because the bitmap's BytesPerRow may be larger than the 4000 bytes of a
    // packed row.
    for (int y = 0; y < kHeight; y++)
        memcpy(static_cast<uint8_t*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow(),
               &pixels[size_t(y) * kWidth * 4], size_t(kWidth) * 4);
    return bitmap;
}

BTranslatorRoster& Roster()
{
    // Loading the translators happens once, on the first call, and the roster is then kept for the
    // rest of the process. The environment variable is read only at that moment; without it the
    // folder compiled in is used.
    static BTranslatorRoster* roster = [] {
        auto* r = new BTranslatorRoster;
        const char* folders = getenv("GLYPHWISE_TRANSLATORS");
        r->AddTranslators(folders != nullptr ? folders : BUILD_TRANSLATOR_DIR);
        return r;
    }();
    return *roster;
}

// Finds the first translator whose first listed output format is the wanted type. One that lists
// the type further down is passed over, and 0 means that none matched.
translator_id WriterOf(uint32 type)
{
    translator_id* ids = nullptr;
    int32 count = 0;
    translator_id found = 0;
    Roster().GetAllTranslators(&ids, &count);
    for (int32 i = 0; i < count && found == 0; i++) {
        const translation_format* formats;
        int32 n;
        Roster().GetOutputFormats(ids[i], &formats, &n);
        if (n > 0 && formats[0].type == type)
            found = ids[i];
    }
    // The roster allocates the id array for the caller, so it is released here; the format lists
    // stay with their translators.
    delete[] ids;
    return found;
}

void ThroughRoster(benchmark::State& state, uint32 type)
{
    // The lookup and the making of the source bitmap come before the loop, so neither is part of
    // the measured time.
    translator_id id = WriterOf(type);
    if (id == 0) {
        state.SkipWithError("translator not found");
        return;
    }
    BBitmapStream source(SampleBitmap());
    size_t bytes = 0;
    for (auto _ : state) {
        // A translation leaves the stream where it stopped reading, so without the rewind the
        // second iteration would not start at the bitmap's header.
        source.Seek(0, SEEK_SET);
        // A fresh output for each iteration starts empty at position 0; growing its buffer counts
        // towards the roster's time, as growing the vector does for the direct encoders.
        BMallocIO output;
        if (Roster().Translate(id, &source, nullptr, &output, type) != B_OK) {
            state.SkipWithError("translation failed");
            return;
        }
        bytes = output.BufferLength();
        benchmark::DoNotOptimize(output.Buffer());
    }
    state.counters["bytes"] = double(bytes);
}

// --- the libraries called directly, with the translators' settings ---

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    // libpng hands over the encoded data in pieces; the io pointer is the vector given to
    // png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

size_t DirectPng()
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back to this point, where setjmp then returns
    // non-zero. The result is 0 bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, PngWrite, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows are blue, green, red, unused, while PNG stores red, green, blue: the first call
    // swaps the order and the second drops the fourth byte. Both follow png_write_info because the
    // filler setting depends on the colour type that the written header puts in force.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const std::vector<uint8_t>& pixels = SamplePixels();
    for (int y = 0; y < kHeight; y++)
        png_write_row(png, const_cast<png_bytep>(&pixels[size_t(y) * kWidth * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

size_t DirectJpeg()
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    // The defaults are derived from the input colour space, so that has to be set first; quality
    // and sampling come afterwards, or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // The defaults sample luma at 2 x 2 against the chroma. Setting it to 1 x 1 keeps chroma at
    // full resolution, which matters for the coloured edges of text.
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<uint8_t>& pixels = SamplePixels();
    // next_scanline is advanced by the library as it accepts rows, and it also selects the row to
    // pass.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(cinfo.next_scanline) * kWidth * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last data and sets buffer and size to their final values. The buffer
    // was allocated by the library's memory destination, and the caller has to free it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return size;
}

// An in-memory file for libtiff's callbacks. The position may lie beyond the end: a read there
// returns nothing, and a write fills the gap with zeros.
struct MemoryFile {
    std::vector<uint8_t> data;
    size_t position = 0;
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(h);
    // Limits the read to what is left. With 80 bytes of data, a request for 100 at position 60
    // gives 20, and at position 90 it gives 0; the inner min keeps the unsigned subtraction from
    // wrapping.
    size_t count = std::min(size_t(size), file->data.size() - std::min(file->position, file->data.size()));
    memcpy(buffer, file->data.data() + file->position, count);
    file->position += count;
    return tmsize_t(count);
}

tmsize_t TiffWrite(thandle_t h, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(h);
    // Grows only when the write passes the end: 20 bytes at position 90 of 100 make the file 110
    // long. A write inside the data replaces bytes in place, which libtiff needs when it goes back
    // to fill in offsets.
    if (file->position + size_t(size) > file->data.size())
        file->data.resize(file->position + size_t(size));
    memcpy(file->data.data() + file->position, buffer, size_t(size));
    file->position += size_t(size);
    return size;
}

toff_t TiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(h);
    // Seeking only moves the position and never changes the size.
    size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : file->data.size();
    file->position = base + size_t(offset);
    return file->position;
}

int TiffClose(thandle_t)
{
    // Nothing to release: the MemoryFile belongs to DirectTiff, which still reads its size after
    // TIFFClose.
    return 0;
}

toff_t TiffSize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->data.size();
}

size_t DirectTiff()
{
    MemoryFile file;
    TIFF* tif = TIFFClientOpen("memory", "w", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                               nullptr, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec, so it can be set only once the compression has
    // been chosen.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the bytes in a row, so width, samples and bits
    // must already be set.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    const std::vector<uint8_t>& pixels = SamplePixels();
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; y++) {
        const uint8_t* in = &pixels[size_t(y) * kWidth * 4];
        for (int x = 0; x < kWidth; x++, in += 4) {
            // Reorders blue, green, red, unused into red, green, blue: a background pixel 240,
            // 245, 250, 255 becomes 250, 245, 240.
            row[size_t(x) * 3] = in[2];
            row[size_t(x) * 3 + 1] = in[1];
            row[size_t(x) * 3 + 2] = in[0];
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return file.data.size();
}

size_t DirectWebp()
{
    WebPConfig config;
    WebPPicture picture;
    WebPConfigInit(&config);
    WebPPictureInit(&picture);
    config.lossless = 1;
    config.exact = 1;
    // Has to be set before the import, which then fills the ARGB buffer that lossless coding uses
    // instead of converting to YUV.
    picture.use_argb = 1;
    picture.width = kWidth;
    picture.height = kHeight;
    WebPPictureImportBGRX(&picture, SamplePixels().data(), kWidth * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    // Read before the clear, which frees the writer's memory and resets its size.
    size_t size = writer.size;
    WebPMemoryWriterClear(&writer);
    return size;
}

int GifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    // giflib takes a count other than the requested length as a failed write.
    return length;
}

// The library's part of GIF writing: giflib's LZW over pixels already turned into palette
// indices (the sample has few enough colours for an exact palette). The translator's extra
// work is building that palette and mapping the pixels.
struct IndexedSample {
    // Padded to 256 entries; each index is one byte, row after row without padding.
    std::vector<GifColorType> palette;
    std::vector<GifPixelType> indices;
};

const IndexedSample& Indexed()
{
    static IndexedSample sample = [] {
        IndexedSample s;
        const std::vector<uint8_t>& pixels = SamplePixels();
        std::unordered_map<uint32_t, uint8_t> index;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            uint32_t key = uint32_t(pixels[i + 2]) << 16 | uint32_t(pixels[i + 1]) << 8 | pixels[i];
            // Offers the next free palette slot, which is taken only if the colour is new. The
            // first pixel is background, key 0xFAF5F0, and gets 0; later background pixels find
            // that entry and reuse 0. Slots are bytes, so an exact mapping requires at most 256
            // colours.
            auto inserted = index.emplace(key, uint8_t(s.palette.size()));
            if (inserted.second)
                s.palette.push_back(GifColorType{pixels[i + 2], pixels[i + 1], pixels[i]});
            s.indices.push_back(inserted.first->second);
        }
        // Filled up with black because GifMakeMapObject is told to read 256 entries, and a GIF
        // colour map's size must be a power of two.
        s.palette.resize(256, GifColorType{0, 0, 0});
        return s;
    }();
    return sample;
}

size_t DirectGif()
{
    const IndexedSample& sample = Indexed();
    std::vector<uint8_t> out;
    int error;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    ColorMapObject* map = GifMakeMapObject(256, sample.palette.data());
    // giflib expects this order: screen, image, then exactly kHeight lines. The image has no
    // colour map of its own and so uses the screen's.
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    for (int y = 0; y < kHeight; y++)
        EGifPutLine(gif, const_cast<GifPixelType*>(&sample.indices[size_t(y) * kWidth]), kWidth);
    // Closing writes the end of the GIF, so the size is taken after it.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out.size();
}

// The same with the palette made the plain way, per pixel through a hash map.
size_t DirectGifWithPalette()
{
    const std::vector<uint8_t>& pixels = SamplePixels();
    std::unordered_map<uint32_t, uint8_t> index;
    std::vector<GifColorType> palette;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        uint32_t key = uint32_t(pixels[i + 2]) << 16 | uint32_t(pixels[i + 1]) << 8 | pixels[i];
        if (index.emplace(key, uint8_t(palette.size())).second)
            palette.push_back(GifColorType{pixels[i + 2], pixels[i + 1], pixels[i]});
    }
    // Indices are single bytes and would repeat beyond 256 colours, so such a picture is given up
    // with a size of 0.
    if (palette.size() > 256)
        return 0;
    palette.resize(256, GifColorType{0, 0, 0});
    std::vector<uint8_t> out;
    int error;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    // The second pass looks each pixel up again; its key is sure to be there because the first
    // pass covered the same pixels. That makes two hash operations a pixel, 300000 in each call.
    std::vector<GifPixelType> line(kWidth);
    for (int y = 0; y < kHeight; y++) {
        const uint8_t* p = &pixels[size_t(y) * kWidth * 4];
        for (int x = 0; x < kWidth; x++, p += 4)
            line[size_t(x)] = index[uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]];
        EGifPutLine(gif, line.data(), kWidth);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out.size();
}

void Direct(benchmark::State& state, size_t (*encode)())
{
    // Keeps the size from the last iteration. An encoder that gives up shows as 0 in the counter,
    // not as a benchmark error.
    size_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = encode());
    state.counters["bytes"] = double(bytes);
}

} // namespace

BENCHMARK_CAPTURE(ThroughRoster, png, uint32(B_PNG_FORMAT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, png, DirectPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughRoster, jpeg, uint32(B_JPEG_FORMAT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, jpeg, DirectJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughRoster, tiff, uint32(B_TIFF_FORMAT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, tiff, DirectTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughRoster, webp, uint32(B_WEBP_FORMAT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, webp, DirectWebp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughRoster, gif, uint32(B_GIF_FORMAT))->Unit(benchmark::kMillisecond);
// GIF has two direct rows: this one leaves out the palette work, the next one includes it, so the
// difference between them is the cost of building and mapping the palette.
BENCHMARK_CAPTURE(Direct, gif_lzw_only, DirectGif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, gif_with_palette, DirectGifWithPalette)->Unit(benchmark::kMillisecond);
// The last two formats have no direct counterpart, so these rows show only the roster's own times.
BENCHMARK_CAPTURE(ThroughRoster, bmp, uint32(B_BMP_FORMAT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughRoster, bits, uint32(B_TRANSLATOR_BITMAP))->Unit(benchmark::kMillisecond);
