// The linear pass of a two-dimensional surface whose axes both halve exactly
// (2n -> n with n >= 2), as MIP levels of even extents do. The general pass
// samples such a surface at 2i + 1/2 on each axis, so every destination texel
// is its 2 x 2 block at weights of exactly 1/4; this pass computes that sum
// in the same order and stores it the same way, without the per-texel tap
// and weight look-ups, so the bytes equal the general pass's.
#pragma once

#include "RowBands.h"
#include "SamplerMath.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zyntexture {

// Whether HalveSurface applies to a pass from one extent to the other.
inline bool IsExactHalving(const SExtent& from, const SExtent& to)
{
    return from.Depth == 1 && to.Depth == 1 && to.Width >= 2 && to.Height >= 2 && from.Width == 2 * to.Width &&
           from.Height == 2 * to.Height;
}

namespace detail {
template <typename V>
void HalveRows(const typename V::Element* source, typename V::Element* destination, uint32_t width, size_t first,
               size_t end)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    const size_t sourceRow = size_t(width) * 2 * C;
    for (size_t y = first; y < end; ++y) {
        const T* r0 = source + 2 * y * sourceRow;
        const T* r1 = r0 + sourceRow;
        T* out = destination + y * width * C;
        if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
            // The sum over four is exact in double and rounds half up, as this does.
            for (size_t k = 0; k < size_t(width) * C; ++k) {
                const size_t a = (k / C) * 2 * C + k % C;
                out[k] = T((uint32_t(r0[a]) + r0[a + C] + r1[a] + r1[a + C] + 2) >> 2);
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, out += C) {
                const T* t0 = r0 + size_t(x) * 2 * C;
                const T* t1 = r1 + size_t(x) * 2 * C;
                double values[C];
                for (uint32_t c = 0; c < C; ++c)
                    values[c] = ((0.25 * double(t0[c]) + 0.25 * double(t0[c + C])) + 0.25 * double(t1[c])) +
                                0.25 * double(t1[c + C]);
                sampler::StoreTexel<V>(values, out);
            }
        }
    }
}
} // namespace detail

// Writes the halved surface (extent to) of source (extent from) into
// destination, which must not overlap it; only when IsExactHalving. jobs as
// for ForEachRowBand: the result is the same for every job count.
template <typename V>
void HalveSurface(const typename V::Element* source, typename V::Element* destination, const SExtent& to,
                  uint32_t jobs)
{
    ForEachRowBand(to.Height, to.Width, jobs, [&](size_t first, size_t end) {
        detail::HalveRows<V>(source, destination, to.Width, first, end);
    });
}

} // namespace zyntexture
