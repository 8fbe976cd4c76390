#include "Codecs/ZYNTC/amtc/AmtcOptimise.h"

#include "Codecs/ZYNTC/amtc/AmtcLaneWindow2.h"
#include "Codecs/ZYNTC/amtc/AmtcLaneWindow4.h"
#include "Codecs/ZYNTC/amtc/AmtcSimd.h"

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"
#include "Codecs/ZYNTC/amtc/AmtcStatistics.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyntexture {
namespace {

constexpr uint32_t kMaxTried = 100;
constexpr uint32_t kMaxList = 32;
// Every toggle sweep of one mode adds at most one start list of pairs.
constexpr uint32_t kMaxSweeps = 8;
constexpr uint32_t kMaxEvaluated = kMaxList * kMaxSweeps;

// Pairs already refined within one mode and sweep: at most kMaxTried of
// them (later ones are not kept), in an open-addressed table at most two
// fifths full, so a look-up is a probe or two instead of a scan.
struct TriedPairs {
    static constexpr uint32_t kSlotBits = 8;
    static constexpr uint32_t kSlots = 1u << kSlotBits;
    // A free slot always remains, or a probe for a missing pair never ends.
    static_assert(kMaxTried < kSlots, "the table must never fill");
    uint32_t Count;
    uint64_t Used[kSlots / 64];
    uint64_t Keys[kSlots];

    void Clear()
    {
        Count = 0;
        std::memset(Used, 0, sizeof(Used));
    }
    static uint64_t Key(uint32_t a, uint32_t b) { return uint64_t(b) << 32 | a; }
    static uint32_t Slot(uint64_t key) { return uint32_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)); }
    bool IsUsed(uint32_t slot) const { return (Used[slot / 64] >> (slot % 64)) & 1; }
    bool Contains(uint32_t a, uint32_t b) const
    {
        const uint64_t key = Key(a, b);
        for (uint32_t slot = Slot(key); IsUsed(slot); slot = (slot + 1) % kSlots)
            if (Keys[slot] == key)
                return true;
        return false;
    }
    void Add(uint32_t a, uint32_t b)
    {
        if (Count >= kMaxTried)
            return;
        ++Count;
        const uint64_t key = Key(a, b);
        uint32_t slot = Slot(key);
        for (; IsUsed(slot); slot = (slot + 1) % kSlots)
            if (Keys[slot] == key)
                return;
        Used[slot / 64] |= uint64_t(1) << (slot % 64);
        Keys[slot] = key;
    }
};

template <uint32_t Capacity> struct PairList {
    uint32_t Count;
    AmtcCandidate Items[Capacity];

    bool Contains(uint32_t a, uint32_t b) const
    {
        for (uint32_t i = 0; i < Count; ++i)
            if (Items[i].A == a && Items[i].B == b)
                return true;
        return false;
    }
    void AddUnique(uint32_t a, uint32_t b)
    {
        if (Count < Capacity && !Contains(a, b)) {
            Items[Count] = {a, b, kAmtcNoError, kAmtcNoError, 0};
            ++Count;
        }
    }
};

float LargestMagnitude(const float v[4])
{
    float m = 0;
    for (int c = 0; c < 4; ++c)
        m = std::fabs(v[c]) > m ? std::fabs(v[c]) : m;
    return m;
}

void ScaleTo(float v[4], float size)
{
    const float m = LargestMagnitude(v);
    if (m > 0)
        for (int c = 0; c < 4; ++c)
            v[c] *= size / m;
}

// AddEndpointSums, here so that the refinement inlines it.
[[gnu::always_inline]] inline void AddSums(const AmtcEndpointSums& sums, const AmtcEndpointSums& more,
                                           AmtcEndpointSums& total)
{
#if defined(__SSE2__)
    const int64_t* x = sums.Terms;
    const int64_t* y = more.Terms;
    int64_t* out = total.Terms;
    const auto add2 = [&](int k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + k))));
    };
    add2(0);
    add2(2);
    add2(4);
    add2(6);
    add2(8);
    out[10] = x[10] + y[10];
#else
    AddEndpointSumsReference(sums, more, total);
#endif
}

#if defined(__SSE2__)
// LargestMagnitude of four lanes: each lane's magnitude against 0 first (a
// NaN drops out there, as the plain loop skips it), then the largest of
// four numbers, which any order finds.
float LargestMagnitude4(__m128 v)
{
    const __m128 m = _mm_max_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_setzero_ps());
    const __m128 h = _mm_max_ps(m, _mm_shuffle_ps(m, m, 0x4E));
    return _mm_cvtss_f32(_mm_max_ps(h, _mm_shuffle_ps(h, h, 0xB1)));
}

// ScaleTo of four lanes, whose largest magnitude m is above 0.
__m128 ScaleTo4(__m128 v, float size, float m)
{
    return _mm_mul_ps(v, _mm_set1_ps(size / m));
}

// A distribution's box made ready for clamping many colours: the axes as
// rows and as columns, and which ranges are open.
struct ClampBox {
    __m128 Row[4], Col[4];
    __m128 Low, High, Open;
};

ClampBox PrepareClamp(const AmtcDistribution& d)
{
    ClampBox box;
    for (int k = 0; k < 4; ++k)
        box.Row[k] = _mm_loadu_ps(d.Axes[k]);
    AxesAsColumns(d.Axes, box.Col);
    box.Low = _mm_loadu_ps(d.Min);
    box.High = _mm_loadu_ps(d.Max);
    // An empty range (min above max) leaves its axis alone; a NaN compares false either way.
    box.Open = _mm_cmpngt_ps(box.Low, box.High);
    return box;
}

// ClampToDistributionReference's sums, one lane per axis: each lane adds its
// four products in the same order, so the values are the same.
void ClampWith(const ClampBox& box, float colour[4])
{
    __m128 p = WeightedRows4(box.Col, _mm_loadu_ps(colour));
    const __m128 below = _mm_and_ps(box.Open, _mm_cmplt_ps(p, box.Low));
    const __m128 above = _mm_andnot_ps(below, _mm_and_ps(box.Open, _mm_cmpgt_ps(p, box.High)));
    if (_mm_movemask_ps(_mm_or_ps(below, above)) == 0)
        return;
    p = _mm_or_ps(_mm_andnot_ps(_mm_or_ps(below, above), p),
                  _mm_or_ps(_mm_and_ps(below, box.Low), _mm_and_ps(above, box.High)));
    _mm_storeu_ps(colour, WeightedRows4(box.Row, p));
}
#else
struct ClampBox {
    const AmtcDistribution* Source;
};

