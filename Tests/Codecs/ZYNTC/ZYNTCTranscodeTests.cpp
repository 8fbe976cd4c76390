// ZYNTC and ZYNTC HDR textures through TranscodeTexture: small and odd MIP
// levels, truncated data, refused ZYNTC targets, and the HDR layout.
#include "ZYNTCTestUtil.h"

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace zyntctest {
namespace {

STranscodeOptions Target(ZYNTexLibPixelFormat format, uint32_t type)
{
    STranscodeOptions o;
    o.PixelFormat = format;
    for (uint32_t& t : o.ChannelTypes)
        t = type;
    return o;
}

CZYNTexture MakeTexture(ZYNTexLibPixelFormat format, uint32_t w, uint32_t h, uint32_t levels)
{
    CZYNTextureHeader header(format, h, w, 0, UnsignedByteNorm);
    header.Header.NumMIPMaps = levels;
    return CZYNTexture(header);
}

void SetLevel(CZYNTexture& t, uint32_t level, const std::vector<uint8_t>& bytes)
{
    ASSERT_EQ(t.GetDataSize(int32_t(level)), bytes.size());
    std::memcpy(t.GetDataPtr(level, 0, 0, 0), bytes.data(), bytes.size());
}

TEST(ZYNTCTranscode, ZYNTCIToRGBA8WithSmallLevels)
{
    for (uint32_t bpp : {2u, 4u}) {
        // Level 0 is 2 x 2 blocks; level 1 (half size) is stored at that
        // same minimum size and decoded as its top-left part.
        const uint32_t w = bpp == 2 ? 16 : 8;
        CZYNTexture t = MakeTexture(bpp == 2 ? ZYNTCI_2bpp_RGBA : ZYNTCI_4bpp_RGBA, w, 8, 2);
        SetLevel(t, 0, FourReds(EDecoder::ZYNTCI));
        SetLevel(t, 1, FourReds(EDecoder::ZYNTCI));
        ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        ASSERT_EQ(t.GetPixelFormat(), PixelFormats::RGBA8);
        ASSERT_EQ(t.GetWidth(1), w / 2);
        ASSERT_EQ(t.GetDataSize(1), size_t(w / 2) * 4 * 4);
        for (uint32_t level : {0u, 1u}) {
            const uint8_t* p = t.GetDataPtr(level, 0, 0, 0);
            EXPECT_EQ(p[0], 113) << bpp << "bpp level " << level;
            // Block (0, 0)'s centre holds its own red, 0.
            const uint8_t* centre = p + (size_t(2) * t.GetWidth(level) + w / 4) * 4;
            EXPECT_EQ((RGBA{centre[0], centre[1], centre[2], centre[3]}), (RGBA{0, 0, 0, 255})) << bpp << "bpp";
        }
    }
}

TEST(ZYNTCTranscode, ZYNTCIIOddSizesToRGBA8)
{
    // 5 x 3 at 2 bpp, then 2 x 1 and 1 x 1: one block each, pixels read their bits.
    CZYNTexture t = MakeTexture(ZYNTCII_2bpp, 5, 3, 3);
    const uint32_t colour = OpaqueA(31, 0, 0) | OpaqueB(0, 31, 31);
    const uint32_t mods[3] = {0x00050A13, 0x00000002, 0x00000001};
    for (uint32_t level = 0; level < 3; ++level)
        SetLevel(t, level, Uniform(1, mods[level], colour));
    ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t w = t.GetWidth(level), h = t.GetHeight(level);
        ASSERT_EQ(t.GetDataSize(int32_t(level)), size_t(w) * h * 4);
        const uint8_t* p = t.GetDataPtr(level, 0, 0, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* px = p + (size_t(y) * w + x) * 4;
                const uint8_t expected = (mods[level] >> (8 * y + x)) & 1 ? 0 : 255;
                EXPECT_EQ(px[0], expected) << "level " << level << " at " << x << "," << y;
                EXPECT_EQ(px[1], 255 - expected);
            }
    }
}

TEST(ZYNTCTranscode, NonSquareMIPChainsDecodeEveryLevel)
{
    struct SCase {
        ZYNTexLibPixelFormat Format;
        uint32_t Width, Height, Levels;
        bool VersionII;
    };
    // Levels narrower or shorter than the minimum on one side only.
    const SCase cases[] = {{ZYNTCI_4bpp_RGBA, 32, 8, 6, false}, {ZYNTCI_2bpp_RGB, 16, 64, 7, false},
                           {ZYNTCII_4bpp, 12, 40, 6, true}, {ZYNTCII_2bpp, 40, 4, 6, true}};
    const uint32_t colour = TranslucentA(7, 15, 0, 7) | TranslucentB(2, 9, 5, 12);
    for (const SCase& c : cases) {
        CZYNTexture t = MakeTexture(c.Format, c.Width, c.Height, c.Levels);
        for (uint32_t level = 0; level < c.Levels; ++level)
            SetLevel(t, level, Uniform(t.GetDataSize(int32_t(level)) / 8, 0, colour));
        ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok()) << c.Format;
        for (uint32_t level = 0; level < c.Levels; ++level) {
            const size_t pixels = size_t(t.GetWidth(level)) * t.GetHeight(level);
            ASSERT_EQ(t.GetDataSize(int32_t(level)), pixels * 4);
            for (size_t p = 0; p < pixels; ++p)
                ASSERT_EQ(std::memcmp(t.GetDataPtr(level, 0, 0, 0) + p * 4, "\xFF\x00\xFF\xEE", 4), 0)
                    << c.Format << " level " << level << " pixel " << p;
        }
    }
}

