/*
 * Checks the two-way mapping between the library's pixel descriptions and the OpenGL codes used in
 * KTX 1.1 headers. GetGLFormat turns a pixel format, channel type and colour space into internal,
 * base, format and type codes plus a type size. PixelFormatFromGL goes the other way, from
 * internal format, format and type. Parameterised cases pin single mappings in each direction. The
 * table tests walk every row from GetGLFormatRows and use its Direction to decide which rows must
 * write, read back, or not be hidden by another row; a failed write lookup must leave every output
 * zero.
 */
#include "CaseNames.h"
#include "FormatCodes/GLFormats.h"
#include "KTX1TestUtil.h"

#include "ZYNTexLib/PixelFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace zyntexture;
using namespace ktx1test;

namespace {

// One write expectation. The inputs are the pixel format, channel type and colour space; ok is the
// expected return value. The last five fields are the codes and type size the call must leave, all
// zero where the lookup fails. Compressed rows expect glFormat and type 0 with a typeSize of 1.
struct SGLWriteCase {
    const char* name;
    uint64_t format;
    uint32_t channelType, colourSpace;
    bool ok;
    uint32_t internal, base, glFormat, type, typeSize;
};

// Parameterised fixture: each instance runs GivesCodes on one SGLWriteCase.
class GLWrite : public ::testing::TestWithParam<SGLWriteCase> {};

TEST_P(GLWrite, GivesCodes)
{
    const SGLWriteCase& c = GetParam();
    // Every output starts at 1, so the failing cases prove the function clears each one to 0
    // rather than leaving it untouched.
    uint32_t internal = 1, base = 1, glFormat = 1, type = 1, typeSize = 1;
    EXPECT_EQ(GetGLFormat(c.format, c.channelType, c.colourSpace, internal, base, glFormat, type, typeSize), c.ok);
    // Comparing one tuple reports all five codes together when any of them differs.
    EXPECT_EQ(std::make_tuple(internal, base, glFormat, type, typeSize),
              std::make_tuple(c.internal, c.base, c.glFormat, c.type, c.typeSize));
}

// Several cases give an unexpected result. BT.709 writes the linear codes. Signed-normalised and
// integer data have no sRGB code, so they fall back to the linear one. Integer 16-bit luminance
// falls back to red. DXT2 borrows the DXT3 code, and BGRA keeps the sized RGBA8 internal format
// while naming BGRA as its format. Every failing case expects all outputs to be zero.
INSTANTIATE_TEST_SUITE_P(Cases, GLWrite, ::testing::Values(
    SGLWriteCase{"rgba8 linear", PixelFormats::RGBA8, UnsignedByteNorm, eLinearRGB, true, gl::RGBA8, gl::RGBA, gl::RGBA, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"rgba8 sRGB", PixelFormats::RGBA8, UnsignedByteNorm, esRGB, true, gl::SRGB8_ALPHA8, gl::RGBA, gl::RGBA, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"rgba8 BT.709 is linear", PixelFormats::RGBA8, UnsignedByteNorm, eBT709, true, gl::RGBA8, gl::RGBA, gl::RGBA, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"rgba8 UB is integer", PixelFormats::RGBA8, UnsignedByte, eLinearRGB, true, gl::RGBA8UI, gl::RGBA_INTEGER, gl::RGBA_INTEGER, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"rgb8 SBN sRGB has no sRGB code", PixelFormats::RGB8, SignedByteNorm, esRGB, true, gl::RGB8_SNORM, gl::RGB, gl::RGB, gl::BYTE, 1},
    SGLWriteCase{"rgba16 SF", PixelFormats::RGBA16, SignedFloat, eLinearRGB, true, gl::RGBA16F, gl::RGBA, gl::RGBA, gl::HALF_FLOAT, 2},
    SGLWriteCase{"rgb32 SF", PixelFormats::RGB32, SignedFloat, eLinearRGB, true, gl::RGB32F, gl::RGB, gl::RGB, gl::FLOAT, 4},
    SGLWriteCase{"r16 USN", PixelFormats::R16, UnsignedShortNorm, eLinearRGB, true, gl::R16, gl::RED, gl::RED, gl::UNSIGNED_SHORT, 2},
    SGLWriteCase{"r16 UBN has no codes", PixelFormats::R16, UnsignedByteNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"l8 luminance", PixelFormats::L8, UnsignedByteNorm, eLinearRGB, true, gl::LUMINANCE8, gl::LUMINANCE, gl::LUMINANCE, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"l8 sRGB", PixelFormats::L8, UnsignedByteNorm, esRGB, true, gl::SLUMINANCE8, gl::LUMINANCE, gl::LUMINANCE, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"la8 sRGB", PixelFormats::LA8, UnsignedByteNorm, esRGB, true, gl::SLUMINANCE8_ALPHA8, gl::LUMINANCE_ALPHA, gl::LUMINANCE_ALPHA, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"r8 sRGB", PixelFormats::R8, UnsignedByteNorm, esRGB, true, gl::SR8_EXT, gl::RED, gl::RED, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"rg8 sRGB", PixelFormats::RG8, UnsignedByteNorm, esRGB, true, gl::SRG8_EXT, gl::RG, gl::RG, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"r8 UB sRGB has no sRGB code", PixelFormats::R8, UnsignedByte, esRGB, true, gl::R8UI, gl::RED_INTEGER, gl::RED_INTEGER, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"l16 US has no luminance code: red", PixelFormats::L16, UnsignedShort, eLinearRGB, true, gl::R16UI, gl::RED_INTEGER, gl::RED_INTEGER, gl::UNSIGNED_SHORT, 2},
    SGLWriteCase{"BC4 SBN", BC4, SignedByteNorm, eLinearRGB, true, gl::COMPRESSED_SIGNED_RED_RGTC1, gl::RED, 0, 0, 1},
    SGLWriteCase{"BC4 SBN sRGB", BC4, SignedByteNorm, esRGB, true, gl::COMPRESSED_SIGNED_RED_RGTC1, gl::RED, 0, 0, 1},
    SGLWriteCase{"BC4 UB", BC4, UnsignedByte, eLinearRGB, true, gl::COMPRESSED_RED_RGTC1, gl::RED, 0, 0, 1},
    SGLWriteCase{"DXT2 uses the DXT3 code", DXT2, UnsignedByteNorm, eLinearRGB, true, gl::COMPRESSED_RGBA_S3TC_DXT3, gl::RGBA, 0, 0, 1},
    SGLWriteCase{"BC1 is labelled with alpha", BC1, UnsignedByteNorm, eLinearRGB, true, gl::COMPRESSED_RGBA_S3TC_DXT1, gl::RGBA, 0, 0, 1},
    SGLWriteCase{"BC1 sRGB", BC1, UnsignedByteNorm, esRGB, true, gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT1, gl::RGBA, 0, 0, 1},
    SGLWriteCase{"bgra8 takes the sized RGBA8", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, eLinearRGB, true, gl::RGBA8, gl::BGRA, gl::BGRA, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"bgra8 sRGB", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, esRGB, true, gl::SRGB8_ALPHA8, gl::BGRA, gl::BGRA, gl::UNSIGNED_BYTE, 1},
    SGLWriteCase{"ETC1 sRGB takes the ETC2 sRGB code", ETC1, UnsignedByteNorm, esRGB, true, gl::COMPRESSED_SRGB8_ETC2, gl::RGB, 0, 0, 1},
    SGLWriteCase{"ASTC 12x12 sRGB", ASTC_12x12, UnsignedByteNorm, esRGB, true, 0x93DD, gl::RGBA, 0, 0, 1},
    SGLWriteCase{"ASTC 6x6x6", ASTC_6x6x6, UnsignedByteNorm, eLinearRGB, true, 0x93C9, gl::RGBA, 0, 0, 1},
    SGLWriteCase{"ZYNTC II 4 bpp sRGB", ZYNTCII_4bpp, UnsignedByteNorm, esRGB, true, 0x93F1, gl::RGBA, 0, 0, 1},
    SGLWriteCase{"shared exponent", SharedExponentR9G9B9E5, UnsignedFloat, eLinearRGB, true, gl::RGB9_E5, gl::RGB, gl::RGB, gl::UNSIGNED_INT_5_9_9_9_REV, 4},
    SGLWriteCase{"11- and 10-bit floats", MakePixelFormat('b', 'g', 'r', 0, 10, 11, 11, 0), UnsignedFloat, eLinearRGB, true, gl::R11F_G11F_B10F, gl::RGB, gl::RGB, gl::UNSIGNED_INT_10F_11F_11F_REV, 4},
    SGLWriteCase{"unorm fields of 11 and 10 bits have no codes", MakePixelFormat('b', 'g', 'r', 0, 10, 11, 11, 0), UnsignedByteNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"abgr 2,10,10,10 UI", kABGR2101010, UnsignedInteger, eLinearRGB, true, gl::RGB10_A2UI, gl::RGBA_INTEGER, gl::RGBA_INTEGER, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    // Every unsigned normalised type stores the same 10- and 2-bit fields.
    SGLWriteCase{"abgr 2,10,10,10 UIN", kABGR2101010, UnsignedIntegerNorm, eLinearRGB, true, gl::RGB10_A2, gl::RGBA, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    SGLWriteCase{"abgr 2,10,10,10 UBN", kABGR2101010, UnsignedByteNorm, eLinearRGB, true, gl::RGB10_A2, gl::RGBA, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    SGLWriteCase{"abgr 2,10,10,10 USN", kABGR2101010, UnsignedShortNorm, eLinearRGB, true, gl::RGB10_A2, gl::RGBA, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    SGLWriteCase{"abgr 2,10,10,10 SBN has no codes", kABGR2101010, SignedByteNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"abgr 2,10,10,10 UB has no codes", kABGR2101010, UnsignedByte, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"xbgr 2,10,10,10 UIN", kXBGR2101010, UnsignedIntegerNorm, eLinearRGB, true, gl::RGB10, gl::RGB, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    SGLWriteCase{"xbgr 2,10,10,10 UBN", kXBGR2101010, UnsignedByteNorm, eLinearRGB, true, gl::RGB10, gl::RGB, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    SGLWriteCase{"xbgr 2,10,10,10 USN", kXBGR2101010, UnsignedShortNorm, eLinearRGB, true, gl::RGB10, gl::RGB, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV, 4},
    SGLWriteCase{"xbgr 2,10,10,10 SIN has no codes", kXBGR2101010, SignedIntegerNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"xbgr 2,10,10,10 US has no codes", kXBGR2101010, UnsignedShort, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"dx 16,16 takes a 32-bit type", MakePixelFormat('d', 'x', 0, 0, 16, 16, 0, 0), UnsignedShortNorm, eLinearRGB, true, gl::DEPTH_COMPONENT16, gl::DEPTH_COMPONENT, gl::DEPTH_COMPONENT, gl::UNSIGNED_INT, 4},
    SGLWriteCase{"d 24 has no 3-byte GL type", MakePixelFormat('d', 0, 0, 0, 24, 0, 0, 0), UnsignedIntegerNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"BC7 has no codes", BC7, UnsignedByteNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"RGBM has no codes", RGBM, UnsignedByteNorm, eLinearRGB, false, 0, 0, 0, 0, 0},
    SGLWriteCase{"no format", NumCompressedPFs, UnsignedByteNorm, eLinearRGB, false, 0, 0, 0, 0, 0}), zyntest::CaseName());

// One read expectation: the three GL codes as a header holds them, whether the lookup succeeds,
// and the description it must produce. The expected colour space is 1 for sRGB codes and 0
// otherwise.
struct SGLReadCase {
    const char* name;
    uint32_t internal, glFormat, type;
    bool ok;
    uint64_t format;
    uint32_t channelType, colourSpace;
};

// Parameterised fixture: each instance runs GivesDescription on one SGLReadCase.
class GLRead : public ::testing::TestWithParam<SGLReadCase> {};

TEST_P(GLRead, GivesDescription)
{
    const SGLReadCase& c = GetParam();
    uint64_t format = 0;
    // No case expects 99, so a successful call that left channelType or colourSpace unset would
    // fail.
    uint32_t channelType = 99, colourSpace = 99;
    // ASSERT stops the test on a wrong return value, so the outputs of a failed lookup are never
    // compared.
    ASSERT_EQ(PixelFormatFromGL(format, channelType, colourSpace, c.internal, c.glFormat, c.type), c.ok);
    if (c.ok) {
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(channelType, c.channelType);
        EXPECT_EQ(colourSpace, c.colourSpace);
    }
}

// A sized internal format decides the result on its own, as the RGBA8 case with a FLOAT type
// shows. Unsized ones such as GL_RGBA need the type, and the packed 2_10_10_10 types keep their
// packed layout. The refused cases cover unsized formats whose type does not fit, codes with no
// row, and input that is all zeros or all ones.
INSTANTIATE_TEST_SUITE_P(Cases, GLRead, ::testing::Values(
    SGLReadCase{"unsized RGBA ushort", gl::RGBA, 0x1234, gl::UNSIGNED_SHORT, true, PixelFormats::RGBA16, UnsignedShortNorm, 0},
    SGLReadCase{"sized RGBA8 ignores type", gl::RGBA8, 0, gl::FLOAT, true, PixelFormats::RGBA8, UnsignedByteNorm, 0},
    SGLReadCase{"unsized RGB half (OES)", gl::RGB, gl::RGB, gl::HALF_FLOAT_OES, true, PixelFormats::RGB16, SignedFloat, 0},
    SGLReadCase{"unsized RGBA 2_10_10_10_REV", gl::RGBA, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, true, kABGR2101010, UnsignedIntegerNorm, 0},
    SGLReadCase{"unsized SRGB_ALPHA ubyte", gl::SRGB_ALPHA, gl::RGBA, gl::UNSIGNED_BYTE, true, PixelFormats::RGBA8, UnsignedByteNorm, 1},
    SGLReadCase{"RGB10 keeps its packed layout", gl::RGB10, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV, true, kXBGR2101010, UnsignedIntegerNorm, 0},
    SGLReadCase{"RGB10_A2UI keeps its packed layout", gl::RGB10_A2UI, gl::RGBA_INTEGER, gl::UNSIGNED_INT_2_10_10_10_REV, true, kABGR2101010, UnsignedInteger, 0},
    SGLReadCase{"RGB10_A2", gl::RGB10_A2, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, true, kABGR2101010, UnsignedIntegerNorm, 0},
    SGLReadCase{"sized RGBA8 in BGRA order", gl::RGBA8, gl::BGRA, gl::UNSIGNED_BYTE, true, MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 0},
    SGLReadCase{"sized SRGB8_ALPHA8 in BGRA order", gl::SRGB8_ALPHA8, gl::BGRA, gl::UNSIGNED_BYTE, true, MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 1},
    SGLReadCase{"unsized BGRA of older files", gl::BGRA, gl::BGRA, gl::UNSIGNED_BYTE, true, MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 0},
    SGLReadCase{"DXT1 without alpha still reads as BC1", gl::COMPRESSED_RGB_S3TC_DXT1, 0, 0, true, BC1, UnsignedByteNorm, 0},
    SGLReadCase{"DEPTH32F_STENCIL8: depth in the low word", gl::DEPTH32F_STENCIL8, gl::DEPTH_STENCIL, gl::FLOAT_32_UNSIGNED_INT_24_8_REV, true, MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), SignedFloat, 0},
    SGLReadCase{"DXT3 reads as BC2", gl::COMPRESSED_RGBA_S3TC_DXT3, 0, 0, true, BC2, UnsignedByteNorm, 0},
    SGLReadCase{"DXT1 with alpha reads as BC1", gl::COMPRESSED_RGBA_S3TC_DXT1, 0, 0, true, BC1, UnsignedByteNorm, 0},
    SGLReadCase{"sRGB DXT1 with alpha", gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT1, 0, 0, true, BC1, UnsignedByteNorm, 1},
    SGLReadCase{"signed EAC RG11", gl::COMPRESSED_SIGNED_RG11_EAC, 0, 0, true, EAC_RG11, SignedShortNorm, 0},
    SGLReadCase{"RGBA4 reads USN", gl::RGBA4, 0, 0, true, MakePixelFormat('r', 'g', 'b', 'a', 4, 4, 4, 4), UnsignedShortNorm, 0},
    SGLReadCase{"DEPTH_COMPONENT24", gl::DEPTH_COMPONENT24, 0, 0, true, MakePixelFormat('d', 'x', 0, 0, 24, 8, 0, 0), UnsignedIntegerNorm, 0},
    SGLReadCase{"DEPTH_COMPONENT16 with uint", gl::DEPTH_COMPONENT16, 0, gl::UNSIGNED_INT, true, MakePixelFormat('d', 'x', 0, 0, 16, 16, 0, 0), UnsignedShortNorm, 0},
    SGLReadCase{"DEPTH_COMPONENT16 with float", gl::DEPTH_COMPONENT16, 0, gl::FLOAT, false, 0, 0, 0},
    SGLReadCase{"STENCIL_INDEX4", gl::STENCIL_INDEX4, 0, 0, true, MakePixelFormat('s', 0, 0, 0, 4, 0, 0, 0), UnsignedByte, 0},
    SGLReadCase{"GL_ALPHA16", gl::ALPHA16, 0, 0, true, MakePixelFormat('a', 0, 0, 0, 16, 0, 0, 0), UnsignedShortNorm, 0},
    SGLReadCase{"unsized LUMINANCE float refused", gl::LUMINANCE, 0, gl::FLOAT, false, 0, 0, 0},
    SGLReadCase{"unsized RGBA with a packed RGB type", gl::RGBA, 0, gl::UNSIGNED_SHORT_5_6_5, false, 0, 0, 0},
    SGLReadCase{"GL_SRGB refused", gl::SRGB, 0, gl::UNSIGNED_BYTE, false, 0, 0, 0},
    SGLReadCase{"GL_RGB5 refused", gl::RGB5, 0, 0, false, 0, 0, 0},
    SGLReadCase{"BC7 code refused", 0x8E8C, 0, 0, false, 0, 0, 0},
    SGLReadCase{"zero refused", 0, 0, 0, false, 0, 0, 0},
    SGLReadCase{"all ones refused", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, 0, 0, 0}), zyntest::CaseName());

// The map is one table: every row that the writer uses must read back to the
// description it was written from (or, for write-only aliases, to a readable
// row with the same codes), and no readable row may hide behind another.
TEST(GLFormatTable, EveryWrittenCodeReadsBack)
{
    size_t count = 0;
    // GetGLFormatRows returns the table and writes its row count into count.
    const SGLFormatRow* rows = GetGLFormatRows(count);
    for (size_t i = 0; i < count; ++i) {
        const SGLFormatRow& row = rows[i];
        // Only rows the writer may use are traced here; ReadOnly rows are checked by
        // NoReadableRowIsShadowed.
        if (row.Direction == EGLMapDirection::ReadOnly)
            continue;
        // The row's SRGB flag picks the colour space to ask for, so each writable row is looked up
        // exactly as it is stored.
        const uint32_t colourSpace = row.SRGB ? esRGB : eLinearRGB;
        uint32_t internal = 0, base = 0, glFormat = 0, type = 0, typeSize = 0;
        // Streaming i into the assertion tags any failure with the row index.
        ASSERT_TRUE(GetGLFormat(row.PixelFormat, row.ChannelType, colourSpace, internal, base, glFormat, type, typeSize)) << i;
        uint64_t format = 0;
        uint32_t channelType = 0, readSpace = 0;
        // The codes just written must be accepted by the reader, which closes the write-then-read
        // trace.
        ASSERT_TRUE(PixelFormatFromGL(format, channelType, readSpace, internal, glFormat, type)) << i;
        EXPECT_EQ(readSpace, colourSpace) << i;
        // The bytes per pixel must survive even where an alias changes the id.
        EXPECT_EQ(GetBitsPerPixel(format), GetBitsPerPixel(row.PixelFormat)) << i;
        // Only Both rows must return their own id and channel type. An alias may land on another
        // row that has the same bit count. For example, DXT2 is written with the DXT3 code, and
        // that code reads back as BC2.
        if (row.Direction == EGLMapDirection::Both) {
            EXPECT_EQ(format, row.PixelFormat) << i;
            EXPECT_EQ(channelType, row.ChannelType) << i;
        }
        // Uncompressed layouts: the GL type must cover whole pixels.
        if (!IsCompressedFormat(row.PixelFormat)) {
            // Examples: RGB8 is 24 bits with a 1-byte type, and 24 % 8 = 0. The 11/11/10 float
            // layout is 32 bits with a 4-byte type, and 32 % 32 = 0. A 24-bit depth layout would
            // need a 3-byte type, which is why that write case fails.
            EXPECT_EQ(GetBitsPerPixel(row.PixelFormat) % (8 * typeSize), 0u) << i;
        }
    }
}

TEST(GLFormatTable, NoReadableRowIsShadowed)
{
    size_t count = 0;
    const SGLFormatRow* rows = GetGLFormatRows(count);
    for (size_t i = 0; i < count; ++i) {
        // WriteOnly rows are aliases that the reader need not return, so only ReadOnly and Both
        // rows are read here.
        if (rows[i].Direction == EGLMapDirection::WriteOnly)
            continue;
        uint64_t format = 0;
        uint32_t channelType = 0, colourSpace = 0;
        // Reading a row's own three codes must give that row back. If another row with the same
        // codes matched instead, the tuple below would differ.
        ASSERT_TRUE(PixelFormatFromGL(format, channelType, colourSpace, rows[i].InternalFormat, rows[i].Format, rows[i].Type)) << i;
        // The reader reports colour space as 1 for sRGB rows and 0 otherwise, matching the GLRead
        // cases.
        EXPECT_EQ(std::make_tuple(format, channelType, colourSpace),
                  std::make_tuple(rows[i].PixelFormat, rows[i].ChannelType, rows[i].SRGB ? 1u : 0u)) << "row " << i;
    }
}

// KTX 1.1 readers size the data from glInternalFormat and refuse a file whose
// internal format is one of the unsized ones (which name no storage), so the
// writer uses only sized or compressed internal formats.
TEST(GLFormatTable, WrittenInternalFormatsAreSized)
{
    // GL base formats that name channels but no storage; none of them may appear as a written
    // internal format.
    const std::set<uint32_t> unsized = {gl::RED, gl::RG, gl::RGB, gl::RGBA, gl::BGRA, gl::ALPHA, gl::LUMINANCE,
                                        gl::LUMINANCE_ALPHA, gl::SRGB, gl::SRGB_ALPHA, gl::RED_INTEGER,
                                        gl::RG_INTEGER, gl::RGB_INTEGER, gl::RGBA_INTEGER, gl::DEPTH_COMPONENT,
                                        gl::DEPTH_STENCIL, gl::STENCIL_INDEX};
    size_t count = 0;
    const SGLFormatRow* rows = GetGLFormatRows(count);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].Direction == EGLMapDirection::ReadOnly)
            continue;
        // On failure, the message prints the offending internal format in hex.
        EXPECT_EQ(unsized.count(rows[i].InternalFormat), 0u) << "row " << i << " writes 0x" << std::hex << rows[i].InternalFormat;
        // Uncompressed data names its layout; compressed data has neither.
        EXPECT_EQ(rows[i].Format == 0, rows[i].Type == 0) << "row " << i;
    }
}

// HDR blocks (channel type SF) share the linear code with LDR ones; the sRGB
// codes name LDR blocks only, so HDR in sRGB has no code.
TEST(GLFormatTable, EveryASTCFootprintHasCodesInIdOrder)
{
    // Walks every id from ASTC_4x4 to ASTC_6x6x6, so the ASTC ids must be contiguous: any other id
    // in the range would make the ASSERTs below fail.
    for (uint32_t id = ASTC_4x4; id <= ASTC_6x6x6; ++id) {
        // base, glFormat, type and typeSize are shared scratch across the three calls; only the
        // internal codes are compared.
        uint32_t linear = 0, srgb = 0, hdr = 0, base = 0, glFormat = 0, type = 0, typeSize = 0;
        ASSERT_TRUE(GetGLFormat(id, UnsignedByteNorm, eLinearRGB, linear, base, glFormat, type, typeSize));
        ASSERT_TRUE(GetGLFormat(id, UnsignedByteNorm, esRGB, srgb, base, glFormat, type, typeSize));
        ASSERT_TRUE(GetGLFormat(id, SignedFloat, eLinearRGB, hdr, base, glFormat, type, typeSize));
        // 2-D footprints count up from 0x93B0 and 3-D ones from 0x93C0. For example, the ASTC
        // 12x12 sRGB write case expects 0x93DD, which is 0x93BD + 0x20, so ASTC_12x12 lies 13 ids
        // after ASTC_4x4. ASTC 6x6x6 expects 0x93C9, so it lies 9 ids after ASTC_3x3x3.
        const uint32_t expected = id <= ASTC_12x12 ? 0x93B0 + (id - ASTC_4x4) : 0x93C0 + (id - ASTC_3x3x3);
        EXPECT_EQ(linear, expected);
        // Each sRGB code is its linear code plus 0x20.
        EXPECT_EQ(srgb, expected + 0x20);
        EXPECT_EQ(hdr, expected);
        // Sentinels of 1 show that the refused HDR sRGB lookup clears every output to 0.
        uint32_t none = 1;
        base = glFormat = type = typeSize = 1;
        EXPECT_FALSE(GetGLFormat(id, SignedFloat, esRGB, none, base, glFormat, type, typeSize)) << id;
        EXPECT_EQ(std::make_tuple(none, base, glFormat, type, typeSize), std::make_tuple(0u, 0u, 0u, 0u, 0u)) << id;
    }
}

} // namespace
