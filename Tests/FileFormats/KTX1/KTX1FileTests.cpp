/*
 * Exercises KTX 1.1 reading and writing of CZYNTexture from end to end. Round-trip cases build a
 * texture with MakeTexture, serialise it with WriteKTX1 and parse it back with ReadKTX, then
 * compare header, counts and data. Layout tests read header words with U32At at the named offsets
 * to check the bytes the format fixes. Read tests hand-build files with SKTX1Builder to cover
 * shapes other writers produce. The refusal, truncation and write tests require every failure to
 * leave the texture's Data empty, or the writer's output empty with its ok flag false.
 */
#include "CaseNames.h"
#include "KTX1TestUtil.h"

#include "FormatCodes/GLFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace zyntexture;
using namespace ktx1test;

namespace {

// One round trip: the description to write and its shape. The cases list the shape as width,
// height, depth, mip levels, array members and faces.
struct SRoundTripCase {
    const char* name;
    uint64_t format;
    uint32_t channelType, colourSpace;
    SShape shape;
};

class KTX1RoundTrip : public ::testing::TestWithParam<SRoundTripCase> {};

TEST_P(KTX1RoundTrip, KeepsHeaderAndData)
{
    const SRoundTripCase& c = GetParam();
    const CZYNTexture original = MakeTexture(c.format, c.channelType, c.colourSpace, c.shape);
    // With an empty texture, the data comparison at the end would pass trivially.
    ASSERT_FALSE(original.Data.empty());
    bool ok = false;
    // ok receives the writer's success flag; the return value is the file bytes.
    const std::string bytes = WriteKTX1(original, &ok);
    ASSERT_TRUE(ok);
    // Every KTX 1.1 section is padded to four bytes, so a whole file is a multiple of four.
    EXPECT_EQ(bytes.size() % 4, 0u);

    CZYNTexture back;
    ASSERT_TRUE(ReadKTX(bytes, back));
    EXPECT_EQ(back.GetPixelFormat(), c.format);
    EXPECT_EQ(back.GetChannelType(), c.channelType);
    EXPECT_EQ(back.GetColourSpace(), c.colourSpace);
    EXPECT_EQ(back.Header.Width, c.shape.Width);
    EXPECT_EQ(back.Header.Height, c.shape.Height);
    EXPECT_EQ(back.Header.Depth, c.shape.Depth);
    EXPECT_EQ(back.GetNumMIPMaps(), c.shape.Levels);
    EXPECT_EQ(back.GetNumArrayMembers(), c.shape.Members);
    EXPECT_EQ(back.GetNumFaces(), c.shape.Faces);
    // Data must match byte for byte, so the reader has to strip the row and cube padding the
    // writer adds. For example, the 6-wide RGB8 cube has 18-byte rows that are stored as 20.
    EXPECT_TRUE(back.Data == original.Data);
}

// Odd widths give rows that need padding: 5 RGB8 texels are 15 bytes, padded to 16 in the file.
// Block formats use widths that are not multiples of the block size, such as 13 for ASTC 6x6.
INSTANTIATE_TEST_SUITE_P(Cases, KTX1RoundTrip, ::testing::Values(
    SRoundTripCase{"rgba8 with mips", PixelFormats::RGBA8, UnsignedByteNorm, 0, {16, 8, 1, 5, 1, 1}},
    SRoundTripCase{"rgba8 sRGB", PixelFormats::RGBA8, UnsignedByteNorm, 1, {5, 3, 1, 3, 1, 1}},
    SRoundTripCase{"rgb8 cube, padded rows", PixelFormats::RGB8, UnsignedByteNorm, 0, {6, 6, 1, 3, 1, 6}},
    SRoundTripCase{"rgb8 cube array", PixelFormats::RGB8, UnsignedByteNorm, 0, {5, 5, 1, 2, 3, 6}},
    SRoundTripCase{"r8 odd sizes with mips", PixelFormats::R8, UnsignedByteNorm, 0, {7, 3, 1, 3, 1, 1}},
    SRoundTripCase{"r8 array", PixelFormats::R8, UnsignedByteNorm, 0, {3, 3, 1, 1, 4, 1}},
    SRoundTripCase{"rgb16 half volume", PixelFormats::RGB16, SignedFloat, 0, {3, 5, 4, 3, 1, 1}},
    SRoundTripCase{"rgba32 float", PixelFormats::RGBA32, SignedFloat, 0, {4, 4, 1, 3, 1, 1}},
    SRoundTripCase{"rg8 integer one row", PixelFormats::RG8, UnsignedByte, 0, {9, 1, 1, 4, 1, 1}},
    SRoundTripCase{"abgr 2,10,10,10 UI", kABGR2101010, UnsignedInteger, 0, {3, 3, 1, 2, 1, 1}},
    SRoundTripCase{"xbgr 2,10,10,10 UIN", kXBGR2101010, UnsignedIntegerNorm, 0, {3, 3, 1, 1, 1, 1}},
    SRoundTripCase{"rgb 5,6,5", MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedShortNorm, 0, {3, 2, 1, 2, 1, 1}},
    SRoundTripCase{"shared exponent", SharedExponentR9G9B9E5, UnsignedFloat, 0, {3, 3, 1, 2, 1, 1}},
    SRoundTripCase{"BC1 with mips", BC1, UnsignedByteNorm, 0, {10, 6, 1, 4, 1, 1}},
    SRoundTripCase{"BC4 signed cube", BC4, SignedByteNorm, 0, {8, 8, 1, 4, 1, 6}},
    SRoundTripCase{"ETC2 RGBA sRGB array", ETC2_RGBA, UnsignedByteNorm, 1, {8, 4, 1, 1, 2, 1}},
    SRoundTripCase{"ASTC 6x6 sRGB", ASTC_6x6, UnsignedByteNorm, 1, {13, 7, 1, 4, 1, 1}},
    SRoundTripCase{"ASTC 4x4x4 volume", ASTC_4x4x4, UnsignedByteNorm, 0, {8, 8, 5, 2, 1, 1}},
    SRoundTripCase{"ZYNTC I 4 bpp", ZYNTCI_4bpp_RGBA, UnsignedByteNorm, 0, {16, 16, 1, 2, 1, 1}}), zyntest::CaseName());

// Byte layout of the file as the format prescribes it.
TEST(KTX1Layout, CubeOfRGB888Texels)
{
    const CZYNTexture cube = MakeTexture(PixelFormats::RGB8, UnsignedByteNorm, 0, {6, 6, 1, 1, 1, 6});
    const std::string bytes = WriteKTX1(cube);
    // A cube that is not an array stores 0 array elements.
    EXPECT_EQ(U32At(bytes, kArrayElements), 0u);
    EXPECT_EQ(U32At(bytes, kFaces), 6u);
    // The images start after the 64-byte header and the key/value area, whose length is the header
    // word at kKeyValueBytes.
    const size_t images = kHeaderEnd + U32At(bytes, kKeyValueBytes);
    EXPECT_EQ(U32At(bytes, images), 120u); // one face: 6 rows of 18 bytes plus 2 padding
    // A non-array cube gives its imageSize once, in 4 bytes, followed by six faces of 120 bytes
    // each.
    EXPECT_EQ(bytes.size(), images + 4 + 6 * 120);
    // The second row of face 1 starts after 18 texel bytes and 2 zero bytes.
    const size_t face1 = images + 4 + 120;
    EXPECT_EQ(bytes.substr(face1 + 18, 2), std::string(2, '\0'));
    // Memory holds no padding, so byte 18 of face 1 is the first texel of its second row; the file
    // places it at offset 20 within the face.
    EXPECT_EQ(uint8_t(bytes[face1 + 20]), cube.GetDataPtr(0, 0, 1, 0)[18]);
}

TEST(KTX1Layout, HeaderFieldsAndOrientationPair)
{
    // A 3 x 3 R8 image has rows of 3 bytes, each padded to 4 in the file.
    const CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 0, {3, 3, 1, 1, 1, 1});
    const std::string bytes = WriteKTX1(t);
    // The writer stores the endianness word as 0x04030201; the big-endian refusal case patches
    // this offset with the reversed value.
    EXPECT_EQ(U32At(bytes, 12), 0x04030201u);
    EXPECT_EQ(U32At(bytes, kGLType), gl::UNSIGNED_BYTE);
    EXPECT_EQ(U32At(bytes, kGLTypeSize), 1u);
    EXPECT_EQ(U32At(bytes, kGLFormat), gl::RED);
    EXPECT_EQ(U32At(bytes, kGLInternalFormat), gl::R8);
    EXPECT_EQ(U32At(bytes, kGLBaseInternalFormat), gl::RED);
    EXPECT_EQ(U32At(bytes, kPixelDepth), 0u);
    // 28 bytes: a 4-byte size word, then 14 key characters, a NUL and the 8-byte value, 27 in all,
    // padded to 28.
    EXPECT_EQ(U32At(bytes, kKeyValueBytes), 28u);
    EXPECT_EQ(bytes.substr(kHeaderEnd, 28), Pair("KTXorientation", std::string("S=r,T=d\0", 8)));
    // The 64-byte header plus the 28-byte key/value area puts the first imageSize at offset 92.
    EXPECT_EQ(U32At(bytes, 92), 12u); // rows of 3 bytes plus 1 padding byte
    // The first file row: three texel bytes, then a zero padding byte.
    EXPECT_EQ(bytes.substr(96, 4), std::string("\x01\x08\x0F\0", 4));
}

