// How the image operations turn a texture's header into the one kernel
// instance that processes its texels: seven element types, 28 texel variants
// (element type x 1..4 channels), their normalising maxima, the precheck every
// operation makes, and the dispatch from header to kernel instance.
#pragma once

#include "ZYNTexLib/ImageTypes.h"
#include "ZYNTexLib/TextureHeader.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace zyntexture {

// Element type of one channel; normalised and plain types of one width and
// signedness share one, as do the two float types.
enum class StorageType : uint32_t { UInt8, SInt8, UInt16, SInt16, UInt32, SInt32, Float32 };

// The element type a variable type folds into; false above 13.
[[nodiscard]] constexpr bool StorageTypeOf(uint32_t variableType, StorageType& out)
{
    constexpr StorageType kTable[NumVarTypes] = {
        StorageType::UInt8,  StorageType::SInt8,  StorageType::UInt8,  StorageType::SInt8,
        StorageType::UInt16, StorageType::SInt16, StorageType::UInt16, StorageType::SInt16,
        StorageType::UInt32, StorageType::SInt32, StorageType::UInt32, StorageType::SInt32,
        StorageType::Float32, StorageType::Float32};
    if (variableType >= NumVarTypes)
        return false;
    out = kTable[variableType];
    return true;
}

// Largest value of the element type: exact (double) and as single precision
// (2^32 and 2^31 for the 32-bit integers). The upper end of the range results
// are clamped to; for floats the largest finite float, so it is never a scale.
constexpr double StorageMax(StorageType type)
{
    switch (type) {
    case StorageType::UInt8: return 255.0;
    case StorageType::SInt8: return 127.0;
    case StorageType::UInt16: return 65535.0;
    case StorageType::SInt16: return 32767.0;
    case StorageType::UInt32: return 4294967295.0;
    case StorageType::SInt32: return 2147483647.0;
    default: return double(std::numeric_limits<float>::max());
    }
}
constexpr float StorageMaxF(StorageType type)
{
    return float(StorageMax(type));
}

// The value that means full scale, by which a kernel normalises a channel:
// the type's maximum for integers, 1.0 for floats (a float texture holds
// normalised values, 1.0 being full intensity and anything above it HDR).
constexpr double FullScale(StorageType type)
{
    return type == StorageType::Float32 ? 1.0 : StorageMax(type);
}
constexpr float FullScaleF(StorageType type)
{
    return float(FullScale(type));
}

template <typename T> constexpr StorageType kStorageOf = StorageType::Float32;
template <> inline constexpr StorageType kStorageOf<uint8_t> = StorageType::UInt8;
template <> inline constexpr StorageType kStorageOf<int8_t> = StorageType::SInt8;
template <> inline constexpr StorageType kStorageOf<uint16_t> = StorageType::UInt16;
template <> inline constexpr StorageType kStorageOf<int16_t> = StorageType::SInt16;
template <> inline constexpr StorageType kStorageOf<uint32_t> = StorageType::UInt32;
template <> inline constexpr StorageType kStorageOf<int32_t> = StorageType::SInt32;

// A texel variant as a type: N consecutive elements of T. Kernel families are
// templates over it (SampleTrilinear<u8x1> ... <f32x4>).
template <typename T, uint32_t N> struct TexelVariant {
    static_assert(N >= 1 && N <= 4);
    using Element = T;
    static constexpr uint32_t Channels = N;
    static constexpr StorageType Storage = kStorageOf<T>;
    static constexpr uint32_t Bytes = uint32_t(sizeof(T)) * N;
    // 4 x element type position + channels - 1: u8x1 is 0, f32x4 is 27.
    static constexpr uint32_t Index = 4 * uint32_t(Storage) + N - 1;
};

using u8x1 = TexelVariant<uint8_t, 1>;   using u8x2 = TexelVariant<uint8_t, 2>;
using u8x3 = TexelVariant<uint8_t, 3>;   using u8x4 = TexelVariant<uint8_t, 4>;
using s8x1 = TexelVariant<int8_t, 1>;    using s8x2 = TexelVariant<int8_t, 2>;
using s8x3 = TexelVariant<int8_t, 3>;    using s8x4 = TexelVariant<int8_t, 4>;
using u16x1 = TexelVariant<uint16_t, 1>; using u16x2 = TexelVariant<uint16_t, 2>;
using u16x3 = TexelVariant<uint16_t, 3>; using u16x4 = TexelVariant<uint16_t, 4>;
using s16x1 = TexelVariant<int16_t, 1>;  using s16x2 = TexelVariant<int16_t, 2>;
using s16x3 = TexelVariant<int16_t, 3>;  using s16x4 = TexelVariant<int16_t, 4>;
using u32x1 = TexelVariant<uint32_t, 1>; using u32x2 = TexelVariant<uint32_t, 2>;
using u32x3 = TexelVariant<uint32_t, 3>; using u32x4 = TexelVariant<uint32_t, 4>;
using s32x1 = TexelVariant<int32_t, 1>;  using s32x2 = TexelVariant<int32_t, 2>;
using s32x3 = TexelVariant<int32_t, 3>;  using s32x4 = TexelVariant<int32_t, 4>;
using f32x1 = TexelVariant<float, 1>;    using f32x2 = TexelVariant<float, 2>;
using f32x3 = TexelVariant<float, 3>;    using f32x4 = TexelVariant<float, 4>;
static_assert(u8x1::Index == 0 && f32x4::Index == 27);

// The check every image operation makes first: a channel list whose every
// named channel is exactly as wide as the header's variable type.
[[nodiscard]] bool PassesImageOperationPrecheck(const CZYNTextureHeader& header);

namespace detail {
template <typename T, typename Fn> bool DispatchChannels(uint32_t channels, Fn&& fn)
{
    switch (channels) {
    case 1: fn(TexelVariant<T, 1>{}); return true;
    case 2: fn(TexelVariant<T, 2>{}); return true;
    case 3: fn(TexelVariant<T, 3>{}); return true;
    case 4: fn(TexelVariant<T, 4>{}); return true;
    default: return false;
    }
}
} // namespace detail

// Calls fn(TexelVariant<T, N>{}) for the variant of (variable type, channel
// count); false, without calling, for a type above 13 or a count outside 1..4.
template <typename Fn> bool DispatchTexelVariant(uint32_t variableType, uint32_t channels, Fn&& fn)
{
    StorageType storage;
    if (!StorageTypeOf(variableType, storage))
        return false;
    switch (storage) {
    case StorageType::UInt8: return detail::DispatchChannels<uint8_t>(channels, fn);
    case StorageType::SInt8: return detail::DispatchChannels<int8_t>(channels, fn);
    case StorageType::UInt16: return detail::DispatchChannels<uint16_t>(channels, fn);
    case StorageType::SInt16: return detail::DispatchChannels<int16_t>(channels, fn);
    case StorageType::UInt32: return detail::DispatchChannels<uint32_t>(channels, fn);
    case StorageType::SInt32: return detail::DispatchChannels<int32_t>(channels, fn);
    default: return detail::DispatchChannels<float>(channels, fn);
    }
}

// The same for a header: its ChannelType and the channel count of its format.
template <typename Fn> bool DispatchTexelVariant(const CZYNTextureHeader& header, Fn&& fn)
{
    return DispatchTexelVariant(header.GetChannelType(), GetChannelCount(header.GetPixelFormat()), fn);
}

} // namespace zyntexture
