/*
 * Exercises the texture-level operations ResizeTexture, ResizeTextureCanvas and GenerateMipChain,
 * plus the scratch-size checks ScratchFits and FitsTexelCount, on textures built by MakeTexture
 * and read back through Surface and Border. Each test builds a fresh texture, runs one operation
 * and compares level counts, extents, border metadata and raw bytes against hand-traced values.
 * Refusals must return false and leave the texture's data and level count as they were. A final
 * group runs each operation with job counts 1, 2 and 0 and requires byte-identical results.
 */
#include "ImageOpsTestUtil.h"
#include "ImageOps/ResizeMultiPass.h"
#include "ZYNTexLib/ImageOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace zyntexture;
using namespace imageopstest;

namespace {

TEST(ResizeTexture, SameSizeTouchesNothing)
{
    // The texture starts with ten MIP levels and one sub-texture. Asking for the size it already
    // has must return true yet keep all ten levels, the bytes and the sub-texture, and must add no
    // Border metadata.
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
    // A zero width, a zero depth and filter number 3 are each refused. Only t is compared
    // afterwards, so these three calls must leave its bytes and four levels untouched.
    EXPECT_FALSE(ResizeTexture(t, 0, 4, 1, eResampleLinear));
    EXPECT_FALSE(ResizeTexture(t, 4, 4, 0, eResampleLinear));
    EXPECT_FALSE(ResizeTexture(t, 4, 4, 1, 3));
    // An RGBA16 format paired with an 8-bit element type is refused even though 8 x 8 is its own
    // size, so this check runs before the same-size early return.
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
    // The border scales by new over old extent, rounded down: 4 x 128 / 256 = 2 and 4 x 64 / 256 =
    // 1, while 3 x 100 / 256 = 1.17 gives 1. An axis of zero stays zero.
    const Case cases[] = {{{4, 4, 0}, 128, 64, {2, 1, 0}}, {{3, 0, 0}, 100, 256, {1, 0, 0}}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 256, 256, 1, 1, 1, 9);
        t.SetBorder(c.border[0], c.border[1], c.border[2]);
        // Whatever the old chain held (nine levels here), a real resize leaves exactly one level
        // of w x h, one byte per R8 texel.
        ASSERT_TRUE(ResizeTexture(t, c.w, c.h, 1, eResampleNearest));
        EXPECT_EQ(t.GetNumMIPMaps(), 1u);
        EXPECT_EQ(t.GetWidth(0), c.w);
        EXPECT_EQ(t.GetHeight(0), c.h);
        EXPECT_EQ(t.Data.size(), size_t(c.w) * c.h);
        EXPECT_EQ(Border(t), c.expect);
    }
    CZYNTexture plain = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4);
    // Without a border the metadata reads as zeros after the resize, and the sub-texture that the
    // same-size case kept is dropped here.
    plain.SubTextures.push_back(std::make_unique<CZYNTexture>());
    ASSERT_TRUE(ResizeTexture(plain, 2, 2, 1, eResampleLinear));
    EXPECT_EQ(Border(plain), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_TRUE(plain.SubTextures.empty());
}

TEST(ResizeTexture, FacesAreResampledApart)
{
    // Each face is a constant colour; a linear shrink keeps it.
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 2, 6);
    // Each of the 2 array members and 6 faces gets its own value 10 x (a x 6 + f) + 5, from 5 to
    // 115, so any texel read across a face or member boundary would change a result.
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t f = 0; f < 6; ++f)
            std::memset(t.GetDataPtr(0, a, f, 0), int(10 * (a * 6 + f) + 5), 16);
    ASSERT_TRUE(ResizeTexture(t, 2, 2, 1, eResampleCubic));
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t f = 0; f < 6; ++f)
            EXPECT_EQ(Surface<uint8_t>(t, 0, a, f), std::vector<uint8_t>(4, uint8_t(10 * (a * 6 + f) + 5)));
}

