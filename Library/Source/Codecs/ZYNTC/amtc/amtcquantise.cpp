// What a ZYNTC colour word can hold: the alpha scales, the channel
// precisions of each colour slot, and the single-colour pair tables.
#include "Codecs/ZYNTC/amtc/amtcstarts.h"

#include <cstring>

namespace zyntexture {
namespace {

// 8-bit value of an n-bit channel code (n = 3, 4, 5), widened through 5 bits.
constexpr int Expand(int code, int bits)
{
    const int five = bits == 5 ? code : bits == 4 ? (code << 1) | (code >> 3) : (code << 2) | (code >> 1);
    return (five << 3) | (five >> 2);
}

// The 8-bit values of each channel precision, ascending.
struct ChannelValues {
    int Values[3][32];
    uint8_t LastAtOrBelow[3][256]; // index of the last value <= v, by the integer v
    constexpr ChannelValues() : Values{}, LastAtOrBelow{}
    {
        for (int bits = 3; bits <= 5; ++bits) {
            for (int code = 0; code < (1 << bits); ++code)
                Values[bits - 3][code] = Expand(code, bits);
            int last = 0;
            for (int v = 0; v < 256; ++v) {
                while (last + 1 < (1 << bits) && Values[bits - 3][last + 1] <= v)
                    ++last;
                LastAtOrBelow[bits - 3][v] = uint8_t(last);
            }
        }
    }
};

// Built by the compiler: the quantisers run inside every refinement step and
// a first-use guard would be checked on each call.
constexpr ChannelValues kChannelValues{};

inline uint8_t NearestChannelValue(float value, int bits, bool down)
{
    // 0 and 255 are the first and last values of every precision: a value
    // outside them (or not a number) comes out as the end it is clamped to.
    const float v = value < 255 ? (value > 0 ? value : 0.0f) : 255.0f;
    // The values are integers: the last one at or below v is the last one at
    // or below v's integer part. Then it or the next one.
    const int* values = kChannelValues.Values[bits - 3];
    const int lo = kChannelValues.LastAtOrBelow[bits - 3][int(v)];
    // Past the last value the next one is the same: that value either way.
    const int a = values[lo], b = values[lo + 1 < (1 << bits) ? lo + 1 : lo];
    const float below = v - float(a), above = float(b) - v;
    // Which one is nearer is close to random: a select, not a branch.
    const bool up = (above < below) | ((above == below) & !down);
    return uint8_t(a + ((b - a) & -int(up)));
}

} // namespace

uint8_t NearestChannel(float v, int bits, bool down)
{
    return NearestChannelValue(v, bits, down);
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

void QuantiseColourPair(bool versionII, const float c1[4], const float c2[4], uint32_t& outA, uint32_t& outB)
{
    uint8_t a[4], b[4];
    int bitsA[3], bitsB[3];
    const auto setBits = [](int* bits, bool opaque, bool isB) {
        bits[0] = bits[1] = opaque ? 5 : 4;
        bits[2] = opaque ? (isB ? 5 : 4) : (isB ? 4 : 3);
    };
    if (c1[3] >= 246 && c2[3] >= (versionII ? 238 : 246)) {
        a[3] = b[3] = 255;
        setBits(bitsA, true, false);
        setBits(bitsB, true, true);
    } else if (versionII) {
        a[3] = QuantiseAlpha(c1[3], 1);
        b[3] = QuantiseAlpha(c2[3], 2);
        setBits(bitsA, false, false);
        setBits(bitsB, false, true);
    } else {
        a[3] = QuantiseAlpha(c1[3], 0);
        b[3] = QuantiseAlpha(c2[3], 0);
        setBits(bitsA, a[3] == 255, false);
        setBits(bitsB, b[3] == 255, true);
    }
    // At a midpoint each colour moves away from the other one. The words
    // are put together in registers: bytes stored and read back as one word
    // would wait for the stores.
    uint32_t wordA = uint32_t(a[3]) << 24, wordB = uint32_t(b[3]) << 24;
    for (int c = 0; c < 3; ++c) {
        const bool aNotAbove = !(c1[c] > c2[c]);
        wordA |= uint32_t(NearestChannelValue(c1[c], bitsA[c], aNotAbove)) << (8 * c);
        wordB |= uint32_t(NearestChannelValue(c2[c], bitsB[c], !aNotAbove)) << (8 * c);
    }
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
