// The tolerance difference image's per-texel kernel: the sum over the common
// channels of |normalised first - normalised second| decides one of three
// colours per texel.
#pragma once

#include "Difference/NormalisedRun.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace zyntexture {

// Writes 3 bytes (r, g, b) per texel: black for a sum below 2^-52, blue when
// the tolerance exceeds the sum, red otherwise (a NaN sum is red). A second
// variant outside the 28, or a listed channel that a texel lacks, writes
// nothing.
template <typename VA>
void ToleranceDiffKernel(const typename VA::Element* first, const void* second, uint8_t* out,
                         const ChannelIndexMap mapA, const ChannelIndexMap mapB, const CommonChannelList& list,
                         uint32_t texels, float tolerance, uint32_t secondType, uint32_t secondChannels)
{
    const double limit = tolerance;
    const size_t entries = list.size();
    ForEachNormalisedTexelPair<VA>(first, second, mapA, mapB, list, texels, secondType, secondChannels,
                                   [&](size_t p, const double* valuesA, const double* valuesB) {
                                       double sum = 0.0;
                                       for (size_t k = 0; k < entries; ++k)
                                           sum += std::fabs(valuesA[k] - valuesB[k]);
                                       uint8_t* texel = out + p * 3;
                                       const bool same = sum < DBL_EPSILON;
                                       const bool within = !same && limit > sum;
                                       texel[0] = same || within ? 0 : 255;
                                       texel[1] = 0;
                                       texel[2] = within ? 255 : 0;
                                   });
}

} // namespace zyntexture
