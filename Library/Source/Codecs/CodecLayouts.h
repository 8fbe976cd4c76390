// The uncompressed layout every codec decodes to and takes as encoder input.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>

namespace zyntexture {

// The layout the codec of pixel-format id decodes to (forEncoder false) or
// expects as input (forEncoder true). outType starts as channelType and is
// changed where the codec fixes its channel type.
ZYNTexLibPixelFormat GetDecompressedFormat(uint32_t id, bool forEncoder, uint32_t channelType, uint32_t& outType);

} // namespace zyntexture
