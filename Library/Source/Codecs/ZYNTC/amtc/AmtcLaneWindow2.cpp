#include "Codecs/ZYNTC/amtc/AmtcLaneOps.h"
#include "Codecs/ZYNTC/amtc/AmtcLaneWindow2.h"
#include "Codecs/ZYNTC/amtc/AmtcLaneWindow4.h"

#include <cassert>
#include <cstring>

namespace zyntexture {

#if defined(__SSE2__)
namespace {

using namespace amtclanes;

constexpr uint32_t kLanes = kAmtcHalfLanes;
// Room before and after a run of lanes for the neighbours' offsets (at most
// 9 either way, read a whole vector at a time).
constexpr uint32_t kPad = 16;
constexpr uint32_t kPadded = kPad + kLanes + kPad;

// What the passes of one evaluation hand on to the next.
struct alignas(32) PassState {
    int16_t Value[kPadded];       // even pixels' values: the first choice, then the final one
    int16_t Residual[4][kPadded]; // odd pixels' residuals against the first choice's interpolation
    int16_t EvenA[4][kLanes], EvenB[4][kLanes]; // decoded colours A and B
    int16_t OddA[4][kLanes], OddB[4][kLanes];
    int16_t OddValue[kLanes]; // odd one-bit pixels' values
};

// The padding is read as neighbours with weight 0: it only has to hold numbers.
void ClearPadding(PassState& s)
{
    const auto clear = [](int16_t* run) {
        std::memset(run, 0, kPad * sizeof(int16_t));
        std::memset(run + kPad + kLanes, 0, kPad * sizeof(int16_t));
    };
    clear(s.Value);
    for (auto& residual : s.Residual)
        clear(residual);
}

// PixelError of colours (d: colour minus reference) in 32-bit lanes, [0]
// lanes 0-3 (and 8-11), [1] lanes 4-7 (and 12-15): alpha counted `scale`
// times (or, opaque, not at all), colour only where `visible` (`Masked`:
// ZYNTC II, where a colour may be hidden).
template <typename Ops, bool Masked, bool Opaque, typename V>
inline void SquaredErrors(const V d[4], const V& scale, const V& visible, V e[2])
{
    V x[4] = {d[0], d[1], d[2], Opaque ? Ops::Zero() : Ops::Mul16(d[3], scale)};
    if (Masked && !Opaque)
        for (int c = 0; c < 3; ++c)
            x[c] = Ops::And(x[c], visible);
    const V rgLow = Ops::UnpackLo16(x[0], x[1]), rgHigh = Ops::UnpackHi16(x[0], x[1]);
    e[0] = Ops::Madd(rgLow, rgLow);
    e[1] = Ops::Madd(rgHigh, rgHigh);
    const V baLow = Ops::UnpackLo16(x[2], x[3]), baHigh = Ops::UnpackHi16(x[2], x[3]);
    e[0] = Ops::Add32(e[0], Ops::Madd(baLow, baLow));
    e[1] = Ops::Add32(e[1], Ops::Madd(baHigh, baHigh));
}

// The four entries' errors against a reference colour R, as SquaredErrors
// takes them, two channels at a time: entry k is (8 A + (B - A) w_k) >> 3
// with w = 0, 3, 5, 8, so its difference to R is (8 (A - R) + (B - A) w_k)
// >> 3.
template <typename Ops, bool Masked, bool Opaque, typename V>
inline void EntryErrors(const V ca[4], const V cb[4], const V reference[4], const V& scale, const V& visible,
                        V e[4][2])
{
    const V zero = Ops::Zero(), three = Ops::Set16(3), five = Ops::Set16(5);
#pragma GCC unroll 2
    for (int c = 0; c < 4; c += 2) {
        V d[2][4];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const int ch = c + h;
            if (ch == 3 && Opaque) {
                d[h][0] = d[h][1] = d[h][2] = d[h][3] = zero;
                continue;
            }
            // (8 L + D w) >> 3 = L + (D w >> 3): a hidden colour's zero L
            // and D make every entry's difference zero.
            V low = Ops::Sub16(ca[ch], reference[ch]), diff = Ops::Sub16(cb[ch], ca[ch]);
            if (Masked && !Opaque && ch < 3) {
                low = Ops::And(low, visible);
                diff = Ops::And(diff, visible);
            }
            d[h][0] = low;
            d[h][1] = Ops::Add16(low, Ops::template Sra16<3>(Ops::Mul16(diff, three)));
            d[h][2] = Ops::Add16(low, Ops::template Sra16<3>(Ops::Mul16(diff, five)));
            d[h][3] = Ops::Add16(low, diff);
            if (ch == 3)
#pragma GCC unroll 4
                for (int m = 0; m < 4; ++m)
                    d[h][m] = Ops::Mul16(d[h][m], scale);
        }
#pragma GCC unroll 4
        for (int m = 0; m < 4; ++m) {
            const V low = Ops::UnpackLo16(d[0][m], d[1][m]), high = Ops::UnpackHi16(d[0][m], d[1][m]);
            e[m][0] = c == 0 ? Ops::Madd(low, low) : Ops::Add32(e[m][0], Ops::Madd(low, low));
            e[m][1] = c == 0 ? Ops::Madd(high, high) : Ops::Add32(e[m][1], Ops::Madd(high, high));
        }
    }
}

// ChooseOfFour lane by lane, and where `oneBit` only entries 0 and 3 (3
// unless 0 is lower): the chosen entry's value in eighths (0, 3, 5, 8).
template <typename Ops, typename V>
inline V ChooseValue(const V e[4][2], const V& oneBit)
{
    V low3[2], low1[2], ends[2], low0[2];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        low3[h] = Ops::Greater32(e[0][h], e[3][h]);
        low1[h] = Ops::Greater32(e[2][h], e[1][h]);
        ends[h] = Ops::Greater32(Ops::Min32(e[1][h], e[2][h]), Ops::Min32(e[0][h], e[3][h]));
        low0[h] = Ops::Greater32(e[3][h], e[0][h]);
    }
    const V end = Ops::Or(Ops::Pack32(ends[0], ends[1]), oneBit);
    const V three = Ops::Blend(oneBit, Ops::AndNot(Ops::Pack32(low0[0], low0[1]), Ops::Set16(-1)),
                               Ops::Pack32(low3[0], low3[1]));
    const V one = Ops::Pack32(low1[0], low1[1]);
    return Ops::Blend(end, Ops::And(three, Ops::Set16(8)), Ops::Blend(one, Ops::Set16(3), Ops::Set16(5)));
}

