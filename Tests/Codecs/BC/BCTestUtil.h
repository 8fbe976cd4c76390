// Generated RGBA8 fixtures, error measures and the BC format facts the tests
// share.
#pragma once

#include "Codecs/BC/BCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace bctest {

using namespace zyntexture;

struct SFormat {
    const char* Name;
    uint32_t Id;
    uint32_t BlockBytes;
    uint32_t DecodedBytes;
};

inline const std::vector<SFormat>& Formats()
{
    static const std::vector<SFormat> formats = {
        {"BC1", BC1, 8, 4}, {"DXT2", DXT2, 16, 4}, {"BC2", BC2, 16, 4}, {"DXT4", DXT4, 16, 4},
        {"BC3", BC3, 16, 4}, {"BC4", BC4, 8, 1},   {"BC5", BC5, 16, 2},
    };
    return formats;
}

inline uint32_t BlockBytes(uint32_t id)
{
    for (const SFormat& f : Formats())
        if (f.Id == id)
            return f.BlockBytes;
    return 0;
}

inline size_t EncodedSize(uint32_t id, uint32_t w, uint32_t h)
{
    return size_t((w + 3) / 4) * ((h + 3) / 4) * BlockBytes(id);
}

using zyntest::Byte;
using zyntest::PSNR;
using zyntest::SRandom;

inline std::vector<uint8_t> MakeFixture(const std::string& name, uint32_t w, uint32_t h)
{
    return zyntest::MakeFixture(name, w, h, 12345);
}

// The channels a format keeps of RGBA8 input: (first, count) for the colour
// and for alpha (count 0 when it has none).
inline void KeptChannels(uint32_t id, uint32_t& colourCount, bool& alpha)
{
    colourCount = id == BC4 ? 1 : id == BC5 ? 2 : 3;
    alpha = id >= DXT2 && id <= BC3;
}

// What a format is meant to keep of the source: BC1 makes alpha binary and
// transparent pixels black.
inline std::vector<uint8_t> KeptByFormat(const std::vector<uint8_t>& px, uint32_t id)
{
    std::vector<uint8_t> out = px;
    if (id == BC1)
        for (size_t p = 0; p < out.size(); p += 4) {
            const bool clear = out[p + 3] < 128;
            for (uint32_t c = 0; c < 3; ++c)
                out[p + c] = clear ? 0 : out[p + c];
            out[p + 3] = clear ? 0 : 255;
        }
    return out;
}

// Decoded pixels of any BC format spread back to RGBA8 (missing channels 0,
// alpha 255), so they compare with the source.
inline std::vector<uint8_t> DecodeToRGBA(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h, uint32_t id,
                                         bool isSigned = false)
{
    uint32_t colours = 0;
    bool alpha = false;
    KeptChannels(id, colours, alpha);
    const uint32_t bpp = id == BC4 ? 1 : id == BC5 ? 2 : 4;
    std::vector<uint8_t> decoded(size_t(w) * h * bpp);
    EXPECT_NE(DecompressBC(blocks.data(), decoded.data(), w, h, id, isSigned), 0u);
    if (bpp == 4)
        return decoded;
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (size_t p = 0; p < size_t(w) * h; ++p) {
        for (uint32_t c = 0; c < bpp; ++c)
            rgba[p * 4 + c] = decoded[p * bpp + c];
        rgba[p * 4 + 3] = 255;
    }
    return rgba;
}

} // namespace bctest
