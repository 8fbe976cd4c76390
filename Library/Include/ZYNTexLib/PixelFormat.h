// Pixel-format vocabulary of the texture library: the 64-bit pixel-format value,
// the enumerated format ids, codec families, channel names, variable types and
// colour spaces, and the pure functions that describe a format.
#pragma once

#include <cstdint>

namespace zyntexture {

// A pixel format. High 32 bits zero: an enumerated ZYNTexLibPixelFormatId.
// Otherwise bytes 0..3 are channel letters (position 0 first, 0 = no channel)
// and bytes 4..7 the bit width of the same positions.
using ZYNTexLibPixelFormat = uint64_t;

// The container magic and the FourCC of the library's own metadata blocks.
constexpr uint32_t kZYNMagic = 0x034E595Au;

enum ZYNTexLibPixelFormatId : uint32_t {
    ZYNTCI_2bpp_RGB = 0,
    ZYNTCI_2bpp_RGBA = 1,
    ZYNTCI_4bpp_RGB = 2,
    ZYNTCI_4bpp_RGBA = 3,
    ZYNTCII_2bpp = 4,
    ZYNTCII_4bpp = 5,
    ETC1 = 6,
    BC1 = 7,
    DXT2 = 8,
    BC2 = 9,
    DXT4 = 10,
    BC3 = 11,
    BC4 = 12,
    BC5 = 13,
    BC6 = 14,
    BC7 = 15,
    UYVY = 16,
    YUY2 = 17,
    BW1bpp = 18,
    SharedExponentR9G9B9E5 = 19,
    RGBG8888 = 20,
    GRGB8888 = 21,
    ETC2_RGB = 22,
    ETC2_RGBA = 23,
    ETC2_RGB_A1 = 24,
    EAC_R11 = 25,
    EAC_RG11 = 26,
    ASTC_4x4 = 27,
    ASTC_5x4 = 28,
    ASTC_5x5 = 29,
    ASTC_6x5 = 30,
    ASTC_6x6 = 31,
    ASTC_8x5 = 32,
    ASTC_8x6 = 33,
    ASTC_8x8 = 34,
    ASTC_10x5 = 35,
    ASTC_10x6 = 36,
    ASTC_10x8 = 37,
    ASTC_10x10 = 38,
    ASTC_12x10 = 39,
    ASTC_12x12 = 40,
    ASTC_3x3x3 = 41,
    ASTC_4x3x3 = 42,
    ASTC_4x4x3 = 43,
    ASTC_4x4x4 = 44,
    ASTC_5x4x4 = 45,
    ASTC_5x5x4 = 46,
    ASTC_5x5x5 = 47,
    ASTC_6x5x5 = 48,
    ASTC_6x6x5 = 49,
    ASTC_6x6x6 = 50,
    BASISU_ETC1S = 51,
    BASISU_UASTC = 52,
    RGBM = 53,
    RGBD = 54,
    ZYNTCI_HDR_6bpp = 55,
    ZYNTCI_HDR_8bpp = 56,
    ZYNTCII_HDR_6bpp = 57,
    ZYNTCII_HDR_8bpp = 58,
    VYUA10MSB_444 = 59,
    VYUA10LSB_444 = 60,
    VYUA12MSB_444 = 61,
    VYUA12LSB_444 = 62,
    UYV10A2_444 = 63,
    UYVA16_444 = 64,
    YUYV16_422 = 65,
    UYVY16_422 = 66,
    YUYV10MSB_422 = 67,
    YUYV10LSB_422 = 68,
    UYVY10MSB_422 = 69,
    UYVY10LSB_422 = 70,
    YUYV12MSB_422 = 71,
    YUYV12LSB_422 = 72,
    UYVY12MSB_422 = 73,
    UYVY12LSB_422 = 74,
    YUV_3Plane_444 = 270,
    YUV10MSB_3Plane_444 = 271,
    YUV10LSB_3Plane_444 = 272,
    YUV12MSB_3Plane_444 = 273,
    YUV12LSB_3Plane_444 = 274,
    YUV16_3Plane_444 = 275,
    YUV_3Plane_422 = 276,
    YUV10MSB_3Plane_422 = 277,
    YUV10LSB_3Plane_422 = 278,
    YUV12MSB_3Plane_422 = 279,
    YUV12LSB_3Plane_422 = 280,
    YUV16_3Plane_422 = 281,
    YUV_3Plane_420 = 282,
    YUV10MSB_3Plane_420 = 283,
    YUV10LSB_3Plane_420 = 284,
    YUV12MSB_3Plane_420 = 285,
    YUV12LSB_3Plane_420 = 286,
    YUV16_3Plane_420 = 287,
    YVU_3Plane_420 = 288,
    YUV_2Plane_422 = 480,
    YUV10MSB_2Plane_422 = 481,
    YUV10LSB_2Plane_422 = 482,
    YUV12MSB_2Plane_422 = 483,
    YUV12LSB_2Plane_422 = 484,
    YUV16_2Plane_422 = 485,
    YUV_2Plane_420 = 486,
    YUV10MSB_2Plane_420 = 487,
    YUV10LSB_2Plane_420 = 488,
    YUV12MSB_2Plane_420 = 489,
    YUV12LSB_2Plane_420 = 490,
    YUV16_2Plane_420 = 491,
    YUV_2Plane_444 = 492,
    YVU_2Plane_444 = 493,
    YUV10MSB_2Plane_444 = 494,
    YUV10LSB_2Plane_444 = 495,
    YVU10MSB_2Plane_444 = 496,
    YVU10LSB_2Plane_444 = 497,
    YVU_2Plane_422 = 498,
    YVU10MSB_2Plane_422 = 499,
    YVU10LSB_2Plane_422 = 500,
    YVU_2Plane_420 = 501,
    YVU10MSB_2Plane_420 = 502,
    YVU10LSB_2Plane_420 = 503,
    FirstUnsized = 700,
    LastUnsized = 834,
    NumCompressedPFs = 835, // "no format"; the default of a header
};

enum class ZYNTexLibFormatFamily : uint32_t {
    None = 0,
    ZYNTC = 1,
    ZYNTCHDR = 2,
    Unsized = 3,
    ETC = 4,
    EAC = 5,
    BC = 6,
    ASTC = 7,
    BASISU = 8,
};

enum ZYNTexLibChannelName : uint32_t {
    eNoChannel = 0,
    eRed = 1,
    eGreen = 2,
    eBlue = 3,
    eAlpha = 4,
    eLuminance = 5,
    eIntensity = 6,
    eChannelD = 7,
    eChannelS = 8,
    eChannelX = 9,
    eNumChannelNames = 10,
};

enum ZYNTexLibVariableType : uint32_t {
    UnsignedByteNorm = 0,
    SignedByteNorm = 1,
    UnsignedByte = 2,
    SignedByte = 3,
    UnsignedShortNorm = 4,
    SignedShortNorm = 5,
    UnsignedShort = 6,
    SignedShort = 7,
    UnsignedIntegerNorm = 8,
    SignedIntegerNorm = 9,
    UnsignedInteger = 10,
    SignedInteger = 11,
    SignedFloat = 12,
    UnsignedFloat = 13,
    NumVarTypes = 14,
};

enum ZYNTexLibColourSpace : uint32_t {
    eLinearRGB = 0,
    esRGB = 1,
    eBT601 = 2,
    eBT709 = 3,
    eBT2020 = 4,
    eNumColourSpaces = 5,
};

namespace ZYNTexLibHeaderFlag {
constexpr uint32_t PreMultiplied = 2;
}

// Keys of the library's own metadata blocks (FourCC kZYNMagic).
namespace ZYNTexLibMetaDataKey {
constexpr uint32_t NormalMap = 1;
constexpr uint32_t CubeMapOrder = 2;
constexpr uint32_t Orientation = 3;
constexpr uint32_t Border = 4;
constexpr uint32_t Padding = 5;
constexpr uint32_t PerChannelType = 6;
constexpr uint32_t SupercompressionGlobalData = 7;
constexpr uint32_t MaxRange = 8;
constexpr uint32_t UnsizedFormatParameters = 9;
} // namespace ZYNTexLibMetaDataKey

// Builds a channel-list pixel format from up to four letters and widths, e.g.
// MakePixelFormat('r','g','b','a',8,8,8,8). Unused positions take letter 0.
constexpr ZYNTexLibPixelFormat MakePixelFormat(char c0, char c1, char c2, char c3,
                                               uint8_t w0, uint8_t w1, uint8_t w2, uint8_t w3)
{
    return uint64_t(uint8_t(c0)) | uint64_t(uint8_t(c1)) << 8 | uint64_t(uint8_t(c2)) << 16 |
           uint64_t(uint8_t(c3)) << 24 | uint64_t(w0) << 32 | uint64_t(w1) << 40 |
           uint64_t(w2) << 48 | uint64_t(w3) << 56;
}

namespace PixelFormats {
constexpr ZYNTexLibPixelFormat R8 = MakePixelFormat('r', 0, 0, 0, 8, 0, 0, 0);
constexpr ZYNTexLibPixelFormat RG8 = MakePixelFormat('r', 'g', 0, 0, 8, 8, 0, 0);
constexpr ZYNTexLibPixelFormat RGB8 = MakePixelFormat('r', 'g', 'b', 0, 8, 8, 8, 0);
constexpr ZYNTexLibPixelFormat RGBA8 = MakePixelFormat('r', 'g', 'b', 'a', 8, 8, 8, 8);
constexpr ZYNTexLibPixelFormat R16 = MakePixelFormat('r', 0, 0, 0, 16, 0, 0, 0);
constexpr ZYNTexLibPixelFormat RG16 = MakePixelFormat('r', 'g', 0, 0, 16, 16, 0, 0);
constexpr ZYNTexLibPixelFormat RGB16 = MakePixelFormat('r', 'g', 'b', 0, 16, 16, 16, 0);
constexpr ZYNTexLibPixelFormat RGBA16 = MakePixelFormat('r', 'g', 'b', 'a', 16, 16, 16, 16);
constexpr ZYNTexLibPixelFormat L8 = MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0);
constexpr ZYNTexLibPixelFormat LA8 = MakePixelFormat('l', 'a', 0, 0, 8, 8, 0, 0);
constexpr ZYNTexLibPixelFormat L16 = MakePixelFormat('l', 0, 0, 0, 16, 0, 0, 0);
constexpr ZYNTexLibPixelFormat LA16 = MakePixelFormat('l', 'a', 0, 0, 16, 16, 0, 0);
constexpr ZYNTexLibPixelFormat RGB32 = MakePixelFormat('r', 'g', 'b', 0, 32, 32, 32, 0);
constexpr ZYNTexLibPixelFormat RGBA32 = MakePixelFormat('r', 'g', 'b', 'a', 32, 32, 32, 32);
static_assert(RGBA8 == 0x0808080861626772ull);
static_assert(RGB32 == 0x0020202000626772ull);
static_assert(R8 == 0x0000000800000072ull);
} // namespace PixelFormats

