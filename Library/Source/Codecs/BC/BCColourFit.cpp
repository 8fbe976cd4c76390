#include "Codecs/BC/BCColourFit.h"

#include "Codecs/BC/BCColourKernels.h"
#include "Codecs/BC/BCPalette.h"

#include <cstdlib>
#include <utility>

namespace zyntexture {
namespace {

constexpr const auto& kShift = kColourShift;
constexpr const auto& kLevels = kColourLevels;

// Blocks whose first fit is within this summed squared error (an RMS error
// of 3.3 per channel) are kept without the wider search: the inner-entry
// moves and the cluster fit. Below it the level moves gain more for the
// work, and a start that the inner entries make slightly better often leads
// them to a worse end.
constexpr uint64_t kWiderSearchAbove = 512;

// The pixels the fit matches: every pixel that is not transparent.
using SPixels = SColourPixels;

// Endpoints in either order and, per fit pixel, the palette entry it takes.
struct STrial {
    uint32_t C0 = 0, C1 = 0;
    uint64_t Error = UINT64_MAX;
    uint8_t Entry[16] = {};
    bool Settled = false; // Refine has stopped on these endpoints and entries
};

// The nearest entry of every pixel and the summed error.
uint64_t Assign(const SPixels& px, bool four, STrial& t)
{
    t.Error = AssignColourEntries(px, t.C0, t.C1, four, t.Entry);
    return t.Error;
}

uint32_t RoundToRGB565(const float v[3])
{
    uint32_t c = 0;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const float clamped = v[ch] < 0.0f ? 0.0f : v[ch] > 255.0f ? 255.0f : v[ch];
        c |= uint32_t(clamped * float(kLevels[ch]) / 255.0f + 0.5f) << kShift[ch];
    }
    return c;
}

// The quantised least-squares endpoints for fixed entries and the entries
// and error they give; false when the entries fix no endpoints, or when they
// give the endpoints of `unless` (whose entries they are: nothing new).
bool Resolve(const SPixels& px, bool four, const uint8_t* entry, STrial& t, const STrial* unless = nullptr)
{
    const SEntrySums sums = SumByEntry(px, entry);
    float a[3], b[3];
    if (!SolveEndpoints(sums, four, a, b))
        return false;
    QuantiseForEntries(sums, four, a, b, t.C0, t.C1);
    if (unless && t.C0 == unless->C0 && t.C1 == unless->C1)
        return false;
    Assign(px, four, t);
    return true;
}

// Alternates between endpoints for the entries and entries for the
// endpoints while the error falls.
void Refine(const SPixels& px, bool four, STrial& t, uint32_t iterations)
{
    // Once it has stopped, it stops again at once on the same trial.
    for (uint32_t iteration = 0; iteration < iterations && !t.Settled; ++iteration) {
        STrial next;
        if (!Resolve(px, four, t.Entry, next, &t) || next.Error >= t.Error)
            t.Settled = true;
        else
            t = next;
    }
}

// Clusters of pixels may sit best on an inner entry of endpoints beyond them
// (an outlier on one endpoint and the rest a third of the way from the
// other, or a cluster between two outliers), which no refinement from the
// outer entries reaches: the split moved inward on either side or both,
// each solved once. The inner entries also place a cluster more finely than
// RGB565 rounding of an endpoint does.
void TryInnerEntries(const SPixels& px, bool four, STrial& t)
{
    // Entry each of 0 and 1 moves to, per variant (four colours: the nearer
    // inner entry; three colours: the midpoint).
    static const uint8_t kFour[3][2] = {{2, 3}, {2, 1}, {0, 3}};
    static const uint8_t kThree[2][2] = {{2, 1}, {0, 2}};
    const STrial start = t;
    for (uint32_t variant = 0; variant < (four ? 3u : 2u); ++variant) {
        const uint8_t* to = four ? kFour[variant] : kThree[variant];
        uint8_t inner[16] = {};
        for (uint32_t k = 0; k < px.Count; ++k)
            inner[k] = start.Entry[k] < 2 ? to[start.Entry[k]] : start.Entry[k];
        STrial trial;
        if (Resolve(px, four, inner, trial) && trial.Error < t.Error)
            t = trial;
    }
}

// Whether any pixel takes an inner entry (2 or 3).
bool UsesInnerEntries(const SPixels& px, const STrial& t)
{
    uint32_t inner = 0;
    for (uint32_t k = 0; k < px.Count; ++k)
        inner |= t.Entry[k] & 2u;
    return inner != 0;
}

// Moves one endpoint a level up or down in one or two channels at once,
// taking the best move while that lowers the error: least squares settles
// on a quantised point that a neighbour often beats.
void Perturb(const SPixels& px, bool four, STrial& t)
{
    const uint32_t startC0 = t.C0, startC1 = t.C1;
    for (uint32_t round = 0; round < 16 && t.Error > 0; ++round) {
        uint64_t errors[2][kColourMoves];
        ColourMoveErrors(px, four, t.C0, t.C1, errors);
        uint64_t bestError = t.Error;
        uint32_t bestC0 = t.C0, bestC1 = t.C1;
        for (uint32_t e = 0; e < 2; ++e)
            for (uint32_t m = 0; m < kColourMoves; ++m) {
                // A valid move keeps every level in range, so it adds to the
                // packed value without carries.
                const uint64_t error = errors[e][m];
                if (error < bestError) {
                    bestError = error;
                    bestC0 = e ? t.C0 : uint32_t(int32_t(t.C0) + kColourMoveTable.Delta[m]);
                    bestC1 = e ? uint32_t(int32_t(t.C1) + kColourMoveTable.Delta[m]) : t.C1;
                }
            }
        if (bestError >= t.Error)
            break;
        t.C0 = bestC0;
        t.C1 = bestC1;
        t.Error = bestError;
        t.Settled = false;
    }
    // Unmoved endpoints keep the entries they came with (every trial holds
    // its endpoints' nearest entries).
    if (t.C0 != startC0 || t.C1 != startC1)
        Assign(px, four, t);
}

// Endpoints at the pixels' extremes along the axis.
void ExtremesAlongAxis(const SPixels& px, const float mean[3], const float axis[3], STrial& t)
{
    float lo = 0.0f, hi = 0.0f, position[16];
    AxisPositions(px, mean, axis, position);
    for (uint32_t k = 0; k < px.Count; ++k) {
        const float p = position[k];
        lo = p < lo ? p : lo;
        hi = p > hi ? p : hi;
    }
    float a[3], b[3];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        a[ch] = mean[ch] + hi * axis[ch];
        b[ch] = mean[ch] + lo * axis[ch];
    }
    t.C0 = RoundToRGB565(a);
    t.C1 = RoundToRGB565(b);
}

