// The application icon reader: the shipped icons read whole; damaged or foreign files are refused.
#include "display/AppIcon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ScratchFolder.h"

using kit::display::IconImage;
using kit::display::ReadIconPng;
using kit::display::testing::ScratchFolder;

namespace {

// Checks ReadIconPng from both sides: the project's own icons must decode to square images with a
// clear corner and an opaque centre, and damaged or missing files must be refused. For the
// refusals, ReadAll loads the 48-pixel icon, the test cuts it short, and Write puts each variant
// into a scratch folder.
const std::string kIcons = std::string(GLYPHWISE_FIXTURES_DIR) + "/../../resources/icons/";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(AppIcon, ReadsTheShippedIconsAsOpaqueCentresOnClearCorners)
{
    for (int size : {16, 32, 48, 128}) {
        IconImage image;
        ASSERT_TRUE(ReadIconPng(kIcons + "glyphwise-" + std::to_string(size) + ".png", &image)) << size;
        EXPECT_EQ(image.width, size);
        EXPECT_EQ(image.height, size);
        ASSERT_EQ(image.argb.size(), size_t(size) * size);
        EXPECT_EQ(image.argb[0] >> 24, 0u) << "the corner outside the rounded frame is clear";
        // Alpha is the top byte of each pixel, and pixels lie row by row: for size 16 the centre
        // is at 8 * 16 + 8 = 136.
        EXPECT_EQ(image.argb[size_t(size / 2) * size + size / 2] >> 24, 0xffu);
    }
}

TEST(AppIcon, RefusesDamagedAndForeignFiles)
{
    ScratchFolder folder;
    const std::string png = ReadAll(kIcons + "glyphwise-48.png");
    // An unreadable icon comes back as an empty string, which would turn the cut variants below
    // into copies of the empty case. The 33 bytes kept for header-only.png are the 8-byte PNG
    // signature and the 25-byte IHDR chunk, so no pixel data follows.
    ASSERT_GT(png.size(), 100u);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.png", ""},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"header-only.png", png.substr(0, 33)},
        {"text.png", "not a picture at all"},
    };
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        Write(path, c.bytes);
        IconImage image;
        EXPECT_FALSE(ReadIconPng(path, &image)) << c.name;
    }
    IconImage image;
    EXPECT_FALSE(ReadIconPng(folder / "missing.png", &image));
}
