// The compressor core behind qualities from 2 on: its tables, its window model
// against the decoder, and whole encodes (same bytes for any thread count,
// failures as results with their reason, nothing printed).
#include "ZYNTCTestUtil.h"

#include "CodecFixtures.h"
#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"
#include "Codecs/ZYNTC/amtc/AmtcLaneWindow2.h"
#include "Codecs/ZYNTC/amtc/AmtcLaneWindow4.h"
#include "Codecs/ZYNTC/amtc/AmtcOptimise.h"
#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcRegionQueue.h"
#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"
#include "TestHooks.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zyntctest {
namespace {

// Core parameters for a 3 x 3 block image.
AmtcParams CoreParams(uint32_t bpp, bool versionII)
{
    AmtcParams p{};
    p.Bpp = uint8_t(bpp);
    p.BlockWidth = uint8_t(bpp == 2 ? 8 : 4);
    p.BlockHeight = 4;
    p.WindowWidth = uint8_t(2 * p.BlockWidth + 1);
    p.WindowHeight = 9;
    p.VersionII = versionII;
    p.BlockRows = p.BlocksAcross = 3;
    return p;
}

// Runs `check` for each of the four core formats (2 and 4 bpp, I and II) with
// the parameters and window tables of a 3 x 3 block image.
template <typename F>
void ForEachCoreFormat(F&& check)
{
    for (uint32_t bpp : {2u, 4u})
        for (int versionII = 0; versionII < 2; ++versionII) {
            const AmtcParams p = CoreParams(bpp, versionII != 0);
            AmtcWindowTables tables;
            BuildWindowTables(p, tables);
            check(p, tables, bpp, versionII);
        }
}

TEST(ZYNTCCore, ThreadCounts)
{
    struct SCase {
        uint32_t Rows, Requested, Processors, Threads;
    };
    const SCase cases[] = {
        {7, 0, 3, 3}, {7, 0, 8, 3}, {3, 0, 8, 1}, {1, 0, 8, 1}, {600, 0, 0, 4}, {64, 2, 16, 2},
        {300, 0, 256, 128}, {255, 0, 256, 127}, {64, 0, 8, 8}, {64, 100, 8, 8},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(GetAmtcThreadCount(c.Rows, c.Requested, c.Processors), c.Threads)
                << c.Rows << " rows, request " << c.Requested << ", " << c.Processors << " processors";
}

TEST(ZYNTCCore, RegionCuts)
{
    struct SCase {
        uint32_t Rows, Lanes;
        std::vector<uint32_t> Heights;
    };
    std::vector<uint32_t> hundred(14, 7);
    hundred.push_back(1);
    hundred.push_back(1);
    std::vector<uint32_t> hundredOne = hundred;
    hundredOne.push_back(1);
    const SCase cases[] = {
        {20, 4, std::vector<uint32_t>(20, 1)},
        {100, 4, hundred},
        {101, 4, hundredOne},
        {3, 1, {1, 1, 1}},
        {1, 16, {1}},
        {2, 16, {1, 1}},
        {512, kAmtcRegionLanes, [] {
             std::vector<uint32_t> h(56, 9);
             h.push_back(7);
             h.push_back(1);
             return h;
         }()},
    };
    for (const SCase& c : cases) {
        std::vector<uint32_t> heights(c.Rows + 2);
        heights.resize(CutRegions(c.Rows, c.Lanes, heights.data()));
        EXPECT_EQ(heights, c.Heights) << c.Rows << " rows, " << c.Lanes << " lanes";
    }
}

// Rows and columns inside a region go red-black.
TEST(ZYNTCCore, VisitingOrder)
{
    const auto rows = [](uint32_t first, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i)
            v.push_back(RegionRowOffset(first, n, i));
        return v;
    };
    EXPECT_EQ(rows(0, 5), (std::vector<uint32_t>{0, 2, 1, 4, 3}));
    EXPECT_EQ(rows(1, 5), (std::vector<uint32_t>{1, 0, 3, 2, 4}));
    EXPECT_EQ(rows(3, 1), (std::vector<uint32_t>{0}));
    const auto columns = [](uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i)
            v.push_back(ColumnAt(n, i));
        return v;
    };
    EXPECT_EQ(columns(7), (std::vector<uint32_t>{0, 2, 1, 4, 3, 5, 6}));
    EXPECT_EQ(columns(8), (std::vector<uint32_t>{0, 2, 1, 4, 3, 6, 5, 7}));
    EXPECT_EQ(columns(2), (std::vector<uint32_t>{0, 1}));
}

// What every row of the effort table must give, whatever its numbers: more
// effort never searches less; the first iteration evaluates every block from
// the same start; an iteration that widens the search re-evaluates every
// block (blocks whose neighbourhood did not change are skipped otherwise);
// what the later iterations switch off stays off; hard modes, toggle sweeps
// and modulation passes only where the format and grid have them; every
// count within what the optimiser holds.
TEST(ZYNTCCore, IterationSettings)
{
    const auto fill = [](bool versionII, uint32_t bpp, uint32_t across, uint32_t quality) {
        AmtcParams p{};
        p.VersionII = versionII;
        p.Bpp = uint8_t(bpp);
        p.BlockRows = 8;
        p.BlocksAcross = across;
        FillAmtcIterationSettings(p, quality);
        return p;
    };
    const auto same = [](const AmtcIterationSettings& x, const AmtcIterationSettings& y) {
        return x.RefineSteps == y.RefineSteps && x.ClampToColourBox == y.ClampToColourBox &&
               x.KeptPairs == y.KeptPairs && x.ExtraCandidates == y.ExtraCandidates && x.Changed == y.Changed &&
               x.HardModes == y.HardModes && x.ToggleNeighbourFlags == y.ToggleNeighbourFlags &&
               x.ToggleStep == y.ToggleStep && x.GroupedModulation == y.GroupedModulation &&
               x.ExtraModeMargin == y.ExtraModeMargin && x.SettledToggles == y.SettledToggles;
    };
    for (const bool versionII : {false, true})
        for (const uint32_t bpp : {2u, 4u})
            for (const uint32_t across : {1u, 8u}) {
                const AmtcParams first = fill(versionII, bpp, across, 0);
                for (uint32_t q = 0; q <= kAmtcMaxQuality; ++q) {
                    SCOPED_TRACE(std::string(versionII ? "II " : "I ") + std::to_string(bpp) + " bpp, " +
                                 std::to_string(across) + " across, q" + std::to_string(q));
                    const AmtcParams p = fill(versionII, bpp, across, q);
                    const uint32_t n = p.IterationCount;
                    ASSERT_EQ(n, GetAmtcIterationCount(q, versionII));
                    ASSERT_GE(n, 2u);
                    ASSERT_LE(n, kAmtcMaxIterations);
                    EXPECT_EQ(p.ModulationPasses > 0, p.ModulationPasses > 0 && bpp == 2);
                    // The same first pass (its toggle step unused: no toggles).
                    AmtcIterationSettings start = p.Settings[0];
                    start.ToggleStep = first.Settings[0].ToggleStep;
                    EXPECT_TRUE(same(start, first.Settings[0]));
                    EXPECT_TRUE(start.Changed && !start.ToggleNeighbourFlags);
                    if (q > 0) {
                        const AmtcParams lower = fill(versionII, bpp, across, q - 1);
                        EXPECT_GT(n, lower.IterationCount);
                        const AmtcIterationSettings &s = p.Settings[1], &l = lower.Settings[1];
                        EXPECT_GE(s.RefineSteps, l.RefineSteps);
                        EXPECT_GE(s.KeptPairs, l.KeptPairs);
                        EXPECT_GE(s.ExtraCandidates, l.ExtraCandidates);
                        EXPECT_LE(s.ToggleStep, l.ToggleStep);
                    }
                    for (uint32_t j = 0; j < n; ++j) {
                        const AmtcIterationSettings& s = p.Settings[j];
                        SCOPED_TRACE("iteration " + std::to_string(j));
                        EXPECT_GE(s.RefineSteps, 1);
                        EXPECT_GE(s.KeptPairs, 1);
                        EXPECT_LE(s.KeptPairs, 4); // the pairs a record stores
                        EXPECT_GE(s.ExtraCandidates, 0);
                        EXPECT_LE(s.ExtraCandidates, kExtraPointCount);
                        EXPECT_GE(s.ToggleStep, 1);
                        EXPECT_LT(s.ToggleStep, 8);
                        EXPECT_TRUE(!s.HardModes || versionII);
                        EXPECT_TRUE(!s.ToggleNeighbourFlags || (s.HardModes && j + 1 < n && across > 1));
                        EXPECT_TRUE(!s.SettledToggles || versionII);
                        EXPECT_TRUE(s.ExtraModeMargin == 0 || !versionII);
                        if (j == 0)
                            continue;
                        const AmtcIterationSettings& b = p.Settings[j - 1];
                        const bool widens = (s.HardModes && !b.HardModes) ||
                                            (s.ToggleNeighbourFlags && !b.ToggleNeighbourFlags) ||
                                            s.ExtraCandidates > b.ExtraCandidates ||
                                            (!s.ClampToColourBox && b.ClampToColourBox) ||
                                            s.GroupedModulation != b.GroupedModulation;
                        EXPECT_EQ(s.Changed, widens);
                        // What is switched off stays off; hard modes stay on.
                        EXPECT_TRUE(b.ClampToColourBox || !s.ClampToColourBox);
                        EXPECT_TRUE(!b.HardModes || s.HardModes);
                        if (j > 1) {
                            EXPECT_TRUE(b.GroupedModulation || !s.GroupedModulation);
                            EXPECT_LE(s.ExtraCandidates, b.ExtraCandidates);
                            EXPECT_EQ(s.RefineSteps, b.RefineSteps);
                            EXPECT_EQ(s.KeptPairs, b.KeptPairs);
                        }
                    }
                }
                // Qualities above the table's last row run that row.
                const AmtcParams top = fill(versionII, bpp, across, kAmtcMaxQuality);
                const AmtcParams above = fill(versionII, bpp, across, kAmtcMaxQuality + 3);
                ASSERT_EQ(above.IterationCount, top.IterationCount);
                EXPECT_EQ(above.ModulationPasses, top.ModulationPasses);
                for (uint32_t j = 0; j < top.IterationCount; ++j)
                    EXPECT_TRUE(same(above.Settings[j], top.Settings[j])) << "iteration " << j;
            }
}

TEST(ZYNTCCore, Quantisers)
{
    struct SAlpha {
        float Value;
        int Scale;
        uint8_t Expected;
    };
    const SAlpha alphas[] = {
        {-3, 0, 0},   {0, 0, 0},    {16.9f, 0, 0}, {17, 0, 34},   {246.4f, 0, 238}, {246.5f, 0, 255},
        {300, 1, 238}, {250, 1, 238}, {-5, 2, 17},  {34, 2, 51},   {255, 2, 255},    {120, 2, 119},
    };
    for (const SAlpha& a : alphas)
        EXPECT_EQ(QuantiseAlpha(a.Value, a.Scale), a.Expected) << a.Value << " scale " << a.Scale;

    struct SPair {
        bool VersionII;
        float C1[4], C2[4];
        RGBA A, B;
    };
    const SPair pairs[] = {
        // Opaque: 5-5-4 and 5-5-5 bits; a midpoint moves each colour away from the other.
        {true, {4, 4, 255, 255}, {4, 12, 0, 250}, {0, 0, 255, 255}, {8, 16, 0, 255}},
        {false, {4, 4, 255, 255}, {4, 12, 0, 250}, {0, 0, 255, 255}, {8, 16, 0, 255}},
        // ZYNTC II: one translucent colour makes both translucent (4-4-3, 4-4-4).
        {true, {100, 100, 100, 255}, {100, 100, 100, 200}, {99, 99, 107, 238}, {99, 99, 99, 187}},
        // ZYNTC I: each colour on its own.
        {false, {100, 100, 100, 255}, {100, 100, 100, 200}, {99, 99, 99, 255}, {99, 99, 99, 204}},
    };
    for (const SPair& p : pairs) {
        uint32_t a, b;
        QuantiseColourPair(p.VersionII, p.C1, p.C2, a, b);
        uint8_t ga[4], gb[4];
        UnpackRGBA(a, ga);
        UnpackRGBA(b, gb);
        EXPECT_EQ((RGBA{ga[0], ga[1], ga[2], ga[3]}), p.A);
        EXPECT_EQ((RGBA{gb[0], gb[1], gb[2], gb[3]}), p.B);
    }
}

