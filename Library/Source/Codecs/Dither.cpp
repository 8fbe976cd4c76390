#include "Codecs/Dither.h"

#include "Codecs/ChannelValue.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>
#include <iterator>

namespace zyntexture {
namespace {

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
    if (const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(target))
        std::copy(row->Precision, row->Precision + 4, p.Bits);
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
