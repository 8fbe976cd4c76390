#include "FormatCodes/VulkanFormats.h"

#include "FormatCodes/GreyChannels.h"
#include "FormatCodes/HDRASTCCodes.h"

#include <array>
#include <iterator>

namespace zyntexture {
namespace {

constexpr uint16_t Bit(uint32_t type)
{
    return uint16_t(1u << type);
}

constexpr uint16_t kAllTypes = uint16_t((1u << NumVarTypes) - 1);
constexpr uint16_t SignedTypeBits()
{
    uint16_t bits = 0;
    for (uint32_t type = 0; type < NumVarTypes; ++type)
        if (IsSignedVariableType(type))
            bits |= Bit(type);
    return bits;
}
constexpr uint16_t kSignedTypes = SignedTypeBits();
constexpr uint16_t kUnsignedTypes = kAllTypes & ~kSignedTypes;
// The unsigned integer types, normalised or not: each stores a field that is
// not a whole element of its type as an unsigned number scaled to the field's
// width, the bits a _UNORM code of a packed layout means. Signed types store
// two's complement, and float types no number at all in such a field.
constexpr uint16_t kUnsignedIntegerTypes = kUnsignedTypes & ~Bit(UnsignedFloat);
// A 32-bit field of either float type holds an IEEE single.
constexpr uint16_t kFloatTypes = Bit(SignedFloat) | Bit(UnsignedFloat);

constexpr ZYNTexLibPixelFormat Id(uint32_t id)
{
    return id;
}

constexpr ZYNTexLibPixelFormat Channels(const char* letters, uint8_t w0, uint8_t w1 = 0, uint8_t w2 = 0,
                                        uint8_t w3 = 0)
{
    const char c0 = letters[0];
    const char c1 = c0 ? letters[1] : 0;
    const char c2 = c1 ? letters[2] : 0;
    const char c3 = c2 ? letters[3] : 0;
    return MakePixelFormat(c0, c1, c2, c3, w0, c1 ? w1 : 0, c2 ? w2 : 0, c3 ? w3 : 0);
}

// Row makers: R reads and writes, RO only reads, WO only writes (an alias).
constexpr SVkFormatRow R(uint32_t vk, ZYNTexLibPixelFormat pf, uint32_t type, uint16_t writeTypes,
                         uint8_t typeSize)
{
    return {vk, pf, type, eLinearRGB, writeTypes, false, true, typeSize};
}
constexpr SVkFormatRow RS(uint32_t vk, ZYNTexLibPixelFormat pf, uint32_t type, uint16_t writeTypes,
                          uint8_t typeSize)
{
    return {vk, pf, type, esRGB, writeTypes, true, true, typeSize};
}
constexpr SVkFormatRow RO(uint32_t vk, ZYNTexLibPixelFormat pf, uint32_t type, uint8_t typeSize,
                          uint32_t colourSpace = eLinearRGB)
{
    return {vk, pf, type, colourSpace, 0, colourSpace == esRGB, true, typeSize};
}
constexpr SVkFormatRow WO(uint32_t vk, ZYNTexLibPixelFormat pf, bool srgbCode)
{
    return {vk, pf, UnsignedByteNorm, srgbCode ? esRGB : eLinearRGB, kAllTypes, srgbCode, false, 1};
}

// The four integer/normalised variants of an 8-bit family in Vulkan's order
// UNORM, SNORM, (USCALED, SSCALED), UINT, SINT, SRGB starting at `unorm`.
#define ZYN_VK_8BIT(unorm, pf, size)                                                              \
    R(unorm, pf, UnsignedByteNorm, Bit(UnsignedByteNorm), size),                                  \
        R(unorm + 1, pf, SignedByteNorm, Bit(SignedByteNorm), size),                              \
        R(unorm + 4, pf, UnsignedByte, Bit(UnsignedByte), size),                                  \
        R(unorm + 5, pf, SignedByte, Bit(SignedByte), size)

#define ZYN_VK_8BIT_RO(unorm, pf, size)                                                           \
    RO(unorm, pf, UnsignedByteNorm, size), RO(unorm + 1, pf, SignedByteNorm, size),               \
        RO(unorm + 4, pf, UnsignedByte, size), RO(unorm + 5, pf, SignedByte, size),               \
        RO(unorm + 6, pf, UnsignedByteNorm, size, esRGB)

// UNORM, SNORM, (USCALED, SSCALED), UINT, SINT, SFLOAT of a 16-bit family.
#define ZYN_VK_16BIT(unorm, pf, write)                                                            \
    R(unorm, pf, UnsignedShortNorm, write ? Bit(UnsignedShortNorm) : 0, 2),                       \
        R(unorm + 1, pf, SignedShortNorm, write ? Bit(SignedShortNorm) : 0, 2),                   \
        R(unorm + 4, pf, UnsignedShort, write ? Bit(UnsignedShort) : 0, 2),                       \
        R(unorm + 5, pf, SignedShort, write ? Bit(SignedShort) : 0, 2),                           \
        R(unorm + 6, pf, SignedFloat, write ? Bit(SignedFloat) : 0, 2)

// UINT, SINT, SFLOAT of a 32- or 64-bit family.
#define ZYN_VK_WIDE(uint, pf, write, size)                                                        \
    R(uint, pf, UnsignedInteger, write ? Bit(UnsignedInteger) : 0, size),                         \
        R(uint + 1, pf, SignedInteger, write ? Bit(SignedInteger) : 0, size),                     \
        R(uint + 2, pf, SignedFloat, write ? Bit(SignedFloat) : 0, size)

// One ASTC 2-D footprint: UNORM and SRGB codes are 157 + 2i and 158 + 2i, the
// SFLOAT code 1000066000 + i. Only SFLOAT holds HDR blocks.
#define ZYN_VK_ASTC(i)                                                                            \
    R(157 + 2 * (i), Id(ASTC_4x4 + (i)), UnsignedByteNorm, kAllTypes & ~Bit(SignedFloat), 1),     \
        RS(158 + 2 * (i), Id(ASTC_4x4 + (i)), UnsignedByteNorm, kAllTypes & ~Bit(SignedFloat), 1), \
        R(1000066000 + (i), Id(ASTC_4x4 + (i)), SignedFloat, Bit(SignedFloat), 1)

// Two ZYNTC ids written under one code; the second is what reading gives.
#define ZYN_VK_ZYNTC(code, writtenId, readId)                                                     \
    WO(code, Id(writtenId), false), R(code, Id(readId), UnsignedByteNorm, kAllTypes, 1),          \
        WO(code + 4, Id(writtenId), true), RS(code + 4, Id(readId), UnsignedByteNorm, kAllTypes, 1)

constexpr SVkFormatRow kVkFormats[] = {
    // Packed small formats. A packed channel list names its channels from the
    // most significant bits down, as Vulkan's _PACK names do.
    RO(1, Channels("rg", 4, 4), UnsignedByteNorm, 1),
    R(2, Channels("rgba", 4, 4, 4, 4), UnsignedShortNorm, kUnsignedIntegerTypes, 2),
    RO(3, Channels("bgra", 4, 4, 4, 4), UnsignedShortNorm, 2),
    R(4, Channels("rgb", 5, 6, 5), UnsignedShortNorm, kUnsignedIntegerTypes, 2),
    RO(5, Channels("bgr", 5, 6, 5), UnsignedShortNorm, 2),
    R(6, Channels("rgba", 5, 5, 5, 1), UnsignedShortNorm, kUnsignedIntegerTypes, 2),
    RO(7, Channels("bgra", 5, 5, 5, 1), UnsignedShortNorm, 2),
    R(8, Channels("argb", 1, 5, 5, 5), UnsignedShortNorm, kUnsignedIntegerTypes, 2),

    // 8 bits per channel. The _SRGB codes are normalised: an 8-bit integer
    // texture takes its _UINT code, linear, as in the other containers.
    ZYN_VK_8BIT(9, Channels("r", 8), 1),
    RS(15, Channels("r", 8), UnsignedByteNorm, Bit(UnsignedByteNorm), 1),
    ZYN_VK_8BIT(16, Channels("rg", 8, 8), 1),
    RS(22, Channels("rg", 8, 8), UnsignedByteNorm, Bit(UnsignedByteNorm), 1),
    ZYN_VK_8BIT(23, Channels("rgb", 8, 8, 8), 1),
    RS(29, Channels("rgb", 8, 8, 8), UnsignedByteNorm, Bit(UnsignedByteNorm), 1),
    ZYN_VK_8BIT_RO(30, Channels("bgr", 8, 8, 8), 1),
    ZYN_VK_8BIT(37, Channels("rgba", 8, 8, 8, 8), 1),
    RS(43, Channels("rgba", 8, 8, 8, 8), UnsignedByteNorm, Bit(UnsignedByteNorm), 1),
    // bgra keeps its signedness and integer-ness like rgba. The codes hold one
    // byte a channel in memory order, which only the 8-bit types store: with a
    // wider type the four channels are fields of one word, blue in its top byte.
    ZYN_VK_8BIT(44, Channels("bgra", 8, 8, 8, 8), 1),
    RS(50, Channels("bgra", 8, 8, 8, 8), UnsignedByteNorm, Bit(UnsignedByteNorm), 1),

    // 10:10:10:2.
    RO(58, Channels("argb", 2, 10, 10, 10), UnsignedIntegerNorm, 4),
    RO(59, Channels("argb", 2, 10, 10, 10), SignedIntegerNorm, 4),
    RO(62, Channels("argb", 2, 10, 10, 10), UnsignedInteger, 4),
    RO(63, Channels("argb", 2, 10, 10, 10), SignedInteger, 4),
    RO(64, Channels("abgr", 2, 10, 10, 10), UnsignedIntegerNorm, 4),
    RO(65, Channels("abgr", 2, 10, 10, 10), SignedIntegerNorm, 4),
    RO(68, Channels("abgr", 2, 10, 10, 10), UnsignedInteger, 4),
    RO(69, Channels("abgr", 2, 10, 10, 10), SignedInteger, 4),

    // 16, 32 and 64 bits per channel.
    ZYN_VK_16BIT(70, Channels("r", 16), true),
    ZYN_VK_16BIT(77, Channels("rg", 16, 16), true),
    ZYN_VK_16BIT(84, Channels("rgb", 16, 16, 16), true),
    ZYN_VK_16BIT(91, Channels("rgba", 16, 16, 16, 16), true),
    ZYN_VK_WIDE(98, Channels("r", 32), true, 4),
    ZYN_VK_WIDE(101, Channels("rg", 32, 32), true, 4),
    ZYN_VK_WIDE(104, Channels("rgb", 32, 32, 32), true, 4),
    ZYN_VK_WIDE(107, Channels("rgba", 32, 32, 32, 32), true, 4),
    ZYN_VK_WIDE(110, Channels("r", 64), false, 8),
    ZYN_VK_WIDE(113, Channels("rg", 64, 64), false, 8),
    ZYN_VK_WIDE(116, Channels("rgb", 64, 64, 64), false, 8),
    ZYN_VK_WIDE(119, Channels("rgba", 64, 64, 64, 64), false, 8),

    // Packed floats, depth and stencil. Each code is written from the channel
    // types whose fields hold what it names: B10G11R11_UFLOAT 11- and 10-bit
    // floats, the _SFLOAT depths 32-bit floats, the _UNORM depths unsigned
    // integers; in the same fields another type holds numbers that read back
    // as other values. The shared exponent's fields and stencil values are
    // stored alike whatever the type.
    R(122, Channels("bgr", 10, 11, 11), UnsignedFloat, Bit(UnsignedFloat), 4),
    R(123, Id(SharedExponentR9G9B9E5), UnsignedFloat, kAllTypes, 4),
    R(124, Channels("d", 16), UnsignedShortNorm, kUnsignedIntegerTypes, 2),
    R(125, Channels("xd", 8, 24), UnsignedIntegerNorm, kUnsignedIntegerTypes, 4),
    R(126, Channels("d", 32), SignedFloat, kFloatTypes, 4),
    R(127, Channels("s", 8), UnsignedByte, kAllTypes, 1),
    // D16_UNORM_S8_UINT (128) has no row: its texels take 4 bytes, which no
    // pixel format describes (ds 16,8 has 3).
    R(129, Channels("ds", 24, 8), UnsignedIntegerNorm, kUnsignedIntegerTypes, 4),
    // Depth in the low 32 bits of the 64-bit texel, stencil in the next byte.
    R(130, Channels("xsd", 24, 8, 32), SignedFloat, kFloatTypes, 4),

    // BC1 to BC7. DXT2 and DXT4 are written as BC2 and BC3 and read back so.
    RO(131, Id(BC1), UnsignedByteNorm, 1),
    RO(132, Id(BC1), UnsignedByteNorm, 1, esRGB),
    R(133, Id(BC1), UnsignedByteNorm, kAllTypes, 1),
    RS(134, Id(BC1), UnsignedByteNorm, kAllTypes, 1),
    WO(135, Id(DXT2), false),
    R(135, Id(BC2), UnsignedByteNorm, kAllTypes, 1),
    WO(136, Id(DXT2), true),
    RS(136, Id(BC2), UnsignedByteNorm, kAllTypes, 1),
    WO(137, Id(DXT4), false),
    R(137, Id(BC3), UnsignedByteNorm, kAllTypes, 1),
    WO(138, Id(DXT4), true),
    RS(138, Id(BC3), UnsignedByteNorm, kAllTypes, 1),
    R(139, Id(BC4), UnsignedByteNorm, kUnsignedTypes, 1),
    R(140, Id(BC4), SignedByteNorm, kSignedTypes, 1),
    R(141, Id(BC5), UnsignedByteNorm, kUnsignedTypes, 1),
    R(142, Id(BC5), SignedByteNorm, kSignedTypes, 1),
    RO(143, Id(BC6), UnsignedFloat, 1),
    RO(144, Id(BC6), SignedFloat, 1),
    RO(145, Id(BC7), UnsignedByteNorm, 1),
    RO(146, Id(BC7), UnsignedByteNorm, 1, esRGB),

    // ETC2 and EAC.
    R(147, Id(ETC2_RGB), UnsignedByteNorm, kAllTypes, 1),
    RS(148, Id(ETC2_RGB), UnsignedByteNorm, kAllTypes, 1),
    R(149, Id(ETC2_RGB_A1), UnsignedByteNorm, kAllTypes, 1),
    RS(150, Id(ETC2_RGB_A1), UnsignedByteNorm, kAllTypes, 1),
    R(151, Id(ETC2_RGBA), UnsignedByteNorm, kAllTypes, 1),
    RS(152, Id(ETC2_RGBA), UnsignedByteNorm, kAllTypes, 1),
    // EAC channels decode to 16 bits.
    R(153, Id(EAC_R11), UnsignedShortNorm, kUnsignedTypes, 1),
    R(154, Id(EAC_R11), SignedShortNorm, kSignedTypes, 1),
    R(155, Id(EAC_RG11), UnsignedShortNorm, kUnsignedTypes, 1),
    R(156, Id(EAC_RG11), SignedShortNorm, kSignedTypes, 1),

    // ASTC 2-D footprints in the id order of the pixel formats.
    ZYN_VK_ASTC(0), ZYN_VK_ASTC(1), ZYN_VK_ASTC(2), ZYN_VK_ASTC(3), ZYN_VK_ASTC(4),
    ZYN_VK_ASTC(5), ZYN_VK_ASTC(6), ZYN_VK_ASTC(7), ZYN_VK_ASTC(8), ZYN_VK_ASTC(9),
    ZYN_VK_ASTC(10), ZYN_VK_ASTC(11), ZYN_VK_ASTC(12), ZYN_VK_ASTC(13),

    // ZYNTC: the RGB ids of ZYNTC I share the code of their RGBA twins.
    ZYN_VK_ZYNTC(1000054000, ZYNTCI_2bpp_RGB, ZYNTCI_2bpp_RGBA),
    ZYN_VK_ZYNTC(1000054001, ZYNTCI_4bpp_RGB, ZYNTCI_4bpp_RGBA),
    R(1000054002, Id(ZYNTCII_2bpp), UnsignedByteNorm, kAllTypes, 1),
    R(1000054003, Id(ZYNTCII_4bpp), UnsignedByteNorm, kAllTypes, 1),
    RS(1000054006, Id(ZYNTCII_2bpp), UnsignedByteNorm, kAllTypes, 1),
    RS(1000054007, Id(ZYNTCII_4bpp), UnsignedByteNorm, kAllTypes, 1),

    // YUY2 is G8B8G8R8_422_UNORM whatever the colour space; it reads as sRGB.
    {1000156000, Id(YUY2), UnsignedByteNorm, esRGB, kAllTypes, false, true, 1},
};

#undef ZYN_VK_8BIT
#undef ZYN_VK_8BIT_RO
#undef ZYN_VK_16BIT
#undef ZYN_VK_WIDE
#undef ZYN_VK_ASTC
#undef ZYN_VK_ZYNTC

const SVkFormatRow* FindWriteRow(ZYNTexLibPixelFormat pixelFormat, uint32_t channelType, bool srgbCode)
{
    if (channelType >= NumVarTypes)
        return nullptr;
    for (const SVkFormatRow& row : kVkFormats)
        if (row.PixelFormat == pixelFormat && row.SRGBCode == srgbCode && (row.WriteTypes & Bit(channelType)))
            return &row;
    return nullptr;
}

const SVkFormatRow* FindReadRow(uint32_t vkFormat)
{
    for (const SVkFormatRow& row : kVkFormats)
        if (row.VkFormat == vkFormat && row.Readable)
            return &row;
    return nullptr;
}

} // namespace

std::span<const SVkFormatRow> GetVkFormatTable()
{
    return kVkFormats;
}

bool GetVkFormat(ZYNTexLibPixelFormat pixelFormat, uint32_t channelType, uint32_t colourSpace,
                 uint32_t& vkFormat)
{
    vkFormat = 0;
    if (IsSRGBHDRASTC(pixelFormat, channelType, colourSpace))
        return false;
    // An sRGB texture takes the _SRGB code where its format has one and the
    // plain code otherwise; every other colour space takes the plain code.
    const SVkFormatRow* row = colourSpace == esRGB ? FindWriteRow(pixelFormat, channelType, true) : nullptr;
    if (!row)
        row = FindWriteRow(pixelFormat, channelType, false);
    if (!row && GreyStoredAsRed(pixelFormat))
        return GetVkFormat(GreyStoredAsRed(pixelFormat), channelType, colourSpace, vkFormat);
    if (!row)
        return false;
    vkFormat = row->VkFormat;
    return true;
}

bool PixelFormatFromVk(ZYNTexLibPixelFormat& pixelFormat, uint32_t& channelType, uint32_t& colourSpace,
                       uint32_t vkFormat)
{
    const SVkFormatRow* row = FindReadRow(vkFormat);
    if (!row)
        return false;
    pixelFormat = row->PixelFormat;
    channelType = row->ChannelType;
    colourSpace = row->ColourSpace;
    return true;
}

bool VkCodeReadsAs(ZYNTexLibPixelFormat pixelFormat, uint32_t channelType)
{
    for (const SVkFormatRow& row : kVkFormats)
        if (row.Readable && row.PixelFormat == pixelFormat && row.ChannelType == channelType)
            return true;
    return false;
}

uint32_t GetVkTypeSize(uint32_t vkFormat)
{
    for (const SVkFormatRow& row : kVkFormats)
        if (row.VkFormat == vkFormat)
            return row.TypeSize;
    return 0;
}

bool IsUnsupportedVkFormat(uint32_t vkFormat)
{
    struct SRange {
        uint32_t First, Last;
    };
    static constexpr SRange kRefused[] = {
        {11, 12},   {18, 19},   {25, 26},   {32, 33},   {39, 40},
        {46, 47},   {51, 57},   {60, 61},   {66, 67},   {72, 73},
        {79, 80},   {86, 87},   {93, 94},   {1000156001, 1000156033},
    };
    for (const SRange& r : kRefused)
        if (vkFormat >= r.First && vkFormat <= r.Last)
            return true;
    return false;
}

} // namespace zyntexture
