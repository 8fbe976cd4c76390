#include "Codecs/CodecLayouts.h"

#include <iterator>

namespace zyntexture {
namespace {

constexpr int8_t kKeepType = -1;
constexpr int8_t kSignedByteWhenSigned = -2;

// One entry per run of three Unsized ids (700 + 3k .. 702 + 3k).
struct SUnsizedLayout {
    ZYNTexLibPixelFormat format;
    int8_t type; // a variable type, kKeepType or kSignedByteWhenSigned
};

constexpr ZYNTexLibPixelFormat L(char a, char b, char c, char d, uint8_t wa, uint8_t wb, uint8_t wc, uint8_t wd)
{
    return MakePixelFormat(a, b, c, d, wa, wb, wc, wd);
}

constexpr SUnsizedLayout kUnsized[] = {
    {L('a', 'x', 0, 0, 8, 24, 0, 0), kKeepType},
    {L('r', 0, 0, 0, 8, 0, 0, 0), kSignedByteWhenSigned},
    {L('r', 0, 0, 0, 16, 0, 0, 0), UnsignedShortNorm},
    {L('r', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm},
    {L('r', 'g', 0, 0, 8, 8, 0, 0), kSignedByteWhenSigned},
    {L('r', 'g', 0, 0, 16, 16, 0, 0), UnsignedShortNorm},
    {L('r', 'g', 0, 0, 32, 32, 0, 0), UnsignedIntegerNorm},
    {L('r', 'g', 'b', 0, 8, 8, 8, 0), kKeepType},
    {L('r', 'g', 'b', 0, 16, 16, 16, 0), UnsignedShortNorm},
    {L('r', 'g', 'b', 0, 32, 32, 32, 0), UnsignedIntegerNorm},
    {L('r', 'g', 'b', 'a', 8, 8, 8, 8), kKeepType},
    {L('r', 'g', 'b', 'a', 16, 16, 16, 16), UnsignedShortNorm},
    {L('r', 'g', 'b', 'a', 32, 32, 32, 32), UnsignedIntegerNorm},
    {L('a', 'r', 'g', 'b', 4, 4, 4, 4), UnsignedShortNorm},
    {L('a', 'r', 'g', 'b', 8, 3, 3, 2), UnsignedShortNorm},
    {L('a', 'r', 'g', 'b', 1, 5, 5, 5), UnsignedShortNorm},
    {L('r', 'g', 'b', 'a', 5, 5, 5, 1), UnsignedShortNorm},
    {L('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedShortNorm},
    {L('a', 'b', 'g', 'r', 2, 10, 10, 10), UnsignedIntegerNorm},
    {L('r', 'b', 'g', 'a', 10, 10, 10, 2), UnsignedIntegerNorm},
    {L('x', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm},
    {L('s', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm},
    {L('s', 'x', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm},
    {L('d', 's', 0, 0, 24, 8, 0, 0), UnsignedIntegerNorm},
    {SharedExponentR9G9B9E5, UnsignedFloat},
    {L('r', 'g', 'b', 0, 11, 11, 10, 0), UnsignedFloat},
    {L('b', 'g', 'r', 0, 10, 11, 11, 0), UnsignedFloat},
    {L('b', 'g', 'r', 'a', 8, 8, 8, 8), kKeepType},
    {RGBG8888, kKeepType},
    {GRGB8888, kKeepType},
    {UYVY, kKeepType},
    {YUY2, kKeepType},
    {YUV_2Plane_444, kKeepType},
    {YVU_2Plane_444, kKeepType},
    {496, kKeepType},
    {YUV_2Plane_422, kKeepType},
    {YVU_2Plane_422, kKeepType},
    {499, kKeepType},
    {YUV_2Plane_420, kKeepType},
    {YVU_2Plane_420, kKeepType},
    {502, kKeepType},
    {YUV_3Plane_444, kKeepType},
    {271, kKeepType},
    {YUV_3Plane_420, kKeepType},
    {YVU_3Plane_420, kKeepType},
};
static_assert(std::size(kUnsized) * 3 == LastUnsized - FirstUnsized + 1, "one entry per three Unsized ids");

uint32_t FloatInputType(uint32_t type)
{
    return IsSignedVariableType(type) ? SignedFloat : UnsignedFloat;
}

uint32_t SignedByteIfSigned(uint32_t type)
{
    return IsSignedVariableType(type) ? SignedByteNorm : type;
}

// The 8-bit type of a variable type's kind (UIN and USN give UBN, SI gives SB).
// Codec layouts of 8-bit channels are bytes in memory order; a wider type would
// make them one packed word with the first channel in its top bits.
uint32_t ByteType(uint32_t type)
{
    return type >= UnsignedShortNorm && type <= SignedInteger ? type % 4 : type;
}

} // namespace

namespace {

ZYNTexLibPixelFormat CodecLayout(uint32_t id, bool forEncoder, uint32_t channelType, uint32_t& outType)
{
    using namespace PixelFormats;
    outType = channelType;
    const bool isSigned = IsSignedVariableType(channelType);
    switch (id) {
    case ETC1:
    case ETC2_RGB:
        if (forEncoder)
            break;
        outType = UnsignedByteNorm;
        return RGB8;
    case ETC2_RGBA:
    case ETC2_RGB_A1:
        if (forEncoder)
            break;
        return RGBA8;
    case EAC_R11:
        if (forEncoder)
            break;
        outType = isSigned ? SignedShortNorm : UnsignedShortNorm;
        return R16;
    case EAC_RG11:
        if (forEncoder)
            break;
        outType = isSigned ? SignedShortNorm : UnsignedShortNorm;
        return RG16;
    case BC4:
        if (forEncoder)
            return RGBA8;
        outType = SignedByteIfSigned(channelType);
        return R8;
    case BC5:
        if (forEncoder)
            return RGBA8;
        outType = SignedByteIfSigned(channelType);
        return RG8;
    default:
        if (id >= ASTC_4x4 && id <= ASTC_6x6x6)
            return channelType == SignedFloat ? RGBA16 : RGBA8;
        if (id >= ZYNTCI_HDR_6bpp && id <= ZYNTCII_HDR_8bpp) {
            outType = SignedFloat;
            return RGB32;
        }
        if (id >= FirstUnsized && id <= LastUnsized) {
            const SUnsizedLayout& e = kUnsized[(id - FirstUnsized) / 3];
            if (e.type == kSignedByteWhenSigned)
                outType = SignedByteIfSigned(channelType);
            else if (e.type != kKeepType)
                outType = uint32_t(e.type);
            return e.format;
        }
        return RGBA8;
    }
    // The ETC and EAC encoders take float RGBA.
    outType = FloatInputType(channelType);
    return RGBA32;
}

bool IsByteLayout(ZYNTexLibPixelFormat format)
{
    using namespace PixelFormats;
    return format == R8 || format == RG8 || format == RGB8 || format == RGBA8;
}

} // namespace

ZYNTexLibPixelFormat GetDecompressedFormat(uint32_t id, bool forEncoder, uint32_t channelType, uint32_t& outType)
{
    const ZYNTexLibPixelFormat format = CodecLayout(id, forEncoder, channelType, outType);
    const bool unsized = id >= FirstUnsized && id <= LastUnsized;
    if (!unsized && IsByteLayout(format))
        outType = ByteType(outType);
    return format;
}

} // namespace zyntexture
