// Measuring and rasterising the fixture fonts: widths, heights, edges, one-bit glyphs, colour
// glyphs, the bounded face cache and concurrent use.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Font.h>

#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

using kit::interface::SpecFromFont;
using kit::render::FontEngine;
using kit::render::GlyphImage;
using kit::render::TextRun;

namespace {

BFont Fixture(const char* family, const char* style, float size, uint8 spacing = B_BITMAP_SPACING)
{
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle(family, style), B_OK) << family << " " << style;
    font.SetSize(size);
    font.SetSpacing(spacing);
    return font;
}

// Runs the jobs on their own threads; a job that does not finish in time fails the test
// and ends the process rather than letting it hang.
void RunWithDeadline(std::vector<std::function<void()>> jobs, std::chrono::seconds deadline)
{
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (auto& job : jobs) {
        threads.emplace_back([&done, job] {
            job();
            done++;
        });
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (done.load() < static_cast<int>(threads.size())) {
        if (std::chrono::steady_clock::now() > until) {
            fprintf(stderr, "threads did not finish within the deadline\n");
            fflush(stderr);
            _Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& t : threads)
        t.join();
}

} // namespace

TEST(FontEngineTest, StringWidthMatchesTheFixtureMetrics)
{
    struct Case {
        const char* style;
        const char* text;
        float size;
        uint8 spacing;
        float width;
    };
    // Boxes advance 500 units (Bold 600), the space 250.
    const Case cases[] = {
        {"Regular", "abc", 10, B_BITMAP_SPACING, 15},
        {"Regular", "abc", 12, B_BITMAP_SPACING, 18},
        {"Regular", "abc", 48, B_BITMAP_SPACING, 72},
        {"Bold", "abc", 10, B_BITMAP_SPACING, 18},
        {"Regular", "abc", 13, B_CHAR_SPACING, 19.5f},
        {"Regular", "abc", 13, B_BITMAP_SPACING, 21},     // whole pixels: 6.5 rounds to 7 each
        {"Regular", "a b", 10, B_CHAR_SPACING, 12.5f},
        {"Regular", "a b", 10, B_BITMAP_SPACING, 13},
        {"Regular", "fg", 10, B_BITMAP_SPACING, 9},       // 'f' advances 400 units
        {"Regular", "", 10, B_BITMAP_SPACING, 0},
    };
    for (const Case& c : cases) {
        const BFont font = Fixture("GW Sans", c.style, c.size, c.spacing);
        EXPECT_FLOAT_EQ(font.StringWidth(c.text), c.width) << c.style << " '" << c.text << "' " << c.size;
    }

    const BFont font = Fixture("GW Sans", "Regular", 10);
    EXPECT_FLOAT_EQ(font.StringWidth("abcdef", 2), 10.0f);
    EXPECT_FLOAT_EQ(font.StringWidth("ab", 100), 10.0f);   // stops at the NUL
    EXPECT_FLOAT_EQ(font.StringWidth(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(font.StringWidth("abc", -1), 0.0f);
    // Multi-byte text shapes by character: one kana is 1000 units.
    EXPECT_FLOAT_EQ(Fixture("GW Kana", "Regular", 10).StringWidth("\xE3\x81\x82\xE3\x81\x84"), 20.0f);
}

TEST(FontEngineTest, HeightScalesWithTheSize)
{
    for (float size : {1.0f, 10.0f, 24.0f, 48.0f, 333.0f}) {
        font_height height;
        Fixture("GW Sans", "Regular", size).GetHeight(&height);
        EXPECT_FLOAT_EQ(height.ascent, 0.8f * size) << size;
        EXPECT_FLOAT_EQ(height.descent, 0.2f * size) << size;
        EXPECT_FLOAT_EQ(height.leading, 0.1f * size) << size;
    }
    font_height height{1, 1, 1};
    Fixture("GW Sans", "Regular", 0).GetHeight(&height);
    EXPECT_EQ(height.ascent + height.descent + height.leading, 0.0f);
}

TEST(FontEngineTest, EdgesShowOverhangsInUnitsOfTheSize)
{
    // 'f' starts 100 units left of its origin, 'g' ends 150 past its advance; the space has no ink.
    const BFont font = Fixture("GW Sans", "Regular", 37);
    edge_info edges[5];
    font.GetEdges("fga \xE3\x81\x82", 5, edges);
    EXPECT_FLOAT_EQ(edges[0].left, -0.1f);
    EXPECT_FLOAT_EQ(edges[0].right, 0.1f);
    EXPECT_FLOAT_EQ(edges[1].left, 0.05f);
    EXPECT_FLOAT_EQ(edges[1].right, -0.15f);
    EXPECT_FLOAT_EQ(edges[2].left, 0.05f);
    EXPECT_FLOAT_EQ(edges[2].right, 0.05f);
    EXPECT_FLOAT_EQ(edges[3].left, 0.0f);
    EXPECT_FLOAT_EQ(edges[3].right, 0.0f);
    // A character the face lacks has no edges; one the kana face has counts as one character.
    EXPECT_FLOAT_EQ(edges[4].left, 0.0f);
    Fixture("GW Kana", "Regular", 10).GetEdges("\xE3\x81\x82" "a", 2, edges);
    EXPECT_FLOAT_EQ(edges[0].left, 0.1f);
    EXPECT_FLOAT_EQ(edges[0].right, 0.1f);
    EXPECT_FLOAT_EQ(edges[1].left, 0.05f);

    // Fewer characters than asked for: the rest are zero, nothing is read past the NUL.
    edge_info more[3] = {{9, 9}, {9, 9}, {9, 9}};
    font.GetEdges("f", 3, more);
    EXPECT_FLOAT_EQ(more[0].left, -0.1f);
    EXPECT_FLOAT_EQ(more[1].left, 0.0f);
    EXPECT_FLOAT_EQ(more[2].right, 0.0f);
}

TEST(FontEngineTest, ShapedRunPlacesGlyphsAtTheirAdvances)
{
    const BFont font = Fixture("GW Sans", "Regular", 10);
    const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "abc", -1);
    ASSERT_EQ(run.glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(run.advance, 15.0f);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(run.glyphs[i].x, 5.0f * i);
        EXPECT_FLOAT_EQ(run.glyphs[i].y, 0.0f);
        ASSERT_TRUE(run.glyphs[i].image);
        const GlyphImage& image = *run.glyphs[i].image;
        EXPECT_EQ(image.format, GlyphImage::Format::Coverage);
        // Ink from 0.5 to 4.5 pixels and 7 pixels up from the baseline.
        EXPECT_EQ(image.top, -7);
        EXPECT_EQ(image.height, 7);
        EXPECT_GE(image.left, 0);
        EXPECT_LE(image.left + image.width, 5);
    }
    // A space has no image, but still moves the pen.
    const TextRun spaced = FontEngine::Default().Shape(SpecFromFont(font), "a a", 3);
    ASSERT_EQ(spaced.glyphs.size(), 3u);
    EXPECT_FALSE(spaced.glyphs[1].image);
    EXPECT_FLOAT_EQ(spaced.glyphs[2].x, 8.0f);
}

TEST(FontEngineTest, ShearAndRotationTurnTheGlyphs)
{
    // The 'a' box is 4 x 7 pixels at size 10 (8 x 14 at 20).
    BFont font = Fixture("GW Sans", "Regular", 20);
    auto image = [&] {
        const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "ab", 2);
        EXPECT_EQ(run.glyphs.size(), 2u);
        return run;
    };
    const TextRun upright = image();
    font.SetShear(45);   // leans right by its height
    const TextRun sheared = image();
    ASSERT_TRUE(upright.glyphs[0].image && sheared.glyphs[0].image);
    EXPECT_NEAR(sheared.glyphs[0].image->width - upright.glyphs[0].image->width, 14, 1);
    EXPECT_EQ(sheared.glyphs[0].image->height, upright.glyphs[0].image->height);
    EXPECT_NEAR(sheared.glyphs[0].image->left, upright.glyphs[0].image->left, 1);   // the foot stays

    font.SetShear(90);
    font.SetRotation(90);   // the baseline points up: the next glyph sits above the first
    const TextRun turned = image();
    ASSERT_TRUE(turned.glyphs[0].image);
    EXPECT_NEAR(turned.glyphs[0].image->width, upright.glyphs[0].image->height, 1);
    EXPECT_NEAR(turned.glyphs[0].image->height, upright.glyphs[0].image->width, 1);
    EXPECT_NEAR(turned.glyphs[0].image->left, -14, 1);   // counter-clockwise: ink left of the pen
    EXPECT_NEAR(turned.glyphs[1].x, 0.0f, 0.01f);
    EXPECT_NEAR(turned.glyphs[1].y, -10.0f, 0.01f);
}

TEST(FontEngineTest, DisabledAntialiasingGivesOneBitGlyphs)
{
    // At 13.3 pixels the box edges fall inside pixels, so antialiasing has grey to show.
    BFont font = Fixture("GW Sans", "Regular", 13.3f, B_CHAR_SPACING);
    auto values = [&](uint32 flags, bool* grey, bool* solid) {
        font.SetFlags(flags);
        const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "aW", -1);
        *grey = *solid = false;
        for (const auto& glyph : run.glyphs) {
            ASSERT_TRUE(glyph.image);
            for (uint8 v : glyph.image->pixels) {
                *grey |= v != 0 && v != 255;
                *solid |= v == 255;
            }
        }
    };
    bool grey, solid;
    values(0, &grey, &solid);
    EXPECT_TRUE(grey);
    values(B_DISABLE_ANTIALIASING, &grey, &solid);
    EXPECT_FALSE(grey);
    EXPECT_TRUE(solid);
}

