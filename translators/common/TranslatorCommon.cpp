/*
 * Moves pictures between host streams, an in-memory B, G, R, A Image and the file format of a
 * Codec. TranslateImage picks the route: a plain copy, a decode followed by WriteBitsConsuming, or
 * ReadBits followed by an encode or a rewrite. ReadBits lets ReadBitsHeader check every field
 * before it allocates, then goes on reading rows from where the header ended. The palette pointer
 * is the only state shared between calls, so SetHost has to come before any kCmap8 picture is
 * converted.
 */
#include "TranslatorCommon.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace translators {

namespace {

// Borrowed from the host, not copied, so the host's table must outlive every conversion. It stays
// null until SetHost accepts a host.
const uint8_t (*sPalette)[4] = nullptr;

} // namespace

void SetHost(const glyphwise_host* host)
{
    // A host with another ABI version may lay out its structure differently, so its fields are not
    // read. The palette then keeps its former value, and while that is null ReadBits turns kCmap8
    // pictures away.
    if (host != nullptr && host->abi_version == GLYPHWISE_TRANSLATOR_ABI_VERSION)
        sPalette = host->cmap8_palette;
}

status_t CheckDimensions(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return B_ILLEGAL_DATA;
    // The sides are tested before the area, so the product cannot wrap: 65535 * 65535 fits easily
    // in 64 bits.
    if (width > kMaxReaderSide || height > kMaxReaderSide || width * height > GLYPHWISE_TRANSLATOR_MAX_PIXELS)
        return B_NO_MEMORY;
    return B_OK;
}

namespace {

status_t CheckBitsDimensions(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return B_ILLEGAL_DATA;
    // Each side alone may reach the whole pixel limit, so a picture one row high can be very wide.
    // With both sides at most 2^28 the product is at most 2^56 and cannot wrap.
    if (width > kMaxBitsPixels || height > kMaxBitsPixels || width * height > kMaxBitsPixels)
        return B_NO_MEMORY;
    return B_OK;
}

} // namespace

status_t AllocateImage(Image& image, uint64_t width, uint64_t height, bool hasAlpha, Source source)
{
    status_t status = source == Source::Bits ? CheckBitsDimensions(width, height) : CheckDimensions(width, height);
    if (status != B_OK)
        return status;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.hasAlpha = hasAlpha;
    // The largest 'bits' picture needs 2^28 * 4 = 2^30 bytes, which fits even a 32-bit size_t.
    // When allocation fails the dimensions are already set but the buffer is empty, a mismatch
    // that WriteBitsHeader refuses.
    return image.pixels.Allocate(size_t(width) * size_t(height) * 4) ? B_OK : B_NO_MEMORY;
}

bool PixelBuffer::Allocate(size_t size)
{
    // The old memory goes first, so two pictures are never held at once. Pointers taken earlier
    // from data() or Row() are dead after this, even when the new allocation fails.
    free(fData);
    fData = static_cast<uint8_t*>(calloc(size, 1));
    fSize = fData != nullptr ? size : 0;
    return fData != nullptr;
}

void PixelBuffer::ReleaseFront(size_t size)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so a page shared with a neighbouring heap block or
    // with bytes not yet released is left alone. With 4096-byte pages, data at 0x1010 and a size
    // of 0x3000, the range 0x2000 to 0x4000 is given back.
    uintptr_t start = (reinterpret_cast<uintptr_t>(fData) + page - 1) / page * page;
    uintptr_t end = (reinterpret_cast<uintptr_t>(fData) + std::min(size, fSize)) / page * page;
    if (fData != nullptr && end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// --- streams ---

status_t ReadExactly(glyphwise_stream* stream, void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        // A stream may deliver less than was asked for, so the loop goes on until the buffer is
        // full.
        int64_t got = stream->read(stream->cookie, out, size);
        if (got < 0)
            return static_cast<status_t>(got);
        // Zero is the end of the stream. A count above size would make the subtraction below wrap
        // and the loop run on past the buffer.
        if (got == 0 || static_cast<uint64_t>(got) > size)
            return B_ILLEGAL_DATA;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return B_OK;
}

status_t WriteAll(glyphwise_stream* stream, const void* buffer, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        int64_t put = stream->write(stream->cookie, in, size);
        if (put < 0)
            return static_cast<status_t>(put);
        // Treating zero progress as an error also keeps this loop from spinning forever.
        if (put == 0 || static_cast<uint64_t>(put) > size)
            return B_IO_ERROR;   // the destination is full or refuses more
        in += put;
        size -= static_cast<size_t>(put);
    }
    return B_OK;
}

