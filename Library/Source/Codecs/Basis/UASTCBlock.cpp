#include "Codecs/Basis/UASTCBlock.h"
#include "Codecs/Basis/UASTCTables.h"

#include <array>
#include <cstring>

namespace zyntexture::basis {
namespace {

using namespace uastc;

// The block as one little-endian 128-bit number.
class CBlockBits {
public:
    explicit CBlockBits(const uint8_t* b)
    {
        uint64_t lo, hi;
        std::memcpy(&lo, b, 8);
        std::memcpy(&hi, b + 8, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        lo = __builtin_bswap64(lo);
        hi = __builtin_bswap64(hi);
#endif
        m_Bits = (unsigned __int128)hi << 64 | lo;
    }
    // n <= 8 bits at pos < 128; n may be 0.
    uint32_t Get(uint32_t pos, uint32_t n) const { return uint32_t(m_Bits >> pos) & ((1u << n) - 1); }
    // The 64 bits from pos < 128 on (zeros past the block).
    uint64_t From(uint32_t pos) const { return uint64_t(m_Bits >> pos); }

private:
    unsigned __int128 m_Bits;
};

// The digits of every trit and quint group field, lowest first: a group of
// fewer values has the same low digits, so one table serves every size.
struct SDigitTables {
    uint8_t Trits[256][5];
    uint8_t Quints[128][3];
};

constexpr SDigitTables BuildDigitTables()
{
    SDigitTables t{};
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t k = 0, g = v; k < 5; ++k, g /= 3)
            t.Trits[v][k] = uint8_t(g % 3);
    for (uint32_t v = 0; v < 128; ++v)
        for (uint32_t k = 0, g = v; k < 3; ++k, g /= 5)
            t.Quints[v][k] = uint8_t(g % 5);
    return t;
}
constexpr SDigitTables kDigits = BuildDigitTables();

// Four 16-bit lanes per endpoint, R in the lowest: a lane times a weight (at
// most 255 x 64) never carries into the next one. Returns the four bytes in
// memory order (R first), so a plain 4-byte copy stores the pixel.
inline uint32_t Interpolate(uint64_t e0, uint64_t e1, uint32_t w)
{
    // Per lane: ((e0 * 257 * (64 - w) + e1 * 257 * w + 32) >> 6) >> 8, which
    // equals (v + ((v + 32) >> 8)) >> 6 for v = e0 * (64 - w) + e1 * w.
    constexpr uint64_t kLow8 = 0x00FF00FF00FF00FFull, k32 = 0x0020002000200020ull;
    uint64_t v = e0 * (64 - w) + e1 * w;
    v = (v + (((v + k32) >> 8) & kLow8)) >> 6 & kLow8;
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 16), uint8_t(v >> 32), uint8_t(v >> 48)};
    uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

inline void StorePixel(uint8_t* dst, uint32_t pixel) { std::memcpy(dst, &pixel, 4); }

// The pixels of a one-subset, one-plane block: texel 0 is the only anchor, and
// eight texels take at most 40 bits, so each half is read from one 64-bit window.
template <uint32_t Bits>
void StoreOnePlane(const CBlockBits& bits, uint32_t pos, const uint32_t* colours, uint8_t* dst, size_t pitch)
{
    constexpr uint32_t kLow = (1u << Bits) - 1;
    uint64_t w = bits.From(pos);
    StorePixel(dst, colours[uint32_t(w) & (kLow >> 1)]);
    w >>= Bits - 1;
#pragma GCC unroll 7
    for (uint32_t t = 1; t < 8; ++t, w >>= Bits)
        StorePixel(dst + (t >> 2) * pitch + 4 * (t & 3), colours[uint32_t(w) & kLow]);
    w = bits.From(pos + 8 * Bits - 1);
#pragma GCC unroll 8
    for (uint32_t t = 8; t < 16; ++t, w >>= Bits)
        StorePixel(dst + (t >> 2) * pitch + 4 * (t & 3), colours[uint32_t(w) & kLow]);
}

// The pixels of a two-plane block (one subset, weights of at most 2 bits, so
// texels 1 to 15 fit one 64-bit window): channel `mask` from the second
// plane's weight, the rest from the first.
template <uint32_t Bits>
void StoreTwoPlanes(const CBlockBits& bits, uint32_t pos, const uint32_t* colours, uint32_t mask, uint8_t* dst,
                    size_t pitch)
{
    constexpr uint32_t kLevels = 1u << Bits, kLow = kLevels - 1;
    uint32_t first[kLevels], second[kLevels];
    for (uint32_t i = 0; i < kLevels; ++i) {
        first[i] = colours[i] & ~mask;
        second[i] = colours[i] & mask;
    }
    uint64_t w = bits.From(pos);
    constexpr uint32_t kAnchorBits = Bits - 1, kAnchorLow = kLow >> 1;
    StorePixel(dst, first[uint32_t(w) & kAnchorLow] | second[uint32_t(w >> kAnchorBits) & kAnchorLow]);
    w = bits.From(pos + 2 * kAnchorBits);
#pragma GCC unroll 15
    for (uint32_t t = 1; t < 16; ++t, w >>= 2 * Bits)
        StorePixel(dst + (t >> 2) * pitch + 4 * (t & 3), first[uint32_t(w) & kLow] | second[uint32_t(w >> Bits) & kLow]);
}

// Decodes one block into a 4x4 pixel area whose rows are `pitch` bytes apart.
bool DecodeBlock(const uint8_t* block, uint8_t* dst, size_t pitch)
{
    const STables& tables = Tables();
    const uint32_t modeIndex = tables.ModeOfCode[block[0] & 0x7F];
    if (modeIndex == kInvalidMode)
        return false;
    const SMode& mode = kModes[modeIndex];
    const CBlockBits bits(block);

    if (modeIndex == kSolidMode) {
        const uint8_t colour[4] = {uint8_t(bits.Get(5, 8)), uint8_t(bits.Get(13, 8)), uint8_t(bits.Get(21, 8)),
                                   uint8_t(bits.Get(29, 8))};
        uint32_t pixel;
        std::memcpy(&pixel, colour, 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                StorePixel(dst + y * pitch + 4 * x, pixel);
        return true;
    }

    uint32_t pos = mode.CodeBits + mode.HintBits;
    const SPattern* pattern = &tables.Single;
    if (mode.Patterns != EPatterns::None) {
        const uint32_t index = bits.Get(pos, mode.PatternBits);
        pos += mode.PatternBits;
        switch (mode.Patterns) {
        case EPatterns::Two:
            if (index >= std::size(tables.Two))
                return false;
            pattern = &tables.Two[index];
            break;
        case EPatterns::Mode7:
            if (index >= std::size(tables.Mode7))
                return false;
            pattern = &tables.Mode7[index];
            break;
        default:
            if (index >= std::size(tables.Three))
                return false;
            pattern = &tables.Three[index];
            break;
        }
    }
    uint32_t ccs = 4; // no channel on the second plane
    if (mode.CCSBits) {
        ccs = bits.Get(pos, mode.CCSBits);
        pos += mode.CCSBits;
    } else if (modeIndex == kImplicitAlphaPlaneMode) {
        ccs = 3;
    }

    const uint32_t channels = mode.Colour == EColour::RGB ? 3 : mode.Colour == EColour::RGBA ? 4 : 2;
    const uint32_t valueCount = 2 * channels * mode.Subsets;
    uint8_t digits[20] = {}; // whole groups are copied: room for a trit group from value 15
    if (mode.EndpointDigit == 3) {
        for (uint32_t first = 0; first < valueCount; first += 5) {
            const uint32_t n = valueCount - first < 5 ? valueCount - first : 5;
            std::memcpy(digits + first, kDigits.Trits[bits.Get(pos, kTritGroupBits[n])], 5);
            pos += kTritGroupBits[n];
        }
    } else if (mode.EndpointDigit == 5) {
        for (uint32_t first = 0; first < valueCount; first += 3) {
            const uint32_t n = valueCount - first < 3 ? valueCount - first : 3;
            std::memcpy(digits + first, kDigits.Quints[bits.Get(pos, kQuintGroupBits[n])], 3);
            pos += kQuintGroupBits[n];
        }
    }
    const uint8_t* unquantise = tables.Unquantise[modeIndex];
    // The plain endpoint bits of every mode take at most 64 bits: one window.
    const uint32_t endpointBits = mode.EndpointBits;
    const uint64_t endpointLow = (uint64_t(1) << endpointBits) - 1;
    uint64_t plain = bits.From(pos);
    uint32_t raw[18];
    for (uint32_t i = 0; i < valueCount; ++i, plain >>= endpointBits)
        raw[i] = unquantise[(uint32_t(digits[i]) << endpointBits) | uint32_t(plain & endpointLow)];
    pos += valueCount * endpointBits;

    // Every colour a weight index can give, per subset: at most 32 of them,
    // fewer than the 16 (or 32, with two planes) texels in the common modes.
    // RGB modes get an opaque alpha pair, LA modes their luminance on R, G and B.
    const uint8_t* weightTable = kWeightTables[mode.WeightBits];
    const uint32_t levels = 1u << mode.WeightBits;
    uint32_t palette[3][32];
    for (uint32_t s = 0; s < mode.Subsets; ++s) {
        const uint32_t* e = raw + 2 * channels * s;
        uint64_t e0, e1;
        switch (mode.Colour) {
        case EColour::RGB:
            e0 = e[0] | uint64_t(e[2]) << 16 | uint64_t(e[4]) << 32 | uint64_t(255) << 48;
            e1 = e[1] | uint64_t(e[3]) << 16 | uint64_t(e[5]) << 32 | uint64_t(255) << 48;
            break;
        case EColour::RGBA:
            e0 = e[0] | uint64_t(e[2]) << 16 | uint64_t(e[4]) << 32 | uint64_t(e[6]) << 48;
            e1 = e[1] | uint64_t(e[3]) << 16 | uint64_t(e[5]) << 32 | uint64_t(e[7]) << 48;
            break;
        default: // LA
            e0 = e[0] | uint64_t(e[0]) << 16 | uint64_t(e[0]) << 32 | uint64_t(e[2]) << 48;
            e1 = e[1] | uint64_t(e[1]) << 16 | uint64_t(e[1]) << 32 | uint64_t(e[3]) << 48;
            break;
        }
        for (uint32_t i = 0; i < levels; ++i)
            palette[s][i] = Interpolate(e0, e1, weightTable[i]);
    }

    // The weights follow the endpoints: texel by texel (and plane by plane
    // within a texel), anchors one bit short.
    const uint32_t weightBits = mode.WeightBits;
    if (mode.Planes == 1 && mode.Subsets > 1) {
        // Eight texels take at most 40 bits: each half of the block is read from one 64-bit window.
        const uint32_t anchors = pattern->AnchorMask;
        for (uint32_t half = 0; half < 2; ++half) {
            uint64_t w = bits.From(pos);
            for (uint32_t t = 8 * half; t < 8 * half + 8; ++t) {
                const uint32_t n = weightBits - (anchors >> t & 1);
                const uint32_t index = uint32_t(w) & ((1u << n) - 1);
                w >>= n;
                pos += n;
                StorePixel(dst + (t >> 2) * pitch + 4 * (t & 3), palette[pattern->Subset[t]][index]);
            }
        }
        return true;
    }
    if (mode.Planes == 1) {
        switch (weightBits) {
        case 2: StoreOnePlane<2>(bits, pos, palette[0], dst, pitch); break;
        case 3: StoreOnePlane<3>(bits, pos, palette[0], dst, pitch); break;
        case 4: StoreOnePlane<4>(bits, pos, palette[0], dst, pitch); break;
        default: StoreOnePlane<5>(bits, pos, palette[0], dst, pitch); break;
        }
        return true;
    }
    // Two planes (one subset): the second plane's weight drives channel ccs.
    uint8_t maskBytes[4] = {};
    maskBytes[ccs & 3] = 0xFF;
    uint32_t mask;
    std::memcpy(&mask, maskBytes, 4);
    if (weightBits == 1)
        StoreTwoPlanes<1>(bits, pos, palette[0], mask, dst, pitch);
    else
        StoreTwoPlanes<2>(bits, pos, palette[0], mask, dst, pitch);
    return true;
}

} // namespace

bool DecodeUASTCBlock(const uint8_t* block, uint8_t* rgba) { return DecodeBlock(block, rgba, 16); }

bool DecodeUASTCRows(const uint8_t* blocks, uint32_t blocksX, uint32_t width, uint32_t height, uint32_t firstRow,
                     uint32_t endRow, uint8_t* out, size_t pitch)
{
    uint8_t pixels[64];
    for (uint32_t by = firstRow; by < endRow; ++by) {
        const uint32_t rows = height - 4 * by < 4 ? height - 4 * by : 4;
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * blocksX + bx) * kUASTCBlockBytes;
            const uint32_t cols = width - 4 * bx < 4 ? width - 4 * bx : 4;
            uint8_t* dst = out + size_t(4 * by) * pitch + size_t(4 * bx) * 4;
            // Whole blocks go straight into the rows; edge blocks through a copy.
            if (cols == 4 && rows == 4) {
                if (!DecodeBlock(block, dst, pitch))
                    return false;
                continue;
            }
            if (!DecodeBlock(block, pixels, 16))
                return false;
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(dst + y * pitch, pixels + 16 * y, 4 * cols);
        }
    }
    return true;
}

} // namespace zyntexture::basis
