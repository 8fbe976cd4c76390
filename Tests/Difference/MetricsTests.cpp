#include "CaseNames.h"
#include "DiffFixtures.h"
#include "ZYNTexLib/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace zyntexture;
using namespace difftest;

namespace {

using Metric = std::function<bool(const CZYNTexture&, const CZYNTexture&, uint32_t, uint32_t, uint32_t, uint32_t,
                                  SChannelErrors&)>;

struct SMetric {
    const char* name;
    Metric fn;
};

const SMetric kMetrics[] = {{"max", ComputeMaxDifference}, {"mean", ComputeMeanError}, {"mse", ComputeMSE},
                            {"rms", ComputeRMSError},      {"std", ComputeStandardDeviation}};

std::vector<double> Values(const SChannelErrors& r)
{
    std::vector<double> v;
    for (const SChannelError& e : r.channels)
        v.push_back(e.value);
    return v;
}

TEST(Metrics, IdenticalTexturesGiveZero)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 3, 2, std::vector<double>(24, 77));
    for (const SMetric& m : kMetrics) {
        SChannelErrors r;
        ASSERT_TRUE(m.fn(a, a, 0, 0, 0, 0, r)) << m.name;
        EXPECT_EQ(Values(r), std::vector<double>(4, 0.0)) << m.name;
        EXPECT_EQ(r.total, 0.0) << m.name;
        EXPECT_EQ(r.rgb, 0.0) << m.name;
    }
}

struct SExpected {
    std::vector<double> values;
    double total;
    double rgb;
};

void ExpectRecord(const SChannelErrors& r, const SExpected& expected, const std::string& name)
{
    EXPECT_EQ(Values(r), expected.values) << name;
    EXPECT_DOUBLE_EQ(r.total, expected.total) << name;
    EXPECT_DOUBLE_EQ(r.rgb, expected.rgb) << name;
}

// Four channels r, g, b, a over 2 texels with differences (+2, -2) in every
// channel: mean error 2, MSE 4 everywhere, the signed differences' mean 0.
TEST(Metrics, HandComputedReductions)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByte, 2, 1, {12, 12, 12, 12, 8, 8, 8, 8});
    const CZYNTexture b = MakeTexture(PixelFormats::RGBA8, UnsignedByte, 2, 1, std::vector<double>(8, 10));
    const SExpected expected[] = {
        {{2, 2, 2, 2}, 2, 2}, // max: largest entries
        {{2, 2, 2, 2}, 2, 2}, // mean: means of the entries
        {{4, 4, 4, 4}, 4, 4}, // mse: means of the entries
        {{2, 2, 2, 2}, 2, 2}, // rms: roots of the means
        {{2, 2, 2, 2}, 2, 2}, // std: d = +-2 about their mean 0
    };
    for (size_t i = 0; i < std::size(kMetrics); ++i) {
        SChannelErrors r;
        ASSERT_TRUE(kMetrics[i].fn(a, b, 0, 0, 0, 0, r)) << kMetrics[i].name;
        ExpectRecord(r, expected[i], kMetrics[i].name);
    }
}

