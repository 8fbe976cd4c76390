// One resampling pass of a dense surface from one extent to another with the
// nearest, linear or cubic filter; the step under resize and MIP building.
#pragma once

#include "BinomialBlur.h"
#include "CubicSampler.h"
#include "RowBands.h"
#include "TrilinearSampler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Sample position along one axis. An axis that grows maps texel centres to
// texel centres, (i + 0.5) r - 0.5, so the enlarged picture stays where it
// was; the first and last positions lie up to half a texel outside the
// source, where the samplers repeat the edge texels. An axis that keeps its
// size in a growing pass keeps its texels (i r = i). Every other axis takes
// the evenly spaced positions of a reduction, from 1 - q to (M - 1) - (1 - q),
// also beside an axis that grows in the same pass.
inline float PassPosition(uint32_t i, uint32_t m, uint32_t n, const SAxisScale& s, bool growing)
{
    if (n > m)
        return float((double(i) + 0.5) * s.Ratio - 0.5);
    if (growing && n == m)
        return float(double(i) * s.Ratio);
    if (n == 1)
        return 0.0f;
    const double t = double(i) / double(n - 1u);
    const double q = s.Inverse;
    return float((((1.0 - t) * (1.0 - q) + t * q) - (t + t)) + (double(i) + t) * s.Ratio);
}

// The source index nearest destination texel i: the texel whose cell holds
// the centre of i, growing or shrinking. Where that centre falls on a cell
// boundary (halving, 4 to 1) the two texels beside it are equally near and
// the later one is taken, as point sampling in image tools does; taking the
// corner texel instead shifts a reduced picture by up to half its scale.
inline uint32_t NearestIndex(uint32_t i, uint32_t m, const SAxisScale& s)
{
    return std::min(uint32_t((double(i) + 0.5) * s.Ratio), m - 1u);
}

// The sample positions of one destination axis: destination texel i is the
// mean of the samples at Positions[i x Spread] .. Positions[i x Spread +
// Spread - 1]. A destination axis of one texel averages every source texel
// along it (Spread = source size), so it takes the filtered mean of what it
// covers rather than its first texel; any other axis has one position per
// destination texel.
struct SAxisSamples {
    std::vector<float> Positions;
    uint32_t Spread = 1;
};

inline SAxisSamples AxisSamples(uint32_t m, uint32_t n, const SAxisScale& s, bool growing)
{
    SAxisSamples a;
    if (n == 1 && m > 1) {
        a.Spread = m;
        a.Positions.resize(m);
        for (uint32_t j = 0; j < m; ++j)
            a.Positions[j] = float(j);
        return a;
    }
    a.Positions.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        a.Positions[i] = PassPosition(i, m, n, s, growing);
    return a;
}

// Linear taps and weights prepared once per position of an axis.
inline std::vector<sampler::SLinearAxis> LinearAxes(const SAxisSamples& a, uint32_t sourceSize)
{
    std::vector<sampler::SLinearAxis> axes(a.Positions.size());
    for (size_t i = 0; i < axes.size(); ++i)
        axes[i] = sampler::LinearAxis(a.Positions[i], sourceSize);
    return axes;
}

// Copies rows [first, end) of the nearest pass, with the source indices of
// NearestIndex.
template <typename V>
void NearestRows(const typename V::Element* source, typename V::Element* destination, const SExtent& from,
                 const SExtent& to, const SAxisScale* scale, size_t first, size_t end)
{
    constexpr uint32_t C = V::Channels;
    for (size_t row = first; row < end; ++row) {
        const uint32_t z = uint32_t(row / to.Height), y = uint32_t(row % to.Height);
        const uint32_t iz = NearestIndex(z, from.Depth, scale[2]);
        const uint32_t iy = NearestIndex(y, from.Height, scale[1]);
        const typename V::Element* sourceRow = source + (size_t(iz) * from.Height + iy) * from.Width * C;
        typename V::Element* out = destination + row * to.Width * C;
        for (uint32_t x = 0; x < to.Width; ++x, out += C)
            std::memcpy(out, sourceRow + size_t(NearestIndex(x, from.Width, scale[0])) * C, V::Bytes);
    }
}

