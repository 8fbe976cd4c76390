/*
 * Checks the pixel-format accessors on chosen ids. A parameterised table gives each format's
 * expected channel count, bits per pixel, block dimensions and plane count, and each case is named
 * by its format. Further tests cover format families and which ids count as compressed, the
 * channel index map of a packed format, channel letters, and the bit width and signedness of each
 * variable type.
 */
#include "CaseNames.h"
#include "ZYNTexLib/PixelFormat.h"

#include <gtest/gtest.h>

using namespace zyntexture;

namespace {

// Four channel letters and their bit widths packed into one id; here blue sits first and alpha
// last.
constexpr ZYNTexLibPixelFormat kBGRA8 = MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8);

struct SDescriptorCase {
    ZYNTexLibPixelFormat format;
    uint32_t channels, bpp, bx, by, bz, planes;
};

class DescriptorTable : public ::testing::TestWithParam<SDescriptorCase> {};

TEST_P(DescriptorTable, MatchesFormat)
{
    const SDescriptorCase& c = GetParam();
    // Starts at 0 so a dimension the call leaves unwritten shows up as 0, not as stray stack data.
    uint32_t x = 0, y = 0, z = 0;
    GetBlockDimensions(c.format, x, y, z);
    EXPECT_EQ(GetChannelCount(c.format), c.channels);
    EXPECT_EQ(GetBitsPerPixel(c.format), c.bpp);
    EXPECT_EQ(x, c.bx);
    EXPECT_EQ(y, c.by);
    EXPECT_EQ(z, c.bz);
    EXPECT_EQ(GetPlaneCount(c.format), c.planes);
}

// Rows with bpp 0 (ASTC, BC6, BC7) report no fixed bit rate; NumCompressedPFs and 600 get the
// fallbacks: no channels, no bits, a 1 x 1 x 1 block and one plane.
INSTANTIATE_TEST_SUITE_P(Formats, DescriptorTable, ::testing::Values(
    SDescriptorCase{PixelFormats::RGBA8, 4, 32, 1, 1, 1, 1},
    SDescriptorCase{PixelFormats::R8, 1, 8, 1, 1, 1, 1},
    // 'q' is not a channel: not counted as one, but its bits still count.
    SDescriptorCase{MakePixelFormat('q', 0, 0, 0, 8, 0, 0, 0), 0, 8, 1, 1, 1, 1},
    SDescriptorCase{ZYNTCI_2bpp_RGB, 3, 2, 16, 8, 1, 1},
    SDescriptorCase{ASTC_6x6, 4, 0, 6, 6, 1, 1},
    SDescriptorCase{ASTC_4x4x4, 4, 0, 4, 4, 4, 1},
    SDescriptorCase{UYVY12LSB_422, 3, 32, 2, 1, 1, 1},
    SDescriptorCase{BC6, 4, 0, 1, 1, 1, 1},
    SDescriptorCase{BC7, 4, 0, 1, 1, 1, 1},
    SDescriptorCase{YUV_3Plane_444, 3, 24, 1, 1, 1, 3},
    SDescriptorCase{YUV_2Plane_420, 3, 12, 2, 2, 1, 2},
    SDescriptorCase{796, 3, 24, 1, 1, 1, 2},
    SDescriptorCase{823, 3, 24, 1, 1, 1, 3},
    SDescriptorCase{NumCompressedPFs, 0, 0, 1, 1, 1, 1},
    SDescriptorCase{600, 0, 0, 1, 1, 1, 1}), zyntest::CaseNameFrom(&SDescriptorCase::format));

TEST(PixelFormat, AstcAndBcWithoutSizeHaveNoBitsPerPixel)
{
    // Walks the ids from ASTC_4x4 to ASTC_6x6x6 inclusive; every one must report 0 bits per pixel.
    for (uint32_t id = ASTC_4x4; id <= ASTC_6x6x6; ++id)
        EXPECT_EQ(GetBitsPerPixel(id), 0u) << id;
}

TEST(PixelFormat, Families)
{
    // 700 falls in the unsized family, while RGBM and NumCompressedPFs have no codec family; RGBM
    // still counts as compressed.
    EXPECT_EQ(GetFormatFamily(700), ZYNTexLibFormatFamily::Unsized);
    EXPECT_EQ(GetFormatFamily(RGBM), ZYNTexLibFormatFamily::None);
    EXPECT_EQ(GetFormatFamily(NumCompressedPFs), ZYNTexLibFormatFamily::None);
    EXPECT_EQ(GetFormatFamily(ETC2_RGBA), ZYNTexLibFormatFamily::ETC);
    EXPECT_EQ(GetFormatFamily(EAC_RG11), ZYNTexLibFormatFamily::EAC);
    EXPECT_EQ(GetFormatFamily(ZYNTCII_HDR_8bpp), ZYNTexLibFormatFamily::ZYNTCHDR);
    EXPECT_EQ(GetFormatFamily(BASISU_UASTC), ZYNTexLibFormatFamily::BASISU);
    EXPECT_TRUE(IsCompressedFormat(RGBM));
    EXPECT_FALSE(IsCompressedFormat(PixelFormats::RGBA8));
}

TEST(PixelFormat, ChannelIndexMap)
{
    // Indexed by channel name; each entry is that channel's position in the format, or -1 where
    // the format lacks it.
    int32_t map[eNumChannelNames];
    ASSERT_TRUE(GetChannelIndexMap(kBGRA8, map));
    // Four names are found, at positions 2, 1, 0 and 3 of kBGRA8; all other names map to -1.
    const int32_t expected[eNumChannelNames] = {-1, 2, 1, 0, 3, -1, -1, -1, -1, -1};
    for (uint32_t i = 0; i < eNumChannelNames; ++i)
        EXPECT_EQ(map[i], expected[i]) << i;

    // A block-compressed format has no per-channel layout: the call returns false and must leave
    // the array as it was, checked on entry 0.
    int32_t untouched[eNumChannelNames] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(GetChannelIndexMap(BC1, untouched));
    EXPECT_EQ(untouched[0], 7);
}

TEST(PixelFormat, LettersAndVariableTypes)
{
    // Only lowercase letters name channels, so 'R' gives eNoChannel; the out-of-range name 10
    // gives letter 0.
    EXPECT_EQ(ChannelNameFromLetter('x'), eChannelX);
    EXPECT_EQ(ChannelNameFromLetter('R'), eNoChannel);
    EXPECT_EQ(ChannelLetterFromName(eLuminance), 'l');
    EXPECT_EQ(ChannelLetterFromName(10), 0);
    // Indexed by variable type; the loop also reads index NumVarTypes, so each table holds one
    // more entry than there are types, and that last entry is width 0 and unsigned.
    const uint8_t widths[] = {8, 8, 8, 8, 16, 16, 16, 16, 32, 32, 32, 32, 32, 32, 0};
    const bool signs[] = {false, true, false, true, false, true, false, true,
                          false, true, false, true, true, false, false};
    for (uint32_t t = 0; t <= NumVarTypes; ++t) {
        EXPECT_EQ(GetVariableTypeBitWidth(t), widths[t]) << t;
        EXPECT_EQ(IsSignedVariableType(t), signs[t]) << t;
    }
}

} // namespace
