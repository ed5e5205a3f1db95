// Opening the details of a face (BFont::GetFileInfo, what the "Font File Info" window reads):
// cold, the face closed before each read, across every installed face; warm, one face again and
// again; and the largest face installed (most characters: the script count walks them all).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <Font.h>

#include "render/FontEngine.h"
#include "render/FontService.h"

using kit::render::FontEngine;

namespace {

std::vector<BFont> AllFonts()
{
    std::vector<BFont> fonts;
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
            fonts.push_back(font);
        }
    }
    return fonts;
}

void BM_FileInfoCold(benchmark::State& state)
{
    static const std::vector<BFont> fonts = AllFonts();
    if (fonts.empty()) {
        state.SkipWithError("no fonts");
        return;
    }
    FontEngine& engine = FontEngine::Default();
    engine.SetMaxOpenFaces(1);
    size_t next = 0;
    for (auto _ : state) {
        font_file_info info;
        benchmark::DoNotOptimize(fonts[next++ % fonts.size()].GetFileInfo(&info));
    }
    engine.SetMaxOpenFaces(FontEngine::kDefaultMaxOpenFaces);
    state.counters["faces"] = static_cast<double>(fonts.size());
}
BENCHMARK(BM_FileInfoCold)->Unit(benchmark::kMicrosecond);

void BM_FileInfoWarm(benchmark::State& state)
{
    const BFont font;
    for (auto _ : state) {
        font_file_info info;
        benchmark::DoNotOptimize(font.GetFileInfo(&info));
    }
}
BENCHMARK(BM_FileInfoWarm)->Unit(benchmark::kMicrosecond);

// The face with the most glyphs, found once before timing; cold, another face read between
// (untimed) to close it.
void BM_FileInfoLargestFace(benchmark::State& state)
{
    static const BFont largest = [] {
        BFont best;
        int32 most = -1;
        for (const BFont& font : AllFonts()) {
            font_file_info info;
            if (font.GetFileInfo(&info) == B_OK && info.glyph_count > most) {
                most = info.glyph_count;
                best = font;
            }
        }
        return best;
    }();
    font_file_info info;
    largest.GetFileInfo(&info);
    const BFont other;
    FontEngine& engine = FontEngine::Default();
    engine.SetMaxOpenFaces(1);
    for (auto _ : state) {
        state.PauseTiming();
        font_file_info closing;
        other.GetFileInfo(&closing);
        state.ResumeTiming();
        font_file_info read;
        benchmark::DoNotOptimize(largest.GetFileInfo(&read));
    }
    engine.SetMaxOpenFaces(FontEngine::kDefaultMaxOpenFaces);
    state.counters["glyphs"] = info.glyph_count;
    state.SetLabel(info.path.String());
}
BENCHMARK(BM_FileInfoLargestFace)->Unit(benchmark::kMicrosecond);

} // namespace
