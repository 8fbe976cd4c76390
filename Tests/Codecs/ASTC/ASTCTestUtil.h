// Fixtures and measures shared by the ASTC tests: small generated images,
// PSNR, and the astcenc command-line tool as a peer.
#pragma once

#include "TestFiles.h"

#include "Codecs/ASTC/ASTCCodec.h"
#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace astctest {

using namespace zyntexture;

inline const char* const kAstcenc = "/usr/bin/astcenc";

inline bool HaveAstcenc()
{
    return std::ifstream(kAstcenc).good();
}

inline bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The profiles of the codec, as the texture header selects them.
enum class EProfile { LDR, SRGB, HDR };

inline const char* ProfileName(EProfile p)
{
    return p == EProfile::LDR ? "ldr" : p == EProfile::SRGB ? "srgb" : "hdr";
}

// Deterministic noise in [0, 1).
inline float Noise(uint32_t x, uint32_t y, uint32_t z, uint32_t c)
{
    uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u ^ c * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xFFFF) / 65536.0f;
}

// A test picture in [0, 1] per channel: smooth ramps, a hard diagonal edge,
// a little noise, and an alpha ramp; slices differ.
inline float Picture(uint32_t x, uint32_t y, uint32_t z, uint32_t c, uint32_t w, uint32_t h)
{
    const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
    const float edge = (x + 2 * y + 3 * z) % 23 < 9 ? 0.25f : 0.0f;
    float value = 0.0f;
    switch (c) {
    case 0: value = 0.6f * u + edge; break;
    case 1: value = 0.3f + 0.5f * v * v - edge; break;
    case 2: value = 0.5f + 0.4f * std::sin(6.0f * u + 4.0f * v + float(z)); break;
    default: value = 0.2f + 0.8f * v; break;
    }
    value += 0.06f * (Noise(x, y, z, c) - 0.5f);
    return std::clamp(value, 0.0f, 1.0f);
}

inline CZYNTexture MakeHeader(ZYNTexLibPixelFormat format, uint32_t w, uint32_t h, uint32_t d, uint32_t type,
                              uint32_t colourSpace, uint32_t levels = 1)
{
    CZYNTextureHeader header(format, h, w, colourSpace, type);
    header.Header.Depth = d;
    header.Header.NumMIPMaps = levels;
    return CZYNTexture(header);
}

inline uint16_t FloatToHalf(float f)
{
    // Inputs here are finite and within half range; round to nearest even.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const float a = std::fabs(f);
    if (a < 6.103515625e-05f)
        return uint16_t(sign | uint32_t(std::nearbyint(a * 16777216.0f)));
    int e = 0;
    const float m = std::frexp(a, &e); // a = m * 2^e, m in [0.5, 1)
    uint32_t mant = uint32_t(std::nearbyint((m * 2.0f - 1.0f) * 1024.0f));
    uint32_t exp = uint32_t(e - 1 + 15);
    if (mant == 1024) {
        mant = 0;
        ++exp;
    }
    return uint16_t(sign | exp << 10 | mant);
}

inline float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 31;
    const int mantissa = h & 1023;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    if (exponent == 31)
        return mantissa ? NAN : sign * INFINITY;
    return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

