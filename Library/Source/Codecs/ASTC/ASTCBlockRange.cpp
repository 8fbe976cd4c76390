#include "Codecs/ASTC/ASTCBlockRange.h"

#include "ZYNTexLib/PixelFormatDescriptor.h"

namespace zyntexture {
namespace {

// Bits [start, start + count) of a block whose 16 bytes are one
// little-endian number; count at most 24.
uint32_t BlockBits(const uint8_t* block, uint32_t start, uint32_t count)
{
    const uint32_t first = start >> 3;
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4 && first + i < 16; ++i)
        word |= uint32_t(block[first + i]) << (8 * i);
    return (word >> (start & 7)) & ((1u << count) - 1);
}

// The bits `count` values of an integer sequence take at each quantisation
// level (index 0 for 2 levels up to 20 for 256): a trit costs 8/5 bits and a
// quint 7/3 beside the plain bits, rounded up over the whole sequence.
struct SIseCost {
    uint8_t Numerator, Denominator;
};
constexpr SIseCost kIseCosts[] = {{1, 1},  {8, 5},  {2, 1},  {7, 3},  {13, 5}, {3, 1},  {10, 3},
                                  {18, 5}, {4, 1},  {13, 3}, {23, 5}, {5, 1},  {16, 3}, {28, 5},
                                  {6, 1},  {19, 3}, {33, 5}, {7, 1},  {22, 3}, {38, 5}, {8, 1}};
static_assert(sizeof(kIseCosts) / sizeof(kIseCosts[0]) == 21, "21 quantisation levels");

uint32_t IseBits(uint32_t count, uint32_t level)
{
    const SIseCost cost = kIseCosts[level];
    return (cost.Numerator * count + cost.Denominator - 1) / cost.Denominator;
}

// Colour endpoints need at least 6 levels (index 4).
constexpr uint32_t kFewestColourLevels = 4;
constexpr uint32_t kMaxWeights = 64, kMinWeightBits = 24, kMaxWeightBits = 96;
constexpr uint32_t kMaxColourIntegers = 18;
// Bits left for weights and colour endpoints after the block mode, the
// partition count and the endpoint mode field: 4 bits of it for one
// partition; a partition index and 6 bits for more.
constexpr uint32_t kPayloadBitsOnePartition = 128 - 11 - 2 - 4;
constexpr uint32_t kPayloadBitsPartitioned = 128 - 11 - 2 - 10 - 6;

struct SWeightGrid {
    uint32_t X = 0, Y = 0, Z = 1;
    bool DualPlane = false;
    uint32_t Level = 0; // quantisation level index of the weights
};

// The grid sides of an 11-bit block mode of a 2-D footprint; false for a
// reserved layout. Bits 2-3 choose the layout where bits 0-1 are not both 0,
// else bits 7-8 do; the sides come from the fields A (bits 5-6) and B (bits
// 7-8, or 9-10 where the layout leaves no room for the dual-plane and
// high-precision bits, which are then 0).
bool GridSides2D(uint32_t mode, SWeightGrid& grid, bool& dual, bool& high)
{
    const uint32_t a = (mode >> 5) & 3, b = (mode >> 7) & 3;
    if ((mode & 3) != 0) {
        switch ((mode >> 2) & 3) {
        case 0: grid.X = b + 4, grid.Y = a + 2; break;
        case 1: grid.X = b + 8, grid.Y = a + 2; break;
        case 2: grid.X = a + 2, grid.Y = b + 8; break;
        default:
            if (mode & 0x100)
                grid.X = (b & 1) + 2, grid.Y = a + 2;
            else
                grid.X = a + 2, grid.Y = (b & 1) + 6;
            break;
        }
        return true;
    }
    switch (b) {
    case 0: grid.X = 12, grid.Y = a + 2; break;
    case 1: grid.X = a + 2, grid.Y = 12; break;
    case 2:
        grid.X = a + 6, grid.Y = ((mode >> 9) & 3) + 6;
        dual = high = false;
        break;
    default:
        if (a > 1)
            return false;
        grid.X = a == 0 ? 6 : 10, grid.Y = a == 0 ? 10 : 6;
        break;
    }
    return true;
}

// The same for a 3-D footprint: A, B and C (bits 2-3) give the three sides,
// or, where bits 0-1 are both 0, one side is 6 and the others come from A
// and B (bits 9-10), or one is 6 and the others 2.
bool GridSides3D(uint32_t mode, SWeightGrid& grid, bool& dual, bool& high)
{
    const uint32_t a = (mode >> 5) & 3;
    if ((mode & 3) != 0) {
        grid.X = a + 2, grid.Y = ((mode >> 7) & 3) + 2, grid.Z = ((mode >> 2) & 3) + 2;
        return true;
    }
    const uint32_t b = (mode >> 9) & 3, layout = (mode >> 7) & 3;
    if (layout != 3)
        dual = high = false;
    switch (layout) {
    case 0: grid.X = 6, grid.Y = b + 2, grid.Z = a + 2; break;
    case 1: grid.X = a + 2, grid.Y = 6, grid.Z = b + 2; break;
    case 2: grid.X = a + 2, grid.Y = b + 2, grid.Z = 6; break;
    default:
        if (a == 3)
            return false;
        grid.X = a == 0 ? 6 : 2, grid.Y = a == 1 ? 6 : 2, grid.Z = a == 2 ? 6 : 2;
        break;
    }
    return true;
}

// The weight grid of an 11-bit block mode; false for a reserved mode. The
// weights' level is R - 2, 6 more with the high-precision bit (bit 9): R is
// bit 4 above the two lowest bits that are not both 0 (bits 0-1, else 2-3;
// all four 0 is reserved).
bool WeightGrid(uint32_t mode, bool volume, SWeightGrid& grid)
{
    const uint32_t rangeHigh = (mode & 3) != 0 ? mode & 3 : (mode >> 2) & 3;
    if (rangeHigh == 0)
        return false;
    bool dual = (mode >> 10) & 1, high = (mode >> 9) & 1;
    if (!(volume ? GridSides3D(mode, grid, dual, high) : GridSides2D(mode, grid, dual, high)))
        return false;
    grid.DualPlane = dual;
    grid.Level = (rangeHigh << 1 | ((mode >> 4) & 1)) - 2 + (high ? 6 : 0);
    return true;
}

// Colour endpoint modes 2, 3, 7, 11, 14 and 15 hold HDR endpoints.
bool IsHDREndpointMode(uint32_t mode)
{
    constexpr uint32_t kHDRModes = 1u << 2 | 1u << 3 | 1u << 7 | 1u << 11 | 1u << 14 | 1u << 15;
    return (kHDRModes >> mode) & 1;
}

} // namespace