// Cluster fit: with the pixels ordered along the axis, the splits of that
// order into runs that take c0, the inner entries and c1 in turn, each solved
// by least squares; the split with the least error gives the endpoints.
// Every split is tried (969 for four colours, 153 for three): the best is
// often far from the split of the first fit's entries in the blocks that
// get the cluster fit.
//
// For a split, a_k is pixel k's weight of c0 and 1 - a_k its weight of c1.
// With X = sum a_k x_k and T = sum x_k the least-squares error is sum |x|^2
// minus (n |X|^2 - 2 A1 X.T + AA |T|^2) / det, where A1 = sum a_k,
// AA = sum a_k^2, AB = A1 - AA, BB = n - A1 - AB and det = AA BB - AB^2;
// within the innermost loop only X changes.
bool ClusterFit(const SPixels& px, bool four, const float axis[3], STrial& t)
{
    const uint32_t n = px.Count;
    float key[16];
    const float origin[3] = {};
    AxisPositions(px, origin, axis, key);
    uint32_t order[16];
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = k;
        for (; i > 0 && key[order[i - 1]] > key[k]; --i)
            order[i] = order[i - 1];
        order[i] = k;
    }
    float prefix[17][3] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t ch = 0; ch < 3; ++ch)
            prefix[i + 1][ch] = prefix[i][ch] + px.X[order[i]][ch];
    const SSplitChoice best = BestSplit(prefix, n, four, {{0, 0, 0}, {int32_t(n), int32_t(n), int32_t(n)}});
    if (best.Score < 0.0f)
        return false;
    uint8_t entry[16] = {};
    for (uint32_t p = 0; p < n; ++p)
        entry[order[p]] = uint8_t(p < best.I ? 0 : p < best.J ? 2 : p < best.K ? 3 : 1);
    float a[3], b[3];
    if (!SolveEndpoints(SumByEntry(px, entry), four, a, b))
        return false;
    t.C0 = RoundToRGB565(a);
    t.C1 = RoundToRGB565(b);
    return true;
}

