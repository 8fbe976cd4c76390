/*
 * Tests CreateColourDiffTexture and ColourDiffRow, which build a float texture with one value per
 * common channel. Colour channels hold the offset plus the size of the scaled difference, limited
 * to 1. Alpha holds the offset plus one minus that amount. The table cases build one-row textures
 * from SPairValues, use an offset of 0.5 and compare every output float exactly. The other tests
 * cover the output header and shape, identical inputs, refusals that give the empty texture, and
 * how far the row kernel writes.
 */
#include "CaseNames.h"
#include "DiffFixtures.h"
#include "Difference/ColourDiffKernel.h"
#include "ZYNTexLib/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyntexture;
using namespace difftest;

namespace {

// Reads a texture's bytes as consecutive floats, one per four bytes, the way the difference output
// is laid out.
std::vector<float> Floats(const CZYNTexture& t)
{
    std::vector<float> v(t.Data.size() / 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = ReadElement<float>(t, i);
    return v;
}

struct SColourCase {
    const char* name;
    SPairValues pair;
    float multiplier;
    std::vector<float> expected;
};

class ColourValues : public ::testing::TestWithParam<SColourCase> {};

TEST_P(ColourValues, OneTexelOffsetHalf)
{
    const SColourCase& c = GetParam();
    const CZYNTexture out = CreateColourDiffTexture(c.pair.First(), c.pair.Second(), c.multiplier, 0.5f);
    const std::vector<float> got = Floats(out);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
        // NaN never equals itself, so a NaN expectation is checked with isnan instead of
        // EXPECT_EQ.
        if (std::isnan(c.expected[i]))
            EXPECT_TRUE(std::isnan(got[i])) << c.name << " float " << i;
        else
            EXPECT_EQ(got[i], c.expected[i]) << c.name << " float " << i;
    }
}

// In the first row red differs by 1 and gives 1.5, while alpha differing by 1 gives 0.5. Halving
// the multiplier turns both into 1.0. Integers are divided by their type's maximum, and signed
// values are not shifted, so the s32 minimum lands just below -1 and SignedByte -127 reads -1.
// Floats are used as stored. Infinity saturates to 1.5, NaN against a number stays NaN, and NaN
// against NaN counts as no difference.
INSTANTIATE_TEST_SUITE_P(Cases, ColourValues, ::testing::Values(
    SColourCase{"red and alpha apart", PixelFormats::RGBA8, UnsignedByteNorm, {255, 0, 0, 255}, PixelFormats::RGBA8, UnsignedByteNorm, {0, 0, 0, 0}, 1.0f, {1.5f, 0.5f, 0.5f, 0.5f}},
    SColourCase{"half multiplier", PixelFormats::RGBA8, UnsignedByteNorm, {255, 0, 0, 255}, PixelFormats::RGBA8, UnsignedByteNorm, {0, 0, 0, 0}, 0.5f, {1.0f, 0.5f, 0.5f, 1.0f}},
    SColourCase{"one step times ten", Format8('r'), UnsignedByteNorm, {128}, Format8('r'), UnsignedByteNorm, {127}, 10.0f, {float(0.5 + (128.0 / 255 - 127.0 / 255) * 10.0)}},
    SColourCase{"negative multiplier", Format8('r'), UnsignedByteNorm, {0}, Format8('r'), UnsignedByteNorm, {51}, -2.0f, {float(0.5 + 51.0 / 255 * 2.0)}},
    SColourCase{"zero multiplier", Format8('r', 'a'), UnsignedByteNorm, {0, 0}, Format8('r', 'a'), UnsignedByteNorm, {99, 200}, 0.0f, {0.5f, 1.5f}},
    SColourCase{"s8 minimum against u8 255 limited", Format8('r'), SignedByteNorm, {-128}, Format8('r'), UnsignedByteNorm, {255}, 1.0f, {1.5f}},
    SColourCase{"signed not shifted", Format8('r'), SignedByte, {0}, Format8('r'), UnsignedByte, {128}, 1.0f, {float(0.5 + 128.0 / 255)}},
    SColourCase{"u32 maximum is 1", Format32('r'), UnsignedIntegerNorm, {4294967295.0}, Format8('r'), UnsignedByteNorm, {255}, 1.0f, {0.5f}},
    SColourCase{"s32 minimum below -1", Format32('r'), SignedInteger, {-2147483648.0}, Format8('r'), SignedByte, {-127}, 1e9f, {float(0.5 + std::fabs(-2147483648.0 / 2147483647 + 1.0) * 1e9)}},
    SColourCase{"float within 1 as stored", Format32('r'), SignedFloat, {-0.5}, Format32('r'), SignedFloat, {0.5}, 1.0f, {1.5f}},
    SColourCase{"floats over 1 on one scale", Format32('r'), SignedFloat, {0, 1, 2, 4}, Format32('r'), SignedFloat, {0, 0.5, 1, 2}, 1.0f, {0.5f, 1.0f, 1.5f, 1.5f}},
    SColourCase{"float 2 against u8 0", Format32('r', 'g'), SignedFloat, {2.0, 4.0}, Format8('r'), UnsignedByteNorm, {0}, 0.25f, {1.0f}},
    SColourCase{"NaN stays in its float", Format32('r', 'g'), SignedFloat, {kFloatNaN, 0.25}, Format32('r', 'g'), SignedFloat, {0.0, 0.0}, 1.0f, {kFloatNaN, 0.75f}},
    SColourCase{"infinity is a full difference", Format32('r'), SignedFloat, {kFloatInf, 0.75}, Format32('r'), SignedFloat, {0.0, 0.0}, 1.0f, {1.5f, 1.25f}},
    SColourCase{"NaN against NaN is no difference", Format32('r', 'a'), SignedFloat, {kFloatNaN, kFloatNaN}, Format32('r', 'a'), SignedFloat, {kFloatNaN, kFloatNaN}, 1.0f, {0.5f, 1.5f}},
    SColourCase{"channels matched by name", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, {0, 0, 255, 0}, PixelFormats::RGB8, UnsignedByteNorm, {0, 0, 255}, 1.0f, {1.5f, 0.5f, 1.5f}}),
    zyntest::CaseName());

TEST(ColourDiff, OutputShapeAndHeader)
{
    CZYNTextureHeader ha(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), 8, 8, 0, UnsignedByteNorm);
    ha.Header.NumMIPMaps = 4;
    ha.Header.NumFaces = 6;
    CZYNTextureHeader hb(PixelFormats::RGB16, 8, 8, esRGB, UnsignedShortNorm);
    hb.Header.NumMIPMaps = 2;
    hb.Header.NumArrayMembers = 3;
    hb.Header.Flags = ZYNTexLibHeaderFlag::PreMultiplied;
    const uint32_t types[4] = {UnsignedShortNorm, UnsignedShortNorm, UnsignedShortNorm, UnsignedShortNorm};
    hb.SetChannelTypes(types);
    hb.SetOrientation(2);
    CZYNTexture a(ha), b(hb);
    for (size_t i = 0; i < a.Data.size(); ++i)
        a.Data[i] = uint8_t(i * 7);
    const CZYNTexture out = CreateColourDiffTexture(a, b, 1.0f, 0.5f);
    EXPECT_EQ(out.GetPixelFormat(), PixelFormats::RGB32);
    EXPECT_EQ(out.GetChannelType(), uint32_t(SignedFloat));
    EXPECT_EQ(out.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::PerChannelType).Data[2], SignedFloat);
    // Orientation, metadata size, colour space and flags match the second texture's here, and the
    // level count is the smaller of 4 and 2.
    EXPECT_EQ(out.GetOrientation(1), b.GetOrientation(1));
    EXPECT_EQ(out.Header.MetaDataSize, b.Header.MetaDataSize);
    EXPECT_EQ(out.GetColourSpace(), uint32_t(esRGB));
    EXPECT_EQ(out.Header.Flags, ZYNTexLibHeaderFlag::PreMultiplied);
    EXPECT_EQ(out.GetNumMIPMaps(), 2u);
    EXPECT_EQ(out.GetNumFaces(), 1u);
    EXPECT_EQ(out.GetNumArrayMembers(), 1u);
    // Levels of 8x8 and 4x4 texels give 64 plus 16 texels, each holding 3 floats of 4 bytes.
    EXPECT_EQ(out.Data.size(), (64u + 16u) * 12u);
    // Level 1 of the first texture starts after its six faces of level 0.
    const size_t level1 = 64 * 3;
    const uint8_t* a1 = a.GetDataPtr(1, 0, 0, 0);
    // Output red reads the first texture's byte 2 and blue its byte 0, since BGRA is matched to r,
    // g, b by name; the second texture counts as zero here.
    EXPECT_EQ(Floats(out)[level1], float(0.5 + a1[2] / 255.0));
    EXPECT_EQ(Floats(out)[level1 + 2], float(0.5 + a1[0] / 255.0));
}

