// What a ZYNTC colour word can hold: the alpha scales, the channel
// precisions of each colour slot, and the single-colour pair tables.
#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyntexture {
namespace {

// 8-bit value of an n-bit channel code (n = 3, 4, 5), widened through 5 bits.
constexpr int Expand(int code, int bits)
{
    const int five = bits == 5 ? code : bits == 4 ? (code << 1) | (code >> 3) : (code << 2) | (code >> 1);
    return (five << 3) | (five >> 2);
}

// The nearest channel value by the integer part of the input, one row per
// precision. Values are integers, so an input with integer part i lies
// between the last value at or below i and the next one, and it is nearer
// the higher one exactly when it is above their midpoint (a half-integer,
// held exactly). Past the last value both are that value.
struct ChannelEntry {
    float Middle;
    uint8_t Value[2]; // below and above the midpoint
};

struct ChannelTables {
    ChannelEntry Rows[3][256];
    constexpr ChannelTables() : Rows{}
    {
        for (int bits = 3; bits <= 5; ++bits) {
            int last = 0;
            for (int v = 0; v < 256; ++v) {
                while (last + 1 < (1 << bits) && Expand(last + 1, bits) <= v)
                    ++last;
                const int a = Expand(last, bits), b = Expand(last + 1 < (1 << bits) ? last + 1 : last, bits);
                Rows[bits - 3][v] = {float(a + b) * 0.5f, {uint8_t(a), uint8_t(b)}};
            }
        }
    }
};

// Built by the compiler: the quantisers run inside every refinement step and
// a first-use guard would be checked on each call.
constexpr ChannelTables kChannelTables{};

inline uint32_t NearestChannelValue(float value, const ChannelEntry* rows, bool down)
{
    // 0 and 255 are the first and last values of every precision: a value
    // outside them (or not a number) comes out as the end it is clamped to.
    // Spelled as a min then a max so that both are single instructions.
    const float high = value < 255 ? value : 255.0f;
    const float v = high > 0 ? high : 0.0f;
    const ChannelEntry& e = rows[int(v)];
    // Which side wins is close to random: a select, not a branch.
    const bool up = (v > e.Middle) | ((v == e.Middle) & !down);
    return e.Value[up];
}

} // namespace

uint8_t NearestChannel(float v, int bits, bool down)
{
    return uint8_t(NearestChannelValue(v, kChannelTables.Rows[bits - 3], down));
}

// The levels of a scale are lowest + 34 k (k = 0 to 7), and 255 unless the
// scale is 1; the nearest wins, the higher one at a midpoint. Distances grow
// away from the value, so only the levels either side of it can win: the
// last at or below its integer part and the first above that.
uint8_t QuantiseAlpha(float value, int scale)
{
    const int lowest = scale == 2 ? 17 : 0;
    const int highest = scale == 1 ? 238 : 255;
    if (!(value > 0)) // not a number too
        return uint8_t(lowest);
    if (value >= 255)
        return uint8_t(highest);
    const int whole = int(value);
    const auto distance = [value](int level) {
        return value > float(level) ? value - float(level) : float(level) - value;
    };
    const int above = whole + 1 <= lowest ? lowest
                      : (whole + 1 - lowest + 33) / 34 <= 7 ? lowest + 34 * ((whole + 1 - lowest + 33) / 34)
                      : scale != 1 ? 255
                                   : -1;
    if (whole < lowest)
        return uint8_t(above);
    const int k = (whole - lowest) / 34;
    const int below = lowest + 34 * (k < 7 ? k : 7);
    if (above < 0)
        return uint8_t(below);
    return uint8_t(distance(above) <= distance(below) ? above : below);
}