EASTCBlockRange ASTCBlockRange(const uint8_t* block, uint32_t blockX, uint32_t blockY, uint32_t blockZ)
{
    constexpr uint32_t kConstantBlockMode = 0x1FC, kConstantBlockHDR = 0x200;
    const uint32_t mode = BlockBits(block, 0, 11);
    if ((mode & 0x1FF) == kConstantBlockMode)
        return (mode & kConstantBlockHDR) ? EASTCBlockRange::HDR : EASTCBlockRange::LDR;

    SWeightGrid grid;
    if (!WeightGrid(mode, blockZ > 1, grid) || grid.X > blockX || grid.Y > blockY || grid.Z > blockZ)
        return EASTCBlockRange::Error;
    const uint32_t weights = grid.X * grid.Y * grid.Z * (grid.DualPlane ? 2 : 1);
    const uint32_t weightBits = IseBits(weights, grid.Level);
    if (weights > kMaxWeights || weightBits < kMinWeightBits || weightBits > kMaxWeightBits)
        return EASTCBlockRange::Error;
    const uint32_t partitions = BlockBits(block, 11, 2) + 1;
    if (grid.DualPlane && partitions == 4)
        return EASTCBlockRange::Error;

    // One endpoint mode for a single partition. For more, a 6-bit field: its
    // low 2 bits 0 when all partitions share the mode in its high 4 bits;
    // else they give a base class, and each partition has a bit that adds
    // one to it and a 2-bit mode within the class. Those bits go on, past
    // the field, just below the weights.
    uint32_t modes[4] = {};
    uint32_t extraBits = 0;
    if (partitions == 1) {
        modes[0] = BlockBits(block, 13, 4);
    } else {
        uint32_t field = BlockBits(block, 23, 6);
        if ((field & 3) == 0) {
            for (uint32_t p = 0; p < partitions; ++p)
                modes[p] = field >> 2;
        } else {
            extraBits = 3 * partitions - 4;
            field |= BlockBits(block, 128 - weightBits - extraBits, extraBits) << 6;
            const uint32_t baseClass = (field & 3) - 1;
            for (uint32_t p = 0; p < partitions; ++p)
                modes[p] = (baseClass + ((field >> (2 + p)) & 1)) << 2 | ((field >> (2 + partitions + 2 * p)) & 3);
        }
    }
    uint32_t integers = 0;
    bool hdr = false;
    for (uint32_t p = 0; p < partitions; ++p) {
        integers += ((modes[p] >> 2) + 1) * 2;
        hdr = hdr || IsHDREndpointMode(modes[p]);
    }
    if (integers > kMaxColourIntegers)
        return EASTCBlockRange::Error;
    const uint32_t used = weightBits + extraBits + (grid.DualPlane ? 2 : 0);
    const uint32_t payload = partitions == 1 ? kPayloadBitsOnePartition : kPayloadBitsPartitioned;
    if (used > payload || IseBits(integers, kFewestColourLevels) > payload - used)
        return EASTCBlockRange::Error;
    return hdr ? EASTCBlockRange::HDR : EASTCBlockRange::LDR;
}

bool ASTCDataUsesHDR(const CZYNTexture& texture)
{
    const uint64_t size = texture.GetDataSize();
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(texture.GetPixelFormat());
    if (!row || row->Family != ZYNTexLibFormatFamily::ASTC || size == 0 || texture.Data.size() < size)
        return false;
    for (uint64_t offset = 0; offset + 16 <= size; offset += 16)
        if (ASTCBlockRange(texture.Data.data() + offset, row->BlockX, row->BlockY, row->BlockZ) ==
            EASTCBlockRange::HDR)
            return true;
    return false;
}

} // namespace zyntexture