TEST(KTX1Layout, OneRowTextureIsOneDimensionalAndKeepsOrientation)
{
    CZYNTexture row = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {8, 1, 1, 1, 1, 1});
    // SetOrientation takes flags: 1 marks the first axis, GetOrientation(0) returns that flag, and
    // the key spells it S=l.
    row.SetOrientation(1);
    const std::string bytes = WriteKTX1(row);
    // A one-row texture is written as 1-D: pixelHeight is 0 and the key has no T entry.
    EXPECT_EQ(U32At(bytes, kPixelHeight), 0u);
    EXPECT_NE(bytes.find(std::string("S=l\0", 4)), std::string::npos);
    CZYNTexture back;
    ASSERT_TRUE(ReadKTX(bytes, back));
    // A pixelHeight of 0 is read back as a height of 1.
    EXPECT_EQ(back.Header.Height, 1u);
    EXPECT_EQ(back.GetOrientation(0), 1u);
    EXPECT_EQ(back.GetOrientation(1), 0u); // not turned into y up
    EXPECT_EQ(back.GetOrientation(2), 0u);
}

// Only a flat row of uncompressed texels without faces is a 1-D texture
// (pixelHeight 0, orientation without T): GL has no 1-D block-compressed
// textures, cube faces are square and 2-D, and a 3-D texture has a height.
TEST(KTX1Layout, OnlyAFlatRowOfUncompressedTexelsIsOneDimensional)
{
    // The expected header words, plus the orientation value without its terminating NUL, which the
    // loop appends.
    struct SCase {
        const char* Name;
        uint64_t Format;
        SShape Shape;
        uint32_t PixelHeight, PixelDepth;
        const char* Orientation;
    };
    // Only uncompressed single rows without faces get pixelHeight 0 and an S-only key. Block
    // formats, cubes and volumes keep a height of 1 and a T entry, and volumes also add R.
    const SCase cases[] = {
        {"rgba8 row", PixelFormats::RGBA8, {13, 1}, 0, 0, "S=r"},
        {"rgba8 texel", PixelFormats::RGBA8, {1, 1}, 0, 0, "S=r"},
        {"rgba8 rows, an array", PixelFormats::RGBA8, {13, 1, 1, 4, 3}, 0, 0, "S=r"},
        {"rgba8 two rows", PixelFormats::RGBA8, {13, 2}, 2, 0, "S=r,T=d"},
        {"shared exponent row", SharedExponentR9G9B9E5, {5, 1}, 0, 0, "S=r"},
        {"BC1 row", BC1, {13, 1}, 1, 0, "S=r,T=d"},
        {"BC1 texel", BC1, {1, 1}, 1, 0, "S=r,T=d"},
        {"BC1 rows, an array", BC1, {13, 1, 1, 1, 2}, 1, 0, "S=r,T=d"},
        {"ETC2 row", ETC2_RGB, {9, 1}, 1, 0, "S=r,T=d"},
        {"ASTC 3x3x3 row", ASTC_3x3x3, {7, 1}, 1, 0, "S=r,T=d"},
        {"rgba8 cube of 1x1 faces", PixelFormats::RGBA8, {1, 1, 1, 1, 1, 6}, 1, 0, "S=r,T=d"},
        {"rgb8 cubes of 1x1 faces", PixelFormats::RGB8, {1, 1, 1, 1, 2, 6}, 1, 0, "S=r,T=d"},
        {"rgba8 volume one texel high", PixelFormats::RGBA8, {13, 1, 5, 2}, 1, 5, "S=r,T=d,R=i"},
        {"rgba8 volume of 1x1 slices", PixelFormats::RGBA8, {1, 1, 5}, 1, 5, "S=r,T=d,R=i"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const CZYNTexture t = MakeTexture(c.Format, UnsignedByteNorm, 0, c.Shape);
        bool ok = false;
        const std::string bytes = WriteKTX1(t, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(U32At(bytes, kPixelHeight), c.PixelHeight);
        EXPECT_EQ(U32At(bytes, kPixelDepth), c.PixelDepth);
        // The key's value is stored NUL-terminated, so the terminator is appended before
        // comparing.
        const std::string value = std::string(c.Orientation) + '\0';
        // The whole key/value area must be exactly the one orientation pair.
        EXPECT_EQ(bytes.substr(kHeaderEnd, U32At(bytes, kKeyValueBytes)), Pair("KTXorientation", value));
        CZYNTexture back;
        ASSERT_TRUE(ReadKTX(bytes, back));
        // Whatever height the header holds, the reader must restore the original shape.
        EXPECT_EQ(back.Header.Height, c.Shape.Height);
        EXPECT_EQ(back.Header.Depth, c.Shape.Depth);
        EXPECT_EQ(back.GetNumFaces(), c.Shape.Faces);
        EXPECT_TRUE(back.Data == t.Data);
    }
}

TEST(KTX1Layout, OrientationOfTwoDimensionalTextureRoundTrips)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 1});
    // Flag 2 marks the second axis; GetOrientation(1) returns the flag value itself, 2, not 1.
    t.SetOrientation(2);
    CZYNTexture back;
    ASSERT_TRUE(ReadKTX(WriteKTX1(t), back));
    EXPECT_EQ(back.GetOrientation(1), 2u);
}