TEST(FontEngineTest, ColourFaceGivesColourGlyphs)
{
    const BFont font = Fixture("GW Colour", "Regular", 20);
    const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "ab", -1);
    ASSERT_EQ(run.glyphs.size(), 2u);
    ASSERT_TRUE(run.glyphs[0].image);
    const GlyphImage& image = *run.glyphs[0].image;
    ASSERT_EQ(image.format, GlyphImage::Format::ColorBGRA);
    EXPECT_EQ(image.bytesPerRow, image.width * 4);
    bool red = false, blue = false;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const uint8 b = image.pixels[i], r = image.pixels[i + 2], a = image.pixels[i + 3];
        EXPECT_LE(std::max(b, r), a);   // premultiplied
        red |= r == 255 && b == 0 && a == 255;
        blue |= b == 255 && r == 0 && a == 255;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    // Glyphs without colour layers stay plain coverage.
    ASSERT_TRUE(run.glyphs[1].image);
    EXPECT_EQ(run.glyphs[1].image->format, GlyphImage::Format::Coverage);
}

TEST(FontEngineTest, BitmapStrikesScaleToTheSize)
{
    // GW Pixel has one 10-pixel strike: 6-pixel cells, 4x6 ink one pixel in, ascent 8, descent 2.
    for (float size : {10.0f, 20.0f, 15.0f}) {
        const float scale = size / 10.0f;
        BFont font = Fixture("GW Pixel", "Regular", size);
        EXPECT_FLOAT_EQ(font.StringWidth("ab"), roundf(6 * scale) * 2) << size;
        font_height height;
        font.GetHeight(&height);
        EXPECT_FLOAT_EQ(height.ascent, 8 * scale) << size;
        EXPECT_FLOAT_EQ(height.descent, 2 * scale) << size;

        const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "a", 1);
        ASSERT_EQ(run.glyphs.size(), 1u);
        ASSERT_TRUE(run.glyphs[0].image);
        const GlyphImage& image = *run.glyphs[0].image;
        EXPECT_EQ(image.width, static_cast<int32>(lroundf(4 * scale))) << size;
        EXPECT_EQ(image.height, static_cast<int32>(lroundf(6 * scale))) << size;
        EXPECT_EQ(image.top, -image.height) << size;
        EXPECT_EQ(image.left, static_cast<int32>(lroundf(scale))) << size;
    }
    edge_info edges[1];
    Fixture("GW Pixel", "Regular", 20).GetEdges("a", 1, edges);
    EXPECT_FLOAT_EQ(edges[0].left, 0.1f);
    EXPECT_FLOAT_EQ(edges[0].right, 0.1f);
    EXPECT_TRUE(Fixture("GW Pixel", "Regular", 10).IsFixed());
}

