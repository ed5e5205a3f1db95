// FreeType faces, HarfBuzz shaping and glyph rasterising. Start reading at Run(): it resolves
// the font to an open face, shapes under the face's lock and fetches glyph images from the
// cache, rasterising the misses.
#include "FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include <errno.h>
#include <fcntl.h>
#include <hb-ft.h>
#include <hb.h>
#include <malloc.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <type_traits>
#include <vector>

#include "FontService.h"
#include "MappedCopy.h"
#include "support/private/UTF8.h"

namespace kit::render {

namespace {

constexpr uint32 kDisableAntialiasing = 0x1;
constexpr uint8 kBitmapSpacing = 2;
constexpr uint8 kFixedSpacing = 3;
constexpr uint16 kModeAntialiased = 0;
constexpr uint16 kModeMono = 1;
constexpr float kMaxSize = 10000.0f;
// No glyph of a sound face reaches this many ems; a damaged one may claim anything.
constexpr float kMaxGlyphEms = 4.0f;
constexpr size_t kTrimAfterBytes = 1024 * 1024;   // a CJK face, or some twenty Latin ones
// A read fault in a file mapping maps the aligned 64 KiB around it where those pages are in the
// page cache already (the kernel's fault-around), so that is what one read keeps resident.
constexpr size_t kFaultWindowBytes = 64 * 1024;
constexpr unsigned kFaultWindowShift = 16;
static_assert(size_t(1) << kFaultWindowShift == kFaultWindowBytes);
// Reads at least this long (tables, a glyph's outline) go through pread: one call each, and no
// page of them stays mapped, where a glyph's outline copied from the mapping would keep the
// whole fault window around it resident. Shorter ones (directory entries, a glyph's metrics,
// numbers read one at a time, thousands in a row) copy from the mapping.
constexpr unsigned long kReadLongBytes = 128;

// What this thread made the face whose lock it holds keep: FreeType's heap, HarfBuzz's tables
// and shaping state, the font file's pages read. Calls on one face take turns under its lock,
// so what changes while a thread holds it belongs to that face (see FontEngine::Charge).
thread_local int64 tFaceBytes = 0;
thread_local int64 tFaceFileBytes = 0;   // the file pages' part of it

// HarfBuzz makes its default language on first use and publishes it with atomics of its
// own, which the thread checker cannot see; every shaping thread then reads the language's
// text. Making it once behind a static of ours orders that first write before all reads.
hb_language_t ShapingLanguage()
{
    static const hb_language_t sLanguage = hb_language_get_default();
    return sLanguage;
}

// One reusable shaping buffer per thread, freed when the thread ends.
struct ShapeBuffer {
    hb_buffer_t* buffer = hb_buffer_create();
    ~ShapeBuffer() { hb_buffer_destroy(buffer); }
};

int32 SizeTo26_6(float size)
{
    return static_cast<int32>(lroundf(std::min(size, kMaxSize) * 64.0f));
}

int16 Tenths(float degrees)
{
    double d = fmod(static_cast<double>(degrees), 360.0);
    return static_cast<int16>(lround(d * 10.0));
}

// --- the font file ---

using FileStamp = FontEngine::FileStamp;

FileStamp StampOf(const struct stat& st)
{
    const auto nanoseconds = [](const timespec& t) { return int64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FileStamp{uint64(st.st_dev), uint64(st.st_ino), int64(st.st_size),
        nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// The file as it is now; a stamp of size -1 when it is gone.
FileStamp StampOfPath(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// Reads the whole count unless the file ends (or fails) first.
unsigned long ReadAt(int fd, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

// The file behind a face, as FreeType reads it. Other programs change font files at any time,
// so FreeType never reads the file's mapping itself: a mapped file cut short faults on the next
// read, and bytes written over it would change tables after FreeType checked them (HarfBuzz
// likewise, which reads tables through FreeType when the face has a stream of its own). It
// reads copies, taken by a guarded copy that fails where the file got shorter, so FreeType
// reports an error. Copying from the mapping costs no more than reading it in place; reading
// with pread instead costs a system call per read, which only the longer reads pay (and files
// that cannot be mapped), where it saves the mapped pages.
//
// The mapping's pages count as the face's: each fault window a read touched, once, until the
// face closes (which unmaps them) or drops them. Random access, for the kernel's read-ahead
// would otherwise map megabytes around every glyph of a large collection.
struct FaceFile {
    FT_StreamRec stream{};               // first: FreeType hands its address to the callbacks
    FileStamp stamp;                     // the file as it was opened
    const unsigned char* map = nullptr;  // stream.size bytes
    std::atomic<bool> cutShort{false};   // a copy found the file shorter than it was
    std::vector<uint64> touched;         // a bit per fault window of the mapping; the face's lock
    std::atomic<size_t> resident{0};     // the touched windows' bytes

    FaceFile() = default;
    FaceFile(const FaceFile&) = delete;
    FaceFile& operator=(const FaceFile&) = delete;
    ~FaceFile() { Close(&stream); }      // when FreeType never took the stream

    // False when the path is not a regular file (a FIFO would block the open, a device or a
    // folder is no font) or cannot be read.
    bool Open(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
            close(fd);
            return false;
        }
        stamp = StampOf(st);
        stream.descriptor.value = fd;
        stream.size = static_cast<unsigned long>(st.st_size);
        stream.read = Read;
        stream.close = Close;
        void* mapped = mmap(nullptr, stream.size, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            map = static_cast<const unsigned char*>(mapped);
            madvise(mapped, stream.size, MADV_RANDOM);
            touched.assign(((stream.size >> kFaultWindowShift) + 64) / 64, 0);
        }
        return true;
    }

    // The bytes of a fault window the mapping holds: whole pages, up to the file's end.
    size_t WindowBytes(size_t window) const
    {
        static const size_t sPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t start = window << kFaultWindowShift;
        const size_t bytes = std::min(kFaultWindowBytes, stream.size - start);
        return (bytes + sPage - 1) / sPage * sPage;
    }

    // Counts the windows a read of [offset, offset + count) from the mapping touched.
    void Touched(unsigned long offset, unsigned long count)
    {
        int64 added = 0;
        for (size_t w = offset >> kFaultWindowShift; w <= (offset + count - 1) >> kFaultWindowShift; w++) {
            uint64& word = touched[w / 64];
            const uint64 bit = uint64(1) << (w % 64);
            if ((word & bit) == 0)
                added += static_cast<int64>(WindowBytes(w));
            word |= bit;
        }
        Count(added);
    }

    // Lets the mapping's pages go: the face reads them again as it needs them. The caller holds
    // the face's lock (or is its only user).
    void DropPages()
    {
        if (map == nullptr || resident.load(std::memory_order_relaxed) == 0)
            return;
        madvise(const_cast<unsigned char*>(map), stream.size, MADV_DONTNEED);
        std::fill(touched.begin(), touched.end(), 0);
        Count(-static_cast<int64>(resident.load(std::memory_order_relaxed)));
    }

    void Count(int64 change)
    {
        resident.fetch_add(static_cast<size_t>(change), std::memory_order_relaxed);
        tFaceBytes += change;
        tFaceFileBytes += change;
    }

    // Whether the file is no longer what FreeType read: written over or cut short in place.
    // (A file replaced by another under its name leaves this one whole; the font list's next
    // update brings the new one in.) Any thread: the descriptor and the stamp stay as opened.
    bool Changed() const
    {
        struct stat st;
        return cutShort.load(std::memory_order_relaxed) || fstat(stream.descriptor.value, &st) != 0
            || StampOf(st) != stamp;
    }

    static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
        unsigned long count)
    {
        if (count == 0)   // a seek: 0 is success
            return offset <= stream->size ? 0 : 1;
        FaceFile& file = *reinterpret_cast<FaceFile*>(stream);
        const unsigned long available = offset < stream->size ? std::min(count, stream->size - offset) : 0;
        if (available == 0)
            return 0;
        if (file.map == nullptr || available >= kReadLongBytes) {
            const unsigned long read = ReadAt(stream->descriptor.value, offset, buffer, available);
            if (read < available)
                file.cutShort.store(true, std::memory_order_relaxed);
            return read;
        }
        const bool copied = CopyFromMapping(buffer, file.map + offset, available);
        file.Touched(offset, available);
        if (!copied) {
            file.cutShort.store(true, std::memory_order_relaxed);
            return 0;
        }
        return available;
    }

    static void Close(FT_Stream stream)
    {
        FaceFile& file = *reinterpret_cast<FaceFile*>(stream);
        if (file.map != nullptr)
            munmap(const_cast<unsigned char*>(file.map), stream->size);
        file.map = nullptr;
        file.resident.store(0, std::memory_order_relaxed);
        if (stream->descriptor.value >= 0)
            close(stream->descriptor.value);
        stream->descriptor.value = -1;
    }
};
static_assert(std::is_standard_layout_v<FaceFile>);

} // namespace

// --- Face ---

struct FontEngine::Face {
    std::mutex lock;                     // everything below, and all use of ft and hb
    std::shared_ptr<std::mutex> libraryLock;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    FaceFile file;                       // what FreeType reads; opened before ft
    uint32 id = 0;
    size_t bytes = 0;                    // FreeType's heap for it; the engine's lock
    bool open = false;                   // in the engine's list of open faces; its lock
    int32 size = -1;                     // 26.6 size the face is set to
    float scale = 1.0f;                  // bitmap strikes: requested size / strike size
    bool scalable = true;
    bool color = false;
    // Symbol fonts find the characters U+0020..U+00FF in an encoding of their own: the
    // Microsoft symbol map (the face's only map), or a Type 1 font's built-in encoding.
    enum class OwnEncoding : uint8 { None, MicrosoftSymbol, TypeOneCustom };
    OwnEncoding encoding = OwnEncoding::None;
    std::vector<uint16> customGlyphs;    // TypeOneCustom: the codes' glyphs, read on first use
    int8 blankNotdef = -1;               // whether the missing glyph draws nothing; -1 unknown
    std::vector<uint64> plans;           // (script, direction) shaped so far

    ~Face()
    {
        {
            std::lock_guard<std::mutex> guard(*libraryLock);
            if (hb != nullptr)
                hb_font_destroy(hb);
            if (ft != nullptr)
                FT_Done_Face(ft);   // closes the file
        }
        // Closed faces leave holes among the long-lived glyph images, which the allocator
        // would keep resident; once they add up, hand the free pages back.
        static std::atomic<size_t> sClosedBytes{0};
        if (sClosedBytes.fetch_add(bytes) + bytes >= kTrimAfterBytes) {
            sClosedBytes = 0;
            malloc_trim(0);
        }
    }

    // Sets the face to a size (26.6); false when the face has no usable size.
    bool ApplySize(int32 size26_6)
    {
        if (size26_6 <= 0)
            return false;
        if (size == size26_6)
            return true;
        if (scalable) {
            if (FT_Set_Char_Size(ft, 0, size26_6, 72, 72) != 0)
                return false;
            scale = 1.0f;
        } else {
            if (ft->num_fixed_sizes <= 0)
                return false;
            // Colour bitmap fonts come in a few strikes: take the smallest one at least as
            // large as wanted (else the largest) and scale its images.
            int best = -1;
            for (int i = 0; i < ft->num_fixed_sizes; i++) {
                const FT_Pos ppem = ft->available_sizes[i].y_ppem;
                if (ppem >= size26_6 && (best < 0 || ppem < ft->available_sizes[best].y_ppem))
                    best = i;
            }
            if (best < 0) {
                best = 0;
                for (int i = 1; i < ft->num_fixed_sizes; i++) {
                    if (ft->available_sizes[i].y_ppem > ft->available_sizes[best].y_ppem)
                        best = i;
                }
            }
            if (FT_Select_Size(ft, best) != 0 || ft->available_sizes[best].y_ppem <= 0)
                return false;
            scale = static_cast<float>(size26_6) / static_cast<float>(ft->available_sizes[best].y_ppem);
        }
        hb_ft_font_changed(hb);
        size = size26_6;
        return true;
    }
};

namespace {

// Nearest-neighbour would shred thin strokes; a box filter keeps scaled emoji smooth.
void ScaleImage(GlyphImage& image, float scale)
{
    if (image.width <= 0 || image.height <= 0 || scale == 1.0f)
        return;
    const int32 bpp = image.format == GlyphImage::Format::ColorBGRA ? 4 : 1;
    const int32 w = std::max(1, static_cast<int32>(lroundf(image.width * scale)));
    const int32 h = std::max(1, static_cast<int32>(lroundf(image.height * scale)));
    std::vector<uint8> out(static_cast<size_t>(w) * h * bpp);
    const float sx = static_cast<float>(image.width) / w;
    const float sy = static_cast<float>(image.height) / h;
    for (int32 y = 0; y < h; y++) {
        const int32 y0 = static_cast<int32>(y * sy);
        const int32 y1 = std::max(y0 + 1, std::min(image.height, static_cast<int32>(ceilf((y + 1) * sy))));
        for (int32 x = 0; x < w; x++) {
            const int32 x0 = static_cast<int32>(x * sx);
            const int32 x1 = std::max(x0 + 1, std::min(image.width, static_cast<int32>(ceilf((x + 1) * sx))));
            for (int32 c = 0; c < bpp; c++) {
                uint32 sum = 0;
                for (int32 yy = y0; yy < y1; yy++) {
                    const uint8* row = image.pixels.data() + static_cast<size_t>(yy) * image.bytesPerRow;
                    for (int32 xx = x0; xx < x1; xx++)
                        sum += row[xx * bpp + c];
                }
                out[(static_cast<size_t>(y) * w + x) * bpp + c]
                    = static_cast<uint8>(sum / static_cast<uint32>((y1 - y0) * (x1 - x0)));
            }
        }
    }
    image.left = static_cast<int32>(lroundf(image.left * scale));
    image.top = static_cast<int32>(lroundf(image.top * scale));
    image.width = w;
    image.height = h;
    image.bytesPerRow = w * bpp;
    image.pixels = std::move(out);
}

// Whether a bitmap has pixels for all its rows: a damaged font can leave a strike's glyph with
// a size and no buffer, or with rows shorter than its width.
bool BitmapIsWhole(const FT_Bitmap& bm)
{
    if (bm.width == 0 || bm.rows == 0)
        return true;
    int64 bits = 0;
    switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_MONO: bits = 1; break;
        case FT_PIXEL_MODE_GRAY2: bits = 2; break;
        case FT_PIXEL_MODE_GRAY4: bits = 4; break;
        case FT_PIXEL_MODE_GRAY: bits = 8; break;
        case FT_PIXEL_MODE_BGRA: bits = 32; break;
        default: return true;   // refused by the copy anyway
    }
    int64 rowBytes = (int64(bm.width) * bits + 7) / 8;
    return bm.buffer != nullptr && std::llabs(int64(bm.pitch)) >= rowBytes;
}

// Copies FreeType's bitmap into a glyph image; one-bit rows become 0 or 255.
bool CopyBitmap(const FT_GlyphSlot slot, GlyphImage& image)
{
    const FT_Bitmap& bm = slot->bitmap;
    image.left = slot->bitmap_left;
    image.top = -slot->bitmap_top;
    image.width = static_cast<int32>(bm.width);
    image.height = static_cast<int32>(bm.rows);
    if (image.width == 0 || image.height == 0) {
        image.width = image.height = 0;
        return true;
    }
    const int32 pitch = bm.pitch;
    auto srcRow = [&](int32 y) {
        return pitch >= 0 ? bm.buffer + static_cast<size_t>(y) * pitch
                          : bm.buffer + static_cast<size_t>(image.height - 1 - y) * (-pitch);
    };
    switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_GRAY: {
            image.format = GlyphImage::Format::Coverage;
            image.bytesPerRow = image.width;
            image.pixels.resize(static_cast<size_t>(image.width) * image.height);
            const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
            for (int32 y = 0; y < image.height; y++) {
                const uint8* src = srcRow(y);
                uint8* dst = image.pixels.data() + static_cast<size_t>(y) * image.width;
                if (levels == 255)
                    memcpy(dst, src, image.width);
                else
                    for (int32 x = 0; x < image.width; x++)
                        dst[x] = static_cast<uint8>(src[x] * 255 / levels);
            }
            return true;
        }
        case FT_PIXEL_MODE_MONO: {
            image.format = GlyphImage::Format::Coverage;
            image.bytesPerRow = image.width;
            image.pixels.resize(static_cast<size_t>(image.width) * image.height);
            for (int32 y = 0; y < image.height; y++) {
                const uint8* src = srcRow(y);
                uint8* dst = image.pixels.data() + static_cast<size_t>(y) * image.width;
                for (int32 x = 0; x < image.width; x++)
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
            return true;
        }
        case FT_PIXEL_MODE_BGRA: {
            // FreeType hands out premultiplied BGRA, which is what the painter takes.
            image.format = GlyphImage::Format::ColorBGRA;
            image.bytesPerRow = image.width * 4;
            image.pixels.resize(static_cast<size_t>(image.bytesPerRow) * image.height);
            for (int32 y = 0; y < image.height; y++)
                memcpy(image.pixels.data() + static_cast<size_t>(y) * image.bytesPerRow, srcRow(y),
                    image.bytesPerRow);
            return true;
        }
        default:
            return false;
    }
}

// The largest image dimension, in pixels, a glyph of this face may have at its current size.
float GlyphLimit(const FontEngine::Face& face, bool transformed)
{
    const FT_Face ft = face.ft;
    float bboxExtent = 0, unitsPerEm = 0;
    if (face.scalable && ft->units_per_EM > 0) {
        bboxExtent = static_cast<float>(std::max<FT_Pos>(ft->bbox.xMax - ft->bbox.xMin,
            ft->bbox.yMax - ft->bbox.yMin));
        unitsPerEm = ft->units_per_EM;
    }
    return FontEngine::MaxGlyphExtent(face.size, bboxExtent, unitsPerEm, transformed);
}

// Shear slants the upright axis (45 leans right); rotation turns the baseline.
FT_Matrix GlyphTransform(float shear, float rotation)
{
    const double slant = cos(shear * M_PI / 180.0) / sin(shear * M_PI / 180.0);
    const double c = cos(rotation * M_PI / 180.0), s = sin(rotation * M_PI / 180.0);
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(c * 65536.0);
    m.xy = static_cast<FT_Fixed>((c * slant - s) * 65536.0);
    m.yx = static_cast<FT_Fixed>(s * 65536.0);
    m.yy = static_cast<FT_Fixed>((s * slant + c) * 65536.0);
    return m;
}

// Rasterises one glyph of a face already set to its size. The caller holds the face's lock.
std::shared_ptr<const GlyphImage> Rasterise(FontEngine::Face& face, uint32 glyph, bool mono,
    float shear, float rotation)
{
    auto image = std::make_shared<GlyphImage>();
    FT_Face ft = face.ft;
    const bool transform = shear != 90.0f || rotation != 0.0f;
    const float limit = GlyphLimit(face, transform);
    if (transform && face.scalable) {
        FT_Matrix m = GlyphTransform(shear, rotation);
        FT_Set_Transform(ft, &m, nullptr);
    }
    FT_Int32 flags = FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (face.color)
        flags |= FT_LOAD_COLOR;
    FT_Error error = FT_Load_Glyph(ft, glyph, flags);
    if (error == 0 && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Refuse a damaged outline before FreeType allocates its bitmap.
        FT_BBox box;
        FT_Outline_Get_CBox(&ft->glyph->outline, &box);
        if ((box.xMax - box.xMin) / 64.0f > limit || (box.yMax - box.yMin) / 64.0f > limit)
            error = FT_Err_Invalid_Outline;
    }
    if (error == 0 && ft->glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        const FT_Bitmap& bm = ft->glyph->bitmap;
        if (bm.width * face.scale > limit || bm.rows * face.scale > limit)
            error = FT_Err_Invalid_Glyph_Format;
    }
    if (error == 0 && ft->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        error = FT_Render_Glyph(ft->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
    if (error == 0
        && (ft->glyph->bitmap.width * face.scale > limit + 2 || ft->glyph->bitmap.rows * face.scale > limit + 2))
        error = FT_Err_Invalid_Glyph_Format;   // what rendering made of it, colour layers included
    if (error == 0 && !BitmapIsWhole(ft->glyph->bitmap))
        error = FT_Err_Invalid_Glyph_Format;
    if (error == 0 && !CopyBitmap(ft->glyph, *image)) {
        // Two- and four-bit greys: let FreeType widen them to bytes.
        FT_Bitmap converted;
        FT_Bitmap_Init(&converted);
        FT_Library library = ft->glyph->library;
        if (FT_Bitmap_Convert(library, &ft->glyph->bitmap, &converted, 1) == 0) {
            const FT_Bitmap saved = ft->glyph->bitmap;
            ft->glyph->bitmap = converted;
            if (!CopyBitmap(ft->glyph, *image))
                image = std::make_shared<GlyphImage>();
            ft->glyph->bitmap = saved;
        } else {
            image = std::make_shared<GlyphImage>();
        }
        FT_Bitmap_Done(library, &converted);
    }
    if (transform && face.scalable)
        FT_Set_Transform(ft, nullptr, nullptr);
    if (error != 0)
        return std::make_shared<GlyphImage>();
    if (mono && image->format == GlyphImage::Format::Coverage) {
        // Strikes and converted greys can come back with in-between values.
        for (uint8& v : image->pixels)
            v = v >= 128 ? 255 : 0;
    }
    ScaleImage(*image, face.scale);
    return image;
}

// The characters that symbol fonts hold in their own encoding; the Microsoft symbol map has
// them at U+F020..U+F0FF, a Type 1 font's built-in encoding at their codes.
constexpr uint32 kSymbolFirst = 0x20;
constexpr uint32 kSymbolLast = 0xFF;
constexpr uint32 kSymbolOffset = 0xF000;

using OwnEncoding = FontEngine::Face::OwnEncoding;

// Unicode where the face has it, else the symbol map; says whether the face has an encoding
// of its own for the characters its Unicode map lacks.
OwnEncoding SelectCharmap(FT_Face ft)
{
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0)
        return FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL) == 0 ? OwnEncoding::MicrosoftSymbol
                                                                : OwnEncoding::None;
    // A Type 1 font with a custom encoding (dingbats, Symbol) has a Unicode map that FreeType
    // made from its glyph names; the font's own codes are what its users type.
    if (FT_IS_SFNT(ft))
        return OwnEncoding::None;
    for (int i = 0; i < ft->num_charmaps; i++) {
        if (ft->charmaps[i]->encoding == FT_ENCODING_ADOBE_CUSTOM)
            return OwnEncoding::TypeOneCustom;
    }
    return OwnEncoding::None;
}

void ReadCustomEncoding(FontEngine::Face& face)
{
    FT_Face ft = face.ft;
    face.customGlyphs.assign(kSymbolLast - kSymbolFirst + 1, 0);
    const FT_CharMap unicode = ft->charmap;
    for (int i = 0; i < ft->num_charmaps; i++) {
        if (ft->charmaps[i]->encoding != FT_ENCODING_ADOBE_CUSTOM || FT_Set_Charmap(ft, ft->charmaps[i]) != 0)
            continue;
        for (uint32 c = kSymbolFirst; c <= kSymbolLast; c++)
            face.customGlyphs[c - kSymbolFirst] = static_cast<uint16>(FT_Get_Char_Index(ft, c));
        break;
    }
    if (unicode != nullptr)
        FT_Set_Charmap(ft, unicode);
}

// The glyph a symbol font has for a character in its own encoding; 0 for none. The caller
// holds the face's lock.
FT_UInt SymbolGlyph(FontEngine::Face& face, uint32 c)
{
    if (c < kSymbolFirst || c > kSymbolLast)
        return 0;
    switch (face.encoding) {
        case OwnEncoding::MicrosoftSymbol:
            return FT_Get_Char_Index(face.ft, c + kSymbolOffset);
        case OwnEncoding::TypeOneCustom:
            if (face.customGlyphs.empty())
                ReadCustomEncoding(face);
            return face.customGlyphs[c - kSymbolFirst];
        case OwnEncoding::None:
            break;
    }
    return 0;
}

// The glyph of a character, as the face's users expect it; 0 when the face lacks it. The
// caller holds the face's lock.
FT_UInt CharIndex(FontEngine::Face& face, uint32 c)
{
    const FT_UInt glyph = FT_Get_Char_Index(face.ft, c);
    return glyph != 0 || face.encoding == OwnEncoding::None ? glyph : SymbolGlyph(face, c);
}

// What HarfBuzz found missing in a symbol font, from the font's own encoding: these fonts have
// no layout of their own to lose. The buffer holds the shaped text, its clusters byte offsets.
void MapSymbolGlyphs(FontEngine::Face& face, hb_buffer_t* buffer, const char* utf8, int32 length)
{
    unsigned int count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    for (unsigned int i = 0; i < count; i++) {
        if (infos[i].codepoint != 0 || infos[i].cluster >= static_cast<uint32>(length))
            continue;
        uint32 c;
        kit::utf8::Decode(utf8 + infos[i].cluster, static_cast<size_t>(length) - infos[i].cluster, &c);
        const FT_UInt glyph = SymbolGlyph(face, c);
        if (glyph == 0)
            continue;
        infos[i].codepoint = glyph;
        positions[i].x_advance = hb_font_get_glyph_h_advance(face.hb, glyph);
        positions[i].x_offset = positions[i].y_offset = 0;
    }
}

// A face that lacks the character shows this glyph (its missing glyph) where the face's own
// missing glyph has no outline or picture: glyph ids are 16 bits, so it collides with none.
constexpr uint32 kBlankNotdefBox = 0xFFFFFFFFu;

// Whether the face's missing glyph draws nothing. The caller holds the face's lock, the face
// set to its size.
bool NotdefIsBlank(FontEngine::Face& face)
{
    if (face.blankNotdef < 0) {
        FT_Face ft = face.ft;
        bool blank = true;
        const FT_Int32 flags = face.scalable ? FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING
                                             : FT_LOAD_DEFAULT | (face.color ? FT_LOAD_COLOR : 0);
        if (FT_Load_Glyph(ft, 0, flags) == 0) {
            const FT_GlyphSlot slot = ft->glyph;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
                blank = slot->outline.n_points == 0;
            else if (slot->format == FT_GLYPH_FORMAT_BITMAP)
                blank = slot->bitmap.width == 0 || slot->bitmap.rows == 0;
            else
                blank = false;   // drawn some other way (SVG, layered): trust it
        }
        face.blankNotdef = blank ? 1 : 0;
    }
    return face.blankNotdef != 0;
}

// Pixels above the baseline at a size, of a face set to that size. The caller holds its lock.
float FaceAscent(const FontEngine::Face& face, float size)
{
    const FT_Face ft = face.ft;
    float ascent = 0;
    if (face.scalable && ft->units_per_EM > 0)
        ascent = ft->ascender * size / ft->units_per_EM;
    else if (ft->size != nullptr)
        ascent = ft->size->metrics.ascender * face.scale / 64.0f;
    return ascent > 0 ? ascent : 0.8f * size;   // a face that claims none still shows the box
}

// The box that stands in for a blank missing glyph: the em wide, from the baseline up to the
// ascent, drawn as an outline so that shear and rotation turn it like any glyph.
std::shared_ptr<const GlyphImage> RasteriseBox(FT_Library library, float em, float ascent, bool mono,
    float shear, float rotation)
{
    auto image = std::make_shared<GlyphImage>();
    const FT_Pos w = std::max<FT_Pos>(64, lroundf(em) * 64);
    const FT_Pos h = std::max<FT_Pos>(64, lroundf(ascent) * 64);
    const FT_Pos t = std::max<FT_Pos>(64, lroundf(em / 16.0f) * 64);   // the stroke
    if (2 * t >= w || 2 * t >= h)
        return image;
    // The outer edge clockwise, the inner one counter-clockwise: a frame, hollow inside.
    FT_Vector points[8] = {{0, 0}, {0, h}, {w, h}, {w, 0},
        {t, t}, {w - t, t}, {w - t, h - t}, {t, h - t}};
    char tags[8];
    memset(tags, FT_CURVE_TAG_ON, sizeof(tags));
    short contours[2] = {3, 7};
    FT_Outline outline{};
    outline.n_contours = 2;
    outline.n_points = 8;
    outline.points = points;
    outline.tags = tags;
    outline.contours = contours;
    outline.flags = FT_OUTLINE_NONE;
    if (shear != 90.0f || rotation != 0.0f) {
        const FT_Matrix m = GlyphTransform(shear, rotation);
        FT_Outline_Transform(&outline, &m);
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    box.xMin = box.xMin & ~63;
    box.yMin = box.yMin & ~63;
    box.xMax = (box.xMax + 63) & ~63;
    box.yMax = (box.yMax + 63) & ~63;
    FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
    image->left = static_cast<int32>(box.xMin / 64);
    image->top = -static_cast<int32>(box.yMax / 64);
    image->width = static_cast<int32>((box.xMax - box.xMin) / 64);
    image->height = static_cast<int32>((box.yMax - box.yMin) / 64);
    image->bytesPerRow = image->width;
    image->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.width = static_cast<unsigned>(image->width);
    target.rows = static_cast<unsigned>(image->height);
    target.pitch = image->bytesPerRow;   // a downward flow: the top row first, as images are
    target.buffer = image->pixels.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(library, &outline, &target) != 0)
        return std::make_shared<GlyphImage>();
    if (mono) {
        for (uint8& v : image->pixels)
            v = v >= 128 ? 255 : 0;
    }
    return image;
}

// The process's heap in use, all threads.
int64 HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64>(info.uordblks + info.hblkhd);
}

// Charges the face whose lock the thread holds with what HarfBuzz allocates meanwhile, beyond
// what is counted already: what it builds for a face it keeps as long as the face (shape plans,
// the lookups' accelerators: several times the layout tables), from a heap of its own that only
// shows as the process's heap growing. Another thread's allocations at that moment count too,
// which closes the face early rather than late. Used only where HarfBuzz builds: a script's
// first shaping in a direction, and the file details' reading.
class HeapGrowth {
public:
    HeapGrowth() : fCounted(tFaceBytes - tFaceFileBytes), fHeap(HeapInUse()) {}
    ~HeapGrowth()
    {
        const int64 uncounted = HeapInUse() - fHeap - (tFaceBytes - tFaceFileBytes - fCounted);
        if (uncounted > 0)
            tFaceBytes += uncounted;
    }
    HeapGrowth(const HeapGrowth&) = delete;
    HeapGrowth& operator=(const HeapGrowth&) = delete;

private:
    int64 fCounted;
    int64 fHeap;
};

// Shapes the buffer with the face, which the caller holds the lock of.
void ShapeWith(FontEngine::Face& face, hb_buffer_t* buffer)
{
    hb_segment_properties_t properties;
    hb_buffer_get_segment_properties(buffer, &properties);
    const uint64 plan = uint64(properties.script) << 8 | uint64(properties.direction);
    if (std::find(face.plans.begin(), face.plans.end(), plan) != face.plans.end()) {
        hb_shape(face.hb, buffer, nullptr, 0);
        return;
    }
    face.plans.push_back(plan);
    HeapGrowth growth;
    hb_shape(face.hb, buffer, nullptr, 0);
}

// A table for HarfBuzz, copied out through FreeType (so through the guarded copy) and counted as
// the face's until HarfBuzz lets it go. Never the whole file (tag 0): a copy of all of it.
hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t tag, void* user)
{
    const FT_Face ft = static_cast<FT_Face>(user);
    FT_ULong length = 0;
    if (tag == 0 || FT_Load_Sfnt_Table(ft, tag, 0, nullptr, &length) != 0 || length == 0)
        return nullptr;
    auto* buffer = static_cast<FT_Byte*>(malloc(length));
    if (buffer == nullptr)
        return nullptr;
    if (FT_Load_Sfnt_Table(ft, tag, 0, buffer, &length) != 0) {
        free(buffer);
        return nullptr;
    }
    tFaceBytes += static_cast<int64>(malloc_usable_size(buffer));
    return hb_blob_create(reinterpret_cast<const char*>(buffer), static_cast<unsigned>(length),
        HB_MEMORY_MODE_WRITABLE, buffer, [](void* table) {
            tFaceBytes -= static_cast<int64>(malloc_usable_size(table));
            free(table);
        });
}

} // namespace

// --- FontEngine ---

float FontEngine::MaxGlyphExtent(int32 size26_6, float bboxExtent, float unitsPerEm, bool transformed)
{
    const float em = size26_6 / 64.0f;
    // As far as the bounding box reaches, with room for hinting and rounding; a box that
    // is missing or claims more than a few ems counts as those few ems.
    float extent = kMaxGlyphEms * em;
    if (bboxExtent > 0 && unitsPerEm > 0)
        extent = std::min(extent, bboxExtent / unitsPerEm * em);
    if (transformed)
        extent *= 2;   // shear adds the height to the width; a turn at most the diagonal
    return extent * 1.1f + 2.0f;
}

FontEngine& FontEngine::Default()
{
    // Never destroyed: window threads may still draw while the process exits.
    static FontEngine* sEngine = new FontEngine;
    return *sEngine;
}

// FreeType's allocator: malloc, counting the bytes each thread has FreeType hold.
struct FontEngine::Memory {
    FT_MemoryRec_ record{};

