#include "Codecs/ZYNTC/amtc/AmtcLaneOps.h"
#include "Codecs/ZYNTC/amtc/AmtcLaneWindow4.h"
#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "TestHooks.h"

#include <atomic>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zyntexture {

#if defined(__SSE2__)
namespace {

using namespace amtclanes;

// One pixel's terms of the colour solve's sums.
void AddSolveTerms(const AmtcModScratch& s, AmtcEndpointSums& sums)
{
    if (s.CentreWeight == 0)
        return;
    using S = AmtcEndpointSums;
    const int64_t a = int64_t(8 - s.Value) * s.CentreWeight, b = int64_t(s.Value) * s.CentreWeight;
    const int64_t q2 = int64_t(s.Importance) * s.Importance;
    const int64_t qa = q2 * a, qb = q2 * b;
    sums.Terms[S::kT] += qa * a;
    sums.Terms[S::kU] += qb * b;
    sums.Terms[S::kV] += qa * b;
    for (int c = 0; c < 4; ++c) {
        sums.Terms[S::kG + c] += qa * s.Residual[c];
        sums.Terms[S::kF + c] += qb * s.Residual[c];
    }
}

inline void Store(int16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store(int32_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i Pick(__m128i mask, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

// How the kernel takes a window's alpha: as it comes, with some colours
// hidden (masked) in it, or known to decode 255 in every entry but a cleared
// one (opaque sources, bases and centre pair).
enum LaneAlpha { kAlphaPlain, kAlphaHidden, kAlphaOpaque };

// At most this many groups a call: a 32-bit error lane then adds at most
// 36 pixel errors of 3 x 255^2 + (30 x 255)^2, below 2^31, and a solve
// sum stays far below.
constexpr uint32_t kMaxKernelGroups = 9;

// What the solve sums need of a step's choices: the residual of entry k is
// (Up - Diff x w_k) >> 3 (but the source for a cleared entry 2), Weight the
// chosen w_k, Light the punch-through lanes that chose entry 2.
template <typename Ops> struct LaneChoices {
    typename Ops::V Up[4], Diff[4];
    typename Ops::V Weight, Light;
};

// The solve sums of `steps` steps' choices in 32-bit lanes: over the
// importance-128 lanes or (`Light`) over the importance-1 ones.
template <typename Ops, bool II, int Alpha, bool Light>
inline void AddChosenTerms(const AmtcLaneGroup* groups, uint32_t steps, const LaneChoices<Ops>* choices,
                           int32_t out[AmtcEndpointSums::kCount + 1])
{
    using V = typename Ops::V;
    constexpr uint32_t kSteps = kAmtcGroupLanes / Ops::Lanes;
    const V zero = Ops::Zero(), eight = Ops::Set16(8);
    V acc[AmtcEndpointSums::kCount];
#pragma GCC unroll 11
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        acc[k] = zero;
    for (uint32_t step = 0; step < steps; ++step) {
        const LaneChoices<Ops>& p = choices[step];
        if (Light && Ops::Mask(p.Light) == 0)
            continue;
        const AmtcLaneGroup& g = groups[step / kSteps];
        const uint32_t o = step % kSteps * Ops::Lanes;
        const V cw = Ops::Load(g.CentreWeight + o);
        // Opaque windows: no lane chose a cleared entry 2 (it misses alpha
        // by 255, far more than any other entry misses), and every other
        // entry's alpha is the source's.
        constexpr bool kOpaque = Alpha == kAlphaOpaque;
        V residual[4];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            if (c == 3 && kOpaque) {
                residual[c] = zero;
                continue;
            }
            residual[c] = Ops::template Sra16<3>(Ops::Sub16(p.Up[c], Ops::Mul16(p.Diff[c], p.Weight)));
            if ((II || c == 3) && !kOpaque)
                residual[c] = Ops::Blend(p.Light, Ops::Load(g.Source[c] + o), residual[c]);
            if (c < 3 && Alpha == kAlphaHidden)
                residual[c] = Ops::And(residual[c], Ops::Load(g.Visible + o));
        }
        // ZYNTC II's cleared entry 2 has modulation 0 for the solve.
        const V value = Light && II ? zero : p.Weight;
        const V wa = Ops::Mul16(Ops::Sub16(eight, value), cw), wb = Ops::Mul16(value, cw);
        if (kOpaque)
            AddLaneTerms<Ops, 3>(acc, wa, wb, residual);
        else if (Light)
            AddLaneTerms<Ops>(acc, Ops::And(p.Light, wa), Ops::And(p.Light, wb), residual);
        else
            AddLaneTerms<Ops>(acc, Ops::AndNot(p.Light, wa), Ops::AndNot(p.Light, wb), residual);
    }
    SumLanes<Ops>(acc, out);
}

// Chooses every pixel of `count` groups; sets the chosen errors (all and the
// block's own) and, unless `sums` is null, the solve sums. `II`: a
// punch-through entry 2 is cleared in every channel, not only alpha.
// `Alpha`: a LaneAlpha.
template <typename Ops, bool II, int Alpha>
inline void ChooseLaneGroupsWith(const AmtcLaneGroup* groups, uint32_t count, const int32_t a[4], const int32_t b[4],
                                 int64_t& total, int64_t& own, AmtcEndpointSums* sums)
{
    using V = typename Ops::V;
    constexpr uint32_t kSteps = kAmtcGroupLanes / Ops::Lanes;
    assert(count <= kMaxKernelGroups);
    LaneChoices<Ops> choices[kMaxKernelGroups * kSteps];
    V centreA[4], centreB[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        centreA[c] = Ops::Set16(int16_t(a[c]));
        centreB[c] = Ops::Set16(int16_t(b[c]));
    }
    const V zero = Ops::Zero(), seven = Ops::Set16(7), eight = Ops::Set16(8);
    V totals = zero, owns = zero, anyLight = zero;
    // Decoded channel values from accumulators, as ExpandColour. A pixel's
    // weights add up to 64 and working colours have 5 bits (alpha 4), so an
    // accumulator is at most 64 x 31 (64 x 15) and the value at most 255:
    // no clamp.
    const auto expand = [&](const V& acc, bool alpha) {
        return alpha ? Ops::Add16(Ops::template Srl16<2>(acc), Ops::template Srl16<6>(acc))
                     : Ops::Add16(Ops::template Srl16<3>(acc), Ops::template Srl16<8>(acc));
    };
    for (uint32_t step = 0; step < count * kSteps; ++step) {
        const AmtcLaneGroup& g = groups[step / kSteps];
        const uint32_t o = step % kSteps * Ops::Lanes; // first lane
        LaneChoices<Ops>& p = choices[step];
        const V cw = Ops::Load(g.CentreWeight + o), w1 = Ops::Load(g.Weight1 + o), w2 = Ops::Load(g.Weight2 + o);
        const V punch = Ops::Load(g.Light + o);
        // Entry k = (8 A + (B - A) w_k) >> 3 with w = 0, w1, w2, 8, so its
        // difference to the source S is (8 (A - S) + (B - A) w_k) >> 3, and
        // the residual S - entry is (8 (S - A) + 7 - (B - A) w_k) >> 3. A
        // cleared entry's difference is -S.
        V e[4][2] = {{zero, zero}, {zero, zero}, {zero, zero}, {zero, zero}}; // entry, 32-bit lanes [0] / [1]
#pragma GCC unroll 2
        for (int c = 0; c < 4; c += 2) {
            V d[2][4];
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                const int ch = c + h;
                if (ch == 3 && Alpha == kAlphaOpaque) {
                    // Only a cleared entry 2 misses: by 255, counted 30 times.
                    d[h][0] = d[h][1] = d[h][3] = zero;
                    d[h][2] = Ops::And(punch, Ops::Set16(-255 * 30));
                    continue;
                }
                const V ca = expand(Ops::Add16(Ops::Load(g.BaseA[ch] + o), Ops::Mul16(cw, centreA[ch])), ch == 3);
                const V cb = expand(Ops::Add16(Ops::Load(g.BaseB[ch] + o), Ops::Mul16(cw, centreB[ch])), ch == 3);
                const V source = Ops::Load(g.Source[ch] + o);
                const V diff = Ops::Sub16(cb, ca);
                d[h][0] = Ops::Sub16(ca, source);
                const V scaled = Ops::template Sll16<3>(d[h][0]);
                p.Up[ch] = Ops::Sub16(seven, scaled);
                p.Diff[ch] = diff;
                d[h][1] = Ops::template Sra16<3>(Ops::Add16(scaled, Ops::Mul16(diff, w1)));
                d[h][2] = Ops::template Sra16<3>(Ops::Add16(scaled, Ops::Mul16(diff, w2)));
                if (II || ch == 3)
                    d[h][2] = Ops::Blend(punch, Ops::Sub16(zero, source), d[h][2]);
                d[h][3] = Ops::Sub16(cb, source);
                // Alpha errors count 30 or 1 times, colour errors once or
                // (hidden) not at all.
                if (ch == 3) {
                    const V scale = Ops::Load(g.AlphaScale + o);
#pragma GCC unroll 4
                    for (int m = 0; m < 4; ++m)
                        d[h][m] = Ops::Mul16(d[h][m], scale);
                } else if (Alpha == kAlphaHidden) {
                    const V visible = Ops::Load(g.Visible + o);
#pragma GCC unroll 4
                    for (int m = 0; m < 4; ++m)
                        d[h][m] = Ops::And(d[h][m], visible);
                }
            }
#pragma GCC unroll 4
            for (int m = 0; m < 4; ++m) {
                const V lo = Ops::UnpackLo16(d[0][m], d[1][m]), hi = Ops::UnpackHi16(d[0][m], d[1][m]);
                e[m][0] = Ops::Add32(e[m][0], Ops::Madd(lo, lo));
                e[m][1] = Ops::Add32(e[m][1], Ops::Madd(hi, hi));
            }
        }
        // ChooseOfFour lane by lane: the least error (which entry a tie
        // picks is settled below; the error is the same).
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const V best = Ops::Min32(Ops::Min32(e[0][h], e[3][h]), Ops::Min32(e[1][h], e[2][h]));
            totals = Ops::Add32(totals, Ops::And(best, Ops::Load(g.Active[h] + o / 2)));
            owns = Ops::Add32(owns, Ops::And(best, Ops::Load(g.OwnActive[h] + o / 2)));
        }
        if (!sums)
            continue;
        // Entry 3 before 0 only when lower, then 1 before 2 likewise, and
        // the winner of (1, 2) before that of (0, 3) unless higher.
        V low1[2], low2[2], first[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            low1[h] = Ops::Greater32(e[0][h], e[3][h]);
            low2[h] = Ops::Greater32(e[2][h], e[1][h]);
            first[h] = Ops::Greater32(Ops::Min32(e[1][h], e[2][h]), Ops::Min32(e[0][h], e[3][h]));
        }
        const V pairFirst = Ops::Pack32(first[0], first[1]), pick3 = Ops::Pack32(low1[0], low1[1]);
        const V pick1 = Ops::Pack32(low2[0], low2[1]);
        p.Weight = Ops::Blend(pairFirst, Ops::And(pick3, eight), Ops::Blend(pick1, w1, w2));
        if (Alpha != kAlphaOpaque) {
            p.Light = Ops::AndNot(Ops::Or(pairFirst, pick1), punch);
            anyLight = Ops::Or(anyLight, p.Light);
        }
    }
    total = Total64(Ops::Fold(totals));
    own = Total64(Ops::Fold(owns));
    if (!sums)
        return;
    int32_t heavy[AmtcEndpointSums::kCount + 1], light[AmtcEndpointSums::kCount + 1] = {};
    AddChosenTerms<Ops, II, Alpha, false>(groups, count * kSteps, choices, heavy);
    if (Ops::Mask(anyLight) != 0)
        AddChosenTerms<Ops, II, Alpha, true>(groups, count * kSteps, choices, light);
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        sums->Terms[k] = int64_t(heavy[k]) * (128 * 128) + light[k];
}

using LaneKernel = void (*)(const AmtcLaneGroup*, uint32_t, const int32_t*, const int32_t*, int64_t&, int64_t&,
                            AmtcEndpointSums*);

// The kernel's builds by ZYNTC version and LaneAlpha.
struct LaneKernels {
    LaneKernel Of[2][3];
};

template <typename Entry> constexpr LaneKernels MakeLaneKernels()
{
    return {{{Entry::template Run<false, kAlphaPlain>, Entry::template Run<false, kAlphaHidden>,
              Entry::template Run<false, kAlphaOpaque>},
             {Entry::template Run<true, kAlphaPlain>, Entry::template Run<true, kAlphaHidden>,
              Entry::template Run<true, kAlphaOpaque>}}};
}

struct Sse2Entry {
    template <bool II, int Alpha>
    static void Run(const AmtcLaneGroup* groups, uint32_t count, const int32_t a[4], const int32_t b[4],
                    int64_t& total, int64_t& own, AmtcEndpointSums* sums)
    {
        ChooseLaneGroupsWith<Sse2Ops, II, Alpha>(groups, count, a, b, total, own, sums);
    }
};

constexpr LaneKernels kSse2Kernels = MakeLaneKernels<Sse2Entry>();

#if defined(ZYNTEXLIB_AMTC_AVX2)
// flatten: the kernel and its operations are inlined here, so they run with
// AVX2 enabled and no AVX vector crosses a call.
struct Avx2Entry {
    template <bool II, int Alpha>
    __attribute__((target("avx2"), flatten)) static void Run(const AmtcLaneGroup* groups, uint32_t count,
                                                             const int32_t a[4], const int32_t b[4], int64_t& total,
                                                             int64_t& own, AmtcEndpointSums* sums)
    {
        ChooseLaneGroupsWith<Avx2Ops, II, Alpha>(groups, count, a, b, total, own, sums);
    }
};

constexpr LaneKernels kAvx2Kernels = MakeLaneKernels<Avx2Entry>();

// Copied once, before any encode runs: the kernel choice is made per window.
const bool gAvx2 = AmtcHasAvx2();
#endif

std::atomic<bool> gSse2Only{false};

bool Avx2Usable()
{
#if defined(ZYNTEXLIB_AMTC_AVX2)
    return gAvx2;
#else
    return false;
#endif
}

// AVX2 where the processor has it, the SSE2 build for the rest; the same
// values either way.
LaneKernel ChooseLaneKernel(bool II, LaneAlpha alpha)
{
#if defined(ZYNTEXLIB_AMTC_AVX2)
    if (AmtcLanesRunAvx2())
        return kAvx2Kernels.Of[II][alpha];
#endif
    return kSse2Kernels.Of[II][alpha];
}

// A mask of eight 16-bit lanes widened to 32 bits in the kernel's order.
void StoreWide(int32_t (*wide)[8], uint32_t first, __m128i mask)
{
    Store(wide[0] + first / 2, _mm_unpacklo_epi16(mask, mask));
    Store(wide[1] + first / 2, _mm_unpackhi_epi16(mask, mask));
}

} // namespace

