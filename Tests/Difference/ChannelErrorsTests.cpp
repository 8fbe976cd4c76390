#include "DiffFixtures.h"
#include "Difference/ChannelErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyntexture;
using namespace difftest;

namespace {

// Runs the first texture's instance over whole level-0 surfaces, with one
// entry per given channel starting from start.
SChannelErrors Accumulate(const CZYNTexture& a, const CZYNTexture& b, ZYNTexLibErrorMode mode,
                          const std::vector<int32_t>& channels, double start = 0.0,
                          const SChannelErrors* means = nullptr, int32_t secondType = -2,
                          uint32_t secondChannels = ~0u)
{
    SChannelErrors record;
    for (int32_t c : channels)
        record.channels.push_back({c, start});
    ChannelIndexMap mapA, mapB;
    GetChannelIndexMap(a.GetPixelFormat(), mapA);
    GetChannelIndexMap(b.GetPixelFormat(), mapB);
    const uint32_t n = a.GetWidth(0) * a.GetHeight(0);
    const int32_t typeB = secondType == -2 ? int32_t(b.GetChannelType()) : secondType;
    const uint32_t countB = secondChannels != ~0u ? secondChannels : GetChannelCount(b.GetPixelFormat());
    DispatchTexelVariant(a, [&](auto tag) {
        using VA = decltype(tag);
        AccumulateChannelErrors<VA>(reinterpret_cast<const typename VA::Element*>(a.Data.data()), b.Data.data(),
                                    mapA, mapB, n, mode, &record, typeB, countB, means);
    });
    return record;
}

struct SPairCase {
    const char* name;
    uint64_t formatA;
    uint32_t typeA;
    double a;
    uint64_t formatB;
    uint32_t typeB;
    double b;
    ZYNTexLibErrorMode mode;
    double expected;
};

class StoredUnits : public ::testing::TestWithParam<SPairCase> {};

TEST_P(StoredUnits, OneTexel)
{
    const SPairCase& c = GetParam();
    const CZYNTexture a = MakeTexture(c.formatA, c.typeA, 1, 1, {c.a});
    const CZYNTexture b = MakeTexture(c.formatB, c.typeB, 1, 1, {c.b});
    EXPECT_EQ(Accumulate(a, b, c.mode, {eRed}).channels[0].value, c.expected) << c.name;
}

using M = ZYNTexLibErrorMode;
INSTANTIATE_TEST_SUITE_P(Cases, StoredUnits, ::testing::Values(
    SPairCase{"u8 255 - s8 -128, squared", Format8('r'), UnsignedByteNorm, 255, Format8('r'), SignedByteNorm, -128, M::SumSquared, 383.0 * 383.0},
    SPairCase{"u32 0 - u32 max is not 1", Format32('r'), UnsignedInteger, 0, Format32('r'), UnsignedInteger, 4294967295.0, M::MaxAbsolute, 4294967295.0},
    SPairCase{"u32 max - s32 -1", Format32('r'), UnsignedIntegerNorm, 4294967295.0, Format32('r'), SignedInteger, -1, M::SumAbsolute, 4294967296.0},
    SPairCase{"u8 255 - u16 65535 unscaled", Format8('r'), UnsignedByteNorm, 255, Format16('r'), UnsignedShortNorm, 65535, M::MaxAbsolute, 65280.0},
    SPairCase{"f32 0.25 - u16 1", Format32('r'), SignedFloat, 0.25, Format16('r'), UnsignedShort, 1, M::SumAbsolute, 0.75},
    SPairCase{"s16 -32768 - f32 0.5, squared", Format16('r'), SignedShortNorm, -32768, Format32('r'), UnsignedFloat, 0.5, M::SumSquared, 32768.5 * 32768.5}));

TEST(Accumulation, MaxOverTexelsAndSumsRepeat)
{
    const CZYNTexture a = MakeTexture(Format16('r'), SignedShort, 3, 1, {3, -5, 4});
    const CZYNTexture b = MakeTexture(Format16('r'), SignedShort, 3, 1, {0, 0, 0});
    EXPECT_EQ(Accumulate(a, b, M::MaxAbsolute, {eRed}).channels[0].value, 5.0);
    EXPECT_EQ(Accumulate(a, b, M::SumAbsolute, {eRed}, 12.0).channels[0].value, 24.0);
    EXPECT_EQ(Accumulate(a, b, M::MaxAbsolute, {eRed}, 7.0).channels[0].value, 7.0);
}

TEST(Accumulation, ChannelsMatchByName)
{
    // First: one channel r; second: b, g, r, a. Texel p compares element p of
    // the first with element 4p + 2 of the second.
    const CZYNTexture a = MakeTexture(Format8('r'), UnsignedByteNorm, 2, 1, {10, 20});
    const CZYNTexture b = MakeTexture(Format8('b', 'g', 'r', 'a'), UnsignedByteNorm, 2, 1, {1, 2, 7, 4, 5, 6, 15, 8});
    EXPECT_EQ(Accumulate(a, b, M::SumAbsolute, {eRed}).channels[0].value, 3.0 + 5.0);
}

TEST(Accumulation, DeviationAboutTheGivenMean)
{
    const CZYNTexture a = MakeTexture(Format8('r', 'g'), SignedByte, 4, 1, {-2, 2, -2, 2, -2, 2, -2, 2});
    const CZYNTexture b = MakeTexture(Format8('r', 'g'), SignedByte, 4, 1);
    SChannelErrors means;
    means.channels = {{eGreen, 2.0}, {eRed, 2.0}}; // matched by position, not by name
    const SChannelErrors r = Accumulate(a, b, M::SumSquaredDeviation, {eRed, eGreen}, 0.0, &means);
    EXPECT_EQ(r.channels[0].value, 16.0 * 4);
    EXPECT_EQ(r.channels[1].value, 0.0);
    // Without means, or with too few, the record is left alone.
    EXPECT_EQ(Accumulate(a, b, M::SumSquaredDeviation, {eRed}, 1.0).channels[0].value, 1.0);
    means.channels.resize(1);
    EXPECT_EQ(Accumulate(a, b, M::SumSquaredDeviation, {eRed, eGreen}, 1.0, &means).channels[1].value, 1.0);
}

TEST(Accumulation, NaNSkippedByMaxPoisonsSums)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CZYNTexture a = MakeTexture(Format32('r'), SignedFloat, 2, 1, {nan, 3.0});
    const CZYNTexture b = MakeTexture(Format32('r'), SignedFloat, 2, 1, {0.0, 1.0});
    EXPECT_EQ(Accumulate(a, b, M::MaxAbsolute, {eRed}).channels[0].value, 2.0);
    EXPECT_TRUE(std::isnan(Accumulate(a, b, M::SumSquared, {eRed}).channels[0].value));
}