ClampBox PrepareClamp(const AmtcDistribution& d)
{
    return {&d};
}

void ClampWith(const ClampBox& box, float colour[4])
{
    ClampToDistributionReference(*box.Source, colour);
}
#endif

// What one refinement needs besides the candidate.
struct RefineContext {
    const AmtcParams* Params;
    const AmtcPixelRecipe* Recipes;
    const uint8_t* Pixels;
    AmtcModScratch* Scratch;
    ClampBox Box; // the mode's source distribution
    // Flat 4 bpp window: regions share a modulation (labels, order).
    const uint8_t* Labels;
    const uint8_t* Order;
    // Plain 4 bpp window: evaluations run over the prepared lanes and give
    // the solve's sums directly; the border's share of the sums is the one
    // its pixels got at the refinement's first step, as they are not chosen
    // again.
    const AmtcLaneWindow* Lanes;
    // 2 bpp: evaluations run over these lanes and give the solve's sums.
    const AmtcLaneWindow2* Lanes2;
    AmtcEndpointSums Sums;
    AmtcEndpointSums BorderSums;
    int64_t Limit;
    int32_t Steps;
    bool Clamp;
    bool Fault;
    // The window border's error when no border pixel depends on the centre
    // block (every image at least two blocks across and down): measured once
    // per recipe build instead of at every refinement's first step.
    bool BorderKnown;
    int64_t Border;
};

// `solve`: the colour solve follows (the lanes then take its sums).
bool Evaluate(RefineContext& ctx, uint32_t a, uint32_t b, bool first, bool solve, AmtcErrors& errors)
{
    if (ctx.Params->Bpp == 4 && ctx.Labels) {
        ChooseGroupedModulation4(*ctx.Params, ctx.Recipes, ctx.Pixels, ctx.Labels, ctx.Order, a, b, ctx.Scratch, first,
                                 errors);
        return true;
    }
    if (ctx.Lanes) {
        EvaluateLaneWindow(*ctx.Params, *ctx.Lanes, ctx.Recipes, ctx.Pixels, a, b, ctx.Scratch, first, errors,
                           solve ? &ctx.Sums : nullptr, solve ? &ctx.BorderSums : nullptr);
        return true;
    }
    if (ctx.Params->Bpp == 4) {
        ChooseModulation4(*ctx.Params, ctx.Recipes, ctx.Pixels, a, b, ctx.Scratch, first, errors);
        return true;
    }
    if (ctx.Lanes2) {
        EvaluateLaneWindow2(*ctx.Params, *ctx.Lanes2, a, b, errors, solve ? &ctx.Sums : nullptr);
        return true;
    }
    return ChooseModulation2(*ctx.Params, ctx.Recipes, ctx.Pixels, a, b, ctx.Scratch, errors);
}

bool RefineColourPair(RefineContext& ctx, AmtcCandidate& candidate, TriedPairs& tried)
{
    uint32_t a = candidate.A, b = candidate.B;
    if (tried.Contains(a, b))
        return false;
    if (ctx.Steps > 1)
        tried.Add(a, b);
    int64_t best = kAmtcNoError, bestOwn = 0, border = 0;
    uint32_t bestA = a, bestB = b;
    bool last = false;
    for (int32_t step = 0; step < ctx.Steps; ++step) {
        if (step > 0) {
            if (tried.Contains(a, b))
                break;
            tried.Add(a, b);
        }
        AmtcErrors errors{0, 0, 0};
        if (!Evaluate(ctx, a, b, step == 0 && !ctx.BorderKnown, !last && step + 1 < ctx.Steps, errors)) {
            ctx.Fault = true;
            break;
        }
        if (step == 0)
            border = ctx.BorderKnown ? ctx.Border : errors.Border;
        const int64_t d = errors.Influenced + border;
        if (d < best || (d == best && errors.Own > bestOwn)) {
            best = d;
            bestOwn = errors.Own;
            bestA = a;
            bestB = b;
        }
        if (d >= ctx.Limit || d == 0 || last || step + 1 >= ctx.Steps)
            break;
        alignas(16) float na[4], nb[4];
        AmtcEndpointSums sums;
        if (ctx.Lanes)
            AddSums(ctx.Sums, ctx.BorderSums, sums);
        else if (ctx.Lanes2)
            sums = ctx.Sums;
        else
            EndpointSums(ctx.Scratch, WindowPixels(*ctx.Params), sums);
        const int report = EndpointStep(sums, a, b, na, nb);
        if (report == 1)
            break;
        last = report == 2;
        if (ctx.Clamp) {
            ClampWith(ctx.Box, na);
            ClampWith(ctx.Box, nb);
        }
        uint32_t qa, qb;
        QuantiseColourPair(ctx.Params->VersionII, na, nb, qa, qb);
        if (qa == a && qb == b)
            break;
        a = qa;
        b = qb;
    }
    candidate.A = bestA;
    candidate.B = bestB;
    candidate.WindowError = best;
    candidate.OwnError = bestOwn;
    return true;
}

const float kExtraFactors[kExtraPointCount][2] = {
        {0.25f, 0.75f}, {0.25f, 1.0f},   {0.0f, 0.75f},   {-0.25f, 1.25f}, {-0.5f, 1.0f},  {0.0f, 1.5f},   {0.0f, 0.125f},
        {0.875f, 1.0f}, {1.0f, 0.0f},    {0.0f, 0.625f},  {0.375f, 1.0f},  {0.375f, 0.625f}, {0.75f, 0.25f},
};

// The quantised extra pairs around one best pair over one source box. A
// block's modes and sweeps often reach the same best pair over the same
// distribution, and the pairs are a function of those two alone (the
// settings stay the same within the block).
struct ExtraPairs {
    uint32_t FromA, FromB, Source;
    uint32_t Pairs[kExtraPointCount][2];
};

struct ExtraMemo {
    static constexpr uint32_t kCapacity = 16;
    uint32_t Count;
    ExtraPairs Items[kCapacity];
};

// ExtraPoints, here so that QuantiseExtras inlines it.
[[gnu::always_inline]] inline void PointsOnLine(uint32_t fromA, uint32_t fromB, int n, float points[][2][4])
{
#if defined(__SSE2__)
    // The plain loop's operations on four lanes; the clamp to 0-255 as a max
    // then a min keeps its order and its selects.
    const __m128 fa = BytesToFloats4(fromA), span = _mm_sub_ps(BytesToFloats4(fromB), fa);
    const auto point = [&](float x) {
        const __m128 v = _mm_add_ps(fa, _mm_mul_ps(span, _mm_set1_ps(x)));
        return x < 0 || x > 1 ? _mm_min_ps(_mm_set1_ps(255.0f), _mm_max_ps(_mm_setzero_ps(), v)) : v;
    };
    for (int i = 0; i < n; ++i) {
        _mm_storeu_ps(points[i][0], point(kExtraFactors[i][0]));
        _mm_storeu_ps(points[i][1], point(kExtraFactors[i][1]));
    }
#else
    ExtraPointsReference(fromA, fromB, n, points);
#endif
}

