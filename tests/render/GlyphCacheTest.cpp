// The glyph cache on its own: which images it keeps when its budget runs out.
#include <gtest/gtest.h>

#include <memory>

#include "render/GlyphCache.h"

using namespace kit::render;

namespace {

std::shared_ptr<const GlyphImage> Image(size_t pixels)
{
    auto image = std::make_shared<GlyphImage>();
    image->width = int32(pixels);
    image->height = 1;
    image->bytesPerRow = int32(pixels);
    image->pixels.resize(pixels);
    image->pixels.shrink_to_fit();
    return image;
}

GlyphKey Key(uint32 glyph)
{
    GlyphKey key;
    key.face = 1;
    key.glyph = glyph;
    key.size = 12 * 64;
    return key;
}

} // namespace

TEST(GlyphCache, TheLeastRecentlyUsedGoFirstAndAnImageOverAnEighthOfTheBudgetIsNotKept)
{
    const size_t cost = GlyphCache::Cost(*Image(100));
    GlyphCache cache(cost * 8);   // room for eight, and an image of cost fits the eighth
    for (uint32 g = 0; g < 8; g++)
        cache.Insert(Key(g), Image(100));
    ASSERT_EQ(cache.Count(), 8u);

    // Using glyph 0 makes glyph 1 the oldest: the ninth image pushes out 1, not 0.
    ASSERT_TRUE(cache.Find(Key(0)));
    cache.Insert(Key(8), Image(100));
    EXPECT_TRUE(cache.Find(Key(0)));
    EXPECT_FALSE(cache.Find(Key(1)));
    EXPECT_TRUE(cache.Find(Key(8)));
    EXPECT_LE(cache.Bytes(), cache.MaxBytes());

    // One byte over the eighth: drawn by its caller, never kept, and nothing is evicted for it.
    cache.Insert(Key(9), Image(101));
    EXPECT_FALSE(cache.Find(Key(9)));
    EXPECT_EQ(cache.Count(), 8u);
}
