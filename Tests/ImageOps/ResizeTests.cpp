#include "ImageOpsTestUtil.h"
#include "ZYNTexLib/ImageOps.h"

#include <gtest/gtest.h>

using namespace zyntexture;
using namespace imageopstest;

namespace {

TEST(ResizeTexture, SameSizeTouchesNothing)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 512, 512, 1, 1, 1, 10);
    t.SubTextures.push_back(std::make_unique<CZYNTexture>());
    const std::vector<uint8_t> before = t.Data;
    EXPECT_TRUE(ResizeTexture(t, 512, 512, 1, eResampleLinear));
    EXPECT_EQ(t.GetNumMIPMaps(), 10u);
    EXPECT_EQ(t.Data, before);
    EXPECT_EQ(t.SubTextures.size(), 1u);
    EXPECT_FALSE(t.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Border));
}

TEST(ResizeTexture, RefusalsLeaveTheTextureUnchanged)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 8, 8, 1, 1, 1, 4);
    const std::vector<uint8_t> before = t.Data;
    EXPECT_FALSE(ResizeTexture(t, 0, 4, 1, eResampleLinear));
    EXPECT_FALSE(ResizeTexture(t, 4, 4, 0, eResampleLinear));
    EXPECT_FALSE(ResizeTexture(t, 4, 4, 1, 3));
    CZYNTexture wrongWidth = MakeTexture(PixelFormats::RGBA16, UnsignedByteNorm, 8, 8);
    EXPECT_FALSE(ResizeTexture(wrongWidth, 8, 8, 1, eResampleLinear)); // even at the same size
    CZYNTexture noData = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 8, 8);
    noData.Data.clear();
    EXPECT_FALSE(ResizeTexture(noData, 4, 4, 1, eResampleLinear));
    EXPECT_EQ(t.Data, before);
    EXPECT_EQ(t.GetNumMIPMaps(), 4u);
}

TEST(ResizeTexture, NewSizeHasOneLevelAndAScaledBorder)
{
    struct Case { uint32_t border[3]; uint32_t w, h; std::vector<uint32_t> expect; };
    const Case cases[] = {{{4, 4, 0}, 128, 64, {2, 1, 0}}, {{3, 0, 0}, 100, 256, {1, 0, 0}}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 256, 256, 1, 1, 1, 9);
        t.SetBorder(c.border[0], c.border[1], c.border[2]);
        ASSERT_TRUE(ResizeTexture(t, c.w, c.h, 1, eResampleNearest));
        EXPECT_EQ(t.GetNumMIPMaps(), 1u);
        EXPECT_EQ(t.GetWidth(0), c.w);
        EXPECT_EQ(t.GetHeight(0), c.h);
        EXPECT_EQ(t.Data.size(), size_t(c.w) * c.h);
        EXPECT_EQ(Border(t), c.expect);
    }
    CZYNTexture plain = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4);
    plain.SubTextures.push_back(std::make_unique<CZYNTexture>());
    ASSERT_TRUE(ResizeTexture(plain, 2, 2, 1, eResampleLinear));
    EXPECT_EQ(Border(plain), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_TRUE(plain.SubTextures.empty());
}

TEST(ResizeTexture, FacesAreResampledApart)
{
    // Each face is a constant colour; a linear shrink keeps it.
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 2, 6);
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t f = 0; f < 6; ++f)
            std::memset(t.GetDataPtr(0, a, f, 0), int(10 * (a * 6 + f) + 5), 16);
    ASSERT_TRUE(ResizeTexture(t, 2, 2, 1, eResampleCubic));
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t f = 0; f < 6; ++f)
            EXPECT_EQ(Surface<uint8_t>(t, 0, a, f), std::vector<uint8_t>(4, uint8_t(10 * (a * 6 + f) + 5)));
}

