// A small least-recently-used cache of shaped runs. Redrawing a list draws the same few strings
// in the same fonts over and over; shaping them again costs more than compositing them.
// Any thread. The runs share their glyph images with the glyph cache, so the number of runs
// kept bounds the images they can keep alive after the glyph cache let them go.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "TextRun.h"

namespace kit::render {

class RunCache {
public:
    explicit RunCache(size_t maxRuns) : fMaxRuns(maxRuns) {}

    bool Find(const std::string& key, TextRun* run)
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fIndex.find(key);
        if (it == fIndex.end())
            return false;
        fRuns.splice(fRuns.begin(), fRuns, it->second);
        *run = it->second->second;
        return true;
    }

    void Insert(const std::string& key, const TextRun& run)
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fIndex.count(key) != 0 || fMaxRuns == 0)
            return;
        fRuns.emplace_front(key, run);
        fIndex.emplace(key, fRuns.begin());
        while (fRuns.size() > fMaxRuns) {
            fIndex.erase(fRuns.back().first);
            fRuns.pop_back();
        }
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fIndex.clear();
        fRuns.clear();
    }

private:
    std::mutex fLock;
    size_t fMaxRuns;
    std::list<std::pair<std::string, TextRun>> fRuns;   // most recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, TextRun>>::iterator> fIndex;
};

} // namespace kit::render