// The quantisers look their answer up; a plain search over every value a
// channel or alpha can hold must agree, midpoints (the higher alpha, the
// colour away from the other one) included.
TEST(ZYNTCCore, QuantisersMatchNearestSearch)
{
    const auto nearest = [](float v, const std::vector<int>& values, bool higherOnTie) {
        int best = values[0];
        float bestDistance = std::fabs(v - float(best));
        for (int value : values) {
            const float d = std::fabs(v - float(value));
            if (d < bestDistance || (d == bestDistance && higherOnTie)) {
                best = value;
                bestDistance = d;
            }
        }
        return best;
    };
    // Quarter steps hold every midpoint; the floats either side of them too.
    std::vector<float> probes;
    for (int k = -8; k <= 1040; ++k) {
        const float v = float(k) / 4.0f;
        for (const float x : {v, std::nextafter(v, -1000.0f), std::nextafter(v, 1000.0f)})
            probes.push_back(x);
    }
    zyntest::SRandom random{99};
    for (int k = 0; k < 2000; ++k)
        probes.push_back(float(random.Next() | random.Next() << 8) / 256.0f);
    // The look-ups index tables by the value: far outside the range must clamp.
    for (const float x : {-0.0f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, 1e9f, -1e9f})
        probes.push_back(x);
    for (int scale = 0; scale < 3; ++scale) {
        std::vector<int> values;
        for (int k = 0; k <= 7; ++k)
            values.push_back(34 * k + (scale == 2 ? 17 : 0));
        if (scale != 1)
            values.push_back(255);
        for (float v : probes) {
            const int expected = v <= 0 ? values.front() : v >= 255 ? values.back() : nearest(v, values, true);
            ASSERT_EQ(QuantiseAlpha(v, scale), expected) << v << " scale " << scale;
        }
    }
    for (int bits = 3; bits <= 5; ++bits) {
        std::vector<int> values;
        for (int code = 0; code < (1 << bits); ++code) {
            const int five = bits == 5 ? code : bits == 4 ? (code << 1) | (code >> 3) : (code << 2) | (code >> 1);
            values.push_back((five << 3) | (five >> 2));
        }
        for (float v : probes)
            for (bool down : {false, true}) {
                const int expected = v <= 0 ? 0 : v >= 255 ? 255 : nearest(v, values, !down);
                ASSERT_EQ(NearestChannel(v, bits, down), expected) << v << " bits " << bits << " down " << down;
            }
    }
}

// A pair quantises all six colour channels at once: each must come out as the
// single-channel quantiser gives it, with the precisions the alphas choose and
// each colour moving away from the other at a midpoint. Channels on and next
// to midpoints, equal channels, values outside 0-255 (infinities too), NaN, and alphas either
// side of the opaque thresholds.
TEST(ZYNTCCore, ColourPairMatchesChannelQuantisers)
{
    zyntest::SRandom random{2024};
    const float specials[] = {-7.5f,   0.0f,     -0.0f,     4.0f,     4.5f,      12.0f,  127.5f,
                              131.5f,  251.5f,   255.0f,    300.0f,   FLT_MAX,   -FLT_MAX, INFINITY,
                              -INFINITY, NAN};
    const float alphas[] = {255, 250, 246, 245.99f, 238, 237.9f, 200, 100, 8.5f, 0, NAN};
    const auto channel = [&]() {
        const uint32_t pick = random.Next() % 4;
        if (pick == 0)
            return specials[random.Next() % (sizeof(specials) / sizeof(specials[0]))];
        const float v = float(random.Next() | random.Next() << 8) / 256.0f;
        // Midpoints of every precision are whole or half values.
        return pick == 1 ? std::round(v * 2) / 2 : pick == 2 ? std::nextafter(std::round(v * 2) / 2, -1.0f) : v;
    };
    for (int trial = 0; trial < 20000; ++trial) {
        const bool versionII = trial % 2 == 0;
        float c1[4], c2[4];
        for (int c = 0; c < 3; ++c) {
            c1[c] = channel();
            c2[c] = random.Next() % 4 == 0 ? c1[c] : channel();
        }
        c1[3] = alphas[random.Next() % (sizeof(alphas) / sizeof(alphas[0]))];
        c2[3] = alphas[random.Next() % (sizeof(alphas) / sizeof(alphas[0]))];
        uint8_t a[4], b[4];
        bool opaqueA, opaqueB;
        if (c1[3] >= 246 && c2[3] >= (versionII ? 238 : 246)) {
            a[3] = b[3] = 255;
            opaqueA = opaqueB = true;
        } else {
            a[3] = QuantiseAlpha(c1[3], versionII ? 1 : 0);
            b[3] = QuantiseAlpha(c2[3], versionII ? 2 : 0);
            opaqueA = !versionII && a[3] == 255;
            opaqueB = !versionII && b[3] == 255;
        }
        const int bitsA[3] = {opaqueA ? 5 : 4, opaqueA ? 5 : 4, opaqueA ? 4 : 3};
        const int bitsB[3] = {opaqueB ? 5 : 4, opaqueB ? 5 : 4, opaqueB ? 5 : 4};
        for (int c = 0; c < 3; ++c) {
            const bool aNotAbove = !(c1[c] > c2[c]);
            a[c] = NearestChannel(c1[c], bitsA[c], aNotAbove);
            b[c] = NearestChannel(c2[c], bitsB[c], !aNotAbove);
        }
        uint32_t qa, qb;
        QuantiseColourPair(versionII, c1, c2, qa, qb);
        ASSERT_EQ(qa, PackRGBA(a)) << trial << ": " << c1[0] << " " << c1[1] << " " << c1[2] << " " << c1[3];
        ASSERT_EQ(qb, PackRGBA(b)) << trial << ": " << c2[0] << " " << c2[1] << " " << c2[2] << " " << c2[3];
    }
}

// The vector clamp must give the reference's floats bit for bit: colours
// inside, below and above the box on any axis, axes with empty ranges (left
// alone), and the identity axes of a one-colour block.
TEST(ZYNTCCore, ClampToDistributionMatchesReference)
{
    zyntest::SRandom random{515};
    const auto value = [&](float lo, float hi) { return lo + (hi - lo) * float(random.Next()) / 255.0f; };
    for (int trial = 0; trial < 3000; ++trial) {
        AmtcDistribution d{};
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 4; ++c)
                d.Axes[k][c] = trial % 7 == 0 ? (k == c ? 1.0f : 0.0f) : value(-1, 1);
            d.Min[k] = value(-200, 300);
            d.Max[k] = random.Next() % 5 == 0 ? d.Min[k] - value(0, 50) : d.Min[k] + value(0, 150);
        }
        float colour[4], expected[4];
        for (int c = 0; c < 4; ++c)
            colour[c] = expected[c] = value(-40, 300);
        ClampToDistribution(d, colour);
        ClampToDistributionReference(d, expected);
        ASSERT_EQ(std::memcmp(colour, expected, sizeof(colour)), 0)
                << trial << ": " << colour[0] << " " << colour[1] << " " << colour[2] << " " << colour[3] << " vs "
                << expected[0] << " " << expected[1] << " " << expected[2] << " " << expected[3];
    }
}

TEST(ZYNTCCore, SingleColourTables)
{
    struct SRow {
        int Table;
        uint8_t Value;
        int Option;
        AmtcSingleOption Expected;
    };
    const SRow rows[] = {
        {0, 5, 0, {9, 8, 16}},     {0, 5, 1, {4, 0, 8}},      {0, 5, 2, {1, 0, 8}},      {0, 5, 3, {0, 0, 8}},
        {0, 5, 4, {9, 0, 8}},      {0, 128, 0, {16, 132, 140}}, {0, 128, 4, {16, 123, 132}},
        {1, 128, 0, {144, 140, 148}}, {1, 128, 1, {81, 140, 132}}, {1, 128, 3, {49, 140, 132}},
        {1, 128, 4, {16, 140, 132}},
    };
    for (const SRow& r : rows) {
        const AmtcSingleOption& o = SingleColourRow(r.Table, r.Value)[r.Option];
        EXPECT_EQ(o.Error, r.Expected.Error) << r.Table << " " << int(r.Value) << " " << r.Option;
        EXPECT_EQ(o.A, r.Expected.A) << r.Table << " " << int(r.Value) << " " << r.Option;
        EXPECT_EQ(o.B, r.Expected.B) << r.Table << " " << int(r.Value) << " " << r.Option;
    }
    // Every entry's error is what its pair's blend gives.
    const int weights[11] = {0, 3, 4, 5, 8, 3, 4, 5, 3, 4, 5};
    for (int t = 0; t < 7; ++t)
        for (int v = 0; v < 256; ++v)
            for (int o = 0; o < 11; ++o) {
                const AmtcSingleOption& e = SingleColourRow(t, uint8_t(v))[o];
                const int blend = (e.A * 8 + (e.B - e.A) * weights[o]) >> 3;
                const int error = (blend - v) * (blend - v);
                ASSERT_EQ(e.Error, error > 255 ? 255 : error) << t << " " << v << " " << o;
            }
    // Opaque grey 128: B alone wins (48 against 176 for A alone).
    uint32_t a, b;
    SingleColourPair(0xFF808080u, false, true, 0, a, b);
    EXPECT_EQ(a, 0xFF8C7B7Bu);
    EXPECT_EQ(b, 0xFF848484u);
}

