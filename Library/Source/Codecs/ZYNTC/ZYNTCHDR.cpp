// ZYNTC HDR surfaces: a 4 bpp luminance image carrying a logarithmic code in
// red + green, then a chroma image carrying each channel's share of it.
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/ZYNTC.h"

#include "Core/CheckedMath.h"
#include "Codecs/ZYNTC/amtc/amtcimage.h"

#include <cmath>
#include <cstring>
#include <new>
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

} // namespace

uint32_t GetZYNTCHDRDataSize(uint32_t width, uint32_t height, uint32_t pixelFormat)
{
    if (pixelFormat < ZYNTCI_HDR_6bpp || pixelFormat > ZYNTCII_HDR_8bpp)
        return 0;
    const bool versionII = pixelFormat >= ZYNTCII_HDR_6bpp;
    const bool chroma2bpp = pixelFormat == ZYNTCI_HDR_6bpp || pixelFormat == ZYNTCII_HDR_6bpp;
    const SZYNTCHDRLayout& l = LayoutOf(versionII);
    const uint64_t lw = Round(width, l.LumaX), lh = Round(height, l.LumaY);
    if (!chroma2bpp)
        return uint32_t(lw * lh);
    return uint32_t(lw * lh / 2 + Round(lw, l.Chroma2X) * Round(lh, l.Chroma2Y) / 4);
}

bool DecompressZYNTCHDR(const uint8_t* source, float* destination, uint32_t width, uint32_t height,
                        bool chroma2bpp, bool versionII)
{
    // Both images are decoded at the sizes they were stored at and cropped:
    // below the stored size the block grid (and the twiddled order) differs.
    const SZYNTCHDRLayout& l = LayoutOf(versionII);
    const uint64_t lw = Round(width, l.LumaX), lh = Round(height, l.LumaY);
    const uint64_t cw = chroma2bpp ? Round(lw, l.Chroma2X) : lw, ch = chroma2bpp ? Round(lh, l.Chroma2Y) : lh;
    if (width == 0 || height == 0 || cw > kAmtcMaxSide || ch > kAmtcMaxSide)
        return false;
    std::vector<uint8_t> luma, chroma;
    try {
        luma.resize(size_t(lw * lh * 4));
        chroma.resize(size_t(cw * ch * 4));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!DecompressAmtcImage(source, luma.data(), uint32_t(lw), uint32_t(lh), versionII, 0))
        return false;
    if (!DecompressAmtcImage(source + lw * lh / 2, chroma.data(), uint32_t(cw), uint32_t(ch), versionII,
                             chroma2bpp ? 1 : 0))
        return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* lp = &luma[(size_t(y) * lw + x) * 4];
            const uint8_t* cp = &chroma[(size_t(y) * cw + x) * 4];
            const float s = std::exp2(float((int(lp[0]) + int(lp[1])) - 255) * 0.0625f);
            float* out = destination + (size_t(y) * width + x) * 3;
            out[0] = (float(cp[0]) / 255.0f) * 4.0f * s;
            out[1] = (float(cp[1]) / 255.0f) * 2.0f * s;
            out[2] = (float(cp[2]) / 255.0f) * 4.0f * s;
        }
    return true;
}

} // namespace zyntexture
