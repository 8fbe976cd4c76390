// The 3 x 3 (within a slice) and 3 x 3 x 3 binomial blurs that smooth a level
// before the cubic filter shrinks it. Edge taps repeat the edge texel.
#pragma once

#include "TexelVariant.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// Extent, weights (slice, row, column order), their sum and its reciprocal.
struct SBinomialKernel {
    uint32_t Width, Height, Depth;
    double Weights[27];
    double Sum;
    double Reciprocal;
};

inline constexpr SBinomialKernel kBinomial2D = {3, 3, 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16.0, 0.0625};
inline constexpr SBinomialKernel kBinomial3D = {
    3, 3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1, 2, 4, 2, 4, 8, 4, 2, 4, 2, 1, 2, 1, 2, 4, 2, 1, 2, 1}, 64.0, 0.015625};

namespace detail {
inline uint32_t ClampTap(uint32_t i, int32_t d, uint32_t n)
{
    if (d < 0)
        return i == 0 ? 0 : i - 1;
    if (d > 0)
        return i + 1 >= n ? n - 1 : i + 1;
    return i;
}

// One full weighted sum per texel (not separable passes), so the result is
// the truncation of the exact mean; the mean never leaves the element's range.
template <typename V>
void BlurBinomial(const SBinomialKernel& kernel, const typename V::Element* source,
                  typename V::Element* destination, const SExtent& extent)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    const int32_t reachZ = kernel.Depth == 3 ? 1 : 0;
    T* out = destination;
    for (uint32_t z = 0; z < extent.Depth; ++z)
        for (uint32_t y = 0; y < extent.Height; ++y)
            for (uint32_t x = 0; x < extent.Width; ++x, out += C) {
                double acc[C] = {};
                uint32_t w = 0;
                for (int32_t dz = -reachZ; dz <= reachZ; ++dz) {
                    const uint32_t sz = ClampTap(z, dz, extent.Depth);
                    for (int32_t dy = -1; dy <= 1; ++dy) {
                        const uint32_t sy = ClampTap(y, dy, extent.Height);
                        for (int32_t dx = -1; dx <= 1; ++dx, ++w) {
                            const uint32_t sx = ClampTap(x, dx, extent.Width);
                            const T* t = source + size_t((sz * extent.Height + sy) * extent.Width + sx) * C;
                            for (uint32_t c = 0; c < C; ++c)
                                acc[c] += kernel.Weights[w] * double(t[c]);
                        }
                    }
                }
                for (uint32_t c = 0; c < C; ++c)
                    out[c] = T(acc[c] * kernel.Reciprocal);
            }
}
} // namespace detail

// Blurs every slice on its own with the 3 x 3 kernel into destination (same
// extent, not overlapping the source). Always true.
template <typename V>
bool BlurBinomial2D(const typename V::Element* source, typename V::Element* destination, const SExtent& extent)
{
    detail::BlurBinomial<V>(kBinomial2D, source, destination, extent);
    return true;
}

// Blurs across slices with the 3 x 3 x 3 kernel. Always true.
template <typename V>
bool BlurBinomial3D(const typename V::Element* source, typename V::Element* destination, const SExtent& extent)
{
    detail::BlurBinomial<V>(kBinomial3D, source, destination, extent);
    return true;
}

} // namespace zyntexture