TEST(ZYNTCTranscode, RefusesTruncatedData)
{
    for (ZYNTexLibPixelFormat f : {ZYNTCI_2bpp_RGB, ZYNTCI_4bpp_RGBA, ZYNTCII_2bpp, ZYNTCII_4bpp,
                                   ZYNTCI_HDR_6bpp, ZYNTCII_HDR_8bpp}) {
        CZYNTexture t = MakeTexture(f, 16, 16, 2);
        t.Data.resize(t.Data.size() - 1);
        const std::vector<uint8_t> before = t.Data;
        EXPECT_FALSE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok()) << f;
        EXPECT_EQ(t.Data, before);
        EXPECT_EQ(t.GetPixelFormat(), f);
    }
}

const ZYNTexLibPixelFormat kAllTargets[] = {ZYNTCI_2bpp_RGB, ZYNTCI_2bpp_RGBA, ZYNTCI_4bpp_RGB, ZYNTCI_4bpp_RGBA,
                                            ZYNTCII_2bpp,    ZYNTCII_4bpp,     ZYNTCI_HDR_6bpp, ZYNTCI_HDR_8bpp,
                                            ZYNTCII_HDR_6bpp, ZYNTCII_HDR_8bpp};

bool IsHDR(ZYNTexLibPixelFormat f) { return f >= ZYNTCI_HDR_6bpp && f <= ZYNTCII_HDR_8bpp; }

// A failed encode leaves the caller's texture as it was: ZYNTC I sides that
// are not powers of two.
TEST(ZYNTCTranscode, RefusedEncodesLeaveTheTextureUnchanged)
{
    struct SCase {
        uint32_t Width, Height, Quality;
        bool VersionIOnly;
    };
    const SCase cases[] = {{24, 16, 0, true}, {16, 12, 1, true}, {24, 16, 4, true}};
    for (const SCase& c : cases)
        for (ZYNTexLibPixelFormat f : kAllTargets) {
            const bool versionII = f == ZYNTCII_2bpp || f == ZYNTCII_4bpp || f >= ZYNTCII_HDR_6bpp;
            if (c.VersionIOnly && versionII)
                continue;
            CZYNTexture t = MakeTexture(IsHDR(f) ? PixelFormats::RGB32 : PixelFormats::RGBA8, c.Width, c.Height, 2);
            t.SetChannelType(IsHDR(f) ? SignedFloat : UnsignedByteNorm);
            for (size_t i = 0; i < t.Data.size(); ++i)
                t.Data[i] = uint8_t(i * 7 / 3);
            const CZYNTexture before = t;
            STranscodeOptions o = Target(f, UnsignedByteNorm);
            o.Quality = c.Quality;
            EXPECT_FALSE(TranscodeTexture(t, o).Ok()) << f << " q" << c.Quality << " " << c.Width << "x" << c.Height;
            EXPECT_EQ(t.GetPixelFormat(), before.GetPixelFormat());
            EXPECT_EQ(t.Data, before.Data);
        }
}

