// Helpers for the file-format tests: files in the test output folder, and
// ImageMagick as the independent peer (always the system binaries).
#pragma once

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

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

// A PIC of w x h pixels of one RGB colour: each scanline one run of its
// mixed run-length packet, 6 bytes.
inline std::vector<uint8_t> FlatPic(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> bytes = PicHeader(w, h);
    for (uint32_t y = 0; y < h; ++y)
        bytes.insert(bytes.end(), {128, uint8_t(w >> 8), uint8_t(w), r, g, b});
    return bytes;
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
// bottom as the file's orientation says, written beside the image; the
// dump's path, or an empty one when ImageMagick failed.
inline std::string ImageMagickDumpFile(const std::string& image, const std::string& map, int depth,
                                       const std::string& extra = std::string())
{
    const std::string out = image + "." + map + std::to_string(depth) + ".raw";
    std::remove(out.c_str());
    if (!RunCommand(std::string(kConvert) + " '" + image + "[0]' -auto-orient " + extra + " -depth " + std::to_string(depth) +
             " -endian LSB " + map + ":'" + out + "'"))
        return std::string();
    return out;
}

// The dump's bytes (empty when ImageMagick failed).
inline std::vector<uint8_t> ImageMagickDump(const std::string& image, const std::string& map, int depth,
                                            const std::string& extra = std::string())
{
    const std::string out = ImageMagickDumpFile(image, map, depth, extra);
    return out.empty() ? std::vector<uint8_t>() : ReadBytes(out);
}

// Reads the file with the library and has ImageMagick dump it (map, 8 bits):
// a file ImageMagick refuses must be refused for `reason`; one it reads must
// give both `samples` (16-bit samples rounded to 8 bits as ImageMagick's dump
// rounds them). Returns the library's texture for further checks.
inline zyntexture::CZYNTexture ExpectReadLikeImageMagick(const std::string& path, const std::string& map,
                                                         const std::vector<uint8_t>& samples,
                                                         const std::string& reason)
{
    zyntexture::CZYNTexture t;
    const zyntexture::CResult result = t.Load(path);
    const std::vector<uint8_t> magick = ImageMagickDump(path, map, 8);
    if (samples.empty()) {
        EXPECT_EQ(result.Describe(), reason);
        EXPECT_TRUE(magick.empty()) << "ImageMagick reads it";
        return t;
    }
    EXPECT_TRUE(result.Ok()) << result.Describe();
    std::vector<uint8_t> ours = t.Data;
    if (zyntexture::GetVariableTypeBitWidth(t.GetChannelType()) == 16) {
        ours.clear();
        for (size_t i = 0; i + 1 < t.Data.size(); i += 2)
            ours.push_back(uint8_t(((t.Data[i] | t.Data[i + 1] << 8) + 128) / 257));
    }
    EXPECT_EQ(ours, samples);
    EXPECT_EQ(magick, samples);
    return t;
}

} // namespace iotest
