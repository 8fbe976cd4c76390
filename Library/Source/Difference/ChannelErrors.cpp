/*
 * Folds the differences between two readers' rows into a record of per-channel error values, using
 * one of five modes. AccumulateChannelErrors checks the entry counts and the means, copies the
 * current values into local arrays, and calls a mode-specific instantiation through a table, so
 * the per-texel loop has no mode branch. Results are written back only when the whole fold
 * succeeds.
 */
#include "Difference/ChannelErrors.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace zyntexture {

namespace {

template <ZYNTexLibErrorMode Mode> inline double FoldDifference(double v, double d, double mean)
{
    if constexpr (Mode == ZYNTexLibErrorMode::MaxAbsolute) {
        // d != d is true only for NaN. After that, |d| > NaN is always false, so a NaN already in
        // v stays NaN for every later texel.
        if (d != d)
            return std::numeric_limits<double>::quiet_NaN();
        const double a = std::fabs(d);
        return a > v ? a : v;
    } else if constexpr (Mode == ZYNTexLibErrorMode::SumSquared) {
        return d * d + v;
    } else if constexpr (Mode == ZYNTexLibErrorMode::SumAbsolute) {
        return std::fabs(d) + v;
    } else if constexpr (Mode == ZYNTexLibErrorMode::Sum) {
        return d + v;
    } else {
        // The deviation is taken from the caller's per-entry mean, which AccumulateChannelErrors
        // sets to 0 for entries the means record lacks.
        const double e = d - mean;
        return e * e + v;
    }
}

template <ZYNTexLibErrorMode Mode>
bool Fold(const SRowReader& first, const SRowReader& second, uint64_t texels, uint32_t entries, double* values,
          const double* means)
{
    // Writes only into the local values array, so a refusal part-way through leaves the caller's
    // record unchanged.
    return ForEachScaledRow(first, second, texels,
                            [&](uint64_t, const double* valuesA, const double* valuesB, size_t count) {
                                for (size_t p = 0; p < count; ++p, valuesA += entries, valuesB += entries)
                                    for (uint32_t k = 0; k < entries; ++k)
                                        values[k] = FoldDifference<Mode>(
                                            values[k], DifferenceOf(valuesA[k], valuesB[k]), means[k]);
                            });
}

} // namespace

bool AccumulateChannelErrors(const SRowReader& first, const SRowReader& second, uint64_t texels,
                             ZYNTexLibErrorMode mode, SChannelErrors& record, const SChannelErrors* means)
{
    const uint32_t entries = uint32_t(record.channels.size());
    // A record of more than 4 entries would overrun the local arrays, so it is refused.
    if (entries > 4 || entries != first.entries || entries != second.entries)
        return false;
    if (mode == ZYNTexLibErrorMode::SumSquaredDeviation && (!means || means->channels.size() < entries))
        return false;
    double values[4] = {}, meanValues[4] = {};
    for (uint32_t k = 0; k < entries; ++k) {
        values[k] = record.channels[k].value;
        // Other modes accept means that are short or null; the missing entries stay 0 and are
        // never read.
        if (means && k < means->channels.size())
            meanValues[k] = means->channels[k].value;
    }
    // One loop per mode, in the order of ZYNTexLibErrorMode.
    using FoldFn = bool (*)(const SRowReader&, const SRowReader&, uint64_t, uint32_t, double*, const double*);
    // The index is the mode's enum value, so this order must match ZYNTexLibErrorMode, and the
    // static_assert checks the count.
    constexpr FoldFn kFolds[] = {Fold<ZYNTexLibErrorMode::MaxAbsolute>, Fold<ZYNTexLibErrorMode::SumSquared>,
                                 Fold<ZYNTexLibErrorMode::SumAbsolute>,
                                 Fold<ZYNTexLibErrorMode::SumSquaredDeviation>, Fold<ZYNTexLibErrorMode::Sum>};
    static_assert(std::size(kFolds) == uint32_t(ZYNTexLibErrorMode::Sum) + 1);
    // An unknown mode is rejected before the table is indexed.
    const bool folded = uint32_t(mode) < std::size(kFolds) &&
                        kFolds[uint32_t(mode)](first, second, texels, entries, values, meanValues);
    if (!folded)
        return false;
    for (uint32_t k = 0; k < entries; ++k)
        record.channels[k].value = values[k];
    return true;
}

} // namespace zyntexture