// An odd pixel's interpolated value from the even pixels' `values`.
template <typename Ops>
inline typename Ops::V Interpolated(const AmtcLaneHalf& odd, const int16_t* values, uint32_t o)
{
    using V = typename Ops::V;
    const V left = Ops::Mul16(Ops::Load(odd.Near[0] + o), Ops::LoadU(values + o));
    const V right = Ops::Mul16(Ops::Load(odd.Near[1] + o), Ops::LoadU(values + o + 1));
    const V above = Ops::Mul16(Ops::Load(odd.Near[2] + o), Ops::LoadU(values + o - 8));
    const V below = Ops::Mul16(Ops::Load(odd.Near[3] + o), Ops::LoadU(values + o + 9));
    const V sum = Ops::Add16(Ops::Add16(left, right), Ops::Add16(above, below));
    return Ops::template Srl16<2>(Ops::Add16(sum, Ops::Set16(2)));
}

// (8 A + (B - A) v) >> 3.
template <typename Ops, typename V>
inline V Mix(const V& ca, const V& cb, const V& v)
{
    return Ops::template Sra16<3>(Ops::Add16(Ops::template Sll16<3>(ca), Ops::Mul16(Ops::Sub16(cb, ca), v)));
}

// A pixel's errors added to the window's and the block's own sums.
template <typename Ops, typename V>
inline void AddErrors(const AmtcLaneHalf& h, uint32_t o, const V e[2], V& inner, V& own)
{
    const uint32_t group = o / 16, first = o % 16 / 2;
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
        inner = Ops::Add32(inner, Ops::And(e[k], Ops::Load(h.Inner[group][k] + first)));
        own = Ops::Add32(own, Ops::And(e[k], Ops::Load(h.Own[group][k] + first)));
    }
}