TEST(ResizeTexture, NearestOverSeveralPassesAndAlongZ)
{
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 8, 1, 4, 1, 1, 1, 0);
    ASSERT_TRUE(ResizeTexture(t, 2, 1, 2, eResampleNearest));
    // x: 8 -> 4 -> 2 takes 0 and 4; z: 4 -> 2 takes slices 0 and 2.
    EXPECT_EQ(Surface<uint8_t>(t, 0), (std::vector<uint8_t>{0, 4, 16, 20}));
    // The letters play no part: b8g8r8a8 resamples like r8g8b8a8.
    CZYNTexture rgba = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    CZYNTexture bgra = MakeTexture(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 4, 4);
    ASSERT_TRUE(ResizeTexture(rgba, 3, 5, 1, eResampleCubic));
    ASSERT_TRUE(ResizeTexture(bgra, 3, 5, 1, eResampleCubic));
    EXPECT_EQ(rgba.Data, bgra.Data);
}

TEST(ResizeTexture, NoSurfacesStillResizes)
{
    CZYNTexture t = MakeTexture(MakePixelFormat(0, 0, 0, 0, 8, 8, 8, 8), UnsignedByteNorm, 4, 4);
    t.Header.NumFaces = 0;
    EXPECT_TRUE(ResizeTexture(t, 8, 2, 1, eResampleLinear));
    EXPECT_EQ(t.GetWidth(0), 8u);
    EXPECT_EQ(t.GetNumMIPMaps(), 1u);
}

TEST(ResizeTextureCanvas, PlacesAndCrops)
{
    CZYNTexture base = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 2, 1, 1, 1, 3, 1);
    // base level 0: 1 2 3 4 / 5 6 7 8
    struct Case { uint32_t w, h; int32_t ox, oy; std::vector<uint8_t> expect; };
    const Case cases[] = {
        {4, 2, 1, 0, {0, 1, 2, 3, 0, 5, 6, 7}},
        {8, 2, 0, 0, {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0}},
        {2, 2, -1, 0, {2, 3, 6, 7}},
        {4, 2, -200, 0, std::vector<uint8_t>(8, 0)},
        {4, 2, 200, 0, std::vector<uint8_t>(8, 0)},
        {3, 3, 1, 1, {0, 0, 0, 0, 1, 2, 0, 5, 6}},
        {2, 1, 0, -1, {5, 6}},
    };
    for (const Case& c : cases) {
        CZYNTexture t(base);
        ASSERT_TRUE(ResizeTextureCanvas(t, c.w, c.h, 1, c.ox, c.oy, 0));
        EXPECT_EQ(t.GetNumMIPMaps(), 1u);
        EXPECT_EQ(Surface<uint8_t>(t, 0), c.expect) << c.w << "x" << c.h << " at " << c.ox << "," << c.oy;
    }
    CZYNTexture same(base);
    EXPECT_TRUE(ResizeTextureCanvas(same, 4, 2, 1, 0, 0, 0));
    EXPECT_EQ(same.GetNumMIPMaps(), 3u);
    EXPECT_EQ(same.Data, base.Data);
    EXPECT_FALSE(ResizeTextureCanvas(same, 4, 0, 1, 0, 0, 0));
    same.Data.clear();
    EXPECT_FALSE(ResizeTextureCanvas(same, 8, 2, 1, 0, 0, 0));
}

TEST(ResizeTextureCanvas, WholeTexelsPerFaceAndBorder)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA32, SignedFloat, 2, 2, 1, 1, 6);
    t.SetBorder(4, 4, 0);
    const CZYNTexture before(t);
    ASSERT_TRUE(ResizeTextureCanvas(t, 4, 2, 1, 1, 0, 0));
    // The texels are not scaled, so neither is the border.
    EXPECT_EQ(Border(t), (std::vector<uint32_t>{4, 4, 0}));
    for (uint32_t f = 0; f < 6; ++f) {
        const auto out = Surface<uint8_t>(t, 0, 0, f);
        const auto in = Surface<uint8_t>(before, 0, 0, f);
        // Texel (1, y) of the canvas is old texel (0, y): 16 bytes each.
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.begin() + 48),
                  std::vector<uint8_t>(in.begin(), in.begin() + 32));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), std::vector<uint8_t>(16, 0));
    }
}

