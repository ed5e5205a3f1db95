// What the layering checks' tests share: a small tree written on the fly, and findings printed
// one a line.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace layering {

inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

inline void Write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}   // namespace layering
