/*
 * Answers questions about a pixel format, which is either a small id with its facts in the
 * descriptor table or a channel list, told apart by nonzero upper 32 bits, with four letter and
 * width slots. Id answers come from the table row through FindRow, and channel-list answers are
 * worked out slot by slot, with kChannelLetters turning letters into channel names and back.
 */
#include "ZYNTexLib/PixelFormat.h"

#include "ZYNTexLib/PixelFormatDescriptor.h"

namespace zyntexture {
namespace {

// Answer for channel lists and ids without a row: no channels, no bits,
// a 1x1x1 block on one plane.
constexpr SPixelFormatDescriptor kNoFormat = {NumCompressedPFs, nullptr, nullptr, ZYNTexLibFormatFamily::None,
                                              0, 0, 1, 1, 1, 1, false, {}, {}, 4, ESizeRule::WholeBlocks, {}};

const SPixelFormatDescriptor& FindRow(ZYNTexLibPixelFormat format)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    // Ids without a row and every channel list get kNoFormat, so callers never receive a null row.
    return row ? *row : kNoFormat;
}

constexpr char kChannelLetters[eNumChannelNames] = {0, 'r', 'g', 'b', 'a', 'l', 'i', 'd', 's', 'x'};

} // namespace

ZYNTexLibFormatFamily GetFormatFamily(uint32_t id)
{
    return FindRow(id).Family;
}

bool IsCompressedFormat(ZYNTexLibPixelFormat format)
{
    // Every small id counts as compressed here, the table's YUV rows included.
    return (format >> 32) == 0;
}

bool ChannelsMatchVariableType(ZYNTexLibPixelFormat format, uint32_t type)
{
    if (IsCompressedFormat(format))
        return false;
    const uint32_t width = GetVariableTypeBitWidth(type);
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) != 0 && ChannelWidthAt(format, i) != width)
            return false;
    return true;
}

uint32_t GetChannelCount(ZYNTexLibPixelFormat format)
{
    if (IsCompressedFormat(format))
        return FindRow(format).Channels;
    uint32_t count = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelNameFromLetter(ChannelLetterAt(format, i)) != eNoChannel)
            ++count;
    return count;
}

uint32_t GetBitsPerPixel(ZYNTexLibPixelFormat format)
{
    if (IsCompressedFormat(format))
        return FindRow(format).BitsPerPixel;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) != 0)
            bits += ChannelWidthAt(format, i);
    return bits;
}

void GetBlockDimensions(ZYNTexLibPixelFormat format, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const SPixelFormatDescriptor& row = FindRow(format);
    x = row.BlockX;
    y = row.BlockY;
    z = row.BlockZ;
}

uint32_t GetPlaneCount(ZYNTexLibPixelFormat format)
{
    return FindRow(format).Planes;
}

bool GetChannelIndexMap(ZYNTexLibPixelFormat format, int32_t map[eNumChannelNames])
{
    if (IsCompressedFormat(format))
        return false;
    for (uint32_t i = 0; i < eNumChannelNames; ++i)
        map[i] = -1;
    for (uint32_t i = 0; i < 4; ++i)
        map[ChannelNameFromLetter(ChannelLetterAt(format, i))] = int32_t(i);
    return true;
}

ZYNTexLibChannelName ChannelNameFromLetter(uint8_t letter)
{
    for (uint32_t name = 1; name < eNumChannelNames; ++name)
        if (kChannelLetters[name] == char(letter))
            return ZYNTexLibChannelName(name);
    return eNoChannel;
}

uint8_t ChannelLetterFromName(uint32_t name)
{
    return name < eNumChannelNames ? uint8_t(kChannelLetters[name]) : 0;
}

uint8_t GetVariableTypeBitWidth(uint32_t type)
{
    // Relies on the enum's order: the 8-bit types run up to SignedByte, the 16-bit ones up to
    // SignedShort, then 32-bit integers and floats; anything later gives 0.
    if (type <= SignedByte)
        return 8;
    if (type <= SignedShort)
        return 16;
    if (type <= UnsignedFloat)
        return 32;
    return 0;
}

} // namespace zyntexture
