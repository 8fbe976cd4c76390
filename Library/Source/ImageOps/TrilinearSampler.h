// Trilinear sampling of one texel from a dense W x H x D image at a position
// in source texel units (integer positions are texels; no half-texel shift).
// Used by the scaling kernels, the cube-map projection and the lighting
// filters; pure, so it may run on any thread.
#pragma once

#include "SamplerMath.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

namespace sampler {
// The two taps of one axis, clamped to the extent, and their single-precision
// weights 1 - f and f, f taken from the unclamped position.
struct SLinearAxis {
    uint32_t Tap[2];
    float Weight[2];
};

inline SLinearAxis LinearAxis(float p, uint32_t n)
{
    const float upper = float(n - 1u);
    const float f = p - float(TruncateU32(p));
    return SLinearAxis{{TapIndex(p, upper), TapIndex(p + 1.0f, upper)}, {1.0f - f, f}};
}

// Weighted sums of the eight taps (z outer, then y, then x) into sum[] and
// the sum of the weights into weightSum. A z tap of weight zero (always so
// for depth 1 at z = 0) adds nothing to a finite sum and is skipped.
template <typename V>
inline void AccumulateTrilinear(const typename V::Element* source, uint32_t width, uint32_t height,
                                const SLinearAxis& ax, const SLinearAxis& ay, const SLinearAxis& az,
                                double* sum, double& weightSum)
{
    constexpr uint32_t C = V::Channels;
    const uint32_t slices = az.Weight[1] == 0.0f ? 1u : 2u;
    for (uint32_t k = 0; k < slices; ++k)
        for (uint32_t j = 0; j < 2; ++j) {
            const typename V::Element* row = source + (size_t(az.Tap[k]) * height + ay.Tap[j]) * width * C;
            for (uint32_t i = 0; i < 2; ++i) {
                const float weight = (ax.Weight[i] * ay.Weight[j]) * az.Weight[k];
                const typename V::Element* t = row + size_t(ax.Tap[i]) * C;
                for (uint32_t c = 0; c < C; ++c)
                    sum[c] += double(weight) * double(t[c]);
                weightSum += double(weight);
            }
        }
}

// The weighted mean of the taps of three prepared axes (see below).
template <typename V>
inline void LinearValuesAt(const typename V::Element* source, uint32_t width, uint32_t height, const SLinearAxis& ax,
                           const SLinearAxis& ay, const SLinearAxis& az, double* values)
{
    double weightSum = 0.0;
    for (uint32_t c = 0; c < V::Channels; ++c)
        values[c] = 0.0;
    AccumulateTrilinear<V>(source, width, height, ax, ay, az, values, weightSum);
    for (uint32_t c = 0; c < V::Channels; ++c)
        values[c] /= weightSum;
}
} // namespace sampler

// The filtered value of each channel of the texel at (x, y, z), before it is
// clamped and stored: the weighted mean of the eight taps, divided by the sum
// of the single-precision weights so that a constant image samples as itself.
// Positions must be above -1 and every extent at least 1.
template <typename V>
void SampleTrilinearValues(const typename V::Element* source, double* values, uint32_t width, uint32_t height,
                           uint32_t depth, float x, float y, float z)
{
    sampler::LinearValuesAt<V>(source, width, height, sampler::LinearAxis(x, width), sampler::LinearAxis(y, height),
                               sampler::LinearAxis(z, depth), values);
}

// Writes one texel of the variant to destination: the values above clamped to
// the element's range (signed and float results keep their sign), integers
// rounded to nearest.
template <typename V>
void SampleTrilinear(const typename V::Element* source, typename V::Element* destination, uint32_t width,
                     uint32_t height, uint32_t depth, float x, float y, float z)
{
    double values[V::Channels];
    SampleTrilinearValues<V>(source, values, width, height, depth, x, y, z);
    sampler::StoreTexel<V>(values, destination);
}

} // namespace zyntexture
