// HDR ASTC, as the format codes see it: ASTC blocks under channel type SF,
// which the codec encodes and decodes with its HDR profile.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>

namespace zyntexture {

// True for HDR ASTC in sRGB, which neither OpenGL nor Vulkan has a code for:
// their sRGB ASTC codes name LDR blocks (decoders show HDR blocks under them
// as the error colour, magenta), and their HDR codes would read the values
// back as linear light.
inline bool IsSRGBHDRASTC(ZYNTexLibPixelFormat format, uint32_t channelType, uint32_t colourSpace)
{
    return colourSpace == esRGB && channelType == SignedFloat && IsCompressedFormat(format) &&
           GetFormatFamily(uint32_t(format)) == ZYNTexLibFormatFamily::ASTC;
}

} // namespace zyntexture
