/*
 * Computes the inner steps of the colour block search over an SColourPixels block: loading pixels
 * into per-channel float lanes, bytes and a validity mask, the principal axis and the projection
 * on it, the nearest-entry assignment, per-entry sums, the least-squares endpoints and their
 * quantisation, the errors of single-level and joint endpoint moves, and the best run split of the
 * cluster fit. Most steps have a plain Reference version, an SSE2 version built when the compiler
 * targets SSE2, and for some steps an AVX2 version chosen at run time by ColourKernelsUseAVX2. The
 * vector kernels read Lane, Byte and Valid, so FillOpaqueColourPixels or FillColourLanes must fill
 * them first; lanes past Count hold pixel 0's colour and Valid keeps them out of every error and
 * sum. Distances and error totals are integers below 2^24 held in floats, so summing them in
 * another order gives the same totals. Without SSE2 every entry point forwards to its reference.
 */
#include "Codecs/BC/BCColourKernels.h"

#include "Codecs/BC/BCPalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
// Set only when the compiler targets SSE2; it selects the SSE2 and AVX2 kernels below, and
// otherwise the closing #else block maps every entry point to its reference.
#define ZYN_BC_SSE2 1
#endif

namespace zyntexture {
namespace {

// The four entries of one channel for expanded endpoint values a and b
// (three colours: entry 3 is black and takes no part).
inline void ChannelEntries(bool four, int32_t a, int32_t b, float entry[4])
{
    entry[0] = float(a);
    entry[1] = float(b);
    // Entry 2 comes from FourColourEntry or ThreeColourEntry of (a, b); entry 3 is FourColourEntry
    // with the endpoints swapped, or 0 for three colours, which the callers here skip by scanning
    // only entries 0 to 2 in that mode.
    entry[2] = float(four ? FourColourEntry(a, b) : ThreeColourEntry(a, b));
    entry[3] = float(four ? FourColourEntry(b, a) : 0);
}

// Per channel, the squared distance of every lane to each entry for the
// current endpoint levels and for either endpoint moved a level down or up
// (the five cases of one endpoint move). A move adds one case per channel
// instead of recomputing every distance; the sums are integers below 2^24,
// so they are exact.
struct SMoveDistances {
    // Fill writes rows only for valid cases; the rows of an invalid case stay unset, so every
    // reader checks MoveValid first.
    alignas(32) float To[3][5][4][16]; // channel, case (same, c0 -1, c0 +1, c1 -1, c1 +1), entry, lane
    float Entry[3][5][4];               // the entry values of each case
    bool Valid[3][5];                   // false for a case that takes a level out of range

    // Entry and Valid; each path fills To for the valid cases. The entries
    // go straight to float (a small integer array read back as a vector
    // stalls on its stores).
    SMoveDistances(bool four, uint32_t c0, uint32_t c1)
    {
        // Each row is the level step of (c0, c1): case 0 keeps both, cases 1 and 2 move c0 down
        // and up, cases 3 and 4 move c1 down and up.
        static const int32_t kMove[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (uint32_t ch = 0; ch < 3; ++ch) {
            // kColourLevels[ch] serves as both the top level and the field mask, so this extracts
            // the channel's level from the packed endpoint.
            const int32_t l0 = int32_t((c0 >> kColourShift[ch]) & uint32_t(kColourLevels[ch]));
            const int32_t l1 = int32_t((c1 >> kColourShift[ch]) & uint32_t(kColourLevels[ch]));
            for (uint32_t m = 0; m < 5; ++m) {
                const int32_t a = l0 + kMove[m][0], b = l1 + kMove[m][1];
                // A move off either end is marked invalid rather than clamped: with a level of 0,
                // case 1 (c0 - 1) gives -1, and that case's Entry is never written.
                Valid[ch][m] = a >= 0 && a <= kColourLevels[ch] && b >= 0 && b <= kColourLevels[ch];
                if (!Valid[ch][m])
                    continue;
                // ExpandColourLevel turns each level into its 8-bit value before the palette
                // entries are formed from the pair.
                ChannelEntries(four, ExpandColourLevel(a, ch), ExpandColourLevel(b, ch), Entry[ch][m]);
            }
        }
    }

    // Calls fillRow(channel, entry value, 16-float row) for every valid case and entry; the
    // reference and SSE2 kernels differ only in how they fill each row with squared distances.
    template <typename FRow>
    void Fill(const FRow& fillRow)
    {
        for (uint32_t ch = 0; ch < 3; ++ch)
            for (uint32_t m = 0; m < 5; ++m)
                if (Valid[ch][m])
                    for (uint32_t i = 0; i < 4; ++i)
                        fillRow(ch, Entry[ch][m][i], To[ch][m][i]);
    }

    // move[ch] is the case index (0 to 4) of channel ch; a move is usable only when the case of
    // each of its three channels stays in range.
    bool MoveValid(const uint8_t move[3]) const
    {
        return Valid[0][move[0]] && Valid[1][move[1]] && Valid[2][move[2]];
    }
};

// Every move of both endpoints through one error function.
template <typename FError>
void ForEachMove(const SMoveDistances& distances, uint64_t errors[2][kColourMoves], const FError& error)
{
    // kColourMoveTable.Case[e][m] gives the three channel cases of move m of endpoint e; an
    // invalid move scores UINT64_MAX so no minimum over the errors can pick it.
    for (uint32_t e = 0; e < 2; ++e)
        for (uint32_t m = 0; m < kColourMoves; ++m) {
            const uint8_t* move = kColourMoveTable.Case[e][m];
            errors[e][m] = distances.MoveValid(move) ? error(move) : UINT64_MAX;
        }
}

// The score terms of every split of 16 pixels that depend only on its run
// lengths, in the cluster fit's loop order (969 splits for four colours, 153
// for three), by term so that consecutive k load as lanes. The tails are
// padding (InverseDet 0: no split).
struct SSplitTable {
    // 969 is the number of (i, j, k) with 0 <= i <= j <= k <= 16; the seven zero entries after it
    // let an eight-lane load starting at the last split stay inside the arrays, and their
    // InverseDet of 0 rejects them.
    static constexpr uint32_t kSize = 969 + 7;
    float A1[kSize] = {}, AA[kSize] = {}, InverseDet[kSize] = {}; // InverseDet 0 when the split fixes no endpoints
    // Split (i, j, k) lies at Row[i][j] + k - j. In the three-colour table each (i, j) has a
    // single split, so the splits of one i are consecutive in j.
    uint16_t Row[17][17] = {};                                    // where the splits (i, j, .) start
    explicit SSplitTable(bool four)
    {
        // The same nesting as the search loops, so table order is (i, j, k) order and consecutive
        // k sit side by side for lane loads.
        uint32_t at = 0;
        for (uint32_t i = 0; i <= 16; ++i)
            for (uint32_t j = i; j <= 16; ++j) {
                Row[i][j] = uint16_t(at);
                for (uint32_t k = j; k <= (four ? 16u : j); ++k) {
                    Terms(four, 16, i, j, k, A1[at], AA[at], InverseDet[at]);
                    ++at;
                }
            }
    }

    // The terms of a split of n pixels: runs [0, i) on c0, [i, j) and [j, k)
    // on the inner entries, [k, n) on c1.
    static void Terms(bool four, uint32_t n, uint32_t i, uint32_t j, uint32_t k, float& a1, float& aa, float& inverse)
    {
        // wi and wj are c0's weights in the entries of the two middle runs: the two inner entries
        // for four colours, the half-way entry (for both runs) for three.
        const float wi = four ? kColourNear : 0.5f, wj = four ? kColourFar : 0.5f;
        const float n0 = float(i), n2 = float(j - i), n3 = float(k - j);
        // a1 and aa sum c0's weight and its square over all pixels; the last run weighs 0 on c0
        // and adds nothing to either.
        a1 = n0 + n2 * wi + n3 * wj;
        aa = n0 + n2 * wi * wi + n3 * wj * wj;
        // With w the c0 weight, ab sums w(1 - w) = a1 - aa and bb sums (1 - w)^2 = n - 2 a1 + aa;
        // det is the determinant of [aa ab; ab bb]. Example, three colours, n = 16, i = 4, j = k =
        // 12: a1 = 4 + 8 x 0.5 = 8, aa = 4 + 8 x 0.25 = 6, ab = 2, bb = 6, det = 32.
        const float ab = a1 - aa, bb = float(n) - a1 - ab;
        const float det = aa * bb - ab * ab;
        // A near-singular split, such as every pixel on c0 (i = 16 gives a1 = aa = 16, ab = bb =
        // 0, det 0), gets inverse 0, which every search skips.
        inverse = det > 1e-3f ? 1.0f / det : 0.0f;
    }
};

// Each table is built once, on first use, and then only read; the four-colour one holds 969
// splits, the three-colour one 153.
const SSplitTable& Splits(bool four)
{
    static const SSplitTable fourColour(true), threeColour(false);
    return four ? fourColour : threeColour;
}

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The best of the lanes' first best splits: the highest score, then the
// first in (i, j, k) order.
SSplitChoice MergeSplitLanes(const float* scores, const uint32_t* keys, uint32_t lanes)
{
    // Scans the lanes in order, taking a higher score, or an equal score with a smaller key; as
    // the key packs i above j above k, a smaller key is an earlier split.
    uint32_t lane = 0;
    for (uint32_t l = 1; l < lanes; ++l)
        if (scores[l] > scores[lane] || (scores[l] == scores[lane] && keys[l] < keys[lane]))
            lane = l;
    SSplitChoice best;
    best.Score = scores[lane];
    // Keys are i << 10 | j << 5 | k; five bits per field hold values up to 16.
    best.I = keys[lane] >> 10;
    best.J = keys[lane] >> 5 & 31;
    best.K = keys[lane] & 31;
    return best;
}

// Weight of c0 in the decoder's entries 0 to 3 (entries 2 and 3 weigh the
// endpoints by thirds in four-colour blocks, halves in three-colour ones).
constexpr float kFourColourWeight[4] = {1.0f, 0.0f, kColourNear, kColourFar};
constexpr float kThreeColourWeight[4] = {1.0f, 0.0f, 0.5f, 0.0f};

// The level just below an 8-bit value, clamped so that the next one exists.
int32_t LevelBelow(float v, uint32_t ch)
{
    // Example for a channel whose top level is 31: v = 100 gives 100 x 31 / 255 = 12.16, level 12;
    // v = 255 gives 31, held at 30 so that level + 1 = 31 can also be tried.
    const float clamped = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
    const int32_t level = int32_t(clamped * float(kColourLevels[ch]) / 255.0f);
    return level < kColourLevels[ch] ? level : kColourLevels[ch] - 1;
}

// The searched ranges of i and j (k: KLo and KHi) clamped to the pixels.
struct SClampedRange {
    const SSplitRange& Range;
    uint32_t N;
    // Lo raises the range's low bound to at least `at` (i for j, j for k) and to 0; Hi clamps the
    // high bound to [0, N]. A low bound above the high one leaves the loop empty.
    uint32_t Lo(uint32_t d, uint32_t at) const { return std::max(at, uint32_t(std::max(Range.Lo[d], 0))); }
    uint32_t Hi(uint32_t d) const { return uint32_t(std::clamp(Range.Hi[d], 0, int32_t(N))); }
};

} // namespace

void FillColourLanes(SColourPixels& px)
{
    for (uint32_t k = 0; k < 16; ++k) {
        // Lanes past Count copy pixel 0, so they hold a real colour and give finite distances;
        // their Valid byte is 0, which keeps them out of every sum.
        const uint32_t from = k < px.Count ? k : 0;
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.Lane[ch][k] = px.X[from][ch];
    }
#if ZYN_BC_SSE2
    // The bytes from the lanes, masked to the Count pixels.
    const __m128i valid = _mm_cmpgt_epi8(_mm_set1_epi8(char(px.Count)), _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                                                       11, 12, 13, 14, 15));
    // valid is 0xFF in lane k exactly when k < Count, a signed byte compare that holds since Count
    // is at most 16; it is stored as Valid and also masks the bytes.
    _mm_store_si128(reinterpret_cast<__m128i*>(px.Valid), valid);
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const float* lane = px.Lane[ch];
        // Truncates the float lanes to int32, then packs with saturation to 16 and then 8 bits;
        // channel values from 0 to 255 pass unchanged.
        const __m128i low = _mm_packs_epi32(_mm_cvttps_epi32(_mm_load_ps(lane)), _mm_cvttps_epi32(_mm_load_ps(lane + 4)));
        const __m128i high =
            _mm_packs_epi32(_mm_cvttps_epi32(_mm_load_ps(lane + 8)), _mm_cvttps_epi32(_mm_load_ps(lane + 12)));
        _mm_store_si128(reinterpret_cast<__m128i*>(px.Byte[ch]), _mm_and_si128(_mm_packus_epi16(low, high), valid));
    }
#else
    // Same results as the vector path: Byte and Valid are zero past Count.
    for (uint32_t k = 0; k < 16; ++k) {
        const bool inside = k < px.Count;
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.Byte[ch][k] = inside ? uint8_t(px.X[k][ch]) : 0;
        px.Valid[k] = inside ? 0xFF : 0;
    }
#endif
}