// The extra pairs of MakeExtraCandidates: points on the line through a
// block's best pair, clamped, quantised.
void QuantiseExtras(const AmtcIterationSettings& settings, const AmtcParams& params, uint32_t fromA, uint32_t fromB,
                    const ClampBox& box, int n, uint32_t out[][2])
{
    alignas(16) float points[kExtraPointCount][2][4];
    PointsOnLine(fromA, fromB, n, points);
    for (int i = 0; i < n; ++i) {
        if (settings.ClampToColourBox) {
            ClampWith(box, points[i][0]);
            ClampWith(box, points[i][1]);
        }
        QuantiseColourPair(params.VersionII, points[i][0], points[i][1], out[i][0], out[i][1]);
    }
}

void MakeExtraCandidates(const AmtcBlockStats& record, const AmtcIterationSettings& settings,
                         const AmtcParams& params, uint32_t mode, uint32_t parity,
                         const PairList<kMaxEvaluated>& evaluated, uint32_t source, const ClampBox& box,
                         ExtraMemo& memo, PairList<kMaxList>& list)
{
    if (evaluated.Count == 0)
        return;
    const int n = settings.ExtraCandidates < 0 ? 0 : settings.ExtraCandidates > kExtraPointCount ? kExtraPointCount : settings.ExtraCandidates;
    const AmtcCandidate* from = &evaluated.Items[0];
    for (uint32_t i = 1; i < evaluated.Count; ++i)
        if (evaluated.Items[i].WindowError < from->WindowError)
            from = &evaluated.Items[i];
    const auto append = [&](uint32_t a, uint32_t b) {
        if (!evaluated.Contains(a, b))
            list.AddUnique(a, b);
    };
    if (mode == 3) {
        const uint32_t c = record.ClusterCount;
        const uint32_t pairs = c * (c - 1) / 2;
        for (int i = 0; i < n; ++i) {
            uint32_t first = 0, second = 0;
            bool swap = parity != 0;
            if (c == 1) {
                if (i > 1)
                    break;
            } else if (c >= 2 && uint32_t(i) < 2 * pairs) {
                uint32_t k = uint32_t(i) % pairs;
                swap = (uint32_t(i) >= pairs) != (parity != 0);
                for (first = 0; k >= c - 1 - first; ++first)
                    k -= c - 1 - first;
                second = first + 1 + k;
            } else {
                break;
            }
            float fa[4], fb[4];
            ToFloats(record.Clusters[swap ? second : first], fa);
            ToFloats(record.Clusters[swap ? first : second], fb);
            uint32_t qa, qb;
            QuantiseColourPair(true, fa, fb, qa, qb);
            append(qa, qb);
        }
        return;
    }
    const ExtraPairs* known = nullptr;
    for (uint32_t k = 0; k < memo.Count && !known; ++k)
        if (memo.Items[k].FromA == from->A && memo.Items[k].FromB == from->B && memo.Items[k].Source == source)
            known = &memo.Items[k];
    ExtraPairs made;
    if (!known) {
        ExtraPairs& fresh = memo.Count < ExtraMemo::kCapacity ? memo.Items[memo.Count++] : made;
        fresh.FromA = from->A;
        fresh.FromB = from->B;
        fresh.Source = source;
        QuantiseExtras(settings, params, from->A, from->B, box, n, fresh.Pairs);
        known = &fresh;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t qa = known->Pairs[i][0], qb = known->Pairs[i][1];
        if (qa == from->A && qb == from->B)
            continue;
        append(qa, qb);
    }
}

AmtcRepStart* StartOfKind(AmtcBlockStats& record, uint32_t kind)
{
    for (uint32_t i = 0; i < record.StartCount; ++i)
        if (record.Starts[i].Kind == kind)
            return &record.Starts[i];
    return nullptr;
}

} // namespace

bool AllocWorkspace(AmtcWorkspace& ws, const AmtcParams& params)
{
    const uint32_t n = WindowPixels(params);
    ws.Scratch = AmtcBuffer<AmtcModScratch>(n);
    ws.Recipes = AmtcBuffer<AmtcPixelRecipe>(n);
    ws.Pixels = AmtcBuffer<uint8_t>(size_t(n) * 4);
    ws.Labels = AmtcBuffer<uint8_t>(n);
    ws.Order = AmtcBuffer<uint8_t>(n);
    // Each block size has its own lanes.
    const bool four = params.Bpp == 4;
    ws.Lanes = four ? AmtcBuffer<AmtcLaneWindow>(1) : AmtcBuffer<AmtcLaneWindow>();
    ws.Lanes2 = four ? AmtcBuffer<AmtcLaneWindow2>() : AmtcBuffer<AmtcLaneWindow2>(1);
    ws.Bases = AmtcBuffer<AmtcWindowBases>(1);
    const bool lanes = four ? ws.Lanes.Get() != nullptr : ws.Lanes2.Get() != nullptr;
    if (!ws.Scratch || !ws.Recipes || !ws.Pixels || !ws.Labels || !ws.Order || !lanes || !ws.Bases)
        return false;
    if (kAmtcLanes && four)
        PrepareLaneLayout(params, *ws.Lanes);
    if (kAmtcLanes && !four)
        PrepareLaneLayout2(params, *ws.Lanes2);
    return true;
}

void CurrentPairs(AmtcBlockStats* const neighbours[9], uint32_t pairs[9][2], uint32_t modes[9])
{
    for (int i = 0; i < 9; ++i) {
        const AmtcRepStart* start = CurrentStart(*neighbours[i]);
        pairs[i][0] = start ? start->Pairs[0].A : 0;
        pairs[i][1] = start ? start->Pairs[0].B : 0;
        modes[i] = neighbours[i]->Mode;
    }
}

