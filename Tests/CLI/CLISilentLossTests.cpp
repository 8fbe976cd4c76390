// Nothing a run asks for is dropped without a word: a container that cannot
// hold the texture refuses it before encoding and says why; inputs assembled
// into cube maps and arrays keep every channel, honour the face order and
// report a resize; a copy or a format that loses part of the texture says
// what; -shh silences progress and warnings but never an error. Files that
// are written are checked with the peer that reads them.
#include "CLITestSupport.h"
#include "TestFiles.h"

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace zyntest;
using namespace zyntexture;

namespace {

const char* const kAstcenc = "/usr/bin/astcenc";
const std::string kTools = ZYN_TEST_TOOLS_DIR;

const std::string kRefused =
    "Error: Unable to save texture as requested format, please check the format being used is supported. Reason: ";
const std::string kNotWritten = ", but this tool does not write it to them; it writes it to ";
const std::string kLegacyRefused = "Error: Unable to save texture as legacy Zynthar format, please check the format "
                                   "being used is supported. Reason: ";

std::string InDir(const std::string& dir, const std::string& command)
{
    return RunCommand("cd '" + dir + "' && " + command + " 2>&1");
}

// The pixels ImageMagick counts as different between two pictures (0 for the same).
std::string MagickDifference(const std::string& dir, const std::string& a, const std::string& b)
{
    return InDir(dir, std::string(kMagickCompare) + " -metric AE " + a + " " + b + " null:");
}

void SaveTexture(const CZYNTexture& texture, const std::string& path)
{
    ASSERT_TRUE(texture.SaveFile(path).Ok()) << path;
}

// Every colour value a texture decodes to, as floats in its own colour space.
std::vector<float> DecodedRGB(CZYNTexture texture)
{
    STranscodeOptions options;
    options.PixelFormat = PixelFormats::RGB32;
    std::fill(std::begin(options.ChannelTypes), std::end(options.ChannelTypes), uint32_t(SignedFloat));
    options.ColourSpace = texture.GetColourSpace();
    EXPECT_TRUE(TranscodeTexture(texture, options).Ok());
    std::vector<float> values(texture.Data.size() / 4);
    std::memcpy(values.data(), texture.Data.data(), values.size() * 4);
    return values;
}

// Standard error without the lines that report a saved file.
std::string WarningsOf(const std::string& err)
{
    std::istringstream lines(err);
    std::string warnings;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Saved ", 0) != 0)
            warnings += line + "\n";
    return warnings;
}

// The inputs every case of the refusal table may use.
std::vector<std::string> WriteRefusalFixtures(const std::string& dir)
{
    WritePNG(dir + "/in.png", 16, 16, 4);
    CZYNTextureHeader volume(PixelFormats::RGBA8, 4, 4, eLinearRGB, UnsignedByteNorm);
    volume.Header.Depth = 4;
    SaveTexture(CZYNTexture(volume), dir + "/vol.zyn");
    // A cube map whose faces are not square, as another tool may have made it.
    CZYNTextureHeader flat(PixelFormats::RGBA8, 4, 8, eLinearRGB, UnsignedByteNorm);
    flat.SetNumFaces(6);
    SaveTexture(CZYNTexture(flat), dir + "/flat.zyn");
    // HDR ASTC in sRGB, as a ZYN file keeps it; only its header matters here.
    SaveTexture(CZYNTexture(CZYNTextureHeader(ASTC_6x6, 12, 12, esRGB, SignedFloat)), dir + "/hdr_srgb.zyn");
    return {"flat.zyn", "hdr_srgb.zyn", "in.png", "vol.zyn"};
}

struct SRefusalCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Err;
};