// Colours every block form keeps exactly (5-5-4 bits), one per surface.
std::array<uint8_t, 4> SurfaceColour(uint32_t level, uint32_t face)
{
    const uint32_t k = level * 6 + face;
    return {Wide5((k * 5) % 32), Wide5((k * 11 + 3) % 32), Wide5(((k * 3) % 16) * 2 | ((k * 3) % 16) >> 3), 255};
}

// Every ZYNTC target, a cube map with a full MIP chain down to 1 x 1, each
// surface one colour: every level (tiled up to a whole block when smaller)
// lands in its own place and decodes back exactly.
TEST(ZYNTCTranscode, CubeMapMIPChainsRoundTrip)
{
    const uint32_t side = 16, levels = 5;
    for (ZYNTexLibPixelFormat f : kAllTargets) {
        if (IsHDR(f))
            continue;
        for (uint32_t quality : {0u, 1u}) {
            CZYNTextureHeader header(PixelFormats::RGBA8, side, side, 0, UnsignedByteNorm);
            header.Header.NumMIPMaps = levels;
            header.Header.NumFaces = 6;
            CZYNTexture t(header);
            for (uint32_t level = 0; level < levels; ++level)
                for (uint32_t face = 0; face < 6; ++face) {
                    uint8_t* p = t.GetDataPtr(level, 0, face, 0);
                    for (size_t i = 0; i < size_t(t.GetWidth(level)) * t.GetHeight(level); ++i)
                        std::memcpy(p + i * 4, SurfaceColour(level, face).data(), 4);
                }
            STranscodeOptions o = Target(f, UnsignedByteNorm);
            o.Quality = quality;
            ASSERT_TRUE(TranscodeTexture(t, o).Ok()) << f << " q" << quality;
            ASSERT_EQ(t.GetPixelFormat(), f);
            ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
            for (uint32_t level = 0; level < levels; ++level)
                for (uint32_t face = 0; face < 6; ++face) {
                    const uint8_t* p = t.GetDataPtr(level, 0, face, 0);
                    for (size_t i = 0; i < size_t(t.GetWidth(level)) * t.GetHeight(level); ++i)
                        ASSERT_EQ(std::memcmp(p + i * 4, SurfaceColour(level, face).data(), 4), 0)
                            << f << " q" << quality << " level " << level << " face " << face << " pixel " << i;
                }
        }
    }
}

