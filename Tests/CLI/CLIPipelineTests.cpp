// Whole runs: loading, encoding with -f, restoring the first input's format,
// saving with the naming rules, decompressed copies and their messages.
#include "CLITestSupport.h"
#include "CaseNames.h"
#include "FormatNames.h"
#include "RunLengthImages.h"
#include "Sanitizers.h"
#include "TestFiles.h"

#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

using namespace zyntest;
using namespace zyntexture;

namespace fs = std::filesystem;

namespace {

const char* const kSample = ZYN_SAMPLES_DIR "/sample.png";

TEST(Pipeline, SampleImageBecomesZYN)
{
    const std::string dir = MakeTestDirectory();
    fs::copy_file(kSample, dir + "/sample.png");
    const SRunResult r = RunCLI({"-i", "sample.png"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "Saved texture to sample_Out.zyn\n");
    EXPECT_TRUE(FileExists(dir + "/sample_Out.zyn"));
}

struct SNamingCase {
    std::vector<std::string> Arguments;
    std::vector<std::string> Files; // every file in the folder afterwards, sorted, inputs included
    std::string Err;
};

// The legacy types record no colour space: the sRGB picture reads back linear.
const std::string kLegacySRGB = "Legacy ZYN cannot record sRGB: the file will read back as linear\n";

std::vector<SNamingCase> NamingCases()
{
    return {
        {{"-i", "in.png"}, {"in.png", "in_Out.zyn"}, "Saved texture to in_Out.zyn\n"},
        {{"-i", "in.png", "-o", "result"}, {"in.png", "result"}, "Saved texture to result as ZYN (the name has no container extension)\n"},
        {{"-i", "in.png", "-o", "out.XYZ"}, {"in.png", "out.XYZ"}, "Saved texture to out.XYZ as ZYN (the name has no container extension)\n"},
        {{"-i", "in.png", "-o", "out.bin", "-legacyzyn"}, {"in.png", "out.bin"}, kLegacySRGB + "Saved texture to out.bin\n"},
        {{"-i", "in.png", "-o", "out.zyn", "-pad", "8"}, {"in.png", "out.zyn"}, "Saved texture to out.zyn\n"},
        {{"-i", "in.png", "-noout"}, {"in.png"}, ""},
        {{"-i", "in.png", "-shh", "-zz"}, {"in.png", "in_Out.zyn"}, ""},
        {{"-i", "in.png", "-zz"}, {"in.png", "in_Out.zyn"},
         "Invalid token found: \"-zz\" (Ignored)\nSaved texture to in_Out.zyn\n"},
        {{"-i", "in.png", "-legacyzyn"}, {"in.png", "in_Out.zyn"}, kLegacySRGB + "Saved texture to in_Out.zyn\n"},
        {{"-i", "in.png", "-o", "result.ZYN", "-legacyzyn"}, {"in.png", "result.ZYN"},
         kLegacySRGB + "Saved texture to result.ZYN\n"},
        {{"-i", "in.png", "-d"}, {"in.png", "in_Out.png", "in_Out.zyn"},
         "Saved texture to in_Out.zyn\nSaved decompressed surface to in_Out.png\n"},
        {{"-i", "in.png", "-noout", "-d", "OUT.PNG"}, {"OUT.PNG", "in.png"},
         "Saved decompressed surface to OUT.PNG\n"},
        {{"-i", "in.png", "-o", "x.zyn", "-d", "copy.bmp"}, {"copy.bmp", "in.png", "x.zyn"},
         "Saved texture to x.zyn\nSaved decompressed surface to copy.bmp\n"},
    };
}

class Naming : public ::testing::TestWithParam<SNamingCase> {};

TEST_P(Naming, WritesExactlyTheNamedFiles)
{
    const SNamingCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 8, 4);
    const SRunResult r = RunCLI(c.Arguments, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(ListFiles(dir), c.Files);
}

INSTANTIATE_TEST_SUITE_P(Cases, Naming, ::testing::ValuesIn(NamingCases()), CaseNameFrom(&SNamingCase::Arguments));

struct SUnusedCase {
    std::vector<std::string> Inputs; // the -i list, then further options
    std::string Out;
};

std::string UnusedInput(const std::string& path, bool missing)
{
    return "Warning: Input file '" + path + "' is not used" + (missing ? ", and does not exist" : "") +
           ": without -cube or -array only the first input file is read.\n";
}

// Without -cube or -array only the first input is read: every other one is
// named, and one that is not there is said to be missing, while the run saves
// what the first input alone gives.
TEST(Pipeline, InputsNotUsedAreNamed)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 8, 4);
    WritePNG(dir + "/b.png", 8, 8, 3);
    WriteTextFile(dir + "/text", "not a folder");
    ASSERT_EQ(RunCLI({"-i", "in.png", "-o", "alone.zyn"}, dir).Status, 0);
    const std::string alone = ReadFileText(dir + "/alone.zyn");
    const SUnusedCase cases[] = {
        {{"in.png"}, ""},
        {{"in.png,b.png"}, UnusedInput("b.png", false)},
        {{"in.png,missing.png,b.png"}, UnusedInput("missing.png", true) + UnusedInput("b.png", false)},
        {{"in.png,text/b.png,in.png"}, UnusedInput("text/b.png", true) + UnusedInput("in.png", false)},
        {{"in.png,"}, UnusedInput("", true)},
        {{"in.png,b.png", "-equi2cube"}, UnusedInput("b.png", false) + "Transcoding to original format (R8 G8 B8 A8)...\n"},
        {{"in.png,in.png", "-array"}, "Transcoding to original format (R8 G8 B8 A8)...\n"},
    };
    for (const SUnusedCase& c : cases) {
        std::vector<std::string> arguments = {"-i"};
        arguments.insert(arguments.end(), c.Inputs.begin(), c.Inputs.end());
        arguments.insert(arguments.end(), {"-o", "out.zyn"});
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, 0) << c.Inputs[0] << r.Err;
        EXPECT_EQ(r.Out, c.Out) << c.Inputs[0];
        if (c.Inputs.size() == 1) {
            EXPECT_EQ(ReadFileText(dir + "/out.zyn"), alone) << c.Inputs[0];
        }
    }
    // -shh says nothing at all.
    const SRunResult quiet = RunCLI({"-i", "in.png,missing.png", "-o", "out.zyn", "-shh"}, dir);
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Out + quiet.Err, "");
}

