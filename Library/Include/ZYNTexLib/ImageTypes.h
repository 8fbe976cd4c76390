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

} // namespace zyntexture