// The blur before a cubic pass, or null for none. A pass in which no axis
// grows blurs every axis (in 3-D when the source has depth); a pass that
// grows some axes and shrinks others blurs only the shrinking ones, so each
// axis is smoothed by its own scale; a pass that only grows is not blurred.
inline const SBinomialKernel* CubicBlurKernel(const SExtent& from, const SExtent& to, SBinomialKernel& mixed)
{
    const uint32_t m[3] = {from.Width, from.Height, from.Depth}, n[3] = {to.Width, to.Height, to.Depth};
    bool grows = false, shrinks = false;
    for (uint32_t k = 0; k < 3; ++k) {
        grows |= n[k] > m[k];
        shrinks |= n[k] < m[k];
    }
    if (!grows)
        return from.Depth == 1 ? &kBinomial2D : &kBinomial3D;
    if (!shrinks)
        return nullptr;
    static constexpr double kBlurred[3] = {1.0, 2.0, 1.0}, kKept[3] = {0.0, 1.0, 0.0};
    const double* w[3];
    for (uint32_t k = 0; k < 3; ++k)
        w[k] = n[k] < m[k] ? kBlurred : kKept;
    const uint32_t slices = from.Depth == 1 ? 1u : 3u;
    mixed = SBinomialKernel{3, 3, slices, {}, 1.0, 1.0};
    for (uint32_t dz = 0; dz < slices; ++dz)
        for (uint32_t dy = 0; dy < 3; ++dy)
            for (uint32_t dx = 0; dx < 3; ++dx)
                mixed.Weights[(dz * 3 + dy) * 3 + dx] = (slices == 1 ? 1.0 : w[2][dz]) * w[1][dy] * w[0][dx];
    for (uint32_t k = 0; k < (slices == 1 ? 2u : 3u); ++k)
        mixed.Sum *= w[k][0] + w[k][1] + w[k][2];
    mixed.Reciprocal = 1.0 / mixed.Sum;
    return &mixed;
}

// Writes rows [first, end) of a linear or cubic pass from the prepared axes.
template <typename V>
void FilteredRows(const typename V::Element* sampled, typename V::Element* destination, const SExtent& from,
                  const SExtent& to, uint32_t filter, const SAxisSamples (&axes)[3],
                  const std::vector<sampler::SLinearAxis> (&linear)[3], size_t first, size_t end)
{
    constexpr uint32_t C = V::Channels;
    const uint32_t sx = axes[0].Spread, sy = axes[1].Spread, sz = axes[2].Spread;
    const double samples = double(sx) * double(sy) * double(sz);
    auto valuesAt = [&](size_t ix, size_t iy, size_t iz, double* values) {
        if (filter == eResampleLinear)
            sampler::LinearValuesAt<V>(sampled, from.Width, from.Height, linear[0][ix], linear[1][iy], linear[2][iz],
                                       values);
        else
            SampleCubicValues<V>(sampled, values, from.Width, from.Height, from.Depth, axes[0].Positions[ix],
                                 axes[1].Positions[iy], axes[2].Positions[iz]);
    };
    for (size_t row = first; row < end; ++row) {
        const uint32_t z = uint32_t(row / to.Height), y = uint32_t(row % to.Height);
        typename V::Element* out = destination + row * to.Width * C;
        if (filter == eResampleLinear && samples == 1.0 && linear[2][z].Weight[1] == 0.0 &&
            linear[2][z].Weight[0] == 1.0) {
            // One source slice: the two tap rows are fixed for the whole row.
            const sampler::SLinearAxis& ay = linear[1][y];
            const size_t slice = size_t(linear[2][z].Tap[0]) * from.Height;
            const typename V::Element* row0 = sampled + (slice + ay.Tap[0]) * from.Width * C;
            const typename V::Element* row1 = sampled + (slice + ay.Tap[1]) * from.Width * C;
            for (uint32_t x = 0; x < to.Width; ++x, out += C) {
                double values[C];
                sampler::LinearValuesInSlice<V>(row0, row1, linear[0][x], ay, values);
                sampler::StoreTexel<V>(values, out);
            }
            continue;
        }
        for (uint32_t x = 0; x < to.Width; ++x, out += C) {
            double values[C];
            if (samples == 1.0) {
                valuesAt(x, y, z, values);
            } else {
                double mean[C] = {};
                for (uint32_t kz = 0; kz < sz; ++kz)
                    for (uint32_t ky = 0; ky < sy; ++ky)
                        for (uint32_t kx = 0; kx < sx; ++kx) {
                            valuesAt(size_t(x) * sx + kx, size_t(y) * sy + ky, size_t(z) * sz + kz, values);
                            for (uint32_t c = 0; c < C; ++c)
                                mean[c] += values[c];
                        }
                for (uint32_t c = 0; c < C; ++c)
                    values[c] = mean[c] / samples;
            }
            sampler::StoreTexel<V>(values, out);
        }
    }
}
} // namespace detail

