// BMP images, read and written by this code. Writing gives 24-bit files for opaque images and
// 32-bit files with an alpha mask (BITMAPV4HEADER) for images with alpha. Reading takes
// uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit files and run-length compressed 4- and 8-bit
// files with any of the usual headers.
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "TranslatorCommon.h"

using translators::Image;
using translators::ReadLE16;
using translators::ReadLE32;
using translators::WriteLE16;
using translators::WriteLE32;

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;
constexpr uint32_t kPixelsPerMetre = 2835;   // 72 dpi

// Needs the stream at its start, which IdentifyImage sees to before the call. The 18 bytes are the
// 14-byte file header and the first field of the info header, its own size. The letters 'BM' alone
// would match too much, so that size must also be one of the known ones. A failed or short read
// counts as no match.
bool Recognise(glyphwise_stream* source)
{
    uint8_t start[18];
    if (translators::ReadExactly(source, start, sizeof(start)) != B_OK || start[0] != 'B' || start[1] != 'M')
        return false;
    uint32_t headerSize = ReadLE32(start + 14);
    return headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56
        || headerSize == 64 || headerSize == 108 || headerSize == 124;
}

// One channel described by a bit mask: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Derives shift and width from the mask. For 0x03e0 the first loop stops at bit 5 and the
    // second counts five set bits, giving shift 5 and bits 5. A zero mask must leave early,
    // because the first loop would never find a set bit.
    void Set(uint32_t m)
    {
        mask = m;
        shift = 0;
        bits = 0;
        if (m == 0)
            return;
        while (((m >> shift) & 1) == 0)
            shift++;
        // The test against 32 comes first, since a mask reaching the top bit would otherwise lead
        // to a shift by 32, which is undefined for a 32-bit value.
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            bits++;
    }

    // Scales the channel's value to 0..255, whatever its width in the file.
    uint8_t Extract(uint32_t value) const
    {
        // A channel without a mask reads as full. This is what makes images without an alpha mask
        // opaque.
        if (bits == 0)
            return 255;
        uint32_t v = (value & mask) >> shift;
        // Wide channels keep their top eight bits: a 10-bit 1023 is shifted by 2 and gives 255.
        if (bits >= 8)
            return uint8_t(v >> (bits - 8));
        // Narrow channels are stretched so that the largest value becomes exactly 255. With 5 bits
        // max is 31, so 31 gives 255 and 16 gives 4080 / 31 = 131.
        uint32_t max = (1u << bits) - 1;
        return uint8_t(v * 255 / max);
    }
};

// Run-length data of a 4- or 8-bit picture: runs of one index (two alternating ones in 4-bit
// files), literal stretches padded to 16 bits, and escapes for the end of a line, the end of
// the picture and a jump ahead. Pixels the data never reaches stay transparent. Runs and
// jumps past the edge of the picture are cut there; nothing is written outside it.
class RleDecoder {
public:
    RleDecoder(Image& image, const uint8_t (*palette)[4], uint32_t bpp, bool topDown)
        : fImage(image), fPalette(palette), fBpp(bpp), fTopDown(topDown)
    {
    }

    // Walks the data two bytes at a time. A nonzero first byte is a run length with the index in
    // the second; a zero first byte makes the second an escape code or the length of a literal
    // stretch. Decoding ends with the last row or the end-of-picture escape, and running out of
    // data before either is an error.
    status_t Decode(const uint8_t* data, size_t size)
    {
        size_t at = 0;
        while (fRow < fImage.height) {
            // `at` moves forward only after a check of what is left, so it never exceeds `size`
            // and this unsigned subtraction cannot wrap.
            if (size - at < 2)
                return B_ILLEGAL_DATA;   // the data ends before the picture does
            uint8_t count = data[at], value = data[at + 1];
            at += 2;
            if (count > 0) {
                // In 4-bit files the byte holds two indices that take turns, high half first:
                // count 3 with value 0x12 draws 1, 2, 1.
                for (uint32_t i = 0; i < count; i++)
                    Put(fBpp == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0f));
                continue;
            }
            switch (value) {
                case 0:   // end of line
                    fX = 0;
                    fRow++;
                    break;
                case 1:   // end of picture
                    return B_OK;
                case 2:   // jump right and up
                    if (size - at < 2)
                        return B_ILLEGAL_DATA;
                    // Clamping to the width and height keeps the position at most one step outside
                    // the picture. A jump that reaches the height ends the loop, and the picture
                    // counts as decoded.
                    fX = std::min(fX + data[at], fImage.width);
                    fRow = std::min(fRow + data[at + 1], fImage.height);
                    at += 2;
                    break;
                default: {   // a literal stretch of `value` pixels
                    // Two 4-bit indices share a byte, and the stretch is then filled up to an even
                    // length. Five 4-bit pixels need 3 bytes and occupy 4; the padding must be
                    // skipped too, or the next pair would be read out of step.
                    size_t bytes = fBpp == 8 ? value : (size_t(value) + 1) / 2;
                    size_t padded = (bytes + 1) & ~size_t(1);
                    if (size - at < padded)
                        return B_ILLEGAL_DATA;
                    for (uint32_t i = 0; i < value; i++) {
                        uint8_t byte = data[at + (fBpp == 8 ? i : i / 2)];
                        Put(fBpp == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0f));
                    }
                    at += padded;
                    break;
                }
            }
        }
        return B_OK;   // every row is done; what may follow does not matter
    }

    // True when every pixel of the picture was written.
    bool Complete() const { return fWritten == uint64_t(fImage.width) * fImage.height; }

