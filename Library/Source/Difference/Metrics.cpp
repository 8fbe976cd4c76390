#include "Difference/ChannelErrors.h"
#include "Difference/Comparability.h"
#include "ZYNTexLib/Difference.h"

#include <cmath>
#include <limits>

namespace zyntexture {

namespace {

enum class ERunOutcome { NotComparable, NoVariant, Done };

// Level 0, array member 0, face 0, slice 0 of both textures: the record gets
// one entry per common channel, then the accumulation of the given mode.
ERunOutcome AccumulateSurface(const CZYNTexture& first, const CZYNTexture& second, ZYNTexLibErrorMode mode,
                              SChannelErrors& record, const SChannelErrors* means = nullptr)
{
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    if (!CheckTexturesComparable(first, second, 8, format, list, mapA, mapB))
        return ERunOutcome::NotComparable;
    // A header that promises texels the buffer lacks, or a surface too large
    // for a 32-bit texel count, is refused rather than read past its end.
    const uint64_t texels = uint64_t(first.GetWidth(0)) * first.GetHeight(0);
    if (!HoldsTexelData(first) || !HoldsTexelData(second) || texels > std::numeric_limits<uint32_t>::max())
        return ERunOutcome::NotComparable;

    record.channels.clear();
    record.total = 0.0;
    record.rgb = 0.0;
    for (const int32_t channel : list)
        record.channels.push_back({channel, 0.0});

    const void* secondData = second.GetDataPtr(0, 0, 0, 0);
    const int32_t secondType = int32_t(second.GetChannelType());
    const uint32_t secondChannels = GetChannelCount(second.GetPixelFormat());
    const bool dispatched = DispatchTexelVariant(first, [&](auto tagA) {
        using VA = decltype(tagA);
        const auto* firstData = reinterpret_cast<const typename VA::Element*>(first.GetDataPtr(0, 0, 0, 0));
        AccumulateChannelErrors<VA>(firstData, secondData, mapA, mapB, uint32_t(texels), mode, &record,
                                    secondType, secondChannels, means);
    });
    return dispatched ? ERunOutcome::Done : ERunOutcome::NoVariant;
}

// Divides every entry by the texel count, then sums them into total and rgb.
void DivideAndSum(SChannelErrors& record, double texels)
{
    for (SChannelError& entry : record.channels) {
        entry.value /= texels;
        record.total += entry.value;
        if (IsColourChannel(entry.channel))
            record.rgb += entry.value;
    }
}

double SurfaceTexels(const CZYNTexture& texture)
{
    return double(uint64_t(texture.GetWidth(0)) * texture.GetHeight(0));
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
    if (AccumulateSurface(first, second, ZYNTexLibErrorMode::MaxAbsolute, result) != ERunOutcome::Done)
        return false;
    for (const SChannelError& entry : result.channels) {
        if (entry.value > result.total)
            result.total = entry.value;
        if (IsColourChannel(entry.channel) && entry.value > result.rgb)
            result.rgb = entry.value;
    }
    return true;
}

bool ComputeMeanError(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                      uint32_t, SChannelErrors& result)
{
    if (AccumulateSurface(first, second, ZYNTexLibErrorMode::SumAbsolute, result) != ERunOutcome::Done)
        return false;
    DivideAndSum(result, SurfaceTexels(first));
    result.total /= double(result.channels.size());
    result.rgb /= 3.0;
    return true;
}

bool ComputeMSE(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t, uint32_t,
                SChannelErrors& result)
{
    if (AccumulateSurface(first, second, ZYNTexLibErrorMode::SumSquared, result) != ERunOutcome::Done)
        return false;
    DivideAndSum(result, SurfaceTexels(first));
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

bool ComputeStandardDeviation(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t,
                              uint32_t, uint32_t, SChannelErrors& result)
{
    SChannelErrors means;
    if (!ComputeMeanError(first, second, 0, 0, 0, 0, means))
        return false;
    // The deviation record is built from the same common-channel list, so
    // entry k of both records names the same channel.
    SChannelErrors deviation;
    if (AccumulateSurface(first, second, ZYNTexLibErrorMode::SumSquaredDeviation, deviation, &means) !=
        ERunOutcome::Done)
        return false;
    const double texels = SurfaceTexels(first);
    double sum = 0.0, rgbSum = 0.0;
    for (SChannelError& entry : deviation.channels) {
        entry.value = std::sqrt(entry.value / texels);
        sum += entry.value;
        if (IsColourChannel(entry.channel))
            rgbSum += entry.value;
    }
    result.channels = std::move(deviation.channels);
    result.total = sum / double(result.channels.size());
    result.rgb = rgbSum / 3.0;
    return true;
}

} // namespace zyntexture
