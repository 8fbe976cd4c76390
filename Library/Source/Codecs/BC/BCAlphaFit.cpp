#include "Codecs/BC/BCAlphaFit.h"

#include "Codecs/BC/BCAlphaKernels.h"
#include "Codecs/BC/BCPalette.h"

#include <algorithm>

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
constexpr int32_t kMaxWindow = 12; // Inward + Outward + 1
// Six-value blocks gain over eight-value ones mostly where the fixed ends
// take values near them; where every value is further than this from both
// ends, the six-value fit starts at the extremes without a scan.
constexpr int32_t kSixValueWindowWithin = 64;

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

// The inner entries as offsets from the lower endpoint, by the endpoints'
// distance: eight-value entry 1 + i of e0 > e1 is e1 + (7 - i)(e0 - e1) / 7
// and six-value entry 1 + i of e0 <= e1 is e0 + i (e1 - e0) / 5, rounding
// down as the decoder does (all terms are non-negative). In bytes of the
// distance table (16 per value); six values use the first four.
struct SInnerOffsets {
    uint16_t Eight[256][6];
    uint16_t Six[256][6];
    constexpr SInnerOffsets() : Eight{}, Six{}
    {
        for (uint32_t w = 0; w < 256; ++w) {
            for (uint32_t i = 1; i < 7; ++i)
                Eight[w][i - 1] = uint16_t(16 * ((7 - i) * w / 7));
            for (uint32_t i = 1; i < 5; ++i)
                Six[w][i - 1] = uint16_t(16 * (i * w / 5));
        }
    }
};

constexpr SInnerOffsets kInnerOffsets;

// The distance of every pixel to every byte value. Values as bytes, signed
// ones shifted by 128: the shift keeps distances, order and the decoder's
// rounding down (the fixed ends -128 and 127 become 0 and 255), so one
// unsigned arithmetic serves both. It turns each of the scan's many trials
// into eight loads and minima of 16 bytes. Rows are built as the search
// reaches them (a contiguous range, and 0 and 255 for the fixed ends): most
// blocks span a small part of the range.
class SDistances {
public:
    uint8_t Lanes[16];
    uint8_t Ends[16]; // the distance to the nearer of 0 and 255

    explicit SDistances(const uint8_t lanes[16])
    {
        uint8_t lo = 255, hi = 0;
        for (uint32_t k = 0; k < 16; ++k) {
            Lanes[k] = lanes[k];
            lo = std::min(lo, lanes[k]);
            hi = std::max(hi, lanes[k]);
        }
        BuildRows(0, 0);
        BuildRows(255, 255);
        for (uint32_t k = 0; k < 16; ++k)
            Ends[k] = std::min(m_To[0][k], m_To[255][k]);
        m_Lo = lo;
        m_Hi = hi;
        BuildRows(lo, hi);
    }

    // Rows from..to (within 0..255) are built, and those between them and
    // the values.
    void Cover(int32_t from, int32_t to)
    {
        from = std::max(from, 0);
        to = std::min(to, 255);
        if (from < m_Lo) {
            BuildRows(from, m_Lo - 1);
            m_Lo = from;
        }
        if (to > m_Hi) {
            BuildRows(m_Hi + 1, to);
            m_Hi = to;
        }
    }

    // Row x; Cover must have reached it (or x is 0 or 255).
    const uint8_t* Row(uint32_t x) const { return m_To[x]; }

private:
    void BuildRows(int32_t from, int32_t to)
    {
        for (int32_t x = from; x <= to; ++x)
            for (uint32_t k = 0; k < 16; ++k) {
                const uint8_t v = Lanes[k], c = uint8_t(x);
                m_To[x][k] = uint8_t((v > c ? v : c) - (v < c ? v : c));
            }
    }

    uint8_t m_To[256][16];
    int32_t m_Lo = 0, m_Hi = 0;
};

// The error of the entries with the lower endpoint at row `low`, the upper
// one `width` rows beyond it and the inner entries at `inner` rows beyond it
// (eight values: six of them; six values: four, and the fixed ends).
template <bool Eight>
inline uint32_t RowsError(const SDistances& distances, const uint8_t* low, uint32_t width, const uint16_t inner[6])
{
    const uint8_t *r1 = low + width, *r2 = low + inner[0], *r3 = low + inner[1], *r4 = low + inner[2],
                  *r5 = low + inner[3];
    const uint8_t* r6 = Eight ? low + inner[4] : distances.Ends;
    const uint8_t* r7 = Eight ? low + inner[5] : distances.Ends;
    const uint8_t* const rows[8] = {low, r1, r2, r3, r4, r5, r6, r7};
    return NearestRowsError(rows);
}