TEST(FontEngineTest, ColourStrikesScaleToTheSize)
{
    // GW Emoji is bitmap only, as emoji fonts are: one 16-pixel strike whose 'a' is a 12x12
    // red square with a blue centre, two pixels in, advance 16.
    font_height strike;
    Fixture("GW Emoji", "Regular", 16).GetHeight(&strike);
    EXPECT_GT(strike.ascent, 0.0f);
    for (float size : {16.0f, 32.0f, 8.0f}) {
        const float scale = size / 16.0f;
        const BFont font = Fixture("GW Emoji", "Regular", size);
        const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "aa", 2);
        ASSERT_EQ(run.glyphs.size(), 2u) << size;
        EXPECT_FLOAT_EQ(run.advance, 32 * scale) << size;
        EXPECT_FLOAT_EQ(run.glyphs[1].x, 16 * scale) << size;
        ASSERT_TRUE(run.glyphs[0].image) << size;
        const GlyphImage& image = *run.glyphs[0].image;
        ASSERT_EQ(image.format, GlyphImage::Format::ColorBGRA) << size;
        EXPECT_EQ(image.width, static_cast<int32>(12 * scale)) << size;
        EXPECT_EQ(image.height, static_cast<int32>(12 * scale)) << size;
        EXPECT_EQ(image.left, static_cast<int32>(2 * scale)) << size;
        EXPECT_EQ(image.top, -image.height) << size;
        auto pixel = [&](int32 x, int32 y) { return image.pixels.data() + y * image.bytesPerRow + x * 4; };
        const uint8* corner = pixel(0, 0);
        const uint8* centre = pixel(image.width / 2, image.height / 2);
        EXPECT_EQ(corner[2], 255);   // red, opaque
        EXPECT_EQ(corner[3], 255);
        EXPECT_EQ(centre[0], 255);   // blue
        EXPECT_EQ(centre[2], 0);

        font_height height;
        font.GetHeight(&height);
        EXPECT_FLOAT_EQ(height.ascent, strike.ascent * scale) << size;
        EXPECT_FLOAT_EQ(height.descent, strike.descent * scale) << size;
    }
}

