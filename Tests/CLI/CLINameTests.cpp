// The front end's own functions: name parsing, display names, number readers,
// output names and the transcode-record initialisers.
#include "CaseNames.h"
#include "FormatNames.h"
#include "NumberParsing.h"
#include "OutputNames.h"
#include "PixelFormatNames.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace zyntexture;

namespace {

// One parser case: the text, whether ParsePixelFormat must accept it, and the format it must then
// produce; expected is not checked for refused text.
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

// Accepted texts are letter-and-width channel lists in any case, and compressed or planar names in
// any case; refused ones include zero or over-32 widths, a repeated or unknown letter, a letter
// without width, run-together widths, trailing text or space, and the empty string.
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
    // Nothing may follow the fourth channel.
    SFormatCase{"r8g8b8a8r8", false, 0},
    SFormatCase{"r8g8b8a8x8", false, 0},
    SFormatCase{"r8g8b8a8 ", false, 0},
    SFormatCase{"r-8", false, 0},           // the sign makes the width huge
    SFormatCase{"l8", true, MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0)},
    SFormatCase{"bc1", true, ZYNTexLibPixelFormat(BC1)},
    SFormatCase{"etc2_rgba", true, ZYNTexLibPixelFormat(ETC2_RGBA)},
    SFormatCase{"Etc2_Rgba", true, ZYNTexLibPixelFormat(ETC2_RGBA)},
    SFormatCase{"ETC2_RGBA ", false, 0},
    SFormatCase{"YVU10LSB_2P_420", true, ZYNTexLibPixelFormat(503)},
    SFormatCase{"", false, 0}), zyntest::CaseNameFrom(&SFormatCase::text));

// -f takes exactly the encode names of the descriptor rows: each once,
// upper-cased, and each parses back to its row's id in any case.
// The compressors that take a -q name, as the names start.
constexpr const char* kQualityFamilies[] = {"ZYNTC", "ETC", "ASTC", "BASISU"};

// Walks each descriptor row that has an encode name: its upper-cased name must be in
// kEncodeFormatNames once, map to the row's id, and parse back to that id in upper and lower case.
TEST(FormatNames, EncodeNamesAreTheDescriptorRows)
{
    size_t named = 0;
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors()) {
        // Rows without an encode name are not -f names, so they are neither checked nor counted.
        if (!row.EncodeName)
            continue;
        ++named;
        const std::string upper = ToUpperCopy(row.EncodeName);
        SCOPED_TRACE(upper);
        ASSERT_EQ(kEncodeFormatNames.count(upper), 1u);
        EXPECT_EQ(kEncodeFormatNames.at(upper), int32_t(row.Id));
        for (const std::string& text : {upper, ToLowerCopy(upper)}) {
            ZYNTexLibPixelFormat format = 0;
            EXPECT_TRUE(ParsePixelFormat(text, format)) << text;
            EXPECT_EQ(format, row.Id) << text;
        }
    }
    // named counts the rows checked above, so equal sizes mean no map entry lacks a row, and two
    // rows sharing an upper-cased name would make named exceed the size.
    EXPECT_EQ(kEncodeFormatNames.size(), named);
    // BC6 has a display name (see DisplayNames) but no -f name.
    EXPECT_EQ(kEncodeFormatNames.count("BC6"), 0u);
}

// -q names are a family and a level: each family's levels run from 0 without
// a gap or a repeat.
TEST(FormatNames, QualityNamesCountUpPerFamily)
{
    // Family prefix to the levels of the names that start with it.
    std::map<std::string, std::vector<int32_t>> levels;
    for (const auto& entry : kQualityNames) {
        const std::string& name = entry.first;
        // A name goes to the first family in kQualityFamilies that it starts with (rfind at
        // position 0 is a starts-with test); a name that starts with none fails the test.
        const auto family = std::find_if(std::begin(kQualityFamilies), std::end(kQualityFamilies),
                                         [&](const char* f) { return name.rfind(f, 0) == 0; });
        ASSERT_NE(family, std::end(kQualityFamilies)) << name;
        levels[*family].push_back(entry.second);
    }
    // After sorting, found[i] equal to i for every i means exactly 0 to n-1: {0, 2} fails at i = 1
    // for the gap, {0, 0} at i = 1 for the repeat.
    for (auto& [family, found] : levels) {
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], int32_t(i)) << family;
    }
    // Every family has at least one -q name.
    EXPECT_EQ(levels.size(), std::size(kQualityFamilies));
    EXPECT_EQ(kQualityNames.at("ZYNTCBEST"), 7);
    EXPECT_EQ(kQualityNames.at("BASISUBEST"), 4);
    EXPECT_EQ(kQualityNames.at("ASTCFAST"), 1);
}

