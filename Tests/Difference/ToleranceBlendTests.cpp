/*
 * Checks the two difference pictures built from a pair of textures: the tolerance picture colours
 * each texel black, blue or red by how far the textures differ, and the blend picture mixes them
 * by a weight. Each parameterised case builds its pair through SPairValues, calls the function
 * with its parameter and compares every output byte with the expected list. The remaining tests
 * check the output header taken from the inputs, that identical textures give all black, and that
 * refused inputs give the empty texture in either argument position.
 */
#include "CaseNames.h"
#include "DiffFixtures.h"
#include "ZYNTexLib/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyntexture;
using namespace difftest;

namespace {

// One parameterised case for either test: the pair of inputs, a tolerance or a weight, and the
// bytes the output must hold.
struct SImageCase {
    const char* name;
    // The six initialisers after the name fill it: a format, a channel type and a value list for
    // the first texture, then the same three for the second.
    SPairValues pair;
    // Tolerance for the tolerance picture, weight of the first texture for the blend.
    float parameter;
    std::vector<int> expected; // bytes of the output
};

// Widens each output byte to int so it compares with the expected lists and a failure prints
// numbers rather than characters.
std::vector<int> Bytes(const CZYNTexture& t)
{
    return std::vector<int>(t.Data.begin(), t.Data.end());
}

// BLACK, BLUE and RED each expand to the three RGB8 bytes of one output texel, so an expected list
// holds three ints per texel.
constexpr int K = 0, R = 255; // colour bytes of the tolerance image
#define BLACK K, K, K
#define BLUE K, K, R
#define RED R, K, K

class Tolerance : public ::testing::TestWithParam<SImageCase> {};

TEST_P(Tolerance, Colours)
{
    const SImageCase& c = GetParam();
    // Values are compared after scaling to one range: u32 4294967295 equals u8 255 and s8 -128
    // reads as -1, while floats keep values above 1, so float 2 against u8 255 differs by 1.
    const CZYNTexture out =
        CreateToleranceDiffTexture(c.pair.First(), c.pair.Second(), c.parameter);
    EXPECT_EQ(out.GetPixelFormat(), PixelFormats::RGB8) << c.name;
    EXPECT_EQ(Bytes(out), c.expected) << c.name;
}

// Read from the expected bytes: black when the summed absolute difference over the channels both
// textures share is zero, blue when it is above zero and below the tolerance, red when it reaches
// the tolerance. For example 0 against 255 at tolerance 1 sums to exactly 1 and is red, while 1
// against 255 sums to 254/255 and is blue; two channels of 0.6 sum to 1.2 and are red. A zero,
// negative or NaN tolerance turns every nonzero difference red, and two NaNs count as equal.
INSTANTIATE_TEST_SUITE_P(Cases, Tolerance, ::testing::Values(
    SImageCase{"0.2 as a float lies above 0.2", Format8('r'), UnsignedByteNorm, {0, 7}, Format8('r'), UnsignedByteNorm, {51, 7}, 0.2f, {BLUE, BLACK}},
    SImageCase{"just under 0.2", Format8('r'), UnsignedByteNorm, {0}, Format8('r'), UnsignedByteNorm, {51}, 0.19999f, {RED}},
    SImageCase{"tolerance 0", Format8('r'), UnsignedByteNorm, {0, 1}, Format8('r'), UnsignedByteNorm, {0, 0}, 0.0f, {BLACK, RED}},
    SImageCase{"negative tolerance", Format8('r'), UnsignedByteNorm, {1}, Format8('r'), UnsignedByteNorm, {0}, -1.0f, {RED}},
    SImageCase{"NaN tolerance", Format8('r'), UnsignedByteNorm, {1}, Format8('r'), UnsignedByteNorm, {0}, kFloatNaN, {RED}},
    SImageCase{"tolerance equal to the sum", Format8('r'), UnsignedByteNorm, {0, 1}, Format8('r'), UnsignedByteNorm, {255, 255}, 1.0f, {RED, BLUE}},
    SImageCase{"summed over channels", Format8('r', 'g'), UnsignedByteNorm, {0, 0}, Format8('r', 'g'), UnsignedByteNorm, {153, 153}, 1.0f, {RED}},
    SImageCase{"s8 minimum against u8 255", Format8('r'), SignedByteNorm, {-128}, Format8('r'), UnsignedByteNorm, {255}, 1.0f, {RED}},
    SImageCase{"u32 maximum is exactly 1", Format32('r'), UnsignedInteger, {4294967295.0}, Format8('r'), UnsignedByteNorm, {255}, 0.5f, {BLACK}},
    SImageCase{"alpha of the first plays no part", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, {1, 2, 3, 99}, PixelFormats::RGB8, UnsignedByteNorm, {3, 2, 1}, 0.5f, {BLACK}},
    SImageCase{"floats over 1 on one scale", Format32('r'), SignedFloat, {0, 1, 2, 4}, Format32('r'), SignedFloat, {0, 0.5, 1, 2}, 0.6f, {BLACK, BLUE, RED, RED}},
    SImageCase{"float 2 against u8 255", Format32('r'), SignedFloat, {2.0, 1.0}, Format8('r'), UnsignedByteNorm, {255, 255}, 0.1f, {RED, BLACK}},
    SImageCase{"NaN in a compared channel", Format32('r', 'g'), SignedFloat, {kFloatNaN, 0.5}, Format32('g'), SignedFloat, {0.5}, 1.0f, {BLACK}},
    SImageCase{"NaN compared", Format32('r'), SignedFloat, {kFloatNaN}, Format32('r'), SignedFloat, {0.5}, 1.0f, {RED}},
    SImageCase{"infinity is a difference", Format32('r'), SignedFloat, {kFloatInf, 0.5}, Format32('r'), SignedFloat, {0, 0}, 1.0f, {RED, BLUE}},
    SImageCase{"NaN against NaN is none", Format32('r'), SignedFloat, {kFloatNaN}, Format32('r'), SignedFloat, {kFloatNaN}, 1.0f, {BLACK}},
    // Read as the metrics read them: an 8-bit reference at float precision
    // against floats, a float's round-off as none.
    SImageCase{"float nearest to each 8-bit code", Format32('r'), SignedFloat, {double(float(1 / 255.0)), double(float(128 / 255.0))}, Format8('r'), UnsignedByteNorm, {1, 128}, 0.05f, {BLACK, BLACK}},
    SImageCase{"a float step off an 8-bit code", Format32('r'), SignedFloat, {double(std::nextafter(float(12 / 255.0), 1.0f)), 13.0 / 255}, Format8('r'), UnsignedByteNorm, {12, 12}, 0.05f, {BLACK, BLUE}},
    SImageCase{"a float step off a 32-bit code", Format32('r'), SignedFloat, {double(std::nextafter(0.5f, 1.0f))}, Format32('r'), UnsignedInteger, {2147483648.0}, 0.05f, {BLUE}}),
    zyntest::CaseName());

class Blend : public ::testing::TestWithParam<SImageCase> {};

TEST_P(Blend, Bytes)
{
    const SImageCase& c = GetParam();
    const CZYNTexture out =
        CreateBlendDiffTexture(c.pair.First(), c.pair.Second(), c.parameter);
    EXPECT_EQ(Bytes(out), c.expected) << c.name;
}

// Eight values covering both ends of the byte range, with one position (254) equal in both lists,
// so weights 1 and 0 must pick out one texture exactly.
const std::vector<double> kSome = {0, 1, 127, 128, 199, 254, 255, 3};
const std::vector<double> kOther = {255, 9, 100, 0, 17, 254, 1, 200};
const std::vector<int> kSomeBytes(kSome.begin(), kSome.end());
const std::vector<int> kOtherBytes(kOther.begin(), kOther.end());

INSTANTIATE_TEST_SUITE_P(Cases, Blend, ::testing::Values(
    SImageCase{"weight 1 is the first", PixelFormats::RGBA8, UnsignedByteNorm, kSome, PixelFormats::RGBA8, UnsignedByteNorm, kOther, 1.0f, kSomeBytes},
    SImageCase{"weight 0 is the second", PixelFormats::RGBA8, UnsignedByteNorm, kSome, PixelFormats::RGBA8, UnsignedByteNorm, kOther, 0.0f, kOtherBytes},
    SImageCase{"half of the same", PixelFormats::RGBA8, UnsignedByteNorm, kSome, PixelFormats::RGBA8, UnsignedByteNorm, kSome, 0.5f, kSomeBytes},
    SImageCase{"above 1 acts as 1", PixelFormats::RGBA8, UnsignedByteNorm, kSome, PixelFormats::RGBA8, UnsignedByteNorm, kOther, 7.0f, kSomeBytes},
    SImageCase{"below 0 acts as 0", PixelFormats::RGBA8, UnsignedByteNorm, kSome, PixelFormats::RGBA8, UnsignedByteNorm, kOther, -0.5f, kOtherBytes},
    SImageCase{"NaN weight", Format8('r', 'g'), UnsignedByteNorm, {10, 20}, Format8('r', 'g'), UnsignedByteNorm, {30, 40}, kFloatNaN, {0, 0}},
    SImageCase{"0.1 of 199 falls short", Format8('r'), UnsignedByteNorm, {199}, Format8('r'), UnsignedByteNorm, {199}, 0.1f, {198}},
    SImageCase{"16-bit 1000 truncated", Format16('r'), UnsignedShortNorm, {1000}, Format16('r'), UnsignedShort, {1000}, 0.5f, {3}},
    SImageCase{"255 and 0 at a half", Format8('r'), UnsignedByteNorm, {255}, Format8('r'), UnsignedByteNorm, {0}, 0.5f, {127}},
    SImageCase{"negative blends are black", Format8('r'), SignedByte, {127, -127, -128, -1}, Format8('r'), UnsignedByte, {0, 0, 0, 0}, 1.0f, {255, 0, 0, 0}},
    SImageCase{"-127 with -127", Format8('r'), SignedByte, {-127}, Format8('r'), SignedByte, {-127}, 0.5f, {0}},
    SImageCase{"s16 minimum", Format16('r'), SignedShortNorm, {-32768}, Format8('r'), UnsignedByte, {0}, 1.0f, {0}},
    SImageCase{"s32 just below 0 and minimum", Format32('r'), SignedInteger, {-1, -2147483648.0}, Format8('r'), UnsignedByte, {0, 0}, 1.0f, {0, 0}},
    SImageCase{"u16 values", Format16('r'), UnsignedShort, {257, 32768, 65535}, Format8('r'), UnsignedByte, {0, 0, 0}, 1.0f, {1, 127, 255}},
    SImageCase{"u32 values", Format32('r'), UnsignedInteger, {4294967295.0, 2147483648.0}, Format8('r'), UnsignedByte, {0, 0}, 1.0f, {255, 127}},
    SImageCase{"u32 maximum against s32 minimum", Format32('r'), UnsignedInteger, {4294967295.0}, Format32('r'), SignedInteger, {-2147483648.0}, 0.5f, {0}},
    SImageCase{"float within 1", Format32('r'), SignedFloat, {0.5, 1.0}, Format8('r'), UnsignedByte, {0, 0}, 1.0f, {127, 255}},
    SImageCase{"floats over 1 are white", Format32('r'), SignedFloat, {1.0, 4.0}, Format8('r'), UnsignedByte, {0, 0}, 1.0f, {255, 255}},
    SImageCase{"NaN even without a share", Format32('r'), SignedFloat, {kFloatNaN}, Format8('r'), UnsignedByte, {200}, 0.0f, {0}},
    SImageCase{"infinity and huge values", Format32('r'), SignedFloat, {kFloatInf, 0.5}, Format8('r'), UnsignedByte, {0, 0}, 1.0f, {255, 127}},
    SImageCase{"outside the 32-bit range", Format32('r'), SignedFloat, {-1e10}, Format8('r'), UnsignedByte, {0}, 1.0f, {0}},
    SImageCase{"channels by name", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, {1, 2, 3, 4}, PixelFormats::RGB16, UnsignedShortNorm, {0, 0, 0}, 1.0f, {3, 2, 1}}),
    zyntest::CaseName());

// The output header follows the second texture where the two differ: its colour space, flags and
// orientation, with normalised RGB8 bytes and one face although the second has six. The level
// count is 2 here, where the first has 3 and the second 2.
TEST(DifferenceImages, OutputHeaderAndShape)
{
    // A BGRA first texture, so the check at the end shows channels are matched by name rather than
    // by position.
    CZYNTextureHeader ha(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), 4, 4, 0, UnsignedByteNorm);
    ha.Header.NumMIPMaps = 3;
    ha.Header.Depth = 2;
    CZYNTextureHeader hb(PixelFormats::RGB16, 4, 4, eBT709, SignedShortNorm);
    hb.Header.Depth = 2;
    hb.Header.NumMIPMaps = 2;
    hb.Header.NumFaces = 6;
    hb.Header.Flags = ZYNTexLibHeaderFlag::PreMultiplied;
    hb.SetOrientation(4);
    CZYNTexture a(ha);
    const CZYNTexture b(hb);
    // Neighbouring channels hold different bytes (i * 5, wrapping above 255), so a channel taken
    // from the wrong offset shows.
    for (size_t i = 0; i < a.Data.size(); ++i)
        a.Data[i] = uint8_t(i * 5);
    const CZYNTexture tolerance = CreateToleranceDiffTexture(a, b, 0.5f);
    const CZYNTexture blend = CreateBlendDiffTexture(a, b, 1.0f);
    for (const CZYNTexture* out : {&tolerance, &blend}) {
        EXPECT_EQ(out->GetPixelFormat(), PixelFormats::RGB8);
        // Bytes of a picture, fractions of 255 in the second texture's colour
        // space: normalised, so that every container labels them as such.
        EXPECT_EQ(out->GetChannelType(), uint32_t(UnsignedByteNorm));
        EXPECT_EQ(out->GetColourSpace(), uint32_t(eBT709));
        EXPECT_EQ(out->Header.Flags, ZYNTexLibHeaderFlag::PreMultiplied);
        EXPECT_EQ(out->GetOrientation(2), b.GetOrientation(2));
        EXPECT_EQ(out->GetNumMIPMaps(), 2u);
        EXPECT_EQ(out->GetNumFaces(), 1u);
        // 32 texels at level 0 (4 x 4 x 2) and 4 at level 1, three bytes each.
        EXPECT_EQ(out->Data.size(), (32u + 4u) * 3u);
    }
    // Level 1, both depth slices, blended at weight 1: the first's r, g, b.
    const uint8_t* a1 = a.GetDataPtr(1, 0, 0, 0);
    const uint8_t* out1 = blend.GetDataPtr(1, 0, 0, 0);
    for (size_t p = 0; p < 4; ++p) {
        // In BGRA order the first texture's red is byte 2 and its blue byte 0; they land in output
        // bytes 0 and 2.
        EXPECT_EQ(out1[3 * p], a1[4 * p + 2]);
        EXPECT_EQ(out1[3 * p + 2], a1[4 * p]);
    }
}

