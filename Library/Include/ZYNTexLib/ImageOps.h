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

// Grows level 0 of every surface by bx columns left and right and by rows top
// and bottom, filled with the mirror image of the texels next to each edge
// (the edge texel repeats; wider borders keep reflecting). One MIP level; the
// border block becomes (bx, by, 0). (0, 0) returns true unchanged.
bool AddMirroredBorder(CZYNTexture& texture, uint32_t bx, uint32_t by);

// Multiplies red, green and blue of every texel of every image by alpha /
// StorageMax (single precision; integers truncated) and sets the
// pre-multiplied header flag. True at once when the flag is already set. False
// for a format that does not name r, g, b and a, or a texture without data.
bool MultiplyColourByAlpha(CZYNTexture& texture);

// Gives every texel whose alpha is below 8/255 of StorageMax the mean colour
// of the opaque texels within 8 texels on each axis of its own image (black
// when there are none). Alpha is never changed. Refuses like
// MultiplyColourByAlpha.
bool BleedColourIntoTransparent(CZYNTexture& texture);

} // namespace zyntexture
