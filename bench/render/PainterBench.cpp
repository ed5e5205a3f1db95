// The raster engine against a window-sized back buffer (750 x 410, 32-bit): the floors (a plain
// clear and a plain copy of the whole buffer) and what drawing a list row costs (rectangle
// fills, lines, a 48-pixel row of antialiased text in copy and alpha mode).
#include <benchmark/benchmark.h>

#include <string.h>

#include <memory>

#include "render/Painter.h"
#include "render/TextRun.h"

using namespace kit::render;

namespace {

// Rectangles below include their last pixel, so the whole buffer is 0 to kWidth - 1 by 0 to
// kHeight - 1. At four bytes a pixel that is 750 * 410 * 4 = 1,230,000 bytes.
constexpr int32 kWidth = 750;
constexpr int32 kHeight = 410;

// The lower bound for BM_ClearBuffer: 0xff in every byte is the same opaque white that the painter
// fills with there.
void BM_FloorMemset(benchmark::State& state)
{
    PixelBuffer buffer(kWidth, kHeight);
    Surface s = buffer.View();
    for (auto _ : state) {
        memset(s.bits, 0xff, size_t(s.bytesPerRow) * s.height);
        // Tells the compiler that the memory may be read, so the writes cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(s.bytesPerRow) * s.height);
}
BENCHMARK(BM_FloorMemset);

// The lower bound for BM_CopyBuffer, which moves the same pixels through the painter.
void BM_FloorMemcpy(benchmark::State& state)
{
    PixelBuffer from(kWidth, kHeight), to(kWidth, kHeight);
    for (auto _ : state) {
        memcpy(to.View().bits, from.View().bits, size_t(kWidth) * kHeight * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(kWidth) * kHeight * 4);
}
BENCHMARK(BM_FloorMemcpy);

void BM_ClearBuffer(benchmark::State& state)
{
    PixelBuffer buffer(kWidth, kHeight);
    Painter painter(buffer.View());
    painter.SetHighColor(Color{255, 255, 255, 255});
    for (auto _ : state) {
        painter.FillRect(RectF{0, 0, kWidth - 1, kHeight - 1});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(kWidth) * kHeight * 4);
}
BENCHMARK(BM_ClearBuffer);

// The same area as BM_ClearBuffer, but given as a region and with the colour passed in the call
// instead of set as the high colour.
void BM_FillRegion(benchmark::State& state)
{
    PixelBuffer buffer(kWidth, kHeight);
    Painter painter(buffer.View());
    Region region(IntRect{0, 0, kWidth - 1, kHeight - 1});
    for (auto _ : state) {
        painter.FillRegion(region, Color{216, 216, 216, 255});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(kWidth) * kHeight * 4);
}
BENCHMARK(BM_FillRegion);

void BM_CopyBuffer(benchmark::State& state)
{
    PixelBuffer from(kWidth, kHeight), to(kWidth, kHeight);
    Surface s = from.View();
    // Describes the pixels of from by pointer, so from has to stay alive for as long as image is
    // used.
    ImageSource image{s.bits, s.width, s.height, s.bytesPerRow, ImageFormat::BGRA32, nullptr};
    Painter painter(to.View());
    for (auto _ : state) {
        // Source and destination rectangles are equal, so nothing is scaled.
        painter.DrawImage(image, RectF{0, 0, kWidth - 1, kHeight - 1}, RectF{0, 0, kWidth - 1, kHeight - 1});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(kWidth) * kHeight * 4);
}
BENCHMARK(BM_CopyBuffer);

// Moves the whole buffer onto itself, so source and destination overlap in all rows but one.
void BM_ScrollBuffer(benchmark::State& state)
{
    PixelBuffer buffer(kWidth, kHeight);
    Painter painter(buffer.View());
    int32 dy = 1;
    for (auto _ : state) {
        painter.MoveRect(IntRect{0, 0, kWidth - 1, kHeight - 1}, 0, dy);
        // Alternates between one row down and one row up, so both copy directions are measured.
        dy = -dy;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScrollBuffer);

// One list row: 74 pixels high, full width: three guide lines and an outline, under a clip of
// a few rectangles as an update region gives.
void BM_RowRectsAndLines(benchmark::State& state)
{
    PixelBuffer buffer(kWidth, kHeight);
    Painter painter(buffer.View());
    Region clip(IntRect{0, 0, kWidth - 1, kHeight - 1});
    // The hole splits the clip into several rectangles. The lines at y 130 and 147 run across it
    // and are cut in two, while the line at 92 passes above it and the fill from row 200 lies
    // below.
    clip.Exclude(IntRect{300, 100, 400, 150});
    painter.SetClip(clip);
    for (auto _ : state) {
        painter.SetHighColor(Color{255, 200, 200, 255});
        painter.StrokeLine(PointF{180, 130}, PointF{kWidth - 1, 130});
        painter.SetHighColor(Color{200, 200, 250, 255});
        painter.StrokeLine(PointF{180, 147}, PointF{kWidth - 1, 147});
        painter.SetHighColor(Color{200, 250, 200, 255});
        painter.StrokeLine(PointF{180, 92}, PointF{kWidth - 1, 92});
        painter.SetHighColor(Color{0, 0, 255, 255});
        painter.StrokeRect(RectF{0, 74.5f, kWidth - 1, 147.5f});
        // Rows 200 to 273 are the 74 of one list row, filled in the blue set for the outline.
        painter.FillRect(RectF{0, 200, kWidth - 1, 273});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RowRectsAndLines);

// A row of 48-pixel glyphs across the buffer: 25 glyphs of 28 x 48 with antialiased edges.
TextRun MakeTextRow()
{
    // One image shared by all 25 glyphs. Its left and right columns are half covered, and inside
    // every fifth pixel along a row is empty: in row 0, x = 5 gives 0 and x = 6 gives 255. That
    // makes the painter meet empty, partial and full coverage.
    auto image = std::make_shared<GlyphImage>();
    image->format = GlyphImage::Format::Coverage;
    image->width = 28;
    image->height = 48;
    image->left = 1;
    // Drawn at baseline 100, the image covers rows 62 to 109.
    image->top = -38;
    image->bytesPerRow = 28;
    image->pixels.resize(28 * 48);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 28; x++)
            image->pixels[size_t(y) * 28 + x] = uint8(x == 0 || x == 27 ? 128 : ((x + y) % 5 == 0 ? 0 : 255));
    }
    TextRun run;
    // A step of 29 leaves one pixel between glyphs. The last starts at 24 * 29 = 696 and, with the
    // origin at 10 and left at 1, ends in column 734, inside the buffer.
    for (int i = 0; i < 25; i++)
        run.glyphs.push_back(PositionedGlyph{float(i * 29), 0, image});
    run.advance = 25 * 29;
    return run;
}

// The benchmark argument is the drawing mode as an integer, so one function measures each of the
// modes registered below.
void BM_TextRow48(benchmark::State& state)
{
    PixelBuffer buffer(kWidth, kHeight);
    Painter painter(buffer.View());
    painter.SetDrawingMode(static_cast<DrawingMode>(state.range(0)));
    // An alpha of 230 keeps the text colour from being fully opaque.
    painter.SetHighColor(Color{0, 0, 0, 230});
    TextRun run = MakeTextRow();
    for (auto _ : state) {
        painter.DrawText(run, PointF{10, 100});
        benchmark::ClobberMemory();
    }
    // Counts glyphs, 25 per iteration, so the rate reads as glyphs per second.
    state.SetItemsProcessed(state.iterations() * int64(run.glyphs.size()));
}
BENCHMARK(BM_TextRow48)->Arg(int(DrawingMode::Copy))->Arg(int(DrawingMode::Over))->Arg(int(DrawingMode::Alpha));

// A dirty region built from many small invalidations, then cut by a clip, as a window's
// update pass does.
void BM_RegionManyIncludes(benchmark::State& state)
{
    const int32 count = int32(state.range(0));
    for (auto _ : state) {
        Region dirty;
        // The seed is reset in every iteration, so each one builds the region from the same
        // rectangles and timings stay comparable.
        uint32 lcg = 12345;
        for (int32 i = 0; i < count; i++) {
            lcg = lcg * 1103515245 + 12345;
            // The shift leaves at most 65535, so the value is never negative after the cast. The
            // first step gives 54236, and 54236 % 710 = 276, so that rectangle spans columns 276
            // to 315. The modulus keeps right edges at 748 or less.
            int32 x = int32(lcg >> 16) % (kWidth - 40);
            lcg = lcg * 1103515245 + 12345;
            int32 y = int32(lcg >> 16) % (kHeight - 20);
            dirty.Include(IntRect{x, y, x + 39, y + 19});
        }
        dirty.IntersectWith(IntRect{0, 0, kWidth - 1, kHeight - 1});
        benchmark::DoNotOptimize(dirty.CountRects());
    }
}
// Run with 10 and with 100 rectangles, to show how the cost grows as the region gets more
// fragmented.
BENCHMARK(BM_RegionManyIncludes)->Arg(10)->Arg(100);

} // namespace
