// ASTC files against astcenc: its files load with the right footprint, sizes
// and exactly its blocks; the files we write are byte-identical and decode
// with astcenc -dl like its own; HDR blocks read as HDR.
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zyntexture;

namespace {

const char* const kAstcenc = "/usr/bin/astcenc";
const char* const kConvert = "/usr/bin/convert";
const char* const kDir = "astc_peer";

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Path(const std::string& name)
{
    return std::string(kDir) + "/" + name;
}

bool SaveASTC(const CZYNTexture& t, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    return out.is_open() && t.WriteASTCFile(out);
}

class ASTCPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {kAstcenc, kConvert})
            if (!Shell(std::string("test -x ") + tool))
                FAIL() << "scripts/setup.sh installs every peer: " << tool << " is not installed";
        std::filesystem::create_directories(kDir);
    }
};

struct SCase {
    const char* footprint;
    uint32_t format;
    uint32_t depth; // slices of the input; 1 for a 2-D image
};

// 2-D and 3-D footprints, with image sizes that are not multiples of the block.
TEST_F(ASTCPeer, AstcencFilesLoadAndOurFilesDecodeTheSame)
{
    const SCase cases[] = {
        {"4x4", ASTC_4x4, 1}, {"6x6", ASTC_6x6, 1}, {"12x12", ASTC_12x12, 1}, {"3x3x3", ASTC_3x3x3, 5}, {"4x4x4", ASTC_4x4x4, 5},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.footprint);
        const std::string stem = Path(std::string("src_") + c.footprint);
        std::string zdim;
        if (c.depth == 1) {
            ASSERT_TRUE(Shell(std::string(kConvert) + " -size 27x14 gradient:#ff2000-#0030ff -alpha on -channel A -fx i/w +channel -depth 8 " +
                            stem + ".png"));
        } else {
            for (uint32_t z = 0; z < c.depth; ++z)
                ASSERT_TRUE(Shell(std::string(kConvert) + " -size 10x7 'gradient:rgb(" + std::to_string(40 * z) +
                                ",0,255)-rgb(255,255," + std::to_string(50 * z) + ")' " + stem + "_" + std::to_string(z) + ".png"));
            zdim = " -zdim " + std::to_string(c.depth);
        }
        const std::string theirs = stem + ".astc";
        ASSERT_TRUE(Shell(std::string(kAstcenc) + " -cl " + stem + ".png " + theirs + " " + c.footprint + " -fast" + zdim));
        const std::string bytes = ReadFileBytes(theirs);

        const CZYNTexture t(theirs);
        ASSERT_FALSE(t.Data.empty());
        EXPECT_EQ(t.GetPixelFormat(), uint64_t(c.format));
        EXPECT_EQ(t.Header.Width, c.depth == 1 ? 27u : 10u);
        EXPECT_EQ(t.Header.Height, c.depth == 1 ? 14u : 7u);
        EXPECT_EQ(t.Header.Depth, c.depth);
        EXPECT_TRUE(std::string(t.Data.begin(), t.Data.end()) == bytes.substr(16)) << "blocks differ from the file";

        const std::string ours = stem + "_ours.astc";
        ASSERT_TRUE(SaveASTC(t, ours));
        EXPECT_TRUE(ReadFileBytes(ours) == bytes);
        // Decoded by astcenc, our file gives the same image as its own.
        const char* ext = c.depth == 1 ? ".png" : ".dds";
        ASSERT_TRUE(Shell(std::string(kAstcenc) + " -dl " + theirs + " " + stem + "_theirs_dec" + ext));
        ASSERT_TRUE(Shell(std::string(kAstcenc) + " -dl " + ours + " " + stem + "_ours_dec" + ext));
        // astcenc leaves a reserved word of its DDS header uninitialised, so
        // 3-D results are compared from their pixel data on.
        const size_t skip = c.depth == 1 ? 0 : 128;
        const std::string decoded = ReadFileBytes(stem + "_ours_dec" + ext);
        ASSERT_GT(decoded.size(), skip);
        EXPECT_TRUE(decoded.substr(skip) == ReadFileBytes(stem + "_theirs_dec" + ext).substr(skip));
        if (c.depth > 1) {
            // astcenc writes 3-D results as volume DDS files (24-bit, red in the
            // low byte): a second peer for the DDS reader.
            const CZYNTexture volume(stem + "_ours_dec.dds");
            ASSERT_FALSE(volume.Data.empty());
            EXPECT_EQ(volume.GetPixelFormat(), PixelFormats::RGB8);
            EXPECT_EQ(volume.Header.Depth, c.depth);
            EXPECT_EQ(volume.Header.Width, 10u);
            EXPECT_TRUE(std::string(volume.Data.begin(), volume.Data.end()) == decoded.substr(128));
        }
    }
}

