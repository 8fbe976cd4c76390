/*
 * Answers size questions about a texture's header and manages its metadata. MetaData maps a FourCC
 * to a map of key to block. Every add, replace and remove adjusts Header.MetaDataSize by the
 * block's FileSize, so that field stays the total of the stored blocks. The library's own blocks
 * sit under kZYNMagic and are reached through FindOwnBlock and ReplaceOwnBlock. GetDataSize does
 * its arithmetic in checked 64-bit values and returns 0 for unsized formats, out-of-range levels
 * and overflow.
 */
#include "ZYNTexLib/TextureHeader.h"

#include "Core/CheckedMath.h"

#include <algorithm>
#include <cstring>

namespace zyntexture {

// Returns a copy of the block, or a default-constructed block when either the FourCC or the key is
// missing.
MetaDataBlock FindMetaDataBlock(const MetaDataMap& map, uint32_t fourCC, uint32_t key)
{
    const auto owner = map.find(fourCC);
    if (owner == map.end())
        return {};
    const auto block = owner->second.find(key);
    if (block == owner->second.end())
        return {};
    return block->second;
}

// Depth, array members, faces and mip levels all start at 1; metadata is left at its default.
CZYNTextureHeader::CZYNTextureHeader(uint64_t pixelFormat, uint32_t height, uint32_t width,
                                     uint32_t colourSpace, uint32_t channelType)
{
    Header.PixelFormat = pixelFormat;
    Header.Height = height;
    Header.Width = width;
    Header.ColourSpace = colourSpace;
    Header.ChannelType = channelType;
    Header.Depth = Header.NumArrayMembers = Header.NumFaces = Header.NumMIPMaps = 1;
}

const MetaDataBlock* CZYNTextureHeader::FindOwnBlock(uint32_t key) const
{
    const auto owner = MetaData.find(kZYNMagic);
    if (owner == MetaData.end())
        return nullptr;
    const auto block = owner->second.find(key);
    return block == owner->second.end() ? nullptr : &block->second;
}

MetaDataBlock& CZYNTextureHeader::ReplaceOwnBlock(uint32_t key, uint32_t dataSize)
{
    // operator[] creates a default block when the key is absent, and the FourCC/Key test tells
    // that fresh block from a stored one, so only a stored block's size is subtracted.
    MetaDataBlock& block = MetaData[kZYNMagic][key];
    if (block.FourCC == kZYNMagic && block.Key == key)
        Header.MetaDataSize -= uint32_t(block.FileSize());
    block.FourCC = kZYNMagic;
    block.Key = key;
    block.DataSize = dataSize;
    // The payload is always reset to dataSize zero bytes, so callers must rewrite every byte they
    // care about.
    block.Data.assign(dataSize, 0);
    Header.MetaDataSize += uint32_t(block.FileSize());
    return block;
}

void CZYNTextureHeader::SetUnsizedFormatParameters(uint32_t a, uint32_t b, uint32_t c)
{
    const MetaDataBlock* existing = FindOwnBlock(ZYNTexLibMetaDataKey::UnsizedFormatParameters);
    // A block that is too short can only come from a file: replace it.
    MetaDataBlock& block = existing && existing->Data.size() >= 12
        ? MetaData[kZYNMagic][ZYNTexLibMetaDataKey::UnsizedFormatParameters]
        : ReplaceOwnBlock(ZYNTexLibMetaDataKey::UnsizedFormatParameters, 12);
    const uint32_t values[3] = {a, b, c};
    // The three values are copied in host byte order.
    std::memcpy(block.Data.data(), values, sizeof(values));
}

void CZYNTextureHeader::GetChannelTypes(uint32_t out[]) const
{
    // Handles at most 4 channels, and out must have room for that many. A channel with no byte in
    // the per-channel block falls back to Header.ChannelType.
    const uint32_t n = std::min<uint32_t>(GetChannelCount(Header.PixelFormat), 4);
    const MetaDataBlock* block = FindOwnBlock(ZYNTexLibMetaDataKey::PerChannelType);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = block && i < block->Data.size() ? block->Data[i] : Header.ChannelType;
}

void CZYNTextureHeader::SetChannelTypes(const uint32_t types[4])
{
    const MetaDataBlock* existing = FindOwnBlock(ZYNTexLibMetaDataKey::PerChannelType);
    MetaDataBlock& block = existing && existing->Data.size() >= 4
        ? MetaData[kZYNMagic][ZYNTexLibMetaDataKey::PerChannelType]
        : ReplaceOwnBlock(ZYNTexLibMetaDataKey::PerChannelType, 4);
    // Each type is cut down to a byte, and Header.ChannelType follows channel 0 so that readers of
    // the header alone see the first channel's type.
    for (uint32_t i = 0; i < 4; ++i)
        block.Data[i] = uint8_t(types[i]);
    Header.ChannelType = types[0];
}

void CZYNTextureHeader::SetChannelType(uint32_t type)
{
    // The per-channel block is only rewritten when one already exists; otherwise only the header
    // field changes.
    if (FindOwnBlock(ZYNTexLibMetaDataKey::PerChannelType)) {
        const uint32_t types[4] = {type, type, type, type};
        SetChannelTypes(types);
    } else {
        Header.ChannelType = type;
    }
}

uint32_t CZYNTextureHeader::GetWidth(uint32_t level) const
{
    // Returns 0 for a level past the last mip level, otherwise a value of at least 1.
    return level < Header.NumMIPMaps ? std::max(1u, LevelShift(Header.Width, level)) : 0;
}

uint32_t CZYNTextureHeader::GetHeight(uint32_t level) const
{
    return level < Header.NumMIPMaps ? std::max(1u, LevelShift(Header.Height, level)) : 0;
}

uint32_t CZYNTextureHeader::GetDepth(uint32_t level) const
{
    return level < Header.NumMIPMaps ? std::max(1u, LevelShift(Header.Depth, level)) : 0;
}

uint32_t CZYNTextureHeader::GetSummedDepth(uint32_t levels) const
{
    uint32_t sum = 0;
    // Levels past NumMIPMaps are not counted, so asking for more levels than there are gives the
    // full sum.
    for (uint32_t i = 0; i < std::min(levels, Header.NumMIPMaps); ++i)
        sum += GetDepth(i);
    return sum;
}

namespace {

// Bits of one level of a ZYNTC HDR format: a 4 bpp luminance image plus a
// chroma image at the rest of the rate on the format's block grid. The
// luminance grid is that block narrowed to 4 bpp's share of it: half as wide
// beside a 2 bpp chroma image, the same beside a 4 bpp one.
CheckedU64 ZYNTCHDRLevelBits(uint64_t bpp, uint64_t bx, uint64_t by, uint64_t w, uint64_t h)
{
    // Example: with bpp 8 and a block width of 8, chroma is 4 bpp and the luma grid is 8 wide;
    // with bpp 6 it is 2 bpp and 4 wide.
    const uint64_t chromaBpp = bpp - 4;
    const uint64_t lumaX = bx * chromaBpp / 4;
    return CheckedU64(RoundUp(w, lumaX)) * RoundUp(h, by) * 4 +
           CheckedU64(RoundUp(w, bx)) * RoundUp(h, by) * chromaBpp;
}

} // namespace

uint64_t CZYNTextureHeader::GetDataSize(int32_t level, bool allArrayMembers, bool allFaces) const
{
    // A negative level means every mip level; otherwise only that level, and a level at or past
    // NumMIPMaps gives first >= end and a result of 0.
    const uint32_t first = level < 0 ? 0u : uint32_t(level);
    const uint32_t end = level < 0 ? Header.NumMIPMaps
                                   : std::min<uint32_t>(uint32_t(level) + 1u, Header.NumMIPMaps);
    if (first >= end)
        return 0;

    const uint64_t format = Header.PixelFormat;
    const bool enumerated = IsCompressedFormat(format);
    const ZYNTexLibFormatFamily family =
        enumerated ? GetFormatFamily(uint32_t(format)) : ZYNTexLibFormatFamily::None;
    // Unsized compressed formats have no size that can be worked out from the header, so they
    // report 0.
    if (enumerated && family == ZYNTexLibFormatFamily::Unsized)
        return 0;

    const uint64_t bpp = GetBitsPerPixel(format);
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(format, bx, by, bz);

    // Every product is checked: a header read from a file may hold any sizes,
    // and a wrapped size would let a reader allocate too little.
    const auto levelBits = [&](uint32_t l) {
        const uint64_t w = std::max(1u, LevelShift(Header.Width, l));
        const uint64_t h = std::max(1u, LevelShift(Header.Height, l));
        const uint64_t d = std::max(1u, LevelShift(Header.Depth, l));
        // Formats that are not compressed are bpp * w * h * d bits with no rounding to blocks.
        if (!enumerated)
            return CheckedU64(bpp) * w * h * d;
        if (family == ZYNTexLibFormatFamily::ZYNTCHDR)
            return ZYNTCHDRLevelBits(bpp, bx, by, w, h);
        const uint64_t rw = RoundUp(w, bx), rh = RoundUp(h, by), rd = RoundUp(d, bz);
        if (family == ZYNTexLibFormatFamily::ASTC)
            return CheckedU64(rw / bx) * (rh / by) * (rd / bz) * 128;
        return CheckedU64(bpp) * rw * rh * rd;
    };
    // From level 32 on every level is 1x1x1, so a header from a file that
    // claims billions of levels costs 33 steps, not billions.
    const uint32_t walkedEnd = std::min(end, std::max(first, 32u) + 1);
    CheckedU64 bits(0);
    for (uint32_t l = first; l < walkedEnd; ++l)
        bits += levelBits(l);
    // Example: first 0 and end 1000 give walkedEnd 33, so levels 0 to 32 are summed and level 32's
    // bits are then added 967 more times.
    if (walkedEnd < end)
        bits += levelBits(walkedEnd - 1) * (end - walkedEnd);
    // Bits are turned into bytes after all levels are summed, so a level smaller than a byte still
    // counts toward the total.
    CheckedU64 bytes = bits / 8;
    if (allArrayMembers)
        bytes *= Header.NumArrayMembers;
    if (allFaces)
        bytes *= Header.NumFaces;
    // An overflow anywhere in the chain gives 0, the same as an unsized format.
    return bytes.ValueOr(0);
}

uint32_t CZYNTextureHeader::GetOrientation(uint32_t axis) const
{
    const MetaDataBlock* block = FindOwnBlock(ZYNTexLibMetaDataKey::Orientation);
    // An axis with no stored byte, or a texture with no orientation block, reads as 0.
    return block && axis < block->Data.size() ? block->Data[axis] : 0;
}

void CZYNTextureHeader::SetOrientation(uint32_t flags)
{
    MetaDataBlock& block = ReplaceOwnBlock(ZYNTexLibMetaDataKey::Orientation, 3);
    // Each axis byte stores its own flag value (1, 2 or 4) or 0, so GetOrientation returns that
    // bit rather than 1.
    block.Data[0] = (flags & 1) ? 1 : 0;
    block.Data[1] = (flags & 2) ? 2 : 0;
    block.Data[2] = (flags & 4) ? 4 : 0;
}

void CZYNTextureHeader::SetBorder(uint32_t x, uint32_t y, uint32_t z)
{
    MetaDataBlock& block = ReplaceOwnBlock(ZYNTexLibMetaDataKey::Border, 12);
    const uint32_t values[3] = {x, y, z};
    std::memcpy(block.Data.data(), values, sizeof(values));
}

MetaDataBlock CZYNTextureHeader::GetMetaDataBlock(uint32_t fourCC, uint32_t key) const
{
    return FindMetaDataBlock(MetaData, fourCC, key);
}

bool CZYNTextureHeader::HasMetaData(uint32_t fourCC, uint32_t key) const
{
    const auto owner = MetaData.find(fourCC);
    return owner != MetaData.end() && owner->second.count(key) != 0;
}

void CZYNTextureHeader::AddMetaData(const MetaDataBlock& block)
{
    // Creates the FourCC's inner map if it is missing. A block already stored under the same key
    // has its size taken off before it is overwritten.
    auto& inner = MetaData[block.FourCC];
    const auto existing = inner.find(block.Key);
    if (existing != inner.end())
        Header.MetaDataSize -= uint32_t(existing->second.FileSize());
    MetaDataBlock& stored = inner[block.Key];
    stored = block;
    // Data is cut or extended to DataSize, so what is stored always matches the size that FileSize
    // and MetaDataSize count.
    stored.Data.resize(stored.DataSize); // the size field is what files and MetaDataSize count
    Header.MetaDataSize += uint32_t(stored.FileSize());
}

bool CZYNTextureHeader::RemoveMetaData(uint32_t fourCC, uint32_t key)
{
    const auto owner = MetaData.find(fourCC);
    if (owner == MetaData.end())
        return false;
    const auto block = owner->second.find(key);
    if (block == owner->second.end())
        return false;
    Header.MetaDataSize -= uint32_t(block->second.FileSize());
    owner->second.erase(block);
    // An owner left with no blocks is erased, so HasMetaData and iteration never meet an empty
    // FourCC entry.
    if (owner->second.empty())
        MetaData.erase(owner);
    return true;
}

} // namespace zyntexture
