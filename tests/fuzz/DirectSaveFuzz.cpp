// What a drop target may write into XdndDirectSave0, and the names that come with it: the URI
// check (ParseFileUri), the name check, the numbered and typed forms of a name and the file made
// for it. Besides not crashing: an accepted URI names one plain file in an absolute folder with
// no "." or ".." in it, its own URI reads back the same, and the file made for it lies in the
// folder it was asked for.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "display/DirectSave.h"

using namespace kit::display;

namespace {

#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

std::string sFolder;

void CheckUri(std::string_view uri)
{
    FileUriTarget target;
    status_t status = ParseFileUri(uri, target);
    if (status != B_OK) {
        Check(target.folder.empty() && target.name.empty());
        return;
    }
    Check(IsPlainFileName(target.name));
    Check(!target.folder.empty() && target.folder[0] == '/');
    Check(target.folder == "/" || target.folder.back() != '/');
    for (size_t start = 1; start < target.folder.size();) {
        size_t end = target.folder.find('/', start);
        if (end == std::string::npos)
            end = target.folder.size();
        std::string_view segment(target.folder.data() + start, end - start);
        Check(!segment.empty() && segment != "." && segment != "..");
        Check(segment.find('\0') == std::string_view::npos);
        start = end + 1;
    }
    std::string path = target.folder == "/" ? "/" + target.name : target.folder + "/" + target.name;
    FileUriTarget again;
    Check(ParseFileUri(FileUriFromPath(path), again) == B_OK);
    Check(again.folder == target.folder && again.name == target.name);
}

void CheckName(const std::string& name)
{
    bool plain = IsPlainFileName(name);
    Check(!plain || (name.find('/') == std::string::npos && name.find('\0') == std::string::npos));
    if (plain && name.size() < 200) {
        std::string numbered = NumberedName(name, 7);
        Check(numbered.find(" 7") != std::string::npos);
    }
    std::vector<std::string> types{"image/png", "image/jpeg", name};
    std::string type = FileTypeForName(name, types);
    Check(!type.empty());
    std::string extension = ExtensionForType(name);
    for (char c : extension)
        Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));

    CreatedFile created;
    status_t status = CreateFreeFile(sFolder, name, created);
    if (!plain)
        Check(status != B_OK);
    if (status != B_OK)
        return;
    Check(created.folder == sFolder && IsPlainFileName(created.name));
    Check(access(created.Path().c_str(), F_OK) == 0);
    Check(created.RemoveIfEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/glyphwise-fuzz-directsave-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    char resolved[4096];
    if (realpath(folder, resolved) == nullptr)
        abort();
    sFolder = resolved;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckUri(bytes);
    // As a target would usually send it: a file URI with the bytes as its path.
    CheckUri("file://" + bytes);
    CheckUri("file:///" + bytes);
    CheckName(bytes);
    return 0;
}
