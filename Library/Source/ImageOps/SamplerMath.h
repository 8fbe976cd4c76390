// Small conversions shared by the texel samplers and the blur: position
// truncation, tap clamping and the store of a double result into an element.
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

// The fraction of a position within its texel, p - floor(p), in single
// precision: a position left of texel 0 (as texel-centre mapping gives at the
// first texels of an enlarged axis) weighs its taps like any other, rather
// than extrapolating. NaN stays NaN.
inline float PositionFraction(float p)
{
    if (p < 0.0f)
        return p - std::floor(p);
    return p - float(TruncateU32(p));
}

// Clamp in single precision, then truncate: the tap index of a coordinate.
inline uint32_t TapIndex(float p, float upper)
{
    const float c = p < 0.0f ? 0.0f : (p > upper ? upper : p);
    return TruncateU32(c);
}

// The range a result of element type T is clamped to: the type's own range,
// for floats the finite range, so a larger sum stores the largest finite
// float and never infinity. Signed and float results keep their sign.
template <typename T> constexpr double RangeLow()
{
    if constexpr (std::is_same_v<T, float>)
        return -double(std::numeric_limits<float>::max());
    else
        return double(std::numeric_limits<T>::lowest());
}
template <typename T> constexpr double RangeHigh()
{
    return double(std::numeric_limits<T>::max());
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

// Clamps to [lo, hi] with NaN passing through.
inline double ClampPassNaN(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Rounds a value known to lie in the element's range: integers to nearest
// (halves away from zero), floats to the nearest float (infinities stay).
template <typename T> inline T RoundToElement(double v)
{
    if constexpr (std::is_same_v<T, float>) {
        return float(v);
    } else {
        // std::round is a library call; every element value fits an int64_t,
        // and v - t is the exact fraction.
        const int64_t t = int64_t(v);
        const double fraction = v - double(t);
        return T(fraction >= 0.5 ? t + 1 : (fraction <= -0.5 ? t - 1 : t));
    }
}

// Stores a filtered value: clamped to the element's range, integers rounded
// to the nearest value (halves away from zero: truncating would darken every
// level and turn a sum a hair under 255 into 254), floats rounded to the
// nearest float. A NaN stays NaN in a float and becomes 0 in an integer.
template <typename T> inline T StoreFiltered(double v)
{
    const double c = ClampPassNaN(v, RangeLow<T>(), RangeHigh<T>());
    if constexpr (!std::is_same_v<T, float>)
        if (std::isnan(c))
            return T(0);
    return RoundToElement<T>(c);
}

// Stores the C channel values of one texel.
template <typename V> inline void StoreTexel(const double* values, typename V::Element* destination)
{
    for (uint32_t c = 0; c < V::Channels; ++c)
        destination[c] = StoreFiltered<typename V::Element>(values[c]);
}

} // namespace zyntexture::sampler