// Texture containers go the same way as images; parser notes and the saved
// lines share the log, which -shh empties after a successful run.
TEST(Pipeline, ContainerInputToLegacyZYN)
{
    const std::string dir = MakeTestDirectory();
    ASSERT_TRUE(WriteKTX2Input(dir + "/in.ktx2"));
    SRunResult r = RunCLI({"-i", "in.ktx2", "-legacyzyn", "-zz"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, kLegacySRGB + "Invalid token found: \"-zz\" (Ignored)\nSaved texture to in_Out.zyn\n");
    r = RunCLI({"-i", "in.ktx2", "-o", "result.zyn", "-legacyzyn", "-shh", "-zz"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.ktx2", "in_Out.zyn", "result.zyn"}));
}

// -legacyzyn saves under the name given: a .zyn file it was not given is
// never replaced, and an -o name of another container is refused before
// anything is written. A name without a container extension holds the
// legacy container (a 52-byte header that ends in "ZYN!" and the count).
TEST(Pipeline, LegacyZYNSavesOnlyUnderTheNameGiven)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/small.png", 4, 4, 4);
    WriteTextFile(dir + "/x.zyn", "something else");
    WriteTextFile(dir + "/legacy.zyn", "something else");
    for (const char* name : {"x.ktx", "legacy.h"}) {
        const SRunResult r = RunCLI({"-i", "small.png", "-o", name, "-legacyzyn"}, dir);
        EXPECT_EQ(r.Status, 1) << name;
        EXPECT_EQ(r.Err, "Error: -legacyzyn saves the legacy ZYN container, and -o " + std::string(name) + " names a ." +
                             GetFileExtension(name, std::string()) + " file. Give -o a .zyn name to save legacy ZYN, "
                             "or leave out -legacyzyn to save " + name + ".\n");
    }
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"legacy.zyn", "small.png", "x.zyn"}));
    EXPECT_EQ(ReadFileText(dir + "/x.zyn"), "something else");
    EXPECT_EQ(ReadFileText(dir + "/legacy.zyn"), "something else");

    const SRunResult r = RunCLI({"-i", "small.png", "-o", "out.bin", "-legacyzyn"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, kLegacySRGB + "Saved texture to out.bin\n");
    const std::string saved = ReadFileText(dir + "/out.bin");
    ASSERT_GE(saved.size(), 52u);
    EXPECT_EQ(uint8_t(saved[0]), 52);
    EXPECT_EQ(saved.substr(44, 4), "ZYN!");
    EXPECT_EQ(ReadFileText(dir + "/x.zyn"), "something else");
}

