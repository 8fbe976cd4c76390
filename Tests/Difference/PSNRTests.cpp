#include "CaseNames.h"
#include "DiffFixtures.h"
#include "Difference/ExposurePSNR.h"
#include "JobThreads.h"
#include "ZYNTexLib/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zyntexture;
using namespace difftest;

namespace {

TEST(PSNR, IdenticalIntegerTexturesAreInfinite)
{
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA16, UnsignedShortNorm, 2, 2, std::vector<double>(16, 4000));
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(a, a, 0, 0, 0, 0, r));
    for (const SChannelError& e : r.channels)
        EXPECT_EQ(e.value, kInf);
    EXPECT_EQ(r.total, kInf);
    EXPECT_EQ(r.rgb, kInf);
}

struct SPeakCase {
    const char* name;
    SPairValues pair;
    double decibels;
};

class IntegerPeak : public ::testing::TestWithParam<SPeakCase> {};

// The peak is the reference's (the second texture's), whose scale the errors
// are measured on, whatever the first texture holds.
TEST_P(IntegerPeak, OfTheReference)
{
    const SPeakCase& c = GetParam();
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(c.pair.First(), c.pair.Second(), 0, 0, 0, 0, r)) << c.name;
    EXPECT_NEAR(r.channels[0].value, c.decibels, 1e-9) << c.name;
    EXPECT_NEAR(r.total, c.decibels, 1e-9) << c.name;
    EXPECT_NEAR(r.rgb, c.decibels, 1e-9) << c.name;
}

const double k8BitStep = 20 * std::log10(255.0);

INSTANTIATE_TEST_SUITE_P(Cases, IntegerPeak, ::testing::Values(
    SPeakCase{"8-bit", Format8('r'), UnsignedByteNorm, {5, 6}, Format8('r'), UnsignedByte, {4, 7}, k8BitStep},
    SPeakCase{"16-bit", Format16('r'), UnsignedShortNorm, {5, 6}, Format16('r'), UnsignedShort, {4, 7}, 20 * std::log10(65535.0)},
    SPeakCase{"8 against 16, one 8-bit step", Format8('r'), UnsignedByteNorm, {5, 6}, Format16('r'), UnsignedShortNorm, {4 * 257, 7 * 257}, k8BitStep},
    SPeakCase{"16 against 8, one 8-bit step", Format16('r'), UnsignedShortNorm, {5 * 257, 6 * 257}, Format8('r'), UnsignedByteNorm, {4, 7}, k8BitStep},
    SPeakCase{"32-bit", Format32('r'), UnsignedInteger, {5, 6}, Format32('r'), UnsignedIntegerNorm, {4, 7}, 20 * std::log10(4294967295.0)},
    SPeakCase{"float against 8, a quarter of the range", Format32('r'), SignedFloat, {0.25, 0.75}, Format8('r'), UnsignedByteNorm, {0, 255}, 20 * std::log10(4.0)}),
    zyntest::CaseName());

TEST(PSNR, OneByteOffIn8Bit)
{
    const CZYNTexture a = MakeTexture(Format8('r'), UnsignedByteNorm, 3, 1, {1, 2, 3});
    const CZYNTexture b = MakeTexture(Format8('r'), UnsignedByteNorm, 3, 1, {2, 3, 4});
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_NEAR(r.total, 48.1308, 1e-4);
    EXPECT_NEAR(r.rgb, 48.1308, 1e-4);
}

// A float reference is measured over exposure stops, which read both
// textures' floats: an integer first texture is refused.
TEST(PSNR, IntegerAgainstFloatReferenceRefusedRecordUntouched)
{
    const CZYNTexture i = MakeTexture(Format8('r'), UnsignedByteNorm, 1, 1, {1});
    const CZYNTexture f = MakeTexture(Format32('r'), SignedFloat, 1, 1, {1});
    SChannelErrors r;
    r.channels = {{eBlue, 7}};
    r.total = 3;
    EXPECT_FALSE(ComputePSNR(i, f, 0, 0, 0, 0, r));
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0].value, 7.0);
    EXPECT_EQ(r.total, 3.0);
}

TEST(PSNR, AlphaOnlyHasInfiniteRgb)
{
    const CZYNTexture a = MakeTexture(Format8('a'), UnsignedByteNorm, 1, 1, {1});
    const CZYNTexture b = MakeTexture(Format8('a'), UnsignedByteNorm, 1, 1, {2});
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.rgb, kInf);
    EXPECT_NEAR(r.total, 48.1308, 1e-4);
}

