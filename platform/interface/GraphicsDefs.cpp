// The system palette behind B_CMAP8.
#include <GraphicsDefs.h>

namespace {

color_map* BuildSystemColors()
{
    static color_map map;
    map.id = 0;
    int32 index = 0;
    for (int r = 0; r < 6; r++) {
        for (int g = 0; g < 6; g++) {
            for (int b = 0; b < 6; b++)
                map.color_list[index++] = rgb_color{uint8(r * 51), uint8(g * 51), uint8(b * 51), 255};
        }
    }
    for (int i = 0; i <= 30; i++) {
        uint8 v = uint8((i * 255 + 15) / 30);
        map.color_list[index++] = rgb_color{v, v, v, 255};
    }
    // The panel grey, the menu selection and the tints of the panel grey the controls use.
    const uint8 interfaceGreys[] = {216, 168, 184, 152, 128, 96, 232, 240};
    for (uint8 v : interfaceGreys)
        map.color_list[index++] = rgb_color{v, v, v, 255};
    map.color_list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;

    // The nearest opaque entry by a weighted distance, the lowest index among equals. The
    // weights keep the channels apart, so the cube's nearest point is the nearest level of each
    // channel; only the greys after the cube need a look each. Start-up pays this 33 024 times.
    auto distance = [](const rgb_color& c, int r, int g, int b) {
        int dr = c.red - r, dg = c.green - g, db = c.blue - b;
        return dr * dr * 3 + dg * dg * 4 + db * db * 2;
    };
    auto nearest = [&distance](const rgb_color* list, int r, int g, int b) {
        auto level = [](int v) { return (v + 25) / 51; };   // never halfway: 51 is odd
        int best = 36 * level(r) + 6 * level(g) + level(b);
        int bestDistance = distance(list[best], r, g, b);
        for (int i = 216; i < 255; i++) {
            int d = distance(list[i], r, g, b);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return uint8(best);
    };
    for (int i = 0; i < 32768; i++) {
        // The middle of the cell of 8-bit values that share these top 5 bits.
        int r = ((i >> 10) & 31) << 3 | 4;
        int g = ((i >> 5) & 31) << 3 | 4;
        int b = (i & 31) << 3 | 4;
        map.index_map[i] = nearest(map.color_list, r, g, b);
    }
    for (int i = 0; i < 256; i++) {
        const rgb_color& c = map.color_list[i];
        map.inversion_map[i] = i == B_TRANSPARENT_MAGIC_CMAP8
            ? B_TRANSPARENT_MAGIC_CMAP8 : nearest(map.color_list, 255 - c.red, 255 - c.green, 255 - c.blue);
    }
    return &map;
}

} // namespace

const color_map* system_colors()
{
    static const color_map* map = BuildSystemColors();
    return map;
}
