// The colour difference image's per-texel kernel: for every texel and common
// channel, offset + min(1, |x * multiplier|), and (1 - that) + offset in
// alpha, x being the first texture's normalised value minus the second's.
#pragma once

#include "Difference/NormalisedRun.h"

#include <cmath>
#include <cstddef>

namespace zyntexture {

// Writes texels x list.size() floats to out, texel by texel in list order.
// The second run's variant comes from secondType and secondChannels; a type
// above 13, a count outside 1..4, or a listed channel that a texel lacks
// writes nothing. Double precision throughout; only the stored value is
// rounded to float.
template <typename VA>
void ColourDiffKernel(const typename VA::Element* first, const void* second, float* out,
                      const ChannelIndexMap mapA, const ChannelIndexMap mapB, const CommonChannelList& list,
                      uint32_t texels, float multiplier, float offset, int32_t secondType, uint32_t secondChannels)
{
    DispatchTexelVariant(uint32_t(secondType), secondChannels, [&](auto tagB) {
        using VB = decltype(tagB);
        uint32_t posA[4], posB[4];
        if (!ResolveChannelPositions(list, mapA, VA::Channels, mapB, VB::Channels, posA, posB))
            return;
        const auto* secondRun = static_cast<const typename VB::Element*>(second);
        const double divisorA = RunDivisor<VA>(texels, first);
        const double divisorB = RunDivisor<VB>(texels, secondRun);
        const double scale = multiplier, raise = offset;
        const size_t entries = list.size();
        bool alpha[4] = {};
        for (size_t k = 0; k < entries; ++k)
            alpha[k] = list[k] == int32_t(eAlpha);
        for (size_t p = 0; p < texels; ++p) {
            const typename VA::Element* a = first + p * VA::Channels;
            const typename VB::Element* b = secondRun + p * VB::Channels;
            for (size_t k = 0; k < entries; ++k) {
                const double x = double(a[posA[k]]) / divisorA - double(b[posB[k]]) / divisorB;
                double d = std::fabs(x * scale);
                if (d > 1.0)
                    d = 1.0;
                *out++ = float(alpha[k] ? (1.0 - d) + raise : raise + d);
            }
        }
    });
}

} // namespace zyntexture
