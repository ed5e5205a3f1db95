// FreeType faces, HarfBuzz shaping and glyph rasterising. Start reading at Run(): it resolves
// the font to an open face, shapes under the face's lock and fetches glyph images from the
// cache, rasterising the misses.
#include "FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_MODULE_H
#include <hb-ft.h>
#include <hb.h>
#include <malloc.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <atomic>

#include "FontService.h"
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

} // namespace

// --- Face ---

struct FontEngine::Face {
    std::mutex lock;                     // everything below, and all use of ft and hb
    std::shared_ptr<std::mutex> libraryLock;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    uint32 id = 0;
    size_t bytes = 0;                    // FreeType's heap for it; the engine's lock
    bool open = false;                   // in the engine's list of open faces; its lock
    int32 size = -1;                     // 26.6 size the face is set to
    float scale = 1.0f;                  // bitmap strikes: requested size / strike size
    bool scalable = true;
    bool color = false;

    ~Face()
    {
        {
            std::lock_guard<std::mutex> guard(*libraryLock);
            if (hb != nullptr)
                hb_font_destroy(hb);
            if (ft != nullptr)
                FT_Done_Face(ft);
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

// Rasterises one glyph of a face already set to its size. The caller holds the face's lock.
std::shared_ptr<const GlyphImage> Rasterise(FontEngine::Face& face, uint32 glyph, bool mono,
    float shear, float rotation)
{
    auto image = std::make_shared<GlyphImage>();
    FT_Face ft = face.ft;
    const bool transform = shear != 90.0f || rotation != 0.0f;
    const float limit = GlyphLimit(face, transform);
    if (transform && face.scalable) {
        // Shear slants the upright axis (45 leans right); rotation turns the baseline.
        const double slant = cos(shear * M_PI / 180.0) / sin(shear * M_PI / 180.0);
        const double c = cos(rotation * M_PI / 180.0), s = sin(rotation * M_PI / 180.0);
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(c * 65536.0);
        m.xy = static_cast<FT_Fixed>((c * slant - s) * 65536.0);
        m.yx = static_cast<FT_Fixed>(s * 65536.0);
        m.yy = static_cast<FT_Fixed>((s * slant + c) * 65536.0);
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
    // What this thread allocated minus what it freed. FreeType touches a face only under the
    // face's lock, so what changes while one thread holds it belongs to that face.
    static inline thread_local int64 tThreadBytes = 0;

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
    static void Count(FT_Memory, int64 delta) { tThreadBytes += delta; }
};

// Charges a face with what FreeType allocated for it while this thread used it: opening is
// the smaller part of what a face holds once sized and drawn. Declared before the face's
// lock is taken, so that it charges after that lock is released.
class FontEngine::Charge {
public:
    Charge(FontEngine& engine, Face& face) : fEngine(engine), fFace(face), fStart(Memory::tThreadBytes) {}
    ~Charge() { fEngine.ChargeFace(fFace, Memory::tThreadBytes - fStart); }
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

FontEngine::FaceRef FontEngine::AcquireLocked(uint32 id)
{
    if (fLibrary == nullptr || fFailed.count(id) != 0)
        return nullptr;
    for (auto it = fOpen.begin(); it != fOpen.end(); ++it) {
        if ((*it)->id == id) {
            if (it != fOpen.begin())
                fOpen.splice(fOpen.begin(), fOpen, it);
            return fOpen.front();
        }
    }
    std::string file;
    int32 index = 0;
    if (!FontService::Default().FaceFile(id, fGeneration, &file, &index))
        return nullptr;

    auto face = std::make_shared<Face>();
    face->libraryLock = fLibraryLock;
    face->id = id;
    {
        std::lock_guard<std::mutex> guard(*fLibraryLock);
        const int64 before = Memory::tThreadBytes;   // other threads may be drawing meanwhile
        FT_Face ft = nullptr;
        if (FT_New_Face(static_cast<FT_Library>(fLibrary), file.c_str(), index, &ft) != 0 || ft == nullptr) {
            fFailed.insert(id);
            return nullptr;
        }
        face->ft = ft;
        face->scalable = FT_IS_SCALABLE(ft);
        face->color = FT_HAS_COLOR(ft);
        if (!face->scalable && ft->num_fixed_sizes <= 0) {
            fFailed.insert(id);
            return nullptr;   // the destructor closes it
        }
        FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
        face->hb = hb_ft_font_create(ft, nullptr);
        // Unhinted advances: fractional and exact; bitmap spacing rounds them afterwards.
        hb_ft_font_set_load_flags(face->hb, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING
                | (face->color ? FT_LOAD_COLOR : 0));
        face->bytes = static_cast<size_t>(std::max<int64>(0, Memory::tThreadBytes - before));
    }
    face->open = true;
    fOpen.push_front(face);
    fOpenBytes += face->bytes;
    TrimOpenLocked();
    return face;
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
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face->hb, buffer, nullptr, 0);

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const float unit = face->scale / 64.0f;
    if (rasterise)
        run.glyphs.reserve(count);
    float pen = 0;
    for (unsigned int i = 0; i < count; i++) {
        float advance = positions[i].x_advance * unit;
        float dx = positions[i].x_offset * unit;
        float dy = -positions[i].y_offset * unit;
        if (whole) {
            advance = roundf(advance);
            dx = roundf(dx);
            dy = roundf(dy);
        }
        if (rasterise) {
            key.glyph = infos[i].codepoint;
            std::shared_ptr<const GlyphImage> image = fGlyphs.Find(key);
            if (!image) {
                image = Rasterise(*face, key.glyph, mono, fontSpec.shear, fontSpec.rotation);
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
    return FT_Get_Char_Index(face.ft, c) != 0;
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
    for (size_t p = 0; p < pieces.size(); p++) {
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
        const FT_UInt glyph = FT_Get_Char_Index(ft, c);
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
