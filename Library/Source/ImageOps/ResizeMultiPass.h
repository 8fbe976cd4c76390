// Multi-pass resampling of one dense surface: every pass moves each axis
// toward its target by at most a factor of two (halving odd sizes rounds down).
#pragma once

#include "ScaleOnePass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zyntexture {

// Whether the scratch surface (the larger size on each axis) has fewer than
// 2^32 texels, the limit of the passes' texel indices.
inline bool ScratchFits(const SExtent& from, const SExtent& to)
{
    const uint64_t count = uint64_t(std::max(from.Width, to.Width)) * std::max(from.Height, to.Height) *
                           uint64_t(std::max(from.Depth, to.Depth));
    return count < (uint64_t(1) << 32);
}

namespace detail {
inline uint32_t NextPassSize(uint32_t from, uint32_t target, uint32_t current)
{
    if (target > from)
        return uint32_t(std::min<uint64_t>(target, uint64_t(current) * 2u));
    return std::max(target, current >> 1);
}
} // namespace detail

// Resamples source (extent from) into destination (extent to). False only for
// a null pointer; the pass results are not looked at.
template <typename V>
bool ResizeMultiPass(const typename V::Element* source, typename V::Element* destination, const SExtent& from,
                     const SExtent& to, uint32_t filter)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    if (source == nullptr || destination == nullptr)
        return false;
    const size_t scratch = size_t(std::max(from.Width, to.Width)) * std::max(from.Height, to.Height) *
                           std::max(from.Depth, to.Depth) * C;
    std::vector<T> a(scratch), b(scratch);
    std::memcpy(a.data(), source, size_t(from.Width) * from.Height * from.Depth * V::Bytes);

    SExtent current = from;
    while (current.Width != to.Width || current.Height != to.Height || current.Depth != to.Depth) {
        const SExtent next{detail::NextPassSize(from.Width, to.Width, current.Width),
                           detail::NextPassSize(from.Height, to.Height, current.Height),
                           detail::NextPassSize(from.Depth, to.Depth, current.Depth)};
        ScaleOnePass<V>(a.data(), b.data(), current, next, filter);
        a.swap(b);
        current = next;
    }
    std::memcpy(destination, a.data(), size_t(to.Width) * to.Height * to.Depth * V::Bytes);
    return true;
}

} // namespace zyntexture
