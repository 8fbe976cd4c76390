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
    DispatchTexelVariant(secondType, secondChannels, [&](auto tagB) {
        using VB = decltype(tagB);
        uint32_t posA[4], posB[4];
        if (!ResolveChannelPositions(list, mapA, VA::Channels, mapB, VB::Channels, posA, posB))
            return;
        const auto* secondRun = static_cast<const typename VB::Element*>(second);
        const double divisorA = RunDivisor<VA>(texels, first);
        const double divisorB = RunDivisor<VB>(texels, secondRun);
        const double w = weight;
        const double complement = 1.0 - w;
        const size_t entries = list.size();
        for (size_t p = 0; p < texels; ++p) {
            const typename VA::Element* a = first + p * VA::Channels;
            const typename VB::Element* b = secondRun + p * VB::Channels;
            for (size_t k = 0; k < entries; ++k) {
                const double x =
                    (double(a[posA[k]]) / divisorA * w + double(b[posB[k]]) / divisorB * complement) * 255.0;
                *out++ = BlendToByte(x);
            }
        }
    });
}

} // namespace zyntexture
