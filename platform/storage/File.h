// BFile: a regular file opened with one of the open modes, read and written as a BPositionIO.
#pragma once

#include <DataIO.h>
#include <Node.h>

class BFile : public BNode, public BPositionIO {
public:
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const BDirectory* directory, const char* path, uint32 openMode);  // path relative to it
    ~BFile() override;   // closes the file

    // openMode: B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, with any of B_CREATE_FILE,
    // B_ERASE_FILE, B_FAIL_IF_EXISTS and B_OPEN_AT_END. New files get mode 0666 less the umask.
    // A directory gives B_IS_A_DIRECTORY. Opening a FIFO never waits for its other end.
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const BDirectory* directory, const char* path, uint32 openMode);
    void Unset() override;

    bool IsReadable() const;
    bool IsWritable() const;

    // BPositionIO. Read and Write use the file position (with B_OPEN_AT_END every write goes
    // to the end); failures are negative status codes.
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

protected:
    status_t Opened(const BDirectory* base, const char* path) override;

private:
    status_t CheckMode(uint32 openMode);
    status_t Finish(uint32 openMode);

    uint32 fMode;
};