    Memory()
    {
        record.user = this;
        record.alloc = [](FT_Memory memory, long size) -> void* {
            void* block = malloc(static_cast<size_t>(size));
            if (block != nullptr)
                Count(memory, static_cast<int64>(malloc_usable_size(block)));
            return block;
        };
        record.free = [](FT_Memory memory, void* block) {
            if (block == nullptr)
                return;
            Count(memory, -static_cast<int64>(malloc_usable_size(block)));
            free(block);
        };
        record.realloc = [](FT_Memory memory, long, long size, void* block) -> void* {
            const size_t old = block != nullptr ? malloc_usable_size(block) : 0;
            void* grown = realloc(block, static_cast<size_t>(size));
            if (grown != nullptr)
                Count(memory, static_cast<int64>(malloc_usable_size(grown)) - static_cast<int64>(old));
            return grown;
        };
    }
    static void Count(FT_Memory, int64 delta) { tFaceBytes += delta; }
};

// Charges a face with what FreeType allocated for it while this thread used it: opening is
// the smaller part of what a face holds once sized and drawn. Declared before the face's
// lock is taken, so that it charges after that lock is released.
class FontEngine::Charge {
public:
    Charge(FontEngine& engine, Face& face) : fEngine(engine), fFace(face), fStart(tFaceBytes) {}
    ~Charge() { fEngine.ChargeFace(fFace, tFaceBytes - fStart); }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

private:
    FontEngine& fEngine;
    Face& fFace;
    int64 fStart;
};

FontEngine::FontEngine()
    : fMemory(std::make_unique<Memory>()),
      fLibraryLock(std::make_shared<std::mutex>()),
      fGlyphs(kDefaultGlyphCacheBytes)
{
    FT_Library library = nullptr;
    if (FT_New_Library(&fMemory->record, &library) == 0) {
        FT_Add_Default_Modules(library);
        FT_Set_Default_Properties(library);
        fLibrary = library;
    }
}

FontEngine::~FontEngine()
{
    fOpen.clear();
    fGlyphs.Clear();
    fRuns.Clear();
    if (fLibrary != nullptr)
        FT_Done_Library(static_cast<FT_Library>(fLibrary));
}

void FontEngine::CheckGenerationLocked(uint32 generation)
{
    if (generation == fGeneration)
        return;
    // The font list was read again: ids now stand for other faces.
    fGeneration = generation;
    fFailed.clear();
    fMetrics.clear();
    for (const FaceRef& face : fOpen)
        face->open = false;
    fOpen.clear();
    fOpenBytes = 0;
    fGlyphs.Clear();
    fRuns.Clear();
}

bool FontEngine::Locate(const FontSpec& fontSpec, uint32* id)
{
    uint32 generation;
    if (!FontService::Default().Locate(fontSpec.family, fontSpec.style, id, &generation))
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    if (generation < fGeneration)
        return false;   // the list changed while we asked
    CheckGenerationLocked(generation);
    return true;
}

FontEngine::FaceRef FontEngine::Acquire(const FontSpec& fontSpec)
{
    uint32 id;
    if (!Locate(fontSpec, &id))
        return nullptr;
    std::lock_guard<std::mutex> lock(fLock);
    return AcquireLocked(id);
}

FontEngine::FaceRef FontEngine::FindOpenLocked(uint32 id)
{
    for (auto it = fOpen.begin(); it != fOpen.end(); ++it) {
        if ((*it)->id != id)
            continue;
        // Checked whenever a face is used past the caches (a few hundred nanoseconds): what
        // FreeType read of a file changed in place no longer holds.
        if ((*it)->file.Changed()) {
            DropChangedLocked();
            return nullptr;
        }
        if (it != fOpen.begin())
            fOpen.splice(fOpen.begin(), fOpen, it);
        return fOpen.front();
    }
    return nullptr;
}

FontEngine::FaceRef FontEngine::AcquireLocked(uint32 id)
{
    if (fLibrary == nullptr)
        return nullptr;
    // A face another thread is opening ahead is taken from it rather than opened twice.
    while (std::find(fOpeningAhead.begin(), fOpeningAhead.end(), id) != fOpeningAhead.end())
        fOpenedAhead.wait(fLock);
    if (FaceRef open = FindOpenLocked(id))
        return open;
    std::string file;
    int32 index = 0;
    if (!FontService::Default().FaceFile(id, fGeneration, &file, &index))
        return nullptr;
    // A face that could not be opened is tried again once its file changed, or the list did.
    const FileStamp stamp = StampOfPath(file);
    if (auto failed = fFailed.find(id); failed != fFailed.end()) {
        if (failed->second == stamp)
            return nullptr;
        fFailed.erase(failed);
    }
    FaceRef face = OpenLocked(id, file, index);
    if (!face) {
        fFailed[id] = stamp;
        sFacesLost.fetch_add(1, std::memory_order_release);
        return nullptr;
    }
    face->open = true;
    fOpen.push_front(face);
    fOpenBytes += face->bytes;
    TrimOpenLocked();
    return face;
}

void FontEngine::OpenAhead(const FontSpec& fontSpec)
{
    uint32 id;
    if (!Locate(fontSpec, &id))
        return;
    std::string file;
    int32 index = 0;
    uint32 generation;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fLibrary == nullptr || fFailed.count(id) != 0 || FindOpenLocked(id) != nullptr
            || std::find(fOpeningAhead.begin(), fOpeningAhead.end(), id) != fOpeningAhead.end())
            return;
        generation = fGeneration;
        if (!FontService::Default().FaceFile(id, generation, &file, &index))
            return;
        fOpeningAhead.push_back(id);
    }
    // Only the library's lock while FreeType reads the file: the engine goes on serving.
    FaceRef face = OpenLocked(id, file, index);
    {
        std::lock_guard<std::mutex> lock(fLock);
        fOpeningAhead.erase(std::find(fOpeningAhead.begin(), fOpeningAhead.end(), id));
        if (face && generation == fGeneration) {
            face->open = true;
            fOpen.push_front(face);
            fOpenBytes += face->bytes;
            TrimOpenLocked();
        }
    }
    fOpenedAhead.notify_all();
}