TEST(ColourDiff, IdenticalTexturesOverEveryLevelAndSlice)
{
    CZYNTextureHeader h(PixelFormats::RGBA16, 4, 4, 0, UnsignedShort);
    h.Header.Depth = 4;
    h.Header.NumMIPMaps = 3;
    h.Header.NumArrayMembers = 2;
    CZYNTexture a(h);
    for (size_t i = 0; i < a.Data.size(); ++i)
        a.Data[i] = uint8_t(i * 13);
    const CZYNTexture out = CreateColourDiffTexture(a, a, 3.0f, 0.5f);
    const std::vector<float> got = Floats(out);
    // Three levels of a 4x4x4 volume give 64, 8 and 1 texels, times two members and four floats:
    // 584 values.
    ASSERT_EQ(got.size(), (64u + 8u + 1u) * 2u * 4u);
    // A texture against itself gives 0.5 for colour and 1.5 for alpha, whatever the multiplier.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i % 4 == 3 ? 1.5f : 0.5f) << i;
}

TEST(ColourDiff, RefusalsGiveTheEmptyTexture)
{
    const CZYNTexture rgba = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    CZYNTexture noData = rgba;
    noData.Data.clear();
    CZYNTexture shortData = rgba;
    shortData.Data.resize(10);
    // A mismatched height, no shared channel, block compression, missing data and data shorter
    // than the header needs all give the empty texture.
    ExpectEmpty(CreateColourDiffTexture(rgba, MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 2), 1, 0.5f), "sizes");
    ExpectEmpty(CreateColourDiffTexture(rgba, MakeTexture(Format8('d'), UnsignedByteNorm, 4, 4), 1, 0.5f), "no common channel");
    ExpectEmpty(CreateColourDiffTexture(rgba, CZYNTexture(CZYNTextureHeader(BC1, 4, 4, 0, UnsignedByteNorm)), 1, 0.5f), "BC1");
    ExpectEmpty(CreateColourDiffTexture(noData, rgba, 1, 0.5f), "first without data");
    ExpectEmpty(CreateColourDiffTexture(rgba, shortData, 1, 0.5f), "second short");
}

TEST(ColourDiffRow, OneAlphaEntryOverThreeTexels)
{
    const double first[3] = {1.0, 0.0, 51.0 / 255};
    const double second[3] = {0.0, 0.0, 0.0};
    float out[4] = {7, 7, 7, 7};
    // With only alpha listed, each of the 3 texels gets the offset plus one minus its difference:
    // 0.25, 1.25, and 1.25 minus 51/255.
    ColourDiffRow(first, second, 3, CommonChannelList{eAlpha}, 1.0f, 0.25f, out);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 1.25f);
    EXPECT_EQ(out[2], float(1.0 - 51.0 / 255 + 0.25));
    // The fourth float lies past 3 texels times 1 channel and keeps its 7, so the kernel writes no
    // further.
    EXPECT_EQ(out[3], 7.0f);
}

} // namespace