// The codec's input layout for a profile, filled with the test picture on
// every level, array member and face (HDR scales colour up to 8).
inline CZYNTexture MakeFixture(EProfile profile, uint32_t w, uint32_t h, uint32_t d = 1, uint32_t levels = 1,
                               uint32_t members = 1, uint32_t faces = 1)
{
    const bool hdr = profile == EProfile::HDR;
    CZYNTexture t = MakeHeader(hdr ? PixelFormats::RGBA16 : PixelFormats::RGBA8, w, h, d,
                               hdr ? SignedFloat : UnsignedByteNorm, profile == EProfile::SRGB ? esRGB : eLinearRGB,
                               levels);
    t.SetNumArrayMembers(members);
    t.SetNumFaces(faces);
    EXPECT_TRUE(t.AllocateData());
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t m = 0; m < members; ++m)
            for (uint32_t f = 0; f < faces; ++f) {
                const uint32_t lw = t.GetWidth(level), lh = t.GetHeight(level), ld = t.GetDepth(level);
                uint8_t* p = t.GetDataPtr(level, m, f, 0);
                for (uint32_t z = 0; z < ld; ++z)
                    for (uint32_t y = 0; y < lh; ++y)
                        for (uint32_t x = 0; x < lw; ++x)
                            for (uint32_t c = 0; c < 4; ++c) {
                                const float v = Picture(x + 7 * m, y + 5 * f, z, c, lw, lh);
                                if (hdr) {
                                    const float scaled = c == 3 ? v : std::exp2(5.0f * v - 2.0f) - 0.25f;
                                    const uint16_t half = FloatToHalf(scaled);
                                    std::memcpy(p, &half, 2);
                                    p += 2;
                                } else {
                                    *p++ = uint8_t(std::lround(v * 255.0f));
                                }
                            }
            }
    return t;
}

// Encodes a fixture into an ASTC format through the codec entry itself.
inline CZYNTexture Encode(const CZYNTexture& source, ZYNTexLibPixelFormat format, uint32_t quality,
                          uint32_t jobs = 0, uint64_t* written = nullptr)
{
    CZYNTextureHeader header(source);
    header.Header.PixelFormat = format;
    CZYNTexture result(header);
    const uint64_t bytes = CompressASTC(source, result, quality, jobs);
    if (written)
        *written = bytes;
    return result;
}

// Decodes an ASTC texture into the layout of its profile.
inline CZYNTexture Decode(const CZYNTexture& blocks, uint64_t* written = nullptr)
{
    CZYNTextureHeader header(blocks);
    header.Header.PixelFormat =
        blocks.GetChannelType() == SignedFloat ? PixelFormats::RGBA16 : PixelFormats::RGBA8;
    CZYNTexture result(header);
    const uint64_t bytes = DecompressASTC(blocks, result);
    if (written)
        *written = bytes;
    return result;
}

// Channel values of an 8-bit or half-float rgba texture as floats.
inline std::vector<float> Values(const CZYNTexture& t)
{
    std::vector<float> out;
    if (t.GetPixelFormat() == PixelFormats::RGBA16) {
        out.resize(t.Data.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            uint16_t h;
            std::memcpy(&h, &t.Data[2 * i], 2);
            out[i] = HalfToFloat(h);
        }
    } else {
        out.assign(t.Data.begin(), t.Data.end());
    }
    return out;
}

// PSNR of test against reference over every channel value. 8-bit data: peak
// 255. Half floats: compared as log2 of the value (floored at 2^-8), the way
// the HDR encoder weighs errors, with the reference's log range as the peak.
inline double PSNR(const CZYNTexture& reference, const CZYNTexture& test)
{
    std::vector<float> a = Values(reference), b = Values(test);
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double peak = 255.0;
    if (reference.GetPixelFormat() == PixelFormats::RGBA16) {
        for (std::vector<float>* v : {&a, &b})
            for (float& x : *v)
                x = std::log2(std::max(x, 1.0f / 256.0f));
        const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
        peak = double(*hi) - double(*lo);
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    if (sum == 0.0)
        return 999.0;
    return 10.0 * std::log10(peak * peak * double(a.size()) / sum);
}

inline const char* FootprintName(uint32_t id)
{
    static const char* const names[] = {"4x4",   "5x4",   "5x5",   "6x5",   "6x6",   "8x5",   "8x6",   "8x8",
                                        "10x5",  "10x6",  "10x8",  "10x10", "12x10", "12x12", "3x3x3", "4x3x3",
                                        "4x4x3", "4x4x4", "5x4x4", "5x5x4", "5x5x5", "6x5x5", "6x6x5", "6x6x6"};
    return id >= ASTC_4x4 && id <= ASTC_6x6x6 ? names[id - ASTC_4x4] : "?";
}

} // namespace astctest