void FillOpaqueColourPixels(const uint8_t* pixels, size_t stride, SColourPixels& px)
{
#if ZYN_BC_SSE2
    // Each row's 16 bytes are four RGBA pixels; shifting each 32-bit pixel right by 8 ch and
    // masking with 0xFF isolates channel ch, red being the lowest byte as in the reference's p[0].
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i bytes[3][4];
    for (uint32_t row = 0; row < 4; ++row) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + row * stride));
        for (uint32_t ch = 0; ch < 3; ++ch) {
            bytes[ch][row] = _mm_and_si128(_mm_srli_epi32(p, int(8 * ch)), low);
            _mm_store_ps(px.Lane[ch] + 4 * row, _mm_cvtepi32_ps(bytes[ch][row]));
        }
        // Positions are 0 to 15 in raster order, as the reference sets them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px.Position + 4 * row),
                         _mm_add_epi32(_mm_set1_epi32(int32_t(4 * row)), _mm_setr_epi32(0, 1, 2, 3)));
    }
    for (uint32_t ch = 0; ch < 3; ++ch)
        _mm_store_si128(reinterpret_cast<__m128i*>(px.Byte[ch]),
                        _mm_packus_epi16(_mm_packs_epi32(bytes[ch][0], bytes[ch][1]),
                                         _mm_packs_epi32(bytes[ch][2], bytes[ch][3])));
    // Every pixel is taken, so all 16 lanes are valid; alpha is never read.
    _mm_store_si128(reinterpret_cast<__m128i*>(px.Valid), _mm_set1_epi8(char(0xFF)));
    // X is the pixel-major copy that the reference kernels and SumByEntryReference read.
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.X[k][ch] = px.Lane[ch][k];
    px.Count = 16;
#else
    FillOpaqueColourPixelsReference(pixels, stride, px);
#endif
}

// ---- Plain references -------------------------------------------------------

void FillOpaqueColourPixelsReference(const uint8_t* pixels, size_t stride, SColourPixels& px)
{
    // No pixel is skipped, so Count ends at 16 and Position[k] = k.
    px.Count = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        // Pixel k is at row k / 4, column k % 4, four bytes per pixel.
        const uint8_t* p = pixels + (k >> 2) * stride + (k & 3) * 4;
        for (uint32_t ch = 0; ch < 3; ++ch)
            px.X[k][ch] = float(p[ch]);
        px.Position[px.Count++] = k;
    }
    FillColourLanes(px);
}

bool PrincipalAxisReference(const SColourPixels& px, const float mean[3], float axis[3])
{
    // Unnormalised covariance: sums of products of deviations from the caller's mean over the
    // first Count pixels only.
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
    // Fails when even the largest variance is not positive, meaning every pixel equals the mean
    // (or a sum is NaN); no axis is written then.
    if (!(cov[c][c] > 0.0f))
        return false;
    // Example: pixels varying in green only give c = 1 and v = (0, cov[1][1], 0), which is already
    // along the axis.
    float v[3] = {cov[c][0], cov[c][1], cov[c][2]};
    // Eight power iterations: each multiplies by the covariance and divides by the largest
    // component, which keeps the values near 1 without turning the direction.
    for (uint32_t iteration = 0; iteration < 8; ++iteration) {
        const float w[3] = {Dot3(cov[0], v), Dot3(cov[1], v), Dot3(cov[2], v)};
        const float m = std::fmax(std::fabs(w[0]), std::fmax(std::fabs(w[1]), std::fabs(w[2])));
        // w is all zero only when v lies in the covariance's null space; v then keeps its last
        // non-zero value, so the length below is positive.
        if (!(m > 0.0f))
            break;
        for (uint32_t i = 0; i < 3; ++i)
            v[i] = w[i] / m;
    }
    // The axis has unit length; its sign follows the starting row and the iteration, not any fixed
    // rule.
    const float length = std::sqrt(Dot3(v, v));
    for (uint32_t i = 0; i < 3; ++i)
        axis[i] = v[i] / length;
    return true;
}

void AxisPositionsReference(const SColourPixels& px, const float origin[3], const float axis[3], float position[16])
{
    // All 16 lanes are projected, including those past Count, which hold pixel 0's colour.
    for (uint32_t k = 0; k < 16; ++k) {
        const float d[3] = {px.Lane[0][k] - origin[0], px.Lane[1][k] - origin[1], px.Lane[2][k] - origin[2]};
        position[k] = Dot3(d, axis);
    }
}

uint64_t AssignColourEntriesReference(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16])
{
    int32_t entries[4][3];
    // ColourEntries gives the four decoded entries as integers; each lane is truncated to int and
    // compared by summed squared RGB difference.
    ColourEntries(c0, c1, four, entries);
    int32_t best[16], index[16];
    for (uint32_t k = 0; k < 16; ++k) {
        best[k] = INT32_MAX;
        index[k] = 0;
    }
    // Three-colour mode scans entries 0 to 2 only, so the black entry 3 is never chosen; the
    // strict < keeps the lowest entry on a tie.
    for (uint32_t i = 0; i < (four ? 4u : 3u); ++i)
        for (uint32_t k = 0; k < 16; ++k) {
            int32_t d = 0;
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const int32_t delta = int32_t(px.Lane[ch][k]) - entries[i][ch];
                d += delta * delta;
            }
            if (d < best[k]) {
                best[k] = d;
                index[k] = int32_t(i);
            }
        }
    uint64_t total = 0;
    // Entries are written for all 16 lanes, but only the first Count add to the error; each pixel
    // adds at most 3 x 255^2.
    for (uint32_t k = 0; k < 16; ++k) {
        entry[k] = uint8_t(index[k]);
        if (k < px.Count)
            total += uint64_t(best[k]);
    }
    return total;
}

SEntrySums SumByEntryReference(const SColourPixels& px, const uint8_t entry[16])
{
    SEntrySums s;
    // Entry values must be below 4; lanes past Count are left out.
    for (uint32_t k = 0; k < px.Count; ++k) {
        const uint32_t i = entry[k];
        s.Count[i] += 1.0f;
        for (uint32_t ch = 0; ch < 3; ++ch)
            s.Sum[i][ch] += px.X[k][ch];
    }
    return s;
}

bool SolveEndpointsReference(const SEntrySums& s, bool four, float a[3], float b[3])
{
    // Minimises the summed squared distance of each pixel x to wa a + wb b, where wa is c0's
    // weight in the pixel's entry and wb = 1 - wa; the normal equations [aa ab; ab bb](a, b) =
    // (ax, bx) are solved by Cramer's rule.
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
    // Fails when the system is near singular, for example when every pixel has entry 0 (bb = ab =
    // 0).
    if (!(det > 1e-3f))
        return false;
    // Example, three colours with 8 pixels on entry 0 and 8 on entry 1: aa = bb = 8, ab = 0, det =
    // 64, so a and b come out as the mean colours of the two groups.
    const float inverse = 1.0f / det;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        a[ch] = (ax[ch] * bb - bx[ch] * ab) * inverse;
        b[ch] = (bx[ch] * aa - ax[ch] * ab) * inverse;
    }
    return true;
}

void QuantiseForEntriesReference(const SEntrySums& s, bool four, const float a[3], const float b[3], uint32_t& c0,
                                 uint32_t& c1)
{
    int32_t count[4], sum[4][3];
    for (uint32_t i = 0; i < 4; ++i) {
        // Counts and sums of integer-valued bytes convert to int exactly.
        count[i] = int32_t(s.Count[i]);
        for (uint32_t ch = 0; ch < 3; ++ch)
            sum[i][ch] = int32_t(s.Sum[i][ch]);
    }
    c0 = c1 = 0;
    // The error separates by channel, so each channel's pair of levels is chosen on its own from
    // the four floor and ceiling choices around a and b.
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const int32_t la = LevelBelow(a[ch], ch), lb = LevelBelow(b[ch], ch);
        const int32_t ea[2] = {ExpandColourLevel(la, ch), ExpandColourLevel(la + 1, ch)};
        const int32_t eb[2] = {ExpandColourLevel(lb, ch), ExpandColourLevel(lb + 1, ch)};
        int32_t best = INT32_MAX;
        int32_t bestA = la, bestB = lb;
        // Bit 0 of step picks a's level (la or la + 1), bit 1 picks b's; the strict < below keeps
        // the first of equal errors.
        for (int32_t step = 0; step < 4; ++step) {
            const int32_t e0 = ea[step & 1], e1 = eb[step >> 1];
            const int32_t e2 = four ? FourColourEntry(e0, e1) : ThreeColourEntry(e0, e1);
            const int32_t e3 = four ? FourColourEntry(e1, e0) : 0;
            // The sum over the entries of sum (x - e)^2 = squares - 2 e sum +
            // count e^2, less the squares (the same for every choice).
            const int32_t error = e0 * (count[0] * e0 - 2 * sum[0][ch]) + e1 * (count[1] * e1 - 2 * sum[1][ch]) +
                                  e2 * (count[2] * e2 - 2 * sum[2][ch]) + e3 * (count[3] * e3 - 2 * sum[3][ch]);
            // Example with a single pixel of value 100 on entry 0: e0 = 99 gives 99 x (99 - 200) =
            // -9999 and e0 = 107 gives 107 x (107 - 200) = -9951, so 99 wins; adding back the
            // square 10000 gives errors 1 and 49.
            if (error < best) {
                best = error;
                bestA = la + (step & 1);
                bestB = lb + (step >> 1);
            }
        }
        // The chosen levels go back into the endpoint fields at each channel's shift.
        c0 |= uint32_t(bestA) << kColourShift[ch];
        c1 |= uint32_t(bestB) << kColourShift[ch];
    }
}