// Swap flags of small grids: mirrored neighbours swap one of the two; a grid
// whose blocks already agree swaps none; a single block has nothing to agree with.
TEST(ZYNTCCore, OrientBlockGraph)
{
    const uint32_t dark = 0xFF101010u, light = 0xFFF0F0F0u, red = 0xFF0000F0u, blue = 0xFFF00000u;
    struct SCase {
        uint32_t Across, Rows;
        std::vector<std::array<uint32_t, 2>> Current, Alternative;
        std::vector<uint8_t> Flags;
    };
    const SCase cases[] = {
        {1, 1, {{dark, light}}, {{light, dark}}, {0, 0}},
        {2, 1, {{dark, light}, {light, dark}}, {{dark, light}, {dark, light}}, {0, 0, 1, 1}},
        {1, 2, {{dark, light}, {light, dark}}, {{dark, light}, {dark, light}}, {0, 0, 1, 1}},
        {2, 2, {{dark, light}, {dark, light}, {dark, light}, {dark, light}}, {{red, blue}, {red, blue}, {blue, red},
          {light, dark}}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {3, 1, {{dark, light}, {light, dark}, {dark, light}}, {{dark, light}, {dark, light}, {dark, light}},
         {0, 0, 1, 1, 0, 0}},
    };
    for (const SCase& c : cases) {
        const uint32_t n = c.Across * c.Rows;
        std::vector<uint32_t> current(2 * n), alternative(2 * n);
        for (uint32_t i = 0; i < n; ++i) {
            current[2 * i] = c.Current[i][0];
            current[2 * i + 1] = c.Current[i][1];
            alternative[2 * i] = c.Alternative[i][0];
            alternative[2 * i + 1] = c.Alternative[i][1];
        }
        std::vector<uint8_t> flags(2 * n, 0xEE);
        ASSERT_TRUE(OrientBlockGraph(c.Across, c.Rows, reinterpret_cast<const uint32_t(*)[2]>(current.data()),
                                     reinterpret_cast<const uint32_t(*)[2]>(alternative.data()), flags.data()));
        EXPECT_EQ(flags, c.Flags) << c.Across << " x " << c.Rows;
    }
}

TEST(ZYNTCCore, ColourWords)
{
    struct SCase {
        bool VersionII;
        uint32_t Bpp, Mode, A, B, Word;
    };
    const SCase cases[] = {
        {true, 4, 0, 0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u},  // opaque II: bit 31, not 15
        {false, 4, 0, 0xFF000000u, 0xFFFFFFFFu, 0xFFFF8000u}, // opaque I: bits 31 and 15
        {false, 4, 1, 0xFF000000u, 0x00FFFFFFu, 0x0FFF8001u}, // I: A opaque, B translucent, punch flag
        {true, 4, 3, 0x22000000u, 0x11000000u, 0x00009001u},  // II translucent, local palette
        {true, 2, 13, 0xFF000000u, 0xFF000000u, 0x80008001u}, // 2 bpp hard, interpolated
        {true, 2, 12, 0xFF000000u, 0xFF000000u, 0x80008000u},
        {true, 2, 10, 0xFF000000u, 0xFF000000u, 0x80000001u},
    };
    for (const SCase& c : cases) {
        AmtcParams p{};
        p.VersionII = c.VersionII;
        p.Bpp = uint8_t(c.Bpp);
        EXPECT_EQ(PackColourWord(p, c.A, c.B, c.Mode), c.Word) << std::hex << c.A << " " << c.B << " mode " << c.Mode;
    }
}

// Random blocks around a centre: the window model's palette for each pixel
// holds exactly what the decoder shows there, in every mode.
// Nine distinct block records around a centre with random pairs (colour A
// opaque when asked) and modes of the given bits per pixel.
struct SNeighbourhood {
    AmtcBlockStats Stats[9];
    AmtcBlockStats* Neighbours[9];
    uint32_t Pairs[9][2];
    uint32_t Modes[9];
};

void RandomNeighbourhood(zyntest::SRandom& random, uint32_t bpp, bool opaqueA, SNeighbourhood& hood)
{
    const auto word = [&] { return random.Next() | random.Next() << 8 | random.Next() << 16 | random.Next() << 24; };
    for (int i = 0; i < 9; ++i) {
        std::memset(&hood.Stats[i], 0, sizeof(hood.Stats[i]));
        hood.Neighbours[i] = &hood.Stats[i];
        hood.Pairs[i][0] = opaqueA ? (word() | 255u << 24) : word();
        hood.Pairs[i][1] = word();
        hood.Modes[i] = bpp == 4 ? random.Next() % 4 : 8 + random.Next() % 8;
    }
}

TEST(ZYNTCCore, WindowPaletteMatchesDecoder)
{
    zyntest::SRandom random{2024};
    const auto word = [&] { return random.Next() | random.Next() << 8 | random.Next() << 16 | random.Next() << 24; };
    for (int versionII = 0; versionII < 2; ++versionII)
        for (uint32_t bpp : {2u, 4u})
            for (int trial = 0; trial < 300; ++trial) {
                const AmtcParams p = CoreParams(bpp, versionII != 0);
                // A 3 x 3 block image: every window pixel of the middle block
                // depends on these nine blocks only.
                std::vector<uint8_t> blocks;
                AmtcBlockStats stats[9];
                AmtcBlockStats* neighbours[9];
                uint32_t pairs[9][2], modes[9], modulation[9];
                for (int i = 0; i < 9; ++i) {
                    modulation[i] = word();
                    const uint32_t colour = word();
                    PutBlock(blocks, size_t(i), modulation[i], colour);
                    uint8_t working[8];
                    const bool hard = UnpackBlockColours(versionII != 0, colour, working);
                    uint8_t a[4], b[4];
                    for (int c = 0; c < 4; ++c) {
                        a[c] = c == 3 ? uint8_t(working[c] << 4 | working[c]) : uint8_t(working[c] << 3 | working[c] >> 2);
                        b[c] = c == 3 ? uint8_t(working[4 + c] << 4 | working[4 + c])
                                      : uint8_t(working[4 + c] << 3 | working[4 + c] >> 2);
                    }
                    pairs[i][0] = PackRGBA(a);
                    pairs[i][1] = PackRGBA(b);
                    const uint32_t flag = colour & 1;
                    if (bpp == 4)
                        modes[i] = flag | (hard ? 2u : 0u);
                    else
                        modes[i] = 8 + (flag ? ((modulation[i] & 1) ? ((modulation[i] >> 20) & 1 ? 3 : 2) : 1) : 0) +
                                   (hard ? 4u : 0u);
                    std::memset(&stats[i], 0, sizeof(stats[i]));
                    stats[i].Mode = modes[i];
                    neighbours[i] = &stats[i];
                }
                const uint32_t bw = p.BlockWidth, w = 3 * bw, h = 12;
                std::vector<uint8_t> image(size_t(w) * h * 4);
                ASSERT_TRUE(DecompressAmtcRows(blocks.data(), image.data(), w, h, AmtcVersion(versionII != 0),
                                               AmtcRate(bpp == 2)));
                std::vector<AmtcPixelRecipe> recipes(WindowPixels(p));
                BuildWindowRecipes(modes[4], neighbours, pairs, modes, 0, p, recipes.data());
                int32_t ca[4], cb[4];
                WorkingColour(pairs[4][0], ca);
                WorkingColour(pairs[4][1], cb);
                // Stored values of every window pixel, as the decoder reads them.
                const uint32_t ww = p.WindowWidth;
                std::vector<uint8_t> values(WindowPixels(p));
                const auto stored = [&](uint32_t wx, uint32_t wy) {
                    const uint32_t x = bw / 2 + wx, y = 2 + wy; // image pixel
                    const uint32_t block = (y / 4) * 3 + x / bw, px = x % bw, py = y % 4;
                    const uint32_t m = modulation[block];
                    if (bpp == 4)
                        return (m >> (2 * (4 * py + px))) & 3;
                    if ((modes[block] & 3) == 0)
                        return (m >> (8 * py + px)) & 1 ? 3u : 0u;
                    const uint32_t k = py * 4 + px / 2;
                    if (k == 0)
                        return (m >> 1) & 1 ? 3u : 0u;
                    if (k == 10 && (m & 1))
                        return (m >> 21) & 1 ? 3u : 0u;
                    return (m >> (2 * k)) & 3;
                };
                for (uint32_t wy = 0; wy < 9; ++wy)
                    for (uint32_t wx = 0; wx < ww; ++wx)
                        values[wy * ww + wx] = uint8_t(((wx + wy) & 1) && bpp == 2 ? 0 : (const uint8_t[]){0, 3, 5, 8}[stored(wx, wy)]);
                for (uint32_t wy = 0; wy < 9; ++wy)
                    for (uint32_t wx = 0; wx < ww; ++wx) {
                        const AmtcPixelRecipe& r = recipes[wy * ww + wx];
                        const uint8_t* decoded = &image[((2 + wy) * w + bw / 2 + wx) * 4];
                        uint8_t palette[4][4];
                        if (IsInterpolated(r.Kind)) {
                            if (r.Class == EAmtcPixelClass::Border)
                                continue; // the window's edge reads outside it
                            AmtcPixelRecipe blend = r;
                            blend.Weight[1] = uint8_t(InterpolatedModulation(r.Kind, int(wy), int(wx), int(ww), 9,
                                                                             values.data()));
                            blend.Punch = 0;
                            PixelPalette(blend, ca, cb, versionII, palette);
                            ASSERT_EQ(std::memcmp(palette[1], decoded, 4), 0)
                                    << "interpolated pixel " << wx << "," << wy << " mode " << modes[4];
                            continue;
                        }
                        PixelPalette(r, ca, cb, versionII, palette);
                        uint32_t m = stored(wx, wy), index = m;
                        if (r.LocalPalette) {
                            const uint32_t bx = (wx + bw / 2) % bw, by = (wy + 2) % 4;
                            for (uint32_t k = 0; k < 4; ++k)
                                if (kLocalPaletteMap[by][bx][k] == m)
                                    index = k;
                        }
                        ASSERT_EQ(std::memcmp(palette[index], decoded, 4), 0)
                                << (versionII ? "II " : "I ") << bpp << " bpp, pixel " << wx << "," << wy << " mode "
                                << modes[4] << " value " << m;
                    }
                if (bpp != 4)
                    continue;
                // The four-lane modulation choice equals the scalar one, on
                // source pixels with every kind of alpha.
                std::vector<uint8_t> source(WindowPixels(p) * 4);
                for (size_t k = 0; k < source.size(); ++k)
                    source[k] = uint8_t(random.Next());
                for (size_t k = 3; k < source.size(); k += 12)
                    source[k] = k % 24 == 3 ? 0 : 255;
                for (bool first : {true, false}) {
                    std::vector<AmtcModScratch> fast(WindowPixels(p)), plain(WindowPixels(p));
                    AmtcErrors ef{0, 0, 0}, ep{0, 0, 0};
                    ChooseModulation4(p, recipes.data(), source.data(), pairs[4][0], pairs[4][1], fast.data(), first, ef);
                    ChooseModulation4Reference(p, recipes.data(), source.data(), pairs[4][0], pairs[4][1], plain.data(),
                                               first, ep);
                    EXPECT_EQ(ef.Influenced, ep.Influenced);
                    EXPECT_EQ(ef.Own, ep.Own);
                    EXPECT_EQ(ef.Border, ep.Border);
                    for (uint32_t k = 0; k < WindowPixels(p); ++k) {
                        if (first || recipes[k].Class != EAmtcPixelClass::Border) {
                            ASSERT_EQ(std::memcmp(&fast[k], &plain[k], sizeof(AmtcModScratch)), 0) << "pixel " << k;
                        }
                    }
                }
            }
}

// The axis fit shares the steps its 29 restarts have in common; it must end
// where walking every restart in full ends, to the bit. Windows of few
// distinct colours make restarts meet (and tie) often; noisy ramps make them
// wander; transparent pixels exercise the punch-aware fit.
TEST(ZYNTCCore, AxisFitMatchesFullWalks)
{
    zyntest::SRandom random{4242};
    uint32_t fits = 0;
    ForEachCoreFormat([&](const AmtcParams& p, const AmtcWindowTables& tables, uint32_t bpp, int versionII) {
        const uint32_t n = WindowPixels(p);
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<uint8_t> px(size_t(n) * 4);
            const int levels = trial % 3 == 0 ? 2 + int(random.Next() % 4) : 0;
            uint8_t palette[6][4];
            for (auto& c : palette)
                for (uint8_t& v : c)
                    v = uint8_t(random.Next());
            // Opaque colours evenly spaced from black: their projections
            // are exact multiples, so cuts between levels fall exactly on
            // a sample (which side a sample on a cut goes matters).
            if (trial % 6 == 3) {
                const uint32_t step[3] = {random.Next() % 41, random.Next() % 41, random.Next() % 41};
                for (uint32_t k = 0; k < 6; ++k) {
                    for (int c = 0; c < 3; ++c)
                        palette[k][c] = uint8_t(k * step[c]);
                    palette[k][3] = 255;
                }
            }
            const int dir[4] = {int(random.Next() % 7) - 3, int(random.Next() % 7) - 3, int(random.Next() % 7) - 3,
                                int(random.Next() % 3) - 1};
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t* q = &px[size_t(i) * 4];
                if (levels) {
                    std::memcpy(q, palette[random.Next() % uint32_t(levels)], 4);
                } else {
                    const int t = int(i % p.WindowWidth) + int(i / p.WindowWidth) * 2;
                    for (int c = 0; c < 4; ++c)
                        q[c] = zyntest::Byte(128 + dir[c] * t + int(random.Next() % 9) - 4);
                }
                if (trial % 4 == 1 && random.Next() % 5 == 0)
                    q[3] = 0;
            }
            AmtcDistribution dists[kDistCount];
            AmtcBlockStats record{};
            ComputeWindowStats(px.data(), p, tables.CoreMask, tables.Weights, dists, record);
            for (int d = kDistAll; d <= kDistCore; ++d)
                for (bool skip : {false, true}) {
                    float low[4], high[4], lowRef[4], highRef[4];
                    double walks[kAxisFitRestarts * 3], walksRef[kAxisFitRestarts * 3];
                    FitAxisEndpoints(p, skip, px.data(), tables.Weights, dists[d], low, high, walks);
                    FitAxisEndpointsReference(p, skip, px.data(), tables.Weights, dists[d], lowRef, highRef,
                                              walksRef);
                    // Every restart, not only the best: the colours round
                    // away most differences in where a walk ends.
                    for (uint32_t w = 0; w < kAxisFitRestarts * 3; ++w)
                        ASSERT_EQ(std::memcmp(&walks[w], &walksRef[w], sizeof(double)), 0)
                                << bpp << " bpp, II " << versionII << ", trial " << trial << ", dist " << d
                                << ", restart " << w / 3;
                    EXPECT_EQ(std::memcmp(low, lowRef, sizeof(low)), 0)
                            << bpp << " bpp, II " << versionII << ", trial " << trial << ", dist " << d;
                    EXPECT_EQ(std::memcmp(high, highRef, sizeof(high)), 0)
                            << bpp << " bpp, II " << versionII << ", trial " << trial << ", dist " << d;
                    ++fits;
                }
        }
    });
    EXPECT_EQ(fits, 2u * 2u * 60u * 3u * 2u);
}

