// Generated RGBA8 images and the error measure the block-codec tests share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntest {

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
//  "noise"    independent random bytes from the given seed,
//  "cutout"   "smooth" with a binary alpha mask (punch-through),
//  "redgreen" a red-to-green ramp whose r + g is constant,
//  "edges"    hard two-colour stripes.
inline std::vector<uint8_t> MakeFixture(const std::string& name, uint32_t w, uint32_t h, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    SRandom random{seed};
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
            } else if (name == "edges") {
                const bool a = ((x + 2 * y) / 3) % 2 == 0;
                p[0] = a ? 220 : 30;
                p[1] = a ? 40 : 200;
                p[2] = a ? 90 : 180;
                p[3] = 255;
            } else { // redgreen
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

} // namespace zyntest
