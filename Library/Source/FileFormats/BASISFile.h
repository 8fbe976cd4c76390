// The .basis reader's entry for a file already in memory.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

// Validates a whole .basis file (header, checksums, slices, image shapes) and
// fills texture with its slices as pixel format BASISU_ETC1S or BASISU_UASTC,
// colour space sRGB when the file's sRGB flag is set, else linear. Array
// members come from the images (cube map arrays: six faces each). On failure
// the texture is unchanged and the result says why.
CResult LoadBasisFromMemory(CZYNTexture& texture, const uint8_t* data, uint64_t size);

} // namespace zyntexture
