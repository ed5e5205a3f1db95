// BBitmapStream as source and destination, and loading pictures with BTranslationUtils.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include "TranslationTestUtils.h"

using namespace translation_test;

namespace {

// Copies row by row, since the bitmap's rows may be longer than width times 4 bytes. Bounds
// include their last pixel, hence the minus one. The caller gets a new bitmap; the tests hand it
// to a BBitmapStream and delete it themselves only after detaching it.
BBitmap* MakeBitmap(const Picture& picture)
{
    auto* bitmap = new BBitmap(BRect(0, 0, picture.width - 1, picture.height - 1), picture.space);
    for (uint32_t y = 0; y < picture.height; y++)
        memcpy(static_cast<uint8_t*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow(), picture.At(0, y),
               size_t(picture.width) * 4);
    return bitmap;
}

// Compares the pixels of each row and leaves out any padding behind them, whose content is not
// fixed. A null bitmap ends this helper but not the test that called it.
void ExpectPixels(const Picture& want, const BBitmap* bitmap)
{
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(BRect(0, 0, want.width - 1, want.height - 1), bitmap->Bounds());
    EXPECT_EQ(want.space, bitmap->ColorSpace());
    for (uint32_t y = 0; y < want.height; y++) {
        const uint8_t* row = static_cast<const uint8_t*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow();
        EXPECT_EQ(0, memcmp(row, want.At(0, y), size_t(want.width) * 4)) << "row " << y;
    }
}

} // namespace

TEST(BitmapStreamTest, BitmapReadsAsTheStandardFormat)
{
    Picture picture = SamplePicture(true);
    BBitmapStream stream(MakeBitmap(picture));
    std::vector<uint8_t> expected = MakeBits(picture);
    ASSERT_EQ(off_t(expected.size()), stream.Size());
    // Ten bytes more than the stream holds, so the read has to stop at the stream's end and return
    // the smaller count.
    std::vector<uint8_t> read(expected.size() + 10, 0xee);
    EXPECT_EQ(ssize_t(expected.size()), stream.ReadAt(0, read.data(), read.size()));
    read.resize(expected.size());
    EXPECT_EQ(expected, read);
    // Reads across the header's end and past the stream's end.
    uint8_t piece[8];
    // The header is 32 bytes long, so this takes its last 4 bytes and the first 4 bytes of pixels
    // in one read.
    EXPECT_EQ(8, stream.ReadAt(28, piece, 8));
    EXPECT_EQ(0, memcmp(piece, &expected[28], 8));
    EXPECT_EQ(0, stream.ReadAt(off_t(expected.size()), piece, 8));
}

TEST(BitmapStreamTest, BitmapRoundTripsThroughEveryFormat)
{
    Picture picture = SamplePicture(true);
    for (uint32 type : {uint32(B_PNG_FORMAT), uint32(B_TIFF_FORMAT), uint32(B_WEBP_FORMAT), uint32(B_BMP_FORMAT),
                        uint32(B_TRANSLATOR_BITMAP)}) {
        BBitmapStream source(MakeBitmap(picture));
        BMallocIO file;
        ASSERT_EQ(B_OK, Roster().Translate(WriterOf(type), &source, nullptr, &file, type));
        // Writing left the position at the end; decoding has to start from the first byte.
        file.Seek(0, SEEK_SET);
        BBitmap* bitmap = BTranslationUtils::GetBitmap(&file, &Roster());
        ExpectPixels(picture, bitmap);
        delete bitmap;

        BBitmap* detached = nullptr;
        // Detaching hands the bitmap to the test, which must delete it. The stream has none left
        // to give a second time.
        EXPECT_EQ(B_OK, source.DetachBitmap(&detached));
        EXPECT_EQ(B_ERROR, source.DetachBitmap(&detached)) << "only once";
        delete detached;
    }
}

TEST(BitmapStreamTest, PaletteBitmapIsWrittenThroughTheSystemColours)
{
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 3, 0), B_CMAP8);
    ASSERT_EQ(B_OK, bitmap->InitCheck());
    // Three ordinary palette entries and the index that stands for transparent, one for each of
    // the four pixels.
    const uint8 indices[] = {0, 10, 100, B_TRANSPARENT_MAGIC_CMAP8};
    memcpy(bitmap->Bits(), indices, 4);
    BBitmapStream source(bitmap);
    BMallocIO png;
    ASSERT_EQ(B_OK, Roster().Translate(WriterOf(B_PNG_FORMAT), &source, nullptr, &png, B_PNG_FORMAT));
    png.Seek(0, SEEK_SET);
    BBitmap* decoded = BTranslationUtils::GetBitmap(&png, &Roster());
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(B_RGBA32, decoded->ColorSpace());
    const color_map* map = system_colors();
    const uint8* pixels = static_cast<const uint8*>(decoded->Bits());
    // B_RGBA32 keeps its bytes in the order blue, green, red, alpha, so pixel i starts at i * 4.
    // Ordinary colours must come out opaque.
    for (int i = 0; i < 3; i++) {
        rgb_color c = map->color_list[indices[i]];
        EXPECT_EQ(c.blue, pixels[i * 4]) << i;
        EXPECT_EQ(c.green, pixels[i * 4 + 1]) << i;
        EXPECT_EQ(c.red, pixels[i * 4 + 2]) << i;
        EXPECT_EQ(255, pixels[i * 4 + 3]) << i;
    }
    // Byte 15 is the alpha of the fourth pixel: 3 * 4 + 3.
    EXPECT_EQ(0, pixels[15]) << "the transparent index stays transparent";
    delete decoded;
}

