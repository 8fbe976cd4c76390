#include "Codecs/Dither.h"

#include "Codecs/ChannelValue.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace zyntexture {
namespace {

// The nearest step of the n-bit grid to v (0 to 255, fractions allowed):
// the step's value on the 0 to 255 scale, and the byte that the later
// conversion to n bits turns back into exactly that step.
struct SStep {
    float Value;
    uint8_t Byte;
};

SStep Quantise(float v, uint32_t bits)
{
    const double full = double((1u << bits) - 1u);
    const uint32_t step = uint32_t(std::min(full, std::floor(double(v) / 255.0 * full + 0.5)));
    return {float(double(step) * 255.0 / full), uint8_t(RescaleUnsigned(step, bits, 8))};
}

} // namespace

bool SChannelPrecision::NeedsDither() const
{
    return std::any_of(std::begin(Bits), std::end(Bits), [](uint8_t b) { return b >= 1 && b <= 7; });
}

SChannelPrecision GetEffectivePrecision(ZYNTexLibPixelFormat target)
{
    SChannelPrecision p;
    if (!IsCompressedFormat(target)) {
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

namespace {

// The diffusion over the dithered channels of an image: read(x, y, z, c)
// gives a value in 0 to 255 (fractions allowed), write(x, y, z, c, q) takes
// its step. The error carried into the current column and into the next,
// per row and slice, keeps its fraction: halves and quarters of small errors
// are what keeps the mean of a flat area.
template <typename FRead, typename FWrite>
void Diffuse(ZYNTexLibPixelFormat target, uint32_t width, uint32_t height, uint32_t depth, const FRead& read,
             const FWrite& write)
{
    const SChannelPrecision precision = GetEffectivePrecision(target);
    const size_t column = size_t(height) * depth;
    std::vector<float> current(column), next(column);
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t n = precision.Bits[c];
        if (n < 1 || n > 7)
            continue;
        std::fill(current.begin(), current.end(), 0.0f);
        for (uint32_t x = 0; x < width; ++x) {
            std::fill(next.begin(), next.end(), 0.0f);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t z = 0; z < depth; ++z) {
                    const size_t row = size_t(z) * height + y;
                    const float value = std::clamp(read(x, y, z, c) + current[row], 0.0f, 255.0f);
                    // The error against the value the target keeps, not
                    // its nearest byte, so that the target's mean is kept.
                    const SStep q = Quantise(value, n);
                    const float e = value - q.Value;
                    write(x, y, z, c, q.Byte);
                    if (x + 1 < width)
                        next[row] += e / 2;
                    if (y + 1 < height) {
                        if (x + 1 < width)
                            next[row + 1] += e / 4;
                        current[row + 1] += e / 4;
                    }
                }
            std::swap(current, next);
        }
    }
}

size_t PixelIndex(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height)
{
    return size_t(x) + size_t(width) * (size_t(y) + size_t(height) * z);
}

} // namespace

void DitherToFormatPrecision(uint8_t* data, ZYNTexLibPixelFormat target, uint32_t width, uint32_t height,
                             uint32_t depth)
{
    if (!data)
        return;
    const auto at = [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c) -> uint8_t& {
        return data[4 * PixelIndex(x, y, z, width, height) + c];
    };
    Diffuse(
        target, width, height, depth, [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c) { return float(at(x, y, z, c)); },
        [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c, uint8_t q) { at(x, y, z, c) = q; });
}

void DitherToFormatPrecision(const float* pixels, uint8_t* data, ZYNTexLibPixelFormat target, uint32_t width,
                             uint32_t height, uint32_t depth)
{
    if (!pixels || !data)
        return;
    Diffuse(
        target, width, height, depth,
        [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c) {
            const float v = pixels[4 * PixelIndex(x, y, z, width, height) + c];
            return v > 0.0f ? std::min(v, 1.0f) * 255.0f : 0.0f; // NaN counts as 0
        },
        [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c, uint8_t q) {
            data[4 * PixelIndex(x, y, z, width, height) + c] = q;
        });
}

} // namespace zyntexture
