/*
 * Checks the two-way mapping between the library's pixel descriptions (pixel format, channel type,
 * colour space) and Vulkan format codes. The row table from GetVkFormatTable is checked for
 * internal consistency first. GetVkFormat (the write direction) and PixelFormatFromVk (the read
 * direction) are then run against fixed case tables, and IsUnsupportedVkFormat and GetVkTypeSize
 * are probed with chosen codes. A row's Readable flag serves the read direction and its WriteTypes
 * bit mask serves the write direction, so an edit to the table shows up in the behaviour of both
 * lookups.
 */
#include "FormatCodes/VulkanFormats.h"
#include "KTX2TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

using namespace zyntexture;
using namespace ktx2test;

// Local descriptions not shared with the test utilities. Channel names are given as characters,
// followed by one bit width per channel. A zero name with a zero width marks an unused slot, as in
// the three-channel 11/11/10 float layout.
constexpr ZYNTexLibPixelFormat kBGRA8 = MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8);
constexpr ZYNTexLibPixelFormat kB10G11R11 = MakePixelFormat('b', 'g', 'r', 0, 10, 11, 11, 0);

// Both lookups must stay unambiguous. Each code may be read by exactly one row, and each written
// (format, type, sRGB) triple may be claimed by at most one row, since a second claimant would
// make the write result depend on table order.
TEST(VulkanFormats, EachCodeReadsOneWayAndEveryWrittenDescriptionHasOneCode)
{
    // operator[] creates a zero entry even for rows that are not readable. A code that appears
    // only in write rows therefore ends with count 0 and fails the check at the end, so every code
    // in the table needs exactly one readable row, not just at most one.
    std::map<uint32_t, int> readable;
    std::set<std::tuple<ZYNTexLibPixelFormat, uint32_t, bool>> written;
    for (const SVkFormatRow& row : GetVkFormatTable()) {
        readable[row.VkFormat] += row.Readable ? 1 : 0;
        // A code in the table must not also be reported as unsupported. Every row needs a non-zero
        // unit size, since GetVkTypeSize results are taken from the code's packing.
        EXPECT_FALSE(IsUnsupportedVkFormat(row.VkFormat)) << row.VkFormat;
        EXPECT_NE(row.TypeSize, 0u) << row.VkFormat;
        // WriteTypes is a bit mask indexed by channel type: bit n set means the row is the write
        // target for type n. For example, a mask of 0b101 offers types 0 and 2 and no others.
        for (uint32_t type = 0; type < NumVarTypes; ++type)
            if (row.WriteTypes & (1u << type)) {
                // set::insert reports false in .second when the triple is already present, which
                // means two rows would answer the same GetVkFormat query.
                EXPECT_TRUE(written.insert({row.PixelFormat, type, row.SRGBCode}).second)
                    << "two codes for one description, code " << row.VkFormat << " type " << type;
            }
    }
    // Structured bindings over the map visit each code once, in ascending order, so the failure
    // message names the code directly.
    for (const auto& [vk, count] : readable)
        EXPECT_EQ(count, 1) << "code " << vk;
}

// For every row that is both readable and writable, reading its code yields a description, and
// writing that description back must give the same code. A file that is read and then saved
// therefore keeps its code.
TEST(VulkanFormats, WhatIsReadWritesBackUnderTheSameCodeWhereItIsWritable)
{
    for (const SVkFormatRow& row : GetVkFormatTable()) {
        // Rows that only read have no write side to compare against. Rows that only write cannot
        // be entered through PixelFormatFromVk.
        if (!row.Readable || row.WriteTypes == 0)
            continue;
        ZYNTexLibPixelFormat pf = 0;
        uint32_t type = 0, cs = 0, vk = 0;
        // ASSERT ends the whole test at the first failing row, so the following lookups never run
        // on outputs left over from a failed read.
        ASSERT_TRUE(PixelFormatFromVk(pf, type, cs, row.VkFormat));
        ASSERT_TRUE(GetVkFormat(pf, type, cs, vk)) << row.VkFormat;
        EXPECT_EQ(vk, row.VkFormat);
    }
}