// Totals are over the channels present: the mean error's the mean of its
// entries, the RMS error's and the deviation's pooled, the root of the mean
// square (channels of deviation 1 and 3 give sqrt((1 + 9) / 2), not 2). RGBA
// each off by 1 has an RMS error of 1, an R texture off by 3 a mean error of
// 3 in rgb too, and the colour figure of an r-and-a texture is r's alone.
TEST(Metrics, TotalsAreOverTheChannelsPresent)
{
    struct SCase {
        const char* name;
        uint64_t format;
        std::vector<double> a, b;
        SExpected rms, mean, std;
    } cases[] = {
        {"rgba off by 1", PixelFormats::RGBA8, {1, 1, 1, 1}, {2, 2, 2, 2}, {{1, 1, 1, 1}, 1, 1}, {{1, 1, 1, 1}, 1, 1},
         {{0, 0, 0, 0}, 0, 0}},
        {"r off by 3", Format8('r'), {3}, {0}, {{3}, 3, 3}, {{3}, 3, 3}, {{0}, 0, 0}},
        {"r and a", Format8('r', 'a'), {4, 0}, {0, 2}, {{4, 2}, std::sqrt(10.0), 4}, {{4, 2}, 3, 4}, {{0, 0}, 0, 0}},
        {"alpha alone: rgb 0", Format8('a'), {5}, {0}, {{5}, 5, 0}, {{5}, 5, 0}, {{0}, 0, 0}},
        {"r and g spread 1 and 3", Format8('r', 'g'), {11, 13, 9, 7}, std::vector<double>(4, 10),
         {{1, 3}, std::sqrt(5.0), std::sqrt(5.0)}, {{1, 3}, 2, 2}, {{1, 3}, std::sqrt(5.0), std::sqrt(5.0)}},
        {"r and a spread 1 and 3", Format8('r', 'a'), {11, 13, 9, 7}, std::vector<double>(4, 10),
         {{1, 3}, std::sqrt(5.0), 1}, {{1, 3}, 2, 1}, {{1, 3}, std::sqrt(5.0), 1}},
    };
    for (const SCase& c : cases) {
        const uint32_t width = uint32_t(c.a.size() / GetChannelCount(c.format));
        const CZYNTexture a = MakeTexture(c.format, UnsignedByteNorm, width, 1, c.a);
        const CZYNTexture b = MakeTexture(c.format, UnsignedByteNorm, width, 1, c.b);
        SChannelErrors r;
        ASSERT_TRUE(ComputeRMSError(a, b, 0, 0, 0, 0, r)) << c.name;
        ExpectRecord(r, c.rms, std::string(c.name) + " rms");
        ASSERT_TRUE(ComputeMeanError(a, b, 0, 0, 0, 0, r)) << c.name;
        ExpectRecord(r, c.mean, std::string(c.name) + " mean");
        ASSERT_TRUE(ComputeStandardDeviation(a, b, 0, 0, 0, 0, r)) << c.name;
        ExpectRecord(r, c.std, std::string(c.name) + " std");
    }
}

// The deviation of the signed differences about their own mean: a constant
// difference has none whatever its sign, and swapping the textures changes
// nothing.
TEST(Metrics, StandardDeviationOfTheSignedDifference)
{
    struct SCase {
        std::vector<double> a, b;
        double expected;
    } cases[] = {
        {{3, 3, 3}, {5, 5, 5}, 0.0},
        {{7, 7, 7}, {5, 5, 5}, 0.0},
        {{0, 4, 0, 4}, {1, 1, 1, 1}, 2.0},
        {{10, 0, 3, 100}, {0, 50, 3, 7}, -1.0},
    };
    for (const SCase& c : cases) {
        const uint32_t width = uint32_t(c.a.size());
        const CZYNTexture a = MakeTexture(Format8('r'), UnsignedByte, width, 1, c.a);
        const CZYNTexture b = MakeTexture(Format8('r'), UnsignedByte, width, 1, c.b);
        SChannelErrors forward, backward;
        ASSERT_TRUE(ComputeStandardDeviation(a, b, 0, 0, 0, 0, forward));
        ASSERT_TRUE(ComputeStandardDeviation(b, a, 0, 0, 0, 0, backward));
        if (c.expected >= 0.0) {
            EXPECT_EQ(forward.channels[0].value, c.expected);
        }
        EXPECT_EQ(forward.channels[0].value, backward.channels[0].value);
        EXPECT_EQ(forward.total, backward.total);
        EXPECT_EQ(forward.rgb, forward.channels[0].value);
    }
}

