/*
 * Builds colours from four bytes, packs them into one 32-bit number and back, and prints them;
 * packing and unpacking are exact inverses.
 */
#include "rgb_color_util.h"

rgb_color make_rgb_color(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    rgb_color color;
    color.red = red;
    color.green = green;
    color.blue = blue;
    color.alpha = alpha;
    return color;
}

uint32 make_uint32_from_rgb_color(const rgb_color& color)
{
    // Widened before the shift, since a red of 128 or more would overflow a signed int. Red 1,
    // green 2, blue 3, alpha 255 give 0x010203FF.
    return (static_cast<uint32>(color.red) << 24) | (static_cast<uint32>(color.green) << 16)
        | (static_cast<uint32>(color.blue) << 8) | static_cast<uint32>(color.alpha);
}

rgb_color make_rgb_color_from_uint32(uint32 value)
{
    return make_rgb_color(static_cast<uint8>(value >> 24), static_cast<uint8>(value >> 16),
                          static_cast<uint8>(value >> 8), static_cast<uint8>(value));
}

BString rgb_color_to_string(const rgb_color& color)
{
    BString text;
    text << "rgb_color red[" << static_cast<int>(color.red) << "] green["
         << static_cast<int>(color.green) << "]  blue[" << static_cast<int>(color.blue)
         << "] alpha[" << static_cast<int>(color.alpha) << "]";
    return text;
}
