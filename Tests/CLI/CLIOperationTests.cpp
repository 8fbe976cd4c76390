// The image-operation, assembly and difference steps, run through the program:
// sizes and counts of the saved texture, and the steps' own messages.
#include "CLITestSupport.h"
#include "CaseNames.h"
#include "TestFiles.h"
#include "ZYNFixtures.h"

#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace zyntest;
using namespace zyntexture;

namespace {

struct SShapeCase {
    std::vector<std::string> Arguments; // after "-i"
    uint32_t Width, Height, Faces, Members, Levels;
};

class Operations : public ::testing::TestWithParam<SShapeCase> {};

TEST_P(Operations, GiveTheExpectedShape)
{
    const SShapeCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/a.png", 256, 128, 4);
    WritePNG(dir + "/b.png", 300, 200, 4);
    WritePNG(dir + "/c.png", 512, 256, 4);
    WritePNG(dir + "/mask.png", 64, 64, 4);
    WritePNG(dir + "/d.png", 65, 5, 4);
    std::vector<std::string> arguments = {"-i"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    arguments.insert(arguments.end(), {"-o", "out.zyn"});
    const SRunResult r = RunCLI(arguments, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "Saved texture to out.zyn\n");
    const CZYNTexture out(dir + "/out.zyn");
    EXPECT_EQ(out.GetWidth(0), c.Width);
    EXPECT_EQ(out.GetHeight(0), c.Height);
    EXPECT_EQ(out.GetNumFaces(), c.Faces);
    EXPECT_EQ(out.GetNumArrayMembers(), c.Members);
    EXPECT_EQ(out.GetNumMIPMaps(), c.Levels);
}

INSTANTIATE_TEST_SUITE_P(Cases, Operations, ::testing::Values(
    SShapeCase{{"a.png", "-r", "512"}, 512, 128, 1, 1, 1},
    SShapeCase{{"b.png", "-square", "+"}, 300, 300, 1, 1, 1},
    SShapeCase{{"b.png", "-square", "-"}, 200, 200, 1, 1, 1},
    SShapeCase{{"b.png", "-square", "+", "-pot", "+"}, 512, 512, 1, 1, 1},
    // -pot -: the largest power of two not above each side; one already a
    // power of two stays.
    SShapeCase{{"a.png", "-pot", "-"}, 256, 128, 1, 1, 1},
    SShapeCase{{"d.png", "-pot", "-"}, 64, 4, 1, 1, 1},
    SShapeCase{{"b.png", "-square", "-", "-pot", "-"}, 128, 128, 1, 1, 1},
    SShapeCase{{"d.png", "-pot", "+"}, 128, 8, 1, 1, 1},
    SShapeCase{{"d.png", "-potcanvas", "-"}, 64, 4, 1, 1, 1},
    SShapeCase{{"a.png", "-potcanvas", "-"}, 256, 128, 1, 1, 1},
    SShapeCase{{"a.png", "-rfilter", "cubic", "-r", "100,50"}, 100, 50, 1, 1, 1},
    SShapeCase{{"b.png", "-rcanvas", "512,512", "-centrecanvas"}, 512, 512, 1, 1, 1},
    SShapeCase{{"a.png", "-offsetcanvas", "10,20"}, 256, 128, 1, 1, 1},
    SShapeCase{{"a.png", "-rcanvas", "300,100", "-offsetcanvas", "-10,-5"}, 300, 100, 1, 1, 1},
    SShapeCase{{"a.png", "-rotate", "z,+"}, 128, 256, 1, 1, 1},
    SShapeCase{{"a.png", "-b", "4"}, 264, 128, 1, 1, 1},
    SShapeCase{{"a.png", "-b", "-f", "r8g8b8a8"}, 258, 130, 1, 1, 1},
    SShapeCase{{"a.png", "-m"}, 256, 128, 1, 1, 9},
    SShapeCase{{"a.png", "-m", "3", "-mfilter", "nearest", "-c"}, 256, 128, 1, 1, 3},
    SShapeCase{{"a.png", "-p", "-l"}, 256, 128, 1, 1, 1},
    SShapeCase{{"a.png", "-n", "2,zyx"}, 256, 128, 1, 1, 1},
    SShapeCase{{"a.png", "-red", "mask.png,a"}, 256, 128, 1, 1, 1},
    SShapeCase{{"a.png,b.png,c.png", "-array"}, 256, 128, 1, 3, 1},
    SShapeCase{{"mask.png,b.png,c.png,a.png,b.png,c.png", "-cube"}, 64, 64, 6, 1, 1},
    // Faces that a resize makes square are taken.
    SShapeCase{{"a.png,b.png,c.png,a.png,b.png,c.png", "-cube", "-r", "32,32"}, 32, 32, 6, 1, 1},
    SShapeCase{{"c.png", "-equi2cube"}, 128, 128, 6, 1, 1}), CaseNameFrom(&SShapeCase::Arguments));

// Texture-array inputs keep their order; later inputs are resized to the first.
TEST(Operations, ArrayMembersComeInInputOrder)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/a.png", 32, 16, 4);
    WritePNG(dir + "/b.png", 16, 32, 3);
    ASSERT_EQ(RunCLI({"-i", "a.png,b.png,a.png", "-array", "-o", "out.zyn"}, dir).Status, 0);
    const CZYNTexture out(dir + "/out.zyn");
    const CZYNTexture a(dir + "/a.png");
    ASSERT_EQ(out.GetNumArrayMembers(), 3u);
    const size_t bytes = size_t(out.GetDataSize(0, false, false));
    ASSERT_EQ(bytes, a.Data.size());
    EXPECT_EQ(std::vector<uint8_t>(out.GetDataPtr(0, 0, 0, 0), out.GetDataPtr(0, 0, 0, 0) + bytes), a.Data);
    EXPECT_EQ(std::vector<uint8_t>(out.GetDataPtr(0, 2, 0, 0), out.GetDataPtr(0, 2, 0, 0) + bytes), a.Data);
    EXPECT_NE(std::vector<uint8_t>(out.GetDataPtr(0, 1, 0, 0), out.GetDataPtr(0, 1, 0, 0) + bytes), a.Data);
}

struct SAssemblyCase {
    std::vector<std::string> Arguments; // after "-i"
    std::string Err;                     // empty: the run succeeds
};

// -cube and -array take one flat image from each input file. A file that
// holds several faces or array members would lose all but its first, so it
// is refused, whichever option and however many; so is a volume, first or
// later, since no graphics API has cube maps or arrays of volumes (even in
// ZYN, which would hold them). Files of one image each, and -array with one
// file alone, which is taken whole, are not.
TEST(Operations, AssemblyRefusesInputsOfSeveralImages)
{
    const std::string dir = MakeTestDirectory();
    const struct {
        const char* Name;
        uint32_t Faces, Members, Depth;
    } files[] = {{"one.zyn", 1, 1, 1},   {"cube.zyn", 6, 1, 1}, {"array.zyn", 1, 2, 1},
                 {"cubes.zyn", 6, 2, 1}, {"vol.zyn", 1, 1, 4},  {"vol.dds", 1, 1, 2}};
    for (const auto& file : files) {
        CZYNTextureHeader header(PixelFormats::RGBA8, 8, 8, 0, UnsignedByteNorm);
        header.SetNumFaces(file.Faces);
        header.SetNumArrayMembers(file.Members);
        header.Header.Depth = file.Depth;
        CZYNTexture texture(header);
        std::fill(texture.Data.begin(), texture.Data.end(), uint8_t(200));
        ASSERT_TRUE(texture.SaveFile(dir + "/" + file.Name).Ok()) << file.Name;
    }
    const auto refused = [](const std::string& name, const std::string& holds, const std::string& options) {
        return "Error: " + name + " holds " + holds + ", and " + options +
               " takes one image from each input file: the rest would be left out. List each face or array "
               "member as a file of its own (-d saves them as pictures).\n";
    };
    const auto volume = [](const std::string& name, uint32_t depth, const std::string& options,
                           const std::string& kind) {
        return "Error: " + name + " is a volume of 8 x 8 x " + std::to_string(depth) + ", and " + options +
               " takes flat images: GL, Vulkan and Direct3D have no " + kind + " of volumes.\n";
    };
    const SAssemblyCase cases[] = {
        {{"cube.zyn,cube.zyn", "-array"}, refused("cube.zyn", "6 faces", "-array")},
        {{"vol.zyn,vol.zyn", "-array"}, volume("vol.zyn", 4, "-array", "arrays")},
        {{"one.zyn,vol.dds", "-array"}, volume("vol.dds", 2, "-array", "arrays")},
        {{"vol.zyn,vol.zyn,vol.zyn,vol.zyn,vol.zyn,vol.zyn", "-cube"}, volume("vol.zyn", 4, "-cube", "cube maps")},
        {{"one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,vol.dds",
          "-cube", "-array"},
         volume("vol.dds", 2, "-cube with -array", "cube maps")},
        {{"vol.zyn", "-array"}, ""},
        {{"one.zyn,array.zyn", "-array"}, refused("array.zyn", "2 array members", "-array")},
        {{"one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,cubes.zyn", "-cube"},
         refused("cubes.zyn", "6 faces in each of 2 array members", "-cube")},
        {{"cube.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn",
          "-cube", "-array"},
         refused("cube.zyn", "6 faces", "-cube with -array")},
        {{"one.zyn,one.zyn", "-array"}, ""},
        {{"one.zyn,one.zyn,one.zyn,one.zyn,one.zyn,one.zyn", "-cube"}, ""},
        {{"cube.zyn", "-array"}, ""},
        {{"cubes.zyn", "-array"}, ""},
    };
    for (const SAssemblyCase& c : cases) {
        std::vector<std::string> arguments = {"-i"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        arguments.insert(arguments.end(), {"-o", "out.zyn"});
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, c.Err.empty() ? 0 : 1) << c.Arguments[0];
        EXPECT_EQ(r.Err, c.Err.empty() ? "Saved texture to out.zyn\n" : c.Err) << c.Arguments[0];
        EXPECT_EQ(FileExists(dir + "/out.zyn"), c.Err.empty()) << c.Arguments[0];
        std::filesystem::remove(dir + "/out.zyn");
    }
    // Taken whole: both cube maps of the array.
    ASSERT_EQ(RunCLI({"-i", "cubes.zyn", "-array", "-o", "out.zyn"}, dir).Status, 0);
    const CZYNTexture out(dir + "/out.zyn");
    EXPECT_EQ(out.GetNumFaces(), 6u);
    EXPECT_EQ(out.GetNumArrayMembers(), 2u);
    // Refused before anything is written, for every container.
    for (const char* output : {"va.ktx2", "va.ktx", "va.dds", "va.basis", "va.h"}) {
        const SRunResult r = RunCLI({"-i", "vol.dds,vol.dds", "-array", "-o", output, "-d", "va.png"}, dir);
        EXPECT_EQ(r.Status, 1) << output;
        EXPECT_EQ(r.Err, volume("vol.dds", 2, "-array", "arrays")) << output;
        EXPECT_FALSE(FileExists(dir + "/" + output)) << output;
        EXPECT_FALSE(FileExists(dir + "/va.png")) << output;
    }
}

// The lighting filters add entries that are saved beside the main output.
TEST(Operations, LightingFiltersAddOutputs)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/f.png", 16, 16, 4);
    const SRunResult r = RunCLI({"-i", "f.png,f.png,f.png,f.png,f.png,f.png", "-cube", "-ibldiffuse", "8,8",
                                 "-iblspecular", "8,16", "-o", "env.zyn", "-f", "r16g16b16a16,SF"},
                                dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Generating Diffuse Irradiance Map...\nGenerating Prefiltered Specular Map...\n"
                     "Transcoding...\nTranscoding...IBLDiffuse\nTranscoding...IBLSpecular\n");
    EXPECT_EQ(r.Err, "Saved texture to env.zyn\nSaved texture to env_IBLDiffuse.zyn\n"
                     "Saved texture to env_IBLSpecular.zyn\n");
    const CZYNTexture diffuse(dir + "/env_IBLDiffuse.zyn");
    EXPECT_EQ(diffuse.GetNumFaces(), 6u);
    EXPECT_EQ(diffuse.GetWidth(0), 8u);
    const CZYNTexture main(dir + "/env.zyn");
    EXPECT_EQ(main.GetWidth(0), 16u);
    EXPECT_EQ(main.GetNumFaces(), 6u);
}