// The pushed residuals' share of an even pixel's target: p / 2n rounded to
// even (AmtcLaneHalf::Offset), added to the source and held to 0-255.
template <typename Ops, typename V>
inline V Target(const AmtcLaneHalf& even, uint32_t o, const int16_t* residual, const V& source)
{
    const V zero = Ops::Zero(), one = Ops::Set16(1);
    const V pushed = Ops::Add16(Ops::Add16(Ops::Mul16(Ops::Load(even.Near[0] + o), Ops::LoadU(residual - 1)),
                                           Ops::Mul16(Ops::Load(even.Near[1] + o), Ops::LoadU(residual))),
                                Ops::Add16(Ops::Mul16(Ops::Load(even.Near[2] + o), Ops::LoadU(residual - 9)),
                                           Ops::Mul16(Ops::Load(even.Near[3] + o), Ops::LoadU(residual + 8))));
    const V y = Ops::Add16(pushed, Ops::Load(even.Offset + o));
    V q = Ops::MulHiU16(y, Ops::Load(even.Magic + o));
    const V tie = Ops::Equal16(Ops::Sub16(y, Ops::Mul16(q, Ops::Load(even.Divisor + o))), zero);
    q = Ops::Sub16(Ops::Sub16(q, Ops::And(tie, Ops::And(q, one))), Ops::Set16(128));
    return Ops::Min16(Ops::Max16(Ops::Add16(source, q), zero), Ops::Set16(255));
}

// ChooseModulation2 over the lanes. A 32-bit error lane adds at most 20
// pixel errors of 3 x 255^2 + (30 x 255)^2 a pass, below 2^31; the solve
// sums stay far below. `Opaque`: every colour decodes alpha 255, as every
// source pixel has it (alpha neither errs nor pushes).
template <typename Ops, bool Masked, bool Opaque, bool Sums>
inline void EvaluateWith(const AmtcLaneWindow2& w, const int32_t a[4], const int32_t b[4], int64_t& innerError,
                         int64_t& ownError, AmtcEndpointSums* sums)
{
    using V = typename Ops::V;
    constexpr uint32_t N = Ops::Lanes;
    constexpr int kChannels = Opaque ? 3 : 4;
    PassState s;
    ClearPadding(s);
    const V zero = Ops::Zero(), one = Ops::Set16(1), eight = Ops::Set16(8), full = Ops::Set16(255);
    const V ones = Ops::Set16(-1);
    V centreA[4], centreB[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        centreA[c] = Ops::Set16(int16_t(a[c]));
        centreB[c] = Ops::Set16(int16_t(b[c]));
    }
    // As ExpandColour; an accumulator is at most 64 x 31 (alpha 64 x 15): no clamp.
    const auto expand = [&](const V& acc, bool alpha) {
        return alpha ? Ops::Add16(Ops::template Srl16<2>(acc), Ops::template Srl16<6>(acc))
                     : Ops::Add16(Ops::template Srl16<3>(acc), Ops::template Srl16<8>(acc));
    };
    const auto colours = [&](const AmtcLaneHalf& h, uint32_t o, int16_t(*outA)[kLanes], int16_t(*outB)[kLanes],
                             V ca[4], V cb[4]) {
        const V cw = Ops::Load(h.CentreWeight + o);
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c) {
            ca[c] = expand(Ops::Add16(Ops::Load(h.BaseA[c] + o), Ops::Mul16(cw, centreA[c])), c == 3);
            cb[c] = expand(Ops::Add16(Ops::Load(h.BaseB[c] + o), Ops::Mul16(cw, centreB[c])), c == 3);
            Ops::Store(outA[c] + o, ca[c]);
            Ops::Store(outB[c] + o, cb[c]);
        }
    };
    const auto load4 = [&](const int16_t(*x)[kLanes], uint32_t o, V out[4]) {
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c)
            out[c] = Ops::Load(x[c] + o);
    };
    const AmtcLaneHalf& even = w.Even;
    const AmtcLaneHalf& odd = w.Odd;
    int16_t* const values = s.Value + kPad;
    // 1. The even pixels choose against their source.
    for (uint32_t o = 0; o < kLanes; o += N) {
        V ca[4], cb[4], source[4], e[4][2];
        colours(even, o, s.EvenA, s.EvenB, ca, cb);
        load4(even.Source, o, source);
        EntryErrors<Ops, Masked, Opaque>(ca, cb, source, Ops::Load(even.AlphaScale + o), Ops::Load(even.Visible + o), e);
        Ops::Store(values + o, ChooseValue<Ops>(e, Ops::Load(even.Kind + o)));
    }
    // 2. The odd pixels interpolate that choice; their residuals lean on
    // the even pixels they read. A one-bit odd pixel (nobody reads it)
    // chooses against its source, 3 unless 0 is lower.
    for (uint32_t o = 0; o < kLanes; o += N) {
        V ca[4], cb[4], source[4];
        colours(odd, o, s.OddA, s.OddB, ca, cb);
        load4(odd.Source, o, source);
        if (((w.OddInterpolated >> (o / 16)) & 1) != 0) {
            const V v = Interpolated<Ops>(odd, values, o);
#pragma GCC unroll 4
            for (int c = 0; c < kChannels; ++c)
                Ops::Store(s.Residual[c] + kPad + o, Ops::Sub16(source[c], Mix<Ops>(ca[c], cb[c], v)));
        } else {
            // Only an interpolated pixel's residual is pushed (weighted by
            // its reads): a group without one holds zeros.
#pragma GCC unroll 4
            for (int c = 0; c < kChannels; ++c)
                Ops::Store(s.Residual[c] + kPad + o, zero);
        }
        if (((w.OddOneBit >> (o / 16)) & 1) == 0) {
            Ops::Store(s.OddValue + o, zero);
            continue;
        }
        V d0[4], d3[4], e0[2], e3[2];
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c) {
            d0[c] = Ops::Sub16(ca[c], source[c]);
            d3[c] = Ops::Sub16(cb[c], source[c]);
        }
        const V scale = Ops::Load(odd.AlphaScale + o), visible = Ops::Load(odd.Visible + o);
        SquaredErrors<Ops, Masked, Opaque>(d0, scale, visible, e0);
        SquaredErrors<Ops, Masked, Opaque>(d3, scale, visible, e3);
        const V low0 = Ops::Pack32(Ops::Greater32(e3[0], e0[0]), Ops::Greater32(e3[1], e0[1]));
        Ops::Store(s.OddValue + o, Ops::AndNot(low0, eight));
    }
    V acc[AmtcEndpointSums::kCount];