// The sums are taken in integers: every term is a whole multiple of 2^-18
// (t, u, v) or 2^-9 (G, F) and the totals stay far below 2^53 such units, so
// double-precision sums in row order would be exact too and give the same values.
void EndpointSumsReference(const AmtcModScratch* scratch, uint32_t count, AmtcEndpointSums& sums)
{
    int64_t ti = 0, ui = 0, vi = 0, g0 = 0, g1 = 0, g2 = 0, g3 = 0, f0 = 0, f1 = 0, f2 = 0, f3 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const AmtcModScratch& s = scratch[i];
        if (s.CentreWeight == 0)
            continue;
        const int64_t a = int64_t(8 - s.Value) * s.CentreWeight; // 512ths
        const int64_t b = int64_t(s.Value) * s.CentreWeight;
        const int64_t q2 = int64_t(s.Importance) * s.Importance;
        const int64_t qa = q2 * a, qb = q2 * b;
        ti += qa * a;
        ui += qb * b;
        vi += qa * b;
        // Spelled out so the eight sums stay in registers.
        const int64_t r0 = s.Residual[0], r1 = s.Residual[1], r2 = s.Residual[2], r3 = s.Residual[3];
        g0 += qa * r0;
        g1 += qa * r1;
        g2 += qa * r2;
        g3 += qa * r3;
        f0 += qb * r0;
        f1 += qb * r1;
        f2 += qb * r2;
        f3 += qb * r3;
    }
    sums = {{ti, ui, vi, g0, g1, g2, g3, f0, f1, f2, f3}};
}

#if defined(__SSE2__)
// Two double lanes: every product and partial sum is a whole number below
// 2^53, so the lanes are exact and equal the integer sums.
void EndpointSums(const AmtcModScratch* scratch, uint32_t count, AmtcEndpointSums& sums)
{
    __m128d tu = _mm_setzero_pd(), vv = _mm_setzero_pd(), g01 = _mm_setzero_pd(), g23 = _mm_setzero_pd(),
            f01 = _mm_setzero_pd(), f23 = _mm_setzero_pd();
    for (uint32_t i = 0; i < count; ++i) {
        const AmtcModScratch& s = scratch[i];
        if (s.CentreWeight == 0)
            continue;
        const int32_t a = (8 - int32_t(s.Value)) * s.CentreWeight, b = int32_t(s.Value) * s.CentreWeight;
        const int32_t q2 = int32_t(s.Importance) * s.Importance;
        const __m128d ab = _mm_cvtepi32_pd(_mm_setr_epi32(a, b, 0, 0));
        const __m128d qab = _mm_mul_pd(_mm_set1_pd(double(q2)), ab);
        tu = _mm_add_pd(tu, _mm_mul_pd(qab, ab));
        vv = _mm_add_pd(vv, _mm_mul_pd(qab, _mm_shuffle_pd(ab, ab, 1)));
        const __m128i r16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.Residual));
        const __m128i r32 = _mm_srai_epi32(_mm_unpacklo_epi16(r16, r16), 16);
        const __m128d r01 = _mm_cvtepi32_pd(r32), r23 = _mm_cvtepi32_pd(_mm_shuffle_epi32(r32, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128d qa = _mm_unpacklo_pd(qab, qab), qb = _mm_unpackhi_pd(qab, qab);
        g01 = _mm_add_pd(g01, _mm_mul_pd(qa, r01));
        g23 = _mm_add_pd(g23, _mm_mul_pd(qa, r23));
        f01 = _mm_add_pd(f01, _mm_mul_pd(qb, r01));
        f23 = _mm_add_pd(f23, _mm_mul_pd(qb, r23));
    }
    alignas(16) double lanes[12];
    _mm_store_pd(lanes, tu);
    _mm_store_pd(lanes + 2, vv);
    _mm_store_pd(lanes + 4, g01);
    _mm_store_pd(lanes + 6, g23);
    _mm_store_pd(lanes + 8, f01);
    _mm_store_pd(lanes + 10, f23);
    // t, u in the first pair, v alone in the second.
    const int order[AmtcEndpointSums::kCount] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        sums.Terms[k] = int64_t(lanes[order[k]]);
}
#else
void EndpointSums(const AmtcModScratch* scratch, uint32_t count, AmtcEndpointSums& sums)
{
    EndpointSumsReference(scratch, count, sums);
}
#endif

// The refinement step's limits, shared by the plain solve and adjustment
// and the vector step: the solved deltas are scaled down to kDeltaLimit at
// most; both below kDeltaConverged means no useful change; a delta above
// kDeltaNudge and below kDeltaNudgeTo is stretched to kDeltaNudgeTo, one
// above kDeltaCap cut to it.
constexpr float kDeltaLimit = 50;
constexpr float kDeltaConverged = 1;
constexpr float kDeltaNudge = 2;
constexpr float kDeltaNudgeTo = 4.1f;
constexpr float kDeltaCap = 32;

void ExtraPointsReference(uint32_t fromA, uint32_t fromB, int n, float points[][2][4])
{
    float fa[4], fb[4];
    ToFloats(fromA, fa);
    ToFloats(fromB, fb);
    for (int i = 0; i < n; ++i) {
        float* na = points[i][0];
        float* nb = points[i][1];
        const float x0 = kExtraFactors[i][0], x1 = kExtraFactors[i][1];
        for (int c = 0; c < 4; ++c) {
            na[c] = fa[c] + (fb[c] - fa[c]) * x0;
            nb[c] = fa[c] + (fb[c] - fa[c]) * x1;
            if (x0 < 0 || x0 > 1)
                na[c] = na[c] < 0 ? 0 : na[c] > 255 ? 255 : na[c];
            if (x1 < 0 || x1 > 1)
                nb[c] = nb[c] < 0 ? 0 : nb[c] > 255 ? 255 : nb[c];
        }
    }
}

void AddEndpointSumsReference(const AmtcEndpointSums& x, const AmtcEndpointSums& y, AmtcEndpointSums& out)
{
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        out.Terms[k] = x.Terms[k] + y.Terms[k];
}

void AddEndpointSums(const AmtcEndpointSums& x, const AmtcEndpointSums& y, AmtcEndpointSums& out)
{
    AddSums(x, y, out);
}

void ExtraPoints(uint32_t fromA, uint32_t fromB, int n, float points[][2][4])
{
    PointsOnLine(fromA, fromB, n, points);
}

