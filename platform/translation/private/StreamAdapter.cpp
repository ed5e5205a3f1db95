/*
 * Presents a BPositionIO as the callback stream add-ons use, with offset 0 at the position the
 * object had on construction. The static callbacks recover the adapter from the cookie and forward
 * to fIO, while Seek and Size translate by fBase. A negative starting position is kept as the
 * error in fStatus.
 */
#include "translation/private/StreamAdapter.h"

#include <stdio.h>

namespace kit::translation {

StreamAdapter::StreamAdapter(BPositionIO* io)
    : fIO(io), fBase(io->Position()), fStatus(B_OK)
{
    if (fBase < 0) {
        fStatus = static_cast<status_t>(fBase);
        fBase = 0;
    }
    // The cookie is this object's address, so the adapter must stay in place while the stream is
    // used.
    fStream.cookie = this;
    fStream.read = Read;
    fStream.write = Write;
    fStream.seek = Seek;
    fStream.size = Size;
}

status_t StreamAdapter::Rewind()
{
    off_t result = fIO->Seek(fBase, SEEK_SET);
    return result < 0 ? static_cast<status_t>(result) : B_OK;
}

int64_t StreamAdapter::Read(void* cookie, void* buffer, size_t size)
{
    auto* self = static_cast<StreamAdapter*>(cookie);
    return self->fIO->Read(buffer, size);
}

int64_t StreamAdapter::Write(void* cookie, const void* buffer, size_t size)
{
    auto* self = static_cast<StreamAdapter*>(cookie);
    return self->fIO->Write(buffer, size);
}

int64_t StreamAdapter::Seek(void* cookie, int64_t offset, int whence)
{
    auto* self = static_cast<StreamAdapter*>(cookie);
    off_t from;
    switch (whence) {
        case SEEK_SET:
            from = self->fBase;
            break;
        case SEEK_CUR:
            from = self->fIO->Position();
            break;
        case SEEK_END: {
            off_t size;
            status_t status = self->fIO->GetSize(&size);
            if (status != B_OK)
                return status;
            from = size;
            break;
        }
        default:
            return B_BAD_VALUE;
    }
    if (from < 0)
        return from;
    // With base 100 and end 150, seeking -10 from the end gives target 140 and returns 40. A
    // target before the base, or an overflow, is refused.
    off_t target;
    if (__builtin_add_overflow(from, offset, &target) || target < self->fBase)
        return B_BAD_VALUE;
    off_t result = self->fIO->Seek(target, SEEK_SET);
    if (result < 0)
        return result;
    return result - self->fBase;
}

int64_t StreamAdapter::Size(void* cookie)
{
    auto* self = static_cast<StreamAdapter*>(cookie);
    off_t size;
    status_t status = self->fIO->GetSize(&size);
    if (status != B_OK)
        return status;
    // A base beyond the end gives 0, not a negative size that would read as an error.
    return size > self->fBase ? size - self->fBase : 0;
}

} // namespace kit::translation