TEST(FormatNames, VariableTypesMatchExactly)
{
    // Only the exact upper-case text matches: "UBN" gives 0 and "UF" 13, while lower case, empty
    // text or a longer text all give 14, the value returned for no match.
    EXPECT_EQ(ParseVariableType("UBN"), 0u);
    EXPECT_EQ(ParseVariableType("UF"), 13u);
    EXPECT_EQ(ParseVariableType("ubn"), 14u);
    EXPECT_EQ(ParseVariableType(""), 14u);
    EXPECT_EQ(ParseVariableType("UBNX"), 14u);
}

TEST(FormatNames, DisplayNames)
{
    // Channel formats show each letter upper-cased with its width, joined by spaces; numeric ids
    // show their table name, and ids with none, such as 75, 100, 504 and 835, give "Unknown
    // Format".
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
    // Letters read from a file: every slot shown, escaped where no letter.
    EXPECT_EQ(GetPixelFormatName(MakePixelFormat('\x1b', 'r', 'g', 'b', 8, 8, 8, 8)), "\\x1b8 R8 G8 B8");
    // Slots with no letter and no width are left out, so the second and fourth empty slots give
    // "R8 G8" rather than four entries.
    EXPECT_EQ(GetPixelFormatName(MakePixelFormat('r', 0, 'g', 0, 8, 0, 8, 0)), "R8 G8");
}

TEST(FormatNames, DefaultQualityByFamily)
{
    // ETC and EAC formats default to 1, ASTC and BASISU to 2, and the others here, block, RGBM or
    // uncompressed, to 4.
    const std::pair<ZYNTexLibPixelFormat, uint32_t> cases[] = {
        {ETC1, 1}, {ETC2_RGB_A1, 1}, {EAC_RG11, 1}, {ASTC_4x4, 2}, {ASTC_6x6x6, 2}, {BASISU_UASTC, 2},
        {ZYNTCI_4bpp_RGBA, 4}, {BC3, 4}, {RGBM, 4}, {PixelFormats::RGBA8, 4},
    };
    for (const auto& [format, quality] : cases)
        EXPECT_EQ(GetDefaultQuality(format), quality) << format;
}

TEST(FormatNames, BlockSizeTest)
{
    // ASTC 4x4 takes only sides that are whole numbers of 4-texel blocks: 8 x 8 passes, 6 x 8
    // fails, and 2 x 2, smaller than one block, fails too; RGBA8 takes any size, even 3 x 7 x 5.
    EXPECT_TRUE(IsValidSizeForFormat(ASTC_4x4, 8, 8, 1));
    EXPECT_FALSE(IsValidSizeForFormat(ASTC_4x4, 6, 8, 1));
    EXPECT_FALSE(IsValidSizeForFormat(ASTC_4x4, 2, 2, 1));
    EXPECT_TRUE(IsValidSizeForFormat(PixelFormats::RGBA8, 1, 1, 1));
    EXPECT_TRUE(IsValidSizeForFormat(PixelFormats::RGBA8, 3, 7, 5));
}

TEST(FormatNames, ColourSpaceNames)
{
    // Five names in all; "bt709" maps to 3 and "linear" is not one of them.
    EXPECT_EQ(ColourSpaceNames().at("bt709"), 3u);
    EXPECT_EQ(ColourSpaceNames().size(), 5u);
    EXPECT_EQ(ColourSpaceNames().count("linear"), 0u);
}

