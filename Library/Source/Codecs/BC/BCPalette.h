// The decoder's arithmetic for palette entries, shared with the encoder's
// search so that it measures exactly what decoding gives.
#pragma once

#include <cstdint>

namespace zyntexture {

// The 8-bit red, green and blue of an RGB565 endpoint, expanded by bit
// replication.
inline void ExpandRGB565(uint32_t c, int32_t rgb[3])
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = int32_t(r << 3 | r >> 2);
    rgb[1] = int32_t(g << 2 | g >> 4);
    rgb[2] = int32_t(b << 3 | b >> 2);
}

// Entry 2 of a four-colour block per channel (entry 3 swaps the arguments):
// the point a third of the way, rounded down, as GPUs and the common decoders
// give it.
inline int32_t FourColourEntry(int32_t near, int32_t far)
{
    return (2 * near + far) / 3;
}

// Entry 2 of a three-colour block per channel.
inline int32_t ThreeColourEntry(int32_t a, int32_t b)
{
    return (a + b) >> 1;
}

// The four RGB entries of a colour block; entry 3 of a three-colour block is
// black (its alpha, 0, is the caller's).
inline void ColourEntries(uint32_t c0, uint32_t c1, bool fourColour, int32_t entries[4][3])
{
    ExpandRGB565(c0, entries[0]);
    ExpandRGB565(c1, entries[1]);
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const int32_t a = entries[0][ch], b = entries[1][ch];
        entries[2][ch] = fourColour ? FourColourEntry(a, b) : ThreeColourEntry(a, b);
        entries[3][ch] = fourColour ? FourColourEntry(b, a) : 0;
    }
}

// Division by a positive divisor rounding down, for negative values too.
inline int32_t FloorDiv(int32_t n, int32_t d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The eight values of an interpolated block with endpoints a (e0) and b (e1),
// read as signed or unsigned bytes: eight-value mode when a > b, else six
// values and the range's ends.
inline void AlphaEntries(int32_t a, int32_t b, bool isSigned, int32_t entries[8])
{
    entries[0] = a;
    entries[1] = b;
    if (a > b) {
        for (int32_t i = 1; i < 7; ++i)
            entries[1 + i] = FloorDiv((7 - i) * a + i * b, 7);
    } else {
        for (int32_t i = 1; i < 5; ++i)
            entries[1 + i] = FloorDiv((5 - i) * a + i * b, 5);
        entries[6] = isSigned ? -128 : 0;
        entries[7] = isSigned ? 127 : 255;
    }
}

} // namespace zyntexture