private:
    // Draws one pixel at the current position and steps right. A row does not wrap into the next
    // one by itself: after the last column further pixels are dropped until an escape moves on.
    void Put(uint32_t index)
    {
        if (fX < fImage.width && fRow < fImage.height) {
            // Rows are counted as the file stores them, normally from the bottom, so in a picture
            // of height 3 file row 0 lands in image row 2.
            uint32_t y = fTopDown ? fRow : fImage.height - 1 - fRow;
            uint8_t* out = fImage.Row(y) + size_t(fX) * 4;
            out[0] = fPalette[index][0];
            out[1] = fPalette[index][1];
            out[2] = fPalette[index][2];
            out[3] = 255;
            fWritten++;
        }
        if (fX < fImage.width)
            fX++;   // past the edge, the rest of the run is cut
    }

    Image& fImage;
    const uint8_t (*fPalette)[4];
    uint32_t fBpp;
    bool fTopDown;
    uint32_t fX = 0;
    uint32_t fRow = 0;      // rows in file order
    // Within a row the position only moves right, and rows only move forward, so no pixel is drawn
    // twice. That is why Complete() can compare this plain count with the picture's area.
    uint64_t fWritten = 0;
};

// Loads the compressed data in one piece and decodes it into an image the caller has already
// allocated. The pixels must still be zeroed then, as the decoder leaves those it skips untouched.
status_t DecodeRle(glyphwise_stream* source, uint64_t fileSize, uint32_t dataOffset, uint32_t dataSize,
                   const uint8_t (*palette)[4], uint32_t bpp, bool topDown, Image& image)
{
    if (dataOffset >= fileSize)
        return B_ILLEGAL_DATA;
    uint64_t size = fileSize - dataOffset;
    // The size in the header is used only when it is nonzero and smaller than the rest of the
    // file; otherwise everything after dataOffset is taken.
    if (dataSize != 0 && dataSize < size)
        size = dataSize;
    if (size > translators::kMaxDataSize)
        return B_ILLEGAL_DATA;
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    status_t status = translators::SeekTo(source, dataOffset);
    if (status == B_OK)
        status = translators::ReadExactly(source, data.data(), data.size());
    if (status != B_OK)
        return status;
    RleDecoder decoder(image, palette, bpp, topDown);
    status = decoder.Decode(data.data(), data.size());
    // Skipped pixels have alpha 0, so the image has alpha exactly when some pixel was never drawn.
    if (status == B_OK)
        image.hasAlpha = !decoder.Complete();
    return status;
}

