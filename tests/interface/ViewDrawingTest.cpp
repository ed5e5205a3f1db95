#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include <Bitmap.h>
#include <Region.h>
#include <View.h>

#include "interface/private/BitmapPrivate.h"
#include "interface/private/ViewPrivate.h"

namespace {

// Works only for formats of four bytes a pixel, stored as blue, green, red, alpha, hence the
// swapped indices. Rows are stepped by BytesPerRow, and the coordinates are not checked, so they
// must lie inside the bitmap.
rgb_color PixelAt(const BBitmap& bitmap, int x, int y)
{
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return rgb_color{p[2], p[1], p[0], p[3]};
}

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// A locked bitmap of the given size with one view covering it.
class ViewDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // BRect edges are inclusive: 0..19 by 0..9 makes 20 by 10 pixels.
        fBitmap = new BBitmap(BRect(0, 0, 19, 9), B_RGB32, true);
        fView = new BView(fBitmap->Bounds(), "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
        ASSERT_TRUE(fBitmap->Lock());
        fBitmap->AddChild(fView);
    }
    void TearDown() override
    {
        // The view is detached first because an attached view is deleted with its bitmap; the two
        // deletes below then free each object once.
        fBitmap->RemoveChild(fView);
        fBitmap->Unlock();
        delete fView;
        delete fBitmap;
    }

    BBitmap* fBitmap = nullptr;
    BView* fView = nullptr;
};

TEST_F(ViewDrawingTest, DefaultsAndNoEraseOnAttach)
{
    // Nothing has been set yet, so these are the values a newly attached view starts with.
    EXPECT_EQ(fView->HighColor(), kBlack);
    EXPECT_EQ(fView->LowColor(), kWhite);
    EXPECT_EQ(fView->ViewColor(), kWhite);
    EXPECT_EQ(fView->DrawingMode(), B_OP_COPY);
    EXPECT_EQ(fView->PenSize(), 1.0f);
    EXPECT_EQ(fView->Bounds(), BRect(0, 0, 19, 9));
    EXPECT_EQ(fView->ResizingMode(), uint32(B_FOLLOW_NONE));
    EXPECT_EQ(fView->Flags(), uint32(B_WILL_DRAW));
    // A view in a bitmap is never erased to its view colour: the pixels are as they were.
    EXPECT_EQ(PixelAt(*fBitmap, 5, 5), (rgb_color{0, 0, 0, 0}));
}

TEST_F(ViewDrawingTest, FillWithLowColourThenLinesInHighColour)
{
    // The alpha of 0 is deliberate: copy mode stores the low colour's alpha as it is, and the
    // probes at two opposite corners expect it back.
    fView->SetLowColor(rgb_color{10, 20, 30, 0});
    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    EXPECT_EQ(PixelAt(*fBitmap, 0, 0), (rgb_color{10, 20, 30, 0}));
    EXPECT_EQ(PixelAt(*fBitmap, 19, 9), (rgb_color{10, 20, 30, 0}));

    fView->SetHighColor(255, 0, 0);
    // Together the two lines make an L: columns 2..5 of row 2, then rows 2..4 of column 5. Each
    // call leaves the pen at its end point, and (6, 2), one pixel past the corner, must keep the
    // background.
    fView->MovePenTo(BPoint(2, 2));
    fView->StrokeLine(BPoint(5, 2));
    EXPECT_EQ(fView->PenLocation(), BPoint(5, 2));
    fView->StrokeLine(BPoint(5, 4));      // from the pen
    EXPECT_EQ(PixelAt(*fBitmap, 2, 2), kRed);
    EXPECT_EQ(PixelAt(*fBitmap, 5, 4), kRed);
    EXPECT_EQ(PixelAt(*fBitmap, 6, 2), (rgb_color{10, 20, 30, 0}));
}

