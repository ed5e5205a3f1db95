/*
 * Answers questions about a file system object from the stat record that the subclass's GetStat
 * fills in. The queries here keep nothing between calls, so each one fetches a fresh record. The
 * type tests turn a failed GetStat into false, while the getters return its status and leave the
 * caller's value unwritten.
 */
#include <Statable.h>

BStatable::~BStatable() = default;

bool BStatable::IsFile() const
{
    struct stat info;
    return GetStat(&info) == B_OK && S_ISREG(info.st_mode);
}

bool BStatable::IsDirectory() const
{
    struct stat info;
    return GetStat(&info) == B_OK && S_ISDIR(info.st_mode);
}

bool BStatable::IsSymLink() const
{
    struct stat info;
    return GetStat(&info) == B_OK && S_ISLNK(info.st_mode);
}

status_t BStatable::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    struct stat info;
    status_t status = GetStat(&info);
    if (status == B_OK)
        *size = info.st_size;
    return status;
}

status_t BStatable::GetPermissions(mode_t* permissions) const
{
    if (permissions == nullptr)
        return B_BAD_VALUE;
    struct stat info;
    status_t status = GetStat(&info);
    // The mask drops the file type bits: 0100644 becomes 0644.
    if (status == B_OK)
        *permissions = info.st_mode & 07777;
    return status;
}

status_t BStatable::GetModificationTime(time_t* when) const
{
    if (when == nullptr)
        return B_BAD_VALUE;
    struct stat info;
    status_t status = GetStat(&info);
    if (status == B_OK)
        *when = info.st_mtime;
    return status;
}
