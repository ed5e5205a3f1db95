// A small least-recently-used cache of shaped runs. Redrawing a list draws the same few strings
// in the same fonts over and over; shaping them again costs more than compositing them.
// Any thread. A run keeps its glyph images alive even after the glyph cache let them go, so
// each run is charged for its images as well as for itself, against a byte budget and a count.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "GlyphCache.h"
#include "TextRun.h"

namespace kit::render {

class RunCache {
public:
    RunCache(size_t maxRuns, size_t maxBytes) : fMaxRuns(maxRuns), fMaxBytes(maxBytes) {}

    bool Find(const std::string& key, TextRun* run)
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fIndex.find(key);
        if (it == fIndex.end())
            return false;
        fRuns.splice(fRuns.begin(), fRuns, it->second);
        *run = it->second->run;
        return true;
    }

    // Runs costing more than an eighth of the budget are not kept: they would evict the rest.
    void Insert(const std::string& key, const TextRun& run)
    {
        const size_t cost = Cost(key, run);
        std::lock_guard<std::mutex> lock(fLock);
        if (fIndex.count(key) != 0 || fMaxRuns == 0 || cost > fMaxBytes / 8)
            return;
        fRuns.push_front(Entry{key, run, cost});
        fIndex.emplace(key, fRuns.begin());
        fBytes += cost;
        TrimLocked();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fIndex.clear();
        fRuns.clear();
        fBytes = 0;
    }

    void SetMaxBytes(size_t maxBytes)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fMaxBytes = maxBytes;
        TrimLocked();
    }

    size_t MaxBytes() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fMaxBytes;
    }

    size_t Bytes() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fBytes;
    }

    // The key twice (list and index), the glyphs, and every distinct image the run holds.
    static size_t Cost(const std::string& key, const TextRun& run)
    {
        size_t cost = 2 * (sizeof(std::string) + key.capacity()) + sizeof(Entry) + 64
            + run.glyphs.capacity() * sizeof(PositionedGlyph);
        std::unordered_set<const GlyphImage*> seen;
        for (const PositionedGlyph& glyph : run.glyphs) {
            if (glyph.image && seen.insert(glyph.image.get()).second)
                cost += GlyphCache::Cost(*glyph.image);
        }
        return cost;
    }

private:
    struct Entry {
        std::string key;
        TextRun run;
        size_t cost;
    };

    void TrimLocked()
    {
        while (!fRuns.empty() && (fRuns.size() > fMaxRuns || fBytes > fMaxBytes)) {
            fBytes -= fRuns.back().cost;
            fIndex.erase(fRuns.back().key);
            fRuns.pop_back();
        }
    }

    mutable std::mutex fLock;
    size_t fMaxRuns;
    size_t fMaxBytes;
    size_t fBytes = 0;
    std::list<Entry> fRuns;   // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> fIndex;
};

} // namespace kit::render