FontEngine::FaceRef FontEngine::OpenLocked(uint32 id, const std::string& file, int32 index)
{
    auto face = std::make_shared<Face>();
    face->libraryLock = fLibraryLock;
    face->id = id;
    if (!face->file.Open(file))
        return nullptr;
    std::lock_guard<std::mutex> guard(*fLibraryLock);
    const int64 before = tFaceBytes;   // other threads may be drawing meanwhile
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &face->file.stream;
    FT_Face ft = nullptr;
    if (FT_Open_Face(static_cast<FT_Library>(fLibrary), &args, index, &ft) != 0 || ft == nullptr)
        return nullptr;
    face->ft = ft;
    face->scalable = FT_IS_SCALABLE(ft);
    face->color = FT_HAS_COLOR(ft);
    if (!face->scalable && ft->num_fixed_sizes <= 0)
        return nullptr;   // the destructor closes it
    face->encoding = SelectCharmap(ft);
    face->hb = hb_ft_font_create(ft, nullptr);
    // FreeType's functions for glyphs and advances, with tables read into copies the face is
    // charged for: HarfBuzz's own copies would escape the budget.
    hb_face_t* tables = hb_face_create_for_tables(ReferenceTable, ft, nullptr);
    hb_face_set_index(tables, static_cast<unsigned>(ft->face_index));
    hb_face_set_upem(tables, ft->units_per_EM);
    hb_face_set_glyph_count(tables, static_cast<unsigned>(ft->num_glyphs));
    hb_font_set_face(face->hb, tables);
    hb_face_destroy(tables);
    // What opening read is in FreeType's copies now; the glyphs' pages come as they are drawn.
    face->file.DropPages();
    // Unhinted advances: fractional and exact; bitmap spacing rounds them afterwards.
    hb_ft_font_set_load_flags(face->hb, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING
            | (face->color ? FT_LOAD_COLOR : 0));
    face->bytes = static_cast<size_t>(std::max<int64>(0, tFaceBytes - before));
    return face;
}