bool AmtcLanesRunAvx2()
{
    return Avx2Usable() && !gSse2Only.load(std::memory_order_relaxed);
}

bool UseAmtcLanesSse2Only(bool sse2Only)
{
    gSse2Only.store(sse2Only, std::memory_order_relaxed);
    return Avx2Usable();
}

void PrepareLaneLayout(const AmtcParams& params, AmtcLaneWindow& lanes)
{
    assert(params.Bpp == 4);
    const AmtcWindowPixel* geometry = WindowGeometry(params);
    const uint32_t pixels = params.WindowWidth * params.WindowHeight;
    std::memset(&lanes, 0, sizeof(lanes));
    std::memset(lanes.Pixel, 0xFF, sizeof(lanes.Pixel));
    constexpr uint32_t n = kAmtcGroupLanes;
    uint32_t lane = 0, tails = 0;
    for (int border = 0; border < 2; ++border) {
        uint8_t list[kAmtcMaxWindow];
        uint32_t count = 0;
        for (uint32_t p = 0; p < pixels; ++p)
            if ((geometry[p].Class == EAmtcPixelClass::Border) == (border == 1))
                list[count++] = uint8_t(p);
        const uint32_t tail = count % n <= 2 ? count % n : 0;
        for (uint32_t j = count - tail; j < count; ++j)
            lanes.Tail[tails++] = list[j];
        if (border == 0)
            lanes.InnerTail = tails;
        else
            lanes.BorderTail = tails - lanes.InnerTail;
        for (uint32_t j = 0; j + tail < count; ++j) {
            const AmtcWindowPixel& pixel = geometry[list[j]];
            lanes.Pixel[lane] = list[j];
            AmtcLaneGroup& g = lanes.Groups[lane / n];
            for (int k = 0; k < 4; ++k) {
                const int corner = pixel.Corner[k];
                g.BlockWeight[corner][lane % n] = int16_t(g.BlockWeight[corner][lane % n] + pixel.Weight[k]);
                if (pixel.Weight[k] != 0)
                    lanes.HalfBlocks[lane / 8] |= uint16_t(1u << corner);
            }
            lanes.HalfOwnBlocks[lane / 8] |= uint16_t(1u << pixel.Own);
            g.Present[lane % n] = -1;
            g.Origin[lane % n] = int16_t(pixel.Origin ? -1 : 0);
            g.CellOf[pixel.Corner[0]][lane % n] = -1;
            g.OwnOf[pixel.Own][lane % n] = -1;
            g.Own[lane % n] = int16_t(pixel.Class == EAmtcPixelClass::Own ? -1 : 0);
            ++lane;
        }
        const uint32_t groups = (lane + n - 1) / n;
        assert(groups - (border == 0 ? 0 : lanes.InnerGroups) <= kMaxKernelGroups);
        if (border == 0)
            lanes.InnerGroups = groups;
        else
            lanes.BorderGroups = groups - lanes.InnerGroups;
        lane = groups * n;
    }
}

