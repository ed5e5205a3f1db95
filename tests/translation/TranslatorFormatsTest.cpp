// Every image translator: round trips through 'bits', damaged input, destinations that refuse
// writes, and files that the reference tools accept.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <Bitmap.h>
#include <File.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include "TranslationTestUtils.h"

using namespace translation_test;

namespace {

// Sends sample pictures through the shared translator roster into each image format and back, and
// checks what survives. The usual path turns a Picture into a 'bits' stream, hands it to the
// writer found by WriterOf, decodes the result and compares it under the limits of its Format row.
// The parameterised tests take that row from GetParam; the tests after them cover outside tools,
// malformed 'bits' headers, oversized claims, palette reduction and threads. A source stream keeps
// its read position between calls, so one that is translated twice has to be rewound first.
struct Format {
    const char* name;
    uint32 type;
    const char* mime;
    int tolerance;       // largest colour difference after a round trip
    bool keepsAlpha;     // partial alpha survives (GIF keeps only fully transparent pixels)
};

// Each row gives one instance of every FormatTest test, and ConcurrencyTest cycles through the
// same table. A tolerance of 0 demands exact colours, so it fits only a writer that stores this
// sample without loss.
const Format kFormats[] = {
    {"png", B_PNG_FORMAT, "image/png", 0, true},
    {"jpeg", B_JPEG_FORMAT, "image/jpeg", 12, false},
    {"tiff", B_TIFF_FORMAT, "image/tiff", 0, true},
    {"webp", B_WEBP_FORMAT, "image/webp", 0, true},
    {"gif", B_GIF_FORMAT, "image/gif", 0, false},
    {"bmp", B_BMP_FORMAT, "image/bmp", 0, true},
};

// The size assertions come first because the loops index both pictures with the bounds of the
// wanted one; a failed assertion leaves only this function, not the calling test.
void ExpectSamePicture(const Picture& want, const Picture& got, const Format& format)
{
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    bool wantAlpha = want.space == B_RGBA32;
    // The && binds before the ?:, so B_RGBA32 is expected only for a picture with alpha in a
    // format other than JPEG, and B_RGB32 in every other case.
    EXPECT_EQ(wantAlpha && format.type != B_JPEG_FORMAT ? B_RGBA32 : B_RGB32, got.space);
    for (uint32_t y = 0; y < want.height; y++) {
        for (uint32_t x = 0; x < want.width; x++) {
            const uint8_t* w = want.At(x, y);
            const uint8_t* g = got.At(x, y);
            // For a wanted alpha of 100, PNG must return 100, GIF 255 because only 0 stays
            // transparent, and JPEG 255 because it has no alpha. A picture without alpha must come
            // back fully opaque whatever its fourth bytes hold.
            uint8_t alpha = !wantAlpha || format.type == B_JPEG_FORMAT ? 255
                : format.keepsAlpha ? w[3] : (w[3] == 0 ? 0 : 255);
            EXPECT_EQ(alpha, g[3]) << format.name << " alpha at " << x << "," << y;
            if (alpha == 0 && !format.keepsAlpha)
                continue;   // the colour of a transparent GIF pixel is not kept
            for (int c = 0; c < 3; c++)
                EXPECT_LE(abs(int(w[c]) - int(g[c])), format.tolerance)
                    << format.name << " channel " << c << " at " << x << "," << y;
        }
    }
}

// The fixture holds no state of its own; it only makes GetParam return the Format row of the
// running instance.
class FormatTest : public testing::TestWithParam<Format> {};

} // namespace

// Identification is checked apart from decoding, so a file that decodes well but is announced
// under the wrong type or MIME string still fails.
TEST_P(FormatTest, RoundTripKeepsThePicture)
{
    const Format& format = GetParam();
    for (bool withAlpha : {true, false}) {
        SCOPED_TRACE(withAlpha ? "RGBA32" : "RGB32");
        Picture original = SamplePicture(withAlpha);
        std::vector<uint8_t> file = Encode(original, format.type);
        ASSERT_FALSE(file.empty());

        // The stream reads straight from the vector's memory, so the vector must outlive it and
        // keep its size meanwhile.
        BMemoryIO source(file.data(), file.size());
        translator_info info;
        ASSERT_EQ(B_OK, Roster().Identify(&source, nullptr, &info));
        EXPECT_EQ(format.type, info.type);
        EXPECT_STREQ(format.mime, info.MIME);

        Picture decoded;
        ASSERT_EQ(B_OK, Decode(file, decoded));
        ExpectSamePicture(original, decoded, format);
    }
}