int SolveEndpointSums(const AmtcEndpointSums& sums, float deltaA[4], float deltaB[4])
{
    double t = double(sums.T()) / 262144.0, u = double(sums.U()) / 262144.0, v = double(sums.V()) / 262144.0, G[4],
           F[4];
    for (int c = 0; c < 4; ++c) {
        G[c] = double(sums.G(c)) / 512.0;
        F[c] = double(sums.F(c)) / 512.0;
    }
    if (std::fabs(t) > 100 * std::fabs(u))
        u = v = 0;
    else if (std::fabs(u) > 100 * std::fabs(t))
        t = v = 0;
    const double det = t * u - v * v;
    int status;
    for (int c = 0; c < 4; ++c) {
        if (det > 0) {
            deltaA[c] = float((u * G[c] - v * F[c]) / det);
            deltaB[c] = float((t * F[c] - v * G[c]) / det);
        } else if (t == 0) {
            deltaA[c] = 0;
            deltaB[c] = u == 0 ? 0.0f : float(F[c] / u);
        } else if (u == 0) {
            deltaA[c] = float(G[c] / t);
            deltaB[c] = 0;
        } else {
            deltaA[c] = float((G[c] - v * F[c]) / u);
            deltaB[c] = float((t * F[c] - v * G[c]) / u);
        }
    }
    status = det > 0 ? 0 : t == 0 ? 1 : u == 0 ? 2 : 3;
    if (LargestMagnitude(deltaA) > kDeltaLimit)
        ScaleTo(deltaA, kDeltaLimit);
    if (LargestMagnitude(deltaB) > kDeltaLimit)
        ScaleTo(deltaB, kDeltaLimit);
    if (status == 0)
        return LargestMagnitude(deltaA) < kDeltaConverged && LargestMagnitude(deltaB) < kDeltaConverged ? 0 : 1;
    return status == 1 ? 5 : status == 2 ? 4 : 6;
}

int AdjustEndpointDelta(int code, const float a[4], const float b[4], float deltaA[4], float deltaB[4],
                        float outA[4], float outB[4])
{
    int report = 0;
    for (float* delta : {deltaA, deltaB}) {
        const float s = LargestMagnitude(delta);
        if (s > kDeltaNudge && s < kDeltaNudgeTo) {
            ScaleTo(delta, kDeltaNudgeTo);
        } else if (s > kDeltaCap) {
            ScaleTo(delta, kDeltaCap);
            report = 2;
        }
    }
    float ab = 0, ba = 0;
    for (int c = 0; c < 4; ++c) {
        ab += (b[c] - a[c]) * deltaA[c];
        ba += (a[c] - b[c]) * deltaB[c];
    }
    for (int c = 0; c < 4; ++c) {
        switch (code) {
        case 4:
            outA[c] = a[c] + deltaA[c];
            outB[c] = ab >= 0 ? 0.25f * b[c] + 0.75f * outA[c] : a[c];
            break;
        case 5:
            outB[c] = b[c] + deltaB[c];
            outA[c] = ba >= 0 ? 0.25f * a[c] + 0.75f * outB[c] : b[c];
            break;
        default:
            outA[c] = a[c] + deltaA[c];
            outB[c] = b[c] + deltaB[c];
            break;
        }
    }
    if (code == 6) {
        float d[4];
        for (int c = 0; c < 4; ++c)
            d[c] = outA[c] - outB[c];
        if (LargestMagnitude(d) > 16)
            for (int c = 0; c < 4; ++c) {
                const float x = outA[c], y = outB[c];
                outA[c] = 0.625f * x + 0.375f * y;
                outB[c] = 0.375f * x + 0.625f * y;
            }
    }
    return code == 0 ? 1 : report;
}

int EndpointStepReference(const AmtcEndpointSums& sums, uint32_t a, uint32_t b, float outA[4], float outB[4])
{
    float deltaA[4], deltaB[4], fa[4], fb[4];
    const int code = SolveEndpointSums(sums, deltaA, deltaB);
    ToFloats(a, fa);
    ToFloats(b, fb);
    return AdjustEndpointDelta(code, fa, fb, deltaA, deltaB, outA, outB);
}

int EndpointStep(const AmtcEndpointSums& sums, uint32_t a, uint32_t b, float outA[4], float outB[4])
{
#if defined(__SSE2__)
    // The common case, a positive determinant, with both deltas two lanes at
    // a time: the same double operations in the same order, then the same
    // conversions to float. Anything else takes the plain path.
    const double t0 = double(sums.T()) / 262144.0, u0 = double(sums.U()) / 262144.0, v0 = double(sums.V()) / 262144.0;
    if (std::fabs(t0) > 100 * std::fabs(u0) || std::fabs(u0) > 100 * std::fabs(t0))
        return EndpointStepReference(sums, a, b, outA, outB);
    const double det = t0 * u0 - v0 * v0;
    if (!(det > 0))
        return EndpointStepReference(sums, a, b, outA, outB);
    // Whole numbers over 512: exact either way, as the plain division is.
    const __m128d scale = _mm_set1_pd(512.0);
    const __m128d g01 = _mm_div_pd(_mm_set_pd(double(sums.G(1)), double(sums.G(0))), scale);
    const __m128d g23 = _mm_div_pd(_mm_set_pd(double(sums.G(3)), double(sums.G(2))), scale);
    const __m128d f01 = _mm_div_pd(_mm_set_pd(double(sums.F(1)), double(sums.F(0))), scale);
    const __m128d f23 = _mm_div_pd(_mm_set_pd(double(sums.F(3)), double(sums.F(2))), scale);
    const __m128d t = _mm_set1_pd(t0), u = _mm_set1_pd(u0), v = _mm_set1_pd(v0), d = _mm_set1_pd(det);
    const auto solve = [&](__m128d x01, __m128d x23, __m128d y01, __m128d y23, __m128d w) {
        // (w x - v y) / det, as floats
        const __m128 lo = _mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(_mm_mul_pd(w, x01), _mm_mul_pd(v, y01)), d));
        const __m128 hi = _mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(_mm_mul_pd(w, x23), _mm_mul_pd(v, y23)), d));
        return _mm_movelh_ps(lo, hi);
    };
    __m128 deltaA = solve(g01, g23, f01, f23, u);
    __m128 deltaB = solve(f01, f23, g01, g23, t);
    float ma = LargestMagnitude4(deltaA), mb = LargestMagnitude4(deltaB);
    if (ma > kDeltaLimit) {
        deltaA = ScaleTo4(deltaA, kDeltaLimit, ma);
        ma = LargestMagnitude4(deltaA);
    }
    if (mb > kDeltaLimit) {
        deltaB = ScaleTo4(deltaB, kDeltaLimit, mb);
        mb = LargestMagnitude4(deltaB);
    }
    if (ma < kDeltaConverged && mb < kDeltaConverged)
        return 1;
    // AdjustEndpointDelta for the plain code: limit each delta, then add.
    int report = 0;
    const auto limit = [&report](__m128& delta, float s) {
        if (s > kDeltaNudge && s < kDeltaNudgeTo) {
            delta = ScaleTo4(delta, kDeltaNudgeTo, s);
        } else if (s > kDeltaCap) {
            delta = ScaleTo4(delta, kDeltaCap, s);
            report = 2;
        }
    };
    limit(deltaA, ma);
    limit(deltaB, mb);
    _mm_storeu_ps(outA, _mm_add_ps(BytesToFloats4(a), deltaA));
    _mm_storeu_ps(outB, _mm_add_ps(BytesToFloats4(b), deltaB));
    return report;
