// Both directions against basisu: files it makes (.basis and KTX 2.0, ETC1S
// and UASTC, several qualities and shapes) load with the right shape and
// decode to exactly its RGBA32 unpacking; the files our writers make from
// them, and flat pictures of any size, pass its validation and unpack to the
// same pixels.
#include "BasisTestUtil.h"
#include "Codecs/Basis/BasisContainer.h"
#include "FlatETC1S.h"

#include <cstring>
#include <fstream>

namespace basistest {
namespace {

struct SPeerCase {
    const char* Name;
    uint32_t Width, Height, Sources;
    bool Alpha;
    const char* Options;
    bool KTX2;
    ZYNTexLibPixelFormat Format;
    uint32_t Members, Faces;
    bool Mipmapped;
    uint32_t ColourSpace;
};

const SPeerCase kCases[] = {
    {"etc1s_q1", 37, 23, 1, false, "-q 1", false, BASISU_ETC1S, 1, 1, false, 1},
    {"etc1s_q128", 64, 48, 1, false, "", false, BASISU_ETC1S, 1, 1, false, 1},
    {"etc1s_q255_linear", 45, 30, 1, false, "-q 255 -linear", false, BASISU_ETC1S, 1, 1, false, 0},
    {"etc1s_alpha_mipmaps", 33, 17, 1, true, "-mipmap", false, BASISU_ETC1S, 1, 1, true, 1},
    {"etc1s_cube_mipmaps", 16, 16, 6, false, "-tex_type cubemap -mipmap", false, BASISU_ETC1S, 1, 6, true, 1},
    {"etc1s_array_alpha", 20, 12, 3, true, "-tex_type 2darray", false, BASISU_ETC1S, 3, 1, false, 1},
    // Selector codebooks from the global palette alone, or mixed with sent entries (hybrid).
    {"etc1s_global_q1", 21, 13, 1, false, "-q 1 -global_sel_pal -no_hybrid_sel_cb", false, BASISU_ETC1S, 1, 1,
     false, 1},
    {"etc1s_global_q255_alpha_mipmaps", 17, 9, 1, true, "-q 255 -global_sel_pal -no_hybrid_sel_cb -mipmap", false,
     BASISU_ETC1S, 1, 1, true, 1},
    // More palette bits than the default 8 cost the encoder a search that grows with them.
    {"etc1s_global_bits", 16, 12, 1, false,
     "-global_sel_pal -no_hybrid_sel_cb -global_pal_bits 12 -global_mod_bits 2", false, BASISU_ETC1S, 1, 1, false, 1},
    {"etc1s_hybrid_q128_alpha_mipmaps", 18, 10, 1, true, "-global_sel_pal -mipmap", false, BASISU_ETC1S, 1, 1,
     true, 1},
    {"etc1s_hybrid_q200_bits", 24, 16, 1, false, "-q 200 -global_sel_pal -global_pal_bits 10 -global_mod_bits 4",
     false, BASISU_ETC1S, 1, 1, false, 1},
    {"uastc_level0", 37, 23, 1, false, "-uastc -uastc_level 0", false, BASISU_UASTC, 1, 1, false, 1},
    {"uastc_level2_alpha_mipmaps", 40, 28, 1, true, "-uastc -uastc_level 2 -mipmap", false, BASISU_UASTC, 1, 1,
     true, 1},
    // basisu marks UASTC files sRGB even with -linear.
    {"uastc_level3_alpha", 24, 20, 1, true, "-uastc -uastc_level 3 -linear", false, BASISU_UASTC, 1, 1, false, 1},
    {"uastc_cube", 8, 8, 6, true, "-uastc -uastc_level 1 -tex_type cubemap", false, BASISU_UASTC, 1, 6, false, 1},
    {"uastc_array", 12, 8, 2, false, "-uastc -tex_type 2darray -mipmap", false, BASISU_UASTC, 2, 1, true, 1},
    {"ktx2_etc1s_alpha_mipmaps", 33, 21, 1, true, "-ktx2 -mipmap", true, BASISU_ETC1S, 1, 1, true, 1},
    {"ktx2_etc1s_array", 16, 16, 2, false, "-ktx2 -tex_type 2darray -linear", true, BASISU_ETC1S, 2, 1, false, 0},
    {"ktx2_etc1s_cube", 12, 12, 6, true, "-ktx2 -tex_type cubemap -mipmap", true, BASISU_ETC1S, 1, 6, true, 1},
    {"ktx2_etc1s_hybrid_alpha_mipmaps", 13, 11, 1, true, "-ktx2 -global_sel_pal -mipmap", true, BASISU_ETC1S, 1,
     1, true, 1},
    {"ktx2_uastc_alpha_mipmaps", 30, 18, 1, true, "-ktx2 -ktx2_no_zstandard -uastc -mipmap", true, BASISU_UASTC,
     1, 1, true, 1},
    {"ktx2_uastc_cube", 8, 8, 6, false, "-ktx2 -ktx2_no_zstandard -uastc -tex_type cubemap", true, BASISU_UASTC, 1,
     6, false, 1},
};

uint32_t LevelsOf(uint32_t w, uint32_t h)
{
    uint32_t n = 1;
    while ((w | h) >> n)
        ++n;
    return n;
}

// Our .basis file against basisu's: the same slices in the same order with
// the same checksums (for ETC1S the checksum of the decoded ETC1 blocks).
void ExpectSameSlices(const std::string& ours, const std::string& theirs)
{
    const std::vector<uint8_t> a = zyntest::ReadFileBytes(ours), b = zyntest::ReadFileBytes(theirs);
    basis::CBasisFile fa, fb;
    ASSERT_EQ(fa.Open(a.data(), a.size()), basis::EBasisError::None);
    ASSERT_EQ(fb.Open(b.data(), b.size()), basis::EBasisError::None);
    EXPECT_EQ(fa.Header().TotalImages, fb.Header().TotalImages);
    EXPECT_EQ(fa.Header().Format, fb.Header().Format);
    EXPECT_EQ(fa.Header().TextureType, fb.Header().TextureType);
    // The alpha flag too, which transcoders read to pick an opaque or an alpha target.
    EXPECT_EQ(fa.Header().Flags, fb.Header().Flags);
    ASSERT_EQ(fa.Slices().size(), fb.Slices().size());
    for (size_t i = 0; i < fa.Slices().size(); ++i) {
        const basis::SBasisSlice &x = fa.Slices()[i], &y = fb.Slices()[i];
        EXPECT_EQ(x.ImageIndex, y.ImageIndex) << i;
        EXPECT_EQ(x.Level, y.Level) << i;
        EXPECT_EQ(x.OrigWidth, y.OrigWidth) << i;
        EXPECT_EQ(x.OrigHeight, y.OrigHeight) << i;
        EXPECT_EQ(x.FileSize, y.FileSize) << i;
        EXPECT_EQ(x.Flags, y.Flags) << i;
        EXPECT_EQ(x.CRC, y.CRC) << "slice " << i;
        EXPECT_EQ(0, std::memcmp(a.data() + x.FileOffset, b.data() + y.FileOffset, x.FileSize)) << i;
    }
}

// The supercompression global data of a KTX 2.0 file.
std::vector<uint8_t> GlobalData(const std::string& path)
{
    const std::vector<uint8_t> f = zyntest::ReadFileBytes(path);
    if (f.size() < 80)
        return {};
    uint64_t offset = 0, length = 0;
    std::memcpy(&offset, f.data() + 64, 8);
    std::memcpy(&length, f.data() + 72, 8);
    if (offset > f.size() || length > f.size() - offset)
        return {};
    return std::vector<uint8_t>(f.begin() + long(offset), f.begin() + long(offset + length));
}

class BasisPeer : public ::testing::TestWithParam<SPeerCase> {};

TEST_P(BasisPeer, DecodesAsBasisuAndWritesFilesItAccepts)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const SPeerCase& c = GetParam();
    const std::string dir = CaseFolder(c.Name);
    std::string inputs;
    for (uint32_t i = 0; i < c.Sources; ++i) {
        const std::string name = "src" + std::to_string(i) + ".png";
        ASSERT_TRUE(MakePicture(c.Width, c.Height, i, c.Alpha).SaveSurfaceImage(dir + "/" + name, 0, 0, 0).Ok());
        inputs += " -file " + name;
    }
    const std::string reference = std::string("ref.") + (c.KTX2 ? "ktx2" : "basis");
    ASSERT_TRUE(RunBasisu(dir, inputs + " " + c.Options + " -output_file " + reference));