TEST_P(FormatTest, PaddedRowsAndOtherColourSpacesAreRead)
{
    const Format& format = GetParam();
    Picture original = SamplePicture(false);
    // Seven pixels take 28 bytes, so each row is 40 bytes long with 12 of padding. A writer that
    // assumed packed rows would start the second row three pixels too early and fail the
    // comparison.
    std::vector<uint8_t> bits = MakeBits(original, original.width * 4 + 12);
    BMemoryIO source(bits.data(), bits.size());
    BMallocIO file;
    ASSERT_EQ(B_OK, Roster().Translate(WriterOf(format.type), &source, nullptr, &file, format.type));
    Picture decoded;
    ASSERT_EQ(B_OK, Decode(Contents(file), decoded));
    ExpectSamePicture(original, decoded, format);

    // An 8-bit grey 'bits' picture becomes grey pixels.
    std::vector<uint8_t> grey(32 + 3 * 2, 0);
    // The 32-byte header is filled by hand. Left and top stay 0 from the vector's initial fill;
    // right 2 and bottom 1 are inclusive, which makes 3 x 2 pixels, with 3 bytes per row and 6
    // bytes of data.
    SetBigEndian32(grey, 0, 'bits');
    SetBigEndianFloat(grey, 12, 2);
    SetBigEndianFloat(grey, 16, 1);
    SetBigEndian32(grey, 20, 3);
    SetBigEndian32(grey, 24, B_GRAY8);
    SetBigEndian32(grey, 28, 6);
    const uint8_t levels[] = {0, 50, 100, 150, 200, 255};
    memcpy(&grey[32], levels, 6);
    BMemoryIO greySource(grey.data(), grey.size());
    BMallocIO greyFile;
    ASSERT_EQ(B_OK, Roster().Translate(WriterOf(format.type), &greySource, nullptr, &greyFile, format.type));
    ASSERT_EQ(B_OK, Decode(Contents(greyFile), decoded));
    ASSERT_EQ(3u, decoded.width);
    // Decoded rows have no padding, so index i runs on across both rows: i = 3 is the first pixel
    // of the second row, level 150. Offset 1 picks the green byte to stand for the grey level.
    for (int i = 0; i < 6; i++)
        EXPECT_LE(abs(int(decoded.pixels[size_t(i) * 4 + 1]) - levels[i]), format.tolerance) << i;
}

TEST_P(FormatTest, DamagedFilesAreRefused)
{
    const Format& format = GetParam();
    std::vector<uint8_t> file = Encode(SamplePicture(true), format.type);
    // Guards the slices below: the 12-byte and 16-byte prefixes must exist, and the half file must
    // be a real cut.
    ASSERT_GT(file.size(), 40u);

    std::vector<std::vector<uint8_t>> damaged;
    damaged.emplace_back(file.begin(), file.begin() + long(file.size() / 2));   // truncated
    damaged.emplace_back(file.begin(), file.begin() + 12);                      // header only
    // The first 16 bytes are genuine, so a reader can still recognise the signature and then has
    // to reject what follows by itself. As 37 is odd, the filler runs through all 256 byte values
    // before it repeats.
    std::vector<uint8_t> garbage(file.begin(), file.begin() + 16);
    for (int i = 0; i < 400; i++)
        garbage.push_back(uint8_t(i * 37 + 11));
    damaged.push_back(garbage);
    Picture picture;
    for (size_t i = 0; i < damaged.size(); i++)
        EXPECT_NE(B_OK, Decode(damaged[i], picture)) << format.name << " case " << i;
}

