#include "DiffFixtures.h"
#include "ZYNTexLib/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

// Four channels r, g, b, a over 2 texels with differences (+2, -2) in every
// channel: mean error 2, MSE 4 everywhere.
TEST(Metrics, HandComputedReductions)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByte, 2, 1, {12, 12, 12, 12, 8, 8, 8, 8});
    const CZYNTexture b = MakeTexture(PixelFormats::RGBA8, UnsignedByte, 2, 1, std::vector<double>(8, 10));
    const double r8 = std::sqrt(8.0);
    const SExpected expected[] = {
        {{2, 2, 2, 2}, 2, 2},                 // max: largest entries
        {{2, 2, 2, 2}, 2, 2},                 // mean: total mean of entries, rgb sum / 3
        {{4, 4, 4, 4}, 16, 12},               // mse: sums
        {{2, 2, 2, 2}, 4, std::sqrt(12.0)},   // rms: roots of the sums
        {{r8, r8, r8, r8}, r8, r8},           // std: d = +-2 about m = 2 gives 0 and 16
    };
    for (size_t i = 0; i < std::size(kMetrics); ++i) {
        SChannelErrors r;
        ASSERT_TRUE(kMetrics[i].fn(a, b, 0, 0, 0, 0, r)) << kMetrics[i].name;
        EXPECT_EQ(Values(r), expected[i].values) << kMetrics[i].name;
        EXPECT_DOUBLE_EQ(r.total, expected[i].total) << kMetrics[i].name;
        EXPECT_DOUBLE_EQ(r.rgb, expected[i].rgb) << kMetrics[i].name;
    }
}

TEST(Metrics, StandardDeviationUsesSignedDifferenceAboutMeanError)
{
    const CZYNTexture b = MakeTexture(Format8('r'), SignedByte, 3, 1, {5, 5, 5});
    SChannelErrors r;
    ASSERT_TRUE(ComputeStandardDeviation(MakeTexture(Format8('r'), SignedByte, 3, 1, {3, 3, 3}), b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.channels[0].value, 4.0);
    EXPECT_DOUBLE_EQ(r.rgb, 4.0 / 3.0);
    ASSERT_TRUE(ComputeStandardDeviation(MakeTexture(Format8('r'), SignedByte, 3, 1, {7, 7, 7}), b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.channels[0].value, 0.0);
}

TEST(Metrics, SingleChannelAndColourDivisor)
{
    const CZYNTexture a = MakeTexture(Format8('r'), UnsignedByteNorm, 2, 1, {3, 13});
    const CZYNTexture b = MakeTexture(Format8('r', 'g'), UnsignedByteNorm, 2, 1, {0, 9, 16, 9});
    SChannelErrors r;
    ASSERT_TRUE(ComputeMeanError(a, b, 0, 0, 0, 0, r));
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0].channel, int32_t(eRed));
    EXPECT_EQ(r.channels[0].value, 3.0);
    EXPECT_EQ(r.total, 3.0);
    EXPECT_EQ(r.rgb, 1.0);

    const CZYNTexture alphaA = MakeTexture(Format8('a'), UnsignedByteNorm, 2, 1, {200, 100});
    const CZYNTexture alphaB = MakeTexture(Format8('a'), UnsignedByteNorm, 2, 1, {100, 100});
    for (const SMetric& m : kMetrics) {
        ASSERT_TRUE(m.fn(alphaA, alphaB, 0, 0, 0, 0, r)) << m.name;
        EXPECT_EQ(r.rgb, 0.0) << m.name;
        EXPECT_GT(r.total, 0.0) << m.name;
    }
}

TEST(Metrics, StoredUnitsAcrossWidths)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGB8, UnsignedByteNorm, 1, 1, {255, 255, 0});
    const CZYNTexture b = MakeTexture(PixelFormats::RGB16, UnsignedShortNorm, 1, 1, {65535, 255, 0});
    SChannelErrors r;
    ASSERT_TRUE(ComputeMaxDifference(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(Values(r), (std::vector<double>{65280, 0, 0}));
    EXPECT_EQ(r.total, 65280.0);
}

TEST(Metrics, OnlyTheFirstSurfaceCounts)
{
    // Depth 2, two levels, two array members, two faces: only level 0,
    // member 0, face 0, slice 0 is compared; every other byte differs.
    CZYNTextureHeader h(PixelFormats::R8, 2, 2, 0, UnsignedByteNorm);
    h.Header.Depth = 2;
    h.Header.NumMIPMaps = 2;
    h.Header.NumArrayMembers = 2;
    h.Header.NumFaces = 2;
    const CZYNTexture a(h);
    CZYNTexture b(h);
    for (size_t i = 4; i < b.Data.size(); ++i)
        b.Data[i] = 9;
    SChannelErrors r;
    ASSERT_TRUE(ComputeMaxDifference(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, 0.0);
    b.Data[3] = 1;
    ASSERT_TRUE(ComputeMeanError(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, 0.25);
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

TEST(Metrics, ShortBufferIsRefused)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    CZYNTexture b = a;
    b.Data.resize(b.Data.size() - 1);
    SChannelErrors r;
    EXPECT_FALSE(ComputeMSE(a, b, 0, 0, 0, 0, r));
}

} // namespace