void PrepareLaneSources(const AmtcParams& params, const uint8_t* pixels, AmtcLaneWindow& lanes)
{
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
    const __m128i versionII = params.VersionII ? ones : zero;
    __m128i anyHidden = zero, allOpaque = ones;
    lanes.Pixels = pixels;
    for (uint32_t k = 0; k < (lanes.InnerGroups + lanes.BorderGroups) * 2; ++k) {
        AmtcLaneGroup& g = lanes.Groups[k / 2];
        const uint32_t first = k % 2 * 8;
        int32_t words[8];
        for (int l = 0; l < 8; ++l) {
            const uint32_t pixel = lanes.Pixel[k * 8 + l];
            words[l] = 0;
            if (pixel != 0xFF)
                std::memcpy(&words[l], pixels + pixel * 4, 4);
        }
        // RGBA bytes of eight pixels to four channels of eight lanes.
        const __m128i low = _mm_setr_epi32(words[0], words[1], words[2], words[3]);
        const __m128i high = _mm_setr_epi32(words[4], words[5], words[6], words[7]);
        const __m128i p01 = _mm_unpacklo_epi8(low, zero), p23 = _mm_unpackhi_epi8(low, zero);
        const __m128i p45 = _mm_unpacklo_epi8(high, zero), p67 = _mm_unpackhi_epi8(high, zero);
        const __m128i t0 = _mm_unpacklo_epi16(p01, p23), t1 = _mm_unpackhi_epi16(p01, p23);
        const __m128i t2 = _mm_unpacklo_epi16(p45, p67), t3 = _mm_unpackhi_epi16(p45, p67);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i alpha = _mm_unpackhi_epi64(u1, u3);
        Store(g.Source[0] + first, _mm_unpacklo_epi64(u0, u2));
        Store(g.Source[1] + first, _mm_unpackhi_epi64(u0, u2));
        Store(g.Source[2] + first, _mm_unpacklo_epi64(u1, u3));
        Store(g.Source[3] + first, alpha);
        const __m128i present = Load(g.Present + first);
        const __m128i transparent = _mm_cmpeq_epi16(alpha, zero);
        const __m128i hidden = _mm_and_si128(_mm_and_si128(transparent, versionII), present);
        const __m128i extreme = _mm_or_si128(transparent, _mm_cmpeq_epi16(alpha, _mm_set1_epi16(255)));
        anyHidden = _mm_or_si128(anyHidden, hidden);
        allOpaque = _mm_and_si128(allOpaque, _mm_or_si128(_mm_cmpeq_epi16(alpha, _mm_set1_epi16(255)),
                                                          _mm_andnot_si128(present, ones)));
        Store(g.Visible + first, _mm_andnot_si128(hidden, present));
        Store(g.AlphaScale + first, _mm_and_si128(Pick(extreme, _mm_set1_epi16(30), _mm_set1_epi16(1)), present));
    }
    lanes.Hidden = _mm_movemask_epi8(anyHidden) != 0;
    lanes.OpaqueSources = _mm_movemask_epi8(allOpaque) == 0xFFFF;
}

