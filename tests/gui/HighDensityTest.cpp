// The main window on a screen of two device pixels per unit: the same picture as at one, only
// finer, the same views under the same points, and pictures for other programs at their sizes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <Bitmap.h>

#include "ProgramHarness.h"

namespace headless = kit::display::headless;

namespace {

struct Capture {
    kit::display::IntRect frame;        // the main window, device pixels
    kit::render::PixelBuffer pixels;    // the whole screen
};

uint32 PixelAt(const kit::render::PixelBuffer& buffer, int32 x, int32 y)
{
    return *buffer.View().Pixel(x, y);
}

int32 Channel(uint32 pixel, int shift)
{
    return int32((pixel >> shift) & 0xff);
}

class HighDensityTest : public ProgramTest {
protected:
    Capture CaptureMainWindow()
    {
        Capture capture;
        EXPECT_TRUE(headless::WaitForIdle());
        for (const auto& info : headless::Windows()) {
            if (info.title == kTitle)
                capture.frame = info.frame;
        }
        capture.pixels = headless::CaptureScreen();
        return capture;
    }
    // The row pictures the list hands to drags, copies and exports, as bytes.
    std::vector<std::string> SamplePictures()
    {
        std::vector<std::string> pictures;
        EXPECT_TRUE(MainWindow()->Lock());
        for (int32 i = 0; i < View()->FontCount() && i < 3; i++) {
            std::unique_ptr<BBitmap> picture(View()->CreateSamplePicture(i));
            if (picture == nullptr) {
                pictures.emplace_back();
                continue;
            }
            BRect b = picture->Bounds();
            pictures.push_back(std::to_string(b.IntegerWidth()) + "x" + std::to_string(b.IntegerHeight()) + ":"
                + std::string(static_cast<const char*>(picture->Bits()), size_t(picture->BitsLength())));
        }
        MainWindow()->Unlock();
        return pictures;
    }
};

TEST_F(HighDensityTest, MainWindowAtTwoIsTheSamePictureFinerAndPicturesKeepTheirSizes)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Capture single = CaptureMainWindow();
    if (const char* path = getenv("GLYPHWISE_SCALE_SHOT"))
        headless::SaveScreenshot(std::string(path) + ".1.png");
    std::vector<std::string> singlePictures = SamplePictures();
    ASSERT_FALSE(singlePictures.empty());
    ASSERT_NO_FATAL_FAILURE(Quit());

    ASSERT_NO_FATAL_FAILURE(RestartScreen(2));
    ASSERT_NO_FATAL_FAILURE(Start());
    Capture dense = CaptureMainWindow();
    if (const char* path = getenv("GLYPHWISE_SCALE_SHOT"))
        headless::SaveScreenshot(path);

    // Frames in units stay; the screen gets twice the pixels each way.
    ASSERT_GT(single.frame.width, 0);
    EXPECT_EQ(dense.frame, (kit::display::IntRect{single.frame.x * 2, single.frame.y * 2, single.frame.width * 2,
                               single.frame.height * 2}));

    // Each unit pixel against the mean of its 2 x 2 device pixels. Fills, lines and bevels land
    // on whole units and match as they are; text is rasterised at twice the size, so its edges
    // may fall half a unit elsewhere: within antialiasing, the mean then lies between what the
    // unit pixel's neighbours at scale 1 hold.
    auto unitPixel = [&](int32 x, int32 y) {
        x = std::clamp(x, 0, single.frame.width - 1);
        y = std::clamp(y, 0, single.frame.height - 1);
        return PixelAt(single.pixels, single.frame.x + x, single.frame.y + y);
    };
    auto meanOfBlock = [&](int32 x, int32 y, int shift) {
        int32 sum = 0;
        for (int32 d = 0; d < 4; d++)
            sum += Channel(PixelAt(dense.pixels, dense.frame.x + 2 * x + d % 2, dense.frame.y + 2 * y + d / 2), shift);
        return (sum + 2) / 4;
    };
    int64 total = 0, same = 0, outside = 0;
    for (int32 y = 0; y < single.frame.height; y++) {
        for (int32 x = 0; x < single.frame.width; x++) {
            total++;
            bool exact = true, within = true;
            for (int shift = 0; shift < 24; shift += 8) {
                int32 mean = meanOfBlock(x, y, shift);
                exact = exact && abs(mean - Channel(unitPixel(x, y), shift)) <= 8;
                int32 low = 255, high = 0;
                for (int32 oy = -1; oy <= 1; oy++) {
                    for (int32 ox = -1; ox <= 1; ox++) {
                        int32 v = Channel(unitPixel(x + ox, y + oy), shift);
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                }
                within = within && mean >= low - 32 && mean <= high + 32;
            }
            same += exact;
            outside += !within;
        }
    }
    RecordProperty("same_share", std::to_string(double(same) / double(total)));
    RecordProperty("outside_share", std::to_string(double(outside) / double(total)));
    EXPECT_GT(double(same) / double(total), 0.9);
    EXPECT_LT(double(outside) / double(total), 0.002);

    // Pictures for other programs are the same size and the same pixels.
    EXPECT_EQ(SamplePictures(), singlePictures);
}

} // namespace
