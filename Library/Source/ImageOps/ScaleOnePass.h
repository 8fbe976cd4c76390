// One resampling pass of a dense surface from one extent to another with the
// nearest, linear or cubic filter; the step under resize and MIP building.
#pragma once

#include "BinomialBlur.h"
#include "CubicSampler.h"
#include "TrilinearSampler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zyntexture {

namespace detail {
// Per-axis ratio (source / destination) and its inverse.
struct SAxisScale {
    double Ratio = 0.0;
    double Inverse = 0.0;
};

inline SAxisScale AxisScale(uint32_t m, uint32_t n)
{
    SAxisScale s;
    s.Ratio = double(m) / double(n);
    s.Inverse = 1.0 / s.Ratio;
    return s;
}

// Sample position along one axis: i x r when the pass grows anywhere,
// otherwise evenly spaced positions from 1 - q to (M - 1) - (1 - q).
inline float PassPosition(uint32_t i, uint32_t n, const SAxisScale& s, bool growing)
{
    if (growing)
        return float(double(i) * s.Ratio);
    if (n == 1)
        return 0.0f;
    const double t = double(i) / double(n - 1u);
    const double q = s.Inverse;
    return float((((1.0 - t) * (1.0 - q) + t * q) - (t + t)) + (double(i) + t) * s.Ratio);
}
} // namespace detail

// Resamples the source surface (extent from) into destination (extent to,
// not overlapping). Linear and cubic sample through the samplers; a cubic pass
// in which no axis grows samples a blurred copy. False, nothing written, for
// a null pointer or a filter other than nearest, linear and cubic.
template <typename V>
bool ScaleOnePass(const typename V::Element* source, typename V::Element* destination, const SExtent& from,
                  const SExtent& to, uint32_t filter)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    if (source == nullptr || destination == nullptr)
        return false;
    if (filter > eResampleCubic)
        return false;
    const detail::SAxisScale sx = detail::AxisScale(from.Width, to.Width);
    const detail::SAxisScale sy = detail::AxisScale(from.Height, to.Height);
    const detail::SAxisScale sz = detail::AxisScale(from.Depth, to.Depth);
    const bool growing = to.Width > from.Width || to.Height > from.Height || to.Depth > from.Depth;
    if (to.Width == 0 || to.Height == 0 || to.Depth == 0)
        return true;

    if (filter == eResampleNearest) {
        T* out = destination;
        for (uint32_t z = 0; z < to.Depth; ++z) {
            const uint32_t iz = uint32_t(double(z) * sz.Ratio);
            for (uint32_t y = 0; y < to.Height; ++y) {
                const uint32_t iy = uint32_t(double(y) * sy.Ratio);
                for (uint32_t x = 0; x < to.Width; ++x, out += C) {
                    const uint32_t ix = uint32_t(double(x) * sx.Ratio);
                    const uint32_t texel = (iz * from.Height + iy) * from.Width + ix;
                    std::memcpy(out, source + size_t(texel) * C, V::Bytes);
                }
            }
        }
        return true;
    }

    std::vector<T> blurred;
    const T* sampled = source;
    if (filter == eResampleCubic && !growing) {
        blurred.resize(size_t(from.Width * from.Height * from.Depth) * C);
        if (from.Depth == 1)
            BlurBinomial2D<V>(source, blurred.data(), from);
        else
            BlurBinomial3D<V>(source, blurred.data(), from);
        sampled = blurred.data();
    }

    T* out = destination;
    for (uint32_t z = 0; z < to.Depth; ++z) {
        const float pz = detail::PassPosition(z, to.Depth, sz, growing);
        for (uint32_t y = 0; y < to.Height; ++y) {
            const float py = detail::PassPosition(y, to.Height, sy, growing);
            for (uint32_t x = 0; x < to.Width; ++x, out += C) {
                const float px = detail::PassPosition(x, to.Width, sx, growing);
                if (filter == eResampleLinear)
                    SampleTrilinear<V>(sampled, out, from.Width, from.Height, from.Depth, px, py, pz);
                else
                    SampleCubic<V>(sampled, out, from.Width, from.Height, from.Depth, px, py, pz);
            }
        }
    }
    return true;
}

} // namespace zyntexture