// Moves of both endpoints at once, which Perturb's single-endpoint moves do
// not reach: c0 a level up or down in one channel and c1 a level the other
// way (in most blocks c0 is the end the axis points to, the brighter one).
// These four are the ones that most often lower the error further once
// Perturb has stopped; the others win too rarely for their work.
constexpr SJointMove kJointMoves[] = {{0, 1}, {1, -1}, {1, 1}, {2, 1}};
constexpr uint32_t kJointMoveCount = sizeof(kJointMoves) / sizeof(kJointMoves[0]);

// The best of the joint moves, where it lowers the error, followed by
// Perturb and least squares from there.
void TryJointMoves(const SPixels& px, bool four, STrial& t)
{
    if (t.Error == 0)
        return;
    uint64_t errors[kJointMoveCount];
    JointMoveErrors(px, four, t.C0, t.C1, kJointMoves, kJointMoveCount, errors);
    uint64_t bestError = t.Error;
    uint32_t best = kJointMoveCount;
    for (uint32_t m = 0; m < kJointMoveCount; ++m)
        if (errors[m] < bestError) {
            bestError = errors[m];
            best = m;
        }
    if (best == kJointMoveCount)
        return;
    const SJointMove& move = kJointMoves[best];
    const uint32_t step = uint32_t(move.C0Step * (1 << kShift[move.Channel]));
    STrial trial;
    trial.C0 = t.C0 + step;
    trial.C1 = t.C1 - step;
    Assign(px, four, trial);
    t = trial;
    Perturb(px, four, t);
    Refine(px, four, t, 4);
}