// The error alone, endpoints as bytes like the distances.
uint64_t Error(SDistances& distances, uint32_t a, uint32_t b)
{
    const bool eight = a > b;
    const uint32_t low = eight ? b : a, width = eight ? a - b : b - a;
    distances.Cover(int32_t(low), int32_t(low + width));
    return eight ? RowsError<true>(distances, distances.Row(low), 16 * width, kInnerOffsets.Eight[width])
                 : RowsError<false>(distances, distances.Row(low), 16 * width, kInnerOffsets.Six[width]);
}

// The nearest entry of every pixel (the first of equals) and the summed
// error, from the distance table: 16 pixels at a time.
uint64_t Assign(SDistances& distances, bool isSigned, STrial& t)
{
    int32_t e[8];
    AlphaEntries(t.A, t.B, isSigned, e);
    const int32_t bias = isSigned ? 128 : 0;
    distances.Cover(std::min(t.A, t.B) + bias, std::max(t.A, t.B) + bias);
    uint8_t best[16], index[16];
    for (uint32_t k = 0; k < 16; ++k) {
        best[k] = distances.Row(uint32_t(e[0] + bias))[k];
        index[k] = 0;
    }
    for (uint32_t i = 1; i < 8; ++i) {
        const uint8_t* d = distances.Row(uint32_t(e[i] + bias));
        for (uint32_t k = 0; k < 16; ++k) {
            const bool nearer = d[k] < best[k];
            best[k] = nearer ? d[k] : best[k];
            index[k] = nearer ? uint8_t(i) : index[k];
        }
    }
    uint32_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        t.Index[k] = index[k];
        total += uint32_t(best[k]) * best[k];
    }
    t.Error = total;
    return total;
}