// 1.0 against 0.5: stops 0 and 1. At stop 0 the bytes are 255 and 186, at
// stop 1 both 255: mean squared error (69^2 + 0) / 2.
TEST(PSNR, FloatOverExposureStops)
{
    const CZYNTexture a = MakeTexture(Format32('r'), SignedFloat, 1, 1, {1.0});
    const CZYNTexture b = MakeTexture(Format32('r'), UnsignedFloat, 1, 1, {0.5});
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_NEAR(r.channels[0].value, 10 * std::log10(65025 / 2380.5), 1e-9);
    EXPECT_NEAR(r.total, 14.3641, 1e-4);
    EXPECT_NEAR(r.rgb, 14.3641, 1e-4);
}

// The float form measures every surface both textures hold: textures equal
// in level 0 but not in level 1 have a finite ratio.
TEST(PSNR, FloatFormOverEverySurface)
{
    CZYNTextureHeader h(Format32('r'), 2, 2, 0, SignedFloat);
    h.Header.NumMIPMaps = 2;
    CZYNTexture a(h), b(h);
    for (CZYNTexture* t : {&a, &b})
        for (size_t i = 0; i < 5; ++i) {
            const float v = 0.5f;
            std::memcpy(t->Data.data() + 4 * i, &v, 4);
        }
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, kInf);
    const float bright = 1.0f;
    std::memcpy(b.GetDataPtr(1, 0, 0, 0), &bright, 4);
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_TRUE(std::isfinite(r.total));
}

TEST(PSNR, FloatFormIsRepeatable)
{
    std::vector<double> va, vb;
    for (int i = 0; i < 64 * 3; ++i) {
        va.push_back(std::pow(1.37, i % 23) * 0.01);
        vb.push_back(std::pow(1.41, i % 19) * 0.01);
    }
    const CZYNTexture a = MakeTexture(PixelFormats::RGB32, SignedFloat, 8, 8, va);
    const CZYNTexture b = MakeTexture(PixelFormats::RGB32, SignedFloat, 8, 8, vb);
    SChannelErrors first, again;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, first));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, again));
        EXPECT_EQ(again.total, first.total);
        EXPECT_EQ(again.rgb, first.rgb);
    }
    EXPECT_TRUE(std::isfinite(first.total));
    // The same for every job limit, and no more threads than the limit run a
    // share of the stops, the calling thread always among them.
    for (const uint32_t jobs : {1u, 2u, 3u}) {
        const zyntest::CJobThreadRecord record;
        ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, again, jobs));
        EXPECT_EQ(again.total, first.total) << jobs << " jobs";
        EXPECT_EQ(again.rgb, first.rgb) << jobs << " jobs";
        EXPECT_LE(record.Threads().size(), jobs);
        EXPECT_TRUE(record.RanHere()) << jobs << " jobs";
    }
}

// Textures whose brightest texel lies below 2^-21 span no stop of the range;
// they are measured at the stop that brings their brightest texel to 1
// rather than reported as 0 / 0.
TEST(PSNR, VeryDarkFloatTexturesStayFinite)
{
    const CZYNTexture a = MakeTexture(Format32('r'), SignedFloat, 2, 1, {1e-7, 2e-7});
    const CZYNTexture b = MakeTexture(Format32('r'), SignedFloat, 2, 1, {2e-7, 1e-7});
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_TRUE(std::isfinite(r.total));
    EXPECT_TRUE(std::isfinite(r.channels[0].value));
}

