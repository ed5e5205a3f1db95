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

    auto nearest = [](const rgb_color* list, int r, int g, int b) {
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < 255; i++) {
            int dr = list[i].red - r, dg = list[i].green - g, db = list[i].blue - b;
            int distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return uint8(best);
    };
    // The distance weighs each channel on its own, so the nearest cube colour is each channel
    // rounded to a step of 51 (never a tie: 51 is odd); only the 39 greys after the cube can
    // be nearer, and on a tie the lower index, the cube's, wins. This saves a search of all
    // 255 colours for each of the 32768 cells, which cost milliseconds at start-up.
    constexpr int kCubeColors = 216;
    auto nearestStep = [](int v) { return (v + 25) / 51; };
    for (int i = 0; i < 32768; i++) {
        // The middle of the cell of 8-bit values that share these top 5 bits.
        int r = ((i >> 10) & 31) << 3 | 4;
        int g = ((i >> 5) & 31) << 3 | 4;
        int b = (i & 31) << 3 | 4;
        int best = nearestStep(r) * 36 + nearestStep(g) * 6 + nearestStep(b);
        const rgb_color& cube = map.color_list[best];
        int dr = cube.red - r, dg = cube.green - g, db = cube.blue - b;
        int bestDistance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        for (int k = kCubeColors; k < 255; k++) {
            const rgb_color& c = map.color_list[k];
            dr = c.red - r, dg = c.green - g, db = c.blue - b;
            const int distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
        map.index_map[i] = uint8(best);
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
