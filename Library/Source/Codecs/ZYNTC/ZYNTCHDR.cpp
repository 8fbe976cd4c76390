// ZYNTC HDR surfaces: a 4 bpp luminance image carrying a logarithmic code in
// red + green, then a chroma image carrying each channel's share of it.
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/ZYNTC.h"

#include "Codecs/ZYNTC/ZYNTCCodec.h"
#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "Core/CheckedMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

// Multiples each image of a surface is stored at, by base variant.
struct SZYNTCHDRLayout {
    uint32_t LumaX, LumaY;     // 4 bpp luminance image
    uint32_t Chroma2X, Chroma2Y; // chroma image at 2 bpp
};

constexpr SZYNTCHDRLayout kLayoutI = {8, 8, 16, 8};
constexpr SZYNTCHDRLayout kLayoutII = {4, 4, 8, 4};

const SZYNTCHDRLayout& LayoutOf(bool versionII)
{
    return versionII ? kLayoutII : kLayoutI;
}

uint64_t Round(uint64_t v, uint64_t m)
{
    return (v + m - 1) / m * m;
}

// The stored sides of a surface's two images. Every level is encoded and
// decoded at these sides, so small MIP levels share one block grid.
struct SSurfaceSides {
    uint64_t LumaW, LumaH, ChromaW, ChromaH;
};

SSurfaceSides SidesOf(uint32_t width, uint32_t height, bool chroma2bpp, bool versionII)
{
    const SZYNTCHDRLayout& l = LayoutOf(versionII);
    SSurfaceSides s;
    s.LumaW = Round(width, l.LumaX);
    s.LumaH = Round(height, l.LumaY);
    s.ChromaW = chroma2bpp ? Round(s.LumaW, l.Chroma2X) : s.LumaW;
    s.ChromaH = chroma2bpp ? Round(s.LumaH, l.Chroma2Y) : s.LumaH;
    return s;
}

// The luminance code: log2 of the luminance in sixteenths around 127.5,
// carried as floor and ceiling in red and green.
void LuminanceCode(const float* rgb, uint8_t* out)
{
    const auto positive = [](float v) { return v > 0.0f ? v : 0.0f; }; // NaN counts as 0 too
    const float l = positive(rgb[1]) * 0.5f + positive(rgb[0]) * 0.25f + positive(rgb[2]) * 0.25f;
    float h = (std::log2(std::max(l, 0.000001f)) * 16.0f + 255.0f) * 0.5f;
    h = h > 0.0f ? (h < 255.0f ? h : 255.0f) : 0.0f;
    out[0] = uint8_t(std::floor(h));
    out[1] = uint8_t(std::ceil(h));
    out[2] = 0;
    out[3] = 255;
}

// The scale the decoder takes from a decoded luminance pixel.
float LuminanceScale(const uint8_t* luma)
{
    return std::exp2(float((int(luma[0]) + int(luma[1])) - 255) * 0.0625f);
}

uint8_t ChromaByte(float channel, float scale, float share)
{
    const float v = (channel > 0.0f ? channel : 0.0f) / scale * share * 255.0f;
    return v < 255.0f ? uint8_t(std::lround(v)) : 255; // lround: halves away from zero
}

} // namespace

uint32_t GetZYNTCHDRDataSize(uint32_t width, uint32_t height, uint32_t pixelFormat)
{
    SZYNTCVariant variant;
    if (!FindZYNTCVariant(pixelFormat, ZYNTexLibFormatFamily::ZYNTCHDR, variant))
        return 0;
    const bool versionII = variant.VersionII;
    const bool chroma2bpp = variant.TwoBpp;
    const SZYNTCHDRLayout& l = LayoutOf(versionII);
    const uint64_t lw = Round(width, l.LumaX), lh = Round(height, l.LumaY);
    if (!chroma2bpp)
        return uint32_t(lw * lh);
    return uint32_t(lw * lh / 2 + Round(lw, l.Chroma2X) * Round(lh, l.Chroma2Y) / 4);
}