// Values are compared on one scale and reported on the reference's (the
// second texture's): an 8-bit picture and its 16-bit copy are identical, a
// difference of one 8-bit step reads 1 against an 8-bit reference and 257
// against a 16-bit one, and a float is read in the reference's steps
// unrounded, its PSNR against the reference's peak.
TEST(Metrics, OnTheReferencesScale)
{
    struct SCase {
        const char* name;
        SPairValues pair;
        std::vector<double> max;
        double psnr;
    } cases[] = {
        {"8-bit and its 16-bit copy", PixelFormats::RGB8, UnsignedByteNorm, {255, 128, 0}, PixelFormats::RGB16,
         UnsignedShortNorm, {65535, 128 * 257, 0}, {0, 0, 0}, std::numeric_limits<double>::infinity()},
        {"16-bit reference, one 8-bit step", PixelFormats::RGB8, UnsignedByteNorm, {255, 128, 0},
         PixelFormats::RGB16, UnsignedShortNorm, {65535, 127 * 257, 0}, {0, 257, 0}, 10 * std::log10(65025.0 * 3)},
        {"8-bit reference, one 8-bit step", PixelFormats::RGB16, UnsignedShortNorm, {65535, 127 * 257, 0},
         PixelFormats::RGB8, UnsignedByteNorm, {255, 128, 0}, {0, 1, 0}, 10 * std::log10(65025.0 * 3)},
        {"float against an 8-bit reference", Format32('r'), SignedFloat, {0.5}, Format8('r'), UnsignedByteNorm,
         {255}, {127.5}, 20 * std::log10(2.0)},
    };
    for (const SCase& c : cases) {
        const CZYNTexture a = c.pair.First(), b = c.pair.Second();
        SChannelErrors r;
        ASSERT_TRUE(ComputeMaxDifference(a, b, 0, 0, 0, 0, r)) << c.name;
        EXPECT_EQ(Values(r), c.max) << c.name;
        ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r)) << c.name;
        if (std::isinf(c.psnr))
            EXPECT_EQ(r.total, c.psnr) << c.name;
        else
            EXPECT_NEAR(r.total, c.psnr, 1e-9) << c.name;
    }
}

// A float texture holding each code of an integer reference as the float
// nearest to it (code / full scale) equals the reference, though no such float
// is the code exactly; the next float up, in one texel, differs by a sliver
// of one step.
TEST(Metrics, FloatsHoldingTheReferencesCodesAreEqual)
{
    struct SCase {
        const char* name;
        uint64_t format;
        uint32_t type;
        uint32_t codes; // 0 to codes - 1, spread over the full scale
        double full;
    } cases[] = {
        {"8-bit", Format8('r'), UnsignedByteNorm, 256, 255.0},
        {"16-bit", Format16('r'), UnsignedShortNorm, 4096, 65535.0},
    };
    for (const SCase& c : cases) {
        std::vector<double> codes, floats;
        for (uint32_t i = 0; i < c.codes; ++i) {
            codes.push_back(std::round(i * c.full / (c.codes - 1)));
            floats.push_back(double(float(codes.back() / c.full)));
        }
        const CZYNTexture reference = MakeTexture(c.format, c.type, c.codes, 1, codes);
        SChannelErrors r;
        ASSERT_TRUE(ComputeMaxDifference(MakeTexture(Format32('r'), SignedFloat, c.codes, 1, floats), reference, 0,
                                         0, 0, 0, r))
            << c.name;
        EXPECT_EQ(r.total, 0.0) << c.name;
        floats[c.codes / 3] = double(std::nextafter(float(floats[c.codes / 3]), 2.0f));
        ASSERT_TRUE(ComputeMaxDifference(MakeTexture(Format32('r'), SignedFloat, c.codes, 1, floats), reference, 0,
                                         0, 0, 0, r))
            << c.name;
        EXPECT_GT(r.total, 0.0) << c.name;
        EXPECT_LT(r.total, 0.01) << c.name;
    }
}

