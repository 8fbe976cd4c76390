// The inner loop of every difference metric: folds, texel by texel and entry
// by entry, the difference of two surfaces' values (read on one scale) into
// the entries of an SChannelErrors record.
#pragma once

#include "Difference/ScaledRows.h"
#include "ZYNTexLib/Difference.h"

#include <cstdint>

namespace zyntexture {

// How one texel's difference d changes an entry's value v.
enum class ZYNTexLibErrorMode : uint32_t {
    MaxAbsolute = 0,         // v = |d| when |d| > v; a NaN d makes v NaN for good
    SumSquared = 1,          // v += d * d
    SumAbsolute = 2,         // v += |d|
    SumSquaredDeviation = 3, // v += (d - m)^2, m the mean at the same entry position
    Sum = 4,                 // v += d
};

// Adds the differences of texels texels of the two readers' surfaces into
// every entry of record (entry k from position k of each reader), first minus
// second, d from DifferenceOf. means holds the per-entry mean for
// SumSquaredDeviation. False, record unchanged, when a reader refuses, the
// mode is unknown, the record's entry count is not each reader's, or (for
// SumSquaredDeviation) means has fewer entries than record.
[[nodiscard]]
bool AccumulateChannelErrors(const SRowReader& first, const SRowReader& second, uint64_t texels,
                             ZYNTexLibErrorMode mode, SChannelErrors& record, const SChannelErrors* means = nullptr);

} // namespace zyntexture