// Reads the headers, then the masks, then the palette in stream order, because each is found right
// after the one before. Only the pixel data is reached by a seek. All output pixels are stored as
// B, G, R, A.
status_t Decode(glyphwise_stream* source, Image& image)
{
    int64_t fileSize = translators::StreamSize(source);
    if (fileSize < 0)
        return static_cast<status_t>(fileSize);
    uint8_t header[kFileHeaderSize + 124 + 16];
    memset(header, 0, sizeof(header));
    status_t status = translators::SeekTo(source, 0);
    if (status == B_OK)
        status = translators::ReadExactly(source, header, kFileHeaderSize + 4);
    if (status != B_OK)
        return status;
    uint32_t dataOffset = ReadLE32(header + 10);
    uint32_t infoSize = ReadLE32(header + 14);
    // These limits keep the next read inside `header`. Four bytes of the info header were already
    // read to learn its size, so only infoSize - 4 remain.
    if (infoSize != 12 && (infoSize < 40 || infoSize > 124))
        return B_ILLEGAL_DATA;
    // A 40-byte header with bit fields has its three masks right after it.
    status = translators::ReadExactly(source, header + kFileHeaderSize + 4, infoSize - 4);
    if (status != B_OK)
        return status;
    const uint8_t* info = header + kFileHeaderSize;

    int64_t width, height;
    uint32_t bpp, compression = kRgb, colorsUsed = 0, dataSize = 0;
    if (infoSize == 12) {
        width = ReadLE16(info + 4);
        // The height is signed even in the 12-byte header; a negative one means the rows are
        // stored from top to bottom.
        height = int16_t(ReadLE16(info + 6));
        bpp = ReadLE16(info + 10);
    } else {
        width = int32_t(ReadLE32(info + 4));
        height = int32_t(ReadLE32(info + 8));
        bpp = ReadLE16(info + 14);
        compression = ReadLE32(info + 16);
        dataSize = ReadLE32(info + 20);
        colorsUsed = ReadLE32(info + 32);
    }
    // Height is held in 64 bits, so negating even the smallest 32-bit value does not overflow.
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        return B_ILLEGAL_DATA;
    bool rle = compression == kRle8 || compression == kRle4;
    if (compression != kRgb && !rle && compression != kBitfields && compression != kAlphaBitfields)
        return B_NO_TRANSLATOR;   // embedded JPEG or PNG is not read
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return B_ILLEGAL_DATA;
    // Each run-length method is tied to its own depth, 8 or 4 bits, and bit masks make sense only
    // for 16 and 32 bits. Plain uncompressed files pass with any depth accepted above.
    if (rle ? bpp != (compression == kRle8 ? 8u : 4u)
            : compression != kRgb && bpp != 16 && bpp != 32)
        return B_ILLEGAL_DATA;
    status = translators::CheckDimensions(uint64_t(width), uint64_t(height));
    if (status != B_OK)
        return status;

    Channel red, green, blue, alpha;
    if (compression == kRgb || rle) {
        if (bpp == 16) {
            // Uncompressed 16-bit pixels hold five bits per colour, with the top bit unused.
            red.Set(0x7c00); green.Set(0x03e0); blue.Set(0x001f);
        } else {
            // In 24- and 32-bit pixels blue is the lowest byte. No alpha mask is set here, so the
            // fourth byte of an uncompressed 32-bit pixel is ignored and the image comes out
            // opaque.
            red.Set(0xff0000); green.Set(0xff00); blue.Set(0xff);
        }
    } else {
        uint8_t masks[16];
        memset(masks, 0, sizeof(masks));
        // Headers of 52 bytes or more contain the masks at offset 40, and from 56 bytes on an
        // alpha mask as well. With a shorter header they come next in the stream and must be
        // consumed here, or the palette and pixel positions would no longer follow. A mask that is
        // absent stays 0.
        if (infoSize >= 52) {
            memcpy(masks, info + 40, infoSize >= 56 ? 16 : 12);
        } else {
            size_t count = compression == kAlphaBitfields ? 16 : 12;
            status = translators::ReadExactly(source, masks, count);
            if (status != B_OK)
                return status;
        }
        red.Set(ReadLE32(masks));
        green.Set(ReadLE32(masks + 4));
        blue.Set(ReadLE32(masks + 8));
        alpha.Set(ReadLE32(masks + 12));
    }

    // The palette follows the headers (and masks): 3-byte entries after the oldest header.
    uint8_t palette[256][4];
    memset(palette, 0, sizeof(palette));
    if (bpp <= 8) {
        // A count of 0 means a full palette, such as 16 entries for 4 bits. Larger counts are cut
        // to what an index can reach, which also keeps the loop within the 256 entries; indices
        // beyond a short palette find black.
        uint32_t count = colorsUsed != 0 ? colorsUsed : (1u << bpp);
        if (count > (1u << bpp))
            count = 1u << bpp;
        uint32_t entrySize = infoSize == 12 ? 3 : 4;
        for (uint32_t i = 0; i < count; i++) {
            status = translators::ReadExactly(source, palette[i], entrySize);
            if (status != B_OK)
                return status;
        }
    }

    if (rle) {
        status = translators::AllocateImage(image, uint64_t(width), uint64_t(height), false);
        if (status != B_OK)
            return status;
        return DecodeRle(source, uint64_t(fileSize), dataOffset, dataSize, palette, bpp, topDown, image);
    }

    // Rows are padded to a multiple of 4 bytes. Three 24-bit pixels take 72 bits, so (72 + 31) /
    // 32 = 3 words, or 12 bytes.
    uint64_t rowSize = (uint64_t(width) * bpp + 31) / 32 * 4;
    // Checked before the image is allocated, so a short file with large dimensions costs no pixel
    // memory.
    if (uint64_t(dataOffset) + rowSize * uint64_t(height) > uint64_t(fileSize))
        return B_ILLEGAL_DATA;
    status = translators::AllocateImage(image, uint64_t(width), uint64_t(height), alpha.bits != 0);
    if (status != B_OK)
        return status;
    std::vector<uint8_t> row;
    try {
        row.resize(size_t(rowSize));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    // The data need not begin right after the palette, so the position is set from the file
    // header.
    status = translators::SeekTo(source, dataOffset);
    if (status != B_OK)
        return status;
    for (uint32_t fileRow = 0; fileRow < image.height; fileRow++) {
        status = translators::ReadExactly(source, row.data(), row.size());
        if (status != B_OK)
            return status;
        uint32_t y = topDown ? fileRow : image.height - 1 - fileRow;
        uint8_t* out = image.Row(y);
        const uint8_t* in = row.data();
        for (uint32_t x = 0; x < image.width; x++, out += 4) {
            if (bpp <= 8) {
                uint32_t bitOffset = x * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bitOffset
                // 12: byte 1, shifted by 8 - 4 - 4 = 0 and masked with 15, which is its low half.
                uint32_t index = (in[bitOffset / 8] >> (8 - bpp - bitOffset % 8)) & ((1u << bpp) - 1);
                out[0] = palette[index][0];
                out[1] = palette[index][1];
                out[2] = palette[index][2];
                out[3] = 255;
            } else {
                uint32_t value;
                if (bpp == 16)
                    value = ReadLE16(in + x * 2);
                else if (bpp == 24)
                    value = uint32_t(in[x * 3]) | uint32_t(in[x * 3 + 1]) << 8 | uint32_t(in[x * 3 + 2]) << 16;
                else
                    value = ReadLE32(in + x * 4);
                out[0] = blue.Extract(value);
                out[1] = green.Extract(value);
                out[2] = red.Extract(value);
                out[3] = alpha.Extract(value);
            }
        }
    }
    return B_OK;
}

// Writes header and rows front to back without seeking, so every size must be known before the
// first byte goes out.
status_t Encode(const Image& image, glyphwise_stream* destination)
{
    bool withAlpha = image.hasAlpha;
    uint32_t bpp = withAlpha ? 32 : 24;
    uint32_t infoSize = withAlpha ? kV4HeaderSize : kInfoHeaderSize;
    uint64_t rowSize = (uint64_t(image.width) * bpp + 31) / 32 * 4;
    uint64_t dataSize = rowSize * image.height;
    uint64_t offset = kFileHeaderSize + infoSize;
    // File size and data size are stored in 32-bit fields; a larger image is refused before
    // anything is written.
    if (offset + dataSize > UINT32_MAX)
        return B_BAD_VALUE;

    uint8_t header[kFileHeaderSize + kV4HeaderSize];
    memset(header, 0, sizeof(header));
    header[0] = 'B';
    header[1] = 'M';
    WriteLE32(header + 2, uint32_t(offset + dataSize));
    WriteLE32(header + 10, uint32_t(offset));
    uint8_t* info = header + kFileHeaderSize;
    WriteLE32(info, infoSize);
    WriteLE32(info + 4, image.width);
    WriteLE32(info + 8, image.height);   // positive: rows bottom to top
    WriteLE16(info + 12, 1);
    WriteLE16(info + 14, uint16_t(bpp));
    WriteLE32(info + 16, withAlpha ? kBitfields : kRgb);
    WriteLE32(info + 20, uint32_t(dataSize));
    WriteLE32(info + 24, kPixelsPerMetre);
    WriteLE32(info + 28, kPixelsPerMetre);
    // The masks describe B, G, R, A bytes read as a little-endian value. This matches the memory
    // layout of Image, so rows with alpha can be copied as they are.
    if (withAlpha) {
        WriteLE32(info + 40, 0x00ff0000);
        WriteLE32(info + 44, 0x0000ff00);
        WriteLE32(info + 48, 0x000000ff);
        WriteLE32(info + 52, 0xff000000);
        WriteLE32(info + 56, 0x73524742);   // 'sRGB'
    }
    status_t status = translators::WriteAll(destination, header, size_t(offset));
    if (status != B_OK)
        return status;

    std::vector<uint8_t> row;
    try {
        // The zeros supply the padding of 24-bit rows, which the loop below never touches. At
        // width 1 a row has 4 bytes: three of colour and one of padding.
        row.assign(size_t(rowSize), 0);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    for (uint32_t fileRow = 0; fileRow < image.height; fileRow++) {
        // The positive height in the header promises rows from the bottom up, so the last image
        // row goes out first.
        const uint8_t* in = image.Row(image.height - 1 - fileRow);
        if (withAlpha) {
            memcpy(row.data(), in, size_t(image.width) * 4);
        } else {
            uint8_t* out = row.data();
            for (uint32_t x = 0; x < image.width; x++, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
        status = translators::WriteAll(destination, row.data(), row.size());
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

// IdentifyImage and TranslateImage work through this table: recognise tests the source, decode
// serves input index 0 and encode serves input index 1.
const translators::Codec kCodec = {'BMPf', Recognise, Decode, Encode};

} // namespace

GLYPHWISE_IMAGE_TRANSLATOR(kCodec, "BMP images", "Reads and writes BMP images.", 100,
                           'BMPf', "image/bmp", "BMP image", 0.8f, 0.6f)