TEST_P(FormatTest, RefusingDestinationIsReported)
{
    const Format& format = GetParam();
    std::vector<uint8_t> bits = MakeBits(SamplePicture(true));

    // Read-only memory.
    static const char readOnly[4096] = {};
    BMemoryIO source(bits.data(), bits.size());
    // The const pointer selects the read-only constructor of BMemoryIO, which makes every write to
    // this destination fail.
    BMemoryIO destination(static_cast<const void*>(readOnly), sizeof(readOnly));
    status_t status = Roster().Translate(WriterOf(format.type), &source, nullptr, &destination, format.type);
    EXPECT_LT(status, 0) << format.name;

    // Memory too small for the file.
    char small[20];
    BMemoryIO tooSmall(small, sizeof(small));
    // Sets the length to zero while the capacity stays at 20 bytes, so the destination starts
    // empty and can take only the beginning of a file. DamagedFilesAreRefused asserts that the
    // same picture needs more than 40 bytes in each format.
    tooSmall.SetSize(0);
    // The previous call has moved the read position. Without the rewind the translation could fail
    // for want of input, and the test would pass without touching the destination.
    source.Seek(0, SEEK_SET);
    EXPECT_LT(Roster().Translate(WriterOf(format.type), &source, nullptr, &tooSmall, format.type), 0);

    // A file that could not be opened.
    BFile unopened("/nonexistent/folder/picture", B_READ_WRITE | B_ERASE_FILE);
    source.Seek(0, SEEK_SET);
    EXPECT_LT(Roster().Translate(WriterOf(format.type), &source, nullptr, &unopened, format.type), 0);

    // A file opened for reading only.
    TempFolder folder;
    std::string path = folder.Write("existing", {1, 2, 3});
    BFile readOnlyFile(path.c_str(), B_READ_ONLY);
    // The file must have opened properly, so that the error expected below comes from writing and
    // not from a failed open.
    ASSERT_EQ(B_OK, readOnlyFile.InitCheck());
    source.Seek(0, SEEK_SET);
    EXPECT_LT(Roster().Translate(WriterOf(format.type), &source, nullptr, &readOnlyFile, format.type), 0);
}

TEST_P(FormatTest, WritesIntoFilesAsIntoMemory)
{
    const Format& format = GetParam();
    // The version written to memory is the reference, so this comparison needs writers that give
    // identical bytes for identical pictures.
    std::vector<uint8_t> expected = Encode(SamplePicture(true), format.type);
    TempFolder folder;
    // The write-only round catches a writer that reads back from its destination, for example to
    // patch a header.
    for (uint32 mode : {uint32(B_READ_WRITE), uint32(B_WRITE_ONLY)}) {
        // As the drop delivery does it: an existing file, truncated.
        std::string path = folder.Write("picture", std::vector<uint8_t>(5000, 'x'));
        // The old content is 5000 bytes of 'x'. B_ERASE_FILE has to drop it, or a shorter picture
        // would keep a tail of them and differ from the expected bytes.
        BFile file(path.c_str(), mode | B_ERASE_FILE);
        ASSERT_EQ(B_OK, file.InitCheck());
        std::vector<uint8_t> bits = MakeBits(SamplePicture(true));
        BMemoryIO source(bits.data(), bits.size());
        EXPECT_EQ(B_OK, Roster().Translate(WriterOf(format.type), &source, nullptr, &file, format.type));
        // Closes the file before it is read again by its path.
        file.Unset();
        EXPECT_EQ(expected, ReadFile(path)) << format.name << (mode == B_WRITE_ONLY ? " write-only" : "");
    }
}

// The lambda turns the row's name into the test suffix, such as png, so names in the table must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Translators, FormatTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