void FontEngine::DropChangedLocked()
{
    // Every open face is checked, not only the one in hand: an upgrade changes many files at
    // once. The caches go whole: this is rare, and they fill again as rows are drawn.
    for (auto it = fOpen.begin(); it != fOpen.end();) {
        if (!(*it)->file.Changed()) {
            ++it;
            continue;
        }
        fOpenBytes -= (*it)->bytes;
        (*it)->open = false;
        it = fOpen.erase(it);
    }
    fMetrics.clear();
    fGlyphs.Clear();
    fRuns.Clear();
    sFacesLost.fetch_add(1, std::memory_order_release);
}

void FontEngine::ChargeFace(Face& face, int64 grown)
{
    if (grown == 0)
        return;
    std::lock_guard<std::mutex> lock(fLock);
    const size_t before = face.bytes;
    face.bytes = static_cast<size_t>(std::max<int64>(0, static_cast<int64>(before) + grown));
    if (!face.open)
        return;
    fOpenBytes = fOpenBytes - before + face.bytes;
    TrimOpenLocked();
}

void FontEngine::TrimOpenLocked()
{
    // Users still holding a face keep it alive until they are done.
    while (fOpen.size() > 1
        && (static_cast<int32>(fOpen.size()) > fMaxOpen || fOpenBytes > fMaxOpenBytes)) {
        fOpenBytes -= fOpen.back()->bytes;
        fOpen.back()->open = false;
        fOpen.pop_back();
    }
}

