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

} // namespace zyntexture
