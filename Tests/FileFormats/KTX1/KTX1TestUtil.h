// Small helpers shared by the KTX 1.1 tests: textures built directly through
// CZYNTexture, and in-memory writing and reading.
#pragma once

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace ktx1test {

using namespace zyntexture;

struct SShape {
    uint32_t Width = 1, Height = 1, Depth = 1, Levels = 1, Members = 1, Faces = 1;
};

// A texture of the given format and shape whose bytes follow a pattern that
// differs from image to image, so that misplaced images show.
inline CZYNTexture MakeTexture(uint64_t format, uint32_t channelType, uint32_t colourSpace, const SShape& s)
{
    CZYNTextureHeader header(format, s.Height, s.Width, colourSpace, channelType);
    header.Header.Depth = s.Depth;
    header.Header.NumMIPMaps = s.Levels;
    header.Header.NumArrayMembers = s.Members;
    header.Header.NumFaces = s.Faces;
    CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 7 + i / 251 + 1);
    // ASTC blocks stay LDR (a void-extent header before the patterned colour),
    // since the reader takes blocks with HDR endpoints for HDR data.
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    if (row && row->Family == ZYNTexLibFormatFamily::ASTC)
        for (size_t block = 0; block + 16 <= texture.Data.size(); block += 16)
            for (size_t i = 0; i < 8; ++i)
                texture.Data[block + i] = i == 0 ? 0xFC : i == 1 ? 0xFD : 0xFF;
    return texture;
}

inline std::string WriteKTX1(const CZYNTexture& texture, bool* ok = nullptr)
{
    std::ostringstream out(std::ios::binary);
    const bool written = texture.WriteKTX1File(out);
    if (ok)
        *ok = written;
    return out.str();
}

inline bool ReadKTX(const std::string& bytes, CZYNTexture& texture)
{
    std::istringstream in(bytes, std::ios::binary);
    return texture.ReadKTXFile(in).Ok();
}

inline uint32_t U32At(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(bytes.at(offset + size_t(i)));
    return v;
}

inline void SetU32At(std::string& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + size_t(i)) = char(uint8_t(v >> (8 * i)));
}

// KTX 1.1 header field offsets.
enum : size_t {
    kGLType = 16, kGLTypeSize = 20, kGLFormat = 24, kGLInternalFormat = 28, kGLBaseInternalFormat = 32,
    kPixelWidth = 36, kPixelHeight = 40, kPixelDepth = 44, kArrayElements = 48, kFaces = 52,
    kMipLevels = 56, kKeyValueBytes = 60, kHeaderEnd = 64,
};

// A hand-made KTX 1.1 file: header fields, key/value area and image bytes.
struct SKTX1Builder {
    uint32_t GLType = 0x1401, GLTypeSize = 1, GLFormat = 0x1908, GLInternalFormat = 0x8058,
             GLBaseInternalFormat = 0x1908;
    uint32_t Width = 1, Height = 0, Depth = 0, ArrayElements = 0, Faces = 1, Levels = 1;
    std::string KeyValues;
    std::string Images;

    std::string Build() const
    {
        static const unsigned char id[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        std::string out(reinterpret_cast<const char*>(id), 12);
        out.resize(kHeaderEnd);
        const uint32_t fields[13] = {0x04030201u, GLType, GLTypeSize, GLFormat, GLInternalFormat,
                                     GLBaseInternalFormat, Width, Height, Depth, ArrayElements, Faces,
                                     Levels, uint32_t(KeyValues.size())};
        for (size_t i = 0; i < 13; ++i)
            SetU32At(out, 12 + 4 * i, fields[i]);
        return out + KeyValues + Images;
    }
};

// One key/value pair with its size field and padding.
inline std::string Pair(const std::string& key, const std::string& value)
{
    std::string body = key + std::string(1, '\0') + value;
    std::string out(4, '\0');
    SetU32At(out, 0, uint32_t(body.size()));
    out += body;
    out.append((4 - body.size() % 4) % 4, '\0');
    return out;
}

inline std::string U32Bytes(uint32_t v)
{
    std::string out(4, '\0');
    SetU32At(out, 0, v);
    return out;
}

// The packed 2:10:10:10 layouts, with alpha and with unused bits.
constexpr uint64_t kABGR2101010 = MakePixelFormat('a', 'b', 'g', 'r', 2, 10, 10, 10);
constexpr uint64_t kXBGR2101010 = MakePixelFormat('x', 'b', 'g', 'r', 2, 10, 10, 10);

} // namespace ktx1test
