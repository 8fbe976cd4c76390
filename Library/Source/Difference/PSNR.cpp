#include "Difference/Comparability.h"
#include "Difference/ExposurePSNR.h"
#include "ZYNTexLib/Difference.h"
#include "ZYNTexLib/WorkerPool.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace zyntexture {

namespace {

constexpr float kToneMapGamma = 2.2f;
constexpr float kMedianFloor = 1e-6f;
constexpr double kBytePeakSquared = 65025.0;

bool IsFloatTexture(const CZYNTexture& texture)
{
    return texture.GetChannelType() == SignedFloat || texture.GetChannelType() == UnsignedFloat;
}

int32_t LimitedStop(float stop)
{
    if (!(stop > -float(kMaxExposureStop)))
        return -kMaxExposureStop;
    if (stop > float(kMaxExposureStop))
        return kMaxExposureStop;
    return int32_t(stop);
}

// Everything one exposure job reads; it lives in ComputePSNR until its wait.
struct SExposureInputs {
    CZYNTextureHeader workHeader;
    const float* firstData = nullptr;
    const float* secondData = nullptr;
    uint32_t firstChannels = 0;
    uint32_t secondChannels = 0;
    ChannelIndexMap firstMap;
    ChannelIndexMap secondMap;
    CommonChannelList list;
};

bool ToneMap(const float* source, uint32_t channels, uint8_t* destination, uint32_t texels,
             const ChannelIndexMap map, const CommonChannelList& list, float stop)
{
    switch (channels) {
    case 1: ToneMapToByte<1>(source, destination, texels, map, list, stop, kToneMapGamma); return true;
    case 2: ToneMapToByte<2>(source, destination, texels, map, list, stop, kToneMapGamma); return true;
    case 3: ToneMapToByte<3>(source, destination, texels, map, list, stop, kToneMapGamma); return true;
    case 4: ToneMapToByte<4>(source, destination, texels, map, list, stop, kToneMapGamma); return true;
    default: return false;
    }
}

// One stop: both textures tone-mapped to 8 bits, then their per-channel mean
// squared error written to out (one value per common channel). False when the
// stop could not be measured.
bool AccumulateExposureMSE(const SExposureInputs& in, int32_t stop, double* out)
{
    CZYNTexture first(in.workHeader), second(in.workHeader);
    const uint32_t texels = in.workHeader.GetWidth(0) * in.workHeader.GetHeight(0);
    if (!ToneMap(in.firstData, in.firstChannels, first.Data.data(), texels, in.firstMap, in.list, float(stop)) ||
        !ToneMap(in.secondData, in.secondChannels, second.Data.data(), texels, in.secondMap, in.list, float(stop)))
        return false;
    SChannelErrors record;
    if (!ComputeMSE(first, second, 0, 0, 0, 0, record) || record.channels.size() != in.list.size())
        return false;
    for (size_t k = 0; k < record.channels.size(); ++k)
        out[k] = record.channels[k].value;
    return true;
}

// The float form: mean over all stops of each channel's mean squared error of
// the tone-mapped textures, left in the record's entries, total and rgb as
// sums. Every stop writes a slot of its own and the slots are added in stop
// order, so the result does not depend on how the pool schedules the jobs.
bool ComputeExposureMSE(const CZYNTexture& first, const CZYNTexture& second, SChannelErrors& result)
{
    SExposureInputs in;
    ZYNTexLibPixelFormat format = 0;
    if (!CheckTexturesComparable(first, second, 8, format, in.list, in.firstMap, in.secondMap))
        return false;
    const uint64_t texels = uint64_t(first.GetWidth(0)) * first.GetHeight(0);
    if (!HoldsTexelData(first) || !HoldsTexelData(second) || texels > std::numeric_limits<uint32_t>::max())
        return false;
    in.workHeader = CZYNTextureHeader(format, first.GetHeight(0), first.GetWidth(0), esRGB, UnsignedByteNorm);
    in.firstData = reinterpret_cast<const float*>(first.GetDataPtr(0, 0, 0, 0));
    in.secondData = reinterpret_cast<const float*>(second.GetDataPtr(0, 0, 0, 0));
    in.firstChannels = GetChannelCount(first.GetPixelFormat());
    in.secondChannels = GetChannelCount(second.GetPixelFormat());

    int32_t lowA, highA, lowB, highB;
    ComputeExposureRange(in.firstData, in.firstChannels, uint32_t(texels), lowA, highA);
    ComputeExposureRange(in.secondData, in.secondChannels, uint32_t(texels), lowB, highB);
    const int32_t lowest = std::min(lowA, lowB);
    // Textures too dark for any stop of the range: measure the one stop that
    // brings the brightest texel to 1 instead of averaging over nothing.
    const int32_t highest = std::max(std::max(highA, highB), lowest);

    ClearMetricResult(result);
    for (const int32_t channel : in.list)
        result.channels.push_back({channel, 0.0});

    const size_t entries = in.list.size();
    const uint32_t stops = uint32_t(highest - lowest + 1);
    std::vector<double> slots(size_t(stops) * entries, 0.0);
    std::atomic<bool> failed{false};
    CWorkerPool& pool = CWorkerPool::GetInstance();
    for (uint32_t s = 0; s < stops; ++s) {
        pool.Submit([&in, &slots, &failed, s, lowest, entries] {
            try {
                if (!AccumulateExposureMSE(in, lowest + int32_t(s), &slots[size_t(s) * entries]))
                    failed = true;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
    }
    pool.WaitForMyJobs();
    if (failed)
        return false;

    for (size_t k = 0; k < entries; ++k) {
        double sum = 0.0;
        for (uint32_t s = 0; s < stops; ++s)
            sum += slots[size_t(s) * entries + k];
        SChannelError& entry = result.channels[k];
        entry.value = sum / double(stops);
        result.total += entry.value;
        if (IsColourChannel(entry.channel))
            result.rgb += entry.value;
    }
    return true;
}

double ToDecibels(double peak, double error)
{
    return error == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(peak / error);
}

double IntegerPeak(const CZYNTexture& texture)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    const uint32_t bits = GetBitsPerPixel(format) / GetChannelCount(format);
    return double((uint64_t(1) << bits) - 1);
}

} // namespace

void ComputeExposureRange(const float* data, uint32_t channelCount, uint32_t texels, int32_t& lowest,
                          int32_t& highest)
{
    std::vector<float> means(texels, 0.0f);
    const float weight = 1.0f / float(channelCount);
    for (size_t t = 0; t < texels; ++t) {
        float mean = 0.0f;
        for (uint32_t c = 0; c < channelCount; ++c)
            mean += weight * data[t * channelCount + c];
        means[t] = mean > 0.0f ? mean : 0.0f;
    }
    float largest = 0.0f, median = 0.0f;
    if (texels != 0) {
        std::sort(means.begin(), means.end());
        largest = means.back();
        median = texels % 2 ? means[texels / 2] : (means[texels / 2 - 1] + means[texels / 2]) * 0.5f;
    }
    if (median < kMedianFloor)
        median = kMedianFloor;
    highest = LimitedStop(std::ceil(-std::log2(median)));
    lowest = LimitedStop(std::floor(-std::log2(largest)));
}

bool ComputePSNR(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t, uint32_t,
                 SChannelErrors& result)
{
    const bool floats = IsFloatTexture(first);
    if (floats != IsFloatTexture(second))
        return false;
    double peak = kBytePeakSquared;
    if (floats) {
        if (!ComputeExposureMSE(first, second, result))
            return false;
    } else {
        if (!ComputeMSE(first, second, 0, 0, 0, 0, result))
            return false;
        const double largest = std::max(IntegerPeak(first), IntegerPeak(second));
        peak = largest * largest;
    }
    result.total /= double(result.channels.size());
    result.rgb /= 3.0;
    for (SChannelError& entry : result.channels)
        entry.value = ToDecibels(peak, entry.value);
    result.total = ToDecibels(peak, result.total);
    result.rgb = ToDecibels(peak, result.rgb);
    return true;
}

} // namespace zyntexture
