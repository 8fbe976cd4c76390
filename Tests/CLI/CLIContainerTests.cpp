// Every container the front end writes, end to end: the file is written with
// the saving message, reads back with the library, and works as an input.
#include "CLITestSupport.h"
#include "CaseNames.h"
#include "TestFiles.h"
#include "ZYNFixtures.h"

#include "Codecs/Basis/BasisCRC16.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>

using namespace zyntexture;
using namespace zyntest;

namespace {

struct SContainerCase {
    const char* output;
    std::vector<std::string> encode; // -f parameters, empty for none
    uint64_t format;
    uint32_t levels; // asked for with -m where above 1; an .astc file holds one image
};

void PrintTo(const SContainerCase& c, std::ostream* os)
{
    *os << c.output;
}

class Containers : public ::testing::TestWithParam<SContainerCase> {};

TEST_P(Containers, WriteReadAndReuse)
{
    const SContainerCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 8, 4);
    std::vector<std::string> args = {"-i", "in.png", "-o", c.output};
    if (c.levels > 1)
        args.push_back("-m");
    for (const std::string& p : c.encode)
        args.push_back(p);
    const SRunResult r = RunCLI(args, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find(std::string("Saved texture to ") + c.output), std::string::npos) << r.Err;

    const CZYNTexture written(dir + "/" + c.output);
    ASSERT_FALSE(written.Data.empty()) << c.output;
    EXPECT_EQ(written.GetPixelFormat(), c.format) << c.output;
    EXPECT_EQ(written.GetWidth(0), 16u);
    EXPECT_EQ(written.GetNumMIPMaps(), c.levels);

