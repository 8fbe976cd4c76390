#include "Codecs/BC/BCAlphaFit.h"

#include "Codecs/BC/BCPalette.h"

namespace zyntexture {
namespace {

// Endpoints as values (signed when the block is), the index per pixel.
struct STrial {
    int32_t A = 0, B = 0; // e0, e1
    uint64_t Error = UINT64_MAX;
    uint8_t Index[16] = {};
};

// How far the endpoint scan reaches beyond the extreme values (outward) and
// into them (inward), per mode: six-value blocks, whose fixed ends take the
// outliers, rarely gain from moving inward.
struct SWindow {
    int32_t Outward, Inward;
};
constexpr SWindow kEightValueWindow = {6, 5}, kSixValueWindow = {6, 2};

struct SRange {
    int32_t Lo, Hi; // the values a byte can hold
};

SRange RangeOf(bool isSigned)
{
    return isSigned ? SRange{-128, 127} : SRange{0, 255};
}

// Eight-value blocks need e0 > e1, six-value blocks e0 <= e1.
bool Valid(const STrial& t, bool eight, SRange range)
{
    return t.A >= range.Lo && t.A <= range.Hi && t.B >= range.Lo && t.B <= range.Hi && (eight ? t.A > t.B : t.A <= t.B);
}

uint64_t Assign(const int32_t values[16], bool isSigned, STrial& t)
{
    int32_t e[8];
    AlphaEntries(t.A, t.B, isSigned, e);
    // Integer masks instead of branches so that the compiler handles four
    // pixels at a time.
    int32_t best[16], index[16];
    for (uint32_t k = 0; k < 16; ++k) {
        best[k] = INT32_MAX;
        index[k] = 0;
    }
    for (int32_t i = 0; i < 8; ++i)
        for (uint32_t k = 0; k < 16; ++k) {
            const int32_t d = values[k] - e[i];
            const int32_t d2 = d * d;
            const int32_t nearer = -int32_t(d2 < best[k]);
            best[k] = (d2 & nearer) | (best[k] & ~nearer);
            index[k] = (i & nearer) | (index[k] & ~nearer);
        }
    uint64_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        t.Index[k] = uint8_t(index[k]);
        total += uint64_t(best[k]);
    }
    t.Error = total;
    return total;
}

// The error alone, for the many trials of the endpoint scan. Values and
// endpoints as bytes, signed ones shifted by 128: the shift keeps distances,
// order and the decoder's rounding down (the fixed ends -128 and 127 become 0
// and 255), so one unsigned arithmetic serves both. The compiler handles all
// 16 pixels at once with byte differences and minima.
uint64_t Error(const uint8_t values[16], uint32_t a, uint32_t b)
{
    uint8_t e[8] = {uint8_t(a), uint8_t(b), 0, 0, 0, 0, 0, 255};
    if (a > b) {
        for (uint32_t i = 1; i < 7; ++i)
            e[1 + i] = uint8_t(((7 - i) * a + i * b) / 7);
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            e[1 + i] = uint8_t(((5 - i) * a + i * b) / 5);
    }
    uint8_t best[16];
    for (uint32_t k = 0; k < 16; ++k)
        best[k] = 255;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t x = e[i];
        for (uint32_t k = 0; k < 16; ++k) {
            const uint8_t v = values[k];
            const uint8_t d = uint8_t(v > x ? v - x : x - v);
            best[k] = d < best[k] ? d : best[k];
        }
    }
    uint32_t total = 0;
    for (uint32_t k = 0; k < 16; ++k)
        total += uint32_t(best[k]) * best[k];
    return total;
}

// Weight of e0 in each entry; the six-value mode's fixed ends (6, 7) take no
// part in the fit.
constexpr float kEightWeight[8] = {1.0f, 0.0f, 6.0f / 7, 5.0f / 7, 4.0f / 7, 3.0f / 7, 2.0f / 7, 1.0f / 7};
constexpr float kSixWeight[8] = {1.0f, 0.0f, 4.0f / 5, 3.0f / 5, 2.0f / 5, 1.0f / 5, -1.0f, -1.0f};

int32_t RoundClamped(float v, SRange range)
{
    const float r = v < float(range.Lo) ? float(range.Lo) : v > float(range.Hi) ? float(range.Hi) : v;
    return int32_t(r + (r < 0.0f ? -0.5f : 0.5f));
}

// Least-squares endpoints for the indices of t; false when they are not
// determined or do not form a block of the mode.
bool Solve(const int32_t values[16], bool eight, SRange range, const STrial& t, STrial& next)
{
    const float* weight = eight ? kEightWeight : kSixWeight;
    float aa = 0.0f, bb = 0.0f, ab = 0.0f, ax = 0.0f, bx = 0.0f;
    for (uint32_t k = 0; k < 16; ++k) {
        const float wa = weight[t.Index[k]];
        if (wa < 0.0f)
            continue;
        const float wb = 1.0f - wa, x = float(values[k]);
        aa += wa * wa;
        bb += wb * wb;
        ab += wa * wb;
        ax += wa * x;
        bx += wb * x;
    }
    const float det = aa * bb - ab * ab;
    if (!(det > 1e-3f))
        return false;
    next.A = RoundClamped((ax * bb - bx * ab) / det, range);
    next.B = RoundClamped((bx * aa - ax * ab) / det, range);
    return Valid(next, eight, range);
}