// Hand-made files that other writers produce.
TEST(KTX1Read, UnpaddedRowsAreReadWhenImageSizeSaysSo)
{
    // Fields not set here keep the builder's values. Padded per row, this 3 x 3 R8 image would be
    // 12 bytes, but imageSize says 9.
    SKTX1Builder b;
    b.GLInternalFormat = gl::R8;
    b.Width = 3;
    b.Height = 3;
    // Nine unpadded texel bytes, then 3 zero bytes that bring the image to a multiple of four.
    b.Images = U32Bytes(9) + "abcdefghi" + std::string(3, '\0');
    CZYNTexture t;
    ASSERT_TRUE(ReadKTX(b.Build(), t));
    // The 9 bytes are taken as three rows of three, with no row padding skipped.
    EXPECT_EQ(std::string(t.Data.begin(), t.Data.end()), "abcdefghi");
    EXPECT_EQ(t.GetOrientation(1), 0u); // no key: right, down, in
}

TEST(KTX1Read, UnpaddedCubeFacesSkipCubePadding)
{
    SKTX1Builder b;
    b.GLInternalFormat = gl::R8;
    b.Width = 3;
    b.Height = 3;
    b.Faces = 6;
    for (char f = 0; f < 6; ++f)
        b.Images += std::string(9, char('A' + f)) + std::string(3, '\0');
    // A non-array cube has one imageSize of 9, placed before all the faces.
    b.Images = U32Bytes(9) + b.Images;
    CZYNTexture t;
    ASSERT_TRUE(ReadKTX(b.Build(), t));
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(t.GetDataPtr(0, 0, f, 0)[8], uint8_t('A' + f)) << f;
}