    // The file is a valid input: converted back to a PNG copy of level 0.
    const SRunResult back = RunCLI({"-i", c.output, "-o", "again.zyn", "-d", "again.png"}, dir);
    ASSERT_EQ(back.Status, 0) << back.Err;
    EXPECT_TRUE(FileExists(dir + "/again.png"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, Containers, ::testing::Values(
    SContainerCase{"out.ktx", {"-f", "r8g8b8a8,UBN,sRGB"}, PixelFormats::RGBA8, 5},
    SContainerCase{"out.ktx2", {"-f", "r8g8b8a8,UBN,sRGB"}, PixelFormats::RGBA8, 5},
    SContainerCase{"out.dds", {"-f", "BC3,UBN,sRGB"}, BC3, 5},
    SContainerCase{"bc1.ktx", {"-f", "BC1,UBN,sRGB"}, BC1, 5},
    SContainerCase{"etc.ktx2", {"-f", "ETC2_RGBA,UBN,sRGB", "-q", "etcfast"}, ETC2_RGBA, 5},
    SContainerCase{"out.astc", {"-f", "ASTC_4x4,UBN,sRGB", "-q", "astcveryfast"}, ASTC_4x4, 1},
    SContainerCase{"etc1s.basis", {"-f", "BASISU_ETC1S", "-q", "basisulowest"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s.ktx2", {"-f", "BASISU_ETC1S", "-q", "basisulow"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s.zyn", {"-f", "BASISU_ETC1S", "-q", "basisunormal"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s_high.basis", {"-f", "BASISU_ETC1S", "-q", "basisuhigh"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s_best.ktx2", {"-f", "BASISU_ETC1S", "-q", "basisubest"}, BASISU_ETC1S, 5}),
    CaseNameFrom(&SContainerCase::output));

INSTANTIATE_TEST_SUITE_P(UASTCOutputs, Containers, ::testing::Values(
    SContainerCase{"uastc.basis", {"-f", "BASISU_UASTC", "-q", "basisulowest"}, BASISU_UASTC, 5},
    SContainerCase{"uastc.ktx2", {"-f", "BASISU_UASTC", "-q", "basisulow"}, BASISU_UASTC, 5},
    SContainerCase{"uastc.zyn", {"-f", "BASISU_UASTC", "-q", "basisunormal"}, BASISU_UASTC, 5},
    SContainerCase{"uastc_high.basis", {"-f", "BASISU_UASTC", "-q", "basisuhigh"}, BASISU_UASTC, 5},
    SContainerCase{"uastc_best.ktx2", {"-f", "BASISU_UASTC", "-q", "basisubest"}, BASISU_UASTC, 5}),
    CaseNameFrom(&SContainerCase::output));

// ---- Shapes the steps make --------------------------------------------------

// A u32 of a file, little-endian.
uint32_t FileU32(const std::string& path, size_t offset)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t b[4] = {};
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(b), 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

struct SMadeShapeCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Output; // the file read back
    uint32_t Width, Height, Depth, Faces;
    size_t HeightField; // where a KTX file declares its height, 0 for none
    uint32_t DeclaredHeight;
};

void PrintTo(const SMadeShapeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MadeShapes : public ::testing::TestWithParam<SMadeShapeCase> {};

constexpr size_t kKTX1Height = 40, kKTX2Height = 24;

// Cube maps of 1 x 1 faces, a turn about x that makes a volume one texel
// high, and block data one texel high: each file declares a shape its
// container allows, and reads back with the shape the steps made.
TEST_P(MadeShapes, ReadBackFromTheirFiles)
{
    const SMadeShapeCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/env.png", 8, 4, 3);
    WritePNG(dir + "/tiny_env.png", 2, 1, 3);
    WritePNG(dir + "/dot.png", 1, 1, 3);
    WritePNG(dir + "/row.png", 13, 1, 4);
    WritePNG(dir + "/pic.png", 40, 24, 3);
    const SRunResult r = RunCLI(c.Arguments, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string path = dir + "/" + c.Output;
    CZYNTexture back;
    ASSERT_TRUE(back.Load(path).Ok()) << back.Load(path).Describe();
    EXPECT_EQ(back.Header.Width, c.Width);
    EXPECT_EQ(back.Header.Height, c.Height);
    EXPECT_EQ(back.Header.Depth, c.Depth);
    EXPECT_EQ(back.GetNumFaces(), c.Faces);
    if (c.HeightField != 0) {
        EXPECT_EQ(FileU32(path, c.HeightField), c.DeclaredHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, MadeShapes, ::testing::Values(
    SMadeShapeCase{"DiffuseMapOf1x1Faces", {"-i", "env.png", "-equi2cube", "-ibldiffuse", "16,1", "-o", "env.ktx2"},
                   "env_IBLDiffuse.ktx2", 1, 1, 1, 6, kKTX2Height, 1},
    SMadeShapeCase{"CubeOf1x1Pictures", {"-i", "dot.png,dot.png,dot.png,dot.png,dot.png,dot.png", "-cube", "-o",
                   "cube.ktx2"}, "cube.ktx2", 1, 1, 1, 6, kKTX2Height, 1},
    SMadeShapeCase{"CubeOf1x1PicturesInKTX1", {"-i", "dot.png,dot.png,dot.png,dot.png,dot.png,dot.png", "-cube", "-o",
                   "cube.ktx"}, "cube.ktx", 1, 1, 1, 6, kKTX1Height, 1},
    SMadeShapeCase{"TurnAboutX", {"-i", "pic.png", "-rotate", "x,+", "-o", "turned.ktx2"}, "turned.ktx2", 40, 1, 24, 1,
                   kKTX2Height, 1},
    SMadeShapeCase{"TurnAboutXInKTX1", {"-i", "pic.png", "-rotate", "x,+", "-o", "turned.ktx"}, "turned.ktx", 40, 1, 24,
                   1, kKTX1Height, 1},
    SMadeShapeCase{"EquirectangularOf2x1", {"-i", "tiny_env.png", "-equi2cube", "-o", "tiny.zyn"}, "tiny.zyn", 1, 1, 1,
                   6, 0, 0},
    SMadeShapeCase{"EquirectangularOf2x1InKTX2", {"-i", "tiny_env.png", "-equi2cube", "-o", "tiny.ktx2"}, "tiny.ktx2",
                   1, 1, 1, 6, kKTX2Height, 1},
    SMadeShapeCase{"EquirectangularOf8x4", {"-i", "env.png", "-equi2cube", "-o", "env.ktx2"}, "env.ktx2", 2, 2, 1, 6,
                   kKTX2Height, 2},
    SMadeShapeCase{"BC1RowInKTX1", {"-i", "row.png", "-f", "BC1", "-o", "row.ktx"}, "row.ktx", 13, 1, 1, 1,
                   kKTX1Height, 1},
    SMadeShapeCase{"BC1TexelInKTX1", {"-i", "dot.png", "-f", "BC1", "-o", "dot.ktx"}, "dot.ktx", 1, 1, 1, 1,
                   kKTX1Height, 1},
    // An uncompressed row stays a 1-D texture.
    SMadeShapeCase{"RGBA8RowInKTX1", {"-i", "row.png", "-f", "r8g8b8a8", "-o", "row8.ktx"}, "row8.ktx", 13, 1, 1, 1,
                   kKTX1Height, 0},
    SMadeShapeCase{"RGBA8RowInKTX2", {"-i", "row.png", "-f", "r8g8b8a8", "-o", "row8.ktx2"}, "row8.ktx2", 13, 1, 1, 1,
                   kKTX2Height, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// A volume of red, green, blue and yellow slices encoded to a format of
// two-dimensional blocks keeps every slice, each a block grid of its own, in
// every container that holds it. ZYNTC HDR, whose images are sized without
// their depth, has no volumes and says so.
TEST(Containers, VolumesKeepEverySliceThroughTwoDimensionalBlocks)
{
    const std::string dir = MakeTestDirectory();
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    CZYNTextureHeader header(PixelFormats::RGBA8, 8, 8, esRGB, UnsignedByteNorm);
    header.Header.Depth = 4;
    CZYNTexture volume(header);
    for (size_t i = 0; i < volume.Data.size(); ++i)
        volume.Data[i] = colours[i / (8 * 8 * 4)][i % 4];
    ASSERT_TRUE(volume.SaveFile(dir + "/vol.dds").Ok());

    const struct {
        const char* Format;
        ZYNTexLibPixelFormat Id;
        std::vector<const char*> Outputs;
        uint32_t Channels; // compared: EAC R11 holds red alone
    } cases[] = {
        {"ASTC_4X4", ASTC_4x4, {"v.ktx", "v.ktx2", "v.astc", "v.zyn"}, 4},
        {"BC1", BC1, {"v.dds", "v.ktx", "v.ktx2", "v.zyn"}, 4},
        {"BC3", BC3, {"v.dds"}, 4},
        {"ETC2_RGB", ETC2_RGB, {"v.ktx", "v.ktx2"}, 3},
        {"EAC_R11", EAC_R11, {"v.ktx2"}, 1},
        {"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA, {"v.ktx", "v.zyn"}, 4},
        {"ZYNTCII_4bpp", ZYNTCII_4bpp, {"v.ktx2"}, 4},
    };
    for (const auto& c : cases)
        for (const char* output : c.Outputs) {
            SCOPED_TRACE(std::string(c.Format) + " " + output);
            std::filesystem::remove(dir + "/" + output);
            const SRunResult r = RunCLI({"-i", "vol.dds", "-f", c.Format, "-o", output}, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            CZYNTexture back(dir + "/" + output);
            ASSERT_EQ(back.GetPixelFormat(), uint64_t(c.Id));
            ASSERT_EQ(back.Header.Depth, 4u);
            STranscodeOptions rgba8;
            rgba8.PixelFormat = PixelFormats::RGBA8;
            rgba8.ColourSpace = back.GetColourSpace();
            ASSERT_TRUE(TranscodeTexture(back, rgba8).Ok());
            for (uint32_t z = 0; z < 4; ++z)
                for (uint32_t k = 0; k < c.Channels; ++k)
                    EXPECT_NEAR(back.GetDataPtr(0, 0, 0, z)[k], colours[z][k], 8) << "slice " << z << " channel " << k;
        }
    for (const char* format : {"ZYNTCI_HDR_6bpp", "ZYNTCII_HDR_8bpp"}) {
        const SRunResult r = RunCLI({"-i", "vol.dds", "-f", format, "-o", "refused.zyn"}, dir);
        EXPECT_EQ(r.Status, 1) << format;
        EXPECT_NE(r.Err.find(std::string("unsupported depth: ") + format +
                             " cannot encode a volume, and this texture is 4 slices deep"),
                  std::string::npos)
            << format << r.Err;
        EXPECT_FALSE(FileExists(dir + "/refused.zyn")) << format;
    }
}

// A DDS volume of BC blocks, 37 x 13 x 5 (the sides no whole number of
// blocks; DDSD_DEPTH and DDSCAPS2_VOLUME), converts, flips, builds MIP levels
// and compares as its copies show it: each slice is a block grid of its own.
// ImageMagick, which reads the slices as frames, sees the texels the copies
// hold.
TEST(Containers, BlockVolumesConvertAsTheirSlicesCopy)
{
    ASSERT_TRUE(MagickInstalled()) << "scripts/setup.sh installs every peer: ImageMagick is not installed";
    const uint32_t w = 37, h = 13, depth = 5;
    const auto slice = [](const std::string& stem, uint32_t z) {
        return stem + (z ? "-Z_" + std::to_string(z) : std::string()) + ".png";
    };
    for (const ZYNTexLibPixelFormat format : {ZYNTexLibPixelFormat(BC1), ZYNTexLibPixelFormat(BC3)}) {
        SCOPED_TRACE(GetPixelFormatName(format));
        const std::string dir = MakeTestDirectory();
        CZYNTextureHeader header(format, h, w, eLinearRGB, UnsignedByteNorm);
        header.Header.Depth = depth;
        CZYNTexture volume(header);
        uint32_t state = 12345;
        for (uint8_t& byte : volume.Data)
            byte = uint8_t((state = state * 1103515245u + 12345u) >> 23);
        ASSERT_TRUE(volume.SaveFile(dir + "/vol.dds").Ok());

        SRunResult r = RunCLI({"-i", "vol.dds", "-noout", "-d", "copy.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        r = RunCLI({"-i", "vol.dds", "-f", "r8g8b8a8", "-o", "rgba.zyn", "-d", "conv.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture rgba(dir + "/rgba.zyn");
        EXPECT_EQ(rgba.GetPixelFormat(), PixelFormats::RGBA8);
        EXPECT_EQ(rgba.Header.Width, w);
        EXPECT_EQ(rgba.Header.Height, h);
        EXPECT_EQ(rgba.Header.Depth, depth);
        r = RunCLI({"-i", "vol.dds", "-flip", "y", "-f", "r8g8b8a8", "-noout", "-d", "flip.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        for (uint32_t z = 0; z < depth; ++z) {
            const CZYNTexture copy(dir + "/" + slice("copy", z)), conv(dir + "/" + slice("conv", z)),
                flipped(dir + "/" + slice("flip", z));
            ASSERT_EQ(copy.Data.size(), size_t(w) * h * 4) << z;
            EXPECT_TRUE(conv.Data == copy.Data) << "slice " << z;
            ASSERT_EQ(flipped.Data.size(), copy.Data.size()) << z;
            for (uint32_t y = 0; y < h; ++y)
                EXPECT_EQ(0, std::memcmp(&flipped.Data[size_t(y) * w * 4], &copy.Data[size_t(h - 1 - y) * w * 4],
                                         size_t(w) * 4))
                    << "slice " << z << " row " << y;
        }

        // Restored to the blocks it came in, the volume keeps its shape.
        r = RunCLI({"-i", "vol.dds", "-flip", "y", "-o", "flip.dds"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture flippedBlocks(dir + "/flip.dds");
        EXPECT_EQ(flippedBlocks.GetPixelFormat(), format);
        EXPECT_EQ(flippedBlocks.Header.Depth, depth);
        r = RunCLI({"-i", "vol.dds", "-m", "-o", "mips.dds"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture mips(dir + "/mips.dds");
        EXPECT_EQ(mips.GetPixelFormat(), format);
        EXPECT_EQ(mips.GetNumMIPMaps(), 6u);
        EXPECT_EQ(mips.GetDepth(1), 2u);
        r = RunCLI({"-i", "vol.dds", "-diff", "vol.dds", "-noout"}, dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "Textures are identical\n");

        // Read as sRGB, the copies hold the decoded codes as they are.
        r = RunCLI({"-i", "vol.dds", "-ics", "sRGB", "-noout", "-d", "codes.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        MagickConvert(dir, "vol.dds magick.png");
        for (uint32_t z = 0; z < depth; ++z)
            EXPECT_EQ(MagickMetric(dir, "AE", "magick-" + std::to_string(z) + ".png", slice("codes", z)).Value, 0.0)
                << "slice " << z;
    }
}

// KTX 1.1, KTX 2.0, DDS, BASIS and legacy ZYN files hold one face, or a cube
// map's six. A ZYN texture of another count is refused by each before
// anything is written; a KTX file that names another count is refused when it
// is read.
TEST(Containers, OneFaceOrSix)
{
    const std::string dir = MakeTestDirectory();
    const auto texture = [](uint64_t format, uint32_t members, uint32_t faces) {
        CZYNTexture t = MakeZYNTexture(format, 8, 8, 1, members, faces, 1);
        // UASTC blocks of zeros decode; the pattern's need not.
        if (format == BASISU_UASTC)
            std::fill(t.Data.begin(), t.Data.end(), 0);
        return t;
    };
    for (const uint32_t faces : {2u, 5u, 6u, 7u, 12u}) {
        ASSERT_TRUE(texture(PixelFormats::RGBA8, 1, faces).SaveFile(dir + "/faces" + std::to_string(faces) + ".zyn").Ok());
        ASSERT_TRUE(texture(BASISU_UASTC, 1, faces).SaveFile(dir + "/uastc" + std::to_string(faces) + ".zyn").Ok());
    }
    struct SWriter {
        const char* Extension;
        const char* Name;
        const char* Input; // the input's name before its face count
        bool Legacy;
    };
    const SWriter writers[] = {
        {"ktx2", "KTX 2.0", "faces", false}, {"ktx", "KTX 1.1", "faces", false}, {"dds", "DDS", "faces", false},
        {"basis", "BASIS", "uastc", false},  {"zyn", "Legacy ZYN", "faces", true},
    };
    for (const uint32_t faces : {2u, 5u, 6u, 7u, 12u})
        for (const SWriter& w : writers) {
            const std::string input = w.Input + std::to_string(faces) + ".zyn", output = std::string("out.") + w.Extension;
            SCOPED_TRACE(input + " " + output + (w.Legacy ? " legacy" : ""));
            std::vector<std::string> arguments = {"-i", input, "-o", output};
            if (w.Legacy)
                arguments.push_back("-legacyzyn");
            const SRunResult r = RunCLI(arguments, dir);
            if (faces == 6) {
                EXPECT_EQ(r.Status, 0) << r.Err;
                const CZYNTexture back(dir + "/" + output);
                EXPECT_EQ(back.GetNumFaces(), 6u);
                EXPECT_EQ(back.GetNumArrayMembers(), 1u);
                std::filesystem::remove(dir + "/" + output);
                continue;
            }
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Err, std::string("Error: Unable to save texture as ") +
                                 (w.Legacy ? "legacy Zynthar" : "requested") +
                                 " format, please check the format being used is supported. Reason: " + w.Name +
                                 " files cannot hold faces other than 1 or 6 (this texture has " +
                                 std::to_string(faces) + "); ZYN files can.\n");
            EXPECT_FALSE(FileExists(dir + "/" + output));
        }

    // Files whose array layers are renamed faces: the data is laid out alike.
    struct SReader {
        const char* Extension;
        const char* Name;
        size_t Layers; // the offset of the layer count; the face count follows it
        bool (CZYNTexture::*Write)(std::ostream&) const;
    };
    const SReader readers[] = {
        {"ktx2", "KTX 2.0", 32, &CZYNTexture::WriteKTX2File},
        {"ktx", "KTX 1.1", 48, &CZYNTexture::WriteKTX1File},
    };
    for (const SReader& reader : readers)
        for (const uint32_t faces : {0u, 1u, 2u, 5u, 6u, 7u, 12u}) {
            std::ostringstream out(std::ios::binary);
            ASSERT_TRUE((texture(PixelFormats::RGBA8, std::max(1u, faces), 1).*reader.Write)(out));
            std::string bytes = out.str();
            const uint32_t fields[2] = {0, faces};
            std::memcpy(&bytes[reader.Layers], fields, sizeof(fields));
            const std::string input = "count" + std::to_string(faces) + "." + reader.Extension;
            std::ofstream(dir + "/" + input, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            const SRunResult r = RunCLI({"-i", input, "-o", "read.zyn"}, dir);
            SCOPED_TRACE(input);
            if (faces == 1 || faces == 6) {
                EXPECT_EQ(r.Status, 0) << r.Err;
                EXPECT_EQ(CZYNTexture(dir + "/read.zyn").GetNumFaces(), faces);
                continue;
            }
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Err, "Error: Unable to load file " + input + " - invalid file: face count " +
                                 std::to_string(faces) + ": a " + reader.Name +
                                 " file holds 1 face, or 6 for a cube map.\n");
        }
}

// ---- Payloads that do not decode ------------------------------------------

std::vector<uint8_t> Seed(const std::string& name)
{
    std::ifstream in(std::string(ZYN_TEST_DATA_DIR) + "/../Fuzz/corpus/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t value)
{
    b[at] = uint8_t(value);
    b[at + 1] = uint8_t(value >> 8);
}

// The smallest ETC1S .basis with its one-byte slice changed and both
// checksums made to match again.
std::vector<uint8_t> BasisWithDamagedSlice()
{
    std::vector<uint8_t> b = Seed("basis/tiny_etc1s.basis");
    if (b.size() != 191)
        return {};
    b[190] = 0xFF;
    PutU16(b, 12, basis::BasisCRC16(b.data() + 77, b.size() - 77));
    PutU16(b, 6, basis::BasisCRC16(b.data() + 8, 69));
    return b;
}

// A ZYN file whose format field names UASTC over data that is not UASTC.
std::vector<uint8_t> ZynNamingAnotherFormat()
{
    std::vector<uint8_t> b = Seed("zyn/ZYNTCIHDR8At12x12.zyn");
    if (b.size() < 52)
        return {};
    b[8] = uint8_t(BASISU_UASTC);
    return b;
}

struct SUndecodableCase {
    const char* Name;
    std::vector<uint8_t> (*Make)();
    const char* Input;
    std::vector<std::string> Arguments;
    std::string Err;
};

// The reason ZynNamingAnotherFormat gives when it is decoded.
const std::string kInvalidBlockReason = "invalid file: cannot decode UASTC image 0: an invalid block";

// Each step that decodes passes the decoder's reason on. An ETC1S slice is
// decoded as its file is read, so its reason comes with the load.
TEST(Containers, PayloadsThatDoNotDecodeSayWhy)
{
    const std::string& block = kInvalidBlockReason;
    const SUndecodableCase cases[] = {
        {"BasisLoad", BasisWithDamagedSlice, "in.basis", {"-noout", "-d", "out.png"},
         "Error: Unable to load file in.basis - invalid file: cannot decode ETC1S image 0, colour slice: bits that "
         "are no code of their table.\n"},
        {"ZynSurface", ZynNamingAnotherFormat, "in.zyn", {"-noout", "-d", "out.png"},
         "Error: Unable to save surface 'out.png' - " + block + "\n"},
        {"ZynEncode", ZynNamingAnotherFormat, "in.zyn", {"-o", "out.zyn", "-f", "BC1"},
         "Error: Transcode failed, please check input and try again. Reason: " + block + ".\n"},
        {"ZynDiff", ZynNamingAnotherFormat, "in.zyn", {"-o", "out.zyn", "-diff", "in.zyn"},
         "Error: Transcode failed. Reason: " + block + ".\n"},
        {"ZynResize", ZynNamingAnotherFormat, "in.zyn", {"-o", "out.zyn", "-r", "2,2"},
         "Error: Unable to transcode input file: in.zyn. Reason: " + block + ".\n"},
        {"ZynFlip", ZynNamingAnotherFormat, "in.zyn", {"-o", "out.zyn", "-flip", "x"},
         "Error: Unable to transcode input file: in.zyn. Reason: " + block + ".\n"},
    };
    for (const SUndecodableCase& c : cases) {
        const std::string dir = MakeTestDirectory();
        const std::vector<uint8_t> bytes = c.Make();
        ASSERT_FALSE(bytes.empty()) << c.Name;
        WriteBytes(dir + "/" + c.Input, bytes);
        std::vector<std::string> arguments = {"-i", c.Input};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, 1) << c.Name;
        EXPECT_EQ(r.Err, c.Err) << c.Name;
        EXPECT_EQ(ListFiles(dir), std::vector<std::string>{c.Input}) << c.Name;
    }
}

// A channel source is decoded apart from the main input, so it fails on its own line.
TEST(Containers, ChannelSourceThatDoesNotDecodeSaysWhy)
{
    const std::string dir = MakeTestDirectory();
    const std::vector<uint8_t> bytes = ZynNamingAnotherFormat();
    ASSERT_FALSE(bytes.empty());
    WriteBytes(dir + "/mask.zyn", bytes);
    WritePNG(dir + "/in.png", 4, 4, 4);
    const SRunResult r = RunCLI({"-i", "in.png", "-red", "mask.zyn,r", "-o", "out.zyn"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Transcode failed. Reason: " + kInvalidBlockReason + ".\n");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.png", "mask.zyn"}));
}

} // namespace

namespace {

struct SColourSpaceCase {
    const char* output;
    std::vector<std::string> encode;
    const char* warning; // the stderr line, empty where the container keeps the colour space
    uint32_t readBack;
    std::optional<ZYNTexLibPixelFormat> readFormat = {}; // checked where given
};

void PrintTo(const SColourSpaceCase& c, std::ostream* os)
{
    *os << c.output;
}

class ContainerColourSpace : public ::testing::TestWithParam<SColourSpaceCase> {};

// A colour space the container cannot hold is never dropped silently: the
// save says so once on stderr, and the file reads back as it said. Where a
// code keeps the meaning (sRGB ETC1 under the ETC2 sRGB code) nothing is said.
TEST_P(ContainerColourSpace, LossIsReportedAndTheFileReadsBackAsSaid)
{
    const SColourSpaceCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 8, 4);
    std::vector<std::string> args = {"-i", "in.png", "-o", c.output};
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    const SRunResult r = RunCLI(args, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string warning = c.warning;
    EXPECT_EQ(r.Err.find("cannot record") == std::string::npos, warning.empty()) << r.Err;
    if (!warning.empty()) {
        const size_t at = r.Err.find(warning);
        EXPECT_NE(at, std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find(warning, at + 1), std::string::npos) << "said once";
    }
    const CZYNTexture back(dir + "/" + c.output);
    ASSERT_FALSE(back.Data.empty());
    EXPECT_EQ(back.GetColourSpace(), c.readBack);
    if (c.readFormat) {
        EXPECT_EQ(back.GetPixelFormat(), *c.readFormat);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ContainerColourSpace, ::testing::Values(
    SColourSpaceCase{"etc1.ktx", {"-f", "ETC1,UBN,sRGB"}, "", esRGB},
    SColourSpaceCase{"etc1_linear.ktx", {"-f", "ETC1,UBN,lRGB"}, "", eLinearRGB},
    SColourSpaceCase{"r11.ktx", {"-f", "EAC_R11,UBN,sRGB"}, "KTX 1.1 cannot record sRGB: the file will read back as linear\n", eLinearRGB},
    SColourSpaceCase{"rg11.ktx", {"-f", "EAC_RG11,UBN,sRGB"}, "KTX 1.1 cannot record sRGB: the file will read back as linear\n", eLinearRGB},
    SColourSpaceCase{"r11.ktx2", {"-f", "EAC_R11,UBN,sRGB"}, "KTX 2.0 cannot record sRGB: the file will read back as linear\n", eLinearRGB},
    SColourSpaceCase{"r11.zyn", {"-f", "EAC_R11,UBN,sRGB"}, "", esRGB},
    SColourSpaceCase{"r8.ktx2", {"-f", "r8,UBN,sRGB"}, "", esRGB, PixelFormats::R8},
    SColourSpaceCase{"rg8.ktx2", {"-f", "r8g8,UBN,sRGB"}, "", esRGB, PixelFormats::RG8},
    SColourSpaceCase{"l8.ktx2", {"-f", "l8,UBN,sRGB"}, "", esRGB, PixelFormats::L8},
    SColourSpaceCase{"la8.ktx2", {"-f", "l8a8,UBN,sRGB"}, "", esRGB, PixelFormats::LA8},
    SColourSpaceCase{"l8_linear.ktx2", {"-f", "l8,UBN,lRGB"}, "", eLinearRGB, PixelFormats::L8},
    SColourSpaceCase{"r8.ktx", {"-f", "r8,UBN,sRGB"}, "", esRGB, PixelFormats::R8},
    SColourSpaceCase{"rg8.ktx", {"-f", "r8g8,UBN,sRGB"}, "", esRGB, PixelFormats::RG8},
    SColourSpaceCase{"l8.ktx", {"-f", "l8,UBN,sRGB"}, "", esRGB, PixelFormats::L8},
    SColourSpaceCase{"la8.ktx", {"-f", "l8a8,UBN,sRGB"}, "", esRGB, PixelFormats::LA8},
    SColourSpaceCase{"r8.dds", {"-f", "r8,UBN,sRGB"}, "DDS cannot record sRGB: the file will read back as linear\n", eLinearRGB, PixelFormats::R8},
    SColourSpaceCase{"srgb.astc", {"-f", "ASTC_4x4,UBN,sRGB", "-q", "astcveryfast"}, "ASTC cannot record sRGB: the file will read back as linear\n", eLinearRGB},
    SColourSpaceCase{"linear.astc", {"-f", "ASTC_4x4,UBN,lRGB", "-q", "astcveryfast"}, "", eLinearRGB},
    // The .astc header names no format, so HDR blocks in sRGB lose only the colour space, as LDR ones do.
    SColourSpaceCase{"hdr_srgb.astc", {"-f", "ASTC_4x4,SF,sRGB", "-q", "astcveryfast"}, "ASTC cannot record sRGB: the file will read back as linear\n", eLinearRGB},
    SColourSpaceCase{"bc1.dds", {"-f", "BC1,UBN,sRGB"}, "", esRGB},
    SColourSpaceCase{"legacy.zyn", {"-f", "r8g8b8a8,UBN,sRGB", "-legacyzyn"}, "Legacy ZYN cannot record sRGB: the file will read back as linear\n", eLinearRGB, PixelFormats::RGBA8},
    SColourSpaceCase{"legacy_linear.zyn", {"-f", "r8g8b8a8,UBN,lRGB", "-legacyzyn"}, "", eLinearRGB, PixelFormats::RGBA8},
    SColourSpaceCase{"bc4.dds", {"-f", "BC4,UBN,sRGB"}, "DDS cannot record sRGB: the file will read back as linear\n", eLinearRGB, BC4},
    SColourSpaceCase{"bc5.dds", {"-f", "BC5,UBN,sRGB"}, "DDS cannot record sRGB: the file will read back as linear\n", eLinearRGB, BC5},
    SColourSpaceCase{"uastc.basis", {"-f", "BASISU_UASTC,UBN,sRGB", "-q", "basisulowest"}, "", esRGB}),
    CaseNameFrom(&SColourSpaceCase::output));

} // namespace

namespace {

// 16-bit samples are fractions of 65535 in every ordinary image (PNG, PSD,
// PNM with a maximum value above 255): saved without -f, such an input
// records a normalised format in each container, by the OpenGL, Vulkan and
// DDS code tables, never an integer one (GL_RGB16UI 0x8D77, VK_FORMAT_R16_UINT
// 74, DXGI_FORMAT_R16_UINT 57). The samples stay those of the input.
struct SSixteenBitInput {
    const char* Name;
    const char* Magick;  // ImageMagick's arguments before the file name; null: Bytes
    std::string Bytes;
};

const SSixteenBitInput kSixteenBitInputs[] = {
    {"grey16.png", "-size 5x3 gradient:#1020a0-#f0e030 -colorspace Gray -depth 16 -define png:bit-depth=16 "
                   "-define png:color-type=0", ""},
    {"greyalpha16.png", "-size 5x3 gradient:#1020a0-#f0e030 -colorspace Gray -alpha set -channel A -fx i/5 "
                        "+channel -depth 16 -define png:bit-depth=16 -define png:color-type=4", ""},
    {"rgb16.png", "-size 5x3 gradient:#1020a0-#f0e030 -depth 16 -define png:bit-depth=16 -define png:color-type=2", ""},
    {"rgba16.png", "-size 5x3 gradient:#1020a0-#f0e030 -alpha set -channel A -fx i/5 +channel -depth 16 "
                   "-define png:bit-depth=16 -define png:color-type=6", ""},
    {"rgb16.psd", "-size 5x3 gradient:#1020a0-#f0e030 -depth 16 -compress None", ""},
    {"max1023.pgm", nullptr, std::string("P5\n3 1\n1023\n\x00\x00\x01\xff\x03\xff", 18)},
    {"max65535.ppm", nullptr, std::string("P6\n2 1\n65535\n\x12\x34\x56\x78\x9a\xbc\xde\xf0\x01\x02\x03\x04", 25)},
};

// The format a written file's header records, as text: glInternalFormat of
// KTX 1.1, vkFormat of KTX 2.0, and for DDS the DXGI code behind a DX10
// header, the FourCC, or the pixel-format flags, bit count and masks; for ZYN
// the channel type the library reads.
std::string RecordedFormat(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto word = [&](size_t at) {
        return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                        uint32_t(b[at + 3]) << 24
                                  : 0u;
    };
    const auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%X", v);
        return std::string(text);
    };
    const std::string extension = path.substr(path.rfind('.') + 1);
    if (extension == "ktx")
        return hex(word(28));
    if (extension == "ktx2")
        return std::to_string(word(12));
    if (extension == "dds") {
        if (word(80) & 0x4)
            return word(84) == 0x30315844 ? "DXGI " + std::to_string(word(128)) : "FourCC " + std::to_string(word(84));
        return hex(word(80)) + " " + std::to_string(word(88)) + " bits " + hex(word(92)) + " " + hex(word(96)) + " " +
               hex(word(100)) + " " + hex(word(104));
    }
    return "type " + std::to_string(CZYNTexture(path).GetChannelType());
}

struct SSixteenBitCase {
    const char* Input;
    const char* Output;
    const char* Format; // RecordedFormat of the output
};

void PrintTo(const SSixteenBitCase& c, std::ostream* os)
{
    *os << c.Input << " to " << c.Output;
}

class SixteenBitInputs : public ::testing::TestWithParam<SSixteenBitCase> {};

TEST_P(SixteenBitInputs, SaveAsNormalisedWithTheirSamples)
{
    const SSixteenBitCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    const SSixteenBitInput* input = nullptr;
    for (const SSixteenBitInput& candidate : kSixteenBitInputs)
        if (std::string(candidate.Name) == c.Input)
            input = &candidate;
    ASSERT_NE(input, nullptr);
    if (input->Magick)
        MagickConvert(dir, std::string(input->Magick) + " " + input->Name);
    else
        WriteBytes(dir + "/" + input->Name, std::vector<uint8_t>(input->Bytes.begin(), input->Bytes.end()));
    const CZYNTexture loaded(dir + "/" + c.Input);
    ASSERT_EQ(GetVariableTypeBitWidth(loaded.GetChannelType()), 16u);

    const SRunResult r = RunCLI({"-i", c.Input, "-o", c.Output}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(RecordedFormat(dir + "/" + c.Output), c.Format);
    const CZYNTexture back(dir + "/" + c.Output);
    EXPECT_EQ(back.GetChannelType(), uint32_t(UnsignedShortNorm));
    ASSERT_EQ(back.Data.size(), loaded.Data.size());
    if (back.GetColourSpace() == loaded.GetColourSpace()) {
        EXPECT_TRUE(back.Data == loaded.Data);
        return;
    }
    // Only ZYN has an sRGB code for 16-bit channels: elsewhere the file holds
    // the linear values of the sRGB samples, alpha as it was, so that it reads
    // back as the same picture.
    ASSERT_EQ(loaded.GetColourSpace(), uint32_t(esRGB));
    EXPECT_EQ(back.GetColourSpace(), uint32_t(eLinearRGB));
    EXPECT_NE(r.Err.find("cannot record sRGB for"), std::string::npos) << r.Err;
    const uint32_t channels = GetChannelCount(loaded.GetPixelFormat());
    int worst = 0;
    for (size_t i = 0; i < loaded.Data.size() / 2; ++i) {
        uint16_t in, out;
        std::memcpy(&in, &loaded.Data[2 * i], 2);
        std::memcpy(&out, &back.Data[2 * i], 2);
        const double s = in / 65535.0;
        const double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        const bool alpha = ChannelLetterAt(loaded.GetPixelFormat(), uint32_t(i % channels)) == 'a';
        const int expected = alpha ? in : int(std::lround(linear * 65535.0));
        worst = std::max(worst, std::abs(int(out) - expected));
    }
    EXPECT_LE(worst, 1) << "16-bit steps from the linear value of a sample";
}

// GL_LUMINANCE16 0x8042, GL_LUMINANCE16_ALPHA16 0x8048, GL_RGB16 0x8054,
// GL_RGBA16 0x805B; VK_FORMAT_R16_UNORM 70, R16G16_UNORM 77,
// R16G16B16_UNORM 84, R16G16B16A16_UNORM 91; DDS D3DFMT_L16 (luminance, one
// 16-bit mask), D3DFMT_G16R16 (RGB, two 16-bit masks), D3DFMT_A16B16G16R16
// (FourCC 36). DDS has no code for three 16-bit channels. A PSD loads with alpha.
INSTANTIATE_TEST_SUITE_P(Containers, SixteenBitInputs, ::testing::Values(
    SSixteenBitCase{"grey16.png", "out.ktx", "0x8042"},
    SSixteenBitCase{"grey16.png", "out.ktx2", "70"},
    SSixteenBitCase{"grey16.png", "out.dds", "0x20000 16 bits 0xFFFF 0x0 0x0 0x0"},
    SSixteenBitCase{"grey16.png", "out.zyn", "type 4"},
    SSixteenBitCase{"greyalpha16.png", "out.ktx", "0x8048"},
    SSixteenBitCase{"greyalpha16.png", "out.ktx2", "77"},
    SSixteenBitCase{"greyalpha16.png", "out.dds", "0x40 32 bits 0xFFFF 0xFFFF0000 0x0 0x0"},
    SSixteenBitCase{"rgb16.png", "out.ktx", "0x8054"},
    SSixteenBitCase{"rgb16.png", "out.ktx2", "84"},
    SSixteenBitCase{"rgb16.png", "out.zyn", "type 4"},
    SSixteenBitCase{"rgba16.png", "out.ktx", "0x805B"},
    SSixteenBitCase{"rgba16.png", "out.ktx2", "91"},
    SSixteenBitCase{"rgba16.png", "out.dds", "FourCC 36"},
    SSixteenBitCase{"rgba16.png", "out.zyn", "type 4"},
    SSixteenBitCase{"rgb16.psd", "out.ktx", "0x805B"},
    SSixteenBitCase{"rgb16.psd", "out.ktx2", "91"},
    SSixteenBitCase{"rgb16.psd", "out.dds", "FourCC 36"},
    SSixteenBitCase{"max1023.pgm", "out.ktx", "0x8042"},
    SSixteenBitCase{"max1023.pgm", "out.ktx2", "70"},
    SSixteenBitCase{"max1023.pgm", "out.dds", "0x20000 16 bits 0xFFFF 0x0 0x0 0x0"},
    SSixteenBitCase{"max1023.pgm", "out.zyn", "type 4"},
    SSixteenBitCase{"max65535.ppm", "out.ktx", "0x8054"},
    SSixteenBitCase{"max65535.ppm", "out.ktx2", "84"},
    SSixteenBitCase{"max65535.ppm", "out.zyn", "type 4"}),
    CaseNameFrom([](const SSixteenBitCase& c) { return std::string(c.Input) + " " + c.Output; }));

// ---- Packed floats ------------------------------------------------------------

// A 2-D DDS file with a DX10 header and one level of 32-bit texels, with the
// pitch of a row or (linearSize) the size of the data.
std::vector<uint8_t> DX10File(uint32_t dxgi, bool linearSize, uint32_t width, uint32_t height,
                              const std::vector<uint32_t>& texels)
{
    std::vector<uint32_t> words(1 + 31 + 5, 0);
    words[0] = 0x20534444;      // "DDS "
    words[1] = 124;             // header size
    words[2] = linearSize ? 0x81007 : 0x100F; // caps, height, width, pixel format; linear size or pitch
    words[3] = height;
    words[4] = width;
    words[5] = linearSize ? width * height * 4 : width * 4;
    words[6] = 1;               // depth
    words[7] = 1;               // levels
    words[19] = 32;             // pixel format size
    words[20] = 0x4;            // FourCC
    words[21] = 0x30315844;     // "DX10"
    words[27] = 0x1000;         // texture
    words[32] = dxgi;
    words[33] = 3;              // 2-D
    words[35] = 1;              // one array member
    words.insert(words.end(), texels.begin(), texels.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    return bytes;
}

// R11G11B10_FLOAT: red and green 11-bit floats (5-bit exponent, 6-bit
// mantissa) from bit 0 and 11, blue a 10-bit one (5-bit mantissa) from bit 22.
constexpr uint32_t R11G11B10(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 11 | b << 22;
}

// R9G9B9E5_SHAREDEXP: 9-bit mantissas from bit 0, 9 and 18, the exponent
// (bias 15, and 9 mantissa bits) from bit 27.
constexpr uint32_t R9G9B9E5(uint32_t r, uint32_t g, uint32_t b, uint32_t e)
{
    return r | g << 9 | b << 18 | e << 27;
}

struct SPackedFloatCase {
    const char* Name;
    const char* Format; // -f: the layout and type the reader gives the file
    uint32_t DXGI;
    bool LinearSize; // as the writer records the size of an enumerated format's data
    const char* KTX;  // RecordedFormat of the KTX 1.1 copy
    const char* KTX2; // and of the KTX 2.0 copy
    std::vector<uint32_t> Texels;
    std::vector<float> Values; // red, green and blue of each texel
};

void PrintTo(const SPackedFloatCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PackedFloats : public ::testing::TestWithParam<SPackedFloatCase> {};

// A DDS file of packed floats made by hand reads as those floats and copies
// bit for bit: to DDS, and back from KTX 1.1 and KTX 2.0 copies under their
// codes. The layout the reader gives, asked for with -f from an RGB float
// picture of the same values, writes the same file.
TEST_P(PackedFloats, CopyBitForBitThroughEveryContainer)
{
    const SPackedFloatCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    const uint32_t width = 3, height = 2;
    ASSERT_EQ(c.Texels.size(), width * height);
    const std::vector<uint8_t> original = DX10File(c.DXGI, c.LinearSize, width, height, c.Texels);
    WriteBytes(dir + "/in.dds", original);

    CZYNTexture floats(dir + "/in.dds");
    ASSERT_FALSE(floats.Data.empty());
    STranscodeOptions options;
    options.PixelFormat = PixelFormats::RGB32;
    std::fill(std::begin(options.ChannelTypes), std::end(options.ChannelTypes), uint32_t(SignedFloat));
    ASSERT_TRUE(TranscodeTexture(floats, options).Ok());
    std::vector<float> values(c.Values.size());
    ASSERT_EQ(floats.Data.size(), values.size() * 4);
    std::memcpy(values.data(), floats.Data.data(), floats.Data.size());
    EXPECT_EQ(values, c.Values);

    const auto run = [&](const std::vector<std::string>& args) {
        const SRunResult r = RunCLI(args, dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
    };
    run({"-i", "in.dds", "-o", "out.dds"});
    EXPECT_EQ(ReadFileBytes(dir + "/out.dds"), original);
    run({"-i", "in.dds", "-o", "out.ktx"});
    run({"-i", "in.dds", "-o", "out.ktx2"});
    EXPECT_EQ(RecordedFormat(dir + "/out.ktx"), c.KTX);
    EXPECT_EQ(RecordedFormat(dir + "/out.ktx2"), c.KTX2);
    run({"-i", "out.ktx", "-o", "from_ktx.dds"});
    run({"-i", "out.ktx2", "-o", "from_ktx2.dds"});
    EXPECT_EQ(ReadFileBytes(dir + "/from_ktx.dds"), original);
    EXPECT_EQ(ReadFileBytes(dir + "/from_ktx2.dds"), original);

    CZYNTexture picture(CZYNTextureHeader(PixelFormats::RGB32, height, width, eLinearRGB, SignedFloat));
    std::memcpy(picture.Data.data(), c.Values.data(), c.Values.size() * 4);
    ASSERT_TRUE(picture.SaveFile(dir + "/picture.zyn").Ok());
    run({"-i", "picture.zyn", "-f", c.Format, "-o", "made.dds"});
    EXPECT_EQ(ReadFileBytes(dir + "/made.dds"), original);
}

// GL_R11F_G11F_B10F 0x8C3A, VK_FORMAT_B10G11R11_UFLOAT_PACK32 122; GL_RGB9_E5
// 0x8C3D, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32 123.
INSTANTIATE_TEST_SUITE_P(Layouts, PackedFloats, ::testing::Values(
    SPackedFloatCase{"r11g11b10", "b10g11r11,UF", 26, false, "0x8C3A", "122",
                     // 1, 0.5, 2; the largest (65024, 64512); 0.25, 3, 0 and
                     // the smallest normal and denormal steps
                     {R11G11B10(0x3C0, 0x380, 0x200), R11G11B10(0x7BF, 0x7BF, 0x3DF),
                      R11G11B10(0x340, 0x420, 0), R11G11B10(0x40, 0x1, 0x1),
                      R11G11B10(0x3BF, 0x3C1, 0x1E1), R11G11B10(0, 0, 0x1E0)},
                     {1.0f, 0.5f, 2.0f, 65024.0f, 65024.0f, 64512.0f,
                      0.25f, 3.0f, 0.0f, 0x1p-14f, 0x1p-20f, 0x1p-19f,
                      0x1.fcp-1f, 0x1.04p0f, 0x1.08p0f, 0.0f, 0.0f, 1.0f}},
    SPackedFloatCase{"r9g9b9e5", "sharedexponentr9g9b9e5", 67, true, "0x8C3D", "123",
                     // 1, 0.5 and 0.25 under exponent 16; the largest (65408);
                     // 0; the smallest steps, under exponent 0
                     {R9G9B9E5(256, 128, 64, 16), R9G9B9E5(511, 511, 511, 31), R9G9B9E5(0, 0, 0, 0),
                      R9G9B9E5(1, 2, 3, 0), R9G9B9E5(256, 0, 511, 17), R9G9B9E5(100, 200, 300, 10)},
                     {1.0f, 0.5f, 0.25f, 65408.0f, 65408.0f, 65408.0f, 0.0f, 0.0f, 0.0f,
                      0x1p-24f, 0x2p-24f, 0x3p-24f, 2.0f, 0.0f, 511.0f / 128.0f,
                      100.0f / 0x1p14f, 200.0f / 0x1p14f, 300.0f / 0x1p14f}}),
    CaseNameFrom(&SPackedFloatCase::Name));

// ---- Fields under their codes ---------------------------------------------------

// A layout asked for with -f and a channel type its code is written from: the
// file holds the bits a ZYN copy of the same run holds, its reader gives them
// the channel type named, the values read back are the copy's (red: the
// picture's, rounded to the field), and a copy of the file is the file.
struct SFieldsCase {
    const char* Format; // -f
    const char* Output;
    uint32_t Members;
    const char* Recorded; // RecordedFormat of the output
    uint32_t ReadType;
    uint32_t RedBits; // an unsigned field's width; 0 for a float
};

void PrintTo(const SFieldsCase& c, std::ostream* os)
{
    *os << c.Format << " " << c.Output << " " << c.Members;
}

class FieldsUnderTheirCodes : public ::testing::TestWithParam<SFieldsCase> {};

// Red (depth) of the picture: floats beyond 0 to 1 stay in a float field and
// are held there by an unsigned one.
constexpr float kFieldReds[8] = {0.0f, 0.25f, 0.5f, 1.0f, 0.1f, 0.6f, 3.0f, -0.25f};

// rgba of the converted texture, as floats.
std::vector<float> FloatTexels(CZYNTexture texture)
{
    STranscodeOptions options;
    options.PixelFormat = PixelFormats::RGBA32;
    std::fill(std::begin(options.ChannelTypes), std::end(options.ChannelTypes), uint32_t(SignedFloat));
    EXPECT_TRUE(TranscodeTexture(texture, options).Ok());
    std::vector<float> values(texture.Data.size() / 4);
    std::memcpy(values.data(), texture.Data.data(), values.size() * 4);
    return values;
}

TEST_P(FieldsUnderTheirCodes, ReadBackAsWritten)
{
    const SFieldsCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    const uint32_t width = 4, height = 2;
    CZYNTexture picture(CZYNTextureHeader(PixelFormats::RGBA32, height, width, eLinearRGB, SignedFloat));
    for (uint32_t p = 0; p < width * height; ++p) {
        const float rgba[4] = {kFieldReds[p], 0.125f * float(p), 1.0f - 0.1f * float(p), float(p % 4) / 3.0f};
        std::memcpy(picture.Data.data() + 16 * p, rgba, 16);
    }
    ASSERT_TRUE(picture.SaveFile(dir + "/picture.zyn").Ok());
    const std::string inputs = c.Members == 2 ? "picture.zyn,picture.zyn" : "picture.zyn";
    for (const std::string& output : {std::string("copy.zyn"), std::string(c.Output)}) {
        std::vector<std::string> args = {"-i", inputs, "-f", c.Format, "-o", output};
        if (c.Members == 2)
            args.push_back("-array");
        const SRunResult r = RunCLI(args, dir);
        ASSERT_EQ(r.Status, 0) << output << ": " << r.Err;
    }
    EXPECT_EQ(RecordedFormat(dir + "/" + c.Output), c.Recorded);

    const CZYNTexture copy(dir + "/copy.zyn"), file(dir + "/" + c.Output);
    ASSERT_FALSE(file.Data.empty());
    EXPECT_EQ(file.Data, copy.Data);
    EXPECT_EQ(file.GetChannelType(), c.ReadType);
    EXPECT_EQ(file.GetNumArrayMembers(), c.Members);
    const std::vector<float> values = FloatTexels(file);
    EXPECT_EQ(values, FloatTexels(copy));
    ASSERT_EQ(values.size(), 4u * width * height * c.Members);
    for (uint32_t p = 0; p < width * height; ++p) {
        const double red = kFieldReds[p];
        const double step = std::ldexp(1.0, int(c.RedBits)) - 1.0;
        const float expected = c.RedBits ? float(std::trunc(std::clamp(red, 0.0, 1.0) * step + 0.5) / step) : float(red);
        EXPECT_EQ(values[4 * p], expected) << "texel " << p;
    }

    const SRunResult again = RunCLI({"-i", c.Output, "-o", std::string("again") + c.Output}, dir);
    ASSERT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(ReadFileBytes(dir + "/again" + c.Output), ReadFileBytes(dir + "/" + c.Output));
}

// VK_FORMAT_D32_SFLOAT 126, GL_DEPTH_COMPONENT32F 0x8CAC, GL_RGB10_A2 0x8059,
// GL_RGB10 0x8052; the masks of D3DFMT_A2B10G10R10 and A2R10G10B10,
// DXGI_FORMAT_R10G10B10A2_UNORM 24. -f gives a 10-bit field UBN.
INSTANTIATE_TEST_SUITE_P(Layouts, FieldsUnderTheirCodes, ::testing::Values(
    SFieldsCase{"d32,SF", "out.ktx2", 1, "126", SignedFloat, 0},
    SFieldsCase{"d32,SF", "out.ktx", 1, "0x8CAC", SignedFloat, 0},
    SFieldsCase{"a2b10g10r10", "out.dds", 1, "0x41 32 bits 0x3FF 0xFFC00 0x3FF00000 0xC0000000",
                UnsignedIntegerNorm, 10},
    SFieldsCase{"a2b10g10r10,USN", "out.dds", 1, "0x41 32 bits 0x3FF 0xFFC00 0x3FF00000 0xC0000000",
                UnsignedIntegerNorm, 10},
    SFieldsCase{"a2b10g10r10,UIN", "out.dds", 1, "0x41 32 bits 0x3FF 0xFFC00 0x3FF00000 0xC0000000",
                UnsignedIntegerNorm, 10},
    SFieldsCase{"a2b10g10r10", "out.dds", 2, "DXGI 24", UnsignedIntegerNorm, 10},
    SFieldsCase{"a2b10g10r10,USN", "out.dds", 2, "DXGI 24", UnsignedIntegerNorm, 10},
    SFieldsCase{"a2r10g10b10", "out.dds", 1, "0x41 32 bits 0x3FF00000 0xFFC00 0x3FF 0xC0000000",
                UnsignedIntegerNorm, 10},
    SFieldsCase{"a2b10g10r10", "out.ktx", 1, "0x8059", UnsignedIntegerNorm, 10},
    SFieldsCase{"x2b10g10r10,USN", "out.ktx", 1, "0x8052", UnsignedIntegerNorm, 10}),
    CaseNameFrom([](const SFieldsCase& c) {
        return std::string(c.Format) + " " + c.Output + (c.Members == 2 ? " array" : "");
    }));

} // namespace

namespace {

// Pictures the program makes itself (difference pictures, tinted MIP levels,
// cube faces, lighting-filter outputs) carry the channel type and colour
// space their data needs, and 16-bit or float sRGB pictures are stored as
// linear values where the container has no sRGB code for them: every output,
// saved in any container and read back, gives the copies (-d) of the same
// run, as ImageMagick reads both.
struct SMadePictureCase {
    const char* Name;
    std::vector<std::string> Make; // arguments; the inputs rgb.png, rgba.png, ref*.png, deep.png, equi.png
    const char* Container;
    const char* Warning;           // a line stderr holds; "" for no "cannot record"
};

void PrintTo(const SMadePictureCase& c, std::ostream* os)
{
    *os << c.Name << " " << c.Container;
}

class MadePictures : public ::testing::TestWithParam<SMadePictureCase> {};

TEST_P(MadePictures, ReadBackAsTheCopiesOfTheSameRun)
{
    const SMadePictureCase& c = GetParam();
    ASSERT_TRUE(MagickInstalled()) << "scripts/setup.sh installs every peer: ImageMagick is not installed";
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/rgb.png", 16, 8, 3);
    WritePNG(dir + "/rgba.png", 16, 8, 4);
    WritePNG(dir + "/equi.png", 16, 8, 3);
    // References that differ from the pictures by different amounts per texel.
    for (const int channels : {3, 4}) {
        std::vector<uint8_t> pixels = PNGPixels(16, 8, channels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(pixels[i] * 3 / 4 + (i % 7) * 9);
        WritePNG(dir + (channels == 3 ? "/ref.png" : "/refa.png"), 16, 8, channels, pixels);
    }
    MagickConvert(dir, "rgb.png -depth 16 -define png:bit-depth=16 -define png:color-type=2 deep.png");
    MagickConvert(dir, "rgb.png -colorspace Gray -define png:color-type=0 grey.png");
    MagickConvert(dir, "ref.png -colorspace Gray -define png:color-type=0 greyref.png");

    std::vector<std::string> args = c.Make;
    args.insert(args.end(), {"-o", std::string("out.") + c.Container, "-d", "copy.png"});
    const SRunResult r = RunCLI(args, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string warning = c.Warning;
    if (warning.empty())
        EXPECT_EQ(r.Err.find("cannot record"), std::string::npos) << r.Err;
    else
        EXPECT_NE(r.Err.find(warning), std::string::npos) << r.Err;

    // Each saved texture (out.x, out_IBLDiffuse.x, ...) is read back into
    // copies back<name>...png beside the run's copy<name>...png.
    const std::string extension = std::string(".") + c.Container;
    size_t compared = 0;
    for (const std::string& file : ListFiles(dir)) {
        if (file.rfind("out", 0) != 0 || file.size() < extension.size() ||
            file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string name = file.substr(3, file.size() - 3 - extension.size());
        const SRunResult back = RunCLI({"-i", file, "-noout", "-d", "back" + name + ".png"}, dir);
        ASSERT_EQ(back.Status, 0) << file << ": " << back.Err;
        for (const std::string& copy : ListFiles(dir)) {
            const std::string stem = "copy" + name;
            if (copy.rfind(stem, 0) != 0 || (copy != stem + ".png" && copy.rfind(stem + "-", 0) != 0))
                continue;
            const std::string readBack = "back" + copy.substr(4);
            ASSERT_TRUE(FileExists(dir + "/" + readBack)) << readBack;
            EXPECT_EQ(MagickMetric(dir, "AE", copy, readBack).Value, 0.0) << copy << " against " << readBack;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

std::vector<SMadePictureCase> MadePictureCases()
{
    struct SKind {
        const char* Name;
        std::vector<std::string> Make;
    };
    const SKind kinds[] = {
        {"blend", {"-i", "rgb.png", "-diff", "ref.png,blend"}},
        {"tolerance", {"-i", "rgb.png", "-diff", "ref.png,tolerance"}},
        {"colour", {"-i", "rgb.png", "-diff", "ref.png,colour"}},
        {"blend_rgba", {"-i", "rgba.png", "-diff", "refa.png,blend"}},
        {"blend_grey", {"-i", "grey.png", "-diff", "greyref.png,blend"}},
        {"tinted_grey", {"-i", "grey.png", "-m", "3", "-c"}},
        {"tinted", {"-i", "rgb.png", "-m", "3", "-c"}},
        {"tinted16", {"-i", "deep.png", "-m", "3", "-c"}},
        {"picture16", {"-i", "deep.png"}},
        {"cube", {"-i", "equi.png", "-equi2cube", "linear"}},
        {"lighting", {"-i", "equi.png", "-equi2cube", "linear", "-ibldiffuse", "8,4", "-iblspecular", "8,4"}},
        {"normal", {"-i", "rgb.png", "-n", "2"}},
    };
    std::vector<SMadePictureCase> cases;
    for (const SKind& kind : kinds) {
        const std::string name = kind.Name;
        const bool sixteen = name == "tinted16" || name == "picture16";
        for (const char* container : {"zyn", "ktx", "ktx2", "dds"}) {
            const std::string in = container;
            // DDS has no code for 8-bit sRGB RGB or grey: the program's own
            // pictures gain opaque alpha there. It has none for three 16-bit
            // channels at all.
            if (in == "dds" && sixteen)
                continue;
            const char* warning = "";
            if (name == "colour" && in != "zyn")
                warning = in == "ktx"    ? "KTX 1.1 cannot record sRGB for R32 G32 B32: the file holds the texture's "
                                           "values converted to linear, rounded to the format's steps\n"
                          : in == "ktx2" ? "KTX 2.0 cannot record sRGB for R32 G32 B32: the file holds the texture's "
                                           "values converted to linear, rounded to the format's steps\n"
                                         : "DDS cannot record sRGB for R32 G32 B32: the file holds the texture's "
                                           "values converted to linear, rounded to the format's steps\n";
            if (sixteen && in != "zyn")
                warning = in == "ktx" ? "KTX 1.1 cannot record sRGB for R16 G16 B16: the file holds the texture's "
                                        "values converted to linear, rounded to the format's steps\n"
                                      : "KTX 2.0 cannot record sRGB for R16 G16 B16: the file holds the texture's "
                                        "values converted to linear, rounded to the format's steps\n";
            cases.push_back({kind.Name, kind.Make, container, warning});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryContainer, MadePictures, ::testing::ValuesIn(MadePictureCases()),
                         CaseNameFrom([](const SMadePictureCase& c) { return std::string(c.Name) + " " + c.Container; }));

} // namespace

namespace {

// Stored as linear values, 16-bit sRGB codes below half brightness lie closer
// together than linear ones: sRGB 6 of 65535 becomes linear 0.46 and shares 0
// with sRGB 0, while 7 becomes 0.54 and keeps a step of its own. The warning
// counts what merges, and says nothing of a loss where nothing merges.
struct SLinearStepCase {
    const char* Name;
    uint16_t Codes[2]; // the two grey samples of a 16-bit PGM
    const char* Output;
    uint16_t Stored[2];
    const char* Warning; // stderr before the saving line
};

void PrintTo(const SLinearStepCase& c, std::ostream* os)
{
    *os << c.Name << " " << c.Output;
}

class LinearSteps : public ::testing::TestWithParam<SLinearStepCase> {};

TEST_P(LinearSteps, WarningCountsTheValuesThatMerge)
{
    const SLinearStepCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    const std::string header = "P5\n2 1\n65535\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (const uint16_t code : c.Codes) {
        bytes.push_back(uint8_t(code >> 8));
        bytes.push_back(uint8_t(code & 0xFF));
    }
    WriteBytes(dir + "/grey.pgm", bytes);
    const SRunResult r = RunCLI({"-i", "grey.pgm", "-o", c.Output}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, std::string(c.Warning) + "Saved texture to " + c.Output + "\n");
    const CZYNTexture back(dir + "/" + c.Output);
    ASSERT_EQ(back.Data.size(), 4u);
    EXPECT_EQ(back.GetColourSpace(), uint32_t(eLinearRGB));
    for (size_t i = 0; i < 2; ++i) {
        uint16_t stored;
        std::memcpy(&stored, &back.Data[2 * i], 2);
        EXPECT_EQ(stored, c.Stored[i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Grey16, LinearSteps, ::testing::Values(
    SLinearStepCase{"merged", {0, 6}, "out.ktx2", {0, 0}, "KTX 2.0 cannot record sRGB for L16: the file holds the texture's values converted to linear, rounded to the format's steps; its 2 distinct 16-bit colour values become 1\n"},
    SLinearStepCase{"apart", {0, 7}, "out.ktx2", {0, 1}, "KTX 2.0 cannot record sRGB for L16: the file holds the texture's values converted to linear, rounded to the format's steps\n"},
    SLinearStepCase{"merged", {0, 6}, "out.ktx", {0, 0}, "KTX 1.1 cannot record sRGB for L16: the file holds the texture's values converted to linear, rounded to the format's steps; its 2 distinct 16-bit colour values become 1\n"},
    SLinearStepCase{"apart", {0, 7}, "out.dds", {0, 1}, "DDS cannot record sRGB for L16: the file holds the texture's values converted to linear, rounded to the format's steps\n"},
    SLinearStepCase{"white", {65535, 65535}, "out.dds", {65535, 65535}, "DDS cannot record sRGB for L16: the file holds the texture's values converted to linear, rounded to the format's steps\n"}),
    CaseNameFrom([](const SLinearStepCase& c) { return std::string(c.Name) + " " + c.Output; }));

} // namespace

namespace {

// ---- Depth and stencil from grey --------------------------------------------

// All 256 grey levels, 16 x 16.
std::vector<uint8_t> GreyLevels()
{
    std::vector<uint8_t> levels(256);
    std::iota(levels.begin(), levels.end(), uint8_t(0));
    return levels;
}

struct SDepthCase {
    const char* Format; // -f
    const char* Output;
    const char* Recorded; // RecordedFormat of the output
};

void PrintTo(const SDepthCase& c, std::ostream* os)
{
    *os << c.Format << " " << c.Output;
}

class DepthFromGrey : public ::testing::TestWithParam<SDepthCase> {};

// A grey picture saved as depth or stencil keeps its levels in every
// container that holds the format, under the format's code, without a word;
// the file read back gives them to luminance: where a texture has no colour,
// grey and depth stand for each other.
TEST_P(DepthFromGrey, KeepsEveryLevelBothWays)
{
    const SDepthCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/grey.png", 16, 16, 1, GreyLevels());
    const SRunResult saved = RunCLI({"-i", "grey.png", "-f", c.Format, "-o", c.Output}, dir);
    ASSERT_EQ(saved.Status, 0) << saved.Err;
    EXPECT_EQ(saved.Err, "Saved texture to " + std::string(c.Output) + "\n");
    EXPECT_EQ(RecordedFormat(dir + "/" + c.Output), c.Recorded);

    const SRunResult back = RunCLI({"-i", c.Output, "-f", "l8", "-o", "back.zyn"}, dir);
    ASSERT_EQ(back.Status, 0) << back.Err;
    EXPECT_EQ(CZYNTexture(dir + "/back.zyn").Data, GreyLevels());
}

// GL_DEPTH_COMPONENT16 0x81A5, GL_DEPTH_COMPONENT32F 0x8CAC,
// GL_DEPTH24_STENCIL8 0x88F0, GL_STENCIL_INDEX8 0x8D48; VK_FORMAT_D16_UNORM
// 124, X8_D24_UNORM_PACK32 125, D32_SFLOAT 126, S8_UINT 127,
// D24_UNORM_S8_UINT 129. DDS holds none of them.
INSTANTIATE_TEST_SUITE_P(Containers, DepthFromGrey, ::testing::Values(
    SDepthCase{"d16", "out.ktx", "0x81A5"},
    SDepthCase{"d16", "out.ktx2", "124"},
    SDepthCase{"d16", "out.zyn", "type 4"},
    SDepthCase{"d32,SF", "out.ktx", "0x8CAC"},
    SDepthCase{"d32,SF", "out.ktx2", "126"},
    SDepthCase{"x8d24", "out.ktx2", "125"},
    SDepthCase{"x8d24", "out.zyn", "type 0"},
    SDepthCase{"d24s8", "out.ktx2", "129"},
    SDepthCase{"d24s8,UIN", "out.ktx", "0x88F0"},
    SDepthCase{"s8", "out.ktx", "0x8D48"},
    SDepthCase{"s8", "out.ktx2", "127"}),
    CaseNameFrom([](const SDepthCase& c) { return std::string(c.Format) + " " + c.Output; }));

// A depth file to every grey target of a plain picture: luminance and
// intensity read the depth as red always has, alpha is opaque.
TEST(DepthToGrey, LuminanceAndIntensityReadTheDepth)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/grey.png", 16, 16, 1, GreyLevels());
    ASSERT_EQ(RunCLI({"-i", "grey.png", "-f", "d16", "-o", "depth.ktx2"}, dir).Status, 0);
    const std::vector<uint8_t> levels = GreyLevels();
    std::vector<uint8_t> withAlpha, wide;
    for (uint8_t v : levels) {
        withAlpha.insert(withAlpha.end(), {v, 255});
        wide.insert(wide.end(), {v, v}); // v × 257
    }
    const std::pair<const char*, std::vector<uint8_t>> targets[] = {
        {"l8", levels}, {"i8", levels}, {"r8", levels}, {"l8a8", withAlpha}, {"l16", wide}};
    for (const auto& [format, expected] : targets) {
        SCOPED_TRACE(format);
        const SRunResult r = RunCLI({"-i", "depth.ktx2", "-f", format, "-o", "out.zyn"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(CZYNTexture(dir + "/out.zyn").Data, expected);
    }
}

} // namespace
