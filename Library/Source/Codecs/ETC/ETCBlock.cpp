/*
 * Decodes 8-byte ETC and EAC blocks into 4x4 pixels. A colour block is read big-endian as two
 * 32-bit words. DecodeColour rejoins them into one 64-bit word, picks a mode from the differential
 * bit and from whether the differential sums overflow, and hands the word to that mode's decoder.
 * Output pixels are row-major, with RGB packed at three bytes per pixel. An EAC block is read as
 * one big-endian 64-bit word holding a base, a multiplier, a table field and sixteen 3-bit
 * indices.
 */
#include "Codecs/ETC/ETCBlock.h"

#include <algorithm>

namespace zyntexture {

// Indexed by a sub-block's 3-bit table code and the low bit of a pixel's index; the index's high
// bit negates the magnitude.
const int kETCModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Indexed by the 3-bit distance code of the T and H modes; paint colours are offset by plus or
// minus the entry.
const int kETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// Indexed by an EAC block's 4-bit table field and a pixel's 3-bit index; the entry is then scaled
// by the block's multiplier.
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

namespace {

// A colour block's 64 bits with the field accessors the modes use.
struct SETCWord {
    uint64_t Bits;
    uint32_t Field(int high, int low) const { return uint32_t(Bits >> low) & ((1u << (high - low + 1)) - 1); }
    int Bit(int k) const { return int(Bits >> k) & 1; }
    // The 2-bit index of the pixel at (x, y).
    int Index(int x, int y) const
    {
        // Pixels are numbered down columns (i = 4x + y): the index's low bit lies at bit i and its
        // high bit at bit 16 + i.
        const int i = 4 * x + y;
        return 2 * Bit(16 + i) + Bit(i);
    }
};

int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

int SignExtend3(uint32_t v)
{
    return v >= 4 ? int(v) - 8 : int(v);
}

struct SColour {
    int C[3];
};

enum class EMode { Individual, Differential, T, H, Planar };

// The mode the ETC2 overflow rules select; without the individual mode when
// the differential bit is the punch-through opaque flag.
EMode SelectMode(const SETCWord& w, bool punchThrough)
{
    // Without punch-through, a clear bit 33 means individual mode; with punch-through, bit 33 is
    // the opaque flag, and the mode always comes from the overflow tests.
    if (!punchThrough && w.Bit(33) == 0)
        return EMode::Individual;
    // Each sum is a 5-bit base plus a signed 3-bit delta. For example, base 31 with delta code 1
    // gives 32, which is outside 0 to 31, so T mode is picked. Red is tested first, then green,
    // then blue, so a red overflow takes precedence.
    const int r = int(w.Field(63, 59)) + SignExtend3(w.Field(58, 56));
    const int g = int(w.Field(55, 51)) + SignExtend3(w.Field(50, 48));
    const int b = int(w.Field(47, 43)) + SignExtend3(w.Field(42, 40));
    if (r < 0 || r > 31)
        return EMode::T;
    if (g < 0 || g > 31)
        return EMode::H;
    if (b < 0 || b > 31)
        return EMode::Planar;
    return EMode::Differential;
}

void BaseColours(const SETCWord& w, bool individual, SColour base[2])
{
    for (int c = 0; c < 3; ++c) {
        const int high = 63 - 8 * c;
        if (individual) {
            // Individual mode keeps two 4-bit values per channel, scaled by 17 so that 15 becomes
            // 255.
            base[0].C[c] = int(w.Field(high, high - 3)) * 17;
            base[1].C[c] = int(w.Field(high - 4, high - 7)) * 17;
        } else {
            const int v = int(w.Field(high, high - 4));
            base[0].C[c] = ExpandBits(v, 5);
            // SelectMode returns Differential only when every base-plus-delta sum lies in 0 to 31,
            // so both inputs to ExpandBits stay within 5 bits here.
            base[1].C[c] = ExpandBits(v + SignExtend3(w.Field(high - 5, high - 7)), 5);
        }
    }
}

void Store(uint8_t* rgb, const SColour& c)
{
    for (int k = 0; k < 3; ++k)
        rgb[k] = uint8_t(Clamp255(c.C[k]));
}

// Individual and differential blocks. With transparency (punch-through, opaque
// flag clear) index 2 is transparent and index 0 takes no modifier.
void DecodeSubBlocks(const SETCWord& w, bool individual, bool transparency, uint8_t rgb[48], uint8_t alpha[16])
{
    SColour base[2];
    BaseColours(w, individual, base);
    const int table[2] = {int(w.Field(39, 37)), int(w.Field(36, 34))};
    // When the flip bit is set, the halves are the top and bottom (y / 2); when it is clear, they
    // are the left and right (x / 2).
    const bool flip = w.Bit(32) != 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int half = flip ? y / 2 : x / 2;
            const int k = w.Index(x, y);
            const int p = 4 * y + x;
            alpha[p] = 255;
            if (transparency && k == 2) {
                rgb[3 * p] = rgb[3 * p + 1] = rgb[3 * p + 2] = alpha[p] = 0;
                continue;
            }
            // Index bit 0 picks the small or large magnitude of the half's table row, and bit 1
            // makes it negative; for example, table 0 with index 3 gives -8.
            const int magnitude = kETCModifiers[table[half]][k & 1];
            // With transparency, index 0 keeps the base colour unmodified; index 2 has already
            // been written as transparent black.
            const int modifier = transparency && k == 0 ? 0 : (k & 2) ? -magnitude : magnitude;
            const SColour& b = base[half];
            Store(rgb + 3 * p, {{b.C[0] + modifier, b.C[1] + modifier, b.C[2] + modifier}});
        }
}

SColour Offset(const SColour& c, int d)
{
    return {{Clamp255(c.C[0] + d), Clamp255(c.C[1] + d), Clamp255(c.C[2] + d)}};
}

void ComputeTModePaintColours(const SETCWord& w, SColour paint[4])
{
    // The T mode's first red skips bit 58, and its distance code skips bit 33, which is the
    // differential bit.
    const int r1 = int(w.Field(60, 59) << 2 | w.Field(57, 56));
    const SColour c1{{r1 * 17, int(w.Field(55, 52)) * 17, int(w.Field(51, 48)) * 17}};
    const SColour c2{{int(w.Field(47, 44)) * 17, int(w.Field(43, 40)) * 17, int(w.Field(39, 36)) * 17}};
    const int d = kETCDistances[w.Field(35, 34) << 1 | w.Field(32, 32)];
    paint[0] = c1;
    // Only the second colour is offset; the first paint colour is the first base colour itself.
    paint[1] = Offset(c2, d);
    paint[2] = c2;
    paint[3] = Offset(c2, -d);
}

// The H mode's third distance bit is not stored: it is the order of the two
// colours, compared as 12-bit numbers.
void ComputeHModePaintColours(const SETCWord& w, SColour paint[4])
{
    const int r1 = int(w.Field(62, 59));
    const int g1 = int(w.Field(58, 56) << 1 | w.Field(52, 52));
    const int b1 = int(w.Field(51, 51) << 3 | w.Field(49, 47));
    const int r2 = int(w.Field(46, 43)), g2 = int(w.Field(42, 39)), b2 = int(w.Field(38, 35));
    // Equal colours give order 1, so the distance code's low bit is set.
    const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    const int d = kETCDistances[w.Field(34, 34) << 2 | w.Field(32, 32) << 1 | uint32_t(order)];
    const SColour c1{{r1 * 17, g1 * 17, b1 * 17}}, c2{{r2 * 17, g2 * 17, b2 * 17}};
    paint[0] = Offset(c1, d);
    paint[1] = Offset(c1, -d);
    paint[2] = Offset(c2, d);
    paint[3] = Offset(c2, -d);
}

void DecodePaintBlock(const SETCWord& w, const SColour paint[4], bool transparency, uint8_t rgb[48],
                      uint8_t alpha[16])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int k = w.Index(x, y);
            const int p = 4 * y + x;
            const bool clear = transparency && k == 2;
            Store(rgb + 3 * p, clear ? SColour{{0, 0, 0}} : paint[k]);
            alpha[p] = clear ? 0 : 255;
        }
}

