// Finding the list's first row by the first letters of a family name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FamilyPrefixIndex.h"
#include "FontNames.h"

namespace {

TEST(FamilyPrefix, FoldsCaseOfEveryScript)
{
    struct Case {
        const char* text;
        const char* folded;
    } cases[] = {
        {"GW Sans", "gw sans"},
        {"ÄÖÜ Grotesk", "äöü grotesk"},
        {"ΑΒΓ", "αβγ"},
        {"GWかな", "gwかな"},          // no case: kept as it is
        {"\xff" "A", "\xef\xbf\xbd" "a"},   // a broken byte stands as the replacement character
    };
    for (const Case& c : cases)
        EXPECT_EQ(fold_case_utf8(c.text), c.folded) << c.text;
}

TEST(FamilyPrefix, FirstRowWithThePrefixWhateverTheListOrder)
{
    // Row order is not the index's order: "beta" (row 0) sorts after "Alpha" (rows 1, 2).
    std::vector<std::string> families = {"beta", "Alpha", "Alpha", "ÄÖÜ", "Alpine", "alpha two", "Zeta"};
    FamilyPrefixIndex index;
    index.Build(families);
    struct Case {
        const char* prefix;
        int32 row;
    } cases[] = {
        {"a", 1}, {"alp", 1}, {"alpi", 4}, {"alpha ", 5}, {"b", 0}, {"äö", 3},
        {"z", 6}, {"zeta", 6}, {"zetas", -1}, {"q", -1}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.FirstRowWithPrefix(c.prefix), c.row) << c.prefix;

    FamilyPrefixIndex empty;
    empty.Build({});
    EXPECT_EQ(empty.FirstRowWithPrefix("a"), -1);
}

} // namespace
