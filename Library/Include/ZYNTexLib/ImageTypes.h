// Small vocabulary shared by the image operations and their callers.
#pragma once

#include <cstdint>

namespace zyntexture {

// Filter of the resampling operations; keywords "nearest", "linear", "cubic".
enum ZYNTexLibResampleFilter : uint32_t {
    eResampleNearest = 0,
    eResampleLinear = 1, // the default everywhere a filter is offered
    eResampleCubic = 2,
};

// A texel extent: width, height, depth.
struct SExtent {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Depth = 0;
};

// Whether width x height x depth texels number fewer than 2^32: the image
// operations build no larger surface. Safe for any 64-bit sides.
inline bool FitsTexelCount(uint64_t width, uint64_t height, uint64_t depth)
{
    if (width == 0 || height == 0 || depth == 0)
        return true;
    if (width > UINT32_MAX || height > UINT32_MAX / width)
        return false;
    return depth <= UINT32_MAX / (width * height);
}

} // namespace zyntexture
