// The byte-stream interfaces: BDataIO (sequential), BPositionIO (seekable) and BMallocIO (memory).
#pragma once

#include <SupportDefs.h>

// Subclasses supply Read and Write, which may move fewer bytes than asked; the Exactly calls
// repeat them until the full size is done and treat a result of 0 as the end.
class BDataIO {
public:
    virtual ~BDataIO();
    // Both return the number of bytes moved, or a negative status.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* buffer, size_t size) = 0;

    // Loop until all bytes are moved: B_OK, B_IO_ERROR when the stream ends early, or its own error.
    status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
    status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);
};

// A subclass that provides ReadAt, WriteAt, Seek and Position inherits sequential Read and Write,
// and a GetSize that relies on SEEK_END.
class BPositionIO : public BDataIO {
public:
    ~BPositionIO() override;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;   // SEEK_SET, SEEK_CUR, SEEK_END
    virtual off_t Position() const = 0;
    virtual status_t SetSize(off_t size);
    virtual status_t GetSize(off_t* size) const;
};

// Not copyable, because the destructor frees fData and two copies would free the same block.
class BMallocIO : public BPositionIO {
public:
    BMallocIO();
    ~BMallocIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;

    void SetBlockSize(size_t blockSize);
    // Valid until a write or SetSize reallocates or frees the buffer; null while nothing is
    // allocated.
    const void* Buffer() const { return fData; }
    size_t BufferLength() const { return fLength; }

private:
    BMallocIO(const BMallocIO&) = delete;
    BMallocIO& operator=(const BMallocIO&) = delete;
    status_t Reserve(size_t size);

    size_t fBlockSize = 256;
    // At least fLength; the bytes beyond fLength are spare room.
    size_t fMallocSize = 0;
    size_t fLength = 0;
    char* fData = nullptr;
    // May lie beyond fLength: reads there return 0 and a write fills the gap with zeros.
    off_t fPosition = 0;
};

// Borrows the caller's memory, which must outlive the object.
class BMemoryIO : public BPositionIO {
public:
    BMemoryIO(void* data, size_t length);
    BMemoryIO(const void* data, size_t length);   // read-only
    ~BMemoryIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;

private:
    bool fReadOnly;
    char* fData;
    size_t fLength;
    // Fixed at the constructed length; fLength can drop below it through SetSize and rise again
    // through writes.
    size_t fCapacity;
    off_t fPosition = 0;
};