// The whole text is one number of the kind asked for, inside the range.
TEST(NumberReader, Integers)
{
    // Both ends of a range are inclusive: 8192 and -10 are read, 8193 and -11 refused. Prefixed
    // allows "0x" for hex and a leading 0 for octal, so "010" is 8 and "08" is refused.
    const SIntRange decimal{-10, 8192};
    const SIntRange prefixed{-8192, 8192, EIntegerBase::Prefixed};
    // Spaces, suffixes, exponents, decimals, a lone sign and a hex prefix in decimal mode are
    // refused; 20-digit texts beyond int64 are refused rather than wrapped.
    const struct {
        const char* Text;
        SIntRange Range;
        bool Read;
        int64_t Value;
    } cases[] = {
        {"64", decimal, true, 64}, {"+7", decimal, true, 7}, {"-10", decimal, true, -10}, {"0", decimal, true, 0},
        {"8192", decimal, true, 8192}, {"8193", decimal, false, 0}, {"-11", decimal, false, 0},
        {"64px", decimal, false, 0}, {"1e3", decimal, false, 0}, {"1.9", decimal, false, 0},
        {" 5", decimal, false, 0}, {"5 ", decimal, false, 0}, {"", decimal, false, 0}, {"-", decimal, false, 0},
        {"+", decimal, false, 0}, {"0x10", decimal, false, 0}, {"99999999999999999999", decimal, false, 0},
        {"-99999999999999999999", decimal, false, 0}, {"0x2000", prefixed, true, 8192},
        {"-0x10", prefixed, true, -16}, {"010", prefixed, true, 8}, {"0", prefixed, true, 0},
        {"08", prefixed, false, 0}, {"0x", prefixed, false, 0}, {"0x2001", prefixed, false, 0},
        {"0xFFFFFFFFFFFFFFFFFF", prefixed, false, 0}, {"12ab", prefixed, false, 0},
    };
    for (const auto& c : cases) {
        // Starts at 123 so a refused read can be seen to leave the value untouched.
        int64_t value = 123;
        EXPECT_EQ(ReadInteger(c.Text, c.Range, value), c.Read) << c.Text;
        EXPECT_EQ(value, c.Read ? c.Value : 123) << c.Text;
    }
}

TEST(NumberReader, Floats)
{
    // Accepted are decimals, a leading '+' or '.', exponents and hex floats; refused are trailing
    // text or space, nan, infinities, 1e40 beyond float range and 1000.5 outside -1000 to 1000.
    const struct {
        const char* Text;
        bool Read;
        float Value;
    } cases[] = {
        {"0.25", true, 0.25f}, {"-2", true, -2.0f}, {"+.5", true, 0.5f}, {"1e3", true, 1000.0f},
        {"0x1p3", true, 8.0f}, {"0.25x", false, 0}, {" 1", false, 0}, {"1 ", false, 0}, {"", false, 0},
        {"abc", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"-inf", false, 0}, {"1e40", false, 0},
        {"1000.5", false, 0}, {"-1000.5", false, 0},
    };
    for (const auto& c : cases) {
        // 5.0 is the sentinel a refused read must leave in place.
        float value = 5.0f;
        EXPECT_EQ(ReadFloat(c.Text, -1000.0f, 1000.0f, value), c.Read) << c.Text;
        EXPECT_EQ(value, c.Read ? c.Value : 5.0f) << c.Text;
    }
}

struct SBaseNameCase {
    const char* input;
    const char* output; // null: no -o
    const char* diff;   // null: no -diff
    const char* expected;
};

// Without -o the name is the input's folder and stem plus "_Out.zyn"; -diff inserts "_DIFF_" and
// the reference's stem with its folder and last extension dropped ("ref/base.old.png" gives
// "base.old"); an -o name is used as given.
TEST(OutputNames, BaseName)
{
    const SBaseNameCase cases[] = {
        {"dir/in.png", nullptr, nullptr, "dir/in_Out.zyn"},
        {"in.png", nullptr, "ref/base.old.png", "in_DIFF_base.old_Out.zyn"},
        {"in.png", "out.ktx", nullptr, "out.ktx"},
        {"in.png", "result", nullptr, "result"},
        {"in.png", "out.dir/result", nullptr, "out.dir/result"},
        // Dots in folder names never count as an extension.
        {"maps.old/in", nullptr, nullptr, "maps.old/in_Out.zyn"},
    };
    for (const SBaseNameCase& c : cases) {
        const std::string output = c.output ? c.output : "";
        const std::string diff = c.diff ? c.diff : "";
        // A null pointer stands for an absent option; the strings exist only so a present option
        // has something to point at.
        EXPECT_EQ(MakeBaseOutputName(c.input, c.output ? &output : nullptr, c.diff ? &diff : nullptr), c.expected);
    }
}

