// The block searches' vector kernels against their plain references, lane
// by lane, on random and edge blocks: any lane computed differently changes
// the encoder's bytes.
#include "BCTestUtil.h"

#include "Codecs/BC/BCAlphaKernels.h"
#include "Codecs/BC/BCColourKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bctest {
namespace {

// A way to fill the channels of the fit pixels, with the random source.
struct SPixelStyle {
    // Label that ForEachBlock puts into every failure message.
    const char* Name;
    // Gives channel ch of pixel k. Styles that ignore the random source draw nothing from it, so
    // the later draws of a block depend on the style.
    std::function<uint8_t(SRandom&, uint32_t k, uint32_t ch)> Value;
};

// Six fills. "cluster" keeps each channel within 9 values of 100 + 20 * ch. "two colours"
// alternates between two colours by pixel parity. "gradient" wraps in uint8_t: pixel 15, channel 2
// gives 255 - 30 = 225.
const SPixelStyle kStyles[] = {
    {"random", [](SRandom& r, uint32_t, uint32_t) { return uint8_t(r.Next()); }},
    {"cluster", [](SRandom& r, uint32_t, uint32_t ch) { return uint8_t(100 + 20 * ch + r.Next() % 9); }},
    {"extremes", [](SRandom& r, uint32_t, uint32_t) { return uint8_t(r.Next() & 1 ? 255 : 0); }},
    {"two colours", [](SRandom& r, uint32_t k, uint32_t ch) { return uint8_t(k & 1 ? 40 + ch : 200 - ch); }},
    {"flat", [](SRandom&, uint32_t, uint32_t ch) { return uint8_t(77 + ch); }},
    {"gradient", [](SRandom&, uint32_t k, uint32_t ch) { return uint8_t(k * 17 - ch * k); }},
};

// A full block, one pixel short, a partial block and a single pixel. The smallest count is 1, so
// the mean in AxisMatchesReference never divides by zero.
const uint32_t kCounts[] = {16, 15, 9, 1};

// Builds the fit pixels from one style. Only Count, X and Position are set here; FillColourLanes
// runs last, so whatever it derives sees the finished pixels.
SColourPixels MakePixels(const SPixelStyle& style, uint32_t count, SRandom& random)
{
    SColourPixels px;
    px.Count = count;
    for (uint32_t k = 0; k < count; ++k) {
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.X[k][ch] = float(style.Value(random, k, ch));
        // Each pixel keeps its own index as its position.
        px.Position[k] = k;
    }
    FillColourLanes(px);
    return px;
}

// A random 16-bit endpoint value, the width of an RGB565 colour.
uint32_t RandomRGB565(SRandom& random)
{
    // Two draws are combined as (first << 8 | second), and only the low 16 bits are kept.
    return (random.Next() << 8 | random.Next()) & 0xFFFF;
}

// Endpoint pairs: random ones, then the level range's ends and equal endpoints.
std::vector<std::pair<uint32_t, uint32_t>> EndpointPairs(SRandom& random)
{
    // Fixed pairs come first. They cover both orders of zero and all ones, and two values whose
    // channel bits are opposite (0xF81F sets the red and blue fields, 0x07E0 the green field). Two
    // pairs have equal endpoints.
    std::vector<std::pair<uint32_t, uint32_t>> pairs = {{0, 0},           {0xFFFF, 0},      {0, 0xFFFF},
                                                        {0xFFFF, 0xFFFF}, {0xF81F, 0x07E0}, {0x8410, 0x8410}};
    // Twelve random pairs follow, drawn from the block's own random stream, so every block sees
    // different ones.
    for (uint32_t i = 0; i < 12; ++i)
        pairs.push_back({RandomRGB565(random), RandomRGB565(random)});
    return pairs;
}

// Runs check(pixels, random, label) over every style, pixel count and seed.
void ForEachBlock(const std::function<void(const SColourPixels&, SRandom&, const std::string&)>& check)
{
    // 6 styles × 4 counts × 8 seeds make 192 blocks per call.
    for (const SPixelStyle& style : kStyles)
        for (uint32_t count : kCounts)
            for (uint32_t seed = 1; seed <= 8; ++seed) {
                // seed * 7919 + count gives each of the 32 count and seed combinations its own
                // stream. Every style reuses those same streams.
                SRandom random{seed * 7919u + count};
                const SColourPixels px = MakePixels(style, count, random);
                // The same random source is passed on after MakePixels has drawn from it. The
                // check's own draws therefore continue a stream fixed by style, count and seed,
                // and a failure repeats exactly.
                check(px, random,
                      std::string(style.Name) + ", " + std::to_string(count) + " pixels, seed " + std::to_string(seed));
            }
}

// Float results compared by their bits.
uint32_t Bits(float f)
{
    // Bit patterns are compared so that -0.0 and 0.0, or two different NaNs, count as different
    // results. memcpy reads the float's bytes without breaking aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(BCColourKernels, OpaquePixelsMatchReference)
{
    // Blocks inside a wider picture (the stride skips other pixels), every
    // byte value somewhere, alpha bytes that must not leak into a channel.
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        SRandom random{seed};
        // Each row is 4 to 8 pixels of 4 bytes. Seed 1 gives 4 * 5 = 20 bytes, so 4 bytes of every
        // row lie outside the block and must be skipped.
        const size_t stride = 4 * (4 + seed % 5);
        // Four rows, the block's height. Every byte, alpha included, is random.
        std::vector<uint8_t> picture(4 * stride);
        for (uint8_t& b : picture)
            b = uint8_t(random.Next());
        SColourPixels fast, plain;
        // The two outputs start from different byte patterns. Any field one fill leaves unwritten
        // then differs from the other and fails the comparison.
        std::memset(static_cast<void*>(&fast), 0xAA, sizeof(fast));
        std::memset(static_cast<void*>(&plain), 0x55, sizeof(plain));
        FillOpaqueColourPixels(picture.data(), stride, fast);
        FillOpaqueColourPixelsReference(picture.data(), stride, plain);
        ASSERT_EQ(fast.Count, plain.Count) << "seed " << seed;
        // All 16 slots are compared, not just the first Count.
        for (uint32_t k = 0; k < 16; ++k) {
            ASSERT_EQ(fast.Position[k], plain.Position[k]) << "seed " << seed << ", pixel " << k;
            ASSERT_EQ(fast.Valid[k], plain.Valid[k]) << "seed " << seed << ", pixel " << k;
            for (uint32_t ch = 0; ch < 3; ++ch) {
                // X, Lane and Byte are checked separately, so each copy of the channel values must
                // match, not just one.
                ASSERT_EQ(Bits(fast.X[k][ch]), Bits(plain.X[k][ch])) << "seed " << seed << ", pixel " << k;
                ASSERT_EQ(Bits(fast.Lane[ch][k]), Bits(plain.Lane[ch][k])) << "seed " << seed << ", pixel " << k;
                ASSERT_EQ(fast.Byte[ch][k], plain.Byte[ch][k]) << "seed " << seed << ", pixel " << k;
            }
        }
    }
}

TEST(BCColourKernels, AxisMatchesReference)
{
    ForEachBlock([](const SColourPixels& px, SRandom& random, const std::string& label) {
        // The mean is computed here in plain order. Both axis functions receive the same values,
        // so any difference comes from the kernels alone.
        float mean[3] = {};
        for (uint32_t k = 0; k < px.Count; ++k)
            for (uint32_t ch = 0; ch < 3; ++ch)
                mean[ch] += px.X[k][ch];
        for (uint32_t ch = 0; ch < 3; ++ch)
            mean[ch] /= float(px.Count);
        float fast[3] = {}, plain[3] = {};
        const bool fastFound = PrincipalAxis(px, mean, fast), plainFound = PrincipalAxisReference(px, mean, plain);
        // Both must agree on whether an axis was found, and then on its every bit.
        ASSERT_EQ(fastFound, plainFound) << label;
        for (uint32_t ch = 0; ch < 3; ++ch)
            ASSERT_EQ(Bits(fast[ch]), Bits(plain[ch])) << label << ", channel " << ch;
        // Positions along that axis, and along a random one from a random origin.
        const float origin[3] = {float(random.Next()), float(random.Next()), float(random.Next())};
        // An axis that is not unit length, with a random origin. This checks the position kernels
        // on inputs the axis search itself would never give.
        const float other[3] = {float(random.Next()) / 255.0f - 0.5f, float(random.Next()) / 97.0f, -0.25f};
        // Two origins times two axes make four position runs. The reference's axis is used, since
        // it has just been shown equal to the fast one.
        for (const float* o : {static_cast<const float*>(mean), origin})
            for (const float* axis : {static_cast<const float*>(plain), other}) {
                float fastAt[16], plainAt[16];
                AxisPositions(px, o, axis, fastAt);
                AxisPositionsReference(px, o, axis, plainAt);
                // All 16 lanes are compared, including those past Count, so both versions must
                // write every lane the same way.
                for (uint32_t k = 0; k < 16; ++k)
                    ASSERT_EQ(Bits(fastAt[k]), Bits(plainAt[k])) << label << ", lane " << k;
            }
    });
}

// The vector paths this machine runs: the dispatched one, SSE2 and, where
// the processor has it, AVX2.
template <typename F>
std::vector<std::pair<std::string, F>> Paths(F dispatched, F sse2, F avx2)
{
    // The dispatched and SSE2 versions always run. AVX2 is added only when ColourKernelsUseAVX2()
    // reports it.
    std::vector<std::pair<std::string, F>> paths = {{"dispatched", dispatched}, {"SSE2", sse2}};
    if (ColourKernelsUseAVX2())
        paths.push_back({"AVX2", avx2});
    return paths;
}

TEST(BCColourKernels, AssignMatchesReference)
{
    using FAssign = uint64_t (*)(const SColourPixels&, uint32_t, uint32_t, bool, uint8_t[16]);
    // Structured bindings cannot be captured directly before C++20, hence the explicit
    // init-captures of path and assign.
    for (const auto& [path, assign] :
         Paths<FAssign>(AssignColourEntries, AssignColourEntriesSSE2, AssignColourEntriesAVX2))
        ForEachBlock([&, &path = path, &assign = assign](const SColourPixels& px, SRandom& random,
                                                         const std::string& label) {
            for (const auto& [c0, c1] : EndpointPairs(random))
                for (bool four : {true, false}) {
                    uint8_t fast[16], plain[16];
                    // Different starting bytes make any index one version leaves unwritten show up
                    // as a mismatch.
                    std::memset(fast, 0xAA, 16);
                    std::memset(plain, 0x55, 16);
                    // Each endpoint pair is tried in both the four-entry and three-entry modes.
                    const uint64_t fastError = assign(px, c0, c1, four, fast);
                    const uint64_t plainError = AssignColourEntriesReference(px, c0, c1, four, plain);
                    const std::string where = path + ", " + label + ", c0 " + std::to_string(c0) + ", c1 " +
                                              std::to_string(c1) + ", four " + std::to_string(four);
                    // The summed error and every per-pixel index must match.
                    ASSERT_EQ(fastError, plainError) << where;
                    for (uint32_t k = 0; k < 16; ++k)
                        ASSERT_EQ(fast[k], plain[k]) << where << ", lane " << k;
                }
        });
}

TEST(BCColourKernels, SumByEntryMatchesReference)
{
    ForEachBlock([](const SColourPixels& px, SRandom& random, const std::string& label) {
        for (uint32_t trial = 0; trial < 8; ++trial) {
            // Entries past Count hold anything (callers leave them as they are).
            uint8_t entry[16];
            for (uint32_t k = 0; k < 16; ++k)
                entry[k] = uint8_t(k < px.Count ? (trial == 0 ? 2 : random.Next() & 3) : random.Next());
            const SEntrySums fast = SumByEntry(px, entry), plain = SumByEntryReference(px, entry);
            // Counts and channel sums of all four entries are compared exactly.
            for (uint32_t i = 0; i < 4; ++i) {
                ASSERT_EQ(fast.Count[i], plain.Count[i]) << label << ", entry " << i;
                for (uint32_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(fast.Sum[i][ch], plain.Sum[i][ch]) << label << ", entry " << i << ", channel " << ch;
            }
        }
    });
}

TEST(BCColourKernels, SolveAndQuantiseMatchReference)
{
    ForEachBlock([](const SColourPixels& px, SRandom& random, const std::string& label) {
        for (uint32_t trial = 0; trial < 8; ++trial) {
            uint8_t entry[16];
            for (uint32_t k = 0; k < 16; ++k)
                entry[k] = uint8_t(random.Next() & 3);
            // Both solvers get the reference sums, so a mismatch points at the solver and not at
            // the summing.
            const SEntrySums sums = SumByEntryReference(px, entry);
            for (bool four : {true, false}) {
                float fastA[3] = {}, fastB[3] = {}, plainA[3] = {}, plainB[3] = {};
                // The solved flag is compared, then the bits of both endpoints for each mode.
                const bool fastSolved = SolveEndpoints(sums, four, fastA, fastB);
                ASSERT_EQ(fastSolved, SolveEndpointsReference(sums, four, plainA, plainB)) << label;
                for (uint32_t ch = 0; ch < 3; ++ch) {
                    ASSERT_EQ(Bits(fastA[ch]), Bits(plainA[ch])) << label << ", four " << four << ", channel " << ch;
                    ASSERT_EQ(Bits(fastB[ch]), Bits(plainB[ch])) << label << ", four " << four << ", channel " << ch;
                }
            }
            // Endpoints inside the range, on its ends, beyond them and between levels.
            float a[3], b[3];
            for (uint32_t ch = 0; ch < 3; ++ch) {
                // Trial 0 gives a = 0 and b = 255, and trial 1 gives a = 255 and b = -0.0. Later
                // trials give half-steps: a draw of 10 gives a = (30 - 200) / 2 = -85. b gets a
                // fraction in steps of 1/256.
                a[ch] = trial == 0 ? 0.0f : trial == 1 ? 255.0f : float(int32_t(random.Next()) * 3 - 200) / 2.0f;
                b[ch] = trial == 0 ? 255.0f : trial == 1 ? -0.0f : float(random.Next()) + float(random.Next()) / 256.0f;
            }
            for (bool four : {true, false}) {
                uint32_t fast[2] = {}, plain[2] = {};
                // The same sums and float endpoints go into both, and the two packed endpoint
                // values are compared.
                QuantiseForEntries(sums, four, a, b, fast[0], fast[1]);
                QuantiseForEntriesReference(sums, four, a, b, plain[0], plain[1]);
                ASSERT_EQ(fast[0], plain[0]) << label << ", trial " << trial << ", four " << four;
                ASSERT_EQ(fast[1], plain[1]) << label << ", trial " << trial << ", four " << four;
            }
        }
    });
}

TEST(BCColourKernels, MoveErrorsMatchReference)
{
    using FMoves = void (*)(const SColourPixels&, bool, uint32_t, uint32_t, uint64_t[2][kColourMoves]);
    for (const auto& [path, moves] : Paths<FMoves>(ColourMoveErrors, ColourMoveErrorsSSE2, ColourMoveErrorsAVX2))
        ForEachBlock([&, &path = path, &moves = moves](const SColourPixels& px, SRandom& random,
                                                       const std::string& label) {
            for (const auto& [c0, c1] : EndpointPairs(random))
                for (bool four : {true, false}) {
                    // Each endpoint gets kColourMoves error totals, and all of them are compared.
                    uint64_t fast[2][kColourMoves], plain[2][kColourMoves];
                    moves(px, four, c0, c1, fast);
                    ColourMoveErrorsReference(px, four, c0, c1, plain);
                    for (uint32_t e = 0; e < 2; ++e)
                        for (uint32_t m = 0; m < kColourMoves; ++m)
                            ASSERT_EQ(fast[e][m], plain[e][m]) << path << ", " << label << ", endpoint " << e
                                                               << ", move " << m << ", c0 " << c0 << ", c1 " << c1;
                }
        });
}

TEST(BCColourKernels, JointMoveErrorsMatchReference)
{
    // Every channel both ways, so that each moved channel's entries are
    // checked with the other two unmoved.
    const SJointMove moves[] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    // Six moves: each channel stepped up and down.
    constexpr uint32_t kCount = sizeof(moves) / sizeof(moves[0]);
    using FJoint = void (*)(const SColourPixels&, bool, uint32_t, uint32_t, const SJointMove*, uint32_t, uint64_t*);
    // Only the dispatched and AVX2 versions are checked here. AVX2 joins only when the machine
    // supports it.
    std::vector<std::pair<std::string, FJoint>> paths = {{"dispatched", JointMoveErrors}};
    if (ColourKernelsUseAVX2())
        paths.push_back({"AVX2", JointMoveErrorsAVX2});
    for (const auto& [path, joint] : paths)
        ForEachBlock([&, &path = path, &joint = joint](const SColourPixels& px, SRandom& random,
                                                       const std::string& label) {
            for (const auto& [c0, c1] : EndpointPairs(random))
                for (bool four : {true, false}) {
                    uint64_t fast[kCount], plain[kCount];
                    // All moves are scored in one call. Each move's error is compared with the
                    // reference.
                    joint(px, four, c0, c1, moves, kCount, fast);
                    JointMoveErrorsReference(px, four, c0, c1, moves, kCount, plain);
                    for (uint32_t m = 0; m < kCount; ++m)
                        ASSERT_EQ(fast[m], plain[m]) << path << ", " << label << ", move " << m << ", c0 " << c0
                                                     << ", c1 " << c1 << ", four " << four;
                }
        });
}

TEST(BCColourKernels, BestSplitMatchesReference)
{
    ForEachBlock([](const SColourPixels& px, SRandom& random, const std::string& label) {
        // Prefix sums of the pixels in a random order (the kernels do not
        // care which order the axis gave).
        uint32_t order[16];
        // Inside-out shuffle gives a random order of 0..Count-1. When at equals k, the second
        // assignment puts k in its own place. For k = 0, at is always 0, so order[0] = 0.
        for (uint32_t k = 0; k < px.Count; ++k) {
            const uint32_t at = random.Next() % (k + 1);
            order[k] = order[at];
            order[at] = k;
        }
        // Row 0 stays zero, and row k + 1 sums the first k + 1 pixels in shuffled order. There are
        // 17 rows, so a full block fits.
        float prefix[17][3] = {};
        for (uint32_t k = 0; k < px.Count; ++k)
            for (uint32_t ch = 0; ch < 3; ++ch)
                prefix[k + 1][ch] = prefix[k][ch] + px.X[order[k]][ch];
        const int32_t n = int32_t(px.Count);
        // The exact full range, then one reaching 3 past each end. Random ranges start between -3
        // and 18 and span 0 to 8 steps: a draw of 0 gives Lo = -3.
        std::vector<SSplitRange> ranges = {{{0, 0, 0}, {n, n, n}}, {{-3, -3, -3}, {n + 3, n + 3, n + 3}}};
        for (uint32_t i = 0; i < 6; ++i) {
            SSplitRange r;
            for (uint32_t d = 0; d < 3; ++d) {
                r.Lo[d] = int32_t(random.Next() % 22) - 3;
                r.Hi[d] = r.Lo[d] + int32_t(random.Next() % 9);
            }
            ranges.push_back(r);
        }
        using FSplit = SSplitChoice (*)(const float[17][3], uint32_t, bool, const SSplitRange&);
        for (const auto& [path, split] : Paths<FSplit>(BestSplit, BestSplitSSE2, BestSplitAVX2))
            for (const SSplitRange& r : ranges)
                for (bool four : {true, false}) {
                    const SSplitChoice fast = split(prefix, px.Count, four, r);
                    const SSplitChoice plain = BestSplitReference(prefix, px.Count, four, r);
                    const std::string where = path + ", " + label + ", four " + std::to_string(four) + ", range i " +
                                              std::to_string(r.Lo[0]) + ".." + std::to_string(r.Hi[0]) + " j " +
                                              std::to_string(r.Lo[1]) + ".." + std::to_string(r.Hi[1]) + " k " +
                                              std::to_string(r.Lo[2]) + ".." + std::to_string(r.Hi[2]);
                    // Score is compared by bits. Key() must match as well, not just the score.
                    ASSERT_EQ(Bits(fast.Score), Bits(plain.Score)) << where;
                    ASSERT_EQ(fast.Key(), plain.Key()) << where;
                }
    });
}

TEST(BCAlphaKernels, NearestRowsErrorMatchesReference)
{
    // Rows of random distances, of the largest ones (whose squares need the
    // full 16 bits), and rows that differ from each other in one lane only.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SRandom random{seed};
        uint8_t table[8][16];
        // Seeds divisible by 3 fill rows with 252 to 255, the largest distances. Seeds with
        // remainder 1 fill random bytes. The rest hold 200 everywhere except lane seed % 16, which
        // holds r * 30, so the rows differ in that lane only.
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t k = 0; k < 16; ++k)
                table[r][k] = seed % 3 == 0   ? uint8_t(255 - random.Next() % 4)
                              : seed % 3 == 1 ? uint8_t(random.Next())
                                              : uint8_t(k == seed % 16 ? r * 30 : 200);
        // Eight row pointers into the table, passed to both versions alike.
        const uint8_t* const rows[8] = {table[0], table[1], table[2], table[3],
                                        table[4], table[5], table[6], table[7]};
        ASSERT_EQ(NearestRowsError(rows), NearestRowsErrorReference(rows)) << "seed " << seed;
    }
}