void PrepareLaneBases(const AmtcParams& params, AmtcWindowBases& colours, AmtcLaneWindow& lanes)
{
    // The tails take their recipes from the bases.
    PrepareListedBases(params, lanes.Tail, lanes.InnerTail + lanes.BorderTail, colours);
    __m128i colour[9][8];
    lanes.OpaqueBases = SplatBlockColours(colours, colour);
    const __m128i full = _mm_set1_epi16(64);
    for (uint32_t k = 0; k < (lanes.InnerGroups + lanes.BorderGroups) * 2; ++k) {
        AmtcLaneGroup& g = lanes.Groups[k / 2];
        const uint32_t first = k % 2 * 8;
        // Soft: the decoder's bilinear upscale; hard: the own block's colours.
        SumBlockColours(
                colour, colours.Centre, lanes.HalfBlocks[k], [&](int b) { return Load(g.BlockWeight[b] + first); },
                g.SoftBase[0] + first, kAmtcGroupLanes, g.SoftCentre + first);
        SumBlockColours(
                colour, colours.Centre, lanes.HalfOwnBlocks[k],
                [&](int b) { return _mm_and_si128(Load(g.OwnOf[b] + first), full); }, g.HardBase[0] + first,
                kAmtcGroupLanes, g.HardCentre + first);
    }
}

