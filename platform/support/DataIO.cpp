/*
 * Implements byte streams over memory and the helpers shared by seekable streams. ReadExactly and
 * WriteExactly loop over the virtual Read and Write; BPositionIO builds those two from Position,
 * ReadAt or WriteAt, and Seek, so a memory stream supplies only the positioned calls. BMallocIO
 * owns a buffer that grows as needed, whereas BMemoryIO works in the caller's buffer and stops at
 * its capacity. Both keep one position, which ReadAt and WriteAt leave alone.
 */
#include <DataIO.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

BDataIO::~BDataIO() = default;

// A short read simply continues the loop. bytesRead is set on failure too, so the caller can see
// how much of the buffer was filled.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    status_t status = B_OK;
    while (done < size) {
        ssize_t got = Read(out + done, size - done);
        if (got < 0) {
            status = static_cast<status_t>(got);
            break;
        }
        if (got == 0) {
            status = B_IO_ERROR;   // ended early
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (bytesRead != nullptr)
        *bytesRead = done;
    return status;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    status_t status = B_OK;
    while (done < size) {
        ssize_t put = Write(in + done, size - done);
        if (put < 0) {
            status = static_cast<status_t>(put);
            break;
        }
        // A write that moves nothing could repeat forever, so it ends the loop as an error.
        if (put == 0) {
            status = B_IO_ERROR;
            break;
        }
        done += static_cast<size_t>(put);
    }
    if (bytesWritten != nullptr)
        *bytesWritten = done;
    return status;
}

// --- BPositionIO ---

BPositionIO::~BPositionIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
    off_t position = Position();
    ssize_t got = ReadAt(position, buffer, size);
    // The position advances by what was actually moved; after an error or at the end of the data
    // it stays put.
    if (got > 0)
        Seek(position + got, SEEK_SET);
    return got;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
    off_t position = Position();
    ssize_t put = WriteAt(position, buffer, size);
    if (put > 0)
        Seek(position + put, SEEK_SET);
    return put;
}

status_t BPositionIO::SetSize(off_t)
{
    return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    // Seek is not const in the interface; measuring by seeking does not change the data.
    BPositionIO* self = const_cast<BPositionIO*>(this);
    off_t saved = self->Position();
    off_t end = self->Seek(0, SEEK_END);
    // Restored before the result is examined, so a failed seek to the end does not skip this step.
    self->Seek(saved, SEEK_SET);
    if (end < 0)
        return static_cast<status_t>(end);
    *size = end;
    return B_OK;
}

namespace {

// Only computes the target; the callers reject a negative one, which also catches an unknown mode.
// With length 100, SEEK_END and -10 give 90.
off_t ResolveSeek(off_t position, uint32 seekMode, off_t current, off_t length)
{
    switch (seekMode) {
        case SEEK_SET: return position;
        case SEEK_CUR: return current + position;
        case SEEK_END: return length + position;
        default: return B_BAD_VALUE;
    }
}

ssize_t ReadFromMemory(const char* data, size_t length, off_t position, void* buffer, size_t size)
{
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if (static_cast<size_t>(position) >= length)
        return 0;
    size_t count = min_c(size, length - static_cast<size_t>(position));
    memcpy(buffer, data + position, count);
    return static_cast<ssize_t>(count);
}

} // namespace

// --- BMallocIO ---

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO()
{
    free(fData);
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
    // Reserve divides by the block size, so zero must not be stored.
    fBlockSize = blockSize > 0 ? blockSize : 1;
}

// Makes room for size bytes without changing fLength. The need is rounded up to whole blocks, then
// raised to at least twice the old capacity: with blocks of 256 and 1024 bytes held, asking for
// 1030 rounds to 1280 and allocates 2048.
status_t BMallocIO::Reserve(size_t size)
{
    if (size <= fMallocSize)
        return B_OK;
    size_t wanted = (size + fBlockSize - 1) / fBlockSize * fBlockSize;
    // Grow geometrically so that many small writes stay linear overall.
    if (wanted < fMallocSize * 2)
        wanted = fMallocSize * 2;
    char* data = static_cast<char*>(realloc(fData, wanted));
    if (data == nullptr)
        return B_NO_MEMORY;
    fData = data;
    fMallocSize = wanted;
    return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    return ReadFromMemory(fData, fLength, position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    size_t end = static_cast<size_t>(position) + size;
    if (Reserve(end) != B_OK)
        return B_NO_MEMORY;
    // A seek may have put the position past the end; the gap is cleared so that it reads as zeros
    // rather than leftover memory.
    if (static_cast<size_t>(position) > fLength)
        memset(fData + fLength, 0, static_cast<size_t>(position) - fLength);
    memcpy(fData + position, buffer, size);
    if (end > fLength)
        fLength = end;
    return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
    off_t target = ResolveSeek(position, seekMode, fPosition, static_cast<off_t>(fLength));
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
    if (size < 0)
        return B_BAD_VALUE;
    if (size == 0) {
        free(fData);
        fData = nullptr;
        fMallocSize = 0;
        fLength = 0;
        return B_OK;
    }
    if (Reserve(static_cast<size_t>(size)) != B_OK)
        return B_NO_MEMORY;
    // Needed even without new memory: shrinking to a nonzero size only lowers fLength, so after
    // going from 100 to 10 bytes, growing to 50 would expose old bytes 10 to 49.
    if (static_cast<size_t>(size) > fLength)
        memset(fData + fLength, 0, static_cast<size_t>(size) - fLength);
    fLength = static_cast<size_t>(size);
    return B_OK;
}

// --- BMemoryIO ---

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fReadOnly(false), fData(static_cast<char*>(data)), fLength(length), fCapacity(length)
{
}

// The const is cast away so that both constructors share one field; fReadOnly then makes WriteAt
// and SetSize refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fReadOnly(true), fData(static_cast<char*>(const_cast<void*>(data))), fLength(length), fCapacity(length)
{
}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
    return ReadFromMemory(fData, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if (static_cast<size_t>(position) >= fCapacity)
        return 0;
    // The write is cut to the space left: 5 bytes at position 8 of a 10-byte buffer store 2.
    // WriteExactly then gets 0 from its next call and reports B_IO_ERROR.
    size_t count = min_c(size, fCapacity - static_cast<size_t>(position));
    memcpy(fData + position, buffer, count);
    if (static_cast<size_t>(position) + count > fLength)
        fLength = static_cast<size_t>(position) + count;
    return static_cast<ssize_t>(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
    off_t target = ResolveSeek(position, seekMode, fPosition, static_cast<off_t>(fLength));
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (size < 0 || static_cast<size_t>(size) > fCapacity)
        return B_ERROR;
    fLength = static_cast<size_t>(size);
    return B_OK;
}