namespace {

// The three colour channels of both colours, given each one's precision rows.
// At a midpoint each colour moves away from the other one.
inline void QuantiseChannels(const float c1[4], const float c2[4], const ChannelEntry* const rowsA[3],
                             const ChannelEntry* const rowsB[3], uint32_t& wordA, uint32_t& wordB)
{
#if defined(__SSE2__)
    // NearestChannelValue on three lanes of each colour at once, without a
    // branch: min and max clamp exactly as its two selects do (a NaN becomes
    // 255), and the two compares against the midpoints are the same compares.
    const __m128 x1 = _mm_loadu_ps(c1), x2 = _mm_loadu_ps(c2);
    const __m128 top = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    const __m128 v1 = _mm_max_ps(_mm_min_ps(x1, top), zero), v2 = _mm_max_ps(_mm_min_ps(x2, top), zero);
    alignas(16) int32_t i1[4], i2[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i1), _mm_cvttps_epi32(v1));
    _mm_store_si128(reinterpret_cast<__m128i*>(i2), _mm_cvttps_epi32(v2));
    const ChannelEntry *a0 = rowsA[0] + i1[0], *a1 = rowsA[1] + i1[1], *a2 = rowsA[2] + i1[2];
    const ChannelEntry *b0 = rowsB[0] + i2[0], *b1 = rowsB[1] + i2[1], *b2 = rowsB[2] + i2[2];
    const __m128 m1 = _mm_setr_ps(a0->Middle, a1->Middle, a2->Middle, 0.0f);
    const __m128 m2 = _mm_setr_ps(b0->Middle, b1->Middle, b2->Middle, 0.0f);
    // A moves up at its midpoint when it lies above B, B when it does not lie below A.
    const __m128 aAbove = _mm_cmpgt_ps(x1, x2);
    const int up1 = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(v1, m1), _mm_and_ps(_mm_cmpeq_ps(v1, m1), aAbove)));
    const int up2 = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(v2, m2), _mm_andnot_ps(aAbove, _mm_cmpeq_ps(v2, m2))));
    wordA |= uint32_t(a0->Value[up1 & 1]) | uint32_t(a1->Value[up1 >> 1 & 1]) << 8 |
             uint32_t(a2->Value[up1 >> 2 & 1]) << 16;
    wordB |= uint32_t(b0->Value[up2 & 1]) | uint32_t(b1->Value[up2 >> 1 & 1]) << 8 |
             uint32_t(b2->Value[up2 >> 2 & 1]) << 16;
#else
    // The words are put together in registers: bytes stored and read back as
    // one word would wait for the stores.
    for (int c = 0; c < 3; ++c) {
        const bool aNotAbove = !(c1[c] > c2[c]);
        wordA |= NearestChannelValue(c1[c], rowsA[c], aNotAbove) << (8 * c);
        wordB |= NearestChannelValue(c2[c], rowsB[c], !aNotAbove) << (8 * c);
    }
#endif
}

const ChannelEntry* Rows(int bits)
{
    return kChannelTables.Rows[bits - 3];
}

} // namespace

void QuantiseColourPair(bool versionII, const float c1[4], const float c2[4], uint32_t& outA, uint32_t& outB)
{
    // Opaque colours (by far the most common) take 5-5-4 and 5-5-5 bits; the
    // fixed rows let the compiler address the tables directly.
    if (c1[3] >= 246 && c2[3] >= (versionII ? 238 : 246)) {
        static constexpr const ChannelEntry* kOpaqueA[3] = {kChannelTables.Rows[2], kChannelTables.Rows[2],
                                                            kChannelTables.Rows[1]};
        static constexpr const ChannelEntry* kOpaqueB[3] = {kChannelTables.Rows[2], kChannelTables.Rows[2],
                                                            kChannelTables.Rows[2]};
        uint32_t wordA = 0xFF000000u, wordB = 0xFF000000u;
        QuantiseChannels(c1, c2, kOpaqueA, kOpaqueB, wordA, wordB);
        outA = wordA;
        outB = wordB;
        return;
    }
    uint8_t alphaA, alphaB;
    bool opaqueA = false, opaqueB = false;
    if (versionII) {
        alphaA = QuantiseAlpha(c1[3], 1);
        alphaB = QuantiseAlpha(c2[3], 2);
    } else {
        alphaA = QuantiseAlpha(c1[3], 0);
        alphaB = QuantiseAlpha(c2[3], 0);
        opaqueA = alphaA == 255;
        opaqueB = alphaB == 255;
    }
    const ChannelEntry* rowsA[3] = {Rows(opaqueA ? 5 : 4), Rows(opaqueA ? 5 : 4), Rows(opaqueA ? 4 : 3)};
    const ChannelEntry* rowsB[3] = {Rows(opaqueB ? 5 : 4), Rows(opaqueB ? 5 : 4), Rows(opaqueB ? 5 : 4)};
    uint32_t wordA = uint32_t(alphaA) << 24, wordB = uint32_t(alphaB) << 24;
    QuantiseChannels(c1, c2, rowsA, rowsB, wordA, wordB);
    outA = wordA;
    outB = wordB;
}

