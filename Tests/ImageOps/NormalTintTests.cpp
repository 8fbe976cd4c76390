/*
 * Checks BuildNormalMapFromHeight and TintMipLevels on small textures made by MakeTexture and
 * filled by Fill. The normal-map tests expect four float channels placed by an order string, a
 * NormalMap metadata block holding the scale and that string, and a header MetaDataSize that
 * SumOfBlocks can recompute from the blocks. The tint tests read each MIP level through Surface
 * and expect level 0 kept and later levels recoloured from a per-texel grey. Each group ends with
 * refusals that return false and, where checked, leave the texture unchanged.
 */
#include "ImageOpsTestUtil.h"
#include "ZYNTexLib/ImageOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace zyntexture;
using namespace imageopstest;

namespace {

std::vector<uint8_t> NormalBlock(const CZYNTextureHeader& h)
{
    return h.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::NormalMap).Data;
}

uint32_t SumOfBlocks(const CZYNTextureHeader& h)
{
    uint32_t sum = 0;
    for (const auto& owner : h.MetaData)
        for (const auto& block : owner.second)
            sum += uint32_t(block.second.FileSize());
    return sum;
}

TEST(NormalMap, WorkedExample)
{
    // A border block is set first to show the build keeps metadata it does not own.
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 3, 1);
    Fill<uint8_t>(t, {0, 128, 255});
    t.SetBorder(1, 2, 3);
    ASSERT_TRUE(BuildNormalMapFromHeight(t, 1.0f, "xyzh"));
    EXPECT_EQ(t.GetPixelFormat(), 0x2020202061626772ull);
    EXPECT_EQ(t.GetChannelType(), uint32_t(SignedFloat));
    const auto v = All<float>(t);
    ASSERT_EQ(v.size(), 12u);
    // Texels are x, y, z, h with each normal component stored as n * 0.5 + 0.5; for column 0 the
    // left neighbour wraps to column 2 (1.0) and the right is column 1 (128/255), so dx is about
    // 0.498, len = sqrt(1 + 0.498 * 0.498) is about 1.117, x = 0.446 * 0.5 + 0.5 is about 0.723
    // and z is about 0.948, while one row wrapping onto itself keeps y at 0.5.
    const float expect[12] = {0.723f, 0.5f, 0.948f, 0.0f, 0.146f, 0.5f, 0.854f, 0.502f, 0.724f, 0.5f, 0.947f, 1.0f};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(v[i], expect[i], 0.0006f) << i;
    // Exact by the steps: column 1 has dx = -1, len = sqrt(2).
    const float len = float(std::sqrt(2.0));
    // Exact equality holds only while the float steps stay in this order: divide by sqrt(2),
    // halve, add a half.
    EXPECT_EQ(v[4], (-1.0f / len) * 0.5f + 0.5f);
    // The first four bytes hold the scale as a float, the next four the order letters.
    EXPECT_EQ(NormalBlock(t), (std::vector<uint8_t>{0, 0, 0x80, 0x3F, 'x', 'y', 'z', 'h'}));
    EXPECT_EQ(Border(t), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(t.Header.MetaDataSize, SumOfBlocks(t));
}