// Flip and rotate run on the working format; the first input's format comes back before saving.
TEST(Pipeline, TexelMovesRestoreTheSourceFormat)
{
    const std::string dir = MakeTestDirectory();
    ASSERT_TRUE(WriteKTX2Input(dir + "/in.ktx2"));
    for (const std::vector<std::string>& operation :
         {std::vector<std::string>{"-flip", "x,flag"}, std::vector<std::string>{"-rotate", "z,+"},
          std::vector<std::string>{"-flip", "y", "-rotate", "z,-"}}) {
        std::vector<std::string> arguments = {"-i", "in.ktx2", "-legacyzyn"};
        arguments.insert(arguments.end(), operation.begin(), operation.end());
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, 0) << operation[0];
        EXPECT_EQ(r.Out, "Transcoding to original format (R8 G8 B8 A8)...\n");
        EXPECT_EQ(r.Err, kLegacySRGB + "Saved texture to in_Out.zyn\n");
    }
    // A turn about x makes a volume, which the legacy container cannot hold.
    const SRunResult r = RunCLI({"-i", "in.ktx2", "-legacyzyn", "-rotate", "x,+"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Unable to save texture as legacy Zynthar format, please check the format being used is "
                     "supported. Reason: Legacy ZYN files cannot hold volumes (this texture is 4 slices deep); ZYN, "
                     "KTX 1.1, KTX 2.0 or DDS files can.\n");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.ktx2", "in_Out.zyn"}));
}

// A dot in a folder name is not an extension: the output goes next to the input.
TEST(Pipeline, FolderDotsDoNotCount)
{
    const std::string dir = MakeTestDirectory();
    fs::create_directories(dir + "/maps.old");
    WritePNG(dir + "/maps.old/in", 8, 8, 3);
    const SRunResult r = RunCLI({"-i", "maps.old/in"}, dir);
    EXPECT_EQ(r.Err, "Saved texture to maps.old/in_Out.zyn\n");
    EXPECT_TRUE(FileExists(dir + "/maps.old/in_Out.zyn"));
    EXPECT_FALSE(FileExists(dir + "/maps_Out.zyn"));
}

TEST(Pipeline, PaddingAlignsTheData)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 8, 8, 4);
    for (const char* alignment : {"2", "4", "8"}) {
        ASSERT_EQ(RunCLI({"-i", "in.png", "-o", "out.zyn", "-pad", alignment}, dir).Status, 0);
        std::ifstream file(dir + "/out.zyn", std::ios::binary);
        char header[52] = {};
        file.read(header, sizeof(header));
        uint32_t metaDataSize = 0;
        std::memcpy(&metaDataSize, header + 48, 4);
        EXPECT_EQ((52 + metaDataSize) % uint32_t(std::atoi(alignment)), 0u) << alignment;
    }
}