TEST(FontEngineTest, OpenFacesStayWithinTheBound)
{
    FontEngine& engine = FontEngine::Default();
    engine.SetMaxOpenFaces(3);
    const char* styles[] = {"Light", "Condensed", "Regular", "Italic", "Bold"};
    for (int round = 0; round < 2; round++) {
        for (const char* style : styles) {
            const BFont font = Fixture("GW Sans", style, 10);
            // Faces closed and opened again still measure right.
            EXPECT_FLOAT_EQ(font.StringWidth("ab"), strcmp(style, "Bold") == 0 ? 12.0f : 10.0f);
            EXPECT_LE(engine.OpenFaceCount(), 3);
        }
        for (const char* family : {"GW Kana", "GW Mono", "GW Stray", "gw Beta", "GW Dup"}) {
            Fixture(family, "Regular", 10).StringWidth("a");
            EXPECT_LE(engine.OpenFaceCount(), 3);
        }
    }
    engine.SetMaxOpenFaces(FontEngine::kDefaultMaxOpenFaces);
}

TEST(FontEngineTest, OpenFacesStayWithinTheirFreeTypeBytes)
{
    FontEngine& engine = FontEngine::Default();
    engine.SetMaxOpenFaceBytes(0);   // only the face in use stays
    Fixture("GW Sans", "Regular", 10).StringWidth("a");
    ASSERT_EQ(engine.OpenFaceCount(), 1);
    const size_t oneFace = engine.OpenFaceBytes();
    ASSERT_GT(oneFace, 0u);
    engine.SetMaxOpenFaceBytes(oneFace * 2);
    const char* styles[] = {"Light", "Condensed", "Regular", "Italic", "Bold"};
    for (int round = 0; round < 2; round++) {
        for (const char* style : styles) {
            // Faces closed and opened again still measure right.
            const BFont font = Fixture("GW Sans", style, 10);
            EXPECT_FLOAT_EQ(font.StringWidth("ab"), strcmp(style, "Bold") == 0 ? 12.0f : 10.0f);
            font_height height;
            font.GetHeight(&height);
            EXPECT_GT(height.ascent, 0.0f);
            EXPECT_TRUE(engine.OpenFaceCount() == 1 || engine.OpenFaceBytes() <= oneFace * 2)
                << engine.OpenFaceCount() << " faces, " << engine.OpenFaceBytes() << " bytes";
        }
    }
    engine.SetMaxOpenFaceBytes(FontEngine::kDefaultMaxOpenFaceBytes);
}