TEST(ResizeTexture, NearestInOnePassAndAlongZ)
{
    // One row of 8 texels in each of 4 slices; the expected bytes below equal each texel's
    // row-major index z x 8 + x.
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 8, 1, 4, 1, 1, 1, 0);
    ASSERT_TRUE(ResizeTexture(t, 2, 1, 2, eResampleNearest));
    // The texels under the centres: x 8 -> 2 takes 2 and 6; z 4 -> 2 slices 1 and 3.
    EXPECT_EQ(Surface<uint8_t>(t, 0), (std::vector<uint8_t>{10, 14, 26, 30}));
    // The letters play no part: b8g8r8a8 resamples like r8g8b8a8.
    CZYNTexture rgba = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    CZYNTexture bgra = MakeTexture(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 4, 4);
    ASSERT_TRUE(ResizeTexture(rgba, 3, 5, 1, eResampleCubic));
    ASSERT_TRUE(ResizeTexture(bgra, 3, 5, 1, eResampleCubic));
    // Both 4 x 4 images come from the same fill, so equal output bytes show the cubic path depends
    // on channel widths and element type, not on channel letters.
    EXPECT_EQ(rgba.Data, bgra.Data);
}

TEST(ResizeTexture, NoSurfacesStillResizes)
{
    // Zero faces means there are no surfaces to resample, yet the call succeeds and the header
    // takes the new width and a single level.
    CZYNTexture t = MakeTexture(MakePixelFormat(0, 0, 0, 0, 8, 8, 8, 8), UnsignedByteNorm, 4, 4);
    t.Header.NumFaces = 0;
    EXPECT_TRUE(ResizeTexture(t, 8, 2, 1, eResampleLinear));
    EXPECT_EQ(t.GetWidth(0), 8u);
    EXPECT_EQ(t.GetNumMIPMaps(), 1u);
}

TEST(ResizeTextureCanvas, PlacesAndCrops)
{
    // A 4 x 2 R8 texture with three levels; with a last argument of 1, level 0 holds 1 to 8, as
    // the comment below shows.
    CZYNTexture base = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 2, 1, 1, 1, 3, 1);
    // base level 0: 1 2 3 4 / 5 6 7 8
    struct Case { uint32_t w, h; int32_t ox, oy; std::vector<uint8_t> expect; };
    // Positive offsets shift the old image right or down and leave uncovered texels 0. Negative
    // offsets crop from the left or top. Offsets of -200 and 200 move it fully off the canvas,
    // leaving all zeros. In the 3 x 3 case row 0 is empty and each later row is 0 followed by the
    // first two old texels.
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
        // Each case copies base, so every canvas starts from the same three-level texture.
        CZYNTexture t(base);
        ASSERT_TRUE(ResizeTextureCanvas(t, c.w, c.h, 1, c.ox, c.oy, 0));
        EXPECT_EQ(t.GetNumMIPMaps(), 1u);
        EXPECT_EQ(Surface<uint8_t>(t, 0), c.expect) << c.w << "x" << c.h << " at " << c.ox << "," << c.oy;
    }
    CZYNTexture same(base);
    // Same size with zero offsets returns true without touching anything: all three levels and the
    // bytes remain.
    EXPECT_TRUE(ResizeTextureCanvas(same, 4, 2, 1, 0, 0, 0));
    EXPECT_EQ(same.GetNumMIPMaps(), 3u);
    EXPECT_EQ(same.Data, base.Data);
    // A zero height is refused, and so is a real canvas change once Data has been cleared.
    EXPECT_FALSE(ResizeTextureCanvas(same, 4, 0, 1, 0, 0, 0));
    same.Data.clear();
    EXPECT_FALSE(ResizeTextureCanvas(same, 8, 2, 1, 0, 0, 0));
}