void ColourMoveErrorsReference(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                               uint64_t errors[2][kColourMoves])
{
    // Distances are computed once per valid (channel, case, entry), 3 x 5 x 4 rows of 16 lanes,
    // rather than once per move.
    SMoveDistances distances(four, c0, c1);
    distances.Fill([&](uint32_t ch, float e, float* row) {
        for (uint32_t k = 0; k < 16; ++k) {
            const float d = px.Lane[ch][k] - e;
            row[k] = d * d;
        }
    });
    // A move's nearest-entry distance per pixel is the minimum over entries of the three channel
    // rows for that move's cases; the float total is an exact integer.
    ForEachMove(distances, errors, [&](const uint8_t move[3]) {
        uint64_t total = 0;
        for (uint32_t k = 0; k < px.Count; ++k) {
            float nearest = std::numeric_limits<float>::infinity();
            for (uint32_t i = 0; i < (four ? 4u : 3u); ++i)
                nearest = std::min(nearest, distances.To[0][move[0]][i][k] + distances.To[1][move[1]][i][k] +
                                                distances.To[2][move[2]][i][k]);
            total += uint64_t(nearest);
        }
        return total;
    });
}

SSplitChoice BestSplitReference(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    // prefix[k] is the colour sum of the first k pixels in the caller's order, prefix[0] being the
    // empty sum; prefix[n] is the total T.
    const float* total = prefix[n];
    const float tt = Dot3(total, total), count = float(n);
    const float wi = four ? kColourNear : 0.5f, wj = four ? kColourFar : 0.5f;
    const SSplitTable& table = Splits(four);
    const SClampedRange r{range, n};
    SSplitChoice best;
    for (uint32_t i = r.Lo(0, 0); i <= r.Hi(0); ++i)
        for (uint32_t j = r.Lo(1, i); j <= r.Hi(1); ++j) {
            float base[3];
            for (uint32_t ch = 0; ch < 3; ++ch)
                base[ch] = prefix[i][ch] + wi * (prefix[j][ch] - prefix[i][ch]) - wj * prefix[j][ch];
            // Three colours have no fourth run, so k is pinned to j.
            const uint32_t k0 = four ? r.Lo(2, j) : j, k1 = four ? r.Hi(2) : j;
            for (uint32_t k = k0; k <= k1; ++k) {
                float a1, aa, inverse;
                // Only n = 16 has a precomputed table; other counts compute the same terms in
                // place.
                if (n == 16) {
                    const uint32_t at = table.Row[i][j] + k - j;
                    a1 = table.A1[at];
                    aa = table.AA[at];
                    inverse = table.InverseDet[at];
                } else {
                    SSplitTable::Terms(four, n, i, j, k, a1, aa, inverse);
                }
                if (!(inverse > 0.0f))
                    continue;
                const float x[3] = {base[0] + wj * prefix[k][0], base[1] + wj * prefix[k][1],
                                    base[2] + wj * prefix[k][2]};
                // With X the c0-weighted sum, the least-squares endpoints lower the summed squared
                // error below the colours' sum of squares by (bb X.X - 2 ab X.(T - X) + aa (T -
                // X).(T - X)) / det; since aa + 2 ab + bb = n and aa + ab = a1, that is (n X.X - 2
                // a1 X.T + aa T.T) / det, so the highest score is the lowest residual.
                const float score = (count * Dot3(x, x) - 2.0f * a1 * Dot3(x, total) + aa * tt) * inverse;
                // Strictly greater keeps the first best split in (i, j, k) order, which the vector
                // searches reproduce through their keys and MergeSplitLanes.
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

// ---- SSE2 ---------------------------------------------------------------------

namespace {

// The endpoints after a joint move, false where a level leaves the range.
bool ApplyJointMove(uint32_t c0, uint32_t c1, const SJointMove& move, uint32_t& moved0, uint32_t& moved1)
{
    // A joint move shifts one channel's c0 level by C0Step and its c1 level by the opposite step;
    // C0Step = 1 moves c0 up a level and c1 down one.
    const uint32_t shift = kColourShift[move.Channel];
    const int32_t levels = kColourLevels[move.Channel];
    const int32_t l0 = int32_t((c0 >> shift) & uint32_t(levels)) + move.C0Step;
    const int32_t l1 = int32_t((c1 >> shift) & uint32_t(levels)) - move.C0Step;
    // Out-of-range levels are refused rather than clamped; the caller then scores the move
    // UINT64_MAX.
    if (l0 < 0 || l0 > levels || l1 < 0 || l1 > levels)
        return false;
    // Both new levels are in range, so adding the shifted step to the packed value cannot carry or
    // borrow into a neighbouring field.
    moved0 = uint32_t(int32_t(c0) + move.C0Step * (1 << shift));
    moved1 = uint32_t(int32_t(c1) - move.C0Step * (1 << shift));
    return true;
}

// Each move through an entry assignment.
template <typename FAssign>
void JointMoveErrorsByAssign(uint32_t c0, uint32_t c1, const SJointMove* moves, uint32_t count, uint64_t* errors,
                             const FAssign& assign)
{
    for (uint32_t m = 0; m < count; ++m) {
        uint32_t moved0 = 0, moved1 = 0;
        // Each move gets a full reassignment, so its error is that of the best entry per pixel for
        // the moved endpoints.
        errors[m] = ApplyJointMove(c0, c1, moves[m], moved0, moved1) ? assign(moved0, moved1) : UINT64_MAX;
    }
}

} // namespace

void JointMoveErrorsReference(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                              uint32_t count, uint64_t* errors)
{
    // entry is scratch shared by all moves; only each move's error is kept.
    uint8_t entry[16];
    JointMoveErrorsByAssign(c0, c1, moves, count, errors, [&](uint32_t moved0, uint32_t moved1) {
        return AssignColourEntriesReference(px, moved0, moved1, four, entry);
    });
}

#if ZYN_BC_SSE2
namespace {

// The valid-lane masks of the four groups of four lanes.
struct SValidLanes {
    __m128 Mask[4];
    explicit SValidLanes(const SColourPixels& px)
    {
        // Unpacking each byte with itself, then each 16-bit value with itself, widens a 0xFF or
        // 0x00 byte into an all-ones or all-zero 32-bit lane, in lane order.
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(px.Valid));
        const __m128i low = _mm_unpacklo_epi8(bytes, bytes), high = _mm_unpackhi_epi8(bytes, bytes);
        Mask[0] = _mm_castsi128_ps(_mm_unpacklo_epi16(low, low));
        Mask[1] = _mm_castsi128_ps(_mm_unpackhi_epi16(low, low));
        Mask[2] = _mm_castsi128_ps(_mm_unpacklo_epi16(high, high));
        Mask[3] = _mm_castsi128_ps(_mm_unpackhi_epi16(high, high));
    }
};

// The sum of four float lanes holding integers whose total is below 2^24
// (exact in any order).
uint64_t SumLanes(__m128 v)
{
    // Folds lanes 2 and 3 onto 0 and 1, then lane 1 onto 0; the conversion rounds, which is exact
    // for an integer value.
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    return uint64_t(_mm_cvtss_si32(v));
}

__m128 SquaredDistance(const SColourPixels& px, uint32_t group, const __m128 e[3])
{
    __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 3
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // Summed squared RGB distance of lanes 4 group to 4 group + 3 from the entry broadcast in
        // e.
        const __m128 d = _mm_sub_ps(_mm_load_ps(px.Lane[ch] + 4 * group), e[ch]);
        sum = _mm_add_ps(sum, _mm_mul_ps(d, d));
    }
    return sum;
}

} // namespace

namespace {

// x / 3 rounded down in every 16-bit lane (a 32-bit lane whose value fits its
// low half is such a lane with a zero beside it): the high half of x times
// 0xAAAB, halved, is exact for every 16-bit x.
inline __m128i DivideBy3(__m128i x)
{
    // Example: x = 765 (2 x 255 + 255) gives a high half of 510, halved to 255. In a 32-bit lane
    // holding a value below 2^16 the upper 16-bit half is 0 and stays 0.
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(int16_t(0xAAAB))), 1);
}

// The four entries of endpoints c0 and c1 (see ColourEntries), each
// channel in every lane: e[entry][channel].
inline void EntryLanes(uint32_t c0, uint32_t c1, bool four, __m128 e[4][3])
{
    int32_t a[3], b[3];
    // ExpandRGB565 gives each endpoint's three 8-bit channels; lane 3 is 0 and unused.
    ExpandRGB565(c0, a);
    ExpandRGB565(c1, b);
    const __m128i ea = _mm_setr_epi32(a[0], a[1], a[2], 0), eb = _mm_setr_epi32(b[0], b[1], b[2], 0);
    __m128i e2, e3;
    if (four) {
        // Four colours: entry 2 = (2 c0 + c1) / 3 and entry 3 = (2 c1 + c0) / 3, rounded down;
        // three colours: entry 2 = (c0 + c1) / 2 and entry 3 = 0.
        e2 = DivideBy3(_mm_add_epi32(_mm_add_epi32(ea, ea), eb));
        e3 = DivideBy3(_mm_add_epi32(_mm_add_epi32(eb, eb), ea));
    } else {
        e2 = _mm_srai_epi32(_mm_add_epi32(ea, eb), 1);
        e3 = _mm_setzero_si128();
    }
    const __m128 entries[4] = {_mm_cvtepi32_ps(ea), _mm_cvtepi32_ps(eb), _mm_cvtepi32_ps(e2), _mm_cvtepi32_ps(e3)};
    // Each entry's channel value is broadcast to all four lanes so one subtraction serves four
    // pixels.
    for (uint32_t i = 0; i < 4; ++i) {
        e[i][0] = _mm_shuffle_ps(entries[i], entries[i], _MM_SHUFFLE(0, 0, 0, 0));
        e[i][1] = _mm_shuffle_ps(entries[i], entries[i], _MM_SHUFFLE(1, 1, 1, 1));
        e[i][2] = _mm_shuffle_ps(entries[i], entries[i], _MM_SHUFFLE(2, 2, 2, 2));
    }
}