status_t SeekTo(glyphwise_stream* stream, int64_t position)
{
    int64_t result = stream->seek(stream->cookie, position, SEEK_SET);
    if (result < 0)
        return static_cast<status_t>(result);
    return result == position ? B_OK : B_IO_ERROR;
}

int64_t StreamSize(glyphwise_stream* stream)
{
    return stream->size(stream->cookie);
}

status_t ReadAll(glyphwise_stream* stream, std::vector<uint8_t>& data, uint64_t limit)
{
    int64_t size = StreamSize(stream);
    if (size < 0)
        return static_cast<status_t>(size);
    // The limit is tested before the resize, so an oversized stream costs no memory.
    if (static_cast<uint64_t>(size) > limit)
        return B_ILLEGAL_DATA;
    status_t status = SeekTo(stream, 0);
    if (status != B_OK)
        return status;
    try {
        data.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    // For an empty stream the size is 0 and ReadExactly returns B_OK without touching data(),
    // which may be null then.
    return ReadExactly(stream, data.data(), data.size());
}

status_t CopyStream(glyphwise_stream* source, glyphwise_stream* destination)
{
    status_t status = SeekTo(source, 0);
    if (status != B_OK)
        return status;
    uint8_t buffer[64 * 1024];
    for (;;) {
        // A short read is normal here: whatever arrived is passed on at its own length, and only a
        // read of 0 ends the copy.
        int64_t got = source->read(source->cookie, buffer, sizeof(buffer));
        if (got < 0)
            return static_cast<status_t>(got);
        if (got == 0)
            return B_OK;
        if (static_cast<uint64_t>(got) > sizeof(buffer))
            return B_IO_ERROR;
        status = WriteAll(destination, buffer, static_cast<size_t>(got));
        if (status != B_OK)
            return status;
    }
}

uint32_t ReadBE32(const uint8_t* p)
{
    // Each byte is widened before the shift, since a first byte of 0x80 or more would otherwise be
    // shifted into the sign bit of an int. The bytes 62 69 74 73 give 0x62697473, which is 'bits'.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t ReadLE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteBE32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

void WriteLE16(uint8_t* p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void WriteLE32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// --- the standard bitmap format ---

namespace {

float ReadBEFloat(const uint8_t* p)
{
    uint32_t bits = ReadBE32(p);
    float value;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules; 0x3f800000
    // becomes 1.0.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Bits per pixel of the colour spaces the translators convert; 0 for the others.
uint32_t BitsPerPixel(uint32_t colorSpace)
{
    // A colour space added here needs a case in ConvertRow too, which has no default and would
    // leave the rows zeroed.
    switch (colorSpace) {
        case kGray1: return 1;
        case kGray8:
        case kCmap8: return 8;
        case kRgb16: return 16;
        case kRgb32:
        case kRgb32Big:
        case kRgba32: return 32;
        default: return 0;
    }
}

bool IntegralCoordinate(float value)
{
    // The bound lies below 2^24, up to which a float holds every whole number exactly, and it
    // keeps the later conversion to int64_t well defined.
    return isfinite(value) && fabsf(value) <= 1e7f && floorf(value) == value;
}

} // namespace

status_t ReadBitsHeader(glyphwise_stream* stream, BitsHeader& header)
{
    status_t status = SeekTo(stream, 0);
    if (status != B_OK)
        return status;
    uint8_t raw[kBitsHeaderSize];
    status = ReadExactly(stream, raw, sizeof(raw));
    // A stream too short for a header is taken as some other format, not as a damaged bitmap.
    // Errors of the stream itself pass through.
    if (status != B_OK)
        return status == B_ILLEGAL_DATA ? B_NO_TRANSLATOR : status;
    if (ReadBE32(raw) != kBitsType)
        return B_NO_TRANSLATOR;

    float left = ReadBEFloat(raw + 4);
    float top = ReadBEFloat(raw + 8);
    float right = ReadBEFloat(raw + 12);
    float bottom = ReadBEFloat(raw + 16);
    if (!IntegralCoordinate(left) || !IntegralCoordinate(top) || !IntegralCoordinate(right)
        || !IntegralCoordinate(bottom) || right < left || bottom < top)
        return B_ILLEGAL_DATA;
    // The bounds are inclusive, hence the + 1: left 0 and right 639 make 640 columns. Subtracting
    // as integers avoids float rounding, as the span may reach 20000000, beyond 2^24.
    uint64_t width = uint64_t(int64_t(right) - int64_t(left)) + 1;
    uint64_t height = uint64_t(int64_t(bottom) - int64_t(top)) + 1;
    status = CheckBitsDimensions(width, height);
    if (status != B_OK)
        return status;

    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.rowBytes = ReadBE32(raw + 20);
    header.colorSpace = ReadBE32(raw + 24);
    header.dataSize = ReadBE32(raw + 28);

    uint32_t bpp = BitsPerPixel(header.colorSpace);
    if (bpp == 0)
        return B_NO_TRANSLATOR;
    // Rounds up to whole bytes: 10 pixels of kGray1 need (10 + 7) / 8 = 2. The 64-bit width
    // matters, as 2^28 pixels of 32 bits are 2^33 bits.
    uint64_t minRow = (width * bpp + 7) / 8;
    if (header.rowBytes < minRow)
        return B_ILLEGAL_DATA;
    // The product is taken in 64 bits, so a wrapped value cannot happen to match dataSize.
    if (uint64_t(header.rowBytes) * height != header.dataSize || header.dataSize > kMaxBitsDataSize)
        return B_ILLEGAL_DATA;
    int64_t size = StreamSize(stream);
    if (size < 0)
        return static_cast<status_t>(size);
    // Bytes after the announced data are allowed; missing ones are not.
    if (uint64_t(size) < kBitsHeaderSize + uint64_t(header.dataSize))
        return B_ILLEGAL_DATA;
    return B_OK;
}

namespace {

// The alpha byte of a B, G, R, A pixel read as a native 32-bit value.
constexpr uint32_t kOpaqueMask = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0xff000000u : 0x000000ffu;

void ConvertRow(uint32_t colorSpace, const uint8_t* in, uint8_t* out, uint32_t width, bool& sawAlpha)
{
    switch (colorSpace) {
        case kRgb32:
            // Whole pixels at a time, so the compiler can vectorise the common case.
            for (uint32_t x = 0; x < width; x++) {
                uint32_t pixel;
                memcpy(&pixel, in + size_t(x) * 4, 4);
                // The fourth byte of kRgb32 is ignored on input and forced to 255, so 10 20 30 00
                // becomes 10 20 30 ff.
                pixel |= kOpaqueMask;
                memcpy(out + size_t(x) * 4, &pixel, 4);
            }
            break;
        case kRgba32:
            memcpy(out, in, size_t(width) * 4);
            break;
        case kRgb32Big:
            for (uint32_t x = 0; x < width; x++, in += 4, out += 4) {
                // The source order is unused, red, green, blue, so the colour bytes are reversed
                // and in[0] is dropped.
                out[0] = in[3]; out[1] = in[2]; out[2] = in[1]; out[3] = 255;
            }
            break;
        case kRgb16:
            for (uint32_t x = 0; x < width; x++, in += 2, out += 4) {
                uint16_t v = ReadLE16(in);
                uint8_t r = uint8_t(v >> 11), g = uint8_t((v >> 5) & 0x3f), b = uint8_t(v & 0x1f);
                // Repeating the high bits in the low ones stretches 5 or 6 bits over the full
                // range: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132, where a plain
                // shift would stop at 248.
                out[0] = uint8_t(b << 3 | b >> 2);
                out[1] = uint8_t(g << 2 | g >> 4);
                out[2] = uint8_t(r << 3 | r >> 2);
                out[3] = 255;
            }
            break;
        case kCmap8:
            for (uint32_t x = 0; x < width; x++, out += 4) {
                // Palette entries are read as red, green, blue, alpha. The pointer is not tested
                // here; ReadBits has done so. Only entries that pixels really use can set
                // sawAlpha.
                const uint8_t* c = sPalette[in[x]];
                out[0] = c[2]; out[1] = c[1]; out[2] = c[0]; out[3] = c[3];
                if (c[3] != 255)
                    sawAlpha = true;
            }
            break;
        case kGray8:
            for (uint32_t x = 0; x < width; x++, out += 4)
                out[0] = out[1] = out[2] = in[x], out[3] = 255;
            break;
        case kGray1:
            // A set bit is black, as the platform draws its one-bit bitmaps.
            for (uint32_t x = 0; x < width; x++, out += 4) {
                // The highest bit of a byte is its leftmost pixel: x = 10 looks in byte 1 and
                // shifts by 7 - 2 = 5.
                bool set = (in[x >> 3] >> (7 - (x & 7))) & 1;
                out[0] = out[1] = out[2] = set ? 0 : 255;
                out[3] = 255;
            }
            break;
    }
}

} // namespace

status_t ReadBits(glyphwise_stream* stream, Image& image)
{
    BitsHeader header;
    status_t status = ReadBitsHeader(stream, header);
    if (status != B_OK)
        return status;
    if (header.colorSpace == kCmap8 && sPalette == nullptr)
        return B_NO_TRANSLATOR;
    status = AllocateImage(image, header.width, header.height, header.colorSpace == kRgba32, Source::Bits);
    if (status != B_OK)
        return status;
    // One source row is held at a time, so the raw data never sits in memory beside the whole
    // picture. The row includes any padding, which must be read to reach the next row but is not
    // converted.
    std::vector<uint8_t> row;
    try {
        row.resize(header.rowBytes);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    bool sawAlpha = false;
    for (uint32_t y = 0; y < header.height; y++) {
        status = ReadExactly(stream, row.data(), row.size());
        if (status != B_OK)
            return status;
        ConvertRow(header.colorSpace, row.data(), image.Row(y), header.width, sawAlpha);
    }
    // Whether a kCmap8 picture has alpha is known only after its last row.
    if (sawAlpha)
        image.hasAlpha = true;
    return B_OK;
}

namespace {

status_t WriteBitsHeader(glyphwise_stream* stream, const Image& image)
{
    // A picture whose buffer does not match its dimensions is refused before anything is written,
    // so the header never announces more or less than the pixels that follow.
    if (CheckBitsDimensions(image.width, image.height) != B_OK
        || image.pixels.size() != size_t(image.width) * image.height * 4)
        return B_BAD_VALUE;
    uint8_t raw[kBitsHeaderSize];
    auto putFloat = [](uint8_t* p, float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        WriteBE32(p, bits);
    };
    // The check above caps the picture at 2^28 pixels, so rowBytes and the data size are at most
    // 2^30 and fit in 32 bits.
    uint32_t rowBytes = image.width * 4;
    WriteBE32(raw, kBitsType);
    putFloat(raw + 4, 0);
    putFloat(raw + 8, 0);
    // Right and bottom are inclusive, so a width of 640 is written as 639.
    putFloat(raw + 12, float(image.width - 1));
    putFloat(raw + 16, float(image.height - 1));
    WriteBE32(raw + 20, rowBytes);
    WriteBE32(raw + 24, image.hasAlpha ? kRgba32 : kRgb32);
    WriteBE32(raw + 28, rowBytes * image.height);
    return WriteAll(stream, raw, sizeof(raw));
}

} // namespace

status_t WriteBits(glyphwise_stream* stream, const Image& image)
{
    status_t status = WriteBitsHeader(stream, image);
    if (status != B_OK)
        return status;
    return WriteAll(stream, image.pixels.data(), image.pixels.size());
}

status_t WriteBitsConsuming(glyphwise_stream* stream, Image& image)
{
    // Small pictures are not worth the calls.
    constexpr size_t kPiece = 4 * 1024 * 1024;
    status_t status = WriteBitsHeader(stream, image);
    // A failed header skips the loop. A picture of 9 MiB goes out in pieces of 4, 4 and 1 MiB.
    for (size_t at = 0; status == B_OK && at < image.pixels.size(); at += kPiece) {
        size_t length = std::min(kPiece, image.pixels.size() - at);
        status = WriteAll(stream, image.pixels.data() + at, length);
        // The range is counted from the front each time, so a page only partly written in one
        // round is released in the next. The image must not be used afterwards, since its released
        // pages read as zero.
        if (image.pixels.size() > kPiece)
            image.pixels.ReleaseFront(at + length);
    }
    return status;
}

// --- a translator between one file format and 'bits' ---

int32_t IdentifyImage(const Codec& codec, glyphwise_stream* source, uint32_t wantType)
{
    if (wantType != 0 && wantType != kBitsType && wantType != codec.type)
        return B_NO_TRANSLATOR;
    // The codec's own format is tried first. If this seek fails, ReadBitsHeader seeks again and
    // meets the error itself.
    if (SeekTo(source, 0) == B_OK && codec.recognise(source))
        return 0;
    BitsHeader header;
    status_t status = ReadBitsHeader(source, header);
    if (status == B_OK)
        return 1;
    // ReadBitsHeader itself gives these two only once the 'bits' magic has matched, so they tell
    // of a bad or oversized bitmap; other failures just mean that the input is not for this
    // translator.
    return status == B_ILLEGAL_DATA || status == B_NO_MEMORY ? status : B_NO_TRANSLATOR;
}

int32_t TranslateImage(const Codec& codec, glyphwise_stream* source, int32_t inputIndex, uint32_t wantType,
                       glyphwise_stream* destination)
{
    if (wantType != 0 && wantType != kBitsType && wantType != codec.type)
        return B_NO_TRANSLATOR;
    // The decoder depends on this seek, because recognising the format may have moved the stream.
    // CopyStream and ReadBits seek for themselves.
    status_t status = SeekTo(source, 0);
    if (status != B_OK)
        return status;
    Image image;
    if (inputIndex == 0) {
        // When the input already has the wanted format its bytes are copied without decoding, so
        // nothing is lost to a second encoding.
        if (wantType == codec.type)
            return CopyStream(source, destination);
        status = codec.decode(source, image);
        if (status != B_OK)
            return status;
        return WriteBitsConsuming(destination, image);
    }
    if (inputIndex != 1)
        return B_BAD_VALUE;
    status = ReadBits(source, image);
    if (status != B_OK)
        return status;
    // A wantType of 0 asks for the other format: 'bits' input is then encoded, while the codec's
    // own input became 'bits' above. An explicit 'bits' request rewrites the picture with 4-byte
    // pixels, no row padding and its origin at 0, 0.
    if (wantType == kBitsType)
        return WriteBitsConsuming(destination, image);
    return codec.encode(image, destination);
}

} // namespace translators