TEST_F(ViewDrawingTest, ChildViewsDrawInTheirOwnCoordinatesAndStayInside)
{
    // The frame is in the parent's coordinates, so the child's (0, 0) is bitmap pixel (5, 2) and
    // its last pixel is (9, 6).
    auto* child = new BView(BRect(5, 2, 9, 6), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    fView->AddChild(child);
    EXPECT_EQ(child->Parent(), fView);
    EXPECT_EQ(fView->FindView("child"), child);
    EXPECT_EQ(child->Bounds(), BRect(0, 0, 4, 4));

    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    child->SetHighColor(kBlue);
    // Far larger than the child on all sides, so only clipping can stop the fill. The white probes
    // sit one pixel outside the left, right and bottom edges.
    child->FillRect(BRect(-100, -100, 100, 100));
    EXPECT_EQ(PixelAt(*fBitmap, 5, 2), kBlue);
    EXPECT_EQ(PixelAt(*fBitmap, 9, 6), kBlue);
    EXPECT_EQ(PixelAt(*fBitmap, 4, 2), kWhite);
    EXPECT_EQ(PixelAt(*fBitmap, 10, 6), kWhite);
    EXPECT_EQ(PixelAt(*fBitmap, 9, 7), kWhite);

    // Scrolling moves what the child's coordinates point at.
    child->ScrollTo(BPoint(1, 1));
    // With the child scrolled to (1, 1), that point is now its top left corner, which is still
    // bitmap pixel (5, 2).
    child->SetHighColor(kRed);
    child->FillRect(BRect(1, 1, 1, 1));
    EXPECT_EQ(PixelAt(*fBitmap, 5, 2), kRed);

    // Removal gives the child back to the test, which must delete it.
    EXPECT_TRUE(fView->RemoveChild(child));
    delete child;
}

TEST_F(ViewDrawingTest, OriginAndStateStack)
{
    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    fView->SetOrigin(BPoint(4, 2));
    fView->PushState();
    // The sum is (4 + 1, 2 + 1), so the single-pixel fill at (0, 0) lands on (5, 3).
    fView->SetOrigin(BPoint(1, 1));      // adds to the saved origin
    fView->SetHighColor(kRed);
    fView->FillRect(BRect(0, 0, 0, 0));
    EXPECT_EQ(PixelAt(*fBitmap, 5, 3), kRed);
    fView->PopState();
    EXPECT_EQ(fView->HighColor(), kBlack);
    EXPECT_EQ(fView->Origin(), BPoint(4, 2));
    // The same rectangle now lands on (4, 2) in black, showing that both origin and colour came
    // back.
    fView->FillRect(BRect(0, 0, 0, 0));
    EXPECT_EQ(PixelAt(*fBitmap, 4, 2), kBlack);
    fView->PopState();      // nothing saved: no-op
    EXPECT_EQ(fView->Origin(), BPoint(4, 2));
}

// Which of the bitmap's 20 x 10 pixels are red, row by row ('#' red, '.' not).
std::string RedPixels(const BBitmap& bitmap)
{
    std::string rows;
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 20; x++)
            rows += PixelAt(bitmap, x, y) == kRed ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

TEST_F(ViewDrawingTest, ConstrainedClippingKeepsDrawingInsideTheRegion)
{
    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    fView->SetHighColor(kRed);
    BRegion region(BRect(2, 1, 5, 2));
    region.Include(BRect(10, 1, 11, 8));
    EXPECT_EQ(region.Frame(), BRect(2, 1, 11, 8));
    EXPECT_TRUE(region.Contains(BPoint(11, 8)));
    EXPECT_FALSE(region.Contains(BPoint(6, 1)));

    // The region is copied: changing it afterwards changes nothing.
    fView->ConstrainClippingRegion(&region);
    region.MakeEmpty();
    fView->FillRect(fView->Bounds());
    EXPECT_EQ(RedPixels(*fBitmap),
        "....................\n"
        "..####....##........\n"
        "..####....##........\n"
        "..........##........\n"
        "..........##........\n"
        "..........##........\n"
        "..........##........\n"
        "..........##........\n"
        "..........##........\n"
        "....................\n");

    // A pushed state keeps the saved constraint and narrows it with its own, given in the
    // coordinates of its origin; popping brings the wider one back; NULL lifts it.
    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    fView->PushState();
    fView->SetOrigin(BPoint(10, 0));
    BRegion columns(BRect(1, 0, 5, 9));
    fView->ConstrainClippingRegion(&columns);
    fView->SetOrigin(BPoint(0, 0));   // the constraint stays where it was given
    fView->FillRect(fView->Bounds());
    EXPECT_EQ(RedPixels(*fBitmap),
        "....................\n"
        "...........#........\n"
        "...........#........\n"
        "...........#........\n"
        "...........#........\n"
        "...........#........\n"
        "...........#........\n"
        "...........#........\n"
        "...........#........\n"
        "....................\n");
    fView->ConstrainClippingRegion(nullptr);   // the saved state's constraint still holds
    fView->FillRect(fView->Bounds());
    EXPECT_EQ(PixelAt(*fBitmap, 10, 5), kRed);
    EXPECT_NE(PixelAt(*fBitmap, 12, 5), kRed);
    fView->PopState();
    fView->ConstrainClippingRegion(nullptr);
    fView->FillRect(fView->Bounds());
    EXPECT_EQ(PixelAt(*fBitmap, 0, 0), kRed);
    EXPECT_EQ(PixelAt(*fBitmap, 19, 9), kRed);

    // An empty region lets nothing through.
    BRegion none;
    fView->ConstrainClippingRegion(&none);
    fView->SetHighColor(kBlue);
    fView->FillRect(fView->Bounds());
    EXPECT_EQ(PixelAt(*fBitmap, 5, 5), kRed);
    fView->ConstrainClippingRegion(nullptr);
}

// One constraint over several drawing calls while the view moves: it goes with the view.
TEST_F(ViewDrawingTest, AConstraintMovesWithItsView)
{
    auto* child = new BView(BRect(0, 0, 9, 9), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    fView->AddChild(child);
    BRegion cell(BRect(1, 1, 2, 2));
    child->ConstrainClippingRegion(&cell);
    child->SetHighColor(kRed);
    child->FillRect(child->Bounds());
    EXPECT_EQ(PixelAt(*fBitmap, 1, 1), kRed);
    child->MoveBy(5, 0);
    child->SetHighColor(kBlue);
    child->FillRect(child->Bounds());
    EXPECT_EQ(PixelAt(*fBitmap, 6, 1), kBlue);
    EXPECT_EQ(PixelAt(*fBitmap, 1, 1), kRed);   // nothing drawn where the view was
    EXPECT_NE(PixelAt(*fBitmap, 4, 1), kBlue);
    fView->RemoveChild(child);
    delete child;
}

TEST_F(ViewDrawingTest, DrawBitmapCopiesOrBlendsByAlpha)
{
    // Two pixels in one row: opaque red, then blue at alpha 128.
    BBitmap source(BRect(0, 0, 1, 0), B_RGBA32);
    uint8* bits = static_cast<uint8*>(source.Bits());
    const uint8 pixels[8] = {0, 0, 255, 255, /* half-transparent blue: */ 255, 0, 0, 128};
    memcpy(bits, pixels, sizeof(pixels));

    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    fView->DrawBitmap(&source, BPoint(3, 3));
    EXPECT_EQ(PixelAt(*fBitmap, 3, 3), kRed);
    // Copy mode does not blend, so the source's alpha ends up in the target.
    EXPECT_EQ(PixelAt(*fBitmap, 4, 3), (rgb_color{0, 0, 255, 128}));

    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    fView->SetDrawingMode(B_OP_ALPHA);
    fView->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    fView->DrawBitmap(&source, BPoint(3, 3));
    EXPECT_EQ(PixelAt(*fBitmap, 3, 3), kRed);
    // Blue over white at 128/255 leaves 127/255 of the white: red and green become 127, blue stays
    // 255, and the opaque background keeps alpha at 255.
    EXPECT_EQ(PixelAt(*fBitmap, 4, 3), (rgb_color{127, 127, 255, 255}));

    // Scaled into a larger rectangle, by nearest neighbour.
    fView->SetDrawingMode(B_OP_COPY);
    // A 2 x 1 source fills 4 x 2 pixels, so columns 0 and 1 are red and columns 2 and 3 blue, in
    // both rows.
    fView->DrawBitmap(&source, source.Bounds(), BRect(0, 5, 3, 6));
    EXPECT_EQ(PixelAt(*fBitmap, 1, 6), kRed);
    EXPECT_EQ(PixelAt(*fBitmap, 2, 5), (rgb_color{0, 0, 255, 128}));

    // A bitmap that failed draws nothing.
    BBitmap broken(BRect(0, 0, 1e6, 1e6), B_RGB32);
    // Pixel (0, 0) is still white from the last fill, so anything copied there would show.
    fView->DrawBitmap(&broken, BPoint(0, 0));
    EXPECT_EQ(PixelAt(*fBitmap, 0, 0), kWhite);
}

TEST_F(ViewDrawingTest, LineArraysInvertAndShapes)
{
    fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    fView->SetHighColor(kBlack);
    // Lines are held until EndLineArray, each with its own colour, and the view's high colour is
    // not changed by them.
    fView->BeginLineArray(2);
    fView->AddLine(BPoint(0, 0), BPoint(3, 0), kRed);
    fView->AddLine(BPoint(0, 1), BPoint(3, 1), kBlue);
    EXPECT_EQ(PixelAt(*fBitmap, 0, 0), kWhite);     // nothing until the end
    fView->EndLineArray();
    EXPECT_EQ(PixelAt(*fBitmap, 3, 0), kRed);
    EXPECT_EQ(PixelAt(*fBitmap, 3, 1), kBlue);
    EXPECT_EQ(fView->HighColor(), kBlack);

    // Columns 0 and 1 only: red turns to cyan with alpha kept at 255, and (2, 0) stays red.
    fView->InvertRect(BRect(0, 0, 1, 0));
    EXPECT_EQ(PixelAt(*fBitmap, 0, 0), (rgb_color{0, 255, 255, 255}));
    EXPECT_EQ(PixelAt(*fBitmap, 2, 0), kRed);
    EXPECT_EQ(fView->DrawingMode(), B_OP_COPY);

    fView->FillEllipse(BPoint(10, 5), 2, 2);
    EXPECT_EQ(PixelAt(*fBitmap, 10, 5), kBlack);
    // A corner of the box around the ellipse, outside the curve.
    EXPECT_EQ(PixelAt(*fBitmap, 8, 3), kWhite);
    fView->FillTriangle(BPoint(15, 2), BPoint(17, 2), BPoint(15, 4));
    EXPECT_EQ(PixelAt(*fBitmap, 15, 4), kBlack);
    // Across the slanted side from the right angle at (15, 2), so it must stay white.
    EXPECT_EQ(PixelAt(*fBitmap, 17, 4), kWhite);
}

// One byte a pixel here, an index into the system palette. The test looks the index up in
// color_list instead of expecting a certain number, and the exact match relies on both colours
// being palette entries.
TEST(ViewDrawingPaletteTest, DrawingIntoAPaletteBitmapGoesThroughThePalette)
{
    BBitmap bitmap(BRect(0, 0, 14, 9), B_CMAP8, true);
    BView* view = new BView(bitmap.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_TRUE(bitmap.Lock());
    bitmap.AddChild(view);
    view->SetHighColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    view->FillRect(BRect(2, 2, 12, 7));
    view->SetHighColor(kRed);
    view->StrokeLine(BPoint(0, 0), BPoint(14, 0));
    bitmap.Unlock();

    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    const color_map* map = system_colors();
    // Pixel (3, 3) lies in the filled rectangle, byte 7 on the red line in row 0, and (1, 1)
    // between the two.
    EXPECT_EQ(map->color_list[bits[3 * bitmap.BytesPerRow() + 3]], ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_EQ(map->color_list[bits[7]], kRed);
    EXPECT_EQ(bits[bitmap.BytesPerRow() + 1], 0);     // untouched pixels keep their index
}

TEST(ViewTreeTest, OwnershipAndSiblings)
{
    // The parent is on the stack and deletes the children it still has at the end of the test, so
    // the children must come from new.
    BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_ALL, 0);
    auto* a = new BView(BRect(0, 0, 9, 9), "a", B_FOLLOW_NONE, 0);
    auto* b = new BView(BRect(10.7f, 0, 19.2f, 9), "b", B_FOLLOW_NONE, 0);
    auto* c = new BView(BRect(0, 0, 9, 9), "c", B_FOLLOW_NONE, 0);
    parent.AddChild(a);
    parent.AddChild(c);
    // The order is now a, b, c.
    parent.AddChild(b, c);       // before c
    EXPECT_EQ(parent.CountChildren(), 3);
    EXPECT_EQ(parent.ChildAt(1), b);
    EXPECT_EQ(a->NextSibling(), b);
    EXPECT_EQ(c->PreviousSibling(), b);
    EXPECT_EQ(b->Frame(), BRect(10, 0, 19, 9));     // the constructor rounds down
    parent.AddChild(a);          // already a child: refused
    a->AddChild(&parent);        // would make a cycle: refused
    EXPECT_EQ(parent.CountChildren(), 3);
    EXPECT_EQ(parent.Parent(), nullptr);
    b->ScrollTo(BPoint(2, 3));
    // The scroll position is taken off and the frame's corner added: 2 - 2 + 10 = 10 and 3 - 3 + 0
    // = 0. The way back does the reverse, so (10, 0) becomes (2, 3).
    EXPECT_EQ(b->ConvertToParent(BPoint(2, 3)), BPoint(10, 0));
    EXPECT_EQ(b->ConvertFromParent(BRect(10, 0, 11, 1)), BRect(2, 3, 3, 4));
    EXPECT_EQ(b->Window(), nullptr);
    // Once removed, c no longer goes with the parent and is deleted by hand.
    EXPECT_TRUE(c->RemoveSelf());
    delete c;
    EXPECT_EQ(parent.CountChildren(), 2);
    // a and b go with parent.
}

} // namespace

namespace {

TEST(ViewBackgroundTest, ViewColourThenTiledViewBitmapWithinTheUpdateClip)
{
    BBitmap target(BRect(0, 0, 9, 5), B_RGB32, true);
    BView* view = new BView(target.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_TRUE(target.Lock());
    target.AddChild(view);
    view->SetViewColor(kBlue);

    // A 2 x 1 tile: red, black. The view keeps its own copy.
    BBitmap* tile = new BBitmap(BRect(0, 0, 1, 0), B_RGB32);
    const uint8 pixels[8] = {0, 0, 255, 255, 0, 0, 0, 255};
    memcpy(tile->Bits(), pixels, sizeof(pixels));
    view->SetViewBitmap(tile, 0, B_TILE_BITMAP);
    delete tile;

    // The last row is inclusive, so rows 0..4 are painted and row 5 of the bitmap is left out.
    kit::render::Region update(kit::render::IntRect{0, 0, 9, 4});
    kit::interface::ViewHost* host = kit::interface::BitmapAccess::Host(&target);
    ASSERT_NE(host, nullptr);
    host->SetUpdateClip(&update);
    kit::interface::ViewAccess::PaintBackground(view);
    // Lifting the clip lets the next PaintBackground reach row 5.
    host->SetUpdateClip(nullptr);

    // The tile repeats every two columns and every row, so even columns are red and odd ones
    // black.
    EXPECT_EQ(PixelAt(target, 0, 0), kRed);
    EXPECT_EQ(PixelAt(target, 1, 0), kBlack);
    EXPECT_EQ(PixelAt(target, 8, 3), kRed);
    EXPECT_EQ(PixelAt(target, 9, 4), kBlack);
    EXPECT_EQ(PixelAt(target, 9, 5), (rgb_color{0, 0, 0, 0}));     // outside the update clip

    // Without a bitmap, the view colour; a transparent view colour leaves the pixels alone.
    view->ClearViewBitmap();
    kit::interface::ViewAccess::PaintBackground(view);
    EXPECT_EQ(PixelAt(target, 9, 5), kBlue);
    view->SetViewColor(B_TRANSPARENT_COLOR);
    // Red is laid down first, so a background painted in any other colour would show.
    view->SetHighColor(kRed);
    view->FillRect(view->Bounds());
    kit::interface::ViewAccess::PaintBackground(view);
    EXPECT_EQ(PixelAt(target, 9, 5), kRed);
    target.Unlock();
}

} // namespace

namespace {

// A parent's background leaves out what its shown children fill with their own colour (they
// cover it right after), but not a child that is hidden or has no colour of its own.
TEST(ViewBackgroundTest, TheParentFillsNoPixelThatAShownChildFillsItself)
{
    BBitmap target(BRect(0, 0, 11, 1), B_RGB32, true);
    BView* parent = new BView(target.Bounds(), "parent", B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_TRUE(target.Lock());
    target.AddChild(parent);
    parent->SetHighColor(kBlack);
    parent->FillRect(parent->Bounds());
    parent->SetViewColor(kBlue);
    auto child = [&](float left, rgb_color colour) {
        BView* view = new BView(BRect(left, 0, left + 2, 1), "child", B_FOLLOW_NONE, B_WILL_DRAW);
        view->SetViewColor(colour);
        parent->AddChild(view);
        return view;
    };
    BView* opaque = child(0, kRed);
    child(3, B_TRANSPARENT_COLOR);
    child(6, kRed)->Hide();
    BView* partly = child(10, kRed);   // reaches past the parent: only its visible part is left out

    kit::render::Region update(kit::render::IntRect{0, 0, 11, 1});
    kit::interface::ViewHost* host = kit::interface::BitmapAccess::Host(&target);
    ASSERT_NE(host, nullptr);
    host->SetUpdateClip(&update);
    kit::interface::ViewAccess::PaintBackground(parent);
    EXPECT_EQ(PixelAt(target, 1, 1), kBlack);    // the opaque child's
    EXPECT_EQ(PixelAt(target, 4, 1), kBlue);     // the transparent child's
    EXPECT_EQ(PixelAt(target, 7, 1), kBlue);     // the hidden child's
    EXPECT_EQ(PixelAt(target, 9, 0), kBlue);     // between the children
    EXPECT_EQ(PixelAt(target, 11, 0), kBlack);   // under the child cut by the parent's edge
    kit::interface::ViewAccess::PaintBackground(opaque);
    kit::interface::ViewAccess::PaintBackground(partly);
    host->SetUpdateClip(nullptr);
    EXPECT_EQ(PixelAt(target, 1, 1), kRed);
    EXPECT_EQ(PixelAt(target, 11, 0), kRed);
    target.Unlock();
}

// A background picture is held once: the view shows the caller's pixels until the caller writes
// to its bitmap, which then gets a copy of its own; the background keeps what it was given.
TEST(ViewBackgroundTest, TheBackgroundSharesThePixelsUntilTheCallerWrites)
{
    BBitmap target(BRect(0, 0, 3, 0), B_RGB32, true);
    BView* view = new BView(target.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_TRUE(target.Lock());
    target.AddChild(view);

    BBitmap* tile = new BBitmap(BRect(0, 0, 1, 0), B_RGB32);
    const uint8 redBlack[8] = {0, 0, 255, 255, 0, 0, 0, 255};
    tile->SetBits(redBlack, sizeof(redBlack), 0, B_RGBA32);
    view->SetViewBitmap(tile, 0, B_TILE_BITMAP);
    auto shown = [&] { return kit::interface::BitmapAccess::Source(
        kit::interface::ViewAccess::Data(view).viewBitmap.get()).bits; };
    EXPECT_EQ(shown(), kit::interface::BitmapAccess::Source(tile).bits) << "no copy";

    const uint8 blue[8] = {255, 0, 0, 255, 255, 0, 0, 255};
    memcpy(tile->Bits(), blue, sizeof(blue));
    EXPECT_NE(shown(), kit::interface::BitmapAccess::Source(tile).bits);
    kit::interface::ViewAccess::PaintBackground(view);
    EXPECT_EQ(PixelAt(target, 0, 0), kRed);
    EXPECT_EQ(PixelAt(target, 3, 0), kBlack);

    // The usual way: the caller deletes its bitmap, the background keeps the pixels.
    view->SetViewBitmap(tile, 0, B_TILE_BITMAP);
    delete tile;
    kit::interface::ViewAccess::PaintBackground(view);
    EXPECT_EQ(PixelAt(target, 0, 0), kBlue);
    target.Unlock();
}

// A background larger than a screen can show (16384 pixels a side) is refused, with a line on
// standard error; the view keeps its colour.
TEST(ViewBackgroundTest, ABackgroundLargerThanAScreenIsRefused)
{
    struct Case {
        BRect bounds;
        bool taken;
    } cases[] = {
        {BRect(0, 0, 16383, 0), true},
        {BRect(0, 0, 0, 16383), true},
        {BRect(0, 0, 16384, 0), false},
        {BRect(0, 0, 0, 16384), false},
    };
    BView view(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    for (const Case& c : cases) {
        BBitmap picture(c.bounds, B_GRAY8);
        ASSERT_TRUE(picture.IsValid());
        testing::internal::CaptureStderr();
        view.SetViewBitmap(&picture, 0, B_TILE_BITMAP);
        std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(kit::interface::ViewAccess::Data(&view).viewBitmap != nullptr, c.taken) << c.bounds.Width();
        EXPECT_EQ(error.find("larger than a screen can show") != std::string::npos, !c.taken) << error;
    }
}

} // namespace

namespace {

// A view that builds its children when it is attached, as many views do.
class Builder : public BView {
public:
    Builder() : BView(BRect(0, 0, 9, 9), "builder", B_FOLLOW_NONE, 0) {}
    void AttachedToWindow() override
    {
        // The child is added while the builder's own attaching is still under way, so it could be
        // reached twice, by AddChild and by the walk over the children. The counters would then
        // read 2.
        attached++;
        // Without this check, attaching the view again would add a second child.
        if (CountChildren() == 0)
            AddChild(new Counter);
    }
    void AllAttached() override { allAttached++; }
    int attached = 0;
    int allAttached = 0;

    class Counter : public BView {
    public:
        Counter() : BView(BRect(0, 0, 1, 1), "counter", B_FOLLOW_NONE, 0) {}
        void AttachedToWindow() override { attached++; }
        void AllAttached() override { allAttached++; }
        void DetachedFromWindow() override { detached++; }
        int attached = 0;
        int allAttached = 0;
        int detached = 0;
    };
};

TEST(ViewTreeTest, HooksRunOnceEvenWhenTheyAddChildren)
{
    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32, true);
    auto* builder = new Builder;
    bitmap.AddChild(builder);
    // The cast holds because the only view of that name in this tree is a Counter.
    auto* counter = static_cast<Builder::Counter*>(builder->FindView("counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(builder->attached, 1);
    EXPECT_EQ(builder->allAttached, 1);
    EXPECT_EQ(counter->attached, 1);
    EXPECT_EQ(counter->allAttached, 1);
    EXPECT_TRUE(bitmap.RemoveChild(builder));
    // Removing the builder also detaches the views below it. The count is read before the delete,
    // which takes the counter along.
    EXPECT_EQ(counter->detached, 1);
    delete builder;
}

} // namespace
