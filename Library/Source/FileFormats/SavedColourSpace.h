// What each container's writer keeps of a texture. The colour space a
// texture's file reads back with, container by container, from the codes each
// writer chooses and what its reader makes of them: where it differs from the
// texture's own, the container has no code for it. And whether the writer has
// a code for the pixel format, channel type and colour space at all, its
// shape aside: the test each writer makes before it writes anything.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <functional>
#include <ios>
#include <iosfwd>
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

// Saves through SaveFileTransaction, in the texture writers' result: a cause
// on the file's side is CannotWrite with DescribeSaveError's words as detail,
// a writer that refused the texture Unsupported without a detail.
CResult SaveThroughTransaction(const std::string& utf8Path, std::ios::openmode mode,
                               const std::function<bool(std::ostream&)>& write);

} // namespace zyntexture
