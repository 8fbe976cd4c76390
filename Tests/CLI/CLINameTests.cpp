// The front end's own functions: name parsing, display names, number readers,
// output names and the transcode-record initialisers.
#include "FormatNames.h"
#include "NumberParsing.h"
#include "OutputNames.h"
#include "PixelFormatNames.h"
#include "TranscodeOptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zyntexture;

namespace {

struct SFormatCase {
    const char* text;
    bool accepted;
    ZYNTexLibPixelFormat expected;
};

class PixelFormatParsing : public ::testing::TestWithParam<SFormatCase> {};

TEST_P(PixelFormatParsing, AcceptsOnlyWellFormedFormats)
{
    const SFormatCase& c = GetParam();
    ZYNTexLibPixelFormat format = 0x1234;
    EXPECT_EQ(ParsePixelFormat(c.text, format), c.accepted) << c.text;
    EXPECT_EQ(format, c.accepted ? c.expected : ZYNTexLibPixelFormat(0x1234)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelFormatParsing, ::testing::Values(
    SFormatCase{"r8g8b8a8", true, PixelFormats::RGBA8},
    SFormatCase{"R8G8B8A8", true, PixelFormats::RGBA8},
    SFormatCase{"r8 g8", false, 0},
    SFormatCase{"r5g6b5", true, MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0)},
    SFormatCase{"r4g4b4", false, 0},
    SFormatCase{"a1", false, 0},
    SFormatCase{"r32g32b32a32", true, PixelFormats::RGBA32},
    SFormatCase{"r33", false, 0},
    SFormatCase{"r0", false, 0},            // a channel without bits is no format
    SFormatCase{"r8g0", false, 0},
    SFormatCase{"r8r8", false, 0},
    SFormatCase{"q8", false, 0},
    SFormatCase{"r8g", false, 0},
    SFormatCase{"rgba8888", false, 0},
    SFormatCase{"r8g8b8a8r8", true, PixelFormats::RGBA8},
    SFormatCase{"r-8", false, 0},           // the sign makes the width huge
    SFormatCase{"l8", true, MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0)},
    SFormatCase{"bc1", true, ZYNTexLibPixelFormat(BC1)},
    SFormatCase{"etc2_rgba", true, ZYNTexLibPixelFormat(ETC2_RGBA)},
    SFormatCase{"Etc2_Rgba", true, ZYNTexLibPixelFormat(ETC2_RGBA)},
    SFormatCase{"ETC2_RGBA ", false, 0},
    SFormatCase{"YVU10LSB_2P_420", true, ZYNTexLibPixelFormat(503)},
    SFormatCase{"", false, 0}));

TEST(FormatNames, TablesHoldEveryName)
{
    EXPECT_EQ(kEncodeFormatNames.size(), 116u);
    EXPECT_EQ(kQualityNames.size(), 21u);
    EXPECT_EQ(kEncodeFormatNames.count("BC6"), 0u);
    EXPECT_EQ(kQualityNames.at("ZYNTCBEST"), 7);
    EXPECT_EQ(kQualityNames.at("BASISUBEST"), 4);
    EXPECT_EQ(kQualityNames.at("ASTCFAST"), 1);
}

TEST(FormatNames, VariableTypesMatchExactly)
{
    EXPECT_EQ(ParseVariableType("UBN"), 0u);
    EXPECT_EQ(ParseVariableType("UF"), 13u);
    EXPECT_EQ(ParseVariableType("ubn"), 14u);
    EXPECT_EQ(ParseVariableType(""), 14u);
    EXPECT_EQ(ParseVariableType("UBNX"), 14u);
}

TEST(FormatNames, DisplayNames)
{
    EXPECT_EQ(GetPixelFormatName(PixelFormats::RGBA8), "R8 G8 B8 A8");
    EXPECT_EQ(GetPixelFormatName(PixelFormats::RG16), "R16 G16");
    EXPECT_EQ(GetPixelFormatName(MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0)), "L8");
    EXPECT_EQ(GetPixelFormatName(0), "ZYNTC 2bpp RGB");
    EXPECT_EQ(GetPixelFormatName(14), "BC6");
    EXPECT_EQ(GetPixelFormatName(74), "UYVY12[LSB] 4:2:2");
    EXPECT_EQ(GetPixelFormatName(75), "Unknown Format");
    EXPECT_EQ(GetPixelFormatName(100), "Unknown Format");
    EXPECT_EQ(GetPixelFormatName(270), "YUV 3-Plane 4:4:4");
    EXPECT_EQ(GetPixelFormatName(288), "YVU 3-Plane 4:2:0");
    EXPECT_EQ(GetPixelFormatName(480), "YUV 2-Plane 4:2:2 (P208)");
    EXPECT_EQ(GetPixelFormatName(503), "YVU10[LSB] 2-Plane 4:2:0");
    EXPECT_EQ(GetPixelFormatName(504), "Unknown Format");
    EXPECT_EQ(GetPixelFormatName(835), "Unknown Format");
}