#pragma GCC unroll 11
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        acc[k] = zero;
    const auto addTerms = [&](const V& cw, const V& v, const V r[4]) {
        if (Sums)
            AddLaneTerms<Ops, kChannels>(acc, Ops::Mul16(Ops::Sub16(eight, v), cw), Ops::Mul16(v, cw), r);
    };
    // 3. The even pixels choose again against their targets: the source
    // plus the pushed residuals over twice the readers, rounded to even and
    // held to 0-255. Where the target's alpha is 0 or 255 its alpha counts
    // 30 times, and ZYNTC II then drops its colour.
    V inner = zero, own = zero;
    // The chosen value's residual against the target, error against the
    // source and share of the sums.
    const auto settle = [&](uint32_t o, const V ca[4], const V cb[4], const V source[4], const V target[4],
                            const V& value, const V& visible) {
        V residual[4], fromSource[4];
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c) {
            // The chosen entry is the mix at its value.
            const V chosen = Mix<Ops>(ca[c], cb[c], value);
            residual[c] = Ops::Sub16(target[c], chosen);
            if (Masked && !Opaque && c < 3)
                residual[c] = Ops::And(residual[c], visible);
            fromSource[c] = Ops::Sub16(chosen, source[c]);
        }
        V error[2];
        SquaredErrors<Ops, Masked, Opaque>(fromSource, Ops::Load(even.AlphaScale + o), Ops::Load(even.Visible + o), error);
        AddErrors<Ops>(even, o, error, inner, own);
        addTerms(Ops::Load(even.CentreWeight + o), value, residual);
        Ops::Store(values + o, value);
    };
    for (uint32_t o = 0; o < kLanes; o += N) {
        if (((w.EvenUnread >> (o / 16)) & 1) != 0)
            continue;
        V ca[4], cb[4], source[4], target[4];
        load4(s.EvenA, o, ca);
        load4(s.EvenB, o, cb);
        load4(even.Source, o, source);
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c)
            target[c] = Target<Ops>(even, o, s.Residual[c] + kPad + o, source[c]);
        V scale = zero, visible = ones;
        if (!Opaque) {
            const V transparent = Ops::Equal16(target[3], zero);
            scale = Ops::Add16(one, Ops::And(Ops::Or(transparent, Ops::Equal16(target[3], full)), Ops::Set16(29)));
            visible = Ops::AndNot(transparent, ones);
        }
        V e[4][2];
        EntryErrors<Ops, Masked, Opaque>(ca, cb, target, scale, visible, e);
        settle(o, ca, cb, source, target, ChooseValue<Ops>(e, Ops::Load(even.Kind + o)), visible);
    }
    // Pixels nobody pushes to: their target is their source, against which
    // they chose in the first pass. (The sums are whole numbers: their
    // order does not matter.)
    for (uint32_t o = 0; o < kLanes && w.EvenUnread != 0; o += N) {
        if (((w.EvenUnread >> (o / 16)) & 1) == 0)
            continue;
        V ca[4], cb[4], source[4];
        load4(s.EvenA, o, ca);
        load4(s.EvenB, o, cb);
        load4(even.Source, o, source);
        settle(o, ca, cb, source, source, Ops::Load(values + o), Masked && !Opaque ? Ops::Load(even.Visible + o) : ones);
    }
    innerError = Total64(Ops::Fold(inner));
    ownError = Total64(Ops::Fold(own));
    // 4. The odd pixels with the final values.
    inner = own = zero;
    for (uint32_t o = 0; o < kLanes; o += N) {
        const V oneBit = Ops::Load(s.OddValue + o);
        const V v = ((w.OddInterpolated >> (o / 16)) & 1) != 0
                            ? Ops::Blend(Ops::Load(odd.Kind + o), Interpolated<Ops>(odd, values, o), oneBit)
                            : oneBit;
        const V visible = Ops::Load(odd.Visible + o);
        V d[4], residual[4];
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c) {
            const V decoded = Mix<Ops>(Ops::Load(s.OddA[c] + o), Ops::Load(s.OddB[c] + o), v);
            d[c] = Ops::Sub16(decoded, Ops::Load(odd.Source[c] + o));
            residual[c] = Ops::Sub16(zero, d[c]);
            if (Masked && !Opaque && c < 3)
                residual[c] = Ops::And(residual[c], visible);
        }
        V error[2];
        SquaredErrors<Ops, Masked, Opaque>(d, Ops::Load(odd.AlphaScale + o), visible, error);
        AddErrors<Ops>(odd, o, error, inner, own);
        addTerms(Ops::Load(odd.CentreWeight + o), v, residual);
    }
    innerError += Total64(Ops::Fold(inner));
    ownError += Total64(Ops::Fold(own));
    if (!Sums)
        return;
    int32_t lanes[AmtcEndpointSums::kCount + 1];
    SumLanes<Ops>(acc, lanes);
    for (int k = 0; k < AmtcEndpointSums::kCount; ++k)
        sums->Terms[k] = int64_t(lanes[k]) * (128 * 128);
}