TextRun FontEngine::Run(const FontSpec& fontSpec, const char* utf8, int32 length, bool rasterise)
{
    TextRun run;
    if (utf8 == nullptr || !(fontSpec.size > 0.0f))
        return run;
    // A length past the NUL shapes the string, never what lies behind it.
    length = static_cast<int32>(length < 0 ? strlen(utf8) : strnlen(utf8, static_cast<size_t>(length)));
    if (length == 0)
        return run;
    uint32 id;
    if (!Locate(fontSpec, &id))
        return run;

    const int32 size = SizeTo26_6(fontSpec.size);
    const bool mono = (fontSpec.flags & kDisableAntialiasing) != 0;
    const bool whole = fontSpec.spacing == kBitmapSpacing || fontSpec.spacing == kFixedSpacing;
    const bool rotated = fontSpec.rotation != 0.0f;
    const double angle = fontSpec.rotation * M_PI / 180.0;
    const float cosA = static_cast<float>(cos(angle)), sinA = static_cast<float>(sin(angle));
    GlyphKey key;
    key.face = id;
    key.size = size;
    key.mode = mono ? kModeMono : kModeAntialiased;
    key.shear = Tenths(fontSpec.shear);
    key.rotation = Tenths(fontSpec.rotation);

    // Everything above decides the run; the text follows the fixed-size part of the key.
    std::string runKey;
    runKey.reserve(16 + static_cast<size_t>(length));
    const auto appendField = [&runKey](auto value) {
        runKey.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    appendField(key.face);
    appendField(key.size);
    appendField(key.mode);
    appendField(key.shear);
    appendField(key.rotation);
    runKey.push_back(whole ? 'w' : 'f');
    runKey.push_back(rasterise ? 'r' : 'm');
    runKey.push_back(fontSpec.fallback ? 'u' : 'p');
    runKey.push_back(static_cast<char>('0' + static_cast<int>(fontSpec.direction)));
    runKey.append(utf8, static_cast<size_t>(length));
    // A run drawn before needs no open face: redrawing rows does not reopen their faces.
    if (fRuns.Find(runKey, &run))
        return run;
    FaceRef face;
    {
        std::lock_guard<std::mutex> lock(fLock);
        face = AcquireLocked(id);
    }
    if (!face)
        return run;
    if (fontSpec.fallback) {
        run = RunWithFallback(face, fontSpec, utf8, length, rasterise);
        fRuns.Insert(runKey, run);
        return run;
    }

    static thread_local ShapeBuffer tBuffer;
    hb_buffer_t* buffer = tBuffer.buffer;

    Charge charge(*this, *face);
    std::lock_guard<std::mutex> lock(face->lock);
    if (!face->ApplySize(size))
        return run;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, utf8, length, 0, length);
    hb_buffer_set_language(buffer, ShapingLanguage());
    if (fontSpec.direction != TextDirection::FromScript)
        hb_buffer_set_direction(buffer, fontSpec.direction == TextDirection::RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    ShapeWith(*face, buffer);
    if (face->encoding != Face::OwnEncoding::None)
        MapSymbolGlyphs(*face, buffer, utf8, length);

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const float unit = face->scale / 64.0f;
    const float em = std::min(fontSpec.size, kMaxSize);
    if (rasterise)
        run.glyphs.reserve(count);
    float pen = 0;
    for (unsigned int i = 0; i < count; i++) {
        // A missing character shows the face's missing glyph; where that draws nothing, a box.
        const bool box = infos[i].codepoint == 0 && NotdefIsBlank(*face);
        float advance = box ? em : positions[i].x_advance * unit;
        float dx = positions[i].x_offset * unit;
        float dy = -positions[i].y_offset * unit;
        if (whole) {
            advance = roundf(advance);
            dx = roundf(dx);
            dy = roundf(dy);
        }
        if (rasterise) {
            key.glyph = box ? kBlankNotdefBox : infos[i].codepoint;
            std::shared_ptr<const GlyphImage> image = fGlyphs.Find(key);
            if (!image) {
                image = box ? RasteriseBox(static_cast<FT_Library>(fLibrary), em, FaceAscent(*face, em), mono,
                                  fontSpec.shear, fontSpec.rotation)
                            : Rasterise(*face, key.glyph, mono, fontSpec.shear, fontSpec.rotation);
                fGlyphs.Insert(key, image);
            }
            PositionedGlyph glyph;
            const float x = pen + dx;
            if (rotated) {
                glyph.x = x * cosA + dy * sinA;
                glyph.y = -x * sinA + dy * cosA;
            } else {
                glyph.x = x;
                glyph.y = dy;
            }
            if (image->width > 0 && image->height > 0)
                glyph.image = std::move(image);
            run.glyphs.push_back(std::move(glyph));
        }
        pen += advance;
    }
    run.advance = pen;
    fRuns.Insert(runKey, run);
    return run;
}

namespace {

// Marks and joiners belong to the character before them: they stay in its font.
bool ExtendsPrevious(uint32 c)
{
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF))
        return true;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

bool FaceHasChar(FontEngine::Face& face, uint32 c)
{
    std::lock_guard<std::mutex> lock(face.lock);
    return CharIndex(face, c) != 0;
}

} // namespace

