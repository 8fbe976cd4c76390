// The working format every image operation works in.
#include "TextureFixture.h"

#include "StandInCodecs.h"

#include <gtest/gtest.h>

namespace zyntest {
namespace {

// Each case builds a 4 x 2 texture in the given format, channel type and colour space (1 on the
// sRGB cases), converts it in place and checks the format and type it ends with. Every result must
// be in colour space 0. Narrow packed channels widen to 8 or 16 bits. Float, RGBM and
// shared-exponent inputs go to 32-bit signed float. A "bgr" order keeps its letters.
TEST(WorkingFormat, Targets)
{
    using namespace PixelFormats;
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Format;
        uint32_t Type, Space;
        ZYNTexLibPixelFormat Expected;
        uint32_t ExpectedType;
    } cases[] = {
        {"sRGB rgba8 becomes linear", RGBA8, UnsignedByteNorm, 1, RGBA8, UnsignedByteNorm},
        {"r5g6b5 widens to 8 bits", PF("rgb", {5, 6, 5}), UnsignedShortNorm, 0, RGB8, UnsignedByteNorm},
        {"10.10.10.2 widens to 16 bits", PF("rgba", {10, 10, 10, 2}), UnsignedIntegerNorm, 0, RGBA16, UnsignedShortNorm},
        {"16-bit channels of an 8-bit type", RGBA16, UnsignedByteNorm, 0, RGBA8, UnsignedByteNorm},
        {"16-bit sRGB keeps its type", RGBA16, UnsignedShort, 1, RGBA16, UnsignedShort},
        {"11.11.10 float", PF("rgb", {11, 11, 10}), UnsignedFloat, 0, RGB32, SignedFloat},
        {"RGBM", RGBM, UnsignedByteNorm, 0, RGB32, SignedFloat},
        {"UYVY", UYVY, UnsignedByteNorm, 0, RGB8, UnsignedByteNorm},
        {"10-bit 4:4:4 with alpha", VYUA10MSB_444, UnsignedShortNorm, 0, RGBA16, UnsignedShortNorm},
        {"1 bit", BW1bpp, UnsignedByteNorm, 0, R8, UnsignedByteNorm},
        {"shared exponent", SharedExponentR9G9B9E5, UnsignedIntegerNorm, 0, RGB32, SignedFloat},
        {"bgr after reorder keeps positions", PF("bgr", {5, 6, 5}), UnsignedShortNorm, 0, PF("bgr", {8, 8, 8}), UnsignedByteNorm},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = MakeTexture(c.Format, 4, 2, c.Type, c.Space);
        // An empty buffer would mean MakeTexture could not build the format, and the conversion
        // checks would then prove nothing.
        ASSERT_FALSE(t.Data.empty());
        ASSERT_TRUE(DecompressToWorkingFormat(t, 0).Ok());
        EXPECT_EQ(t.GetPixelFormat(), c.Expected);
        EXPECT_EQ(t.GetChannelType(), c.ExpectedType);
        EXPECT_EQ(t.GetColourSpace(), 0u);
    }
}

// A linear RGBA8 texture is already in its working format, so its bytes and metadata size must
// come back unchanged even with the second argument set to 1.
TEST(WorkingFormat, AlreadyWorkingIsUntouched)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 2, 2, UnsignedByteNorm, 0, {1, 2, 3, 4});
    // A full copy taken before the call so that data and header can be compared afterwards.
    const CZYNTexture before = t;
    EXPECT_TRUE(DecompressToWorkingFormat(t, 1).Ok());
    EXPECT_EQ(t.Data, before.Data);
    EXPECT_EQ(t.Header.MetaDataSize, before.Header.MetaDataSize);
}