bool BuildLaneWindow(uint32_t centreMode, const AmtcWindowBases& colours, const uint32_t modes[9], uint32_t toggles,
                     const AmtcParams& params, AmtcPixelRecipe* recipes, AmtcLaneWindow& lanes)
{
    uint32_t mode[9];
    WindowModes(centreMode, colours, modes, toggles, params, mode);
    uint32_t hardBlocks = 0, flagBlocks = 0; // bit b: block b is hard, flagged
    for (int b = 0; b < 9; ++b) {
        hardBlocks |= (mode[b] & 2) != 0 ? 1u << b : 0;
        flagBlocks |= (mode[b] & 1) != 0 ? 1u << b : 0;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i three = _mm_set1_epi16(3), four = _mm_set1_epi16(4), five = _mm_set1_epi16(5);
    bool independent = true;
    uint32_t local = 0;
    const uint32_t halves = (lanes.InnerGroups + lanes.BorderGroups) * 2;
    for (uint32_t k = 0; k < halves; ++k) {
        AmtcLaneGroup& g = lanes.Groups[k / 2];
        const uint32_t first = k % 2 * 8;
        if (k == lanes.InnerGroups * 2) {
            for (uint32_t t = 0; t < lanes.InnerTail; ++t)
                lanes.Local[local++] = lanes.Tail[t];
            lanes.InnerLocal = local;
        }
        // Hard where the cell's origin block is hard, flagged where the own
        // block has the modulation flag; both: the local palette, except at
        // the cell's origin. (A cell's origin always weighs in its pixels.)
        __m128i hard = zero, flag = zero;
        for (uint32_t blocks = hardBlocks & lanes.HalfBlocks[k]; blocks != 0; blocks &= blocks - 1)
            hard = _mm_or_si128(hard, Load(g.CellOf[__builtin_ctz(blocks)] + first));
        for (uint32_t blocks = flagBlocks & lanes.HalfOwnBlocks[k]; blocks != 0; blocks &= blocks - 1)
            flag = _mm_or_si128(flag, Load(g.OwnOf[__builtin_ctz(blocks)] + first));
        const __m128i present = Load(g.Present + first);
        const __m128i localPalette =
                _mm_andnot_si128(Load(g.Origin + first), _mm_and_si128(_mm_and_si128(hard, flag), present));
        const __m128i light = _mm_andnot_si128(hard, _mm_and_si128(flag, present));
        const __m128i active = _mm_andnot_si128(localPalette, present);
        const int lanesLocal = _mm_movemask_epi8(localPalette);
        if (lanesLocal != 0)
            for (uint32_t l = 0; l < 8; ++l)
                if ((lanesLocal >> (2 * l)) & 1)
                    lanes.Local[local++] = lanes.Pixel[k * 8 + l];
        // The soft and hard pixels' fields, as BuildWindowRecipes sets them.
        for (int c = 0; c < 4; ++c) {
            Store(g.BaseA[c] + first, Pick(hard, Load(g.HardBase[c] + first), Load(g.SoftBase[c] + first)));
            Store(g.BaseB[c] + first, Pick(hard, Load(g.HardBase[4 + c] + first), Load(g.SoftBase[4 + c] + first)));
        }
        const __m128i centreWeight =
                _mm_and_si128(Pick(hard, Load(g.HardCentre + first), Load(g.SoftCentre + first)), active);
        Store(g.CentreWeight + first, centreWeight);
        if (k >= lanes.InnerGroups * 2 && _mm_movemask_epi8(_mm_cmpeq_epi16(centreWeight, zero)) != 0xFFFF)
            independent = false;
        Store(g.Weight1 + first, Pick(light, four, three));
        Store(g.Weight2 + first, Pick(light, four, five));
        Store(g.Light + first, light);
        StoreWide(g.Active, first, active);
        StoreWide(g.OwnActive, first, _mm_and_si128(active, Load(g.Own + first)));
    }
    if (lanes.BorderGroups == 0) {
        for (uint32_t t = 0; t < lanes.InnerTail; ++t)
            lanes.Local[local++] = lanes.Tail[t];
        lanes.InnerLocal = local;
    }
    for (uint32_t t = lanes.InnerTail; t < lanes.InnerTail + lanes.BorderTail; ++t)
        lanes.Local[local++] = lanes.Tail[t];
    lanes.BorderLocal = local - lanes.InnerLocal;
    lanes.FixedInner = lanes.FixedOwn = 0;
    if (local == 0)
        return independent;
    BuildListedRecipes(centreMode, colours, modes, toggles, params, lanes.Local, local, recipes);
    // Inner pixels that do not depend on the centre's colours choose alike
    // for every candidate: chosen here once, and taken off the list.
    const int32_t none[4] = {0, 0, 0, 0};
    uint32_t kept = 0;
    for (uint32_t k = 0; k < lanes.InnerLocal; ++k) {
        const uint32_t i = lanes.Local[k];
        if (RecipeMovesWithCentre(recipes[i])) {
            lanes.Local[kept++] = uint8_t(i);
            continue;
        }
        AmtcModScratch unused;
        const int32_t e = ChooseSinglePixel(recipes[i], none, none, lanes.Pixels + i * 4, params.VersionII, unused);
        lanes.FixedInner += e;
        lanes.FixedOwn += recipes[i].Class == EAmtcPixelClass::Own ? e : 0;
    }
    for (uint32_t k = lanes.InnerLocal; k < local; ++k) {
        independent = independent && !RecipeMovesWithCentre(recipes[lanes.Local[k]]);
        lanes.Local[kept + k - lanes.InnerLocal] = lanes.Local[k];
    }
    lanes.InnerLocal = kept;
    return independent;
}

void EvaluateLaneWindow(const AmtcParams& params, const AmtcLaneWindow& lanes, const AmtcPixelRecipe* recipes,
                        const uint8_t* pixels, uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch,
                        bool firstStep, AmtcErrors& errors, AmtcEndpointSums* sums, AmtcEndpointSums* borderSums)
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    const bool II = params.VersionII;
    const bool opaque = lanes.OpaqueSources && lanes.OpaqueBases && a[3] == 15 && b[3] == 15;
    const LaneKernel kernel = ChooseLaneKernel(II, opaque ? kAlphaOpaque : lanes.Hidden ? kAlphaHidden : kAlphaPlain);
    int64_t inner = 0, own = 0;
    kernel(lanes.Groups, lanes.InnerGroups, a, b, inner, own, sums);
    inner += lanes.FixedInner;
    own += lanes.FixedOwn;
    for (uint32_t k = 0; k < lanes.InnerLocal; ++k) {
        const uint32_t i = lanes.Local[k];
        const int32_t e = ChooseSinglePixel(recipes[i], a, b, pixels + i * 4, II, scratch[i]);
        inner += e;
        own += recipes[i].Class == EAmtcPixelClass::Own ? e : 0;
        if (sums)
            AddSolveTerms(scratch[i], *sums);
    }
    errors.Influenced = inner;
    errors.Own = own;
    if (!firstStep)
        return;
    int64_t border = 0, unused = 0;
    kernel(lanes.Groups + lanes.InnerGroups, lanes.BorderGroups, a, b, border, unused, borderSums);
    for (uint32_t k = lanes.InnerLocal; k < lanes.InnerLocal + lanes.BorderLocal; ++k) {
        const uint32_t i = lanes.Local[k];
        border += ChooseSinglePixel(recipes[i], a, b, pixels + i * 4, II, scratch[i]);
        if (borderSums)
            AddSolveTerms(scratch[i], *borderSums);
    }
    errors.Border = border;
}
#else
bool AmtcLanesRunAvx2()
{
    return false;
}
bool UseAmtcLanesSse2Only(bool)
{
    return false;
}
// Never called without SSE2 (kAmtcLanes is false).
void PrepareLaneLayout(const AmtcParams&, AmtcLaneWindow&) {}
void PrepareLaneSources(const AmtcParams&, const uint8_t*, AmtcLaneWindow&) {}
void PrepareLaneBases(const AmtcParams&, AmtcWindowBases&, AmtcLaneWindow&) {}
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