// Codec family of an enumerated format id.
ZYNTexLibFormatFamily GetFormatFamily(uint32_t id);
// True for every enumerated id (high 32 bits zero), compressed or not.
bool IsCompressedFormat(ZYNTexLibPixelFormat format);
// True for a channel list whose every named channel is exactly as wide as
// the variable type (the layout the per-texel operations work on).
bool ChannelsMatchVariableType(ZYNTexLibPixelFormat format, uint32_t type);
uint32_t GetChannelCount(ZYNTexLibPixelFormat format);
uint32_t GetBitsPerPixel(ZYNTexLibPixelFormat format);
void GetBlockDimensions(ZYNTexLibPixelFormat format, uint32_t& x, uint32_t& y, uint32_t& z);
uint32_t GetPlaneCount(ZYNTexLibPixelFormat format);
// Position of each named channel (indexed by ZYNTexLibChannelName, -1 = absent).
// False, and nothing written, for an enumerated format.
[[nodiscard]] bool GetChannelIndexMap(ZYNTexLibPixelFormat format, int32_t map[eNumChannelNames]);
ZYNTexLibChannelName ChannelNameFromLetter(uint8_t letter);
uint8_t ChannelLetterFromName(uint32_t name);
constexpr bool IsSignedVariableType(uint32_t type)
{
    return type == SignedByteNorm || type == SignedByte || type == SignedShortNorm || type == SignedShort ||
           type == SignedIntegerNorm || type == SignedInteger || type == SignedFloat;
}
constexpr bool IsFloatVariableType(uint32_t type)
{
    return type == SignedFloat || type == UnsignedFloat;
}
uint8_t GetVariableTypeBitWidth(uint32_t type);

// Channel letter and bit width at a position (0..3) of a channel-list format.
constexpr uint8_t ChannelLetterAt(ZYNTexLibPixelFormat format, uint32_t position)
{
    return uint8_t(format >> (8 * position));
}
constexpr uint8_t ChannelWidthAt(ZYNTexLibPixelFormat format, uint32_t position)
{
    return uint8_t(format >> (32 + 8 * position));
}

} // namespace zyntexture
