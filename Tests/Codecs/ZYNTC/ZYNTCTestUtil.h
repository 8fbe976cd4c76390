// Hand-built ZYNTC blocks: colour words from their fields, block bytes, and
// the decoder's entries behind one signature.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/ZYNTC.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zyntctest {

using namespace zyntexture;
using RGBA = std::array<uint8_t, 4>;

// Colour A fields (ZYNTC I: bit 15 is A's opaque flag; ZYNTC II: bit 31 is
// shared and bit 15 is the hard-transition flag, so callers add those).
inline uint32_t OpaqueA(uint32_t r5, uint32_t g5, uint32_t b4) { return r5 << 10 | g5 << 5 | b4 << 1; }
inline uint32_t TranslucentA(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b3)
{
    return a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1;
}
inline uint32_t OpaqueB(uint32_t r5, uint32_t g5, uint32_t b5) { return 1u << 31 | r5 << 26 | g5 << 21 | b5 << 16; }
inline uint32_t TranslucentB(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b4)
{
    return a3 << 28 | r4 << 24 | g4 << 20 | b4 << 16;
}
constexpr uint32_t kOpaqueAFlagI = 1u << 15;
constexpr uint32_t kHardFlagII = 1u << 15;

inline void PutBlock(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colour)
{
    if (data.size() < (index + 1) * 8)
        data.resize((index + 1) * 8, 0);
    for (int i = 0; i < 4; ++i) {
        data[index * 8 + i] = uint8_t(modulation >> (8 * i));
        data[index * 8 + 4 + i] = uint8_t(colour >> (8 * i));
    }
}

inline std::vector<uint8_t> Uniform(size_t blocks, uint32_t modulation, uint32_t colour)
{
    std::vector<uint8_t> data;
    for (size_t i = 0; i < blocks; ++i)
        PutBlock(data, i, modulation, colour);
    return data;
}

// The decoder's entries: DecompressZYNTC (the transcode's for ZYNTC I) and
// DecompressAmtcImage for each version.
enum class EDecoder { ZYNTCI, CoreI, CoreII };
inline const char* Name(EDecoder d) { return d == EDecoder::ZYNTCI ? "ZYNTCI" : d == EDecoder::CoreI ? "CoreI" : "CoreII"; }

inline std::vector<uint8_t> Decode(EDecoder decoder, const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h,
                                   uint32_t bpp)
{
    std::vector<uint8_t> out(size_t(w) * h * 4, 0xCD);
    if (decoder == EDecoder::ZYNTCI)
        DecompressZYNTC(blocks.data(), out.data(), w, h, bpp);
    else
        EXPECT_TRUE(DecompressAmtcImage(blocks.data(), out.data(), w, h, AmtcVersion(decoder == EDecoder::CoreII), AmtcRate(bpp == 2)));
    return out;
}

inline RGBA PixelAt(const std::vector<uint8_t>& img, uint32_t w, uint32_t x, uint32_t y)
{
    const uint8_t* p = &img[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// 5-bit channel widened to 8 bits, as a uniform image decodes it.
inline uint8_t Wide5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

// 2 x 2 blocks whose colour A reds are 0 (0,0), 16 (1,0), 8 (0,1), 31 (1,1).
inline std::vector<uint8_t> FourReds(EDecoder d)
{
    const uint32_t reds[4] = {0, 16, 8, 31}; // by (column + 2 row)
    std::vector<uint8_t> blocks;
    for (uint32_t cell = 0; cell < 4; ++cell) {
        const uint32_t bx = cell % 2, by = cell / 2;
        const uint32_t index = d == EDecoder::CoreII ? cell : by | bx << 1;
        PutBlock(blocks, index, 0, OpaqueA(reds[cell], 0, 0) | OpaqueB(0, 0, 0) | (d == EDecoder::CoreII ? 0 : kOpaqueAFlagI));
    }
    return blocks;
}

} // namespace zyntctest

namespace zyntctest {

// The six ZYNTC pixel formats as the encoder tests walk them.
struct SFormat {
    const char* Name;
    uint32_t Id;
    bool VersionII, TwoBpp, Alpha;
};

inline const std::vector<SFormat>& Formats()
{
    static const std::vector<SFormat> formats = {
        {"ZYNTCI_2bpp_RGB", ZYNTCI_2bpp_RGB, false, true, false},
        {"ZYNTCI_2bpp_RGBA", ZYNTCI_2bpp_RGBA, false, true, true},
        {"ZYNTCI_4bpp_RGB", ZYNTCI_4bpp_RGB, false, false, false},
        {"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA, false, false, true},
        {"ZYNTCII_2bpp", ZYNTCII_2bpp, true, true, true},
        {"ZYNTCII_4bpp", ZYNTCII_4bpp, true, false, true},
    };
    return formats;
}

// The RGB forms encode as if alpha were 255 (the transcode sets it so).
inline std::vector<uint8_t> Opaque(std::vector<uint8_t> px)
{
    for (size_t p = 3; p < px.size(); p += 4)
        px[p] = 255;
    return px;
}

inline std::vector<uint8_t> InputFor(const SFormat& f, const std::vector<uint8_t>& px)
{
    return f.Alpha ? px : Opaque(px);
}

// Encodes with CompressZYNTC; empty on failure.
inline std::vector<uint8_t> Encode(const SFormat& f, const std::vector<uint8_t>& px, uint32_t w, uint32_t h,
                                   uint32_t quality, uint32_t jobs = 0)
{
    std::vector<uint8_t> blocks(GetZYNTCDataSize(w, h, f.Id), 0xEE);
    if (blocks.empty() || !CompressZYNTC(px.data(), blocks.data(), w, h, f.Id, quality, jobs).Ok())
        return {};
    return blocks;
}

// Decodes what Encode wrote with the decoder the transcode uses for the format.
inline std::vector<uint8_t> DecodeFormat(const SFormat& f, const std::vector<uint8_t>& blocks, uint32_t w,
                                         uint32_t h)
{
    std::vector<uint8_t> out(size_t(w) * h * 4, 0xCD);
    if (f.VersionII)
        EXPECT_TRUE(DecompressAmtcImage(blocks.data(), out.data(), w, h, EAmtcVersion::II, AmtcRate(f.TwoBpp)));
    else
        DecompressZYNTC(blocks.data(), out.data(), w, h, f.TwoBpp ? 2 : 4);
    return out;
}

} // namespace zyntctest
