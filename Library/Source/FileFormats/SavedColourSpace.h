// What each container's writer keeps of a texture. The colour space a
// texture's file reads back with, container by container, from the codes each
// writer chooses and what its reader makes of them: where it differs from the
// texture's own, the container has no code for it. And whether the writer has
// a code for the pixel format, channel type and colour space at all, its
// shape aside: the test each writer makes before it writes anything.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <string>

namespace zyntexture {

uint32_t KTX1ColourSpaceAfterSave(const CZYNTextureHeader& texture);
uint32_t KTX2ColourSpaceAfterSave(const CZYNTextureHeader& texture);
uint32_t DDSColourSpaceAfterSave(const CZYNTextureHeader& texture);
uint32_t LegacyZYNColourSpaceAfterSave(const CZYNTextureHeader& texture);

bool KTX1HoldsFormat(const CZYNTextureHeader& texture);
bool KTX2HoldsFormat(const CZYNTextureHeader& texture);
bool DDSHoldsFormat(const CZYNTextureHeader& texture);
bool LegacyZYNHoldsFormat(const CZYNTextureHeader& texture);

// True, with the reason in error (CannotHold) when given, when the container
// of a save (see CheckContainerHolds) cannot hold all of the texture.
bool RefuseWhatTheContainerCannotHold(const CZYNTextureHeader& texture, const std::string& utf8Path, bool legacy,
                                      SSaveError* error);

} // namespace zyntexture
