// Colours, colour spaces and drawing modes.
#pragma once

#include <SupportDefs.h>

struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    bool operator==(const rgb_color& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

// A fixed underlying type: colour spaces arrive from files and streams, any value must be storable.
enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0x0000,
    B_GRAY1 = 0x0001,
    B_GRAY8 = 0x0002,
    B_CMAP8 = 0x0004,
    B_RGB16 = 0x0005,
    B_RGB32 = 0x0008,
    B_RGBA32 = 0x2008,
    B_RGB32_BIG = 0x1008,
};

enum drawing_mode {
    B_OP_COPY = 0,
    B_OP_OVER = 1,
    B_OP_ERASE = 2,
    B_OP_INVERT = 3,
    B_OP_ADD = 4,
    B_OP_SUBTRACT = 5,
    B_OP_BLEND = 6,
    B_OP_MIN = 7,
    B_OP_MAX = 8,
    B_OP_SELECT = 9,
    B_OP_ALPHA = 10,
};

enum source_alpha {
    B_PIXEL_ALPHA = 0,
    B_CONSTANT_ALPHA = 1,
};

enum alpha_function {
    B_ALPHA_OVERLAY = 0,
    B_ALPHA_COMPOSITE = 1,
};

struct pattern {
    uint8 data[8];
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
inline constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;
inline constexpr uint32 B_TRANSPARENT_MAGIC_RGBA32 = 0x00777477;   // B, G, R, A bytes 77 74 77 00

// The kit's 256-colour system palette, for B_CMAP8. Indices 0 to 215 are a 6 x 6 x 6 colour
// cube (index = 36 r + 6 g + b over the levels 0, 51, ..., 255), 216 to 246 a grey ramp from
// black to white, 247 to 254 the interface greys, and 255 is transparent.
struct color_map {
    int32 id;
    rgb_color color_list[256];
    uint8 inversion_map[256];      // index of each colour's inverse
    uint8 index_map[32768];        // nearest opaque index for a 15-bit colour (r << 10 | g << 5 | b)
};

const color_map* system_colors();  // any thread; built once, never freed

// Nearest opaque palette index for a colour (by its top 5 bits per channel).
inline uint8 index_for_color(const color_map* map, rgb_color c)
{
    return map->index_map[((c.red & 0xf8) << 7) | ((c.green & 0xf8) << 2) | (c.blue >> 3)];
}

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    return rgb_color{red, green, blue, alpha};
}
