// The blend difference image's per-texel kernel: a weighted blend of the two
// textures' normalised values per common channel, stored as a byte.
#pragma once

#include "Difference/NormalisedRun.h"

#include <cstddef>

namespace zyntexture {

// A blend value as a byte: truncated toward zero to a signed 32-bit integer
// (NaN and values outside that range become its minimum), low 8 bits kept, so
// negative blends wrap instead of stopping at 0.
inline uint8_t BlendToByte(double x)
{
    const bool inRange = x > -2147483649.0 && x < 2147483648.0;
    const int32_t whole = inRange ? int32_t(x) : INT32_MIN;
    return uint8_t(uint32_t(whole) & 0xFFu);
}

// Writes list.size() bytes per texel: trunc((first * w + second * (1 - w)) *
// 255) modulo 256 of the normalised values, w already clamped by the caller.
// A second variant outside the 28, or a listed channel that a texel lacks,
// writes nothing.
template <typename VA>
void BlendDiffKernel(const typename VA::Element* first, const void* second, uint8_t* out,
                     const ChannelIndexMap mapA, const ChannelIndexMap mapB, const CommonChannelList& list,
                     uint32_t texels, float weight, uint32_t secondType, uint32_t secondChannels)
{
    const double w = weight;
    const double complement = 1.0 - w;
    const size_t entries = list.size();
    ForEachNormalisedTexelPair<VA>(first, second, mapA, mapB, list, texels, secondType, secondChannels,
                                   [&](size_t, const double* valuesA, const double* valuesB) {
                                       for (size_t k = 0; k < entries; ++k)
                                           *out++ = BlendToByte((valuesA[k] * w + valuesB[k] * complement) * 255.0);
                                   });
}

} // namespace zyntexture