// The clustering reuses the assignment of centres that did not move, skips
// to the last round once five centres stay, and assigns four pixels at a
// time; the clusters must be those of every round worked out one pixel at a
// time. Few-colour windows settle early (and tie between centres), noisy
// ones keep moving; alpha 0 and 255 weigh their difference 900 times.
TEST(ZYNTCCore, ClustersMatchFullRounds)
{
    zyntest::SRandom random{77};
    const AmtcParams p = CoreParams(4, true);
    AmtcWindowTables tables;
    BuildWindowTables(p, tables);
    const uint32_t n = WindowPixels(p);
    uint32_t distinctCounts[6] = {};
    for (int trial = 0; trial < 600; ++trial) {
        std::vector<uint8_t> px(size_t(n) * 4);
        const int levels = trial % 3 == 0 ? 0 : 1 + trial % 7;
        // Every other palette holds only colours a centre can take (5-bit
        // channels, opaque): centres then stop moving at once.
        const bool onGrid = trial % 2 == 0;
        uint8_t palette[7][4];
        for (auto& c : palette)
            for (int ch = 0; ch < 4; ++ch) {
                const uint32_t v = random.Next() & 255;
                c[ch] = uint8_t(!onGrid ? v : ch == 3 ? 255 : (v & 0xF8) | (v >> 5));
            }
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* q = &px[size_t(i) * 4];
            if (levels) {
                std::memcpy(q, palette[random.Next() % uint32_t(levels)], 4);
                if (onGrid)
                    continue;
            } else {
                for (int c = 0; c < 4; ++c)
                    q[c] = zyntest::Byte(40 + c * 50 + int(i % 9) * 9 + int(random.Next() % 31) - 15);
            }
            const uint32_t alpha = (uint32_t(trial) / 3) % 4;
            if (alpha == 0 || (alpha == 1 && random.Next() % 3 == 0))
                q[3] = 255;
            else if (alpha == 2 && random.Next() % 4 == 0)
                q[3] = 0;
        }
        AmtcDistribution dists[kDistCount];
        AmtcBlockStats record{};
        ComputeWindowStats(px.data(), p, tables.CoreMask, tables.Weights, dists, record);
        uint32_t count = 0, countRef = 0, clusters[5] = {}, clustersRef[5] = {};
        ClusterWindowColours(dists[kDistAll], px.data(), count, clusters);
        ClusterWindowColoursReference(dists[kDistAll], px.data(), countRef, clustersRef);
        ASSERT_EQ(count, countRef) << "trial " << trial;
        for (uint32_t c = 0; c < count; ++c)
            EXPECT_EQ(clusters[c], clustersRef[c]) << "trial " << trial << ", cluster " << c;
        ++distinctCounts[count];
    }
    // Both few-cluster and five-cluster windows were exercised.
    EXPECT_GT(distinctCounts[2] + distinctCounts[3], 0u);
    EXPECT_GT(distinctCounts[5], 100u);
}

// The statistics pass's vector paths (moments two at a time, the four axis
// projections side by side, four second differences at once) and its
// shortcuts (punch-free moments that part from the whole window's at the
// first candidate) against the plain code, bit for bit. Windows: noisy
// ramps, few colours, near-flat patches whose differences sit around the
// flatness threshold, one colour; punch-through candidates nowhere, first,
// last, scattered, or everywhere.
TEST(ZYNTCCore, StatisticsMatchReference)
{
    enum { kNone, kFirst, kLast, kScattered, kAll };
    struct SCase {
        int Pattern; // 0 ramp, 1 few colours, 2 near-flat, 3 one colour
        int Candidates;
    };
    const SCase cases[] = {{0, kNone}, {0, kFirst}, {0, kScattered}, {1, kNone}, {1, kLast},
                           {1, kScattered}, {2, kNone}, {2, kScattered}, {3, kNone}, {3, kAll}};
    const auto sameDistribution = [](const AmtcDistribution& a, const AmtcDistribution& b) {
        return std::memcmp(a.Axes, b.Axes, sizeof(a.Axes)) == 0 && std::memcmp(a.Min, b.Min, sizeof(a.Min)) == 0 &&
               std::memcmp(a.Max, b.Max, sizeof(a.Max)) == 0 && std::memcmp(a.Mean, b.Mean, sizeof(a.Mean)) == 0 &&
               a.Degenerate == b.Degenerate;
    };
    zyntest::SRandom random{909};
    uint32_t flat = 0;
    ForEachCoreFormat([&](const AmtcParams& p, const AmtcWindowTables& tables, uint32_t bpp, int versionII) {
        const uint32_t n = WindowPixels(p), ww = p.WindowWidth;
        for (const SCase& c : cases)
            for (int trial = 0; trial < 12; ++trial) {
                std::vector<uint8_t> px(size_t(n) * 4);
                uint8_t palette[4][4];
                for (auto& colour : palette)
                    for (uint8_t& v : colour)
                        v = uint8_t(random.Next());
                const int step = int(random.Next() % 4);
                for (uint32_t i = 0; i < n; ++i) {
                    uint8_t* q = &px[size_t(i) * 4];
                    const int t = int(i % ww) + 2 * int(i / ww);
                    for (int ch = 0; ch < 4; ++ch) {
                        const int noise = int(random.Next() % 5) - 2;
                        q[ch] = c.Pattern == 0   ? zyntest::Byte(60 + 3 * t * (ch + 1) + 4 * noise)
                                : c.Pattern == 1 ? palette[random.Next() % 3][ch]
                                : c.Pattern == 2 ? zyntest::Byte(palette[i % ww < ww / 2 ? 0 : 1][ch] + step * t + noise)
                                                 : palette[0][ch];
                    }
                    const bool candidate = c.Candidates == kAll || (c.Candidates == kFirst && i == 0) ||
                                           (c.Candidates == kLast && i == n - 1) ||
                                           (c.Candidates == kScattered && random.Next() % 6 == 0);
                    if (candidate) {
                        q[3] = 0;
                        if (versionII)
                            q[0] = q[1] = q[2] = 0;
                    } else if (q[3] == 0 || (versionII && (q[0] | q[1] | q[2]) == 0)) {
                        q[3] = 1;
                    }
                }
                const std::string where = std::to_string(bpp) + " bpp, II " + std::to_string(versionII) +
                                          ", pattern " + std::to_string(c.Pattern) + ", candidates " +
                                          std::to_string(c.Candidates) + ", trial " + std::to_string(trial);
                AmtcDistribution fast[kDistCount], plain[kDistCount];
                std::memset(fast, 0, sizeof(fast));
                std::memset(plain, 0, sizeof(plain));
                AmtcBlockStats fastRecord{}, plainRecord{};
                EXPECT_EQ(ComputeWindowStats(px.data(), p, tables.CoreMask, tables.Weights, fast, fastRecord),
                          ComputeWindowStatsReference(px.data(), p, tables.CoreMask, tables.Weights, plain,
                                                      plainRecord))
                        << where;
                for (int d = kDistAll; d <= kDistCore; ++d)
                    EXPECT_TRUE(sameDistribution(fast[d], plain[d])) << where << ", window dist " << d;
                EXPECT_EQ(fastRecord.Punch, plainRecord.Punch) << where;
                EXPECT_EQ(fastRecord.Degenerate, plainRecord.Degenerate) << where;
                EXPECT_EQ(std::memcmp(fastRecord.Mean, plainRecord.Mean, 4), 0) << where;
                uint8_t means[9][4];
                for (auto& m : means)
                    for (int ch = 0; ch < 4; ++ch)
                        m[ch] = trial % 3 == 0 ? px[ch] : uint8_t(random.Next());
                ComputeResidualStats(px.data(), p, tables.Weights, means, fast);
                ComputeResidualStatsReference(px.data(), p, tables.Weights, means, plain);
                for (int d : {int(kDistResidual), int(kDistResidualNoPunch)})
                    EXPECT_TRUE(sameDistribution(fast[d], plain[d])) << where << ", residual dist " << d;
                std::vector<uint8_t> labels(n), order(n), plainLabels(n), plainOrder(n);
                const uint32_t regions = CountFlatRegions(px.data(), p, labels.data(), order.data());
                EXPECT_EQ(regions, CountFlatRegionsReference(px.data(), p, plainLabels.data(), plainOrder.data()))
                        << where;
                EXPECT_EQ(labels, plainLabels) << where;
                EXPECT_EQ(order, plainOrder) << where;
                EXPECT_EQ(IsFlatWindow(px.data(), p, labels.data(), order.data()), regions < n / 4) << where;
                flat += regions < n / 4 ? 1 : 0;
            }
    });
    // Near-flat and one-colour windows must give flat verdicts, or the
    // threshold's neighbourhood was never reached.
    EXPECT_GT(flat, 40u);
}

// The endpoint solve's vector sums against the plain integer ones: full
// ranges of weight, value, importance and residual, zero-weight pixels mixed
// in. Then one window's sums added to the previous window's, both ways, from
// a start whose sums carry across 32 bits and borrow.
TEST(ZYNTCCore, EndpointSumsMatchReference)
{
    zyntest::SRandom random{31};
    AmtcEndpointSums previous;
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        previous.Terms[k] = (k % 2 ? -1 : 1) * ((int64_t(1) << (33 + k)) - 1 - k);
    for (uint32_t count : {1u, 81u, 153u})
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<AmtcModScratch> scratch(count);
            for (AmtcModScratch& s : scratch) {
                s.Index = uint8_t(random.Next() % 4);
                s.CentreWeight = uint8_t(random.Next() % 3 == 0 ? 0 : random.Next() % 65);
                s.Value = uint8_t(random.Next() % 9);
                s.Importance = uint8_t(trial % 2 ? random.Next() % 256 : random.Next() % 2 ? 128 : 1);
                for (int16_t& r : s.Residual)
                    r = int16_t(int(random.Next()) - int(random.Next()));
            }
            AmtcEndpointSums vector, plain;
            EndpointSums(scratch.data(), count, vector);
            EndpointSumsReference(scratch.data(), count, plain);
            for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
                EXPECT_EQ(vector.Terms[k], plain.Terms[k]) << count << " pixels, trial " << trial << ", sum " << k;
            AmtcEndpointSums added, expected;
            AddEndpointSums(vector, previous, added);
            AddEndpointSumsReference(plain, previous, expected);
            for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
                EXPECT_EQ(added.Terms[k], expected.Terms[k])
                    << count << " pixels, trial " << trial << ", added sum " << k;
            AddEndpointSums(previous, vector, added);
            for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
                EXPECT_EQ(added.Terms[k], expected.Terms[k])
                    << count << " pixels, trial " << trial << ", added sum " << k;
            previous = vector;
        }
}

