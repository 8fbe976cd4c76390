// The front end's working format: sRGB sources, and the codes sRGB
// block-compressed sources decode to, are widened before they are linearised,
// so operations that only move texels give every value back.
#include "CLITestSupport.h"
#include "Pipeline.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/TextureOps.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

using namespace zyntest;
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

// A block-compressed sRGB texture is decoded to its codes and widened as a
// PNG of those codes would be; the restore gives the codes back. A linear one,
// and one whose channel type is already wider than its codes, keep the
// working format of their type.
TEST(WorkingFormat, BlockCompressedSourcesWidenTheirSRGBCodes)
{
    struct Case {
        const char* Name;
        ZYNTexLibPixelFormat Format;
        uint32_t ColourSpace;
        uint32_t ChannelType; // as the file records it
        ZYNTexLibPixelFormat Working;
        uint32_t WorkingType;
    };
    const Case cases[] = {
        {"sRGB BC3", BC3, esRGB, UnsignedByteNorm, PixelFormats::RGBA16, UnsignedShortNorm},
        {"sRGB ETC1", ETC1, esRGB, UnsignedByteNorm, PixelFormats::RGB16, UnsignedShortNorm},
        {"linear BC3", BC3, eLinearRGB, UnsignedByteNorm, PixelFormats::RGBA8, UnsignedByteNorm},
        {"sRGB BC3 with a 32-bit type", BC3, esRGB, UnsignedIntegerNorm, PixelFormats::RGBA32, UnsignedIntegerNorm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture encoded = AllValuesTexture(PixelFormats::RGBA8, 4);
        STranscodeOptions options;
        InitTranscodeOptions(options, c.Format, UnsignedByteNorm, esRGB, 0);
        ASSERT_TRUE(TranscodeTexture(encoded, options).Ok());
        encoded.SetColourSpace(c.ColourSpace);
        encoded.SetChannelType(c.ChannelType);

        CZYNTexture texture(encoded);
        ASSERT_TRUE(BringToWorkingFormat(texture, 0).Ok());
        EXPECT_EQ(texture.GetPixelFormat(), c.Working);
        EXPECT_EQ(texture.GetChannelType(), c.WorkingType);
        EXPECT_EQ(texture.GetColourSpace(), uint32_t(eLinearRGB));
        // Both as 8-bit sRGB codes, what the decoder wrote and a PNG copy holds.
        CZYNTexture codes(encoded);
        CZYNTexture bytes(CZYNTextureHeader(PixelFormats::RGBA8, 1, 1, esRGB, UnsignedByteNorm));
        ASSERT_TRUE(Restore(codes, bytes));
        ASSERT_TRUE(Restore(texture, bytes));
        EXPECT_TRUE(texture.Data == codes.Data);
    }
}

// One block-compressed format of each family with an sRGB form, encoded from
// a photograph; alpha: its working format has alpha for -p to multiply by.
struct SBlockFamily {
    const char* Format;
    bool Alpha;
};

void PrintTo(const SBlockFamily& family, std::ostream* out)
{
    *out << family.Format;
}

class SRGBBlockSource : public ::testing::TestWithParam<SBlockFamily> {
protected:
    void SetUp() override
    {
        if (!MagickInstalled())
            FAIL() << "scripts/setup.sh installs every peer: ImageMagick is not installed";
        Dir = MakeTestDirectory();
        // Dark petals and shadows: where 8-bit linear merges sRGB codes. The
        // size is a power of two and whole blocks for every footprint used.
        MagickConvert(Dir, "rose: -crop 64x32+3+8 +repage -alpha on PNG32:photo.png");
        Run({"-i", "photo.png", "-f", std::string(GetParam().Format) + ",UBN,sRGB", "-o", "source.zyn"});
        Run({"-i", "source.zyn", "-noout", "-d", "decoded.png"});
    }

    void Run(const std::vector<std::string>& arguments)
    {
        const SRunResult r = RunCLI(arguments, Dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        Err = r.Err;
    }

    std::string Dir;
    std::string Err;
};

// The copy after an operation that only moves texels (or, with opaque alpha,
// multiplies by 1) holds exactly the codes of the texture's own decoded copy,
// moved by the peer; -diff against that finds nothing, and the restore
// encodes exactly what encoding the moved copy gives. Operations that
// compute new values (a real resize, the MIP chain) give what they give on
// a PNG of the decoded codes, within rounding.
TEST_P(SRGBBlockSource, OperationsKeepTheDecodedCodes)
{
    MagickConvert(Dir, "decoded.png -flop PNG32:flopped.png");
    MagickConvert(Dir, "decoded.png -rotate 90 PNG32:rotated.png");
    struct Case {
        std::vector<std::string> Operation;
        const char* Peer; // the decoded copy as the peer moved it
    };
    std::vector<Case> cases = {
        {{"-flip", "x"}, "flopped.png"},
        {{"-rotate", "z,+"}, "rotated.png"},
        {{"-r", "64,32"}, "decoded.png"},
    };
    if (GetParam().Alpha)
        cases.push_back({{"-p"}, "decoded.png"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Operation[0]);
        std::vector<std::string> arguments = {"-i", "source.zyn"};
        arguments.insert(arguments.end(), c.Operation.begin(), c.Operation.end());
        arguments.insert(arguments.end(), {"-noout", "-d", "ours.png"});
        Run(arguments);
        EXPECT_EQ(MagickMetric(Dir, "AE", "ours.png", c.Peer).Value, 0.0);
    }

    Run({"-i", "source.zyn", "-flip", "x", "-diff", "flopped.png,none", "-noout"});
    EXPECT_NE(Err.find("Textures are identical"), std::string::npos) << Err;

    Run({"-i", "source.zyn", "-flip", "x", "-o", "restored.zyn"});
    Run({"-i", "flopped.png", "-f", std::string(GetParam().Format) + ",UBN,sRGB", "-o", "direct.zyn"});
    const CZYNTexture restored(Dir + "/restored.zyn"), direct(Dir + "/direct.zyn");
    EXPECT_EQ(restored.GetPixelFormat(), direct.GetPixelFormat());
    EXPECT_EQ(restored.GetColourSpace(), uint32_t(esRGB));
    EXPECT_TRUE(restored.Data == direct.Data);

    Run({"-i", "source.zyn", "-r", "40,20", "-noout", "-d", "ours.png"});
    Run({"-i", "decoded.png", "-r", "40,20", "-noout", "-d", "png.png"});
    EXPECT_LE(MagickMetric(Dir, "PAE", "ours.png", "png.png").Normalised, 1.0 / 255.0);

    Run({"-i", "source.zyn", "-m", "-f", "r8g8b8a8,UBN,sRGB", "-o", "ours.ktx"});
    Run({"-i", "decoded.png", "-m", "-f", "r8g8b8a8,UBN,sRGB", "-o", "png.ktx"});
    const CZYNTexture ours(Dir + "/ours.ktx"), png(Dir + "/png.ktx");
    ASSERT_EQ(ours.GetNumMIPMaps(), png.GetNumMIPMaps());
    ASSERT_EQ(ours.Data.size(), png.Data.size());
    int largest = 0;
    for (size_t i = 0; i < ours.Data.size(); ++i)
        largest = std::max(largest, std::abs(int(ours.Data[i]) - int(png.Data[i])));
    EXPECT_LE(largest, 1);
}

std::string FamilyName(const ::testing::TestParamInfo<SBlockFamily>& info)
{
    return info.param.Format;
}

// The two working layouts a family decodes to: all channels by the texture's
// type (BC3) and a fixed r8 g8 b8 (ETC1). Every other family adds its decoder.
const SBlockFamily kWorkingLayouts[] = {{"BC3", true}, {"ETC1", false}};
const SBlockFamily kOtherFamilies[] = {
    {"BC1", true},         {"BC2", true},          {"ETC2_RGB", false},
    {"ETC2_RGBA", true},   {"ETC2_RGB_A1", true},  {"ASTC_4x4", true},
    {"ZYNTCI_4bpp_RGB", false}, {"ZYNTCII_4bpp", true}, {"BASISU_ETC1S", true},
    {"BASISU_UASTC", true},
};

INSTANTIATE_TEST_SUITE_P(Layouts, SRGBBlockSource, ::testing::ValuesIn(kWorkingLayouts), FamilyName);
INSTANTIATE_TEST_SUITE_P(Families, SRGBBlockSource, ::testing::ValuesIn(kOtherFamilies), FamilyName);

} // namespace