template <uint32_t Count>
uint64_t AssignColourEntries(const SColourPixels& px, uint32_t c0, uint32_t c1, uint8_t entry[16])
{
    __m128 e[4][3];
    EntryLanes(c0, c1, Count == 4, e);
    const SValidLanes valid(px);
    __m128 total = _mm_setzero_ps();
    __m128i index[4];
#pragma GCC unroll 4
    for (uint32_t g = 0; g < 4; ++g) {
        // Starting from entry 0 and taking a later entry only where it is strictly nearer keeps
        // the lowest entry on ties, as the reference does.
        __m128 best = SquaredDistance(px, g, e[0]);
        __m128i at = _mm_setzero_si128();
#pragma GCC unroll 4
        for (uint32_t i = 1; i < Count; ++i) {
            const __m128 d = SquaredDistance(px, g, e[i]);
            const __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(d, best));
            best = _mm_min_ps(d, best);
            // Where nearer is set the lane's index becomes i, elsewhere it keeps its value.
            at = _mm_or_si128(_mm_andnot_si128(nearer, at), _mm_and_si128(nearer, _mm_set1_epi32(int32_t(i))));
        }
        // Only valid lanes add to the error; lanes past Count still get an entry index.
        total = _mm_add_ps(total, _mm_and_ps(best, valid.Mask[g]));
        index[g] = at;
    }
    // The indices 0 to 3 in 32-bit lanes pack down to 16 bytes in lane order.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(index[0], index[1]), _mm_packs_epi32(index[2], index[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), packed);
    return SumLanes(total);
}

} // namespace

// The covariance's six distinct sums in two vectors, each lane summing its
// products over the pixels in the reference's order (cov[i][j] and cov[j][i]
// are the same products, so one sum serves both); the power iteration with
// the channels as lanes (the covariance is symmetric, so its columns are its
// rows).
bool PrincipalAxis(const SColourPixels& px, const float mean[3], float axis[3])
{
    // Lane 3 of origin is 0, matching the zero row fed to the transpose.
    const __m128 origin = _mm_setr_ps(mean[0], mean[1], mean[2], 0.0f);
    __m128 upper = _mm_setzero_ps(), lower = _mm_setzero_ps(); // (00, 01, 02, 11), (12, 22, -, -)
    // Each group of four is transposed so p[l] is one pixel as (r, g, b, 0); the inner loop stops
    // at Count, so lanes past it add nothing.
    for (uint32_t g = 0; 4 * g < px.Count; ++g) {
        __m128 p[4] = {_mm_load_ps(px.Lane[0] + 4 * g), _mm_load_ps(px.Lane[1] + 4 * g),
                       _mm_load_ps(px.Lane[2] + 4 * g), _mm_setzero_ps()};
        _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
        for (uint32_t l = 0; l < 4 && 4 * g + l < px.Count; ++l) {
            const __m128 d = _mm_sub_ps(p[l], origin);
            // (d0, d0, d0, d1) x (d0, d1, d2, d1) adds the products 00, 01, 02 and 11; (d1, d2,
            // d2, d2) x (d2, d2, d2, d2) adds 12 and 22 in lanes 0 and 1.
            upper = _mm_add_ps(upper, _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 0, 0, 0)),
                                                 _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 2, 1, 0))));
            lower = _mm_add_ps(lower, _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 1)),
                                                 _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2))));
        }
    }
    alignas(16) float u[4], w[4];
    _mm_store_ps(u, upper);
    _mm_store_ps(w, lower);
    // Rebuilds the symmetric matrix from the six sums; the start choice and failure test are the
    // reference's.
    const float cov[3][3] = {{u[0], u[1], u[2]}, {u[1], u[3], w[0]}, {u[2], w[0], w[1]}};
    const uint32_t c = cov[1][1] > cov[0][0] ? (cov[2][2] > cov[1][1] ? 2 : 1) : (cov[2][2] > cov[0][0] ? 2 : 0);
    if (!(cov[c][c] > 0.0f))
        return false;
    const __m128 row[3] = {_mm_setr_ps(cov[0][0], cov[0][1], cov[0][2], 0.0f),
                           _mm_setr_ps(cov[1][0], cov[1][1], cov[1][2], 0.0f),
                           _mm_setr_ps(cov[2][0], cov[2][1], cov[2][2], 0.0f)};
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 v = row[c];
    for (uint32_t iteration = 0; iteration < 8; ++iteration) {
        // Since the covariance is symmetric, summing row[i] x v[i] over i gives covariance x v in
        // lanes 0 to 2, lane 3 staying 0.
        const __m128 x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(row[0], _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0))),
                                               _mm_mul_ps(row[1], _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)))),
                                    _mm_mul_ps(row[2], _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
        // The largest magnitude (lane 3 is 0 and changes no maximum).
        __m128 m = _mm_andnot_ps(sign, x);
        // Two shuffle-and-max steps leave the largest magnitude in every lane, so a single
        // division normalises all components.
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
        if (!(_mm_cvtss_f32(m) > 0.0f))
            break;
        v = _mm_div_ps(x, m);
    }
    alignas(16) float out[4];
    _mm_store_ps(out, v);
    const float length = std::sqrt(Dot3(out, out));
    for (uint32_t i = 0; i < 3; ++i)
        axis[i] = out[i] / length;
    return true;
}

// The reference's sums with the channels as lanes: ax and bx in lanes 0-2,
// and (aa, bb, ab) as ((n wa) wa, (n wb) wb, (n wa) wb) in one vector, each
// lane adding the entries in the same order.
bool SolveEndpoints(const SEntrySums& s, bool four, float a[3], float b[3])
{
    const float* weight = four ? kFourColourWeight : kThreeColourWeight;
    __m128 ax = _mm_setzero_ps(), bx = _mm_setzero_ps(), terms = _mm_setzero_ps();
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 4; ++i) {
        const float wa = weight[i], wb = 1.0f - wa;
        const __m128 sums = _mm_setr_ps(s.Sum[i][0], s.Sum[i][1], s.Sum[i][2], 0.0f);
        ax = _mm_add_ps(ax, _mm_mul_ps(_mm_set1_ps(wa), sums));
        bx = _mm_add_ps(bx, _mm_mul_ps(_mm_set1_ps(wb), sums));
        const __m128 n = _mm_set1_ps(s.Count[i]);
        // terms gains (n wa wa, n wb wb, n wa wb) for each entry, the reference's aa, bb and ab in
        // lanes 0 to 2.
        terms = _mm_add_ps(terms, _mm_mul_ps(_mm_mul_ps(n, _mm_setr_ps(wa, wb, wa, 0.0f)), _mm_setr_ps(wa, wb, wb, 0.0f)));
    }
    alignas(16) float t[4];
    _mm_store_ps(t, terms);
    const float aa = t[0], bb = t[1], ab = t[2];
    const float det = aa * bb - ab * ab;
    if (!(det > 1e-3f))
        return false;
    // Cramer's rule for the three channels at once; lane 3 is 0 and dropped.
    const __m128 inverse = _mm_set1_ps(1.0f / det);
    const __m128 aaLanes = _mm_set1_ps(aa), bbLanes = _mm_set1_ps(bb), abLanes = _mm_set1_ps(ab);
    alignas(16) float outA[4], outB[4];
    _mm_store_ps(outA, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ax, bbLanes), _mm_mul_ps(bx, abLanes)), inverse));
    _mm_store_ps(outB, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bx, aaLanes), _mm_mul_ps(ax, abLanes)), inverse));
    for (uint32_t ch = 0; ch < 3; ++ch) {
        a[ch] = outA[ch];
        b[ch] = outB[ch];
    }
    return true;
}

// The lane-wise minimum of signed 32-bit lanes (SSE2 has none).
inline __m128i MinLanes(__m128i a, __m128i b)
{
    // lower marks the lanes where b < a; the blend takes b there and a elsewhere.
    const __m128i lower = _mm_cmplt_epi32(b, a);
    return _mm_or_si128(_mm_and_si128(lower, b), _mm_andnot_si128(lower, a));
}

// The four choices of a channel as 16-bit lanes, (e0, e1) and (e2, e3) per
// choice: every term of the error fits (entries below 256, count x entry and
// twice a sum below 2^13), and pmaddwd sums each pair's products exactly in
// 32 bits.
void QuantiseForEntries(const SEntrySums& s, bool four, const float a[3], const float b[3], uint32_t& c0,
                        uint32_t& c1)
{
    // The levels below a and b for the three channels at once; the clamp keeps
    // a NaN as the reference does (maxps and minps return their second
    // operand then).
    const __m128 levels = _mm_setr_ps(31.0f, 63.0f, 31.0f, 31.0f), top = _mm_set1_ps(255.0f);
    const __m128i highest = _mm_setr_epi32(30, 62, 30, 30);
    const auto below = [&](const float v[3]) {
        __m128 x = _mm_setr_ps(v[0], v[1], v[2], 0.0f);
        x = _mm_min_ps(top, _mm_max_ps(_mm_setzero_ps(), x));
        // Example for green (top level 63): 200 x 63 / 255 = 49.41 truncates to level 49; 255
        // gives 63, which the over test replaces with 62.
        const __m128i level = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(x, levels), top));
        const __m128i over = _mm_cmpgt_epi32(level, highest);
        alignas(16) int32_t out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        _mm_or_si128(_mm_and_si128(over, highest), _mm_andnot_si128(over, level)));
        return std::array<int32_t, 4>{out[0], out[1], out[2], out[3]};
    };
    const std::array<int32_t, 4> la = below(a), lb = below(b);
    const auto i16 = [](float v) { return int16_t(v); };
    // Each 32-bit lane holds Count[0] in its low 16 bits and Count[1] in its high 16, matching the
    // (e0, e1) pairs below; count23 pairs entries 2 and 3 likewise.
    const __m128i count01 = _mm_set1_epi32(int32_t(uint16_t(i16(s.Count[0]))) | int32_t(i16(s.Count[1])) << 16);
    const __m128i count23 = _mm_set1_epi32(int32_t(uint16_t(i16(s.Count[2]))) | int32_t(i16(s.Count[3])) << 16);
    c0 = c1 = 0;