using Kernel2 = void (*)(const AmtcLaneWindow2&, const int32_t*, const int32_t*, int64_t&, int64_t&,
                        AmtcEndpointSums*);

// The kernel's builds by whether colours may be hidden, opaque window and
// whether the sums are taken.
struct Kernels2 {
    Kernel2 Of[2][2][2];
};

template <typename Entry> constexpr Kernels2 MakeKernels2()
{
    return {{{{Entry::template Run<false, false, false>, Entry::template Run<false, false, true>},
              {Entry::template Run<false, true, false>, Entry::template Run<false, true, true>}},
             {{Entry::template Run<true, false, false>, Entry::template Run<true, false, true>},
              {Entry::template Run<true, true, false>, Entry::template Run<true, true, true>}}}};
}

struct Sse2Entry {
    template <bool Masked, bool Opaque, bool Sums>
    static void Run(const AmtcLaneWindow2& w, const int32_t a[4], const int32_t b[4], int64_t& inner, int64_t& own,
                    AmtcEndpointSums* sums)
    {
        EvaluateWith<Sse2Ops, Masked, Opaque, Sums>(w, a, b, inner, own, sums);
    }
};

constexpr Kernels2 kSse2Kernels = MakeKernels2<Sse2Entry>();

#if defined(ZYNTEXLIB_AMTC_AVX2)
// flatten: the kernel and its operations are inlined here, so they run with
// AVX2 enabled and no AVX vector crosses a call.
struct Avx2Entry {
    template <bool Masked, bool Opaque, bool Sums>
    __attribute__((target("avx2"), flatten)) static void Run(const AmtcLaneWindow2& w, const int32_t a[4],
                                                             const int32_t b[4], int64_t& inner, int64_t& own,
                                                             AmtcEndpointSums* sums)
    {
        EvaluateWith<Avx2Ops, Masked, Opaque, Sums>(w, a, b, inner, own, sums);
    }
};

