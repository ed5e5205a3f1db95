// Colours, drawing modes and the per-pixel compositing rules of the raster engine.
// Pixels are 32-bit, bytes B, G, R, A in memory; in a uint32 that is 0xAARRGGBB on the
// little-endian machines the kit runs on.
#pragma once

#include <SupportDefs.h>

namespace kit::render {

// The same layout and values as the interface's rgb_color and drawing_mode, so the interface
// part converts by a plain copy.
struct Color {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;

    bool operator==(const Color& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

enum class DrawingMode : uint8 {
    Copy = 0,
    Over = 1,
    Erase = 2,
    Invert = 3,
    Add = 4,
    Subtract = 5,
    Blend = 6,
    Min = 7,
    Max = 8,
    Select = 9,
    Alpha = 10,
};

enum class SourceAlpha : uint8 { Pixel = 0, Constant = 1 };
enum class AlphaFunction : uint8 { Overlay = 0, Composite = 1 };

// 8 x 8 one-bit pattern, one byte per row from the top, most significant bit leftmost;
// a set bit selects the high colour. Tiled from the surface's top-left pixel.
struct Pattern {
    uint8 rows[8];

    bool IsSolidHigh() const { return AllRowsAre(0xff); }
    bool IsSolidLow() const { return AllRowsAre(0x00); }
    bool Bit(int32 x, int32 y) const { return (rows[y & 7] >> (7 - (x & 7))) & 1; }

private:
    bool AllRowsAre(uint8 value) const
    {
        for (uint8 row : rows) {
            if (row != value)
                return false;
        }
        return true;
    }
};

inline constexpr Pattern kSolidHigh = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr Pattern kSolidLow = {{0, 0, 0, 0, 0, 0, 0, 0}};

inline uint32 PackPixel(Color c)
{
    return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | uint32(c.alpha) << 24;
}

inline Color UnpackPixel(uint32 p)
{
    return Color{uint8(p >> 16), uint8(p >> 8), uint8(p), uint8(p >> 24)};
}

// x * y / 255, rounded, for 0..255 inputs.
inline uint32 Mul255(uint32 x, uint32 y)
{
    uint32 t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// d + (s - d) * c / 255 on every byte of the pixel.
inline uint32 MixPixels(uint32 d, uint32 s, uint32 c)
{
    if (c >= 255)
        return s;
    if (c == 0)
        return d;
    uint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32 dc = (d >> shift) & 0xff;
        uint32 sc = (s >> shift) & 0xff;
        uint32 v = sc >= dc ? dc + Mul255(sc - dc, c) : dc - Mul255(dc - sc, c);
        out |= v << shift;
    }
    return out;
}

// Source colour s (straight alpha a) over destination d: colours blend by a, the destination
// alpha becomes a + a_d (1 - a). Over a transparent destination the colour stays the source's.
inline uint32 AlphaOver(uint32 d, Color s, uint32 a)
{
    if (a == 0)
        return d;
    uint32 da = d >> 24;
    if (a >= 255)
        return PackPixel(Color{s.red, s.green, s.blue, 255});
    if (da == 0)
        return PackPixel(Color{s.red, s.green, s.blue, uint8(a)});
    if (da == 255) {
        uint32 out = MixPixels(d, PackPixel(Color{s.red, s.green, s.blue, 255}), a);
        return out | 0xff000000u;
    }
    uint32 dWeight = Mul255(da, 255 - a);         // what the destination still shows through
    uint32 outA = a + dWeight;                   // never above 255
    auto channel = [&](uint32 sc, uint32 dc) { return (sc * a + dc * dWeight + outA / 2) / outA; };
    Color dc = UnpackPixel(d);
    return PackPixel(Color{uint8(channel(s.red, dc.red)), uint8(channel(s.green, dc.green)),
        uint8(channel(s.blue, dc.blue)), uint8(outA)});
}

// Premultiplied source pixel (B, G, R, A bytes) over a straight-alpha destination.
inline uint32 PremultipliedOver(uint32 d, uint32 s)
{
    uint32 a = s >> 24;
    if (a == 0 && (s & 0xffffff) == 0)
        return d;
    uint32 da = d >> 24;
    uint32 dWeight = Mul255(da, 255 - a);
    uint32 outA = a + dWeight;
    if (outA == 0)
        return d;
    Color dc = UnpackPixel(d);
    auto channel = [&](uint32 sp, uint32 dcv) {
        uint32 v = (sp * 255 + dcv * dWeight + outA / 2) / outA;
        return v > 255 ? 255u : v;
    };
    return PackPixel(Color{uint8(channel((s >> 16) & 0xff, dc.red)), uint8(channel((s >> 8) & 0xff, dc.green)),
        uint8(channel(s & 0xff, dc.blue)), uint8(outA > 255 ? 255 : outA)});
}

} // namespace kit::render