TEST(ZYNTCHDR, DataSizeMatchesTheTextureHeader)
{
    // Luminance at 4 bpp rounded to 8 x 8 (ZYNTC I) or 4 x 4 (ZYNTC II); a 2 bpp
    // chroma image rounded to 16 x 8 or 8 x 4, a 4 bpp one as the luminance.
    const struct {
        uint32_t W, H, Format, Bytes;
    } table[] = {
        {1, 1, ZYNTCI_HDR_6bpp, 8 * 8 / 2 + 16 * 8 / 4},    {1, 1, ZYNTCI_HDR_8bpp, 8 * 8},
        {1, 1, ZYNTCII_HDR_6bpp, 4 * 4 / 2 + 8 * 4 / 4},    {1, 1, ZYNTCII_HDR_8bpp, 4 * 4},
        {20, 12, ZYNTCI_HDR_6bpp, 24 * 16 / 2 + 32 * 16 / 4}, {17, 9, ZYNTCI_HDR_8bpp, 24 * 16},
        {9, 5, ZYNTCII_HDR_6bpp, 12 * 8 / 2 + 16 * 8 / 4},  {9, 5, ZYNTCII_HDR_8bpp, 12 * 8},
        {16, 8, ZYNTCI_HDR_6bpp, 16 * 8 / 2 + 16 * 8 / 4},  {8, 4, ZYNTCII_HDR_6bpp, 8 * 4 / 2 + 8 * 4 / 4},
        {16, 16, ZYNTCI_2bpp_RGB, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(GetZYNTCHDRDataSize(row.W, row.H, row.Format), row.Bytes) << row.Format << " " << row.W << "x" << row.H;
    for (uint32_t f = ZYNTCI_HDR_6bpp; f <= ZYNTCII_HDR_8bpp; ++f)
        for (uint32_t w : {1u, 3u, 8u, 20u, 64u})
            for (uint32_t h : {1u, 5u, 16u}) {
                CZYNTextureHeader header(f, h, w, 0, UnsignedByteNorm);
                EXPECT_EQ(header.GetDataSize(), GetZYNTCHDRDataSize(w, h, f)) << f << " " << w << "x" << h;
            }
}

// The HDR scale of a decoded luminance red + green.
float Scale(uint32_t sum) { return std::exp2(float(int(sum) - 255) * 0.0625f); }

TEST(ZYNTCHDR, DecodesLuminanceAndChroma)
{
    // ZYNTC II 8 bpp at 4 x 4: one luminance block, one chroma block.
    // Luminance 16 and 15 widen to 132 + 123 = 255 (scale 1); then 31 and 16
    // to 255 + 132 = 387 (scale 2^8.25). Chroma 31, 16, 15 widen to 255, 132, 255.
    for (uint32_t lumaGreen : {15u, 31u}) {
        const uint32_t lumaRed = 16, g = lumaGreen;
        CZYNTexture t = MakeTexture(ZYNTCII_HDR_8bpp, 4, 4, 1);
        std::vector<uint8_t> bytes;
        PutBlock(bytes, 0, 0, OpaqueA(lumaRed, g, 0) | OpaqueB(0, 0, 0));
        PutBlock(bytes, 1, 0, OpaqueA(31, 16, 15) | OpaqueB(0, 0, 0));
        SetLevel(t, 0, bytes);
        ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGB32, SignedFloat)).Ok());
        const float s = Scale(Wide5(lumaRed) + Wide5(g));
        const float expected[3] = {4.0f * s, (132.0f / 255.0f) * 2.0f * s, 4.0f * s};
        for (uint32_t p = 0; p < 16; ++p) {
            float px[3];
            std::memcpy(px, t.GetDataPtr(0, 0, 0, 0) + p * 12, 12);
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(px[c], expected[c]) << "pixel " << p << " channel " << c;
        }
    }
}

TEST(ZYNTCHDR, SmallZYNTCILevelDecodesAtItsStoredSize)
{
    // A 4 x 4 surface of format 56 is stored as an 8 x 8 luminance image and
    // an 8 x 8 chroma image; its pixels are their top-left part, so pixel
    // (0, 0) mixes the four luminance blocks: red (4 (0 + 16 + 8 + 31)) -> 113.
    CZYNTexture t = MakeTexture(ZYNTCI_HDR_8bpp, 4, 4, 1);
    std::vector<uint8_t> bytes = FourReds(EDecoder::CoreI);
    const std::vector<uint8_t> chroma = Uniform(4, 0, OpaqueA(31, 0, 0) | kOpaqueAFlagI | OpaqueB(0, 0, 0));
    bytes.insert(bytes.end(), chroma.begin(), chroma.end());
    SetLevel(t, 0, bytes);
    std::vector<float> out(4 * 4 * 3);
    ASSERT_TRUE(DecompressZYNTCHDR(t.GetDataPtr(0, 0, 0, 0), out.data(), 4, 4, false, false).Ok());
    EXPECT_FLOAT_EQ(out[0], 4.0f * Scale(113));
    EXPECT_FLOAT_EQ(out[(2 * 4 + 2) * 3], 4.0f * Scale(0)); // block (0, 0)'s centre
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

} // namespace
} // namespace zyntctest