#pragma GCC unroll 3
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const int16_t ea0 = int16_t(ExpandColourLevel(la[ch], ch)), ea1 = int16_t(ExpandColourLevel(la[ch] + 1, ch));
        const int16_t eb0 = int16_t(ExpandColourLevel(lb[ch], ch)), eb1 = int16_t(ExpandColourLevel(lb[ch] + 1, ch));
        // Choice (step): e0 = ea[step & 1], e1 = eb[step >> 1].
        const __m128i e01 = _mm_setr_epi16(ea0, eb0, ea1, eb0, ea0, eb1, ea1, eb1);
        // e01's lanes hold (e0, e1) for steps 0 to 3: (ea0, eb0), (ea1, eb0), (ea0, eb1), (ea1,
        // eb1); swapping within each pair gives e10 = (e1, e0).
        const __m128i e10 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(e01, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        // Per pair, (2 e0 + e1, 2 e1 + e0) / 3 gives (e2, e3) for four colours; for three, (e0 +
        // e1) / 2 lands in both halves and the mask keeps the low one, so e3 is 0.
        __m128i e23;
        if (four)
            e23 = DivideBy3(_mm_add_epi16(_mm_add_epi16(e01, e01), e10));
        else
            e23 = _mm_and_si128(_mm_srai_epi16(_mm_add_epi16(e01, e10), 1), _mm_set1_epi32(0xFFFF));
        // Twice each entry's channel sum is at most 2 x 16 x 255 = 8160, so it fits 16 bits.
        const int16_t twice[4] = {int16_t(2 * i16(s.Sum[0][ch])), int16_t(2 * i16(s.Sum[1][ch])),
                                  int16_t(2 * i16(s.Sum[2][ch])), int16_t(2 * i16(s.Sum[3][ch]))};
        const __m128i sum01 = _mm_set1_epi32(int32_t(uint16_t(twice[0])) | int32_t(twice[1]) << 16);
        const __m128i sum23 = _mm_set1_epi32(int32_t(uint16_t(twice[2])) | int32_t(twice[3]) << 16);
        // pmaddwd of (e0, e1) with (count0 e0 - 2 sum0, count1 e1 - 2 sum1) gives e0 (count0 e0 -
        // 2 sum0) + e1 (count1 e1 - 2 sum1) per lane, the reference's terms for entries 0 and 1;
        // the second adds entries 2 and 3.
        const __m128i error =
            _mm_add_epi32(_mm_madd_epi16(e01, _mm_sub_epi16(_mm_mullo_epi16(count01, e01), sum01)),
                          _mm_madd_epi16(e23, _mm_sub_epi16(_mm_mullo_epi16(count23, e23), sum23)));
        // The first lane holding the least error.
        const __m128i pairs = MinLanes(error, _mm_shuffle_epi32(error, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128i least = MinLanes(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
        // The lanes equal to the minimum set bits in the movemask, and the lowest set bit is the
        // first such step, the reference's tie rule; at least one lane matches, so the bit count
        // is defined.
        const uint32_t best =
            uint32_t(__builtin_ctz(uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(error, least))))));
        // Bit 0 of best raises c0's level and bit 1 raises c1's, as step does in the reference.
        c0 |= uint32_t(la[ch] + int32_t(best & 1)) << kColourShift[ch];
        c1 |= uint32_t(lb[ch] + int32_t(best >> 1)) << kColourShift[ch];
    }
}

void AxisPositions(const SColourPixels& px, const float origin[3], const float axis[3], float position[16])
{
    const __m128 o[3] = {_mm_set1_ps(origin[0]), _mm_set1_ps(origin[1]), _mm_set1_ps(origin[2])};
    const __m128 a[3] = {_mm_set1_ps(axis[0]), _mm_set1_ps(axis[1]), _mm_set1_ps(axis[2])};
#pragma GCC unroll 4
    for (uint32_t g = 0; g < 4; ++g) {
        __m128 sum = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(px.Lane[0] + 4 * g), o[0]), a[0]);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(px.Lane[1] + 4 * g), o[1]), a[1]));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(px.Lane[2] + 4 * g), o[2]), a[2]));
        // position need not be aligned, hence the unaligned store.
        _mm_storeu_ps(position + 4 * g, sum);
    }
}

uint64_t AssignColourEntriesSSE2(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16])
{
    return four ? AssignColourEntries<4>(px, c0, c1, entry) : AssignColourEntries<3>(px, c0, c1, entry);
}

SEntrySums SumByEntry(const SColourPixels& px, const uint8_t entry[16])
{
    const __m128i zero = _mm_setzero_si128();
    // entry may be unaligned; Valid and Byte are read with aligned loads.
    const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
    const __m128i valid = _mm_load_si128(reinterpret_cast<const __m128i*>(px.Valid));
    __m128i channel[3];
    for (uint32_t ch = 0; ch < 3; ++ch)
        channel[ch] = _mm_load_si128(reinterpret_cast<const __m128i*>(px.Byte[ch]));
    SEntrySums s;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 4; ++i) {
        // The lanes that take entry i, then byte sums (each at most 16 x 255)
        // packed as four 16-bit fields of each half: count, red, green, blue.
        const __m128i take = _mm_and_si128(_mm_cmpeq_epi8(entries, _mm_set1_epi8(char(i))), valid);
        // psadbw against zero sums each 8-byte half: the 0x01 bytes of take count the lanes, and
        // masked channel bytes sum to at most 8 x 255 per half, so each sum fits 16 bits before
        // shifting into bits 16, 32 and 48.
        __m128i sums = _mm_sad_epu8(_mm_and_si128(take, _mm_set1_epi8(1)), zero);
#pragma GCC unroll 3
        for (uint32_t ch = 0; ch < 3; ++ch)
            sums = _mm_or_si128(sums, _mm_slli_epi64(_mm_sad_epu8(_mm_and_si128(take, channel[ch]), zero),
                                                     int(16 * (ch + 1))));
        // Adds the high half's fields to the low half's; totals up to 16 x 255 = 4080 still fit 16
        // bits.
        sums = _mm_add_epi16(sums, _mm_unpackhi_epi64(sums, sums));
        alignas(16) float f[4];
        // Widening the four 16-bit fields to 32 bits and converting gives the count and the three
        // channel sums as floats.
        _mm_store_ps(f, _mm_cvtepi32_ps(_mm_unpacklo_epi16(sums, zero)));
        s.Count[i] = f[0];
        for (uint32_t ch = 0; ch < 3; ++ch)
            s.Sum[i][ch] = f[1 + ch];
    }
    return s;
}

void ColourMoveErrorsSSE2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                          uint64_t errors[2][kColourMoves])
{
    // The same cached rows as the reference, each valid row filled four lanes at a time.
    SMoveDistances distances(four, c0, c1);
    distances.Fill([&](uint32_t ch, float e, float* row) {
        const __m128 entry = _mm_set1_ps(e);
#pragma GCC unroll 4
        for (uint32_t g = 0; g < 4; ++g) {
            const __m128 d = _mm_sub_ps(_mm_load_ps(px.Lane[ch] + 4 * g), entry);
            _mm_store_ps(row + 4 * g, _mm_mul_ps(d, d));
        }
    });
    const SValidLanes valid(px);
    ForEachMove(distances, errors, [&](const uint8_t move[3]) {
        const float(*r)[16] = distances.To[0][move[0]];
        const float(*g)[16] = distances.To[1][move[1]];
        const float(*b)[16] = distances.To[2][move[2]];
        const auto at = [&](uint32_t i, uint32_t group) {
            return _mm_add_ps(_mm_add_ps(_mm_load_ps(r[i] + 4 * group), _mm_load_ps(g[i] + 4 * group)),
                              _mm_load_ps(b[i] + 4 * group));
        };
        __m128 total = _mm_setzero_ps();
#pragma GCC unroll 4
        for (uint32_t group = 0; group < 4; ++group) {
            // Three colours take the minimum over entries 0 to 2 only; masking the minimum drops
            // the lanes past Count.
            const __m128 m01 = _mm_min_ps(at(0, group), at(1, group));
            const __m128 m23 = four ? _mm_min_ps(at(2, group), at(3, group)) : at(2, group);
            total = _mm_add_ps(total, _mm_and_ps(_mm_min_ps(m01, m23), valid.Mask[group]));
        }
        return SumLanes(total);
    });
}