TEST(BitmapStreamTest, EmptyStreamBuildsTheBitmapItsHeaderDescribes)
{
    Picture picture = SamplePicture(false);
    std::vector<uint8_t> bits = MakeBits(picture);

    BBitmapStream stream;
    BBitmap* none = nullptr;
    EXPECT_EQ(B_ERROR, stream.DetachBitmap(&none));
    EXPECT_EQ(B_BAD_VALUE, stream.DetachBitmap(nullptr));
    // The size and format of the bitmap come from the header, so pixels cannot be taken before it.
    EXPECT_EQ(B_BAD_VALUE, stream.WriteAt(32, bits.data() + 32, 4)) << "pixels before the header";
    // The header in two pieces, then the pixels in one.
    EXPECT_EQ(10, stream.Write(bits.data(), 10));
    // With 10 + 22 bytes the header is complete. The stream then reports its full size although no
    // pixel has been written yet.
    EXPECT_EQ(22, stream.Write(bits.data() + 10, 22));
    EXPECT_EQ(off_t(bits.size()), stream.Size());
    EXPECT_EQ(ssize_t(bits.size() - 32), stream.Write(bits.data() + 32, bits.size() - 32));
    // The position is now at the end, and the size is fixed by the header, so neither a further
    // byte nor a larger size is accepted.
    EXPECT_EQ(B_BAD_VALUE, stream.Write(bits.data(), 1)) << "past the end of the bits";
    EXPECT_EQ(B_BAD_VALUE, stream.SetSize(off_t(bits.size()) + 1));

    BBitmap* bitmap = nullptr;
    ASSERT_EQ(B_OK, stream.DetachBitmap(&bitmap));
    ExpectPixels(picture, bitmap);
    delete bitmap;
    // Without its bitmap the stream is empty again.
    EXPECT_EQ(0, stream.Size());
}

TEST(BitmapStreamTest, HeadersThatDescribeNoBitmapAreRefused)
{
    std::vector<uint8_t> good = MakeBits(SamplePicture(false));
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Each case overwrites one 32-bit field of a good header at the given offset, so the refusal
    // can come from that field alone.
    const Case cases[] = {
        {"magic", 0, 'PNG '},
        {"rows too short", 20, 8},
        {"data size", 28, 12},
        {"colour space", 24, 0x4242},
        {"huge height", 16, 0x4b189680},   // 1e7 as a float
    };
    for (const Case& c : cases) {
        // Only the header is sent, so it must be refused before any pixels arrive, and no bitmap
        // may be left to detach.
        std::vector<uint8_t> header(good.begin(), good.begin() + 32);
        SetBigEndian32(header, c.offset, c.value);
        BBitmapStream stream;
        EXPECT_EQ(B_BAD_VALUE, stream.Write(header.data(), header.size())) << c.what;
        BBitmap* bitmap = nullptr;
        EXPECT_EQ(B_ERROR, stream.DetachBitmap(&bitmap)) << c.what;
    }
}

TEST(TranslationUtilsTest, GetBitmapFileReadsRelativePathsAndRefusesBadFiles)
{
    TempFolder folder;
    Picture picture = SamplePicture(true);
    {
        BBitmapStream source(MakeBitmap(picture));
        BMallocIO png;
        ASSERT_EQ(B_OK, Roster().Translate(WriterOf(B_PNG_FORMAT), &source, nullptr, &png, B_PNG_FORMAT));
        folder.Write("image", Contents(png));
    }
    folder.Write("garbage", std::vector<uint8_t>(100, 0x5a));
    folder.Write("empty", {});
    // A folder can be opened like a file on POSIX systems, but reading from it fails.
    std::filesystem::create_directory(folder.Path() + "/folder");

    // Relative names are looked up from the current directory, which the whole process shares. It
    // is therefore changed just for the loads and put back before the results are checked.
    std::string saved = std::filesystem::current_path().string();
    ASSERT_EQ(0, chdir(folder.Path().c_str()));
    BBitmap* image = BTranslationUtils::GetBitmapFile("image");   // the default roster
    BBitmap* again = BTranslationUtils::GetBitmap("image", &Roster());
    BBitmap* missing = BTranslationUtils::GetBitmapFile("no-such-file");
    BBitmap* garbage = BTranslationUtils::GetBitmapFile("garbage");
    BBitmap* empty = BTranslationUtils::GetBitmapFile("empty");
    BBitmap* directory = BTranslationUtils::GetBitmapFile("folder");
    ASSERT_EQ(0, chdir(saved.c_str()));

    ExpectPixels(picture, image);
    ExpectPixels(picture, again);
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ(nullptr, garbage);
    EXPECT_EQ(nullptr, empty);
    EXPECT_EQ(nullptr, directory);
    // A null name gives a null bitmap, like a file that cannot be loaded.
    EXPECT_EQ(nullptr, BTranslationUtils::GetBitmapFile(nullptr));
    delete image;
    delete again;
}
