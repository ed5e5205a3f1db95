// Byte-bounded LRU of glyph images.
#include "GlyphCache.h"

namespace kit::render {

// Keeps glyph images within a byte budget, with a list in order of use and a hash index of
// iterators into that list. A hit in Find moves its entry to the front, and Insert adds at the
// front and then trims from the back. List, index and byte total change together under one lock,
// so TrimLocked must be called with fLock held.
GlyphCache::GlyphCache(size_t maxBytes)
    : fMaxBytes(maxBytes)
{
}

size_t GlyphCache::Cost(const GlyphImage& image)
{
    // The pixels plus the bookkeeping of the image, the entry and its index slot.
    return image.pixels.capacity() + sizeof(GlyphImage) + sizeof(Entry) + 64;
}

std::shared_ptr<const GlyphImage> GlyphCache::Find(const GlyphKey& key)
{
    std::lock_guard<std::mutex> lock(fLock);
    auto it = fIndex.find(key);
    if (it == fIndex.end())
        return nullptr;
    // Splicing relinks the node without moving it, so the iterator stored in the index stays
    // valid.
    if (it->second != fEntries.begin())
        fEntries.splice(fEntries.begin(), fEntries, it->second);
    return it->second->image;
}

void GlyphCache::Insert(const GlyphKey& key, std::shared_ptr<const GlyphImage> image)
{
    if (!image)
        return;
    const size_t cost = Cost(*image);
    std::lock_guard<std::mutex> lock(fLock);
    if (cost > fMaxBytes / 8)
        return;
    auto it = fIndex.find(key);
    if (it != fIndex.end()) {
        // A replaced entry gives its bytes back first, or fBytes would count the key twice.
        fBytes -= it->second->cost;
        fEntries.erase(it->second);
        fIndex.erase(it);
    }
    fEntries.push_front(Entry{key, std::move(image), cost});
    fIndex.emplace(key, fEntries.begin());
    fBytes += cost;
    TrimLocked();
}

void GlyphCache::TrimLocked()
{
    while (fBytes > fMaxBytes && !fEntries.empty()) {
        Entry& last = fEntries.back();
        fBytes -= last.cost;
        // The key lives inside the list node, so the index entry has to go before pop_back
        // destroys it.
        fIndex.erase(last.key);
        fEntries.pop_back();
    }
}

void GlyphCache::Clear()
{
    std::lock_guard<std::mutex> lock(fLock);
    fIndex.clear();
    fEntries.clear();
    fBytes = 0;
}

void GlyphCache::SetMaxBytes(size_t maxBytes)
{
    std::lock_guard<std::mutex> lock(fLock);
    fMaxBytes = maxBytes;
    TrimLocked();
}

size_t GlyphCache::MaxBytes() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fMaxBytes;
}

size_t GlyphCache::Bytes() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fBytes;
}

size_t GlyphCache::Count() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fEntries.size();
}

} // namespace kit::render
