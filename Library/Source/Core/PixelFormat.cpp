#include "ZYNTexLib/PixelFormat.h"

#include <array>
#include <cstddef>

namespace zyntexture {
namespace {

// Descriptor of a run of enumerated ids that share family, channels, bits per
// pixel, block footprint and plane count. One table answers every question.
struct SFormatRange {
    uint32_t first, last;
    ZYNTexLibFormatFamily family;
    uint8_t channels;
    uint8_t bpp;
    uint8_t blockX, blockY, blockZ;
    uint8_t planes;
};

using F = ZYNTexLibFormatFamily;

constexpr SFormatRange kFormatRanges[] = {
    {0, 0, F::ZYNTC, 3, 2, 16, 8, 1, 1},
    {1, 1, F::ZYNTC, 4, 2, 16, 8, 1, 1},
    {2, 2, F::ZYNTC, 3, 4, 8, 8, 1, 1},
    {3, 3, F::ZYNTC, 4, 4, 8, 8, 1, 1},
    {4, 4, F::ZYNTC, 4, 2, 8, 4, 1, 1},
    {5, 5, F::ZYNTC, 4, 4, 4, 4, 1, 1},
    {6, 6, F::ETC, 3, 4, 4, 4, 1, 1},
    {7, 7, F::BC, 4, 4, 4, 4, 1, 1},
    {8, 11, F::BC, 4, 8, 4, 4, 1, 1},
    {12, 12, F::BC, 1, 4, 4, 4, 1, 1},
    {13, 13, F::BC, 2, 8, 4, 4, 1, 1},
    {14, 15, F::BC, 4, 0, 1, 1, 1, 1},
    {16, 17, F::None, 3, 16, 2, 1, 1, 1},
    {18, 18, F::None, 1, 1, 8, 1, 1, 1},
    {19, 19, F::None, 3, 32, 1, 1, 1, 1},
    {20, 21, F::None, 3, 16, 2, 1, 1, 1},
    {22, 22, F::ETC, 3, 4, 4, 4, 1, 1},
    {23, 23, F::ETC, 4, 8, 4, 4, 1, 1},
    {24, 24, F::ETC, 4, 4, 4, 4, 1, 1},
    {25, 25, F::EAC, 1, 4, 4, 4, 1, 1},
    {26, 26, F::EAC, 2, 8, 4, 4, 1, 1},
    {27, 27, F::ASTC, 4, 0, 4, 4, 1, 1},
    {28, 28, F::ASTC, 4, 0, 5, 4, 1, 1},
    {29, 29, F::ASTC, 4, 0, 5, 5, 1, 1},
    {30, 30, F::ASTC, 4, 0, 6, 5, 1, 1},
    {31, 31, F::ASTC, 4, 0, 6, 6, 1, 1},
    {32, 32, F::ASTC, 4, 0, 8, 5, 1, 1},
    {33, 33, F::ASTC, 4, 0, 8, 6, 1, 1},
    {34, 34, F::ASTC, 4, 0, 8, 8, 1, 1},
    {35, 35, F::ASTC, 4, 0, 10, 5, 1, 1},
    {36, 36, F::ASTC, 4, 0, 10, 6, 1, 1},
    {37, 37, F::ASTC, 4, 0, 10, 8, 1, 1},
    {38, 38, F::ASTC, 4, 0, 10, 10, 1, 1},
    {39, 39, F::ASTC, 4, 0, 12, 10, 1, 1},
    {40, 40, F::ASTC, 4, 0, 12, 12, 1, 1},
    {41, 41, F::ASTC, 4, 0, 3, 3, 3, 1},
    {42, 42, F::ASTC, 4, 0, 4, 3, 3, 1},
    {43, 43, F::ASTC, 4, 0, 4, 4, 3, 1},
    {44, 44, F::ASTC, 4, 0, 4, 4, 4, 1},
    {45, 45, F::ASTC, 4, 0, 5, 4, 4, 1},
    {46, 46, F::ASTC, 4, 0, 5, 5, 4, 1},
    {47, 47, F::ASTC, 4, 0, 5, 5, 5, 1},
    {48, 48, F::ASTC, 4, 0, 6, 5, 5, 1},
    {49, 49, F::ASTC, 4, 0, 6, 6, 5, 1},
    {50, 50, F::ASTC, 4, 0, 6, 6, 6, 1},
    {51, 51, F::BASISU, 4, 4, 4, 4, 1, 1},
    {52, 52, F::BASISU, 4, 8, 4, 4, 1, 1},
    {53, 54, F::None, 3, 32, 1, 1, 1, 1},
    {55, 55, F::ZYNTCHDR, 3, 6, 16, 8, 1, 1},
    {56, 56, F::ZYNTCHDR, 3, 8, 8, 8, 1, 1},
    {57, 57, F::ZYNTCHDR, 3, 6, 8, 4, 1, 1},
    {58, 58, F::ZYNTCHDR, 3, 8, 4, 4, 1, 1},
    {59, 62, F::None, 4, 64, 1, 1, 1, 1},
    {63, 63, F::None, 4, 32, 1, 1, 1, 1},
    {64, 64, F::None, 4, 64, 1, 1, 1, 1},
    {65, 74, F::None, 3, 32, 2, 1, 1, 1},
    {270, 270, F::None, 3, 24, 1, 1, 1, 3},
    {271, 275, F::None, 3, 48, 1, 1, 1, 3},
    {276, 276, F::None, 3, 16, 2, 1, 1, 3},
    {277, 281, F::None, 3, 32, 2, 1, 1, 3},
    {282, 282, F::None, 3, 12, 2, 2, 1, 3},
    {283, 287, F::None, 3, 24, 2, 2, 1, 3},
    {288, 288, F::None, 3, 12, 2, 2, 1, 3},
    {480, 480, F::None, 3, 16, 2, 1, 1, 2},
    {481, 485, F::None, 3, 32, 2, 1, 1, 2},
    {486, 486, F::None, 3, 12, 2, 2, 1, 2},
    {487, 491, F::None, 3, 24, 2, 2, 1, 2},
    {492, 493, F::None, 3, 24, 1, 1, 1, 2},
    {494, 497, F::None, 3, 48, 1, 1, 1, 2},
    {498, 498, F::None, 3, 16, 2, 1, 1, 2},
    {499, 500, F::None, 3, 32, 2, 1, 1, 2},
    {501, 501, F::None, 3, 12, 2, 2, 1, 2},
    {502, 503, F::None, 3, 24, 2, 2, 1, 2},
    // The Unsized family: descriptors, but never any data.
    {700, 705, F::Unsized, 1, 8, 1, 1, 1, 1},
    {706, 708, F::Unsized, 1, 16, 1, 1, 1, 1},
    {709, 711, F::Unsized, 1, 32, 1, 1, 1, 1},
    {712, 714, F::Unsized, 2, 16, 1, 1, 1, 1},
    {715, 717, F::Unsized, 2, 32, 1, 1, 1, 1},
    {718, 720, F::Unsized, 2, 64, 1, 1, 1, 1},
    {721, 723, F::Unsized, 3, 24, 1, 1, 1, 1},
    {724, 726, F::Unsized, 3, 48, 1, 1, 1, 1},
    {727, 729, F::Unsized, 3, 96, 1, 1, 1, 1},
    {730, 732, F::Unsized, 4, 32, 1, 1, 1, 1},
    {733, 735, F::Unsized, 4, 64, 1, 1, 1, 1},
    {736, 738, F::Unsized, 4, 128, 1, 1, 1, 1},
    {739, 750, F::Unsized, 4, 16, 1, 1, 1, 1},
    {751, 753, F::Unsized, 3, 16, 1, 1, 1, 1},
    {754, 759, F::Unsized, 4, 32, 1, 1, 1, 1},
    {760, 771, F::Unsized, 2, 32, 1, 1, 1, 1},
    {772, 780, F::Unsized, 3, 32, 1, 1, 1, 1},
    {781, 783, F::Unsized, 4, 32, 1, 1, 1, 1},
    {784, 795, F::Unsized, 3, 16, 2, 1, 1, 1},
    {796, 801, F::Unsized, 3, 24, 1, 1, 1, 2},
    {802, 804, F::Unsized, 3, 48, 1, 1, 1, 2},
    {805, 810, F::Unsized, 3, 16, 2, 1, 1, 2},
    {811, 813, F::Unsized, 3, 32, 2, 1, 1, 2},
    {814, 819, F::Unsized, 3, 12, 2, 2, 1, 2},
    {820, 822, F::Unsized, 3, 24, 2, 2, 1, 2},
    {823, 825, F::Unsized, 3, 24, 1, 1, 1, 3},
    {826, 828, F::Unsized, 3, 48, 1, 1, 1, 3},
    {829, 834, F::Unsized, 3, 12, 2, 2, 1, 3},
};

// Answer for channel lists, unlisted ids and 835.
constexpr SFormatRange kNoFormat = {0, 0, F::None, 0, 0, 1, 1, 1, 1};

constexpr bool RangesAreOrdered()
{
    for (size_t i = 1; i < std::size(kFormatRanges); ++i)
        if (kFormatRanges[i].first <= kFormatRanges[i - 1].last ||
            kFormatRanges[i].first > kFormatRanges[i].last)
            return false;
    return true;
}
static_assert(RangesAreOrdered(), "format ranges must be sorted and disjoint");

const SFormatRange& FindRange(ZYNTexLibPixelFormat format)
{
    if (format >> 32)
        return kNoFormat;
    const uint32_t id = uint32_t(format);
    size_t lo = 0, hi = std::size(kFormatRanges);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kFormatRanges[mid].last < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < std::size(kFormatRanges) && kFormatRanges[lo].first <= id)
        return kFormatRanges[lo];
    return kNoFormat;
}

constexpr char kChannelLetters[eNumChannelNames] = {0, 'r', 'g', 'b', 'a', 'l', 'i', 'd', 's', 'x'};

} // namespace

