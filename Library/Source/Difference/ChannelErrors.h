// The inner loop of every difference metric: folds, texel by texel and entry
// by entry, the difference of two stored channel values into the entries of
// an SChannelErrors record. One template per texel variant of the first
// texture; the second texture's variant is chosen once per call, so every
// pair of variants runs a loop with fixed element types and strides.
#pragma once

#include "Difference/Comparability.h"
#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/Difference.h"

#include <cmath>
#include <cstddef>

namespace zyntexture {

// How one texel's difference d changes an entry's value v.
enum class ZYNTexLibErrorMode : uint32_t {
    MaxAbsolute = 0,         // v = |d| when |d| > v
    SumSquared = 1,          // v += d * d
    SumAbsolute = 2,         // v += |d|
    SumSquaredDeviation = 3, // v += (d - m)^2, m the mean at the same entry position
};

namespace detail {

template <ZYNTexLibErrorMode Mode> inline double FoldDifference(double v, double d, double mean)
{
    if constexpr (Mode == ZYNTexLibErrorMode::MaxAbsolute) {
        const double a = std::fabs(d);
        return a > v ? a : v;
    } else if constexpr (Mode == ZYNTexLibErrorMode::SumSquared) {
        return d * d + v;
    } else if constexpr (Mode == ZYNTexLibErrorMode::SumAbsolute) {
        return std::fabs(d) + v;
    } else {
        const double e = d - mean;
        return e * e + v;
    }
}

template <typename VA, typename VB, ZYNTexLibErrorMode Mode>
void AccumulateLoop(const typename VA::Element* first, const typename VB::Element* second, const uint32_t* posA,
                    const uint32_t* posB, uint32_t entries, uint32_t n, double* values, const double* means)
{
    for (size_t p = 0; p < n; ++p) {
        const typename VA::Element* a = first + p * VA::Channels;
        const typename VB::Element* b = second + p * VB::Channels;
        for (uint32_t k = 0; k < entries; ++k) {
            const double d = double(a[posA[k]]) - double(b[posB[k]]);
            values[k] = FoldDifference<Mode>(values[k], d, means[k]);
        }
    }
}

} // namespace detail

// Adds the differences of n texels into every entry of record, first minus
// second, in stored units. secondType and secondChannels give the second
// array's variant; a type above 13, a count outside 1..4, n = 0, an unknown
// mode, an entry whose channel either map lacks, more than four entries, or
// (for SumSquaredDeviation) means with fewer entries than record leave the
// record unchanged. means holds the per-entry mean for SumSquaredDeviation.
template <typename VA>
void AccumulateChannelErrors(const typename VA::Element* first, const void* second, const ChannelIndexMap mapA,
                             const ChannelIndexMap mapB, uint32_t n, ZYNTexLibErrorMode mode,
                             SChannelErrors* record, int32_t secondType, uint32_t secondChannels,
                             const SChannelErrors* means = nullptr)
{
    const uint32_t entries = uint32_t(record->channels.size());
    if (n == 0 || entries == 0 || entries > 4 || uint32_t(mode) > 3)
        return;
    if (mode == ZYNTexLibErrorMode::SumSquaredDeviation && (!means || means->channels.size() < entries))
        return;
    uint32_t posA[4], posB[4];
    double values[4], meanValues[4] = {};
    for (uint32_t k = 0; k < entries; ++k) {
        const uint32_t c = uint32_t(record->channels[k].channel);
        if (c >= eNumChannelNames || uint32_t(mapA[c]) >= VA::Channels || uint32_t(mapB[c]) >= secondChannels)
            return;
        posA[k] = uint32_t(mapA[c]);
        posB[k] = uint32_t(mapB[c]);
        values[k] = record->channels[k].value;
        if (means)
            meanValues[k] = means->channels[k].value;
    }
    const bool known = DispatchTexelVariant(uint32_t(secondType), secondChannels, [&](auto tagB) {
        using VB = decltype(tagB);
        const auto* b = static_cast<const typename VB::Element*>(second);
        switch (mode) {
        case ZYNTexLibErrorMode::MaxAbsolute:
            detail::AccumulateLoop<VA, VB, ZYNTexLibErrorMode::MaxAbsolute>(first, b, posA, posB, entries, n,
                                                                            values, meanValues);
            break;
        case ZYNTexLibErrorMode::SumSquared:
            detail::AccumulateLoop<VA, VB, ZYNTexLibErrorMode::SumSquared>(first, b, posA, posB, entries, n,
                                                                           values, meanValues);
            break;
        case ZYNTexLibErrorMode::SumAbsolute:
            detail::AccumulateLoop<VA, VB, ZYNTexLibErrorMode::SumAbsolute>(first, b, posA, posB, entries, n,
                                                                            values, meanValues);
            break;
        case ZYNTexLibErrorMode::SumSquaredDeviation:
            detail::AccumulateLoop<VA, VB, ZYNTexLibErrorMode::SumSquaredDeviation>(first, b, posA, posB, entries,
                                                                                    n, values, meanValues);
            break;
        }
    });
    if (!known)
        return;
    for (uint32_t k = 0; k < entries; ++k)
        record->channels[k].value = values[k];
}

} // namespace zyntexture