// Surfaces of cube maps, arrays and volumes: face, array and slice suffixes.
TEST(Pipeline, DecompressedCopiesOfEverySurface)
{
    const std::string dir = MakeTestDirectory();
    CZYNTextureHeader header(PixelFormats::RGBA8, 4, 4, esRGB, UnsignedByteNorm);
    header.SetNumFaces(6);
    header.SetNumArrayMembers(2);
    ASSERT_TRUE(CZYNTexture(header).SaveFile(dir + "/cube.zyn").Ok());
    const SRunResult r = RunCLI({"-i", "cube.zyn", "-noout", "-d", "out.PNG"}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> expected = {"cube.zyn"};
    std::string log;
    for (uint32_t member = 0; member < 2; ++member) {
        for (uint32_t face = 0; face < 6; ++face) {
            std::string name = "out";
            if (face)
                name += "-Face_" + std::to_string(face);
            if (member)
                name += "-Array_" + std::to_string(member);
            name += ".PNG"; // kept as given
            expected.push_back(name);
            log += "Saved decompressed surface to " + name + "\n";
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFiles(dir), expected);
    EXPECT_EQ(r.Err, log);

    header = CZYNTextureHeader(PixelFormats::RGBA8, 4, 4, esRGB, UnsignedByteNorm);
    header.Header.Depth = 3;
    ASSERT_TRUE(CZYNTexture(header).SaveFile(dir + "/volume.zyn").Ok());
    const SRunResult v = RunCLI({"-i", "volume.zyn", "-noout", "-d", "vol.tga"}, dir);
    EXPECT_EQ(v.Err, "Saved decompressed surface to vol.tga\nSaved decompressed surface to vol-Z_1.tga\n"
                     "Saved decompressed surface to vol-Z_2.tga\n");
}

TEST(Pipeline, UnwritableSurfaceFailsTheRun)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 8, 8, 4);
    const SRunResult r = RunCLI({"-i", "in.png", "-noout", "-d", "copy.png/x.png"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Unable to save surface 'copy.png/x.png' - cannot open: No such file or directory\n");
}

constexpr uint32_t kAnyType = 0xFFFFFFFFu;
constexpr uint32_t kAnyColourSpace = 0xFFFFFFFFu;

struct SEncodeCase {
    const char* Format;
    ZYNTexLibPixelFormat PixelFormat;
    uint32_t ChannelType;
    uint32_t ColourSpace;
};

const SEncodeCase kEncodeCases[] = {
    {"r8g8b8a8", PixelFormats::RGBA8, UnsignedByteNorm, eLinearRGB},
    {"r8g8b8a8,UBN,srgb", PixelFormats::RGBA8, UnsignedByteNorm, esRGB},
    {"b8g8r8a8", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, eLinearRGB},
    {"r8g8b8", PixelFormats::RGB8, UnsignedByteNorm, eLinearRGB},
    {"l8", MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm, eLinearRGB},
    {"r8g8,ub", PixelFormats::RG8, UnsignedByte, eLinearRGB},
    {"r8,SBN", PixelFormats::R8, SignedByteNorm, eLinearRGB},
    {"r5g6b5", MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedByteNorm, eLinearRGB},
    {"r4g4b4a4", MakePixelFormat('r', 'g', 'b', 'a', 4, 4, 4, 4), UnsignedByteNorm, eLinearRGB},
    {"r16g16b16a16,USN", PixelFormats::RGBA16, UnsignedShortNorm, eLinearRGB},
    {"r16g16,SS", PixelFormats::RG16, SignedShort, eLinearRGB},
    {"r16g16b16a16,SF", PixelFormats::RGBA16, SignedFloat, eLinearRGB},
    {"r11g11b10,UF", MakePixelFormat('r', 'g', 'b', 0, 11, 11, 10, 0), UnsignedFloat, eLinearRGB},
    {"r32g32b32a32,SF", PixelFormats::RGBA32, SignedFloat, eLinearRGB},
    {"r32,UI", MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), UnsignedInteger, eLinearRGB},
    // Enumerated uncompressed layouts: only the format is checked.
    {"SharedExponentR9G9B9E5", SharedExponentR9G9B9E5, kAnyType, eLinearRGB},
    {"RGBG8888", RGBG8888, kAnyType, eLinearRGB},
    {"UYVY_422", UYVY, kAnyType, kAnyColourSpace},
    {"BW1bpp", BW1bpp, kAnyType, kAnyColourSpace},
    {"RGBM", RGBM, kAnyType, eLinearRGB},
    {"RGBD", RGBD, kAnyType, eLinearRGB},
    {"VYUA10MSB_444", VYUA10MSB_444, kAnyType, kAnyColourSpace},
    {"YUV_3P_420", YUV_3Plane_420, kAnyType, kAnyColourSpace},
    {"YUV_2P_420", YUV_2Plane_420, kAnyType, kAnyColourSpace},
};

const std::vector<std::string> kEncodeExtras[] = {{}, {"-dither"}, {"-maxrange", "4"}, {"-ics", "srgb"}, {"-j", "1"}};

class Encoding : public ::testing::TestWithParam<std::tuple<SEncodeCase, std::vector<std::string>>> {};

TEST_P(Encoding, ReachesEveryUncompressedLayout)
{
    const auto& [c, extra] = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 24, 16, 4);
    std::vector<std::string> arguments = {"-i", "in.png", "-o", "out.zyn", "-f", c.Format};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const SRunResult r = RunCLI(arguments, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Transcoding...\n");
    EXPECT_EQ(r.Err, "Saved texture to out.zyn\n");
    const CZYNTexture out(dir + "/out.zyn");
    EXPECT_EQ(out.GetPixelFormat(), c.PixelFormat);
    if (c.ChannelType != kAnyType) {
        EXPECT_EQ(out.GetChannelType(), c.ChannelType);
    }
    if (c.ColourSpace != kAnyColourSpace) {
        EXPECT_EQ(out.GetColourSpace(), c.ColourSpace);
    }
    EXPECT_EQ(out.GetWidth(0), 24u);
    EXPECT_EQ(out.GetHeight(0), 16u);
}

std::string EncodingName(const ::testing::TestParamInfo<Encoding::ParamType>& info)
{
    std::string name = std::get<0>(info.param).Format;
    for (const std::string& extra : std::get<1>(info.param))
        name += "_" + extra;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, Encoding,
                         ::testing::Combine(::testing::ValuesIn(kEncodeCases), ::testing::ValuesIn(kEncodeExtras)),
                         EncodingName);

// An image operation brings the input to its working format; without -f it is
// brought back, and 8-bit sRGB inputs come back unchanged.
TEST(Pipeline, RestoresTheFirstInputsFormatExactly)
{
    const std::string dir = MakeTestDirectory();
    for (int channels : {1, 2, 3, 4}) {
        const std::string input = "in" + std::to_string(channels) + ".png";
        WritePNG(dir + "/" + input, 64, 64, channels);
        const CZYNTexture original(dir + "/" + input);
        // A border of 0 and a one-member array move no texel: the round trip must be exact.
        for (const std::vector<std::string>& operation : {std::vector<std::string>{"-b", "0"},
                                                          std::vector<std::string>{"-array"}}) {
            std::vector<std::string> arguments = {"-i", input, "-o", "out.zyn"};
            arguments.insert(arguments.end(), operation.begin(), operation.end());
            const SRunResult r = RunCLI(arguments, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            const std::string restore =
                "Transcoding to original format (" + GetPixelFormatName(original.GetPixelFormat()) + ")...\n";
            EXPECT_NE(r.Out.find(restore), std::string::npos) << r.Out;
            const CZYNTexture out(dir + "/out.zyn");
            EXPECT_EQ(out.GetPixelFormat(), original.GetPixelFormat());
            EXPECT_EQ(out.GetColourSpace(), original.GetColourSpace());
            EXPECT_TRUE(out.Data == original.Data) << input << " " << operation[0];
        }
    }
}

// A 16-bit sRGB source (written by ImageMagick) survives the same round trip.
TEST(Pipeline, RestoresSixteenBitSRGBExactly)
{
    const std::string dir = MakeTestDirectory();
    const std::string command =
        "/usr/bin/convert -size 64x64 gradient:black-white -depth 16 png48:" + dir + "/in16.png";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const CZYNTexture original(dir + "/in16.png");
    ASSERT_EQ(ChannelWidthAt(original.GetPixelFormat(), 0), 16u);
    ASSERT_EQ(original.GetColourSpace(), esRGB);
    const SRunResult r = RunCLI({"-i", "in16.png", "-o", "out.zyn", "-array"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const CZYNTexture out(dir + "/out.zyn");
    EXPECT_EQ(out.GetPixelFormat(), original.GetPixelFormat());
    EXPECT_TRUE(out.Data == original.Data);
}

TEST(Pipeline, EncodingReplacesTheRestore)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 16, 4);
    const SRunResult r = RunCLI({"-i", "in.png", "-array", "-o", "out.zyn", "-f", "r16g16b16a16,USN"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Warning: Texture Array specified, but only one input file (or set of input files for a Cube "
                     "Map) has been specified.\nTranscoding...\n");
    EXPECT_EQ(CZYNTexture(dir + "/out.zyn").GetPixelFormat(), PixelFormats::RGBA16);
}

// Steps whose operations the library does not offer end the run with their message.
TEST(Pipeline, MissingOperationsFailWithTheirMessages)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 16, 4);
    // Sizes above the documented 8192 are refused before anything is allocated.
    WritePNG(dir + "/wide.png", 65536, 1, 1);
    const SRunResult r = RunCLI({"-i", "wide.png", "-r", "1,65536"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Invalid values chosen for Resize. Please see -help for valid parameters.\n");
    const SRunResult c = RunCLI({"-i", "in.png", "-red", "missing.png"}, dir);
    EXPECT_EQ(c.Status, 1);
    EXPECT_EQ(c.Err, "Error: Unable to load file missing.png - cannot open: No such file or directory.\n");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.png", "wide.png"}));
}

TEST(Pipeline, EncodingChecksDimensions)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 198, 198, 4);
    SRunResult r = RunCLI({"-i", "in.png", "-f", "ZYNTCI_4bpp_RGBA"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "Error: Texture dimensions must be a power of two for: ZYNTC 4bpp RGBA\n");
    r = RunCLI({"-i", "in.png", "-f", "ZYNTCII_4bpp"}, dir);
    EXPECT_EQ(r.Err, "Error: Invalid dimensions selected for texture format: ZYNTCII 4bpp. Please see -help for "
                     "valid parameters. Reason: ZYNTCII 4bpp is stored in blocks of 4 x 4 texels, and each side "
                     "must be a whole number of blocks (at least one); the texture is 198 x 198.\n");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.png"}));
}

// Running out of memory is a clear failure with status 1, never an abort.
TEST(Pipeline, OutOfMemoryIsAnOrdinaryFailure)
{
    if (ZYN_UNDER_SANITIZER)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/big.png", 4096, 4096, 4);
    // The smallest address space (to 8 MiB) in which the image still loads ...
    uint64_t low = 16, high = 1024;
    ASSERT_EQ(RunCLI({"-i", "big.png", "-noout"}, dir, high << 20).Status, 0) << "the image does not load in 1 GiB";
    while (high - low > 8) {
        const uint64_t middle = (low + high) / 2;
        (RunCLI({"-i", "big.png", "-noout"}, dir, middle << 20).Status == 0 ? high : low) = middle;
    }
    // ... is too small to widen it to 16 bits per channel as well (128 MiB more).
    const SRunResult r = RunCLI({"-i", "big.png", "-noout", "-array", "-j", "1"}, dir, (high + 16) << 20);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("Error: ", 0), 0u) << r.Err;
}

// Running out of memory while a copy is written ends the run as any failure
// for memory does: status 1, the message, no file. The limits walked reach
// from the smallest in which the copy is written down through the memory its
// writer needs: PNG's compressor grows its buffers as it goes, and Radiance
// HDR's takes a row of its own.
TEST(Pipeline, OutOfMemoryWhileACopyIsWrittenIsAnOrdinaryFailure)
{
    if (ZYN_UNDER_SANITIZER)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-seed 7 -size 512x512 plasma:fractal big.png");
    constexpr uint64_t kStep = 128 << 10;
    for (const char* extension : {"png", "hdr"}) {
        const std::string copy = std::string("copy.") + extension;
        const std::vector<std::string> arguments = {"-i", "big.png", "-noout", "-d", copy};
        ASSERT_EQ(RunCLI(arguments, dir, uint64_t(1) << 30).Status, 0) << copy << " is not written in 1 GiB";
        const std::vector<uint8_t> expected = ReadFileBytes(dir + "/" + copy);
        uint64_t low = uint64_t(16) << 20, high = uint64_t(1) << 30;
        while (high - low > kStep) {
            const uint64_t middle = (low + high) / 2;
            (RunCLI(arguments, dir, middle).Status == 0 ? high : low) = middle;
            fs::remove(dir + "/" + copy);
        }
        for (uint64_t limit = high - kStep / 2; limit + (uint64_t(4) << 20) > high; limit -= kStep) {
            const SRunResult r = RunCLI(arguments, dir, limit);
            if (r.Status == 0) {
                EXPECT_TRUE(ReadFileBytes(dir + "/" + copy) == expected) << copy << " at " << limit;
                fs::remove(dir + "/" + copy);
                continue;
            }
            EXPECT_EQ(r.Status, 1) << copy << " at " << limit << ": " << r.Err;
            EXPECT_TRUE(r.Err == "Error: Not enough memory to complete the operation.\n" ||
                        r.Err == "Error: Unable to start a thread - Resource temporarily unavailable.\n")
                << copy << " at " << limit << ": " << r.Err;
            EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"big.png"}) << copy << " at " << limit;
        }
    }
}