TEST(BCAlphaKernels, BeyondErrorMatchesReference)
{
    // Values spread over the range, packed near its ends (where the ends
    // bound the distances and the squares need the full 16 bits) and one
    // value apart; x on every side of them.
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SRandom random{seed};
        uint8_t lanes[16];
        for (uint32_t k = 0; k < 16; ++k)
            lanes[k] = seed % 3 == 0   ? uint8_t(random.Next())
                       : seed % 3 == 1 ? uint8_t(random.Next() & 1 ? random.Next() % 4 : 255 - random.Next() % 4)
                                       : uint8_t(100 + k % 2);
        // Seven fixed x values and one random one, each tried above and below, with and without
        // ends: 32 comparisons per seed.
        for (uint32_t x : {0u, 1u, 100u, 101u, 128u, 254u, 255u, random.Next() % 256})
            for (bool above : {false, true})
                for (bool withEnds : {false, true})
                    ASSERT_EQ(BeyondError(lanes, uint8_t(x), above, withEnds),
                              BeyondErrorReference(lanes, uint8_t(x), above, withEnds))
                        << "seed " << seed << ", x " << x << ", above " << above << ", ends " << withEnds;
    }
}

TEST(BCAlphaKernels, StepIndicesMatchReference)
{
    // Ranges from one step wide to the whole signed and unsigned range, the
    // values random within them and on the ends.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SRandom random{seed};
        // Odd seeds start the range at a draw minus 128, which may be negative. Even seeds start
        // it between 0 and 127.
        const int32_t lo = seed % 2 ? int32_t(random.Next()) - 128 : int32_t(random.Next() % 128);
        // Every fifth seed spans 1 to 8 steps, the others up to 256, with hi capped at 255. For lo
        // = -100 and a draw of 50, hi = -49.
        const int32_t hi = std::min(lo + 1 + int32_t(random.Next() % (seed % 5 == 0 ? 8 : 256)), 255);
        int32_t values[16];
        for (uint32_t k = 0; k < 16; ++k)
            values[k] = k == 0 ? lo : k == 15 ? hi : lo + int32_t(random.Next()) % (hi - lo + 1);
        ASSERT_EQ(StepIndices(values, lo, hi), StepIndicesReference(values, lo, hi))
            << "seed " << seed << ", " << lo << " to " << hi;
    }    // Values exactly on the thresholds between steps (t = k / 2).
    int32_t halves[16];
    // Values 0 to 14 in lanes 0 to 14; lane 15 repeats 14, the top of the range.
    for (uint32_t k = 0; k < 16; ++k)
        halves[k] = std::min(int32_t(k), 14);
    // EXPECT rather than ASSERT, as it is the test's last check.
    EXPECT_EQ(StepIndices(halves, 0, 14), StepIndicesReference(halves, 0, 14));
}

} // namespace
} // namespace bctest
