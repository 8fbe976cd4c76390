// Catmull-Rom sampling of one texel from a dense W x H x D image at a
// position in source texel units (integer positions are texels). Depth 1
// takes a 4 x 4 path, any other depth a 4 x 4 x 4 path. Pure.
#pragma once

#include "SamplerMath.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

namespace sampler {
// The spline through p1 (t = 0) and p2 (t = 1), evaluated on the values in
// this order: forming weights instead can truncate to another integer.
inline double CatmullRom(double t, double p0, double p1, double p2, double p3)
{
    const double a = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
    const double b = 3.0 * p1 - p0 - 3.0 * p2 + p3;
    return ((((a * t) * t + ((b * t) * t) * t) + (p2 - p0) * t) + 2.0 * p1) * 0.5;
}

// The four clamped tap indices around p along an axis of size n.
inline void CubicTaps(float p, uint32_t n, uint32_t taps[4])
{
    const float upper = float(n - 1u);
    taps[0] = TapIndex(p - 1.0f, upper);
    taps[1] = TapIndex(p, upper);
    taps[2] = TapIndex(p + 1.0f, upper);
    taps[3] = TapIndex(p + 2.0f, upper);
}
} // namespace sampler

// The filtered value of each channel of the texel at (x, y, z), before it is
// clamped and stored: each channel evaluated separably (x, then y, then z) in
// double precision. Positions must be above -1, extents at least 1.
template <typename V>
void SampleCubicValues(const typename V::Element* source, double* values, uint32_t width, uint32_t height,
                       uint32_t depth, float x, float y, float z)
{
    constexpr uint32_t C = V::Channels;
    uint32_t tx[4], ty[4], tz[4];
    sampler::CubicTaps(x, width, tx);
    sampler::CubicTaps(y, height, ty);
    sampler::CubicTaps(z, depth, tz);
    const double fx = double(sampler::PositionFraction(x));
    const double fy = double(sampler::PositionFraction(y));
    const double fz = double(sampler::PositionFraction(z));

    // The spline along x for each tap row, then along y, for all channels at
    // once: each tap is read once, and every channel sees the same operations
    // in the same order as if it were evaluated alone.
    auto plane = [&](uint32_t slice, double* out) {
        double rows[C][4];
        for (uint32_t j = 0; j < 4; ++j) {
            const typename V::Element* row = source + (size_t(slice) * height + ty[j]) * width * C;
            const typename V::Element* t0 = row + size_t(tx[0]) * C;
            const typename V::Element* t1 = row + size_t(tx[1]) * C;
            const typename V::Element* t2 = row + size_t(tx[2]) * C;
            const typename V::Element* t3 = row + size_t(tx[3]) * C;
            for (uint32_t c = 0; c < C; ++c)
                rows[c][j] = sampler::CatmullRom(fx, double(t0[c]), double(t1[c]), double(t2[c]), double(t3[c]));
        }
        for (uint32_t c = 0; c < C; ++c)
            out[c] = sampler::CatmullRom(fy, rows[c][0], rows[c][1], rows[c][2], rows[c][3]);
    };

    if (depth == 1) {
        plane(0, values);
        return;
    }
    double planes[4][C];
    for (uint32_t k = 0; k < 4; ++k)
        plane(tz[k], planes[k]);
    for (uint32_t c = 0; c < C; ++c)
        values[c] = sampler::CatmullRom(fz, planes[0][c], planes[1][c], planes[2][c], planes[3][c]);
}

// Writes one texel of the variant to destination: the values above clamped to
// the element's own range (overshoot below 0 of a signed or float image keeps
// its sign; floats are limited only to the finite range), integers rounded to
// nearest.
template <typename V>
void SampleCubic(const typename V::Element* source, typename V::Element* destination, uint32_t width,
                 uint32_t height, uint32_t depth, float x, float y, float z)
{
    double values[V::Channels];
    SampleCubicValues<V>(source, values, width, height, depth, x, y, z);
    sampler::StoreTexel<V>(values, destination);
}

} // namespace zyntexture