// A thread the system cannot start (here its stack would not fit in the
// address space) is named as such.
TEST(Pipeline, AThreadThatCannotStartIsNamed)
{
    if (ZYN_UNDER_SANITIZER)
        GTEST_SKIP() << "the sanitizers start threads of their own";
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 64, 64, 4);
    const SRunResult r = RunCLI({"-i", "in.png", "-f", "BC3", "-o", "out.ktx"}, dir, 0, uint64_t(1) << 47);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Unable to start a thread - Resource temporarily unavailable.\n");
    EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"in.png"});
}

// An image whose data bears out its size but whose pixels do not fit in the
// memory the run has (128 MiB) is reported as memory, not as a bad file:
// Radiance floats of 384 MiB and PSD floats of 256 MiB from a few megabytes.
// The sanitizers reserve more address space than such a limit allows; under
// them the allocator refuses the same sizes instead (and writes its warning
// to a log of its own, not among the run's messages).
TEST(Pipeline, ImageLargerThanTheMemoryIsReportedAsMemory)
{
    const std::string dir = MakeTestDirectory();
    const std::vector<uint8_t> hdr = FlatRunLengthHdr(8192, 4096);
    const std::vector<uint8_t> psd = BlackPackBitsPsd(4096, 4096, 32, 3);
    WriteTextFile(dir + "/large.hdr", std::string(hdr.begin(), hdr.end()));
    WriteTextFile(dir + "/large.psd", std::string(psd.begin(), psd.end()));
    constexpr uint64_t kMemory = uint64_t(128) << 20;
    const char* const asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string saved = asanOptions ? asanOptions : "";
    if (ZYN_UNDER_SANITIZER)
        setenv("ASAN_OPTIONS",
               (saved + ":allocator_may_return_null=1:max_allocation_size_mb=128:log_path=" + dir + "/asan").c_str(),
               1);
    for (const char* name : {"large.hdr", "large.psd"}) {
        const SRunResult r = RunCLI({"-i", name, "-noout"}, dir, ZYN_UNDER_SANITIZER ? 0 : kMemory);
        EXPECT_EQ(r.Status, 1) << name;
        EXPECT_EQ(r.Err, "Error: Not enough memory to complete the operation.\n") << name;
    }
    if (ZYN_UNDER_SANITIZER && asanOptions)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else if (ZYN_UNDER_SANITIZER)
        unsetenv("ASAN_OPTIONS");
}

