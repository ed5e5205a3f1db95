// Reads platform/layering.txt (the table CMake builds the kit's link lines from) and holds
// every #include of the kit, the program and the translators to it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layering {

struct Layer {
    std::string name;
    std::string kind;     // public, internal, program or addons
    std::string folder;   // relative to the source root
    std::vector<std::string> uses;        // passed on to its users
    std::vector<std::string> privately;   // for its own sources only
};

struct Table {
    std::vector<Layer> layers;
    std::vector<std::string> errors;   // lines the table could not take, one message each
};

Table ReadTable(const std::filesystem::path& file);

// One message per include that breaks the table:
// "<file>: #include <spelling>: <the rule it breaks>", files relative to root.
std::vector<std::string> CheckIncludes(const std::filesystem::path& root, const Table& table);

}   // namespace layering
