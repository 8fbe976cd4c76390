#include "Codecs/BC/BCColourFit.h"

#include "Codecs/BC/BCPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zyntexture {
namespace {

// Weight of c0 in the decoder's entries 0 to 3 (entries 2 and 3 weigh the
// endpoints 42/64 and 22/64 in four-colour blocks, halves in three-colour ones).
constexpr float kNear = 42.0f / 64.0f, kFar = 22.0f / 64.0f;
constexpr float kFourColourWeight[4] = {1.0f, 0.0f, kNear, kFar};
constexpr float kThreeColourWeight[4] = {1.0f, 0.0f, 0.5f, 0.0f};

// Bit position and largest level of red, green and blue in RGB565.
constexpr uint32_t kShift[3] = {11, 5, 0};
constexpr int32_t kLevels[3] = {31, 63, 31};

// Blocks whose first fit is within this summed squared error (an RMS error
// of 3.3 per channel) are kept without the wider search: the inner-entry
// moves and the cluster fit. Below it the level moves gain more for the
// work, and a start that the inner entries make slightly better often leads
// them to a worse end.
constexpr uint64_t kWiderSearchAbove = 512;

int32_t Expand(int32_t level, uint32_t ch)
{
    return ch == 1 ? (level << 2 | level >> 4) : (level << 3 | level >> 2);
}

// The pixels the fit matches: every pixel that is not transparent.
struct SPixels {
    float X[16][3];
    float Lane[3][16]; // X by channel; lanes past Count repeat pixel 0
    uint32_t Position[16]; // pixel number within the block
    uint32_t Count = 0;
};

// Endpoints in either order and, per fit pixel, the palette entry it takes.
struct STrial {
    uint32_t C0 = 0, C1 = 0;
    uint64_t Error = UINT64_MAX;
    uint8_t Entry[16] = {};
    bool Settled = false; // Refine has stopped on these endpoints and entries
};

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The nearest entry of every pixel and the summed error. Written so that the
// compiler handles four pixels at a time: distances in float (exact, being
// integers below 2^18), the choice by integer masks.
uint64_t Assign(const SPixels& px, bool four, STrial& t)
{
    int32_t e[4][3];
    ColourEntries(t.C0, t.C1, four, e);
    int32_t best[16], entry[16];
    for (uint32_t k = 0; k < 16; ++k) {
        best[k] = INT32_MAX;
        entry[k] = 0;
    }
    for (uint32_t i = 0; i < (four ? 4u : 3u); ++i) {
        const float r = float(e[i][0]), g = float(e[i][1]), b = float(e[i][2]);
        const int32_t index = int32_t(i);
        for (uint32_t k = 0; k < 16; ++k) {
            const float dr = px.Lane[0][k] - r, dg = px.Lane[1][k] - g, db = px.Lane[2][k] - b;
            const int32_t d = int32_t(dr * dr + dg * dg + db * db);
            const int32_t nearer = -int32_t(d < best[k]);
            best[k] = (d & nearer) | (best[k] & ~nearer);
            entry[k] = (index & nearer) | (entry[k] & ~nearer);
        }
    }
    // Lanes past Count repeat pixel 0 and are taken off after the sum.
    int32_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        t.Entry[k] = uint8_t(entry[k]);
        total += best[k];
    }
    t.Error = uint64_t(total - int32_t(16 - px.Count) * best[0]);
    return t.Error;
}

// Per palette entry: how many pixels take it and their sum per channel. The
// least-squares terms and the error of any endpoints for these entries
// (less the pixels' squares, which no endpoints change) follow from them
// (integers below 2^24, exact).
struct SEntrySums {
    float Count[4] = {};
    float Sum[4][3] = {};
};

SEntrySums SumByEntry(const SPixels& px, const uint8_t* entry)
{
    SEntrySums s;
    for (uint32_t k = 0; k < px.Count; ++k) {
        const uint32_t i = entry[k];
        s.Count[i] += 1.0f;
        for (uint32_t ch = 0; ch < 3; ++ch)
            s.Sum[i][ch] += px.X[k][ch];
    }
    return s;
}