TEST(KTX1Read, ZeroHeightAndDepthReadAsOne)
{
    SKTX1Builder b;
    b.Width = 2;
    // 8 bytes are one row of two 4-byte texels, so a height and depth of 1 account for all the
    // data.
    b.Images = U32Bytes(8) + std::string(8, 'x');
    CZYNTexture t;
    ASSERT_TRUE(ReadKTX(b.Build(), t));
    EXPECT_EQ(t.Header.Height, 1u);
    EXPECT_EQ(t.Header.Depth, 1u);
    EXPECT_EQ(t.GetNumArrayMembers(), 1u);
}

TEST(KTX1Read, GLFormatKeyHasNoEffect)
{
    SKTX1Builder b;
    // The reader does not act on this value: the header's own codes still decide the format.
    b.KeyValues = Pair("KTXglFormat", std::string("\x3C\x80\0\0\x06\x19\0\0\x01\x14\0\0", 12));
    // One 4-byte texel.
    b.Images = U32Bytes(4) + "wxyz";
    CZYNTexture t;
    ASSERT_TRUE(ReadKTX(b.Build(), t));
    EXPECT_EQ(t.GetPixelFormat(), PixelFormats::RGBA8);
}

TEST(KTX1Read, CubeMapIncompleteKeySetsFaceOrder)
{
    // The faces present are stored as array elements: a file holds one face
    // or six.
    SKTX1Builder b;
    // Three present faces are stored as three array elements of one 4-byte texel each, 12 bytes in
    // all.
    b.ArrayElements = 3;
    b.KeyValues = Pair("KTXcubemapIncomplete", std::string(1, '\x15'));
    b.Images = U32Bytes(12) + std::string(12, 'f');
    CZYNTexture t;
    ASSERT_TRUE(ReadKTX(b.Build(), t));
    // The reader keeps the face order in a metadata block under the library's key, not in the face
    // count.
    const MetaDataBlock block = t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::CubeMapOrder);
    EXPECT_EQ(std::string(block.Data.begin(), block.Data.end()), "XYZ");
}