namespace {

// Channel codes of one table side: the values (8-bit) and the 5-bit (4-bit
// for alpha) working codes that decide which pairs are neighbours.
struct Precision {
    int Count;
    int Value[32];
    int Working[32];
};

Precision ChannelPrecision(int bits)
{
    Precision p{1 << bits, {}, {}};
    for (int code = 0; code < p.Count; ++code) {
        p.Value[code] = Expand(code, bits);
        p.Working[code] = p.Value[code] >> 3;
    }
    return p;
}

Precision AlphaPrecision(bool odd)
{
    Precision p{8, {}, {}};
    for (int code = 0; code < 8; ++code) {
        p.Value[code] = 34 * code + (odd ? 17 : 0);
        p.Working[code] = p.Value[code] >> 4;
    }
    return p;
}

const int kOptionWeights[5] = {0, 3, 4, 5, 8};

// The single-colour tables. For each channel value and each blend (A alone,
// 3/8, 4/8, 5/8 of the way to B, B alone) the pair of codes whose blend, as
// the decoder computes it, lands nearest, among the pairs whose working codes
// lie at most one step apart (A not above B when both sides share one
// precision): a pair must also suit the colours of the neighbouring pixels,
// which the bilinear upscale mixes in. Options 5 to 10 are the second and
// third best such pairs of the three blends. The colour a lone option does
// not use sits one working step beyond the used one (B above A for option 0,
// A the nearest other code to the value for option 4), so that the pair still
// spans the value's neighbourhood. Ties keep the first pair in order of A's
// code, then B's. Errors saturate at 255.
struct SingleTables {
    AmtcSingleOption Rows[7][256][11];
    SingleTables()
    {
        const Precision sides[7][2] = {
                {ChannelPrecision(5), ChannelPrecision(5)}, {ChannelPrecision(4), ChannelPrecision(5)},
                {ChannelPrecision(4), ChannelPrecision(4)}, {ChannelPrecision(3), ChannelPrecision(4)},
                {ChannelPrecision(3), ChannelPrecision(5)}, {AlphaPrecision(false), AlphaPrecision(false)},
                {AlphaPrecision(false), AlphaPrecision(true)},
        };
        for (int t = 0; t < 7; ++t)
            for (int v = 0; v < 256; ++v)
                Build(sides[t][0], sides[t][1], t == 0 || t == 2 || t == 5, v, Rows[t][v]);
    }

    static uint8_t Saturate(int e) { return uint8_t(e > 255 ? 255 : e); }

    static void Build(const Precision& pa, const Precision& pb, bool same, int v, AmtcSingleOption row[11])
    {
        // Lone colours.
        int bestA = 0, bestB = 0;
        for (int i = 1; i < pa.Count; ++i)
            if ((pa.Value[i] - v) * (pa.Value[i] - v) < (pa.Value[bestA] - v) * (pa.Value[bestA] - v))
                bestA = i;
        for (int j = 1; j < pb.Count; ++j)
            if ((pb.Value[j] - v) * (pb.Value[j] - v) < (pb.Value[bestB] - v) * (pb.Value[bestB] - v))
                bestB = j;
        // Option 0: B one working step above A when it can be, else the nearest.
        int partnerB = -1;
        for (int j = 0; j < pb.Count && partnerB < 0; ++j)
            if (pb.Working[j] == pa.Working[bestA] + 1)
                partnerB = j;
        for (int j = 0; j < pb.Count && partnerB < 0; ++j)
            if (pb.Working[j] == pa.Working[bestA])
                partnerB = j;
        if (partnerB < 0)
            partnerB = bestB;
        row[0] = {Saturate((pa.Value[bestA] - v) * (pa.Value[bestA] - v)), uint8_t(pa.Value[bestA]),
                  uint8_t(pb.Value[partnerB])};
        // Option 4: A the code nearest the value among A's near B's, other than B's own value.
        int partnerA = -1, partnerError = 0;
        for (int i = 0; i < pa.Count; ++i) {
            const int d = pa.Working[i] - pb.Working[bestB];
            if (d < -1 || d > 1 || pa.Value[i] == pb.Value[bestB])
                continue;
            const int e = (pa.Value[i] - v) * (pa.Value[i] - v);
            if (partnerA < 0 || e < partnerError) {
                partnerA = i;
                partnerError = e;
            }
        }
        if (partnerA < 0)
            partnerA = bestA;
        row[4] = {Saturate((pb.Value[bestB] - v) * (pb.Value[bestB] - v)), uint8_t(pa.Value[partnerA]),
                  uint8_t(pb.Value[bestB])};
        for (int option = 1; option <= 3; ++option) {
            const int w = kOptionWeights[option];
            int found[3][3] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}; // error, A, B of the three best
            for (int i = 0; i < pa.Count; ++i)
                for (int j = 0; j < pb.Count; ++j) {
                    const int d = pa.Working[i] - pb.Working[j];
                    if (d < -1 || d > 1 || (same && pa.Value[i] > pb.Value[j]))
                        continue;
                    const int blend = (pa.Value[i] * 8 + (pb.Value[j] - pa.Value[i]) * w) >> 3;
                    const int e = (blend - v) * (blend - v);
                    for (int k = 0; k < 3; ++k)
                        if (found[k][0] < 0 || e < found[k][0]) {
                            for (int m = 2; m > k; --m)
                                std::memcpy(found[m], found[m - 1], sizeof(found[m]));
                            found[k][0] = e;
                            found[k][1] = pa.Value[i];
                            found[k][2] = pb.Value[j];
                            break;
                        }
                }
            const int slots[3] = {option, option + 4, option + 7};
            for (int k = 0; k < 3; ++k) {
                const int* f = found[k][0] < 0 ? found[0] : found[k];
                row[slots[k]] = {Saturate(f[0]), uint8_t(f[1]), uint8_t(f[2])};
            }
        }
    }
};