// Plain channels keep the colour space and the code values: an sRGB texture
// decodes to the codes of its linear twin's working format, labelled sRGB;
// one that is plain already is left alone.
TEST(WorkingFormat, PlainChannelsKeepCodeValues)
{
    using namespace PixelFormats;
    struct SCase {
        ZYNTexLibPixelFormat Format;
        uint32_t Type;
    } cases[] = {{RGBA8, UnsignedByteNorm}, {PF("rgb", {5, 6, 5}), UnsignedShortNorm}, {BC1, UnsignedByteNorm}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Format);
        // The two textures differ only in colour space, so the sRGB one's plain-channel result can
        // be checked against the linear one's working-format result.
        CZYNTexture srgb = MakeTexture(c.Format, 4, 4, c.Type, 1), linear = MakeTexture(c.Format, 4, 4, c.Type, 0);
        const std::vector<uint8_t> before = srgb.Data;
        ASSERT_TRUE(DecompressToPlainChannels(srgb, 0).Ok());
        ASSERT_TRUE(DecompressToWorkingFormat(linear, 0).Ok());
        EXPECT_EQ(srgb.GetColourSpace(), 1u);
        EXPECT_EQ(srgb.GetPixelFormat(), linear.GetPixelFormat());
        EXPECT_EQ(srgb.Data, linear.Data);
        // RGBA8 is the only case whose bytes must stay exactly as they were; the 5-6-5 and BC1
        // cases are widened or decoded.
        if (c.Format == RGBA8) {
            EXPECT_EQ(srgb.Data, before);
        }
    }
}

// Each refusal must return its description and leave the format and bytes exactly as they were
// passed in.
TEST(WorkingFormat, RefusalsLeaveTheTexture)
{
    CZYNTexture unknown = MakeTexture(PF("??", {4, 4}), 2, 2, UnsignedByteNorm, 0, {9, 9, 9, 9});
    EXPECT_EQ(DecompressToWorkingFormat(unknown, 0).Describe(),
              "unsupported channel list without a working format");
    EXPECT_EQ(unknown.GetPixelFormat(), PF("??", {4, 4}));
    EXPECT_EQ(unknown.Data, (std::vector<uint8_t>{9, 9, 9, 9}));

    // The ETC decoder taken out of the dispatch stands for a missing codec.
    const SCodecFamily noCodec{ZYNTexLibFormatFamily::ETC, nullptr, nullptr, nullptr, nullptr, false};
    // A family whose function pointers are all null leaves ETC1 with no decoder. EXPECT_EQ does
    // not return early, so the nullptr call below always puts back the normal entry before the
    // remaining checks.
    ReplaceCodecFamily(ZYNTexLibFormatFamily::ETC, &noCodec);
    // Eight bytes is one 4 x 4 ETC1 block.
    CZYNTexture etc = MakeTexture(ETC1, 4, 4, UnsignedByteNorm, 0, std::vector<uint8_t>(8, 7));
    EXPECT_EQ(DecompressToPlainChannels(etc, 0).Describe(), "unsupported decoder for pixel format 6");
    ReplaceCodecFamily(ZYNTexLibFormatFamily::ETC, nullptr);
    EXPECT_EQ(etc.GetPixelFormat(), uint64_t(ETC1));
    EXPECT_EQ(etc.Data, std::vector<uint8_t>(8, 7));
}

// Each listed channel writes its letter with the given width. eNoChannel writes a zero letter but
// still takes the width, and slots past the list stay zero. An empty list leaves the format
// untouched.
TEST(WorkingFormat, WriteChannelLetters)
{
    ZYNTexLibPixelFormat f = 0;
    WriteChannelLetters({eBlue, eNoChannel, eAlpha}, 16, f);
    EXPECT_EQ(f, MakePixelFormat('b', 0, 'a', 0, 16, 16, 16, 0));
    ZYNTexLibPixelFormat untouched = PixelFormats::RGBA8;
    WriteChannelLetters({}, 16, untouched);
    EXPECT_EQ(untouched, PixelFormats::RGBA8);
}

} // namespace
} // namespace zyntest
