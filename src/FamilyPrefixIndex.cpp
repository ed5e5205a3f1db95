// The type-ahead index: the list's first row whose family starts with what was typed.
#include "FamilyPrefixIndex.h"

#include <algorithm>
#include <limits>

#include "FontNames.h"

void FamilyPrefixIndex::Build(const std::vector<std::string>& families)
{
    fEntries.clear();
    // A family's styles follow each other: its first row stands for all of them.
    for (size_t row = 0; row < families.size(); row++) {
        if (row > 0 && families[row] == families[row - 1])
            continue;
        fEntries.emplace_back(fold_case_utf8(families[row]), int32(row));
    }
    std::sort(fEntries.begin(), fEntries.end());
    size_t n = fEntries.size();
    fMinRow.assign(2 * n, 0);
    for (size_t i = 0; i < n; i++)
        fMinRow[n + i] = fEntries[i].second;
    for (size_t i = n - 1; i >= 1 && i < n; i--)
        fMinRow[i] = std::min(fMinRow[2 * i], fMinRow[2 * i + 1]);
}

int32 FamilyPrefixIndex::FirstRowWithPrefix(const std::string& prefix) const
{
    // The names with the prefix are one run of the sorted entries; the list's order need not
    // be this one, so the run's smallest row is the first row on screen.
    auto byName = [](const std::pair<std::string, int32>& entry, const std::string& key) {
        return entry.first < key;
    };
    auto begin = std::lower_bound(fEntries.begin(), fEntries.end(), prefix, byName);
    auto end = std::partition_point(begin, fEntries.end(), [&prefix](const std::pair<std::string, int32>& entry) {
        return entry.first.compare(0, prefix.size(), prefix) == 0;
    });
    if (begin == end)
        return -1;
    size_t n = fEntries.size();
    int32 best = std::numeric_limits<int32>::max();
    for (size_t l = size_t(begin - fEntries.begin()) + n, r = size_t(end - fEntries.begin()) + n; l < r;
         l >>= 1, r >>= 1) {
        if (l & 1)
            best = std::min(best, fMinRow[l++]);
        if (r & 1)
            best = std::min(best, fMinRow[--r]);
    }
    return best;
}