#else
    return EndpointStepReference(sums, a, b, outA, outB);
#endif
}

void ClampToDistributionReference(const AmtcDistribution& d, float colour[4])
{
    float p[4];
    bool clamped = false;
    for (int k = 0; k < 4; ++k) {
        p[k] = colour[0] * d.Axes[k][0] + colour[1] * d.Axes[k][1] + colour[2] * d.Axes[k][2] + colour[3] * d.Axes[k][3];
        if (d.Min[k] > d.Max[k])
            continue;
        if (p[k] < d.Min[k]) {
            p[k] = d.Min[k];
            clamped = true;
        } else if (p[k] > d.Max[k]) {
            p[k] = d.Max[k];
            clamped = true;
        }
    }
    if (!clamped)
        return;
    for (int c = 0; c < 4; ++c)
        colour[c] = p[0] * d.Axes[0][c] + p[1] * d.Axes[1][c] + p[2] * d.Axes[2][c] + p[3] * d.Axes[3][c];
}

void ClampToDistribution(const AmtcDistribution& d, float colour[4])
{
    ClampWith(PrepareClamp(d), colour);
}

namespace {

// The first `keep` distinct pairs of `evaluated` in the order of window
// error, then own-block error, the earlier evaluated first on a tie (what a
// stable sort would put first). Each round takes the least candidate left
// and drops every evaluation of its pair: a few scans, where sorting the
// whole list (hundreds of evaluations over the sweeps at the highest
// qualities) cost more.
uint32_t KeepBestPairs(const PairList<kMaxEvaluated>& evaluated, uint32_t keep, AmtcCandidate kept[])
{
    bool done[kMaxEvaluated] = {};
    uint32_t count = 0;
    while (count < keep) {
        const AmtcCandidate* best = nullptr;
        for (uint32_t i = 0; i < evaluated.Count; ++i) {
            const AmtcCandidate& x = evaluated.Items[i];
            if (!done[i] && (!best || x.WindowError < best->WindowError ||
                             (x.WindowError == best->WindowError && x.OwnError < best->OwnError)))
                best = &x;
        }
        if (!best)
            break;
        for (uint32_t i = 0; i < evaluated.Count; ++i)
            done[i] = done[i] || (evaluated.Items[i].A == best->A && evaluated.Items[i].B == best->B);
        kept[count++] = *best;
    }
    return count;
}

} // namespace

