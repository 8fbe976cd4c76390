// Whether a container's writer has a code for a texture's pixel format,
// channel type and colour space, its shape aside: the test each writer makes
// before it writes anything.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <string>

namespace zyntexture {

bool KTX1HoldsFormat(const CZYNTextureHeader& texture);
bool KTX2HoldsFormat(const CZYNTextureHeader& texture);
bool DDSHoldsFormat(const CZYNTextureHeader& texture);
bool LegacyZYNHoldsFormat(const CZYNTextureHeader& texture);

// True, with the reason in error (CannotHold) when given, when the container
// of a save (see CheckContainerHolds) cannot hold all of the texture.
bool RefuseWhatTheContainerCannotHold(const CZYNTextureHeader& texture, const std::string& utf8Path, bool legacy,
                                      SSaveError* error);

} // namespace zyntexture
