// Mirroring and quarter turns of uncompressed channel-list textures, on every
// MIP level, array member and face. Metadata is not touched.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

// Mirrors one image of width x height x depth texels of texelSize bytes in
// place about axis 0 (x: columns), 1 (y: rows) or 2 (z: slices); any other
// axis changes nothing. False when data is null or texelSize is 0.
[[nodiscard]]
bool FlipPixelData(uint8_t* data, uint8_t texelSize, uint32_t width, uint32_t height, uint32_t depth, uint32_t axis);

// Mirrors every image of the texture. False, texture unchanged, for an
// enumerated (block or special) format, a texel that is not whole bytes, or a
// texture without images or data.
[[nodiscard]] bool FlipTexture(CZYNTexture& texture, uint32_t axis);

// Writes the quarter turn of a width x height x depth source image into
// destination, which has the turned size:
// - axis 2 (z): height x width x depth; clockwise sends (x, y) to
//   (height-1-y, x), so the top-left texel ends top-right.
// - axis 0 (x): width x depth x height; clockwise sends (y, z) to (depth-1-z, y).
// - axis 1 (y): depth x height x width; clockwise sends (z, x) to (width-1-x, z).
// Anticlockwise is the inverse turn. False for null pointers, texelSize 0 or
// an axis above 2.
[[nodiscard]]
bool CopyRotated90(const uint8_t* source, uint8_t* destination, uint8_t texelSize, uint32_t width, uint32_t height,
                   uint32_t depth, uint32_t axis, bool clockwise);

// Replaces the texture by its quarter turn about an axis (the sizes of the
// two turned axes trade places on every level). False, texture unchanged, for
// the textures FlipTexture refuses and for an axis above 2.
[[nodiscard]] bool RotateTexture90(CZYNTexture& texture, uint32_t axis, bool clockwise);

} // namespace zyntexture