ZYNTexLibFormatFamily GetFormatFamily(uint32_t id)
{
    return FindRange(id).family;
}

bool IsCompressedFormat(ZYNTexLibPixelFormat format)
{
    return (format >> 32) == 0;
}

uint32_t GetChannelCount(ZYNTexLibPixelFormat format)
{
    if (IsCompressedFormat(format))
        return FindRange(format).channels;
    uint32_t count = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelNameFromLetter(ChannelLetterAt(format, i)) != eNoChannel)
            ++count;
    return count;
}

uint32_t GetBitsPerPixel(ZYNTexLibPixelFormat format)
{
    if (IsCompressedFormat(format))
        return FindRange(format).bpp;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) != 0)
            bits += ChannelWidthAt(format, i);
    return bits;
}

void GetBlockDimensions(ZYNTexLibPixelFormat format, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const SFormatRange& r = FindRange(format);
    x = r.blockX;
    y = r.blockY;
    z = r.blockZ;
}

uint32_t GetPlaneCount(ZYNTexLibPixelFormat format)
{
    return FindRange(format).planes;
}

bool GetChannelIndexMap(ZYNTexLibPixelFormat format, int32_t map[eNumChannelNames])
{
    if (IsCompressedFormat(format))
        return false;
    for (uint32_t i = 0; i < eNumChannelNames; ++i)
        map[i] = -1;
    for (uint32_t i = 0; i < 4; ++i)
        map[ChannelNameFromLetter(ChannelLetterAt(format, i))] = int32_t(i);
    return true;
}

ZYNTexLibChannelName ChannelNameFromLetter(uint8_t letter)
{
    for (uint32_t name = 1; name < eNumChannelNames; ++name)
        if (kChannelLetters[name] == char(letter))
            return ZYNTexLibChannelName(name);
    return eNoChannel;
}

uint8_t ChannelLetterFromName(uint32_t name)
{
    return name < eNumChannelNames ? uint8_t(kChannelLetters[name]) : 0;
}

uint8_t GetVariableTypeBitWidth(uint32_t type)
{
    if (type <= SignedByte)
        return 8;
    if (type <= SignedShort)
        return 16;
    if (type <= UnsignedFloat)
        return 32;
    return 0;
}

} // namespace zyntexture