TEST(FormatNames, DefaultQualityByFamily)
{
    const std::pair<ZYNTexLibPixelFormat, uint32_t> cases[] = {
        {ETC1, 1}, {ETC2_RGB_A1, 1}, {EAC_RG11, 1}, {ASTC_4x4, 2}, {ASTC_6x6x6, 2}, {BASISU_UASTC, 2},
        {ZYNTCI_4bpp_RGBA, 4}, {BC3, 4}, {RGBM, 4}, {PixelFormats::RGBA8, 4},
    };
    for (const auto& [format, quality] : cases)
        EXPECT_EQ(GetDefaultQuality(format), quality) << format;
}

TEST(FormatNames, BlockSizeTest)
{
    EXPECT_TRUE(IsValidSizeForFormat(ASTC_4x4, 8, 8, 1));
    EXPECT_FALSE(IsValidSizeForFormat(ASTC_4x4, 6, 8, 1));
    EXPECT_FALSE(IsValidSizeForFormat(ASTC_4x4, 2, 2, 1));
    EXPECT_TRUE(IsValidSizeForFormat(PixelFormats::RGBA8, 1, 1, 1));
    EXPECT_TRUE(IsValidSizeForFormat(PixelFormats::RGBA8, 3, 7, 5));
}

TEST(FormatNames, ColourSpaceNames)
{
    EXPECT_EQ(ColourSpaceNames().at("bt709"), 3u);
    EXPECT_EQ(ColourSpaceNames().size(), 5u);
    EXPECT_EQ(ColourSpaceNames().count("linear"), 0u);
}

struct SIntCase {
    const char* text;
    bool read;
    int64_t value;
};

TEST(NumberReaders, DecimalInt)
{
    const SIntCase cases[] = {
        {"64px", true, 64}, {"  -5", true, -5}, {"+7", true, 7}, {"abc", false, 0}, {"", false, 0},
        {"-", false, 0}, {"99999999999", true, INT32_MAX}, {"-99999999999", true, INT32_MIN},
        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN}, {"0x10", true, 0},
    };
    for (const SIntCase& c : cases) {
        int32_t value = 123;
        EXPECT_EQ(ReadDecimalInt(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : 123) << c.text;
    }
}

