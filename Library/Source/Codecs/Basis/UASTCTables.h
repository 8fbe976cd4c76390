// UASTC LDR 4x4 format tables shared by the decoder and the encoder: the mode
// layouts, partition patterns, endpoint unquantisation and weight tables.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

namespace zyntexture::basis::uastc {

enum class EColour : uint8_t { RGB, RGBA, LA, Solid };
enum class EPatterns : uint8_t { None, Two, Mode7, Three };

// One row per mode: how the block after the mode code is laid out. Endpoint
// values are `EndpointBits` plain bits plus, when `EndpointDigit` is 3 or 5,
// one trit or quint; the hint fields that follow the mode code take
// `HintBits` and never change the decoded pixels.
struct SMode {
    uint8_t Code, CodeBits;
    EColour Colour;
    uint8_t Subsets, Planes;
    uint8_t EndpointBits, EndpointDigit;
    uint8_t WeightBits;
    EPatterns Patterns;
    uint8_t PatternBits;
    uint8_t CCSBits;
    uint8_t HintBits;
};

inline constexpr SMode kModes[] = {
    {0x01, 4, EColour::RGB, 1, 1, 6, 3, 4, EPatterns::None, 0, 0, 15},
    {0x35, 6, EColour::RGB, 1, 1, 8, 0, 2, EPatterns::None, 0, 0, 15},
    {0x1D, 5, EColour::RGB, 2, 1, 4, 0, 3, EPatterns::Two, 5, 0, 15},
    {0x03, 5, EColour::RGB, 3, 1, 2, 3, 2, EPatterns::Three, 4, 0, 15},
    {0x13, 5, EColour::RGB, 2, 1, 3, 5, 2, EPatterns::Two, 5, 0, 15},
    {0x0B, 5, EColour::RGB, 1, 1, 8, 0, 3, EPatterns::None, 0, 0, 15},
    {0x1B, 5, EColour::RGB, 1, 2, 5, 5, 2, EPatterns::None, 0, 2, 15},
    {0x07, 5, EColour::RGB, 2, 1, 3, 5, 2, EPatterns::Mode7, 5, 0, 15},
    {0x17, 5, EColour::Solid, 0, 0, 0, 0, 0, EPatterns::None, 0, 0, 0},
    {0x0F, 5, EColour::RGBA, 2, 1, 4, 0, 2, EPatterns::Two, 5, 0, 23},
    {0x02, 3, EColour::RGBA, 1, 1, 4, 3, 4, EPatterns::None, 0, 0, 17},
    {0x00, 2, EColour::RGBA, 1, 2, 4, 3, 2, EPatterns::None, 0, 2, 17},
    {0x06, 3, EColour::RGBA, 1, 1, 6, 3, 3, EPatterns::None, 0, 0, 17},
    {0x1F, 5, EColour::RGBA, 1, 2, 8, 0, 1, EPatterns::None, 0, 2, 23},
    {0x0D, 5, EColour::RGBA, 1, 1, 8, 0, 2, EPatterns::None, 0, 0, 23},
    {0x05, 7, EColour::LA, 1, 1, 8, 0, 4, EPatterns::None, 0, 0, 23},
    {0x15, 6, EColour::LA, 2, 1, 8, 0, 2, EPatterns::Two, 5, 0, 23},
    {0x25, 6, EColour::LA, 1, 2, 8, 0, 2, EPatterns::None, 0, 0, 23},
    {0x09, 4, EColour::RGB, 1, 1, 5, 0, 5, EPatterns::None, 0, 0, 15},
};
inline constexpr uint32_t kModeCount = 19;
static_assert(std::size(kModes) == kModeCount, "one row per UASTC mode");
inline constexpr uint8_t kInvalidMode = 0xFF;
inline constexpr uint32_t kSolidMode = 8;
inline constexpr uint32_t kImplicitAlphaPlaneMode = 17;

// Subset of each texel (x + 4y), one string per pattern.
inline constexpr const char* kTwoSubsetPatterns[] = {
    "0011001100110011", "0001000100010001", "1000100010001000", "0001001100110111", "1111111011101100",
    "0011011101111111", "1110110010000000", "1111111011001000", "0000000000010011", "1100100000000000",
    "0000000101111111", "1111111111101000", "1110100000000000", "1111111100000000", "0000111111111111",
    "1111111111110000", "1000111011111111", "1111111101110001", "0111001100010000", "0011000100000000",
    "0000100011001110", "1111111101110011", "1000110011001110", "0011000100010000", "1111011101110011",
    "0110011001100110", "1111000000001111", "1010101010101010", "1111000011110000", "1001001101101100"};
inline constexpr const char* kMode7Patterns[] = {
    "0000111100000000", "0010001000100010", "1100110010000000", "0000000100110011", "1111111100001111",
    "0100010001000100", "0001001111111111", "0111001100110011", "1100000000111100", "0111011100000000",
    "0000000011101110", "1100000000001100", "0111001100000000", "0000000111111111", "1111111111110110",
    "1100110011001000", "1111111110001000", "0011011011001000", "1111011100000000"};
inline constexpr const char* kThreeSubsetPatterns[] = {
    "0000000011221122", "1111111100002222", "1111000000002222", "1111222200000000",
    "1120112011201120", "0112011201120112", "0211021102110211", "2000200021112111",
    "2012201220122012", "1111000022221111", "0022001100110022"};

// A pattern ready for decoding: the subset of every texel and whether the
// texel is its subset's anchor (its first texel, whose weights lose their top bit).
struct SPattern {
    uint8_t Subset[16];
    uint32_t AnchorMask;  // bit t set for an anchor texel
    uint32_t SubsetMask[3]; // bit t of entry s set for a texel of subset s
};

struct STables {
    std::array<uint8_t, 128> ModeOfCode{};
    uint8_t Unquantise[kModeCount][256] = {}; // raw endpoint value -> 8 bits, by mode
    SPattern Two[std::size(kTwoSubsetPatterns)];
    SPattern Mode7[std::size(kMode7Patterns)];
    SPattern Three[std::size(kThreeSubsetPatterns)];
    SPattern Single;
};

// The 8-bit endpoint of a raw value v = digit * 2^bits + low.
constexpr uint8_t UnquantiseEndpoint(uint32_t bits, uint32_t digitBase, uint32_t v)
{
    if (digitBase == 0) {
        if (bits == 8)
            return uint8_t(v);
        if (bits == 4)
            return uint8_t(v * 17);
        return uint8_t((v << 3) | (v >> 2)); // 5 bits
    }
    const uint32_t low = v & ((1u << bits) - 1), d = v >> bits;
    const uint32_t a = (low & 1) ? 0x1FF : 0;
    const uint32_t l1 = (low >> 1) & 1, l2 = (low >> 2) & 1;
    uint32_t b = 0, c = 0;
    switch (bits) {
    case 2: b = l1 * 0x116; c = 93; break;
    case 3: b = l2 << 8 | l1 << 7 | l2 << 2 | l1 << 1 | l2; c = 26; break;
    case 4: b = ((low >> 1) & 7) << 6 | ((low >> 1) & 7); c = 22; break;
    case 5: b = ((low >> 1) & 15) << 5 | ((low >> 4) & 1); c = 6; break;
    default: b = ((low >> 1) & 31) << 4 | ((low >> 5) & 1); c = 5; break; // 6 bits
    }
    const uint32_t t = (d * c + b) ^ a;
    return uint8_t((a & 0x80) | (t >> 2));
}

// Weight index -> 0..64, by weight bits.
inline constexpr uint8_t kWeights1[] = {0, 64};
inline constexpr uint8_t kWeights2[] = {0, 21, 43, 64};
inline constexpr uint8_t kWeights3[] = {0, 9, 18, 27, 37, 46, 55, 64};
inline constexpr uint8_t kWeights4[] = {0, 4, 8, 12, 17, 21, 25, 29, 35, 39, 43, 47, 52, 56, 60, 64};
inline constexpr uint8_t kWeights5[] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
                                        34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64};
inline constexpr const uint8_t* kWeightTables[] = {nullptr, kWeights1, kWeights2, kWeights3, kWeights4, kWeights5};

// Bits of one trit (5 values) or quint (3 values) group field by the number of values it holds.
inline constexpr uint8_t kTritGroupBits[] = {0, 2, 4, 5, 7, 8};
inline constexpr uint8_t kQuintGroupBits[] = {0, 3, 5, 7};

// The tables above in the form the codecs index: mode of every 7-bit code,
// unquantised endpoints by mode, patterns with their anchors. Built once.
const STables& Tables();

// One channel of a decoded texel: endpoints e0, e1 (8 bits), weight 0..64.
constexpr uint32_t InterpolateChannel(uint32_t e0, uint32_t e1, uint32_t w)
{
    return ((e0 * 257 * (64 - w) + e1 * 257 * w + 32) >> 6) >> 8;
}

} // namespace zyntexture::basis::uastc