SSplitChoice BestSplitSSE2(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    // The split table covers only n = 16; other counts use the reference.
    if (n != 16)
        return BestSplitReference(prefix, n, four, range);
    // The prefix sums by channel, padded for the loads past the last k.
    alignas(16) float p[3][24] = {};
    // Transposed so a run of k loads as lanes; the zeros past index 16 give loads starting near k
    // = 16 defined values.
    for (uint32_t k = 0; k <= 16; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            p[ch][k] = prefix[k][ch];
    const float* total = prefix[16];
    const __m128 t[3] = {_mm_set1_ps(total[0]), _mm_set1_ps(total[1]), _mm_set1_ps(total[2])};
    const __m128 tt = _mm_set1_ps(Dot3(total, total)), count = _mm_set1_ps(16.0f), two = _mm_set1_ps(2.0f);
    const float wi = four ? kColourNear : 0.5f, wj = four ? kColourFar : 0.5f;
    const __m128 wiLanes = _mm_set1_ps(wi), wjLanes = _mm_set1_ps(wj);
    const SSplitTable& table = Splits(four);
    const SClampedRange r{range, 16};
    // Each lane keeps the first best of the splits it sees, which it sees in
    // (i, j, k) order; the lanes are merged by score, then by that order.
    __m128 bestScore = _mm_set1_ps(-1.0f);
    // Every lane starts at score -1 and key 0, which a lane that no split beats carries into the
    // merge.
    __m128i bestKey = _mm_setzero_si128();
    const __m128i laneStep = _mm_setr_epi32(0, 1, 2, 3);
    // Four splits at once: x by channel, their table terms at `at`, and
    // `lanes` of them real.
    const auto score = [&](const __m128 x[3], uint32_t at, __m128i key, uint32_t lanes) {
        // The four table loads from `at` can run past the row's last k into the next row or the
        // zero padding; inRange drops those lanes.
        const __m128 a1 = _mm_loadu_ps(table.A1 + at), aa = _mm_loadu_ps(table.AA + at);
        const __m128 inverse = _mm_loadu_ps(table.InverseDet + at);
        const __m128 xx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x[0], x[0]), _mm_mul_ps(x[1], x[1])), _mm_mul_ps(x[2], x[2]));
        const __m128 xt = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x[0], t[0]), _mm_mul_ps(x[1], t[1])), _mm_mul_ps(x[2], t[2]));
        const __m128 s = _mm_mul_ps(
            _mm_add_ps(_mm_sub_ps(_mm_mul_ps(count, xx), _mm_mul_ps(_mm_mul_ps(two, a1), xt)), _mm_mul_ps(aa, tt)),
            inverse);
        // inRange keeps the first `lanes` lanes; a split also needs inverse > 0 and a strictly
        // higher score than the lane's best, so each lane keeps its first best.
        const __m128i inRange = _mm_cmplt_epi32(laneStep, _mm_set1_epi32(int32_t(lanes)));
        const __m128i better = _mm_and_si128(
            inRange, _mm_castps_si128(_mm_and_ps(_mm_cmpgt_ps(inverse, _mm_setzero_ps()), _mm_cmpgt_ps(s, bestScore))));
        bestScore = _mm_or_ps(_mm_andnot_ps(_mm_castsi128_ps(better), bestScore),
                              _mm_and_ps(_mm_castsi128_ps(better), s));
        bestKey = _mm_or_si128(_mm_andnot_si128(better, bestKey), _mm_and_si128(better, key));
    };
    for (uint32_t i = r.Lo(0, 0); i <= r.Hi(0); ++i) {
        if (four) {
            for (uint32_t j = r.Lo(1, i); j <= r.Hi(1); ++j) {
                float base[3];
#pragma GCC unroll 3
                for (uint32_t ch = 0; ch < 3; ++ch)
                    base[ch] = prefix[i][ch] + wi * (prefix[j][ch] - prefix[i][ch]) - wj * prefix[j][ch];
                const __m128 baseLanes[3] = {_mm_set1_ps(base[0]), _mm_set1_ps(base[1]), _mm_set1_ps(base[2])};
                const uint32_t k0 = r.Lo(2, j), k1 = r.Hi(2);
                // k steps by four; k + 3 stays below 32, so adding the lane number to the key's k
                // field never carries into j's bits.
                for (uint32_t k = k0; k <= k1; k += 4) {
                    __m128 x[3];
#pragma GCC unroll 3
                    for (uint32_t ch = 0; ch < 3; ++ch)
                        x[ch] = _mm_add_ps(baseLanes[ch], _mm_mul_ps(wjLanes, _mm_loadu_ps(p[ch] + k)));
                    const __m128i key = _mm_add_epi32(_mm_set1_epi32(int32_t(i << 10 | j << 5 | k)), laneStep);
                    // k1 - k + 1 lanes hold real splits; that count may exceed four, which inRange
                    // treats as all four.
                    score(x, table.Row[i][j] + k - j, key, k1 - k + 1);
                }
            }
        } else {
            // Three colours: k = j, so the lanes run over j.
            const __m128 pi[3] = {_mm_set1_ps(prefix[i][0]), _mm_set1_ps(prefix[i][1]), _mm_set1_ps(prefix[i][2])};
            const uint32_t j0 = r.Lo(1, i), j1 = r.Hi(1);
            for (uint32_t j = j0; j <= j1; j += 4) {
                __m128 x[3];
#pragma GCC unroll 3
                for (uint32_t ch = 0; ch < 3; ++ch) {
                    const __m128 pj = _mm_loadu_ps(p[ch] + j);
                    const __m128 base = _mm_sub_ps(_mm_add_ps(pi[ch], _mm_mul_ps(wiLanes, _mm_sub_ps(pj, pi[ch]))),
                                                   _mm_mul_ps(wjLanes, pj));
                    // Adding back wj pj evaluates the reference's x with k = j, following its
                    // order of operations.
                    x[ch] = _mm_add_ps(base, _mm_mul_ps(wjLanes, pj));
                }
                const __m128i jLanes = _mm_add_epi32(_mm_set1_epi32(int32_t(j)), laneStep);
                // The key puts j in both the j and the k field, as the split (i, j, j).
                const __m128i key = _mm_or_si128(_mm_set1_epi32(int32_t(i << 10)),
                                                 _mm_or_si128(_mm_slli_epi32(jLanes, 5), jLanes));
                // The three-colour splits of one i are consecutive in j, so lane l reads split (i,
                // j + l).
                score(x, table.Row[i][i] + j - i, key, j1 - j + 1);
            }
        }
    }
    alignas(16) float scores[4];
    alignas(16) uint32_t keys[4];
    _mm_store_ps(scores, bestScore);
    _mm_store_si128(reinterpret_cast<__m128i*>(keys), bestKey);
    // Each of the four lanes holds its own first best; the merge picks among them by score, then
    // by key.
    return MergeSplitLanes(scores, keys, 4);
}

// ---- AVX2, where the processor has it: eight lanes, the same sums ----------------

namespace {

__attribute__((target("avx2"))) inline __m256 ValidLanes8(const SColourPixels& px, uint32_t half)
{
    // Loads this half's 8 Valid bytes; sign extension turns each 0xFF into an all-ones 32-bit
    // mask.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px.Valid + 8 * half));
    return _mm256_castsi256_ps(_mm256_cvtepi8_epi32(bytes));
}

__attribute__((target("avx2"))) inline uint64_t SumLanes8(__m256 v)
{
    // Adds the upper 128 bits to the lower, then sums the four remaining lanes.
    return SumLanes(_mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
}

template <uint32_t Count>
__attribute__((target("avx2"))) uint64_t AssignColourEntries8(const SColourPixels& px, uint32_t c0, uint32_t c1,
                                                               uint8_t entry[16])
{
    __m128 lanes[4][3];
    // EntryLanes gives four-lane broadcasts; placing each in both 128-bit halves makes eight-lane
    // entries.
    EntryLanes(c0, c1, Count == 4, lanes);
    __m256 e[Count][3];
#pragma GCC unroll 4
    for (uint32_t i = 0; i < Count; ++i)
#pragma GCC unroll 3
        for (uint32_t ch = 0; ch < 3; ++ch)
            e[i][ch] = _mm256_set_m128(lanes[i][ch], lanes[i][ch]);
    __m256 total = _mm256_setzero_ps();
    __m128i index[4];
#pragma GCC unroll 2
    for (uint32_t half = 0; half < 2; ++half) {
        const __m256 x[3] = {_mm256_loadu_ps(px.Lane[0] + 8 * half), _mm256_loadu_ps(px.Lane[1] + 8 * half),
                             _mm256_loadu_ps(px.Lane[2] + 8 * half)};
        __m256 best = _mm256_setzero_ps();
        __m256i at = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (uint32_t i = 0; i < Count; ++i) {
            __m256 d = _mm256_setzero_ps();
#pragma GCC unroll 3
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const __m256 delta = _mm256_sub_ps(x[ch], e[i][ch]);
                d = _mm256_add_ps(d, _mm256_mul_ps(delta, delta));
            }
            // Entry 0 seeds best with index 0; later entries replace them only where strictly
            // nearer, keeping the reference's tie rule.
            if (i == 0) {
                best = d;
                continue;
            }
            const __m256i nearer = _mm256_castps_si256(_mm256_cmp_ps(d, best, _CMP_LT_OQ));
            best = _mm256_min_ps(d, best);
            at = _mm256_blendv_epi8(at, _mm256_set1_epi32(int32_t(i)), nearer);
        }
        total = _mm256_add_ps(total, _mm256_and_ps(best, ValidLanes8(px, half)));
        // Each half's eight 32-bit indices split into two four-lane vectors for the same byte
        // packing as the SSE2 kernel.
        index[2 * half] = _mm256_castsi256_si128(at);
        index[2 * half + 1] = _mm256_extracti128_si256(at, 1);
    }
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(index[0], index[1]), _mm_packs_epi32(index[2], index[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), packed);
    return SumLanes8(total);
}

} // namespace

__attribute__((target("avx2"))) uint64_t AssignColourEntriesAVX2(const SColourPixels& px, uint32_t c0, uint32_t c1,
                                                                  bool four, uint8_t entry[16])
{
    return four ? AssignColourEntries8<4>(px, c0, c1, entry) : AssignColourEntries8<3>(px, c0, c1, entry);
}

namespace {

// The entries of Perturb's five cases per channel (same, c0 -1, c0 +1,
// c1 -1, c1 +1) in lanes by case, as SMoveDistances has them; an invalid
// case (a level out of range) takes the levels held in range, defined and
// never part of a result.
struct SMoveEntries8 {
    alignas(32) float Entry[3][4][8]; // channel, entry, case (lanes 5-7 unused)
    uint32_t InvalidCases = 0;        // bit 5 ch + case where the case is invalid
};

// Levels held in [0, levels], expanded to 8 bits by bit replication.
__attribute__((target("avx2"))) inline __m256i ExpandLevels8(__m256i level, __m256i levels, __m128i up, __m128i down)
{
    // Example with up = 3 and down = 2: level 16 gives 128 | 4 = 132 and level 31 gives 248 | 7 =
    // 255. Clamping first keeps the entries of invalid cases defined.
    level = _mm256_min_epi32(_mm256_max_epi32(level, _mm256_setzero_si256()), levels);
    return _mm256_or_si256(_mm256_sll_epi32(level, up), _mm256_srl_epi32(level, down));
}

// DivideBy3 in eight 32-bit lanes holding 16-bit values.
__attribute__((target("avx2"))) inline __m256i DivideBy3x8(__m256i x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(0xAAAB))), 1);
}

__attribute__((target("avx2"))) inline void FillMoveEntries8(bool four, uint32_t c0, uint32_t c1, SMoveEntries8& out)
{
    // Lane c is case c: stepA moves c0 in lanes 1 and 2, stepB moves c1 in lanes 3 and 4, and
    // lanes 5 to 7 repeat case 0.
    const __m256i stepA = _mm256_setr_epi32(0, -1, 1, 0, 0, 0, 0, 0);
    const __m256i stepB = _mm256_setr_epi32(0, 0, 0, -1, 1, 0, 0, 0);
    const __m256i zero = _mm256_setzero_si256();
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const __m256i levels = _mm256_set1_epi32(kColourLevels[ch]);
        const uint32_t mask = uint32_t(kColourLevels[ch]);
        const __m256i a = _mm256_add_epi32(_mm256_set1_epi32(int32_t((c0 >> kColourShift[ch]) & mask)), stepA);
        const __m256i b = _mm256_add_epi32(_mm256_set1_epi32(int32_t((c1 >> kColourShift[ch]) & mask)), stepB);
        // A lane is outside when either level leaves [0, levels]; only its bit is used, while its
        // entries come from the clamped levels.
        const __m256i outside =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, a), _mm256_cmpgt_epi32(a, levels)),
                            _mm256_or_si256(_mm256_cmpgt_epi32(zero, b), _mm256_cmpgt_epi32(b, levels)));
        // The low five sign bits (cases 0 to 4) land at bits 5 ch to 5 ch + 4.
        out.InvalidCases |= (uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(outside))) & 31u) << (5 * ch);
        // The bit-replication shifts: up 2 and down 4 for channel 1, up 3 and down 2 for channels
        // 0 and 2.
        const __m128i up = _mm_cvtsi32_si128(ch == 1 ? 2 : 3), down = _mm_cvtsi32_si128(ch == 1 ? 4 : 2);
        const __m256i ea = ExpandLevels8(a, levels, up, down), eb = ExpandLevels8(b, levels, up, down);
        __m256i e2, e3;
        if (four) {
            // The same entry rules as EntryLanes, for all cases of this channel at once.
            e2 = DivideBy3x8(_mm256_add_epi32(_mm256_add_epi32(ea, ea), eb));
            e3 = DivideBy3x8(_mm256_add_epi32(_mm256_add_epi32(eb, eb), ea));
        } else {
            e2 = _mm256_srai_epi32(_mm256_add_epi32(ea, eb), 1);
            e3 = zero;
        }
        _mm256_store_ps(out.Entry[ch][0], _mm256_cvtepi32_ps(ea));
        _mm256_store_ps(out.Entry[ch][1], _mm256_cvtepi32_ps(eb));
        _mm256_store_ps(out.Entry[ch][2], _mm256_cvtepi32_ps(e2));
        _mm256_store_ps(out.Entry[ch][3], _mm256_cvtepi32_ps(e3));
    }
}

