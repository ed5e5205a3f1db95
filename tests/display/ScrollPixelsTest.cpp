// Moving pixels in memory, against a plain per-pixel model of the move: every pixel of the area
// whose source lies in the area comes from there, every other pixel keeps its value, and the
// uncovered band is exactly the pixels that received nothing.
#include <gtest/gtest.h>

#include <vector>

#include "display/ScrollPixels.h"

using namespace kit::display;

namespace {

TEST(ScrollPixels, MovesLikeTheModelAndNamesTheUncoveredBand)
{
    struct Case {
        IntRect area;
        int32 dx, dy;
    };
    const Case cases[] = {
        {{2, 3, 20, 15}, 0, 1},     {{2, 3, 20, 15}, 0, -1},   {{2, 3, 20, 15}, 1, 0},
        {{2, 3, 20, 15}, -4, 0},    {{2, 3, 20, 15}, 3, 5},    {{2, 3, 20, 15}, -3, 5},
        {{2, 3, 20, 15}, 3, -5},    {{2, 3, 20, 15}, -7, -2},  {{2, 3, 20, 15}, 0, 15},
        {{2, 3, 20, 15}, -20, 0},   {{2, 3, 20, 15}, 19, -14}, {{-5, -4, 40, 30}, 2, 3},   // clipped to the surface
    };
    const int32 width = 30, height = 24;
    for (const Case& c : cases) {
        std::vector<uint32> pixels(width * height), before;
        for (int32 i = 0; i < width * height; i++)
            pixels[i] = 0xff000000u | static_cast<uint32>(i * 2654435761u >> 8);
        before = pixels;
        kit::render::Surface surface{reinterpret_cast<uint8*>(pixels.data()), width, height, width * 4};
        IntRect landed = MovePixels(surface, c.area, c.dx, c.dy);

        IntRect area = ClipTo(c.area, width, height);
        std::vector<IntRect> band = UncoveredBy(area, c.dx, c.dy);
        for (int32 y = 0; y < height; y++) {
            for (int32 x = 0; x < width; x++) {
                bool inArea = area.Contains(x, y), fromArea = area.Contains(x - c.dx, y - c.dy);
                uint32 expected = inArea && fromArea ? before[(y - c.dy) * width + x - c.dx] : before[y * width + x];
                ASSERT_EQ(pixels[y * width + x], expected)
                    << "at (" << x << ", " << y << ") moving by " << c.dx << ", " << c.dy;
                int covering = 0;
                for (const IntRect& r : band)
                    covering += r.Contains(x, y);
                EXPECT_EQ(covering, inArea && !fromArea ? 1 : 0) << "band at (" << x << ", " << y << ")";
                EXPECT_EQ(landed.Contains(x, y), inArea && fromArea) << "landing at (" << x << ", " << y << ")";
            }
        }
    }
}

} // namespace