    // Read: shape, format and colour space.
    const CZYNTexture texture(dir + "/" + reference);
    ASSERT_FALSE(texture.Data.empty());
    EXPECT_EQ(texture.GetPixelFormat(), c.Format);
    EXPECT_EQ(texture.GetNumArrayMembers(), c.Members);
    EXPECT_EQ(texture.GetNumFaces(), c.Faces);
    EXPECT_EQ(texture.GetNumMIPMaps(), c.Mipmapped ? LevelsOf(c.Width, c.Height) : 1u);
    EXPECT_EQ(texture.Header.Width, c.Width);
    EXPECT_EQ(texture.Header.Height, c.Height);
    EXPECT_EQ(texture.GetColourSpace(), c.ColourSpace);
    ExpectDecodesAsBasisu(texture, dir, c.KTX2);
    if (HasFatalFailure())
        return;
    if (!c.KTX2) {
        ExpectSameSlices(dir + "/ours.basis", dir + "/ref.basis");
    } else if (c.Format == BASISU_ETC1S) {
        // Each image keeps its own slice offsets, as basisu's global data has them.
        EXPECT_EQ(GlobalData(dir + "/ours.ktx2"), GlobalData(dir + "/ref.ktx2"));
        // Block footprint and planes (words 4 to 6) as basisu declares them:
        // supercompressed data sizes no plane.
        const std::vector<uint32_t> ours = DescriptorWords(dir + "/ours.ktx2"),
                                    theirs = DescriptorWords(dir + "/ref.ktx2");
        ASSERT_GE(ours.size(), 7u);
        ASSERT_GE(theirs.size(), 7u);
        EXPECT_EQ(std::vector<uint32_t>(ours.begin() + 4, ours.begin() + 7),
                  std::vector<uint32_t>(theirs.begin() + 4, theirs.begin() + 7));
    } else {
        // An opaque UASTC file declares RGB, one with alpha RGBA, as basisu's does.
        EXPECT_EQ(SampleChannel(DescriptorWords(dir + "/ours.ktx2"), 0),
                  SampleChannel(DescriptorWords(dir + "/ref.ktx2"), 0));
    }
    if (c.Format == BASISU_UASTC) {
        EXPECT_EQ(SampleChannel(DescriptorWords(dir + "/ours.ktx2"), 0), c.Alpha ? 3u : 0u);
    }

