// The per-texel work of the channel copy: one template over the source and
// destination texel variants that reads one named channel (or the luminance or
// intensity) of every source texel, rescales it from the source's element range
// to the destination's and writes it into one named channel of the destination
// texel with the same index.
//
// The rescaling is v * StorageMax(destination) / StorageMax(source) in single
// precision, product first, each step rounded on its own; the result is
// truncated toward zero and its low bits stored, nothing is clamped. Values at
// the ends of the ranges depend on each of these roundings (255 in 8 bits
// reaches 2^32 in single precision and so stores 0 in 32 bits), so the steps
// must not be regrouped or fused.
#pragma once

#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace zyntexture {
namespace channelcopy {

// BT.709 luma weights; in single precision (r + g) + b is exactly 1.
inline constexpr float kLumaRed = 0.2126f;
inline constexpr float kLumaGreen = 0.7152f;
inline constexpr float kLumaBlue = 0.0722f;

// One element rescaled from the range of S to the range of D.
template <typename S, typename D> inline float ScaleChannelValue(S value)
{
    const float product = float(value) * StorageMaxF(kStorageOf<D>);
    return product / StorageMaxF(kStorageOf<S>);
}

// Truncation toward zero to an integer of type I; NaN and values outside its
// range give its most negative value (whose low 8, 16 and 32 bits are 0).
template <typename I> inline I TruncateToInteger(float value)
{
    constexpr float kLow = float(std::numeric_limits<I>::min()); // -2^31 or -2^63, exact
    if (!(value >= kLow && value < -kLow))
        return std::numeric_limits<I>::min();
    return I(value);
}

// A rescaled value as one destination element: the float itself, or the low
// bits of its truncation (through 64 bits for unsigned 32-bit elements).
template <typename D> inline D ToStorageElement(float value)
{
    if constexpr (std::is_same_v<D, float>)
        return value;
    else if constexpr (std::is_same_v<D, uint32_t>)
        return D(uint64_t(TruncateToInteger<int64_t>(value)));
    else
        return D(uint32_t(TruncateToInteger<int32_t>(value)));
}

// True when a channel index map entry names a position of an N-channel texel;
// -1 (absent) compares as a large unsigned number.
template <uint32_t N> constexpr bool IsPresent(int32_t position)
{
    return uint32_t(position) < N;
}

// Stores the value of the source name, taken from one source texel, into its
// slot; stores nothing when the texel cannot deliver that name (the slot then
// keeps its 0). Luminance is always derived from r, g and b, intensity is the
// mean of every position but alpha's, and x reads the alpha position.
template <typename Src, typename D>
inline void ReadNamedChannel(const typename Src::Element* texel, uint32_t name, const int32_t* map, D* slots)
{
    constexpr uint32_t N = Src::Channels;
    const auto scaled = [texel](int32_t position) {
        return ScaleChannelValue<typename Src::Element, D>(texel[position]);
    };
    switch (name) {
    case eRed:
    case eGreen:
    case eBlue:
    case eAlpha:
        if (IsPresent<N>(map[name]))
            slots[name] = ToStorageElement<D>(scaled(map[name]));
        break;
    case eChannelX:
        if (IsPresent<N>(map[eAlpha]))
            slots[name] = ToStorageElement<D>(scaled(map[eAlpha]));
        break;
    case eLuminance: {
        const int32_t r = map[eRed], g = map[eGreen], b = map[eBlue];
        if (IsPresent<N>(r) && IsPresent<N>(g) && IsPresent<N>(b)) {
            const float redGreen = scaled(r) * kLumaRed + scaled(g) * kLumaGreen;
            slots[name] = ToStorageElement<D>(redGreen + scaled(b) * kLumaBlue);
        }
        break;
    }
    case eIntensity: {
        // An alpha-only texel gives 0 / 0, a NaN, which is stored like any value.
        float sum = 0.0f;
        uint32_t count = 0;
        for (uint32_t position = 0; position < N; ++position) {
            if (int32_t(position) == map[eAlpha])
                continue;
            sum += scaled(int32_t(position));
            ++count;
        }
        slots[name] = ToStorageElement<D>(sum / float(count));
        break;
    }
    default:
        break;
    }
}

// Writes a value into the destination texel at the destination name: r, g, b,
// a and x at their own position when the texel has it, l and i into every
// position but alpha's; other names write nothing.
template <typename Dst>
inline void WriteNamedChannel(typename Dst::Element* texel, uint32_t name, const int32_t* map,
                              typename Dst::Element value)
{
    constexpr uint32_t N = Dst::Channels;
    switch (name) {
    case eRed:
    case eGreen:
    case eBlue:
    case eAlpha:
    case eChannelX:
        if (IsPresent<N>(map[name]))
            texel[map[name]] = value;
        break;
    case eLuminance:
    case eIntensity:
        for (uint32_t position = 0; position < N; ++position)
            if (int32_t(position) != map[eAlpha])
                texel[position] = value;
        break;
    default:
        break;
    }
}

} // namespace channelcopy

// Copies one named channel of every texel of a width x height x depth source
// image into one named channel of the destination image (same size), in
// place. The names and the index maps (GetChannelIndexMap of each format) are
// the same for every texel. False, nothing written, for a null pointer; true
// otherwise, also for an empty image. A source name the source cannot deliver
// writes 0; a destination name the destination lacks writes nothing.
template <typename Src, typename Dst>
bool CopyChannelKernel(const typename Src::Element* sourceData, typename Dst::Element* destinationData,
                       uint32_t width, uint32_t height, uint32_t depth,
                       const ZYNTexLibChannelName* destinationChannel, const ZYNTexLibChannelName* sourceChannel,
                       const int32_t* sourceChannelIndices, const int32_t* destinationChannelIndices)
{
    if (!sourceData || !destinationData || !destinationChannel || !sourceChannel || !sourceChannelIndices ||
        !destinationChannelIndices)
        return false;
    using D = typename Dst::Element;
    // One slot per name, zeroed once: a name the source cannot deliver keeps 0
    // for the whole call, since what can be read depends only on the names.
    D slots[eNumChannelNames] = {};
    const uint32_t from = *sourceChannel;
    const uint32_t to = *destinationChannel;
    // A source name without a slot reads nothing and so writes 0.
    const bool hasSlot = from < eNumChannelNames;
    // Counted in 64 bits so that an image of 2^32 texels or more is copied whole.
    const uint64_t count = uint64_t(width) * height * depth;
    for (uint64_t texel = 0; texel < count; ++texel) {
        if (hasSlot)
            channelcopy::ReadNamedChannel<Src>(sourceData + texel * Src::Channels, from, sourceChannelIndices, slots);
        channelcopy::WriteNamedChannel<Dst>(destinationData + texel * Dst::Channels, to, destinationChannelIndices,
                                            hasSlot ? slots[from] : D{});
    }
    return true;
}

} // namespace zyntexture
