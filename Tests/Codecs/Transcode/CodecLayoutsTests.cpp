/*
 * Checks GetDecompressedFormat against a table of rows. Each row names a pixel format id, whether
 * it is for encoding or decoding, and a channel type. The call must return the expected
 * uncompressed layout and write the expected channel type through its out-parameter. Each
 * SLayoutCase row runs once through the parameterised CodecLayoutTable test, and LayoutCaseLabel
 * names it.
 */
#include "CaseNames.h"
#include "Codecs/CodecLayouts.h"

#include <gtest/gtest.h>

using namespace zyntexture;

namespace {

// One table row: the inputs passed to GetDecompressedFormat (id, forEncoder, givenType), then the
// expected layout (format) and channel type (type).
struct SLayoutCase {
    uint32_t id;
    bool forEncoder;
    uint32_t givenType;
    ZYNTexLibPixelFormat format;
    uint32_t type;
};

// Builds each case's name from the format's label, the direction and the numeric given type. For
// example, an encoder row reads "<label> to encode from type N".
std::string LayoutCaseLabel(const SLayoutCase& c)
{
    return zyntest::PixelFormatLabel(c.id) + (c.forEncoder ? " to encode from type " : " decoded as type ") +
           std::to_string(c.givenType);
}

// The layout the table expects for FirstUnsized.
constexpr ZYNTexLibPixelFormat kAX = MakePixelFormat('a', 'x', 0, 0, 8, 24, 0, 0);

class CodecLayoutTable : public ::testing::TestWithParam<SLayoutCase> {};

TEST_P(CodecLayoutTable, GivesLayoutAndType)
{
    const SLayoutCase& c = GetParam();
    // Starts at 99, so a call that never writes the out-parameter fails the type check instead of
    // passing by chance.
    uint32_t type = 99;
    EXPECT_EQ(GetDecompressedFormat(c.id, c.forEncoder, c.givenType, type), c.format);
    EXPECT_EQ(type, c.type);
}

using namespace PixelFormats;
// Rows go in the order listed. Each test's name comes from LayoutCaseLabel through CaseNameFrom.
INSTANTIATE_TEST_SUITE_P(
    Formats, CodecLayoutTable,
    ::testing::Values(
        // ETC decodes to fixed bytes and encodes from float by sign.
        SLayoutCase{ETC1, false, UnsignedShortNorm, RGB8, UnsignedByteNorm},
        SLayoutCase{ETC1, true, UnsignedByteNorm, RGBA32, UnsignedFloat},
        SLayoutCase{ETC1, true, SignedByteNorm, RGBA32, SignedFloat},
        SLayoutCase{ETC2_RGBA, false, UnsignedShortNorm, RGBA8, UnsignedByteNorm},
        SLayoutCase{EAC_R11, false, SignedByteNorm, R16, SignedShortNorm},
        SLayoutCase{EAC_RG11, false, UnsignedByteNorm, RG16, UnsignedShortNorm},
        SLayoutCase{BC4, false, UnsignedByteNorm, R8, UnsignedByteNorm},
        SLayoutCase{BC4, false, SignedFloat, R8, SignedByteNorm},
        SLayoutCase{BC5, true, SignedByteNorm, RGBA8, SignedByteNorm},
        SLayoutCase{ASTC_4x4, false, SignedFloat, RGBA16, SignedFloat},
        SLayoutCase{ASTC_6x6x6, true, UnsignedByteNorm, RGBA8, UnsignedByteNorm},
        SLayoutCase{ZYNTCI_HDR_6bpp, true, UnsignedByteNorm, RGB32, SignedFloat},
        SLayoutCase{ZYNTCI_2bpp_RGB, false, UnsignedInteger, RGBA8, UnsignedByte},
        SLayoutCase{BASISU_UASTC, true, UnsignedByteNorm, RGBA8, UnsignedByteNorm},
        // Ids without a codec, a row or both.
        SLayoutCase{UYVY, false, UnsignedByteNorm, RGBA8, UnsignedByteNorm},
        SLayoutCase{600, false, UnsignedShortNorm, RGBA8, UnsignedByteNorm},
        SLayoutCase{NumCompressedPFs, true, UnsignedByteNorm, RGBA8, UnsignedByteNorm},
        // Unsized layouts keep their types unnarrowed, in threes.
        SLayoutCase{FirstUnsized, false, UnsignedShortNorm, kAX, UnsignedShortNorm},
        SLayoutCase{703, false, UnsignedShortNorm, R8, UnsignedShortNorm},
        SLayoutCase{705, true, SignedShortNorm, R8, SignedByteNorm},
        SLayoutCase{706, false, UnsignedByteNorm, R16, UnsignedShortNorm},
        SLayoutCase{774, false, UnsignedByteNorm, SharedExponentR9G9B9E5, UnsignedFloat},
        SLayoutCase{823, true, UnsignedByteNorm, YUV_3Plane_444, UnsignedByteNorm},
        SLayoutCase{LastUnsized, false, UnsignedByteNorm, YVU_3Plane_420, UnsignedByteNorm}),
        zyntest::CaseNameFrom(LayoutCaseLabel));

} // namespace