CResult DecompressZYNTCHDR(const uint8_t* source, float* destination, uint32_t width, uint32_t height,
                           bool chroma2bpp, bool versionII)
{
    // Both images are decoded at the sizes they were stored at and cropped:
    // below the stored size the block grid (and the twiddled order) differs.
    const SSurfaceSides sides = SidesOf(width, height, chroma2bpp, versionII);
    const uint64_t lw = sides.LumaW, lh = sides.LumaH, cw = sides.ChromaW, ch = sides.ChromaH;
    if (width == 0 || height == 0)
        return FailInvalid("empty image");
    if (!source || !destination)
        return FailInvalid("no pixels or blocks");
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (cw > kAmtcMaxSide || ch > kAmtcMaxSide)
        return FailTooLarge(size);
    std::vector<uint8_t> luma, chroma;
    try {
        luma.resize(size_t(lw * lh * 4));
        chroma.resize(size_t(cw * ch * 4));
    } catch (const std::bad_alloc&) {
        return FailTooLarge("working memory");
    }
    if (!DecompressAmtcImage(source, luma.data(), uint32_t(lw), uint32_t(lh), AmtcVersion(versionII),
                             EAmtcRate::FourBpp) ||
        !DecompressAmtcImage(source + lw * lh / 2, chroma.data(), uint32_t(cw), uint32_t(ch), AmtcVersion(versionII),
                             AmtcRate(chroma2bpp)))
        return FailTooLarge(size);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* lp = &luma[(size_t(y) * lw + x) * 4];
            const uint8_t* cp = &chroma[(size_t(y) * cw + x) * 4];
            const float s = LuminanceScale(lp);
            float* out = destination + (size_t(y) * width + x) * 3;
            out[0] = (float(cp[0]) / 255.0f) * 4.0f * s;
            out[1] = (float(cp[1]) / 255.0f) * 2.0f * s;
            out[2] = (float(cp[2]) / 255.0f) * 4.0f * s;
        }
    return CResult::Success();
}

bool EncodeZYNTCHDRSurface(const float* source, uint8_t* destination, uint32_t width, uint32_t height,
                           uint32_t quality, bool chroma2bpp, bool versionII, uint32_t jobLimit)
{
    const SSurfaceSides sides = SidesOf(width, height, chroma2bpp, versionII);
    if (width == 0 || height == 0 || sides.ChromaW > kAmtcMaxSide || sides.ChromaH > kAmtcMaxSide)
        return false;
    const uint32_t lw = uint32_t(sides.LumaW), lh = uint32_t(sides.LumaH);
    const uint32_t cw = uint32_t(sides.ChromaW), ch = uint32_t(sides.ChromaH);
    std::vector<uint8_t> luma(size_t(lw) * lh * 4), chroma(size_t(cw) * ch * 4);
    // Both pictures repeat the surface to fill their stored sides.
    for (uint32_t y = 0; y < lh; ++y)
        for (uint32_t x = 0; x < lw; ++x)
            LuminanceCode(source + (size_t(y % height) * width + x % width) * 3, &luma[(size_t(y) * lw + x) * 4]);
    if (!EncodeZYNTCByQuality(luma.data(), destination, lw, lh, versionII, false, quality, jobLimit))
        return false;
    // The chroma carries each channel's share of the luminance as decoded,
    // so that it also makes up for the luminance image's losses.
    if (!DecompressAmtcImage(destination, luma.data(), lw, lh, AmtcVersion(versionII), EAmtcRate::FourBpp))
        return false;
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x) {
            const uint32_t sx = x % width, sy = y % height;
            const float* rgb = source + (size_t(sy) * width + sx) * 3;
            const float s = LuminanceScale(&luma[(size_t(sy) * lw + sx) * 4]);
            uint8_t* out = &chroma[(size_t(y) * cw + x) * 4];
            out[0] = ChromaByte(rgb[0], s, 0.25f);
            out[1] = ChromaByte(rgb[1], s, 0.5f);
            out[2] = ChromaByte(rgb[2], s, 0.25f);
            out[3] = 255;
        }
    return EncodeZYNTCByQuality(chroma.data(), destination + size_t(lw) * lh / 2, cw, ch, versionII, chroma2bpp,
                                quality, jobLimit);
}

} // namespace zyntexture
