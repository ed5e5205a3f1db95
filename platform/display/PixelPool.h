// A present's pixels are written once and read once; reusing the memory of the last few keeps
// it in the cache instead of handing fresh pages to every present.
#pragma once

#include <mutex>
#include <vector>

#include "display/Protocol.h"

namespace kit::display {

class PixelPool {
public:
    PixelStore Take()                                            // any thread; empty, maybe with room
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fSpare.empty())
            return {};
        PixelStore pixels = std::move(fSpare.back());
        fSpare.pop_back();
        return pixels;
    }
    void Give(PixelStore&& pixels)                               // any thread
    {
        constexpr size_t kKept = 4;
        pixels.clear();
        std::lock_guard<std::mutex> lock(fLock);
        if (fSpare.size() < kKept)
            fSpare.push_back(std::move(pixels));
    }

private:
    std::mutex fLock;
    std::vector<PixelStore> fSpare;
};

} // namespace kit::display
