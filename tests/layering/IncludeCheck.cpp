/*
 * Reads a table of layers and reports each #include in their source files that breaks the table's
 * rules. ReadTable parses the table line by line, and CheckIncludes hands the result to a Checker,
 * which walks each layer's folder. For each include found there, Resolve turns the spelling into a
 * path under the root, OwnerOf finds the layer holding that path, and Judge decides between the
 * two layers. Paths are kept relative to the root and normalized, because ownership is decided by
 * comparing them with the table's folders. Parse errors stay in the table and are not among the
 * violations, so a caller has to look at both.
 */
#include "IncludeCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace layering {

namespace {

bool IsKitPart(const Layer& layer)
{
    return layer.kind == "public" || layer.kind == "internal";
}

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string Join(const std::vector<std::string>& words)
{
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// Mirrors kit_read_layering() in platform/CMakeLists.txt: the same table must be refused by
// both or by neither.
std::optional<Layer> ParseLine(const std::string& line, const std::vector<Layer>& above,
                               std::string& error)
{
    // The first three words are fixed and the rest fill lists: "b internal platform/b uses a
    // privately c" gives uses {a} and privately {c}. The names a and c must already be in the
    // layers above.
    std::istringstream words(line);
    Layer layer;
    if (!(words >> layer.name >> layer.kind >> layer.folder)) {
        error = "\"" + line + "\" needs a name, a kind and a folder";
        return std::nullopt;
    }
    if (layer.kind != "public" && layer.kind != "internal" && layer.kind != "program"
        && layer.kind != "addons") {
        error = layer.name + ": unknown kind \"" + layer.kind + "\"";
        return std::nullopt;
    }
    if ((layer.kind == "public" || layer.kind == "internal") && layer.folder != "platform/" + layer.name) {
        error = "the kit part " + layer.name + " lives in platform/" + layer.name + ", not " + layer.folder;
        return std::nullopt;
    }
    // Null until the first keyword, so a stray word straight after the folder is refused. Each
    // keyword switches the list, and the words after it are appended there.
    std::vector<std::string>* list = nullptr;
    for (std::string word; words >> word;) {
        if (word == "uses")
            list = &layer.uses;
        else if (word == "privately")
            list = &layer.privately;
        else if (list == nullptr) {
            error = layer.name + ": unexpected \"" + word + "\"";
            return std::nullopt;
        } else
            list->push_back(word);
    }
    for (const Layer& other : above) {
        if (other.name == layer.name) {
            error = layer.name + " is listed twice";
            return std::nullopt;
        }
    }
    // Requiring a name to be listed above keeps the graph free of cycles, and it is what lets the
    // checker look names up with at() without finding one missing. Programs and add-ons cannot be
    // used by name, as they are not kit parts.
    for (const std::vector<std::string>* used : {&layer.uses, &layer.privately}) {
        for (const std::string& name : *used) {
            bool listed = std::any_of(above.begin(), above.end(), [&](const Layer& other) {
                return other.name == name && IsKitPart(other);
            });
            if (!listed) {
                error = layer.name + " uses \"" + name + "\", which is not a kit part listed above it";
                return std::nullopt;
            }
        }
    }
    return layer;
}

// Holds a reference to the table and pointers into its layers, so the table must outlive the
// checker and its layers must not be changed meanwhile.
class Checker {
public:
    Checker(const fs::path& root, const Table& table)
        : fRoot(root), fTable(table)
    {
        for (const Layer& layer : fTable.layers)
            fByName[layer.name] = &layer;
    }

    std::vector<std::string> Run()
    {
        for (const Layer& layer : fTable.layers) {
            fs::path folder = fRoot / layer.folder;
            // A missing folder is reported as a violation and skipped; iterating over it would
            // throw.
            if (!fs::is_directory(folder)) {
                fViolations.push_back(layer.folder + ": the folder of " + layer.name + " is missing");
                continue;
            }
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file() && IsSource(entry.path()))
                    files.push_back(entry.path());
            }
            // Directory iteration has no specified order; sorting keeps the report the same from
            // run to run.
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files)
                CheckFile(Relative(file), layer);
        }
        return fViolations;
    }

