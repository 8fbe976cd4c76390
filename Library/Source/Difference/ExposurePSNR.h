// The pieces of the float peak signal-to-noise ratio: the exposure range a
// float texture spans, the tone mapping of one exposure stop to 8 bits, and
// the job that measures one stop.
#pragma once

#include "Difference/Comparability.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zyntexture {

// Stops are limited to the range in which 2^stop is a finite, non-zero float,
// so that a texture that is all black or holds an infinity still spans a
// bounded number of stops (one job each).
constexpr int32_t kMaxExposureStop = 150;

// The stops one channel of a float texture spans, from the channel's values
// at `position` in texels of channelCount floats (values not above 0 taken as
// 0): lowest = floor(-log2(largest)), highest = ceil(-log2(median)), the
// median held at 1e-6 or more; both limited to +-kMaxExposureStop.
void ComputeExposureRange(const float* data, uint32_t channelCount, uint32_t position, uint32_t texels,
                          int32_t& lowest, int32_t& highest);

// Tone-maps texels of a Channels-float texture at one stop: per texel, one
// byte per common channel in list order, round(((max(v, 0) * 2^stop)^(1 /
// gamma)) * 255) held to 0..255, NaN as 0. Single precision throughout.
template <uint32_t Channels>
void ToneMapToByte(const float* source, uint8_t* destination, uint32_t texels, const ChannelIndexMap map,
                   const CommonChannelList& list, float stop, float gamma)
{
    const float scale = std::pow(2.0f, stop);
    const float exponent = 1.0f / gamma;
    const size_t entries = list.size();
    uint32_t positions[4];
    for (size_t k = 0; k < entries && k < 4; ++k)
        positions[k] = uint32_t(map[list[k]]);
    for (size_t t = 0; t < texels; ++t) {
        const float* texel = source + t * Channels;
        for (size_t k = 0; k < entries && k < 4; ++k) {
            float v = texel[positions[k]];
            if (!(v > 0.0f))
                v = 0.0f;
            float r = std::round(std::pow(v * scale, exponent) * 255.0f);
            if (!(r > 0.0f))
                r = 0.0f;
            else if (r > 255.0f)
                r = 255.0f;
            *destination++ = uint8_t(r);
        }
    }
}

} // namespace zyntexture