// An ASTC decode mode is a hint for the GPU decoder: the blocks stay ASTC and
// are never taken for RGBA8 texels.
TEST(KTX1Read, ASTCDecodeModeKeepsTheBlocks)
{
    // An 8 x 8 image is 2 x 2 blocks of 4 x 4, 16 bytes each, so MakeTexture supplies 64 bytes of
    // blocks.
    const CZYNTexture astc = MakeTexture(ASTC_4x4, UnsignedByteNorm, 0, {8, 8, 1, 1, 1, 1});
    SKTX1Builder b;
    // A format and type of 0 mark compressed data. 0x93B0 is the linear ASTC 4x4 code that
    // EveryASTCFootprintHasCodesInIdOrder derives.
    b.GLType = b.GLFormat = 0;
    b.GLInternalFormat = 0x93B0;
    b.Width = b.Height = 8;
    b.KeyValues = Pair("KTXastcDecodeMode", std::string("unorm8\0", 7));
    b.Images = U32Bytes(64) + std::string(astc.Data.begin(), astc.Data.end());
    CZYNTexture t;
    ASSERT_TRUE(ReadKTX(b.Build(), t));
    EXPECT_EQ(t.GetPixelFormat(), uint64_t(ASTC_4x4));
    EXPECT_TRUE(t.Data == astc.Data);
}

