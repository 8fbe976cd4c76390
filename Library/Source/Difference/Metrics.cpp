#include "Difference/ChannelErrors.h"
#include "Difference/Comparability.h"
#include "Difference/ScaledRows.h"
#include "ZYNTexLib/Difference.h"

#include <cmath>

namespace zyntexture {

namespace {

// Every surface both textures hold, both read on the second texture's scale,
// the reference's (MakeReaderPair), so that an 8-bit picture and its 16-bit
// copy compare equal and a float result reads in the 8-bit steps of an 8-bit
// reference without being rounded to them. False when the pair cannot be
// compared, the record then untouched; a refusal after the comparability test
// leaves the record reset to one 0 entry per common channel.
bool AccumulateSurfaces(const CZYNTexture& first, const CZYNTexture& second, ZYNTexLibErrorMode mode,
                        SChannelErrors& record, uint64_t& texels, const SChannelErrors* means = nullptr)
{
    SComparison comparison;
    if (!PrepareComparison(first, second, 8, comparison))
        return false;
    ClearMetricResult(record);
    for (const int32_t channel : comparison.list)
        record.channels.push_back({channel, 0.0});
    const double full = FullScale(second.GetChannelType());
    for (const SSurfacePair& surface : comparison.surfaces) {
        SRowReader a, b;
        if (!MakeReaderPair(first, second, comparison, surface, full, a, b) ||
            !AccumulateChannelErrors(a, b, surface.texels, mode, record, means))
            return false;
    }
    texels = comparison.texels;
    return true;
}

// Divides every entry by the texel count; total and rgb become the means over
// all entries and over the r, g and b entries present.
void DivideAndAverage(SChannelErrors& record, uint64_t texels)
{
    for (SChannelError& entry : record.channels)
        entry.value /= double(texels);
    record.total = MeanOfEntries(record, false);
    record.rgb = MeanOfEntries(record, true);
}

// a when it is larger than b or NaN, so that a NaN stays once it is met.
double LargerOrNaN(double a, double b)
{
    return a != a || a > b ? a : b;
}

} // namespace

void ClearMetricResult(SChannelErrors& result)
{
    result.channels.clear();
    result.total = 0.0;
    result.rgb = 0.0;
}

bool ComputeMaxDifference(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                          uint32_t, SChannelErrors& result)
{
    uint64_t texels = 0;
    if (!AccumulateSurfaces(first, second, ZYNTexLibErrorMode::MaxAbsolute, result, texels))
        return false;
    for (const SChannelError& entry : result.channels) {
        result.total = LargerOrNaN(entry.value, result.total);
        if (IsColourChannel(entry.channel))
            result.rgb = LargerOrNaN(entry.value, result.rgb);
    }
    return true;
}

bool ComputeMeanError(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                      uint32_t, SChannelErrors& result)
{
    uint64_t texels = 0;
    if (!AccumulateSurfaces(first, second, ZYNTexLibErrorMode::SumAbsolute, result, texels))
        return false;
    DivideAndAverage(result, texels);
    return true;
}

bool ComputeMSE(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t, uint32_t,
                SChannelErrors& result)
{
    uint64_t texels = 0;
    if (!AccumulateSurfaces(first, second, ZYNTexLibErrorMode::SumSquared, result, texels))
        return false;
    DivideAndAverage(result, texels);
    return true;
}

bool ComputeRMSError(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                     uint32_t, SChannelErrors& result)
{
    if (!ComputeMSE(first, second, 0, 0, 0, 0, result))
        return false;
    for (SChannelError& entry : result.channels)
        entry.value = std::sqrt(entry.value);
    result.total = std::sqrt(result.total);
    result.rgb = std::sqrt(result.rgb);
    return true;
}

bool DifferOnlyByRoundOff(const CZYNTexture& first, const CZYNTexture& second)
{
    SComparison comparison;
    if (!PrepareComparison(first, second, 8, comparison))
        return false;
    const double full = FullScale(second.GetChannelType());
    const double stepLimit = RoundOffStepLimit(first, second, full);
    const size_t entries = comparison.list.size();
    bool roundOff = true;
    for (const SSurfacePair& surface : comparison.surfaces) {
        SRowReader a, b;
        const bool read = MakeReaderPair(first, second, comparison, surface, full, a, b) &&
                          ForEachScaledRow(a, b, surface.texels,
                                           [&](uint64_t, const double* valuesA, const double* valuesB, size_t count) {
                                               for (size_t i = 0; i < count * entries && roundOff; ++i)
                                                   roundOff = IsRoundOff(valuesA[i], valuesB[i], stepLimit);
                                           });
        if (!read || !roundOff)
            return false;
    }
    return true;
}

bool ComputeStandardDeviation(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t,
                              uint32_t, uint32_t, SChannelErrors& result)
{
    // The signed differences' own mean, then their spread about it: swapping
    // the textures negates every difference and leaves the deviation alone.
    SChannelErrors means;
    uint64_t texels = 0;
    if (!AccumulateSurfaces(first, second, ZYNTexLibErrorMode::Sum, means, texels))
        return false;
    for (SChannelError& entry : means.channels)
        entry.value /= double(texels);
    SChannelErrors deviation;
    if (!AccumulateSurfaces(first, second, ZYNTexLibErrorMode::SumSquaredDeviation, deviation, texels, &means))
        return false;
    // total and rgb pool the variances, as the RMS error pools the mean
    // squared errors: one deviation over every value the entries cover.
    for (SChannelError& entry : deviation.channels)
        entry.value /= double(texels);
    deviation.total = std::sqrt(MeanOfEntries(deviation, false));
    deviation.rgb = std::sqrt(MeanOfEntries(deviation, true));
    for (SChannelError& entry : deviation.channels)
        entry.value = std::sqrt(entry.value);
    result = std::move(deviation);
    return true;
}

} // namespace zyntexture
