// Whole-texture image operations on uncompressed channel-list textures whose
// named channels are exactly as wide as the variable type. Each one returns
// false and leaves the texture unchanged when it refuses; allocation failure
// propagates as std::bad_alloc, again with the texture unchanged.
//
// Integer channels are normalised by their type's maximum and float channels
// with 1.0 as full scale. Filtered integer results are rounded to nearest, so
// a constant image stays constant through every resize and MIP level.
//
// jobs, where an operation takes it: 1 = the calling thread only, n = at most
// n threads of the worker pool, 0 = the whole pool. The work is split into
// fixed bands of rows, so the result is the same for every job count.
#pragma once

#include "ZYNTexLib/ImageTypes.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <string>

namespace zyntexture {

// Resamples level 0 of every array member and face to width x height x depth
// with the filter (ZYNTexLibResampleFilter): nearest takes the texel under
// each destination centre and enlarging interpolates, both in one pass; a
// filtered reduction halves each axis per pass. The result has one MIP level
// and a border block scaled to the new size. A destination axis of one texel
// takes the filtered mean of the whole source axis (the nearest filter takes
// the texel under its centre). The same size
// returns true and changes nothing. False for a zero size, a filter above
// cubic, a texture without level 0 or without data, or a size whose larger
// extents multiply to 2^32 texels or more.
[[nodiscard]]
bool ResizeTexture(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, uint32_t filter,
                   uint32_t jobs = 1);

// Places level 0 of every array member and face, texel for texel, at
// (offsetX, offsetY, offsetZ) on a zero-filled canvas of the new size,
// cropping what falls outside. One MIP level; the border block keeps its
// values, since the texels are not scaled. The same size with a zero offset
// returns true unchanged.
[[nodiscard]]
bool ResizeTextureCanvas(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, int32_t offsetX,
                         int32_t offsetY, int32_t offsetZ);

// Rebuilds the MIP chain from level 0 (copied bit for bit), each level made
// from the one above by one halving pass with the filter. count 0 or 1 gives
// one level; 0xFFFFFFFF (or any count above it) the full chain. Metadata is
// kept; sub-textures are dropped. False for a level 0 of 2^32 texels or more.
[[nodiscard]] bool GenerateMipChain(CZYNTexture& texture, uint32_t filter, uint32_t count, uint32_t jobs = 1);

// Grows level 0 of every surface by bx columns left and right and by rows top
// and bottom, filled with the mirror image of the texels next to each edge
// (the edge texel repeats; wider borders keep reflecting). One MIP level; the
// border block becomes (bx, by, 0). (0, 0) returns true unchanged.
[[nodiscard]] bool AddMirroredBorder(CZYNTexture& texture, uint32_t bx, uint32_t by, uint32_t jobs = 1);

// Multiplies red, green and blue of every texel of every image by the
// normalised alpha (single precision; integers truncated) and sets the
// pre-multiplied header flag. True at once when the flag is already set. False
// for a format that does not name r, g, b and a, or a texture without data.
[[nodiscard]] bool MultiplyColourByAlpha(CZYNTexture& texture, uint32_t jobs = 1);

// Gives every texel whose alpha is below 8/255 of full scale the mean colour
// of the opaque texels within 8 texels on each axis of its own image (black
// when there are none). Alpha is never changed. Refuses like
// MultiplyColourByAlpha.
[[nodiscard]] bool BleedColourIntoTransparent(CZYNTexture& texture, uint32_t jobs = 1);

// Replaces a height map (channel 0 of every texel, normalised)
// by a normal map of four floats per texel (r32g32b32a32, SF) on every level,
// member and face. order (case ignored, first four characters) names the
// output channel of "x", "y", "z" and "h" (the height); unnamed channels hold
// 1. Records scale and order in the normal-map metadata block. False, texture
// unchanged, for a zero scale or a texture without data.
[[nodiscard]] bool BuildNormalMapFromHeight(CZYNTexture& texture, float scale, std::string order, uint32_t jobs = 1);

// Overwrites every level from 1 on with a tint of its grey values (the mean of
// the non-alpha channels), cycling green, blue, cyan, magenta, yellow, red by
// level; level 0 and alpha are kept. False when refused, when no face has a
// level above 0, or when the texture has no data.
[[nodiscard]] bool TintMipLevels(CZYNTexture& texture);

// Replaces an equirectangular image (level 0; width exactly twice the height)
// by a one-level cube map of six faces of width / 4 texels, sampled with the
// filter; further MIP levels of the image are dropped. No wrap at the
// longitude seam. A filter above cubic gives zero faces. False, texture
// unchanged, for any other aspect ratio, for more than one array member, face
// or depth slice, or for a texture without data.
[[nodiscard]] bool ConvertEquirectToCubeMap(CZYNTexture& texture, uint32_t filter);

} // namespace zyntexture