TEST(GenerateMipChain, LevelCounts)
{
    struct Case { uint32_t w, h, d, count; std::vector<uint32_t> widths, heights, depths; };
    const Case cases[] = {
        {256, 256, 1, 0xFFFFFFFFu, {256, 128, 64, 32, 16, 8, 4, 2, 1}, {256, 128, 64, 32, 16, 8, 4, 2, 1}, {}},
        {256, 256, 1, 20, {256, 128, 64, 32, 16, 8, 4, 2, 1}, {}, {}},
        {256, 256, 1, 3, {256, 128, 64}, {}, {}},
        {256, 64, 1, 0xFFFFFFFFu, {256, 128, 64, 32, 16, 8, 4, 2, 1}, {64, 32, 16, 8, 4, 2, 1, 1, 1}, {}},
        {5, 3, 1, 0xFFFFFFFFu, {5, 2, 1}, {3, 1, 1}, {}},
        {8, 8, 4, 0xFFFFFFFFu, {8, 4, 2, 1}, {}, {4, 2, 1, 1}},
        {8, 8, 1, 0, {8}, {}, {}},
        {8, 8, 1, 1, {8}, {}, {}},
    };
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::RG8, UnsignedByteNorm, c.w, c.h, c.d);
        ASSERT_TRUE(GenerateMipChain(t, eResampleLinear, c.count));
        ASSERT_EQ(t.GetNumMIPMaps(), uint32_t(c.widths.size()));
        EXPECT_EQ(t.Data.size(), t.GetDataSize());
        for (uint32_t k = 0; k < c.widths.size(); ++k) {
            EXPECT_EQ(t.GetWidth(k), c.widths[k]);
            if (!c.heights.empty()) {
                EXPECT_EQ(t.GetHeight(k), c.heights[k]);
            }
            if (!c.depths.empty()) {
                EXPECT_EQ(t.GetDepth(k), c.depths[k]);
            }
        }
    }
}

TEST(GenerateMipChain, LevelsComeFromTheLevelAbove)
{
    // An old chain does not influence the new one; level 0 is kept bit for bit.
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 1, 1, 3, 0);
    t.SetBorder(1, 2, 3);
    const std::vector<uint8_t> top = Surface<uint8_t>(t, 0);
    std::memset(t.GetDataPtr(1, 0, 0, 0), 0xEE, 5);
    ASSERT_TRUE(GenerateMipChain(t, eResampleNearest, 0xFFFFFFFFu));
    EXPECT_EQ(Surface<uint8_t>(t, 0), top);
    // Nearest halving takes texels 0 and 2 of rows 0 and 2, then texel 0.
    EXPECT_EQ(Surface<uint8_t>(t, 1), (std::vector<uint8_t>{0, 2, 8, 10}));
    EXPECT_EQ(Surface<uint8_t>(t, 2), (std::vector<uint8_t>{0}));
    EXPECT_EQ(Border(t), (std::vector<uint32_t>{1, 2, 3}));

    // Linear: each level is the mean of the 2 x 2 block of the level above.
    CZYNTexture f = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 1, 6, 1, 0);
    for (uint32_t face = 0; face < 6; ++face)
        std::memset(f.GetDataPtr(0, 0, face, 0), int(face * 40), 16);
    ASSERT_TRUE(GenerateMipChain(f, eResampleLinear, 0xFFFFFFFFu));
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(Surface<uint8_t>(f, 2, 0, face), std::vector<uint8_t>{uint8_t(face * 40)});
}

TEST(GenerateMipChain, RefusalsAndEmptyHeaders)
{
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 1, 1, 3);
    const std::vector<uint8_t> before = t.Data;
    EXPECT_FALSE(GenerateMipChain(t, 3, 0xFFFFFFFFu));
    EXPECT_EQ(t.Data, before);
    EXPECT_EQ(t.GetNumMIPMaps(), 3u);
    CZYNTexture letterless = MakeTexture(MakePixelFormat(0, 0, 0, 0, 8, 8, 8, 8), UnsignedByteNorm, 4, 4);
    EXPECT_FALSE(GenerateMipChain(letterless, eResampleLinear, 2));
    CZYNTexture noLevels = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 1, 1, 0);
    ASSERT_TRUE(GenerateMipChain(noLevels, eResampleLinear, 0xFFFFFFFFu));
    EXPECT_EQ(noLevels.GetNumMIPMaps(), 1u);
    EXPECT_EQ(noLevels.Data, std::vector<uint8_t>(16, 0));
    CZYNTexture noData = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4);
    noData.Data.clear();
    EXPECT_FALSE(GenerateMipChain(noData, eResampleLinear, 2));
}

} // namespace