// A texture made here, not read from astcenc, decodes with astcenc -dl.
TEST_F(ASTCPeer, OurOwnTextureDecodes)
{
    // A void-extent block (constant colour) is valid in every LDR decoder: it
    // fills the whole 8x8 image with one RGBA value.
    CZYNTextureHeader header(ASTC_8x8, 8, 8, 0, 0);
    CZYNTexture t(header);
    const uint8_t voidExtent[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF};
    ASSERT_EQ(t.Data.size(), 16u);
    std::copy(std::begin(voidExtent), std::end(voidExtent), t.Data.begin());
    const std::string ours = Path("constant.astc");
    ASSERT_TRUE(SaveASTC(t, ours));
    ASSERT_TRUE(Shell(std::string(kAstcenc) + " -dl " + ours + " " + Path("constant.png")));
    ASSERT_TRUE(Shell(std::string(kConvert) + " " + Path("constant.png") + " -depth 8 rgba:" + Path("constant.rgba")));
    const std::string pixels = ReadFileBytes(Path("constant.rgba"));
    ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
    std::string expected;
    for (int i = 0; i < 8 * 8; ++i)
        expected += std::string("\xFF\x80\x00\xFF", 4);
    EXPECT_TRUE(pixels == expected);
}

} // namespace

namespace {

// Every texel of a texture as float RGBA, through the transcoder.
std::vector<float> FloatRGBA(CZYNTexture texture)
{
    STranscodeOptions options;
    options.PixelFormat = PixelFormats::RGBA32;
    std::fill(options.ChannelTypes, options.ChannelTypes + 4, uint32_t(SignedFloat));
    options.ColourSpace = eLinearRGB;
    if (!TranscodeTexture(texture, options).Ok())
        return {};
    std::vector<float> out(texture.Data.size() / 4);
    std::memcpy(out.data(), texture.Data.data(), out.size() * 4);
    return out;
}

// A linear float picture with values well above 1, written as Radiance HDR.
CZYNTexture MakeHDRSource(const std::string& path)
{
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGB32, 8, 12, eLinearRGB, SignedFloat));
    for (uint32_t i = 0; i < 12 * 8; ++i) {
        const float rgb[3] = {0.25f * float(i % 12), 8.0f / float(1 + i / 12), 0.5f};
        std::memcpy(&t.Data[size_t(i) * 12], rgb, 12);
    }
    EXPECT_TRUE(t.SaveSurfaceImage(path, 0, 0, 0).Ok());
    return t;
}

void ExpectSameFloats(const std::vector<float>& ours, const std::vector<float>& theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_FALSE(ours.empty());
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], theirs[i], std::abs(theirs[i]) / 1024.0f) << "sample " << i;
}