// Least-squares endpoints for fixed entries; false when every pixel takes
// the same weight and the endpoints are not determined.
bool SolveEndpoints(const SEntrySums& s, bool four, float a[3], float b[3])
{
    const float* weight = four ? kFourColourWeight : kThreeColourWeight;
    float aa = 0.0f, bb = 0.0f, ab = 0.0f, ax[3] = {}, bx[3] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        const float wa = weight[i], wb = 1.0f - wa;
        aa += s.Count[i] * wa * wa;
        bb += s.Count[i] * wb * wb;
        ab += s.Count[i] * wa * wb;
        for (uint32_t ch = 0; ch < 3; ++ch) {
            ax[ch] += wa * s.Sum[i][ch];
            bx[ch] += wb * s.Sum[i][ch];
        }
    }
    const float det = aa * bb - ab * ab;
    if (!(det > 1e-3f))
        return false;
    const float inverse = 1.0f / det;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        a[ch] = (ax[ch] * bb - bx[ch] * ab) * inverse;
        b[ch] = (bx[ch] * aa - ax[ch] * ab) * inverse;
    }
    return true;
}

// The level just below an 8-bit value, clamped so that the next one exists.
int32_t LevelBelow(float v, uint32_t ch)
{
    const float clamped = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
    const int32_t level = int32_t(clamped * float(kLevels[ch]) / 255.0f);
    return level < kLevels[ch] ? level : kLevels[ch] - 1;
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

// Per channel, the levels just below or above a and b whose decoded entries
// give the least error for the fixed entries (the decoder's rounding makes
// plain rounding of a and b miss it).
void QuantiseForEntries(const SEntrySums& s, bool four, const float a[3], const float b[3], uint32_t& c0,
                        uint32_t& c1)
{
    int32_t count[4], sum[4][3];
    for (uint32_t i = 0; i < 4; ++i) {
        count[i] = int32_t(s.Count[i]);
        for (uint32_t ch = 0; ch < 3; ++ch)
            sum[i][ch] = int32_t(s.Sum[i][ch]);
    }
    c0 = c1 = 0;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const int32_t la = LevelBelow(a[ch], ch), lb = LevelBelow(b[ch], ch);
        const int32_t ea[2] = {Expand(la, ch), Expand(la + 1, ch)}, eb[2] = {Expand(lb, ch), Expand(lb + 1, ch)};
        int32_t best = INT32_MAX;
        int32_t bestA = la, bestB = lb;
        for (int32_t step = 0; step < 4; ++step) {
            const int32_t e0 = ea[step & 1], e1 = eb[step >> 1];
            const int32_t e2 = four ? FourColourEntry(e0, e1) : ThreeColourEntry(e0, e1);
            const int32_t e3 = four ? FourColourEntry(e1, e0) : 0;
            // The sum over the entries of sum (x - e)^2 = squares - 2 e sum +
            // count e^2, less the squares.
            const int32_t error = e0 * (count[0] * e0 - 2 * sum[0][ch]) + e1 * (count[1] * e1 - 2 * sum[1][ch]) +
                                  e2 * (count[2] * e2 - 2 * sum[2][ch]) + e3 * (count[3] * e3 - 2 * sum[3][ch]);
            if (error < best) {
                best = error;
                bestA = la + (step & 1);
                bestB = lb + (step >> 1);
            }
        }
        c0 |= uint32_t(bestA) << kShift[ch];
        c1 |= uint32_t(bestB) << kShift[ch];
    }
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
        uint8_t inner[16];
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

// Per channel, the squared distance of every pixel to each entry for the
// current endpoint levels and for either endpoint moved a level down or up
// (the five cases of one endpoint move). A trial of Perturb adds one case
// per channel instead of recomputing every distance; the sums are integers
// below 2^24, so they are exact.
struct SMoveDistances {
    float To[3][5][4][16]; // channel, case (same, c0 -1, c0 +1, c1 -1, c1 +1), entry, pixel
    bool Valid[3][5];

    SMoveDistances(const SPixels& px, bool four, uint32_t c0, uint32_t c1)
    {
        for (uint32_t ch = 0; ch < 3; ++ch) {
            const int32_t l0 = int32_t((c0 >> kShift[ch]) & uint32_t(kLevels[ch]));
            const int32_t l1 = int32_t((c1 >> kShift[ch]) & uint32_t(kLevels[ch]));
            static const int32_t kMove[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (uint32_t m = 0; m < 5; ++m) {
                const int32_t a = l0 + kMove[m][0], b = l1 + kMove[m][1];
                Valid[ch][m] = a >= 0 && a <= kLevels[ch] && b >= 0 && b <= kLevels[ch];
                if (!Valid[ch][m])
                    continue;
                const int32_t ea = Expand(a, ch), eb = Expand(b, ch);
                const int32_t entry[4] = {ea, eb, four ? FourColourEntry(ea, eb) : ThreeColourEntry(ea, eb),
                                          four ? FourColourEntry(eb, ea) : 0};
                for (uint32_t i = 0; i < 4; ++i) {
                    const float e = float(entry[i]);
                    for (uint32_t k = 0; k < 16; ++k) {
                        const float d = px.Lane[ch][k] - e;
                        To[ch][m][i][k] = d * d;
                    }
                }
            }
        }
    }

    // The summed error of every pixel's nearest entry, with the given case
    // per channel. One pass over the pixels with every entry in it, so that
    // the running minima stay in registers.
    template <bool Four>
    uint64_t Error(const SPixels& px, const uint8_t move[3]) const
    {
        const float(*r)[16] = To[0][move[0]];
        const float(*g)[16] = To[1][move[1]];
        const float(*b)[16] = To[2][move[2]];
        // Integers: the compiler sums 16 lanes at a time. The lanes past
        // Count repeat pixel 0 and are taken off after.
        const auto nearest = [&](uint32_t k) {
            const float d0 = r[0][k] + g[0][k] + b[0][k];
            const float d1 = r[1][k] + g[1][k] + b[1][k];
            const float d2 = r[2][k] + g[2][k] + b[2][k];
            const float d3 = Four ? r[3][k] + g[3][k] + b[3][k] : d2;
            const float m01 = d1 < d0 ? d1 : d0, m23 = d3 < d2 ? d3 : d2;
            return int32_t(m23 < m01 ? m23 : m01);
        };
        int32_t total = 0;
        for (uint32_t k = 0; k < 16; ++k)
            total += nearest(k);
        if (px.Count < 16)
            total -= int32_t(16 - px.Count) * nearest(0);
        return uint64_t(total);
    }
};

// The single-level moves of one endpoint: one or two of its channels a level
// down or up, in the order the moves are tried. Per move and endpoint, the
// case of SMoveDistances per channel, and the change of the RGB565 value.
struct SMoves {
    uint8_t Case[2][18][3];
    int32_t Delta[18];
    constexpr SMoves() : Case{}, Delta{}
    {
        uint32_t at = 0;
        for (int32_t dr = -1; dr <= 1; ++dr)
            for (int32_t dg = -1; dg <= 1; ++dg)
                for (int32_t db = -1; db <= 1; ++db) {
                    const int32_t moved = (dr != 0) + (dg != 0) + (db != 0);
                    if (moved == 0 || moved == 3)
                        continue;
                    const int32_t d[3] = {dr, dg, db};
                    for (uint32_t e = 0; e < 2; ++e)
                        for (uint32_t ch = 0; ch < 3; ++ch)
                            Case[e][at][ch] = uint8_t(d[ch] == 0 ? 0 : 1 + 2 * e + (d[ch] > 0 ? 1 : 0));
                    Delta[at] = dr * (1 << 11) + dg * (1 << 5) + db;
                    ++at;
                }
    }
};

constexpr SMoves kMoves;

// Moves one endpoint a level up or down in one or two channels at once,
// taking the best move while that lowers the error: least squares settles
// on a quantised point that a neighbour often beats.
template <bool Four>
void Perturb(const SPixels& px, STrial& t)
{
    const uint32_t startC0 = t.C0, startC1 = t.C1;
    for (uint32_t round = 0; round < 16 && t.Error > 0; ++round) {
        const SMoveDistances distances(px, Four, t.C0, t.C1);
        uint64_t bestError = t.Error;
        uint32_t bestC0 = t.C0, bestC1 = t.C1;
        for (uint32_t e = 0; e < 2; ++e)
            for (uint32_t m = 0; m < 18; ++m) {
                const uint8_t* move = kMoves.Case[e][m];
                // A valid case keeps every level in range, so the move adds
                // to the packed value without carries.
                if (!(distances.Valid[0][move[0]] && distances.Valid[1][move[1]] && distances.Valid[2][move[2]]))
                    continue;
                const uint64_t error = distances.Error<Four>(px, move);
                if (error < bestError) {
                    bestError = error;
                    bestC0 = e ? t.C0 : uint32_t(int32_t(t.C0) + kMoves.Delta[m]);
                    bestC1 = e ? uint32_t(int32_t(t.C1) + kMoves.Delta[m]) : t.C1;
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
        Assign(px, Four, t);
}

void Perturb(const SPixels& px, bool four, STrial& t)
{
    if (four)
        Perturb<true>(px, t);
    else
        Perturb<false>(px, t);
}

// The principal axis of the pixels by power iteration; false when they are
// all one colour.
bool PrincipalAxis(const SPixels& px, const float mean[3], float axis[3])
{
    float cov[3][3] = {};
    for (uint32_t k = 0; k < px.Count; ++k) {
        const float d[3] = {px.X[k][0] - mean[0], px.X[k][1] - mean[1], px.X[k][2] - mean[2]};
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t j = 0; j < 3; ++j)
                cov[i][j] += d[i] * d[j];
    }
    // Start from the covariance row of the channel that varies most: unlike a
    // fixed start it never lies across every direction the colours vary in.
    const uint32_t c = cov[1][1] > cov[0][0] ? (cov[2][2] > cov[1][1] ? 2 : 1) : (cov[2][2] > cov[0][0] ? 2 : 0);
    if (!(cov[c][c] > 0.0f))
        return false;
    float v[3] = {cov[c][0], cov[c][1], cov[c][2]};
    for (uint32_t iteration = 0; iteration < 8; ++iteration) {
        const float w[3] = {Dot3(cov[0], v), Dot3(cov[1], v), Dot3(cov[2], v)};
        const float m = std::fmax(std::fabs(w[0]), std::fmax(std::fabs(w[1]), std::fabs(w[2])));
        if (!(m > 0.0f))
            break;
        for (uint32_t i = 0; i < 3; ++i)
            v[i] = w[i] / m;
    }
    const float length = std::sqrt(Dot3(v, v));
    for (uint32_t i = 0; i < 3; ++i)
        axis[i] = v[i] / length;
    return true;
}

// Endpoints at the pixels' extremes along the axis.
void ExtremesAlongAxis(const SPixels& px, const float mean[3], const float axis[3], STrial& t)
{
    float lo = 0.0f, hi = 0.0f;
    for (uint32_t k = 0; k < px.Count; ++k) {
        const float d[3] = {px.X[k][0] - mean[0], px.X[k][1] - mean[1], px.X[k][2] - mean[2]};
        const float p = Dot3(d, axis);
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

// The terms of a cluster-fit split that depend only on its run lengths (see
// ClusterFit): n pixels, runs [0, i) on c0, [i, j) and [j, k) on the inner
// entries, [k, n) on c1.
struct SSplitTerms {
    float A1, AA, InverseDet; // InverseDet 0 when the split fixes no endpoints
};

SSplitTerms SplitTerms(bool four, uint32_t n, uint32_t i, uint32_t j, uint32_t k)
{
    const float wi = four ? kNear : 0.5f, wj = four ? kFar : 0.5f;
    const float n0 = float(i), n2 = float(j - i), n3 = float(k - j);
    SSplitTerms s;
    s.A1 = n0 + n2 * wi + n3 * wj;
    s.AA = n0 + n2 * wi * wi + n3 * wj * wj;
    const float ab = s.A1 - s.AA, bb = float(n) - s.A1 - ab;
    const float det = s.AA * bb - ab * ab;
    s.InverseDet = det > 1e-3f ? 1.0f / det : 0.0f;
    return s;
}

// The terms of every split of 16 pixels, in the cluster fit's loop order
// (969 splits for four colours, 153 for three).
struct SSplitTable {
    SSplitTerms Terms[969];
    uint16_t Row[17][17]; // where the splits (i, j, .) start
    explicit SSplitTable(bool four)
    {
        uint32_t at = 0;
        for (uint32_t i = 0; i <= 16; ++i)
            for (uint32_t j = i; j <= 16; ++j) {
                Row[i][j] = uint16_t(at);
                for (uint32_t k = j; k <= (four ? 16u : j); ++k)
                    Terms[at++] = SplitTerms(four, 16, i, j, k);
            }
    }
};

const SSplitTable& Splits(bool four)
{
    static const SSplitTable fourColour(true), threeColour(false);
    return four ? fourColour : threeColour;
}

// The first highest-scoring split (see ClusterFit) in (i, j, k) order, and
// ranges of i, j and k to search.
struct SSplitChoice {
    float Score = -1.0f;
    uint32_t I = 0, J = 0, K = 0;
    uint32_t Key() const { return I << 10 | J << 5 | K; }
};

struct SSplitRange {
    int32_t Lo[3], Hi[3];
};

SSplitChoice BestSplit(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    const float* total = prefix[n];
    const float tt = Dot3(total, total), count = float(n);
    const float wi = four ? kNear : 0.5f, wj = four ? kFar : 0.5f;
    const SSplitTable& table = Splits(four);
    const auto lo = [&](uint32_t d, uint32_t at) { return std::max(at, uint32_t(std::max(range.Lo[d], 0))); };
    const auto hi = [&](uint32_t d) { return uint32_t(std::clamp(range.Hi[d], 0, int32_t(n))); };
    SSplitChoice best;
    for (uint32_t i = lo(0, 0); i <= hi(0); ++i)
        for (uint32_t j = lo(1, i); j <= hi(1); ++j) {
            float base[3];
            for (uint32_t ch = 0; ch < 3; ++ch)
                base[ch] = prefix[i][ch] + wi * (prefix[j][ch] - prefix[i][ch]) - wj * prefix[j][ch];
            const SSplitTerms* row = table.Terms + table.Row[i][j] - j; // by k
            const uint32_t k0 = four ? lo(2, j) : j, k1 = four ? hi(2) : j;
            for (uint32_t k = k0; k <= k1; ++k) {
                const SSplitTerms s = n == 16 ? row[k] : SplitTerms(four, n, i, j, k);
                if (!(s.InverseDet > 0.0f))
                    continue;
                const float x[3] = {base[0] + wj * prefix[k][0], base[1] + wj * prefix[k][1],
                                    base[2] + wj * prefix[k][2]};
                const float score = (count * Dot3(x, x) - 2.0f * s.A1 * Dot3(x, total) + s.AA * tt) * s.InverseDet;
                if (score > best.Score) {
                    best.Score = score;
                    best.I = i;
                    best.J = j;
                    best.K = k;
                }
            }
        }
    return best;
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
    uint32_t order[16];
    for (uint32_t k = 0; k < n; ++k) {
        key[k] = Dot3(px.X[k], axis);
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
    uint8_t entry[16];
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
struct SJointMove {
    uint32_t Channel;
    int32_t C0Step; // c1 steps the other way
};

constexpr SJointMove kJointMoves[] = {{0, 1}, {1, -1}, {1, 1}, {2, 1}};

// The best of the joint moves, where it lowers the error, followed by
// Perturb and least squares from there.
void TryJointMoves(const SPixels& px, bool four, STrial& t)
{
    if (t.Error == 0)
        return;
    STrial best = t;
    for (const SJointMove& move : kJointMoves) {
        const uint32_t shift = kShift[move.Channel];
        const int32_t l0 = int32_t((t.C0 >> shift) & uint32_t(kLevels[move.Channel])) + move.C0Step;
        const int32_t l1 = int32_t((t.C1 >> shift) & uint32_t(kLevels[move.Channel])) - move.C0Step;
        if (l0 < 0 || l0 > kLevels[move.Channel] || l1 < 0 || l1 > kLevels[move.Channel])
            continue;
        STrial trial;
        trial.C0 = uint32_t(int32_t(t.C0) + move.C0Step * (1 << shift));
        trial.C1 = uint32_t(int32_t(t.C1) - move.C0Step * (1 << shift));
        if (Assign(px, four, trial) < best.Error)
            best = trial;
    }
    if (best.Error >= t.Error)
        return;
    t = best;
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
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.Lane[ch][k] = px.X[k < px.Count ? k : 0][ch];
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