constexpr Kernels2 kAvx2Kernels = MakeKernels2<Avx2Entry>();
#endif

Kernel2 ChooseKernel2(bool masked, bool opaque, bool withSums)
{
#if defined(ZYNTEXLIB_AMTC_AVX2)
    if (AmtcLanesRunAvx2())
        return kAvx2Kernels.Of[masked][opaque][withSums];
#endif
    return kSse2Kernels.Of[masked][opaque][withSums];
}

AmtcLaneHalf& HalfOf(AmtcLaneWindow2& lanes, uint32_t pixel)
{
    return pixel % 2 ? lanes.Odd : lanes.Even;
}

constexpr uint32_t kNotBuilt = ~0u;

// An odd pixel's reads for an interpolated `kind`: each neighbour read
// weighs 1 of 4 (four neighbours) or 2 of 4, and each read pushes the
// pixel's residual to that neighbour.
AmtcOddReads OddReads(uint32_t pixel, EAmtcPixelKind kind, int w, int h)
{
    AmtcOddReads reads{};
    const int at = int(pixel);
    int read[4];
    const int count = InterpolationReads(kind, at / w, at % w, w, h, read);
    for (int k = 0; k < count; ++k) {
        // Slots: left, right, above, below, as seen from each side.
        const int t = read[k];
        const int fromOdd = t == at - 1 ? 0 : t == at + 1 ? 1 : t == at - w ? 2 : 3;
        const int fromEven = at == t - 1 ? 0 : at == t + 1 ? 1 : at == t - w ? 2 : 3;
        reads.Weights[fromOdd] = int16_t(reads.Weights[fromOdd] + (kind == EAmtcPixelKind::InterpolatedFour ? 1 : 2));
        reads.Slot[reads.Count] = uint8_t(fromEven);
        reads.Lane[reads.Count++] = uint8_t(t / 2);
    }
    return reads;
}

// The bases, centre weights for the blocks' hard flags (bit b), where
// they differ from the last build's (`changed`, all ones for none).
void PickBases(uint32_t hardBlocks, uint32_t changed, AmtcLaneHalf& h)
{
    for (uint32_t k = 0; k < kLanes / 8; ++k) {
        const uint32_t o = k * 8;
        const auto load = [&](const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p + o)); };
        const auto store = [&](int16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p + o), v); };
        // Only the lanes whose cells' origins changed flags since the last build.
        if ((changed & h.StepCells[k]) == 0)
            continue;
        // Hard where the cell's origin block is hard.
        __m128i hard = _mm_setzero_si128();
        for (uint32_t blocks = hardBlocks & h.StepCells[k]; blocks != 0; blocks &= blocks - 1)
            hard = _mm_or_si128(hard, load(h.CellOf[__builtin_ctz(blocks)]));
        const auto pick = [&](const int16_t* hardValue, const int16_t* softValue) {
            const __m128i x = load(hardValue), y = load(softValue);
            return _mm_or_si128(_mm_and_si128(hard, x), _mm_andnot_si128(hard, y));
        };
        for (int c = 0; c < 4; ++c) {
            store(h.BaseA[c], pick(h.HardBase[c], h.SoftBase[c]));
            store(h.BaseB[c], pick(h.HardBase[4 + c], h.SoftBase[4 + c]));
        }
        store(h.CentreWeight, pick(h.HardCentre, h.SoftCentre));
    }
}

