// Small textures built in tests, and byte helpers.
#pragma once

#include "ZYNTexLib/Transcode.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace zyntest {

using namespace zyntexture;

// The header takes height before width. The byte copy is capped at the allocated size, so shorter
// input leaves the remaining bytes untouched and longer input is cut off.
inline CZYNTexture MakeTexture(ZYNTexLibPixelFormat format, uint32_t width, uint32_t height, uint32_t type,
                               uint32_t colourSpace = 0, const std::vector<uint8_t>& bytes = {}, uint32_t levels = 1)
{
    CZYNTextureHeader header(format, height, width, colourSpace, type);
    header.Header.NumMIPMaps = levels;
    CZYNTexture texture(header);
    if (!bytes.empty())
        std::memcpy(texture.Data.data(), bytes.data(), std::min(bytes.size(), texture.Data.size()));
    return texture;
}

// All four channel types get the same type. jobs is passed through as JobCount, and 0 leaves the
// choice to the transcoder.
inline STranscodeOptions Target(ZYNTexLibPixelFormat format, uint32_t type, uint32_t colourSpace = 0, uint32_t jobs = 0)
{
    STranscodeOptions o;
    o.PixelFormat = format;
    for (uint32_t& t : o.ChannelTypes)
        t = type;
    o.ColourSpace = colourSpace;
    o.JobCount = jobs;
    return o;
}

// Returns the values' bytes in memory order, so multi-byte values keep host byte order.
template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    if (!out.empty())
        std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Reads the index-th T with memcpy, so Data needs no alignment for T; index × sizeof(T) plus
// sizeof(T) must lie within Data.
template <typename T>
T At(const CZYNTexture& texture, size_t index)
{
    T v;
    std::memcpy(&v, texture.Data.data() + index * sizeof(T), sizeof(T));
    return v;
}

// Unused letters and widths stay 0. For example, PF("rgb", {5, 6, 5}) passes 'r', 'g', 'b', 0 and
// widths 5, 6, 5, 0.
constexpr ZYNTexLibPixelFormat PF(const char* letters, std::initializer_list<int> widths)
{
    uint8_t w[4] = {0, 0, 0, 0};
    int i = 0;
    for (int x : widths)
        w[i++] = uint8_t(x);
    char c[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 && letters[k]; ++k)
        c[k] = letters[k];
    return MakePixelFormat(c[0], c[1], c[2], c[3], w[0], w[1], w[2], w[3]);
}

} // namespace zyntest