// An output name without an extension gives the lighting outputs names
// without one: no trailing dot.
TEST(Operations, LightingOutputsOfANameWithoutExtension)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/f.png", 16, 16, 4);
    const SRunResult r = RunCLI({"-i", "f.png,f.png,f.png,f.png,f.png,f.png", "-cube", "-ibldiffuse", "8,8",
                                 "-iblspecular", "8,16", "-o", "env"},
                                dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string zyn = " as ZYN (the name has no container extension)\n";
    EXPECT_EQ(r.Err, "Saved texture to env" + zyn + "Saved texture to env_IBLDiffuse" + zyn +
                         "Saved texture to env_IBLSpecular" + zyn);
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"env", "env_IBLDiffuse", "env_IBLSpecular", "f.png"}));
    // Saved as ZYN; the reader goes by the extension.
    std::filesystem::copy_file(dir + "/env_IBLDiffuse", dir + "/diffuse.zyn");
    EXPECT_EQ(CZYNTexture(dir + "/diffuse.zyn").GetNumFaces(), 6u);
}

// -l bleeds into the texels whose alpha is below 8/255 of full scale, as its
// help says: alpha 7 of 255 takes the mean colour of its neighbours, alpha 8
// keeps its colour and counts as one of them.
TEST(Operations, AlphaBleedLineIsTheOneTheHelpGives)
{
    const std::string dir = MakeTestDirectory();
    const std::vector<uint8_t> pixels = {10, 20, 30, 7, 40, 50, 60, 8, 200, 100, 50, 255, 90, 91, 92, 6};
    WritePNG(dir + "/in.png", 4, 1, 4, pixels);
    const SRunResult r = RunCLI({"-i", "in.png", "-ics", "lRGB", "-l", "-o", "out.zyn"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const CZYNTexture out(dir + "/out.zyn");
    ASSERT_EQ(out.Data.size(), pixels.size());
    const std::vector<uint8_t> expected = {120, 75, 55, 7, 40, 50, 60, 8, 200, 100, 50, 255, 120, 75, 55, 6};
    EXPECT_EQ(out.Data, expected);
    const SRunResult help = RunCLI({"-help", "l"}, dir);
    EXPECT_NE(help.Out.find("alpha is below 8/255 of full scale (0 to 7 of 255 at 8 bits"), std::string::npos)
        << help.Out;
}

// An 8-bit white cube map gives 1.0 in both lighting outputs: they are
// normalised whatever the input's width (the working format widens 8 bits to 16).
TEST(Operations, LightingOutputsAreNormalised)
{
    const std::string dir = MakeTestDirectory();
    CZYNTextureHeader header(PixelFormats::RGBA8, 8, 8, 0, UnsignedByteNorm);
    header.SetNumFaces(6);
    CZYNTexture white(header);
    std::fill(white.Data.begin(), white.Data.end(), uint8_t(255));
    ASSERT_TRUE(white.SaveFile(dir + "/white.zyn").Ok());
    const SRunResult r =
        RunCLI({"-i", "white.zyn", "-ibldiffuse", "16,8", "-iblspecular", "16,8", "-o", "env.zyn"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const char* name : {"/env_IBLDiffuse.zyn", "/env_IBLSpecular.zyn"}) {
        const CZYNTexture t(dir + name);
        ASSERT_EQ(t.GetPixelFormat(), PixelFormats::RGBA32) << name;
        ASSERT_EQ(t.Data.size() % sizeof(float), 0u);
        std::vector<float> values(t.Data.size() / sizeof(float));
        std::memcpy(values.data(), t.Data.data(), t.Data.size());
        for (float v : values)
            ASSERT_NEAR(v, 1.0f, 1e-6f) << name;
    }
}

struct SFailureCase {
    std::vector<std::string> Arguments; // after "-i a.png"
    std::string Out;
    std::string Err;
    int Channels = 4; // of a.png, 256 x 128
};

class OperationFailures : public ::testing::TestWithParam<SFailureCase> {};

TEST_P(OperationFailures, EndTheRunWithTheirMessage)
{
    const SFailureCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/a.png", 256, 128, c.Channels);
    std::vector<std::string> arguments = {"-i", "a.png"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const SRunResult r = RunCLI(arguments, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"a.png"});
}

INSTANTIATE_TEST_SUITE_P(Cases, OperationFailures, ::testing::Values(
    SFailureCase{{"-b", "8192,8192"}, "",
                 "Error: Failed to add a Border: the result would be 16640 x 16512 texels, larger than 8192 on a "
                 "side.\n"},
    SFailureCase{{"-r", "8192,100", "-b", "1"}, "",
                 "Error: Failed to add a Border: the result would be 8194 x 100 texels, larger than 8192 on a side.\n"},
    SFailureCase{{"-c"}, "",
                 "Error: Failed to Colour MIP-Maps: the texture (256 x 128 texels) has a single MIP level, and -c "
                 "colours the levels below the first.\n"},
    SFailureCase{{"-r", "1,1", "-m", "-c"}, "",
                 "Error: Failed to Colour MIP-Maps: the texture (1 x 1 texels) has a single MIP level, and -c "
                 "colours the levels below the first.\n"},
    SFailureCase{{"-rotate", "z,+", "-b", "-f", "ZYNTCI_4bpp_RGBA"}, "",
                 "Error: Texture dimensions must be a power of two for: ZYNTC 4bpp RGBA\n"},
    SFailureCase{{"-red", "missing.png"}, "",
                 "Error: Unable to load file missing.png - cannot open: No such file or directory.\n"},
    SFailureCase{{"-green", "/dev/zero"}, "", "Error: Unable to load file /dev/zero - not a file.\n"},
    SFailureCase{{"-blue", "."}, "", "Error: Unable to load file . - not a file.\n"},
    // The lighting filters, -p and -l say what the texture lacks.
    SFailureCase{{"-p"}, "",
                 "Error: Failed to Pre-multiply Alpha. Please check your inputs. Reason: the texture has no alpha "
                 "channel.\n", 3},
    SFailureCase{{"-l"}, "",
                 "Error: Failed to perform Alpha Bleed. Please check your inputs. Reason: the texture has no alpha "
                 "channel.\n", 3},
    SFailureCase{{"-ibldiffuse", "64,32"}, "",
                 "Error: Failed to generate diffuse irradiance environment map. Please check your inputs. Reason: "
                 "the texture has 1 face, and the lighting filters take a cube map of 6 (use -cube, or a cube map "
                 "file).\n"},
    SFailureCase{{"-iblspecular", "64,32"}, "",
                 "Error: Failed to generate prefiltered specular environment map. Please check your inputs. "
                 "Reason: the texture has 1 face, and the lighting filters take a cube map of 6 (use -cube, or a "
                 "cube map file).\n"},
    SFailureCase{{"-r", "45,29", "-f", "ZYNTCII_4BPP"}, "",
                 "Error: Invalid dimensions selected for texture format: ZYNTCII 4bpp. Please see -help for valid "
                 "parameters. Reason: ZYNTCII 4bpp is stored in blocks of 4 x 4 texels, and each side must be a "
                 "whole number of blocks (at least one); the texture is 45 x 29.\n"}),
    CaseNameFrom(&SFailureCase::Arguments));

// Depth and stencil keep their own widths (a float depth, a byte of stencil)
// in the working format, which no image operation takes, nor a channel copy
// from such a file: each says so.
TEST(Operations, ChannelsOfTheirOwnWidthsSayWhy)
{
    const std::string dir = MakeTestDirectory();
    CZYNTexture depthStencil(
        CZYNTextureHeader(MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), 2, 4, eLinearRGB, SignedFloat));
    ASSERT_TRUE(depthStencil.SaveFile(dir + "/ds.ktx2").Ok());
    WritePNG(dir + "/in.png", 4, 2, 4);
    const std::string widths = "(D32 S8) are not all as wide as its channel type, as image operations need.\n";
    const std::string reason = " Reason: the texture's channels " + widths;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"ds.ktx2", "-m"}, "Error: Failed to Generate MIP-Maps. Please check your inputs." + reason},
        {{"ds.ktx2", "-r", "2,2"}, "Error: Failed to Resize. Please check your inputs." + reason},
        {{"in.png", "-red", "ds.ktx2,d"},
         "Error: Failed to swap Red Channel. Reason: the channels of 'ds.ktx2' " + widths},
    };
    for (const auto& [arguments, err] : cases) {
        std::vector<std::string> all = {"-noout", "-i"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const SRunResult r = RunCLI(all, dir);
        EXPECT_EQ(r.Status, 1) << arguments[1];
        EXPECT_EQ(r.Err, err);
    }
}

