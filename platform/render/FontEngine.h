// The font engine: opens faces with FreeType, shapes with HarfBuzz, rasterises into the glyph
// cache and measures. Faces are found through the FontService by (family, style) and opened on
// first use; at most MaxOpenFaces() stay open, least recently used closed first.
// Every method: any thread. Calls on different faces run in parallel; calls on one face take
// turns. A face that cannot be opened measures as empty and draws nothing.
#pragma once

#include <functional>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "GlyphCache.h"
#include "RunCache.h"
#include "TextRun.h"

struct FT_FaceRec_;   // FreeType's FT_Face points to one
struct hb_font_t;

namespace kit::render {

struct FontMetrics {
    float ascent = 0;     // pixels above the baseline at the font's size
    float descent = 0;    // pixels below it, positive
    float leading = 0;    // the font's line gap
};

struct GlyphEdges {
    float left = 0;       // in units of the size: ink start after the origin, < 0 past it
    float right = 0;      // ink end before the advance, < 0 past it
};

class FontEngine {
public:
    static FontEngine& Default();

    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // Shapes length bytes of UTF-8 (up to the NUL when length < 0) and returns the glyphs with
    // their images from the cache. Flags with B_DISABLE_ANTIALIASING gives one-bit glyphs
    // (coverage 0 or 255). Bitmap and fixed spacing put every glyph on a whole pixel.
    // A character the face lacks shows the face's own missing glyph, or, where that is blank,
    // a frame an em wide up to the ascent. Symbol fonts (whose only map is the Microsoft symbol
    // one, or Type 1 fonts with a built-in encoding) take U+0020..U+00FF in their own encoding.
    // With fontSpec.fallback, characters the face lacks are shaped in the font list's best
    // match for them. A glyph image never exceeds what the size and the face's bounding box
    // allow (see MaxGlyphExtent); bigger ones, from damaged fonts, draw nothing.
    TextRun Shape(const FontSpec& fontSpec, const char* utf8, int32 length);
    // The shaped advance in pixels, without rasterising.
    float StringWidth(const FontSpec& fontSpec, const char* utf8, int32 length);
    FontMetrics Metrics(const FontSpec& fontSpec);
    // One entry for each of count characters; zeros past the NUL. A malformed sequence counts
    // as one character (U+FFFD) without edges.
    void GetEdges(const FontSpec& fontSpec, const char* utf8, int32 count, GlyphEdges* edges);
    // Whether the face behind the font can be opened (opens it).
    bool CanOpen(const FontSpec& fontSpec);
    // Opens the face behind the font ahead of its first use, unless it is open already; the
    // engine is not held while FreeType reads the file, so one thread can open the faces about
    // to be drawn while another draws. Whoever needs a face being opened this way waits for it
    // instead of opening it again. A face that does not open is left for its first use to find.
    void OpenAhead(const FontSpec& fontSpec);
    // Lends the open face's FreeType face and HarfBuzz font to read, under the face's lock, for
    // what the file says about itself (FontFileInfo.h); false when it cannot be opened.
    bool ReadFace(const FontSpec& fontSpec, const std::function<void(FT_FaceRec_* ft, hb_font_t* hb)>& read);
    // Counts the faces found unreadable: files that cannot be opened as fonts, and files
    // changed in place under an open face (which is then closed, and opened again from the
    // file as it is now on its next use). Who chose a face may check whether it still opens
    // when this moved. Counted for every engine together; inline, for it is read on every use
    // of a system font.
    static uint32 FacesLost() { return sFacesLost.load(std::memory_order_acquire); }

    void SetMaxOpenFaces(int32 count);
    int32 MaxOpenFaces();
    int32 OpenFaceCount();
    // What the open faces hold may not pass this budget either: one face of a large CJK
    // collection weighs as much as dozens of Latin ones. The face in use stays.
    void SetMaxOpenFaceBytes(size_t bytes);
    // What the open faces hold: FreeType's heap, what each took to open and what it grew by
    // while it was used (sizes, hinting state, glyph slots); HarfBuzz's copies of the tables
    // and what it builds to shape with them (plans, lookup accelerators); and the pages of the
    // font files their reads mapped, which stay resident until the face closes.
    size_t OpenFaceBytes();
    // Of those, the font files' pages.
    size_t OpenFaceFileBytes();
    GlyphCache& Glyphs() { return fGlyphs; }
    RunCache& Runs() { return fRuns; }

