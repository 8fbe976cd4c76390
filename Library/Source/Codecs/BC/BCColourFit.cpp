#include "Codecs/BC/BCColourFit.h"

#include "Codecs/BC/BCColourKernels.h"
#include "Codecs/BC/BCPalette.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zyntexture {
namespace {

constexpr const auto& kShift = kColourShift;
constexpr const auto& kLevels = kColourLevels;

// Blocks whose first fit is within this summed squared error are kept
// without the wider search (an RMS error of 2.3 per channel: the inner
// entries, the cluster fit and the other starts): the wider search pays off
// on the blocks that dominate the image's error.
constexpr uint64_t kWiderSearchAbove = 256;

// The four-colour cluster fit tries the splits whose run ends are within
// this many pixels of the first fit's (in either order along the axis): 969
// splits are too many to try for every block, and the best is nearly always
// near the first fit's.
constexpr int32_t kClusterRadius = 3;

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
// and error they give; false when the entries fix no endpoints.
bool Resolve(const SPixels& px, bool four, const uint8_t* entry, STrial& t)
{
    const SEntrySums sums = SumByEntry(px, entry);
    float a[3], b[3];
    if (!SolveEndpoints(sums, four, a, b))
        return false;
    QuantiseForEntries(sums, four, a, b, t.C0, t.C1);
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
        if (!Resolve(px, four, t.Entry, next) || (next.C0 == t.C0 && next.C1 == t.C1) || next.Error >= t.Error)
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
template <bool Four>
void Perturb(const SPixels& px, STrial& t)
{
    for (uint32_t round = 0; round < 16 && t.Error > 0; ++round) {
        uint64_t errors[2][kColourMoves];
        ColourMoveErrors(px, Four, t.C0, t.C1, errors);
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
    Assign(px, Four, t);
}

void Perturb(const SPixels& px, bool four, STrial& t)
{
    if (four)
        Perturb<true>(px, t);
    else
        Perturb<false>(px, t);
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
// Three colours try every split; four colours those near the split of the
// first fit's entries (kClusterRadius).
//
// For a split, a_k is pixel k's weight of c0 and 1 - a_k its weight of c1.
// With X = sum a_k x_k and T = sum x_k the least-squares error is sum |x|^2
// minus (n |X|^2 - 2 A1 X.T + AA |T|^2) / det, where A1 = sum a_k,
// AA = sum a_k^2, AB = A1 - AA, BB = n - A1 - AB and det = AA BB - AB^2;
// within the innermost loop only X changes.
bool ClusterFit(const SPixels& px, bool four, const float axis[3], STrial& t, const STrial& first)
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
    SSplitChoice best;
    if (four) {
        // The runs of the first fit's entries, in either order along the axis.
        int32_t c[4] = {};
        for (uint32_t p = 0; p < n; ++p)
            ++c[first.Entry[p]];
        const int32_t r = kClusterRadius;
        const SSplitRange ranges[2] = {
            {{c[0] - r, c[0] + c[2] - r, c[0] + c[2] + c[3] - r}, {c[0] + r, c[0] + c[2] + r, c[0] + c[2] + c[3] + r}},
            {{c[1] - r, c[1] + c[3] - r, c[1] + c[3] + c[2] - r}, {c[1] + r, c[1] + c[3] + r, c[1] + c[3] + c[2] + r}}};
        for (const SSplitRange& range : ranges) {
            const SSplitChoice choice = BestSplit(prefix, n, four, range);
            if (choice.Score > best.Score || (choice.Score == best.Score && choice.Key() < best.Key()))
                best = choice;
        }
    } else {
        best = BestSplit(prefix, n, four, {{0, 0, 0}, {int32_t(n), int32_t(n), int32_t(n)}});
    }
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

// Endpoints from the corners of the pixels' bounding box: red from high to
// low, green and blue either way. They find the blocks whose colours scatter
// in more than one direction, where the axis misleads.
uint32_t BoxCorners(const SPixels& px, STrial* trials)
{
    float lo[3] = {255.0f, 255.0f, 255.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < px.Count; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch) {
            lo[ch] = std::min(lo[ch], px.X[k][ch]); // no NaN here: as fmin and fmax, without the calls
            hi[ch] = std::max(hi[ch], px.X[k][ch]);
        }
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const float a[3] = {hi[0], corner & 1 ? lo[1] : hi[1], corner & 2 ? lo[2] : hi[2]};
        const float b[3] = {lo[0], corner & 1 ? hi[1] : lo[1], corner & 2 ? hi[2] : lo[2]};
        trials[corner].C0 = RoundToRGB565(a);
        trials[corner].C1 = RoundToRGB565(b);
    }
    return 4;
}

// The best endpoints in one mode. With a target (the other mode's error),
// gives up after the first fit when that is above it: the rest of the search
// rarely brings the three-colour form below the four-colour one from there.
STrial FitMode(const SPixels& px, bool four, uint64_t target)
{
    float mean[3] = {};
    for (uint32_t k = 0; k < px.Count; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            mean[ch] += px.X[k][ch];
    for (uint32_t ch = 0; ch < 3; ++ch)
        mean[ch] /= float(px.Count);

    float axis[3];
    if (!PrincipalAxis(px, mean, axis)) {
        STrial flat;
        flat.C0 = flat.C1 = RoundToRGB565(mean);
        Assign(px, four, flat);
        Perturb(px, four, flat);
        return flat;
    }
    STrial trials[6];
    ExtremesAlongAxis(px, mean, axis, trials[0]);
    Assign(px, four, trials[0]);
    Refine(px, four, trials[0], 4);
    if (trials[0].Error > kWiderSearchAbove || !UsesInnerEntries(px, trials[0]))
        TryInnerEntries(px, four, trials[0]);
    if (target != UINT64_MAX && trials[0].Error > target)
        return trials[0];
    uint32_t count = 1;
    if (trials[0].Error > kWiderSearchAbove) {
        count += ClusterFit(px, four, axis, trials[count], trials[0]) ? 1 : 0;
        count += BoxCorners(px, trials + count);
        // One least-squares step to rank the starts; the best is refined fully.
        for (uint32_t i = 1; i < count; ++i) {
            Assign(px, four, trials[i]);
            Refine(px, four, trials[i], 1);
        }
    }
    // The lowest error first; ties keep the earlier start.
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0 && trials[j].Error < trials[j - 1].Error; --j)
            std::swap(trials[j], trials[j - 1]);
    STrial& best = trials[0];
    Refine(px, four, best, 4);
    Perturb(px, four, best);
    Refine(px, four, best, 4);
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
    for (uint32_t k = 0; k < 16; ++k) {
        if (transparentMask >> k & 1)
            continue;
        const uint8_t* p = PixelAt(pixels, stride, k);
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.X[px.Count][ch] = float(p[ch]);
        px.Position[px.Count++] = k;
    }
    SColourBlockFit best;
    if (px.Count == 0) {
        best.Indices = 0xFFFFFFFFu; // every pixel transparent: c0 = c1 = 0, index 3
        return best;
    }
    FillColourLanes(px);
    const bool fourAllowed = transparentMask == 0;
    best.Error = UINT64_MAX;
    if (fourAllowed)
        best = Finish(px, true, FitMode(px, true, UINT64_MAX));
    if ((threeColourMode || !fourAllowed) && best.Error > 0) {
        const SColourBlockFit three = Finish(px, false, FitMode(px, false, best.Error));
        if (three.Error < best.Error)
            best = three;
    }
    return best;
}

} // namespace zyntexture