void DecodePlanarBlock(const SETCWord& w, uint8_t rgb[48], uint8_t alpha[16])
{
    // The origin, horizontal and vertical colours have 6, 7 and 6 bits for red, green and blue,
    // gathered from fields split around the mode bits and passed through ExpandBits.
    const int o[3] = {ExpandBits(int(w.Field(62, 57)), 6), ExpandBits(int(w.Field(56, 56) << 6 | w.Field(54, 49)), 7),
                      ExpandBits(int(w.Field(48, 48) << 5 | w.Field(44, 43) << 3 | w.Field(41, 39)), 6)};
    const int h[3] = {ExpandBits(int(w.Field(38, 34) << 1 | w.Field(32, 32)), 6), ExpandBits(int(w.Field(31, 25)), 7),
                      ExpandBits(int(w.Field(24, 19)), 6)};
    const int v[3] = {ExpandBits(int(w.Field(18, 13)), 6), ExpandBits(int(w.Field(12, 6)), 7),
                      ExpandBits(int(w.Field(5, 0)), 6)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int p = 4 * y + x;
            // Each channel is (x(h - o) + y(v - o) + 4o + 2) >> 2, clamped to a byte; the pixel at
            // (0, 0) gets o exactly, since (4o + 2) >> 2 = o. Planar mode ignores punch-through,
            // so alpha stays 255.
            for (int c = 0; c < 3; ++c)
                rgb[3 * p + c] = uint8_t(Clamp255((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2));
            alpha[p] = 255;
        }
}

void DecodeColour(uint32_t word0, uint32_t word1, bool punchThrough, uint8_t rgb[48], uint8_t alpha[16])
{
    const SETCWord w{uint64_t(word0) << 32 | word1};
    // Transparency applies only to punch-through blocks whose opaque flag is clear; such blocks
    // never reach individual mode.
    const bool transparency = punchThrough && w.Bit(33) == 0;
    SColour paint[4];
    switch (SelectMode(w, punchThrough)) {
    case EMode::Individual: DecodeSubBlocks(w, true, false, rgb, alpha); break;
    case EMode::Differential: DecodeSubBlocks(w, false, transparency, rgb, alpha); break;
    case EMode::T:
        ComputeTModePaintColours(w, paint);
        DecodePaintBlock(w, paint, transparency, rgb, alpha);
        break;
    case EMode::H:
        ComputeHModePaintColours(w, paint);
        DecodePaintBlock(w, paint, transparency, rgb, alpha);
        break;
    case EMode::Planar: DecodePlanarBlock(w, rgb, alpha); break;
    }
}

// The first byte is the most significant, so the word's bits follow the block's stored order.
uint64_t ReadBigEndian64(const uint8_t* b)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | b[i];
    return v;
}

