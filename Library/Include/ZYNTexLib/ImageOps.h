// Whole-texture image operations on uncompressed channel-list textures whose
// named channels are exactly as wide as the variable type. Each one returns
// false and leaves the texture unchanged when it refuses; allocation failure
// propagates as std::bad_alloc, again with the texture unchanged.
#pragma once

#include "ZYNTexLib/ImageTypes.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

// Resamples level 0 of every array member and face to width x height x depth
// with the filter (ZYNTexLibResampleFilter), in passes of at most a factor of
// two per axis. The result has one MIP level and a border block scaled to the
// new size. The same size returns true and changes nothing. False for a zero
// size, a filter above cubic, a texture without level 0 or without data.
bool ResizeTexture(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, uint32_t filter);

// Places level 0 of every array member and face, texel for texel, at
// (offsetX, offsetY, offsetZ) on a zero-filled canvas of the new size,
// cropping what falls outside. One MIP level; the border block is scaled by
// the size ratio. The same size with a zero offset returns true unchanged.
bool ResizeTextureCanvas(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, int32_t offsetX,
                         int32_t offsetY, int32_t offsetZ);

// Rebuilds the MIP chain from level 0 (copied bit for bit), each level made
// from the one above by one halving pass with the filter. count 0 or 1 gives
// one level; 0xFFFFFFFF (or any count above it) the full chain. Metadata is
// kept; sub-textures are dropped.
bool GenerateMipChain(CZYNTexture& texture, uint32_t filter, uint32_t count);

} // namespace zyntexture
