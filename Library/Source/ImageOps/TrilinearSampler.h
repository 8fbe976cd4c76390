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
// The two taps of one axis, clamped to the extent, and their weights 1 - f
// and f, f taken in single precision from the unclamped position (left of
// texel 0 both taps are texel 0). The weights
// are kept in double precision, so the eight products sum to one within a
// few units of 2^-53 and a constant image samples as itself.
struct SLinearAxis {
    uint32_t Tap[2];
    double Weight[2];
};

inline SLinearAxis LinearAxis(float p, uint32_t n)
{
    const float upper = float(n - 1u);
    const double f = double(PositionFraction(p));
    return SLinearAxis{{TapIndex(p, upper), TapIndex(p + 1.0f, upper)}, {1.0 - f, f}};
}

// The weighted sums of the eight taps (z outer, then y, then x) into
// values[]. A z tap of weight zero (always so for depth 1 at z = 0) adds
// nothing to a finite sum and is skipped.
template <typename V>
inline void LinearValuesAt(const typename V::Element* source, uint32_t width, uint32_t height, const SLinearAxis& ax,
                           const SLinearAxis& ay, const SLinearAxis& az, double* values)
{
    constexpr uint32_t C = V::Channels;
    double sum[C] = {}; // local, so it can stay in registers
    const uint32_t slices = az.Weight[1] == 0.0 ? 1u : 2u;
    for (uint32_t k = 0; k < slices; ++k)
        for (uint32_t j = 0; j < 2; ++j) {
            const typename V::Element* row = source + (size_t(az.Tap[k]) * height + ay.Tap[j]) * width * C;
            const double wyz = ay.Weight[j] * az.Weight[k];
            for (uint32_t i = 0; i < 2; ++i) {
                const double weight = ax.Weight[i] * wyz;
                const typename V::Element* t = row + size_t(ax.Tap[i]) * C;
                for (uint32_t c = 0; c < C; ++c)
                    sum[c] += weight * double(t[c]);
            }
        }
    for (uint32_t c = 0; c < C; ++c)
        values[c] = sum[c];
}

// The same sums for one slice whose two tap rows are known (z weight 1 and 0,
// as for every texel of a two-dimensional image): the terms in the same order,
// so the result is bit for bit that of LinearValuesAt.
template <typename V>
inline void LinearValuesInSlice(const typename V::Element* row0, const typename V::Element* row1,
                                const SLinearAxis& ax, const SLinearAxis& ay, double* values)
{
    constexpr uint32_t C = V::Channels;
    const typename V::Element* t00 = row0 + size_t(ax.Tap[0]) * C;
    const typename V::Element* t01 = row0 + size_t(ax.Tap[1]) * C;
    const typename V::Element* t10 = row1 + size_t(ax.Tap[0]) * C;
    const typename V::Element* t11 = row1 + size_t(ax.Tap[1]) * C;
    const double w00 = ax.Weight[0] * ay.Weight[0], w01 = ax.Weight[1] * ay.Weight[0];
    const double w10 = ax.Weight[0] * ay.Weight[1], w11 = ax.Weight[1] * ay.Weight[1];
    for (uint32_t c = 0; c < C; ++c)
        values[c] = ((w00 * double(t00[c]) + w01 * double(t01[c])) + w10 * double(t10[c])) + w11 * double(t11[c]);
}
} // namespace sampler

// The filtered value of each channel of the texel at (x, y, z), before it is
// clamped and stored: the weighted sum of the eight taps. Positions must be
// above -1 and every extent at least 1.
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