TEST(NumberReaders, DecimalUnsigned)
{
    const SIntCase cases[] = {
        {"3", true, 3}, {"-1", true, 4294967295}, {"-8", true, 4294967288}, {"99999999999", true, 4294967295},
        {"4294967295", true, 4294967295}, {"x", false, 0}, {" 12 ", true, 12},
    };
    for (const SIntCase& c : cases) {
        uint32_t value = 123;
        EXPECT_EQ(ReadDecimalUnsigned(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? uint32_t(c.value) : 123u) << c.text;
    }
}

TEST(NumberReaders, AnyBaseInt)
{
    const SIntCase cases[] = {
        {"0x10", true, 16}, {"010", true, 8}, {"10", true, 10}, {"-0x10", true, -16}, {"0", true, 0},
        {"0x", true, 0}, {"09", true, 0}, {"zz", false, 0}, {"0xFFFFFFFFFF", true, INT32_MAX},
    };
    for (const SIntCase& c : cases) {
        int32_t value = 123;
        EXPECT_EQ(ReadAnyBaseInt(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : 123) << c.text;
    }
}

TEST(NumberReaders, Float)
{
    float value = 0.0f;
    EXPECT_TRUE(ReadFloat("0.25x", value));
    EXPECT_EQ(value, 0.25f);
    EXPECT_TRUE(ReadFloat("1e40", value));
    EXPECT_TRUE(std::isinf(value));
    EXPECT_TRUE(ReadFloat("nan", value));
    EXPECT_TRUE(std::isnan(value));
    value = 5.0f;
    EXPECT_FALSE(ReadFloat("abc", value));
    EXPECT_EQ(value, 5.0f);
}

struct SBaseNameCase {
    const char* input;
    const char* output; // null: no -o
    bool legacy;
    const char* diff;   // null: no -diff
    const char* expected;
};

TEST(OutputNames, BaseName)
{
    const SBaseNameCase cases[] = {
        {"dir/in.png", nullptr, false, nullptr, "dir/in_Out.zyn"},
        {"in.png", nullptr, true, nullptr, "in_Out.zyn"},
        {"in.png", nullptr, false, "ref/base.old.png", "in_DIFF_base.old_Out.zyn"},
        {"in.png", "out.ktx", false, nullptr, "out.ktx"},
        {"in.png", "result.dds", true, nullptr, "result.zyn"},
        {"in.png", "result", false, nullptr, "result"},
        // Dots in folder names never count as an extension.
        {"maps.old/in", nullptr, false, nullptr, "maps.old/in_Out.zyn"},
        {"in.png", "out.dir/result", true, nullptr, "out.dir/result.zyn"},
    };
    for (const SBaseNameCase& c : cases) {
        const std::string output = c.output ? c.output : "";
        const std::string diff = c.diff ? c.diff : "";
        EXPECT_EQ(MakeBaseOutputName(c.input, c.output ? &output : nullptr, c.legacy, c.diff ? &diff : nullptr),
                  c.expected);
    }
}

TEST(OutputNames, EntryAndSurfaceNames)
{
    EXPECT_EQ(MakeEntryOutputPath("out.ktx", ""), "out.ktx");
    EXPECT_EQ(MakeEntryOutputPath("out.ktx", "IBLDiffuse"), "out_IBLDiffuse.ktx");
    EXPECT_EQ(MakeEntryOutputPath("result", "IBLDiffuse"), "result_IBLDiffuse.");
    EXPECT_EQ(MakeEntryOutputPath("a.b/result", "IBLSpecular"), "a.b/result_IBLSpecular.");

    const std::string named = "out.PNG";
    EXPECT_EQ(MakeSurfaceImageName("dir/in.png", nullptr), "dir/in_Out.png");
    EXPECT_EQ(MakeSurfaceImageName("dir/in.png", &named), "out.PNG");

    EXPECT_EQ(MakeSurfaceFileName("out", 0, 0, 0, ".png"), "out.png");
    EXPECT_EQ(MakeSurfaceFileName("out", 0, 5, 0, ".png"), "out-Face_5.png");
    EXPECT_EQ(MakeSurfaceFileName("out", 1, 0, 0, ".png"), "out-Array_1.png");
    EXPECT_EQ(MakeSurfaceFileName("out", 1, 3, 2, ".png"), "out-Face_3-Array_1-Z_2.png");
    EXPECT_EQ(MakeSurfaceFileName("name", 0, 1, 0, "."), "name-Face_1.");
}

TEST(TranscodeRecord, Initialisers)
{
    STranscodeOptions options;
    options.Dither = true;
    InitTranscodeOptions(options, PixelFormats::RGBA8, UnsignedByte, esRGB, 0);
    EXPECT_EQ(options.PixelFormat, PixelFormats::RGBA8);
    EXPECT_EQ(options.Quality, 3u);
    EXPECT_FALSE(options.Dither);
    EXPECT_EQ(options.MaxRange, 0.0f);
    EXPECT_EQ(options.ColourSpace, 1u);
    EXPECT_EQ(options.JobCount, 0u);
    for (uint32_t type : options.ChannelTypes)
        EXPECT_EQ(type, uint32_t(UnsignedByte));

    options.Dither = true;
    InitTranscodeOptionsWithQuality(options, ZYNTexLibPixelFormat(RGBM), UnsignedByteNorm, eLinearRGB, 2, 8.0f, 5);
    EXPECT_FALSE(options.Dither);
    EXPECT_EQ(options.Quality, 2u);
    EXPECT_EQ(options.MaxRange, 8.0f);
    EXPECT_EQ(options.JobCount, 5u);

    ZYNTexLibPixelFormat format = 99;
    EXPECT_EQ(ClearPixelType(format), 0u);
    EXPECT_EQ(format, 0u);
}

} // namespace