// ASTC files read, decoded to a picture and encoded from one under every
// address-space limit, a mebibyte apart, from the smallest in which the
// program starts (it prints its help) to 32 MiB past the first in which the
// run gets through: each run writes its file or ends with status 1 for
// memory (or for a thread that cannot start), never with a crash. astcenc
// takes the tables of a codec context (34 MB) without checking that it got
// them; reading needs no context at all.
TEST(Pipeline, ASTCUnderEveryMemoryLimitEndsInTheFileOrNotEnoughMemory)
{
    if (ZYN_UNDER_SANITIZER)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-seed 5 -size 192x192 plasma:fractal in.png");
    ASSERT_EQ(RunCLI({"-i", "in.png", "-f", "ASTC_6x6", "-o", "in.astc"}, dir).Status, 0);
    uint64_t start = 1;
    while (start < 1024 && RunCLI({}, dir, start << 20).Status != 0)
        ++start;
    const std::vector<std::string> runs[] = {{"-i", "in.astc", "-o", "out.zyn"},
                                             {"-i", "in.astc", "-noout", "-d", "out.png"},
                                             {"-i", "in.png", "-f", "ASTC_6x6", "-o", "out.astc"}};
    bool ranOut = false;
    for (const std::vector<std::string>& arguments : runs) {
        const std::string& output = arguments.back();
        uint64_t passed = 0;
        for (uint64_t mib = start; mib < 1024 && (passed == 0 || mib < passed + 32); ++mib) {
            SCOPED_TRACE(output + " at " + std::to_string(mib) + " MiB");
            const SRunResult r = RunCLI(arguments, dir, mib << 20);
            const bool written = FileExists(dir + "/" + output);
            fs::remove(dir + "/" + output);
            if (r.Status == 0) {
                EXPECT_TRUE(written);
                passed = passed ? passed : mib;
                continue;
            }
            EXPECT_EQ(r.Status, 1) << r.Err;
            EXPECT_TRUE(r.Err == "Error: Not enough memory to complete the operation.\n" ||
                        r.Err == "Error: Unable to start a thread - Resource temporarily unavailable.\n")
                << r.Err;
            EXPECT_FALSE(written);
        }
        EXPECT_NE(passed, 0u) << output << " is not written in 1 GiB";
        ranOut = ranOut || start < passed;
    }
    EXPECT_TRUE(ranOut) << "every run got through at the smallest limit: the walk shows nothing";
}

} // namespace

