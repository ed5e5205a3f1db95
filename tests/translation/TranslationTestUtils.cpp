/*
 * Carries test pictures to and from image files through one shared translator roster. Encoding
 * lays a picture out as a 'bits' stream, a 32-byte big-endian header followed by the rows, and has
 * the roster translate it; decoding has the roster produce such a stream and parses it back. The
 * builder and the parser must therefore agree on every header offset. The temporary folder and
 * file helpers stand apart from this path.
 */
#include "TranslationTestUtils.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace translation_test {

Picture SamplePicture(bool withAlpha)
{
    Picture picture;
    picture.width = 7;
    picture.height = 5;
    picture.space = withAlpha ? B_RGBA32 : B_RGB32;
    for (uint32_t y = 0; y < picture.height; y++) {
        for (uint32_t x = 0; x < picture.width; x++) {
            uint32_t i = y * picture.width + x;
            // i runs from 0 to 34, so blue falls from 255 to 17 without wrapping and alone makes
            // each pixel distinct.
            picture.pixels.push_back(uint8_t(255 - i * 7));        // blue
            picture.pixels.push_back(uint8_t(x * 40 + 5));         // green
            picture.pixels.push_back(uint8_t(y * 60 + 3));         // red
            picture.pixels.push_back(withAlpha ? uint8_t(i == 0 ? 0 : i * 255 / 34) : 255);
        }
    }
    return picture;
}

// A nonzero rowBytes must be at least width * 4, or copying the last row would run past the
// buffer. Padding bytes stay zero.
std::vector<uint8_t> MakeBits(const Picture& picture, uint32_t rowBytes)
{
    if (rowBytes == 0)
        rowBytes = picture.width * 4;
    std::vector<uint8_t> data(32 + size_t(rowBytes) * picture.height, 0);
    SetBigEndian32(data, 0, 'bits');
    SetBigEndianFloat(data, 4, 0);
    SetBigEndianFloat(data, 8, 0);
    // The bounds are inclusive, so a width of 7 is stored as a right edge of 6.
    SetBigEndianFloat(data, 12, float(picture.width - 1));
    SetBigEndianFloat(data, 16, float(picture.height - 1));
    SetBigEndian32(data, 20, rowBytes);
    SetBigEndian32(data, 24, picture.space);
    SetBigEndian32(data, 28, rowBytes * picture.height);
    for (uint32_t y = 0; y < picture.height; y++)
        memcpy(&data[32 + size_t(y) * rowBytes], picture.At(0, y), size_t(picture.width) * 4);
    return data;
}

namespace {

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

float BigEndianFloat(const uint8_t* p)
{
    uint32_t bits = BigEndian32(p);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

// The picture's size and colour space are set before the last checks, so they may have changed
// even when the result is false; the pixels are replaced only on success.
bool ParseBits(const void* data, size_t size, Picture& picture)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size < 32 || BigEndian32(p) != 'bits')
        return false;
    picture.width = uint32_t(BigEndianFloat(p + 12) - BigEndianFloat(p + 4)) + 1;
    picture.height = uint32_t(BigEndianFloat(p + 16) - BigEndianFloat(p + 8)) + 1;
    uint32_t rowBytes = BigEndian32(p + 20);
    picture.space = color_space(BigEndian32(p + 24));
    uint32_t dataSize = BigEndian32(p + 28);
    // The size must match exactly: 7 x 5 pixels without padding need 32 + 28 * 5 = 172 bytes, and
    // one byte more or less is refused.
    if ((picture.space != B_RGB32 && picture.space != B_RGBA32) || rowBytes < picture.width * 4
        || dataSize != rowBytes * picture.height || size != 32 + size_t(dataSize))
        return false;
    picture.pixels.clear();
    for (uint32_t y = 0; y < picture.height; y++) {
        const uint8_t* row = p + 32 + size_t(y) * rowBytes;
        // Copies only the visible part of the row, which drops any padding.
        picture.pixels.insert(picture.pixels.end(), row, row + size_t(picture.width) * 4);
    }
    return true;
}

std::vector<uint8_t> Contents(const BMallocIO& io)
{
    const uint8_t* data = static_cast<const uint8_t*>(io.Buffer());
    return std::vector<uint8_t>(data, data + io.BufferLength());
}

// Overwrites four bytes in place; the vector must already reach offset + 4.
void SetBigEndian32(std::vector<uint8_t>& data, size_t offset, uint32_t value)
{
    data[offset] = uint8_t(value >> 24);
    data[offset + 1] = uint8_t(value >> 16);
    data[offset + 2] = uint8_t(value >> 8);
    data[offset + 3] = uint8_t(value);
}

void SetBigEndianFloat(std::vector<uint8_t>& data, size_t offset, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    SetBigEndian32(data, offset, bits);
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphwise-translation-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy. If it
    // fails, fPath stays empty and the destructor removes nothing.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
        fPath = buffer.data();
}

TempFolder::~TempFolder()
{
    if (!fPath.empty()) {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
}

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& data) const
{
    std::string path = fPath + "/" + name;
    // The stream is closed on return, so the data is flushed before the caller uses the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return path;
}

// A file that can't be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BTranslatorRoster& Roster()
{
    // Built on first use and never deleted, so no roster destructor runs at program exit.
    static BTranslatorRoster* roster = [] {
        auto* r = new BTranslatorRoster;
        r->AddTranslators(BUILD_TRANSLATOR_DIR);
        return r;
    }();
    return *roster;
}

// Returns the first match in the roster's order, or 0 when no translator has the type as its first
// output format.
translator_id WriterOf(uint32 type)
{
    translator_id* ids = nullptr;
    int32 count = 0;
    translator_id found = 0;
    Roster().GetAllTranslators(&ids, &count);
    for (int32 i = 0; i < count && found == 0; i++) {
        const translation_format* formats;
        int32 n;
        Roster().GetOutputFormats(ids[i], &formats, &n);
        if (n > 0 && formats[0].type == type)
            found = ids[i];
    }
    delete[] ids;
    return found;
}

std::vector<uint8_t> Encode(const Picture& picture, uint32 type)
{
    std::vector<uint8_t> bits = MakeBits(picture);
    BMemoryIO source(bits.data(), bits.size());
    BMallocIO destination;
    status_t status = Roster().Translate(WriterOf(type), &source, nullptr, &destination, type);
    // A failure is recorded but doesn't stop the test; the caller still gets whatever was written.
    EXPECT_EQ(B_OK, status);
    return Contents(destination);
}

status_t Decode(const std::vector<uint8_t>& file, Picture& picture)
{
    BMemoryIO source(file.data(), file.size());
    BMallocIO destination;
    // No translator is named, so the roster has to identify the source itself.
    status_t status = Roster().Translate(&source, nullptr, nullptr, &destination, B_TRANSLATOR_BITMAP);
    // A translation that succeeds but yields a malformed stream counts as B_ERROR.
    if (status == B_OK && !ParseBits(destination.Buffer(), destination.BufferLength(), picture))
        status = B_ERROR;
    return status;
}

} // namespace translation_test
