// The blend difference image's row kernel: a weighted blend of the two
// textures' normalised values per common channel, stored as a byte.
#pragma once

#include "Difference/ScaledRows.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// A blend value as a byte: truncated toward zero and held to 0..255, so that
// a negative blend is black and an over-bright one white; NaN stores 0.
inline uint8_t BlendToByte(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 255.0)
        return 255;
    return uint8_t(x);
}

// Writes count x entries bytes: trunc((first * w + second * (1 - w)) * 255)
// held to 0..255, w already clamped by the caller.
inline void BlendDiffRow(const double* valuesA, const double* valuesB, size_t count, size_t entries, double weight,
                         uint8_t* out)
{
    const double complement = 1.0 - weight;
    for (size_t i = 0; i < count * entries; ++i)
        *out++ = BlendToByte((valuesA[i] * weight + valuesB[i] * complement) * 255.0);
}

} // namespace zyntexture