struct SUnchangedCase {
    const char* name;
    ZYNTexLibErrorMode mode;
    int32_t secondType;
    uint32_t secondChannels;
    std::vector<int32_t> channels;
};

class LeavesRecord : public ::testing::TestWithParam<SUnchangedCase> {};

TEST_P(LeavesRecord, Unchanged)
{
    const SUnchangedCase& c = GetParam();
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 2, std::vector<double>(16, 200));
    const CZYNTexture b = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 2);
    const SChannelErrors r = Accumulate(a, b, c.mode, c.channels, 9.0, nullptr, c.secondType, c.secondChannels);
    for (const SChannelError& e : r.channels)
        EXPECT_EQ(e.value, 9.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LeavesRecord, ::testing::Values(
    SUnchangedCase{"second type 14", M::SumSquared, 14, 4, {eRed}},
    SUnchangedCase{"second type -1", M::SumSquared, -1, 4, {eRed}},
    SUnchangedCase{"second count 0", M::SumSquared, UnsignedByteNorm, 0, {eRed}},
    SUnchangedCase{"second count 5", M::SumSquared, UnsignedByteNorm, 5, {eRed}},
    SUnchangedCase{"mode 4", ZYNTexLibErrorMode(4), UnsignedByteNorm, 4, {eRed, eAlpha}},
    SUnchangedCase{"channel neither holds", M::SumAbsolute, UnsignedByteNorm, 4, {eRed, eLuminance}},
    SUnchangedCase{"channel past the second's count", M::SumAbsolute, UnsignedByteNorm, 3, {eAlpha}},
    SUnchangedCase{"no entries", M::SumAbsolute, UnsignedByteNorm, 4, {}}));

} // namespace