    ASSERT_TRUE(texture.SaveFile(dir + "/ours.zyn").Ok());
    for (const char* ours : {"/ours.basis", "/ours.ktx2", "/ours.zyn"}) {
        const CZYNTexture back(dir + ours);
        EXPECT_EQ(back.Data, texture.Data) << ours;
        EXPECT_EQ(back.GetColourSpace(), texture.GetColourSpace()) << ours;
        EXPECT_EQ(back.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData).Data,
                  texture.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData).Data)
            << ours;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BasisPeer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SPeerCase>& info) { return info.param.Name; });

// Flat pictures, each coded in a few kilobytes whatever its size, as the
// encoder codes them: basisu validates the files and we read them back to
// the flat colour, which is basisu's unpacking of the small one.
struct SFlatCase {
    const char* Name;
    uint32_t Width, Height;
    const char* Extension;
};

const SFlatCase kFlatCases[] = {
    {"basis64", 64, 64, "basis"},
    {"ktx2_64", 64, 64, "ktx2"},
    // 2.9 KB and 2.3 KB files, far below a kilobyte of file for each megabyte of texel data.
    {"basis8192", 8192, 8192, "basis"},
    {"ktx2_5800", 5800, 5800, "ktx2"},
};

class BasisFlatPeer : public ::testing::TestWithParam<SFlatCase> {};

TEST_P(BasisFlatPeer, BasisuValidatesAndWeReadItsColour)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const SFlatCase& c = GetParam();
    const std::string dir = CaseFolder(c.Name);
    const std::string name = std::string("flat.") + c.Extension;
    const std::vector<uint8_t> bytes = zyntest::FlatETC1SFile(c.Width, c.Height, c.Extension);
    ASSERT_FALSE(bytes.empty());
    zyntest::WriteFileBytes(dir + "/" + name, bytes);
    EXPECT_TRUE(RunBasisu(dir, "-validate -file " + name));

    const CZYNTexture decoded = Decode(CZYNTexture(dir + "/" + name));
    ASSERT_EQ(decoded.Data.size(), size_t(c.Width) * c.Height * 4);
    for (size_t i = 0; i < decoded.Data.size(); ++i)
        ASSERT_EQ(decoded.Data[i], i % 4 == 3 ? 255 : zyntest::kFlatETC1SGrey) << "byte " << i;
    // basisu writes RGBA32 images for .basis files only.
    if (std::string(c.Extension) == "basis" && c.Width * c.Height <= 64 * 64) {
        ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file " + name));
        EXPECT_EQ(ImagePixels(decoded, 0, 0, 0), ToolRGBA(dir, "flat", 0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BasisFlatPeer, ::testing::ValuesIn(kFlatCases),
                         [](const ::testing::TestParamInfo<SFlatCase>& info) { return info.param.Name; });

} // namespace
} // namespace basistest
