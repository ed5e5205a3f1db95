// BBitmapStream: a BBitmap seen as a stream in the standard bitmap format ('bits': a 32-byte
// big-endian header, then the bitmap's bits). Made with a bitmap, it is a source to read from;
// made empty, it receives a 'bits' stream and builds the bitmap its header describes.
#pragma once

#include <DataIO.h>
#include <TranslatorFormats.h>

class BBitmap;

class BBitmapStream : public BPositionIO {
public:
    // Takes ownership of bitmap (NULL: an empty stream). The stream deletes the bitmap it
    // holds unless it was taken with DetachBitmap.
    explicit BBitmapStream(BBitmap* bitmap = NULL);
    ~BBitmapStream() override;

    // Writing the 32 header bytes makes the bitmap they describe (B_BAD_VALUE for a header that
    // does not describe a bitmap the kit can make, or more than 2^26 pixels); pixel data goes
    // into its bits. Writes before a complete header or past the end of the bits fail with
    // B_BAD_VALUE.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    off_t Size() const;
    status_t GetSize(off_t* size) const override;
    // Only within what the stream holds (the header and the bits); B_BAD_VALUE otherwise.
    status_t SetSize(off_t size) override;

    // Hands the bitmap to the caller, who deletes it; the stream is empty afterwards.
    // B_BAD_VALUE for a NULL argument, B_ERROR when there is no bitmap.
    status_t DetachBitmap(BBitmap** bitmap);

private:
    BBitmapStream(const BBitmapStream&) = delete;
    BBitmapStream& operator=(const BBitmapStream&) = delete;

    void HeaderFromBitmap();
    status_t BitmapFromHeader(const uint8* header);

    BBitmap* fBitmap;
    uint8 fHeader[32];       // big-endian, as on the wire
    uint32 fHeaderWritten;   // one bit per header byte received while empty
    off_t fPosition;
    off_t fSize;
};