// The EAC modifier of the pixel at (x, y) and the block's base and multiplier.
struct SEACWord {
    uint64_t Bits;
    int Base() const { return int(Bits >> 56); }
    int Multiplier() const { return int(Bits >> 52) & 15; }
    int Modifier(int x, int y) const
    {
        const int i = 4 * x + y;
        // The 4-bit table field at bits 48 to 51 picks the row; pixel i's index occupies bits 45 -
        // 3i to 47 - 3i, so pixel 0 uses bits 45 to 47 and pixel 15 uses bits 0 to 2.
        return kEACModifiers[(Bits >> 48) & 15][(Bits >> (45 - 3 * i)) & 7];
    }
};

} // namespace

void ReadETCWords(const uint8_t* block, uint32_t& word0, uint32_t& word1)
{
    // word0 receives the first four bytes and word1 the last four; WriteETCWords does the reverse.
    const uint64_t v = ReadBigEndian64(block);
    word0 = uint32_t(v >> 32);
    word1 = uint32_t(v);
}

void WriteETCWords(uint32_t word0, uint32_t word1, uint8_t* block)
{
    const uint64_t v = uint64_t(word0) << 32 | word1;
    for (int i = 0; i < 8; ++i)
        block[i] = uint8_t(v >> (56 - 8 * i));
}

void DecodeETCRGBBlock(uint32_t word0, uint32_t word1, uint8_t rgb[48])
{
    // Without punch-through, every mode writes 255 to alpha, and that alpha is discarded here.
    uint8_t alpha[16];
    DecodeColour(word0, word1, false, rgb, alpha);
}

void DecodeETCRGBA1Block(uint32_t word0, uint32_t word1, uint8_t rgb[48], uint8_t alpha[16])
{
    DecodeColour(word0, word1, true, rgb, alpha);
}

void DecodeEACAlphaBlock(const uint8_t* block, uint8_t alpha[16])
{
    const SEACWord w{ReadBigEndian64(block)};
    // A multiplier of 0 gives every pixel the base value.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            alpha[4 * y + x] = uint8_t(Clamp255(w.Base() + w.Modifier(x, y) * w.Multiplier()));
}

void DecodeEACR11Values(const uint8_t* block, int values[16], bool isSigned)
{
    const SEACWord w{ReadBigEndian64(block)};
    const int m = w.Multiplier();
    // Signed blocks read the base as a two's-complement byte; -128 is turned into -127, which
    // keeps the range symmetric.
    int base = isSigned ? int(int8_t(uint8_t(w.Base()))) : w.Base();
    if (base == -128)
        base = -127;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int c = w.Modifier(x, y);
            // A zero multiplier leaves the modifier unscaled instead of zeroing it; otherwise the
            // step is modifier times 8m.
            const int step = m ? c * m * 8 : c;
            // For example, an unsigned block with base 255, modifier 14 and multiplier 15 gives
            // 2040 + 4 + 1680, clamped to 2047; signed values clamp to plus or minus 1023.
            values[4 * y + x] = isSigned ? std::clamp(base * 8 + step, -1023, 1023)
                                         : std::clamp(base * 8 + 4 + step, 0, 2047);
        }
}

void DecodeEACR11Block(const uint8_t* block, uint16_t values[16], bool isSigned)
{
    int v[16];
    DecodeEACR11Values(block, v, isSigned);
    for (int p = 0; p < 16; ++p) {
        if (!isSigned) {
            // The 11-bit value is widened to 16 bits by repeating its top bits: 2047 gives 65504 |
            // 31 = 65535.
            values[p] = uint16_t((v[p] << 5) | (v[p] >> 6));
            continue;
        }
        const int t = v[p] < 0 ? -v[p] : v[p];
        // The 10-bit magnitude is widened to 15 bits the same way before the sign is reapplied:
        // 1023 gives 32736 | 31 = 32767.
        const int e = (t << 5) | (t >> 5);
        values[p] = uint16_t(int16_t(v[p] < 0 ? -e : e));
    }
}

} // namespace zyntexture