TEST(ResizeTextureCanvas, WholeTexelsPerFaceAndBorder)
{
    // RGBA32 with SignedFloat is 16 bytes per texel: 2 x 2 texels on each of 6 faces.
    CZYNTexture t = MakeTexture(PixelFormats::RGBA32, SignedFloat, 2, 2, 1, 1, 6);
    t.SetBorder(4, 4, 0);
    const CZYNTexture before(t);
    // Widening 2 to 4 with x offset 1 places each old row at canvas texels 1 and 2 and leaves
    // texels 0 and 3 zero.
    ASSERT_TRUE(ResizeTextureCanvas(t, 4, 2, 1, 1, 0, 0));
    // The texels are not scaled, so neither is the border.
    EXPECT_EQ(Border(t), (std::vector<uint32_t>{4, 4, 0}));
    for (uint32_t f = 0; f < 6; ++f) {
        const auto out = Surface<uint8_t>(t, 0, 0, f);
        const auto in = Surface<uint8_t>(before, 0, 0, f);
        // Texel (1, y) of the canvas is old texel (0, y): 16 bytes each.
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.begin() + 48),
                  std::vector<uint8_t>(in.begin(), in.begin() + 32));
        // The first texel of row 0 lies outside the old image and must be all zero bytes.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), std::vector<uint8_t>(16, 0));
    }
}

TEST(GenerateMipChain, LevelCounts)
{
    struct Case { uint32_t w, h, d, count; std::vector<uint32_t> widths, heights, depths; };
    // A count of 0xFFFFFFFF asks for the full chain. A count of 20 is more than 256 allows and is
    // capped at 9 levels, 3 stops early, and 0 and 1 both give one level. Each axis halves,
    // rounding down, and stays at 1 once there: 5 x 3 gives widths 5, 2, 1 and heights 3, 1, 1,
    // and depth 4 gives 4, 2, 1, 1 while width goes on down to 1. An empty heights or depths list
    // skips that check.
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
        // Data must be resized to hold exactly the new levels, no more and no less.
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
    // Five bytes of the old level 1 are overwritten with 0xEE; the expected level 1 below shows
    // they are ignored and the level is rebuilt from level 0.
    std::memset(t.GetDataPtr(1, 0, 0, 0), 0xEE, 5);
    ASSERT_TRUE(GenerateMipChain(t, eResampleNearest, 0xFFFFFFFFu));
    EXPECT_EQ(Surface<uint8_t>(t, 0), top);
    // Nearest halving takes the later texel of each pair (the centre's tie,
    // as point sampling breaks it): texels 1 and 3 of rows 1 and 3, then the
    // last of those.
    EXPECT_EQ(Surface<uint8_t>(t, 1), (std::vector<uint8_t>{5, 7, 13, 15}));
    EXPECT_EQ(Surface<uint8_t>(t, 2), (std::vector<uint8_t>{15}));
    // Unlike ResizeTexture, mip generation keeps the border metadata as it was set.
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
    // Filter number 3 is refused, and the bytes and three levels stay unchanged.
    EXPECT_FALSE(GenerateMipChain(t, 3, 0xFFFFFFFFu));
    EXPECT_EQ(t.Data, before);
    EXPECT_EQ(t.GetNumMIPMaps(), 3u);
    // A format without channel letters, which ResizeTexture accepted above, is refused by
    // GenerateMipChain.
    CZYNTexture letterless = MakeTexture(MakePixelFormat(0, 0, 0, 0, 8, 8, 8, 8), UnsignedByteNorm, 4, 4);
    EXPECT_FALSE(GenerateMipChain(letterless, eResampleLinear, 2));
    // A header claiming zero levels still succeeds, ending as one 4 x 4 level of 16 zero bytes.
    CZYNTexture noLevels = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 1, 1, 0);
    ASSERT_TRUE(GenerateMipChain(noLevels, eResampleLinear, 0xFFFFFFFFu));
    EXPECT_EQ(noLevels.GetNumMIPMaps(), 1u);
    EXPECT_EQ(noLevels.Data, std::vector<uint8_t>(16, 0));
    CZYNTexture noData = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4);
    noData.Data.clear();
    EXPECT_FALSE(GenerateMipChain(noData, eResampleLinear, 2));
}