namespace {

// A refinement stops once a step's error reaches this many times the block's
// current error (at least kLeastLimitBase), unless that would overflow.
constexpr int64_t kLeastLimitBase = 100;
constexpr int64_t kLimitFactor = 100;
constexpr int64_t kUnscaledLimitBase = 21474836; // INT32_MAX / kLimitFactor
// A degenerate block (one colour) tries its first two modes only; when the
// whole neighbourhood is degenerate, two refinement steps and three single-
// colour pairs.
constexpr uint32_t kDegenerateModes = 2;
constexpr int32_t kDegenerateRefineSteps = 2;
constexpr int kSingleColourVariants = 3;
// The best pairs a mode keeps for the next iteration.
constexpr uint32_t kMaxKeptPairs = 4;
// A block's modes, at most.
constexpr uint32_t kMaxModes = 8;

// What one block's optimisation shares between its modes and sweeps.
struct BlockSearch {
    AmtcBlockStats* Neighbours[9];
    AmtcBlockStats* Record;
    bool AllDegenerate;
    bool Grouped; // flat 4 bpp window: regions share a modulation
    bool Lanes;   // plain 4 bpp window over the lanes
    bool Lanes2;  // 2 bpp window over the lanes
    bool Wraps;   // a neighbour is the centre itself
    uint32_t Pairs[9][2];
    uint32_t Modes[9];
    uint8_t Kinds[kMaxModes];
    uint32_t KindCount;
    uint32_t Parity;
    // The recipes last built (plain paths): their sweep's toggles.
    bool Built;
    uint32_t BuiltToggles;
    ExtraMemo Extras;
};

// Nothing around the block changed since it was last evaluated, and the
// settings are those it was evaluated with.
bool NeighbourhoodUnchanged(const AmtcIterationSettings& settings, AmtcBlockStats* const neighbours[9])
{
    if (settings.Changed)
        return false;
    for (int i = 0; i < 9; ++i)
        if (i != 4 && neighbours[i]->LastChange >= neighbours[4]->LastEval)
            return false;
    return true;
}

// The error at which a refinement gives up: well beyond the block's current one.
int64_t RefineLimit(const AmtcBlockStats& record)
{
    const AmtcRepStart* current = CurrentStart(record);
    const int64_t e = current ? current->Pairs[0].WindowError : kAmtcNoError;
    const int64_t base = e > kLeastLimitBase ? e : kLeastLimitBase;
    return base >= kUnscaledLimitBase ? base : base * kLimitFactor;
}

// The window's pixels, the evaluation path it takes, and the bases of its
// recipes or lanes from the neighbourhood's current pairs.
void PrepareBlockWindow(const AmtcImage& image, const AmtcIterationSettings& settings, const AmtcParams& params,
                        uint32_t row, uint32_t column, AmtcWorkspace& ws, BlockSearch& search)
{
    AmtcBlockStats& record = *search.Record;
    GatherBlockWindow(image, WindowCentreX(params, column), WindowCentreY(params, row), params, ws.Pixels);
    search.Grouped = params.Bpp == 4 && record.Flat && settings.GroupedModulation;
    if (search.Grouped)
        CountFlatRegions(ws.Pixels, params, ws.Labels, ws.Order);
    search.Lanes = kAmtcLanes && params.Bpp == 4 && !search.Grouped;
    search.Lanes2 = kAmtcLanes && params.Bpp == 2;
    if (search.Lanes)
        PrepareLaneSources(params, ws.Pixels, *ws.Lanes);
    if (search.Lanes2)
        PrepareLaneSources2(params, ws.Pixels, *ws.Lanes2);
    // Between the modes only the pixels that depend on the centre's mode
    // change, unless a neighbour is the centre itself.
    search.Wraps = false;
    for (int i = 0; i < 9; ++i)
        search.Wraps = search.Wraps || (i != 4 && search.Neighbours[i] == search.Neighbours[4]);
    CurrentPairs(search.Neighbours, search.Pairs, search.Modes);
    if (search.Lanes) {
        PrepareWindowColours(search.Neighbours, search.Pairs, *ws.Bases);
        PrepareLaneBases(params, *ws.Bases, *ws.Lanes);
    } else if (search.Lanes2) {
        PrepareWindowColours(search.Neighbours, search.Pairs, *ws.Bases);
        PrepareLaneBases2(params, *ws.Bases, *ws.Lanes2);
    } else {
        PrepareWindowBases(search.Neighbours, search.Pairs, params, *ws.Bases);
    }
}

// Builds the window of mode `kind` under `toggles` (lanes or recipes) and
// points the context at it; true when no border pixel moves with the
// centre's colours (4 bpp).
bool BuildSweepWindow(const AmtcParams& params, uint32_t kind, uint32_t toggles, AmtcWorkspace& ws,
                      BlockSearch& search, RefineContext& ctx)
{
    if (search.Lanes) {
        // Plain 4 bpp: the lanes, and recipes for the local-palette pixels only.
        ctx.Lanes = ws.Lanes;
        return BuildLaneWindow(kind, *ws.Bases, search.Modes, toggles, params, ws.Recipes, *ws.Lanes);
    }
    if (search.Lanes2) {
        // 2 bpp: the lanes only, no recipes.
        BuildLaneWindow2(kind, *ws.Bases, search.Modes, toggles, params, *ws.Lanes2);
        ctx.Lanes2 = ws.Lanes2;
        return true;
    }
    uint32_t parts = 0;
    if (toggles != 0)
        parts = kAmtcToggledCells;
    else if (search.Built && !search.Wraps)
        parts = kAmtcCentreModeCells | (search.BuiltToggles != 0 ? kAmtcToggledCells : 0);
    BuildRecipesFromBases(kind, *ws.Bases, search.Modes, toggles, parts, params, ws.Recipes);
    search.Built = true;
    search.BuiltToggles = toggles;
    bool independent = true;
    for (uint32_t i = 0; i < WindowPixels(params) && independent && params.Bpp == 4; ++i)
        independent = ws.Recipes[i].Class != EAmtcPixelClass::Border || !RecipeMovesWithCentre(ws.Recipes[i]);
    return independent;
}

// 4 bpp with a border that does not move with the centre's colours: its
// error, measured once for every refinement of the sweep.
void MeasureFixedBorder(const AmtcParams& params, AmtcWorkspace& ws, RefineContext& ctx)
{
    AmtcErrors border{0, 0, 0};
    if (ctx.Lanes) {
        // No border pixel moves with the centre's colours: no solve sums to take.
        EvaluateLaneWindow(params, *ctx.Lanes, ws.Recipes, ws.Pixels, 0, 0, ws.Scratch, true, border, nullptr,
                           nullptr);
    } else {
        ChooseModulation4(params, ws.Recipes, ws.Pixels, 0, 0, ws.Scratch, true, border);
    }
    ctx.BorderKnown = true;
    ctx.Border = border.Border;
}

// The pairs a sweep of mode m starts from: the mode's kept pairs, single-
// colour pairs of a degenerate block, and the best pair of every other mode.
void StartPairs(const AmtcParams& params, const AmtcRepStart& entry, uint32_t m, BlockSearch& search,
                PairList<kMaxList>& list)
{
    AmtcBlockStats& record = *search.Record;
    list.Count = 0;
    for (uint32_t i = 0; i < entry.Count; ++i)
        list.AddUnique(entry.Pairs[i].A, entry.Pairs[i].B);
    if (record.Degenerate) {
        const uint32_t mean = PackRGBA(record.Dist[kDistAll].Mean);
        for (int variant = 0; variant < (search.AllDegenerate ? kSingleColourVariants : 1); ++variant) {
            uint32_t a, b;
            SingleColourPair(mean, search.Kinds[m] == 1, params.VersionII, variant, a, b);
            list.AddUnique(a, b);
        }
    }
    for (uint32_t other = 0; other < search.KindCount; ++other) {
        const AmtcRepStart* start = other == m ? nullptr : StartOfKind(record, search.Kinds[other]);
        if (start && start->Count > 0)
            list.AddUnique(start->Pairs[0].A, start->Pairs[0].B);
    }
}

// Refines every pair of `list`, and the extra candidates once the list is
// done (unless `withExtras` is false), into `evaluated`. Sets `perfect` when
// a pair decodes exactly; false on an internal fault.
bool RefineStartPairs(const AmtcIterationSettings& settings, const AmtcParams& params, const AmtcRepStart& entry,
                      uint32_t m, uint32_t toggles, bool withExtras, BlockSearch& search, RefineContext& ctx,
                      PairList<kMaxList>& list, PairList<kMaxEvaluated>& evaluated, bool& perfect)
{
    TriedPairs tried;
    tried.Clear();
    bool extras = !withExtras;
    for (uint32_t i = 0; i < list.Count; ++i) {
        AmtcCandidate candidate = list.Items[i];
        if (RefineColourPair(ctx, candidate, tried)) {
            candidate.Toggles = toggles;
            if (evaluated.Count < kMaxEvaluated)
                evaluated.Items[evaluated.Count++] = candidate;
            if (candidate.WindowError == 0) {
                perfect = true;
                return true;
            }
        }
        if (ctx.Fault)
            return false;
        if (i + 1 == list.Count && !extras) {
            extras = true;
            MakeExtraCandidates(*search.Record, settings, params, search.Kinds[m], search.Parity, evaluated,
                                entry.Source, ctx.Box, search.Extras, list);
        }
    }
    return true;
}

// Sweeps with the upper-left, upper and left neighbours' hard flags flipped
// (bits 0, 1, 2) let a block find the pair that suits the neighbourhood
// those blocks could move to; a pair found that way marks the block
// changed, so its neighbours search again.
uint32_t SweepsEnd(const AmtcIterationSettings& settings, const BlockSearch& search)
{
    return settings.ToggleNeighbourFlags && !search.AllDegenerate ? kMaxSweeps : 1;
}

// Whether a mode takes extra candidates: not when its best pair so far
// decodes more than the settings' margin above the block's current best.
bool TakesExtras(const AmtcIterationSettings& settings, const AmtcRepStart& entry, const AmtcBlockStats& record)
{
    if (settings.ExtraModeMargin <= 0 || entry.Count == 0)
        return true;
    const AmtcRepStart* current = CurrentStart(record);
    const int64_t best = current && current->Count ? current->Pairs[0].WindowError : kAmtcNoError;
    // Far below any product's overflow: window errors are sums of squares over a window.
    constexpr int64_t kLargestCompared = kAmtcNoError / 1024;
    if (best >= kLargestCompared || entry.Pairs[0].WindowError >= kLargestCompared)
        return true;
    return entry.Pairs[0].WindowError * 100 <= best * (100 + settings.ExtraModeMargin);
}

// Searches mode m over its sweeps and stores its best pairs; `changed`
// tells whether its best pair moved. False on an internal fault.
bool OptimiseMode(const AmtcIterationSettings& settings, const AmtcParams& params, uint32_t m, AmtcWorkspace& ws,
                  BlockSearch& search, RefineContext& ctx, bool& changed)
{
    AmtcRepStart* entry = StartOfKind(*search.Record, search.Kinds[m]);
    if (!entry)
        return true;
    ctx.Box = PrepareClamp(search.Record->Dist[entry->Source]);
    PairList<kMaxEvaluated> evaluated;
    evaluated.Count = 0;
    bool perfect = false;
    const bool withExtras = TakesExtras(settings, *entry, *search.Record);
    const uint32_t sweepsEnd = SweepsEnd(settings, search);
    const uint32_t toggleStep = settings.ToggleStep < 1 ? 1 : uint32_t(settings.ToggleStep);
    for (uint32_t toggles = 0; toggles < sweepsEnd && !perfect; toggles += toggleStep) {
        ctx.BorderKnown = false;
        ctx.BorderSums = {};
        const bool independent = BuildSweepWindow(params, search.Kinds[m], toggles, ws, search, ctx);
        if (params.Bpp == 4 && independent)
            MeasureFixedBorder(params, ws, ctx);
        PairList<kMaxList> list;
        StartPairs(params, *entry, m, search, list);
        if (!RefineStartPairs(settings, params, *entry, m, toggles, withExtras, search, ctx, list, evaluated, perfect))
            return false;
    }
    if (evaluated.Count == 0)
        return true;
    AmtcCandidate kept[kMaxKeptPairs];
    const uint32_t keep = settings.KeptPairs < 1                   ? 1
                          : uint32_t(settings.KeptPairs) > kMaxKeptPairs ? kMaxKeptPairs
                                                                          : uint32_t(settings.KeptPairs);
    const uint32_t count = KeepBestPairs(evaluated, keep, kept);
    const bool toggled = kept[0].Toggles != 0 && (!settings.SettledToggles || kept[0].Toggles != entry->Toggles[0]);
    changed = entry->Count == 0 || kept[0].A != entry->Pairs[0].A || kept[0].B != entry->Pairs[0].B || toggled;
    StorePairs(*entry, kept, count);
    entry->Count = uint8_t(count);
    return true;
}

// The error of mode m's best pair, kAmtcNoError when it has none.
int64_t BestModeError(const BlockSearch& search, uint32_t m)
{
    const AmtcRepStart* s = StartOfKind(*search.Record, search.Kinds[m]);
    return s && s->Count ? s->Pairs[0].WindowError : kAmtcNoError;
}

// Takes the mode whose best pair decodes closest (the current one keeps a
// tie) and stamps the block changed when its mode or best pair moved.
void ChooseMode(const AmtcIterationSettings& settings, AmtcPhase phase, const bool changedMode[kMaxModes],
                const BlockSearch& search)
{
    AmtcBlockStats& record = *search.Record;
    uint32_t chosen = record.Mode;
    int64_t chosenError = kAmtcNoError;
    int chosenIndex = -1;
    for (uint32_t m = 0; m < search.KindCount; ++m)
        if (search.Kinds[m] == record.Mode) {
            chosenError = BestModeError(search, m);
            chosenIndex = int(m);
        }
    for (uint32_t m = 0; m < search.KindCount; ++m) {
        const AmtcRepStart* s = StartOfKind(record, search.Kinds[m]);
        if (s && s->Count && s->Pairs[0].WindowError < chosenError) {
            chosenError = s->Pairs[0].WindowError;
            chosen = search.Kinds[m];
            chosenIndex = int(m);
        }
    }
    if (chosen != record.Mode) {
        record.Mode = chosen;
        record.LastChange = phase;
    } else if (!(chosenIndex >= 0 && !changedMode[chosenIndex] && settings.RefineSteps > 1)) {
        record.LastChange = phase;
    }
}

} // namespace