// No step grows a texture past 8192 texels on a side; one that is larger
// already may keep its size. Refused sizes say what is wrong with them.
TEST(Operations, SizeRefusalsSayWhy)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/long.png", 16385, 1, 3);
    const struct {
        std::vector<std::string> Arguments;
        std::string Err;
    } cases[] = {
        {{"-square", "+"}, "Error: Failed to Resize: the result would be 16385 x 16385 texels, larger than 8192 on a "
                           "side.\n"},
        {{"-pot", "+"}, "Error: Failed to Resize: the result would be 32768 x 1 texels, larger than 8192 on a side.\n"},
        {{"-squarecanvas", "+"}, "Error: Failed to ResizeCanvas: the result would be 16385 x 16385 texels, larger "
                                 "than 8192 on a side.\n"},
        {{"-potcanvas", "+"}, "Error: Failed to ResizeCanvas: the result would be 32768 x 1 texels, larger than "
                              "8192 on a side.\n"},
        {{"-square", "-"}, ""},
        {{"-rcanvas", "8192,1", "-centrecanvas"}, ""},
        {{"-m"}, ""},
        {{"-equi2cube"}, "Error: Failed to convert equirectangle to cube map: the picture is 16385 x 1 texels, and an "
                         "equirectangular picture is twice as wide as it is high.\n"},
        {{"-f", "BASISU_ETC1S"}, "Error: BASISU ETC1S textures are at most 16384 texels on a side, and this one is "
                                 "16385 x 1.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-i", "long.png", "-noout"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, c.Err.empty() ? 0 : 1) << c.Arguments[0];
        EXPECT_EQ(r.Err, c.Err) << c.Arguments[0];
    }
    EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"long.png"});
}

