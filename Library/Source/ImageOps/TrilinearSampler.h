// Trilinear sampling of one texel from a dense W x H x D image at a position
// in source texel units (integer positions are texels; no half-texel shift).
// Used by the scaling kernels, the cube-map projection and the lighting
// filters; pure, so it may run on any thread.
#pragma once

#include "SamplerMath.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace zyntexture {

// Reads the eight taps around (x, y, z), clamped to the extent, and writes
// one texel of the variant to destination. Weights are single precision, the
// sum double; the result is clamped to the element's full range (signed and
// float results keep their sign) and integers are truncated toward zero.
// Positions must be above -1 and every extent at least 1.
template <typename V>
void SampleTrilinear(const typename V::Element* source, typename V::Element* destination, uint32_t width,
                     uint32_t height, uint32_t depth, float x, float y, float z)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    const float ux = float(width - 1u), uy = float(height - 1u), uz = float(depth - 1u);
    const uint32_t tx[2] = {sampler::TapIndex(x, ux), sampler::TapIndex(x + 1.0f, ux)};
    const uint32_t ty[2] = {sampler::TapIndex(y, uy), sampler::TapIndex(y + 1.0f, uy)};
    const uint32_t tz[2] = {sampler::TapIndex(z, uz), sampler::TapIndex(z + 1.0f, uz)};
    const float fx = x - float(sampler::TruncateU32(x));
    const float fy = y - float(sampler::TruncateU32(y));
    const float fz = z - float(sampler::TruncateU32(z));
    const float wx[2] = {1.0f - fx, fx}, wy[2] = {1.0f - fy, fy}, wz[2] = {1.0f - fz, fz};

    double sum[C] = {};
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t j = 0; j < 2; ++j)
            for (uint32_t i = 0; i < 2; ++i) {
                const float weight = (wx[i] * wy[j]) * wz[k];
                const uint32_t texel = (tz[k] * height + ty[j]) * width + tx[i];
                const T* t = source + size_t(texel) * C;
                for (uint32_t c = 0; c < C; ++c)
                    sum[c] += double(weight) * double(t[c]);
            }

    const double lo = std::is_same_v<T, float> ? -StorageMax(V::Storage) : double(std::numeric_limits<T>::lowest());
    const double hi = StorageMax(V::Storage);
    for (uint32_t c = 0; c < C; ++c)
        destination[c] = sampler::NarrowClamped<T>(sampler::ClampPassNaN(sum[c], lo, hi));
}

} // namespace zyntexture