// A lower bound of the error of any block whose highest entry below 255 is
// x (above: true) or whose lowest entry above 0 is x (above: false): the
// pixels beyond x are at least as far as x, or as the fixed end 0 or 255 of
// six-value blocks (withEnds). Bytes as in SDistances.
uint32_t BeyondBound(const SDistances& distances, uint32_t x, bool above, bool withEnds)
{
    return BeyondError(distances.Lanes, uint8_t(x), above, withEnds);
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
    // The count and sum of the values per index (integers), then the terms
    // per index.
    int32_t count[8] = {}, sum[8] = {};
    for (uint32_t k = 0; k < 16; ++k) {
        ++count[t.Index[k]];
        sum[t.Index[k]] += values[k];
    }
    const float* weight = eight ? kEightWeight : kSixWeight;
    float aa = 0.0f, bb = 0.0f, ab = 0.0f, ax = 0.0f, bx = 0.0f;
    for (uint32_t i = 0; i < 8; ++i) {
        const float wa = weight[i];
        if (wa < 0.0f || count[i] == 0)
            continue;
        const float wb = 1.0f - wa, n = float(count[i]), x = float(sum[i]);
        aa += n * wa * wa;
        bb += n * wb * wb;
        ab += n * wa * wb;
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
void Refine(const int32_t values[16], SDistances& distances, bool isSigned, bool eight, STrial& t)
{
    const SRange range = RangeOf(isSigned);
    for (uint32_t iteration = 0; iteration < 4; ++iteration) {
        STrial next;
        if (!Solve(values, eight, range, t, next) || (next.A == t.A && next.B == t.B))
            return;
        if (Assign(distances, isSigned, next) >= t.Error)
            return;
        t = next;
    }
}

// Moves either endpoint or both by one while that lowers the error, then
// sets the indices.
void Climb(SDistances& distances, bool isSigned, bool eight, STrial& t)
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
                const uint64_t error = Error(distances, uint32_t(trial.A + bias), uint32_t(trial.B + bias));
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
    Assign(distances, isSigned, t);
}

// The endpoints of a window trial as bytes (as in SDistances), the error of
// the extremes, and whether every step of either endpoint or both from the
// trial stays in the window (and so cannot be better).
struct SWindowTrial {
    int32_t Low = 0, High = 0;
    uint32_t Extremes = 0;
    bool Interior = false;
};

// The window trials around the extremes low0 and high0: each endpoint moved
// up to window.Outward steps outward and window.Inward inward, in the order
// (move of e0, move of e1); the first trial with the least error wins.
// Trials that move an endpoint inward leave the pixels beyond it at least
// that far: bounds per move, summed per trial (the pixels beyond the two
// endpoints differ). A trial whose bound is not below the error of the
// extremes (always in the window) or of the best so far cannot be the first
// with the least error, so it is skipped.
template <bool Eight>
SWindowTrial ScanWindow(SDistances& distances, SWindow window, int32_t low0, int32_t high0)
{
    const int32_t in = window.Inward, out = window.Outward;
    distances.Cover(low0 - out, high0 + out);
    uint32_t boundLow[kMaxWindow] = {}, boundHigh[kMaxWindow] = {}; // by move + in
    for (int32_t d = -in; d < 0; ++d) {
        const int32_t low = low0 - d, high = high0 + d;
        if (low <= 255)
            boundLow[d + in] = BeyondBound(distances, uint32_t(low), false, !Eight);
        if (high >= 0)
            boundHigh[d + in] = BeyondBound(distances, uint32_t(high), true, !Eight);
    }
    const auto& inner = Eight ? kInnerOffsets.Eight : kInnerOffsets.Six;
    const uint32_t extremes =
        RowsError<Eight>(distances, distances.Row(uint32_t(low0)), uint32_t(16 * (high0 - low0)), inner[high0 - low0]);
    uint32_t bestError = UINT32_MAX, limit = extremes + 1;
    SWindowTrial best{low0, high0, extremes, false};
    // Every trial before the extremes in the order moves an endpoint inward,
    // past a value: when the extremes are exact, they are the first exact
    // trial. Later, an exact trial ends the scan.
    if (extremes == 0) {
        best.Interior = true;
        return best;
    }
    // e0 (the outer move) is the upper endpoint of eight-value blocks, the
    // lower of six; the inner move's range keeps both endpoints in the range
    // and in the mode's order.
    for (int32_t d0 = -in; d0 <= out; ++d0) {
        const int32_t fixed = Eight ? high0 + d0 : low0 - d0;
        if (fixed < 0 || fixed > 255)
            continue;
        const int32_t first = Eight ? std::max(-in, low0 - fixed + 1) : std::max(-in, fixed - high0);
        const int32_t last = Eight ? std::min(out, low0) : std::min(out, 255 - high0);
        const uint32_t bound0 = Eight ? boundHigh[d0 + in] : boundLow[d0 + in];
        const uint32_t* bounds1 = Eight ? boundLow : boundHigh;
        for (int32_t d1 = first; d1 <= last; ++d1) {
            if (bound0 + bounds1[d1 + in] >= limit)
                continue;
            const int32_t low = Eight ? low0 - d1 : fixed, high = Eight ? fixed : high0 + d1;
            const uint32_t error = RowsError<Eight>(distances, distances.Row(uint32_t(low)),
                                                    uint32_t(16 * (high - low)), inner[high - low]);
            if (error < bestError) {
                bestError = error;
                limit = std::min(limit, error);
                best.Low = low;
                best.High = high;
                best.Interior = d0 > -in && d0 < out && d1 > -in && d1 < out;
                if (error == 0)
                    return best;
            }
        }
    }
    return best;
}

// The best endpoints in one mode; extremes is set to the error of the
// extremes' window trial.
STrial FitMode(const int32_t values[16], SDistances& distances, bool isSigned, bool eight, uint64_t& extremes)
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
    // The best endpoints often lie a few steps beyond the extreme values (the
    // entries then line up with the values) or inside them (an outlier gives
    // way to the rest); the error has local minima in between, so a window
    // around the extremes is scanned rather than climbed.
    const SWindow window = eight || std::min(lo - range.Lo, range.Hi - hi) < kSixValueWindowWithin
                               ? (eight ? kEightValueWindow : kSixValueWindow)
                               : SWindow{0, 0};
    const int32_t bias = -range.Lo;
    const int32_t low0 = (eight ? t.B : t.A) + bias, high0 = (eight ? t.A : t.B) + bias;
    const SWindowTrial best = eight ? ScanWindow<true>(distances, window, low0, high0)
                                    : ScanWindow<false>(distances, window, low0, high0);
    const int32_t scannedA = (eight ? best.High : best.Low) - bias;
    const int32_t scannedB = (eight ? best.Low : best.High) - bias;
    t.A = scannedA;
    t.B = scannedB;
    extremes = best.Extremes;
    Assign(distances, isSigned, t);
    Refine(values, distances, isSigned, eight, t);
    // Every trial of the window was no better than the scan's best, so from
    // inside it the climb would not move.
    if (!best.Interior || t.A != scannedA || t.B != scannedB)
        Climb(distances, isSigned, eight, t);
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
    const int32_t bias = isSigned ? 128 : 0;
    uint8_t lanes[16];
    for (uint32_t k = 0; k < 16; ++k)
        lanes[k] = uint8_t(values[k] + bias);
    SDistances distances(lanes);
    uint64_t extremes = 0, sixExtremes = 0;
    STrial best = FitMode(values, distances, isSigned, true, extremes);
    if (best.Error > 0) {
        const STrial six = FitMode(values, distances, isSigned, false, sixExtremes);
        if (six.Error < best.Error)
            best = six;
    }
    SAlphaBlockFit fit;
    fit.E0 = uint8_t(best.A);
    fit.E1 = uint8_t(best.B);
    fit.Error = best.Error;
    fit.BelowExtremes = best.Error < extremes;
    for (uint32_t k = 0; k < 16; ++k)
        fit.Indices |= uint64_t(best.Index[k]) << (3 * k);
    return fit;
}

} // namespace zyntexture
