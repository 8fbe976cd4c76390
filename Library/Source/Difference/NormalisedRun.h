// What the difference-image kernels share: the divisor that brings one run of
// a texture to its normalised range, and the positions of the common channels
// within a texel of either texture.
#pragma once

#include "Difference/Comparability.h"
#include "ImageOps/TexelVariant.h"

#include <cstdint>

namespace zyntexture {

// Integers are divided by their type's maximum (signed minima land just below
// -1); floats by the largest value of the run, at least 1, so a float run that
// stays within 1 is used as stored.
template <typename V> double RunDivisor(uint32_t texels, const typename V::Element* run)
{
    if constexpr (V::Storage == StorageType::Float32)
        return double(GetFloatNormaliser(texels, V::Channels, run));
    else
        return StorageMax(V::Storage);
}

// The texel position of every listed channel in each texture. False when the
// list is longer than four or a channel's position is not below that
// texture's channel count (the kernel would read past the texel).
inline bool ResolveChannelPositions(const CommonChannelList& list, const ChannelIndexMap mapA, uint32_t channelsA,
                                    const ChannelIndexMap mapB, uint32_t channelsB, uint32_t posA[4],
                                    uint32_t posB[4])
{
    if (list.size() > 4)
        return false;
    for (size_t k = 0; k < list.size(); ++k) {
        const uint32_t c = uint32_t(list[k]);
        if (c >= eNumChannelNames || uint32_t(mapA[c]) >= channelsA || uint32_t(mapB[c]) >= channelsB)
            return false;
        posA[k] = uint32_t(mapA[c]);
        posB[k] = uint32_t(mapB[c]);
    }
    return true;
}

// The walk the difference-image kernels share: resolves the second run's
// variant and both runs' channel positions, then calls
// texelFn(texel, valuesA, valuesB) for every texel with the listed channels of
// both runs divided by their run divisors. A second variant outside the 28,
// or a listed channel that a texel lacks, calls nothing.
template <typename VA, typename Fn>
void ForEachNormalisedTexelPair(const typename VA::Element* first, const void* second, const ChannelIndexMap mapA,
                                const ChannelIndexMap mapB, const CommonChannelList& list, uint32_t texels,
                                uint32_t secondType, uint32_t secondChannels, Fn&& texelFn)
{
    DispatchTexelVariant(secondType, secondChannels, [&](auto tagB) {
        using VB = decltype(tagB);
        uint32_t posA[4], posB[4];
        if (!ResolveChannelPositions(list, mapA, VA::Channels, mapB, VB::Channels, posA, posB))
            return;
        const auto* secondRun = static_cast<const typename VB::Element*>(second);
        const double divisorA = RunDivisor<VA>(texels, first);
        const double divisorB = RunDivisor<VB>(texels, secondRun);
        const size_t entries = list.size();
        double valuesA[4], valuesB[4];
        for (size_t p = 0; p < texels; ++p) {
            const typename VA::Element* a = first + p * VA::Channels;
            const typename VB::Element* b = secondRun + p * VB::Channels;
            for (size_t k = 0; k < entries; ++k) {
                valuesA[k] = double(a[posA[k]]) / divisorA;
                valuesB[k] = double(b[posB[k]]) / divisorB;
            }
            texelFn(p, valuesA, valuesB);
        }
    });
}

} // namespace zyntexture