// -legacyzyn saves under the -o name as given, so a name that asks for
// another container is refused; a .zyn name, or one that saves as ZYN by
// default, is not.
TEST(OutputNames, LegacyOutputNames)
{
    // An empty result means accepted. Extensions compare in any case and only the file name's last
    // extension counts: "x.ktx.zyn" and "dir.ktx/x" pass, "dir.zyn/x.dds" fails; unknown
    // extensions and a bare trailing dot pass.
    for (const char* refused : {"x.ktx", "x.KTX2", "dir.zyn/x.dds", "x.astc", "x.h", "x.basis"})
        EXPECT_NE(CheckLegacyOutputName(refused), "") << refused;
    for (const char* accepted : {"x.zyn", "x.ZYN", "x", "x.bin", "x.ktx.zyn", "dir.ktx/x", "x."})
        EXPECT_EQ(CheckLegacyOutputName(accepted), "") << accepted;
    // The message quotes the -o name as given but names its extension lower-cased.
    EXPECT_EQ(CheckLegacyOutputName("out/x.KTX"),
              "Error: -legacyzyn saves the legacy ZYN container, and -o out/x.KTX names a .ktx file. Give -o a .zyn "
              "name to save legacy ZYN, or leave out -legacyzyn to save out/x.KTX.\n");
}

// The entry goes after "_" before the file name's last extension; an empty entry returns the base
// unchanged, and a trailing dot is dropped ("result." gives "result_IBLDiffuse").
TEST(OutputNames, EntryAndSurfaceNames)
{
    // A name without an extension gives entries without one, never a trailing dot.
    struct SEntryCase {
        const char* Base;
        const char* Entry;
        const char* Path;
    };
    const SEntryCase entries[] = {
        {"out.ktx", "", "out.ktx"},
        {"out.ktx", "IBLDiffuse", "out_IBLDiffuse.ktx"},
        {"out.k", "IBLDiffuse", "out_IBLDiffuse.k"},
        {"result", "IBLDiffuse", "result_IBLDiffuse"},
        {"result.", "IBLDiffuse", "result_IBLDiffuse"},
        {"a.b/result", "IBLSpecular", "a.b/result_IBLSpecular"},
    };
    for (const SEntryCase& c : entries)
        EXPECT_EQ(MakeEntryOutputPath(c.Base, c.Entry), c.Path) << c.Base;

    const std::string named = "out.PNG";
    // Without a name the input's folder and stem take "_Out" and keep the input's extension; a
    // given name is used as it is.
    EXPECT_EQ(MakeSurfaceImageName("dir/in.png", nullptr), "dir/in_Out.png");
    EXPECT_EQ(MakeSurfaceImageName("dir/in.png", &named), "out.PNG");

    // Arguments after the base are array member, face and depth slice; each zero index is left
    // out, present parts follow in the order Face, Array, Z, and the extension is appended
    // verbatim, even "." alone.
    EXPECT_EQ(MakeSurfaceFileName("out", 0, 0, 0, ".png"), "out.png");
    EXPECT_EQ(MakeSurfaceFileName("out", 0, 5, 0, ".png"), "out-Face_5.png");
    EXPECT_EQ(MakeSurfaceFileName("out", 1, 0, 0, ".png"), "out-Array_1.png");
    EXPECT_EQ(MakeSurfaceFileName("out", 1, 3, 2, ".png"), "out-Face_3-Array_1-Z_2.png");
    EXPECT_EQ(MakeSurfaceFileName("name", 0, 1, 0, "."), "name-Face_1.");
}

TEST(TranscodeRecord, Initialisers)
{
    // Dither is set first to show the initialiser clears it rather than keeping the old value.
    STranscodeOptions options;
    options.Dither = true;
    // The plain initialiser fixes quality at 3 and max range at 0, stores esRGB as colour space 1,
    // takes the job count from the last argument and sets every channel type to the one given.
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
    // The quality variant takes quality, max range and job count from its arguments and still
    // clears Dither.
    InitTranscodeOptionsWithQuality(options, ZYNTexLibPixelFormat(RGBM), UnsignedByteNorm, eLinearRGB, 2, 8.0f, 5);
    EXPECT_FALSE(options.Dither);
    EXPECT_EQ(options.Quality, 2u);
    EXPECT_EQ(options.MaxRange, 8.0f);
    EXPECT_EQ(options.JobCount, 5u);

    // ClearPixelType zeroes the format in place and returns 0.
    ZYNTexLibPixelFormat format = 99;
    EXPECT_EQ(ClearPixelType(format), 0u);
    EXPECT_EQ(format, 0u);
}

} // namespace