// Fills every texel of every surface and level with one value.
template <typename T> void FillWith(CZYNTexture& t, T value)
{
    // Steps by whole elements and stops before a trailing partial one, so a Data size that is not
    // a multiple of sizeof(T) is never over-read; memcpy avoids any alignment need on the byte
    // buffer.
    for (size_t i = 0; i + sizeof(T) <= t.Data.size(); i += sizeof(T))
        std::memcpy(&t.Data[i], &value, sizeof(T));
}

// Compares each whole element bytewise with value, so a float constant must come back with
// identical bits.
template <typename T> bool AllEqual(const CZYNTexture& t, T value)
{
    for (size_t i = 0; i + sizeof(T) <= t.Data.size(); i += sizeof(T))
        if (std::memcmp(&t.Data[i], &value, sizeof(T)) != 0)
            return false;
    return true;
}

// A constant image stays constant through every resize, filter and MIP level,
// for every element type and near the ends of its range.
template <typename T> void ExpectConstantSurvives(uint64_t format, uint32_t type, T value)
{
    // Sources include odd sizes, a single texel, a long thin 40 x 3 and a 6 x 5 x 4 volume.
    // Targets shrink, grow, collapse to one texel and change depth. The filter loop treats the
    // filter constants as consecutive from eResampleNearest to eResampleCubic.
    const uint32_t extents[][3] = {{13, 7, 1}, {1, 1, 1}, {40, 3, 1}, {6, 5, 4}};
    const uint32_t targets[][3] = {{5, 2, 1}, {27, 15, 1}, {1, 1, 1}, {3, 19, 2}};
    for (const auto& from : extents)
        for (uint32_t filter = eResampleNearest; filter <= eResampleCubic; ++filter) {
            CZYNTexture chain = MakeTexture(format, type, from[0], from[1], from[2]);
            FillWith(chain, value);
            // Every level of a full chain built from each source must also hold the constant.
            ASSERT_TRUE(GenerateMipChain(chain, filter, 0xFFFFFFFFu));
            EXPECT_TRUE(AllEqual(chain, value)) << type << " filter " << filter << " chain of " << from[0];
            for (const auto& to : targets) {
                CZYNTexture t = MakeTexture(format, type, from[0], from[1], from[2]);
                FillWith(t, value);
                ASSERT_TRUE(ResizeTexture(t, to[0], to[1], to[2], filter));
                EXPECT_TRUE(AllEqual(t, value)) << type << " filter " << filter << " " << from[0] << " to " << to[0];
            }
        }
}

TEST(ResizeTexture, ConstantImagesStayConstant)
{
    // Values sit at or near each type's ends (255, -128, 65535, the largest uint32, -2147483647,
    // -3.0e30), so a sum that overflows, or weights that do not total one, would show as a changed
    // value.
    ExpectConstantSurvives<uint8_t>(PixelFormats::RGBA8, UnsignedByteNorm, 255);
    ExpectConstantSurvives<uint8_t>(PixelFormats::R8, UnsignedByteNorm, 200);
    ExpectConstantSurvives<int8_t>(MakePixelFormat('r', 'g', 0, 0, 8, 8, 0, 0), SignedByteNorm, -128);
    ExpectConstantSurvives<uint16_t>(PixelFormats::RGB16, UnsignedShortNorm, 65535);
    ExpectConstantSurvives<int16_t>(MakePixelFormat('r', 0, 0, 0, 16, 0, 0, 0), SignedShort, -32767);
    ExpectConstantSurvives<uint32_t>(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm, 4294967295u);
    ExpectConstantSurvives<int32_t>(MakePixelFormat('r', 'g', 0, 0, 32, 32, 0, 0), SignedInteger, -2147483647);
    ExpectConstantSurvives<float>(PixelFormats::RGBA32, SignedFloat, 0.7f);
    ExpectConstantSurvives<float>(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedFloat, -3.0e30f);
}

