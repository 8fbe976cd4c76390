// Full-range YUV <-> RGB for the packed and planar YUV layouts.
#pragma once

#include "Codecs/SpecialFormats.h"

namespace zyntexture {

// The nine matrix coefficients of a colour space: BT.709 for 3, BT.2020 for 4,
// BT.601 for every other colour space.
void SetYUVCoefficients(uint32_t colourSpace, float coeff[9]);

void DecodeYUVSpan(const SSpecialFormat& format, const SRowPointers& row, uint32_t x0, uint32_t count,
                   uint8_t* pixels);
void EncodeYUVSpan(const SSpecialFormat& format, const SRowPointers& row, uint32_t y, uint32_t x0, uint32_t count,
                   const uint8_t* pixels);

} // namespace zyntexture
