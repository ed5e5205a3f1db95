// Colour helpers: building, packing into 0xRRGGBBAA and back, and the diagnostic text form.
#ifndef RGB_COLOR_UTIL_H
#define RGB_COLOR_UTIL_H

#include <GraphicsDefs.h>
#include <String.h>
#include <SupportDefs.h>

rgb_color make_rgb_color(uint8 red, uint8 green, uint8 blue, uint8 alpha);
// Red in the most significant byte, alpha in the least.
uint32 make_uint32_from_rgb_color(const rgb_color& color);
rgb_color make_rgb_color_from_uint32(uint32 value);
// "rgb_color red[R] green[G]  blue[B] alpha[A]", no line feed.
BString rgb_color_to_string(const rgb_color& color);

#endif // RGB_COLOR_UTIL_H
