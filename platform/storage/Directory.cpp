/*
 * Opens directories and looks up, creates and enumerates what they hold. The SetTo overloads pass
 * their argument to OpenNode, and Opened turns the result into a resolved absolute path in fPath.
 * Creating a directory and starting a walk go through the descriptor fFd, while GetEntry,
 * IsRootDirectory and the containment test rely on fPath. The walk keeps its position in fStream,
 * shared by NextName and Rewind, so a SetTo has to succeed before entries can be read.
 */
#include <Directory.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <File.h>
#include <Path.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

namespace {

// O_DIRECTORY makes the open fail on anything that is not a directory.
const int kDirectoryFlags = O_RDONLY | O_DIRECTORY;

DIR* OpenStream(int directoryFd)
{
    // A descriptor of its own, so the walk's position is not shared with anyone.
    int fd = openat(directoryFd, ".", kDirectoryFlags | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and closedir closes it; only on failure must fd be closed
    // here.
    DIR* stream = fdopendir(fd);
    if (stream == nullptr)
        close(fd);
    return stream;
}

bool IsDotOrDotDot(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Devices, sockets and pipes also count as B_FILE_NODE. The result is tested against nodeFlags as
// a bit mask.
int32 FlavorOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return B_DIRECTORY_NODE;
    if (S_ISLNK(mode))
        return B_SYMLINK_NODE;
    return B_FILE_NODE;
}

} // namespace

BDirectory::BDirectory() : fStream(nullptr) {}

BDirectory::BDirectory(const char* path) : fStream(nullptr)
{
    SetTo(path);
}

BDirectory::BDirectory(const entry_ref* ref) : fStream(nullptr)
{
    SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) : fStream(nullptr)
{
    SetTo(entry);
}

BDirectory::BDirectory(const BDirectory* directory, const char* path) : fStream(nullptr)
{
    SetTo(directory, path);
}

// The stream is closed here because a base destructor can no longer reach this class's Unset.
BDirectory::~BDirectory()
{
    if (fStream != nullptr)
        closedir(static_cast<DIR*>(fStream));
}

status_t BDirectory::SetTo(const char* path)
{
    return OpenNode(nullptr, path, kDirectoryFlags, 0);
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
    return OpenNode(ref, kDirectoryFlags, 0);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
    return OpenNode(entry, kDirectoryFlags, 0);
}

status_t BDirectory::SetTo(const BDirectory* directory, const char* path)
{
    if (directory == nullptr) {
        Unset();
        // Set after Unset, so the error is what later calls find in fStatus.
        return fStatus = B_BAD_VALUE;
    }
    return OpenNode(directory, path, kDirectoryFlags, 0);
}

void BDirectory::Unset()
{
    if (fStream != nullptr)
        closedir(static_cast<DIR*>(fStream));
    // Cleared so that neither a second Unset nor the destructor closes the stream twice.
    fStream = nullptr;
    fPath.clear();
    BNode::Unset();
}

status_t BDirectory::Opened(const BDirectory* base, const char* path)
{
    // The descriptor knows where it really is, even when it was reached through links;
    // without /proc the path it was opened by has to do.
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fFd);
    std::string opened;
    status_t status = B_OK;
    if (base != nullptr)
        status = Join(base->fPath, path, &opened);
    else
        status = MakeAbsolute(path, &opened);
    // The descriptor's link is tried first and the joined path second. If building that path
    // failed, neither is tried and that error is returned.
    for (const char* candidate : {static_cast<const char*>(link), opened.c_str()}) {
        if (status != B_OK)
            break;
        if (char* resolved = realpath(candidate, nullptr)) {
            fPath = resolved;
            free(resolved);
            return B_OK;
        }
    }
    return status != B_OK ? status : StatusFromLastError();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK) {
        entry->Unset();
        return B_NO_INIT;
    }
    return entry->SetTo(fPath.c_str());
}

bool BDirectory::IsRootDirectory() const
{
    // A plain compare is enough because realpath has removed links and dot parts: "/usr/.." is
    // stored as "/".
    return fStatus == B_OK && fPath == "/";
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
    if (path == nullptr || entry == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    status_t status = entry->SetTo(this, path, traverse);
    // SetTo can succeed for a name that does not exist yet, so existence is checked separately.
    if (status == B_OK && !entry->Exists()) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return status;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
    if (path == nullptr || fStatus != B_OK)
        return false;
    BEntry entry(this, path);
    return Contains(&entry, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
    if (entry == nullptr || entry->InitCheck() != B_OK || fStatus != B_OK)
        return false;
    struct stat info;
    if (entry->GetStat(&info) != B_OK || (FlavorOf(info.st_mode) & nodeFlags) == 0)
        return false;
    BPath path;
    if (entry->GetPath(&path) != B_OK)
        return false;
    // The closing slash keeps siblings out: for "/a/b" the prefix "/a/b/" matches "/a/b/c" but not
    // "/a/bc". Root already ends in one.
    std::string prefix = fPath == "/" ? "/" : fPath + "/";
    return strncmp(path.Path(), prefix.c_str(), prefix.size()) == 0;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
    BFile local;
    // Without a caller's file, a local one does the creating and is gone on return.
    BFile* target = file != nullptr ? file : &local;
    return target->SetTo(this, path, mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* directory)
{
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    // Creates only the last component, so missing parents are an error; the umask narrows 0777. If
    // the SetTo below fails, the new directory stays on disk.
    if (mkdirat(fFd, path, 0777) != 0)
        return StatusFromLastError();
    if (directory == nullptr)
        return B_OK;
    return directory->SetTo(this, path);
}

status_t BDirectory::NextName(std::string* name)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (fStream == nullptr) {
        fStream = OpenStream(fFd);
        if (fStream == nullptr)
            return StatusFromLastError();
    }
    for (;;) {
        // readdir returns null both at the end and on error; only a changed errno tells them
        // apart.
        errno = 0;
        struct dirent* item = readdir(static_cast<DIR*>(fStream));
        if (item == nullptr)
            return errno != 0 ? StatusFromLastError() : B_ENTRY_NOT_FOUND;
        if (!IsDotOrDotDot(item->d_name)) {
            *name = item->d_name;
            return B_OK;
        }
    }
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    std::string name;
    status_t status = NextName(&name);
    if (status != B_OK)
        return status;
    // The walk has already moved on, so if this fails the next call continues with the following
    // name.
    return entry->SetTo(this, name.c_str(), traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    BEntry entry;
    status_t status = GetNextEntry(&entry);
    if (status != B_OK)
        return status;
    return entry.GetRef(ref);
}

status_t BDirectory::Rewind()
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    // With no stream yet there is nothing to do, as the first NextName starts at the beginning.
    if (fStream != nullptr)
        rewinddir(static_cast<DIR*>(fStream));
    return B_OK;
}

int32 BDirectory::CountEntries() const
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    // A separate stream leaves a walk in progress where it was.
    DIR* stream = OpenStream(fFd);
    if (stream == nullptr)
        return StatusFromLastError();
    int32 count = 0;
    while (struct dirent* item = readdir(stream)) {
        if (!IsDotOrDotDot(item->d_name))
            count++;
    }
    closedir(stream);
    return count;
}