// Splits the text where the face's coverage ends, finds a face for each missing character
// (the one already in use when it has the character, else the font list's best match), and
// strings the pieces' shaped runs together along the baseline.
TextRun FontEngine::RunWithFallback(const FaceRef& primary, const FontSpec& fontSpec,
    const char* utf8, int32 length, bool rasterise)
{
    struct Choice {
        FontSpec spec;
        FaceRef face;
    };
    std::vector<Choice> choices{{fontSpec, primary}};
    choices[0].spec.fallback = false;
    std::vector<std::pair<int32, size_t>> pieces;   // (start byte, choice), in text order
    size_t current = 0;
    for (int32 i = 0; i < length;) {
        uint32 c;
        const int32 start = i;
        i += static_cast<int32>(kit::utf8::Decode(utf8 + i, static_cast<size_t>(length - i), &c));
        size_t choice = current;
        if (start == 0 || !ExtendsPrevious(c)) {
            choice = 0;
            if (c >= 0x20 && !FaceHasChar(*primary, c)) {
                FaceInfo info;
                if (current != 0 && FaceHasChar(*choices[current].face, c)) {
                    choice = current;
                } else if (FontService::Default().FallbackFor(fontSpec.family, fontSpec.style, c, &info)) {
                    choice = choices.size();
                    for (size_t k = 1; k < choices.size(); k++) {
                        if (choices[k].spec.family == info.family && choices[k].spec.style == info.style)
                            choice = k;
                    }
                    if (choice == choices.size()) {
                        Choice added{choices[0].spec, nullptr};
                        added.spec.family = info.family;
                        added.spec.style = info.style;
                        added.face = Acquire(added.spec);
                        if (added.face)
                            choices.push_back(std::move(added));
                        else
                            choice = 0;
                    }
                }
            }
        }
        if (pieces.empty() || choice != current)
            pieces.emplace_back(start, choice);
        current = choice;
    }
    if (pieces.size() == 1 && pieces[0].second == 0)
        return Run(choices[0].spec, utf8, length, rasterise);

    TextRun run;
    const double angle = fontSpec.rotation * M_PI / 180.0;
    const float cosA = static_cast<float>(cos(angle)), sinA = static_cast<float>(sin(angle));
    for (size_t k = 0; k < pieces.size(); k++) {
        // A right-to-left run's pieces line up from its logical end.
        const size_t p = fontSpec.direction == TextDirection::RightToLeft ? pieces.size() - 1 - k : k;
        const int32 start = pieces[p].first;
        const int32 end = p + 1 < pieces.size() ? pieces[p + 1].first : length;
        TextRun piece = Run(choices[pieces[p].second].spec, utf8 + start, end - start, rasterise);
        for (PositionedGlyph& glyph : piece.glyphs) {
            glyph.x += run.advance * cosA;
            glyph.y -= run.advance * sinA;
            run.glyphs.push_back(std::move(glyph));
        }
        run.advance += piece.advance;
    }
    return run;
}