// Every MIP level, array member, face and depth slice both textures hold is
// compared: one changed byte anywhere is found, and counted in the mean.
TEST(Metrics, EverySurfaceCounts)
{
    CZYNTextureHeader h(PixelFormats::R8, 2, 2, 0, UnsignedByteNorm);
    h.Header.Depth = 2;
    h.Header.NumMIPMaps = 2;
    h.Header.NumArrayMembers = 2;
    h.Header.NumFaces = 2;
    const CZYNTexture a(h);
    struct SPlace {
        const char* name;
        uint32_t level, member, face, slice;
    } places[] = {{"level 0", 0, 0, 0, 0}, {"slice 1", 0, 0, 0, 1}, {"face 1", 0, 0, 1, 0},
                  {"member 1", 0, 1, 0, 0}, {"level 1", 1, 0, 0, 0}, {"level 1, member 1, face 1", 1, 1, 1, 0}};
    // 8 texels a surface at level 0, 1 at level 1, four surfaces each.
    const double texels = 4 * (8 + 1);
    for (const SPlace& p : places) {
        CZYNTexture b(h);
        b.GetDataPtr(p.level, p.member, p.face, p.slice)[0] = 9;
        SChannelErrors r;
        ASSERT_TRUE(ComputeMaxDifference(a, b, 0, 0, 0, 0, r)) << p.name;
        EXPECT_EQ(r.total, 9.0) << p.name;
        ASSERT_TRUE(ComputeMeanError(a, b, 0, 0, 0, 0, r)) << p.name;
        EXPECT_EQ(r.total, 9.0 / texels) << p.name;
    }
    // Only what both hold: a second texture of one level and member compares
    // its own surfaces.
    CZYNTextureHeader one = h;
    one.Header.NumMIPMaps = 1;
    one.Header.NumArrayMembers = 1;
    CZYNTexture b(h);
    b.GetDataPtr(1, 1, 1, 0)[0] = 9;
    SChannelErrors r;
    ASSERT_TRUE(ComputeMaxDifference(CZYNTexture(one), b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, 0.0);
}

// A NaN against a number is a difference, which no metric reports as none.
TEST(Metrics, NaNAgainstANumberDiffers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CZYNTexture a = MakeTexture(Format32('r', 'g'), SignedFloat, 2, 1, {nan, 0.5, nan, 0.5});
    const CZYNTexture b = MakeTexture(Format32('r', 'g'), SignedFloat, 2, 1, {0.5, 0.5, 0.5, 0.5});
    for (const SMetric& m : kMetrics) {
        SChannelErrors r;
        ASSERT_TRUE(m.fn(a, b, 0, 0, 0, 0, r)) << m.name;
        EXPECT_TRUE(std::isnan(r.channels[0].value)) << m.name;
        EXPECT_EQ(r.channels[1].value, 0.0) << m.name;
        EXPECT_NE(r.total, 0.0) << m.name;
    }
    // NaN where the other has NaN too is no difference.
    SChannelErrors r;
    ASSERT_TRUE(ComputeMaxDifference(a, a, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, 0.0);
}

TEST(Metrics, RecordReplacedOnSuccessKeptOnRefusal)
{
    SChannelErrors old;
    old.channels = {{eRed, 1}, {eGreen, 2}, {eBlue, 3}, {eAlpha, 4}};
    old.total = 10;
    old.rgb = 6;
    const CZYNTexture a = MakeTexture(Format8('g', 'r'), UnsignedByteNorm, 1, 1, {1, 2});
    const CZYNTexture b = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 1, 1, {2, 1, 0, 0});
    const CZYNTexture other = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 1);
    CZYNTexture noData(CZYNTextureHeader(PixelFormats::RGBA8, 1, 1, 0, UnsignedByteNorm));
    noData.Data.clear();
    for (const SMetric& m : kMetrics) {
        SChannelErrors r = old;
        ASSERT_TRUE(m.fn(a, b, 0, 0, 0, 0, r)) << m.name;
        ASSERT_EQ(r.channels.size(), 2u) << m.name;
        EXPECT_EQ(r.channels[0].channel, int32_t(eRed)) << m.name;
        EXPECT_EQ(r.channels[1].channel, int32_t(eGreen)) << m.name;
        for (const CZYNTexture* bad : {&other, static_cast<const CZYNTexture*>(&noData)}) {
            r = old;
            EXPECT_FALSE(m.fn(a, *bad, 0, 0, 0, 0, r)) << m.name;
            EXPECT_FALSE(m.fn(*bad, b, 0, 0, 0, 0, r)) << m.name;
            EXPECT_EQ(r.channels.size(), 4u) << m.name;
            EXPECT_EQ(r.total, 10.0) << m.name;
        }
    }
}

