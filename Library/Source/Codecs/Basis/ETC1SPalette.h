// The colours an ETC1S endpoint stands for: a 5-bit base colour plus one of
// four luminance offsets of its intensity table, the same on all three
// channels, clamped to 0..255. Shared by the decoder and the encoder.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zyntexture::basis {

// Luminance offsets of the eight intensity tables, selector 0 (most negative) first.
constexpr int kETC1SModifiers[8][4] = {{-8, -2, 2, 8},      {-17, -5, 5, 17},    {-29, -9, 9, 29},
                                       {-42, -13, 13, 42},  {-60, -18, 18, 60},  {-80, -24, 24, 80},
                                       {-106, -33, 33, 106}, {-183, -47, 47, 183}};

struct SETC1SEndpoint {
    uint8_t R = 0, G = 0, B = 0; // 5-bit base colour
    uint8_t Table = 0;           // intensity table 0..7
    bool operator==(const SETC1SEndpoint& o) const
    {
        return R == o.R && G == o.G && B == o.B && Table == o.Table;
    }
};

constexpr int Expand5(uint32_t c)
{
    return int((c << 3) | (c >> 2));
}

// The four colours of an endpoint, RGB, selector 0 first.
inline void ETC1SPalette(const SETC1SEndpoint& e, int out[4][3])
{
    const int base[3] = {Expand5(e.R), Expand5(e.G), Expand5(e.B)};
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < 3; ++c)
            out[s][c] = std::clamp(base[c] + kETC1SModifiers[e.Table][s], 0, 255);
}

} // namespace zyntexture::basis
