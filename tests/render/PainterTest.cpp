/*
 * Draws with a Painter into small pixel buffers and compares the result pixel by pixel, as text
 * pictures for small shapes and as single colours elsewhere. The first group gives each test a
 * white 16 x 16 buffer and a painter with black as the high colour; painter state such as mode,
 * clip and origin stays set until the test changes it, while Clear resets only the pixels. The
 * second group gives the same drawing calls to two painters, one at scale 1 and one at scale 2,
 * and compares the two surfaces.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <string>

#include "render/Painter.h"
#include "render/TextRun.h"

using namespace kit::render;

namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kClear{0, 0, 0, 0};

// googletest builds a fresh fixture for each test, so painter state does not leak from one test to
// the next. fBuffer is declared before fPainter and so outlives it, which keeps the pixels behind
// the painter's target alive.
class PainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fBuffer.Resize(16, 16));
        fPainter.SetTarget(fBuffer.View());
        Clear(kWhite);
        fPainter.SetHighColor(kBlack);
    }

    // Writes the pixels directly instead of through fPainter, so the whole surface changes, alpha
    // included, whatever clip, origin or drawing mode a test has set.
    void Clear(Color c)
    {
        Surface s = fBuffer.View();
        for (int y = 0; y < s.height; y++) {
            for (int x = 0; x < s.width; x++)
                *s.Pixel(x, y) = PackPixel(c);
        }
    }
    Color At(int x, int y) const { return UnpackPixel(*fBuffer.View().Pixel(x, y)); }
    // The painted pixels as rows of '#' (differs from white) and '.', for small shapes.
    std::string Picture(int w, int h) const
    {
        std::string out;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                out += At(x, y) == kWhite ? '.' : '#';
            out += '\n';
        }
        return out;
    }

    PixelBuffer fBuffer;
    Painter fPainter;
};

TEST_F(PainterTest, FillRectIncludesRightAndBottomAndRoundsHalfEdgesInwards)
{
    fPainter.FillRect(RectF{1, 1, 3, 2});
    EXPECT_EQ(Picture(5, 4),
        ".....\n"
        ".###.\n"
        ".###.\n"
        ".....\n");

    Clear(kWhite);
    // Edges on pixel boundaries: left/top round up, right/bottom down.
    fPainter.FillRect(RectF{0.5f, 0.5f, 3.5f, 2.5f});
    // Left and top 0.5 become 1, right 3.5 becomes 3 and bottom 2.5 becomes 2, so the picture is
    // the same as for {1, 1, 3, 2}.
    EXPECT_EQ(Picture(5, 4),
        ".....\n"
        ".###.\n"
        ".###.\n"
        ".....\n");

    Clear(kWhite);
    fPainter.SetOrigin(2, 1);
    // Zero width still means one pixel, as right and bottom are inclusive, and the origin moves it
    // from (0, 0) to (2, 1).
    fPainter.FillRect(RectF{0, 0, 0, 0});
    EXPECT_EQ(At(2, 1), kBlack);
    EXPECT_EQ(At(1, 1), kWhite);
}

TEST_F(PainterTest, StrokeRectTouchesOnlyTheOuterRingOfTheFill)
{
    fPainter.StrokeRect(RectF{0, 0, 4, 3});
    EXPECT_EQ(Picture(6, 5),
        "#####.\n"
        "#...#.\n"
        "#...#.\n"
        "#####.\n"
        "......\n");

    // A rectangle collapsed to a line strokes as that line.
    Clear(kWhite);
    fPainter.StrokeRect(RectF{1, 1, 4, 1});
    EXPECT_EQ(Picture(6, 3),
        "......\n"
        ".####.\n"
        "......\n");

    // A row rectangle between half-pixel edges (as a list row outline is drawn).
    Clear(kWhite);
    fPainter.StrokeRect(RectF{0, 0.5f, 3, 3.5f});
    EXPECT_EQ(Picture(5, 5),
        ".....\n"
        "####.\n"
        "#..#.\n"
        "####.\n"
        ".....\n");
}

TEST_F(PainterTest, StrokeLineFollowsThePixelRules)
{
    struct Case {
        const char* name;
        PointF from;
        PointF to;
        const char* expected;
    };
    // The longer direction gets one pixel per step and the other coordinate is rounded. From (0,
    // 0) to (5, 1), column 2 lies at y 0.4 and stays in row 0, while column 3 lies at 0.6 and goes
    // to row 1.
    const Case cases[] = {
        {"horizontal, both ends", {1, 1}, {4, 1},
            "......\n"
            ".####.\n"
            "......\n"
            "......\n"},
        {"endpoints snap to the nearest pixel: (1, 0) to (2, 3)", {0.6f, 0.4f}, {2.4f, 2.6f},
            ".#....\n"
            ".#....\n"
            "..#...\n"
            "..#...\n"},
        {"mostly horizontal: one pixel per column, ties go down", {0, 0}, {5, 1},
            "###...\n"
            "...###\n"
            "......\n"
            "......\n"},
        {"backwards gives the same pixels", {5, 1}, {0, 0},
            "###...\n"
            "...###\n"
            "......\n"
            "......\n"},
        {"a point", {2, 2}, {2, 2},
            "......\n"
            "......\n"
            "..#...\n"
            "......\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(kWhite);
        fPainter.StrokeLine(c.from, c.to);
        EXPECT_EQ(Picture(6, 4), c.expected);
    }
}

TEST_F(PainterTest, FillPolygonCoversOutlineAndInteriorOnly)
{
    const PointF up[] = {{7, 3}, {4, 6}, {10, 6}};
    fPainter.FillPolygon(up, 3);
    std::string picture = Picture(12, 8);
    EXPECT_EQ(picture,
        "............\n"
        "............\n"
        "............\n"
        ".......#....\n"
        "......###...\n"
        ".....#####..\n"
        "....#######.\n"
        "............\n");

    // Even-odd: the middle of a self-overlapping star-like path stays empty.
    Clear(kWhite);
    // A ray to the right from (6, 6) crosses the edges at x 10 and x 12, an even count, so the
    // point is outside. From (1, 6) it crosses x 2 as well, three in all, and from (11, 6) only x
    // 12, so both are filled.
    const PointF twice[] = {{0, 0}, {12, 0}, {12, 12}, {2, 12}, {2, 2}, {10, 2}, {10, 10}, {0, 10}};
    fPainter.FillPolygon(twice, 8);
    EXPECT_EQ(At(6, 6), kWhite);     // covered twice: outside by even-odd
    EXPECT_EQ(At(1, 6), kBlack);
    EXPECT_EQ(At(11, 6), kBlack);
}

TEST_F(PainterTest, EllipsesAndRoundRectsStayInsideTheirRectangle)
{
    // The rectangle is inclusive here too: 11 columns by 9 rows, with the shape symmetric about
    // (5, 4).
    fPainter.FillEllipse(RectF{0, 0, 10, 8});
    EXPECT_EQ(Picture(12, 10),
        "...#####....\n"
        ".#########..\n"
        ".#########..\n"
        "###########.\n"
        "###########.\n"
        "###########.\n"
        ".#########..\n"
        ".#########..\n"
        "...#####....\n"
        "............\n");

    // The stroke is the fill's outer ring: closed, and hollow inside.
    Clear(kWhite);
    fPainter.StrokeEllipse(RectF{0, 0, 10, 8});
    EXPECT_EQ(At(5, 0), kBlack);
    EXPECT_EQ(At(0, 4), kBlack);
    EXPECT_EQ(At(10, 4), kBlack);
    EXPECT_EQ(At(5, 8), kBlack);
    EXPECT_EQ(At(5, 4), kWhite);
    EXPECT_EQ(At(1, 1), kBlack);
    EXPECT_EQ(At(0, 0), kWhite);

    Clear(kWhite);
    fPainter.StrokeRoundRect(RectF{0, 0, 12, 8}, 3, 3);
    EXPECT_EQ(At(0, 0), kWhite);       // the corner is cut
    EXPECT_EQ(At(6, 0), kBlack);
    EXPECT_EQ(At(0, 4), kBlack);
    EXPECT_EQ(At(12, 8), kWhite);
    EXPECT_EQ(At(6, 4), kWhite);
    EXPECT_EQ(At(13, 4), kWhite);
}

TEST_F(PainterTest, ClipRegionLimitsEveryPrimitive)
{
    // Leaves a ring one pixel wide: the 4 x 4 block from 2 to 5 without its middle 2 x 2, so (3,
    // 3) must stay white although the fill covers it.
    Region clip(IntRect{2, 2, 5, 5});
    clip.Exclude(IntRect{3, 3, 4, 4});
    fPainter.SetClip(clip);
    fPainter.FillRect(RectF{0, 0, 15, 15});
    EXPECT_EQ(At(2, 2), kBlack);
    EXPECT_EQ(At(5, 5), kBlack);
    EXPECT_EQ(At(3, 3), kWhite);
    EXPECT_EQ(At(1, 1), kWhite);
    EXPECT_EQ(At(6, 2), kWhite);

    fPainter.SetHighColor(kRed);
    fPainter.StrokeLine(PointF{0, 2}, PointF{15, 2});
    EXPECT_EQ(At(4, 2), kRed);
    EXPECT_EQ(At(6, 2), kWhite);

    // Coordinates far off the surface neither crash nor wrap round.
    fPainter.ClearClip();
    fPainter.StrokeLine(PointF{-1e9f, -1e9f}, PointF{1e9f, 1e9f});
    fPainter.FillRect(RectF{-1e30f, 15, 1e30f, 1e30f});
    // The fill starts at row 15, so (0, 14) must stay white: it lies just above the fill and off
    // the diagonal line, where a wrapped coordinate could show up.
    EXPECT_EQ(At(15, 15), kRed);
    EXPECT_EQ(At(0, 14), kWhite);
    // Nor do numbers that are no numbers (what they draw is not defined, only that it is safe).
    const PointF wild[] = {{NAN, 0}, {1e30f, -1e30f}, {3, INFINITY}};
    fPainter.FillPolygon(wild, 3);
    fPainter.StrokeLine(PointF{NAN, NAN}, PointF{2, 2});
    fPainter.FillRect(RectF{NAN, 0, 3, NAN});
}

TEST_F(PainterTest, PatternsAndSolidModes)
{
    fPainter.SetLowColor(kRed);
    fPainter.FillRect(RectF{0, 0, 1, 0}, kSolidLow);
    EXPECT_EQ(At(0, 0), kRed);

    // Checkerboard: copy puts down both colours, over leaves the low bits alone.
    const Pattern checker = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
    Clear(kWhite);
    fPainter.SetLowColor(kRed);
    // Row 0 of the pattern is 0xaa, binary 10101010 with the highest bit leftmost, so column 0
    // takes the high colour and column 1 the low one.
    fPainter.FillRect(RectF{0, 0, 1, 0}, checker);
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(At(1, 0), kRed);
    Clear(kWhite);
    fPainter.SetDrawingMode(DrawingMode::Over);
    fPainter.FillRect(RectF{0, 0, 1, 0}, checker);
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(At(1, 0), kWhite);

    struct Case {
        DrawingMode mode;
        Color dest;
        Color high;
        Color expected;
    };
    // The low colour is still red from above, which is what Erase puts down. Add stops at 255 (200
    // + 100), Subtract stops at 0 (20 - 30), and Blend takes the mean (200 and 100 give 150).
    // Alpha weighs by the high colour's alpha of 128: red becomes 255 x 128 / 255 = 128 and blue
    // 255 x 127 / 255 = 127.
    const Case cases[] = {
        {DrawingMode::Invert, {10, 20, 30, 255}, kBlack, {245, 235, 225, 255}},
        {DrawingMode::Add, {200, 20, 30, 255}, {100, 10, 0, 255}, {255, 30, 30, 255}},
        {DrawingMode::Subtract, {200, 20, 30, 255}, {100, 30, 0, 255}, {100, 0, 30, 255}},
        {DrawingMode::Blend, {200, 20, 30, 255}, {100, 30, 0, 255}, {150, 25, 15, 255}},
        {DrawingMode::Erase, {200, 20, 30, 255}, kBlack, kRed},
        {DrawingMode::Alpha, {0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Clear(c.dest);
        fPainter.SetDrawingMode(c.mode);
        fPainter.SetHighColor(c.high);
        fPainter.FillRect(RectF{0, 0, 0, 0});
        EXPECT_EQ(At(0, 0), c.expected);
    }
}

// A run of one coverage glyph: a row of the given coverage values at the pen, on the baseline's
// row above.
TextRun CoverageRun(std::initializer_list<uint8> coverage)
{
    auto image = std::make_shared<GlyphImage>();
    image->format = GlyphImage::Format::Coverage;
    image->left = 0;
    // top is counted downwards from the baseline, so -1 puts the single row directly above it: a
    // run drawn at y 2 paints row 1.
    image->top = -1;
    image->width = int32(coverage.size());
    image->height = 1;
    image->bytesPerRow = image->width;
    image->pixels.assign(coverage.begin(), coverage.end());
    TextRun run;
    run.glyphs.push_back(PositionedGlyph{0, 0, image});
    run.advance = float(coverage.size());
    return run;
}

TEST_F(PainterTest, TextInCopyModeMixesLowAndHighByCoverageInAllFourChannels)
{
    Clear(Color{9, 9, 9, 9});
    fPainter.SetHighColor(Color{200, 100, 0, 255});
    fPainter.SetLowColor(Color{0, 0, 200, 0});
    // Copy mixes the low and high colours and ignores the destination. At coverage 128, red is 200
    // x 128 / 255 = 100, blue is 200 x 127 / 255, rounded to 100, and alpha goes from 0 to 128.
    // Coverage 0 is skipped instead of writing the low colour, which the odd background of 9s
    // makes visible.
    fPainter.DrawText(CoverageRun({255, 128, 0}), PointF{1, 2});
    EXPECT_EQ(At(1, 1), (Color{200, 100, 0, 255}));
    EXPECT_EQ(At(2, 1), (Color{100, 50, 100, 128}));
    EXPECT_EQ(At(3, 1), (Color{9, 9, 9, 9}));     // no coverage: untouched
    EXPECT_EQ(At(1, 2), (Color{9, 9, 9, 9}));     // the baseline row itself is below the glyph
}

TEST_F(PainterTest, TextInOverModeBlendsOverTheDestination)
{
    Clear(Color{0, 0, 200, 255});
    fPainter.SetDrawingMode(DrawingMode::Over);
    fPainter.SetHighColor(Color{200, 100, 0, 255});
    fPainter.SetLowColor(kRed);    // not used by over
    fPainter.DrawText(CoverageRun({255, 128}), PointF{0, 1});
    EXPECT_EQ(At(0, 0), (Color{200, 100, 0, 255}));
    EXPECT_EQ(At(1, 0), (Color{100, 50, 100, 255}));
}

TEST_F(PainterTest, TextInAlphaModeOnTransparentPixelsLeavesTheGlyphsAlone)
{
    Clear(kClear);
    fPainter.SetDrawingMode(DrawingMode::Alpha);
    fPainter.SetBlending(SourceAlpha::Pixel, AlphaFunction::Overlay);
    fPainter.SetHighColor(Color{200, 100, 50, 230});
    fPainter.DrawText(CoverageRun({255, 128, 0}), PointF{0, 1});
    // The target is fully transparent, so the glyph colour must come through unchanged and only
    // the alpha carries the coverage. Mixing in the black of the cleared pixels would turn 200
    // into about 100 at half coverage.
    EXPECT_EQ(At(0, 0), (Color{200, 100, 50, 230}));
    EXPECT_EQ(At(1, 0), (Color{200, 100, 50, 115}));   // 230 x 128 / 255
    EXPECT_EQ(At(2, 0), kClear);

    // On an opaque destination the colours blend and the alpha stays opaque.
    Clear(Color{0, 0, 0, 255});
    fPainter.SetHighColor(Color{200, 100, 50, 255});
    fPainter.DrawText(CoverageRun({128}), PointF{0, 1});
    EXPECT_EQ(At(0, 0), (Color{100, 50, 25, 255}));
}

TEST_F(PainterTest, OneBitGlyphsAreHighOrUntouched)
{
    Clear(kWhite);
    fPainter.SetLowColor(kWhite);
    fPainter.DrawText(CoverageRun({255, 0, 255}), PointF{0, 1});
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(At(1, 0), kWhite);
    EXPECT_EQ(At(2, 0), kBlack);
}

TEST_F(PainterTest, ColourGlyphsCompositePremultiplied)
{
    auto image = std::make_shared<GlyphImage>();
    image->format = GlyphImage::Format::ColorBGRA;
    image->width = 2;
    image->height = 1;
    image->top = -1;
    image->bytesPerRow = 8;
    // Opaque green, then half-transparent red (premultiplied: red 128 at alpha 128).
    image->pixels = {0, 255, 0, 255, 0, 0, 128, 128};
    TextRun run;
    run.glyphs.push_back(PositionedGlyph{0, 0, image});

    Clear(Color{0, 0, 255, 255});
    fPainter.SetDrawingMode(DrawingMode::Over);
    fPainter.DrawText(run, PointF{0, 1});
    EXPECT_EQ(At(0, 0), (Color{0, 255, 0, 255}));
    // Red is already multiplied by its alpha, so it is added as it is, while the destination's
    // blue keeps 255 x 127 / 255 = 127. Multiplying red by alpha again would give about 64.
    EXPECT_EQ(At(1, 0), (Color{128, 0, 127, 255}));

    // A glyph image smaller than it claims is skipped, not read past its end.
    image->height = 5;
    Clear(kWhite);
    // The run shares the image, so it now claims 5 rows of 8 bytes, 40 in all, while pixels holds
    // only 8.
    fPainter.DrawText(run, PointF{0, 1});
    EXPECT_EQ(At(0, 0), kWhite);
}

TEST_F(PainterTest, DrawImageCopiesAlphaBlendsAndScales)
{
    // 2 x 1 image: opaque red, then blue at alpha 0 (transparent).
    const uint32 pixels[2] = {PackPixel(kRed), PackPixel(Color{0, 0, 255, 0})};
    ImageSource image{reinterpret_cast<const uint8*>(pixels), 2, 1, 8, ImageFormat::BGRA32, nullptr};

    fPainter.DrawImage(image, RectF{0, 0, 1, 0}, RectF{0, 0, 1, 0});
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(1, 0), (Color{0, 0, 255, 0}));    // copy moves all four bytes

    Clear(kWhite);
    fPainter.SetDrawingMode(DrawingMode::Alpha);
    fPainter.DrawImage(image, RectF{0, 0, 1, 0}, RectF{0, 0, 1, 0});
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(1, 0), kWhite);

    // Nearest neighbour: each source pixel doubles.
    Clear(kWhite);
    fPainter.SetDrawingMode(DrawingMode::Over);
    // The target {0, 0, 3, 1} is 4 x 2 pixels, so each source pixel becomes a 2 x 2 block. Columns
    // 2 and 3 come from the blue pixel of alpha 0, which Over leaves out.
    fPainter.DrawImage(image, RectF{0, 0, 1, 0}, RectF{0, 0, 3, 1});
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(1, 1), kRed);
    EXPECT_EQ(At(2, 0), kWhite);
}

TEST_F(PainterTest, StateStackAndMoveRect)
{
    fPainter.SetHighColor(kRed);
    {
        // Its destructor restores the state at the end of the block, undoing the colour, the
        // origin and the clip set inside; the clip is then the whole surface again.
        PainterStateSaver saver(fPainter);
        fPainter.SetHighColor(kBlack);
        fPainter.SetOrigin(5, 5);
        fPainter.SetClip(Region(IntRect{0, 0, 1, 1}));
    }
    EXPECT_EQ(fPainter.State().high, kRed);
    EXPECT_EQ(fPainter.State().originX, 0);
    EXPECT_EQ(fPainter.Clip().Bounds(), (IntRect{0, 0, 15, 15}));

    fPainter.FillRect(RectF{0, 0, 0, 0});
    fPainter.MoveRect(IntRect{0, 0, 3, 3}, 2, 1);
    EXPECT_EQ(At(2, 1), kRed);
    fPainter.MoveRect(IntRect{0, 0, 15, 15}, -20, 0);     // nothing survives; no crash
    EXPECT_EQ(At(2, 1), kRed);
}

TEST_F(PainterTest, MoveRectPutsEverySourcePixelInItsNewPlace)
{
    // Overlapping moves, mostly by less than the block's size, so a copy in the wrong order
    // would read rows or columns it has already overwritten.
    struct Case {
        const char* name;
        IntRect block;
        int32 dx, dy;
    };
    const Case cases[] = {
        {"down by less than the height", {2, 2, 9, 9}, 0, 3},
        {"down by one row", {2, 2, 9, 9}, 0, 1},
        {"down and right", {2, 2, 9, 9}, 2, 3},
        {"down and left", {2, 2, 9, 9}, -1, 2},
        {"up", {2, 4, 9, 11}, 0, -3},
        {"right by less than the width", {2, 2, 9, 9}, 3, 0},
        {"left", {4, 2, 11, 9}, -2, 0},
        {"down past the bottom edge", {2, 6, 9, 13}, 0, 5},
    };
    // Gives each position a colour of its own, with x in bits 16 to 23 and y in bits 8 to 15, so a
    // pixel taken from the wrong place cannot match.
    auto original = [](int x, int y) { return uint32(0xff000000u | uint32(x) << 16 | uint32(y) << 8 | 0x5a); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s = fBuffer.View();
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++)
                *s.Pixel(x, y) = original(x, y);
        }
        fPainter.MoveRect(c.block, c.dx, c.dy);
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                // Works back from the target: when {2, 2, 9, 9} moves down by 3, pixel (2, 5) must
                // hold what was at (2, 2). Pixel (2, 2) would come from (2, -1), outside the
                // block, so it must keep its value: a move does not clear the place it leaves.
                int sx = x - c.dx, sy = y - c.dy;
                bool moved = c.block.Contains(sx, sy);
                uint32 want = moved ? original(sx, sy) : original(x, y);
                EXPECT_EQ(want, *s.Pixel(x, y)) << "pixel " << x << "," << y;
            }
        }
    }
}

} // namespace

// --- scale: each unit pixel is scale x scale surface pixels ---

namespace {

// The same 16 x 16 units at two scales: one has a single surface pixel per unit, two has four.
// Both painters start with a white surface and black as the high colour, and the buffers are
// declared first so that they outlive the painters drawing on them.
struct ScaledPair {
    PixelBuffer one, two;
    Painter atOne, atTwo;

    ScaledPair()
    {
        one.Resize(16, 16);
        two.Resize(32, 32);
        atOne.SetTarget(one.View());
        atTwo.SetTarget(two.View());
        atTwo.SetScale(2);
        for (Painter* p : {&atOne, &atTwo}) {
            p->FillRegion(Region(IntRect{0, 0, 15, 15}), kWhite);
            p->SetHighColor(kBlack);
        }
    }
    // The first surface pixel at scale 2 that is not its unit pixel at scale 1, or "".
    std::string FirstDifference() const
    {
        for (int32 y = 0; y < 32; y++) {
            for (int32 x = 0; x < 32; x++) {
                // Integer division maps each 2 x 2 block to its unit pixel: (4, 6), (5, 6), (4, 7)
                // and (5, 7) are all compared with (2, 3).
                if (*two.View().Pixel(x, y) != *one.View().Pixel(x / 2, y / 2))
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
        return "";
    }
};

} // namespace

TEST(PainterScaleTest, RectanglesGuidesImagesAndRegionsAreTheUnitPictureExactly)
{
    static const uint32 kImage[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff000000};
    const ImageSource image{reinterpret_cast<const uint8*>(kImage), 2, 2, 8, ImageFormat::BGRA32, nullptr};
    struct Case {
        const char* what;
        void (*draw)(Painter&, const ImageSource&);
    };
    // The right edge 6.4 of the first case must end with unit pixel 6 at both scales, which at
    // scale 2 is surface column 13. Scaling it to 12.8 first and rounding down would stop at
    // column 12, half a unit short.
    const Case cases[] = {
        {"fill", [](Painter& p, const ImageSource&) { p.FillRect(RectF{1, 2, 6.4f, 9}); }},
        {"fill at an origin", [](Painter& p, const ImageSource&) {
             p.SetOrigin(3, -1);
             p.FillRect(RectF{0, 2, 4, 5});
         }},
        {"stroke", [](Painter& p, const ImageSource&) { p.StrokeRect(RectF{2, 2, 12, 10}); }},
        {"thick stroke", [](Painter& p, const ImageSource&) {
             p.SetPenSize(3);
             p.StrokeRect(RectF{3, 3, 12, 12});
         }},
        {"guides", [](Painter& p, const ImageSource&) {
             p.StrokeLine(PointF{1, 4}, PointF{14, 4});
             p.StrokeLine(PointF{7, 1}, PointF{7, 14});
             p.SetPenSize(2);
             p.StrokeLine(PointF{2, 10}, PointF{12, 10});
         }},
        {"pattern", [](Painter& p, const ImageSource&) { p.FillRect(RectF{0, 0, 15, 15}, Pattern{{0xaa, 0x55, 0xf0, 0x0f, 0xcc, 0x33, 0x81, 0x18}}); }},
        {"image, copied and stretched", [](Painter& p, const ImageSource& i) {
             p.DrawImage(i, RectF{0, 0, 1, 1}, RectF{1, 1, 2, 2});
             p.DrawImage(i, RectF{0, 0, 1, 1}, RectF{5, 5, 12, 8});
         }},
        {"clipped", [](Painter& p, const ImageSource&) {
             Region clip(IntRect{2, 2, 5, 13});
             clip.Include(IntRect{9, 4, 14, 6});
             p.SetClip(clip);
             p.FillRect(RectF{0, 0, 15, 15});
             p.FillRegion(Region(IntRect{0, 8, 15, 15}), kRed);
         }},
        {"moved", [](Painter& p, const ImageSource&) {
             p.FillRect(RectF{1, 1, 4, 3});
             p.MoveRect(IntRect{0, 0, 7, 7}, 3, 5);
         }},
    };
    for (const Case& c : cases) {
        // A new pair for each case, so an origin, pen size or clip set by one does not reach the
        // next.
        ScaledPair pair;
        c.draw(pair.atOne, image);
        c.draw(pair.atTwo, image);
        EXPECT_EQ(pair.FirstDifference(), "") << c.what;
    }
}

TEST(PainterScaleTest, CurvesAndSlantsAreDrawnFinerInTheSamePlace)
{
    ScaledPair pair;
    for (Painter* p : {&pair.atOne, &pair.atTwo}) {
        p->FillEllipse(RectF{1, 1, 10, 8});
        p->StrokeLine(PointF{2, 14}, PointF{14, 9});
        const PointF triangle[] = {{11, 1}, {14, 1}, {14, 6}};
        p->FillPolygon(triangle, 3);
    }
    // Every unit pixel the picture at 1 fills fully is mostly filled at 2, and every one it
    // leaves white is mostly white: the shapes differ at their edges only.
    int32 wrong = 0, painted = 0;
    for (int32 y = 0; y < 16; y++) {
        for (int32 x = 0; x < 16; x++) {
            bool one = *pair.one.View().Pixel(x, y) != PackPixel(kWhite);
            int32 dark = 0;
            for (int32 d = 0; d < 4; d++)
                dark += *pair.two.View().Pixel(2 * x + d % 2, 2 * y + d / 2) != PackPixel(kWhite);
            painted += one;
            // Only full disagreement counts: a painted unit with none of its four surface pixels
            // dark, or a white one with all four dark. One to three dark pixels pass either way,
            // as they do where an edge runs through the unit.
            if ((one && dark == 0) || (!one && dark == 4))
                wrong++;
        }
    }
    // Two blank surfaces would agree perfectly, so this makes sure that something was drawn.
    EXPECT_GT(painted, 60);
    EXPECT_LE(wrong, 4);
}
