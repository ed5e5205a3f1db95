// Faces with a damaged glyph: GW Huge's 'a' spans 32 by 30 ems while its bounding box stays
// sound; GW Huge Box's bounding box claims that size too. Neither may cost more memory than
// sound text of the same size.
#include <gtest/gtest.h>

#include <Font.h>

#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

using kit::interface::SpecFromFont;
using kit::render::FontEngine;
using kit::render::TextRun;

TEST(DamagedFontTest, GlyphImagesAndCachesStayBounded)
{
    FontEngine& engine = FontEngine::Default();
    struct Transform {
        float shear;
        float rotation;
    };
    const Transform transforms[] = {{90, 0}, {45, 0}, {90, 30}};
    for (const char* family : {"GW Huge", "GW Huge Box"}) {
        for (float size : {12.0f, 48.0f, 200.0f, 1000.0f}) {
            for (const Transform& t : transforms) {
                BFont font;
                ASSERT_EQ(font.SetFamilyAndStyle(family, "Regular"), B_OK);
                font.SetSize(size);
                font.SetShear(t.shear);
                font.SetRotation(t.rotation);
                const TextRun run = engine.Shape(SpecFromFont(font), "abc", 3);
                ASSERT_EQ(run.glyphs.size(), 3u) << family << " " << size;
                // The damaged glyph draws nothing, the sound ones draw as ever.
                EXPECT_FALSE(run.glyphs[0].image) << family << " " << size;
                for (size_t i = 1; i < 3; i++) {
                    ASSERT_TRUE(run.glyphs[i].image) << family << " " << size;
                    const int32 limit = static_cast<int32>(2 * size);   // a sheared box: 1.1 ems
                    EXPECT_LE(run.glyphs[i].image->width, limit) << family << " " << size;
                    EXPECT_LE(run.glyphs[i].image->height, limit) << family << " " << size;
                }
                EXPECT_FLOAT_EQ(run.advance, 1.5f * size) << family << " " << size;
                EXPECT_LE(engine.Glyphs().Bytes(), engine.Glyphs().MaxBytes());
                EXPECT_LE(engine.Runs().Bytes(), engine.Runs().MaxBytes());
            }
        }
    }
}

TEST(DamagedFontTest, TheLimitFollowsTheBoundingBoxAndTheEmSize)
{
    struct Case {
        float size;
        float bboxExtent;   // font units of 1000 per em; 0 for none
        bool transformed;
        float limit;
    };
    const Case cases[] = {
        {10, 1000, false, 13},        // one em: 10 pixels, 10 % and 2 pixels of room
        {10, 2000, false, 24},
        {10, 32000, false, 46},       // a box of 32 ems counts as 4
        {10, 0, false, 46},           // no box at all: 4 ems
        {10, 1000, true, 24},         // shear and rotation may take twice
        {100, 1000, false, 112},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(FontEngine::MaxGlyphExtent(static_cast<int32>(c.size * 64), c.bboxExtent, 1000,
                        c.transformed), c.limit, 0.01f) << c.size << " " << c.bboxExtent;
    }
}

// GW Cut (gwcut.bdf) is the fixture bitmap face damaged the way a fuzzer found: most of its
// characters are gone, and the glyph FreeType gives a character the file lacks has a size and
// no pixels. It draws nothing; its neighbours draw as ever.
TEST(DamagedFontTest, AGlyphWithoutPixelsDrawsNothing)
{
    FontEngine& engine = FontEngine::Default();
    for (float size : {10.0f, 20.0f, 7.0f}) {
        for (uint32 flags : {0u, uint32(B_DISABLE_ANTIALIASING)}) {
            BFont font;
            ASSERT_EQ(font.SetFamilyAndStyle("GW Cut", "Regular"), B_OK);
            font.SetSize(size);
            font.SetFlags(flags);
            const TextRun run = engine.Shape(SpecFromFont(font), "sat", 3);
            ASSERT_EQ(run.glyphs.size(), 3u) << size;
            EXPECT_TRUE(run.glyphs[0].image && run.glyphs[0].image->width > 0) << size;
            EXPECT_TRUE(!run.glyphs[1].image || run.glyphs[1].image->width == 0) << size;
            EXPECT_TRUE(run.glyphs[2].image && run.glyphs[2].image->width > 0) << size;
        }
    }
}
