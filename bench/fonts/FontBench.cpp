// One 48-pixel sample line per face, cold (face closed, glyph cache empty) and warm, through
// the engine; and the floor: a plain FreeType + HarfBuzz loop blitting from the same kind of
// glyph cache, with none of the engine's bookkeeping.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <memory>
#include <vector>

#include <Font.h>

#include "Common.h"
#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"
#include "render/FontService.h"
#include "render/GlyphCache.h"

using kit::render::FontEngine;
using kit::render::FontSpec;
using kit::render::GlyphImage;

namespace {

// Walks the kit's family and style indexes in order and skips a family or style whose name cannot
// be read. Each face goes through a temporary BFont set to the sample size, so the specs returned
// can be shaped directly.
std::vector<FontSpec> AllFaces()
{
    std::vector<FontSpec> specs;
    for (int32 i = 0; i < count_font_families(); i++) {
        font_family family;
        if (get_font_family(i, &family) != B_OK)
            continue;
        for (int32 j = 0; j < count_font_styles(family); j++) {
            font_style style;
            if (get_font_style(family, j, &style) != B_OK)
                continue;
            BFont font;
            font.SetFamilyAndStyle(family, style);
            font.SetSize(bench::kSampleSize);
            specs.push_back(kit::interface::SpecFromFont(font));
        }
    }
    return specs;
}

// A default-constructed BFont starts out as the system's plain font, so only the size has to be
// set.
FontSpec PlainSpec()
{
    BFont font;
    font.SetSize(bench::kSampleSize);
    return kit::interface::SpecFromFont(font);
}

void BM_SampleLineCold(benchmark::State& state)
{
    // The library calls this function again while it settles on an iteration count; being static,
    // the list is built only once.
    static const std::vector<FontSpec> faces = AllFaces();
    if (faces.empty()) {
        state.SkipWithError("no fonts");
        return;
    }
    FontEngine& engine = FontEngine::Default();
    // The engine is shared by the whole process. With room for a single open face, going on to the
    // next one closes the last.
    engine.SetMaxOpenFaces(1);
    bench::CoverageBuffer target;
    size_t next = 0;
    for (auto _ : state) {
        // Emptying the caches and choosing the face stay off the clock; only shaping and drawing
        // are timed.
        state.PauseTiming();
        // Every face comes round again only after the others pushed it out; a run kept from
        // the last round would answer without opening the face at all.
        engine.Glyphs().Clear();
        engine.Runs().Clear();
        const FontSpec& fontSpec = faces[next++ % faces.size()];
        target.Clear();
        state.ResumeTiming();
        target.Draw(engine.Shape(fontSpec, bench::kSample, -1), 0, 70);
    }
    // Puts the shared engine's limit back, or the benchmarks that follow would run with room for
    // one open face.
    engine.SetMaxOpenFaces(FontEngine::kDefaultMaxOpenFaces);
    state.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_SampleLineCold)->Unit(benchmark::kMicrosecond);

void BM_SampleLineWarm(benchmark::State& state)
{
    FontEngine& engine = FontEngine::Default();
    const FontSpec fontSpec = PlainSpec();
    bench::CoverageBuffer target;
    // One untimed line opens the face and fills the caches, so even the first timed pass is warm.
    target.Draw(engine.Shape(fontSpec, bench::kSample, -1), 0, 70);
    for (auto _ : state) {
        target.Clear();
        target.Draw(engine.Shape(fontSpec, bench::kSample, -1), 0, 70);
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BM_SampleLineWarm)->Unit(benchmark::kMicrosecond);

// Cycles over as many faces as stay open, all warm: what a screenful of rows costs.
void BM_SampleLineWarmRows(benchmark::State& state)
{
    static const std::vector<FontSpec> all = AllFaces();
    // Takes the first ten faces, or all of them when fewer are installed.
    std::vector<FontSpec> rows(all.begin(), all.begin() + std::min<size_t>(all.size(), 10));
    if (rows.empty()) {
        state.SkipWithError("no fonts");
        return;
    }
    FontEngine& engine = FontEngine::Default();
    bench::CoverageBuffer target;
    // Shapes each row once, untimed, so that the timed calls ask for lines the engine has already
    // shaped.
    for (const FontSpec& fontSpec : rows)
        engine.Shape(fontSpec, bench::kSample, -1);
    size_t next = 0;
    for (auto _ : state) {
        target.Clear();
        target.Draw(engine.Shape(rows[next++ % rows.size()], bench::kSample, -1), 0, 70);
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BM_SampleLineWarmRows)->Unit(benchmark::kMicrosecond);

void BM_FloorWarm(benchmark::State& state)
{
    const FontSpec fontSpec = PlainSpec();
    kit::render::FaceInfo info;
    // Turns the family and style into the font file and face index that FreeType needs to open the
    // same face as the engine.
    if (!kit::render::FontService::Default().Find(fontSpec.family, fontSpec.style, &info)) {
        state.SkipWithError("no plain font");
        return;
    }
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, info.file.c_str(), info.index, &face) != 0) {
        state.SkipWithError("cannot open the plain font");
        return;
    }
    // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 48 becomes 3072.
    // The zero width means the same as the height.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(bench::kSampleSize * 64), 72, 72);
    // Has to follow the size call, because HarfBuzz takes its scale from the face here. The null
    // callback leaves the face owned by this function.
    hb_font_t* font = hb_ft_font_create(face, nullptr);
    hb_buffer_t* buffer = hb_buffer_create();
    // Lives outside the loop, so glyphs are rendered in the first pass and found again in later
    // ones.
    kit::render::GlyphCache cache(8 * 1024 * 1024);
    bench::CoverageBuffer target;

    for (auto _ : state) {
        // Clearing also drops the script, direction and language, which is why they are guessed
        // again in each pass.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, bench::kSample, -1, 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned int count;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        target.Clear();
        float pen = 0;
        for (unsigned int i = 0; i < count; i++) {
            kit::render::GlyphKey key;
            // After shaping, codepoint holds a glyph index of this face and no longer a character.
            key.glyph = infos[i].codepoint;
            key.size = static_cast<int32>(bench::kSampleSize * 64);
            std::shared_ptr<const GlyphImage> image = cache.Find(key);
            if (!image) {
                auto made = std::make_shared<GlyphImage>();
                if (FT_Load_Glyph(face, key.glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0
                    && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                    const FT_Bitmap& bm = face->glyph->bitmap;
                    made->left = face->glyph->bitmap_left;
                    // FreeType counts bitmap_top upwards from the baseline, while rows here run
                    // downwards: a top of 35 is kept as -35 and lands on row 70 - 35 = 35.
                    made->top = -face->glyph->bitmap_top;
                    made->width = bm.width;
                    made->height = bm.rows;
                    // Rows are stored without padding. FreeType's pitch can exceed the width, so
                    // they are copied one at a time.
                    made->bytesPerRow = bm.width;
                    made->pixels.resize(static_cast<size_t>(bm.width) * bm.rows);
                    for (unsigned int y = 0; y < bm.rows; y++)
                        memcpy(made->pixels.data() + y * bm.width, bm.buffer + y * bm.pitch, bm.width);
                }
                // A glyph that failed to load or render is stored too, with its fields left at
                // their defaults, so it is not tried again while it stays cached.
                cache.Insert(key, made);
                image = made;
            }
            // Blank glyphs such as the space have no pixels to blit but still move the pen below.
            if (image->width > 0)
                target.Blit(*image, static_cast<int32>(lroundf(pen)) + image->left, 70 + image->top);
            // Advances come in 64ths of a pixel and are rounded to whole pixels: 1850 / 64 = 28.9
            // moves the pen by 29.
            pen += roundf(positions[i].x_advance / 64.0f);
        }
        benchmark::DoNotOptimize(target.pixels.data());
    }
    // The HarfBuzz font refers to the face, and the face belongs to the library, so they are
    // released in that order.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FloorWarm)->Unit(benchmark::kMicrosecond);

void BM_StringWidth(benchmark::State& state)
{
    BFont font;
    font.SetSize(bench::kSampleSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.StringWidth(bench::kSample));
}
BENCHMARK(BM_StringWidth)->Unit(benchmark::kMicrosecond);

// The face for a character the system font lacks, one not asked for before in each iteration
// (ideographs and Hangul in turn): what user-interface text pays the first time it shows a
// character. It should not grow with the installed faces.
void BM_FallbackNewCharacter(benchmark::State& state)
{
    font_family family;
    font_style style;
    be_plain_font->GetFamilyAndStyle(&family, &style);
    auto& service = kit::render::FontService::Default();
    kit::render::FaceInfo info;
    service.FallbackFor(family, style, 0x4E00, &info);   // the face's ranking, made once
    // Read after the ranking call above, so the counter reports only the weighings made inside the
    // loop.
    const uint32 before = kit::render::FontService::FaceWeighings();
    uint32 next = 0;
    int64 found = 0;
    // Even steps take ideographs and odd ones Hangul: 0x4E01, 0xAC00, 0x4E02, 0xAC01. The
    // ideographs start one past the character used for the ranking, and a character returns only
    // after 22,000 steps or more.
    for (auto _ : state) {
        // 4096 answers are remembered: cycle through more characters than that.
        const uint32 c = next % 2 == 0 ? 0x4E01 + (next / 2) % 12000 : 0xAC00 + (next / 2) % 11000;
        next++;
        found += service.FallbackFor(family, style, c, &info) ? 1 : 0;
    }
    // The share of lookups that found a face, where 1 means all of them; weighings is a total for
    // the run.
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
    state.counters["weighings"] = double(kit::render::FontService::FaceWeighings() - before);
}
BENCHMARK(BM_FallbackNewCharacter)->Unit(benchmark::kMicrosecond);

} // namespace
