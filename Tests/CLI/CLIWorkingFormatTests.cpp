// The front end's working format: sRGB sources are widened before they are
// linearised, so operations that only move texels give every value back.
#include "CLITestSupport.h"
#include "Pipeline.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/TextureOps.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

using namespace zyntexture;

namespace {

// Every 8-bit value in every channel, alpha included.
CZYNTexture AllValuesTexture(ZYNTexLibPixelFormat format, uint32_t channels)
{
    CZYNTexture texture(CZYNTextureHeader(format, 16, 16, esRGB, UnsignedByteNorm));
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t((i / channels) & 0xFF);
    return texture;
}

// What the save step does before writing.
bool Restore(CZYNTexture& texture, const CZYNTexture& original)
{
    STranscodeOptions options;
    InitTranscodeOptionsWithQuality(options, original.GetPixelFormat(), original.GetChannelType(),
                                    original.GetColourSpace(), 4, 1.0f, 0);
    return TranscodeTexture(texture, options).Ok();
}

TEST(WorkingFormat, EightBitSRGBSurvivesTexelMoves)
{
    const std::pair<ZYNTexLibPixelFormat, uint32_t> formats[] = {
        {PixelFormats::RGBA8, 4}, {PixelFormats::RGB8, 3}, {PixelFormats::R8, 1}};
    for (const auto& [format, channels] : formats) {
        const CZYNTexture original = AllValuesTexture(format, channels);
        CZYNTexture texture(original);
        ASSERT_TRUE(BringToWorkingFormat(texture, 0).Ok());
        EXPECT_EQ(texture.GetColourSpace(), uint32_t(eLinearRGB));
        EXPECT_EQ(ChannelWidthAt(texture.GetPixelFormat(), 0), 16u);
        ASSERT_TRUE(FlipTexture(texture, 0));
        ASSERT_TRUE(FlipTexture(texture, 0));
        ASSERT_TRUE(RotateTexture90(texture, 2, true));
        ASSERT_TRUE(RotateTexture90(texture, 2, false));
        ASSERT_TRUE(Restore(texture, original));
        EXPECT_EQ(texture.GetPixelFormat(), original.GetPixelFormat());
        EXPECT_TRUE(texture.Data == original.Data) << channels << " channels";
    }
}

TEST(WorkingFormat, LinearAndWideSourcesAreNotWidened)
{
    CZYNTexture linear(CZYNTextureHeader(PixelFormats::RGBA8, 4, 4, eLinearRGB, UnsignedByteNorm));
    ASSERT_TRUE(BringToWorkingFormat(linear, 0).Ok());
    EXPECT_EQ(linear.GetPixelFormat(), PixelFormats::RGBA8);

    CZYNTexture wide(CZYNTextureHeader(PixelFormats::RGBA16, 4, 4, esRGB, UnsignedShortNorm));
    ASSERT_TRUE(BringToWorkingFormat(wide, 0).Ok());
    EXPECT_EQ(wide.GetPixelFormat(), PixelFormats::RGBA32);
    EXPECT_EQ(wide.GetChannelType(), uint32_t(SignedFloat));
    EXPECT_EQ(wide.GetColourSpace(), uint32_t(eLinearRGB));
}

// 16-bit sRGB goes through 32-bit float and comes back exactly.
TEST(WorkingFormat, SixteenBitSRGBSurvivesTheRoundTrip)
{
    CZYNTexture original(CZYNTextureHeader(PixelFormats::R16, 256, 256, esRGB, UnsignedShortNorm));
    for (size_t i = 0; i + 1 < original.Data.size(); i += 2) {
        const uint16_t value = uint16_t(i / 2);
        original.Data[i] = uint8_t(value);
        original.Data[i + 1] = uint8_t(value >> 8);
    }
    CZYNTexture texture(original);
    ASSERT_TRUE(BringToWorkingFormat(texture, 0).Ok());
    ASSERT_TRUE(Restore(texture, original));
    EXPECT_TRUE(texture.Data == original.Data);
}

} // namespace
