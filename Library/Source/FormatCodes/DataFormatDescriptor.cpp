/*
 * Turns the constexpr recipe table kDescriptors into Khronos data format descriptor words for KTX
 * 2.0. The helpers Unpacked, Packed, Explicit, Block and Astc each build one SDescriptorRecipe at
 * compile time. BuildDataFormatDescriptor finds the recipe for a Vulkan format code with
 * FindRecipe. EmitDescriptor then writes the size word, the six header words of the basic block
 * and four words per sample, with qualifiers from Qualifiers and lower/upper values from
 * SampleRange. BuildBasisDataFormatDescriptor fills a recipe at run time and sends it through the
 * same EmitDescriptor, and GetDescriptorBlockBytes reads bytesPlane0 back out of words built this
 * way.
 */
#include "FormatCodes/DataFormatDescriptor.h"

#include <initializer_list>

namespace zyntexture {
namespace {

using namespace KHRDataFormat;

// How a sample's bits are read; decides its qualifiers and its lower/upper pair.
enum class ENumeric : uint8_t { Unorm, Snorm, Uint, Sint, Sfloat, Ufloat, Mantissa, Exponent };

// One sample of a basic descriptor block; EmitDescriptor turns it into four words.
struct SSampleRecipe {
    // Channel id; the Qualifiers bits are ORed over it in the same byte, so it must stay below 16
    // (0x10), as every id used here does.
    uint8_t Channel = 0;
    ENumeric Numeric = ENumeric::Unorm;
    // Bit offset within the texel block, written as the low 16 bits of the first sample word.
    uint16_t BitOffset = 0;
    // Written as BitLength - 1 into bits 16-23 of the first sample word, so it must be at least 1.
    uint8_t BitLength = 0;
    // Copied unchanged into the second sample word; only the 4:2:2 entry sets it.
    uint32_t Position = 0; // the four samplePosition bytes
};

// Everything EmitDescriptor needs for one descriptor; VkFormat is the key FindRecipe searches, and
// it stays 0 in the Basis recipe.
struct SDescriptorRecipe {
    uint32_t VkFormat = 0;
    // A model of 128 or more makes EmitDescriptor treat the samples as compressed and give them
    // the widened ranges.
    uint8_t Model = ModelRGBSDA;
    uint8_t Primaries = 1; // BT.709
    // Chooses the sRGB transfer function and makes Qualifiers mark alpha samples linear.
    bool SRGB = false;
    // Both are written minus one, so each must be at least 1.
    uint8_t BlockWidth = 1, BlockHeight = 1;
    // bytesPlane0; it must fit one byte, and GetDescriptorBlockBytes reads it back.
    uint8_t BlockBytes = 0;
    // Number of Samples entries filled; the helpers append with SampleCount++, and EmitDescriptor
    // sizes the block from it.
    uint8_t SampleCount = 0;
    // Six slots: the shared-exponent entry, with two samples per colour channel, fills all of
    // them.
    SSampleRecipe Samples[6] = {};
};

// Channel ids of the RGBSDA model; the YUV and compressed entries pass their ids as bare numbers
// instead.
constexpr uint8_t kChannelRed = 0, kChannelGreen = 1, kChannelBlue = 2, kChannelStencil = 13,
                  kChannelDepth = 14, kChannelAlpha = 15;

// Maps a layout letter to its channel id. Any letter other than R, G or B, lower case included,
// becomes alpha, so the depth and stencil entries are written with Explicit.
constexpr uint8_t ChannelOf(char letter)
{
    switch (letter) {
    case 'R':
        return kChannelRed;
    case 'G':
        return kChannelGreen;
    case 'B':
        return kChannelBlue;
    default:
        return kChannelAlpha;
    }
}

// One sample per letter, each componentBytes wide, in memory order.
constexpr SDescriptorRecipe Unpacked(uint32_t vk, const char* letters, uint8_t componentBytes, ENumeric numeric,
                                   bool srgb = false)
{
    SDescriptorRecipe recipe;
    recipe.VkFormat = vk;
    recipe.SRGB = srgb;
    // SampleCount is both the loop index and the count, and the loop stops at the terminating NUL,
    // so the string may hold at most six letters. Unpacked(44, "BGRA", 1, N::Unorm) gives blue at
    // bit 0, green at 8, red at 16 and alpha at 24, each 8 bits wide.
    for (; letters[recipe.SampleCount]; ++recipe.SampleCount) {
        const uint8_t i = recipe.SampleCount;
        recipe.Samples[i] = {ChannelOf(letters[i]), numeric, uint16_t(i * 8 * componentBytes),
                           uint8_t(8 * componentBytes), 0};
    }
    // Whole texel block in bytes, e.g. "RGBA" with 4-byte components gives 16.
    recipe.BlockBytes = uint8_t(recipe.SampleCount * componentBytes);
    return recipe;
}

// Bit fields listed from the least significant bit up.
constexpr SDescriptorRecipe Packed(uint32_t vk, const char* lsbFirst, std::initializer_list<uint8_t> widths,
                                 ENumeric numeric)
{
    // The widths list drives the count, so lsbFirst needs at least as many letters as there are
    // widths.
    SDescriptorRecipe recipe;
    recipe.VkFormat = vk;
    uint16_t offset = 0;
    for (const uint8_t width : widths) {
        const uint8_t i = recipe.SampleCount++;
        recipe.Samples[i] = {ChannelOf(lsbFirst[i]), numeric, offset, width, 0};
        // Offsets accumulate: Packed(4, "BGR", {5, 6, 5}) places blue at 0, green at 5 and red at
        // 11, ending at 16.
        offset = uint16_t(offset + width);
    }
    // Integer division, so the widths must add up to a multiple of 8, as every entry's 16 or 32
    // bits do: 16 bits gives 2 bytes.
    recipe.BlockBytes = uint8_t(offset / 8);
    return recipe;
}

constexpr SDescriptorRecipe Explicit(uint32_t vk, uint8_t model, uint8_t primaries, uint8_t blockW, uint8_t blockH,
                                   uint8_t bytes, bool srgb, std::initializer_list<SSampleRecipe> samples)
{
    // Every field comes from the caller and the samples are copied unchanged, Position included;
    // used for the depth, stencil, shared-exponent and 4:2:2 entries.
    SDescriptorRecipe recipe;
    recipe.VkFormat = vk;
    recipe.Model = model;
    recipe.Primaries = primaries;
    recipe.SRGB = srgb;
    recipe.BlockWidth = blockW;
    recipe.BlockHeight = blockH;
    recipe.BlockBytes = bytes;
    for (const SSampleRecipe& s : samples)
        recipe.Samples[recipe.SampleCount++] = s;
    return recipe;
}

// A block-compressed format: samples given as (channel, bit offset, bits).
struct SBlockSample {
    uint8_t Channel;
    uint16_t BitOffset;
    uint8_t BitLength;
};
constexpr SDescriptorRecipe Block(uint32_t vk, uint8_t model, uint8_t blockW, uint8_t blockH, uint8_t bytes,
                                ENumeric numeric, bool srgb, std::initializer_list<SBlockSample> samples)
{
    // Starts from Explicit with BT.709 primaries and no samples, then appends each block sample
    // with the one shared numeric kind and position 0.
    SDescriptorRecipe recipe = Explicit(vk, model, 1, blockW, blockH, bytes, srgb, {});
    for (const SBlockSample& s : samples)
        recipe.Samples[recipe.SampleCount++] = {s.Channel, numeric, s.BitOffset, s.BitLength, 0};
    return recipe;
}

// Colour model ids of the compressed entries; all are 128 or more, which EmitDescriptor takes to
// mean compressed.
constexpr uint8_t kModelBC1A = 128, kModelBC2 = 129, kModelBC3 = 130, kModelBC4 = 131, kModelBC5 = 132,
                  kModelETC2 = 161, kModelASTC = 162, kModelPVRTC = 164, kModelPVRTC2 = 165;

using N = ENumeric;

constexpr SDescriptorRecipe Astc(uint32_t vk, uint8_t w, uint8_t h, N numeric, bool srgb)
{
    // Every ASTC footprint is a 16-byte block holding one 128-bit sample on channel 0; only the
    // footprint, numeric kind and sRGB flag differ.
    return Block(vk, kModelASTC, w, h, 16, numeric, srgb, {{0, 0, 128}});
}

// Every code the writer produces, in code order within each family.
constexpr SDescriptorRecipe kDescriptors[] = {
    Packed(2, "ABGR", {4, 4, 4, 4}, N::Unorm),
    Packed(4, "BGR", {5, 6, 5}, N::Unorm),
    Packed(6, "ABGR", {1, 5, 5, 5}, N::Unorm),
    Packed(8, "BGRA", {5, 5, 5, 1}, N::Unorm),

    Unpacked(9, "R", 1, N::Unorm), Unpacked(10, "R", 1, N::Snorm),
    Unpacked(13, "R", 1, N::Uint), Unpacked(14, "R", 1, N::Sint),
    Unpacked(15, "R", 1, N::Unorm, true),
    Unpacked(16, "RG", 1, N::Unorm), Unpacked(17, "RG", 1, N::Snorm),
    Unpacked(20, "RG", 1, N::Uint), Unpacked(21, "RG", 1, N::Sint),
    Unpacked(22, "RG", 1, N::Unorm, true),
    Unpacked(23, "RGB", 1, N::Unorm), Unpacked(24, "RGB", 1, N::Snorm),
    Unpacked(27, "RGB", 1, N::Uint), Unpacked(28, "RGB", 1, N::Sint),
    Unpacked(29, "RGB", 1, N::Unorm, true),
    Unpacked(37, "RGBA", 1, N::Unorm), Unpacked(38, "RGBA", 1, N::Snorm),
    Unpacked(41, "RGBA", 1, N::Uint), Unpacked(42, "RGBA", 1, N::Sint),
    Unpacked(43, "RGBA", 1, N::Unorm, true),
    Unpacked(44, "BGRA", 1, N::Unorm), Unpacked(45, "BGRA", 1, N::Snorm),
    Unpacked(48, "BGRA", 1, N::Uint), Unpacked(49, "BGRA", 1, N::Sint),
    Unpacked(50, "BGRA", 1, N::Unorm, true),

    Unpacked(70, "R", 2, N::Unorm), Unpacked(71, "R", 2, N::Snorm), Unpacked(74, "R", 2, N::Uint),
    Unpacked(75, "R", 2, N::Sint), Unpacked(76, "R", 2, N::Sfloat),
    Unpacked(77, "RG", 2, N::Unorm), Unpacked(78, "RG", 2, N::Snorm), Unpacked(81, "RG", 2, N::Uint),
    Unpacked(82, "RG", 2, N::Sint), Unpacked(83, "RG", 2, N::Sfloat),
    Unpacked(84, "RGB", 2, N::Unorm), Unpacked(85, "RGB", 2, N::Snorm), Unpacked(88, "RGB", 2, N::Uint),
    Unpacked(89, "RGB", 2, N::Sint), Unpacked(90, "RGB", 2, N::Sfloat),
    Unpacked(91, "RGBA", 2, N::Unorm), Unpacked(92, "RGBA", 2, N::Snorm), Unpacked(95, "RGBA", 2, N::Uint),
    Unpacked(96, "RGBA", 2, N::Sint), Unpacked(97, "RGBA", 2, N::Sfloat),

    Unpacked(98, "R", 4, N::Uint), Unpacked(99, "R", 4, N::Sint), Unpacked(100, "R", 4, N::Sfloat),
    Unpacked(101, "RG", 4, N::Uint), Unpacked(102, "RG", 4, N::Sint), Unpacked(103, "RG", 4, N::Sfloat),
    Unpacked(104, "RGB", 4, N::Uint), Unpacked(105, "RGB", 4, N::Sint), Unpacked(106, "RGB", 4, N::Sfloat),
    Unpacked(107, "RGBA", 4, N::Uint), Unpacked(108, "RGBA", 4, N::Sint), Unpacked(109, "RGBA", 4, N::Sfloat),

    Packed(122, "RGB", {11, 11, 10}, N::Ufloat),
    // Shared exponent: each 9-bit mantissa is followed by its own copy of the
    // 5-bit exponent.
    Explicit(123, ModelRGBSDA, 1, 1, 1, 4, false,
             {{kChannelRed, N::Mantissa, 0, 9, 0}, {kChannelRed, N::Exponent, 27, 5, 0},
              {kChannelGreen, N::Mantissa, 9, 9, 0}, {kChannelGreen, N::Exponent, 27, 5, 0},
              {kChannelBlue, N::Mantissa, 18, 9, 0}, {kChannelBlue, N::Exponent, 27, 5, 0}}),

    // Depth and stencil carry no colour primaries.
    Explicit(124, ModelRGBSDA, 0, 1, 1, 2, false, {{kChannelDepth, N::Unorm, 0, 16, 0}}),
    Explicit(125, ModelRGBSDA, 0, 1, 1, 4, false, {{kChannelDepth, N::Unorm, 0, 24, 0}}),
    Explicit(126, ModelRGBSDA, 0, 1, 1, 4, false, {{kChannelDepth, N::Sfloat, 0, 32, 0}}),
    Explicit(127, ModelRGBSDA, 0, 1, 1, 1, false, {{kChannelStencil, N::Uint, 0, 8, 0}}),
    Explicit(129, ModelRGBSDA, 0, 1, 1, 4, false,
             {{kChannelStencil, N::Uint, 0, 8, 0}, {kChannelDepth, N::Unorm, 8, 24, 0}}),
    Explicit(130, ModelRGBSDA, 0, 1, 1, 8, false,
             {{kChannelDepth, N::Sfloat, 0, 32, 0}, {kChannelStencil, N::Uint, 32, 8, 0}}),

    Block(133, kModelBC1A, 4, 4, 8, N::Unorm, false, {{1, 0, 64}}),
    Block(134, kModelBC1A, 4, 4, 8, N::Unorm, true, {{1, 0, 64}}),
    Block(135, kModelBC2, 4, 4, 16, N::Unorm, false, {{kChannelAlpha, 0, 64}, {0, 64, 64}}),
    Block(136, kModelBC2, 4, 4, 16, N::Unorm, true, {{kChannelAlpha, 0, 64}, {0, 64, 64}}),
    Block(137, kModelBC3, 4, 4, 16, N::Unorm, false, {{kChannelAlpha, 0, 64}, {0, 64, 64}}),
    Block(138, kModelBC3, 4, 4, 16, N::Unorm, true, {{kChannelAlpha, 0, 64}, {0, 64, 64}}),
    Block(139, kModelBC4, 4, 4, 8, N::Unorm, false, {{0, 0, 64}}),
    Block(140, kModelBC4, 4, 4, 8, N::Snorm, false, {{0, 0, 64}}),
    Block(141, kModelBC5, 4, 4, 16, N::Unorm, false, {{0, 0, 64}, {1, 64, 64}}),
    Block(142, kModelBC5, 4, 4, 16, N::Snorm, false, {{0, 0, 64}, {1, 64, 64}}),

    Block(147, kModelETC2, 4, 4, 8, N::Unorm, false, {{2, 0, 64}}),
    Block(148, kModelETC2, 4, 4, 8, N::Unorm, true, {{2, 0, 64}}),
    // Punch-through alpha lives in the same 64 bits as the colour.
    Block(149, kModelETC2, 4, 4, 8, N::Unorm, false, {{2, 0, 64}, {kChannelAlpha, 0, 64}}),
    Block(150, kModelETC2, 4, 4, 8, N::Unorm, true, {{2, 0, 64}, {kChannelAlpha, 0, 64}}),
    Block(151, kModelETC2, 4, 4, 16, N::Unorm, false, {{kChannelAlpha, 0, 64}, {2, 64, 64}}),
    Block(152, kModelETC2, 4, 4, 16, N::Unorm, true, {{kChannelAlpha, 0, 64}, {2, 64, 64}}),
    Block(153, kModelETC2, 4, 4, 8, N::Unorm, false, {{0, 0, 64}}),
    Block(154, kModelETC2, 4, 4, 8, N::Snorm, false, {{0, 0, 64}}),
    Block(155, kModelETC2, 4, 4, 16, N::Unorm, false, {{0, 0, 64}, {1, 64, 64}}),
    Block(156, kModelETC2, 4, 4, 16, N::Snorm, false, {{0, 0, 64}, {1, 64, 64}}),

    Astc(157, 4, 4, N::Unorm, false), Astc(158, 4, 4, N::Unorm, true),
    Astc(159, 5, 4, N::Unorm, false), Astc(160, 5, 4, N::Unorm, true),
    Astc(161, 5, 5, N::Unorm, false), Astc(162, 5, 5, N::Unorm, true),
    Astc(163, 6, 5, N::Unorm, false), Astc(164, 6, 5, N::Unorm, true),
    Astc(165, 6, 6, N::Unorm, false), Astc(166, 6, 6, N::Unorm, true),
    Astc(167, 8, 5, N::Unorm, false), Astc(168, 8, 5, N::Unorm, true),
    Astc(169, 8, 6, N::Unorm, false), Astc(170, 8, 6, N::Unorm, true),
    Astc(171, 8, 8, N::Unorm, false), Astc(172, 8, 8, N::Unorm, true),
    Astc(173, 10, 5, N::Unorm, false), Astc(174, 10, 5, N::Unorm, true),
    Astc(175, 10, 6, N::Unorm, false), Astc(176, 10, 6, N::Unorm, true),
    Astc(177, 10, 8, N::Unorm, false), Astc(178, 10, 8, N::Unorm, true),
    Astc(179, 10, 10, N::Unorm, false), Astc(180, 10, 10, N::Unorm, true),
    Astc(181, 12, 10, N::Unorm, false), Astc(182, 12, 10, N::Unorm, true),
    Astc(183, 12, 12, N::Unorm, false), Astc(184, 12, 12, N::Unorm, true),
    Astc(1000066000, 4, 4, N::Sfloat, false), Astc(1000066001, 5, 4, N::Sfloat, false),
    Astc(1000066002, 5, 5, N::Sfloat, false), Astc(1000066003, 6, 5, N::Sfloat, false),
    Astc(1000066004, 6, 6, N::Sfloat, false), Astc(1000066005, 8, 5, N::Sfloat, false),
    Astc(1000066006, 8, 6, N::Sfloat, false), Astc(1000066007, 8, 8, N::Sfloat, false),
    Astc(1000066008, 10, 5, N::Sfloat, false), Astc(1000066009, 10, 6, N::Sfloat, false),
    Astc(1000066010, 10, 8, N::Sfloat, false), Astc(1000066011, 10, 10, N::Sfloat, false),
    Astc(1000066012, 12, 10, N::Sfloat, false), Astc(1000066013, 12, 12, N::Sfloat, false),

    // ZYNTC I and II: one 64-bit colour sample per block.
    Block(1000054000, kModelPVRTC, 8, 4, 8, N::Unorm, false, {{0, 0, 64}}),
    Block(1000054001, kModelPVRTC, 4, 4, 8, N::Unorm, false, {{0, 0, 64}}),
    Block(1000054002, kModelPVRTC2, 8, 4, 8, N::Unorm, false, {{0, 0, 64}}),
    Block(1000054003, kModelPVRTC2, 4, 4, 8, N::Unorm, false, {{0, 0, 64}}),
    Block(1000054004, kModelPVRTC, 8, 4, 8, N::Unorm, true, {{0, 0, 64}}),
    Block(1000054005, kModelPVRTC, 4, 4, 8, N::Unorm, true, {{0, 0, 64}}),
    Block(1000054006, kModelPVRTC2, 8, 4, 8, N::Unorm, true, {{0, 0, 64}}),
    Block(1000054007, kModelPVRTC2, 4, 4, 8, N::Unorm, true, {{0, 0, 64}}),

    // 4:2:2 in 2x1 blocks; positions in 1/128 texel across, 1/256 down.
    Explicit(1000156000, ModelYUVSDA, 0, 2, 1, 4, false,
             {{0, N::Unorm, 0, 8, 0x8040}, {1, N::Unorm, 8, 8, 0x8040}, {0, N::Unorm, 16, 8, 0x80C0},
              {2, N::Unorm, 24, 8, 0x8040}}),
};

uint8_t Qualifiers(const SDescriptorRecipe& recipe, const SSampleRecipe& s)
{
    // Unorm, Uint and Mantissa samples get no qualifier bits here; they can only pick up the
    // linear bit below.
    uint8_t q = 0;
    switch (s.Numeric) {
    case N::Snorm:
    case N::Sint:
        q = QualifierSigned;
        break;
    case N::Sfloat:
        q = QualifierSigned | QualifierFloat;
        break;
    case N::Ufloat:
        q = QualifierFloat;
        break;
    case N::Exponent:
        q = QualifierExponent;
        break;
    default:
        break;
    }
    // Alpha stays linear in an sRGB format.
    if (recipe.SRGB && s.Channel == kChannelAlpha)
        q |= QualifierLinear;
    return q;
}

// The IEEE 754 single-precision bit patterns of 1.0 and -1.0, used as the bounds of float samples.
constexpr uint32_t kFloatOne = 0x3F800000u, kFloatMinusOne = 0xBF800000u;

// The values that map to 0 (or -1) and 1. Samples of compressed blocks are
// wider than 32 bits and use the widened extremes.
void SampleRange(bool compressed, const SSampleRecipe& s, uint32_t& lower, uint32_t& upper)
{
    const uint32_t bits = s.BitLength;
    // All bits of the sample set, e.g. 5 bits gives 31 and 8 gives 255. Compressed samples and
    // widths of 32 or more take 0xFFFFFFFF, which also keeps the shift below 32.
    const uint32_t ones = compressed || bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // Largest positive value of the width, e.g. 8 bits gives 127.
    const uint32_t signedMax = compressed || bits >= 32 ? 0x7FFFFFFFu : (1u << (bits - 1)) - 1u;
    switch (s.Numeric) {
    case N::Unorm:
        lower = 0, upper = ones;
        return;
    case N::Snorm:
        // Uncompressed signed normalised samples run from -signedMax in two's complement up to
        // signedMax, e.g. 8 bits gives 0xFFFFFF81 (-127) to 127. Compressed ones run from
        // 0x80000000 to 0x7FFFFFFF.
        lower = compressed ? 0x80000000u : 0u - signedMax, upper = signedMax;
        return;
    case N::Uint:
        // Non-normalised integers take 1 as the upper bound rather than their largest value.
        lower = 0, upper = 1;
        return;
    case N::Sint:
        // 0xFFFFFFFF is -1 as a two's-complement word, so signed integers span -1 to 1.
        lower = 0xFFFFFFFFu, upper = 1;
        return;
    case N::Sfloat:
        lower = kFloatMinusOne, upper = kFloatOne;
        return;
    case N::Ufloat:
        lower = 0, upper = kFloatOne;
        return;
    case N::Mantissa:
        // 1.0 as mantissa 256 under exponent 16, above the 9 mantissa bits.
        lower = 0, upper = 0x2100;
        return;
    case N::Exponent:
        lower = 15, upper = 31; // the bias; no codes reserved for Inf/NaN
        return;
    }
}

const SDescriptorRecipe* FindRecipe(uint32_t vkFormat)
{
    // Linear scan; returns a pointer into the static table for the first entry with the code, or
    // null when none has it.
    for (const SDescriptorRecipe& recipe : kDescriptors)
        if (recipe.VkFormat == vkFormat)
            return &recipe;
    return nullptr;
}

} // namespace

namespace {

void EmitDescriptor(const SDescriptorRecipe& recipe, std::vector<uint32_t>& words)
{
    // The basic block is 24 bytes of header plus 16 per sample, e.g. 88 for an RGBA entry with
    // four samples.
    const uint32_t blockSize = 24u + 16u * recipe.SampleCount;
    const bool compressed = recipe.Model >= 128;
    // Any earlier contents are discarded, so words holds only this descriptor.
    words.clear();
    // One size word, six header words and four words per sample: 23 words for four samples.
    words.reserve(7 + 4 * recipe.SampleCount);
    // Total bytes counting this word itself: 92 for four samples.
    words.push_back(4 + blockSize);
    words.push_back(0);              // Khronos vendor, basic descriptor type
    // Version number in the low 16 bits, block size in the high 16.
    words.push_back(2 | blockSize << 16); // version 2
    // Model in byte 0, primaries in byte 1 and transfer in byte 2; the flags byte stays 0.
    words.push_back(recipe.Model | uint32_t(recipe.Primaries) << 8 |
                    uint32_t(recipe.SRGB ? TransferSRGB : TransferLinear) << 16);
    // Width and height minus one in bytes 0 and 1, with the third and fourth dimensions 0: a 4x4
    // block gives 0x0303.
    words.push_back(uint32_t(recipe.BlockWidth - 1) | uint32_t(recipe.BlockHeight - 1) << 8);
    // Only bytesPlane0 is set; the other three planes in this word are 0.
    words.push_back(recipe.BlockBytes);
    // bytesPlane4 to bytesPlane7, all 0.
    words.push_back(0);
    for (uint32_t i = 0; i < recipe.SampleCount; ++i) {
        const SSampleRecipe& s = recipe.Samples[i];
        uint32_t lower = 0, upper = 0;
        SampleRange(compressed, s, lower, upper);
        // Bit offset in bits 0-15, length minus one in bits 16-23, and channel id with qualifiers
        // in bits 24-31.
        words.push_back(uint32_t(s.BitOffset) | uint32_t(s.BitLength - 1) << 16 |
                        uint32_t(s.Channel | Qualifiers(recipe, s)) << 24);
        words.push_back(s.Position);
        words.push_back(lower);
        words.push_back(upper);
    }
}

} // namespace

bool BuildDataFormatDescriptor(uint32_t vkFormat, std::vector<uint32_t>& words)
{
    // Cleared before the lookup so that an unknown code leaves words empty.
    words.clear();
    const SDescriptorRecipe* recipe = FindRecipe(vkFormat);
    if (!recipe)
        return false;
    EmitDescriptor(*recipe, words);
    return true;
}

void BuildBasisDataFormatDescriptor(bool uastc, bool alpha, bool srgb, std::vector<uint32_t>& words)
{
    // Channel ids of the two Basis Universal colour models.
    constexpr uint8_t kETC1SRGB = 0, kETC1SAAA = 15, kUASTCRGB = 0, kUASTCRGBA = 3;
    // Built at run time with VkFormat left 0, so FindRecipe is never involved. Both Basis models
    // are 128 or more, so the samples get the compressed range 0 to 0xFFFFFFFF.
    SDescriptorRecipe recipe;
    recipe.Model = uastc ? ModelUASTC : ModelETC1S;
    recipe.SRGB = srgb;
    recipe.BlockWidth = recipe.BlockHeight = 4;
    // Supercompressed data has no fixed block size: KTX 2.0 wants every
    // bytesPlane of a BasisLZ file 0, and strict readers refuse anything else.
    recipe.BlockBytes = uastc ? 16 : 0;
    if (uastc) {
        // One sample spans the whole 128-bit block; only its channel id tells RGBA data from RGB.
        recipe.Samples[recipe.SampleCount++] = {alpha ? kUASTCRGBA : kUASTCRGB, N::Unorm, 0, 128, 0};
    } else {
        // The RGB slice takes the low 64 bits, and the alpha slice, when present, follows at bit
        // 64.
        recipe.Samples[recipe.SampleCount++] = {kETC1SRGB, N::Unorm, 0, 64, 0};
        if (alpha)
            recipe.Samples[recipe.SampleCount++] = {kETC1SAAA, N::Unorm, 64, 64, 0};
    }
    EmitDescriptor(recipe, words);
}

uint32_t GetDescriptorBlockBytes(const std::vector<uint32_t>& words)
{
    // words[5] follows the size word and five header words and holds bytesPlane0 to bytesPlane3.
    // At least six words are needed, and only the low byte is returned, e.g. 16 for UASTC and 0
    // for ETC1S.
    return words.size() > 5 ? words[5] & 0xFFu : 0u;
}

} // namespace zyntexture