TEST(NormalMap, OrderStrings)
{
    struct Case { const char* order; std::vector<float> texel; std::vector<uint8_t> stored; };
    // A flat map: x = y = 0.5, z = 1, h = 10/255.
    const float h = 10.0f / 255.0f;
    // All heights are equal, so the encoded normal is (0.5, 0.5, 1.0) and h is 10/255; letters are
    // accepted in either case and stored lowercase, channels without a letter read 1.0 with a
    // stored 0, and letters past the fourth are dropped.
    const Case cases[] = {
        {"xyz", {0.5f, 0.5f, 1.0f, 1.0f}, {'x', 'y', 'z', 0}},
        {"XYZ", {0.5f, 0.5f, 1.0f, 1.0f}, {'x', 'y', 'z', 0}},
        {"hxyz", {h, 0.5f, 0.5f, 1.0f}, {'h', 'x', 'y', 'z'}},
        {"zyx", {1.0f, 0.5f, 0.5f, 1.0f}, {'z', 'y', 'x', 0}},
        {"", {1.0f, 1.0f, 1.0f, 1.0f}, {0, 0, 0, 0}},
        {"xx", {1.0f, 0.5f, 1.0f, 1.0f}, {'x', 'x', 0, 0}},
        {"xyzhq", {0.5f, 0.5f, 1.0f, h}, {'x', 'y', 'z', 'h'}},
    };
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 2, 2);
        Fill<uint8_t>(t, {10, 10, 10, 10});
        ASSERT_TRUE(BuildNormalMapFromHeight(t, 3.0f, c.order));
        const auto v = All<float>(t);
        EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 4), c.texel) << c.order;
        const auto block = NormalBlock(t);
        // Only the order bytes are compared; the four scale bytes come first.
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.end()), c.stored) << c.order;
    }
}

TEST(NormalMap, WrapSignAndTypes)
{
    // A 4 x 1 ramp: column 0 wraps to column 3 on its left.
    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 1);
    // Column 0 sees column 3 (153) on its left and column 1 (51) on its right, so height falls to
    // the right and x comes out above 0.5.
    Fill<uint8_t>(t, {0, 51, 102, 153});
    CZYNTexture negated(t);
    ASSERT_TRUE(BuildNormalMapFromHeight(t, 1.0f, "xyz"));
    ASSERT_TRUE(BuildNormalMapFromHeight(negated, -1.0f, "xyz"));
    const auto a = All<float>(t), b = All<float>(negated);
    EXPECT_GT(a[0], 0.5f); // height falls from left (153) to right (51)
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(a[x * 4] - 0.5f, 0.5f - b[x * 4]) << x;

    CZYNTexture s8 = MakeTexture(MakePixelFormat('r', 'g', 0, 0, 8, 8, 0, 0), SignedByteNorm, 1, 1);
    Fill<int8_t>(s8, {-128, 5});
    ASSERT_TRUE(BuildNormalMapFromHeight(s8, 1.0f, "h"));
    // The signed byte -128 becomes -128/127 in the h channel, read from the first of the two
    // channels.
    EXPECT_EQ(All<float>(s8)[0], -128.0f / 127.0f);

    // Float heights have 1.0 as full scale: the worked example's heights as
    // floats give its normals, and h keeps the stored height.
    CZYNTexture u8 = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 3, 1);
    Fill<uint8_t>(u8, {0, 128, 255});
    CZYNTexture f = MakeTexture(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedFloat, 3, 1);
    // These floats equal the normalised bytes 0, 128/255 and 1, so both builds must give the same
    // 12 values.
    Fill<float>(f, {0.0f, 128.0f / 255.0f, 1.0f});
    ASSERT_TRUE(BuildNormalMapFromHeight(u8, 1.0f, "xyzh"));
    ASSERT_TRUE(BuildNormalMapFromHeight(f, 1.0f, "xyzh"));
    const auto uv = All<float>(u8), fv = All<float>(f);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(fv[i], uv[i]) << i;
    EXPECT_NEAR(fv[4], 0.146f, 0.0006f);
}

