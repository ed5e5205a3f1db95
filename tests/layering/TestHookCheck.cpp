/*
 * Walks the product folders and searches their sources line by line for code that serves only
 * tests. Each line is first split into code and comment: hook names and the barred include are
 * looked for in the code, the "tests only" wording in the comment. Whether a block comment is open
 * carries over from line to line, so a file has to be read from its top and in order.
 */
#include "TestHookCheck.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace layering {

namespace {

const char* const kProductFolders[] = {"platform", "src", "translators"};
const fs::path kTestScreen = "platform/display/headless";

bool IsSource(const fs::path& file)
{
    std::string ext = file.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".cpp" || ext == ".cc" || ext == ".def";
}

// Compares whole path components, not characters, so platform/display/headless2 does not count as
// the test screen. A path shorter than kTestScreen stops the comparison early and is not inside
// either.
bool InTestScreen(const fs::path& relative)
{
    auto [end, _] = std::mismatch(kTestScreen.begin(), kTestScreen.end(), relative.begin(), relative.end());
    return end == kTestScreen.end();
}

// A line split into its code and its comment; block comments carry over between lines.
struct SplitLine {
    std::string code;
    std::string comment;
};

SplitLine Split(const std::string& line, bool& inBlock)
{
    SplitLine out;
    for (size_t i = 0; i < line.size();) {
        if (inBlock) {
            size_t end = line.find("*/", i);
            // The added space keeps the words of two comments on one line apart.
            out.comment += line.substr(i, end == std::string::npos ? std::string::npos : end - i) + " ";
            if (end == std::string::npos)
                break;
            inBlock = false;
            i = end + 2;
        } else if (line.compare(i, 2, "//") == 0) {
            out.comment += line.substr(i + 2);
            break;
        } else if (line.compare(i, 2, "/*") == 0) {
            inBlock = true;
            i += 2;
        } else {
            out.code += line[i++];
        }
    }
    return out;
}

void CheckFile(const fs::path& file, const std::string& relative, std::vector<std::string>& findings)
{
    // The \w* on both sides makes the match the whole identifier, so the finding says
    // ReadTestOnlyHeader and not just TestOnly.
    static const std::regex hookName(R"(\b\w*(ForTesting|ForTests|TestOnly)\w*\b)");
    // "for tests" alone is no finding; the wording has to include "only".
    static const std::regex onlyForTests(
        R"(\b(tests? only|tests?-only|only (for )?(the )?tests|for (the )?tests only)\b)", std::regex::icase);
    static const std::regex testSide(R"(^\s*#\s*include\s*["<]display/headless/HeadlessControl\.h[">])");

    std::ifstream in(file);
    bool inBlock = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        std::string at = relative + ":" + std::to_string(number) + ": ";
        SplitLine split = Split(line, inBlock);
        std::smatch match;
        if (std::regex_search(split.code, match, hookName))
            findings.push_back(at + "names the test hook " + match.str(0));
        if (std::regex_search(split.comment, match, onlyForTests))
            findings.push_back(at + "says it is there \"" + match.str(0) + "\"");
        if (std::regex_search(split.code, testSide))
            findings.push_back(at + "includes the headless screen's test side");
    }
}

}   // namespace

std::vector<std::string> FindTestHooks(const fs::path& root)
{
    std::vector<std::string> findings;
    for (const char* folder : kProductFolders) {
        // A tree may lack some of the folders; iterating over a missing one would throw.
        if (!fs::is_directory(root / folder))
            continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file() && IsSource(entry.path()))
                files.push_back(entry.path());
        }
        // Directory iteration has no fixed order, so sorting keeps the findings the same from run
        // to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            fs::path relative = fs::relative(file, root);
            if (!InTestScreen(relative))
                CheckFile(file, relative.generic_string(), findings);
        }
    }
    return findings;
}

}   // namespace layering