const SingleTables& Tables()
{
    static const SingleTables tables;
    return tables;
}

} // namespace

const AmtcSingleOption* SingleColourRow(int table, uint8_t value)
{
    return Tables().Rows[table][value];
}

void SingleColourPair(uint32_t colour, bool punch, bool versionII, int variant, uint32_t& outA, uint32_t& outB)
{
    uint8_t c[4];
    UnpackRGBA(colour, c);
    static const AmtcSingleOption kOpaqueAlpha[11] = {
            {0, 255, 255}, {0, 255, 255}, {0, 255, 255}, {0, 255, 255}, {0, 255, 255}, {0, 255, 255},
            {0, 255, 255}, {0, 255, 255}, {0, 255, 255}, {0, 255, 255}, {0, 255, 255}};
    const auto lookup = [&](int rgTable, int blueTable, const AmtcSingleOption* alphaRow, uint8_t a[4],
                            uint8_t b[4]) {
        const AmtcSingleOption* rows[4] = {SingleColourRow(rgTable, c[0]), SingleColourRow(rgTable, c[1]),
                                           SingleColourRow(blueTable, c[2]), alphaRow};
        int sums[11];
        for (int o = 0; o < 11; ++o)
            sums[o] = rows[0][o].Error + rows[1][o].Error + rows[2][o].Error + rows[3][o].Error;
        int option = sums[0] < sums[4] ? 0 : 4;
        if (punch) {
            if (sums[2] < sums[option])
                option = 2;
        } else if (sums[1] < sums[option] || sums[3] < sums[option]) {
            if (sums[1] != sums[3]) {
                option = sums[1] < sums[3] ? 1 : 3;
            } else {
                int spread1 = 0, spread3 = 0;
                for (int k = 0; k < 4; ++k) {
                    spread1 += (rows[k][1].B - rows[k][1].A) * (rows[k][1].B - rows[k][1].A);
                    spread3 += (rows[k][3].B - rows[k][3].A) * (rows[k][3].B - rows[k][3].A);
                }
                option = spread1 < spread3 ? 1 : 3;
            }
        }
        if (option >= 1 && option <= 3 && (variant == 1 || variant == 2))
            option += variant == 1 ? 4 : 7;
        for (int k = 0; k < 4; ++k) {
            a[k] = rows[k][option].A;
            b[k] = rows[k][option].B;
        }
    };
    uint8_t a[4], b[4];
    if (c[3] >= 248) {
        lookup(0, 1, kOpaqueAlpha, a, b);
    } else {
        lookup(2, 3, SingleColourRow(versionII ? 6 : 5, c[3]), a, b);
        if (!versionII && b[3] == 255) {
            lookup(1, 4, SingleColourRow(5, c[3]), a, b);
            b[3] = 255;
        }
    }
    outA = PackRGBA(a);
    outB = PackRGBA(b);
}

} // namespace zyntexture