// -equi2cube projects a single equirectangular picture. Of several array
// members, faces or depth slices all but the first would be lost, so every
// such shape is refused, in every container, before anything is written. A
// picture with MIP levels is still a single picture: level 0 makes a cube map
// of one level.
TEST(Operations, EquirectangularTakesASinglePicture)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/eq0.png", 16, 8, 3);
    WritePNG(dir + "/eq1.png", 16, 8, 3);
    const auto save = [&](const std::string& name, uint32_t w, uint32_t h, uint32_t depth, uint32_t members,
                          uint32_t faces, uint32_t levels) {
        ASSERT_TRUE(MakeZYNTexture(PixelFormats::RGBA8, w, h, depth, members, faces, levels)
                        .SaveFile(dir + "/" + name)
                        .Ok())
            << name;
    };
    save("levels.ktx2", 16, 8, 1, 1, 1, 3);
    save("levels.dds", 16, 8, 1, 1, 1, 5);
    save("layers.ktx2", 16, 8, 1, 2, 1, 1);
    save("cube.ktx2", 8, 8, 1, 1, 6, 1);
    save("vol.dds", 16, 8, 3, 1, 1, 1);
    const std::vector<std::string> inputs = ListFiles(dir);
    const std::string takes = ", and -equi2cube takes a single equirectangular image: the rest would be left out. ";
    const std::string own = takes + "Convert each picture in a run of its own (-d saves them as pictures).\n";
    const struct {
        std::vector<std::string> Arguments; // after "-i"
        std::string Err;                    // empty: a cube map of 4 x 4 faces and one level
    } cases[] = {
        {{"eq0.png"}, ""},
        {{"eq0.png", "-array"}, ""},
        {{"levels.ktx2"}, ""},
        {{"levels.dds"}, ""},
        {{"eq0.png,eq1.png", "-array"}, "-array makes 2 array members of the input files" + takes +
                                            "Convert each file in a run of its own.\n"},
        {{"layers.ktx2"}, "layers.ktx2 holds 2 array members" + own},
        {{"cube.ktx2"}, "cube.ktx2 holds 6 faces" + own},
        {{"vol.dds"}, "vol.dds is a volume of 16 x 8 x 3" + own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments[0]);
        std::filesystem::remove(dir + "/out.ktx2");
        std::vector<std::string> arguments = {"-i"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        arguments.insert(arguments.end(), {"-equi2cube", "linear", "-o", "out.ktx2", "-d", "out.png"});
        const SRunResult r = RunCLI(arguments, dir);
        if (!c.Err.empty()) {
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Err, "Error: Failed to convert equirectangle to cube map: " + c.Err);
            EXPECT_EQ(ListFiles(dir), inputs);
            continue;
        }
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture cube(dir + "/out.ktx2");
        EXPECT_EQ(cube.GetNumFaces(), 6u);
        EXPECT_EQ(cube.GetNumMIPMaps(), 1u);
        EXPECT_EQ(cube.GetNumArrayMembers(), 1u);
        EXPECT_EQ(cube.Header.Width, 4u);
        EXPECT_EQ(cube.Header.Depth, 1u);
        for (const std::string& name : ListFiles(dir))
            if (name.rfind("out", 0) == 0)
                std::filesystem::remove(dir + "/" + name);
    }
}

