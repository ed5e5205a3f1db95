// The typed-prefix jump on 10,000 rows of generated family names, a few styles each, some
// with accented capitals: building the index once per list, and one lookup per key, which has
// to stay far below a frame (16 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FamilyPrefixIndex.h"
#include "FontNames.h"

namespace {

const char* const kStems[] = {"Noto", "DejaVu", "Liberation", "Source", "Ubuntu", "Öland", "Ærø", "Σίγμα"};

std::vector<std::string> GeneratedFamilies(size_t rows)
{
    std::vector<std::string> families;
    families.reserve(rows);
    for (size_t family = 0; families.size() < rows; family++) {
        char name[96];
        snprintf(name, sizeof(name), "%s %s %zu", kStems[family % 8], family % 3 == 0 ? "Sans" : "Serif",
            family);
        for (size_t style = 0; style < 1 + family % 4 && families.size() < rows; style++)
            families.emplace_back(name);
    }
    return families;
}

void BM_BuildIndex(benchmark::State& state)
{
    std::vector<std::string> families = GeneratedFamilies(size_t(state.range(0)));
    for (auto _ : state) {
        FamilyPrefixIndex index;
        index.Build(families);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_BuildIndex)->Arg(10000)->Unit(benchmark::kMillisecond);

// One key of a typed prefix: fold what was typed, then look it up. Prefixes from one letter
// (a long run of matches) to a whole name, found and not.
void BM_JumpPerKey(benchmark::State& state)
{
    std::vector<std::string> families = GeneratedFamilies(size_t(state.range(0)));
    FamilyPrefixIndex index;
    index.Build(families);
    const std::vector<std::string> typed = {"n", "DEJA", "liberation se", "öland sans 4", "σί", "Ubuntu Serif 9999", "qq"};
    size_t next = 0;
    for (auto _ : state) {
        int32 row = index.FirstRowWithPrefix(fold_case_utf8(typed[next]));
        benchmark::DoNotOptimize(row);
        next = (next + 1) % typed.size();
    }
}
BENCHMARK(BM_JumpPerKey)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