TextRun FontEngine::Shape(const FontSpec& fontSpec, const char* utf8, int32 length)
{
    return Run(fontSpec, utf8, length, true);
}

float FontEngine::StringWidth(const FontSpec& fontSpec, const char* utf8, int32 length)
{
    return Run(fontSpec, utf8, length, false).advance;
}

FontMetrics FontEngine::Metrics(const FontSpec& fontSpec)
{
    FontMetrics metrics;
    if (!(fontSpec.size > 0.0f))
        return metrics;
    uint32 id;
    if (!Locate(fontSpec, &id))
        return metrics;
    // Rows ask for their font's height on every redraw; answer from memory rather than keep
    // (or reopen) the face for it.
    const uint64 key = uint64(id) << 32 | std::bit_cast<uint32>(fontSpec.size);
    FaceRef face;
    uint32 generation;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (auto it = fMetrics.find(key); it != fMetrics.end())
            return it->second;
        face = AcquireLocked(id);
        generation = fGeneration;
    }
    if (!face)
        return metrics;
    {
        Charge charge(*this, *face);
        metrics = MeasureFace(*face, fontSpec.size);
    }
    std::lock_guard<std::mutex> lock(fLock);
    if (generation == fGeneration) {
        if (fMetrics.size() >= kMaxRememberedMetrics)
            fMetrics.clear();
        fMetrics.emplace(key, metrics);
    }
    return metrics;
}