// A destination axis of one texel takes the filtered mean of the axis, so the
// last MIP levels are not one corner of the level above.
TEST(GenerateMipChain, OneTexelAxesTakeTheMean)
{
    struct Case { uint32_t w, h, filter; std::vector<uint8_t> in, last; };
    // Traced means: (0 + 100 + 200 + 255) / 4 = 138.75 rounds to 139, (10 + 11 + 13) / 3 = 11.33
    // gives 11, and (10 + 11 + 14) / 3 = 11.67 gives 12. Nearest on 2 x 2 lands on the last texel,
    // 255, by the later-texel tie rule.
    const Case cases[] = {
        {2, 2, eResampleLinear, {0, 100, 200, 255}, {139}},   // 138.75
        {2, 2, eResampleCubic, {0, 100, 200, 255}, {139}},
        {3, 1, eResampleLinear, {10, 11, 13}, {11}},          // 11.33
        {3, 1, eResampleCubic, {10, 11, 13}, {11}},
        {1, 3, eResampleLinear, {10, 11, 14}, {12}},          // 11.67
        {2, 2, eResampleNearest, {0, 100, 200, 255}, {255}},  // the nearest filter still picks
    };
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, c.w, c.h);
        std::memcpy(t.Data.data(), c.in.data(), c.in.size());
        ASSERT_TRUE(GenerateMipChain(t, c.filter, 0xFFFFFFFFu));
        EXPECT_EQ(Surface<uint8_t>(t, t.GetNumMIPMaps() - 1), c.last) << c.w << "x" << c.h << " filter " << c.filter;
    }
    // A row 4 x 2 halves to 2 x 1: each texel is the mean of its 2 x 2 block.
    CZYNTexture row = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 2);
    // The 2 x 2 blocks average to (0 + 10 + 20 + 30) / 4 = 15 and (100 + 110 + 120 + 131) / 4 =
    // 115.25, which rounds to 115.
    std::memcpy(row.Data.data(), std::vector<uint8_t>{0, 10, 100, 110, 20, 30, 120, 131}.data(), 8);
    // A count of 2 stops after level 1, the 2 x 1 level checked below.
    ASSERT_TRUE(GenerateMipChain(row, eResampleLinear, 2));
    EXPECT_EQ(Surface<uint8_t>(row, 1), (std::vector<uint8_t>{15, 115}));
}