TEST(FontEngineTest, OpenFacesAreChargedForWhatDrawingAdds)
{
    // Opening is the smaller part of what a face holds: sized and drawn, it keeps its size's
    // state and the last glyph FreeType rendered. The open faces' budget must see that.
    FontEngine& engine = FontEngine::Default();
    BFont font = Fixture("GW Sans", "Regular", 10);
    font.StringWidth("H");
    const size_t opened = engine.OpenFaceBytes();
    ASSERT_GT(opened, 0u);
    font.SetSize(600);
    const TextRun run = engine.Shape(SpecFromFont(font), "H", -1);
    ASSERT_EQ(run.glyphs.size(), 1u);
    ASSERT_TRUE(run.glyphs[0].image);
    const size_t pixels = size_t(run.glyphs[0].image->width) * size_t(run.glyphs[0].image->height);
    EXPECT_GE(engine.OpenFaceBytes(), opened + pixels);
}

TEST(FontEngineTest, TheFontFilesPagesCountUntilTheFaceCloses)
{
    // A face's reads map its file's pages, which stay resident while the face is open: they
    // count in the open faces' bytes, and go when the face is closed. The fixture files are
    // smaller than the 64 KiB the kernel maps around a read, so each counts as a whole.
    FontEngine engine;
    engine.SetMaxOpenFaces(1);
    const auto mapped = [](const std::string& path) {
        FILE* maps = fopen("/proc/self/maps", "r");
        if (maps == nullptr)
            return false;
        char line[4096];
        bool found = false;
        while (!found && fgets(line, sizeof(line), maps) != nullptr)
            found = strstr(line, path.c_str()) != nullptr;
        fclose(maps);
        return found;
    };
    const auto pages = [](const std::string& path) {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        return (size_t(st.st_size) + page - 1) / page * page;
    };
    const std::string regular = std::string(GLYPHWISE_FIXTURES_DIR) + "/fonts/gwsans-regular.ttf";
    const std::string bold = std::string(GLYPHWISE_FIXTURES_DIR) + "/fonts/gwsans-bold.ttf";

    EXPECT_EQ(engine.OpenFaceFileBytes(), 0u);
    engine.Shape(SpecFromFont(Fixture("GW Sans", "Regular", 10)), "ab", -1);
    EXPECT_EQ(engine.OpenFaceFileBytes(), pages(regular));
    EXPECT_GT(engine.OpenFaceBytes(), engine.OpenFaceFileBytes());   // and FreeType's heap
    EXPECT_TRUE(mapped(regular));

    // Another face takes the only place: the first one's pages are gone, the new one's count.
    engine.Shape(SpecFromFont(Fixture("GW Sans", "Bold", 10)), "ab", -1);
    EXPECT_EQ(engine.OpenFaceCount(), 1);
    EXPECT_EQ(engine.OpenFaceFileBytes(), pages(bold));
    EXPECT_FALSE(mapped(regular));
    EXPECT_TRUE(mapped(bold));
}