// Resamples the source surface (extent from) into destination (extent to,
// not overlapping). Linear and cubic sample through the samplers; a cubic pass
// that shrinks an axis samples a copy blurred along the shrinking axes. False, nothing written, for
// a null pointer or a filter other than nearest, linear and cubic. jobs: 1 =
// the calling thread only, n = at most n pool threads, 0 = the whole pool;
// the result is the same for every job count.
template <typename V>
[[nodiscard]]
bool ScaleOnePass(const typename V::Element* source, typename V::Element* destination, const SExtent& from,
                  const SExtent& to, uint32_t filter, uint32_t jobs = 1)
{
    using T = typename V::Element;
    if (source == nullptr || destination == nullptr)
        return false;
    if (filter > eResampleCubic)
        return false;
    const detail::SAxisScale scale[3] = {detail::AxisScale(from.Width, to.Width),
                                         detail::AxisScale(from.Height, to.Height),
                                         detail::AxisScale(from.Depth, to.Depth)};
    const bool growing = to.Width > from.Width || to.Height > from.Height || to.Depth > from.Depth;
    if (to.Width == 0 || to.Height == 0 || to.Depth == 0)
        return true;
    const size_t rows = size_t(to.Height) * to.Depth;

    if (filter == eResampleNearest) {
        ForEachRowBand(rows, to.Width, jobs, [&](size_t first, size_t end) {
            detail::NearestRows<V>(source, destination, from, to, scale, first, end);
        });
        return true;
    }

    const detail::SAxisSamples axes[3] = {detail::AxisSamples(from.Width, to.Width, scale[0], growing),
                                          detail::AxisSamples(from.Height, to.Height, scale[1], growing),
                                          detail::AxisSamples(from.Depth, to.Depth, scale[2], growing)};
    std::vector<sampler::SLinearAxis> linear[3];
    if (filter == eResampleLinear)
        for (uint32_t k = 0; k < 3; ++k)
            linear[k] = detail::LinearAxes(axes[k], k == 0 ? from.Width : (k == 1 ? from.Height : from.Depth));

    // Left uninitialised: the blur writes every texel before it is read.
    std::unique_ptr<T[]> blurred;
    const T* sampled = source;
    SBinomialKernel mixed{};
    const SBinomialKernel* kernel = filter == eResampleCubic ? detail::CubicBlurKernel(from, to, mixed) : nullptr;
    if (kernel) {
        const size_t sourceRows = size_t(from.Height) * from.Depth;
        blurred.reset(new T[sourceRows * from.Width * V::Channels]);
        ForEachRowBand(sourceRows, from.Width, jobs, [&](size_t first, size_t end) {
            detail::BlurBinomialRows<V>(*kernel, source, blurred.get(), from, first, end);
        });
        sampled = blurred.get();
    }

    ForEachRowBand(rows, to.Width, jobs, [&](size_t first, size_t end) {
        detail::FilteredRows<V>(sampled, destination, from, to, filter, axes, linear, first, end);
    });
    return true;
}

} // namespace zyntexture
