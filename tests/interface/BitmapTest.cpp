/*
 * Pins down how a bitmap lays out its memory, refuses impossible requests, holds a tree of views
 * and takes in pixel data. Tables of cases check the geometry and the status codes. The later
 * tests work through locking, adding, finding and removing views, and then the byte offsets and
 * conversions of SetBits. Each test makes its own bitmaps, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <Bitmap.h>
#include <View.h>

namespace {

TEST(BitmapTest, SizesAndRowsFollowTheColourSpace)
{
    struct Case {
        color_space space;
        BRect bounds;
        int32 bytesPerRow;
        int32 length;
    };
    // Bounds include both edges: 0 to 300 is 301 pixels across and 0 to 100 is 101 rows. In the
    // last case 33 one-bit pixels need 5 bytes, which the padding to 4-byte multiples turns into
    // 8.
    const Case cases[] = {
        {B_RGB32, BRect(0, 0, 300, 100), 301 * 4, 301 * 4 * 101},
        {B_RGBA32, BRect(0, 0, 0, 0), 4, 4},
        {B_CMAP8, BRect(0, 0, 14, 9), 16, 16 * 10},     // rows padded to 4 bytes
        {B_GRAY8, BRect(0, 0, 3, 1), 4, 8},
        {B_GRAY1, BRect(0, 0, 32, 0), 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        BBitmap bitmap(c.bounds, c.space);
        ASSERT_EQ(bitmap.InitCheck(), B_OK);
        EXPECT_TRUE(bitmap.IsValid());
        EXPECT_EQ(bitmap.Bounds(), c.bounds);
        EXPECT_EQ(bitmap.ColorSpace(), c.space);
        EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(bitmap.BitsLength(), c.length);
        ASSERT_NE(bitmap.Bits(), nullptr);
    }

    // The last argument sets the row length. Ten 32-bit pixels need 40 bytes, so 64 is taken as
    // given and 8 is refused.
    BBitmap padded(BRect(0, 0, 9, 9), 0, B_RGB32, 64);
    EXPECT_EQ(padded.BytesPerRow(), 64);
    BBitmap tooNarrow(BRect(0, 0, 9, 9), 0, B_RGB32, 8);
    EXPECT_EQ(tooNarrow.InitCheck(), B_BAD_VALUE);
}

TEST(BitmapTest, BitmapsThatCannotBeMadeFailCleanly)
{
    struct Case {
        const char* name;
        BRect bounds;
        color_space space;
        status_t status;
    };
    // The huge sizes must be caught before they are turned into integers: 1e30 fits no int32. NaN
    // needs a case of its own because every ordered comparison with it is false, so a test for
    // right < left alone would let it through.
    const Case cases[] = {
        {"too large", BRect(0, 0, 1e6, 1e6), B_RGB32, B_NO_MEMORY},
        {"beyond any int", BRect(0, 0, 1e30f, 10), B_RGB32, B_NO_MEMORY},
        {"no such colour space", BRect(0, 0, 10, 10), color_space(0x7777), B_BAD_VALUE},
        {"invalid bounds", BRect(0, 0, -5, 10), B_RGB32, B_BAD_VALUE},
        {"not a number", BRect(0, 0, NAN, 10), B_RGB32, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bitmap is asked to accept views, so the refusals of Lock and AddChild below come
        // from the failed construction and not from a missing flag.
        BBitmap bitmap(c.bounds, c.space, true);
        EXPECT_EQ(bitmap.InitCheck(), c.status);
        EXPECT_FALSE(bitmap.IsValid());
        EXPECT_EQ(bitmap.Bits(), nullptr);
        EXPECT_EQ(bitmap.BitsLength(), 0);
        EXPECT_FALSE(bitmap.Lock());

        // Adding and drawing into it does nothing, and the view stays the caller's.
        BView view(BRect(0, 0, 10, 10), "v", B_FOLLOW_NONE, B_WILL_DRAW);
        bitmap.AddChild(&view);
        EXPECT_EQ(view.Parent(), nullptr);
        EXPECT_EQ(bitmap.CountChildren(), 0);
        // Nothing is checked after these calls. They pass by returning: one draws in a view that
        // has no parent, the other writes to a bitmap whose Bits() is null.
        view.FillRect(view.Bounds());
        bitmap.SetBits("abc", 3, 0, B_RGB32);
    }
}

TEST(BitmapTest, LockingAndViewsNeedABitmapThatAcceptsViews)
{
    // Made without the flag for views, a bitmap that is otherwise valid cannot be locked.
    BBitmap plain(BRect(0, 0, 9, 9), B_RGB32);
    EXPECT_FALSE(plain.Lock());
    EXPECT_FALSE(plain.IsLocked());

    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32, true);
    ASSERT_TRUE(bitmap.Lock());
    EXPECT_TRUE(bitmap.IsLocked());
    auto* outer = new BView(BRect(0, 0, 9, 9), "outer", B_FOLLOW_NONE, B_WILL_DRAW);
    auto* inner = new BView(BRect(2, 2, 5, 5), "inner", B_FOLLOW_NONE, B_WILL_DRAW);
    outer->AddChild(inner);
    bitmap.AddChild(outer);
    EXPECT_EQ(bitmap.CountChildren(), 1);
    EXPECT_EQ(bitmap.ChildAt(0), outer);
    EXPECT_EQ(bitmap.ChildAt(1), nullptr);
    EXPECT_EQ(bitmap.FindView("inner"), inner);
    EXPECT_EQ(bitmap.FindView("nobody"), nullptr);
    // The deepest view under the point wins: (3, 3) lies in the inner frame, which runs from 2 to
    // 5, while (8, 8) is only inside the outer one.
    EXPECT_EQ(bitmap.FindView(BPoint(3, 3)), inner);
    EXPECT_EQ(bitmap.FindView(BPoint(8, 8)), outer);

    // A view already in a tree is not added twice.
    bitmap.AddChild(inner);
    // The inner view still belongs to the outer one. A second link from the bitmap would give it
    // two owners, each of which would delete it.
    EXPECT_EQ(bitmap.CountChildren(), 1);

    EXPECT_TRUE(bitmap.RemoveChild(outer));
    EXPECT_FALSE(bitmap.RemoveChild(outer));
    EXPECT_EQ(bitmap.CountChildren(), 0);
    bitmap.Unlock();
    EXPECT_FALSE(bitmap.IsLocked());
    delete outer;      // ours again after RemoveChild; takes inner with it

    // Views left attached go with the bitmap (checked by the sanitizer build).
    auto* bitmap2 = new BBitmap(BRect(0, 0, 9, 9), B_RGB32, true);
    bitmap2->AddChild(new BView(BRect(0, 0, 9, 9), "left", B_FOLLOW_NONE, 0));
    delete bitmap2;
}

TEST(BitmapTest, SetBitsConvertsPackedRgbAndPaletteData)
{
    BBitmap rgb(BRect(0, 0, 1, 1), B_RGB32);
    const uint8 triplets[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // As a source format B_RGB32 means packed R, G, B triplets without row padding, unlike the
    // four bytes a pixel takes in the bitmap. Nine bytes therefore fill three pixels, and alpha,
    // which the source lacks, becomes 255.
    rgb.SetBits(triplets, sizeof(triplets), 0, B_RGB32);
    const uint8* bits = static_cast<const uint8*>(rgb.Bits());
    // B, G, R, A in memory; the third triplet starts the second row.
    EXPECT_EQ(bits[0], 30);
    EXPECT_EQ(bits[1], 20);
    EXPECT_EQ(bits[2], 10);
    EXPECT_EQ(bits[3], 255);
    // A row is two pixels of 4 bytes, so the third triplet lands at byte 8, with its blue first
    // and its red at byte 10.
    EXPECT_EQ(bits[8], 90);
    EXPECT_EQ(bits[10], 70);

    // 32-bit rows as they are in memory go in unchanged.
    const uint8 bgra[4] = {1, 2, 3, 4};
    // The offset counts bytes in the bitmap, not pixels: 4 is the second pixel of the first row.
    rgb.SetBits(bgra, 4, 4, B_RGBA32);
    EXPECT_EQ(memcmp(bits + 4, bgra, 4), 0);

    BBitmap cmap(BRect(0, 0, 3, 0), B_CMAP8);
    const uint8 white[] = {255, 255, 255, 0, 0, 0};
    // Here one pixel is one byte, so offset 1 is the second pixel, and six source bytes shrink to
    // two palette indices.
    cmap.SetBits(white, sizeof(white), 1, B_RGB32);
    const uint8* indices = static_cast<const uint8*>(cmap.Bits());
    const color_map* map = system_colors();
    // Looking the index up in the palette checks the colour without fixing which entry was chosen
    // for it.
    EXPECT_EQ(map->color_list[indices[1]], (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(map->color_list[indices[2]], (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(indices[0], 0);     // before the offset: untouched

    // Data past the end is cut, never written beyond the bits.
    const uint8 many[64] = {};
    // The bitmap has 4 bytes in all, so from offset 2 only the first two of the 64 fit.
    cmap.SetBits(many, sizeof(many), 2, B_CMAP8);
    BBitmap copy(&cmap);
    ASSERT_EQ(copy.InitCheck(), B_OK);
    EXPECT_EQ(memcmp(copy.Bits(), cmap.Bits(), size_t(cmap.BitsLength())), 0);
}

} // namespace

namespace {

TEST(BitmapTest, DeletingAnAttachedViewTakesItOutOfTheBitmap)
{
    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32, true);
    BView* view = new BView(bitmap.Bounds(), "v", B_FOLLOW_NONE, 0);
    bitmap.AddChild(view);
    delete view;     // a caller's mistake; the bitmap must not keep the pointer
    // The view's destructor has to unlink it from its bitmap. Otherwise the search by name below,
    // and later the bitmap's own destructor, would reach freed memory.
    EXPECT_EQ(bitmap.CountChildren(), 0);
    EXPECT_EQ(bitmap.FindView("v"), nullptr);
}

} // namespace