// -diff: the report goes into the log, the difference image replaces the result.
TEST(Operations, DifferenceReportAndImage)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 32, 32, 4);
    std::filesystem::create_directories(dir + "/ref");
    WritePNG(dir + "/ref/base.old.png", 32, 32, 4);
    SRunResult r = RunCLI({"-i", "in.png", "-diff", "ref/base.old.png"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "Textures are identical\nSaved texture to in_DIFF_base.old_Out.zyn\n");
    EXPECT_TRUE(FileExists(dir + "/in_DIFF_base.old_Out.zyn"));

    WritePNG(dir + "/other.png", 32, 32, 3);
    r = RunCLI({"-i", "in.png", "-diff", "other.png,none", "-noout"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err.rfind("Textures differ:\nNot Compared:       alpha only in the result\nMax Difference:     R=", 0),
              0u)
        << r.Err;
    for (const char* label : {"\nMean Error:         ", "\nRMS Error:          ", "\nStandard Deviation: ",
                              "\nPSNR Value:         "})
        EXPECT_NE(r.Err.find(label), std::string::npos) << label;
    EXPECT_FALSE(FileExists(dir + "/in_DIFF_other_Out.zyn"));

}

// A channel taken from a 16-bit sRGB picture (widened to float on loading)
// lands on the 8-bit main texture at its own level.
TEST(Operations, ChannelFromA16BitPicture)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 4, 4, 4);
    const std::string command =
        "/usr/bin/convert -size 4x4 xc:'rgb(200,100,50)' -depth 16 png64:" + dir + "/in16.png";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const SRunResult r = RunCLI({"-i", "in.png", "-red", "in16.png,g", "-noout", "-d", "d.png"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const CZYNTexture out(dir + "/d.png");
    const std::vector<uint8_t> in = PNGPixels(4, 4, 4);
    ASSERT_EQ(out.Data.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out.Data[i], i % 4 == 0 ? 100 : in[i]) << i;
}

// A channel copied into a texture with MIP levels (block-compressed, as it
// came) reaches every level: each takes the source's level of the same chain
// -m would make of it. A cube map cannot take one picture's channel: the
// refusal says why.
TEST(Operations, ChannelCopyReachesEveryMipLevel)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 16, 4);
    MagickConvert(dir, "-size 16x16 gradient:white-black -rotate 30 -gravity center -extent 16x16 -type Grayscale "
                       "-depth 8 -define png:color-type=0 mask.png");
    ASSERT_EQ(RunCLI({"-i", "in.png", "-m", "-f", "BC3", "-o", "in.dds"}, dir).Status, 0);
    const SRunResult r = RunCLI({"-i", "in.dds", "-alpha", "mask.png,r", "-f", "r8g8b8a8", "-o", "out.zyn"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;

    // A colour channel goes into alpha as its file stores it.
    CZYNTexture mask(dir + "/mask.png");
    ASSERT_EQ(mask.GetPixelFormat(), PixelFormats::L8);
    ASSERT_TRUE(GenerateMipChain(mask, 1, 5));
    const CZYNTexture out(dir + "/out.zyn");
    ASSERT_EQ(out.GetPixelFormat(), PixelFormats::RGBA8);
    ASSERT_EQ(out.GetNumMIPMaps(), 5u);
    for (uint32_t level = 0; level < 5; ++level) {
        const uint8_t* alpha = out.GetDataPtr(level, 0, 0, 0);
        const uint8_t* expected = mask.GetDataPtr(level, 0, 0, 0);
        const uint32_t texels = out.GetWidth(level) * out.GetHeight(level);
        for (uint32_t i = 0; i < texels; ++i)
            ASSERT_EQ(alpha[4 * i + 3], expected[i]) << "level " << level << ", texel " << i;
    }

    ASSERT_EQ(RunCLI({"-i", "in.png,in.png,in.png,in.png,in.png,in.png", "-cube", "-o", "cube.dds"}, dir).Status, 0);
    const SRunResult cube = RunCLI({"-i", "cube.dds", "-alpha", "mask.png,r", "-o", "x.dds"}, dir);
    EXPECT_EQ(cube.Status, 1);
    EXPECT_EQ(cube.Err, "Error: Failed to swap Alpha Channel. Reason: 'mask.png' holds 1 face and 1 array member, "
                        "the texture 6 faces and 1 array member.\n");
    EXPECT_FALSE(FileExists(dir + "/x.dds"));
}

// A source with MIP levels of its own gives its first level, as ImageMagick
// reads the same file, whether or not the copy is followed by -m. The source
// is a BC1 DDS with its full chain, the size of the texture it is copied into.
TEST(Operations, ChannelCopyTakesTheFirstLevelOfAMippedSource)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/base.png", 16, 16, 4);
    MagickConvert(dir, "-size 16x16 gradient:white-black -rotate 30 -gravity center -extent 16x16 PNG24:mask.png");
    ASSERT_EQ(RunCLI({"-i", "mask.png", "-m", "-f", "BC1", "-o", "mask_mips.dds"}, dir).Status, 0);
    ASSERT_EQ(CZYNTexture(dir + "/mask_mips.dds").GetNumMIPMaps(), 5u);
    MagickConvert(dir, "'mask_mips.dds[0]' -channel R -separate -depth 8 gray:first.gray");
    const std::string first = ReadFileText(dir + "/first.gray");
    ASSERT_EQ(first.size(), 256u);
    for (const std::vector<std::string>& after : {std::vector<std::string>{}, std::vector<std::string>{"-m"}}) {
        SCOPED_TRACE(after.empty() ? "without -m" : "with -m");
        std::vector<std::string> arguments = {"-i", "base.png", "-alpha", "mask_mips.dds,r", "-f", "r8g8b8a8",
                                              "-o", "out.ktx"};
        arguments.insert(arguments.end(), after.begin(), after.end());
        const SRunResult r = RunCLI(arguments, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture out(dir + "/out.ktx");
        EXPECT_EQ(out.GetNumMIPMaps(), after.empty() ? 1u : 5u);
        const uint8_t* texels = out.GetDataPtr(0, 0, 0, 0);
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(texels[4 * i + 3], uint8_t(first[i])) << "texel " << i;
    }
}

// A linear RGBA8 texture of the size and level count whose bytes follow a
// hash of their place, so that no level is what a chain made from level 0
// would hold.
CZYNTexture PatternChain(uint32_t width, uint32_t height, uint32_t levels, uint32_t seed)
{
    CZYNTextureHeader header(PixelFormats::RGBA8, height, width, eLinearRGB, UnsignedByteNorm);
    header.Header.NumMIPMaps = levels;
    CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t((i * 2654435761u + seed) >> 11);
    return texture;
}

// A source whose own chain matches the texture's levels, size for size, has
// its levels copied as they are; one that misses by a level too few or too
// many, or by a level-0 size, gives its first level, resized to the
// texture's, and the chain -m makes of it.
TEST(Operations, ChannelCopyKeepsAMatchingChainAndRebuildsAnyOther)
{
    const std::string dir = MakeTestDirectory();
    const CZYNTexture main = PatternChain(16, 16, 4, 1);
    ASSERT_TRUE(main.SaveFile(dir + "/main.ktx").Ok());
    const struct {
        const char* Source;
        CZYNTexture Texture;
        bool Own; // its levels are the ones copied
    } cases[] = {
        {"main.ktx", main, true},
        {"same.ktx", PatternChain(16, 16, 4, 2), true},
        {"fewer.ktx", PatternChain(16, 16, 3, 3), false},
        {"more.ktx", PatternChain(16, 16, 5, 4), false},
        {"wider.ktx", PatternChain(17, 16, 4, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        if (c.Source != std::string("main.ktx")) {
            ASSERT_TRUE(c.Texture.SaveFile(dir + "/" + c.Source).Ok());
        }
        const SRunResult r = RunCLI({"-i", "main.ktx", "-alpha", std::string(c.Source) + ",r", "-o", "out.ktx"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        CZYNTexture expected = c.Texture;
        if (!c.Own) {
            ASSERT_TRUE(GenerateMipChain(expected, 1, 1));
            ASSERT_TRUE(ResizeTexture(expected, 16, 16, 1, 1));
            ASSERT_TRUE(GenerateMipChain(expected, 1, 4));
        }
        const CZYNTexture out(dir + "/out.ktx");
        ASSERT_EQ(out.GetNumMIPMaps(), 4u);
        for (uint32_t level = 0; level < 4; ++level) {
            const uint32_t texels = out.GetWidth(level) * out.GetHeight(level);
            const uint8_t* got = out.GetDataPtr(level, 0, 0, 0);
            const uint8_t* kept = main.GetDataPtr(level, 0, 0, 0);
            const uint8_t* red = expected.GetDataPtr(level, 0, 0, 0);
            for (uint32_t i = 0; i < texels; ++i) {
                ASSERT_EQ(got[4 * i + 3], red[4 * i]) << "level " << level << ", texel " << i;
                ASSERT_EQ(std::memcmp(got + 4 * i, kept + 4 * i, 3), 0) << "level " << level << ", texel " << i;
            }
        }
    }
}

// "Textures are identical" only when every value was compared: a channel,
// face, array member or MIP level that only one texture has makes them
// differ, and the report names it before the metrics of the shared part. An
// alpha at full opacity everywhere is what a texture without alpha stands
// for (ImageMagick's compare finds RGB and opaque RGBA equal): it is no part
// left out, whether it was in a file or came from the encoding; one texel at
// 254 is.
TEST(Operations, DifferenceNamesWhatWasNotCompared)
{
    const std::string dir = MakeTestDirectory();
    const uint32_t size = 32; // 6 MIP levels
    std::vector<uint8_t> rgb = PNGPixels(size, size, 3), rgba, opaque, nudged = rgb;
    for (size_t t = 0; t < size_t(size) * size; ++t) {
        rgba.insert(rgba.end(), rgb.begin() + 3 * t, rgb.begin() + 3 * t + 3);
        rgba.push_back(uint8_t(t * 255 / (size * size - 1)));
        opaque.insert(opaque.end(), rgb.begin() + 3 * t, rgb.begin() + 3 * t + 3);
        opaque.push_back(255);
    }
    std::vector<uint8_t> almost = opaque;
    almost[4 * 300 + 3] = 254;
    nudged[3 * 100] = uint8_t(nudged[3 * 100] ^ 1);
    WritePNG(dir + "/in.png", size, size, 3, rgb);
    WritePNG(dir + "/ina.png", size, size, 4, rgba);
    WritePNG(dir + "/opaque.png", size, size, 4, opaque);
    WritePNG(dir + "/almost.png", size, size, 4, almost);
    WritePNG(dir + "/nudged.png", size, size, 3, nudged);
    const std::vector<std::vector<std::string>> fixtures = {
        {"-i", "in.png,in.png,in.png,in.png,in.png,in.png", "-cube", "-o", "cube.ktx"},
        {"-i", "in.png,in.png,in.png", "-array", "-o", "array3.ktx"},
        {"-i", "in.png,in.png", "-array", "-o", "array2.ktx"},
        {"-i", "in.png", "-m", "-o", "levels6.ktx"},
        {"-i", "in.png", "-m", "3", "-o", "levels3.ktx"},
    };
    for (const std::vector<std::string>& fixture : fixtures)
        ASSERT_EQ(RunCLI(fixture, dir).Status, 0) << fixture.back();

    const std::string same = "Max Difference:     R=0.000, G=0.000, B=0.000, Total=0.000\n";
    const std::string oneStep = "Max Difference:     R=1.000, G=0.000, B=0.000, Total=1.000\n";
    const std::vector<std::string> opaqueEncoding = {"-f", "r8g8b8a8,UBN,sRGB"};
    const struct {
        const char* Input;
        const char* Compared;
        std::string Report; // its beginning
        std::vector<std::string> Extra = {};
    } cases[] = {
        {"in.png", "in.png", "Textures are identical\n"},
        {"cube.ktx", "cube.ktx", "Textures are identical\n"},
        {"levels6.ktx", "levels6.ktx", "Textures are identical\n"},
        {"in.png", "ina.png", "Textures differ:\nNot Compared:       alpha only in 'ina.png'\n" + same},
        {"ina.png", "in.png", "Textures differ:\nNot Compared:       alpha only in the result\n" + same},
        {"ina.png", "nudged.png", "Textures differ:\nNot Compared:       alpha only in the result\n" + oneStep},
        {"in.png", "nudged.png", "Textures differ:\n" + oneStep},
        {"in.png", "opaque.png", "Textures are identical\n"},
        {"opaque.png", "in.png", "Textures are identical\n"},
        {"opaque.png", "nudged.png", "Textures differ:\n" + oneStep},
        {"in.png", "in.png", "Textures are identical\n", opaqueEncoding},
        {"in.png", "nudged.png", "Textures differ:\n" + oneStep, opaqueEncoding},
        {"in.png", "almost.png", "Textures differ:\nNot Compared:       alpha only in 'almost.png'\n" + same},
        {"almost.png", "in.png", "Textures differ:\nNot Compared:       alpha only in the result\n" + same},
        {"ina.png", "in.png", "Textures differ:\nNot Compared:       alpha only in the result\n" + same,
         opaqueEncoding},
        {"cube.ktx", "in.png", "Textures differ:\nNot Compared:       5 of 6 faces only in the result\n" + same},
        {"in.png", "cube.ktx", "Textures differ:\nNot Compared:       5 of 6 faces only in 'cube.ktx'\n" + same},
        {"array3.ktx", "array2.ktx",
         "Textures differ:\nNot Compared:       1 of 3 array members only in the result\n" + same},
        {"levels6.ktx", "in.png", "Textures differ:\nNot Compared:       5 of 6 MIP levels only in the result\n" + same},
        {"levels6.ktx", "levels3.ktx",
         "Textures differ:\nNot Compared:       3 of 6 MIP levels only in the result\n" + same},
        {"levels3.ktx", "levels6.ktx",
         "Textures differ:\nNot Compared:       3 of 6 MIP levels only in 'levels6.ktx'\n" + same},
        {"cube.ktx", "levels3.ktx",
         "Textures differ:\nNot Compared:       2 of 3 MIP levels only in 'levels3.ktx'\n"
         "Not Compared:       5 of 6 faces only in the result\n" + same},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-i", c.Input, "-diff", std::string(c.Compared) + ",none"};
        arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, 0) << c.Input << " against " << c.Compared << ": " << r.Err;
        EXPECT_EQ(r.Err.substr(0, c.Report.size()), c.Report) << c.Input << " against " << c.Compared;
    }
}

// The largest difference is the figure the verdict rests on: a float one below
// the report's last decimal shows its leading digits instead of 0.000.
TEST(Operations, DifferenceShowsASmallLargestDifference)
{
    const std::string dir = MakeTestDirectory();
    const struct {
        float Value; // against 0, in one texel of red
        const char* Line;
    } cases[] = {
        {0.0001f, "Max Difference:     R=0.0001, Total=0.0001\n"},
        {0.0004f, "Max Difference:     R=0.0004, Total=0.0004\n"},
        {0.0006f, "Max Difference:     R=0.001, Total=0.001\n"},
    };
    const CZYNTextureHeader header(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), 2, 2, eLinearRGB, SignedFloat);
    ASSERT_TRUE(CZYNTexture(header).SaveFile(dir + "/zero.zyn").Ok());
    for (const auto& c : cases) {
        CZYNTexture texture(header);
        std::memcpy(texture.Data.data(), &c.Value, sizeof(float));
        ASSERT_TRUE(texture.SaveFile(dir + "/small.zyn").Ok());
        const SRunResult r = RunCLI({"-i", "small.zyn", "-diff", "zero.zyn,none"}, dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err.substr(0, r.Err.find("Mean")), std::string("Textures differ:\n") + c.Line) << c.Value;
    }
}

// A -diff that cannot compare fails the run with its reason, whatever would
// have been saved.
TEST(Operations, DifferenceThatCannotCompareFails)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 32, 32, 4);
    WritePNG(dir + "/small.png", 16, 16, 4);
    // Textures of different sizes are refused before any metric or image, in
    // every mode, with no output written.
    const struct {
        std::vector<std::string> Arguments;
        const char* Mode;
    } cases[] = {
        {{"-i", "in.png", "-diff", "small.png,tolerance,2"}, "tolerance"},
        {{"-i", "in.png", "-diff", "small.png", "-o", "out.dds"}, "colour"},
        {{"-i", "in.png", "-diff", "small.png,blend", "-noout", "-d", "d.png"}, "blend"},
        {{"-i", "in.png", "-diff", "small.png,none"}, "none"},
    };
    for (const auto& c : cases) {
        const SRunResult r = RunCLI(c.Arguments, dir);
        EXPECT_EQ(r.Status, 1) << c.Mode;
        EXPECT_EQ(r.Err, "Error: Unable to compare with small.png - sizes differ (32x32 against 16x16).\n")
            << c.Mode;
    }
    EXPECT_FALSE(FileExists(dir + "/d.png"));
    EXPECT_FALSE(FileExists(dir + "/out.dds"));
    EXPECT_FALSE(FileExists(dir + "/in_DIFF_small_Out.zyn"));

    // Same size but no channel in common: no figure and no image can be
    // made, and every mode fails with the reason, the metrics-only one too.
    CZYNTexture depth(CZYNTextureHeader(MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), 32, 32, eLinearRGB, SignedFloat));
    ASSERT_TRUE(depth.SaveFile(dir + "/depth.zyn").Ok());
    for (const char* mode : {"none", "colour", "tolerance", "blend"}) {
        const SRunResult r =
            RunCLI({"-i", "in.png", "-diff", std::string("depth.zyn,") + mode, "-noout", "-d", "d.png"}, dir);
        EXPECT_EQ(r.Status, 1) << mode;
        EXPECT_EQ(r.Err, "Error: Unable to compare with depth.zyn - no channel in common (the result holds red, green, "
                         "blue and alpha; 'depth.zyn' holds depth).\n")
            << mode;
    }
    EXPECT_FALSE(FileExists(dir + "/d.png"));
}

} // namespace
