/*
 * Checks the per-channel error accumulation that the difference metrics build on. Reader turns a
 * texture's level 0 into an SRowReader with the channel positions to read and a
 * numerator/denominator scale. Accumulate seeds a record with one entry per channel before calling
 * AccumulateChannelErrors. The cases cover scaling one texel to the reference's full scale, how
 * each mode folds over texels, matching channels by name and deviations about given means. They
 * also cover inputs that must be refused without touching the record, and ReadScaledTexels across
 * channel types and layouts.
 */
#include "CaseNames.h"
#include "DiffFixtures.h"
#include "Difference/ChannelErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyntexture;
using namespace difftest;

namespace {

// A reader of the listed channels of a texture's level 0, scaled as given.
SRowReader Reader(const CZYNTexture& t, const std::vector<int32_t>& channels, double numerator = 1.0,
                  double denominator = 1.0)
{
    // Positions come from the format's index map, looked up by channel name, so the same channel
    // may sit at a different position in each texture.
    ChannelIndexMap map;
    EXPECT_TRUE(GetChannelIndexMap(t.GetPixelFormat(), map));
    SRowReader r;
    r.data = t.Data.data();
    r.variableType = t.GetChannelType();
    r.channels = GetChannelCount(t.GetPixelFormat());
    r.entries = uint32_t(channels.size());
    // Only four positions fit; entries still records the full list length.
    for (size_t k = 0; k < channels.size() && k < 4; ++k)
        r.positions[k] = uint32_t(map[channels[k]]);
    r.numerator = numerator;
    r.denominator = denominator;
    return r;
}

// Accumulates over the whole level 0 of both, one entry per channel from start.
SChannelErrors Accumulate(const SRowReader& a, const SRowReader& b, uint64_t texels, ZYNTexLibErrorMode mode,
                          const std::vector<int32_t>& channels, double start = 0.0,
                          const SChannelErrors* means = nullptr, bool* accepted = nullptr)
{
    // Every entry starts at start, so a mode's effect on an existing value, whether summing onto
    // it or taking a maximum against it, can be seen.
    SChannelErrors record;
    for (int32_t c : channels)
        record.channels.push_back({c, start});
    const bool ok = AccumulateChannelErrors(a, b, texels, mode, record, means);
    // The optional flag reports whether the accumulator accepted its inputs.
    if (accepted)
        *accepted = ok;
    return record;
}

SChannelErrors Accumulate(const CZYNTexture& a, const CZYNTexture& b, ZYNTexLibErrorMode mode,
                          const std::vector<int32_t>& channels, double start = 0.0,
                          const SChannelErrors* means = nullptr)
{
    // Covers every texel of level 0, width times height, counted in 64 bits.
    return Accumulate(Reader(a, channels), Reader(b, channels), uint64_t(a.GetWidth(0)) * a.GetHeight(0), mode,
                      channels, start, means);
}

using M = ZYNTexLibErrorMode;

// One texel of r in each texture, the first brought to the second's (the
// reference's) scale the way the metrics do it (second's full scale / first's
// full scale).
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

class OnTheReferenceScale : public ::testing::TestWithParam<SPairCase> {};

TEST_P(OnTheReferenceScale, OneTexel)
{
    const SPairCase& c = GetParam();
    const CZYNTexture a = MakeTexture(c.formatA, c.typeA, 1, 1, {c.a});
    const CZYNTexture b = MakeTexture(c.formatB, c.typeB, 1, 1, {c.b});
    // The first texture is scaled by the reference's full scale over its own. Equal scales become
    // 1/1, so values of the same type pass through untouched.
    double numerator = FullScale(c.typeB), denominator = FullScale(c.typeA);
    if (numerator == denominator)
        numerator = denominator = 1.0;
    const double got = Accumulate(Reader(a, {eRed}, numerator, denominator), Reader(b, {eRed}), 1, c.mode, {eRed})
                           .channels[0]
                           .value;
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
    else
        EXPECT_EQ(got, c.expected) << c.name;
}

// With u8 255 carried to 16-bit full scale, both sides meet at 65535 and the error is 0, while 0
// against 16-bit 1 leaves a step of 1. NaN on one side gives NaN. NaN on both sides, and equal
// infinities, count as no error. Opposite infinities give an infinite maximum.
INSTANTIATE_TEST_SUITE_P(Cases, OnTheReferenceScale, ::testing::Values(
    SPairCase{"u8 255 and its 16-bit copy", Format8('r'), UnsignedByteNorm, 255, Format16('r'), UnsignedShortNorm, 65535, M::MaxAbsolute, 0.0},
    SPairCase{"u8 200 and its 16-bit copy", Format8('r'), UnsignedByteNorm, 200, Format16('r'), UnsignedShort, 200 * 257, M::SumAbsolute, 0.0},
    SPairCase{"u8 against u16 in 16-bit steps", Format8('r'), UnsignedByteNorm, 0, Format16('r'), UnsignedShortNorm, 1, M::MaxAbsolute, 1.0},
    SPairCase{"u16 against u8 in 8-bit steps", Format16('r'), UnsignedShortNorm, 257, Format8('r'), UnsignedByteNorm, 0, M::MaxAbsolute, 1.0},
    SPairCase{"u8 against float 0.5", Format8('r'), UnsignedByteNorm, 0, Format32('r'), SignedFloat, 0.5, M::SumAbsolute, 0.5},
    SPairCase{"float against u16 1, unrounded", Format32('r'), SignedFloat, 0.25, Format16('r'), UnsignedShort, 1, M::SumAbsolute, 16382.75},
    SPairCase{"same type as stored", Format32('r'), UnsignedInteger, 0, Format32('r'), UnsignedInteger, 4294967295.0, M::MaxAbsolute, 4294967295.0},
    SPairCase{"floats as stored", Format32('r'), SignedFloat, 4.0, Format32('r'), UnsignedFloat, 1.0, M::Sum, 3.0},
    SPairCase{"signed difference summed", Format8('r'), SignedByte, -5, Format8('r'), SignedByteNorm, 5, M::Sum, -10.0},
    SPairCase{"NaN against a number is NaN", Format32('r'), SignedFloat, kNaN, Format32('r'), SignedFloat, 0.5, M::MaxAbsolute, kNaN},
    SPairCase{"a number against NaN is NaN", Format32('r'), SignedFloat, 0.5, Format32('r'), SignedFloat, kNaN, M::MaxAbsolute, kNaN},
    SPairCase{"two NaNs are equal", Format32('r'), SignedFloat, kNaN, Format32('r'), SignedFloat, kNaN, M::SumSquared, 0.0},
    SPairCase{"equal infinities are equal", Format32('r'), SignedFloat, kInf, Format32('r'), SignedFloat, kInf, M::SumSquared, 0.0},
    SPairCase{"opposite infinities", Format32('r'), SignedFloat, kInf, Format32('r'), SignedFloat, -kInf, M::MaxAbsolute, kInf}),
    zyntest::CaseName());

TEST(Accumulation, MaxOverTexelsAndSumsRepeat)
{
    // Differences against zero are 3, -5 and 4.
    const CZYNTexture a = MakeTexture(Format16('r'), SignedShort, 3, 1, {3, -5, 4});
    const CZYNTexture b = MakeTexture(Format16('r'), SignedShort, 3, 1, {0, 0, 0});
    EXPECT_EQ(Accumulate(a, b, M::MaxAbsolute, {eRed}).channels[0].value, 5.0);
    // The absolute sum 12 is added to the starting 12.
    EXPECT_EQ(Accumulate(a, b, M::SumAbsolute, {eRed}, 12.0).channels[0].value, 24.0);
    // The maximum 5 does not beat the starting 7.
    EXPECT_EQ(Accumulate(a, b, M::MaxAbsolute, {eRed}, 7.0).channels[0].value, 7.0);
    // The signed sum 3 - 5 + 4 is 2.
    EXPECT_EQ(Accumulate(a, b, M::Sum, {eRed}).channels[0].value, 2.0);
}

// A NaN met once stays, wherever it lies among the texels; the sums carry it.
TEST(Accumulation, NaNDifferenceStays)
{
    for (size_t where = 0; where < 3; ++where) {
        std::vector<double> values = {1.0, 9.0, 2.0};
        // The NaN moves through each texel position in turn.
        values[where] = kNaN;
        const CZYNTexture a = MakeTexture(Format32('r'), SignedFloat, 3, 1, values);
        const CZYNTexture b = MakeTexture(Format32('r'), SignedFloat, 3, 1, {0.0, 0.0, 0.0});
        EXPECT_TRUE(std::isnan(Accumulate(a, b, M::MaxAbsolute, {eRed}).channels[0].value)) << where;
        EXPECT_TRUE(std::isnan(Accumulate(a, b, M::SumSquared, {eRed}).channels[0].value)) << where;
    }
}

TEST(Accumulation, ChannelsMatchByName)
{
    // First: one channel r; second: b, g, r, a. Texel p compares element p of
    // the first with element 4p + 2 of the second.
    const CZYNTexture a = MakeTexture(Format8('r'), UnsignedByteNorm, 2, 1, {10, 20});
    // Red sits at element 2 of each four-byte texel, so 7 and 15 are compared with 10 and 20.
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
    // Red uses the first mean, 2: each texel gives (-2 - 2)^2 = 16, and four texels give 64. Green
    // gives (2 - 2)^2 = 0.
    EXPECT_EQ(r.channels[0].value, 16.0 * 4);
    EXPECT_EQ(r.channels[1].value, 0.0);
    // Without means, or with too few, the record is left alone.
    EXPECT_EQ(Accumulate(a, b, M::SumSquaredDeviation, {eRed}, 1.0).channels[0].value, 1.0);
    means.channels.resize(1);
    EXPECT_EQ(Accumulate(a, b, M::SumSquaredDeviation, {eRed, eGreen}, 1.0, &means).channels[1].value, 1.0);
}

struct SRefusalCase {
    const char* name;
    ZYNTexLibErrorMode mode;
    uint32_t secondType;
    uint32_t secondChannels;
    uint32_t secondPosition;
    size_t entries;
};

class Refused : public ::testing::TestWithParam<SRefusalCase> {};

TEST_P(Refused, RecordUnchanged)
{
    const SRefusalCase& c = GetParam();
    const CZYNTexture a = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 2, std::vector<double>(16, 200));
    const CZYNTexture b = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 2);
    const std::vector<int32_t> all = {eRed, eGreen, eBlue, eAlpha};
    const std::vector<int32_t> channels(all.begin(), all.begin() + std::min<size_t>(c.entries, 4));
    // Both readers start valid; each case then breaks one field of the second reader, the mode or
    // the entry count.
    SRowReader ra = Reader(a, channels), rb = Reader(b, channels);
    rb.variableType = c.secondType;
    rb.channels = c.secondChannels;
    rb.positions[0] = c.secondPosition;
    // Five entries exceed the four positions a reader holds.
    if (c.entries > 4)
        ra.entries = rb.entries = uint32_t(c.entries);
    bool accepted = true;
    // Every entry starts at 9, so any write by a refused call shows.
    const SChannelErrors r = Accumulate(ra, rb, 4, c.mode, channels, 9.0, nullptr, &accepted);
    EXPECT_FALSE(accepted) << c.name;
    for (const SChannelError& e : r.channels)
        EXPECT_EQ(e.value, 9.0) << c.name;
}