// A KTX 1.1 file holds one face, or a cube map's six; other counts are
// refused with the count named, before anything is allocated. Every file
// holds the bytes its count would need.
TEST(KTX1Read, FaceCountsOtherThanOneOrSixAreRefused)
{
    // A count of 0, and counts from 2 up other than 6, must fail; 1 and 6 must read.
    for (const uint32_t faces : {0u, 1u, 2u, 5u, 6u, 7u, 12u}) {
        SCOPED_TRACE(faces);
        SKTX1Builder b;
        b.Width = b.Height = 2;
        b.Faces = faces;
        // A 2 x 2 RGBA8 face is 16 bytes. A count of 0 still stores one face, so the refusal
        // cannot come from missing data.
        const uint32_t faceBytes = 16, stored = std::max(1u, faces);
        // A cube map that is not an array gives one face's size.
        b.Images = U32Bytes(faces == 6 ? faceBytes : faceBytes * stored);
        // Each face is filled with its own letter so the last one can be checked.
        for (uint32_t face = 0; face < stored; ++face)
            b.Images += std::string(faceBytes, char('A' + face));
        CZYNTexture t;
        std::istringstream in(b.Build(), std::ios::binary);
        // ReadKTXFile is called directly so the test can check the CResult text.
        const CResult read = t.ReadKTXFile(in);
        if (faces == 1 || faces == 6) {
            ASSERT_TRUE(read.Ok()) << read.Describe();
            EXPECT_EQ(t.GetNumFaces(), faces);
            // The last byte of the last face must carry that face's letter.
            EXPECT_EQ(t.GetDataPtr(0, 0, faces - 1, 0)[15], uint8_t('A' + faces - 1));
            continue;
        }
        EXPECT_EQ(read.Describe(), "invalid file: face count " + std::to_string(faces) +
                                       ": a KTX 1.1 file holds 1 face, or 6 for a cube map");
        // A refused file leaves Data empty.
        EXPECT_TRUE(t.Data.empty());
    }
}

// A cube map's faces are square and flat, in one cube map or an array of
// them; a pixelDepth of 1 is taken as flat, as for a 2-D texture.
TEST(KTX1Read, CubeFacesAreSquareAndFlat)
{
    // Refusal is empty for files that must read, and otherwise holds the exact expected text.
    struct SCase {
        uint32_t Width, Height, Depth, ArrayElements;
        const char* Refusal; // empty: read
    };
    const SCase cases[] = {
        {4, 4, 0, 0, ""},
        {4, 4, 1, 0, ""},
        {4, 4, 0, 2, ""},
        {4, 2, 0, 0, "invalid file: cube faces that are not square and flat (these are 4 x 2)"},
        {2, 4, 0, 2, "invalid file: cube faces that are not square and flat (these are 2 x 4)"},
        {4, 0, 0, 0, "invalid file: cube faces that are not square and flat (these are 4 x 1)"},
        {4, 4, 2, 0, "invalid file: cube faces that are not square and flat (these are 4 x 4 x 2)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " x " + std::to_string(c.Depth) +
                     ", " + std::to_string(c.ArrayElements) + " elements");
        SKTX1Builder b;
        b.Width = c.Width;
        b.Height = c.Height;
        b.Depth = c.Depth;
        b.ArrayElements = c.ArrayElements;
        b.Faces = 6;
        // 4 bytes per texel, with a zero height or depth counted as 1. For example, 4 x 4 x 0
        // gives 64 bytes and 4 x 0 x 0 gives 16.
        const uint32_t faceBytes = 4 * c.Width * std::max(1u, c.Height) * std::max(1u, c.Depth);
        // Six faces per cube, multiplied by the array elements when there are any.
        const uint32_t faces = 6 * std::max(1u, c.ArrayElements);
        // Only a non-array cube gives one face's size; an array gives the size of all its faces.
        b.Images = U32Bytes(c.ArrayElements == 0 ? faceBytes : faceBytes * faces) + std::string(faceBytes * faces, 'c');
        CZYNTexture t;
        std::istringstream in(b.Build(), std::ios::binary);
        const CResult read = t.ReadKTXFile(in);
        // A successful read compares as an empty string. A refusal must match the text exactly,
        // including the dimensions it names, with a zero height shown as 1.
        EXPECT_EQ(read.Ok() ? std::string() : read.Describe(), c.Refusal);
        // On success, Data holds every face; on refusal it stays empty.
        EXPECT_EQ(t.Data.size(), read.Ok() ? faceBytes * faces : 0u);
    }
}