TEST(NormalMap, SlicesFacesAndRefusals)
{
    // Slice 1 differs from slice 0 only in its heights; rows wrap within a slice.
    CZYNTexture v = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 1, 3, 2, 1, 6, 2);
    // All heights are 7 except row 0 of slice 0 on face 0, set to 255 on the next line; rows wrap
    // within a slice, while other slices and faces must stay flat.
    Fill<uint8_t>(v, std::vector<uint8_t>(v.Data.size(), 7));
    v.GetDataPtr(0, 0, 0, 0)[0] = 255;
    ASSERT_TRUE(BuildNormalMapFromHeight(v, 1.0f, "xyz"));
    EXPECT_EQ(v.GetNumMIPMaps(), 2u);
    EXPECT_EQ(v.GetNumFaces(), 6u);
    const float* face0 = reinterpret_cast<const float*>(v.GetDataPtr(0, 0, 0, 0));
    EXPECT_NE(face0[1 * 4 + 1], 0.5f); // slice 0 row 1 sees row 0 above
    EXPECT_EQ(face0[0 * 4 + 1], 0.5f); // row 0 sees row 2 above (wrapped) and row 1 below
    EXPECT_EQ(face0[4 * 4 + 1], 0.5f); // slice 1 is flat
    const float* face1 = reinterpret_cast<const float*>(v.GetDataPtr(0, 0, 1, 0));
    EXPECT_EQ(face1[1], 0.5f);

    CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 2, 2);
    const CZYNTexture before(t);
    // A zero scale is refused, including negative zero.
    EXPECT_FALSE(BuildNormalMapFromHeight(t, 0.0f, "xyz"));
    EXPECT_FALSE(BuildNormalMapFromHeight(t, -0.0f, "xyz"));
    t.Data.clear();
    EXPECT_FALSE(BuildNormalMapFromHeight(t, 1.0f, "xyz"));
    t.Data = before.Data;
    // After the refusals the format is still R8 and no NormalMap block was added.
    EXPECT_EQ(t.GetPixelFormat(), PixelFormats::R8);
    EXPECT_FALSE(t.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::NormalMap));
    CZYNTexture compressed = MakeTexture(BC1, UnsignedByteNorm, 4, 4);
    EXPECT_FALSE(BuildNormalMapFromHeight(compressed, 1.0f, "xyz"));

    // Twice: the first result's channel 0 is the height; key 1 is replaced.
    ASSERT_TRUE(BuildNormalMapFromHeight(t, 1.0f, "xyz"));
    // The second build takes the first result's channel 0 as height and replaces the block, which
    // now holds scale 2 and zyx.
    ASSERT_TRUE(BuildNormalMapFromHeight(t, 2.0f, "zyx"));
    EXPECT_EQ(NormalBlock(t), (std::vector<uint8_t>{0, 0, 0, 0x40, 'z', 'y', 'x', 0}));
    EXPECT_EQ(t.Header.MetaDataSize, SumOfBlocks(t));
}

TEST(TintMipLevels, CyclesThroughSixColours)
{
    // Eight levels down from 128 x 1; the grey is (200 + 100 + 60) / 3 = 120, level 0 is kept, and
    // levels 1 to 6 go green, blue, cyan, magenta, yellow, red before level 7 returns to green,
    // with alpha 128 kept.
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 128, 1, 1, 1, 1, 8);
    for (size_t i = 0; i < t.Data.size(); i += 4)
        std::memcpy(&t.Data[i], "\xC8\x64\x3C\x80", 4); // 200, 100, 60, 128
    ASSERT_TRUE(TintMipLevels(t));
    const std::vector<std::vector<uint8_t>> expect = {
        {200, 100, 60, 128}, {0, 120, 0, 128},   {0, 0, 120, 128},   {0, 120, 120, 128},
        {120, 0, 120, 128},  {120, 120, 0, 128}, {120, 0, 0, 128},   {0, 120, 0, 128}};
    for (uint32_t j = 0; j < 8; ++j) {
        const auto level = Surface<uint8_t>(t, j);
        for (size_t i = 0; i < level.size(); i += 4)
            ASSERT_EQ(std::vector<uint8_t>(level.begin() + i, level.begin() + i + 4), expect[j]) << "level " << j;
    }
}

