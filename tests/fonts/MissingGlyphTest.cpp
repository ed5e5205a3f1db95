// What a face shows for a character it lacks (its own missing glyph, or a box where that glyph
// is blank) and how symbol fonts map the text's characters. At size 20: GW Sans' boxes and
// missing glyph advance 10 (the missing glyph inked 1..9 across, 12 up); GW Blank is GW Sans
// with a blank missing glyph; GW Symbol's only map is the symbol one, its diamonds inked 2..14
// across and 14 up, advance 16; GW Dingbats is a Type 1 font with a built-in encoding of its
// own, its triangles inked as the diamonds, its glyphs named for U+2701 on, its missing glyph
// blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Font.h>

#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

using kit::interface::SpecFromFont;
using kit::interface::TextFallback;
using kit::render::FontEngine;
using kit::render::GlyphImage;
using kit::render::TextRun;

namespace {

const char kA[] = "\xE3\x81\x82";           // あ: in none of these faces
const char kEAcute[] = "\xC3\xA9";          // é: U+00E9, which GW Symbol maps to nothing
const char kSymbolBang[] = "\xEF\x80\xA1";  // U+F021: where GW Symbol holds the '!'
const char kScissors[] = "\xE2\x9C\x81";    // U+2701: GW Dingbats' glyph at its code 0x21

BFont Fixture(const char* family, float size)
{
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle(family, "Regular"), B_OK) << family;
    font.SetSize(size);
    return font;
}

uint8 Coverage(const GlyphImage& image, int32 x, int32 y)
{
    return image.pixels[static_cast<size_t>(y) * image.bytesPerRow + x];
}

} // namespace

