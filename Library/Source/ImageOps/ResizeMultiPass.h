// Multi-pass resampling of one dense surface: a filtered reduction halves each
// axis per pass (halving odd sizes rounds down); enlarging and nearest reach
// the target in one pass.
#pragma once

#include "ScaleOnePass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace zyntexture {

// Whether the larger size on each axis multiplies to fewer than 2^32 texels:
// the surfaces the image operations build are limited to that.
inline bool ScratchFits(const SExtent& from, const SExtent& to)
{
    return FitsTexelCount(std::max(from.Width, to.Width), std::max(from.Height, to.Height),
                          std::max(from.Depth, to.Depth));
}

namespace detail {
// The size an axis takes in the next pass. Nearest picks every texel in one
// pass, whatever the factor: a pick of a pick drifts from the texel nearest
// the destination centre. Linear and cubic interpolation reach an enlarged
// size in one pass too, since interpolating an interpolation is softer than
// the filter itself (two linear doublings are not a tent of four). A
// reduction halves per pass, so that each filtered pass averages what it
// drops.
inline uint32_t NextPassSize(uint32_t from, uint32_t target, uint32_t current, uint32_t filter)
{
    if (filter == eResampleNearest || target > from)
        return target;
    return std::max(target, current >> 1);
}
} // namespace detail

// Resamples source (extent from) into destination (extent to). The first pass
// reads the source and the last one writes the destination; the passes
// between them alternate between two scratch surfaces. False for a null
// pointer or a pass that refuses the filter. jobs as for ScaleOnePass.
template <typename V>
[[nodiscard]]
bool ResizeMultiPass(const typename V::Element* source, typename V::Element* destination, const SExtent& from,
                     const SExtent& to, uint32_t filter, uint32_t jobs = 1)
{
    using T = typename V::Element;
    if (source == nullptr || destination == nullptr)
        return false;
    std::vector<SExtent> steps;
    for (SExtent current = from;
         current.Width != to.Width || current.Height != to.Height || current.Depth != to.Depth;) {
        current = SExtent{detail::NextPassSize(from.Width, to.Width, current.Width, filter),
                          detail::NextPassSize(from.Height, to.Height, current.Height, filter),
                          detail::NextPassSize(from.Depth, to.Depth, current.Depth, filter)};
        steps.push_back(current);
    }
    if (steps.empty()) {
        std::memcpy(destination, source, size_t(from.Width) * from.Height * from.Depth * V::Bytes);
        return true;
    }
    // Intermediate surfaces only; every pass writes all of its output, so the
    // scratch is never read before it is written and needs no clearing.
    size_t scratchTexels = 0;
    for (size_t k = 0; k + 1 < steps.size(); ++k)
        scratchTexels = std::max(scratchTexels, size_t(steps[k].Width) * steps[k].Height * steps[k].Depth);
    std::unique_ptr<T[]> scratch[2];
    for (size_t k = 0; k + 1 < steps.size() && k < 2; ++k)
        scratch[k].reset(new T[scratchTexels * V::Channels]);

    const T* in = source;
    SExtent current = from;
    for (size_t k = 0; k < steps.size(); ++k) {
        T* out = k + 1 == steps.size() ? destination : scratch[k % 2].get();
        if (!ScaleOnePass<V>(in, out, current, steps[k], filter, jobs))
            return false;
        in = out;
        current = steps[k];
    }
    return true;
}

} // namespace zyntexture
