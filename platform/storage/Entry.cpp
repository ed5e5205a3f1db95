/*
 * Keeps a file system location as a path string plus a status, and works on it by path, with no
 * file descriptor held open. The SetTo overloads turn a reference or a directory-relative path
 * into one string and end in the plain path version, which makes it absolute and normalizes it.
 * The other methods refuse to work unless the status is B_OK. Two free functions at the end need
 * no entry: one makes a reference from a path, the other judges a single name.
 */
#include <Entry.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <Path.h>
#include <StorageDefs.h>
#include <UTF8.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

BEntry::BEntry() : fStatus(B_NO_INIT) {}

// A constructor cannot return the outcome, so SetTo leaves it in fStatus.
BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT)
{
    SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* directory, const char* path, bool traverse) : fStatus(B_NO_INIT)
{
    SetTo(directory, path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry::~BEntry() = default;

BEntry& BEntry::operator=(const BEntry& other) = default;

// Compares path strings, not nodes: two hard links to one file differ, as do a link and its
// target. Two entries that are not set are equal whatever their error codes.
bool BEntry::operator==(const BEntry& other) const
{
    if (fStatus != B_OK || other.fStatus != B_OK)
        return fStatus != B_OK && other.fStatus != B_OK;
    return fPath == other.fPath;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    std::string absolute;
    // Runs before Unset, because path may point into this entry's own fPath, which Unset clears.
    status_t status = MakeAbsolute(path, &absolute);
    Unset();
    if (status == B_OK)
        status = Normalize(absolute, &absolute);
    if (status != B_OK)
        return fStatus = status;
    if (traverse) {
        // A dangling link stays the link itself.
        char* target = realpath(absolute.c_str(), nullptr);
        // realpath allocates its result when given a null buffer, so it is copied and then freed
        // here. On any failure the normalized path is kept.
        if (target != nullptr) {
            absolute = target;
            free(target);
        }
    }
    fPath = absolute;
    return fStatus = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    std::string path;
    status_t status = PathForRef(ref, &path);
    if (status != B_OK) {
        Unset();
        return fStatus = status;
    }
    return SetTo(path.c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* directory, const char* path, bool traverse)
{
    if (directory == nullptr || path == nullptr) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    // An absolute path does not use the directory, though a null directory has already been
    // refused.
    if (path[0] == '/')
        return SetTo(path, traverse);
    BEntry base;
    status_t status = directory->GetEntry(&base);
    std::string joined;
    if (status == B_OK)
        status = Join(base.fPath, path, &joined);
    if (status != B_OK) {
        Unset();
        return fStatus = status;
    }
    return SetTo(joined.c_str(), traverse);
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

// Asks the file system anew on each call. lstat does not follow a final link, so a dangling link
// exists.
bool BEntry::Exists() const
{
    struct stat info;
    return fStatus == B_OK && lstat(fPath.c_str(), &info) == 0;
}

status_t BEntry::GetStat(struct stat* info) const
{
    if (info == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    return lstat(fPath.c_str(), info) == 0 ? B_OK : StatusFromLastError();
}

status_t BEntry::SetPermissions(mode_t permissions)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so a whole
    // st_mode may be passed: 0100644 becomes 0644.
    return chmod(fPath.c_str(), permissions & 07777) == 0 ? B_OK : StatusFromLastError();
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    return RefForPath(fPath, ref);
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK) {
        path->Unset();
        return B_NO_INIT;
    }
    return path->SetTo(fPath.c_str());
}

// buffer must have room for B_FILE_NAME_LENGTH bytes, terminator included. When the path cannot be
// split, the name is "/".
status_t BEntry::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    std::string directory;
    std::string leaf;
    if (Split(fPath, &directory, &leaf) != B_OK)
        leaf = "/";
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    memcpy(buffer, leaf.c_str(), leaf.size() + 1);
    return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    std::string directory;
    std::string leaf;
    status_t status = Split(fPath, &directory, &leaf);
    if (status != B_OK)
        return status;
    // Built aside and assigned last, so parent may be this very entry, and it stays untouched on
    // failure.
    BEntry result;
    result.fPath = directory;
    result.fStatus = B_OK;
    *parent = result;
    return B_OK;
}

status_t BEntry::GetParent(BDirectory* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    BEntry entry;
    status_t status = GetParent(&entry);
    if (status != B_OK)
        return status;
    return parent->SetTo(&entry);
}

status_t BEntry::Remove()
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    struct stat info;
    if (lstat(fPath.c_str(), &info) != 0)
        return StatusFromLastError();
    // The type comes from lstat, so a link to a directory is unlinked and its target stays. rmdir
    // refuses a directory that still has entries. The entry keeps its path after removal.
    int result = S_ISDIR(info.st_mode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
    return result == 0 ? B_OK : StatusFromLastError();
}

// A relative path is taken from the entry's own directory, not from the working directory: "b"
// renames /x/a to /x/b. On success the entry follows the file to its new path; on failure it keeps
// the old one.
status_t BEntry::Rename(const char* path, bool clobber)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    std::string directory;
    std::string leaf;
    status_t status = Split(fPath, &directory, &leaf);
    std::string target;
    if (status == B_OK)
        status = Join(directory, path, &target);
    if (status == B_OK)
        status = Normalize(target, &target);
    if (status != B_OK)
        return status;
    if (target == fPath)
        return B_OK;

    if (clobber) {
        if (rename(fPath.c_str(), target.c_str()) != 0)
            return StatusFromLastError();
    } else if (renameat2(AT_FDCWD, fPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
               != 0) {
        // These two errors mean the flag or the call is not supported. Others, such as an existing
        // target, are real failures and are reported.
        if (errno != EINVAL && errno != ENOSYS)
            return StatusFromLastError();
        // The file system cannot refuse to replace by itself: look first.
        struct stat info;
        if (lstat(target.c_str(), &info) == 0)
            return B_FILE_EXISTS;
        if (rename(fPath.c_str(), target.c_str()) != 0)
            return StatusFromLastError();
    }
    fPath = target;
    return B_OK;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    std::string absolute;
    status_t status = MakeAbsolute(path, &absolute);
    if (status != B_OK)
        return status;
    return RefForPath(absolute, ref);
}

bool is_plain_file_name(const char* name)
{
    const size_t length = name != nullptr ? strlen(name) : 0;
    // Well-formedness is checked first, since the loop below decodes and steps by whole
    // characters.
    if (length == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0
        || !utf8_is_well_formed(name, length))
        return false;
    // Each character printable: C0 and C1 controls and DEL are refused, "/" as well.
    for (size_t i = 0; i < length;) {
        uint32 c = 0;
        i += utf8_decode_char(name + i, length - i, &c);
        // Tests characters rather than bytes: É is stored as C3 89, and the byte 89 alone would
        // look like a C1 control, while the decoded C9 passes.
        if (c < 0x20 || c == '/' || (c >= 0x7F && c <= 0x9F))
            return false;
    }
    return true;
}
