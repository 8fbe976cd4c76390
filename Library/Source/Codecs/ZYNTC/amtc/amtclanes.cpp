/*
 * Evaluates a 4 bpp candidate pair (A, B) over a block's influence window eight pixels at a time
 * in 16-bit SIMD lanes, beside the scalar recipes of AmtcWindow.h. The steps must run in this
 * order, because each reads what the one before wrote: PrepareLaneLayout assigns window pixels to
 * lanes from params alone, PrepareLaneSources loads the source pixels and their error scales,
 * PrepareLaneBases folds the neighbours' colours into per-lane bilinear and hard bases,
 * BuildLaneWindow applies modes and toggles, and EvaluateLaneWindow chooses each lane's entry and
 * totals the errors and colour-solve sums. Pixels the lanes do not cover (local-palette pixels and
 * short tails) are listed and go through ChooseSinglePixel on scalar recipes. The same kernel runs
 * as SSE2 or, under GCC on processors that have it, as AVX2 two groups at a time.
 */
#include "Codecs/ZYNTC/amtc/amtclanes.h"

#include <atomic>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zyntexture {

#if defined(__SSE2__)
namespace {

// One pixel's terms of the colour solve's sums, EndpointSums' order.
void AddSolveTerms(const AmtcModScratch& s, int64_t sums[11])
{
    // A pixel with no centre weight decodes the same whatever the candidate is, so it adds nothing
    // to the solve.
    if (s.CentreWeight == 0)
        return;
    // The pixel's colour is (8 - Value)/8 of A plus Value/8 of B, scaled by the centre weight:
    // Value 3 with CentreWeight 64 gives a = 320 and b = 192.
    const int64_t a = int64_t(8 - s.Value) * s.CentreWeight, b = int64_t(s.Value) * s.CentreWeight;
    // Every term is weighted by importance squared. The indices are 0 for a x a, 1 for b x b, 2
    // for a x b, 3..6 for a x residual per channel and 7..10 for b x residual per channel.
    const int64_t q2 = int64_t(s.Importance) * s.Importance;
    sums[0] += q2 * a * a;
    sums[1] += q2 * b * b;
    sums[2] += q2 * a * b;
    for (int c = 0; c < 4; ++c) {
        sums[3 + c] += q2 * a * s.Residual[c];
        sums[7 + c] += q2 * b * s.Residual[c];
    }
}

// These are aligned 16-byte stores and loads, so the int16 arrays passed must be 16-byte aligned.
inline void Store(int16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// Bitwise select: lanes come from x where mask is all ones and from y where it is zero, so every
// mask lane must be all ones or all zeros.
inline __m128i Pick(__m128i mask, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

// The AVX2 instantiations below are only ever inlined into the AVX2 entry
// (flatten), where no vector crosses a call: GCC's ABI note does not apply.
// (It is given where templates are instantiated, at the end of the file, so
// it stays off to the end.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The vector operations of the lane kernel, on one group of eight lanes
// (SSE2) or on two groups side by side (AVX2: the second group in the upper
// half; every operation below works within halves, so each half computes
// exactly what the SSE2 build computes for its group).
struct Sse2Ops {
    using V = __m128i;
    // The number of eight-lane groups one vector holds; the kernel steps through the groups by
    // this count.
    static constexpr uint32_t Groups = 1;
    static V Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static V Set16(int16_t x) { return _mm_set1_epi16(x); }
    static V Ones() { return _mm_set1_epi32(-1); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    template <int N> static V Srl16(V a) { return _mm_srli_epi16(a, N); }
    template <int N> static V Sra16(V a) { return _mm_srai_epi16(a, N); }
    template <int N> static V Sll16(V a) { return _mm_slli_epi16(a, N); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V Greater32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V Pack32(V a, V b) { return _mm_packs_epi32(a, b); }
    // Gives two mask bits per 16-bit lane, because movemask works on bytes; AddLightTerms relies
    // on that spacing.
    static int Mask(V a) { return _mm_movemask_epi8(a); }
    static void Store(int16_t* p, V a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
    // Sums the 32-bit lane partials in 64 bits, so the horizontal total cannot overflow.
    static int64_t Total(V v)
    {
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        return int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }
};

// GCC only: clang refuses AVX vectors in the shared kernel template, which is
// compiled for the default target before it is inlined into the AVX2 entry;
// a clang build (the fuzzing one) runs the SSE2 kernel.
#if defined(__GNUC__) && !defined(__clang__)
#define ZYNTEXLIB_AMTC_AVX2 1
#define ZYNTEXLIB_AVX2 __attribute__((target("avx2")))
struct Avx2Ops {
    using V = __m256i;
    static constexpr uint32_t Groups = 2;
    // Puts this group's field in the lower half and the same field of the next group,
    // sizeof(AmtcLaneGroup) bytes on, in the upper half. A pointer into groups[k] therefore also
    // reads groups[k + 1].
    ZYNTEXLIB_AVX2 static V Load(const int16_t* p)
    {
        const __m128i* first = reinterpret_cast<const __m128i*>(p);
        const __m128i* second = reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(p) + sizeof(AmtcLaneGroup));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(first)), _mm_load_si128(second), 1);
    }
    ZYNTEXLIB_AVX2 static V Set16(int16_t x) { return _mm256_set1_epi16(x); }
    ZYNTEXLIB_AVX2 static V Ones() { return _mm256_set1_epi32(-1); }
    ZYNTEXLIB_AVX2 static V Zero() { return _mm256_setzero_si256(); }
    ZYNTEXLIB_AVX2 static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    template <int N> ZYNTEXLIB_AVX2 static V Srl16(V a) { return _mm256_srli_epi16(a, N); }
    template <int N> ZYNTEXLIB_AVX2 static V Sra16(V a) { return _mm256_srai_epi16(a, N); }
    template <int N> ZYNTEXLIB_AVX2 static V Sll16(V a) { return _mm256_slli_epi16(a, N); }
    ZYNTEXLIB_AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
    ZYNTEXLIB_AVX2 static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    ZYNTEXLIB_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    ZYNTEXLIB_AVX2 static V Greater32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    // Packs within each 128-bit half, so each group's lane order is kept.
    ZYNTEXLIB_AVX2 static V Pack32(V a, V b) { return _mm256_packs_epi32(a, b); }
    // Gives 32 bits, two per lane over sixteen lanes.
    ZYNTEXLIB_AVX2 static int Mask(V a) { return _mm256_movemask_epi8(a); }
    ZYNTEXLIB_AVX2 static void Store(int16_t* p, V a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
    ZYNTEXLIB_AVX2 static int64_t Total(V v)
    {
        alignas(32) int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
        int64_t sum = 0;
        for (int32_t lane : lanes)
            sum += lane;
        return sum;
    }
};
#endif

// Solve sums of importance-128 lanes in 32-bit lanes: a weight is at most
// 8 x 64, a residual at most 255 either way, so a group adds under 2^20 a lane.
template <typename Ops, typename V>
inline void AddLaneTerms(V sums[11], const V& a, const V& b, const V r[4])
{
    // Madd multiplies adjacent 16-bit lanes and adds each pair into one 32-bit lane, so every
    // 32-bit sum holds two pixels' terms.
    sums[0] = Ops::Add32(sums[0], Ops::Madd(a, a));
    sums[1] = Ops::Add32(sums[1], Ops::Madd(b, b));
    sums[2] = Ops::Add32(sums[2], Ops::Madd(a, b));
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        sums[3 + c] = Ops::Add32(sums[3 + c], Ops::Madd(a, r[c]));
        sums[7 + c] = Ops::Add32(sums[7 + c], Ops::Madd(b, r[c]));
    }
}

// Importance-1 lanes (a punch-through pixel on entry 2, rare): added one by
// one; `mask` has two bits a lane.
template <typename Ops, typename V>
void AddLightTerms(int mask, const V& a, const V& b, const V r[4], int64_t sums[11])
{
    // This is eight lanes for SSE2 and sixteen for AVX2.
    constexpr int kLanes = int(sizeof(V) / 2);
    int16_t wa[kLanes], wb[kLanes], res[4][kLanes];
    Ops::Store(wa, a);
    Ops::Store(wb, b);
    for (int c = 0; c < 4; ++c)
        Ops::Store(res[c], r[c]);
    for (int l = 0; l < kLanes; ++l) {
        // Bit 2l of the byte mask is the low byte of lane l.
        if (!((unsigned(mask) >> (2 * l)) & 1))
            continue;
        // No importance factor is applied: importance 1 squared is 1, and these terms stay out of
        // the 128 x 128 scaling that the heavy sums get.
        sums[0] += int64_t(wa[l]) * wa[l];
        sums[1] += int64_t(wb[l]) * wb[l];
        sums[2] += int64_t(wa[l]) * wb[l];
        for (int c = 0; c < 4; ++c) {
            sums[3 + c] += int64_t(wa[l]) * res[c][l];
            sums[7 + c] += int64_t(wb[l]) * res[c][l];
        }
    }
}

// Chooses every pixel of `count` groups (a multiple of Ops::Groups, at most
// 8: a 9 x 9 window); adds the chosen errors (all and the block's own) and,
// unless `sums` is null, the solve sums.
template <typename Ops>
inline void ChooseLaneGroupsWith(const AmtcLaneGroup* groups, uint32_t count, const int32_t a[4], const int32_t b[4],
                                 int64_t& total, int64_t& own, int64_t* sums)
{
    using V = typename Ops::V;
    // A lane adds at most two errors of 3 x 255^2 + (30 x 255)^2 a group:
    // eight groups stay below 2^31.
    assert(count <= 8 && count % Ops::Groups == 0);
    // The candidate's working colours, broadcast to every lane.
    V centreA[4], centreB[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        centreA[c] = Ops::Set16(int16_t(a[c]));
        centreB[c] = Ops::Set16(int16_t(b[c]));
    }
    // 255 is the cap on a decoded channel.
    const V ones = Ops::Ones(), zero = Ops::Zero(), saturation = Ops::Set16(255);
    V heavy[11];
#pragma GCC unroll 11
    for (int k = 0; k < 11; ++k)
        heavy[k] = zero;
    // Heavy terms accumulate in 32-bit lanes and are reduced at the end; light terms go straight
    // into int64.
    int64_t light[11] = {};
    V totals = zero, owns = zero;
    // Decoded channel values from accumulators, as ExpandColour.
    const auto expand = [&](const V& acc, bool alpha) {
        // Colour channels decode as acc >> 3 + acc >> 8 and alpha as acc >> 2 + acc >> 6. Because
        // the shifts are logical, acc is read as unsigned. For example, acc = 64 x 31 = 1984 gives
        // 248 + 7 = 255.
        const V v = alpha ? Ops::Add16(Ops::template Srl16<2>(acc), Ops::template Srl16<6>(acc))
                          : Ops::Add16(Ops::template Srl16<3>(acc), Ops::template Srl16<8>(acc));
        return Ops::Min16(v, saturation);
    };
    const auto pick = [&](const V& mask, const V& x, const V& y) {
        return Ops::Or(Ops::And(mask, x), Ops::AndNot(mask, y));
    };
    // Each pass handles Ops::Groups groups; under AVX2, groups[k] and groups[k + 1] sit in the two
    // halves.
    for (uint32_t k = 0; k < count; k += Ops::Groups) {
        const AmtcLaneGroup& g = groups[k];
        // The per-lane centre weight (0 on inactive lanes) and the eighths of entries 1 and 2.
        const V cw = Ops::Load(g.CentreWeight), w1 = Ops::Load(g.Weight1), w2 = Ops::Load(g.Weight2);
        V entries[4][4]; // channel, entry (colours: masked differences to the source)
        V e[4][2] = {{zero, zero}, {zero, zero}, {zero, zero}, {zero, zero}}; // entry, lanes 0-3 / 4-7
#pragma GCC unroll 2
        for (int c = 0; c < 4; c += 2) {
            V d[2][4];
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                const int ch = c + h;
                // Decoded A and B for this channel: the stored base plus centre weight times the
                // candidate's working colour, then expanded.
                const V ca = expand(Ops::Add16(Ops::Load(g.BaseA[ch]), Ops::Mul16(cw, centreA[ch])), ch == 3);
                const V cb = expand(Ops::Add16(Ops::Load(g.BaseB[ch]), Ops::Mul16(cw, centreB[ch])), ch == 3);
                const V ca8 = Ops::template Sll16<3>(ca), diff = Ops::Sub16(cb, ca);
                entries[ch][0] = ca;
                // Entry 1 is (8A + (B - A) w1) >> 3; for example, A = 100, B = 200 and w1 = 3 give
                // (800 + 300) >> 3 = 137. Entry 2 uses w2 and is then ANDed with Keep2, which
                // clears punch-through channels.
                entries[ch][1] = Ops::template Sra16<3>(Ops::Add16(ca8, Ops::Mul16(diff, w1)));
                entries[ch][2] = Ops::And(Ops::template Sra16<3>(Ops::Add16(ca8, Ops::Mul16(diff, w2))),
                                          Ops::Load(g.Keep2[ch]));
                entries[ch][3] = cb;
                // Colour errors count once or not at all (hidden): a mask.
                const V source = Ops::Load(g.Source[ch]);
                // Alpha differences are multiplied by Scale: 30 for fully opaque or transparent
                // sources, 1 otherwise and 0 for absent lanes. Colour differences are ANDed with
                // Visible, which is all ones or zero, so hidden and absent lanes add no colour
                // error.
                const V scale = ch == 3 ? Ops::Load(g.Scale[3]) : Ops::Load(g.Visible[ch]);
#pragma GCC unroll 4
                for (int m = 0; m < 4; ++m) {
                    // The largest alpha difference, 255 x 30 = 7650, still fits in 16 bits.
                    d[h][m] = ch == 3 ? Ops::Mul16(Ops::Sub16(entries[ch][m], source), scale)
                                      : Ops::And(Ops::Sub16(entries[ch][m], source), scale);
                    // A colour's residual is minus its masked difference.
                    if (ch < 3)
                        entries[ch][m] = d[h][m];
                }
            }
#pragma GCC unroll 4
            for (int m = 0; m < 4; ++m) {
                // Channels c and c + 1 are interleaved, so one Madd adds both squared differences
                // of a pixel; lo covers lanes 0-3 and hi lanes 4-7. After both passes, e[m] holds
                // entry m's full four-channel error.
                const V lo = Ops::UnpackLo16(d[0][m], d[1][m]), hi = Ops::UnpackHi16(d[0][m], d[1][m]);
                e[m][0] = Ops::Add32(e[m][0], Ops::Madd(lo, lo));
                e[m][1] = Ops::Add32(e[m][1], Ops::Madd(hi, hi));
            }
        }
        // ChooseOfFour lane by lane.
        V is[4][2], best[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            // low1 means entry 3 strictly beats 0, and low2 means 1 strictly beats 2. first means
            // the winner of 0 and 3 strictly beats the winner of 1 and 2, so ties fall to 0, to 2
            // and then to the 1-2 winner.
            const V low1 = Ops::Greater32(e[0][h], e[3][h]), low2 = Ops::Greater32(e[2][h], e[1][h]);
            const V v1 = pick(low1, e[3][h], e[0][h]), v2 = pick(low2, e[1][h], e[2][h]);
            const V first = Ops::Greater32(v2, v1);
            best[h] = pick(first, v1, v2);
            // In each lane exactly one of is[0..3] is all ones.
            is[0][h] = Ops::AndNot(low1, first);
            is[3][h] = Ops::And(low1, first);
            is[1][h] = Ops::AndNot(first, low2);
            is[2][h] = Ops::AndNot(Ops::Or(first, low2), ones);
        }
        // Active leaves out absent lanes and local-palette lanes, whose errors the scalar path
        // adds, and Own marks the centre block's pixels. UnpackLo16(x, x) widens each 16-bit mask
        // to 32 bits for lanes 0-3, and UnpackHi16 does the same for lanes 4-7.
        const V own16 = Ops::Load(g.Own), active16 = Ops::Load(g.Active);
        best[0] = Ops::And(best[0], Ops::UnpackLo16(active16, active16));
        best[1] = Ops::And(best[1], Ops::UnpackHi16(active16, active16));
        totals = Ops::Add32(totals, Ops::Add32(best[0], best[1]));
        owns = Ops::Add32(owns, Ops::Add32(Ops::And(best[0], Ops::UnpackLo16(own16, own16)),
                                           Ops::And(best[1], Ops::UnpackHi16(own16, own16))));
        // Without sums, only the errors are needed.
        if (!sums)
            continue;
        // Saturating packs keep -1 and 0 masks as -1 and 0 in 16 bits, back in lane order.
        const V pick0 = Ops::Pack32(is[0][0], is[0][1]), pick1 = Ops::Pack32(is[1][0], is[1][1]),
                pick2 = Ops::Pack32(is[2][0], is[2][1]), pick3 = Ops::Pack32(is[3][0], is[3][1]);
        const auto select = [&](const V& x0, const V& x1, const V& x2, const V& x3) {
            return Ops::Or(Ops::Or(Ops::And(pick0, x0), Ops::And(pick1, x1)),
                           Ops::Or(Ops::And(pick2, x2), Ops::And(pick3, x3)));
        };
        V residual[4];
#pragma GCC unroll 3
        // The colour entries now hold masked differences (entry - source), so negating them gives
        // source - entry where colours count and 0 where they are hidden.
        for (int c = 0; c < 3; ++c)
            residual[c] = Ops::Sub16(zero, select(entries[c][0], entries[c][1], entries[c][2], entries[c][3]));
        // Alpha always counts (lanes without weight add nothing to the sums).
        residual[3] = Ops::Sub16(Ops::Load(g.Source[3]), select(entries[3][0], entries[3][1], entries[3][2], entries[3][3]));
        // The chosen entry's modulation, in eighths.
        const V value = select(Ops::Load(g.Value[0]), Ops::Load(g.Value[1]), Ops::Load(g.Value[2]), Ops::Load(g.Value[3]));
        // wa and wb are AddSolveTerms' a and b, at most 8 x 64 = 512.
        const V wa = Ops::Mul16(Ops::Sub16(Ops::Set16(8), value), cw);
        const V wb = Ops::Mul16(value, cw);
        // Light lanes are punch-through pixels that chose entry 2; they weigh with importance 1
        // instead of 128.
        const V lightLanes = Ops::And(pick2, Ops::Load(g.Light));
        const int lightMask = Ops::Mask(lightLanes);
        if (lightMask == 0) {
            AddLaneTerms<Ops>(heavy, wa, wb, residual);
        } else {
            // Zeroing the light lanes' weights drops them from the heavy sums; they are then added
            // one by one in 64 bits.
            AddLaneTerms<Ops>(heavy, Ops::AndNot(lightLanes, wa), Ops::AndNot(lightLanes, wb), residual);
            AddLightTerms<Ops>(lightMask, wa, wb, residual, light);
        }
    }
    // The results are added to total, own and sums, not assigned, so the caller zeroes them first.
    total += Ops::Total(totals);
    own += Ops::Total(owns);
    if (!sums)
        return;
    // Heavy lanes carry importance 128; the 128 x 128 factor is applied once here rather than per
    // term.
    for (int k = 0; k < 11; ++k)
        sums[k] += Ops::Total(heavy[k]) * (128 * 128) + light[k];
}

#if defined(ZYNTEXLIB_AMTC_AVX2)
// flatten: the kernel and its operations are inlined here, so they run with
// AVX2 enabled and no AVX vector crosses a call.
__attribute__((target("avx2"), flatten)) void ChooseLaneGroupsAvx2(const AmtcLaneGroup* groups, uint32_t count,
                                                                    const int32_t a[4], const int32_t b[4],
                                                                    int64_t& total, int64_t& own, int64_t* sums)
{
    ChooseLaneGroupsWith<Avx2Ops>(groups, count, a, b, total, own, sums);
}
#endif

// When set, ChooseLaneGroups skips AVX2 and runs only the SSE2 kernel. Relaxed ordering is enough
// because both paths give the same values.
std::atomic<bool> gPlainOnly{false};

bool Avx2Usable()
{
#if defined(ZYNTEXLIB_AMTC_AVX2)
    // The processor check runs once and is cached in a function-local static.
    static const bool usable = __builtin_cpu_supports("avx2");
    return usable;
#else
    return false;
#endif
}

// AVX2 (two groups at a time) where the processor has it, the SSE2 build
// for the rest; the same values either way.
void ChooseLaneGroups(const AmtcLaneGroup* groups, uint32_t count, const int32_t a[4], const int32_t b[4],
                      int64_t& total, int64_t& own, int64_t* sums)
{
    uint32_t done = 0;
#if defined(ZYNTEXLIB_AMTC_AVX2)
    if (Avx2Usable() && !gPlainOnly.load(std::memory_order_relaxed)) {
        // An even number of groups goes through AVX2 two at a time, and an odd last group goes
        // through SSE2. With count 7, AVX2 handles groups 0-5 and SSE2 handles group 6.
        done = count & ~1u;
        if (done)
            ChooseLaneGroupsAvx2(groups, done, a, b, total, own, sums);
    }
#endif
    if (done < count)
        ChooseLaneGroupsWith<Sse2Ops>(groups + done, count - done, a, b, total, own, sums);
}

// Eight rows of eight 16-bit values turned into eight columns.
void Transpose8(const __m128i rows[8], int16_t (*columns)[8])
{
    // Element c of row r ends up in columns[c][r], after three rounds of 16-, 32- and 64-bit
    // interleaves. columns must be 16-byte aligned because Store is aligned.
    const __m128i a0 = _mm_unpacklo_epi16(rows[0], rows[1]), a1 = _mm_unpackhi_epi16(rows[0], rows[1]);
    const __m128i a2 = _mm_unpacklo_epi16(rows[2], rows[3]), a3 = _mm_unpackhi_epi16(rows[2], rows[3]);
    const __m128i a4 = _mm_unpacklo_epi16(rows[4], rows[5]), a5 = _mm_unpackhi_epi16(rows[4], rows[5]);
    const __m128i a6 = _mm_unpacklo_epi16(rows[6], rows[7]), a7 = _mm_unpackhi_epi16(rows[6], rows[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    Store(columns[0], _mm_unpacklo_epi64(b0, b4));
    Store(columns[1], _mm_unpackhi_epi64(b0, b4));
    Store(columns[2], _mm_unpacklo_epi64(b1, b5));
    Store(columns[3], _mm_unpackhi_epi64(b1, b5));
    Store(columns[4], _mm_unpacklo_epi64(b2, b6));
    Store(columns[5], _mm_unpackhi_epi64(b2, b6));
    Store(columns[6], _mm_unpacklo_epi64(b3, b7));
    Store(columns[7], _mm_unpackhi_epi64(b3, b7));
}

} // namespace

// Returns whether the processor has AVX2, whatever the flag is now set to.
bool UseAmtcLanesPlainOnly(bool plainOnly)
{
    gPlainOnly.store(plainOnly, std::memory_order_relaxed);
    return Avx2Usable();
}

void PrepareLaneLayout(const AmtcParams& params, AmtcLaneWindow& lanes)
{
    // The lane layout and the weights below are built for 4 bpp only.
    assert(params.Bpp == 4);
    const int bw = params.BlockWidth, bh = params.BlockHeight;
    const int ww = params.WindowWidth, wh = params.WindowHeight;
    std::memset(&lanes, 0, sizeof(lanes));
    // 0xFF marks a lane with no pixel. The zeroed groups leave such lanes absent (Present 0) with
    // zero corner weights.
    std::memset(lanes.Pixel, 0xFF, sizeof(lanes.Pixel));
    uint32_t lane = 0, tails = 0;
    // The first pass takes the pixels inside the window's edge and the second the edge (border)
    // pixels; each pass starts on a fresh group.
    for (int border = 0; border < 2; ++border) {
        uint8_t list[kAmtcMaxWindow];
        uint32_t count = 0;
        for (int wy = 0; wy < wh; ++wy)
            for (int wx = 0; wx < ww; ++wx) {
                const bool edge = wy == 0 || wx == 0 || wy == wh - 1 || wx == ww - 1;
                if (edge == (border == 1))
                    list[count++] = uint8_t(wy * ww + wx);
            }
        // A pass's last partial group goes to the scalar path as a tail only when it would hold
        // one or two pixels; larger remainders fill a group padded with absent lanes. In a 9 x 9
        // window, the 49 inner pixels give six groups and a tail of one, and the 32 border pixels
        // give four groups and no tail.
        const uint32_t tail = count % 8 <= 2 ? count % 8 : 0;
        for (uint32_t j = count - tail; j < count; ++j)
            lanes.Tail[tails++] = list[j];
        // Tail lists the inner tail pixels first, then the border ones.
        if (border == 0)
            lanes.InnerTail = tails;
        else
            lanes.BorderTail = tails - lanes.InnerTail;
        for (uint32_t j = 0; j + tail < count; ++j) {
                const int wx = list[j] % ww, wy = list[j] / ww;
                lanes.Pixel[lane] = list[j];
                // The cell and weights of the decoder's bilinear upscale.
                const int pr = wy / bh, pc = wx / bw, fy = wy % bh, fx = wx % bw;
                // The cell's right and lower blocks, clamped to the third column and row.
                const int rr = pr + 1 > 2 ? 2 : pr + 1, qc = pc + 1 > 2 ? 2 : pc + 1;
                // Weights are in 64ths. For example, fx = 1 and fy = 2 give x = 2 and y = 4, so
                // the weights are 24, 8, 24 and 8, which sum to 64.
                const int x = 2 * fx, y = 2 * fy;
                const int corners[4] = {pr * 3 + pc, pr * 3 + qc, rr * 3 + pc, rr * 3 + qc};
                const int weights[4] = {(8 - x) * (8 - y), x * (8 - y), (8 - x) * y, x * y};
                for (int k = 0; k < 4; ++k) {
                    lanes.Corner[lane][k] = uint8_t(corners[k]);
                    lanes.CornerWeight[lane][k] = int16_t(weights[k]);
                }
                // The own block is the cell's origin block, moved one column right when fx is at
                // least half a block and one row down when fy is.
                lanes.OwnBlock[lane] = uint8_t((pr + (fy >= bh / 2 ? 1 : 0)) * 3 + pc + (fx >= bw / 2 ? 1 : 0));
                // Only a cell's origin pixel (fx = fy = 0) is barred from being local-palette.
                lanes.Origin[lane] = (fx | fy) == 0;
                AmtcLaneGroup& g = lanes.Groups[lane / 8];
                g.Present[lane % 8] = -1;
                g.Origin[lane % 8] = int16_t(lanes.Origin[lane] ? -1 : 0);
                // Per-block masks: CellOf marks the lanes whose cell starts in a block, and OwnOf
                // marks the lanes a block owns. BuildLaneWindow ORs them according to each block's
                // mode.
                g.CellOf[corners[0]][lane % 8] = -1;
                g.OwnOf[lanes.OwnBlock[lane]][lane % 8] = -1;
                // Lanes from half a block to one and a half blocks in both directions feed
                // errors.Own.
                g.Own[lane % 8] = int16_t(wy >= bh / 2 && wy < 3 * bh / 2 && wx >= bw / 2 && wx < 3 * bw / 2 ? -1 : 0);
                ++lane;
            }
        const uint32_t groups = (lane + 7) / 8;
        if (border == 0)
            lanes.InnerGroups = groups;
        else
            lanes.BorderGroups = groups - lanes.InnerGroups;
        // The next pass starts on a group boundary, so no group mixes inner and border pixels.
        lane = groups * 8;
    }
}

// Needs PrepareLaneLayout's layout. pixels is the window's RGBA8 source, four bytes per window
// pixel in row order.
void PrepareLaneSources(const AmtcParams& params, const uint8_t* pixels, AmtcLaneWindow& lanes)
{
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
    const __m128i versionII = params.VersionII ? ones : zero;
    for (uint32_t k = 0; k < lanes.InnerGroups + lanes.BorderGroups; ++k) {
        AmtcLaneGroup& g = lanes.Groups[k];
        int32_t words[8];
        for (int l = 0; l < 8; ++l) {
            const uint32_t pixel = lanes.Pixel[k * 8 + l];
            words[l] = 0;
            // Absent lanes read as zero.
            if (pixel != 0xFF)
                std::memcpy(&words[l], pixels + pixel * 4, 4);
        }
        // RGBA bytes of eight pixels to four channels of eight lanes.
        const __m128i low = _mm_setr_epi32(words[0], words[1], words[2], words[3]);
        const __m128i high = _mm_setr_epi32(words[4], words[5], words[6], words[7]);
        // The bytes are widened to 16 bits and interleaved until each register holds one channel
        // of all eight pixels, Source[0] holding reds 0..7.
        const __m128i p01 = _mm_unpacklo_epi8(low, zero), p23 = _mm_unpackhi_epi8(low, zero);
        const __m128i p45 = _mm_unpacklo_epi8(high, zero), p67 = _mm_unpackhi_epi8(high, zero);
        const __m128i t0 = _mm_unpacklo_epi16(p01, p23), t1 = _mm_unpackhi_epi16(p01, p23);
        const __m128i t2 = _mm_unpacklo_epi16(p45, p67), t3 = _mm_unpackhi_epi16(p45, p67);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i alpha = _mm_unpackhi_epi64(u1, u3);
        Store(g.Source[0], _mm_unpacklo_epi64(u0, u2));
        Store(g.Source[1], _mm_unpackhi_epi64(u0, u2));
        Store(g.Source[2], _mm_unpacklo_epi64(u1, u3));
        Store(g.Source[3], alpha);
        const __m128i present = Load(g.Present);
        const __m128i transparent = _mm_cmpeq_epi16(alpha, zero);
        // A pixel is hidden when its source is transparent in ZYNTC II, where only alpha counts.
        const __m128i hidden = _mm_and_si128(transparent, versionII);
        const __m128i extreme = _mm_or_si128(transparent, _mm_cmpeq_epi16(alpha, _mm_set1_epi16(255)));
        // Scale[0..2] is 1 on visible present lanes and 0 elsewhere. The kernel reads Visible, the
        // same choice as a mask, for colours.
        const __m128i colourScale = _mm_and_si128(_mm_andnot_si128(hidden, _mm_set1_epi16(1)), present);
        const __m128i colourVisible = _mm_andnot_si128(hidden, present);
        for (int c = 0; c < 3; ++c) {
            Store(g.Scale[c], colourScale);
            Store(g.Visible[c], colourVisible);
        }
        // Alpha counts 30 times at source alpha 0 or 255 and once otherwise, and not at all on
        // absent lanes.
        Store(g.Scale[3], _mm_and_si128(Pick(extreme, _mm_set1_epi16(30), _mm_set1_epi16(1)), present));
        Store(g.Visible[3], present);
    }
}

// Reads colours.Colours and colours.Centre, so these must already be prepared; the lane layout
// must be too.
void PrepareLaneBases(const AmtcParams& params, AmtcWindowBases& colours, AmtcLaneWindow& lanes)
{
    // The tails take their recipes from the bases.
    PrepareListedBases(params, lanes.Tail, lanes.InnerTail + lanes.BorderTail, colours);
    // The centre's share stays out of the bases: its colours count zero.
    __m128i colour[9], hard[9];
    // A block's lane vector holds A's four working channels, then B's. hard is that colour in
    // 64ths, the base of a pixel its own block fully sets.
    for (int b = 0; b < 9; ++b) {
        const int32_t(*c)[4] = colours.Colours[b];
        colour[b] = colours.Centre[b] ? _mm_setzero_si128()
                                      : _mm_setr_epi16(int16_t(c[0][0]), int16_t(c[0][1]), int16_t(c[0][2]),
                                                       int16_t(c[0][3]), int16_t(c[1][0]), int16_t(c[1][1]),
                                                       int16_t(c[1][2]), int16_t(c[1][3]));
        hard[b] = _mm_slli_epi16(colour[b], 6);
    }
    for (uint32_t k = 0; k < lanes.InnerGroups + lanes.BorderGroups; ++k) {
        AmtcLaneGroup& g = lanes.Groups[k];
        __m128i soft[8], own[8];
        for (int l = 0; l < 8; ++l) {
            const uint32_t lane = k * 8 + l;
            __m128i acc = _mm_setzero_si128();
            int centreWeight = 0;
            // A bilinear sum over the cell's four corners. The weights total 64, so with working
            // channels up to 31 a lane stays below 2^11.
            for (int j = 0; j < 4; ++j) {
                const uint8_t block = lanes.Corner[lane][j];
                const int16_t w = lanes.CornerWeight[lane][j];
                acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_set1_epi16(w), colour[block]));
                // The centre's corners contribute weight only; the kernel adds centre weight times
                // the candidate's colour.
                centreWeight += colours.Centre[block] ? w : 0;
            }
            const bool present = lanes.Pixel[lane] != 0xFF;
            soft[l] = acc; // no pixel: no weights
            g.SoftCentre[l] = int16_t(centreWeight);
            // Absent lanes get a zero hard base and zero hard centre weight.
            own[l] = present ? hard[lanes.OwnBlock[lane]] : _mm_setzero_si128();
            g.HardCentre[l] = int16_t(present && colours.Centre[lanes.OwnBlock[lane]] ? 64 : 0);
        }
        // Turns lane-major vectors into channel-major rows: SoftBase[0..3] are A's channels and
        // [4..7] B's, each over the group's eight lanes.
        Transpose8(soft, g.SoftBase);
        Transpose8(own, g.HardBase);
    }
}

// Returns whether no border pixel, in lanes or listed, has centre weight or a local-palette entry
// taken from the centre.
bool BuildLaneWindow(uint32_t centreMode, const AmtcWindowBases& colours, const uint32_t modes[9], uint32_t toggles,
                     const AmtcParams& params, AmtcPixelRecipe* recipes, AmtcLaneWindow& lanes)
{
    uint32_t mode[9];
    // The modes as the builds read them, with the centre mode and toggles applied.
    WindowModes(centreMode, colours, modes, toggles, params, mode);
    bool hardOf[9], flagOf[9];
    for (int b = 0; b < 9; ++b) {
        hardOf[b] = (mode[b] & 2) != 0;
        flagOf[b] = (mode[b] & 1) != 0;
    }
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
    const __m128i three = _mm_set1_epi16(3), four = _mm_set1_epi16(4), five = _mm_set1_epi16(5);
    const bool II = params.VersionII;
    bool independent = true;
    uint32_t local = 0;
    const uint32_t groups = lanes.InnerGroups + lanes.BorderGroups;
    for (uint32_t k = 0; k < groups; ++k) {
        AmtcLaneGroup& g = lanes.Groups[k];
        // Just before the first border group, the inner tails join the listed pixels. lanes.Local
        // thus lists every inner pixel before any border pixel, and InnerLocal counts the inner
        // ones.
        if (k == lanes.InnerGroups) {
            for (uint32_t t = 0; t < lanes.InnerTail; ++t)
                lanes.Local[local++] = lanes.Tail[t];
            lanes.InnerLocal = local;
        }
        // Hard where the cell's origin block is hard, flagged where the own
        // block has the modulation flag; both: the local palette, except at
        // the cell's origin.
        __m128i hard = zero, flag = zero;
        for (int block = 0; block < 9; ++block) {
            if (hardOf[block])
                hard = _mm_or_si128(hard, Load(g.CellOf[block]));
            if (flagOf[block])
                flag = _mm_or_si128(flag, Load(g.OwnOf[block]));
        }
        const __m128i present = Load(g.Present);
        // Local-palette lanes are present lanes that are both hard and flagged, other than a cell
        // origin; the scalar path handles them.
        const __m128i localPalette = _mm_andnot_si128(Load(g.Origin), _mm_and_si128(_mm_and_si128(hard, flag), present));
        // Light lanes are flagged but not hard: punch-through pixels.
        const __m128i light = _mm_andnot_si128(hard, _mm_and_si128(flag, present));
        const __m128i active = _mm_andnot_si128(localPalette, present);
        // There are two mask bits per lane; bit 2l stands for lane l.
        const int lanesLocal = _mm_movemask_epi8(localPalette);
        if (lanesLocal != 0)
            for (uint32_t l = 0; l < 8; ++l)
                if ((lanesLocal >> (2 * l)) & 1)
                    lanes.Local[local++] = lanes.Pixel[k * 8 + l];
        // The soft and hard pixels' fields, as BuildWindowRecipes sets them.
        for (int c = 0; c < 4; ++c) {
            // Hard lanes take their own block's base, and soft lanes the bilinear base.
            Store(g.BaseA[c], Pick(hard, Load(g.HardBase[c]), Load(g.SoftBase[c])));
            Store(g.BaseB[c], Pick(hard, Load(g.HardBase[4 + c]), Load(g.SoftBase[4 + c])));
            // Entry 2 of a punch-through pixel: ZYNTC II clears it, ZYNTC I its alpha.
            Store(g.Keep2[c], II || c == 3 ? _mm_andnot_si128(light, ones) : ones);
        }
        // Inactive lanes get zero centre weight, which keeps them out of the solve sums.
        const __m128i centreWeight = _mm_and_si128(Pick(hard, Load(g.HardCentre), Load(g.SoftCentre)), active);
        Store(g.CentreWeight, centreWeight);
        // Any border lane with centre weight makes the border depend on the candidate.
        if (k >= lanes.InnerGroups && _mm_movemask_epi8(_mm_cmpeq_epi16(centreWeight, zero)) != 0xFFFF)
            independent = false;
        // Weights are in eighths: entries 1 and 2 lie 3/8 and 5/8 of the way from A to B, or both
        // at 4/8 for punch-through pixels.
        Store(g.Weight1, Pick(light, four, three));
        Store(g.Weight2, Pick(light, four, five));
        Store(g.Value[0], zero);
        Store(g.Value[1], Pick(light, four, three));
        Store(g.Value[2], Pick(light, II ? zero : four, five));
        Store(g.Value[3], _mm_set1_epi16(8));
        Store(g.Light, light);
        Store(g.Active, active);
    }
    // With no border groups the loop never reaches InnerGroups, so the inner tails are added here
    // instead.
    if (lanes.BorderGroups == 0) {
        for (uint32_t t = 0; t < lanes.InnerTail; ++t)
            lanes.Local[local++] = lanes.Tail[t];
        lanes.InnerLocal = local;
    }
    for (uint32_t t = lanes.InnerTail; t < lanes.InnerTail + lanes.BorderTail; ++t)
        lanes.Local[local++] = lanes.Tail[t];
    lanes.BorderLocal = local - lanes.InnerLocal;
    if (local > 0) {
        // Scalar recipes are built only for the listed pixels; lane pixels need none.
        BuildListedRecipes(centreMode, colours, modes, toggles, params, lanes.Local, local, recipes);
        // The listed border pixels decide independence by the same test as RecipeMovesWithCentre.
        for (uint32_t k = lanes.InnerLocal; k < local; ++k) {
            const AmtcPixelRecipe& r = recipes[lanes.Local[k]];
            independent = independent && r.CentreWeight == 0 &&
                          (r.LpCentre[0] | r.LpCentre[1] | r.LpCentre[2] | r.LpCentre[3]) == 0;
        }
    }
    return independent;
}

// Sets errors.Influenced and errors.Own, and errors.Border only on the first step. Scratch is
// written only for listed pixels: the lane pixels' choices reach only the errors and the sums.
// Either sums pointer may be null.
void EvaluateLaneWindow(const AmtcParams& params, const AmtcLaneWindow& lanes, const AmtcPixelRecipe* recipes,
                        const uint8_t* pixels, uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch,
                        bool firstStep, AmtcErrors& errors, int64_t sums[11], int64_t borderSums[11])
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    const bool II = params.VersionII;
    int64_t inner = 0, own = 0;
    if (sums)
        std::memset(sums, 0, sizeof(int64_t) * 11);
    // Inner lane groups are evaluated first, then the listed inner pixels.
    ChooseLaneGroups(lanes.Groups, lanes.InnerGroups, a, b, inner, own, sums);
    for (uint32_t k = 0; k < lanes.InnerLocal; ++k) {
        const uint32_t i = lanes.Local[k];
        const int32_t e = ChooseSinglePixel(recipes[i], a, b, pixels + i * 4, II, scratch[i]);
        inner += e;
        // 1 is the value of EAmtcPixelClass::Own.
        own += recipes[i].Class == 1 ? e : 0;
        if (sums)
            AddSolveTerms(scratch[i], sums);
    }
    errors.Influenced = inner;
    errors.Own = own;
    // After the first step, errors.Border and borderSums keep what the caller last left in them.
    if (!firstStep)
        return;
    int64_t border = 0, unused = 0;
    if (borderSums)
        std::memset(borderSums, 0, sizeof(int64_t) * 11);
    // The own-block errors of border pixels are discarded; Border counts every border pixel.
    ChooseLaneGroups(lanes.Groups + lanes.InnerGroups, lanes.BorderGroups, a, b, border, unused, borderSums);
    for (uint32_t k = lanes.InnerLocal; k < lanes.InnerLocal + lanes.BorderLocal; ++k) {
        const uint32_t i = lanes.Local[k];
        border += ChooseSinglePixel(recipes[i], a, b, pixels + i * 4, II, scratch[i]);
        if (borderSums)
            AddSolveTerms(scratch[i], borderSums);
    }
    errors.Border = border;
}
#else
// Without SSE2 there is no lane path, so there is no AVX2 either.
bool UseAmtcLanesPlainOnly(bool)
{
    return false;
}
// Never called without SSE2 (kAmtcLanes is false).
void PrepareLaneLayout(const AmtcParams&, AmtcLaneWindow&) {}
void PrepareLaneSources(const AmtcParams&, const uint8_t*, AmtcLaneWindow&) {}
void PrepareLaneBases(const AmtcParams&, AmtcWindowBases&, AmtcLaneWindow&) {}
// Reports no independence.
bool BuildLaneWindow(uint32_t, const AmtcWindowBases&, const uint32_t*, uint32_t, const AmtcParams&, AmtcPixelRecipe*,
                     AmtcLaneWindow&)
{
    return false;
}
void EvaluateLaneWindow(const AmtcParams&, const AmtcLaneWindow&, const AmtcPixelRecipe*, const uint8_t*, uint32_t,
                        uint32_t, AmtcModScratch*, bool, AmtcErrors&, int64_t*, int64_t*)
{
}
#endif

} // namespace zyntexture
