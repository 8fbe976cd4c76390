// Helpers for the file-format tests: files in the test output folder, and
// ImageMagick as the independent peer (always the system binaries).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace iotest {

inline std::string OutputPath(const std::string& name)
{
    return std::string(ZYN_TEST_OUTPUT_DIR) + "/" + name;
}

inline bool FileExists(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return f.is_open();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void StoreU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline void AppendU32(std::vector<uint8_t>& b, uint32_t v)
{
    b.resize(b.size() + 4);
    StoreU32(b, b.size() - 4, v);
}

// A Softimage PIC header that declares w x h pixels, followed by its one
// channel packet: 8 bits, mixed runs, RGB.
inline std::vector<uint8_t> PicHeader(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> b = {0x53, 0x80, 0xF6, 0x34};
    b.resize(88, 0);
    b.insert(b.end(), {'P', 'I', 'C', 'T', uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h)});
    b.resize(104, 0); // ratio, fields, padding
    b.insert(b.end(), {0, 8, 2, 0xE0});
    return b;
}

// Runs a shell command; true when it exited with status 0.
inline bool RunCommand(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline const char* kConvert = "/usr/bin/convert";

// The bytes of a file ImageMagick writes from its arguments (the coder, such
// as "bmp3:", before the output name); empty when it fails.
inline std::vector<uint8_t> ConvertedBytes(const std::string& name, const std::string& arguments,
                                           const std::string& coder = std::string())
{
    const std::string path = OutputPath(name);
    if (!RunCommand(std::string(kConvert) + " " + arguments + " " + coder + "'" + path + "'"))
        return {};
    return ReadBytes(path);
}

inline std::vector<uint8_t> Text(const char* s)
{
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

// ImageMagick's raw dump of the first frame of an image file (map: gray,
// graya, rgb, rgba), samples little-endian at the given depth, rows top to
// bottom as the file's orientation says.
inline std::vector<uint8_t> ImageMagickDump(const std::string& image, const std::string& map, int depth,
                                            const std::string& extra = std::string())
{
    const std::string out = image + "." + map + std::to_string(depth) + ".raw";
    std::remove(out.c_str());
    if (!RunCommand(std::string(kConvert) + " '" + image + "[0]' -auto-orient " + extra + " -depth " + std::to_string(depth) +
             " -endian LSB " + map + ":'" + out + "'"))
        return {};
    return ReadBytes(out);
}

} // namespace iotest
