/*
 * Builds regions by including and excluding rectangles and checks the result in two ways: against
 * areas worked out by hand and against a boolean grid that takes the same edits. Right and bottom
 * edges are part of a rectangle, so {0, 0, 9, 9} covers 100 pixels and a rectangle whose right is
 * less than its left covers none. Beyond the pixels, the tests hold the region to disjoint
 * rectangles and to one canonical form, so that equal pixel sets compare equal however they were
 * built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/Region.h"

using kit::render::IntRect;
using kit::render::Region;

namespace {

Region Of(std::initializer_list<IntRect> rects)
{
    Region r;
    for (const IntRect& rect : rects)
        r.Include(rect);
    return r;
}

TEST(RegionTest, UnionKeepsRectsDisjointAndCountsPixelsOnce)
{
    Region r = Of({{0, 0, 9, 9}, {5, 5, 14, 14}});
    // Columns and rows 5 to 9 lie in both squares, 5 * 5 = 25 pixels that a plain sum would count
    // twice.
    EXPECT_EQ(r.Area(), 100 + 100 - 25);
    for (int i = 0; i < r.CountRects(); i++) {
        for (int j = i + 1; j < r.CountRects(); j++)
            EXPECT_FALSE(r.RectAt(i).Intersects(r.RectAt(j)));
    }
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(14, 14));
    // This corner is inside the bounds but in neither square, so an answer taken from the bounds
    // alone would fail.
    EXPECT_FALSE(r.Contains(14, 0));
    EXPECT_EQ(r.Bounds(), (IntRect{0, 0, 14, 14}));
}

TEST(RegionTest, SamePixelsGiveEqualRegionsWhateverTheOrder)
{
    // Two halves side by side make the whole rectangle, in one rect.
    Region halves = Of({{0, 0, 4, 9}, {5, 0, 9, 9}});
    EXPECT_EQ(halves, Region(IntRect{0, 0, 9, 9}));
    EXPECT_EQ(halves.CountRects(), 1);
    // The third rect overlaps both others on rows 5 to 9, so adding it first or last meets
    // different pieces on the way to the same pixels.
    Region a = Of({{0, 0, 9, 9}, {20, 0, 29, 9}, {5, 5, 24, 14}});
    Region b = Of({{5, 5, 24, 14}, {20, 0, 29, 9}, {0, 0, 9, 9}});
    EXPECT_EQ(a, b);
}

TEST(RegionTest, ExcludeIntersectAndOffset)
{
    struct Case {
        const char* name;
        IntRect cut;
        int64 excluded;      // area left after Exclude(cut)
        int64 intersected;   // area left after IntersectWith(cut)
    };
    // The corner cut reaches only columns and rows 0 and 1 of the square, 2 * 2 = 4 pixels. The
    // empty rect has right = left - 1, a width of zero, so excluding it takes nothing and
    // intersecting with it leaves nothing.
    const Case cases[] = {
        {"hole in the middle", {3, 3, 6, 6}, 100 - 16, 16},
        {"corner", {-5, -5, 1, 1}, 100 - 4, 4},
        {"outside", {20, 20, 30, 30}, 100, 0},
        {"covers all", {-1, -1, 10, 10}, 0, 100},
        {"empty rect", {5, 5, 4, 4}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region ex(IntRect{0, 0, 9, 9});
        ex.Exclude(c.cut);
        EXPECT_EQ(ex.Area(), c.excluded);
        if (!c.cut.IsEmpty()) {
            EXPECT_FALSE(ex.Intersects(c.cut));
        }
        Region in(IntRect{0, 0, 9, 9});
        in.IntersectWith(c.cut);
        EXPECT_EQ(in.Area(), c.intersected);
    }

    Region ring(IntRect{0, 0, 9, 9});
    ring.Exclude(IntRect{1, 1, 8, 8});
    EXPECT_TRUE(ring.Contains(0, 5));
    EXPECT_FALSE(ring.Contains(5, 5));
    Region other = Of({{5, 0, 14, 9}});
    // The ring is one pixel thick. Columns 5 to 9 keep 5 pixels in row 0, 5 in row 9 and, in
    // column 9, the 8 rows between them, 18 in all.
    ring.IntersectWith(other);
    EXPECT_EQ(ring.Area(), 5 + 5 + 8);    // top and bottom rows' right halves, the right column
    ring.OffsetBy(100, -3);
    EXPECT_TRUE(ring.Contains(109, 2));
    EXPECT_EQ(ring.Bounds(), (IntRect{105, -3, 109, 6}));

    Region whole(IntRect{0, 0, 9, 9});
    whole.Exclude(Region(IntRect{0, 0, 9, 9}));
    EXPECT_TRUE(whole.IsEmpty());
}

} // namespace

namespace {

// Random includes and excludes against a plain pixel grid: the pixels agree, the rectangles
// never overlap, and the result is the same canonical region as one built in a single pass.
TEST(RegionTest, MatchesAPixelModelUnderRandomEdits)
{
    constexpr int kSize = 40;
    bool model[kSize][kSize] = {};
    Region region;
    uint32 lcg = 99;
    auto next = [&lcg](int range) {
        lcg = lcg * 1103515245u + 12345u;
        // The high bits are used because the low bits of a generator modulo a power of two repeat
        // after short periods.
        return int((lcg >> 16) % uint32(range));
    };
    for (int step = 0; step < 300; step++) {
        IntRect r{next(kSize), next(kSize), 0, 0};
        // Adds 0 to 11, so a rect is 1 to 12 pixels wide before the clamp to the last column; it
        // is never empty.
        r.right = std::min(r.left + next(12), kSize - 1);
        r.bottom = std::min(r.top + next(12), kSize - 1);
        bool include = next(3) != 0;
        if (include)
            region.Include(r);
        else
            region.Exclude(r);
        for (int y = std::max(r.top, 0); y <= std::min(r.bottom, kSize - 1); y++) {
            for (int x = std::max(r.left, 0); x <= std::min(r.right, kSize - 1); x++)
                model[y][x] = include;
        }
    }
    Region rebuilt;
    int64 area = 0;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            ASSERT_EQ(region.Contains(x, y), model[y][x]) << x << "," << y;
            if (model[y][x]) {
                area++;
                rebuilt.Include(IntRect{x, y, x, y});
            }
        }
    }
    EXPECT_EQ(region.Area(), area);
    EXPECT_EQ(region, rebuilt);
    Region copy;
    copy.Include(region);
    EXPECT_EQ(copy.Rects(), region.Rects());
}

} // namespace

namespace {

// Regions whose rows change from covered to uncovered and back: every pixel of the bounding
// area is checked, so a band that merges across a gap or survives a cut shows.
TEST(RegionTest, HorizontalGapsStayUncovered)
{
    struct Case {
        const char* name;
        std::vector<IntRect> include;
        std::vector<IntRect> exclude;
        IntRect gap;   // rows that must be uncovered, across the whole width
    };
    const Case cases[] = {
        {"a full-width stripe cut out of a rectangle", {{0, 0, 19, 19}}, {{0, 8, 19, 11}}, {0, 8, 19, 11}},
        {"a wider stripe than the rectangle", {{0, 0, 19, 19}}, {{-5, 8, 30, 11}}, {0, 8, 19, 11}},
        {"a one-row stripe", {{0, 0, 19, 19}}, {{0, 10, 19, 10}}, {0, 10, 19, 10}},
        {"two rectangles above and below a gap", {{0, 0, 19, 7}, {0, 12, 19, 19}}, {}, {0, 8, 19, 11}},
        {"the same, included bottom first", {{0, 12, 19, 19}, {0, 0, 19, 7}}, {}, {0, 8, 19, 11}},
        {"of different widths", {{0, 0, 9, 7}, {5, 12, 19, 19}}, {}, {0, 8, 19, 11}},
        {"one row apart", {{0, 0, 19, 8}, {0, 10, 19, 19}}, {}, {0, 9, 19, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region region;
        // The grid covers 0 to 19 only. The included rects stay inside it and index it directly;
        // the excluded ones may reach outside, such as -5 to 30, and are clamped below.
        bool model[20][20] = {};
        for (const IntRect& r : c.include) {
            region.Include(r);
            for (int y = r.top; y <= r.bottom; y++)
                for (int x = r.left; x <= r.right; x++)
                    model[y][x] = true;
        }
        for (const IntRect& r : c.exclude) {
            region.Exclude(r);
            for (int y = std::max(r.top, 0); y <= std::min(r.bottom, 19); y++)
                for (int x = std::max(r.left, 0); x <= std::min(r.right, 19); x++)
                    model[y][x] = false;
        }
        EXPECT_FALSE(region.Intersects(c.gap));
        int64 area = 0;
        // Starts and ends one pixel outside the grid, where nothing may be covered; the range
        // tests come first in want so that model is not indexed there.
        for (int y = -1; y <= 20; y++) {
            for (int x = -1; x <= 20; x++) {
                bool want = x >= 0 && x < 20 && y >= 0 && y < 20 && model[y][x];
                EXPECT_EQ(want, region.Contains(x, y)) << x << "," << y;
                area += want;
            }
        }
        EXPECT_EQ(area, region.Area());
        for (int i = 0; i < region.CountRects(); i++) {
            for (int j = i + 1; j < region.CountRects(); j++)
                EXPECT_FALSE(region.RectAt(i).Intersects(region.RectAt(j)));
        }
    }
}

} // namespace
