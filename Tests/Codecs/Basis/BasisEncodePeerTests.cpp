// Our encoders against basisu: textures of every shape encoded by us, written
// as .basis and KTX 2.0, pass its validation, and its unpacking of our .basis
// file gives exactly our own decode, image by image in order (each image of a
// case is a different picture, so a misplaced face or layer shows). The bytes
// do not depend on the number of jobs.
#include "BasisTestUtil.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/Basis/BasisEncode.h"

namespace basistest {
namespace {

struct SEncodeCase {
    const char* Name;
    ZYNTexLibPixelFormat Format;
    uint32_t Width, Height, Members, Faces, Levels;
    bool Alpha;
    uint32_t ColourSpace, Quality;
};

// Test names carry the case's name; gtest would print the record's bytes.
void PrintTo(const SEncodeCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A texture of the case's shape, every image (and level) its own picture.
CZYNTexture MakeSource(const SEncodeCase& c)
{
    CZYNTextureHeader header(PixelFormats::RGBA8, c.Height, c.Width, c.ColourSpace, UnsignedByteNorm);
    header.Header.NumArrayMembers = c.Members;
    header.Header.NumFaces = c.Faces;
    header.Header.NumMIPMaps = c.Levels;
    CZYNTexture t(header);
    uint32_t seed = 0;
    for (uint32_t level = 0; level < c.Levels; ++level)
        for (uint32_t member = 0; member < c.Members; ++member)
            for (uint32_t face = 0; face < c.Faces; ++face) {
                const CZYNTexture picture = MakePicture(t.GetWidth(level), t.GetHeight(level), seed++, c.Alpha);
                std::copy(picture.Data.begin(), picture.Data.end(), t.GetDataPtr(level, member, face, 0));
            }
    return t;
}

CZYNTexture Encode(const CZYNTexture& source, const SEncodeCase& c, uint32_t jobs)
{
    CZYNTexture t = source;
    STranscodeOptions options;
    options.PixelFormat = c.Format;
    options.ColourSpace = c.ColourSpace;
    options.Quality = c.Quality;
    options.JobCount = jobs;
    if (!TranscodeTexture(t, options).Ok())
        return CZYNTexture();
    return t;
}

MetaDataBlock GlobalBlock(const CZYNTexture& t)
{
    return t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
}

// The labels loaders choose by: basisu's dump of our .basis file names the
// texture type of the shape and says whether images have alpha (UASTC
// included); our KTX 2.0 descriptor declares RGB or RGBA UASTC by the same
// fact, sizes UASTC's one plane at 16 bytes a block and leaves every plane of
// supercompressed ETC1S unsized (0).
void ExpectLabelsOfShape(const SEncodeCase& c, const std::string& dir)
{
    const std::string info = BasisuInfo(dir, "ours.basis");
    const char* type = c.Faces == 6 ? "cubemap array" : c.Members > 1 ? "2D array" : "2D";
    EXPECT_NE(info.find(std::string("Texture type: ") + type + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Has alpha slices: ") + (c.Alpha ? "1" : "0")), std::string::npos) << info;
    const std::string image0 = info.substr(info.find("Image 0:"));
    EXPECT_EQ(image0.find(std::string("HasAlpha: ") + (c.Alpha ? "1" : "0")), image0.find("HasAlpha")) << info;

    const std::vector<uint32_t> dfd = DescriptorWords(dir + "/ours.ktx2");
    ASSERT_GE(dfd.size(), 11u);
    if (c.Format == BASISU_UASTC) {
        EXPECT_EQ(SampleChannel(dfd, 0), c.Alpha ? 3u : 0u); // RGBA or RGB
        EXPECT_EQ(dfd[5], 16u);
    } else {
        EXPECT_EQ(dfd[5], 0u);
        EXPECT_EQ(dfd[6], 0u);
    }
}

void CheckEncodeCase(const SEncodeCase& c)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const std::string dir = CaseFolder(c.Name);
    const CZYNTexture source = MakeSource(c);
    const CZYNTexture texture = Encode(source, c, 0);
    ASSERT_FALSE(texture.Data.empty()) << "encode failed";
    EXPECT_EQ(texture.GetPixelFormat(), c.Format);
    EXPECT_EQ(texture.GetColourSpace(), c.ColourSpace);
    for (const uint32_t jobs : {1u, 2u}) {
        const CZYNTexture again = Encode(source, c, jobs);
        EXPECT_EQ(again.Data, texture.Data) << jobs << " jobs";
        EXPECT_EQ(GlobalBlock(again).Data, GlobalBlock(texture).Data) << jobs << " jobs";
    }
    if (c.Format == BASISU_ETC1S) {
        basis::SBasisLZGlobal global;
        ASSERT_TRUE(GetBasisGlobalData(texture, global));
        EXPECT_EQ(basis::HasAlphaSlices(global), c.Alpha);
    }
    const CZYNTexture decoded = Decode(texture);
    ASSERT_FALSE(decoded.Data.empty());

    ExpectBasisuAcceptsOurs(texture, decoded, dir);
    ExpectLabelsOfShape(c, dir);
    ASSERT_TRUE(texture.SaveFile(dir + "/ours.zyn").Ok());
    // Every container gives back the same texture, and so the same decode.
    for (const char* file : {"/ours.basis", "/ours.ktx2", "/ours.zyn"}) {
        const CZYNTexture back(dir + file);
        EXPECT_EQ(back.Data, texture.Data) << file;
        EXPECT_EQ(back.GetNumArrayMembers(), texture.GetNumArrayMembers()) << file;
        EXPECT_EQ(back.GetNumFaces(), texture.GetNumFaces()) << file;
        EXPECT_EQ(back.GetNumMIPMaps(), texture.GetNumMIPMaps()) << file;
        EXPECT_EQ(GlobalBlock(back).Data, GlobalBlock(texture).Data) << file;
    }
}

constexpr ZYNTexLibPixelFormat E = BASISU_ETC1S, U = BASISU_UASTC;

// Sizes are mostly not multiples of 4; levels run down to 1 x 1.
const SEncodeCase kETC1SCases[] = {
    {"etc1s_q0", E, 37, 23, 1, 1, 1, false, 1, 0},
    {"etc1s_q1_linear", E, 45, 30, 1, 1, 1, false, 0, 1},
    {"etc1s_q2_alpha", E, 33, 17, 1, 1, 1, true, 1, 2},
    {"etc1s_q3_mipmaps", E, 50, 21, 1, 1, 6, false, 1, 3},
    {"etc1s_q4_alpha_mipmaps", E, 29, 19, 1, 1, 5, true, 1, 4},
    {"etc1s_1x1", E, 1, 1, 1, 1, 1, false, 1, 2},
    {"etc1s_column_alpha_mipmaps", E, 1, 17, 1, 1, 5, true, 1, 2},
    {"etc1s_row_mipmaps", E, 23, 2, 1, 1, 5, false, 0, 3},
    {"etc1s_cube_mipmaps", E, 12, 12, 1, 6, 4, false, 1, 2},
    {"etc1s_cube_alpha", E, 9, 9, 1, 6, 1, true, 1, 1},
    {"etc1s_array_alpha_mipmaps", E, 22, 14, 3, 1, 3, true, 1, 2},
    {"etc1s_array", E, 16, 8, 4, 1, 1, false, 0, 3},
};

// The same shapes for UASTC at its five levels.
const SEncodeCase kUASTCCases[] = {
    {"uastc_level0", U, 37, 23, 1, 1, 1, false, 1, 0},
    {"uastc_level1_linear", U, 45, 30, 1, 1, 1, false, 0, 1},
    {"uastc_level2_alpha", U, 33, 17, 1, 1, 1, true, 1, 2},
    {"uastc_level3_mipmaps", U, 50, 21, 1, 1, 6, false, 1, 3},
    {"uastc_level4_alpha_mipmaps", U, 29, 19, 1, 1, 5, true, 1, 4},
    {"uastc_cube_mipmaps", U, 12, 12, 1, 6, 4, true, 1, 2},
    {"uastc_array_alpha", U, 22, 14, 3, 1, 3, true, 1, 2},
};

class BasisEncodeETC1S : public ::testing::TestWithParam<SEncodeCase> {};
class BasisEncodeUASTC : public ::testing::TestWithParam<SEncodeCase> {};

TEST_P(BasisEncodeETC1S, ValidatesAndUnpacksAsWeDecode)
{
    CheckEncodeCase(GetParam());
}

TEST_P(BasisEncodeUASTC, ValidatesAndUnpacksAsWeDecode)
{
    CheckEncodeCase(GetParam());
}

// A volume of one level: each depth slice is its own image, slice order kept
// from our decode to basisu's unpacking of the .basis file.
TEST(BasisEncodeVolume, DepthSlicesUnpackInOrder)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const std::string dir = CaseFolder("etc1s_volume");
    CZYNTextureHeader header(PixelFormats::RGBA8, 10, 14, 1, UnsignedByteNorm);
    header.Header.Depth = 4;
    CZYNTexture source(header);
    for (uint32_t z = 0; z < 4; ++z) {
        const CZYNTexture picture = MakePicture(14, 10, z + 5, z == 2);
        std::copy(picture.Data.begin(), picture.Data.end(), source.GetDataPtr(0, 0, 0, z));
    }
    STranscodeOptions options;
    options.PixelFormat = BASISU_ETC1S;
    options.ColourSpace = 1;
    options.Quality = 2;
    CZYNTexture texture = source;
    ASSERT_TRUE(TranscodeTexture(texture, options).Ok());
    const CZYNTexture decoded = Decode(texture);
    ASSERT_FALSE(decoded.Data.empty());
    ASSERT_TRUE(texture.SaveFile(dir + "/ours.basis").Ok());
    EXPECT_TRUE(RunBasisu(dir, "-validate -file ours.basis"));
    ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file ours.basis"));
    const size_t slice = size_t(14) * 10 * 4;
    for (uint32_t z = 0; z < 4; ++z) {
        const uint8_t* ours = decoded.GetDataPtr(0, 0, 0, z);
        EXPECT_EQ(std::vector<uint8_t>(ours, ours + slice), ToolRGBA(dir, "ours", 0, z)) << "slice " << z;
    }
}

const auto kName = [](const ::testing::TestParamInfo<SEncodeCase>& info) { return std::string(info.param.Name); };
INSTANTIATE_TEST_SUITE_P(Shapes, BasisEncodeETC1S, ::testing::ValuesIn(kETC1SCases), kName);
INSTANTIATE_TEST_SUITE_P(Shapes, BasisEncodeUASTC, ::testing::ValuesIn(kUASTCCases), kName);

} // namespace
} // namespace basistest