bool OptimiseBlock(const AmtcImage& image, const AmtcIterationSettings& settings, const AmtcParams& params,
                   uint32_t row, uint32_t column, AmtcWorkspace& ws, AmtcPhase phase, const AmtcStatsTable& table)
{
    BlockSearch search;
    search.AllDegenerate = GetNeighbourStats(table, params, row, column, search.Neighbours);
    search.Record = search.Neighbours[4];
    AmtcBlockStats& record = *search.Record;
    if (NeighbourhoodUnchanged(settings, search.Neighbours))
        return true;
    record.LastEval = phase;
    PrepareBlockWindow(image, settings, params, row, column, ws, search);
    search.KindCount = GetRepStartKinds(params, settings.HardModes, search.Kinds);
    if (record.Degenerate && search.KindCount > kDegenerateModes)
        search.KindCount = kDegenerateModes;
    search.Parity = (phase.Iteration() ^ row ^ column) & 1;
    search.Built = false;
    search.BuiltToggles = 0;
    search.Extras.Count = 0;
    RefineContext ctx{.Params = &params,
                      .Recipes = ws.Recipes,
                      .Pixels = ws.Pixels,
                      .Scratch = ws.Scratch,
                      .Box = {},
                      .Labels = search.Grouped ? ws.Labels.Get() : nullptr,
                      .Order = search.Grouped ? ws.Order.Get() : nullptr,
                      .Lanes = nullptr,
                      .Lanes2 = nullptr,
                      .Sums = {},
                      .BorderSums = {},
                      .Limit = RefineLimit(record),
                      .Steps = search.AllDegenerate ? kDegenerateRefineSteps : settings.RefineSteps,
                      .Clamp = settings.ClampToColourBox,
                      .Fault = false,
                      .BorderKnown = false,
                      .Border = 0};
    bool changedMode[kMaxModes] = {};
    for (uint32_t m = 0; m < search.KindCount; ++m)
        if (!OptimiseMode(settings, params, m, ws, search, ctx, changedMode[m]))
            return false;
    ChooseMode(settings, phase, changedMode, search);
    return true;
}

} // namespace zyntexture