// A named file that the reader must refuse.
struct SRefusalCase {
    const char* name;
    std::string file;
};

// Builds the RGBA8 file of w x h texels that each refusal case starts from: an imageSize of 4wh,
// then 4wh bytes.
SKTX1Builder ValidRGBA8(uint32_t w, uint32_t h)
{
    SKTX1Builder b;
    b.Width = w;
    b.Height = h;
    b.Images = U32Bytes(4 * w * h) + std::string(4 * w * h, 'p');
    return b;
}

// Takes the builder by value, so each case edits its own copy of the base file.
std::string With(SKTX1Builder b, void (*edit)(SKTX1Builder&))
{
    edit(b);
    return b.Build();
}

// Overwrites one 32-bit word of the finished bytes, so a header field can disagree with everything
// Build laid out.
std::string PatchU32(std::string bytes, size_t offset, uint32_t v)
{
    SetU32At(bytes, offset, v);
    return bytes;
}

class KTX1Refusal : public ::testing::TestWithParam<SRefusalCase> {};

TEST_P(KTX1Refusal, FailsWithoutData)
{
    // Each refused file must leave the texture without data.
    CZYNTexture t;
    EXPECT_FALSE(ReadKTX(GetParam().file, t));
    EXPECT_TRUE(t.Data.empty());
}

// The 0xFFFFFFFF cases give sizes whose byte counts exceed both 32 bits and the file's length. A 2
// x 2 image has a chain of two levels, 2 x 2 and 1 x 1, so 3 levels is too many.
INSTANTIATE_TEST_SUITE_P(Cases, KTX1Refusal, ::testing::Values(
    SRefusalCase{"empty", ""},
    SRefusalCase{"wrong identifier", "\xABKTX 12\xBB\r\n\x1A\n" + ValidRGBA8(2, 2).Build().substr(12)},
    SRefusalCase{"big-endian", PatchU32(ValidRGBA8(2, 2).Build(), 12, 0x01020304u)},
    SRefusalCase{"unknown GL code", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.GLInternalFormat = 0x8E8C; })},
    SRefusalCase{"no mip levels", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Levels = 0; })},
    SRefusalCase{"no faces", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Faces = 0; })},
    SRefusalCase{"width 0", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Width = 0; })},
    SRefusalCase{"width 0xFFFFFFFF", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Width = 0xFFFFFFFFu; })},
    SRefusalCase{"height 0xFFFFFFFF", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Height = 0xFFFFFFFFu; })},
    SRefusalCase{"array size 0xFFFFFFFF", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.ArrayElements = 0xFFFFFFFFu; })},
    SRefusalCase{"every size 0xFFFFFFFF", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) {
        // All five sizes at once, so their product is far beyond 32 bits.
        b.Width = b.Height = b.Depth = b.ArrayElements = b.Faces = 0xFFFFFFFFu; })},
    SRefusalCase{"levels 0xFFFFFFFF", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Levels = 0xFFFFFFFFu; })},
    SRefusalCase{"more levels than the chain", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Levels = 3; })},
    SRefusalCase{"key/value bytes past the file", PatchU32(ValidRGBA8(2, 2).Build(), kKeyValueBytes, 0xFFFFFFF0u)},
    SRefusalCase{"pair size overruns the area", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) {
        // A pair claiming 0x7FFFFFFF bytes in a 20-byte area: the size word, the 14 key characters
        // and 2 zero bytes.
        b.KeyValues = U32Bytes(0x7FFFFFFF) + "KTXorientation"; b.KeyValues.resize(20); })},
    SRefusalCase{"pair sizes do not sum up", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) {
        // A valid pair followed by a size word of 2 whose two bytes are missing, so the pairs
        // overrun the area.
        b.KeyValues = Pair("KTXorientation", std::string("S=r,T=d\0", 8)) + U32Bytes(2); })},
    SRefusalCase{"image data missing", With(ValidRGBA8(2, 2), [](SKTX1Builder& b) { b.Images.clear(); })}), zyntest::CaseName());