// A texture against itself must be all black, including negative floats and floats above 1; the
// output holds 4 x 2 texels for each of the 2 array members, three zero bytes each.
TEST(DifferenceImages, IdenticalTexturesAreBlack)
{
    CZYNTextureHeader h(PixelFormats::RGBA32, 4, 2, 0, SignedFloat);
    h.Header.NumArrayMembers = 2;
    CZYNTexture a(h);
    for (size_t i = 0; i < a.Data.size() / 4; ++i) {
        const float v = float(i) * 0.37f - 3.0f;
        // memcpy writes the float's bytes into the byte buffer without an aliasing cast.
        std::memcpy(a.Data.data() + 4 * i, &v, 4);
    }
    const CZYNTexture out = CreateToleranceDiffTexture(a, a, 1.0f);
    EXPECT_EQ(Bytes(out), std::vector<int>(4 * 2 * 2 * 3, 0));
}

// Four inputs are refused beside a valid 4x4 RGBA8 texture, as first and as second argument, by
// both functions: no data, a different width, a format with only a depth channel, and a
// block-compressed format.
TEST(DifferenceImages, RefusalsGiveTheEmptyTexture)
{
    const CZYNTexture rgba = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    // The copy keeps the valid header, so only the missing data makes it bad.
    CZYNTexture noData = rgba;
    noData.Data.clear();
    const CZYNTexture other = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 4);
    const CZYNTexture depth = MakeTexture(Format8('d'), UnsignedByteNorm, 4, 4);
    const CZYNTexture bc(CZYNTextureHeader(BC3, 4, 4, 0, UnsignedByteNorm));
    const CZYNTexture* bads[] = {&noData, &other, &depth, &bc};
    for (const CZYNTexture* bad : bads) {
        ExpectEmpty(CreateToleranceDiffTexture(rgba, *bad, 0.1f), "tolerance");
        ExpectEmpty(CreateToleranceDiffTexture(*bad, rgba, 0.1f), "tolerance");
        ExpectEmpty(CreateBlendDiffTexture(rgba, *bad, 0.5f), "blend");
        ExpectEmpty(CreateBlendDiffTexture(*bad, rgba, 0.5f), "blend");
    }
}

} // namespace
