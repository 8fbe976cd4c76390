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
    DispatchTexelVariant(secondType, secondChannels, [&](auto tagB) {
        using VB = decltype(tagB);
        uint32_t posA[4], posB[4];
        if (!ResolveChannelPositions(list, mapA, VA::Channels, mapB, VB::Channels, posA, posB))
            return;
        const auto* secondRun = static_cast<const typename VB::Element*>(second);
        const double divisorA = RunDivisor<VA>(texels, first);
        const double divisorB = RunDivisor<VB>(texels, secondRun);
        const double limit = tolerance;
        const size_t entries = list.size();
        for (size_t p = 0; p < texels; ++p) {
            const typename VA::Element* a = first + p * VA::Channels;
            const typename VB::Element* b = secondRun + p * VB::Channels;
            double sum = 0.0;
            for (size_t k = 0; k < entries; ++k)
                sum += std::fabs(double(a[posA[k]]) / divisorA - double(b[posB[k]]) / divisorB);
            uint8_t* texel = out + p * 3;
            const bool same = sum < DBL_EPSILON;
            const bool within = !same && limit > sum;
            texel[0] = same || within ? 0 : 255;
            texel[1] = 0;
            texel[2] = within ? 255 : 0;
        }
    });
}

} // namespace zyntexture