// One expected GetVkFormat outcome. In WriteCodes the output starts at 12345, so an Expected of 0
// requires both a false return and a failed lookup that clears the output to 0.
struct SWriteCase {
    const char* Name;
    ZYNTexLibPixelFormat Format;
    uint32_t Type, ColourSpace;
    uint32_t Expected; // 0: no code
};

// The cases sit on the edges of the write mapping. DXT2 and DXT4 share the BC2 and BC3 codes, and
// sRGB is dropped where a format has no sRGB code while signed types stay signed. L8 and LA8 are
// stored as R and RG, and ASTC float sRGB has no code while BT.709 takes the HDR one. Packed and
// depth formats accept only the listed type families, and out-of-range types and container-written
// formats get nothing.
const SWriteCase kWriteCases[] = {
    {"ZYNTC I 2bpp RGB", ZYNTCI_2bpp_RGB, UnsignedByteNorm, eLinearRGB, 1000054000},
    {"ZYNTC II 4bpp sRGB", ZYNTCII_4bpp, UnsignedByteNorm, esRGB, 1000054007},
    {"DXT2", DXT2, UnsignedByteNorm, eLinearRGB, 135},
    {"DXT4 sRGB", DXT4, UnsignedByteNorm, esRGB, 138},
    {"BC1", BC1, UnsignedByteNorm, eLinearRGB, 133},
    {"BC4 SF counts as signed", BC4, SignedFloat, eLinearRGB, 140},
    {"BC5 sRGB has no sRGB code", BC5, UnsignedByteNorm, esRGB, 141},
    {"BC7 not written", BC7, UnsignedByteNorm, eLinearRGB, 0},
    {"ETC1 not written", ETC1, UnsignedByteNorm, eLinearRGB, 0},
    {"ASTC 6x6 SF linear", ASTC_6x6, SignedFloat, eLinearRGB, 1000066004},
    {"ASTC 6x6 SF sRGB has no code: the sRGB codes are LDR", ASTC_6x6, SignedFloat, esRGB, 0},
    {"ASTC 12x12 SF BT.709 takes the HDR code", ASTC_12x12, SignedFloat, eBT709, 1000066013},
    {"ASTC 6x6 UBN sRGB", ASTC_6x6, UnsignedByteNorm, esRGB, 166},
    {"ASTC 12x12 UBN BT.709", ASTC_12x12, UnsignedByteNorm, eBT709, 183},
    {"ASTC 3-D not written", ASTC_3x3x3, UnsignedByteNorm, eLinearRGB, 0},
    {"YUY2", YUY2, UnsignedByteNorm, esRGB, 1000156000},
    {"UYVY refused", UYVY, UnsignedByteNorm, eLinearRGB, 0},
    {"shared exponent", SharedExponentR9G9B9E5, UnsignedFloat, eLinearRGB, 123},
    {"shared exponent from any type", SharedExponentR9G9B9E5, SignedByteNorm, eLinearRGB, 123},
    {"11- and 10-bit floats", kB10G11R11, UnsignedFloat, eLinearRGB, 122},
    {"11- and 10-bit floats sRGB", kB10G11R11, UnsignedFloat, esRGB, 122},
    {"unorm fields of 11 and 10 bits have no code", kB10G11R11, UnsignedByteNorm, eLinearRGB, 0},
    {"signed 11- and 10-bit floats have no code", kB10G11R11, SignedFloat, eLinearRGB, 0},
    {"rgba8 UB sRGB has no sRGB code", kRGBA8, UnsignedByte, esRGB, 41},
    {"rgba8 SBN sRGB stays signed", kRGBA8, SignedByteNorm, esRGB, 38},
    {"rgba8 USN has no code", kRGBA8, UnsignedShortNorm, eLinearRGB, 0},
    {"bgra8 UBN", kBGRA8, UnsignedByteNorm, eLinearRGB, 44},
    {"bgra8 SBN keeps its sign", kBGRA8, SignedByteNorm, eLinearRGB, 45},
    {"bgra8 UB keeps integers", kBGRA8, UnsignedByte, eLinearRGB, 48},
    {"bgra8 sRGB", kBGRA8, UnsignedByteNorm, esRGB, 50},
    // Wider types pack the four channels into one word, blue in its top byte.
    {"bgra8 USN has no code", kBGRA8, UnsignedShortNorm, eLinearRGB, 0},
    {"bgra8 UIN has no code", kBGRA8, UnsignedIntegerNorm, eLinearRGB, 0},
    {"bgra8 SSN has no code", kBGRA8, SignedShortNorm, eLinearRGB, 0},
    {"bgra8 SF has no code", kBGRA8, SignedFloat, eLinearRGB, 0},
    {"bgra8 USN sRGB has no code", kBGRA8, UnsignedShortNorm, esRGB, 0},
    {"r8 sRGB", PixelFormats::R8, UnsignedByteNorm, esRGB, 15},
    {"r8 SBN sRGB stays signed", PixelFormats::R8, SignedByteNorm, esRGB, 10},
    {"rg8 UB sRGB has no sRGB code", PixelFormats::RG8, UnsignedByte, esRGB, 20},
    {"l8 sRGB is stored as red", PixelFormats::L8, UnsignedByteNorm, esRGB, 15},
    {"la8 sRGB is stored as red-green", PixelFormats::LA8, UnsignedByteNorm, esRGB, 22},
    {"l8 BT.709 is written plain", PixelFormats::L8, UnsignedByteNorm, eBT709, 9},
    {"rgb16 USN", PixelFormats::RGB16, UnsignedShortNorm, eLinearRGB, 84},
    {"rgb16 SF", PixelFormats::RGB16, SignedFloat, eLinearRGB, 90},
    {"rgb 64-bit has no code", MakePixelFormat('r', 'g', 'b', 0, 64, 64, 64, 0), SignedFloat, eLinearRGB, 0},
    {"rgba16 SF", PixelFormats::RGBA16, SignedFloat, eLinearRGB, 97},
    {"rgb32 SI", PixelFormats::RGB32, SignedInteger, eLinearRGB, 105},
    // The packed _UNORM codes take the unsigned integer types, which all
    // store unsigned fields scaled to their widths; signed types store two's
    // complement, float types nothing.
    {"rgb565 any type", MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedByteNorm, eLinearRGB, 4},
    {"rgb565 UI", MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedInteger, eLinearRGB, 4},
    {"rgb565 SSN has no code", MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), SignedShortNorm, eLinearRGB, 0},
    {"rgba4444 UB", MakePixelFormat('r', 'g', 'b', 'a', 4, 4, 4, 4), UnsignedByte, eLinearRGB, 2},
    {"rgba4444 SBN has no code", MakePixelFormat('r', 'g', 'b', 'a', 4, 4, 4, 4), SignedByteNorm, eLinearRGB, 0},
    {"rgba5551 US", MakePixelFormat('r', 'g', 'b', 'a', 5, 5, 5, 1), UnsignedShort, eLinearRGB, 6},
    {"rgba5551 SIN has no code", MakePixelFormat('r', 'g', 'b', 'a', 5, 5, 5, 1), SignedIntegerNorm, eLinearRGB, 0},
    {"argb1555 UIN", MakePixelFormat('a', 'r', 'g', 'b', 1, 5, 5, 5), UnsignedIntegerNorm, eLinearRGB, 8},
    {"argb1555 SB has no code", MakePixelFormat('a', 'r', 'g', 'b', 1, 5, 5, 5), SignedByte, eLinearRGB, 0},
    {"argb1555 UF has no code", MakePixelFormat('a', 'r', 'g', 'b', 1, 5, 5, 5), UnsignedFloat, eLinearRGB, 0},
    // Depth: the _UNORM codes from the unsigned integer types, the _SFLOAT
    // ones from 32-bit floats of either type; stencil values are stored alike whatever the type.
    {"d16 USN", MakePixelFormat('d', 0, 0, 0, 16, 0, 0, 0), UnsignedShortNorm, eLinearRGB, 124},
    {"d16 UBN", MakePixelFormat('d', 0, 0, 0, 16, 0, 0, 0), UnsignedByteNorm, eLinearRGB, 124},
    {"d16 SF (half floats) has no code", MakePixelFormat('d', 0, 0, 0, 16, 0, 0, 0), SignedFloat, eLinearRGB, 0},
    {"d16 SSN has no code", MakePixelFormat('d', 0, 0, 0, 16, 0, 0, 0), SignedShortNorm, eLinearRGB, 0},
    {"xd 8,24 UIN", MakePixelFormat('x', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm, eLinearRGB, 125},
    {"xd 8,24 US", MakePixelFormat('x', 'd', 0, 0, 8, 24, 0, 0), UnsignedShort, eLinearRGB, 125},
    {"xd 8,24 SIN has no code", MakePixelFormat('x', 'd', 0, 0, 8, 24, 0, 0), SignedIntegerNorm, eLinearRGB, 0},
    {"d32 SF", MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), SignedFloat, eLinearRGB, 126},
    {"d32 UIN has no code", MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm, eLinearRGB, 0},
    {"d32 SI has no code", MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), SignedInteger, eLinearRGB, 0},
    {"d32 UF (non-negative floats)", MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), UnsignedFloat, eLinearRGB, 126},
    {"s8 UB", MakePixelFormat('s', 0, 0, 0, 8, 0, 0, 0), UnsignedByte, eLinearRGB, 127},
    {"s8 SSN", MakePixelFormat('s', 0, 0, 0, 8, 0, 0, 0), SignedShortNorm, eLinearRGB, 127},
    {"ds 24,8 UIN", MakePixelFormat('d', 's', 0, 0, 24, 8, 0, 0), UnsignedIntegerNorm, eLinearRGB, 129},
    {"ds 24,8 UBN", MakePixelFormat('d', 's', 0, 0, 24, 8, 0, 0), UnsignedByteNorm, eLinearRGB, 129},
    {"ds 24,8 SIN has no code", MakePixelFormat('d', 's', 0, 0, 24, 8, 0, 0), SignedIntegerNorm, eLinearRGB, 0},
    {"ds 16,8 has no 4-byte layout", MakePixelFormat('d', 's', 0, 0, 16, 8, 0, 0), UnsignedByteNorm,
     eLinearRGB, 0},
    {"xsd 24,8,32", MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), SignedFloat, eLinearRGB, 130},
    {"xsd 24,8,32 UF", MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), UnsignedFloat, eLinearRGB, 130},
    {"xsd 24,8,32 UIN has no code", MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), UnsignedIntegerNorm,
     eLinearRGB, 0},
    {"xsd 24,8,32 SSN has no code", MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), SignedShortNorm, eLinearRGB,
     0},
    {"argb 2,10,10,10 not written", MakePixelFormat('a', 'r', 'g', 'b', 2, 10, 10, 10), UnsignedByteNorm,
     eLinearRGB, 0},
    {"channel type out of range", kRGBA8, 99, eLinearRGB, 0},
    {"ETC1S written by the container itself", BASISU_ETC1S, UnsignedByte, eLinearRGB, 0},
};

