// Helpers shared by the KTX 2.0 tests: building textures with known contents,
// writing and reading them through memory, and editing file bytes.
#pragma once

#include "FileFormats/KTX2File.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace ktx2test {

using namespace zyntexture;

struct STextureShape {
    ZYNTexLibPixelFormat Format;
    uint32_t Width, Height, Depth = 1, Members = 1, Faces = 1, Levels = 1;
    uint32_t ChannelType = UnsignedByteNorm;
    uint32_t ColourSpace = eLinearRGB;
};

// A texture of the given shape whose bytes count up from a seed.
inline CZYNTexture MakeTexture(const STextureShape& s, uint8_t seed = 1)
{
    CZYNTextureHeader header(s.Format, s.Height, s.Width, s.ColourSpace, s.ChannelType);
    header.Header.Depth = s.Depth;
    header.Header.NumArrayMembers = s.Members;
    header.Header.NumFaces = s.Faces;
    header.Header.NumMIPMaps = s.Levels;
    CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(seed + i * 7 + (i >> 8));
    return texture;
}

inline std::string WriteToString(const CZYNTexture& texture, bool* ok = nullptr)
{
    std::ostringstream out(std::ios::binary);
    const bool written = texture.WriteKTX2File(out);
    if (ok)
        *ok = written;
    return out.str();
}

inline bool ReadFromString(const std::string& bytes, CZYNTexture& texture)
{
    std::istringstream in(bytes, std::ios::binary);
    return ReadKTX2Texture(texture, in).Ok();
}

inline uint32_t GetU32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline uint64_t GetU64(const std::string& b, size_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

inline void PutU32(std::string& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

inline void PutU64(std::string& b, size_t at, uint64_t v)
{
    std::memcpy(b.data() + at, &v, 8);
}

// Offsets of the header fields used by the tests.
namespace Field {
constexpr size_t VkFormat = 12, TypeSize = 16, Width = 20, Height = 24, Depth = 28, Layers = 32, Faces = 36,
                 Levels = 40, Scheme = 44, DfdOffset = 48, DfdLength = 52, KvdOffset = 56, KvdLength = 60,
                 SgdOffset = 64, SgdLength = 72, Index = 80;
}

constexpr ZYNTexLibPixelFormat kRGBA8 = PixelFormats::RGBA8;

} // namespace ktx2test