    // The largest width or height in pixels of a glyph image at a size (26.6) in a face whose
    // bounding box spans bboxExtent font units of unitsPerEm; transformed glyphs may take twice.
    static float MaxGlyphExtent(int32 size26_6, float bboxExtent, float unitsPerEm, bool transformed);

    // What the engine keeps of the faces it drew, all caches together, so that drawing every
    // installed face grows the process by a known amount however many faces there are: this
    // budget and the allocator's overhead on it (the holes that evicted glyphs and closed faces
    // leave). Split between glyph images, the runs (which keep their images alive after the
    // glyph cache let them go; the rows in view must fit, or every redraw shapes them again)
    // and what the open faces hold.
    static constexpr size_t kFontMemoryBudget = 10 * 1024 * 1024;
    static constexpr size_t kDefaultGlyphCacheBytes = 4 * 1024 * 1024;
    static constexpr size_t kDefaultRunCacheBytes = 2 * 1024 * 1024;
    static constexpr size_t kDefaultMaxOpenFaceBytes = 4 * 1024 * 1024;
    static constexpr int32 kDefaultMaxOpenFaces = 12;
    static constexpr size_t kMaxCachedRuns = 128;
    static constexpr size_t kMaxRememberedMetrics = 1024;   // a few dozen bytes each

    static_assert(kDefaultGlyphCacheBytes + kDefaultRunCacheBytes + kDefaultMaxOpenFaceBytes
            <= kFontMemoryBudget);

    struct Face;   // FreeType and HarfBuzz state of one open face (FontEngine.cpp)

    // A font file's identity, size and times (nanoseconds): what shows it changed in place.
    struct FileStamp {
        uint64 device = 0;
        uint64 inode = 0;
        int64 size = -1;
        int64 modified = 0;
        int64 changed = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    using FaceRef = std::shared_ptr<Face>;
    struct Memory;   // FreeType's allocator, counting what it holds
    class Charge;    // charges a face with what FreeType allocated while it was used

    // The font list's id of the spec's face; false when the list does not hold it.
    bool Locate(const FontSpec& fontSpec, uint32* id);
    FaceRef Acquire(const FontSpec& fontSpec);
    FaceRef AcquireLocked(uint32 id);
    FaceRef FindOpenLocked(uint32 id);   // null when not open (or its file changed)
    FaceRef OpenLocked(uint32 id, const std::string& file, int32 index);
    // Closes the open faces whose files changed and forgets what was derived from them.
    void DropChangedLocked();
    void CheckGenerationLocked(uint32 generation);
    void TrimOpenLocked();
    void ChargeFace(Face& face, int64 grown);
    static FontMetrics MeasureFace(Face& face, float size);
    TextRun Run(const FontSpec& fontSpec, const char* utf8, int32 length, bool rasterise);
    TextRun RunWithFallback(const FaceRef& primary, const FontSpec& fontSpec, const char* utf8,
        int32 length, bool rasterise);

    std::mutex fLock;                        // the members below but the caches
    std::unique_ptr<Memory> fMemory;
    void* fLibrary = nullptr;                // FT_Library
    std::shared_ptr<std::mutex> fLibraryLock;   // FT_New_Face / FT_Done_Face
    uint32 fGeneration = 0;                  // the font list's, which the ids belong to
    // Ids FreeType could not open, with their files as they were then; retried after an
    // update or once the file changed.
    std::unordered_map<uint32, FileStamp> fFailed;
    static inline std::atomic<uint32> sFacesLost{0};
    std::unordered_map<uint64, FontMetrics> fMetrics;   // (id, the size's bits)
    std::list<FaceRef> fOpen;                // most recently used first
    std::vector<uint32> fOpeningAhead;       // ids OpenAhead is opening
    std::condition_variable_any fOpenedAhead;   // one of them is done (waited on with fLock)
    int32 fMaxOpen = kDefaultMaxOpenFaces;
    size_t fMaxOpenBytes = kDefaultMaxOpenFaceBytes;
    size_t fOpenBytes = 0;
    GlyphCache fGlyphs;
    RunCache fRuns{kMaxCachedRuns, kDefaultRunCacheBytes};
};

} // namespace kit::render