// All black, or an infinite texel: -log2 of the extremes is not finite; the
// range of stops is bounded instead of spanning 2^31 jobs.
TEST(PSNR, BlackAndInfiniteFloatTexturesAreBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const CZYNTexture black = MakeTexture(PixelFormats::RGB32, SignedFloat, 2, 1);
    const CZYNTexture bright = MakeTexture(PixelFormats::RGB32, SignedFloat, 2, 1, {inf, 1, 1, 0.5, 0.5, 0.5});
    SChannelErrors r;
    ASSERT_TRUE(ComputePSNR(black, black, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, kInf);
    ASSERT_TRUE(ComputePSNR(black, bright, 0, 0, 0, 0, r));
    EXPECT_FALSE(std::isnan(r.total));
    int32_t lowest = 0, highest = 0;
    ComputeExposureRange(reinterpret_cast<const float*>(bright.Data.data()), 3, 0, 2, lowest, highest);
    EXPECT_EQ(lowest, -kMaxExposureStop);
    ComputeExposureRange(reinterpret_cast<const float*>(black.Data.data()), 3, 0, 2, lowest, highest);
    EXPECT_EQ(lowest, kMaxExposureStop);
    EXPECT_EQ(highest, 20);
}

TEST(ExposureRange, MedianAndMaximum)
{
    const std::vector<float> means = {0.25f, 4.0f};
    int32_t lowest = 0, highest = 0;
    ComputeExposureRange(means.data(), 1, 0, 2, lowest, highest);
    EXPECT_EQ(lowest, -2);
    EXPECT_EQ(highest, -1);
    // Each channel spans its own stops, whatever its neighbours hold; a
    // negative value counts as 0.
    const std::vector<float> two = {1.0f, 3.0f, -8.0f, 0.0f, 0.5f, 0.5f};
    ComputeExposureRange(two.data(), 2, 0, 3, lowest, highest);
    EXPECT_EQ(lowest, 0);   // largest 1
    EXPECT_EQ(highest, 1);  // median 0.5 of 0, 0.5, 1
    ComputeExposureRange(two.data(), 2, 1, 3, lowest, highest);
    EXPECT_EQ(lowest, -2);  // largest 3
    EXPECT_EQ(highest, 1);  // median 0.5 of 0, 0.5, 3
}

// A channel's ratio depends on that channel of both textures alone: an
// opaque alpha beside it, or brighter values in another channel, leave it
// where it is.
TEST(PSNR, FloatChannelsAreMeasuredAlone)
{
    std::vector<double> rgbA, rgbB, rgbaA, rgbaB, brightGreenA;
    for (int t = 0; t < 16; ++t) {
        const double r = 0.02 * (t + 1), g = 0.3 + 0.01 * t, b = 0.05 * (t % 5);
        const double error = 0.004 * (t % 3);
        rgbA.insert(rgbA.end(), {r, g, b});
        rgbB.insert(rgbB.end(), {r + error, g - error, b + 2 * error});
        rgbaA.insert(rgbaA.end(), {r, g, b, 1.0});
        rgbaB.insert(rgbaB.end(), {r + error, g - error, b + 2 * error, 1.0});
        brightGreenA.insert(brightGreenA.end(), {r, 40.0 * g, b});
    }
    SChannelErrors rgb, rgba, brightGreen;
    ASSERT_TRUE(ComputePSNR(MakeTexture(PixelFormats::RGB32, SignedFloat, 4, 4, rgbA),
                            MakeTexture(PixelFormats::RGB32, SignedFloat, 4, 4, rgbB), 0, 0, 0, 0, rgb));
    ASSERT_TRUE(ComputePSNR(MakeTexture(PixelFormats::RGBA32, SignedFloat, 4, 4, rgbaA),
                            MakeTexture(PixelFormats::RGBA32, SignedFloat, 4, 4, rgbaB), 0, 0, 0, 0, rgba));
    ASSERT_TRUE(ComputePSNR(MakeTexture(PixelFormats::RGB32, SignedFloat, 4, 4, brightGreenA),
                            MakeTexture(PixelFormats::RGB32, SignedFloat, 4, 4, rgbB), 0, 0, 0, 0, brightGreen));
    ASSERT_EQ(rgb.channels.size(), 3u);
    ASSERT_EQ(rgba.channels.size(), 4u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(rgb.channels[k].value)) << k;
        EXPECT_EQ(rgba.channels[k].value, rgb.channels[k].value) << k;
    }
    EXPECT_EQ(rgba.channels[3].value, kInf);
    EXPECT_EQ(rgba.rgb, rgb.rgb);
    EXPECT_EQ(brightGreen.channels[0].value, rgb.channels[0].value);
    EXPECT_EQ(brightGreen.channels[2].value, rgb.channels[2].value);
    EXPECT_LT(brightGreen.channels[1].value, rgb.channels[1].value);
}

TEST(ToneMap, BytesAtAStop)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two channels g, r per texel; the list asks for r only.
    const std::vector<float> source = {9.0f, 0.25f, 9.0f, -1.0f, 9.0f, nan, 9.0f, inf, 9.0f, 0.5f};
    ChannelIndexMap map;
    ASSERT_TRUE(GetChannelIndexMap(MakePixelFormat('g', 'r', 0, 0, 32, 32, 0, 0), map));
    uint8_t bytes[5] = {};
    ToneMapToByte<2>(source.data(), bytes, 5, map, CommonChannelList{eRed}, 0.0f, 2.2f);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 5), (std::vector<int>{136, 0, 0, 255, 186}));
    ToneMapToByte<2>(source.data(), bytes, 5, map, CommonChannelList{eRed}, 1.0f, 2.2f);
    EXPECT_EQ(bytes[4], 255);
}

} // namespace
