// The list's rows by case-folded family name, for finding a family by typing its first letters:
// built once per list, then each lookup of the first row whose family starts with a prefix is a
// binary search and a range minimum.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <SupportDefs.h>

class FamilyPrefixIndex {
public:
    // One family name per row, in row order.
    void Build(const std::vector<std::string>& families);
    int32 FirstRowWithPrefix(const std::string& prefix) const;   // prefix already folded; -1 if none
    bool Empty() const { return fEntries.empty(); }

private:
    std::vector<std::pair<std::string, int32>> fEntries;   // folded family, its first row; sorted
    std::vector<int32> fMinRow;                             // range-minimum tree over fEntries' rows
};
