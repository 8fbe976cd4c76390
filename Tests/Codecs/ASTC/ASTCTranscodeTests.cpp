// ASTC through the one transcode entry: any uncompressed layout to ASTC and
// back, in each profile, and from one ASTC footprint to another.
#include "ASTCTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace astctest;

STranscodeOptions Target(ZYNTexLibPixelFormat format, uint32_t type, uint32_t colourSpace, uint32_t quality,
                         uint32_t jobs = 0)
{
    STranscodeOptions o;
    o.PixelFormat = format;
    for (uint32_t& t : o.ChannelTypes)
        t = type;
    o.ColourSpace = colourSpace;
    o.Quality = quality;
    o.JobCount = jobs;
    return o;
}

struct STranscodeCase {
    const char* Name;
    EProfile Profile;
    uint32_t Format;
    uint32_t W, H, D, Levels;
};

const STranscodeCase kTranscodeCases[] = {
    {"ldr 6x6 with MIP levels", EProfile::LDR, ASTC_6x6, 23, 17, 1, 5},
    {"srgb 4x4", EProfile::SRGB, ASTC_4x4, 9, 14, 1, 2},
    {"hdr 8x5", EProfile::HDR, ASTC_8x5, 19, 11, 1, 3},
    {"ldr volume 3x3x3", EProfile::LDR, ASTC_3x3x3, 10, 7, 6, 3},
    {"hdr volume 4x4x4", EProfile::HDR, ASTC_4x4x4, 5, 5, 5, 1},
};

// The transcode feeds the codec its input layout and keeps the header's
// profile: the blocks and the decoded pixels equal the codec's own.
TEST(ASTCTranscode, ToASTCAndBack)
{
    for (const STranscodeCase& c : kTranscodeCases) {
        SCOPED_TRACE(c.Name);
        const CZYNTexture fixture = MakeFixture(c.Profile, c.W, c.H, c.D, c.Levels);
        const uint32_t type = fixture.GetChannelType(), space = fixture.GetColourSpace();
        CZYNTexture texture = fixture;
        ASSERT_TRUE(TranscodeTexture(texture, Target(c.Format, type, space, 1)).Ok());
        EXPECT_EQ(texture.GetPixelFormat(), uint64_t(c.Format));
        EXPECT_EQ(texture.GetChannelType(), type);
        EXPECT_EQ(texture.GetColourSpace(), space);
        const CZYNTexture blocks = Encode(fixture, c.Format, 1);
        EXPECT_TRUE(texture.Data == blocks.Data);

        ASSERT_TRUE(TranscodeTexture(texture, Target(fixture.GetPixelFormat(), type, space, 3)).Ok());
        EXPECT_EQ(texture.GetPixelFormat(), fixture.GetPixelFormat());
        EXPECT_TRUE(texture.Data == Decode(blocks).Data);
        EXPECT_GT(PSNR(fixture, texture), 15.0);
    }
}

// Other layouts are converted to the codec's input first: 8-bit rgb gains an
// opaque alpha, 32-bit floats become half floats for HDR.
TEST(ASTCTranscode, FromOtherLayouts)
{
    CZYNTexture rgb = MakeHeader(PixelFormats::RGB8, 12, 12, 1, UnsignedByteNorm, eLinearRGB);
    ASSERT_TRUE(rgb.AllocateData());
    for (size_t i = 0; i < rgb.Data.size(); ++i)
        rgb.Data[i] = uint8_t(i * 7);
    ASSERT_TRUE(TranscodeTexture(rgb, Target(ASTC_4x4, UnsignedByteNorm, eLinearRGB, 2)).Ok());
    ASSERT_TRUE(TranscodeTexture(rgb, Target(PixelFormats::RGBA8, UnsignedByteNorm, eLinearRGB, 2)).Ok());
    for (size_t p = 3; p < rgb.Data.size(); p += 4)
        ASSERT_EQ(rgb.Data[p], 255) << p;

    const CZYNTexture halves = MakeFixture(EProfile::HDR, 16, 8);
    CZYNTexture floats = halves;
    ASSERT_TRUE(TranscodeTexture(floats, Target(PixelFormats::RGBA32, SignedFloat, eLinearRGB, 2)).Ok());
    ASSERT_TRUE(TranscodeTexture(floats, Target(ASTC_6x5, SignedFloat, eLinearRGB, 2)).Ok());
    EXPECT_TRUE(floats.Data == Encode(halves, ASTC_6x5, 2).Data);
}

// A compressed source is decoded and encoded again; quality 7 works as 2 and
// the job count never shows.
TEST(ASTCTranscode, ASTCToASTC)
{
    const CZYNTexture fixture = MakeFixture(EProfile::LDR, 20, 20, 1, 2);
    CZYNTexture first = fixture;
    ASSERT_TRUE(TranscodeTexture(first, Target(ASTC_4x4, UnsignedByteNorm, eLinearRGB, 0)).Ok());
    const CZYNTexture expected = Encode(Decode(first), ASTC_10x10, 2);
    for (uint32_t jobs : {0u, 1u, 2u}) {
        CZYNTexture again = first;
        ASSERT_TRUE(TranscodeTexture(again, Target(ASTC_10x10, UnsignedByteNorm, eLinearRGB, 7, jobs)).Ok());
        EXPECT_EQ(again.GetPixelFormat(), uint64_t(ASTC_10x10));
        EXPECT_TRUE(again.Data == expected.Data) << jobs;
    }
}

// The working format of an ASTC texture is its decoded pixels: 8-bit for
// LDR, floats for HDR.
TEST(ASTCTranscode, WorkingFormat)
{
    const CZYNTexture ldr = Encode(MakeFixture(EProfile::LDR, 14, 9, 1, 2), ASTC_5x5, 0);
    CZYNTexture working = ldr;
    ASSERT_TRUE(DecompressToWorkingFormat(working, 0).Ok());
    EXPECT_EQ(working.GetPixelFormat(), PixelFormats::RGBA8);
    EXPECT_TRUE(working.Data == Decode(ldr).Data);

    const CZYNTexture hdr = Encode(MakeFixture(EProfile::HDR, 14, 9), ASTC_5x5, 0);
    working = hdr;
    ASSERT_TRUE(DecompressToWorkingFormat(working, 0).Ok());
    EXPECT_FALSE(IsCompressedFormat(working.GetPixelFormat()));
    EXPECT_EQ(working.GetChannelType(), uint32_t(SignedFloat));
    const std::vector<float> expected = Values(Decode(hdr));
    ASSERT_EQ(working.Data.size(), expected.size() * sizeof(float));
    for (size_t i = 0; i < expected.size(); ++i) {
        float v;
        std::memcpy(&v, &working.Data[i * 4], 4);
        ASSERT_EQ(v, expected[i]) << i;
    }
}

} // namespace
