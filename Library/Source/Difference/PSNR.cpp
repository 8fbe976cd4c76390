#include "Difference/Comparability.h"
#include "Difference/ExposurePSNR.h"
#include "Difference/ScaledRows.h"
#include "ZYNTexLib/Difference.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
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
    SComparison comparison;
    uint32_t firstChannels = 0;
    uint32_t secondChannels = 0;
    size_t largestSurface = 0; // texels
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

// One stop: every common surface of both textures tone-mapped to 8 bits, then
// their per-channel mean squared error over all surfaces written to out (one
// value per common channel). False when the stop could not be measured.
bool AccumulateExposureMSE(const SExposureInputs& in, int32_t stop, double* out)
{
    const SComparison& c = in.comparison;
    const size_t entries = c.list.size();
    std::vector<uint8_t> first(in.largestSurface * entries), second(in.largestSurface * entries);
    double sums[4] = {};
    for (const SSurfacePair& surface : c.surfaces) {
        const uint32_t texels = uint32_t(surface.texels);
        if (!ToneMap(reinterpret_cast<const float*>(surface.first), in.firstChannels, first.data(), texels, c.mapA,
                     c.list, float(stop)) ||
            !ToneMap(reinterpret_cast<const float*>(surface.second), in.secondChannels, second.data(), texels,
                     c.mapB, c.list, float(stop)))
            return false;
        for (size_t p = 0; p < texels; ++p)
            for (size_t k = 0; k < entries; ++k) {
                const double d = double(first[p * entries + k]) - double(second[p * entries + k]);
                sums[k] = d * d + sums[k];
            }
    }
    for (size_t k = 0; k < entries; ++k)
        out[k] = sums[k] / double(c.texels);
    return true;
}

// Appends one channel's values of a float surface (texels of channelCount
// floats, the channel at position), values not above 0 (NaN included) as 0.
void AppendChannelValues(const float* data, uint32_t channelCount, uint32_t position, size_t texels,
                         std::vector<float>& values)
{
    for (size_t t = 0; t < texels; ++t) {
        const float v = data[t * channelCount + position];
        values.push_back(v > 0.0f ? v : 0.0f);
    }
}

// The stops spanned by a set of values (sorted here).
void ExposureRangeOf(std::vector<float>& values, int32_t& lowest, int32_t& highest)
{
    const size_t count = values.size();
    float largest = 0.0f, median = 0.0f;
    if (count != 0) {
        std::sort(values.begin(), values.end());
        largest = values.back();
        median = count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) * 0.5f;
    }
    if (median < kMedianFloor)
        median = kMedianFloor;
    highest = LimitedStop(std::ceil(-std::log2(median)));
    lowest = LimitedStop(std::floor(-std::log2(largest)));
}

// The stops of one common channel: the union of the ranges it spans in either
// texture over every common surface. Textures too dark for any stop of the
// range are measured at the one stop that brings the brightest value to 1
// instead of averaged over nothing.
void ChannelStops(const SExposureInputs& in, size_t entry, int32_t& lowest, int32_t& highest)
{
    const SComparison& c = in.comparison;
    const uint32_t positions[2] = {uint32_t(c.mapA[c.list[entry]]), uint32_t(c.mapB[c.list[entry]])};
    const uint32_t channels[2] = {in.firstChannels, in.secondChannels};
    int32_t low[2], high[2];
    for (size_t side = 0; side < 2; ++side) {
        std::vector<float> values;
        values.reserve(size_t(c.texels));
        for (const SSurfacePair& surface : c.surfaces)
            AppendChannelValues(reinterpret_cast<const float*>(side == 0 ? surface.first : surface.second),
                                channels[side], positions[side], size_t(surface.texels), values);
        ExposureRangeOf(values, low[side], high[side]);
    }
    lowest = std::min(low[0], low[1]);
    highest = std::max(std::max(high[0], high[1]), lowest);
}

// The float form: per common channel, the mean over that channel's stops of
// its mean squared error of the tone-mapped textures over every common
// surface, left in the record's entries, total and rgb as means over the
// entries. The stops of every channel are spread over at most `jobs` threads
// (0 = the whole pool); every stop writes a slot of its own and the slots are
// added in stop order, so the result does not depend on how the pool
// schedules the jobs.
bool ComputeExposureMSE(const CZYNTexture& first, const CZYNTexture& second, uint32_t jobs, SChannelErrors& result)
{
    SExposureInputs in;
    if (!PrepareComparison(first, second, 8, in.comparison))
        return false;
    const SComparison& c = in.comparison;
    in.firstChannels = GetChannelCount(first.GetPixelFormat());
    in.secondChannels = GetChannelCount(second.GetPixelFormat());
    for (const SSurfacePair& surface : c.surfaces) {
        if (surface.texels > std::numeric_limits<uint32_t>::max())
            return false;
        in.largestSurface = std::max(in.largestSurface, size_t(surface.texels));
    }

    const size_t entries = c.list.size();
    int32_t lows[4] = {}, highs[4] = {};
    for (size_t k = 0; k < entries; ++k)
        ChannelStops(in, k, lows[k], highs[k]);
    const int32_t lowest = *std::min_element(lows, lows + entries);
    const int32_t highest = *std::max_element(highs, highs + entries);

    ClearMetricResult(result);
    for (const int32_t channel : c.list)
        result.channels.push_back({channel, 0.0});

    const uint32_t stops = uint32_t(highest - lowest + 1);
    std::vector<double> slots(size_t(stops) * entries, 0.0);
    std::atomic<bool> failed{false};
    // Pool jobs must not throw: a stop that runs out of memory fails the whole.
    ParallelFor(stops, jobs, [&in, &slots, &failed, lowest, entries](uint32_t s) {
        try {
            if (!AccumulateExposureMSE(in, lowest + int32_t(s), &slots[size_t(s) * entries]))
                failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        return false;

    for (size_t k = 0; k < entries; ++k) {
        double sum = 0.0;
        for (int32_t stop = lows[k]; stop <= highs[k]; ++stop)
            sum += slots[size_t(stop - lowest) * entries + k];
        result.channels[k].value = sum / double(highs[k] - lows[k] + 1);
    }
    result.total = MeanOfEntries(result, false);
    result.rgb = MeanOfEntries(result, true);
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

void ComputeExposureRange(const float* data, uint32_t channelCount, uint32_t position, uint32_t texels,
                          int32_t& lowest, int32_t& highest)
{
    std::vector<float> values;
    values.reserve(texels);
    AppendChannelValues(data, channelCount, position, texels, values);
    ExposureRangeOf(values, lowest, highest);
}

bool ComputePSNR(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t, uint32_t,
                 SChannelErrors& result, uint32_t jobs)
{
    // The metrics measure on the reference's scale: an integer reference
    // gives the peak whatever the first texture holds, while the exposure
    // form tone-maps both textures' floats as they are stored.
    const bool floats = IsFloatTexture(second);
    if (floats && !IsFloatTexture(first))
        return false;
    double peak = kBytePeakSquared;
    if (floats) {
        if (!ComputeExposureMSE(first, second, jobs, result))
            return false;
    } else {
        if (!ComputeMSE(first, second, 0, 0, 0, 0, result))
            return false;
        const double largest = IntegerPeak(second);
        peak = largest * largest;
    }
    for (SChannelError& entry : result.channels)
        entry.value = ToDecibels(peak, entry.value);
    result.total = ToDecibels(peak, result.total);
    result.rgb = ToDecibels(peak, result.rgb);
    return true;
}

} // namespace zyntexture
