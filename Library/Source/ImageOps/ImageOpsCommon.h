// Pieces shared by the operations that rebuild a texture at a new extent.
#pragma once

#include "TexelVariant.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

// Level-0 extent (each axis at least 1); all zero without a MIP level.
SExtent LevelZeroExtent(const CZYNTextureHeader& header);

// Whether the texture holds every byte its header describes.
bool HoldsAllData(const CZYNTexture& texture);

// A texture of the header's format, metadata and counts at the new extent
// with one MIP level and no sub-textures; its data is left uninitialised, for
// the caller to write in full.
CZYNTexture MakeSingleLevelTexture(const CZYNTextureHeader& header, const SExtent& extent);

// The source's border block (0, 0, 0 without one; missing bytes of a short
// block count as 0).
void ReadBorder(const CZYNTextureHeader& source, uint32_t border[3]);

// Writes into target the source's border block (0, 0, 0 without one; missing
// bytes of a short block count as 0) scaled by new / old size on each axis, in
// u32 arithmetic with the product first. old must have no zero axis.
void WriteScaledBorder(const CZYNTextureHeader& source, CZYNTextureHeader& target, const SExtent& oldExtent,
                       const SExtent& newExtent);

} // namespace zyntexture