// Each case changes one thing and is expected to be refused: channel types 14 and ~0, channel
// counts 0 and 5, mode 5, position 3 against a three-channel second reader, and five entries
// against four positions.
INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::Values(
    SRefusalCase{"second type 14", M::SumSquared, 14, 4, 0, 1},
    SRefusalCase{"second type -1", M::SumSquared, ~0u, 4, 0, 1},
    SRefusalCase{"second count 0", M::SumSquared, UnsignedByteNorm, 0, 0, 1},
    SRefusalCase{"second count 5", M::SumSquared, UnsignedByteNorm, 5, 0, 1},
    SRefusalCase{"mode 5", ZYNTexLibErrorMode(5), UnsignedByteNorm, 4, 0, 2},
    SRefusalCase{"position past the second's count", M::SumAbsolute, UnsignedByteNorm, 3, 3, 1},
    SRefusalCase{"more than four entries", M::SumAbsolute, UnsignedByteNorm, 4, 0, 5}), zyntest::CaseName());

// The row format reads every variant at its own stride and positions, over
// more texels than one row holds.
TEST(ScaledRows, EveryVariantAcrossRows)
{
    // Seven channel types spanning 8-, 16- and 32-bit widths.
    const uint32_t types[7] = {UnsignedByteNorm, SignedByteNorm, UnsignedShortNorm, SignedShortNorm,
                               UnsignedIntegerNorm, SignedIntegerNorm, SignedFloat};
    // Red is placed last in each layout, so its position moves from 0 to 3 as the channel count
    // grows.
    const char layouts[4][5] = {"r", "gr", "gbr", "gbar"};
    // Two full rows and three texels more, so reads cross row boundaries and end in a partial row.
    const uint32_t texels = uint32_t(kRowTexels) * 2 + 3;
    for (uint32_t type : types)
        for (uint32_t n = 1; n <= 4; ++n) {
            const uint8_t bits = uint8_t(GetVariableTypeBitWidth(type));
            const char* l = layouts[n - 1];
            // Every channel in a layout uses the type's bit width.
            const uint64_t format = MakePixelFormat(l[0], n > 1 ? l[1] : 0, n > 2 ? l[2] : 0, n > 3 ? l[3] : 0, bits,
                                                    n > 1 ? bits : 0, n > 2 ? bits : 0, n > 3 ? bits : 0);
            std::vector<double> values(size_t(texels) * n, 0.0);
            for (uint32_t t = 0; t < texels; ++t)
                values[size_t(t) * n + (n - 1)] = double(t % 100);
            const CZYNTexture texture = MakeTexture(format, type, texels, 1, values);
            std::vector<double> out(texels);
            // A scale of 2/4 halves each value.
            ASSERT_TRUE(ReadScaledTexels(Reader(texture, {eRed}, 2.0, 4.0), 0, texels, out.data()));
            for (uint32_t t = 0; t < texels; ++t)
                ASSERT_EQ(out[t], double(t % 100) * 2.0 / 4.0) << type << " x" << n << " texel " << t;
            // A read that starts inside the surface.
            ASSERT_TRUE(ReadScaledTexels(Reader(texture, {eRed}), texels - 1, 1, out.data()));
            EXPECT_EQ(out[0], double((texels - 1) % 100));
        }
}

} // namespace
