// The filter's step per keystroke at 10,000 faces of generated names, scripts and spacing:
// matching every face against the words typed so far (with a script and the monospace box, or
// without), and handing the rows left to an unattached list as the filter window does. A step
// has to stay far below a frame (16 ms). Reading the faces' names and traits, once per list,
// is measured apart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FontFilter.h"
#include "FontNames.h"
#include "FontView.h"

namespace {

const char* const kStems[] = {"Noto Sans", "DejaVu", "Liberation", "Source Code", "Ubuntu", "Öland", "Ærø", "Σίγμα"};
const char* const kStyles[] = {"Regular", "Bold", "Italic", "Bold Italic", "Light", "Condensed", "Mono", "Book"};

struct Faces {
    std::vector<BFont> fonts;
    std::vector<FontFilter::Face> faces;
};

// Families of one to four styles; every script in turn, a fifth of them fixed-pitch.
Faces Generated(size_t count)
{
    Faces set;
    set.fonts.resize(count);
    set.faces.reserve(count);
    for (size_t i = 0; i < count; i++) {
        size_t family = i / 3;
        char name[128];
        snprintf(name, sizeof(name), "%s %s %zu %s", kStems[family % 8], family % 3 == 0 ? "Sans" : "Serif",
            family, kStyles[i % 8]);
        unicode_block blocks = B_BASIC_LATIN_BLOCK | filter_script_blocks(int32(1 + i % (kScriptCount - 1)));
        set.faces.push_back(FontFilter::Face{&set.fonts[i], fold_case_utf8(name), blocks, i % 5 == 0});
    }
    return set;
}

// Each iteration is one keystroke of "dejavu mono", then the same words again from the start.
void TypeOneKey(benchmark::State& state, int32 script, bool monospace)
{
    Faces set = Generated(size_t(state.range(0)));
    FontFilter filter;
    filter.Build(set.faces);
    FontList all;
    for (BFont& font : set.fonts)
        all.push_back(&font);
    FontView view(BRect(0, 0, 599, 399), "FontView", "font_view", nullptr, all);
    const std::string typed = "DejaVu mono 12";
    size_t length = 1;
    FontList shown;
    for (auto _ : state) {
        FontFilterQuery query;
        query.text = typed.substr(0, length);
        query.script = script;
        query.monospace_only = monospace;
        filter.Apply(query, &shown);
        view.SetFonts(shown);
        benchmark::DoNotOptimize(shown.data());
        length = length % typed.size() + 1;
    }
}

void BM_KeystrokeWords(benchmark::State& state)
{
    TypeOneKey(state, kAnyScript, false);
}
BENCHMARK(BM_KeystrokeWords)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeWordsScriptMonospace(benchmark::State& state)
{
    TypeOneKey(state, kGreekScript, true);
}
BENCHMARK(BM_KeystrokeWordsScriptMonospace)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Folding the names once per list (the traits come from the font list's cache, here given).
void BM_ReadFaces(benchmark::State& state)
{
    for (auto _ : state) {
        Faces set = Generated(size_t(state.range(0)));
        FontFilter filter;
        filter.Build(std::move(set.faces));
        benchmark::DoNotOptimize(filter);
    }
}
BENCHMARK(BM_ReadFaces)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
