/*
 * Implements the helpers that extent-changing operations share. They read the level-0 extent,
 * check that the data covers the header, make an uninitialised one-level copy of a header at a new
 * extent, and read or rescale the border metadata.
 */
#include "ImageOpsCommon.h"

#include <algorithm>
#include <cstring>

namespace zyntexture {

SExtent LevelZeroExtent(const CZYNTextureHeader& header)
{
    return SExtent{header.GetWidth(0), header.GetHeight(0), header.GetDepth(0)};
}

bool HoldsAllData(const CZYNTexture& texture)
{
    const uint64_t size = texture.GetDataSize();
    // A header describing zero bytes also counts as not holding its data.
    return size != 0 && texture.Data.size() >= size;
}

CZYNTexture MakeSingleLevelTexture(const CZYNTextureHeader& header, const SExtent& extent)
{
    CZYNTextureHeader copy(header);
    copy.Header.Width = extent.Width;
    copy.Header.Height = extent.Height;
    copy.Header.Depth = extent.Depth;
    copy.Header.NumMIPMaps = 1;
    return CZYNTexture(copy, CZYNTexture::SUninitialised{});
}

void ReadBorder(const CZYNTextureHeader& source, uint32_t border[3])
{
    border[0] = border[1] = border[2] = 0;
    const MetaDataBlock block = source.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::Border);
    // At most 12 bytes are copied; any axis the block is too short to reach keeps the 0 set just
    // above.
    if (!block.Data.empty())
        std::memcpy(border, block.Data.data(), std::min<size_t>(block.Data.size(), 3 * sizeof(uint32_t)));
}

void WriteScaledBorder(const CZYNTextureHeader& source, CZYNTextureHeader& target, const SExtent& oldExtent,
                       const SExtent& newExtent)
{
    uint32_t border[3];
    ReadBorder(source, border);
    // Multiplying before dividing keeps precision, and the quotient truncates: a border of 3 with
    // width 10 becoming 5 gives 3 * 5 / 10 = 1.
    target.SetBorder(border[0] * newExtent.Width / oldExtent.Width, border[1] * newExtent.Height / oldExtent.Height,
                     border[2] * newExtent.Depth / oldExtent.Depth);
}

} // namespace zyntexture