// The kinds, interpolation weights and pushes for the blocks'
// interpolations (two bits a block).
void SetKinds(uint32_t interpolation, AmtcLaneWindow2& lanes)
{
    AmtcLaneHalf& even = lanes.Even;
    AmtcLaneHalf& odd = lanes.Odd;
    std::memset(even.Near, 0, sizeof(even.Near));
    lanes.OddOneBit = lanes.OddInterpolated = 0;
    const auto of = [&](const AmtcLaneHalf& h, uint32_t lane) { return (interpolation >> (2 * h.OwnBlock[lane])) & 3; };
    for (uint32_t lane = 0; lane < kLanes; ++lane) {
        even.Kind[lane] = ((even.OneBit[lane] >> of(even, lane)) & 1) != 0 ? -1 : 0;
        const uint32_t k = of(odd, lane);
        const bool interpolated = k != 0 && odd.Pixel[lane] != 0xFF;
        odd.Kind[lane] = interpolated ? -1 : 0;
        if (!interpolated) {
            for (auto& near : odd.Near)
                near[lane] = 0;
            lanes.OddOneBit |= odd.Pixel[lane] != 0xFF ? 1u << (lane / 16) : 0;
            continue;
        }
        lanes.OddInterpolated |= 1u << (lane / 16);
        const AmtcOddReads& reads = lanes.Reads[lane][k - 1];
        for (int n = 0; n < 4; ++n)
            odd.Near[n][lane] = reads.Weights[n];
        for (uint32_t r = 0; r < reads.Count; ++r)
            ++even.Near[reads.Slot[r]][reads.Lane[r]];
    }
    // The division of the pushed residuals by twice the readers n (a pixel
    // nobody reads divides 0 by 2).
    static constexpr int16_t kMagic[7] = {-32768, -32768, 16384, 10923, 8192, 6554, 5462};
    for (uint32_t lane = 0; lane < kLanes; ++lane) {
        int readers = even.Near[0][lane] + even.Near[1][lane] + even.Near[2][lane] + even.Near[3][lane];
        readers = readers ? readers : 1;
        even.Offset[lane] = int16_t(257 * readers);
        even.Magic[lane] = kMagic[readers];
        even.Divisor[lane] = int16_t(2 * readers);
    }
    lanes.EvenUnread = 0;
    for (uint32_t g = 0; g < kAmtcHalfGroups; ++g) {
        int read = 0;
        for (uint32_t lane = g * 16; lane < g * 16 + 16; ++lane)
            read |= even.Near[0][lane] | even.Near[1][lane] | even.Near[2][lane] | even.Near[3][lane];
        lanes.EvenUnread |= read == 0 ? 1u << g : 0;
    }
}

} // namespace

void PrepareLaneLayout2(const AmtcParams& params, AmtcLaneWindow2& lanes)
{
    assert(params.Bpp == 2);
    const AmtcWindowPixel* geometry = WindowGeometry(params);
    std::memset(&lanes, 0, sizeof(lanes));
    std::memset(lanes.Even.Pixel, 0xFF, sizeof(lanes.Even.Pixel));
    std::memset(lanes.Odd.Pixel, 0xFF, sizeof(lanes.Odd.Pixel));
    for (uint32_t i = 0; i < WindowPixels(params); ++i) {
        const AmtcWindowPixel& g = geometry[i];
        AmtcLaneHalf& h = HalfOf(lanes, i);
        const uint32_t lane = i / 2, l = lane % 16;
        h.Pixel[lane] = uint8_t(i);
        // The kernel's widened order within a group of sixteen.
        const uint32_t half = l % 8 / 4, place = l / 8 * 4 + l % 4;
        h.Inner[lane / 16][half][place] = g.Class != EAmtcPixelClass::Border ? -1 : 0;
        h.Own[lane / 16][half][place] = g.Class == EAmtcPixelClass::Own ? -1 : 0;
        for (int k = 0; k < 4; ++k) {
            h.BlockWeight[g.Corner[k]][lane] = int16_t(h.BlockWeight[g.Corner[k]][lane] + g.Weight[k]);
            if (g.Weight[k] != 0)
                h.StepBlocks[lane / 8] |= uint16_t(1u << g.Corner[k]);
            h.OneBit[lane] |= g.Kind[k] == EAmtcPixelKind::OneBit ? uint8_t(1u << k) : 0;
        }
        h.OwnOf[g.Own][lane] = -1;
        h.CellOf[g.Corner[0]][lane] = -1;
        h.StepOwnBlocks[lane / 8] |= uint16_t(1u << g.Own);
        h.StepCells[lane / 8] |= uint16_t(1u << g.Corner[0]);
        h.OwnBlock[lane] = g.Own;
        if (i % 2 == 1)
            for (int k = 1; k < 4; ++k)
                lanes.Reads[lane][k - 1] = OddReads(i, InterpolatedKind(uint32_t(k)), params.WindowWidth, params.WindowHeight);
    }
    lanes.BuiltHard = lanes.BuiltInterpolation = kNotBuilt;
}

