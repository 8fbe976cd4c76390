// Generated RGBA8 fixtures, error measures and the BC format facts the tests
// share.
#pragma once

#include "Codecs/BC/BCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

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

// Deterministic pseudo-random bytes.
struct SRandom {
    uint32_t State;
    uint32_t Next()
    {
        State = State * 1664525u + 1013904223u;
        return State >> 24;
    }
};

inline uint8_t Byte(double v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// Named RGBA8 fixtures:
//  "gradient" smooth ramps in every channel (alpha too),
//  "smooth"   overlapping waves, like a photograph's low frequencies,
//  "noise"    independent random bytes,
//  "cutout"   "smooth" with a binary alpha mask (punch-through),
//  "redgreen" a red-to-green ramp whose r + g is constant.
inline std::vector<uint8_t> MakeFixture(const std::string& name, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    SRandom random{12345};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const double fx = double(x) / std::max(1u, w - 1), fy = double(y) / std::max(1u, h - 1);
            const double wave = std::sin(x * 0.31) * std::cos(y * 0.17);
            if (name == "gradient") {
                p[0] = Byte(255 * fx);
                p[1] = Byte(255 * fy);
                p[2] = Byte(128 + 100 * (fx - fy));
                p[3] = Byte(255 * (1 - fx * fy));
            } else if (name == "smooth" || name == "cutout") {
                p[0] = Byte(128 + 90 * wave + 30 * fx);
                p[1] = Byte(100 + 60 * std::sin(x * 0.13 + y * 0.21));
                p[2] = Byte(140 - 80 * wave * fy);
                p[3] = name == "smooth" ? Byte(200 + 50 * wave) : (std::sin(x * 0.4) + std::cos(y * 0.5) > 0.6 ? 0 : 255);
            } else if (name == "noise") {
                for (int c = 0; c < 4; ++c)
                    p[c] = uint8_t(random.Next());
            } else {
                p[0] = Byte(255 * fx);
                p[1] = uint8_t(255 - p[0]);
                p[2] = 0;
                p[3] = 255;
            }
        }
    return px;
}

// PSNR in dB of the channels [first, first + count) of two images with
// `stride`-byte pixels; 99 for identical images.
inline double PSNR(const uint8_t* a, const uint8_t* b, size_t pixels, uint32_t stride, uint32_t first, uint32_t count)
{
    double sum = 0;
    for (size_t p = 0; p < pixels; ++p)
        for (uint32_t c = first; c < first + count; ++c) {
            const double d = double(a[p * stride + c]) - double(b[p * stride + c]);
            sum += d * d;
        }
    if (sum == 0)
        return 99.0;
    const double mse = sum / double(pixels * count);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The channels a format keeps of RGBA8 input: (first, count) for the colour
// and for alpha (count 0 when it has none).
inline void KeptChannels(uint32_t id, uint32_t& colourCount, bool& alpha)
{
    colourCount = id == BC4 ? 1 : id == BC5 ? 2 : 3;
    alpha = id >= DXT2 && id <= BC3;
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
    DecompressBC(blocks.data(), decoded.data(), w, h, id, isSigned);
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