TEST(FontEngineTest, GlyphCacheStaysWithinItsBudget)
{
    auto& cache = FontEngine::Default().Glyphs();
    const size_t saved = cache.MaxBytes();
    cache.SetMaxBytes(64 * 1024);
    BFont font = Fixture("GW Sans", "Regular", 10);
    for (int size = 10; size < 120; size += 3) {
        font.SetSize(size);
        const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), "abcdefgh", -1);
        EXPECT_EQ(run.glyphs.size(), 8u);
        EXPECT_LE(cache.Bytes(), 64u * 1024u);
    }
    cache.SetMaxBytes(saved);
}

TEST(FontEngineTest, EveryFaceDrawnKeepsTheCachesWithinTheFontBudget)
{
    // Every installed face at sizes from text to display: the defaults the engine runs with
    // must each hold, so that what the caches keep together stays within the one budget.
    FontEngine& engine = FontEngine::Default();
    ASSERT_EQ(engine.Glyphs().MaxBytes(), FontEngine::kDefaultGlyphCacheBytes);
    ASSERT_EQ(engine.Runs().MaxBytes(), FontEngine::kDefaultRunCacheBytes);
    size_t drawn = 0, fullest = 0;
    for (float size : {12.0f, 48.0f, 150.0f, 400.0f}) {
        for (int32 f = 0; f < count_font_families(); f++) {
            font_family family;
            ASSERT_EQ(get_font_family(f, &family), B_OK);
            for (int32 s = 0; s < count_font_styles(family); s++) {
                font_style style;
                ASSERT_EQ(get_font_style(family, s, &style), B_OK);
                BFont font = Fixture(family, style, size);
                drawn += engine.Shape(SpecFromFont(font), "Handgloves 0123", -1).glyphs.size();
                EXPECT_LE(engine.Glyphs().Bytes(), FontEngine::kDefaultGlyphCacheBytes) << family;
                EXPECT_LE(engine.Runs().Bytes(), FontEngine::kDefaultRunCacheBytes) << family;
                EXPECT_TRUE(engine.OpenFaceCount() == 1
                    || engine.OpenFaceBytes() <= FontEngine::kDefaultMaxOpenFaceBytes)
                    << family << ": " << engine.OpenFaceBytes() << " bytes";
                fullest = std::max(fullest, engine.Glyphs().Bytes());
            }
        }
    }
    EXPECT_GT(drawn, 0u);
    // The large sizes filled the glyph cache, so its bound was what held it.
    EXPECT_GT(fullest, FontEngine::kDefaultGlyphCacheBytes * 3 / 4);
}

TEST(FontEngineTest, RunCacheCountsTheImagesItHolds)
{
    // Large glyphs in many different strings: each run keeps its images alive, so the runs
    // must answer for them, not only the glyph cache.
    FontEngine& engine = FontEngine::Default();
    auto& runs = engine.Runs();
    const size_t saved = runs.MaxBytes();
    runs.SetMaxBytes(512 * 1024);
    BFont font = Fixture("GW Sans", "Regular", 300);
    std::string text = "abcdefgh";
    for (int i = 0; i < 40; i++) {
        text[i % 8] = static_cast<char>('a' + (i * 7) % 26);
        const TextRun run = engine.Shape(SpecFromFont(font), text.c_str(), -1);
        EXPECT_EQ(run.glyphs.size(), 8u);
        EXPECT_LE(runs.Bytes(), 512u * 1024u);
    }
    // A run costing more than an eighth of the budget is shaped but not kept.
    EXPECT_GT(kit::render::RunCache::Cost("x", engine.Shape(SpecFromFont(font), "abcdefgh", -1)),
        512u * 1024u / 8);
    runs.SetMaxBytes(saved);
}

