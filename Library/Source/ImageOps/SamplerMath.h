// Small conversions shared by the texel samplers: position truncation, tap
// clamping and the store of a double result into an element.
#pragma once

#include "TexelVariant.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zyntexture::sampler {

// Truncation toward zero to u32; anything at or below 0 (NaN included) gives
// 0 and anything beyond the u32 range its top, so no position is undefined.
inline uint32_t TruncateU32(float p)
{
    if (!(p > 0.0f))
        return 0;
    if (p >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(p);
}

// Clamp in single precision, then truncate: the tap index of a coordinate.
inline uint32_t TapIndex(float p, float upper)
{
    const float c = p < 0.0f ? 0.0f : (p > upper ? upper : p);
    return TruncateU32(c);
}

// Stores v, already clamped into the element's range, truncating integer types
// toward zero and rounding to the nearest float otherwise.
template <typename T> inline T NarrowClamped(double v)
{
    if constexpr (std::is_same_v<T, float>) {
        return float(v);
    } else {
        if (std::isnan(v)) // integer sources cannot produce it; keep the cast defined
            return T(0);
        return T(v);
    }
}

// Clamps to [lo, hi] with NaN passing through, as the samplers require.
inline double ClampPassNaN(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

} // namespace zyntexture::sampler
