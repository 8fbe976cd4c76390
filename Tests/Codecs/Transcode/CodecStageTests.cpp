// The decode and encode stages around the codecs, with stand-in codecs.
#include "TextureFixture.h"

#include "StandInCodecs.h"
#include "TestHooks.h"

#include <gtest/gtest.h>

namespace zyntest {
namespace {

struct SCall {
    uint32_t Width, Height, FormatId;
    bool Signed;
    std::vector<uint8_t> Input;
};
std::vector<SCall> g_Calls;
bool g_Fail = false;
std::string g_Reason; // what a failing stand-in says
bool g_WriteNothing = false; // the encoder reports success but writes nothing

uint32_t BlockBytes(uint32_t id)
{
    uint32_t bx, by, bz;
    GetBlockDimensions(id, bx, by, bz);
    return GetBitsPerPixel(id) * bx * by / 8;
}

// Writes one byte per block: the red (first) byte of the block's first pixel.
CResult FakeEncode(const SCodecImage& image)
{
    const uint32_t bpp = image.FormatId == EAC_R11 || image.FormatId == ETC1 ? 16 : 4;
    g_Calls.push_back({image.Width, image.Height, image.FormatId, image.Signed,
                       std::vector<uint8_t>(image.Input, image.Input + size_t(image.Width) * image.Height * bpp)});
    uint32_t bx, by, bz;
    GetBlockDimensions(image.FormatId, bx, by, bz);
    const uint64_t blocks = uint64_t((image.Width + bx - 1) / bx) * ((image.Height + by - 1) / by);
    const uint64_t bytes = blocks * BlockBytes(image.FormatId);
    if (!g_WriteNothing)
        std::fill(image.Output, image.Output + bytes, image.Input[0]);
    return g_Fail ? FailInvalid(g_Reason) : CResult::Success();
}

// Every decoded RGBA8 pixel takes the first block byte, plus its index in red.
CResult FakeDecode(const SCodecImage& image)
{
    g_Calls.push_back({image.Width, image.Height, image.FormatId, image.Signed, {}});
    if (g_Fail)
        return FailInvalid(g_Reason);
    const uint64_t pixels = uint64_t(image.Width) * image.Height;
    for (uint64_t p = 0; p < pixels; ++p) {
        image.Output[4 * p] = uint8_t(p);
        image.Output[4 * p + 1] = image.Input[0];
        image.Output[4 * p + 2] = 0;
        image.Output[4 * p + 3] = 255;
    }
    return CResult::Success();
}

class CodecStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_Fail = false;
        g_Reason.clear();
        g_WriteNothing = false;
        for (ZYNTexLibFormatFamily f : {ZYNTexLibFormatFamily::BC, ZYNTexLibFormatFamily::ZYNTC,
                                        ZYNTexLibFormatFamily::ETC, ZYNTexLibFormatFamily::EAC}) {
            // A stand-in keeps its family's facts and replaces only the codec.
            SCodecFamily fake = *FindBuiltInCodecFamily(f);
            fake.DecodeImage = FakeDecode;
            fake.EncodeImage = FakeEncode;
            m_Fakes.push_back(fake);
        }
        for (const SCodecFamily& f : m_Fakes)
            ReplaceCodecFamily(f.Family, &f);
    }
    void TearDown() override
    {
        for (const SCodecFamily& f : m_Fakes)
            ReplaceCodecFamily(f.Family, nullptr);
    }
    std::vector<SCodecFamily> m_Fakes;
};

TEST_F(CodecStage, SmallLevelsAreTiledToAWholeBlock)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 6, 6, UnsignedByteNorm, 0, {}, 3);
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = uint8_t(i);
    const CZYNTexture original = t;
    ASSERT_TRUE(TranscodeTexture(t, Target(BC1, UnsignedByteNorm)).Ok());
    EXPECT_EQ(t.GetPixelFormat(), uint64_t(BC1));
    EXPECT_EQ(t.Data.size(), t.GetDataSize());
    ASSERT_EQ(g_Calls.size(), 3u);
    EXPECT_EQ(g_Calls[0].Width, 6u); // not smaller than a block: as it is
    EXPECT_EQ(g_Calls[1].Width, 4u); // 3 x 3 raised to 4 x 4
    EXPECT_EQ(g_Calls[2].Height, 4u);
    // The 3 x 3 level repeats: pixel (3, y) is pixel (0, y), row 3 is row 0.
    const std::vector<uint8_t>& in = g_Calls[1].Input;
    const uint8_t* level1 = original.GetDataPtr(1, 0, 0, 0);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(in[4 * (y * 4 + x)], level1[4 * ((y % 3) * 3 + x % 3)]);
    // The 1 x 1 level fills its block with its only pixel.
    for (uint32_t p = 0; p < 16; ++p)
        EXPECT_EQ(g_Calls[2].Input[4 * p], original.GetDataPtr(2, 0, 0, 0)[0]);
}