TEST(FontEngineTest, ThreadsShapeAndMeasureTogether)
{
    FontEngine& engine = FontEngine::Default();
    engine.SetMaxOpenFaces(2);   // keeps faces closing under the threads' feet
    std::atomic<int> wrong{0};
    auto worker = [&](const char* family, const char* style, float width) {
        return [&, family, style, width] {
            BFont font = Fixture(family, style, 10);
            for (int i = 0; i < 300; i++) {
                font.SetSize(10 + (i % 4) * 10);
                font.SetFlags(i % 2 ? B_DISABLE_ANTIALIASING : 0);
                const TextRun run = engine.Shape(SpecFromFont(font), "abc", 3);
                if (run.glyphs.size() != 3 || run.advance != width * font.Size() / 10)
                    wrong++;
            }
        };
    };
    RunWithDeadline({worker("GW Sans", "Regular", 15), worker("GW Sans", "Regular", 15),
                        worker("GW Sans", "Bold", 18), worker("GW Kana", "Regular", 15)},
        std::chrono::seconds(60));
    EXPECT_EQ(wrong.load(), 0);
    engine.SetMaxOpenFaces(FontEngine::kDefaultMaxOpenFaces);
}

TEST(FontEngineTest, AFaceOpenedAheadIsTheOneItsFirstUseTakes)
{
    FontEngine& engine = FontEngine::Default();
    const BFont mono = Fixture("GW Mono", "Regular", 10);
    const int32 before = engine.OpenFaceCount();
    engine.OpenAhead(SpecFromFont(mono));
    EXPECT_EQ(engine.OpenFaceCount(), before + 1);
    // Opening it ahead again, and using it, open nothing more.
    engine.OpenAhead(SpecFromFont(mono));
    EXPECT_GT(mono.StringWidth("ab"), 0.0f);
    EXPECT_EQ(engine.OpenFaceCount(), before + 1);
    // A face the list does not hold is no face to open.
    BFont missing = mono;
    kit::render::FontSpec nowhere = SpecFromFont(missing);
    nowhere.family = "GW Nowhere";
    engine.OpenAhead(nowhere);
    EXPECT_EQ(engine.OpenFaceCount(), before + 1);
}

TEST(FontEngineTest, FacesOpenedAheadWhileOthersDrawThem)
{
    FontEngine& engine = FontEngine::Default();
    const std::vector<std::pair<const char*, const char*>> faces = {{"GW Sans", "Regular"},
        {"GW Sans", "Bold"}, {"GW Kana", "Regular"}, {"GW Mono", "Regular"}, {"GW Sans", "Italic"}};
    std::atomic<int> wrong{0};
    auto ahead = [&] {
        for (int i = 0; i < 200; i++) {
            const auto& [family, style] = faces[size_t(i) % faces.size()];
            engine.OpenAhead(SpecFromFont(Fixture(family, style, 10)));
        }
    };
    auto draw = [&](const char* family, const char* style, float width) {
        return [&, family, style, width] {
            BFont font = Fixture(family, style, 10);
            for (int i = 0; i < 200; i++) {
                const TextRun run = engine.Shape(SpecFromFont(font), "abc", 3);
                if (run.glyphs.size() != 3 || run.advance != width)
                    wrong++;
            }
        };
    };
    RunWithDeadline({ahead, ahead, draw("GW Sans", "Regular", 15), draw("GW Sans", "Bold", 18),
                        draw("GW Kana", "Regular", 15)},
        std::chrono::seconds(60));
    EXPECT_EQ(wrong.load(), 0);
}