// Whether the pixels sit close to their entries against the entries'
// spacing: the summed squared error below 1/64 of the square of the
// endpoints' distance (summed over the channels), as in blocks of two
// clusters far apart. A level then moves no pixel to another entry, least
// squares has already placed the endpoints, and neither the cluster fit nor
// the level moves find anything.
bool SettledBetweenClusters(const STrial& t)
{
    int32_t a[3], b[3];
    ExpandRGB565(t.C0, a);
    ExpandRGB565(t.C1, b);
    const uint64_t span = uint64_t(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
    return 64 * t.Error < span * span;
}

// The pixels' mean and principal axis, which both modes start from.
struct SAxis {
    float Mean[3] = {};
    float Axis[3] = {};
    bool Valid = false; // false when the pixels are all one colour
};

SAxis FindAxis(const SPixels& px)
{
    SAxis a;
    for (uint32_t k = 0; k < px.Count; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            a.Mean[ch] += px.X[k][ch];
    for (uint32_t ch = 0; ch < 3; ++ch)
        a.Mean[ch] /= float(px.Count);
    a.Valid = PrincipalAxis(px, a.Mean, a.Axis);
    return a;
}

// The best endpoints in one mode. With a target (the other mode's error),
// gives up after the first fit when that is above it: the rest of the search
// rarely brings the three-colour form below the four-colour one from there.
STrial FitMode(const SPixels& px, const SAxis& start, bool four, uint64_t target)
{
    if (!start.Valid) {
        STrial flat;
        flat.C0 = flat.C1 = RoundToRGB565(start.Mean);
        Assign(px, four, flat);
        Perturb(px, four, flat);
        return flat;
    }
    const float* axis = start.Axis;
    STrial first;
    ExtremesAlongAxis(px, start.Mean, axis, first);
    Assign(px, four, first);
    Refine(px, four, first, 4);
    if (first.Error > kWiderSearchAbove || !UsesInnerEntries(px, first))
        TryInnerEntries(px, four, first);
    if (target != UINT64_MAX && first.Error > target)
        return first;
    STrial best = first;
    if (first.Error > kWiderSearchAbove && !SettledBetweenClusters(first)) {
        // One least-squares step to rank the cluster fit against the first
        // fit; ties keep the first fit.
        STrial cluster;
        if (ClusterFit(px, four, axis, cluster)) {
            Assign(px, four, cluster);
            Refine(px, four, cluster, 1);
            if (cluster.Error < best.Error)
                best = cluster;
        }
    }
    Refine(px, four, best, 4);
    if (!SettledBetweenClusters(best)) {
        Perturb(px, four, best);
        TryJointMoves(px, four, best);
    }
    return best;
}

// Block indices of a trial, the endpoints in the order its mode needs.
SColourBlockFit Finish(const SPixels& px, bool four, const STrial& t)
{
    uint32_t entry[16];
    for (uint32_t k = 0; k < 16; ++k)
        entry[k] = 3; // transparent pixels
    for (uint32_t k = 0; k < px.Count; ++k)
        entry[px.Position[k]] = t.Entry[k];
    SColourBlockFit fit;
    fit.C0 = t.C0;
    fit.C1 = t.C1;
    fit.Error = t.Error;
    if (four && t.C0 < t.C1) {
        std::swap(fit.C0, fit.C1);
        for (uint32_t& e : entry)
            e ^= 1; // 0 <-> 1, 2 <-> 3
    } else if (four && t.C0 == t.C1) {
        for (uint32_t& e : entry)
            e = 0; // every entry is the one colour; BC1 reads three colours here
    } else if (!four && t.C0 > t.C1) {
        std::swap(fit.C0, fit.C1);
        for (uint32_t& e : entry)
            e = e < 2 ? e ^ 1 : e;
    }
    for (uint32_t k = 0; k < 16; ++k)
        fit.Indices |= entry[k] << (2 * k);
    return fit;
}

const uint8_t* PixelAt(const uint8_t* pixels, size_t stride, uint32_t k)
{
    return pixels + (k >> 2) * stride + (k & 3) * 4;
}

} // namespace

uint64_t ColourBlockError(const uint8_t* pixels, size_t stride, uint32_t c0, uint32_t c1, uint32_t indices,
                          bool threeColourMode, uint32_t transparentMask)
{
    int32_t e[4][3];
    ColourEntries(c0, c1, !threeColourMode || c0 > c1, e);
    uint64_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        if (transparentMask >> k & 1)
            continue;
        const uint8_t* p = PixelAt(pixels, stride, k);
        const int32_t* entry = e[(indices >> (2 * k)) & 3];
        for (uint32_t ch = 0; ch < 3; ++ch) {
            const int32_t d = int32_t(p[ch]) - entry[ch];
            total += uint64_t(d * d);
        }
    }
    return total;
}

SColourBlockFit FitColourBlock(const uint8_t* pixels, size_t stride, bool threeColourMode, uint32_t transparentMask)
{
    SPixels px;
    SColourBlockFit best;
    if (transparentMask == 0) {
        FillOpaqueColourPixels(pixels, stride, px);
    } else {
        for (uint32_t k = 0; k < 16; ++k) {
            if (transparentMask >> k & 1)
                continue;
            const uint8_t* p = PixelAt(pixels, stride, k);
            for (uint32_t ch = 0; ch < 3; ++ch)
                px.X[px.Count][ch] = float(p[ch]);
            px.Position[px.Count++] = k;
        }
        if (px.Count == 0) {
            best.Indices = 0xFFFFFFFFu; // every pixel transparent: c0 = c1 = 0, index 3
            return best;
        }
        FillColourLanes(px);
    }
    const bool fourAllowed = transparentMask == 0;
    const SAxis start = FindAxis(px);
    best.Error = UINT64_MAX;
    if (fourAllowed)
        best = Finish(px, true, FitMode(px, start, true, UINT64_MAX));
    if ((threeColourMode || !fourAllowed) && best.Error > 0) {
        const SColourBlockFit three = Finish(px, false, FitMode(px, start, false, best.Error));
        if (three.Error < best.Error)
            best = three;
    }
    return best;
}

} // namespace zyntexture
