// Small texture fixtures for the image-operation tests.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace imageopstest {

// A texture of the given layout whose data bytes count up from 'seed'.
inline zyntexture::CZYNTexture MakeTexture(uint64_t format, uint32_t type, uint32_t width, uint32_t height,
                                           uint32_t depth = 1, uint32_t members = 1, uint32_t faces = 1,
                                           uint32_t levels = 1, uint8_t seed = 1)
{
    zyntexture::CZYNTextureHeader header(format, height, width, 0, type);
    header.Header.Depth = depth;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    header.Header.NumMIPMaps = levels;
    zyntexture::CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(seed + i);
    return texture;
}

// The three u32 of the border block, or all ~0 when it is absent.
inline std::vector<uint32_t> Border(const zyntexture::CZYNTextureHeader& header)
{
    const zyntexture::MetaDataBlock block =
        header.GetMetaDataBlock(zyntexture::kZYNMagic, zyntexture::ZYNTexLibMetaDataKey::Border);
    if (block.Data.size() < 12)
        return {~0u, ~0u, ~0u};
    std::vector<uint32_t> v(3);
    std::memcpy(v.data(), block.Data.data(), 12);
    return v;
}

template <typename T> std::vector<T> Surface(const zyntexture::CZYNTexture& t, uint32_t level, uint32_t member = 0,
                                             uint32_t face = 0)
{
    const uint8_t* p = t.GetDataPtr(level, member, face, 0);
    std::vector<T> v(size_t(t.GetDataSize(int32_t(level), false, false)) / sizeof(T));
    std::memcpy(v.data(), p, v.size() * sizeof(T));
    return v;
}

// Sets a texture's data from values of its element type.
template <typename T> void Fill(zyntexture::CZYNTexture& t, const std::vector<T>& values)
{
    ASSERT_EQ(t.Data.size(), values.size() * sizeof(T));
    std::memcpy(t.Data.data(), values.data(), t.Data.size());
}

// A texture's data as values of its element type.
template <typename T> std::vector<T> All(const zyntexture::CZYNTexture& t)
{
    std::vector<T> v(t.Data.size() / sizeof(T));
    std::memcpy(v.data(), t.Data.data(), t.Data.size());
    return v;
}

} // namespace imageopstest
