// Readers on small hand-made files whose every pixel is known: run-length BMP, the bit depths
// of BMP, interlaced and many-coloured GIF, JPEG scans that stop early.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TranslationTestUtils.h"

using namespace translation_test;

namespace {

void PutLE16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    PutLE16(out, value & 0xffff);
    PutLE16(out, value >> 16);
}

// A BMP file with a 40-byte header; masks (for bit fields) and palette (R, G, B) follow it.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint32_t bpp, uint32_t compression,
                             const std::vector<uint32_t>& masks, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& data)
{
    uint32_t offset = 14 + 40 + uint32_t(masks.size()) * 4 + uint32_t(palette.size()) * 4;
    std::vector<uint8_t> file = {'B', 'M'};
    PutLE32(file, offset + uint32_t(data.size()));
    PutLE32(file, 0);
    PutLE32(file, offset);
    PutLE32(file, 40);
    PutLE32(file, uint32_t(width));
    PutLE32(file, uint32_t(height));
    PutLE16(file, 1);
    PutLE16(file, bpp);
    PutLE32(file, compression);
    PutLE32(file, uint32_t(data.size()));
    PutLE32(file, 2835);
    PutLE32(file, 2835);
    PutLE32(file, uint32_t(palette.size()));
    PutLE32(file, 0);
    for (uint32_t mask : masks)
        PutLE32(file, mask);
    for (uint32_t rgb : palette) {
        file.push_back(uint8_t(rgb));
        file.push_back(uint8_t(rgb >> 8));
        file.push_back(uint8_t(rgb >> 16));
        file.push_back(0);
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Palette entry i of the test palettes: every index a different colour.
uint32_t PaletteColour(uint32_t i)
{
    return (i * 16 + 1) << 16 | (255 - i * 16) << 8 | (i * 7 + 3);
}

std::vector<uint32_t> TestPalette(uint32_t count)
{
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < count; i++)
        palette.push_back(PaletteColour(i));
    return palette;
}

// Checks a picture against rows of palette indices written as hex digits, top row first; '.'
// is a transparent pixel.
void ExpectIndices(const Picture& picture, const std::vector<std::string>& rows)
{
    ASSERT_EQ(rows.size(), picture.height);
    ASSERT_EQ(rows[0].size(), picture.width);
    bool anyTransparent = false;
    for (uint32_t y = 0; y < picture.height; y++) {
        for (uint32_t x = 0; x < picture.width; x++) {
            const uint8_t* p = picture.At(x, y);
            char want = rows[y][x];
            if (want == '.') {
                anyTransparent = true;
                EXPECT_EQ(0, p[3]) << "pixel " << x << "," << y << " should be transparent";
                continue;
            }
            uint32_t rgb = PaletteColour(uint32_t(std::stoi(std::string(1, want), nullptr, 16)));
            EXPECT_EQ(255, p[3]) << x << "," << y;
            EXPECT_EQ(uint8_t(rgb), p[0]) << x << "," << y;
            EXPECT_EQ(uint8_t(rgb >> 8), p[1]) << x << "," << y;
            EXPECT_EQ(uint8_t(rgb >> 16), p[2]) << x << "," << y;
        }
    }
    EXPECT_EQ(anyTransparent ? B_RGBA32 : B_RGB32, picture.space);
}

} // namespace