// Alternates between endpoints for the indices and indices for the
// endpoints while the error falls.
void Refine(const int32_t values[16], bool isSigned, bool eight, STrial& t)
{
    const SRange range = RangeOf(isSigned);
    for (uint32_t iteration = 0; iteration < 4; ++iteration) {
        STrial next;
        if (!Solve(values, eight, range, t, next) || (next.A == t.A && next.B == t.B))
            return;
        if (Assign(values, isSigned, next) >= t.Error)
            return;
        t = next;
    }
}

// Moves either endpoint or both by one while that lowers the error, then
// sets the indices.
void Climb(const int32_t values[16], const uint8_t lanes[16], bool isSigned, bool eight, STrial& t)
{
    const SRange range = RangeOf(isSigned);
    const int32_t bias = -range.Lo;
    for (uint32_t round = 0; round < 32 && t.Error > 0; ++round) {
        int32_t bestA = t.A, bestB = t.B;
        uint64_t bestError = t.Error;
        for (int32_t da = -1; da <= 1; ++da)
            for (int32_t db = -1; db <= 1; ++db) {
                STrial trial;
                trial.A = t.A + da;
                trial.B = t.B + db;
                if ((da == 0 && db == 0) || !Valid(trial, eight, range))
                    continue;
                const uint64_t error = Error(lanes, uint32_t(trial.A + bias), uint32_t(trial.B + bias));
                if (error < bestError) {
                    bestError = error;
                    bestA = trial.A;
                    bestB = trial.B;
                }
            }
        if (bestError >= t.Error)
            break;
        t.A = bestA;
        t.B = bestB;
        t.Error = bestError;
    }
    Assign(values, isSigned, t);
}

STrial FitMode(const int32_t values[16], bool isSigned, bool eight)
{
    const SRange range = RangeOf(isSigned);
    // Six-value blocks leave the values at the ends of the range to the
    // fixed entries.
    int32_t lo = range.Hi, hi = range.Lo;
    for (uint32_t k = 0; k < 16; ++k) {
        if (!eight && (values[k] == range.Lo || values[k] == range.Hi))
            continue;
        lo = values[k] < lo ? values[k] : lo;
        hi = values[k] > hi ? values[k] : hi;
    }
    STrial t;
    if (lo > hi) { // only range ends: any six-value block holds them exactly
        t.A = t.B = range.Lo;
    } else {
        t.A = eight ? hi : lo;
        t.B = eight ? lo : hi;
    }
    if (eight && t.A == t.B) {
        if (t.A < range.Hi)
            ++t.A;
        else
            --t.B;
    }
    const int32_t bias = -range.Lo;
    uint8_t lanes[16];
    for (uint32_t k = 0; k < 16; ++k)
        lanes[k] = uint8_t(values[k] + bias);
    // The best endpoints often lie a few steps beyond the extreme values (the
    // entries then line up with the values) or inside them (an outlier gives
    // way to the rest); the error has local minima in between, so a window
    // around the extremes is scanned rather than climbed.
    const int32_t a0 = t.A, b0 = t.B;
    const int32_t widen = eight ? 1 : -1;
    uint64_t bestError = UINT64_MAX;
    const SWindow window = eight ? kEightValueWindow : kSixValueWindow;
    for (int32_t da = -window.Inward; da <= window.Outward; ++da)
        for (int32_t db = -window.Inward; db <= window.Outward; ++db) {
            STrial trial;
            trial.A = a0 + widen * da;
            trial.B = b0 - widen * db;
            if (!Valid(trial, eight, range))
                continue;
            const uint64_t error = Error(lanes, uint32_t(trial.A + bias), uint32_t(trial.B + bias));
            if (error < bestError) {
                bestError = error;
                t.A = trial.A;
                t.B = trial.B;
            }
        }
    Assign(values, isSigned, t);
    Refine(values, isSigned, eight, t);
    Climb(values, lanes, isSigned, eight, t);
    return t;
}

} // namespace

uint64_t AlphaBlockError(const int32_t values[16], uint8_t e0, uint8_t e1, uint64_t indices, bool isSigned)
{
    int32_t e[8];
    AlphaEntries(isSigned ? int32_t(int8_t(e0)) : int32_t(e0), isSigned ? int32_t(int8_t(e1)) : int32_t(e1), isSigned, e);
    uint64_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const int32_t d = values[k] - e[(indices >> (3 * k)) & 7];
        total += uint64_t(d * d);
    }
    return total;
}

SAlphaBlockFit FitAlphaBlock(const int32_t values[16], bool isSigned)
{
    STrial best = FitMode(values, isSigned, true);
    if (best.Error > 0) {
        const STrial six = FitMode(values, isSigned, false);
        if (six.Error < best.Error)
            best = six;
    }
    SAlphaBlockFit fit;
    fit.E0 = uint8_t(best.A);
    fit.E1 = uint8_t(best.B);
    fit.Error = best.Error;
    for (uint32_t k = 0; k < 16; ++k)
        fit.Indices |= uint64_t(best.Index[k]) << (3 * k);
    return fit;
}

} // namespace zyntexture