// Every refusal comes before any encoding ("Transcoding..." never shows),
// names the format or the shape, the container and those that can hold it,
// and leaves no file behind. A format the container's files have a code for
// is named as one this tool does not write there, not one they cannot hold.
TEST(ContainerRoom, RefusesBeforeEncodingAndSaysWhy)
{
    const std::string six = "in.png,in.png,in.png,in.png,in.png,in.png";
    const SRefusalCase cases[] = {
        {"astc levels", {"-i", "in.png", "-m", "-f", "ASTC_4x4", "-o", "x.astc"},
         kRefused + "ASTC files cannot hold several MIP levels (this texture has 5); ZYN, KTX 1.1 or KTX 2.0 files "
                    "can.\n"},
        {"astc faces", {"-i", six, "-cube", "-f", "ASTC_4x4", "-o", "x.astc"},
         kRefused + "ASTC files cannot hold cube faces (this texture has 6); ZYN, KTX 1.1 or KTX 2.0 files can.\n"},
        {"astc members", {"-i", "in.png,in.png", "-array", "-f", "ASTC_4x4", "-o", "x.astc"},
         kRefused + "ASTC files cannot hold array members (this texture has 2); ZYN, KTX 1.1 or KTX 2.0 files "
                    "can.\n"},
        {"bc1 basis", {"-i", "in.png", "-f", "BC1", "-o", "o.basis"},
         kRefused + "BASIS files cannot hold BC1; ZYN, KTX 1.1, KTX 2.0 or DDS files can.\n"},
        {"astc dds", {"-i", "in.png", "-f", "ASTC_4X4", "-o", "o.dds"},
         kRefused + "DDS files cannot hold ASTC 4x4; ZYN, KTX 1.1, KTX 2.0 or ASTC files can.\n"},
        {"zyntc2 dds", {"-i", "in.png", "-f", "ZYNTCII_2BPP", "-o", "o.dds"},
         kRefused + "DDS files cannot hold ZYNTCII 2bpp; ZYN, KTX 1.1 or KTX 2.0 files can.\n"},
        {"rgbm ktx2", {"-i", "in.png", "-f", "RGBM", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold RGBM; ZYN files can.\n"},
        {"volume basis", {"-i", "vol.zyn", "-m", "-f", "BASISU_UASTC", "-o", "v.basis"},
         kRefused + "BASIS files cannot hold a volume with several MIP levels (this texture is 4 slices deep, with 3 "
                    "levels); ZYN or KTX 2.0 files can.\n"},
        {"bc1 legacy", {"-i", "in.png", "-f", "BC1", "-o", "o.zyn", "-legacyzyn"},
         kLegacyRefused + "Legacy ZYN files can hold BC1" + kNotWritten + "ZYN, KTX 1.1, KTX 2.0 or DDS files.\n"},
        {"rgbm legacy", {"-i", "in.png", "-f", "RGBM", "-o", "o.zyn", "-legacyzyn"},
         kLegacyRefused + "Legacy ZYN files cannot hold RGBM; ZYN files can.\n"},
        {"volume legacy", {"-i", "vol.zyn", "-legacyzyn"},
         kLegacyRefused + "Legacy ZYN files cannot hold volumes (this texture is 4 slices deep); ZYN, KTX 1.1, KTX "
                          "2.0 or DDS files can.\n"},
        // 32-bit channels default to their normalised type, which only ZYN
        // writes; KTX 1.1 files hold it as GL_RED of GL_UNSIGNED_INT.
        {"r32 ktx", {"-i", "in.png", "-f", "r32", "-o", "o.ktx"},
         kRefused + "KTX 1.1 files can hold R32 with channel type UIN" + kNotWritten + "ZYN files.\n"},
        {"r32 ktx2", {"-i", "in.png", "-f", "r32", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold R32 with channel type UIN; ZYN files can.\n"},
        // Layouts with KTX 2.0 codes that this tool does not write there.
        {"a2b10g10r10 ktx2", {"-i", "in.png", "-f", "a2b10g10r10", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files can hold A2 B10 G10 R10" + kNotWritten + "ZYN, KTX 1.1 or DDS files.\n"},
        {"a2b10g10r10 uin ktx2", {"-i", "in.png", "-f", "a2b10g10r10,UIN", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files can hold A2 B10 G10 R10" + kNotWritten + "ZYN, KTX 1.1 or DDS files.\n"},
        {"a2r10g10b10 ktx2", {"-i", "in.png", "-f", "a2r10g10b10", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files can hold A2 R10 G10 B10" + kNotWritten + "ZYN or DDS files.\n"},
        // The packed 10:10:10:2 UNORM codes hold what every unsigned
        // normalised type stores; signed or integer fields are another matter.
        {"a2b10g10r10 sbn dds", {"-i", "in.png", "-f", "a2b10g10r10,SBN", "-o", "o.dds"},
         kRefused + "DDS files cannot hold A2 B10 G10 R10 with channel type SBN; ZYN files can.\n"},
        {"a2r10g10b10 us dds", {"-i", "in.png", "-f", "a2r10g10b10,US", "-o", "o.dds"},
         kRefused + "DDS files cannot hold A2 R10 G10 B10 with channel type US; ZYN files can.\n"},
        {"x2b10g10r10 ssn ktx", {"-i", "in.png", "-f", "x2b10g10r10,SSN", "-o", "o.ktx"},
         kRefused + "KTX 1.1 files cannot hold X2 B10 G10 R10 with channel type SSN; ZYN files can.\n"},
        // Depth codes name floats or unsigned integers; 32-bit channels
        // default to UIN, which D32_SFLOAT would read as floats.
        {"d32 ktx2", {"-i", "in.png", "-f", "d32", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold D32 with channel type UIN; ZYN files can.\n"},
        {"x24s8d32 uin ktx2", {"-i", "in.png", "-f", "x24s8d32,UIN", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold X24 S8 D32 with channel type UIN; ZYN files can.\n"},
        {"d16 half ktx2", {"-i", "in.png", "-f", "d16,SF", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold D16 with channel type SF; ZYN files can.\n"},
        {"x8d24 sin ktx2", {"-i", "in.png", "-f", "x8d24,SIN", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold X8 D24 with channel type SIN; ZYN files can.\n"},
        {"d24s8 ssn ktx2", {"-i", "in.png", "-f", "d24s8,SSN", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold D24 S8 with channel type SSN; ZYN files can.\n"},
        // Packed _UNORM codes take no signed fields, B8G8R8A8 no packed word.
        {"r5g6b5 ssn ktx2", {"-i", "in.png", "-f", "r5g6b5,SSN", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold R5 G6 B5 with channel type SSN; ZYN files can.\n"},
        {"b8g8r8a8 uin ktx2", {"-i", "in.png", "-f", "b8g8r8a8,UIN", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold B8 G8 R8 A8 with channel type UIN; ZYN files can.\n"},
        {"b5g6r5 ktx2", {"-i", "in.png", "-f", "b5g6r5", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files can hold B5 G6 R5" + kNotWritten + "ZYN files.\n"},
        {"r4g4 ktx2", {"-i", "in.png", "-f", "r4g4", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files can hold R4 G4" + kNotWritten + "ZYN files.\n"},
        {"b5g6r5 dds", {"-i", "in.png", "-f", "b5g6r5", "-o", "o.dds"},
         kRefused + "DDS files cannot hold B5 G6 R5; ZYN files can.\n"},
        {"r4g4 ktx", {"-i", "in.png", "-f", "r4g4", "-o", "o.ktx"},
         kRefused + "KTX 1.1 files cannot hold R4 G4; ZYN files can.\n"},
        // 11- and 10-bit floats have codes, unsigned integers in their fields none.
        {"b10g11r11 unorm ktx2", {"-i", "in.png", "-f", "b10g11r11", "-o", "o.ktx2"},
         kRefused + "KTX 2.0 files cannot hold B10 G11 R11 with channel type UBN; ZYN files can.\n"},
        {"b10g11r11 unorm dds", {"-i", "in.png", "-f", "b10g11r11", "-o", "o.dds"},
         kRefused + "DDS files cannot hold B10 G11 R11 with channel type UBN; ZYN files can.\n"},
        {"flat cube ktx", {"-i", "flat.zyn", "-o", "c.ktx"},
         kRefused + "KTX 1.1 files cannot hold cube faces that are not square and flat (these are 8 x 4); ZYN files "
                    "can.\n"},
        {"flat cube ktx2", {"-i", "flat.zyn", "-o", "c.ktx2"},
         kRefused + "KTX 2.0 files cannot hold cube faces that are not square and flat (these are 8 x 4); ZYN files "
                    "can.\n"},
        {"flat cube dds", {"-i", "flat.zyn", "-o", "c.dds", "-f", "BC1"},
         kRefused + "DDS files cannot hold cube faces that are not square and flat (these are 8 x 4); ZYN files "
                    "can.\n"},
        // The sRGB ASTC codes name LDR blocks; the HDR blocks SF asks for have no sRGB code.
        {"hdr astc srgb ktx2", {"-i", "in.png", "-f", "ASTC_6x6,SF,sRGB", "-o", "x.ktx2"},
         kRefused + "KTX 2.0 files cannot hold ASTC 6x6 with channel type SF in sRGB (HDR ASTC has no sRGB code); "
                    "ZYN or ASTC files can.\n"},
        {"hdr astc srgb ktx", {"-i", "in.png", "-f", "ASTC_6x6,SF,sRGB", "-o", "x.ktx"},
         kRefused + "KTX 1.1 files cannot hold ASTC 6x6 with channel type SF in sRGB (HDR ASTC has no sRGB code); "
                    "ZYN or ASTC files can.\n"},
        {"hdr astc srgb dds", {"-i", "in.png", "-f", "ASTC_6x6,SF,sRGB", "-o", "x.dds"},
         kRefused + "DDS files cannot hold ASTC 6x6; ZYN or ASTC files can.\n"},
        {"hdr astc srgb kept", {"-i", "hdr_srgb.zyn", "-o", "x.ktx2"},
         kRefused + "KTX 2.0 files cannot hold ASTC 6x6 with channel type SF in sRGB (HDR ASTC has no sRGB code); "
                    "ZYN or ASTC files can.\n"},
    };
    for (const SRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string dir = MakeTestDirectory();
        const std::vector<std::string> fixtures = WriteRefusalFixtures(dir);
        const SRunResult r = RunCLI(c.Arguments, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(r.Out.find("Transcoding"), std::string::npos) << r.Out;
        EXPECT_EQ(ListFiles(dir), fixtures);
    }
}

// What fits is written as before, and the peers read it: a one-image .astc
// (astcenc), a square cube map (nvddsinfo, ktx-parse), and 16-bit channels asked for
// without a type, which take USN (ktx-parse, nvddsinfo).
TEST(ContainerRoom, WhatFitsIsWrittenAndPeersReadIt)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 16, 4);

    ASSERT_EQ(RunCLI({"-i", "in.png", "-f", "ASTC_4x4", "-q", "astcveryfast", "-o", "x.astc"}, dir).Status, 0);
    InDir(dir, std::string(kAstcenc) + " -dl x.astc x.png");
    EXPECT_EQ(InDir(dir, std::string(kMagickConvert) + " x.png -format %wx%h info:"), "16x16");

    ASSERT_EQ(RunCLI({"-i", "in.png,in.png,in.png,in.png,in.png,in.png", "-cube", "-o", "c.dds"}, dir).Status, 0);
    EXPECT_NE(InDir(dir, "nvddsinfo c.dds").find("DDSCAPS2_CUBEMAP_ALL_FACES"), std::string::npos);
    ASSERT_EQ(RunCLI({"-i", "in.png,in.png,in.png,in.png,in.png,in.png", "-cube", "-o", "c.ktx2"}, dir).Status, 0);
    const std::string cube = RunCommand("cd '" + kTools + "' && node ktx2peer.mjs info '" + dir + "/c.ktx2' 2>&1");
    EXPECT_NE(cube.find("pixelWidth 16\npixelHeight 16\n"), std::string::npos) << cube;
    EXPECT_NE(cube.find("faceCount 6\n"), std::string::npos) << cube;

    ASSERT_EQ(RunCLI({"-i", "in.png", "-f", "r16", "-o", "r16.ktx2"}, dir).Status, 0);
    const std::string info = RunCommand("cd '" + kTools + "' && node ktx2peer.mjs info '" + dir + "/r16.ktx2' 2>&1");
    EXPECT_NE(info.find("vkFormat 70\n"), std::string::npos) << info; // VK_FORMAT_R16_UNORM

    ASSERT_EQ(RunCLI({"-i", "in.png", "-f", "r16g16b16a16", "-o", "r16.dds"}, dir).Status, 0);
    // FourCC 36 ('$' and three zero bytes), D3DFMT_A16B16G16R16.
    EXPECT_NE(InDir(dir, "nvddsinfo r16.dds").find("FourCC: '$"), std::string::npos);

    for (const char* file : {"r16.ktx2", "r16.dds"}) {
        const CZYNTexture back(dir + "/" + file);
        EXPECT_EQ(back.GetChannelType(), uint32_t(UnsignedShortNorm)) << file;
    }
}

// ktx-parse reads the codes of pictures the program makes: a blend picture
// of sRGB pictures as R8G8B8_SRGB (29) with the sRGB transfer function, and
// a 16-bit sRGB picture, stored as its linear values, as R16G16B16_UNORM
// (84) with the linear one.
TEST(ContainerRoom, MadePicturesCarryTheCodesTheirDataNeeds)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 8, 3);
    MagickConvert(dir, "in.png -flop ref.png");
    MagickConvert(dir, "in.png -depth 16 -define png:bit-depth=16 -define png:color-type=2 deep.png");
    ASSERT_EQ(RunCLI({"-i", "in.png", "-diff", "ref.png,blend", "-o", "blend.ktx2"}, dir).Status, 0);
    ASSERT_EQ(RunCLI({"-i", "deep.png", "-o", "deep.ktx2"}, dir).Status, 0);
    struct SExpected {
        const char* File;
        const char* Format;
        const char* Descriptor; // vendor, type, version, colour model, primaries, transfer function
    };
    for (const SExpected& e : {SExpected{"blend.ktx2", "vkFormat 29\n", "dfd 0 0 2 1 1 2 "},
                               SExpected{"deep.ktx2", "vkFormat 84\n", "dfd 0 0 2 1 1 1 "}}) {
        const std::string info =
            RunCommand("cd '" + kTools + "' && node ktx2peer.mjs info '" + dir + "/" + e.File + "' 2>&1");
        EXPECT_NE(info.find(e.Format), std::string::npos) << info;
        EXPECT_NE(info.find(e.Descriptor), std::string::npos) << info;
    }
}

// HDR ASTC goes where a code names it: to .astc, KTX 1.1 (the code OpenGL
// shares between LDR and HDR) and KTX 2.0 (ASTC_6x6_SFLOAT_BLOCK_EXT) in
// linear, and to ZYN in sRGB too, which records the colour space apart from
// the blocks. astcenc -dh decodes each file's blocks to what we read, values
// above 1 included; it reads no KTX 2.0, so there ktx-parse names the code
// and the blocks are those of the .astc file.
TEST(ContainerRoom, HDRASTCIsWrittenWhereACodeNamesItAndAstcencDecodesIt)
{
    const std::string dir = MakeTestDirectory();
    CZYNTexture source(CZYNTextureHeader(PixelFormats::RGB32, 8, 12, eLinearRGB, SignedFloat));
    for (uint32_t i = 0; i < 12 * 8; ++i) {
        const float rgb[3] = {0.25f * float(i % 12), 8.0f / float(1 + i / 12), 0.5f};
        std::memcpy(&source.Data[size_t(i) * 12], rgb, 12);
    }
    SaveTexture(source, dir + "/hdr.zyn");
    const struct {
        const char* Output;
        const char* Format;
        uint32_t ColourSpace;
    } runs[] = {{"l.astc", "ASTC_6x6,SF,lRGB", eLinearRGB},
                {"l.ktx", "ASTC_6x6,SF,lRGB", eLinearRGB},
                {"l.ktx2", "ASTC_6x6,SF,lRGB", eLinearRGB},
                {"s.zyn", "ASTC_6x6,SF,sRGB", esRGB}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Output);
        const SRunResult r = RunCLI({"-i", "hdr.zyn", "-f", run.Format, "-q", "astcveryfast", "-o", run.Output}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(WarningsOf(r.Err), "");
        const CZYNTexture back(dir + "/" + run.Output);
        EXPECT_EQ(back.GetPixelFormat(), uint64_t(ASTC_6x6));
        EXPECT_EQ(back.GetChannelType(), uint32_t(SignedFloat));
        EXPECT_EQ(back.GetColourSpace(), run.ColourSpace);
    }

    // The ZYN copy's blocks go to an .astc file as they are, for astcenc.
    SaveTexture(CZYNTexture(dir + "/s.zyn"), dir + "/s_blocks.astc");
    const struct {
        const char* Ours;
        const char* ForAstcenc;
    } decodes[] = {{"l.astc", "l.astc"}, {"l.ktx", "l.ktx"}, {"s.zyn", "s_blocks.astc"}};
    for (const auto& d : decodes) {
        SCOPED_TRACE(d.Ours);
        const std::string exr = std::string(d.Ours) + ".exr";
        InDir(dir, std::string(kAstcenc) + " -dh " + d.ForAstcenc + " " + exr);
        const std::vector<float> ours = DecodedRGB(CZYNTexture(dir + "/" + d.Ours));
        const std::vector<float> theirs = DecodedRGB(CZYNTexture(dir + "/" + exr));
        ASSERT_EQ(ours.size(), size_t(12 * 8 * 3));
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], theirs[i], std::abs(theirs[i]) / 1024.0f) << "value " << i;
        // 8 in the source (2.44 once encoded for sRGB): an LDR decode would clamp it or show magenta.
        EXPECT_GT(*std::max_element(ours.begin(), ours.end()), 2.0f);
    }

    const std::string info = RunCommand("cd '" + kTools + "' && node ktx2peer.mjs info '" + dir + "/l.ktx2' 2>&1");
    EXPECT_NE(info.find("vkFormat 1000066004\n"), std::string::npos) << info;
    EXPECT_TRUE(CZYNTexture(dir + "/l.ktx2").Data == CZYNTexture(dir + "/l.astc").Data);
}

// ---- Assembly of several inputs -------------------------------------------

struct SAssemblyRefusal {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Err;
    bool Worked; // the refusal could only come after the image operations
};

// A cube map has six square faces: a seventh input, or faces that are not
// square, are refused before any work with the reason; faces a resize may
// still make square are checked after it.
TEST(Assembly, CubeMapsHaveSixSquareFaces)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/sq.png", 16, 16, 3);
    WritePNG(dir + "/wide.png", 46, 30, 3);
    const SAssemblyRefusal cases[] = {
        {"seven", {"-i", "sq.png,sq.png,sq.png,sq.png,sq.png,sq.png,sq.png", "-cube"},
         "Error: A cube map takes 6 input files, one per face, and 7 were given. Use -array for several cube "
         "maps.\n",
         false},
        {"wide", {"-i", "wide.png,sq.png,sq.png,sq.png,sq.png,sq.png", "-cube", "-o", "c.ktx"},
         "Error: Cube map faces must be square, and wide.png is 46 x 30.\n", false},
        {"resized wide", {"-i", "sq.png,sq.png,sq.png,sq.png,sq.png,sq.png", "-cube", "-r", "32,16"},
         "Error: Cube map faces must be square, and the resized faces are 32 x 16.\n", true},
    };
    for (const SAssemblyRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        const SRunResult r = RunCLI(c.Arguments, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, c.Err);
        // Nothing was converted before a refusal that needs no work.
        if (!c.Worked) {
            EXPECT_EQ(r.Out, "");
        }
        EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"sq.png", "wide.png"}));
    }
}

// Inputs of other channels widen the texture to the union of them: an RGBA
// member among RGB ones keeps its alpha, a grey one becomes RGB, and the
// restored output holds them all. A member of another size is resized, and
// the run says so. ImageMagick compares each member with its input.
TEST(Assembly, EveryMemberKeepsItsChannelsAndAResizeIsReported)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/rgb.png", 8, 8, 3);
    WritePNG(dir + "/rgba.png", 8, 8, 4);
    WritePNG(dir + "/grey.png", 8, 8, 1);
    WritePNG(dir + "/big.png", 16, 16, 4);

    SRunResult r = RunCLI({"-i", "rgb.png,rgba.png,grey.png", "-array", "-o", "out.zyn", "-d", "m.png"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Transcoding to original format (R8 G8 B8 A8)...\n");
    const CZYNTexture out(dir + "/out.zyn");
    EXPECT_EQ(out.GetPixelFormat(), PixelFormats::RGBA8);
    EXPECT_EQ(out.GetNumArrayMembers(), 3u);
    EXPECT_EQ(MagickDifference(dir, "rgba.png", "m-Array_1.png"), "0");
    // The members without alpha are opaque and keep their colours.
    EXPECT_EQ(MagickDifference(dir, "rgb.png", "m.png"), "0");
    EXPECT_EQ(InDir(dir, std::string(kMagickConvert) + " m.png -format %[fx:minima.a] info:"), "1");
    EXPECT_EQ(MagickDifference(dir, "grey.png", "m-Array_2.png"), "0");

    r = RunCLI({"-i", "rgba.png,big.png", "-array", "-o", "two.zyn"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Warning: big.png is 16 x 16; it is resized to 8 x 8, the size of rgba.png.\n"
                     "Transcoding to original format (R8 G8 B8 A8)...\n");
}

// -cube names the face each input becomes, with or without a sign on +, and
// a list that starts with a minus is still the list: face k of the cube map
// is the input named for it.
TEST(Assembly, CubeFacesComeFromTheInputsNamedForThem)
{
    const std::string dir = MakeTestDirectory();
    const char* const colours[] = {"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff", "#ff00ff"};
    std::string inputs;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        InDir(dir, std::string(kMagickConvert) + " -size 4x4 xc:'" + colours[i] + "' -type TrueColor PNG24:" + name);
        inputs += (i ? "," : "") + name;
    }
    const struct {
        const char* Order;
        int InputOfFace[6]; // +X, -X, +Y, -Y, +Z, -Z
    } cases[] = {
        {"Z,-Z,+Y,-Y,X,-x", {4, 5, 2, 3, 0, 1}},
        {"-Z,+Z,-Y,+Y,-X,+X", {5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Order);
        const SRunResult r = RunCLI({"-i", inputs, "-cube", c.Order, "-noout", "-d", "f.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err.find("Ignored"), std::string::npos) << r.Err;
        for (int face = 0; face < 6; ++face) {
            const std::string surface = face ? "f-Face_" + std::to_string(face) + ".png" : "f.png";
            EXPECT_EQ(MagickDifference(dir, "in" + std::to_string(c.InputOfFace[face]) + ".png", surface), "0")
                << face;
        }
    }
}

// ---- What a copy or a format cannot hold ------------------------------------

// A linear float texture of two texels whose largest value is the given one.
void WriteTwoFloatTexels(const std::string& path, float largest)
{
    CZYNTexture texture(CZYNTextureHeader(PixelFormats::RGB32, 1, 2, eLinearRGB, SignedFloat));
    const float values[6] = {largest, largest / 2, 0.0f, 0.25f, 0.5f, 0.75f};
    std::memcpy(texture.Data.data(), values, sizeof(values));
    SaveTexture(texture, path);
}

// A texture of the given values, as its format stores them, in rows of width texels.
template <typename T>
void WriteTexels(const std::string& path, ZYNTexLibPixelFormat format, uint32_t type, uint32_t colourSpace,
                 const std::vector<T>& values, uint32_t width = 0)
{
    const uint32_t texels = uint32_t(values.size() * sizeof(T) * 8 / GetBitsPerPixel(format));
    width = width ? width : texels;
    CZYNTexture texture(CZYNTextureHeader(format, texels / width, width, colourSpace, type));
    ASSERT_EQ(texture.Data.size(), values.size() * sizeof(T)) << path;
    std::memcpy(texture.Data.data(), values.data(), texture.Data.size());
    SaveTexture(texture, path);
}

// Linear float red, green, blue texels.
void WriteFloatTexels(const std::string& path, const std::vector<float>& rgb, uint32_t width = 0)
{
    WriteTexels(path, PixelFormats::RGB32, SignedFloat, eLinearRGB, rgb, width);
}

// An 8-bit code as a float, as an 8-bit channel reads as one.
float Code(double code)
{
    return float(code / 255.0);
}

// 2 x 2 sRGB RGBA texels of 16 bits whose values are 8-bit codes times 257,
// where one code is off by offBy.
void WriteSixteenBitTexels(const std::string& path, uint16_t offBy)
{
    std::vector<uint16_t> values = {0, 3, 250, 65535, 20, 40, 60, 65535, 90, 120, 150, 65535, 180, 200, 255, 65535};
    for (size_t i = 0; i < values.size(); ++i)
        if (i % 4 != 3)
            values[i] = uint16_t(values[i] * 257);
    values[5] = uint16_t(values[5] + offBy);
    WriteTexels(path, PixelFormats::RGBA16, UnsignedShortNorm, esRGB, values, 2);
}

// An 8-bit RGBA picture whose alpha is 255 but for the first texel's.
void WriteAlphaPNG(const std::string& path, uint8_t firstAlpha)
{
    std::vector<uint8_t> pixels = PNGPixels(4, 4, 4);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    pixels[3] = firstAlpha;
    WritePNG(path, 4, 4, 4, pixels);
}

// The largest colour value a texture file decodes to.
float LargestDecodedValue(const std::string& path)
{
    const std::vector<float> values = DecodedRGB(CZYNTexture(path));
    return values.empty() ? 0.0f : *std::max_element(values.begin(), values.end());
}

struct SLossCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Warnings; // empty where nothing is lost
    float Kept = 0.0f;    // for an RGBM or RGBD out.zyn, the largest value it decodes to
};

// Each run succeeds, saves, and warns as the case says.
template <size_t N>
void ExpectLosses(const std::string& dir, const SLossCase (&cases)[N])
{
    for (const SLossCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const SRunResult r = RunCLI(c.Arguments, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(WarningsOf(r.Err), c.Warnings);
        EXPECT_NE(r.Err.find("Saved "), std::string::npos) << r.Err;
        if (c.Kept != 0.0f) {
            EXPECT_FLOAT_EQ(LargestDecodedValue(dir + "/out.zyn"), c.Kept);
        }
    }
}

// Image copies hold 8 bits a channel from 0 to 1 (PNG, JPEG, BMP, TGA), or
// no alpha (JPEG, HDR), or no negative values (HDR); encodings hold a bounded
// range (RGBM and RGBD 1 without -maxrange). Each loss is named once, with
// the file or the format, and only where the texture's values suffer it:
// each case has a counterpart just across the line (on 8-bit steps or one
// step off, an alpha of 255 everywhere or one of 254, the largest value a
// format holds or one past it). The outputs are written as before: an RGBM
// or RGBD texture decodes to its values up to the range.
TEST(CopyAndFormatLosses, AreNamedAndOnlyWhereTheyHappen)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 4, 4, 4);
    WritePNG(dir + "/rgb.png", 4, 4, 3);
    WriteAlphaPNG(dir + "/opaque.png", 255);
    WriteAlphaPNG(dir + "/alpha254.png", 254);
    WriteSixteenBitTexels(dir + "/steps16.zyn", 0);
    WriteSixteenBitTexels(dir + "/fine16.zyn", 1);
    WriteTexels<int8_t>(dir + "/signed.zyn", PixelFormats::RGBA8, SignedByteNorm, eLinearRGB,
                        {0, 64, 127, 127, 1, 2, 3, 127});
    WriteTexels<int8_t>(dir + "/negative.zyn", PixelFormats::RGBA8, SignedByteNorm, eLinearRGB,
                        {0, 64, 127, 127, -1, 2, 3, 127});
    WriteTwoFloatTexels(dir + "/max1.zyn", 1.0f);
    WriteTwoFloatTexels(dir + "/max101.zyn", 1.01f);
    WriteTwoFloatTexels(dir + "/max2.zyn", 2.0f);
    WriteTwoFloatTexels(dir + "/max602.zyn", 6.02f);
    WriteFloatTexels(dir + "/steps.zyn", {0.0f, Code(51), 1.0f, Code(128), 1.0f, Code(3)});
    WriteFloatTexels(dir + "/between.zyn", {0.0f, Code(51), 1.0f, Code(128.5), 1.0f, Code(3)});
    WriteFloatTexels(dir + "/zero.zyn", {0.0f, 0.25f, 1.0f});
    WriteFloatTexels(dir + "/below0.zyn", {-0.001f, 0.25f, 1.0f});
    const std::string png16 = "PNG holds 8 bits a channel: in copy.png the texture's 16 bits become 8\n";
    const std::string floatsIn = "holds 8 bits a channel from 0 to 1: in ";
    const std::string floats = " the texture's float values are clamped to 0..1 and rounded to 8 bits\n";
    const std::string jpegAlpha = "JPEG cannot hold alpha: in copy.jpg the texture's alpha is dropped\n";
    const SLossCase cases[] = {
        // An 8-bit picture in 16 bits, linear: its values sit on the steps of the copy's sRGB.
        {"16 bits on 8-bit steps to png", {"-i", "in.png", "-f", "r16g16b16a16,USN", "-noout", "-d", "copy.png"}, ""},
        {"16 bits on 8-bit steps", {"-i", "steps16.zyn", "-noout", "-d", "copy.png"}, ""},
        {"16 bits one step off", {"-i", "fine16.zyn", "-noout", "-d", "copy.png"}, png16},
        {"9 bits on 8-bit steps to png", {"-i", "in.png", "-f", "r9g7", "-noout", "-d", "copy.png"}, ""},
        {"9 bits off 8-bit steps to png", {"-i", "between.zyn", "-f", "r9g7", "-noout", "-d", "copy.png"},
         "PNG holds 8 bits a channel: in copy.png the texture's 9 bits become 8\n"},
        {"8 bits to png", {"-i", "in.png", "-f", "r8g8", "-noout", "-d", "copy.png"}, ""},
        {"5 and 6 bits to bmp", {"-i", "rgb.png", "-f", "r5g6b5", "-noout", "-d", "copy.bmp"}, ""},
        {"11-bit EAC to bmp", {"-i", "in.png", "-f", "EAC_R11", "-noout", "-d", "copy.bmp"},
         "BMP holds 8 bits a channel: in copy.bmp the texture's 11 bits become 8\n"},
        {"16 bits to hdr", {"-i", "in.png", "-f", "r16g16b16", "-noout", "-d", "copy.hdr"}, ""},
        {"float to png", {"-i", "max2.zyn", "-noout", "-d", "copy.png"}, "PNG " + floatsIn + "copy.png" + floats},
        // The copy holds sRGB codes: a linear texture keeps the values made
        // from them, and loses its own 8-bit steps.
        {"float on linear 8-bit steps to png", {"-i", "steps.zyn", "-noout", "-d", "copy.png"},
         "PNG holds 8 bits a channel: in copy.png the texture's float values are rounded to 8 bits\n"},
        {"linear half floats of an 8-bit sRGB picture to png",
         {"-i", "in.png", "-f", "r16g16b16a16,SF,lRGB", "-noout", "-d", "copy.png"}, ""},
        {"linear 16 bits of 8-bit codes to png",
         {"-i", "in.png", "-ics", "lRGB", "-f", "r16g16b16a16", "-o", "out.ktx", "-d", "copy.png"}, png16},
        {"linear 16 bits of an 8-bit sRGB picture to png",
         {"-i", "in.png", "-f", "r16g16b16a16,USN,lRGB", "-o", "out.ktx", "-d", "copy.png"}, ""},
        {"float between 8-bit steps to png", {"-i", "between.zyn", "-noout", "-d", "copy.png"},
         "PNG holds 8 bits a channel: in copy.png the texture's float values are rounded to 8 bits\n"},
        {"float to hdr", {"-i", "max2.zyn", "-noout", "-d", "copy.hdr"}, ""},
        {"zero to hdr", {"-i", "zero.zyn", "-noout", "-d", "copy.hdr"}, ""},
        {"negative to hdr", {"-i", "below0.zyn", "-noout", "-d", "copy.hdr"},
         "Radiance HDR holds no negative values: in copy.hdr the texture's negative values become 0\n"},
        {"signed without negatives to tga", {"-i", "in.png", "-f", "r8g8b8a8,SBN", "-noout", "-d", "copy.tga"}, ""},
        {"signed, none negative, to tga", {"-i", "signed.zyn", "-noout", "-d", "copy.tga"}, ""},
        {"signed, one negative, to tga", {"-i", "negative.zyn", "-noout", "-d", "copy.tga"},
         "TGA holds 8 bits a channel from 0 to 1: in copy.tga the texture's negative values become 0\n"},
        {"alpha to jpg", {"-i", "in.png", "-noout", "-d", "copy.jpg"}, jpegAlpha},
        {"rgb to jpg", {"-i", "rgb.png", "-noout", "-d", "copy.jpg"}, ""},
        {"opaque alpha to jpg", {"-i", "opaque.png", "-noout", "-d", "copy.jpg"}, ""},
        {"one alpha of 254 to jpg", {"-i", "alpha254.png", "-noout", "-d", "copy.jpg"}, jpegAlpha},
        {"opaque alpha as BC3 to jpg", {"-i", "opaque.png", "-f", "BC3", "-noout", "-d", "copy.jpg"}, ""},
        {"opaque alpha as r8g8b8a8 to jpg", {"-i", "opaque.png", "-f", "r8g8b8a8", "-noout", "-d", "copy.jpg"}, ""},
        {"alpha of 254 as r8g8b8a8 to jpg", {"-i", "alpha254.png", "-f", "r8g8b8a8", "-noout", "-d", "copy.jpg"},
         jpegAlpha},
        // BC1 has alpha only where its blocks use the transparent texel.
        {"punch-through bc1 to jpg", {"-i", "in.png", "-f", "BC1", "-noout", "-d", "copy.jpg"}, jpegAlpha},
        {"opaque bc1 to jpg", {"-i", "rgb.png", "-f", "BC1", "-noout", "-d", "copy.jpg"}, ""},
        {"alpha to hdr", {"-i", "in.png", "-noout", "-d", "copy.hdr"},
         "Radiance HDR cannot hold alpha: in copy.hdr the texture's alpha is dropped\n"},
        {"opaque alpha to hdr", {"-i", "opaque.png", "-noout", "-d", "copy.hdr"}, ""},
        {"rgb to hdr", {"-i", "rgb.png", "-noout", "-d", "copy.hdr"}, ""},
        {"alpha and 16 bits on 8-bit steps to jpeg",
         {"-i", "in.png", "-f", "r16g16b16a16", "-noout", "-d", "copy.jpeg"},
         "JPEG cannot hold alpha: in copy.jpeg the texture's alpha is dropped\n"},
        {"16 bits one step off to jpeg", {"-i", "fine16.zyn", "-noout", "-d", "copy.jpeg"},
         "JPEG holds 8 bits a channel: in copy.jpeg the texture's 16 bits become 8\n"},
        {"cube map of 16 bits on 8-bit steps", {"-i", "in.png,in.png,in.png,in.png,in.png,in.png", "-cube", "-f",
                                                "r16g16b16a16", "-noout", "-d", "c.tga"},
         ""},
        {"cube map of 16 bits one step off",
         {"-i", "fine16.zyn,fine16.zyn,fine16.zyn,fine16.zyn,fine16.zyn,fine16.zyn", "-cube", "-noout", "-d",
          "c.tga"},
         "TGA holds 8 bits a channel: in c.tga and 5 more surface images the texture's 16 bits become 8\n"},
        {"rgbm without range", {"-i", "max602.zyn", "-f", "RGBM", "-o", "out.zyn"},
         "RGBM with the default range of 1 clips values up to 6.02: give -maxrange 6.02 or more to keep them\n",
         1.0f},
        {"rgbm with the range", {"-i", "max602.zyn", "-f", "RGBM", "-maxrange", "6.02", "-o", "out.zyn"}, "", 6.02f},
        {"rgbm just past 1", {"-i", "max101.zyn", "-f", "RGBM", "-o", "out.zyn"},
         "RGBM with the default range of 1 clips values up to 1.01: give -maxrange 1.01 or more to keep them\n",
         1.0f},
        {"rgbm at 1", {"-i", "max1.zyn", "-f", "RGBM", "-o", "out.zyn"}, "", 1.0f},
        {"rgbd at the range", {"-i", "max2.zyn", "-f", "RGBD", "-maxrange", "2", "-o", "out.zyn"}, "", 2.0f},
        {"rgbd just past the range", {"-i", "max2.zyn", "-f", "RGBD", "-maxrange", "1.99", "-o", "out.zyn"},
         "RGBD with a range of 1.99 clips values up to 2: give -maxrange 2 or more to keep them\n", 1.99f},
        {"rgbm of 8 bits", {"-i", "in.png", "-f", "RGBM", "-o", "out.zyn"}, ""},
    };
    ExpectLosses(dir, cases);
}

// An encoding holds a bounded range: unsigned normalised channels 0 to 1,
// signed ones -1 to 1, half floats up to 65504, the 11- and 10-bit floats 0
// to 65024 and 64512, the shared-exponent format 0 to 65408, RGBM and RGBD 0
// to their range; an sRGB target reads colour from 0 up. What a texture holds
// beyond it is named with what it becomes, and each case has its counterpart
// at the bound.
TEST(CopyAndFormatLosses, EncodesNameWhatTheyClip)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 4, 4, 4);
    WriteTwoFloatTexels(dir + "/max1.zyn", 1.0f);
    WriteTwoFloatTexels(dir + "/max2.zyn", 2.0f);
    WriteFloatTexels(dir + "/zero.zyn", {0.0f, 0.25f, 1.0f});
    WriteFloatTexels(dir + "/below0.zyn", {-0.001f, 0.25f, 1.0f});
    WriteFloatTexels(dir + "/sx_past.zyn", {-2.0f, 0.5f, 100000.0f});
    WriteFloatTexels(dir + "/at65408.zyn", {0.0f, 0.5f, 65408.0f});
    WriteFloatTexels(dir + "/past65408.zyn", {0.0f, 0.5f, 65409.0f});
    WriteFloatTexels(dir + "/at65504.zyn", {-65504.0f, 0.5f, 65504.0f});
    WriteFloatTexels(dir + "/past65504.zyn", {0.0f, 0.5f, 65505.0f});
    WriteFloatTexels(dir + "/below65504.zyn", {-65505.0f, 0.5f, 0.0f});
    WriteFloatTexels(dir + "/small_at.zyn", {65024.0f, 0.0f, 64512.0f});
    WriteFloatTexels(dir + "/small_past.zyn", {65024.0f, 0.0f, 64513.0f});
    WriteFloatTexels(dir + "/at1.zyn", {1.0f, 0.5f, 0.0f});
    WriteFloatTexels(dir + "/past1.zyn", {1.001f, 0.5f, 0.0f});
    WriteFloatTexels(dir + "/at_minus1.zyn", {-1.0f, 0.0f, 1.0f});
    WriteFloatTexels(dir + "/past_minus1.zyn", {-1.5f, 0.0f, 1.0f});
    WriteFloatTexels(dir + "/quarter.zyn", {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
    const std::string sharedExponent = "Shared Exponent RGB999 E5 clips the texture's values: ";
    const std::string half = "R16 G16 B16 A16 with channel type SF clips the texture's values: ";
    const std::string smallFloats = "R11 G11 B10 with channel type UF clips the texture's values: ";
    const SLossCase cases[] = {
        {"rgbm of a negative value", {"-i", "below0.zyn", "-f", "RGBM", "-o", "out.zyn"},
         "RGBM clips the texture's values: negative values become 0\n"},
        {"shared exponent of -2 and 100000", {"-i", "sx_past.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"},
         sharedExponent + "negative values become 0 and values up to 100000 become 65408\n"},
        {"shared exponent at its largest", {"-i", "at65408.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"},
         ""},
        {"shared exponent one past", {"-i", "past65408.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"},
         sharedExponent + "values up to 65409 become 65408\n"},
        {"shared exponent of 0", {"-i", "zero.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"}, ""},
        {"shared exponent just below 0", {"-i", "below0.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"},
         sharedExponent + "negative values become 0\n"},
        {"half floats at their largest", {"-i", "at65504.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"}, ""},
        {"half floats one past", {"-i", "past65504.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"},
         half + "values up to 65505 become 65504\n"},
        {"half floats one below", {"-i", "below65504.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"},
         half + "values down to -65505 become -65504\n"},
        {"half floats of 100000", {"-i", "sx_past.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"},
         half + "values up to 100000 become 65504\n"},
        {"half floats in sRGB of a negative value",
         {"-i", "below0.zyn", "-f", "r16g16b16a16,SF,sRGB", "-o", "out.zyn"},
         "R16 G16 B16 A16 with channel type SF in sRGB clips the texture's values: negative values become 0\n"},
        {"32-bit floats keep every value", {"-i", "sx_past.zyn", "-f", "r32g32b32a32,SF", "-o", "out.zyn"}, ""},
        {"8 bits to half floats", {"-i", "in.png", "-f", "r16g16b16a16,SF", "-o", "out.zyn"}, ""},
        {"small floats at their largest", {"-i", "small_at.zyn", "-f", "r11g11b10,UF", "-o", "out.zyn"}, ""},
        {"small floats one past", {"-i", "small_past.zyn", "-f", "r11g11b10,UF", "-o", "out.zyn"},
         smallFloats + "values up to 64513 become 64512\n"},
        {"small floats of a negative value", {"-i", "below0.zyn", "-f", "r11g11b10,UF", "-o", "out.zyn"},
         smallFloats + "negative values become 0\n"},
        {"unsigned normalised at 1", {"-i", "at1.zyn", "-f", "r8g8b8a8", "-o", "out.zyn"}, ""},
        {"unsigned normalised just past 1", {"-i", "past1.zyn", "-f", "r8g8b8a8", "-o", "out.zyn"},
         "R8 G8 B8 A8 with channel type UBN clips the texture's values: values up to 1.001 become 1\n"},
        {"unsigned normalised just below 0", {"-i", "below0.zyn", "-f", "r16g16b16a16", "-o", "out.zyn"},
         "R16 G16 B16 A16 with channel type USN clips the texture's values: negative values become 0\n"},
        {"signed normalised at -1", {"-i", "at_minus1.zyn", "-f", "r8g8b8a8,SBN", "-o", "out.zyn"}, ""},
        {"signed normalised past -1", {"-i", "past_minus1.zyn", "-f", "r8g8b8a8,SBN", "-o", "out.zyn"},
         "R8 G8 B8 A8 with channel type SBN clips the texture's values: values down to -1.5 become -1\n"},
        {"block format past 1", {"-i", "max2.zyn", "-f", "BC1", "-o", "out.zyn"},
         "BC1 clips the texture's values: values up to 2 become 1\n"},
        {"block format at 1", {"-i", "max1.zyn", "-f", "BC1", "-o", "out.zyn"}, ""},
        // A stencil holds 0 to 1 of the colour it reads, as an 8-bit channel does.
        {"stencil of a quarter", {"-i", "quarter.zyn", "-f", "s8", "-o", "out.zyn"}, ""},
        {"stencil at 1", {"-i", "at1.zyn", "-f", "s8", "-o", "out.zyn"}, ""},
        {"stencil just past 1", {"-i", "past1.zyn", "-f", "s8", "-o", "out.zyn"},
         "S8 with channel type UBN clips the texture's values: values up to 1.001 become 1\n"},
        {"stencil just below 0", {"-i", "below0.zyn", "-f", "s8", "-o", "out.zyn"},
         "S8 with channel type UBN clips the texture's values: negative values become 0\n"},
    };
    ExpectLosses(dir, cases);
}

// Half floats and the packed small floats hold infinity and NaN (the
// unsigned ones no negative infinity); every other bounded target stores
// infinity as its highest value, negative infinity as its lowest and NaN as
// 0, and says so, each with its counterpart that keeps the value.
TEST(CopyAndFormatLosses, EncodesNameInfinityAndNaN)
{
    const std::string dir = MakeTestDirectory();
    const float inf = std::numeric_limits<float>::infinity();
    WriteFloatTexels(dir + "/inf.zyn", {inf, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/minus_inf.zyn", {-inf, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/nan.zyn", {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f});
    WriteFloatTexels(dir + "/all.zyn", {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3.0f, 0.5f, 0.25f});
    WriteTexels<float>(dir + "/nan_alpha.zyn", PixelFormats::RGBA32, SignedFloat, eLinearRGB,
                       {0.5f, 0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN()});
    const std::string unorm = "R8 G8 B8 A8 with channel type UBN clips the texture's values: ";
    const std::string sharedExponent = "Shared Exponent RGB999 E5 clips the texture's values: ";
    const SLossCase cases[] = {
        {"infinity to 8 bits", {"-i", "inf.zyn", "-f", "r8g8b8a8", "-o", "out.zyn"}, unorm + "infinity becomes 1\n"},
        {"NaN to 8 bits", {"-i", "nan.zyn", "-f", "r8g8b8a8", "-o", "out.zyn"}, unorm + "NaN becomes 0\n"},
        {"negative infinity to 8 bits", {"-i", "minus_inf.zyn", "-f", "r8g8b8a8", "-o", "out.zyn"},
         unorm + "negative values become 0\n"},
        {"every loss to 8 bits", {"-i", "all.zyn", "-f", "r8g8b8a8", "-o", "out.zyn"},
         unorm + "negative values become 0, values up to 3 become 1, infinity becomes 1 and NaN becomes 0\n"},
        {"negative infinity to signed 8 bits", {"-i", "minus_inf.zyn", "-f", "r8,SBN", "-o", "out.zyn"},
         "R8 with channel type SBN clips the texture's values: values down to -infinity become -1\n"},
        {"infinity to shared exponent", {"-i", "inf.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"},
         sharedExponent + "infinity becomes 65408\n"},
        {"NaN to shared exponent", {"-i", "nan.zyn", "-f", "SharedExponentR9G9B9E5", "-o", "out.zyn"},
         sharedExponent + "NaN becomes 0\n"},
        {"infinity to RGBM", {"-i", "inf.zyn", "-f", "RGBM", "-o", "out.zyn"},
         "RGBM clips the texture's values: infinity becomes 1\n"},
        {"infinity to a block format", {"-i", "inf.zyn", "-f", "BC1", "-o", "out.zyn"},
         "BC1 clips the texture's values: infinity becomes 1\n"},
        {"half floats keep infinity", {"-i", "inf.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"}, ""},
        {"half floats keep negative infinity", {"-i", "minus_inf.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"},
         ""},
        {"half floats keep NaN", {"-i", "nan.zyn", "-f", "r16g16b16a16,SF", "-o", "out.zyn"}, ""},
        // The sRGB curve makes a colour's NaN 0; alpha keeps it.
        {"NaN in colour to half floats in sRGB", {"-i", "nan.zyn", "-f", "r16g16b16a16,SF,sRGB", "-o", "out.zyn"},
         "R16 G16 B16 A16 with channel type SF in sRGB clips the texture's values: NaN becomes 0\n"},
        {"NaN in colour to 32-bit floats in sRGB", {"-i", "nan.zyn", "-f", "r32g32b32a32,SF,sRGB", "-o", "out.zyn"},
         "R32 G32 B32 A32 with channel type SF in sRGB clips the texture's values: NaN becomes 0\n"},
        {"NaN in alpha to half floats in sRGB", {"-i", "nan_alpha.zyn", "-f", "r16g16b16a16,SF,sRGB", "-o", "out.zyn"},
         ""},
        {"small floats keep infinity", {"-i", "inf.zyn", "-f", "r11g11b10,UF", "-o", "out.zyn"}, ""},
        {"small floats keep NaN", {"-i", "nan.zyn", "-f", "r11g11b10,UF", "-o", "out.zyn"}, ""},
        {"small floats of negative infinity", {"-i", "minus_inf.zyn", "-f", "r11g11b10,UF", "-o", "out.zyn"},
         "R11 G11 B10 with channel type UF clips the texture's values: negative values become 0\n"},
        {"32-bit floats keep them all", {"-i", "all.zyn", "-f", "r32g32b32a32,SF", "-o", "out.zyn"}, ""},
    };
    ExpectLosses(dir, cases);
}

// A luminance or intensity target reads the colours: a float one keeps their
// range as r32 does, an integer one says what it clips as r8 does.
TEST(CopyAndFormatLosses, LuminanceKeepsTheRangeItHolds)
{
    const std::string dir = MakeTestDirectory();
    WriteFloatTexels(dir + "/grey3.zyn", {3.0f, 3.0f, 3.0f, 0.5f, 0.5f, 0.5f});
    WriteFloatTexels(dir + "/grey1.zyn", {1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f});
    const SLossCase cases[] = {
        {"l32 keeps 3", {"-i", "grey3.zyn", "-f", "l32,SF", "-o", "out.zyn"}, "", 3.0f},
        {"l16 keeps 3", {"-i", "grey3.zyn", "-f", "l16,SF", "-o", "out.zyn"}, "", 3.0f},
        {"i32 keeps 3", {"-i", "grey3.zyn", "-f", "i32,SF", "-o", "out.zyn"}, "", 3.0f},
        {"r32 keeps 3", {"-i", "grey3.zyn", "-f", "r32,SF", "-o", "out.zyn"}, "", 3.0f},
        {"l8 of 3", {"-i", "grey3.zyn", "-f", "l8", "-o", "out.zyn"},
         "L8 with channel type UBN clips the texture's values: values up to 3 become 1\n", 1.0f},
        {"i8 of 3", {"-i", "grey3.zyn", "-f", "i8", "-o", "out.zyn"},
         "I8 with channel type UBN clips the texture's values: values up to 3 become 1\n", 1.0f},
        {"r8 of 3", {"-i", "grey3.zyn", "-f", "r8", "-o", "out.zyn"},
         "R8 with channel type UBN clips the texture's values: values up to 3 become 1\n", 1.0f},
        {"l8 of 1", {"-i", "grey1.zyn", "-f", "l8", "-o", "out.zyn"}, "", 1.0f},
    };
    ExpectLosses(dir, cases);
}

// Depth is weighed as depth, a stencil as the value it reads (a colour
// texture's green where depth takes its red, its red or grey where the
// layout has no depth), unused bits (x) not at all, in any order and with or
// without an x field. Every depth and stencil layout of the containers'
// tables, in the channel types they name, and every order of the three
// fields names what it clips of one float channel (0.5, 3, -0.25 and NaN; a
// float depth keeps them all), of a green past both ends that only a stencil
// beside a depth reads, and nothing of values at 0 and 1.
TEST(CopyAndFormatLosses, DepthAndStencilWeighEachFieldAsWhatItIs)
{
    const std::string dir = MakeTestDirectory();
    const ZYNTexLibPixelFormat r32 = MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0);
    WriteTexels<float>(dir + "/one.zyn", r32, SignedFloat, eLinearRGB,
                       {0.5f, 3.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()});
    WriteFloatTexels(dir + "/green.zyn", {0.5f, 3.0f, 0.5f, 0.25f, -1.0f, 0.5f});
    WriteFloatTexels(dir + "/ends.zyn", {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f});
    const std::string all = "negative values become 0, values up to 3 become 1 and NaN becomes 0\n";
    const std::string green = "negative values become 0 and values up to 3 become 1\n";
    const struct {
        const char* Format;
        const char* Name; // with its channel type; empty where the layout holds every value of one.zyn
        bool ReadsGreen;  // a stencil beside a depth
    } layouts[] = {
        {"d16", "D16 with channel type USN", false},
        {"d16,SF", "", false},
        {"d16x16", "D16 X16 with channel type USN", false},
        {"d16x16,UIN", "D16 X16 with channel type UIN", false},
        {"d24", "D24 with channel type UBN", false},
        {"d24x8", "D24 X8 with channel type UBN", false},
        {"d24x8,UIN", "D24 X8 with channel type UIN", false},
        {"x8d24", "X8 D24 with channel type UBN", false},
        {"x8d24,UIN", "X8 D24 with channel type UIN", false},
        {"d32", "D32 with channel type UIN", false},
        {"d32,SF", "", false},
        {"s8", "S8 with channel type UBN", false},
        {"s8,UB", "S8 with channel type UB", false},
        {"s8x24", "S8 X24 with channel type UBN", false},
        {"x24s8", "X24 S8 with channel type UBN", false},
        {"d24s8", "D24 S8 with channel type UBN", true},
        {"d24s8,UIN", "D24 S8 with channel type UIN", true},
        {"s8d24", "S8 D24 with channel type UBN", true},
        {"d32s8", "D32 S8 with channel type UBN", true},
        {"d16x8s8", "D16 X8 S8 with channel type UBN", true},
        {"d24x8s8", "D24 X8 S8 with channel type UBN", true},
        {"d32x24s8", "D32 X24 S8 with channel type UBN", true},
        {"d16s8x8", "D16 S8 X8 with channel type UBN", true},
        {"s8d16x8", "S8 D16 X8 with channel type UBN", true},
        {"s8x8d16", "S8 X8 D16 with channel type UBN", true},
        {"s8x24d32", "S8 X24 D32 with channel type UBN", true},
        {"x8d16s8", "X8 D16 S8 with channel type UBN", true},
        {"x24s8d32", "X24 S8 D32 with channel type UBN", true},
    };
    for (const auto& layout : layouts) {
        const std::string clips = std::string(layout.Name) + " clips the texture's values: ";
        const struct {
            const char* Input;
            std::string Warnings;
        } runs[] = {
            {"one.zyn", *layout.Name ? clips + all : ""},
            {"green.zyn", layout.ReadsGreen ? clips + green : ""},
            {"ends.zyn", ""},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(layout.Format) + " of " + run.Input);
            const SRunResult r = RunCLI({"-i", run.Input, "-f", layout.Format, "-o", "out.zyn"}, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            EXPECT_EQ(WarningsOf(r.Err), run.Warnings);
        }
    }

    // Grey stands for the colours: depth and stencil both read it, and a
    // stencil beside a grey reads the grey that channel holds. A texture of
    // depth alone gives a stencil nothing to read.
    WriteTexels<float>(dir + "/grey.zyn", MakePixelFormat('l', 0, 0, 0, 32, 0, 0, 0), SignedFloat, eLinearRGB,
                       {0.5f, 2.0f});
    WriteTexels<float>(dir + "/depth.zyn", MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), SignedFloat, eLinearRGB,
                       {0.5f, 2.0f});
    const std::string two = " with channel type UBN clips the texture's values: values up to 2 become 1\n";
    const SLossCase cases[] = {
        {"grey to d24x8s8", {"-i", "grey.zyn", "-f", "d24x8s8", "-o", "out.zyn"}, "D24 X8 S8" + two},
        {"grey to s8x24", {"-i", "grey.zyn", "-f", "s8x24", "-o", "out.zyn"}, "S8 X24" + two},
        {"grey to l8s8", {"-i", "grey.zyn", "-f", "l8s8", "-o", "out.zyn"}, "L8 S8" + two},
        {"depth to d24x8s8", {"-i", "depth.zyn", "-f", "d24x8s8", "-o", "out.zyn"}, "D24 X8 S8" + two},
        {"depth to s8x24", {"-i", "depth.zyn", "-f", "s8x24", "-o", "out.zyn"}, ""},
        {"depth to d32,SF", {"-i", "depth.zyn", "-f", "d32,SF", "-o", "out.zyn"}, ""},
    };
    ExpectLosses(dir, cases);
}

// A float luminance or intensity keeps the colours' range, but reads them
// from 0 up and their NaN as 0, and through linear light where either side is
// not linear, as a float colour channel does when its colour space changes;
// only float colours into a signed float grey, both linear, keep every
// value. Each is named as r32 names it; a colour whose linear light passes
// the largest float (from about 1.2e16 in sRGB) makes the grey infinity.
TEST(CopyAndFormatLosses, FloatGreyNamesWhatItsColoursLose)
{
    const std::string dir = MakeTestDirectory();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> losses = {0.5f, 0.5f, 0.5f, nan, 0.2f, 0.2f, -0.5f, 0.1f, 0.1f, 1e30f, 0.0f, 0.0f};
    WriteTexels<float>(dir + "/srgb.zyn", PixelFormats::RGB32, SignedFloat, esRGB, losses);
    WriteFloatTexels(dir + "/linear.zyn", losses);
    WriteTexels<float>(dir + "/srgb_within.zyn", PixelFormats::RGB32, SignedFloat, esRGB,
                       {0.5f, 0.25f, 1.0f, 0.0f, 0.75f, 3.0f});
    WriteTexels<float>(dir + "/srgb1e16.zyn", PixelFormats::RGB32, SignedFloat, esRGB, {1e16f, 1e16f, 1e16f});
    WriteTexels<float>(dir + "/srgb2e16.zyn", PixelFormats::RGB32, SignedFloat, esRGB, {2e16f, 2e16f, 2e16f});
    WriteTexels<int8_t>(dir + "/signed.zyn", PixelFormats::RGB8, SignedByteNorm, eLinearRGB, {10, -20, 30, 100, 50, 0});
    WriteTexels<int8_t>(dir + "/positive.zyn", PixelFormats::RGB8, SignedByteNorm, eLinearRGB, {10, 20, 30, 100, 50, 0});
    const std::string every = " clips the texture's values: negative values become 0, values up to 1e+30 become "
                              "infinity and NaN becomes 0\n";
    const std::string fromZero = " clips the texture's values: negative values become 0 and NaN becomes 0\n";
    const SLossCase cases[] = {
        {"red as r32 names it", {"-i", "srgb.zyn", "-f", "r32,SF", "-o", "out.zyn"}, "R32 with channel type SF" + every},
        {"l32", {"-i", "srgb.zyn", "-f", "l32,SF", "-o", "out.zyn"}, "L32 with channel type SF" + every},
        {"i32", {"-i", "srgb.zyn", "-f", "i32,SF", "-o", "out.zyn"}, "I32 with channel type SF" + every},
        {"l16", {"-i", "srgb.zyn", "-f", "l16,SF", "-o", "out.zyn"}, "L16 with channel type SF" + every},
        {"l32a32", {"-i", "srgb.zyn", "-f", "l32a32,SF", "-o", "out.zyn"}, "L32 A32 with channel type SF" + every},
        {"l16a16", {"-i", "srgb.zyn", "-f", "l16a16,SF", "-o", "out.zyn"}, "L16 A16 with channel type SF" + every},
        {"l32 read as sRGB", {"-i", "linear.zyn", "-ics", "sRGB", "-f", "l32,SF", "-o", "out.zyn"},
         "L32 with channel type SF" + every},
        {"l32 in sRGB of sRGB", {"-i", "srgb.zyn", "-f", "l32,SF,sRGB", "-o", "out.zyn"},
         "L32 with channel type SF in sRGB" + every},
        {"l32 of sRGB within", {"-i", "srgb_within.zyn", "-f", "l32,SF", "-o", "out.zyn"}, ""},
        {"l16 of sRGB within", {"-i", "srgb_within.zyn", "-f", "l16,SF", "-o", "out.zyn"}, ""},
        {"l32 of 1e16 in sRGB", {"-i", "srgb1e16.zyn", "-f", "l32,SF", "-o", "out.zyn"}, ""},
        {"l32 of 2e16 in sRGB", {"-i", "srgb2e16.zyn", "-f", "l32,SF", "-o", "out.zyn"},
         "L32 with channel type SF clips the texture's values: values up to 2e+16 become infinity\n"},
        // Linear float colours keep their sign, NaN and largest values in a
        // signed float grey; a half one holds what it holds of their sum.
        {"l32 of linear", {"-i", "linear.zyn", "-f", "l32,SF", "-o", "out.zyn"}, ""},
        {"i32 of linear", {"-i", "linear.zyn", "-f", "i32,SF", "-o", "out.zyn"}, ""},
        {"l16 of linear", {"-i", "linear.zyn", "-f", "l16,SF", "-o", "out.zyn"},
         "L16 with channel type SF clips the texture's values: values up to 2.126e+29 become 65504\n"},
        {"l16,UF of linear", {"-i", "linear.zyn", "-f", "l16,UF", "-o", "out.zyn"},
         "L16 with channel type UF clips the texture's values: negative values become 0, values up to 2.126e+29 "
         "become 65504 and NaN becomes 0\n"},
        {"l32 in sRGB of linear", {"-i", "linear.zyn", "-f", "l32,SF,sRGB", "-o", "out.zyn"},
         "L32 with channel type SF in sRGB" + fromZero},
        {"l32 of signed colours", {"-i", "signed.zyn", "-f", "l32,SF", "-o", "out.zyn"},
         "L32 with channel type SF clips the texture's values: negative values become 0\n"},
        {"l32 of positive signed colours", {"-i", "positive.zyn", "-f", "l32,SF", "-o", "out.zyn"}, ""},
    };
    ExpectLosses(dir, cases);
}

// A copy names NaN, which becomes 0, and in Radiance HDR the values from
// 2^127 up, infinity among them, which become the largest it holds: the
// texel keeps that value where its writer would have blackened it
// (ImageMagick reads the copy).
TEST(CopyAndFormatLosses, CopiesNameInfinityAndNaN)
{
    const std::string dir = MakeTestDirectory();
    WriteFloatTexels(dir + "/inf.zyn", {std::numeric_limits<float>::infinity(), 0.5f, 0.25f});
    WriteFloatTexels(dir + "/huge.zyn", {3e38f, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/below_top.zyn", {1e38f, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/nan.zyn", {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f});
    const std::string beyond = "Radiance HDR holds values up to 1.69477e+38: in copy.hdr the texture's larger values "
                               "and infinity become 1.69477e+38\n";
    const SLossCase cases[] = {
        {"infinity to hdr", {"-i", "inf.zyn", "-noout", "-d", "copy.hdr"}, beyond},
        {"past 2^127 to hdr", {"-i", "huge.zyn", "-noout", "-d", "copy.hdr"}, beyond},
        {"below 2^127 to hdr", {"-i", "below_top.zyn", "-noout", "-d", "copy.hdr"}, ""},
        {"NaN to hdr", {"-i", "nan.zyn", "-noout", "-d", "copy.hdr"},
         "Radiance HDR holds no NaN: in copy.hdr the texture's NaN values become 0\n"},
        {"NaN to png", {"-i", "nan.zyn", "-noout", "-d", "copy.png"},
         "PNG holds no NaN: in copy.png the texture's NaN values become 0\n"
         "PNG holds 8 bits a channel: in copy.png the texture's float values are rounded to 8 bits\n"},
        {"infinity to png", {"-i", "inf.zyn", "-noout", "-d", "copy.png"},
         "PNG holds 8 bits a channel from 0 to 1: in copy.png the texture's float values are clamped to 0..1 and "
         "rounded to 8 bits\n"},
    };
    ExpectLosses(dir, cases);
    for (const char* input : {"inf.zyn", "huge.zyn"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(RunCLI({"-i", input, "-noout", "-d", "copy.hdr"}, dir).Status, 0);
        EXPECT_EQ(InDir(dir, std::string(kMagickConvert) +
                                 " copy.hdr -format '%[fx:p{0,0}.r > 0.5] %[fx:p{0,0}.b]' info:"),
                  "1 0");
    }
}

// Radiance HDR copies hold linear light: the values of a float texture in
// sRGB or BT.709 are weighed by the linear light they stand for. A code just
// past the one whose light reaches 2^127 is named, one just below is not,
// and both are written as light the file holds; negative codes and NaN
// become 0. A half float texture in sRGB gives the copy the input gives
// (ImageMagick reads both, up to 1).
TEST(CopyAndFormatLosses, HDRCopiesOfCurvesWeighTheirLinearLight)
{
    const std::string dir = MakeTestDirectory();
    const auto writeCode = [&](const std::string& name, uint32_t space, float code) {
        WriteTexels<float>(dir + "/" + name, PixelFormats::RGB32, SignedFloat, space, {code, 0.5f, 0.25f});
    };
    // The codes whose linear light is 2^127.
    const double srgbLine = 1.055 * std::exp2(127 / 2.4) - 0.055;
    const double bt709Line = 1.099 * std::exp2(127 * 0.45) - 0.099;
    writeCode("srgb_past.zyn", esRGB, float(srgbLine * (1 + 1e-6)));
    writeCode("srgb_below.zyn", esRGB, float(srgbLine * (1 - 1e-6)));
    writeCode("bt709_past.zyn", eBT709, float(bt709Line * (1 + 1e-6)));
    writeCode("bt709_below.zyn", eBT709, float(bt709Line * (1 - 1e-6)));
    writeCode("srgb_inf.zyn", esRGB, std::numeric_limits<float>::infinity());
    writeCode("srgb_nan.zyn", esRGB, std::numeric_limits<float>::quiet_NaN());
    writeCode("srgb_negative.zyn", esRGB, -0.5f);
    // Off the 1/64 steps RGBE keeps beside 3, so that both copies truncate alike.
    WriteFloatTexels(dir + "/bright.zyn", {3.0f, 0.18f, 0.3f});
    const std::string beyond = "Radiance HDR holds values up to 1.69477e+38: in copy.hdr the texture's larger values "
                               "and infinity become 1.69477e+38\n";
    const SLossCase cases[] = {
        {"sRGB code past 2^127 of light", {"-i", "srgb_past.zyn", "-noout", "-d", "copy.hdr"}, beyond},
        {"sRGB code below 2^127 of light", {"-i", "srgb_below.zyn", "-noout", "-d", "copy.hdr"}, ""},
        {"BT.709 code past 2^127 of light", {"-i", "bt709_past.zyn", "-noout", "-d", "copy.hdr"}, beyond},
        {"BT.709 code below 2^127 of light", {"-i", "bt709_below.zyn", "-noout", "-d", "copy.hdr"}, ""},
        {"sRGB infinity", {"-i", "srgb_inf.zyn", "-noout", "-d", "copy.hdr"}, beyond},
        {"sRGB NaN", {"-i", "srgb_nan.zyn", "-noout", "-d", "copy.hdr"},
         "Radiance HDR holds no NaN: in copy.hdr the texture's NaN values become 0\n"},
        {"sRGB negative code", {"-i", "srgb_negative.zyn", "-noout", "-d", "copy.hdr"},
         "Radiance HDR holds no negative values: in copy.hdr the texture's negative values become 0\n"},
        {"half floats in sRGB", {"-i", "bright.zyn", "-f", "r16g16b16a16,SF,sRGB", "-o", "hb.zyn", "-d", "hb.hdr"},
         ""},
        {"linear floats", {"-i", "bright.zyn", "-noout", "-d", "lb.hdr"}, ""},
    };
    ExpectLosses(dir, cases);
    for (const char* input : {"srgb_past.zyn", "srgb_below.zyn", "bt709_past.zyn", "bt709_below.zyn"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(RunCLI({"-i", input, "-noout", "-d", "copy.hdr"}, dir).Status, 0);
        // Light, not the code, and not blackened: RGBE holds the light below
        // 2^127 to its top step too.
        const float red = LargestDecodedValue(dir + "/copy.hdr");
        EXPECT_GT(red, 1e38f);
        EXPECT_LE(red, 0x1.fep126f);
    }
    const std::string pixel = " -format '%[fx:p{0,0}.r] %[fx:p{0,0}.g] %[fx:p{0,0}.b]' info:";
    EXPECT_EQ(InDir(dir, std::string(kMagickConvert) + " hb.hdr" + pixel),
              InDir(dir, std::string(kMagickConvert) + " lb.hdr" + pixel));
    const std::vector<float> light = DecodedRGB(CZYNTexture(dir + "/hb.hdr"));
    ASSERT_EQ(light.size(), 3u);
    EXPECT_NEAR(light[0], 3.0f, 3.0f / 128);
    EXPECT_NEAR(light[1], 0.18f, 3.0f / 128);
}

// A channel copy into an integer texture holds the copied values to its
// range and says what it clips, as an encode does; a float texture keeps them.
TEST(CopyAndFormatLosses, ChannelCopiesNameWhatTheyClip)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 2, 1, 4);
    WriteFloatTexels(dir + "/bright.zyn", {3.0f, 0.5f, 0.25f, -1.0f, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/unit.zyn", {1.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/nan.zyn", {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f, 0.0f, 0.5f, 0.25f});
    WriteFloatTexels(dir + "/float_main.zyn", {0.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.25f});
    // A 16-bit picture is worked on as floats and saved as 16 bits again.
    MagickConvert(dir, "in.png -depth 16 PNG48:in16.png");
    // Resized to the 6 x 4 picture, a channel of 2 x 2 values.
    WritePNG(dir + "/in6x4.png", 6, 4, 4);
    const float inf = std::numeric_limits<float>::infinity();
    WriteFloatTexels(dir + "/inf_small.zyn", {0.5f, 0, 0, inf, 0, 0, 3.0f, 0, 0, 0.25f, 0, 0}, 2);
    WriteFloatTexels(dir + "/bright_small.zyn", {0.5f, 0, 0, 1.0f, 0, 0, 3.0f, 0, 0, 0.25f, 0, 0}, 2);
    WriteFloatTexels(dir + "/nan_small.zyn",
                     {0.5f, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 3.0f, 0, 0, 0.25f, 0, 0}, 2);
    WriteFloatTexels(dir + "/unit_small.zyn", {0.5f, 0, 0, 1.0f, 0, 0, 0.0f, 0, 0, 0.25f, 0, 0}, 2);
    const std::string brightAlpha = "The copy into alpha clips the values of bright.zyn: negative values become 0 "
                                    "and values up to 3 become 1\n";

    const SLossCase cases[] = {
        {"float above 1 and below 0 into alpha", {"-i", "in.png", "-alpha", "bright.zyn,r", "-o", "out.ktx"},
         "The copy into alpha clips the values of bright.zyn: negative values become 0 and values up to 3 become "
         "1\n"},
        {"float within 0..1 into alpha", {"-i", "in.png", "-alpha", "unit.zyn,r", "-o", "out.ktx"}, ""},
        {"NaN into red", {"-i", "in.png", "-red", "nan.zyn,r", "-o", "out.ktx"}, "The copy into red clips the values of nan.zyn: NaN becomes 0\n"},
        {"float into a float texture", {"-i", "float_main.zyn", "-green", "bright.zyn,r", "-o", "out.zyn"}, ""},
        {"float above 1 and below 0 into a 16-bit picture",
         {"-i", "in16.png", "-alpha", "bright.zyn,r", "-o", "out.zyn"},
         brightAlpha},
        {"float within 0..1 into a 16-bit picture", {"-i", "in16.png", "-alpha", "unit.zyn,r", "-o", "out.zyn"}, ""},
        {"float above 1 into a 16-bit picture saved as floats",
         {"-i", "in16.png", "-alpha", "bright.zyn,r", "-f", "r32g32b32a32,SF", "-o", "out.zyn"}, ""},
        // A resize is weighed by the file's values; the NaN it makes of infinity is its own.
        {"resized infinity", {"-i", "in6x4.png", "-alpha", "inf_small.zyn,r", "-o", "out.ktx"},
         "The copy into alpha clips the values of inf_small.zyn: values up to 3 become 1 and infinity becomes 1; "
         "resizing it made NaN of infinity, which becomes 0\n"},
        {"resized values above 1", {"-i", "in6x4.png", "-alpha", "bright_small.zyn,r", "-o", "out.ktx"},
         "The copy into alpha clips the values of bright_small.zyn: values up to 3 become 1\n"},
        {"resized NaN", {"-i", "in6x4.png", "-alpha", "nan_small.zyn,r", "-o", "out.ktx"},
         "The copy into alpha clips the values of nan_small.zyn: values up to 3 become 1 and NaN becomes 0\n"},
        {"resized values within 0..1", {"-i", "in6x4.png", "-alpha", "unit_small.zyn,r", "-o", "out.ktx"}, ""},
    };
    ExpectLosses(dir, cases);
}

// A float sRGB texture saved where the container has no sRGB code for it
// holds its linear values: a half float holds them up to 65504, which reads
// back as 107.1, and a 32-bit float's overflow past the largest float to
// infinity (from about 1.2e16); each case has its counterpart within the
// line.
TEST(CopyAndFormatLosses, LinearValuesOfSRGBNameWhatTheFormatCannotHold)
{
    const std::string dir = MakeTestDirectory();
    // Half floats of 200, 107.0625 and 107.125, then 0.5, 0.25 and 1.
    const auto writeHalf = [&](const std::string& name, uint16_t red) {
        WriteTexels<uint16_t>(dir + "/" + name, PixelFormats::RGBA16, SignedFloat, esRGB,
                              {red, 0x3800, 0x3400, 0x3c00});
    };
    writeHalf("half200.zyn", 0x5a40);
    writeHalf("half107.zyn", 0x56b1);
    writeHalf("half107_1.zyn", 0x56b2);
    WriteTexels<float>(dir + "/float1e30.zyn", PixelFormats::RGBA32, SignedFloat, esRGB, {1e30f, 0.5f, 0.25f, 1.0f});
    WriteTexels<float>(dir + "/float2e16.zyn", PixelFormats::RGBA32, SignedFloat, esRGB, {2e16f, 0.5f, 0.25f, 1.0f});
    WriteTexels<float>(dir + "/float1e16.zyn", PixelFormats::RGBA32, SignedFloat, esRGB, {1e16f, 0.5f, 0.25f, 1.0f});
    const std::string half = "KTX 2.0 cannot record sRGB for R16 G16 B16 A16: the file holds the texture's values "
                             "converted to linear, rounded to the format's steps";
    const std::string single = "KTX 2.0 cannot record sRGB for R32 G32 B32 A32: the file holds the texture's values "
                               "converted to linear, rounded to the format's steps";
    const SLossCase cases[] = {
        {"half float of 200", {"-i", "half200.zyn", "-o", "out.ktx2"},
         half + "; values up to 200 become 107.10451, the largest the format holds\n"},
        {"half float just past the largest", {"-i", "half107_1.zyn", "-o", "out.ktx2"},
         half + "; values up to 107.125 become 107.10451, the largest the format holds\n"},
        {"half float within the largest", {"-i", "half107.zyn", "-o", "out.ktx2"}, half + "\n"},
        {"float of 1e30", {"-i", "float1e30.zyn", "-o", "out.ktx2"}, single + "; values up to 1e+30 become infinity\n"},
        {"float just past the largest", {"-i", "float2e16.zyn", "-o", "out.ktx2"},
         single + "; values up to 2e+16 become infinity\n"},
        {"float within the largest", {"-i", "float1e16.zyn", "-o", "out.ktx2"}, single + "\n"},
    };
    ExpectLosses(dir, cases);
}

// Radiance HDR keeps no sign: a negative value is written as 0, as the
// warning says, and the other channels of the texel keep theirs
// (ImageMagick reads the copy).
TEST(CopyAndFormatLosses, HDRCopiesWriteNegativeValuesAsZero)
{
    const std::string dir = MakeTestDirectory();
    WriteFloatTexels(dir + "/negative.zyn", {-0.5f, 0.25f, 1.0f});
    ASSERT_EQ(RunCLI({"-i", "negative.zyn", "-noout", "-d", "copy.hdr"}, dir).Status, 0);
    EXPECT_EQ(InDir(dir, std::string(kMagickConvert) + " copy.hdr -format '%[fx:p{0,0}.r] %[fx:p{0,0}.b]' info:"),
              "0 1");
}

// Without a save step (-noout, or a difference that only reports metrics)
// the copies come from the working texture, which may be wider than the
// first input: they are the same bytes as the same run's copies with a save,
// and draw the same warnings, none where the input's values are all there is.
TEST(CopyAndFormatLosses, CopiesWithoutASaveWarnAsWithOne)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/rgb.png", 8, 6, 3);
    WritePNG(dir + "/grey.png", 8, 6, 1);
    WriteAlphaPNG(dir + "/opaque.png", 255);
    MagickConvert(dir, "rgb.png -quality 90 in.jpg");
    MagickConvert(dir, "rgb.png -depth 16 PNG48:steps16.png");
    MagickConvert(dir, "-size 8x6 gradient:'#102030-#f0e0d0' -depth 16 PNG48:fine16.png");
    ASSERT_EQ(RunCLI({"-i", "opaque.png", "-f", "BC3", "-o", "opaque_bc3.zyn"}, dir).Status, 0);
    std::vector<float> floats(8 * 6 * 3);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(i % 7) / 7.0f;
    WriteFloatTexels(dir + "/floats.zyn", floats);
    const struct {
        const char* Name;
        std::vector<std::string> Arguments;
        const char* Copy;
        std::string Warnings;
        bool MetricsOnly = false; // -diff with the input, mode none, in place of -noout
        bool SameBytes = true;    // false where the save encodes blocks again
    } cases[] = {
        {"flip", {"-i", "rgb.png", "-flip", "x"}, "c.png", ""},
        {"flip, metrics only", {"-i", "rgb.png", "-flip", "x"}, "c.png", "", true},
        {"resize", {"-i", "rgb.png", "-r", "5,4"}, "c.png", ""},
        {"rotate", {"-i", "rgb.png", "-rotate", "z,+"}, "c.tga", ""},
        {"mip maps", {"-i", "rgb.png", "-m"}, "c.bmp", ""},
        {"alpha from a grey picture", {"-i", "rgb.png", "-alpha", "grey.png,l"}, "c.png", ""},
        {"red from float values", {"-i", "rgb.png", "-red", "floats.zyn,g"}, "c.png", ""},
        {"grey", {"-i", "grey.png", "-flip", "y"}, "c.png", ""},
        {"jpeg", {"-i", "in.jpg", "-flip", "x"}, "c.jpg", ""},
        {"opaque BC3", {"-i", "opaque_bc3.zyn", "-flip", "x"}, "c.jpg", "", false, false},
        {"16 bits on 8-bit steps", {"-i", "steps16.png", "-flip", "x"}, "c.png", ""},
        {"16 bits on 8-bit steps, metrics only", {"-i", "steps16.png", "-flip", "x"}, "c.png", "", true},
        {"16 bits between 8-bit steps", {"-i", "fine16.png", "-flip", "x"}, "c.png",
         "PNG holds 8 bits a channel: in c.png the texture's 16 bits become 8\n"},
        {"16 bits between 8-bit steps, metrics only", {"-i", "fine16.png", "-flip", "x"}, "c.tga",
         "TGA holds 8 bits a channel: in c.tga the texture's 16 bits become 8\n", true},
    };
    // The lines that warn of what a copy loses.
    const auto copyWarnings = [](const std::string& err) {
        std::istringstream lines(err);
        std::string warnings;
        for (std::string line; std::getline(lines, line);)
            if (line.find(" the texture's ") != std::string::npos)
                warnings += line + "\n";
        return warnings;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> unsaved = c.Arguments;
        if (c.MetricsOnly)
            unsaved.insert(unsaved.end(), {"-diff", c.Arguments[1] + ",none"});
        else
            unsaved.push_back("-noout");
        unsaved.insert(unsaved.end(), {"-d", c.Copy});
        const SRunResult withoutSave = RunCLI(unsaved, dir);
        ASSERT_EQ(withoutSave.Status, 0) << withoutSave.Err;
        const std::vector<uint8_t> unsavedCopy = ReadFileBytes(dir + "/" + c.Copy);
        std::vector<std::string> saved = c.Arguments;
        saved.insert(saved.end(), {"-o", "out.zyn", "-d", c.Copy});
        const SRunResult withSave = RunCLI(saved, dir);
        ASSERT_EQ(withSave.Status, 0) << withSave.Err;
        EXPECT_EQ(copyWarnings(withoutSave.Err), c.Warnings);
        EXPECT_EQ(copyWarnings(withSave.Err), c.Warnings);
        if (c.SameBytes) {
            EXPECT_EQ(unsavedCopy, ReadFileBytes(dir + "/" + c.Copy));
        }
    }
}

// -help maxrange gives the range used without it.
TEST(CopyAndFormatLosses, MaxRangeHelpGivesTheDefault)
{
    const SRunResult r = RunCLI({"-help", "maxrange"}, MakeTestDirectory());
    EXPECT_NE(r.Out.find("The default is 1.0."), std::string::npos) << r.Out;
}

// ---- Options -----------------------------------------------------------------

// -shh leaves both streams empty after a run that printed progress lines or
// warnings; a run that fails still shows its error.
TEST(Silence, NoProgressOrWarningsButErrors)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 32, 16, 4);
    const std::vector<std::vector<std::string>> runs = {
        {"-f", "r8g8b8a8", "-o", "a.zyn"},                // Transcoding...
        {"-m", "-o", "b.zyn"},                            // the restore notice
        {"-r", "8,8,9", "-o", "c.zyn"},                   // a surplus parameter
        {"-f", "r8,UBN,sRGB", "-o", "d.dds"},             // a colour space the file cannot record
        {"-array", "-o", "e.zyn"},                        // an array of one
        {"-f", "ZYNTCI_4BPP_RGBA", "-o", "f.zyn"},        // a rectangular ZYNTC I texture
        {"-o", "g.zyn", "-diff", "in.png,x", "-f", "r8"}, // an unknown difference mode
        {"-o", "h.zyn", "-legacyzyn"},                    // sRGB in the legacy container
        {"-noout", "-d", "i.jpg"},                        // a copy that cannot hold alpha
    };
    for (const std::vector<std::string>& run : runs) {
        std::vector<std::string> arguments = {"-i", "in.png"};
        arguments.insert(arguments.end(), run.begin(), run.end());
        SCOPED_TRACE(run[0] + " " + run[1]);
        const SRunResult loud = RunCLI(arguments, dir);
        ASSERT_EQ(loud.Status, 0) << loud.Err;
        EXPECT_NE(loud.Out + loud.Err, "");
        arguments.push_back("-shh");
        const SRunResult quiet = RunCLI(arguments, dir);
        EXPECT_EQ(quiet.Status, 0);
        EXPECT_EQ(quiet.Out, "");
        EXPECT_EQ(quiet.Err, "");
    }
    const SRunResult failed = RunCLI({"-i", "in.png", "-f", "BC1", "-o", "x.basis", "-shh"}, dir);
    EXPECT_EQ(failed.Status, 1);
    EXPECT_EQ(failed.Out, "");
    EXPECT_EQ(failed.Err, kRefused + "BASIS files cannot hold BC1; ZYN, KTX 1.1, KTX 2.0 or DDS files can.\n");
}

// A picture name on -o is refused only when a ZYN container would be saved
// under it; with -noout or a metrics-only difference nothing is.
TEST(OutputNames, APictureNameIsRefusedOnlyWhereSomethingIsSavedUnderIt)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 4, 4, 3);
    SRunResult r = RunCLI({"-i", "in.png", "-o", "out.png", "-noout", "-d", "dd.png"}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    r = RunCLI({"-i", "in.png", "-o", "out.png", "-diff", "in.png,none", "-d", "dn.png"}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"dd.png", "dn.png", "in.png"}));
    r = RunCLI({"-i", "in.png", "-o", "out.png", "-diff", "in.png", "-d", "dc.png"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err.rfind("Error: -o writes texture containers", 0), 0u) << r.Err;
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"dd.png", "dn.png", "in.png"}));
}

} // namespace
