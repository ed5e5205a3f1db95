// The command line's name matching: the keys names are equal by, and which installed families
// an unknown name is offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontNames.h"

namespace {

TEST(FontNames, KeysFoldCaseAndFamiliesLoseTheirBlanks)
{
    EXPECT_EQ(family_key("DejaVu Sans"), family_key("dejavusans"));
    EXPECT_EQ(family_key(" dejavu  SANS "), family_key("DejaVu Sans"));
    EXPECT_EQ(family_key("ÄÖÜ Grotesk"), family_key("äöü grotesk"));
    EXPECT_NE(family_key("DejaVu Sans"), family_key("DejaVu-Sans"));
    EXPECT_EQ(style_key("BOLD Italic"), style_key("bold italic"));
    EXPECT_NE(style_key("Bold Italic"), style_key("BoldItalic"));
}

TEST(FontNames, EditDistance)
{
    const struct {
        const char* a;
        const char* b;
        size_t distance;
    } cases[] = {
        {"", "", 0}, {"", "abc", 3}, {"abc", "", 3}, {"same", "same", 0},
        {"kitten", "sitting", 3}, {"flaw", "lawn", 2}, {"gwsnas", "gwsans", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(FontNames, NearestFamiliesHoldingTheNameFirstThenByDistance)
{
    const std::vector<std::string> installed = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
        "Liberation Sans", "Liberation Serif", "Noto Sans CJK JP", "URW Gothic", "DejaVu Sans"};
    const struct {
        const char* requested;
        std::vector<std::string> nearest;
    } cases[] = {
        {"dejavu", {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}},
        {"DejaVu Snas", {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}},
        {"Liberaton Sans", {"Liberation Sans", "Liberation Serif"}},
        {"urw gothik", {"URW Gothic"}},
        {"Zapf Chancery", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearest_families(c.requested, installed, 3), c.nearest) << c.requested;
    EXPECT_EQ(nearest_families("dejavu", installed, 1), std::vector<std::string>{"DejaVu Sans"});
    // A name far longer than any family is ranked by its head.
    EXPECT_EQ(nearest_families("URW Gothic" + std::string(100000, 'x'), installed, 3),
        std::vector<std::string>{});
    EXPECT_EQ(nearest_families(std::string("Liberation Sans") + std::string(200, ' '), installed, 1),
        std::vector<std::string>{"Liberation Sans"});
}

} // namespace