// Resize, MIP chain and the per-texel operations run in bands of rows on the
// worker pool; one job, two jobs and the whole pool give the same bytes.
TEST(ImageOperations, JobCountsGiveTheSameBytes)
{
    using Operation = std::function<bool(CZYNTexture&, uint32_t)>;
    // Each case pairs a format and depth with a lambda that passes the job count on as the
    // operation's last argument.
    struct Case { const char* name; uint64_t format; uint32_t type; uint32_t depth; Operation run; };
    const Case cases[] = {
        {"resize linear", PixelFormats::RGBA8, UnsignedByteNorm, 1,
         [](CZYNTexture& t, uint32_t j) { return ResizeTexture(t, 411, 97, 1, eResampleLinear, j); }},
        {"resize cubic", PixelFormats::RG16, UnsignedShortNorm, 1,
         [](CZYNTexture& t, uint32_t j) { return ResizeTexture(t, 100, 300, 1, eResampleCubic, j); }},
        {"resize nearest volume", MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedFloat, 3,
         [](CZYNTexture& t, uint32_t j) { return ResizeTexture(t, 500, 60, 2, eResampleNearest, j); }},
        {"mip cubic", PixelFormats::RGBA32, SignedFloat, 1,
         [](CZYNTexture& t, uint32_t j) { return GenerateMipChain(t, eResampleCubic, 0xFFFFFFFFu, j); }},
        {"mip linear volume", PixelFormats::RGB8, UnsignedByteNorm, 3,
         [](CZYNTexture& t, uint32_t j) { return GenerateMipChain(t, eResampleLinear, 0xFFFFFFFFu, j); }},
        {"border", PixelFormats::RGB8, UnsignedByteNorm, 1,
         [](CZYNTexture& t, uint32_t j) { return AddMirroredBorder(t, 5, 9, j); }},
        {"premultiply", PixelFormats::RGBA16, UnsignedShortNorm, 1,
         [](CZYNTexture& t, uint32_t j) { return MultiplyColourByAlpha(t, j); }},
        {"bleed", PixelFormats::RGBA8, UnsignedByteNorm, 1,
         [](CZYNTexture& t, uint32_t j) { return BleedColourIntoTransparent(t, j); }},
        {"normal map", PixelFormats::R8, UnsignedByteNorm, 2,
         [](CZYNTexture& t, uint32_t j) { return BuildNormalMapFromHeight(t, 3.0f, "xyzh", j); }},
    };
    for (const Case& c : cases) {
        // 256 x 193 texels per slice: several bands of rows.
        const CZYNTexture source = MakeTexture(c.format, c.type, 256, 193, c.depth, 1, 2, 1, 7);
        std::vector<uint8_t> first;
        // The jobs = 1 run comes first and records the reference bytes that the 2-job and 0-job
        // runs must match.
        for (uint32_t jobs : {1u, 2u, 0u}) {
            CZYNTexture t(source);
            // Byte i + 3 is the top byte of each 4-byte float on a little-endian host. Setting it
            // to 0x3F gives sign 0 and an exponent of 126 or 127, so every value lies in [0.5, 2)
            // and none is infinite or NaN.
            if (c.type == SignedFloat) // finite floats
                for (size_t i = 0; i + 4 <= t.Data.size(); i += 4)
                    t.Data[i + 3] = 0x3F;
            ASSERT_TRUE(c.run(t, jobs)) << c.name;
            if (jobs == 1)
                first = t.Data;
            else
                EXPECT_TRUE(t.Data == first) << c.name << " with " << jobs << " jobs";
        }
    }
}

// Surfaces are limited to fewer than 2^32 texels; a larger level 0 is refused
// before anything is sized from it.
TEST(GenerateMipChain, RefusesSurfacesOfTwoToTheThirtyTwoTexels)
{
    // 65535 x 65537 = 4294967295 = 2^32 - 1 fits. Both 65536 x 65536 and 2048 x 2048 x 1024 are
    // exactly 2^32 and are refused, and either extent argument alone can cause the refusal.
    EXPECT_TRUE(ScratchFits({65535, 65537, 1}, {1, 1, 1}));
    EXPECT_FALSE(ScratchFits({65536, 65536, 1}, {1, 1, 1}));
    EXPECT_FALSE(ScratchFits({4, 4, 1}, {65536, 65536, 1}));
    EXPECT_FALSE(ScratchFits({2048, 2048, 1024}, {1, 1, 1}));
    EXPECT_FALSE(ScratchFits({UINT32_MAX, UINT32_MAX, UINT32_MAX}, {1, 1, 1})); // the product wraps 64 bits
    EXPECT_TRUE(FitsTexelCount(UINT32_MAX, 1, 1));
    // 2^33 x 2^33 = 2^66 wraps to 0 in 64 bits, yet it is refused, so the check must not trust the
    // wrapped product.
    EXPECT_FALSE(FitsTexelCount(uint64_t(1) << 33, uint64_t(1) << 33, 1));
    CZYNTexture huge;
    // A 65536 x 65536 R8 header with zero array members has no data, so only the size check can
    // refuse it; the level count stays at 1.
    huge.Header = CZYNTextureHeader(PixelFormats::R8, 65536, 65536, eLinearRGB, UnsignedByteNorm).Header;
    huge.Header.NumArrayMembers = 0; // no surface, so no data to hold
    EXPECT_FALSE(GenerateMipChain(huge, eResampleCubic, 0xFFFFFFFFu));
    EXPECT_EQ(huge.GetNumMIPMaps(), 1u);
}

} // namespace