// Whether two textures hold the same values but for a float's round-off: no
// more than 2^-20 of the larger value apart and, against an integer
// reference, less than 1/16 of its step; integers on both sides must match.
struct SRoundOffCase {
    const char* name;
    SPairValues pair;
    bool roundOff;
};

class RoundOff : public ::testing::TestWithParam<SRoundOffCase> {};

TEST_P(RoundOff, DecidesTheSameValues)
{
    const SRoundOffCase& c = GetParam();
    EXPECT_EQ(DifferOnlyByRoundOff(c.pair.First(), c.pair.Second()), c.roundOff);
}

// The float just above f: one step of its last bit.
double Above(double f)
{
    return double(std::nextafter(float(f), 2.0f));
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundOff, ::testing::Values(
    SRoundOffCase{"float nearest to each 8-bit code", Format32('r'), SignedFloat, {double(float(1 / 255.0)), double(float(128 / 255.0)), 1.0}, Format8('r'), UnsignedByteNorm, {1, 128, 255}, true},
    SRoundOffCase{"a few float steps off an 8-bit code", Format32('r'), SignedFloat, {Above(Above(float(12 / 255.0))), 1.0}, Format8('r'), UnsignedByteNorm, {12, 255}, true},
    SRoundOffCase{"a thousandth of an 8-bit step", Format32('r'), SignedFloat, {128 / 255.0 + 0.001 / 255}, Format8('r'), UnsignedByteNorm, {128}, false},
    SRoundOffCase{"a float step off a 32-bit code", Format32('r'), SignedFloat, {Above(0.5)}, Format32('r'), UnsignedInteger, {2147483648.0}, false},
    SRoundOffCase{"float steps between floats", Format32('r', 'g'), SignedFloat, {Above(0.3), 0.0}, Format32('r', 'g'), SignedFloat, {0.3, 0.0}, true},
    SRoundOffCase{"a float step from 0", Format32('r'), SignedFloat, {Above(0.0)}, Format32('r'), SignedFloat, {0.0}, false},
    SRoundOffCase{"an 8-bit step", Format8('r'), UnsignedByteNorm, {7}, Format8('r'), UnsignedByteNorm, {8}, false},
    SRoundOffCase{"16-bit off an 8-bit code by a 16-bit step", Format16('r'), UnsignedShortNorm, {257 * 200 + 1}, Format8('r'), UnsignedByteNorm, {200}, false},
    SRoundOffCase{"the same integers", Format16('r'), UnsignedShortNorm, {257 * 200}, Format8('r'), UnsignedByteNorm, {200}, true},
    SRoundOffCase{"NaN against a number", Format32('r'), SignedFloat, {kNaN}, Format32('r'), SignedFloat, {0.5}, false},
    SRoundOffCase{"NaN against NaN", Format32('r'), SignedFloat, {kNaN}, Format32('r'), SignedFloat, {kNaN}, true},
    SRoundOffCase{"no common channel", Format32('r'), SignedFloat, {0.5}, Format32('g'), SignedFloat, {0.5}, false}),
    zyntest::CaseName());

TEST(Metrics, ShortBufferIsRefused)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    CZYNTexture b = a;
    b.Data.resize(b.Data.size() - 1);
    SChannelErrors r;
    EXPECT_FALSE(ComputeMSE(a, b, 0, 0, 0, 0, r));
}

} // namespace