void PrepareLaneSources2(const AmtcParams& params, const uint8_t* pixels, AmtcLaneWindow2& lanes)
{
    bool opaque = true, hidden = false;
    for (uint32_t i = 0; i < WindowPixels(params); ++i) {
        AmtcLaneHalf& h = HalfOf(lanes, i);
        const uint32_t lane = i / 2;
        const uint8_t* p = pixels + i * 4;
        for (int c = 0; c < 4; ++c)
            h.Source[c][lane] = p[c];
        h.Visible[lane] = params.VersionII && p[3] == 0 ? 0 : -1;
        h.AlphaScale[lane] = p[3] == 0 || p[3] == 255 ? 30 : 1;
        opaque = opaque && p[3] == 255;
        // A pushed target moves at most 128 from its source.
        hidden = hidden || p[3] == 0 || (i % 2 == 0 && p[3] <= 128);
    }
    lanes.OpaqueSources = opaque;
    lanes.MaybeHidden = hidden;
}

void PrepareLaneBases2(const AmtcParams&, const AmtcWindowBases& colours, AmtcLaneWindow2& lanes)
{
    __m128i colour[9][8];
    lanes.OpaqueBases = SplatBlockColours(colours, colour);
    const __m128i full = _mm_set1_epi16(64);
    for (AmtcLaneHalf* h : {&lanes.Even, &lanes.Odd})
        for (uint32_t k = 0; k < kLanes / 8; ++k) {
            const uint32_t o = k * 8;
            const auto load = [&](const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p + o)); };
            // Soft: the decoder's bilinear upscale; hard: the own block's colours.
            SumBlockColours(
                    colour, colours.Centre, h->StepBlocks[k], [&](int b) { return load(h->BlockWeight[b]); },
                    h->SoftBase[0] + o, kLanes, h->SoftCentre + o);
            SumBlockColours(
                    colour, colours.Centre, h->StepOwnBlocks[k],
                    [&](int b) { return _mm_and_si128(load(h->OwnOf[b]), full); }, h->HardBase[0] + o, kLanes,
                    h->HardCentre + o);
        }
    lanes.BuiltHard = kNotBuilt;
}

void BuildLaneWindow2(uint32_t centreMode, const AmtcWindowBases& colours, const uint32_t modes[9], uint32_t toggles,
                      const AmtcParams& params, AmtcLaneWindow2& lanes)
{
    uint32_t mode[9];
    WindowModes(centreMode, colours, modes, toggles, params, mode);
    uint32_t hard = 0, interpolation = 0;
    for (uint32_t b = 0; b < 9; ++b) {
        hard |= (mode[b] & 4) != 0 ? 1u << b : 0;
        interpolation |= (mode[b] & 3) << (2 * b);
    }
    if (hard != lanes.BuiltHard) {
        const uint32_t changed = lanes.BuiltHard == kNotBuilt ? ~0u : hard ^ lanes.BuiltHard;
        PickBases(hard, changed, lanes.Even);
        PickBases(hard, changed, lanes.Odd);
        lanes.BuiltHard = hard;
    }
    if (interpolation != lanes.BuiltInterpolation) {
        SetKinds(interpolation, lanes);
        lanes.BuiltInterpolation = interpolation;
    }
}

void EvaluateLaneWindow2(const AmtcParams& params, const AmtcLaneWindow2& lanes, uint32_t centreA, uint32_t centreB,
                         AmtcErrors& errors, AmtcEndpointSums* sums)
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    const bool opaque = lanes.OpaqueSources && lanes.OpaqueBases && a[3] == 15 && b[3] == 15;
    ChooseKernel2(params.VersionII && lanes.MaybeHidden, opaque, sums != nullptr)(lanes, a, b, errors.Influenced,
                                                                                errors.Own, sums);
    errors.Border = 0;
}
#else
// Never called without SSE2 (kAmtcLanes is false).
void PrepareLaneLayout2(const AmtcParams&, AmtcLaneWindow2&) {}
void PrepareLaneSources2(const AmtcParams&, const uint8_t*, AmtcLaneWindow2&) {}
void PrepareLaneBases2(const AmtcParams&, const AmtcWindowBases&, AmtcLaneWindow2&) {}
void BuildLaneWindow2(uint32_t, const AmtcWindowBases&, const uint32_t*, uint32_t, const AmtcParams&, AmtcLaneWindow2&)
{
}
void EvaluateLaneWindow2(const AmtcParams&, const AmtcLaneWindow2&, uint32_t, uint32_t, AmtcErrors&, int64_t*) {}
#endif

} // namespace zyntexture