TEST(TintMipLevels, GreyValuesAndAlpha)
{
    CZYNTexture rgb = MakeTexture(PixelFormats::RGB8, UnsignedByteNorm, 2, 1, 1, 1, 1, 2);
    // Level 1 is the texel 10, 20, 31, whose mean 61/3 gives 20 on green.
    Fill<uint8_t>(rgb, {1, 1, 1, 1, 1, 1, 10, 20, 31});
    ASSERT_TRUE(TintMipLevels(rgb));
    EXPECT_EQ(Surface<uint8_t>(rgb, 1), (std::vector<uint8_t>{0, 20, 0}));

    CZYNTexture s8 = MakeTexture(MakePixelFormat('r', 'g', 'b', 0, 8, 8, 8, 0), SignedByteNorm, 2, 1, 1, 1, 1, 2);
    Fill<int8_t>(s8, {0, 0, 0, 0, 0, 0, -3, -4, 0});
    ASSERT_TRUE(TintMipLevels(s8));
    // The signed mean -7/3 gives -2 on green.
    EXPECT_EQ(Surface<int8_t>(s8, 1), (std::vector<int8_t>{0, -2, 0}));

    // Luminance keeps its value on levels 4, 5, 6 and is zeroed on 1, 2, 3, 7.
    CZYNTexture l = MakeTexture(MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm, 128, 1, 1, 1, 1, 8);
    std::memset(l.Data.data(), 77, l.Data.size());
    ASSERT_TRUE(TintMipLevels(l));
    // Luminance is kept exactly where red is lit in the cycle (magenta, yellow, red) and zeroed
    // elsewhere.
    const uint8_t lum[8] = {77, 0, 0, 0, 77, 77, 77, 0};
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_EQ(Surface<uint8_t>(l, j)[0], lum[j]) << j;

    // Alpha alone: unchanged, true.
    CZYNTexture a = MakeTexture(MakePixelFormat('a', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm, 4, 4, 1, 1, 1, 3);
    const std::vector<uint8_t> before = a.Data;
    EXPECT_TRUE(TintMipLevels(a));
    EXPECT_EQ(a.Data, before);

    // la: grey from luminance alone, alpha kept.
    CZYNTexture la = MakeTexture(MakePixelFormat('l', 'a', 0, 0, 8, 8, 0, 0), UnsignedByteNorm, 2, 1, 1, 1, 1, 2);
    Fill<uint8_t>(la, {0, 0, 0, 0, 90, 33});
    ASSERT_TRUE(TintMipLevels(la));
    // Level 1 is l = 90, a = 33: the grey is 90, zeroed on this green level, and alpha stays 33.
    EXPECT_EQ(Surface<uint8_t>(la, 1), (std::vector<uint8_t>{0, 33}));

    // Four channels without alpha: mean of all four, fourth zeroed on level 1.
    CZYNTexture x = MakeTexture(MakePixelFormat('r', 'g', 'b', 'x', 8, 8, 8, 8), UnsignedByteNorm, 2, 1, 1, 1, 1, 2);
    Fill<uint8_t>(x, {0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40});
    ASSERT_TRUE(TintMipLevels(x));
    // Four channels without alpha average to (10 + 20 + 30 + 40) / 4 = 25, placed in the second
    // channel.
    EXPECT_EQ(Surface<uint8_t>(x, 1), (std::vector<uint8_t>{0, 25, 0, 0}));
}

TEST(TintMipLevels, Refusals)
{
    CZYNTexture one = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    const std::vector<uint8_t> before = one.Data;
    // A single level has nothing to tint and is refused.
    EXPECT_FALSE(TintMipLevels(one));
    EXPECT_EQ(one.Data, before);
    CZYNTexture empty = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4, 1, 1, 1, 3);
    empty.Data.clear();
    EXPECT_FALSE(TintMipLevels(empty));
    CZYNTexture compressed = MakeTexture(BC1, UnsignedByteNorm, 8, 8, 1, 1, 1, 2);
    EXPECT_FALSE(TintMipLevels(compressed));
    CZYNTexture cube = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 2, 1, 2, 6, 2);
    std::memset(cube.Data.data(), 60, cube.Data.size());
    // Two members and six faces with all bytes 60: every member and face gets 0, 60, 0 on level 1
    // with alpha 60 kept.
    ASSERT_TRUE(TintMipLevels(cube));
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t f = 0; f < 6; ++f)
            EXPECT_EQ(Surface<uint8_t>(cube, 1, a, f), (std::vector<uint8_t>{0, 60, 0, 60})) << a << f;
}

} // namespace
