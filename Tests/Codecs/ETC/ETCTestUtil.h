// Shared helpers of the ETC tests: fixtures, block hex strings, decoding to a
// common layout, PSNR.
#pragma once

#include "ZYNTexLib/ETCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace etctest {

using namespace zyntexture;

struct SFormat {
    const char* Name;
    uint32_t Id;
    bool Signed;
};

inline const std::vector<SFormat>& Formats()
{
    static const std::vector<SFormat> formats = {
        {"ETC1", ETC1, false},         {"ETC2_RGB", ETC2_RGB, false}, {"ETC2_RGBA", ETC2_RGBA, false},
        {"ETC2_RGB_A1", ETC2_RGB_A1, false}, {"EAC_R11", EAC_R11, false}, {"EAC_R11_signed", EAC_R11, true},
        {"EAC_RG11", EAC_RG11, false}, {"EAC_RG11_signed", EAC_RG11, true},
    };
    return formats;
}

inline bool IsEAC(uint32_t id)
{
    return id == EAC_R11 || id == EAC_RG11;
}

inline uint32_t BlockBytes(uint32_t id)
{
    return id == ETC2_RGBA || id == EAC_RG11 ? 16 : 8;
}

inline size_t EncodedSize(uint32_t id, uint32_t w, uint32_t h)
{
    return size_t((w + 3) / 4) * ((h + 3) / 4) * BlockBytes(id);
}

inline std::vector<uint8_t> HexBytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

using zyntest::Byte;
using zyntest::SRandom;

inline std::vector<uint8_t> MakeFixture(const std::string& name, uint32_t w, uint32_t h)
{
    return zyntest::MakeFixture(name, w, h, 777);
}

// The encoder's input: float RGBA. Signed EAC reads the bytes as -1..1.
inline std::vector<float> ToFloat(const std::vector<uint8_t>& px, bool isSigned = false)
{
    std::vector<float> out(px.size());
    for (size_t i = 0; i < px.size(); ++i)
        out[i] = isSigned ? float(px[i]) / 127.5f - 1.0f : float(px[i]) / 255.0f;
    return out;
}

// Decodes any ETC/EAC image to RGBA8 (EAC: the 16-bit values reduced to 8
// bits, signed ones mapped from -1..1 to 0..255; missing channels 0, alpha 255).
inline std::vector<uint8_t> DecodeToRGBA(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h, uint32_t id,
                                         bool isSigned)
{
    const size_t pixels = size_t(w) * h;
    std::vector<uint8_t> raw(pixels * 4);
    EXPECT_TRUE(DecompressETC(blocks.data(), raw.data(), w, h, id, isSigned).Ok());
    std::vector<uint8_t> out(pixels * 4, 0);
    for (size_t p = 0; p < pixels; ++p) {
        uint8_t* o = &out[p * 4];
        o[3] = 255;
        if (id == ETC1 || id == ETC2_RGB) {
            std::memcpy(o, &raw[p * 3], 3);
        } else if (id == ETC2_RGBA || id == ETC2_RGB_A1) {
            std::memcpy(o, &raw[p * 4], 4);
        } else {
            const uint32_t channels = id == EAC_RG11 ? 2 : 1;
            for (uint32_t c = 0; c < channels; ++c) {
                const uint16_t v = uint16_t(raw[(p * channels + c) * 2] | raw[(p * channels + c) * 2 + 1] << 8);
                o[c] = isSigned ? Byte((int16_t(v) / 32767.0 + 1.0) * 127.5) : Byte(v / 257.0);
            }
        }
    }
    return out;
}

// PSNR in dB over the channels [first, first + count) of RGBA8 images; 99 for
// identical images.
inline double PSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t first, uint32_t count)
{
    return zyntest::PSNR(a.data(), b.data(), a.size() / 4, 4, first, count);
}

// The channels a format keeps: colour channels from 0, and whether alpha.
inline void KeptChannels(uint32_t id, uint32_t& colours, bool& alpha)
{
    colours = id == EAC_R11 ? 1 : id == EAC_RG11 ? 2 : 3;
    alpha = id == ETC2_RGBA || id == ETC2_RGB_A1;
}

// What a format is meant to keep of the source: punch-through makes alpha
// binary and transparent pixels black; EAC drops the other channels.
inline std::vector<uint8_t> Expected(const std::vector<uint8_t>& px, uint32_t id)
{
    std::vector<uint8_t> out = px;
    for (size_t p = 0; p < out.size(); p += 4) {
        if (id == ETC2_RGB_A1) {
            const bool clear = out[p + 3] < 128;
            for (uint32_t c = 0; c < 3; ++c)
                out[p + c] = clear ? 0 : out[p + c];
            out[p + 3] = clear ? 0 : 255;
        }
        if (id == ETC1 || id == ETC2_RGB)
            out[p + 3] = 255;
    }
    return out;
}

inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, const SFormat& f,
                                   uint32_t quality, uint32_t jobs = 0, uint32_t colourSpace = 0)
{
    std::vector<uint8_t> blocks(EncodedSize(f.Id, w, h));
    const std::vector<float> source = ToFloat(px, f.Signed);
    if (!CompressETC(source.data(), blocks.data(), w, h, quality, f.Id, colourSpace, f.Signed, jobs).Ok())
        blocks.clear();
    return blocks;
}

} // namespace etctest
