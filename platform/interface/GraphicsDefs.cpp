// The system palette behind B_CMAP8.
#include <GraphicsDefs.h>

namespace {

constexpr int Abs(int v)
{
    return v < 0 ? -v : v;
}

// Computed by the compiler: a process that only reads the palette (every translator is handed
// it) pays nothing for the maps.
constexpr color_map BuildSystemColors()
{
    color_map map{};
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

    // The nearest opaque entry by a weighted distance, the lowest index among equals.
    // This is needed 33 024 times, so it is not a walk over the list: the weights keep the
    // channels apart, so the cube's nearest point is the nearest level of each channel; and a
    // grey v lies at 9 (v - s / 9)^2 + const from (r, g, b), s = 3r + 4g + 2b, so the nearest
    // grey after the cube depends on s alone and comes from a table.
    auto distance = [](const rgb_color& c, int r, int g, int b) {
        int dr = c.red - r, dg = c.green - g, db = c.blue - b;
        return dr * dr * 3 + dg * dg * 4 + db * db * 2;
    };
    const int kFirstGrey = 216;
    uint8 nearestGrey[9 * 255 + 1] = {};
    for (int sum = 0; sum <= 9 * 255; sum++) {
        int best = kFirstGrey;
        for (int i = kFirstGrey + 1; i < 255; i++) {
            if (Abs(9 * map.color_list[i].red - sum) < Abs(9 * map.color_list[best].red - sum))
                best = i;
        }
        nearestGrey[sum] = uint8(best);
    }
    auto nearest = [&distance, &nearestGrey](const rgb_color* list, int r, int g, int b) {
        auto level = [](int v) { return (v + 25) / 51; };   // never halfway: 51 is odd
        int cube = 36 * level(r) + 6 * level(g) + level(b);
        int grey = nearestGrey[3 * r + 4 * g + 2 * b];
        return uint8(distance(list[grey], r, g, b) < distance(list[cube], r, g, b) ? grey : cube);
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
    return map;
}

constinit const color_map kSystemColors = BuildSystemColors();

} // namespace

const color_map* system_colors()
{
    return &kSystemColors;
}