// The vector refinement step against the plain solve and adjustment: the
// same report, and the same colours bit for bit when there are any. Deltas
// from well below 1 to far above 50 (every limit of both), one-sided and
// singular systems, and a determinant of almost nothing.
TEST(ZYNTCCore, EndpointStepMatchesReference)
{
    zyntest::SRandom random{404};
    const auto wide = [&](int64_t range) {
        const int64_t x = int64_t(random.Next()) << 24 | int64_t(random.Next()) << 16 | random.Next() << 8 | random.Next();
        return x % range;
    };
    int reports[3] = {};
    for (int trial = 0; trial < 20000; ++trial) {
        AmtcEndpointSums sums;
        const int64_t t = 1 + wide(int64_t(1) << 30), u = 1 + wide(int64_t(1) << 30);
        const double root = std::sqrt(double(t) * double(u));
        // |v| below sqrt(t u) keeps the determinant positive; a fifth lie on or above it.
        const double share = random.Next() % 5 == 0 ? 1.0 + float(random.Next()) / 512.0 : float(random.Next()) / 256.0;
        int64_t* terms = sums.Terms;
        terms[AmtcEndpointSums::kT] = t;
        terms[AmtcEndpointSums::kU] = u;
        terms[AmtcEndpointSums::kV] = int64_t(root * share) * (random.Next() % 2 ? 1 : -1);
        const int shape = trial % 10;
        if (shape == 1)
            terms[AmtcEndpointSums::kT] = 0;
        else if (shape == 2)
            terms[AmtcEndpointSums::kU] = 0;
        else if (shape == 3)
            terms[AmtcEndpointSums::kU] = terms[AmtcEndpointSums::kT] / 200;
        else if (shape == 4)
            terms[AmtcEndpointSums::kT] = terms[AmtcEndpointSums::kU] / 101;
        else if (shape == 5)
            terms[AmtcEndpointSums::kV] = int64_t(root); // a determinant of almost nothing
        // Delta sizes of 0.005 to 300 (the solve's units: 512 G / t), similar within a trial.
        const double exponent = -2.0 + 4.5 * float(random.Next()) / 255.0;
        for (int k = AmtcEndpointSums::kG; k < AmtcEndpointSums::kCount; ++k) {
            const double size = std::pow(10.0, exponent - 0.3 * float(random.Next()) / 255.0);
            terms[k] = int64_t(double(k < AmtcEndpointSums::kF ? t : u) * size / 512.0) * (random.Next() % 2 ? 1 : -1);
        }
        uint32_t a = 0, b = 0;
        for (int c = 0; c < 4; ++c) {
            a |= random.Next() << (8 * c);
            b |= random.Next() << (8 * c);
        }
        float vector[8], plain[8];
        const int got = EndpointStep(sums, a, b, vector, vector + 4);
        const int expected = EndpointStepReference(sums, a, b, plain, plain + 4);
        ASSERT_EQ(got, expected) << "trial " << trial;
        ASSERT_TRUE(got >= 0 && got <= 2) << "trial " << trial;
        ++reports[got];
        if (got != 1) {
            ASSERT_EQ(std::memcmp(vector, plain, sizeof(vector)), 0)
                    << "trial " << trial << ": " << vector[0] << " " << vector[4] << " vs " << plain[0] << " " << plain[4];
        }
    }
    // Every report came up.
    for (int r = 0; r < 3; ++r)
        EXPECT_GT(reports[r], 100) << "report " << r;
}

// The vector extra points against the plain loop, bit for bit: random
// pairs and the corners of the byte range, every factor pair (those outside
// 0-1 clamp, so pairs far apart reach both limits).
TEST(ZYNTCCore, ExtraPointsMatchReference)
{
    zyntest::SRandom random{405};
    for (int trial = 0; trial < 5000; ++trial) {
        uint32_t a = 0, b = 0;
        for (int c = 0; c < 4; ++c) {
            const int pick = trial < 16 ? (trial >> (c % 2)) & 1 : 2;
            a |= (pick == 2 ? random.Next() & 255 : pick ? 255u : 0u) << (8 * c);
            b |= (pick == 2 ? random.Next() & 255 : pick ? 0u : 255u) << (8 * c);
        }
        for (int n = kExtraPointCount; n >= 1; n -= kExtraPointCount - 1) {
            float vector[kExtraPointCount][2][4], plain[kExtraPointCount][2][4];
            std::memset(vector, 0x5A, sizeof(vector));
            std::memset(plain, 0x5A, sizeof(plain));
            ExtraPoints(a, b, n, vector);
            ExtraPointsReference(a, b, n, plain);
            for (int i = 0; i < kExtraPointCount; ++i)
                for (int e = 0; e < 2; ++e)
                    ASSERT_EQ(std::memcmp(vector[i][e], plain[i][e], sizeof(vector[i][e])), 0)
                            << "trial " << trial << " n " << n << " point " << i << "." << e << ": " << vector[i][e][0]
                            << " " << vector[i][e][1] << " " << vector[i][e][2] << " " << vector[i][e][3] << " vs "
                            << plain[i][e][0] << " " << plain[i][e][1] << " " << plain[i][e][2] << " " << plain[i][e][3];
        }
    }
}

// A toggled search sees the upper-left, upper and left neighbours (bits 0,
// 1, 2) with their hard-transition flag flipped, and no other block.
TEST(ZYNTCCore, ToggledRecipesFlipThreeNeighbours)
{
    zyntest::SRandom random{77};
    for (uint32_t bpp : {2u, 4u})
        for (int trial = 0; trial < 20; ++trial) {
            const AmtcParams p = CoreParams(bpp, true);
            const uint32_t n = WindowPixels(p), hard = bpp == 4 ? 2 : 4;
            SNeighbourhood hood;
            RandomNeighbourhood(random, bpp, true, hood);
            AmtcBlockStats* (&neighbours)[9] = hood.Neighbours;
            uint32_t(&pairs)[9][2] = hood.Pairs;
            uint32_t(&modes)[9] = hood.Modes;
            const auto build = [&](const uint32_t* m, uint32_t toggles) {
                std::vector<AmtcPixelRecipe> recipes(n);
                BuildWindowRecipes(modes[4], neighbours, pairs, m, toggles, p, recipes.data());
                return recipes;
            };
            const auto same = [&](const std::vector<AmtcPixelRecipe>& x, const std::vector<AmtcPixelRecipe>& y) {
                return std::memcmp(x.data(), y.data(), sizeof(AmtcPixelRecipe) * n) == 0;
            };
            const std::vector<AmtcPixelRecipe> plain = build(modes, 0);
            for (uint32_t toggles = 1; toggles < 8; ++toggles) {
                uint32_t flipped[9];
                std::memcpy(flipped, modes, sizeof(modes));
                const int which[3] = {0, 1, 3};
                for (int t = 0; t < 3; ++t)
                    if ((toggles >> t) & 1)
                        flipped[which[t]] ^= hard;
                const std::vector<AmtcPixelRecipe> toggled = build(modes, toggles);
                EXPECT_TRUE(same(toggled, build(flipped, 0))) << bpp << " bpp, toggles " << toggles;
                // Every one of the three blocks shapes some window cell.
                EXPECT_FALSE(same(toggled, plain)) << bpp << " bpp, toggles " << toggles;
                // Rebuilding only the toggled cells over any other toggles'
                // recipes gives the full build.
                for (uint32_t from = 0; from < 8; ++from) {
                    std::vector<AmtcPixelRecipe> rebuilt = build(modes, from);
                    RebuildWindowRecipes(modes[4], neighbours, pairs, modes, toggles, kAmtcToggledCells, p, rebuilt.data());
                    EXPECT_TRUE(same(rebuilt, toggled)) << bpp << " bpp, toggles " << toggles << " from " << from;
                }
            }
        }
}

// The bases come out of eight 16-bit lanes; they must equal the plain
// arithmetic for every block and window pixel, with the centre's share apart
// also where the centre's record stands in for neighbours (images one block
// across or down).
TEST(ZYNTCCore, WindowBasesMatchReference)
{
    zyntest::SRandom random{31};
    for (uint32_t bpp : {2u, 4u})
        for (int trial = 0; trial < 40; ++trial) {
            const AmtcParams p = CoreParams(bpp, trial % 2 == 0);
            const uint32_t n = WindowPixels(p);
            SNeighbourhood hood;
            RandomNeighbourhood(random, bpp, false, hood);
            const int wrap = trial % 4; // none, one block across, one down, one block in all
            for (int i = 0; i < 9; ++i) {
                const int row = wrap == 2 || wrap == 3 ? 1 : i / 3, column = wrap == 1 || wrap == 3 ? 1 : i % 3;
                hood.Neighbours[i] = &hood.Stats[row * 3 + column];
            }
            std::vector<AmtcWindowBases> bases(3);
            PrepareWindowBasesReference(hood.Neighbours, hood.Pairs, p, bases[0]);
            PrepareWindowBases(hood.Neighbours, hood.Pairs, p, bases[1]);
            std::vector<uint8_t> all(n);
            for (uint32_t i = 0; i < n; ++i)
                all[i] = uint8_t(n - 1 - i);
            PrepareWindowColours(hood.Neighbours, hood.Pairs, bases[2]);
            PrepareListedBases(p, all.data(), n, bases[2]);
            for (int k = 1; k < 3; ++k) {
                const AmtcWindowBases &x = bases[0], &y = bases[k];
                EXPECT_TRUE(std::memcmp(x.Colour16, y.Colour16, sizeof(x.Colour16)) == 0 &&
                            std::memcmp(x.Hard, y.Hard, sizeof(x.Hard)) == 0 &&
                            std::memcmp(x.Decoded, y.Decoded, sizeof(x.Decoded)) == 0 &&
                            std::memcmp(x.Colours, y.Colours, sizeof(x.Colours)) == 0 &&
                            std::memcmp(x.Centre, y.Centre, sizeof(x.Centre)) == 0)
                        << bpp << " bpp, trial " << trial << ", way " << k;
                EXPECT_EQ(std::memcmp(bases[0].Soft, bases[k].Soft, sizeof(bases[0].Soft[0]) * n), 0)
                        << bpp << " bpp, trial " << trial << ", way " << k;
                EXPECT_EQ(std::memcmp(bases[0].SoftCentre, bases[k].SoftCentre, n), 0)
                        << bpp << " bpp, trial " << trial << ", way " << k;
            }
        }
}

// Recipes are rebuilt in parts when only the centre's mode or the toggles
// change, and plain 4 bpp evaluations run over lanes built from the same
// pairs, which give the solve's sums directly. Both must equal a full build
// evaluated pixel by pixel (ChooseModulation4Reference, then the sums over
// its scratch) over a refinement's steps: the border is chosen at the first
// step only and keeps that step's share of the sums, or is measured apart
// when no border pixel depends on the centre (then with the centre's pair
// left at zero, as the optimiser measures it once per recipe build).
// Runs `check` (given the kernel's name) with the SSE2 lane kernels, then
// (where the processor has it) with the AVX2 ones, and records which ran.
template <typename F>
void ForEachLaneKernel(F&& check)
{
    // A failed assertion leaves the check early: the kernel switch must not
    // stay on for later tests.
    struct SSse2OnlyGuard {
        ~SSse2OnlyGuard() { UseAmtcLanesSse2Only(false); }
    } sse2OnlyGuard;
    std::string passes;
    for (bool sse2Only : {true, false}) {
        const bool avx2 = UseAmtcLanesSse2Only(sse2Only);
        const char* kernel = sse2Only || !avx2 ? "SSE2" : "AVX2";
        passes += passes.empty() ? kernel : std::string(", ") + kernel;
        check(kernel);
    }
    // Without AVX2 the second pass ran the SSE2 kernel again: say so.
    testing::Test::RecordProperty("LaneKernels", passes);
    if (passes.find("AVX2") == std::string::npos)
        std::printf("[   NOTE   ] no AVX2 on this processor: both passes ran the SSE2 kernel\n");
}