namespace {

// Runs a reference tool on a file; -1 when the tool is not installed.
int RunTool(const std::string& tool, const std::string& arguments)
{
    // Checked before the shell runs, because the shell's own exit code for a missing command would
    // look like a tool refusing the file.
    if (access(tool.c_str(), X_OK) != 0)
        return -1;
    // The whole string is parsed by the shell, so callers have to quote any path they put into the
    // arguments.
    std::string command = tool + " " + arguments + " >/dev/null 2>&1";
    int status = system(command.c_str());
    // A tool killed by a signal has no exit code; it is reported as 1, which callers treat as a
    // refusal and not as a missing tool.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

TEST(ReferenceToolsTest, WrittenFilesAreAccepted)
{
    TempFolder folder;
    struct Check {
        uint32 type;
        const char* file;
        const char* tool;
        const char* arguments;   // %s: the file
    };
    // PNG and TIFF are listed twice under different file names, so that a dedicated tool and the
    // general one each judge them.
    const Check checks[] = {
        {B_PNG_FORMAT, "sample.png", "/usr/bin/pngcheck", "-q %s"},
        {B_TIFF_FORMAT, "sample.tif", "/usr/bin/tiffinfo", "-D %s"},
        {B_WEBP_FORMAT, "sample.webp", "/usr/bin/dwebp", "%s -o /dev/null"},
        {B_JPEG_FORMAT, "sample.jpg", "/usr/bin/identify", "-regard-warnings %s"},
        {B_GIF_FORMAT, "sample.gif", "/usr/bin/identify", "-regard-warnings %s"},
        {B_BMP_FORMAT, "sample.bmp", "/usr/bin/identify", "-regard-warnings %s"},
        {B_PNG_FORMAT, "sample2.png", "/usr/bin/identify", "-regard-warnings %s"},
        {B_TIFF_FORMAT, "sample2.tif", "/usr/bin/identify", "-regard-warnings %s"},
    };
    int ran = 0;
    for (bool withAlpha : {true, false}) {
        for (const Check& check : checks) {
            std::string path = folder.Write(check.file, Encode(SamplePicture(withAlpha), check.type));
            std::string arguments = check.arguments;
            // Turns "-q %s" into "-q 'folder/sample.png'". Every entry needs its %s, since replace
            // throws when the position is not found.
            arguments.replace(arguments.find("%s"), 2, "'" + path + "'");
            int result = RunTool(check.tool, arguments);
            if (result < 0)
                continue;
            // Counts only tools that really ran, so that a machine with none of them reports a
            // skipped test instead of an empty success.
            ran++;
            EXPECT_EQ(0, result) << check.tool << " refused " << check.file << (withAlpha ? " (alpha)" : "");
        }
    }
    if (ran == 0)
        GTEST_SKIP() << "no reference tool installed";
}

TEST(ReferenceToolsTest, FilesFromImageMagickAreRead)
{
    const char* convert = "/usr/bin/convert";
    if (access(convert, X_OK) != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder folder;
    // A 4 x 3 picture: red, green, blue and white columns.
    std::string source = folder.Write("in.ppm", {'P', '6', '\n', '4', ' ', '3', '\n', '2', '5', '5', '\n'});
    {
        // The file holds only the text header so far. The pixel bytes are appended to a copy in
        // memory, and the whole is written back under the same name, 11 + 3 * 12 = 47 bytes.
        std::vector<uint8_t> ppm = ReadFile(source);
        // PPM stores red first while Picture stores blue first, which is why the red pixel is
        // checked at index 2 below.
        const uint8_t row[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        for (int y = 0; y < 3; y++)
            ppm.insert(ppm.end(), row, row + sizeof(row));
        folder.Write("in.ppm", ppm);
    }
    for (const char* name : {"out.png", "out.gif", "out.bmp", "out.tif", "out.webp", "out.jpg", "bmp3:out3.bmp"}) {
        std::string target = name;
        std::string prefix;
        // Splits "bmp3:out3.bmp" into the format selector "bmp3:" and the file name "out3.bmp".
        // The selector has to stand before the whole path on the command line, not before the bare
        // name. The prefix is taken first because the next line overwrites target.
        if (target.find(':') != std::string::npos) {
            prefix = target.substr(0, target.find(':') + 1);
            target = target.substr(target.find(':') + 1);
        }
        // Lossless WebP is requested because only the JPEG file is granted a colour tolerance
        // below.
        std::string command = std::string(convert) + " '" + source + "' -define webp:lossless=true -quality 95 '"
            + prefix + folder.Path() + "/" + target + "' 2>/dev/null";
        ASSERT_EQ(0, system(command.c_str())) << name;
        Picture picture;
        ASSERT_EQ(B_OK, Decode(ReadFile(folder.Path() + "/" + target), picture)) << name;
        ASSERT_EQ(4u, picture.width) << name;
        ASSERT_EQ(3u, picture.height) << name;
        int tolerance = target.find(".jpg") != std::string::npos ? 40 : 0;
        const uint8_t* red = picture.At(0, 1);
        const uint8_t* white = picture.At(3, 2);
        // Sums the errors of the three channels, hence the tolerance times three: an exact red of
        // 0, 0, 255 gives 0, and a JPEG may reach 120 in total.
        EXPECT_LE(abs(int(red[2]) - 255) + red[1] + red[0], tolerance * 3) << name;
        EXPECT_LE(255 * 3 - white[0] - white[1] - white[2], tolerance * 3) << name;
        EXPECT_EQ(255, red[3]) << name;
    }
}

TEST(BitsFormatTest, EveryHeaderFieldIsChecked)
{
    Picture picture = SamplePicture(true);
    // Rows of 32 bytes carry 28 bytes of pixels and 4 of padding, and the data size is 32 * 5 =
    // 160. The bad values below are measured against these numbers: 27 is one byte short of a row,
    // 164 is four bytes too many.
    const std::vector<uint8_t> good = MakeBits(picture, 32);
    struct Case {
        const char* what;
        size_t offset;     // header field to change; SIZE_MAX: cut the data instead
        uint32_t value;
        bool isFloat;
        float floatValue;
    };
    // Each entry spoils one thing in an otherwise good stream, so a refusal can be traced to that
    // field. The float entries change left (4), right (12) or bottom (16); the last entry drops
    // the final data byte.
    const Case cases[] = {
        {"magic", 0, 'bitz', false, 0},
        {"fractional right", 12, 0, true, 6.5f},
        {"right left of left", 12, 0, true, -3},
        {"infinite bottom", 16, 0, true, INFINITY},
        {"not a number", 4, 0, true, NAN},
        {"huge bounds", 12, 0, true, 1e6f},
        {"rows shorter than the width", 20, 27, false, 0},
        {"data size not rows x height", 28, 32 * 5 + 4, false, 0},
        {"unknown colour space", 24, 0x7777, false, 0},
        {"data missing", SIZE_MAX, 0, false, 0},
    };
    BTranslatorRoster& roster = Roster();
    translator_id bits = WriterOf(B_TRANSLATOR_BITMAP);
    for (const Case& c : cases) {
        std::vector<uint8_t> data = good;
        if (c.offset == SIZE_MAX)
            data.resize(data.size() - 1);
        else if (c.isFloat)
            SetBigEndianFloat(data, c.offset, c.floatValue);
        else
            SetBigEndian32(data, c.offset, c.value);
        BMemoryIO source(data.data(), data.size());
        BMallocIO destination;
        EXPECT_NE(B_OK, roster.Translate(bits, &source, nullptr, &destination, B_TRANSLATOR_BITMAP)) << c.what;
        source.Seek(0, SEEK_SET);
        // The same stream also goes to the PNG writer, since it must be refused whether it is
        // copied as 'bits' or encoded as a picture.
        EXPECT_NE(B_OK, roster.Translate(WriterOf(B_PNG_FORMAT), &source, nullptr, &destination, B_PNG_FORMAT))
            << c.what;
        // Both calls share this destination, so an empty buffer shows that neither wrote anything
        // before rejecting the header.
        EXPECT_EQ(0u, destination.BufferLength()) << c.what;
    }

    // The standard bitmap translator copies a good stream exactly, row padding included.
    BMemoryIO source(good.data(), good.size());
    BMallocIO destination;
    ASSERT_EQ(B_OK, roster.Translate(bits, &source, nullptr, &destination, B_TRANSLATOR_BITMAP));
    EXPECT_EQ(good, Contents(destination));
}

TEST(BitsFormatTest, HugeDimensionsInFileHeadersAreRefusedBeforeAllocating)
{
    // Each file claims 60000 x 60000 pixels (beyond the readers' bound) in a few bytes.
    std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                0x60, 0xea, 0, 0, 0x60, 0xea, 0, 0, 1, 0, 24, 0};
    // The pairs 0x60, 0xea are 60000 with the low byte first. The resize zeroes the remaining
    // header fields and leaves 26 bytes after the 54 bytes of headers, far too few for the claimed
    // picture.
    bmp.resize(80, 0);
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x60, 0xea, 0x60, 0xea, 0x80, 0, 0};
    gif.resize(13 + 6, 0);
    const uint8_t frame[] = {0x2c, 0, 0, 0, 0, 0x60, 0xea, 0x60, 0xea, 0, 2, 2, 0x4c, 0x01, 0, 0x3b};
    gif.insert(gif.end(), frame, frame + sizeof(frame));
    std::vector<uint8_t> png = Encode(SamplePicture(false), B_PNG_FORMAT);
    // IHDR width and height, with its CRC left wrong: refused either way, never allocated.
    SetBigEndian32(png, 16, 60000);
    // The signature takes 8 bytes and the chunk's length and type another 8, which puts the width
    // at byte 16 and the height at byte 20, both big-endian.
    SetBigEndian32(png, 20, 60000);
    std::vector<uint8_t> bits = MakeBits(SamplePicture(false));
    // Bounds are inclusive, so 59999 means 60000 pixels. The true data size, 60000 rows of 240000
    // bytes, does not fit the 32-bit field, which is set to 0 here.
    SetBigEndianFloat(bits, 12, 59999);
    SetBigEndianFloat(bits, 16, 59999);
    SetBigEndian32(bits, 20, 60000 * 4);
    SetBigEndian32(bits, 28, 0);

    Picture picture;
    for (const auto& file : {bmp, gif, png, bits})
        EXPECT_NE(B_OK, Decode(file, picture));
}

TEST(ReaderVariantsTest, EveryVariantInTheFuzzCorpusIsRead)
{
    // Small files in many layouts (palettes, grey, 16-bit, interlaced, progressive, CMYK, tiled,
    // big-endian, OS/2 headers, 'bits' in several colour spaces), all 8 x 6 pixels.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
        std::string name = entry.path().filename().string();
        std::vector<uint8_t> file = ReadFile(entry.path().string());
        BMemoryIO source(file.data(), file.size());
        // The bitmap returned belongs to the caller, so each pass of the loop deletes it at the
        // end.
        BBitmap* bitmap = BTranslationUtils::GetBitmap(&source, &Roster());
        ASSERT_NE(nullptr, bitmap) << name;
        EXPECT_EQ(BRect(0, 0, 7, 5), bitmap->Bounds()) << name;
        // The pictures made from a red-to-blue gradient (top to bottom) keep their colours,
        // so channels read in the wrong order show. Patterns are checked pixel by pixel elsewhere.
        bool colour = name.find(".bits") == std::string::npos && name.find("gray") == std::string::npos
            && name.find("mono") == std::string::npos && name.find("pattern") == std::string::npos;
        // The byte offsets used below hold only for the two 32-bit spaces, where blue is byte 0
        // and red is byte 2.
        if (colour && (bitmap->ColorSpace() == B_RGB32 || bitmap->ColorSpace() == B_RGBA32)) {
            const uint8_t* bits = static_cast<const uint8_t*>(bitmap->Bits());
            const uint8_t* top = bits;
            // Row 5 is the last of six. It is found through BytesPerRow because bitmap rows may be
            // padded.
            const uint8_t* bottom = bits + 5 * bitmap->BytesPerRow();
            EXPECT_GT(top[2], top[0] + 100) << name << ": top row is red";
            EXPECT_GT(bottom[0], bottom[2] + 100) << name << ": bottom row is blue";
        }
        delete bitmap;
        files++;
    }
    // An empty corpus folder would otherwise pass without a single file being read.
    EXPECT_GT(files, 0);
}

TEST(GifPaletteTest, ManyColoursAreReducedToNearbyOnes)
{
    // 4096 colours over a 64 x 64 picture: beyond any palette, so the median cut has to work.
    // With transparent pixels too, 255 colours share the palette with the transparent entry.
    for (bool withTransparency : {false, true}) {
        SCOPED_TRACE(withTransparency);
        Picture picture;
        picture.width = 64;
        picture.height = 64;
        picture.space = withTransparency ? B_RGBA32 : B_RGB32;
        for (uint32_t y = 0; y < 64; y++) {
            for (uint32_t x = 0; x < 64; x++) {
                const bool clear = withTransparency && x < 4;
                // Red follows x and green follows y, so no two positions share a colour; pixel
                // (10, 20) is blue 60, green 80, red 40. The largest blue is (63 + 63) * 2 = 252,
                // so nothing wraps. The four clear columns leave 60 * 64 = 3840 opaque colours,
                // still far more than a palette holds.
                picture.pixels.push_back(uint8_t((x + y) * 2));
                picture.pixels.push_back(uint8_t(y * 4));
                picture.pixels.push_back(uint8_t(x * 4));
                picture.pixels.push_back(clear ? 0 : 255);
            }
        }
        Picture decoded;
        ASSERT_EQ(B_OK, Decode(Encode(picture, B_GIF_FORMAT), decoded));
        ASSERT_EQ(picture.pixels.size(), decoded.pixels.size());
        int worst = 0;
        int alphaWrong = 0;
        for (size_t i = 0; i < picture.pixels.size(); i += 4) {
            const bool clear = picture.pixels[i + 3] == 0;
            // Transparency must match exactly, pixel by pixel; only the colours of opaque pixels
            // may drift.
            if ((decoded.pixels[i + 3] == 0) != clear)
                alphaWrong++;
            if (clear)
                continue;
            for (size_t c = 0; c < 3; c++)
                worst = std::max(worst, abs(int(picture.pixels[i + c]) - int(decoded.pixels[i + c])));
        }
        EXPECT_EQ(alphaWrong, 0);
        // The limit applies to the single worst channel of the whole picture, so one badly placed
        // colour fails the test even if the average is good.
        EXPECT_LE(worst, 24);
    }
}

TEST(BitsFormatTest, WritersTakePicturesWiderThanTheReadersBound)
{
    // A long sample at a large size: wider than any file the readers would open.
    Picture picture;
    picture.width = 70000;
    picture.height = 2;
    picture.space = B_RGB32;
    picture.pixels.assign(size_t(picture.width) * picture.height * 4, 200);
    // GIF is left out because its 16-bit dimensions end at 65535, below this width. The output is
    // checked only for success and for not being empty, as the readers would not open it again.
    for (uint32 type : {uint32(B_PNG_FORMAT), uint32(B_TIFF_FORMAT), uint32(B_BMP_FORMAT)}) {
        std::vector<uint8_t> bits = MakeBits(picture);
        BMemoryIO source(bits.data(), bits.size());
        BMallocIO file;
        EXPECT_EQ(B_OK, Roster().Translate(WriterOf(type), &source, nullptr, &file, type)) << type;
        EXPECT_GT(file.BufferLength(), 0u);
    }
}

TEST(ConcurrencyTest, ThreadsTranslateThroughOneRosterAtOnce)
{
    // Translators keep no state between calls; several windows may export at the same time.
    constexpr int kThreads = 4;
    // The threads only count their failures; the one assertion is made on the main thread after
    // they have finished.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop changes it while the threads start. The counter
        // can be captured by reference because every thread is joined before it goes out of scope.
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 10; round++) {
                // The sum of thread and round staggers the formats: in round 0 the threads use
                // png, jpeg, tiff and webp at once, and ten rounds take each thread through all
                // six.
                const Format& format = kFormats[size_t(t + round) % (sizeof(kFormats) / sizeof(kFormats[0]))];
                Picture original = SamplePicture(true);
                std::vector<uint8_t> bits = MakeBits(original);
                BMemoryIO source(bits.data(), bits.size());
                BMallocIO file;
                Picture decoded;
                if (Roster().Translate(WriterOf(format.type), &source, nullptr, &file, format.type) != B_OK
                    || Decode(Contents(file), decoded) != B_OK || decoded.width != original.width)
                    failures++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}