// The moves of one endpoint (E: 0 for c0, 1 for c1). Only its own entry and
// the inner ones move (Count - 1 of them); the other endpoint's entry keeps
// its distances, summed once (zero in the lanes past Count, which makes every
// such lane's minimum zero: distances are not negative). The red and green
// distances of each moved entry are summed once per pair of red and green
// cases (nine), so a move adds only blue. All sums are integers below 2^24
// and exact in any order, and the minimum is the same in any order.
template <uint32_t Count, uint32_t E>
__attribute__((target("avx2"))) inline void EndpointMoveErrors8(uint32_t invalidCases, const __m256 (&rows)[3][5][4][2],
                                                                 __m256 valid0, __m256 valid1,
                                                                 uint64_t errors[kColourMoves])
{
    // A move of endpoint E changes entry E and the inner entries; entry 1 - E depends only on the
    // other endpoint, so its case-0 distances serve every move.
    constexpr uint32_t kMoved = Count - 1; // entries E, 2 (and 3)
    constexpr uint32_t kEntry[3] = {E, 2, 3};
    constexpr uint32_t kUnmoved = 1 - E;
    // Masking the unmoved entry's distances with Valid puts 0 in the lanes past Count, so their
    // minimum is 0 whatever the moved entries give.
    const __m256 unmoved[2] = {
        _mm256_and_ps(_mm256_add_ps(_mm256_add_ps(rows[0][0][kUnmoved][0], rows[1][0][kUnmoved][0]),
                                    rows[2][0][kUnmoved][0]),
                      valid0),
        _mm256_and_ps(_mm256_add_ps(_mm256_add_ps(rows[0][0][kUnmoved][1], rows[1][0][kUnmoved][1]),
                                    rows[2][0][kUnmoved][1]),
                      valid1)};
    // By red and green case: 0 no move, 1 and 2 this endpoint a level down
    // and up (cases 1 + 2E and 2 + 2E of the rows).
    __m256 redGreen[kMoved][3][3][2];
#pragma GCC unroll 3
    // Red plus green for each moved entry and each of the 3 x 3 red and green cases, so each move
    // adds only its blue row.
    for (uint32_t j = 0; j < kMoved; ++j)
#pragma GCC unroll 3
        for (uint32_t r = 0; r < 3; ++r)
#pragma GCC unroll 3
            for (uint32_t g = 0; g < 3; ++g)
#pragma GCC unroll 2
                for (uint32_t half = 0; half < 2; ++half)
                    redGreen[j][r][g][half] = _mm256_add_ps(rows[0][r ? r + 2 * E : 0][kEntry[j]][half],
                                                            rows[1][g ? g + 2 * E : 0][kEntry[j]][half]);
    // Per move the sum of its 16 lanes' minima in eight lanes; the moves
    // past kColourMoves are padding.
    __m256 totals[24];
#pragma GCC unroll 18
    // The mapping takes this endpoint's cases 1 + 2E and 2 + 2E to 1 and 2, the redGreen index;
    // the blue case indexes the rows directly.
    for (uint32_t m = 0; m < kColourMoves; ++m) {
        const uint8_t* move = kColourMoveTable.Case[E][m];
        const uint32_t r = move[0] ? move[0] - 2 * E : 0, g = move[1] ? move[1] - 2 * E : 0, b = move[2];
        __m256 total = _mm256_setzero_ps();
#pragma GCC unroll 2
        for (uint32_t half = 0; half < 2; ++half) {
            __m256 nearest = unmoved[half];
#pragma GCC unroll 3
            for (uint32_t j = 0; j < kMoved; ++j)
                nearest = _mm256_min_ps(nearest, _mm256_add_ps(redGreen[j][r][g][half], rows[2][b][kEntry[j]][half]));
            total = _mm256_add_ps(total, nearest);
        }
        totals[m] = total;
    }
    // Moves from kColourMoves to 23 are zero so the three groups of eight reduce the same way.
    for (uint32_t m = kColourMoves; m < 24; ++m)
        totals[m] = _mm256_setzero_ps();
    // Eight moves' lanes summed at once (integers below 2^24: exact in any
    // order).
    alignas(32) int32_t sums[24];
#pragma GCC unroll 3
    for (uint32_t group = 0; group < 3; ++group) {
        const __m256* t = totals + 8 * group;
        // Two rounds of hadd leave, in each 128-bit half, one partial sum per move of four;
        // swapping and adding the halves gives the eight full sums in move order.
        const __m256 t0123 = _mm256_hadd_ps(_mm256_hadd_ps(t[0], t[1]), _mm256_hadd_ps(t[2], t[3]));
        const __m256 t4567 = _mm256_hadd_ps(_mm256_hadd_ps(t[4], t[5]), _mm256_hadd_ps(t[6], t[7]));
        const __m256 sum = _mm256_add_ps(_mm256_permute2f128_ps(t0123, t4567, 0x20),
                                         _mm256_permute2f128_ps(t0123, t4567, 0x31));
        // The rounding conversion is exact for these integer sums.
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums + 8 * group), _mm256_cvtps_epi32(sum));
    }
#pragma GCC unroll 18
    for (uint32_t m = 0; m < kColourMoves; ++m) {
        const uint8_t* move = kColourMoveTable.Case[E][m];
        // needed holds the move's three channel cases in InvalidCases' bit layout; any overlap
        // means a level left its range.
        const uint32_t needed = 1u << move[0] | 1u << (5 + move[1]) | 1u << (10 + move[2]);
        errors[m] = needed & invalidCases ? UINT64_MAX : uint64_t(uint32_t(sums[m]));
    }
}

template <uint32_t Count>
__attribute__((target("avx2"))) void MoveErrors8(const SColourPixels& px, const SMoveEntries8& entries,
                                                 uint64_t errors[2][kColourMoves])
{
    // The distance rows the moves read: every entry unmoved, and for the
    // cases that move an endpoint, that endpoint's entry and the inner ones
    // (the other endpoint's entry is the unmoved one).
    __m256 rows[3][5][4][2];
#pragma GCC unroll 3
    // Each channel's 16 lanes load as two eight-lane halves.
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const __m256 lanes0 = _mm256_loadu_ps(px.Lane[ch]), lanes1 = _mm256_loadu_ps(px.Lane[ch] + 8);
#pragma GCC unroll 5
        for (uint32_t c = 0; c < 5; ++c)
#pragma GCC unroll 4
            for (uint32_t i = 0; i < Count; ++i) {
                // Rows that are never read are skipped: cases 1 and 2 move c0 and leave entry 1 to
                // case 0, cases 3 and 4 move c1 and leave entry 0.
                if (c != 0 && i == (c < 3 ? 1u : 0u))
                    continue;
                const __m256 e = _mm256_broadcast_ss(&entries.Entry[ch][i][c]);
                const __m256 d0 = _mm256_sub_ps(lanes0, e), d1 = _mm256_sub_ps(lanes1, e);
                rows[ch][c][i][0] = _mm256_mul_ps(d0, d0);
                rows[ch][c][i][1] = _mm256_mul_ps(d1, d1);
            }
    }
    const __m256 valid0 = ValidLanes8(px, 0), valid1 = ValidLanes8(px, 1);
    // Both endpoints' moves read the same rows; each fills its own errors row.
    EndpointMoveErrors8<Count, 0>(entries.InvalidCases, rows, valid0, valid1, errors[0]);
    EndpointMoveErrors8<Count, 1>(entries.InvalidCases, rows, valid0, valid1, errors[1]);
}

} // namespace

__attribute__((target("avx2"))) void ColourMoveErrorsAVX2(const SColourPixels& px, bool four, uint32_t c0,
                                                          uint32_t c1, uint64_t errors[2][kColourMoves])
{
    SMoveEntries8 entries;
    FillMoveEntries8(four, c0, c1, entries);
    if (four)
        MoveErrors8<4>(px, entries, errors);
    else
        MoveErrors8<3>(px, entries, errors);
}