TEST(ZYNTCCore, LaneEvaluationMatchesScratchPath)
{
    zyntest::SRandom random{4096};
    const auto word = [&] { return random.Next() | random.Next() << 8 | random.Next() << 16 | random.Next() << 24; };
    ForEachLaneKernel([&](const char* kernel) {
    for (int versionII = 0; versionII < 2; ++versionII)
        for (int trial = 0; trial < 45; ++trial) {
            const AmtcParams p = CoreParams(4, versionII != 0);
            const uint32_t n = WindowPixels(p);
            SNeighbourhood hood;
            RandomNeighbourhood(random, 4, false, hood);
            AmtcBlockStats* (&neighbours)[9] = hood.Neighbours;
            uint32_t(&pairs)[9][2] = hood.Pairs;
            uint32_t(&modes)[9] = hood.Modes;
            // One trial in three: an image one block across, one down or
            // one block in all, whose window shows the centre block in
            // place of its neighbours (border pixels included), so that
            // side columns, or top and bottom rows, move with the centre.
            const int wrap = trial % 3 == 2 ? 1 + trial / 3 % 3 : 0; // none, across, down, both
            const bool wrapped = wrap != 0;
            for (int i = 0; i < 9 && wrapped; ++i) {
                const int row = wrap >= 2 ? 1 : i / 3, column = wrap != 2 ? 1 : i % 3;
                neighbours[i] = &hood.Stats[row * 3 + column];
            }
            // One trial in four opaque: sources, pairs and (at steps 0 and 2)
            // candidates whose alpha decodes to 255 everywhere; every other
            // such trial with one translucent colour in a corner block.
            const bool opaque = trial % 4 == 1;
            const uint32_t opaqueAlpha = 0xF0u << 24;
            if (opaque)
                for (auto& pair : pairs)
                    pair[0] |= opaqueAlpha, pair[1] |= opaqueAlpha;
            if (opaque && trial % 8 == 5)
                pairs[0][1] &= 0x0FFFFFFFu;
            std::vector<uint8_t> source(n * 4);
            for (size_t k = 0; k < source.size(); ++k)
                source[k] = uint8_t(random.Next());
            for (size_t k = 3; k < source.size(); k += 4)
                source[k] = opaque ? 255 : k % 12 == 3 ? 0 : k % 12 == 7 ? 255 : source[k];
            AmtcWorkspace ws;
            ASSERT_TRUE(AllocWorkspace(ws, p));
            std::vector<AmtcPixelRecipe> recipes(n);
            uint32_t mode = 0, toggles = 0;
            BuildWindowRecipes(mode, neighbours, pairs, modes, toggles, p, recipes.data());
#if defined(__SSE2__)
            AmtcLaneWindow& lanes = *ws.Lanes;
            PrepareLaneSources(p, source.data(), lanes);
            PrepareWindowColours(neighbours, pairs, *ws.Bases);
            PrepareLaneBases(p, *ws.Bases, lanes);
#endif
            for (int build = 0; build < 6; ++build) {
                if (build > 0) {
                    const uint32_t nextMode = random.Next() % 4, nextToggles = random.Next() % 2 ? 0 : random.Next() % 8;
                    const uint32_t parts = wrapped ? 0u
                                                   : (nextMode != mode ? kAmtcCentreModeCells : 0u) |
                                                             (nextToggles != toggles ? kAmtcToggledCells : 0u);
                    mode = nextMode;
                    toggles = nextToggles;
                    if (parts)
                        RebuildWindowRecipes(mode, neighbours, pairs, modes, toggles, parts, p, recipes.data());
                    else
                        BuildWindowRecipes(mode, neighbours, pairs, modes, toggles, p, recipes.data());
                }
                std::vector<AmtcPixelRecipe> full(n);
                BuildWindowRecipes(mode, neighbours, pairs, modes, toggles, p, full.data());
                if (!wrapped) {
                    ASSERT_EQ(std::memcmp(full.data(), recipes.data(), sizeof(AmtcPixelRecipe) * n), 0)
                            << "mode " << mode << " toggles " << toggles;
                }
#if defined(__SSE2__)
                bool independent = true;
                for (const AmtcPixelRecipe& r : full)
                    independent = independent && (r.Class != EAmtcPixelClass::Border || !RecipeMovesWithCentre(r));
                // The lanes' own recipe buffer: only local-palette pixels are built into it.
                std::vector<AmtcPixelRecipe> laneRecipes(n);
                EXPECT_EQ(BuildLaneWindow(mode, *ws.Bases, modes, toggles, p, laneRecipes.data(), lanes), independent)
                        << "mode " << mode << " toggles " << toggles;
                std::vector<AmtcModScratch> scratch(n), laneScratch(n);
                AmtcErrors expected{0, 0, 0}, got{0, 0, 0};
                AmtcEndpointSums sums, borderSums = {}, expectedSums;
                if (independent) {
                    ChooseModulation4Reference(p, full.data(), source.data(), 0, 0, scratch.data(), true, expected);
                    AmtcErrors border{0, 0, 0};
                    EvaluateLaneWindow(p, lanes, laneRecipes.data(), source.data(), 0, 0, laneScratch.data(), true,
                                       border, nullptr, nullptr);
                    EXPECT_EQ(border.Border, expected.Border)
                            << kernel << (versionII ? " II" : " I") << " wrap " << wrap << " mode " << mode
                            << " toggles " << toggles << " border alone";
                    EXPECT_EQ(border.Influenced, expected.Influenced) << kernel << " mode " << mode << " border alone";
                    EXPECT_EQ(border.Own, expected.Own) << kernel << " mode " << mode << " border alone";
                }
                for (int step = 0; step < 3; ++step) {
                    const uint32_t alpha = opaque && step != 1 ? opaqueAlpha : 0;
                    const uint32_t a = word() | alpha, b = word() | alpha;
                    const bool first = step == 0 && !independent;
                    ChooseModulation4Reference(p, full.data(), source.data(), a, b, scratch.data(), first, expected);
                    EvaluateLaneWindow(p, lanes, laneRecipes.data(), source.data(), a, b, laneScratch.data(), first, got,
                                       &sums, &borderSums);
                    EndpointSumsReference(scratch.data(), n, expectedSums);
                    EXPECT_EQ(got.Influenced, expected.Influenced)
                            << kernel << " wrap " << wrap << " mode " << mode << " step " << step;
                    EXPECT_EQ(got.Own, expected.Own)
                            << kernel << " wrap " << wrap << " mode " << mode << " step " << step;
                    if (first) {
                        EXPECT_EQ(got.Border, expected.Border) << kernel << " wrap " << wrap << " mode " << mode;
                    }
                    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
                        ASSERT_EQ(sums.Terms[k] + borderSums.Terms[k], expectedSums.Terms[k])
                                << kernel << (versionII ? " II" : " I") << " wrap " << wrap << " mode " << mode
                                << " toggles " << toggles << " step " << step << " sum " << k;
                }
#endif
            }
        }
    });
}

// The 2 bpp lanes against the plain path (ChooseModulation2 over a full
// recipe build, then the sums over its scratch) for every centre mode and
// toggle patterns: sources with alpha 0, 255 and just above 0 (whose pushed
// targets can reach 0), so that ties of the pushed residuals' rounding,
// clamped targets and hidden colours all occur, windows where no colour can
// be hidden, opaque windows, and neighbourhoods of one-bit blocks.
TEST(ZYNTCCore, Lane2EvaluationMatchesScratchPath)
{
#if defined(__SSE2__)
    zyntest::SRandom random{8192};
    const auto word = [&] { return random.Next() | random.Next() << 8 | random.Next() << 16 | random.Next() << 24; };
    ForEachLaneKernel([&](const char* kernel) {
        for (int versionII = 0; versionII < 2; ++versionII)
            for (int trial = 0; trial < 24; ++trial) {
                const AmtcParams p = CoreParams(2, versionII != 0);
                const uint32_t n = WindowPixels(p);
                SNeighbourhood hood;
                RandomNeighbourhood(random, 2, false, hood);
                // One trial in five every block, one in five the upper row,
                // stores one bit a pixel (hard or not): whole runs of lanes
                // then interpolate nothing and are read by nobody.
                for (int i = 0; i < 9 && trial % 5 >= 3; ++i)
                    if (trial % 5 == 4 || i < 3)
                        hood.Modes[i] = 8 + (random.Next() % 2) * 4;
                // One trial in three: an image one block across, one down or
                // one block in all (the centre shows in its neighbours' places).
                const int wrap = trial % 3 == 2 ? 1 + trial / 3 % 3 : 0;
                for (int i = 0; i < 9 && wrap != 0; ++i) {
                    const int row = wrap >= 2 ? 1 : i / 3, column = wrap != 2 ? 1 : i % 3;
                    hood.Neighbours[i] = &hood.Stats[row * 3 + column];
                }
                // One trial in four opaque: sources, pairs and (at step 0)
                // candidates whose alpha decodes to 255 everywhere.
                const bool opaque = trial % 4 == 1;
                const uint32_t opaqueAlpha = 0xF0u << 24;
                for (auto& pair : hood.Pairs)
                    for (uint32_t& colour : pair)
                        colour |= opaque ? opaqueAlpha : 0;
                std::vector<uint8_t> source(n * 4);
                for (uint8_t& byte : source)
                    byte = uint8_t(random.Next());
                // One in eight above 128 everywhere: no target can reach 0.
                // One in eight at the edge of that: odd pixels of alpha 1
                // under opaque pairs push their even neighbours of alpha 64
                // to 128 down by about 127.
                const bool high = trial % 8 == 3, edge = trial % 8 == 7;
                if (edge)
                    for (auto& pair : hood.Pairs)
                        for (uint32_t& colour : pair)
                            colour |= opaqueAlpha;
                const uint8_t alphas[6] = {0, 255, 1, 2, 254, 128};
                for (size_t k = 3; k < source.size(); k += 4)
                    source[k] = opaque ? 255
                                : high ? uint8_t(129 + random.Next() % 127)
                                : edge ? (k / 4 % 2 ? 1 : uint8_t(64 + random.Next() % 65))
                                : random.Next() % 2 ? alphas[random.Next() % 6] : source[k];
                AmtcWorkspace ws;
                ASSERT_TRUE(AllocWorkspace(ws, p));
                AmtcLaneWindow2& lanes = *ws.Lanes2;
                PrepareLaneSources2(p, source.data(), lanes);
                PrepareWindowColours(hood.Neighbours, hood.Pairs, *ws.Bases);
                PrepareLaneBases2(p, *ws.Bases, lanes);
                for (uint32_t mode = 8; mode < (versionII ? 16u : 12u); ++mode)
                    for (uint32_t toggles = 0; toggles < 8; toggles += 3) {
                        std::vector<AmtcPixelRecipe> recipes(n);
                        BuildWindowRecipes(mode, hood.Neighbours, hood.Pairs, hood.Modes, toggles, p, recipes.data());
                        BuildLaneWindow2(mode, *ws.Bases, hood.Modes, toggles, p, lanes);
                        for (int step = 0; step < 2; ++step) {
                            const uint32_t alpha = opaque && step == 0 ? opaqueAlpha : 0;
                            const uint32_t a = word() | alpha, b = word() | alpha;
                            std::vector<AmtcModScratch> scratch(n);
                            AmtcErrors expected{0, 0, 0}, got{1, 1, 1}, plain{1, 1, 1};
                            ASSERT_TRUE(ChooseModulation2(p, recipes.data(), source.data(), a, b, scratch.data(), expected));
                            AmtcEndpointSums sums, expectedSums;
                            EndpointSumsReference(scratch.data(), n, expectedSums);
                            EvaluateLaneWindow2(p, lanes, a, b, got, &sums);
                            EvaluateLaneWindow2(p, lanes, a, b, plain, nullptr);
                            const std::string where = std::string(kernel) + (versionII ? " II" : " I") + " wrap " +
                                                      std::to_string(wrap) + " mode " + std::to_string(mode) +
                                                      " toggles " + std::to_string(toggles);
                            EXPECT_EQ(got.Influenced, expected.Influenced) << where;
                            EXPECT_EQ(got.Own, expected.Own) << where;
                            EXPECT_EQ(got.Border, 0) << where;
                            EXPECT_EQ(plain.Influenced, expected.Influenced) << where << " without sums";
                            EXPECT_EQ(plain.Own, expected.Own) << where << " without sums";
                            for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
                                ASSERT_EQ(sums.Terms[k], expectedSums.Terms[k]) << where << " sum " << k;
                        }
                    }
            }
    });
#endif
}

