// Helpers of the DDS tests: textures with recognisable data, reading a DDS
// image from bytes, files and running peer tools.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ddstest {

using namespace zyntexture;

inline CZYNTexture MakeTexture(uint64_t format, uint32_t w, uint32_t h, uint32_t d = 1, uint32_t levels = 1,
                               uint32_t members = 1, uint32_t faces = 1, uint32_t type = 0, uint32_t space = 0)
{
    CZYNTextureHeader header(format, h, w, space, type);
    header.Header.Depth = d;
    header.Header.NumMIPMaps = levels;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 7 + i / 251);
    return texture;
}

inline std::string WriteDDS(const CZYNTexture& texture, bool* ok = nullptr)
{
    std::ostringstream out(std::ios::binary);
    const bool written = texture.WriteDDSFile(out);
    if (ok)
        *ok = written;
    return out.str();
}

// Reads DDS bytes through a C file handle, as the loader does.
inline CResult ReadDDSResult(const std::string& bytes, CZYNTexture& texture)
{
    FILE* file = std::tmpfile();
    if (!file)
        return FailInvalid("no temporary file");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    CResult result = texture.ReadDDSFile(file);
    std::fclose(file);
    return result;
}

inline bool ReadDDS(const std::string& bytes, CZYNTexture& texture)
{
    return ReadDDSResult(bytes, texture).Ok();
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes a DDS file directly through the writer.
inline bool SaveDDS(const CZYNTexture& texture, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    return out.is_open() && texture.WriteDDSFile(out);
}

inline bool ToolExists(const char* path)
{
    return std::system((std::string("test -x ") + path).c_str()) == 0;
}

inline bool OnPath(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its output discarded; true when it exits with 0.
inline bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline uint32_t U32At(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void SetU32At(std::string& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(uint8_t(v >> (8 * i)));
}

// A pixel format from its channel letters ('.' for none) and widths.
constexpr uint64_t CL(const char* l, uint8_t w0, uint8_t w1 = 0, uint8_t w2 = 0, uint8_t w3 = 0)
{
    auto c = [&](int i) { return l[i] == '.' ? char(0) : l[i]; };
    return MakePixelFormat(c(0), c(1), c(2), c(3), w0, w1, w2, w3);
}

// Short names of the channel types for the format tables.
constexpr uint32_t UBN = UnsignedByteNorm, SBN = SignedByteNorm, USN = UnsignedShortNorm,
                   UIN = UnsignedIntegerNorm, SIN = SignedIntegerNorm,
                   SF = SignedFloat, UF = UnsignedFloat, UB = UnsignedByte;

} // namespace ddstest