// The call must return true exactly when a non-zero code is expected. The sentinel 12345 shows
// whether the output is written on both success and refusal.
TEST(VulkanFormats, WriteCodes)
{
    for (const SWriteCase& c : kWriteCases) {
        uint32_t vk = 12345;
        EXPECT_EQ(GetVkFormat(c.Format, c.Type, c.ColourSpace, vk), c.Expected != 0) << c.Name;
        EXPECT_EQ(vk, c.Expected) << c.Name;
    }
}

// One expected PixelFormatFromVk outcome. When Maps is false the call must fail, and the remaining
// fields are not compared.
struct SReadCase {
    uint32_t VkFormat;
    bool Maps;
    ZYNTexLibPixelFormat Format;
    uint32_t Type, ColourSpace;
};

// Reading picks one canonical description per code, which may differ from what was written. For
// example, 135 and 138 come back as BC2 and BC3 even though DXT2 and DXT4 write them, and 131
// reads as BC1 although BC1 writes 133. The refused codes cover 0, the all-ones value, and
// neighbours of known ranges.
const SReadCase kReadCases[] = {
    {1000054000, true, ZYNTCI_2bpp_RGBA, UnsignedByteNorm, eLinearRGB},
    {1000054005, true, ZYNTCI_4bpp_RGBA, UnsignedByteNorm, esRGB},
    {135, true, BC2, UnsignedByteNorm, eLinearRGB},
    {138, true, BC3, UnsignedByteNorm, esRGB},
    {131, true, BC1, UnsignedByteNorm, eLinearRGB},
    {144, true, BC6, SignedFloat, eLinearRGB},
    {146, true, BC7, UnsignedByteNorm, esRGB},
    {43, true, kRGBA8, UnsignedByteNorm, esRGB},
    {15, true, PixelFormats::R8, UnsignedByteNorm, esRGB},
    {22, true, PixelFormats::RG8, UnsignedByteNorm, esRGB},
    {36, true, MakePixelFormat('b', 'g', 'r', 0, 8, 8, 8, 0), UnsignedByteNorm, esRGB},
    {84, true, PixelFormats::RGB16, UnsignedShortNorm, eLinearRGB},
    {121, true, MakePixelFormat('r', 'g', 'b', 'a', 64, 64, 64, 64), SignedFloat, eLinearRGB},
    {64, true, MakePixelFormat('a', 'b', 'g', 'r', 2, 10, 10, 10), UnsignedIntegerNorm, eLinearRGB},
    {1000066004, true, ASTC_6x6, SignedFloat, eLinearRGB},
    {184, true, ASTC_12x12, UnsignedByteNorm, esRGB},
    {1000156000, true, YUY2, UnsignedByteNorm, esRGB},
    {123, true, SharedExponentR9G9B9E5, UnsignedFloat, eLinearRGB},
    {122, true, kB10G11R11, UnsignedFloat, eLinearRGB},
    {0, false, 0, 0, 0},
    {128, false, 0, 0, 0},         // D16_UNORM_S8_UINT
    {185, false, 0, 0, 0},         // past the ASTC codes
    {1000156001, false, 0, 0, 0},  // B8G8R8G8_422
    {0xFFFFFFFF, false, 0, 0, 0},
};

