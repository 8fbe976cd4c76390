// The colour space a texture's file reads back with, container by container,
// from the codes each writer chooses and what its reader makes of them. Where
// it differs from the texture's own, the container has no code for it.
#pragma once

#include "ZYNTexLib/TextureHeader.h"

#include <cstdint>

namespace zyntexture {

uint32_t KTX1ColourSpaceAfterSave(const CZYNTextureHeader& texture);
uint32_t KTX2ColourSpaceAfterSave(const CZYNTextureHeader& texture);
uint32_t DDSColourSpaceAfterSave(const CZYNTextureHeader& texture);
uint32_t LegacyZYNColourSpaceAfterSave(const CZYNTextureHeader& texture);

} // namespace zyntexture