TEST(BmpRunLengthTest, RunsEscapesAndLiteralsLandInPlace)
{
    // Rows in the data go bottom to top; the expected rows are written top to bottom.
    struct Case {
        const char* what;
        uint32_t bpp;
        int32_t height;   // negative: rows top to bottom
        std::vector<uint8_t> data;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"4-bit runs, odd literal padded, delta, end of line, end of picture", 4, 4,
         {8, 0x12, 0, 0,                      // 1 2 1 2 ...
          0, 5, 0x34, 0x56, 0x70, 0,          // literal 3 4 5 6 7, padded to 16 bits
          3, 0x88, 0, 0,
          0, 2, 2, 1,                         // two right, one up
          5, 0xab, 0, 1},
         {"..ababa.", "........", "34567888", "12121212"}},
        {"8-bit runs, literal, delta, end of line, end of picture", 8, 4,
         {3, 1, 0, 3, 2, 3, 4, 0, 2, 5, 0, 0,  // 1 1 1, literal 2 3 4 padded, 5 5
          0, 2, 1, 1,                          // one right, one up
          4, 6, 0, 0,
          0, 4, 7, 8, 9, 10, 0, 0,             // literal of even length: no padding
          0, 1},
         {"789a....", ".6666...", "........", "11123455"}},
        {"runs past the right edge are cut there", 8, 2,
         {200, 3, 0, 0, 2, 4, 0, 1},
         {"44....", "333333"}},
        {"a literal past the right edge is cut, the data after it still read", 4, 2,
         {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 2, 0x77, 0, 1},
         {"77..", "1234"}},
        {"jumps past the right edge and past the top write nothing", 8, 2,
         {0, 2, 250, 0, 5, 1, 0, 0, 0, 2, 1, 200, 9, 9, 0, 1},
         {"....", "...."}},
        {"the last row ended without an end-of-picture escape", 8, 2,
         {4, 2, 0, 0, 4, 3, 0, 0},
         {"3333", "2222"}},
        {"top-down rows", 8, -2,
         {2, 1, 0, 0, 2, 2, 0, 1},
         {"11", "22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t width = int32_t(c.rows[0].size());
        std::vector<uint8_t> file = MakeBmp(width, c.height, c.bpp, c.bpp == 8 ? 1 : 2, {},
                                            TestPalette(16), c.data);
        Picture picture;
        ASSERT_EQ(B_OK, Decode(file, picture));
        ExpectIndices(picture, c.rows);
    }
}

TEST(BmpRunLengthTest, DamagedDataIsRefused)
{
    struct Case {
        const char* what;
        uint32_t bpp;
        uint32_t compression;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"data ends in the first row", 8, 1, {4, 1}},
        {"data ends inside a literal", 8, 1, {0, 6, 1, 2, 3}},
        {"data ends inside a jump", 4, 2, {0, 2, 1}},
        {"odd byte at the end", 8, 1, {4, 1, 0, 0, 4}},
        {"RLE8 with four bits per pixel", 4, 1, {0, 1}},
        {"RLE4 with eight bits per pixel", 8, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        Picture picture;
        EXPECT_NE(B_OK, Decode(MakeBmp(4, 2, c.bpp, c.compression, {}, TestPalette(16), c.data), picture))
            << c.what;
    }
}

TEST(BmpDepthTest, SixteenBitWhiteAndPrimariesAreFull)
{
    struct Case {
        const char* what;
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint16_t white, red, green, blue;
    };
    const Case cases[] = {
        {"555", 0, {}, 0x7fff, 0x7c00, 0x03e0, 0x001f},
        {"555 with bit fields", 3, {0x7c00, 0x03e0, 0x001f}, 0x7fff, 0x7c00, 0x03e0, 0x001f},
        {"565", 3, {0xf800, 0x07e0, 0x001f}, 0xffff, 0xf800, 0x07e0, 0x001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data;
        for (uint16_t v : {c.white, c.red, c.green, c.blue, uint16_t(0), uint16_t(0)})
            PutLE16(data, v);   // one row of six: the row is 12 bytes, already 32-bit aligned
        Picture picture;
        ASSERT_EQ(B_OK, Decode(MakeBmp(6, 1, 16, c.compression, c.masks, {}, data), picture));
        ASSERT_EQ(6u, picture.width);
        const uint8_t want[6][3] = {{255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (uint32_t x = 0; x < 6; x++) {
            for (int ch = 0; ch < 3; ch++)
                EXPECT_EQ(want[x][ch], picture.At(x, 0)[ch]) << "pixel " << x << " channel " << ch;
            EXPECT_EQ(255, picture.At(x, 0)[3]);
        }
    }
}

TEST(BmpDepthTest, OneAndFourBitPixelsChangingAlongARowStayInPlace)
{
    // 1 bit: 11 pixels, so the row crosses a byte and is padded; two rows to see their order.
    std::vector<uint8_t> mono = {0xb2, 0x40, 0, 0,    // bottom row: 1011 0010 010
                                 0x4d, 0xa0, 0, 0};   // top row:    0100 1101 101
    Picture picture;
    ASSERT_EQ(B_OK, Decode(MakeBmp(11, 2, 1, 0, {}, TestPalette(2), mono), picture));
    ExpectIndices(picture, {"01001101101", "10110010010"});

    // 4 bits: an odd width, every pixel a different index.
    std::vector<uint8_t> nibbles = {0x01, 0x23, 0x40, 0,
                                    0xfe, 0xdc, 0xb0, 0};
    ASSERT_EQ(B_OK, Decode(MakeBmp(5, 2, 4, 0, {}, TestPalette(16), nibbles), picture));
    ExpectIndices(picture, {"fedcb", "01234"});
}

namespace {

// Decodes in a child process, so that the memory of the decoding shows: the child's status,
// and in peakKilobytes its peak resident size. With extraAddressSpace the child may map only
// that many more bytes than it holds when it starts.
status_t DecodeInChild(const std::vector<uint8_t>& file, long& peakKilobytes, size_t extraAddressSpace = 0)
{
    peakKilobytes = -1;
    pid_t child = fork();
    if (child == -1)
        return B_ERROR;
    if (child == 0) {
        if (extraAddressSpace != 0) {
            long pages = 0;
            FILE* statm = fopen("/proc/self/statm", "r");
            if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1)
                _exit(4);
            fclose(statm);
            rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraAddressSpace;
            rlimit space = {limit, limit};
            if (setrlimit(RLIMIT_AS, &space) != 0)
                _exit(4);
        }
        Picture ignored;
        status_t status = Decode(file, ignored);
        _exit(status == B_OK ? 0 : status == B_ILLEGAL_DATA ? 1 : status == B_NO_MEMORY ? 2 : 3);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return B_ERROR;
    peakKilobytes = usage.ru_maxrss;
    switch (WEXITSTATUS(status)) {
        case 0: return B_OK;
        case 1: return B_ILLEGAL_DATA;
        case 2: return B_NO_MEMORY;
        default: return B_ERROR;
    }
}

} // namespace

TEST(JpegTest, ScanDataThatEndsEarlyIsRefused)
{
    Picture original;
    original.width = 16;
    original.height = 16;
    original.space = B_RGB32;
    for (uint32_t i = 0; i < 16 * 16; i++) {
        const uint8_t pixel[] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 255};
        original.pixels.insert(original.pixels.end(), pixel, pixel + 4);
    }
    std::vector<uint8_t> file = Encode(original, B_JPEG_FORMAT);
    size_t frame = 0;
    for (size_t i = 2; i + 9 < file.size() && frame == 0; i++) {
        if (file[i] == 0xff && (file[i + 1] == 0xc0 || file[i + 1] == 0xc2))
            frame = i;
    }
    ASSERT_NE(0u, frame) << "no frame header";
    Picture picture;
    ASSERT_EQ(B_OK, Decode(file, picture));

    // The frame header claims more rows, or a huge picture, than the scan holds; the file ends
    // properly after the short scan, so only the decoder notices.
    for (uint16_t side : {uint16_t(32), uint16_t(8192)}) {
        std::vector<uint8_t> damaged = file;
        damaged[frame + 5] = uint8_t(side >> 8);
        damaged[frame + 6] = uint8_t(side);
        if (side > 32) {
            damaged[frame + 7] = uint8_t(side >> 8);
            damaged[frame + 8] = uint8_t(side);
        }
        EXPECT_EQ(B_ILLEGAL_DATA, Decode(damaged, picture)) << "height " << side;
    }
}

TEST(JpegTest, PicturesLargerThanTheirDataAreRefusedBeforeAllocating)
{
    // A few hundred bytes that claim 8192 x 8192 pixels (256 MB of picture, more of a
    // progressive file's coefficients) are damaged, and must say so even where memory is short.
    std::vector<uint8_t> file = ReadFile(std::string(FUZZ_CORPUS_DIR) + "/progressive.jpg");
    size_t frame = 0;
    for (size_t i = 2; i + 9 < file.size() && frame == 0; i++) {
        if (file[i] == 0xff && file[i + 1] == 0xc2)
            frame = i;
    }
    ASSERT_NE(0u, frame) << "no progressive frame header";
    for (size_t at : {frame + 5, frame + 7}) {
        file[at] = 0x20;
        file[at + 1] = 0x00;
    }
    long peak = 0;
    EXPECT_EQ(B_ILLEGAL_DATA, DecodeInChild(file, peak));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings leave no room for an address space limit";
#else
    EXPECT_EQ(B_ILLEGAL_DATA, DecodeInChild(file, peak, 64u << 20));
#endif
}

namespace {

int AppendToVector(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF of one frame whose rows are given as palette indices, top row first; interlaced files
// store their rows in the four passes' order.
std::vector<uint8_t> MakeGif(const std::vector<std::vector<uint8_t>>& rows, bool interlaced)
{
    std::vector<uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, AppendToVector, &error);
    EXPECT_NE(nullptr, gif);
    std::vector<GifColorType> colours;
    for (uint32_t i = 0; i < 16; i++) {
        uint32_t rgb = PaletteColour(i);
        colours.push_back(GifColorType{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    ColorMapObject* map = GifMakeMapObject(16, colours.data());
    int width = int(rows[0].size()), height = int(rows.size());
    EXPECT_NE(GIF_ERROR, EGifPutScreenDesc(gif, width, height, 8, 0, map));
    EXPECT_NE(GIF_ERROR, EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr));
    std::vector<int> order;
    if (interlaced) {
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++)
            for (int y = start[pass]; y < height; y += step[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < height; y++)
            order.push_back(y);
    }
    for (int y : order) {
        std::vector<GifPixelType> line(rows[size_t(y)].begin(), rows[size_t(y)].end());
        EXPECT_NE(GIF_ERROR, EGifPutLine(gif, line.data(), width));
    }
    EXPECT_NE(GIF_ERROR, EGifCloseFile(gif, &error));
    GifFreeMapObject(map);
    return file;
}

} // namespace

TEST(GifTest, InterlacedPictureReadsAsItsPlainTwin)
{
    // Eleven rows reach every pass of the interlace, each row its own pattern.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<std::string> expected;
    for (uint8_t y = 0; y < 11; y++) {
        rows.push_back({uint8_t(y % 16), uint8_t((y + 5) % 16), uint8_t((y * 3) % 16)});
        std::string row;
        for (uint8_t index : rows.back())
            row += "0123456789abcdef"[index];
        expected.push_back(row);
    }
    Picture plain, interlaced;
    ASSERT_EQ(B_OK, Decode(MakeGif(rows, false), plain));
    ASSERT_EQ(B_OK, Decode(MakeGif(rows, true), interlaced));
    ExpectIndices(plain, expected);
    ExpectIndices(interlaced, expected);
    EXPECT_EQ(plain.pixels, interlaced.pixels);
}

TEST(GifTest, TwoHundredFiftySixColoursAndTransparencyComeBackExact)
{
    // 256 opaque colours fill a palette on their own; the transparent pixels need one more.
    for (uint32_t transparentPixels : {1u, 32u}) {
        SCOPED_TRACE(transparentPixels);
        Picture picture;
        picture.width = 32;
        picture.height = 9;
        picture.space = B_RGBA32;
        for (uint32_t i = 0; i < picture.width * picture.height; i++) {
            uint32_t colour = i % 256;
            bool clear = i >= 256 && i < 256 + transparentPixels;
            const uint8_t pixel[] = {uint8_t(colour), uint8_t(255 - colour), uint8_t(colour * 7),
                                     uint8_t(clear ? 0 : 255)};
            picture.pixels.insert(picture.pixels.end(), pixel, pixel + 4);
        }
        Picture decoded;
        ASSERT_EQ(B_OK, Decode(Encode(picture, B_GIF_FORMAT), decoded));
        ASSERT_EQ(picture.width, decoded.width);
        ASSERT_EQ(picture.height, decoded.height);
        EXPECT_EQ(B_RGBA32, decoded.space);
        for (uint32_t y = 0; y < picture.height; y++) {
            for (uint32_t x = 0; x < picture.width; x++) {
                const uint8_t* want = picture.At(x, y);
                const uint8_t* got = decoded.At(x, y);
                EXPECT_EQ(want[3], got[3]) << x << "," << y;
                if (want[3] != 0) {
                    EXPECT_EQ(0, memcmp(want, got, 3)) << x << "," << y;
                }
            }
        }
    }
}

TEST(GifTest, AnAnimationShowsItsFirstFrame)
{
    // Two frames with no delay, but a looping extension: the second frame is not laid over.
    std::vector<uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, AppendToVector, &error);
    GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifSetGifVersion(gif, true);
    ASSERT_NE(GIF_ERROR, EGifPutScreenDesc(gif, 2, 1, 8, 0, map));
    ASSERT_NE(GIF_ERROR, EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
    ASSERT_NE(GIF_ERROR, EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"));
    const GifByteType loop[] = {1, 0, 0};
    ASSERT_NE(GIF_ERROR, EGifPutExtensionBlock(gif, 3, loop));
    ASSERT_NE(GIF_ERROR, EGifPutExtensionTrailer(gif));
    for (GifPixelType index : {GifPixelType(0), GifPixelType(1)}) {
        GifPixelType line[2] = {index, index};
        ASSERT_NE(GIF_ERROR, EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr));
        ASSERT_NE(GIF_ERROR, EGifPutLine(gif, line, 2));
    }
    ASSERT_NE(GIF_ERROR, EGifCloseFile(gif, &error));
    GifFreeMapObject(map);

    Picture picture;
    ASSERT_EQ(B_OK, Decode(file, picture));
    EXPECT_EQ(255, picture.At(1, 0)[2]);
    EXPECT_EQ(0, picture.At(1, 0)[0]);
}

namespace {

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The file with a chunk inserted after IHDR (which ends at byte 33).
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& png, const char* type, uint32_t length,
                               const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunk(4);
    SetBigEndian32(chunk, 0, length);
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uint32_t crc = Crc32(chunk.data() + 4, chunk.size() - 4);
    chunk.resize(chunk.size() + 4);
    SetBigEndian32(chunk, chunk.size() - 4, crc);
    std::vector<uint8_t> file;
    file.reserve(png.size() + chunk.size());
    file.insert(file.end(), png.begin(), png.begin() + 33);
    file.insert(file.end(), chunk.begin(), chunk.end());
    file.insert(file.end(), png.begin() + 33, png.end());
    return file;
}

} // namespace

TEST(PngTest, TextChunksAreSkippedWhateverLengthTheyClaim)
{
    Picture original = SamplePicture(true);
    std::vector<uint8_t> png = Encode(original, B_PNG_FORMAT);

    // A well-formed text chunk changes nothing.
    const char text[] = "Comment\0made by hand";
    Picture picture;
    ASSERT_EQ(B_OK, Decode(WithChunk(png, "tEXt", sizeof(text) - 1,
                                     std::vector<uint8_t>(text, text + sizeof(text) - 1)), picture));
    EXPECT_EQ(original.pixels, picture.pixels);

    // A text chunk that claims almost 2 GB in a file of a hundred bytes: refused, and the
    // reader never takes the memory.
    std::vector<uint8_t> huge = WithChunk(png, "tEXt", 0x73740000, {'d', 'a', 't', 'e'});
    huge.resize(33 + 8 + 4);
    long peak = 0;
    EXPECT_EQ(B_ILLEGAL_DATA, DecodeInChild(huge, peak));
    EXPECT_LT(peak, 512 * 1024) << "peak resident kilobytes";
}
namespace {

// A 4 x 6 grey TIFF, uncompressed, in three strips of two rows; pixel (x, y) is 40 y + x.
// stripOffsets may be changed to point elsewhere.
std::vector<uint8_t> MakeGreyTiff(std::vector<uint32_t> stripOffsets = {})
{
    constexpr uint32_t kEntries = 9, kArrays = 8 + 2 + kEntries * 12 + 4, kData = kArrays + 24;
    if (stripOffsets.empty())
        stripOffsets = {kData, kData + 8, kData + 16};
    std::vector<uint8_t> file = {'I', 'I', 42, 0};
    PutLE32(file, 8);
    PutLE16(file, kEntries);
    auto entry = [&file](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        PutLE16(file, tag);
        PutLE16(file, type);
        PutLE32(file, count);
        PutLE32(file, value);   // a SHORT sits in the low half, as little-endian files keep it
    };
    const uint16_t kShort = 3, kLong = 4;
    entry(256, kShort, 1, 4);             // width
    entry(257, kShort, 1, 6);             // height
    entry(258, kShort, 1, 8);             // bits per sample
    entry(259, kShort, 1, 1);             // no compression
    entry(262, kShort, 1, 1);             // black is zero
    entry(273, kLong, 3, kArrays);        // strip offsets
    entry(277, kShort, 1, 1);             // samples per pixel
    entry(278, kShort, 1, 2);             // rows per strip
    entry(279, kLong, 3, kArrays + 12);   // strip byte counts
    PutLE32(file, 0);                     // no further directory
    for (uint32_t offset : stripOffsets)
        PutLE32(file, offset);
    for (int i = 0; i < 3; i++)
        PutLE32(file, 8);
    for (uint8_t y = 0; y < 6; y++)
        for (uint8_t x = 0; x < 4; x++)
            file.push_back(uint8_t(40 * y + x));
    return file;
}

} // namespace

TEST(TiffTest, EveryStripMustBeRead)
{
    Picture picture;
    ASSERT_EQ(B_OK, Decode(MakeGreyTiff(), picture));
    ASSERT_EQ(4u, picture.width);
    ASSERT_EQ(6u, picture.height);
    for (uint32_t y = 0; y < 6; y++) {
        for (uint32_t x = 0; x < 4; x++) {
            const uint8_t* p = picture.At(x, y);
            uint8_t grey = uint8_t(40 * y + x);
            EXPECT_TRUE(p[0] == grey && p[1] == grey && p[2] == grey && p[3] == 255) << x << "," << y;
        }
    }

    // The last strip lies past the end of the file: the picture would come back with a hole.
    std::vector<uint8_t> good = MakeGreyTiff();
    uint32_t data = uint32_t(good.size()) - 24;
    EXPECT_NE(B_OK, Decode(MakeGreyTiff({data, data + 8, 1u << 30}), picture));
    // A strip that starts too late to hold all of its bytes.
    EXPECT_NE(B_OK, Decode(MakeGreyTiff({data, data + 8, data + 20}), picture));
}