// The .astc header has no profile, so HDR is told from the blocks: astcenc's
// -ch and -cH files and the HDR files we write read back as HDR (half floats,
// linear) and decode as astcenc -dh decodes them; its LDR files stay LDR.
TEST_F(ASTCPeer, HDRBlocksReadAsHDR)
{
    CZYNTexture source = MakeHDRSource(Path("hdr_src.hdr"));
    const std::vector<float> sourceFloats = FloatRGBA(source);
    struct SFile {
        const char* Name;
        const char* Mode; // astcenc's compression mode; null for our own encode
        bool HDR;
    } files[] = {{"ch", "-ch", true}, {"cH", "-cH", true}, {"cl", "-cl", false}, {"ours", nullptr, true}};
    for (const SFile& f : files) {
        SCOPED_TRACE(f.Name);
        const std::string file = Path(std::string("hdr_") + f.Name + ".astc");
        if (f.Mode) {
            ASSERT_TRUE(Shell(std::string(kAstcenc) + " " + f.Mode + " " + Path("hdr_src.hdr") + " " + file +
                              " 4x4 -fast"));
        } else {
            CZYNTexture encoded = source;
            STranscodeOptions options;
            options.PixelFormat = ASTC_4x4;
            std::fill(options.ChannelTypes, options.ChannelTypes + 4, uint32_t(SignedFloat));
            options.Quality = 0;
            ASSERT_TRUE(TranscodeTexture(encoded, options).Ok());
            ASSERT_TRUE(SaveASTC(encoded, file));
        }
        const CZYNTexture back(file);
        ASSERT_FALSE(back.Data.empty());
        EXPECT_EQ(back.GetChannelType(), f.HDR ? uint32_t(SignedFloat) : uint32_t(UnsignedByteNorm));
        EXPECT_EQ(back.GetColourSpace(), uint32_t(eLinearRGB));
        if (!f.HDR)
            continue;
        const std::string decoded = Path(std::string("hdr_") + f.Name + "_dec.exr");
        ASSERT_TRUE(Shell(std::string(kAstcenc) + " -dh " + file + " " + decoded));
        const std::vector<float> ours = FloatRGBA(back);
        ExpectSameFloats(ours, FloatRGBA(CZYNTexture(decoded)));
        // Values above 1 survive, where an LDR decode would clamp or show the error colour.
        EXPECT_GT(*std::max_element(ours.begin(), ours.end()), 4.0f);
    }
}

// KTX 1.1 shares one OpenGL code between LDR and HDR ASTC, so its reader
// tells them apart by the blocks as the .astc reader does: astcenc's HDR
// blocks moved into a KTX 1.1 file read back as HDR and decode as astcenc
// -dh decodes them; its LDR blocks stay LDR.
TEST_F(ASTCPeer, HDRBlocksInKTX1ReadAsHDR)
{
    MakeHDRSource(Path("ktx_src.hdr"));
    for (const char* mode : {"-ch", "-cl"}) {
        SCOPED_TRACE(mode);
        const bool hdr = std::string(mode) == "-ch";
        const std::string file = Path(std::string("ktx_") + (mode + 1) + ".astc");
        ASSERT_TRUE(Shell(std::string(kAstcenc) + " " + mode + " " + Path("ktx_src.hdr") + " " + file + " 6x6 -fast"));
        const CZYNTexture astc(file);
        ASSERT_FALSE(astc.Data.empty());
        const std::string ktx = Path(std::string("ktx_") + (mode + 1) + ".ktx");
        {
            std::ofstream out(ktx, std::ios::binary);
            ASSERT_TRUE(astc.WriteKTX1File(out));
        }
        const CZYNTexture back(ktx);
        ASSERT_FALSE(back.Data.empty());
        EXPECT_EQ(back.GetPixelFormat(), uint64_t(ASTC_6x6));
        EXPECT_EQ(back.GetChannelType(), hdr ? uint32_t(SignedFloat) : uint32_t(UnsignedByteNorm));
        EXPECT_EQ(back.GetColourSpace(), uint32_t(eLinearRGB));
        EXPECT_TRUE(back.Data == astc.Data);
        if (!hdr)
            continue;
        const std::string decoded = Path("ktx_ch_dec.exr");
        ASSERT_TRUE(Shell(std::string(kAstcenc) + " -dh " + file + " " + decoded));
        const std::vector<float> ours = FloatRGBA(back);
        ExpectSameFloats(ours, FloatRGBA(CZYNTexture(decoded)));
        EXPECT_GT(*std::max_element(ours.begin(), ours.end()), 4.0f);
    }
}

} // namespace
