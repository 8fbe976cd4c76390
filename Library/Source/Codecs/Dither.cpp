#include "Codecs/Dither.h"

#include "Codecs/ChannelValue.h"

#include <algorithm>
#include <iterator>

namespace zyntexture {
namespace {

struct SPrecisionRange {
    uint32_t first, last;
    uint8_t bits[4];
};

// Enumerated targets; every id not listed keeps no fixed precision.
constexpr SPrecisionRange kPrecision[] = {
    {0, 0, {5, 5, 5, 0}},
    {1, 1, {4, 4, 4, 3}},
    {2, 2, {5, 5, 5, 0}},
    {3, 5, {4, 4, 4, 3}},
    {6, 6, {4, 4, 4, 4}},
    {7, 7, {5, 6, 5, 1}},
    {8, 11, {5, 6, 5, 8}},
    {12, 12, {8, 0, 0, 0}},
    {13, 13, {8, 8, 0, 0}},
    {14, 14, {16, 16, 16, 0}},
    {15, 17, {8, 8, 8, 0}},
    {18, 18, {1, 1, 1, 0}},
    {19, 19, {14, 14, 14, 0}},
    {20, 21, {8, 8, 8, 0}},
    {22, 22, {4, 4, 4, 0}},
    {23, 23, {4, 4, 4, 8}}, // ETC2 RGBA keeps an 8-bit alpha (EAC)
    {24, 24, {5, 5, 5, 1}},
    {25, 25, {11, 0, 0, 0}},
    {26, 26, {11, 11, 0, 0}},
    {53, 54, {8, 8, 8, 0}},
    {59, 60, {10, 10, 10, 10}},
    {61, 62, {12, 12, 12, 12}},
    {63, 63, {10, 10, 10, 2}},
    {64, 64, {16, 16, 16, 16}},
    {65, 66, {16, 16, 16, 0}},
    {67, 70, {10, 10, 10, 0}},
    {71, 74, {12, 12, 12, 0}},
    {270, 270, {8, 8, 8, 0}},
    {271, 272, {10, 10, 10, 0}},
    {273, 274, {12, 12, 12, 0}},
    {275, 275, {16, 16, 16, 0}},
    {276, 276, {8, 8, 8, 0}},
    {277, 278, {10, 10, 10, 0}},
    {279, 280, {12, 12, 12, 0}},
    {281, 281, {16, 16, 16, 0}},
    {282, 282, {8, 8, 8, 0}},
    {283, 284, {10, 10, 10, 0}},
    {285, 286, {12, 12, 12, 0}},
    {287, 287, {16, 16, 16, 0}},
    {288, 288, {8, 8, 8, 0}},
    {480, 480, {8, 8, 8, 0}},
    {481, 482, {10, 10, 10, 0}},
    {483, 484, {12, 12, 12, 0}},
    {485, 485, {16, 16, 16, 0}},
    {486, 486, {8, 8, 8, 0}},
    {487, 488, {10, 10, 10, 0}},
    {489, 490, {12, 12, 12, 0}},
    {491, 491, {16, 16, 16, 0}},
    {492, 493, {8, 8, 8, 0}},
    {494, 497, {10, 10, 10, 0}},
    {498, 498, {8, 8, 8, 0}},
    {499, 500, {10, 10, 10, 0}},
    {501, 501, {8, 8, 8, 0}},
    {502, 503, {10, 10, 10, 0}},
};

// The nearest value of the n-bit grid, expressed in 8 bits. Converting it
// to n bits afterwards gives back exactly that grid step.
uint8_t Quantise(uint32_t v, uint32_t bits)
{
    return uint8_t(RescaleUnsigned(RescaleUnsigned(v, 8, bits), bits, 8));
}

void AddError(uint8_t& target, int error)
{
    target = uint8_t(std::clamp(int(target) + error, 0, 255));
}

} // namespace

bool SChannelPrecision::NeedsDither() const
{
    return std::any_of(std::begin(Bits), std::end(Bits), [](uint8_t b) { return b >= 1 && b <= 7; });
}

SChannelPrecision GetEffectivePrecision(ZYNTexLibPixelFormat target)
{
    SChannelPrecision p;
    if (target >> 32) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t w = ChannelWidthAt(target, i);
            switch (ChannelLetterAt(target, i)) {
            case 'r': p.Bits[0] = w; break;
            case 'g': p.Bits[1] = w; break;
            case 'b': p.Bits[2] = w; break;
            case 'a':
            case 'x': p.Bits[3] = w; break;
            case 'l':
            case 'i': p.Bits[0] = p.Bits[1] = p.Bits[2] = w; break;
            default: break;
            }
        }
        return p;
    }
    for (const SPrecisionRange& r : kPrecision)
        if (target >= r.first && target <= r.last)
            std::copy(r.bits, r.bits + 4, p.Bits);
    return p;
}

void DitherToFormatPrecision(uint8_t* data, ZYNTexLibPixelFormat target, uint32_t width, uint32_t height,
                             uint32_t depth)
{
    if (!data)
        return;
    const SChannelPrecision precision = GetEffectivePrecision(target);
    const auto at = [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c) -> uint8_t& {
        return data[4 * (size_t(x) + size_t(width) * (size_t(y) + size_t(height) * z)) + c];
    };
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t n = precision.Bits[c];
        if (n < 1 || n > 7)
            continue;
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t z = 0; z < depth; ++z) {
                    uint8_t& v = at(x, y, z, c);
                    const uint8_t q = Quantise(v, n);
                    const int e = int(v) - int(q);
                    v = q;
                    if (x + 1 < width)
                        AddError(at(x + 1, y, z, c), e / 2);
                    if (y + 1 < height) {
                        const int quarter = e / 4;
                        if (x + 1 < width)
                            AddError(at(x + 1, y + 1, z, c), quarter);
                        AddError(at(x, y + 1, z, c), quarter);
                    }
                }
    }
}

} // namespace zyntexture