private:
    static bool IsSource(const fs::path& file)
    {
        std::string ext = file.extension().string();
        return ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".cpp" || ext == ".cc";
    }

    // Purely textual, without asking the file system. The result has the same form as the table's
    // folders, which OwnerOf and IsPublicHeader depend on.
    fs::path Relative(const fs::path& file) const
    {
        return file.lexically_relative(fRoot).lexically_normal();
    }

    bool Exists(const fs::path& relative) const { return fs::is_regular_file(fRoot / relative); }

    // The layer whose folder holds the file, the deepest one if folders nest.
    const Layer* OwnerOf(const fs::path& file) const
    {
        const Layer* owner = nullptr;
        size_t depth = 0;
        for (const Layer& layer : fTable.layers) {
            fs::path folder = fs::path(layer.folder).lexically_normal();
            auto [end, unused] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
            size_t length = std::distance(folder.begin(), folder.end());
            if (end == folder.end() && length >= depth) {
                owner = &layer;
                depth = length;
            }
        }
        return owner;
    }

    // Only a .h directly in a public part's folder counts: for a public part a, platform/a/X.h is
    // public while platform/a/sub/X.h and platform/a/X.hpp are internal.
    bool IsPublicHeader(const fs::path& file, const Layer& owner) const
    {
        return owner.kind == "public" && file.extension() == ".h"
            && file.parent_path() == fs::path(owner.folder).lexically_normal();
    }

    // Where the compiler would find the header: beside the file for "", then a part's
    // internals ("render/X.h"), then a part's own folder (<Message.h>), a public one first. Outside headers
    // (<stdio.h>, <X11/Xlib.h>) resolve to nothing and are not the table's business.
    std::optional<fs::path> Resolve(const fs::path& file, const std::string& spelling, bool quoted) const
    {
        fs::path spelled(spelling);
        if (quoted) {
            // Normalizing folds the dots away: "../X.h" in platform/a/sub/F.cpp becomes
            // platform/a/X.h, which can then be matched against the folders.
            fs::path beside = (file.parent_path() / spelled).lexically_normal();
            if (Exists(beside))
                return beside;
        }
        // The include pattern requires at least one character in the spelling, so there is a first
        // component to read.
        std::string first = spelled.begin()->string();
        auto part = fByName.find(first);
        if (part != fByName.end() && IsKitPart(*part->second) && spelled.has_parent_path()) {
            // The part's name is replaced by its folder: "render/X.h" loses "render" and is looked
            // up as X.h in that part's folder.
            fs::path inside = (fs::path(part->second->folder) / spelled.lexically_relative(first)).lexically_normal();
            if (Exists(inside))
                return inside;
        }
        if (!spelled.has_parent_path()) {
            // Only public parts' folders are include roots, so a public header wins over an
            // internal one of the same name; an internal one is found to report it.
            for (bool publicOnly : {true, false}) {
                for (const Layer& layer : fTable.layers) {
                    fs::path candidate = (fs::path(layer.folder) / spelled).lexically_normal();
                    if (IsKitPart(layer) && (!publicOnly || layer.kind == "public") && Exists(candidate))
                        return candidate;
                }
            }
        }
        return std::nullopt;
    }

    // Follows uses but not privately, since private dependencies are not passed on. If a uses b,
    // and b uses c and privately d, then a reaches b and c but not d. A name already in seen is
    // not walked again, so shared dependencies cost one visit.
    void AddPublicClosure(const Layer& layer, std::set<std::string>& seen) const
    {
        for (const std::string& name : layer.uses) {
            if (seen.insert(name).second)
                AddPublicClosure(*fByName.at(name), seen);
        }
    }

    // The parts whose public headers a layer sees: itself, the parts it names, and what
    // their headers pass on.
    std::set<std::string> Reach(const Layer& layer) const
    {
        std::set<std::string> seen{layer.name};
        for (const std::vector<std::string>* named : {&layer.uses, &layer.privately}) {
            for (const std::string& name : *named) {
                seen.insert(name);
                AddPublicClosure(*fByName.at(name), seen);
            }
        }
        return seen;
    }

    // Puts the table entry into words for the messages, such as "a uses b c, privately d", or "a
    // uses nothing" when the first list is empty.
    static std::string Rule(const Layer& layer)
    {
        std::string rule = layer.name + " uses " + (layer.uses.empty() ? "nothing" : Join(layer.uses));
        if (!layer.privately.empty())
            rule += ", privately " + Join(layer.privately);
        return rule;
    }

    static std::string Who(const Layer& layer)
    {
        if (layer.kind == "program")
            return "the program";
        if (layer.kind == "addons")
            return "the " + layer.name;
        return layer.name;
    }

    // The display server is the window side's face: a backend or a drag file reaches the loop
    // through its BackendHost. The headless screen's test face starts the server, and the
    // backend factory (Backend.cpp) lies outside both.
    static std::optional<std::string> JudgeDisplayServer(const fs::path& file, const fs::path& target)
    {
        if (target != fs::path("platform/display/DisplayServer.h"))
            return std::nullopt;
        const fs::path folder = file.parent_path();
        const std::string stem = file.stem().string();
        bool backend = (folder == "platform/display/x11" || folder == "platform/display/headless")
            && stem != "HeadlessControl";
        // rfind with position 0 can match only at the start, so this is a prefix test on the file
        // name.
        bool drag = folder == "platform/display" && stem.rfind("Drag", 0) == 0;
        if (!backend && !drag)
            return std::nullopt;
        return std::string(backend ? "a display backend" : "a drag file")
            + " reaches the display loop through its BackendHost, never the display server";
    }

    // Returns the reason an include is refused, or nothing if it is allowed. The order of the
    // tests matters, as the first one that applies decides.
    std::optional<std::string> Judge(const fs::path& file, const Layer& layer, const fs::path& target) const
    {
        // Must come before the same-layer test below, which would let the include pass when both
        // files belong to one layer.
        if (std::optional<std::string> barred = JudgeDisplayServer(file, target))
            return barred;
        const Layer* owner = OwnerOf(target);
        if (owner == nullptr)
            return target.string() + " belongs to no folder of the table";
        bool targetIsPublic = IsPublicHeader(target, *owner);
        // Also ahead of the same-layer test, so a public header may not include even its own
        // part's internal headers.
        if (IsPublicHeader(file, layer) && !targetIsPublic)
            return "a public header may include only public headers (" + target.string()
                + " is internal to " + owner->name + ")";
        if (owner == &layer)
            return std::nullopt;
        if (targetIsPublic) {
            // Public headers may be reached indirectly, through what the named parts pass on.
            // Internal ones, further down, need the owner named directly in this layer's own
            // entry.
            if (Reach(layer).count(owner->name) != 0)
                return std::nullopt;
            return Who(layer) + " may not use " + owner->name + " (" + Rule(layer) + ")";
        }
        if (!IsKitPart(layer))
            return Who(layer) + " may include only the kit's public headers (" + target.string()
                + " is internal to " + owner->name + ")";
        if (Contains(layer.uses, owner->name) || Contains(layer.privately, owner->name))
            return std::nullopt;
        return layer.name + " may not see the internals of " + owner->name + ", which it does not name ("
            + Rule(layer) + ")";
    }

    void CheckFile(const fs::path& file, const Layer& layer)
    {
        // Only whitespace may precede the #, so an include behind // is not matched. The first
        // group tells quotes from angle brackets and the second is the spelling. Being static, the
        // pattern is compiled once rather than for each file.
        static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::ifstream in(fRoot / file);
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, kInclude))
                continue;
            bool quoted = match[1] == "\"";
            std::string spelling = match[2];
            std::optional<fs::path> target = Resolve(file, spelling, quoted);
            // Unresolved headers are taken as outside ones and pass without a report.
            if (!target)
                continue;
            if (std::optional<std::string> broken = Judge(file, layer, *target)) {
                std::string shown = quoted ? "\"" + spelling + "\"" : "<" + spelling + ">";
                fViolations.push_back(file.string() + ": #include " + shown + ": " + *broken);
            }
        }
    }

    fs::path fRoot;
    const Table& fTable;
    std::map<std::string, const Layer*> fByName;
    std::vector<std::string> fViolations;
};

}   // namespace

Table ReadTable(const fs::path& file)
{
    Table table;
    std::ifstream in(file);
    if (!in) {
        table.errors.push_back(file.string() + ": cannot be read");
        return table;
    }
    for (std::string line; std::getline(in, line);) {
        size_t start = line.find_first_not_of(" \t");
        // Blank lines are skipped, and so are those whose first visible character is #. A # later
        // in a line is read as an ordinary word.
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::string error;
        // A refused line is left out of the layers and reading goes on, so one run collects the
        // errors of several lines. A later line that uses the refused name is then reported too.
        if (std::optional<Layer> layer = ParseLine(line, table.layers, error))
            table.layers.push_back(*layer);
        else
            table.errors.push_back(file.string() + ": " + error);
    }
    return table;
}

std::vector<std::string> CheckIncludes(const fs::path& root, const Table& table)
{
    return Checker(root, table).Run();
}

}   // namespace layering
