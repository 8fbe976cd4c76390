// The 3 x 3 (within a slice) and 3 x 3 x 3 binomial blurs that smooth a level
// before the cubic filter shrinks it. Edge taps repeat the edge texel; results
// are rounded to nearest, so a constant level stays constant.
#pragma once

#include "SamplerMath.h"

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
// the rounding of the exact mean; the mean never leaves the element's range.
// Writes the destination rows [firstRow, endRow), rows counted over all slices
// (row z x height + y), so bands of rows can be blurred apart.
template <typename V, uint32_t kTapRows>
void BlurRowsWith(const SBinomialKernel& kernel, const typename V::Element* source, typename V::Element* destination,
                  const SExtent& extent, size_t firstRow, size_t endRow)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    constexpr int32_t kReachZ = kTapRows == 9 ? 1 : 0;
    for (size_t row = firstRow; row < endRow; ++row) {
        const uint32_t z = uint32_t(row / extent.Height), y = uint32_t(row % extent.Height);
        // The source rows of the taps, in the kernel's weight order.
        const T* taps[kTapRows];
        uint32_t rows = 0;
        for (int32_t dz = -kReachZ; dz <= kReachZ; ++dz) {
            const uint32_t sz = ClampTap(z, dz, extent.Depth);
            for (int32_t dy = -1; dy <= 1; ++dy) {
                const size_t sourceRow = size_t(sz) * extent.Height + ClampTap(y, dy, extent.Height);
                taps[rows++] = source + sourceRow * extent.Width * C;
            }
        }
        T* out = destination + row * extent.Width * C;
        for (uint32_t x = 0; x < extent.Width; ++x, out += C) {
            const size_t columns[3] = {size_t(ClampTap(x, -1, extent.Width)) * C, size_t(x) * C,
                                       size_t(ClampTap(x, 1, extent.Width)) * C};
            double acc[C] = {};
            // Unrolled, so the accumulators stay in registers.
#pragma GCC unroll 9
            for (uint32_t r = 0; r < kTapRows; ++r)
#pragma GCC unroll 3
                for (uint32_t dx = 0; dx < 3; ++dx) {
                    const double weight = kernel.Weights[r * 3 + dx];
                    // A kernel that leaves an axis alone has zero taps, which
                    // must not turn an infinite neighbour into NaN.
                    if (weight == 0.0)
                        continue;
                    const T* t = taps[r] + columns[dx];
                    for (uint32_t c = 0; c < C; ++c)
                        acc[c] += weight * double(t[c]);
                }
            for (uint32_t c = 0; c < C; ++c)
                out[c] = sampler::RoundToElement<T>(acc[c] * kernel.Reciprocal);
        }
    }
}

template <typename V>
void BlurBinomialRows(const SBinomialKernel& kernel, const typename V::Element* source,
                      typename V::Element* destination, const SExtent& extent, size_t firstRow, size_t endRow)
{
    if (kernel.Depth == 3)
        BlurRowsWith<V, 9>(kernel, source, destination, extent, firstRow, endRow);
    else
        BlurRowsWith<V, 3>(kernel, source, destination, extent, firstRow, endRow);
}
} // namespace detail

// Blurs every slice on its own with the 3 x 3 kernel into destination (same
// extent, not overlapping the source). Always true.
template <typename V>
[[nodiscard]]
bool BlurBinomial2D(const typename V::Element* source, typename V::Element* destination, const SExtent& extent)
{
    detail::BlurBinomialRows<V>(kBinomial2D, source, destination, extent, 0,
                                size_t(extent.Height) * extent.Depth);
    return true;
}

// Blurs across slices with the 3 x 3 x 3 kernel. Always true.
template <typename V>
[[nodiscard]]
bool BlurBinomial3D(const typename V::Element* source, typename V::Element* destination, const SExtent& extent)
{
    detail::BlurBinomialRows<V>(kBinomial3D, source, destination, extent, 0,
                                size_t(extent.Height) * extent.Depth);
    return true;
}

} // namespace zyntexture
