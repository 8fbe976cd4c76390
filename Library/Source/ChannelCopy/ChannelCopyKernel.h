// The per-texel work of the channel copy, split at one common row format so
// that each side is instantiated once per texel variant (28 + 28 instances):
// the source side reads one named channel (or the luminance or intensity) of
// every texel of a row as a normalised double, the destination side writes
// those values into one named channel of its texels.
//
// Normalised means 1.0 for an integer type's largest value and for a float's
// 1.0. A value is stored as round(n x largest value), held to the
// destination type's range (floats store n itself), so full scale maps to
// full scale, a copy into the same type is exact, and values outside the
// destination's range stop at its ends (a float source's 0..1 for unsigned
// destinations, -1..1 for signed ones).
#pragma once

#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zyntexture {
namespace channelcopy {

// BT.709 luma weights.
inline constexpr double kLumaRed = 0.2126;
inline constexpr double kLumaGreen = 0.7152;
inline constexpr double kLumaBlue = 0.0722;

// One element as a normalised value.
template <typename T> inline double Normalised(T value)
{
    if constexpr (std::is_same_v<T, float>)
        return double(value);
    else
        return double(value) / StorageMax(kStorageOf<T>);
}

// A normalised value as one destination element: the float itself, or the
// nearest integer of n x the type's largest value held to the type's range
// (NaN stores 0).
template <typename D> inline D ToStorageElement(double n)
{
    if constexpr (std::is_same_v<D, float>) {
        return float(n);
    } else {
        const double x = n * StorageMax(kStorageOf<D>);
        if (x != x)
            return D(0);
        constexpr double kLow = double(std::numeric_limits<D>::min());
        constexpr double kHigh = double(std::numeric_limits<D>::max());
        if (x <= kLow)
            return std::numeric_limits<D>::min();
        if (x >= kHigh)
            return std::numeric_limits<D>::max();
        return D(std::round(x));
    }
}

// True when a channel index map entry names a position of a texel of the
// given channel count; -1 (absent) compares as a large unsigned number.
constexpr bool IsPresentIn(int32_t position, uint32_t channels)
{
    return uint32_t(position) < channels;
}

template <uint32_t N> constexpr bool IsPresent(int32_t position)
{
    return IsPresentIn(position, N);
}

// The position a single-valued name reads: r, g, b and a their own, x
// alpha's; a grey texel (luminance, else intensity, and no such colour) gives
// its grey for r, g and b, and for l when it lacks any of r, g and b.
inline int32_t SinglePosition(uint32_t name, const int32_t* map, uint32_t channels)
{
    if (name == eChannelX)
        return map[eAlpha];
    const int32_t grey = IsPresentIn(map[eLuminance], channels) ? map[eLuminance] : map[eIntensity];
    const auto present = [&](uint32_t n) { return IsPresentIn(map[n], channels); };
    if (name == eLuminance)
        return present(eRed) && present(eGreen) && present(eBlue) ? -1 : grey;
    if (name > eAlpha)
        return -1;
    return name != eAlpha && name != eNoChannel && !present(name) ? grey : map[name];
}

// True when ReadNamedChannel reads the texels for the name; false when it
// gives every texel 0 (or, for i of an alpha-only texel, NaN), which depends
// only on the name and the map.
inline bool ReadsValue(uint32_t name, const int32_t* map, uint32_t channels)
{
    if (name == eIntensity)
        return channels > (IsPresentIn(map[eAlpha], channels) ? 1u : 0u);
    if (name == eNoChannel)
        return false;
    if (IsPresentIn(SinglePosition(name, map, channels), channels))
        return true;
    return name == eLuminance && IsPresentIn(map[eRed], channels) && IsPresentIn(map[eGreen], channels) &&
           IsPresentIn(map[eBlue], channels);
}

// Writes the normalised value of the source name for count texels to out:
// r, g, b, a at their own position, x at alpha's, l the BT.709 luminance of
// r, g and b, i the mean of every position but alpha's (an alpha-only texel
// gives 0 / 0, a NaN); grey stands in for the colours it lacks. A name the
// texel cannot deliver gives 0 for every texel, since what can be read
// depends only on the names.
template <typename Src>
void ReadNamedChannel(const typename Src::Element* texels, size_t count, uint32_t name, const int32_t* map,
                      double* out)
{
    constexpr uint32_t N = Src::Channels;
    const auto value = [](const typename Src::Element* texel, int32_t position) {
        return Normalised(texel[position]);
    };
    const int32_t single = SinglePosition(name, map, N);
    const int32_t r = map[eRed], g = map[eGreen], b = map[eBlue];
    for (size_t t = 0; t < count; ++t, texels += N) {
        double v = 0.0;
        if (name == eLuminance && !IsPresent<N>(single)) {
            if (IsPresent<N>(r) && IsPresent<N>(g) && IsPresent<N>(b))
                v = (kLumaRed * value(texels, r) + kLumaGreen * value(texels, g)) + kLumaBlue * value(texels, b);
        } else if (name == eIntensity) {
            double sum = 0.0;
            uint32_t used = 0;
            for (uint32_t position = 0; position < N; ++position) {
                if (int32_t(position) == map[eAlpha])
                    continue;
                sum += value(texels, int32_t(position));
                ++used;
            }
            v = sum / double(used);
        } else if (name != eNoChannel && IsPresent<N>(single)) {
            v = value(texels, single);
        }
        out[t] = v;
    }
}

// Writes count values into the destination texels at the destination name:
// r, g, b, a and x at their own position when the texel has it, l and i into
// every position but alpha's; other names write nothing.
template <typename Dst>
void WriteNamedChannel(typename Dst::Element* texels, size_t count, uint32_t name, const int32_t* map,
                       const double* values)
{
    using D = typename Dst::Element;
    constexpr uint32_t N = Dst::Channels;
    bool positions[N] = {};
    if (name == eLuminance || name == eIntensity) {
        for (uint32_t position = 0; position < N; ++position)
            positions[position] = int32_t(position) != map[eAlpha];
    } else if ((name >= eRed && name <= eAlpha) || name == eChannelX) {
        if (!IsPresent<N>(map[name]))
            return;
        positions[map[name]] = true;
    } else {
        return;
    }
    for (size_t t = 0; t < count; ++t, texels += N) {
        const D element = ToStorageElement<D>(values[t]);
        for (uint32_t position = 0; position < N; ++position)
            if (positions[position])
                texels[position] = element;
    }
}

} // namespace channelcopy
} // namespace zyntexture