FontMetrics FontEngine::MeasureFace(Face& face, float requestedSize)
{
    FontMetrics metrics;
    std::lock_guard<std::mutex> lock(face.lock);
    FT_Face ft = face.ft;
    const float size = std::min(requestedSize, kMaxSize);
    if (face.scalable && ft->units_per_EM > 0) {
        const float perUnit = size / ft->units_per_EM;
        metrics.ascent = ft->ascender * perUnit;
        metrics.descent = -ft->descender * perUnit;
        metrics.leading = std::max(0.0f, (ft->height - (ft->ascender - ft->descender)) * perUnit);
    } else if (face.ApplySize(SizeTo26_6(size))) {
        const FT_Size_Metrics& m = ft->size->metrics;
        const float unit = face.scale / 64.0f;
        metrics.ascent = m.ascender * unit;
        metrics.descent = -m.descender * unit;
        metrics.leading = std::max(0.0f, (m.height - (m.ascender - m.descender)) * unit);
    }
    return metrics;
}

void FontEngine::GetEdges(const FontSpec& fontSpec, const char* utf8, int32 count, GlyphEdges* edges)
{
    if (edges == nullptr || count <= 0)
        return;
    std::fill(edges, edges + count, GlyphEdges{});
    if (utf8 == nullptr)
        return;
    FaceRef face = Acquire(fontSpec);
    if (!face)
        return;
    Charge charge(*this, *face);
    std::lock_guard<std::mutex> lock(face->lock);
    FT_Face ft = face->ft;
    float units = 0;
    FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
    if (face->scalable && ft->units_per_EM > 0) {
        units = ft->units_per_EM;
    } else {
        // Bitmap strikes: measure at the strike, in 26.6 pixels of its size.
        if (!face->ApplySize(SizeTo26_6(fontSpec.size > 0 ? fontSpec.size : 12.0f)))
            return;
        units = static_cast<float>(face->size) / face->scale;
        flags = FT_LOAD_DEFAULT | FT_LOAD_COLOR;
    }
    const size_t length = strnlen(utf8, static_cast<size_t>(count) * kit::utf8::kMaxBytes);
    size_t offset = 0;
    for (int32 i = 0; i < count && offset < length; i++) {
        uint32 c;
        offset += kit::utf8::Decode(utf8 + offset, length - offset, &c);
        const FT_UInt glyph = CharIndex(*face, c);
        if (glyph == 0 || FT_Load_Glyph(ft, glyph, flags) != 0)
            continue;
        const FT_Glyph_Metrics& m = ft->glyph->metrics;
        if (m.width == 0)
            continue;   // nothing drawn, nothing to overhang
        edges[i].left = m.horiBearingX / units;
        edges[i].right = (m.horiAdvance - (m.horiBearingX + m.width)) / units;
    }
}

bool FontEngine::CanOpen(const FontSpec& fontSpec)
{
    return Acquire(fontSpec) != nullptr;
}

bool FontEngine::ReadFace(const FontSpec& fontSpec, const std::function<void(FT_FaceRec_*, hb_font_t*)>& read)
{
    FaceRef face = Acquire(fontSpec);
    if (!face)
        return false;
    Charge charge(*this, *face);
    std::lock_guard<std::mutex> lock(face->lock);
    HeapGrowth growth;
    read(face->ft, face->hb);
    return true;
}

void FontEngine::SetMaxOpenFaces(int32 count)
{
    std::lock_guard<std::mutex> lock(fLock);
    fMaxOpen = std::max<int32>(1, count);
    TrimOpenLocked();
}

void FontEngine::SetMaxOpenFaceBytes(size_t bytes)
{
    std::lock_guard<std::mutex> lock(fLock);
    fMaxOpenBytes = bytes;
    TrimOpenLocked();
}

size_t FontEngine::OpenFaceBytes()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fOpenBytes;
}

size_t FontEngine::OpenFaceFileBytes()
{
    std::lock_guard<std::mutex> lock(fLock);
    size_t bytes = 0;
    for (const FaceRef& face : fOpen)
        bytes += face->file.resident.load(std::memory_order_relaxed);
    return bytes;
}

int32 FontEngine::MaxOpenFaces()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fMaxOpen;
}

int32 FontEngine::OpenFaceCount()
{
    std::lock_guard<std::mutex> lock(fLock);
    return static_cast<int32>(fOpen.size());
}

} // namespace kit::render
