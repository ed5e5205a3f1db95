// Maps POSIX errno values to the kit's status codes; a raw errno never leaves the kit.
#pragma once

#include <errno.h>

#include <SupportDefs.h>

namespace kit::support {

// Takes the positive errno value, not a call's -1 result. Several errors can share one status, so
// the mapping can't be reversed.
inline status_t StatusFromErrno(int error)
{
    switch (error) {
        case 0: return B_OK;
        case ENOMEM: return B_NO_MEMORY;
        case EIO: return B_IO_ERROR;
        case EACCES:
        case EPERM: return B_PERMISSION_DENIED;
        case EINVAL: return B_BAD_VALUE;
        case ETIMEDOUT: return B_TIMED_OUT;
        case EINTR: return B_INTERRUPTED;
        // On Linux EWOULDBLOCK is the same number, so this case covers it and a separate label
        // would not compile.
        case EAGAIN: return B_WOULD_BLOCK;
        case EBUSY: return B_BUSY;
        case ENOENT: return B_ENTRY_NOT_FOUND;
        case EEXIST: return B_FILE_EXISTS;
        case ENAMETOOLONG: return B_NAME_TOO_LONG;
        case ENOTDIR: return B_NOT_A_DIRECTORY;
        case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
        case ENOSPC: return B_DEVICE_FULL;
        case EROFS: return B_READ_ONLY_DEVICE;
        case EISDIR: return B_IS_A_DIRECTORY;
        case EMFILE:
        case ENFILE: return B_NO_MORE_FDS;
        case EXDEV: return B_CROSS_DEVICE_LINK;
        case ELOOP: return B_LINK_LIMIT;
        case EPIPE: return B_BUSTED_PIPE;
        case ENOTSUP: return B_UNSUPPORTED;
        // Linux reports a missing extended attribute this way, so it reads like a missing file.
        case ENODATA: return B_ENTRY_NOT_FOUND;
        // Anything unlisted still comes out as a failure, never as B_OK.
        default: return B_ERROR;
    }
}

} // namespace kit::support