// Flat windows: the pixels of one similar-colour region share one entry per
// palette kind, the choice with the least summed error (the first listed on
// a tie); border and local-palette pixels choose alone, and after the first
// step only the border pixels that move with the centre choose again.
// Checked against a plain enumeration of the allowed choices.
TEST(ZYNTCCore, GroupedModulationOneChoicePerRegion)
{
    struct SCase {
        bool VersionII;
        uint32_t CentreMode, NeighbourMode;
        bool BothKinds; // some region holds plain and punch-through pixels
        bool LocalPalette;
        bool OneColour; // A = B in every block: every choice ties, so order decides
        bool Wrapped;   // an image one block across: the window's sides show the centre
    };
    const SCase cases[] = {
            {false, 0, 0, false, false, false, false}, {true, 0, 0, false, false, false, false},
            {false, 1, 0, true, false, false, false},  {true, 1, 0, true, false, false, false},
            {true, 3, 2, false, true, false, false},   {true, 1, 1, false, false, false, false},
            {false, 0, 0, false, false, true, false},  {true, 0, 0, false, false, true, false},
            {true, 3, 3, false, true, false, false},   {true, 0, 0, false, false, false, true},
    };
    zyntest::SRandom random{5};
    for (const SCase& c : cases)
        for (bool first : {true, false}) {
            const AmtcParams p = CoreParams(4, c.VersionII);
            const uint32_t n = WindowPixels(p), ww = p.WindowWidth;
            AmtcBlockStats stats[9];
            AmtcBlockStats* neighbours[9];
            uint32_t pairs[9][2], modes[9];
            for (int i = 0; i < 9; ++i) {
                std::memset(&stats[i], 0, sizeof(stats[i]));
                neighbours[i] = &stats[i];
                pairs[i][0] = 0xFF203060u + (random.Next() & 0x0F0F0F);
                pairs[i][1] = c.OneColour ? pairs[i][0] : 0x80C0A0E0u + (random.Next() & 0x0F0F0F);
                modes[i] = i == 4 ? c.CentreMode : c.NeighbourMode;
            }
            if (c.Wrapped)
                for (int i = 0; i < 9; ++i)
                    neighbours[i] = &stats[i / 3 * 3 + 1];
            std::vector<AmtcPixelRecipe> recipes(n);
            BuildWindowRecipes(c.CentreMode, neighbours, pairs, modes, 0, p, recipes.data());
            // Three flat regions with a little noise: a band across the top,
            // then left and right halves; the right half translucent.
            std::vector<uint8_t> px(n * 4);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t wy = i / ww, wx = i % ww;
                const uint8_t base[3][4] = {{40, 90, 200, 255}, {180, 170, 60, 255}, {100, 160, 120, 128}};
                const uint8_t* colour = base[wy < 3 ? 0 : wx < 4 ? 1 : 2];
                for (int ch = 0; ch < 4; ++ch)
                    px[i * 4 + ch] = uint8_t(colour[ch] + (ch < 3 ? random.Next() % 3 : 0));
            }
            std::vector<uint8_t> labels(n), order(n);
            ASSERT_EQ(CountFlatRegions(px.data(), p, labels.data(), order.data()), 3u);
            std::vector<AmtcModScratch> scratch(n);
            std::memset(scratch.data(), 0xCD, sizeof(AmtcModScratch) * n);
            AmtcErrors errors{0, 0, -1};
            ChooseGroupedModulation4(p, recipes.data(), px.data(), labels.data(), order.data(), pairs[4][0], pairs[4][1],
                                     scratch.data(), first, errors);

            int32_t ca[4], cb[4];
            WorkingColour(pairs[4][0], ca);
            WorkingColour(pairs[4][1], cb);
            int64_t sums[3] = {0, 0, 0};
            int shared = 0, both = 0, alone = 0, kept = 0, again = 0;
            for (uint32_t start = 0; start < n;) {
                uint32_t end = start;
                while (end < n && labels[order[end]] == labels[order[start]])
                    ++end;
                std::vector<std::array<int32_t, 4>> errs(n);
                std::vector<uint32_t> pooled;
                bool kinds[2] = {false, false};
                for (uint32_t k = start; k < end; ++k) {
                    const uint32_t i = order[k];
                    const AmtcPixelRecipe& r = recipes[i];
                    uint8_t palette[4][4];
                    PixelPalette(r, ca, cb, c.VersionII, palette);
                    for (int e = 0; e < 4; ++e)
                        errs[i][size_t(e)] = PixelError(palette[e], &px[i * 4], c.VersionII);
                    if (r.Class == EAmtcPixelClass::Border && !first && (r.LocalPalette || r.CentreWeight == 0)) {
                        EXPECT_EQ(scratch[i].Index, 0xCD) << "pixel " << i;
                        kept += 1;
                    } else if (r.LocalPalette || r.Class == EAmtcPixelClass::Border) {
                        const int index = ChooseOfFour(errs[i].data());
                        EXPECT_EQ(scratch[i].Index, index) << "pixel " << i;
                        sums[size_t(r.Class)] += errs[i][size_t(index)];
                        alone += r.LocalPalette;
                        again += r.Class == EAmtcPixelClass::Border && !first;
                    } else {
                        pooled.push_back(i);
                        kinds[r.Punch] = true;
                    }
                }
                // Every allowed choice as (plain index, punch-through index).
                std::vector<std::array<int, 2>> choices;
                if (kinds[0] && kinds[1])
                    choices = {{0, 0}, {3, 3}, {0, 2}, {3, 2}, {1, 1}, {2, 1}};
                else
                    for (int k : {3, 0, 1, 2})
                        choices.push_back({k, k});
                std::vector<int64_t> totals;
                for (const auto& choice : choices) {
                    int64_t t = 0;
                    for (uint32_t i : pooled)
                        t += errs[i][size_t(choice[recipes[i].Punch])];
                    totals.push_back(t);
                }
                size_t best = 0;
                for (size_t k = 0; k < totals.size(); ++k)
                    if (totals[k] < totals[best])
                        best = k;
                for (uint32_t i : pooled) {
                    const int index = choices[best][recipes[i].Punch];
                    EXPECT_EQ(scratch[i].Index, index) << "pixel " << i;
                    EXPECT_EQ(scratch[i].Value, recipes[i].Value[index]) << "pixel " << i;
                    sums[size_t(recipes[i].Class)] += errs[i][size_t(index)];
                }
                shared += pooled.size() > 1;
                both += kinds[0] && kinds[1];
                start = end;
            }
            EXPECT_EQ(errors.Influenced, sums[1] + sums[2]);
            EXPECT_EQ(errors.Own, sums[1]);
            EXPECT_EQ(errors.Border, first ? sums[0] : -1);
            if (!c.LocalPalette) { // local palettes leave few pixels, or none, pooled
                EXPECT_EQ(shared, 3);
            }
            EXPECT_EQ(both > 0, c.BothKinds) << "centre mode " << c.CentreMode;
            EXPECT_EQ(alone > 0, c.LocalPalette) << "centre mode " << c.CentreMode;
            EXPECT_EQ(kept > 0, !first) << "centre mode " << c.CentreMode;
            EXPECT_EQ(again > 0, !first && c.Wrapped) << "centre mode " << c.CentreMode;
        }
}

// With neighbour toggles on, each mode is searched once per toggle pattern
// 0, step, 2 step, ... below 8; a pair that wins under a pattern other than
// 0 keeps it and marks the block changed.
TEST(ZYNTCCore, ToggleSweeps)
{
    const uint32_t w = 32, h = 32;
    const std::vector<uint8_t> px = zyntest::MakeFixture("cutout", w, h, 3);
    const AmtcImage image{px.data(), w, h};
    AmtcParams p = CoreParams(4, true);
    p.BlockRows = h / 4;
    p.BlocksAcross = w / 4;
    FillAmtcIterationSettings(p, 2);
    AmtcWindowTables tables;
    BuildWindowTables(p, tables);
    AmtcWorkspace ws;
    ASSERT_TRUE(AllocWorkspace(ws, p));
    struct SCase {
        bool Toggle;
        int32_t Step;
    };
    for (const SCase c : {SCase{false, 1}, SCase{true, 4}, SCase{true, 2}, SCase{true, 1}}) {
        AmtcStatsTable table;
        ASSERT_TRUE(AllocStatsTable(p, table));
        ASSERT_EQ(GenerateStatsSet(image, p, tables, table, 1), EAmtcFault::None);
        ASSERT_TRUE(OrientEndpoints(p, table));
        AmtcIterationSettings s = p.Settings[4];
        ASSERT_TRUE(s.HardModes);
        s.Changed = true;
        s.ToggleNeighbourFlags = c.Toggle;
        s.ToggleStep = c.Step;
        const AmtcPhase phase = AmtcPhase::Of(4, 0, 0);
        uint32_t found = 0;
        for (uint32_t row = 0; row < p.BlockRows; ++row)
            for (uint32_t column = 0; column < p.BlocksAcross; ++column) {
                ASSERT_TRUE(OptimiseBlock(image, s, p, row, column, ws, phase, table));
                const AmtcBlockStats& b = table.Rows[row][column];
                for (uint32_t k = 0; k < b.StartCount; ++k)
                    for (uint32_t i = 0; i < b.Starts[k].Count; ++i) {
                        const uint32_t t = b.Starts[k].Toggles[i];
                        EXPECT_EQ(t % uint32_t(c.Step), 0u);
                        EXPECT_LT(t, c.Toggle ? 8u : 1u);
                    }
                const AmtcRepStart* current = CurrentStart(b);
                if (current && current->Toggles[0] != 0) {
                    ++found;
                    EXPECT_EQ(b.LastChange, phase);
                }
            }
        if (c.Toggle && c.Step == 1) {
            EXPECT_GT(found, 0u);
        }
    }
}

// The core caps its threads by the processors the system reports; a test
// that counts threads, or needs them all, fixes that count while it runs.
struct SEightProcessors {
    SEightProcessors() { SetAmtcProcessorCountForTesting(8); }
    ~SEightProcessors() { SetAmtcProcessorCountForTesting(0); }
};

// The optimisation's visiting order and the statistics bands do not depend
// on the thread count: the bytes are the same for any job limit.
TEST(ZYNTCCore, SameBytesForAnyJobLimit)
{
    const SEightProcessors processors;
    struct SCase {
        const char* Fixture;
        uint32_t Quality;
        bool VersionIIOnly; // quality 4 brings ZYNTC II's hard-transition modes
        bool TwoBppOnly;    // quality 7 brings the 2 bpp modulation passes
    };
    const SCase cases[] = {{"cutout", 2, false, false}, {"smooth", 4, true, false}, {"cutout", 7, false, true}};
    for (const SFormat& f : Formats())
        for (const SCase& c : cases) {
            if ((c.VersionIIOnly && !f.VersionII) || (c.TwoBppOnly && !f.TwoBpp))
                continue;
            // 16 block rows: up to 8 threads in every pass.
            const std::vector<uint8_t> px = InputFor(f, zyntest::MakeFixture(c.Fixture, 32, 64, 7));
            const std::vector<uint8_t> reference = Encode(f, px, 32, 64, c.Quality, 1);
            ASSERT_FALSE(reference.empty()) << f.Name;
            for (uint32_t jobs : {2u, 4u, 8u})
                EXPECT_EQ(Encode(f, px, 32, 64, c.Quality, jobs), reference)
                        << f.Name << " " << c.Fixture << " q" << c.Quality << ", " << jobs << " jobs";
        }
}

