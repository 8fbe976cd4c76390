// Error-diffusion dither of 8-bit RGBA images to the precision a target
// format keeps, ahead of the conversion to that format.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>

namespace zyntexture {

// Bits the target keeps per channel (red, green, blue, alpha); 0 where the
// target has no fixed width or the channel is absent.
struct SChannelPrecision {
    uint8_t Bits[4] = {0, 0, 0, 0};
    // True when some channel keeps 1 to 7 bits, the only ones dithered.
    bool NeedsDither() const;
};
SChannelPrecision GetEffectivePrecision(ZYNTexLibPixelFormat target);

// Dithers an image of width x height x depth RGBA8 pixels in place to the
// target's precision; slices never pass error to each other.
void DitherToFormatPrecision(uint8_t* data, ZYNTexLibPixelFormat target, uint32_t width, uint32_t height,
                             uint32_t depth);

// The same from float RGBA pixels (0 to 1) into the RGBA8 pixels of data:
// the channels the target dithers are written, the others left as they are.
// Dithering the exact values keeps means that 8-bit input would shift by up
// to half a byte (as after a change of colour space).
void DitherToFormatPrecision(const float* pixels, uint8_t* data, ZYNTexLibPixelFormat target, uint32_t width,
                             uint32_t height, uint32_t depth);

} // namespace zyntexture