TEST(MissingGlyphTest, AFaceShowsItsOwnMissingGlyphOrABoxWhereThatIsBlank)
{
    struct Glyph {
        float x;
        int32 left, top, width, height;   // the image; width 0: none
    };
    struct Case {
        const char* name;
        const char* family;
        std::string text;
        float advance;
        std::vector<Glyph> glyphs;
    };
    const Glyph a{0, 1, -14, 8, 14};   // GW Sans' box for 'a', 50..450 by 700 units
    const Case cases[] = {
        {"own missing glyph", "GW Sans", std::string("a") + kA, 20, {a, {10, 1, -12, 8, 12}}},
        {"box an em wide up to the ascent", "GW Blank", std::string("a") + kA + "a", 40,
            {a, {10, 0, -16, 20, 16}, {30, 1, -14, 8, 14}}},
        {"blank face, nothing missing", "GW Blank", "aa", 20, {a, {10, 1, -14, 8, 14}}},
        {"symbol map for the text's characters", "GW Symbol", "a!", 32,
            {{0, 2, -14, 12, 14}, {16, 2, -14, 12, 14}}},
        {"symbol map's own code points", "GW Symbol", kSymbolBang, 16, {{0, 2, -14, 12, 14}}},
        {"symbol font lacking a character", "GW Symbol", std::string(kEAcute) + kA, 20,
            {{0, 1, -12, 8, 12}, {10, 1, -12, 8, 12}}},
        {"Type 1 font's own encoding", "GW Dingbats", "a!", 32,
            {{0, 2, -14, 12, 14}, {16, 2, -14, 12, 14}}},
        {"Type 1 font's glyph by its Unicode name", "GW Dingbats", kScissors, 16, {{0, 2, -14, 12, 14}}},
        {"Type 1 font lacking a character", "GW Dingbats", std::string("a") + kA, 36,
            {{0, 2, -14, 12, 14}, {16, 0, -16, 20, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::render::FontSpec fontSpec = SpecFromFont(Fixture(c.family, 20));
        const TextRun run = FontEngine::Default().Shape(fontSpec, c.text.c_str(), -1);
        EXPECT_FLOAT_EQ(run.advance, c.advance);
        EXPECT_FLOAT_EQ(FontEngine::Default().StringWidth(fontSpec, c.text.c_str(), -1), c.advance);
        ASSERT_EQ(run.glyphs.size(), c.glyphs.size());
        for (size_t i = 0; i < c.glyphs.size(); i++) {
            SCOPED_TRACE(i);
            const Glyph& want = c.glyphs[i];
            EXPECT_FLOAT_EQ(run.glyphs[i].x, want.x);
            ASSERT_TRUE(run.glyphs[i].image);
            const GlyphImage& image = *run.glyphs[i].image;
            EXPECT_EQ(image.left, want.left);
            EXPECT_EQ(image.top, want.top);
            EXPECT_EQ(image.width, want.width);
            EXPECT_EQ(image.height, want.height);
        }
    }

    // The box is a frame: its edges inked, its inside clear; one-bit text gets the same frame.
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "one-bit" : "antialiased");
        BFont font = Fixture("GW Blank", 20);
        if (mono)
            font.SetFlags(B_DISABLE_ANTIALIASING);
        const TextRun run = FontEngine::Default().Shape(SpecFromFont(font), kA, -1);
        ASSERT_EQ(run.glyphs.size(), 1u);
        ASSERT_TRUE(run.glyphs[0].image);
        const GlyphImage& box = *run.glyphs[0].image;
        ASSERT_EQ(box.width, 20);
        ASSERT_EQ(box.height, 16);
        for (int32 y : {0, 8, 15})
            EXPECT_EQ(Coverage(box, 0, y), 255) << y;
        for (int32 x : {0, 10, 19}) {
            EXPECT_EQ(Coverage(box, x, 0), 255) << x;
            EXPECT_EQ(Coverage(box, x, 15), 255) << x;
        }
        EXPECT_EQ(Coverage(box, 10, 8), 0);
        EXPECT_EQ(Coverage(box, 1, 1), 0);
    }

    // Turned with the text: a quarter turn stands the box on its side; a shear leans its top
    // to the right.
    BFont turned = Fixture("GW Blank", 20);
    turned.SetRotation(90);
    const TextRun run = FontEngine::Default().Shape(SpecFromFont(turned), kA, -1);
    ASSERT_EQ(run.glyphs.size(), 1u);
    ASSERT_TRUE(run.glyphs[0].image);
    EXPECT_EQ(run.glyphs[0].image->width, 16);
    EXPECT_EQ(run.glyphs[0].image->height, 20);

    BFont sheared = Fixture("GW Blank", 64);
    sheared.SetShear(45);
    const TextRun leaning = FontEngine::Default().Shape(SpecFromFont(sheared), kA, -1);
    ASSERT_EQ(leaning.glyphs.size(), 1u);
    ASSERT_TRUE(leaning.glyphs[0].image);
    const GlyphImage& box = *leaning.glyphs[0].image;
    EXPECT_EQ(box.width, 64 + 51);   // the em and the ascent's lean
    const auto firstInk = [&box](int32 y) {
        int32 x = 0;
        while (x < box.width && Coverage(box, x, y) == 0)
            x++;
        return x;
    };
    EXPECT_GT(firstInk(1), firstInk(box.height - 2) + 40) << "the top does not lean right";
}

TEST(MissingGlyphTest, SymbolFontsHaveTheTextsCharactersForEdgesAndFallback)
{
    for (const char* family : {"GW Symbol", "GW Dingbats"}) {
        SCOPED_TRACE(family);
        // Edges: the glyph starts 100 units after the origin and ends 100 before the advance.
        const BFont symbol = Fixture(family, 20);
        edge_info edges[2];
        symbol.GetEdges("a\xC3\xA9", 2, edges);
        EXPECT_FLOAT_EQ(edges[0].left, 0.1f);
        EXPECT_FLOAT_EQ(edges[0].right, 0.1f);
        EXPECT_FLOAT_EQ(edges[1].left, 0.0f);   // lacked: no ink to overhang
        EXPECT_FLOAT_EQ(edges[1].right, 0.0f);

        // User-interface text keeps the characters the font has in it rather than falling back.
        EXPECT_FLOAT_EQ(
            FontEngine::Default().StringWidth(SpecFromFont(symbol, TextFallback::UserInterface), "ab", -1), 32.0f);
    }
}