// The bytes as recorded when the plain search made them: the core's
// shortcuts (memoised pairs, choices kept across steps, vector paths) must
// not move one. A deliberate change to what the encoder picks rewrites the
// table from the failure messages, which print the new hashes.
TEST(ZYNTCCore, OutputBytesAsRecorded)
{
    struct SCase {
        const char* Fixture;
        uint32_t Quality;
        uint64_t Hashes[6]; // in Formats() order
    };
    const SCase cases[] = {
            {"cutout", 2,
             {0xc8f67cd46de354a9ull, 0x774e388a1ce4c311ull,
              0xb8270aaa3fbb4411ull, 0x4076dd4c2d2ab9eaull,
              0x8c22d14cc183409full, 0x32a38af984ce83bdull}},
            {"cutout", 4,
             {0x81756af59fc945a3ull, 0x46664cb3903ebc65ull,
              0xec1ff68e1311293dull, 0x099401e40feef155ull,
              0x2cc0a6ada6e13913ull, 0x1be2f742a056282full}},
            {"cutout", 7,
             {0x807bcf36162029c2ull, 0x0bfad8c8a8ae11cfull,
              0xd39a6697aca3c498ull, 0x4496436c7c3b64bfull,
              0xdea0c1d49e25aa80ull, 0xc0d961cba6a7c0d0ull}},
            {"edges", 2,
             {0xe31fb5ca9f15d171ull, 0xe31fb5ca9f15d171ull,
              0xdf4d1382c56893d2ull, 0xdf4d1382c56893d2ull,
              0x0bed1930c93b472dull, 0x6145c9e8531fc246ull}},
            {"edges", 4,
             {0x46d91a7778a95c51ull, 0x46d91a7778a95c51ull,
              0x28b0856c993e0d52ull, 0x28b0856c993e0d52ull,
              0xae90416bc99de251ull, 0x48f0dc6df64ce6faull}},
            {"edges", 7,
             {0x46d91a7778a95c51ull, 0x46d91a7778a95c51ull,
              0x28b0856c993e0d52ull, 0x28b0856c993e0d52ull,
              0xae90416bc99de251ull, 0x48f0dc6df64ce6faull}},
    };
    const auto fnv1a = [](const std::vector<uint8_t>& bytes) {
        uint64_t hash = 14695981039346656037ull;
        for (uint8_t byte : bytes)
            hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    };
    for (const SCase& c : cases) {
        const std::vector<uint8_t> px = zyntest::MakeFixture(c.Fixture, 16, 16, 11);
        for (size_t f = 0; f < Formats().size(); ++f) {
            const std::vector<uint8_t> blocks = Encode(Formats()[f], InputFor(Formats()[f], px), 16, 16, c.Quality, 1);
            ASSERT_FALSE(blocks.empty()) << Formats()[f].Name;
            EXPECT_EQ(fnv1a(blocks), c.Hashes[f])
                    << Formats()[f].Name << " " << c.Fixture << " q" << c.Quality << ": 0x" << std::hex << fnv1a(blocks);
        }
    }
    // 2 bpp on images at least three blocks across and down, where no
    // window shows the centre block in place of a neighbour: the windows
    // every larger picture has.
    struct STwoBppCase {
        const char* Fixture;
        uint32_t Width, Height, Quality;
        uint64_t Hashes[3]; // ZYNTCI_2bpp_RGB, ZYNTCI_2bpp_RGBA, ZYNTCII_2bpp
    };
    const STwoBppCase twoBpp[] = {
            {"smooth", 32, 16, 2, {0x7637f371874c7104ull, 0x23139bdb4c8c4042ull, 0x0c9730f5e50c4beeull}},
            {"smooth", 32, 16, 4, {0x3a24492cff1c070full, 0x5dc929bb92a61a6cull, 0x6822f102127d5d57ull}},
            {"smooth", 32, 16, 7, {0xc723828166a53392ull, 0xa0678ad452edb186ull, 0x6d2e663f62dfd547ull}},
            {"cutout", 32, 16, 2, {0x7637f371874c7104ull, 0x8e72a8df27360f8dull, 0x132c6b582788298cull}},
            {"cutout", 32, 16, 4, {0x3a24492cff1c070full, 0x80819b00768e91baull, 0x9154caa28c70bd4bull}},
            {"cutout", 32, 16, 7, {0xc723828166a53392ull, 0xe69755948b64e905ull, 0x660d23ac7a3e30d2ull}},
    };
    const SFormat twoBppFormats[3] = {Formats()[0], Formats()[1], Formats()[4]};
    for (const STwoBppCase& c : twoBpp) {
        const std::vector<uint8_t> px = zyntest::MakeFixture(c.Fixture, c.Width, c.Height, 5);
        for (size_t f = 0; f < 3; ++f) {
            const SFormat& format = twoBppFormats[f];
            const std::vector<uint8_t> blocks = Encode(format, InputFor(format, px), c.Width, c.Height, c.Quality, 1);
            ASSERT_FALSE(blocks.empty()) << format.Name;
            EXPECT_EQ(fnv1a(blocks), c.Hashes[f]) << format.Name << " " << c.Fixture << " " << c.Width << "x" << c.Height
                                                  << " q" << c.Quality << ": 0x" << std::hex << fnv1a(blocks);
        }
    }
}

// Small enough for ThreadSanitizer: both threaded passes, with and without
// failed thread starts.
TEST(ZYNTCCore, ThreadedPasses)
{
    const SEightProcessors processors;
    const std::vector<uint8_t> px = zyntest::MakeFixture("cutout", 32, 32, 9);
    for (const SFormat& f : Formats()) {
        const std::vector<uint8_t> reference = Encode(f, InputFor(f, px), 32, 32, 2, 1);
        EXPECT_EQ(Encode(f, InputFor(f, px), 32, 32, 2, 8), reference) << f.Name;
        for (uint64_t failing : {1u, 6u}) {
            SetAmtcFaultInjection(0, failing);
            EXPECT_EQ(Encode(f, InputFor(f, px), 32, 32, 2, 8), reference) << f.Name << " failing starts " << failing;
        }
        SetAmtcFaultInjection(0, 0);
        // The 2 bpp modulation passes run at the highest quality only.
        if (f.TwoBpp) {
            EXPECT_EQ(Encode(f, InputFor(f, px), 32, 32, 7, 8), Encode(f, InputFor(f, px), 32, 32, 7, 1))
                << f.Name << " quality 7";
        }
    }
}

// The core alone at its quality 0 (the encode entry may run it twice);
// empty on failure.
std::vector<uint8_t> CoreEncode(const SFormat& f, const std::vector<uint8_t>& px, uint32_t w, uint32_t h,
                                uint32_t jobs)
{
    std::vector<uint8_t> blocks(size_t(w) * h / (f.TwoBpp ? 4 : 2));
    if (!CompressAmtcImage(px.data(), w, h, blocks.data(), 0, AmtcRate(f.TwoBpp), AmtcVersion(f.VersionII), jobs).Ok())
        return {};
    return blocks;
}

// A thread that cannot start reduces the parallelism, never the work: every
// pattern of failed starts over the three threaded passes (statistics,
// optimisation, packing; four threads each) gives the bytes of a normal run.
// A pass stops starting at its first failure, so a pass's pattern is which of
// its three starts fails first, or none.
TEST(ZYNTCCore, ThreadStartFailuresKeepTheBytes)
{
    const SEightProcessors processors;
    const std::vector<uint8_t> px = zyntest::MakeFixture("smooth", 16, 32, 5);
    for (const SFormat& f : {Formats()[1], Formats()[5]}) { // one of each block size
        SetAmtcFaultInjection(0, 0);
        const std::vector<uint8_t> reference = CoreEncode(f, px, 16, 32, 1);
        ASSERT_FALSE(reference.empty());
        SetAmtcFaultInjection(0, 0);
        ASSERT_EQ(CoreEncode(f, px, 16, 32, 4), reference) << f.Name;
        ASSERT_EQ(SetAmtcFaultInjection(0, 0).ThreadStarts, 9u) << f.Name;
        for (uint32_t pattern = 1; pattern < 64; ++pattern) {
            // Two bits per pass: 0 no failure, else the failing start.
            uint64_t failing = 0;
            uint32_t attempt = 0;
            for (uint32_t pass = 0; pass < 3; ++pass) {
                const uint32_t first = pattern >> (2 * pass) & 3;
                if (first != 0)
                    failing |= uint64_t(1) << (attempt + first - 1);
                attempt += first == 0 ? 3 : first;
            }
            SetAmtcFaultInjection(0, failing);
            EXPECT_EQ(CoreEncode(f, px, 16, 32, 4), reference) << f.Name << " failing starts 0x" << std::hex << failing;
        }
        SetAmtcFaultInjection(0, 0);
    }
}

TEST(ZYNTCCore, PrintsNothing)
{
    const std::vector<uint8_t> px = zyntest::MakeFixture("cutout", 32, 32, 3);
    for (const SFormat& f : Formats()) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::vector<uint8_t> blocks = Encode(f, px, 32, 32, 3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << f.Name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << f.Name;
        EXPECT_FALSE(blocks.empty()) << f.Name;
    }
}

// Sides that are not whole blocks, and no output: refused with the reason.
TEST(ZYNTCCore, RefusalsSayWhy)
{
    const std::vector<uint8_t> px(30 * 8 * 4, 128);
    std::vector<uint8_t> blocks(64, 0xAB);
    const CResult sides = CompressAmtcImage(px.data(), 30, 8, blocks.data(), 0, EAmtcRate::FourBpp, EAmtcVersion::II, 1);
    EXPECT_EQ(sides.Status(), ZYNTexLibStatus::Invalid);
    EXPECT_NE(sides.Describe().find("whole ZYNTC blocks"), std::string::npos) << sides.Describe();
    EXPECT_EQ(blocks, std::vector<uint8_t>(64, 0xAB));
    EXPECT_FALSE(CompressAmtcImage(px.data(), 16, 8, nullptr, 0, EAmtcRate::FourBpp, EAmtcVersion::II, 1).Ok());
    // A side above the core's limit.
    const std::vector<uint8_t> wide(16388 * 4 * 4, 128);
    std::vector<uint8_t> wideBlocks(16388 / 4 * 8, 0xAB);
    const CResult limit =
            CompressAmtcImage(wide.data(), 16388, 4, wideBlocks.data(), 0, EAmtcRate::FourBpp, EAmtcVersion::II, 1);
    EXPECT_EQ(limit.Status(), ZYNTexLibStatus::TooLarge);
    EXPECT_EQ(wideBlocks, std::vector<uint8_t>(16388 / 4 * 8, 0xAB));
}

// Every allocation of the core, made to fail one at a time: the core fails
// with its reason, prints nothing, and the next run works.
TEST(ZYNTCCore, FailuresFailTheEncode)
{
    const SEightProcessors processors;
    const std::vector<uint8_t> px = zyntest::MakeFixture("smooth", 16, 16, 5);
    for (const SFormat& f : {Formats()[1], Formats()[5]}) { // one of each block size
        for (uint32_t jobs : {1u, 2u}) {
            SetAmtcFaultInjection(0, 0);
            const std::vector<uint8_t> reference = CoreEncode(f, px, 16, 16, jobs);
            ASSERT_FALSE(reference.empty());
            const AmtcFaultCounts counts = SetAmtcFaultInjection(0, 0);
            ASSERT_GT(counts.Allocations, 10u) << f.Name;
            // Statistics, optimisation and packing: two threads each, one started.
            EXPECT_EQ(counts.ThreadStarts, jobs == 1 ? 0u : 3u) << f.Name;
            for (uint32_t n = 1; n <= counts.Allocations; ++n) {
                SetAmtcFaultInjection(n, 0);
                std::vector<uint8_t> blocks(reference.size());
                testing::internal::CaptureStderr();
                const CResult result = CompressAmtcImage(px.data(), 16, 16, blocks.data(), 0, AmtcRate(f.TwoBpp),
                                                         AmtcVersion(f.VersionII), jobs);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << f.Name << " allocation " << n;
                EXPECT_EQ(result.Status(), ZYNTexLibStatus::TooLarge) << f.Name << " allocation " << n;
                EXPECT_NE(result.Describe().find("memory"), std::string::npos) << result.Describe();
            }
            SetAmtcFaultInjection(0, 0);
            EXPECT_EQ(CoreEncode(f, px, 16, 16, jobs), reference) << f.Name;
        }
    }
}

} // namespace
} // namespace zyntctest
