/*
 * Turns path strings into clean absolute ones and converts between them and entry_ref. Paths are
 * cut into components and joined again, which is purely textual; the file system is consulted to
 * find the current directory, to resolve links and dots in Normalize, and to identify the
 * directory in RefForPath. Results are written to the out parameters only on success.
 */
#include "storage/private/PathUtil.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <StorageDefs.h>

#include "support/private/ErrnoStatus.h"

namespace kit::storage {

namespace {

// Empty pieces are dropped, so "//usr/lib/" gives usr and lib, and "/" gives an empty list.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string FromComponents(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "/";
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result;
}

status_t RealPath(const std::string& path, std::string* out)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return StatusFromLastError();
    *out = resolved;
    free(resolved);
    return B_OK;
}

} // namespace

// Reads errno, so call it before anything else can overwrite the value left by the failed call.
status_t StatusFromLastError()
{
    return kit::support::StatusFromErrno(errno);
}

status_t MakeAbsolute(const char* path, std::string* out)
{
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else {
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr)
            return StatusFromLastError();
        full = std::string(cwd) + "/" + path;
        free(cwd);
    }
    // The length is tested before cleaning, so surplus slashes count; the limit leaves room for
    // the final NUL.
    if (full.size() >= B_PATH_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    *out = FromComponents(Components(full));
    return B_OK;
}

status_t Join(const std::string& directory, const char* path, std::string* out)
{
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    if (path[0] == '/')
        return MakeAbsolute(path, out);
    return MakeAbsolute((directory + "/" + path).c_str(), out);
}

bool NeedsNormalizing(const std::string& absolute)
{
    for (const std::string& part : Components(absolute)) {
        if (part == "." || part == "..")
            return true;
    }
    return false;
}

// The leaf is set aside and only its directory is resolved, so a leaf that is a link stays a link
// and one that does not exist is accepted: if /a links to /b, "/a/new" becomes "/b/new".
status_t Normalize(const std::string& absolute, std::string* out)
{
    std::vector<std::string> parts = Components(absolute);
    // The root or a final dot component cannot be kept as a literal leaf, so the whole path is
    // resolved and must exist.
    if (parts.empty() || parts.back() == "." || parts.back() == "..")
        return RealPath(absolute, out);
    std::string leaf = parts.back();
    parts.pop_back();
    std::string directory;
    status_t status = RealPath(FromComponents(parts), &directory);
    if (status != B_OK)
        return status;
    // realpath also succeeds on a plain file, which cannot contain the leaf.
    struct stat info;
    if (stat(directory.c_str(), &info) != 0)
        return StatusFromLastError();
    if (!S_ISDIR(info.st_mode))
        return B_NOT_A_DIRECTORY;
    *out = directory == "/" ? "/" + leaf : directory + "/" + leaf;
    return B_OK;
}

status_t Split(const std::string& absolute, std::string* directory, std::string* leaf)
{
    std::vector<std::string> parts = Components(absolute);
    if (parts.empty())
        return B_ENTRY_NOT_FOUND;
    *leaf = parts.back();
    parts.pop_back();
    *directory = FromComponents(parts);
    return B_OK;
}

status_t PathForRef(const entry_ref* ref, std::string* out)
{
    // With the leading slash required, MakeAbsolute never falls back to the current directory.
    if (ref == nullptr || ref->name == nullptr || ref->name[0] == '\0'
        || ref->directory_path == nullptr || ref->directory_path[0] != '/')
        return B_BAD_VALUE;
    // A name is one component; a slash in it would reach outside the directory.
    if (strchr(ref->name, '/') != nullptr)
        return B_BAD_VALUE;
    return MakeAbsolute((std::string(ref->directory_path) + "/" + ref->name).c_str(), out);
}

status_t RefForPath(const std::string& absolute, entry_ref* ref)
{
    std::string normalized;
    status_t status = Normalize(absolute, &normalized);
    if (status != B_OK)
        return status;
    std::string directory;
    std::string leaf;
    if (Split(normalized, &directory, &leaf) != B_OK) {
        // The root has no parent: name it as "." in itself.
        directory = "/";
        // PathForRef turns this pair into "/.", which Normalize resolves back to "/".
        leaf = ".";
    }
    struct stat info;
    if (stat(directory.c_str(), &info) != 0)
        return StatusFromLastError();
    // The device and inode are those of the directory, not of the entry itself.
    entry_ref result(info.st_dev, info.st_ino, leaf.c_str());
    free(result.directory_path);
    result.directory_path = strdup(directory.c_str());
    if (result.name == nullptr || result.directory_path == nullptr)
        return B_NO_MEMORY;
    *ref = result;
    return B_OK;
}

} // namespace kit::storage
