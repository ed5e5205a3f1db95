/*
 * Presents a bitmap as 32 header bytes followed by its pixel memory, with no second copy of the
 * pixels. Reads and writes are split at offset 32: the first part uses fHeader, the rest goes
 * directly to the bitmap's bits. On an empty stream, header bytes are gathered in any order until
 * all have arrived; then the bitmap is built and pixel writes become possible. DetachBitmap()
 * hands the bitmap over and returns the stream to that empty state.
 */
#include <BitmapStream.h>

#include <math.h>
#include <string.h>

#include <Bitmap.h>
#include <TranslatorAddOn.h>

namespace {

constexpr off_t kHeaderSize = 32;
// Bit i stands for header byte i, so 32 set bits mean a complete header.
constexpr uint32 kAllHeaderBytes = 0xffffffffu;
constexpr uint32 kMaxDataSize = 1u << 28;   // the translators' own bound on a 'bits' stream

void PutBE32(uint8* p, uint32 value)
{
    p[0] = uint8(value >> 24);
    p[1] = uint8(value >> 16);
    p[2] = uint8(value >> 8);
    p[3] = uint8(value);
}

uint32 GetBE32(const uint8* p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

// Copies the float's bit pattern instead of converting its value: 1.0f is stored as 3F 80 00 00.
void PutFloat(uint8* p, float value)
{
    uint32 bits;
    memcpy(&bits, &value, sizeof(bits));
    PutBE32(p, bits);
}

float GetFloat(const uint8* p)
{
    uint32 bits = GetBE32(p);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// NaN and infinities fail. The 1e7 limit stays below 2^24, up to which a float represents each
// whole number exactly.
bool Integral(float value)
{
    return isfinite(value) && fabsf(value) <= 1e7f && floorf(value) == value;
}

} // namespace

BBitmapStream::BBitmapStream(BBitmap* bitmap)
    : fBitmap(bitmap), fHeaderWritten(0), fPosition(0), fSize(0)
{
    memset(fHeader, 0, sizeof(fHeader));
    if (fBitmap != NULL && fBitmap->InitCheck() == B_OK) {
        HeaderFromBitmap();
    } else if (fBitmap != NULL) {
        delete fBitmap;   // an unusable bitmap: the stream is empty
        fBitmap = NULL;
    }
}

BBitmapStream::~BBitmapStream()
{
    delete fBitmap;
}

// Also sets fSize to the full length at once, before any pixels are written: with 400 bytes of
// bits it becomes 432.
void BBitmapStream::HeaderFromBitmap()
{
    BRect bounds = fBitmap->Bounds();
    PutBE32(fHeader, B_TRANSLATOR_BITMAP);
    PutFloat(fHeader + 4, bounds.left);
    PutFloat(fHeader + 8, bounds.top);
    PutFloat(fHeader + 12, bounds.right);
    PutFloat(fHeader + 16, bounds.bottom);
    PutBE32(fHeader + 20, uint32(fBitmap->BytesPerRow()));
    PutBE32(fHeader + 24, uint32(fBitmap->ColorSpace()));
    PutBE32(fHeader + 28, uint32(fBitmap->BitsLength()));
    fHeaderWritten = kAllHeaderBytes;
    fSize = kHeaderSize + fBitmap->BitsLength();
}

// Checks the header fully and builds the new bitmap before deleting the old one, so a refused
// header leaves the stream as it was.
status_t BBitmapStream::BitmapFromHeader(const uint8* header)
{
    if (GetBE32(header) != B_TRANSLATOR_BITMAP)
        return B_BAD_VALUE;
    float left = GetFloat(header + 4), top = GetFloat(header + 8);
    float right = GetFloat(header + 12), bottom = GetFloat(header + 16);
    if (!Integral(left) || !Integral(top) || !Integral(right) || !Integral(bottom) || right < left
        || bottom < top)
        return B_BAD_VALUE;
    // Edges are inclusive: left 0 and right 9 give a width of 10. Doubles keep the product from
    // overflowing before it is compared with the limit.
    double width = double(right) - left + 1, height = double(bottom) - top + 1;
    if (width * height > GLYPHWISE_TRANSLATOR_MAX_PIXELS)
        return B_BAD_VALUE;
    uint32 rowBytes = GetBE32(header + 20);
    color_space space = color_space(GetBE32(header + 24));
    uint32 dataSize = GetBE32(header + 28);
    // The product is taken in 64 bits so it cannot wrap: 40 bytes per row times 10 rows must equal
    // a dataSize of 400.
    if (rowBytes > INT32_MAX || uint64(rowBytes) * uint64(height) != dataSize || dataSize > kMaxDataSize)
        return B_BAD_VALUE;

    BBitmap* bitmap = new BBitmap(BRect(left, top, right, bottom), 0, space, int32(rowBytes));
    // Pixel data is copied by plain offset, so the bitmap must have exactly the row length and
    // size the header promises; any other layout would shift the rows.
    if (bitmap->InitCheck() != B_OK || uint32(bitmap->BytesPerRow()) != rowBytes
        || uint32(bitmap->BitsLength()) != dataSize) {
        delete bitmap;
        return B_BAD_VALUE;
    }
    delete fBitmap;
    fBitmap = bitmap;
    HeaderFromBitmap();
    return B_OK;
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    if (position >= fSize)
        return 0;
    size_t count = size_t(min_c(off_t(size), fSize - position));
    uint8* out = static_cast<uint8*>(buffer);
    size_t done = 0;
    // A read may straddle the header. With fSize 432, reading 10 bytes at 30 takes 2 from fHeader,
    // then 8 from the start of the bits.
    if (position < kHeaderSize) {
        size_t part = size_t(min_c(off_t(count), kHeaderSize - position));
        memcpy(out, fHeader + position, part);
        done = part;
    }
    if (done < count) {
        if (fBitmap == NULL)
            return ssize_t(done);
        off_t offset = position + off_t(done) - kHeaderSize;
        memcpy(out + done, static_cast<const uint8*>(fBitmap->Bits()) + offset, count - done);
        done = count;
    }
    return ssize_t(done);
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    if (size == 0)
        return 0;
    off_t end;
    if (__builtin_add_overflow(position, off_t(size), &end))
        return B_BAD_VALUE;
    const uint8* in = static_cast<const uint8*>(buffer);

    if (position < kHeaderSize) {
        size_t part = size_t(min_c(end, kHeaderSize) - position);
        // Works on a copy, so when the header is refused, fHeader and fHeaderWritten keep their
        // earlier values.
        uint8 header[kHeaderSize];
        memcpy(header, fHeader, sizeof(header));
        memcpy(header + position, in, part);
        uint32 written = fHeaderWritten;
        for (size_t i = 0; i < part; i++)
            written |= 1u << (position + off_t(i));
        if (written == kAllHeaderBytes) {
            // Rewriting an identical header keeps the bitmap and its pixels. A changed one
            // replaces the bitmap, and because all bits are already set, it is judged after each
            // write, not once 32 new bytes have come in.
            bool same = fBitmap != NULL && memcmp(header, fHeader, sizeof(header)) == 0;
            if (!same) {
                status_t status = BitmapFromHeader(header);
                if (status != B_OK)
                    return status;
            }
        } else {
            memcpy(fHeader, header, sizeof(header));
            fHeaderWritten = written;
            fSize = max_c(fSize, min_c(end, kHeaderSize));
        }
    }
    if (end > kHeaderSize) {
        if (fBitmap == NULL)
            return B_BAD_VALUE;   // pixels before a header that says where they go
        off_t dataEnd = kHeaderSize + fBitmap->BitsLength();
        if (end > dataEnd)
            return B_BAD_VALUE;
        // Skips input already used for the header: 10 bytes written at 30 give from = 32, so in +
        // 2 onwards lands at the start of the bits.
        off_t from = max_c(position, kHeaderSize);
        memcpy(static_cast<uint8*>(fBitmap->Bits()) + (from - kHeaderSize), in + (from - position),
               size_t(end - from));
    }
    return ssize_t(size);
}

// The target may lie past the end, where ReadAt() returns 0. ReadAt() and WriteAt() take their own
// position and leave fPosition alone.
off_t BBitmapStream::Seek(off_t position, uint32 seekMode)
{
    off_t base;
    switch (seekMode) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = fPosition; break;
        case SEEK_END: base = fSize; break;
        default: return B_BAD_VALUE;
    }
    off_t target;
    if (__builtin_add_overflow(base, position, &target) || target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

off_t BBitmapStream::Position() const
{
    return fPosition;
}

off_t BBitmapStream::Size() const
{
    return fSize;
}

status_t BBitmapStream::GetSize(off_t* size) const
{
    if (size == NULL)
        return B_BAD_VALUE;
    *size = fSize;
    return B_OK;
}

// Changes only the reported length and where reads stop; the bitmap's memory and fPosition stay as
// they are.
status_t BBitmapStream::SetSize(off_t size)
{
    off_t capacity = fBitmap != NULL ? kHeaderSize + fBitmap->BitsLength() : kHeaderSize;
    if (size < 0 || size > capacity)
        return B_BAD_VALUE;
    fSize = size;
    return B_OK;
}

status_t BBitmapStream::DetachBitmap(BBitmap** bitmap)
{
    if (bitmap == NULL)
        return B_BAD_VALUE;
    if (fBitmap == NULL)
        return B_ERROR;
    *bitmap = fBitmap;
    fBitmap = NULL;
    // Clearing the header and its mask makes the next user supply all 32 bytes again before a new
    // bitmap is built.
    memset(fHeader, 0, sizeof(fHeader));
    fHeaderWritten = 0;
    fPosition = 0;
    fSize = 0;
    return B_OK;
}