namespace {

struct SCompressedCase {
    const char* Name;
    ZYNTexLibPixelFormat Format;
    uint32_t Width, Height;
    const char* Out; // standard output of the run
    const char* Err; // standard error of the run
    int Status = 0;
};

// -f to every codec family at its default quality; a family without an encoder fails the run and
// writes nothing.
TEST(Pipeline, EncodesToCompressedFormats)
{
    const SCompressedCase cases[] = {
        {"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA, 32, 16,
         "Warning: Rectangular ZYNTC1 textures may not be supported on some platforms. Please check before "
         "deployment\nTranscoding...\n",
         "Saved texture to out.zyn\n"},
        {"ZYNTCII_4bpp", ZYNTCII_4bpp, 32, 32, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"ETC1", ETC1, 24, 16, "Transcoding...\n",
         "Warning: Non-power of two ETC textures are not be supported on all devices. Please check before "
         "deployment.\nSaved texture to out.zyn\n"},
        {"ETC2_RGB", ETC2_RGB, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"EAC_RG11", EAC_RG11, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"BC1", BC1, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"BC3", BC3, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"BC5", BC5, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"ASTC_8x8", ASTC_8x8, 100, 100, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"ASTC_4x4", ASTC_4x4, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"BASISU_ETC1S", BASISU_ETC1S, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
        {"BASISU_UASTC", BASISU_UASTC, 24, 16, "Transcoding...\n", "Saved texture to out.zyn\n"},
    };
    const std::string dir = MakeTestDirectory();
    for (const SCompressedCase& c : cases) {
        std::filesystem::remove(dir + "/out.zyn");
        WritePNG(dir + "/in.png", c.Width, c.Height, 4);
        const SRunResult r = RunCLI({"-i", "in.png", "-o", "out.zyn", "-f", c.Name}, dir);
        EXPECT_EQ(r.Status, c.Status) << c.Name << ": " << r.Err;
        EXPECT_EQ(r.Out, c.Out) << c.Name;
        EXPECT_EQ(r.Err, c.Err) << c.Name;
        if (c.Status == 0)
            EXPECT_EQ(CZYNTexture(dir + "/out.zyn").GetPixelFormat(), c.Format) << c.Name;
        else
            EXPECT_FALSE(FileExists(dir + "/out.zyn")) << c.Name;
    }
}

} // namespace