TEST(VulkanFormats, ReadCodes)
{
    for (const SReadCase& c : kReadCases) {
        // The 7 sentinels are values the lookup would not return here. On refusal, pf is checked
        // to be still 7, proving that a failed read leaves the format output untouched.
        ZYNTexLibPixelFormat pf = 7;
        uint32_t type = 7, cs = 7;
        // ASSERT, because the field checks that follow mean nothing if the mapped-or-refused
        // outcome itself is wrong.
        ASSERT_EQ(PixelFormatFromVk(pf, type, cs, c.VkFormat), c.Maps) << c.VkFormat;
        if (!c.Maps) {
            EXPECT_EQ(pf, 7u);
            continue;
        }
        EXPECT_EQ(pf, c.Format) << c.VkFormat;
        EXPECT_EQ(type, c.Type) << c.VkFormat;
        EXPECT_EQ(cs, c.ColourSpace) << c.VkFormat;
    }
}

TEST(VulkanFormats, UnsupportedCodes)
{
    // Each refused code is paired with accepted neighbours on the second line. For example, 11 and
    // 12 are refused while 10 and 13 are not, and 1000156001 and 1000156033 are refused while
    // 1000156000 and 1000156034 are accepted, so a boundary that shifts by one fails here.
    for (const uint32_t vk : {11u, 12u, 39u, 47u, 51u, 57u, 60u, 67u, 72u, 94u, 1000156001u, 1000156033u})
        EXPECT_TRUE(IsUnsupportedVkFormat(vk)) << vk;
    for (const uint32_t vk : {10u, 13u, 50u, 58u, 95u, 1000156000u, 1000156034u})
        EXPECT_FALSE(IsUnsupportedVkFormat(vk)) << vk;
}

// GetVkTypeSize returns the byte size of the unit that a code's texels are stored in. It gives 1
// for byte-per-channel and block codes (133 is BC1 in the write cases), 2 or 4 for codes packed
// into one word, and 0 for an unknown code such as 999.
TEST(VulkanFormats, TypeSizeFollowsThePackingOfTheCode)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {37, 1}, {4, 2}, {2, 2}, {8, 2}, {70, 2}, {98, 4}, {122, 4}, {123, 4}, {124, 2},
        {125, 4}, {127, 1}, {129, 4}, {130, 4}, {133, 1}, {157, 1}, {1000156000, 1}, {999, 0}};
    for (const auto& [vk, size] : cases)
        EXPECT_EQ(GetVkTypeSize(vk), size) << vk;
}

} // namespace
