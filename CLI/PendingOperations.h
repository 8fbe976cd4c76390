// Stand-ins for the image-based lighting filters, which the texture library
// does not offer yet: each refuses, so its pipeline step reports its own
// failure. They live in their own namespace so the library's versions can
// replace them one call at a time.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture::pending {

inline bool GenerateDiffuseIrradianceMap(CZYNTexture&, uint32_t, uint32_t) { return false; }
inline bool GeneratePrefilteredSpecularMap(CZYNTexture&, uint32_t, uint32_t, uint32_t, bool) { return false; }

} // namespace zyntexture::pending
