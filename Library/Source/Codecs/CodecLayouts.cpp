#include "Codecs/CodecLayouts.h"

#include "ZYNTexLib/PixelFormatDescriptor.h"

namespace zyntexture {
namespace {

// Ids without a row have no codec; they read as 8-bit RGBA like every other
// format whose row names no layout of its own.
constexpr SCodecLayout kNoCodec = {PixelFormats::RGBA8, ELayoutType::Keep, 0};

// The 8-bit type of a variable type's kind (UIN and USN give UBN, SI gives SB).
// Codec layouts of 8-bit channels are bytes in memory order; a wider type would
// make them one packed word with the first channel in its top bits.
uint32_t ByteType(uint32_t type)
{
    return type >= UnsignedShortNorm && type <= SignedInteger ? type % 4 : type;
}

bool IsByteLayout(ZYNTexLibPixelFormat format)
{
    using namespace PixelFormats;
    return format == R8 || format == RG8 || format == RGB8 || format == RGBA8;
}

// The same channels, each 16 bits wide.
ZYNTexLibPixelFormat Widen(ZYNTexLibPixelFormat format)
{
    ZYNTexLibPixelFormat wide = format & 0xFFFFFFFFu;
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) != 0)
            wide |= uint64_t(16) << (32 + 8 * i);
    return wide;
}

} // namespace

ZYNTexLibPixelFormat GetDecompressedFormat(uint32_t id, bool forEncoder, uint32_t channelType, uint32_t& outType)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(id);
    const SCodecLayout& layout = !row ? kNoCodec : forEncoder ? row->Layouts.EncoderInput : row->Layouts.Decoded;
    ZYNTexLibPixelFormat format = layout.Format;
    outType = LayoutChannelType(layout, channelType);
    if (layout.Type == ELayoutType::KeepWideForFloat && channelType == SignedFloat)
        format = Widen(format);
    // The Unsized layouts describe the memory of other APIs' formats exactly,
    // so their types are never narrowed.
    const bool unsized = row && row->Family == ZYNTexLibFormatFamily::Unsized;
    if (!unsized && IsByteLayout(format))
        outType = ByteType(outType);
    return format;
}

} // namespace zyntexture