TEST_F(CodecStage, OpaqueZYNTCIgnoresAlpha)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 16, 8, UnsignedByteNorm, 0, std::vector<uint8_t>(16 * 8 * 4, 7));
    ASSERT_TRUE(TranscodeTexture(t, Target(ZYNTCI_2bpp_RGB, UnsignedByteNorm)).Ok());
    ASSERT_EQ(g_Calls.size(), 1u);
    for (size_t i = 3; i < g_Calls[0].Input.size(); i += 4)
        ASSERT_EQ(g_Calls[0].Input[i], 255);
}

// The driver takes what it does around an encoder from the family's entry,
// whichever family that is.
TEST_F(CodecStage, FamilyFactsComeFromTheEntry)
{
    struct SCase {
        const char* Name;
        uint32_t Format;
        bool ReadsAlpha, LeavesGaps;
        uint8_t InputAlpha, UnwrittenByte;
    };
    const SCase cases[] = {
        {"alpha filled for a format without it", BC1, true, false, 255, 0xEE},
        {"alpha kept for a format with it", BC3, true, false, 7, 0xEE},
        {"alpha as given", BC1, false, false, 7, 0xEE},
        {"gaps read as zero", BC1, false, true, 7, 0},
    };
    SCodecFamily& bc = m_Fakes[0];
    ASSERT_EQ(bc.Family, ZYNTexLibFormatFamily::BC);
    g_WriteNothing = true;
    // Bytes nobody writes show as 0xEE.
    struct SBufferFill {
        SBufferFill() { SetTextureBufferFillForTesting(0xEE); }
        ~SBufferFill() { SetTextureBufferFillForTesting(0); }
    } fill;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bc.EncoderReadsAlpha = c.ReadsAlpha;
        bc.EncoderLeavesGaps = c.LeavesGaps;
        g_Calls.clear();
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 4, 4, UnsignedByteNorm, 0, std::vector<uint8_t>(64, 7));
        EXPECT_TRUE(TranscodeTexture(t, Target(c.Format, UnsignedByteNorm)).Ok());
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].Input[3], c.InputAlpha);
        EXPECT_EQ(t.Data, std::vector<uint8_t>(t.GetDataSize(), c.UnwrittenByte));
    }
}

TEST_F(CodecStage, ChannelTypesAfterEncoding)
{
    CZYNTexture t = MakeTexture(PixelFormats::R8, 4, 4, SignedByteNorm, 0, std::vector<uint8_t>(16, 0x40));
    ASSERT_TRUE(TranscodeTexture(t, Target(EAC_R11, SignedByteNorm)).Ok());
    EXPECT_EQ(t.GetChannelType(), uint32_t(SignedShortNorm));
    EXPECT_TRUE(g_Calls.back().Signed);
    CZYNTexture u = MakeTexture(PixelFormats::RGBA8, 4, 4, UnsignedByteNorm, 0, std::vector<uint8_t>(64, 9));
    ASSERT_TRUE(TranscodeTexture(u, Target(ETC1, UnsignedByteNorm)).Ok());
    EXPECT_EQ(u.GetChannelType(), uint32_t(UnsignedByteNorm));
}

