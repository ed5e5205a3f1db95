/*
 * Opens a file system object and works on it through the descriptor, so the node stays with that
 * object even if its path is renamed. The SetTo and OpenNode overloads lead to the path form of
 * OpenNode, where a subclass can bring its own flags and veto the result in Opened. That form
 * first drops the old descriptor, and fStatus becomes B_OK only at its end.
 */
#include <Node.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <Directory.h>
#include <Path.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

BNode::BNode() : fFd(-1), fStatus(B_NO_INIT) {}

BNode::BNode(const char* path) : BNode()
{
    SetTo(path);
}

BNode::BNode(const entry_ref* ref) : BNode()
{
    SetTo(ref);
}

BNode::BNode(const BEntry* entry) : BNode()
{
    SetTo(entry);
}

BNode::BNode(const BDirectory* directory, const char* path) : BNode()
{
    SetTo(directory, path);
}

BNode::~BNode()
{
    if (fFd >= 0)
        close(fFd);
}

// A node is opened for its metadata only; O_NONBLOCK keeps a FIFO from hanging the open.
static const int kNodeFlags = O_RDONLY | O_NONBLOCK;

status_t BNode::SetTo(const char* path)
{
    return OpenNode(nullptr, path, kNodeFlags, 0);
}

status_t BNode::SetTo(const entry_ref* ref)
{
    return OpenNode(ref, kNodeFlags, 0);
}

status_t BNode::SetTo(const BEntry* entry)
{
    return OpenNode(entry, kNodeFlags, 0);
}

status_t BNode::SetTo(const BDirectory* directory, const char* path)
{
    if (directory == nullptr)
        return fStatus = B_BAD_VALUE;
    return OpenNode(directory, path, kNodeFlags, 0);
}

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fStatus = B_NO_INIT;
}

status_t BNode::OpenNode(const BDirectory* directory, const char* path, int flags, mode_t mode)
{
    Unset();
    if (path == nullptr || path[0] == '\0')
        return fStatus = B_BAD_VALUE;
    int base = AT_FDCWD;
    // An absolute path does not need the directory, so one that is not open matters only for a
    // relative path.
    if (directory != nullptr && path[0] != '/') {
        if (directory->InitCheck() != B_OK)
            return fStatus = B_BAD_VALUE;
        base = directory->fFd;
    }
    int fd;
    do {
        fd = openat(base, path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fStatus = StatusFromLastError();
    // The flags are read back so that only O_NONBLOCK is cleared; a mode such as O_APPEND
    // survives.
    if ((flags & O_NONBLOCK) != 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is stored before Opened runs because a subclass inspects it through fFd.
    fFd = fd;
    status_t status = Opened(base == AT_FDCWD ? nullptr : directory, path);
    if (status != B_OK) {
        // Unset closes the descriptor but also resets the status, so the refusal is stored after
        // it.
        Unset();
        return fStatus = status;
    }
    return fStatus = B_OK;
}

status_t BNode::OpenNode(const entry_ref* ref, int flags, mode_t mode)
{
    Unset();
    std::string path;
    status_t status = PathForRef(ref, &path);
    if (status != B_OK)
        return fStatus = status;
    return OpenNode(nullptr, path.c_str(), flags, mode);
}

status_t BNode::OpenNode(const BEntry* entry, int flags, mode_t mode)
{
    Unset();
    if (entry == nullptr || entry->InitCheck() != B_OK)
        return fStatus = B_BAD_VALUE;
    BPath path;
    status_t status = entry->GetPath(&path);
    if (status != B_OK)
        return fStatus = status;
    return OpenNode(nullptr, path.Path(), flags, mode);
}

status_t BNode::Opened(const BDirectory*, const char*)
{
    return B_OK;
}

status_t BNode::GetStat(struct stat* info) const
{
    if (info == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    // An open with kNodeFlags follows a symbolic link, so this describes the target, where
    // BEntry::GetStat would describe the link.
    return fstat(fFd, info) == 0 ? B_OK : StatusFromLastError();
}

status_t BNode::SetPermissions(mode_t permissions)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    return fchmod(fFd, permissions & 07777) == 0 ? B_OK : StatusFromLastError();
}

status_t BNode::Sync()
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    return fsync(fFd) == 0 ? B_OK : StatusFromLastError();
}
