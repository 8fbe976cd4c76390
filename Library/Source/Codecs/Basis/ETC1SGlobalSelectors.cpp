#include "Codecs/Basis/ETC1SGlobalSelectors.h"

#include <algorithm>
#include <array>

namespace zyntexture::basis {
namespace {

// The modifier's fields. The order in which they apply is fixed (see
// ApplyModifier), whatever their bit positions.
constexpr uint32_t kRotateMask = 3;       // quarter turns clockwise
constexpr uint32_t kFlipBit = 1u << 2;    // rows upside down
constexpr uint32_t kInvertBit = 1u << 3;  // s -> 3 - s
constexpr uint32_t kContrastShift = 4;    // three bits: one of kContrast
constexpr uint32_t kMedianBit = 1u << 7;  // median of the neighbours
constexpr uint32_t kSwapBit = 1u << 8;    // values through kSwap
constexpr uint32_t kNoiseBit = 1u << 9;   // pseudo-random moves seeded by the block itself
constexpr uint32_t kDilateBit = 1u << 10; // maximum over 3 x 3
constexpr uint32_t kShiftXBit = 1u << 11; // one texel right, left column repeated
constexpr uint32_t kShiftYBit = 1u << 12; // one row down, bottom row wrapping to the top
constexpr uint32_t kErodeBit = 1u << 13;  // minimum over 3 x 3

constexpr uint8_t kContrast[8][4] = {{0, 1, 2, 3}, {0, 0, 3, 3}, {1, 1, 2, 2}, {1, 1, 3, 3},
                                     {1, 2, 3, 3}, {0, 3, 3, 3}, {1, 2, 2, 2}, {1, 3, 3, 3}};
constexpr uint8_t kSwap[4] = {2, 0, 3, 1};
constexpr uint8_t kInvert[4] = {3, 2, 1, 0};

using Block = std::array<uint8_t, 16>; // texel x + 4y

template <typename F>
Block Remap(const F& source)
{
    Block out{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out[size_t(x + 4 * y)] = source(x, y);
    return out;
}

Block Values(const Block& b, const uint8_t (&table)[4])
{
    return Remap([&](int x, int y) { return table[b[size_t(x + 4 * y)]]; });
}

// The sorted values of the texels around (x, y) inside the block, the centre
// included or not.
uint32_t Neighbours(const Block& b, int x, int y, bool centre, uint8_t (&out)[9])
{
    uint32_t n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx || dy || centre) && nx >= 0 && nx < 4 && ny >= 0 && ny < 4)
                out[n++] = b[size_t(nx + 4 * ny)];
        }
    std::sort(out, out + n);
    return n;
}

// Marsaglia's 16-bit multiply-with-carry generator; a state of 0 would stay 0,
// so it becomes 1 before every step.
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_Z(seed) {}
    // A draw in [0, n).
    uint32_t Next(uint32_t n)
    {
        if (m_Z == 0)
            m_Z = 1;
        m_Z = 36969u * (m_Z & 0xFFFF) + (m_Z >> 16);
        const uint32_t v = (m_Z ^ (m_Z >> 16)) & 0xFFFF;
        return (v * n) >> 16;
    }

private:
    uint32_t m_Z;
};

uint32_t Pack(const Block& b)
{
    uint32_t packed = 0;
    for (uint32_t i = 0; i < 16; ++i)
        packed |= uint32_t(b[i]) << (2 * i);
    return packed;
}

// Each texel, in row order, moves by the sum of two draws of 0..5: -2 for a
// sum of 0, -1 for 1 or 2, +1 for 8 or 9, +2 for 10, else not at all.
Block AddNoise(const Block& b)
{
    static constexpr int kMove[11] = {-2, -1, -1, 0, 0, 0, 0, 0, 1, 1, 2};
    CNoise noise(Pack(b));
    Block out{};
    for (size_t t = 0; t < 16; ++t) {
        const uint32_t sum = noise.Next(6);
        out[t] = uint8_t(std::clamp(int(b[t]) + kMove[sum + noise.Next(6)], 0, 3));
    }
    return out;
}

Block ApplyModifier(Block b, uint32_t modifier)
{
    uint8_t near[9];
    if (modifier & kShiftXBit)
        b = Remap([&](int x, int y) { return b[size_t(std::max(x - 1, 0) + 4 * y)]; });
    if (modifier & kShiftYBit)
        b = Remap([&](int x, int y) { return b[size_t(x + 4 * ((y + 3) & 3))]; });
    if (modifier & kFlipBit)
        b = Remap([&](int x, int y) { return b[size_t(x + 4 * (3 - y))]; });
    for (uint32_t turn = 0; turn < (modifier & kRotateMask); ++turn)
        b = Remap([&](int x, int y) { return b[size_t(y + 4 * (3 - x))]; });
    if (modifier & kDilateBit)
        b = Remap([&](int x, int y) { return near[Neighbours(b, x, y, true, near) - 1]; });
    if (modifier & kErodeBit)
        b = Remap([&](int x, int y) { return Neighbours(b, x, y, true, near), near[0]; });
    if (modifier & kNoiseBit)
        b = AddNoise(b);
    if (modifier & kSwapBit)
        b = Values(b, kSwap);
    b = Values(b, kContrast[(modifier >> kContrastShift) & 7]);
    if (modifier & kInvertBit)
        b = Values(b, kInvert);
    if (modifier & kMedianBit)
        b = Remap([&](int x, int y) { return near[Neighbours(b, x, y, false, near) / 2]; });
    return b;
}

} // namespace

bool GlobalSelectorEntry(uint32_t index, uint32_t modifier, uint32_t& selectors)
{
    if (index >= kGlobalSelectorPaletteSize)
        return false;
    Block b{};
    for (uint32_t i = 0; i < 16; ++i)
        b[i] = uint8_t((kGlobalSelectorPalette[index] >> (2 * i)) & 3);
    selectors = Pack(ApplyModifier(b, modifier));
    return true;
}

} // namespace zyntexture::basis