namespace {

// A joint move changes one channel's entries: the other two channels'
// distances are those of the endpoints before the move (the sum of all three
// less the moved channel's; integers below 2^24, exact).
template <uint32_t Count>
__attribute__((target("avx2"))) void JointMoveErrors8(const SColourPixels& px, uint32_t c0, uint32_t c1,
                                                      const SJointMove* moves, uint32_t count, uint64_t* errors)
{
    constexpr bool four = Count == 4;
    int32_t levels[2][3], expanded[2][3];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        levels[0][ch] = int32_t((c0 >> kColourShift[ch]) & uint32_t(kColourLevels[ch]));
        levels[1][ch] = int32_t((c1 >> kColourShift[ch]) & uint32_t(kColourLevels[ch]));
    }
    ExpandRGB565(c0, expanded[0]);
    ExpandRGB565(c1, expanded[1]);
    // rows hold each channel's distances to the unmoved entries; all adds the three channels per
    // entry.
    __m256 lanes[3][2], rows[3][Count][2], all[Count][2];
#pragma GCC unroll 3
    for (uint32_t ch = 0; ch < 3; ++ch) {
        float entry[4];
        ChannelEntries(four, expanded[0][ch], expanded[1][ch], entry);
        lanes[ch][0] = _mm256_loadu_ps(px.Lane[ch]);
        lanes[ch][1] = _mm256_loadu_ps(px.Lane[ch] + 8);
#pragma GCC unroll 4
        for (uint32_t i = 0; i < Count; ++i)
#pragma GCC unroll 2
            for (uint32_t half = 0; half < 2; ++half) {
                const __m256 d = _mm256_sub_ps(lanes[ch][half], _mm256_set1_ps(entry[i]));
                rows[ch][i][half] = _mm256_mul_ps(d, d);
            }
    }
#pragma GCC unroll 4
    for (uint32_t i = 0; i < Count; ++i)
#pragma GCC unroll 2
        for (uint32_t half = 0; half < 2; ++half)
            all[i][half] = _mm256_add_ps(_mm256_add_ps(rows[0][i][half], rows[1][i][half]), rows[2][i][half]);
    const __m256 valid[2] = {ValidLanes8(px, 0), ValidLanes8(px, 1)};
    for (uint32_t m = 0; m < count; ++m) {
        const uint32_t ch = moves[m].Channel;
        // The same range rule as ApplyJointMove: c0's level moves by C0Step, c1's by the opposite
        // step.
        const int32_t l0 = levels[0][ch] + moves[m].C0Step, l1 = levels[1][ch] - moves[m].C0Step;
        if (l0 < 0 || l0 > kColourLevels[ch] || l1 < 0 || l1 > kColourLevels[ch]) {
            errors[m] = UINT64_MAX;
            continue;
        }
        float moved[4];
        // Only channel ch's entries change with the move; the other channels keep their unmoved
        // distances.
        ChannelEntries(four, ExpandColourLevel(l0, ch), ExpandColourLevel(l1, ch), moved);
        __m256 total = _mm256_setzero_ps();
#pragma GCC unroll 2
        for (uint32_t half = 0; half < 2; ++half) {
            __m256 nearest = _mm256_set1_ps(std::numeric_limits<float>::infinity());
#pragma GCC unroll 4
            for (uint32_t i = 0; i < Count; ++i) {
                const __m256 d = _mm256_sub_ps(lanes[ch][half], _mm256_set1_ps(moved[i]));
                // Example: distances 4, 9 and 1 (red, green, blue) from entry i and a green move
                // whose new distance is 16 give 14 - 9 + 16 = 21; all values are integers, so the
                // subtraction is exact.
                const __m256 others = _mm256_sub_ps(all[i][half], rows[ch][i][half]);
                nearest = _mm256_min_ps(nearest, _mm256_add_ps(others, _mm256_mul_ps(d, d)));
            }
            // Starting from infinity, the minimum over entries is masked so lanes past Count add
            // nothing.
            total = _mm256_add_ps(total, _mm256_and_ps(nearest, valid[half]));
        }
        errors[m] = SumLanes8(total);
    }
}

} // namespace

__attribute__((target("avx2"))) void JointMoveErrorsAVX2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                                                         const SJointMove* moves, uint32_t count, uint64_t* errors)
{
    if (four)
        JointMoveErrors8<4>(px, c0, c1, moves, count, errors);
    else
        JointMoveErrors8<3>(px, c0, c1, moves, count, errors);
}

// Four colours over all 16 pixels: the k of a row in groups of eight lanes.
__attribute__((target("avx2"))) SSplitChoice BestSplitAVX2(const float prefix[17][3], uint32_t n, bool four,
                                                           const SSplitRange& range)
{
    // Only four colours over 16 pixels take the eight-lane search; every other case goes to the
    // SSE2 one.
    if (n != 16 || !four)
        return BestSplitSSE2(prefix, n, four, range);
    // Padded to 32 so loads from k up to 16 read defined zeros past index 16.
    alignas(32) float wjp[3][32] = {}; // kColourFar x the prefix sums by channel, padded
    for (uint32_t k = 0; k <= 16; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            wjp[ch][k] = kColourFar * prefix[k][ch];
    const float* total = prefix[16];
    const __m256 t[3] = {_mm256_set1_ps(total[0]), _mm256_set1_ps(total[1]), _mm256_set1_ps(total[2])};
    const __m256 tt = _mm256_set1_ps(Dot3(total, total)), count = _mm256_set1_ps(16.0f), two = _mm256_set1_ps(2.0f);
    const SSplitTable& table = Splits(true);
    const SClampedRange r{range, 16};
    __m256 bestScore = _mm256_set1_ps(-1.0f);
    __m256i bestKey = _mm256_setzero_si256();
    const __m256i laneStep = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (uint32_t i = r.Lo(0, 0); i <= r.Hi(0); ++i)
        for (uint32_t j = r.Lo(1, i); j <= r.Hi(1); ++j) {
            __m256 base[3];
#pragma GCC unroll 3
            for (uint32_t ch = 0; ch < 3; ++ch)
                base[ch] = _mm256_set1_ps(prefix[i][ch] + kColourNear * (prefix[j][ch] - prefix[i][ch]) -
                                          kColourFar * prefix[j][ch]);
            const uint32_t k0 = r.Lo(2, j), k1 = r.Hi(2);
            for (uint32_t k = k0; k <= k1; k += 8) {
                // Eight table entries from split (i, j, k); the last row reaches into the seven
                // padding entries, never past kSize.
                const uint32_t at = table.Row[i][j] + k - j;
                const __m256 a1 = _mm256_loadu_ps(table.A1 + at), aa = _mm256_loadu_ps(table.AA + at);
                const __m256 inverse = _mm256_loadu_ps(table.InverseDet + at);
                __m256 x[3];
#pragma GCC unroll 3
                for (uint32_t ch = 0; ch < 3; ++ch)
                    x[ch] = _mm256_add_ps(base[ch], _mm256_loadu_ps(wjp[ch] + k));
                const __m256 xx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x[0], x[0]), _mm256_mul_ps(x[1], x[1])),
                                                _mm256_mul_ps(x[2], x[2]));
                const __m256 xt = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x[0], t[0]), _mm256_mul_ps(x[1], t[1])),
                                                _mm256_mul_ps(x[2], t[2]));
                const __m256 s = _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(count, xx),
                                                                           _mm256_mul_ps(_mm256_mul_ps(two, a1), xt)),
                                                             _mm256_mul_ps(aa, tt)),
                                               inverse);
                // Lanes past k1 are masked off; the rest update only where inverse > 0 and the
                // score is strictly higher than the lane's best.
                const __m256i inRange = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(k1 - k + 1)), laneStep);
                const __m256i better = _mm256_and_si256(
                    inRange, _mm256_castps_si256(_mm256_and_ps(_mm256_cmp_ps(inverse, _mm256_setzero_ps(), _CMP_GT_OQ),
                                                               _mm256_cmp_ps(s, bestScore, _CMP_GT_OQ))));
                bestScore = _mm256_blendv_ps(bestScore, s, _mm256_castsi256_ps(better));
                // k + 7 is at most 23, so adding the lane number never carries into j's bits.
                const __m256i key = _mm256_add_epi32(_mm256_set1_epi32(int32_t(i << 10 | j << 5 | k)), laneStep);
                bestKey = _mm256_blendv_epi8(bestKey, key, better);
            }
        }
    alignas(32) float scores[8];
    alignas(32) uint32_t keys[8];
    _mm256_store_ps(scores, bestScore);
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys), bestKey);
    return MergeSplitLanes(scores, keys, 8);
}

bool ColourKernelsUseAVX2()
{
    // The processor is queried once; the static keeps the answer for every later call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

uint64_t AssignColourEntries(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16])
{
    // Both paths give the entry indices and the summed error over the first Count pixels.
    return ColourKernelsUseAVX2() ? AssignColourEntriesAVX2(px, c0, c1, four, entry)
                                  : AssignColourEntriesSSE2(px, c0, c1, four, entry);
}

SSplitChoice BestSplit(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    // BestSplitAVX2 itself falls back to SSE2 for three colours or n other than 16.
    return ColourKernelsUseAVX2() ? BestSplitAVX2(prefix, n, four, range) : BestSplitSSE2(prefix, n, four, range);
}

void JointMoveErrors(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                     uint32_t count, uint64_t* errors)
{
    if (ColourKernelsUseAVX2()) {
        JointMoveErrorsAVX2(px, four, c0, c1, moves, count, errors);
        return;
    }
    // Without AVX2 each joint move is scored by a full SSE2 reassignment of the moved endpoints.
    uint8_t entry[16];
    JointMoveErrorsByAssign(c0, c1, moves, count, errors, [&](uint32_t moved0, uint32_t moved1) {
        return AssignColourEntriesSSE2(px, moved0, moved1, four, entry);
    });
}

void ColourMoveErrors(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, uint64_t errors[2][kColourMoves])
{
    if (ColourKernelsUseAVX2())
        ColourMoveErrorsAVX2(px, four, c0, c1, errors);
    else
        ColourMoveErrorsSSE2(px, four, c0, c1, errors);
}

#else

// Without SSE2 no vector kernel is built; every name, the SSE2 and AVX2 ones included, forwards to
// its reference.
bool ColourKernelsUseAVX2()
{
    return false;
}

bool SolveEndpoints(const SEntrySums& s, bool four, float a[3], float b[3])
{
    return SolveEndpointsReference(s, four, a, b);
}

void QuantiseForEntries(const SEntrySums& s, bool four, const float a[3], const float b[3], uint32_t& c0,
                        uint32_t& c1)
{
    QuantiseForEntriesReference(s, four, a, b, c0, c1);
}

bool PrincipalAxis(const SColourPixels& px, const float mean[3], float axis[3])
{
    return PrincipalAxisReference(px, mean, axis);
}

void AxisPositions(const SColourPixels& px, const float origin[3], const float axis[3], float position[16])
{
    AxisPositionsReference(px, origin, axis, position);
}

uint64_t AssignColourEntries(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16])
{
    return AssignColourEntriesReference(px, c0, c1, four, entry);
}

uint64_t AssignColourEntriesSSE2(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16])
{
    return AssignColourEntriesReference(px, c0, c1, four, entry);
}

uint64_t AssignColourEntriesAVX2(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16])
{
    return AssignColourEntriesReference(px, c0, c1, four, entry);
}

void ColourMoveErrorsSSE2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                          uint64_t errors[2][kColourMoves])
{
    ColourMoveErrorsReference(px, four, c0, c1, errors);
}

void ColourMoveErrorsAVX2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                          uint64_t errors[2][kColourMoves])
{
    ColourMoveErrorsReference(px, four, c0, c1, errors);
}

SEntrySums SumByEntry(const SColourPixels& px, const uint8_t entry[16])
{
    return SumByEntryReference(px, entry);
}

void ColourMoveErrors(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, uint64_t errors[2][kColourMoves])
{
    ColourMoveErrorsReference(px, four, c0, c1, errors);
}

SSplitChoice BestSplit(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    return BestSplitReference(prefix, n, four, range);
}

SSplitChoice BestSplitSSE2(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    return BestSplitReference(prefix, n, four, range);
}

SSplitChoice BestSplitAVX2(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range)
{
    return BestSplitReference(prefix, n, four, range);
}

void JointMoveErrorsAVX2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                         uint32_t count, uint64_t* errors)
{
    JointMoveErrorsReference(px, four, c0, c1, moves, count, errors);
}

void JointMoveErrors(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                     uint32_t count, uint64_t* errors)
{
    JointMoveErrorsReference(px, four, c0, c1, moves, count, errors);
}

#endif

} // namespace zyntexture