TEST_F(CodecStage, FailedStagesLeaveTheTexture)
{
    g_Fail = true;
    // A codec's reason is passed on; without one the driver says how much came out.
    for (const char* reason : {"", "bad block"}) {
        g_Reason = reason;
        const bool own = *reason != 0;
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 8, 8, UnsignedByteNorm, 1, std::vector<uint8_t>(256, 3));
        const CZYNTexture before = t;
        EXPECT_EQ(TranscodeTexture(t, Target(BC1, UnsignedByteNorm)).Describe(),
                  own ? "invalid file: bad block" : "invalid file: codec produced 0 of 32 bytes");
        EXPECT_EQ(t.GetPixelFormat(), PixelFormats::RGBA8);
        EXPECT_EQ(t.Data, before.Data);
        EXPECT_EQ(t.GetColourSpace(), 1u);

        CZYNTexture bc = MakeTexture(BC1, 8, 8, UnsignedByteNorm, 0, std::vector<uint8_t>(32, 5));
        EXPECT_EQ(TranscodeTexture(bc, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Describe(),
                  own ? "invalid file: bad block" : "invalid file: codec produced 0 of 256 bytes");
        EXPECT_EQ(bc.GetPixelFormat(), uint64_t(BC1));
        EXPECT_EQ(bc.Data, std::vector<uint8_t>(32, 5));
    }

}

// A per-image codec sees every depth slice of a volume as an image of its
// own, each slice's pixels in and its own block grid out, and back.
TEST_F(CodecStage, VolumesGoSliceBySlice)
{
    CZYNTexture volume = MakeTexture(PixelFormats::RGBA8, 4, 4, UnsignedByteNorm);
    volume.Header.Depth = 3;
    volume.Header.NumMIPMaps = 2;
    ASSERT_TRUE(volume.AllocateData());
    for (size_t i = 0; i < volume.Data.size(); ++i)
        volume.Data[i] = uint8_t(i / 64 * 10 + i % 4);
    ASSERT_TRUE(TranscodeTexture(volume, Target(BC1, UnsignedByteNorm)).Ok());
    // Level 0 has three slices of 4 x 4, level 1 one slice of 2 x 2.
    ASSERT_EQ(g_Calls.size(), 4u);
    EXPECT_EQ(volume.Data.size(), 4u * 8u);
    for (uint32_t z = 0; z < 3; ++z) {
        EXPECT_EQ(g_Calls[z].Input[0], uint8_t(z * 10)) << z;
        EXPECT_EQ(volume.GetDataPtr(0, 0, 0, z)[0], uint8_t(z * 10)) << z;
    }
    EXPECT_EQ(volume.GetDataPtr(1, 0, 0, 0)[0], uint8_t(30));

    g_Calls.clear();
    ASSERT_TRUE(TranscodeTexture(volume, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    ASSERT_EQ(g_Calls.size(), 4u);
    for (uint32_t z = 0; z < 3; ++z)
        EXPECT_EQ(volume.GetDataPtr(0, 0, 0, z)[1], uint8_t(z * 10)) << z;
    EXPECT_EQ(volume.GetDataPtr(1, 0, 0, 0)[1], uint8_t(30));
}

TEST_F(CodecStage, DecodingCropsAndConverts)
{
    CZYNTexture bc = MakeTexture(BC1, 2, 2, UnsignedByteNorm, 0, std::vector<uint8_t>(8, 5));
    ASSERT_TRUE(TranscodeTexture(bc, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].Width, 2u); // the level's own size
    EXPECT_EQ(bc.Data, (std::vector<uint8_t>{0, 5, 0, 255, 1, 5, 0, 255, 2, 5, 0, 255, 3, 5, 0, 255}));

    // ZYNTC I decodes whole blocks: a 1 x 1 level is decoded at 16 x 8 and cropped.
    g_Calls.clear();
    CZYNTexture z = MakeTexture(ZYNTCI_2bpp_RGBA, 1, 1, UnsignedByteNorm, 0, std::vector<uint8_t>(32, 9));
    ASSERT_TRUE(TranscodeTexture(z, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    EXPECT_EQ(g_Calls[0].Width, 16u);
    EXPECT_EQ(g_Calls[0].Height, 8u);
    EXPECT_EQ(z.Data, (std::vector<uint8_t>{0, 9, 0, 255}));

    // A decoded texture can be encoded again (decode, convert, encode).
    g_Calls.clear();
    CZYNTexture again = MakeTexture(BC1, 4, 4, UnsignedByteNorm, 0, std::vector<uint8_t>(8, 5));
    ASSERT_TRUE(TranscodeTexture(again, Target(BC1, UnsignedByteNorm)).Ok());
    EXPECT_EQ(g_Calls.size(), 2u);
}

} // namespace
} // namespace zyntest
