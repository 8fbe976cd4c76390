// Textures in every data layout the ZYN container knows: plain formats of any
// shape, and the two layouts that store data differently from memory (ETC1S
// slots and the split ZYNTC HDR images).
#pragma once

#include "BasisTiny.h"
#include "ZYNTexLib/Texture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zyntest {

// Every byte of the data set, so a misplaced byte shows.
inline zyntexture::CZYNTexture MakeZYNTexture(uint64_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t members,
                                              uint32_t faces, uint32_t levels)
{
    zyntexture::CZYNTextureHeader header(format, h, w, zyntexture::esRGB, zyntexture::UnsignedByteNorm);
    header.Header.Depth = d;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    header.Header.NumMIPMaps = levels;
    zyntexture::CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 7 + 3);
    return texture;
}

inline zyntexture::MetaDataBlock MakeMetaDataBlock(uint32_t fourCC, uint32_t key, std::vector<uint8_t> data)
{
    zyntexture::MetaDataBlock block;
    block.FourCC = fourCC;
    block.Key = key;
    block.DataSize = uint32_t(data.size());
    block.Data = std::move(data);
    return block;
}

// ETC1S: an 8x8 texture with two levels; each slot holds its compressed bytes
// at the start and zeros after them, as a reader leaves it. The codebooks and
// tables are those of the tiny .basis file, under which the slices decode.
inline zyntexture::CZYNTexture MakeETC1STexture()
{
    using namespace zyntexture;
    CZYNTexture texture = MakeZYNTexture(BASISU_ETC1S, 8, 8, 1, 1, 1, 2);
    std::fill(texture.Data.begin(), texture.Data.end(), 0);
    const uint32_t lengths[2][2] = {{10, 5}, {3, 0}}; // rgb, alpha per image
    std::vector<uint8_t> global;
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            global.push_back(uint8_t(v >> (8 * i)));
    };
    // One endpoint and one selector; the endpoint, selector and table sections' lengths.
    put(1, 2), put(1, 2), put(42, 4), put(5, 4), put(43, 4), put(0, 4);
    for (const auto& image : lengths)
        for (uint32_t v : {0u, 0u, image[0], 0u, image[1]})
            put(v, 4);
    // The sections follow the descriptors.
    global.insert(global.end(), basistest::kTinyETC1S + 100, basistest::kTinyETC1S + 190);
    texture.AddMetaData(MakeMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData, global));
    // Each slice codes its blocks in its first two bytes, zeros under these
    // tables; its bytes after them go unread.
    for (uint32_t level = 0; level < 2; ++level) {
        uint8_t* slot = texture.GetDataPtr(level, 0, 0, 0);
        for (uint32_t i = 0; i < lengths[level][0] + lengths[level][1]; ++i) {
            const uint32_t inSlice = i < lengths[level][0] ? i : i - lengths[level][0];
            slot[i] = inSlice < 2 ? 0 : uint8_t(0x40 + level * 16 + i);
        }
    }
    return texture;
}

} // namespace zyntest
