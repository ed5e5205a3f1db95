/*
 * Fixes the exact values of the interface colours, their tints and the system palette, so that a
 * change in any of them shows up here. The greys that the first two tests expect return in the
 * palette test, which wants an exact entry for them. The last test recomputes the palette's lookup
 * tables by brute force and compares them entry by entry.
 */
#include <gtest/gtest.h>

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

namespace {

TEST(ColorTest, TintsOfThePanelGrey)
{
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    EXPECT_EQ(panel, (rgb_color{216, 216, 216, 255}));
    struct Case {
        float tint;
        uint8 expected;
    };
    // Lightening moves 216 towards 255 and darkening moves it towards 0. The two MAX tints reach
    // those ends whatever the starting value.
    const Case cases[] = {
        {B_LIGHTEN_MAX_TINT, 255}, {B_LIGHTEN_2_TINT, 240}, {B_LIGHTEN_1_TINT, 232}, {B_NO_TINT, 216},
        {B_DARKEN_1_TINT, 184}, {B_DARKEN_2_TINT, 152}, {B_DARKEN_3_TINT, 128}, {B_DARKEN_4_TINT, 96},
        {B_DARKEN_MAX_TINT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tint);
        rgb_color t = tint_color(panel, c.tint);
        EXPECT_EQ(t, (rgb_color{c.expected, c.expected, c.expected, 255}));
    }
    // Alpha is kept; channels tint on their own.
    EXPECT_EQ(tint_color(rgb_color{100, 0, 255, 7}, B_DARKEN_MAX_TINT), (rgb_color{0, 0, 0, 7}));
    // The green channel starts at 0 and still reaches 255, so lightening cannot be a plain
    // multiplication of the channel.
    EXPECT_EQ(tint_color(rgb_color{100, 0, 255, 7}, B_LIGHTEN_MAX_TINT), (rgb_color{255, 255, 255, 7}));
}

TEST(ColorTest, InterfaceColours)
{
    EXPECT_EQ(ui_color(B_MENU_BACKGROUND_COLOR), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(ui_color(B_MENU_SELECTION_BACKGROUND_COLOR), (rgb_color{168, 168, 168, 255}));
    EXPECT_EQ(ui_color(B_KEYBOARD_NAVIGATION_COLOR), (rgb_color{0, 0, 229, 255}));
    EXPECT_EQ(ui_color(B_MENU_ITEM_TEXT_COLOR), (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(ui_color(B_WINDOW_TAB_COLOR), (rgb_color{255, 203, 0, 255}));
    EXPECT_EQ(keyboard_navigation_color(), ui_color(B_KEYBOARD_NAVIGATION_COLOR));
}

TEST(ColorTest, SystemPalette)
{
    const color_map* map = system_colors();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8].alpha, 0);
    EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_COLOR);
    // The colour cube: index 36 r + 6 g + b.
    EXPECT_EQ(map->color_list[0], (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(map->color_list[215], (rgb_color{255, 255, 255, 255}));
    // Each channel has six levels in steps of 51. Index 180 + 6 + 2 = 188 is thus red 5 * 51 =
    // 255, green 51 and blue 2 * 51 = 102.
    EXPECT_EQ(map->color_list[36 * 5 + 6 * 1 + 2], (rgb_color{255, 51, 102, 255}));
    // None of these greys is a multiple of 51, so the cube cannot supply them and they need
    // entries above index 215.
    for (uint8 grey : {216, 168, 184, 152, 128, 96, 232, 240}) {
        bool present = false;
        for (int i = 0; i < 255; i++)
            present = present || map->color_list[i] == rgb_color{grey, grey, grey, 255};
        EXPECT_TRUE(present) << int(grey);
    }
    // Every opaque colour maps to an opaque entry; palette colours map to themselves' look.
    for (int i = 0; i < 255; i++) {
        // The loop stops short of 255, the transparent entry, which is the only one whose alpha is
        // not 255.
        SCOPED_TRACE(i);
        const rgb_color& c = map->color_list[i];
        EXPECT_EQ(c.alpha, 255);
        uint8 back = index_for_color(map, c);
        EXPECT_NE(back, B_TRANSPARENT_MAGIC_CMAP8);
        // The map works on 5 bits a channel, so it is close, not exact.
        EXPECT_LE(abs(int(map->color_list[back].red) - c.red), 8);
        EXPECT_LE(abs(int(map->color_list[back].green) - c.green), 8);
        EXPECT_LE(abs(int(map->color_list[back].blue) - c.blue), 8);
    }
    // Black is entry 0 and its inverse, white, is the cube's last entry.
    EXPECT_EQ(map->inversion_map[0], 215);
}

// The maps hold the nearest opaque entry by the weighted distance, the lowest index among
// equals, for every 15-bit colour (taken at the middle of its cell) and every inverse.
TEST(ColorTest, PaletteMapsHoldTheNearestEntry)
{
    const color_map* map = system_colors();
    // The strict comparison keeps the lowest index among equals. The largest possible distance is
    // 255 * 255 * 9 = 585225, far below the starting value, so entry 0 always replaces it.
    auto nearest = [map](int r, int g, int b) {
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < 255; i++) {
            const rgb_color& c = map->color_list[i];
            int dr = c.red - r, dg = c.green - g, db = c.blue - b;
            int distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    };
    int wrong = 0;
    for (int i = 0; i < 32768; i++) {
        // The index packs red, green and blue from the high bits down, five bits each. Shifting by
        // 3 restores the 8-bit range and the 4 picks the middle of the cell: 0 becomes 4 and 31
        // becomes 252.
        int r = ((i >> 10) & 31) << 3 | 4, g = ((i >> 5) & 31) << 3 | 4, b = (i & 31) << 3 | 4;
        // Mismatches are counted, so a broken map gives one failure instead of up to 32768.
        wrong += map->index_map[i] != nearest(r, g, b);
    }
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < 255; i++) {
        const rgb_color& c = map->color_list[i];
        // The inverse is taken from the full 8-bit colour, not from the middle of a 15-bit cell,
        // so looking it up through index_map could give another entry.
        EXPECT_EQ(map->inversion_map[i], nearest(255 - c.red, 255 - c.green, 255 - c.blue)) << i;
    }
    // Transparent has no opposite and maps to itself, so inverting leaves such pixels transparent.
    EXPECT_EQ(map->inversion_map[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_MAGIC_CMAP8);
}

} // namespace
