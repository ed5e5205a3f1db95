// The application's icon, found in the freedesktop icon theme under the program's name, for
// task bars and window switchers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit::display {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;   // rows top to bottom, 0xAARRGGBB, not premultiplied
};

// Every size of "<name>.png" found, smallest first: beside the running program
// (<exe>/../share/icons/hicolor/<N>x<N>/apps), then in $XDG_DATA_DIRS. Empty when none is found
// or none can be read; a damaged file is skipped.
std::vector<IconImage> LoadApplicationIcons(const std::string& name);

// One PNG file, as an icon; false when it cannot be read or is larger than 1024 x 1024.
bool ReadIconPng(const std::string& path, IconImage* image);

} // namespace kit::display
