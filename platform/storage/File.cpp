/*
 * Opens a file in a checked mode and moves bytes through its descriptor. Each SetTo runs
 * CheckMode, then BNode's OpenNode, which calls back into Opened to turn directories away, then
 * Finish, which records the mode. The transfer methods test fStatus before fMode, so an unopened
 * file gives B_NO_INIT and one opened the wrong way gives B_NOT_ALLOWED. The descriptor and status
 * live in BNode, and only fMode is added here.
 */
#include <File.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

namespace {

const uint32 kKnownModes = O_ACCMODE | O_CREAT | O_TRUNC | O_EXCL | O_APPEND;
const mode_t kNewFileMode = 0666;

// Opening never waits for the other end of a FIFO; the node goes back to blocking I/O once
// it is open (OpenNode), so reads and writes behave as usual.
int OpenFlags(uint32 openMode)
{
    return static_cast<int>(openMode) | O_NONBLOCK;
}

// One read or write, again when a signal interrupts it; the bytes done or the error.
template<typename Transfer>
ssize_t Transferred(Transfer transfer)
{
    // A result of 0, the end of the file for a read, and a short count are passed on as they are;
    // the caller must ask again for the rest.
    ssize_t done;
    do {
        done = transfer();
    } while (done < 0 && errno == EINTR);
    return done >= 0 ? done : StatusFromLastError();
}

} // namespace

BFile::BFile() : fMode(0) {}

BFile::BFile(const char* path, uint32 openMode) : fMode(0)
{
    // SetTo must run in this class's constructor: called from a BNode constructor, the virtual
    // Opened would not reach the BFile version.
    SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
    SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : fMode(0)
{
    SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* directory, const char* path, uint32 openMode) : fMode(0)
{
    SetTo(directory, path, openMode);
}

BFile::~BFile() = default;

status_t BFile::CheckMode(uint32 openMode)
{
    // The old file is closed first, so a refused mode does not leave the object on its former
    // file.
    Unset();
    // On Linux the access modes are 0, 1 and 2, so both bits set (3) names none of them.
    if ((openMode & ~kKnownModes) != 0 || (openMode & O_ACCMODE) == O_ACCMODE)
        return fStatus = B_BAD_VALUE;
    return B_OK;
}

status_t BFile::Finish(uint32 openMode)
{
    // Opening resets the mode, so it is kept only once the file is open.
    if (fStatus == B_OK)
        fMode = openMode;
    return fStatus;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    if (CheckMode(openMode) != B_OK)
        return fStatus;
    OpenNode(nullptr, path, OpenFlags(openMode), kNewFileMode);
    return Finish(openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    if (CheckMode(openMode) != B_OK)
        return fStatus;
    OpenNode(ref, OpenFlags(openMode), kNewFileMode);
    return Finish(openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    if (CheckMode(openMode) != B_OK)
        return fStatus;
    OpenNode(entry, OpenFlags(openMode), kNewFileMode);
    return Finish(openMode);
}

status_t BFile::SetTo(const BDirectory* directory, const char* path, uint32 openMode)
{
    if (CheckMode(openMode) != B_OK)
        return fStatus;
    // OpenNode would take a null directory as the working directory, so it is stopped here.
    if (directory == nullptr)
        return fStatus = B_BAD_VALUE;
    OpenNode(directory, path, OpenFlags(openMode), kNewFileMode);
    return Finish(openMode);
}

void BFile::Unset()
{
    BNode::Unset();
    fMode = 0;
}

status_t BFile::Opened(const BDirectory*, const char*)
{
    // fStatus is not yet B_OK at this point, so GetStat would fail with B_NO_INIT; fstat goes to
    // the descriptor directly.
    struct stat info;
    if (fstat(fFd, &info) != 0)
        return StatusFromLastError();
    if (S_ISDIR(info.st_mode))
        return B_IS_A_DIRECTORY;
    return B_OK;
}

bool BFile::IsReadable() const
{
    return fStatus == B_OK && (fMode & O_ACCMODE) != O_WRONLY;
}

bool BFile::IsWritable() const
{
    return fStatus == B_OK && (fMode & O_ACCMODE) != O_RDONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (!IsReadable())
        return B_NOT_ALLOWED;
    return Transferred([&] { return read(fFd, buffer, size); });
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (!IsWritable())
        return B_NOT_ALLOWED;
    return Transferred([&] { return write(fFd, buffer, size); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (!IsReadable())
        return B_NOT_ALLOWED;
    if (position < 0)
        return B_BAD_VALUE;
    return Transferred([&] { return pread(fFd, buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (!IsWritable())
        return B_NOT_ALLOWED;
    if (position < 0)
        return B_BAD_VALUE;
    // On Linux pwrite appends when the file was opened with O_APPEND, whatever position says.
    return Transferred([&] { return pwrite(fFd, buffer, size, position); });
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
        return B_BAD_VALUE;
    off_t result = lseek(fFd, position, static_cast<int>(seekMode));
    return result >= 0 ? result : StatusFromLastError();
}

off_t BFile::Position() const
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    off_t result = lseek(fFd, 0, SEEK_CUR);
    return result >= 0 ? result : StatusFromLastError();
}

status_t BFile::SetSize(off_t size)
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (size < 0)
        return B_BAD_VALUE;
    if (!IsWritable())
        return B_NOT_ALLOWED;
    int result;
    do {
        // The file position stays put: cut from 100 bytes to 10, a file at position 50 remains at
        // 50.
        result = ftruncate(fFd, size);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? B_OK : StatusFromLastError();
}

status_t BFile::GetSize(off_t* size) const
{
    // The qualified name picks the inherited version; a plain call would come back here without
    // end.
    return BStatable::GetSize(size);
}
