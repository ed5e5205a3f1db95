// A bounded cache of rasterised glyphs, shared by every thread that draws text.
// Entries are immutable once inserted; the least recently used go first when the byte budget
// is exceeded. All methods: any thread; a lookup is one hash probe under a short lock.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "TextRun.h"

namespace kit::render {

struct GlyphKey {
    uint32 face = 0;       // the engine's id of (file, face index)
    uint32 glyph = 0;      // glyph index in the face
    int32 size = 0;        // 26.6 pixels
    uint16 mode = 0;       // antialiased or one-bit
    int16 shear = 900;     // tenths of a degree
    int16 rotation = 0;    // tenths of a degree

    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const
    {
        uint64 h = (uint64(k.face) << 32) ^ k.glyph;
        h ^= (uint64(uint32(k.size)) << 16) ^ (uint64(k.mode) << 56) ^ (uint64(uint16(k.shear)) << 40)
            ^ (uint64(uint16(k.rotation)) << 24);
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

class GlyphCache {
public:
    explicit GlyphCache(size_t maxBytes);

    std::shared_ptr<const GlyphImage> Find(const GlyphKey& key);
    // Images larger than an eighth of the budget are not kept: they would evict everything.
    void Insert(const GlyphKey& key, std::shared_ptr<const GlyphImage> image);
    void Clear();

    void SetMaxBytes(size_t maxBytes);
    size_t MaxBytes() const;
    size_t Bytes() const;
    size_t Count() const;

    static size_t Cost(const GlyphImage& image);

private:
    struct Entry {
        GlyphKey key;
        std::shared_ptr<const GlyphImage> image;
        size_t cost;
    };
    void TrimLocked();

    mutable std::mutex fLock;
    std::list<Entry> fEntries;   // most recently used first
    std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> fIndex;
    size_t fBytes = 0;
    size_t fMaxBytes;
};

} // namespace kit::render