// A file cut at any length must fail: nothing may pass for a zero-filled texture.
TEST(KTX1Truncation, EveryShorterFileFails)
{
    // Padded rows, mips and six faces give many section boundaries to cut across.
    CZYNTexture t = MakeTexture(PixelFormats::RGB8, UnsignedByteNorm, 0, {5, 5, 1, 3, 1, 6});
    const std::string full = WriteKTX1(t);
    {
        CZYNTexture back;
        // The full file must read, so the failures below come from the length alone.
        ASSERT_TRUE(ReadKTX(full, back));
    }
    // Every prefix is tried, from empty to one byte short.
    for (size_t length = 0; length < full.size(); ++length) {
        CZYNTexture back;
        EXPECT_FALSE(ReadKTX(full.substr(0, length), back)) << length;
        EXPECT_TRUE(back.Data.empty()) << length;
    }
}

TEST(KTX1Truncation, LoadingATruncatedFileGivesAnEmptyTexture)
{
    const CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {8, 8, 1, 4, 1, 1});
    const std::string full = WriteKTX1(t);
    const std::string path = "ktx1_truncated.ktx";
    // The file on disk lacks its last byte.
    std::ofstream(path, std::ios::binary) << full.substr(0, full.size() - 1);
    // Loading through the path constructor must leave an empty texture.
    const CZYNTexture loaded(path);
    EXPECT_TRUE(loaded.Data.empty());
    // NumCompressedPFs is the format of a texture that has none, as in the no format write case.
    EXPECT_EQ(loaded.GetPixelFormat(), uint64_t(NumCompressedPFs));

    // Rewriting the full file at the same path shows that the constructor does load a complete
    // file.
    std::ofstream(path, std::ios::binary) << full;
    const CZYNTexture whole(path);
    EXPECT_TRUE(whole.Data == t.Data);
}

TEST(KTX1Write, RefusesBeforeWritingAnything)
{
    struct SCase {
        const char* name;
        CZYNTexture texture;
    };
    CZYNTexture shortData = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 1});
    // A 4 x 4 RGBA8 texture needs 64 bytes; cutting Data to 10 makes it disagree with its header.
    shortData.Data.resize(10);
    // Each texture has no GL codes, too little data, or a face layout that a KTX 1.1 reader
    // refuses.
    SCase cases[] = {
        {"empty texture", CZYNTexture()},
        {"BC7", MakeTexture(BC7, UnsignedByteNorm, 0, {8, 8, 1, 1, 1, 1})},
        {"r16 UBN", MakeTexture(PixelFormats::R16, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 1})},
        {"data shorter than the header says", shortData},
        // One face or a cube map's six, square and flat: a file the reader takes.
        {"2 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 2})},
        {"5 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 5})},
        {"7 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 7})},
        {"12 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 12})},
        {"2 members of 2 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 2, 2})},
        {"cube of 4 x 2 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 2, 1, 1, 1, 6})},
        {"cube of 4 x 4 x 2 faces", MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 2, 1, 1, 6})},
    };
    for (const SCase& c : cases) {
        bool ok = true;
        // A refusal gives an empty string and sets ok to false, never a partial file.
        EXPECT_EQ(WriteKTX1(c.texture, &ok), "") << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST(KTX1Write, ReportsStreamFailure)
{
    const CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {4, 4, 1, 1, 1, 1});
    std::ofstream closed; // never opened: every write fails
    // A failed write on the stream is reported as false.
    EXPECT_FALSE(t.WriteKTX1File(closed));
}

} // namespace
