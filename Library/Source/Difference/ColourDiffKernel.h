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
    const double scale = multiplier, raise = offset;
    const size_t entries = list.size();
    bool alpha[4] = {};
    for (size_t k = 0; k < entries && k < 4; ++k)
        alpha[k] = list[k] == int32_t(eAlpha);
    ForEachNormalisedTexelPair<VA>(first, second, mapA, mapB, list, texels, uint32_t(secondType), secondChannels,
                                   [&](size_t, const double* valuesA, const double* valuesB) {
                                       for (size_t k = 0; k < entries; ++k) {
                                           double d = std::fabs((valuesA[k] - valuesB[k]) * scale);
                                           if (d > 1.0)
                                               d = 1.0;
                                           *out++ = float(alpha[k] ? (1.0 - d) + raise : raise + d);
                                       }
                                   });
}

} // namespace zyntexture
