// KTX 1.1 against a tool that is not ours: astcenc reads and writes KTX files
// of uncompressed RGBA8 and half-float data and of ASTC blocks.
#include "KTX1TestUtil.h"

#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace zyntexture;
using namespace ktx1test;

namespace {

const char* const kAstcenc = "/usr/bin/astcenc";
const char* const kConvert = "/usr/bin/convert";

bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// 8-bit pixels of an image file ("rgb" or "rgba"), decoded by ImageMagick.
std::string DecodeWithImageMagick(const std::string& path, const std::string& layout = "rgba")
{
    const std::string raw = path + "." + layout;
    if (!RunTool(std::string(kConvert) + " " + path + " -depth 8 " + layout + ":" + raw))
        return {};
    return ReadFile(raw);
}

bool ToolsPresent()
{
    return std::ifstream(kAstcenc).good() && std::ifstream(kConvert).good();
}

float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 31;
    const int mantissa = h & 1023;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    if (exponent == 31)
        return sign * INFINITY;
    return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

uint16_t FloatToHalf(float f) // exact for the values the tests use
{
    if (f == 0.0f)
        return 0;
    int exponent = 0;
    const float m = std::frexp(f, &exponent); // f = m * 2^exponent, m in [0.5, 1)
    return uint16_t(((exponent + 14) << 10) | (uint16_t(std::lround(m * 2048.0f)) & 1023));
}

// An image of 4 x 4 blocks of one colour each: ASTC stores such blocks
// exactly, so a compress and decompress round trip gives the texels back.
// Every block differs, so flipped or shifted images show.
std::vector<uint8_t> SolidBlockRGBA8(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t bx = x / 4, by = y / 4;
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(bx * 40 + 10);
            p[1] = uint8_t(by * 50 + 20);
            p[2] = uint8_t((bx + by) * 30);
            p[3] = uint8_t(255 - by * 30);
        }
    return pixels;
}

class AstcencPeer : public ::testing::Test {
protected:
    // Tests run as parallel processes in one folder: every file name starts
    // with the test's own name.
    static std::string Prefix()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("ktx1_") + info->test_suite_name() + "_" + info->name();
        for (char& ch : name)
            if (ch == '/')
                ch = '_';
        return name;
    }

    void SetUp() override
    {
        if (!ToolsPresent())
            FAIL() << "scripts/setup.sh installs every peer: " << "astcenc or ImageMagick missing";
        const std::string p = Prefix();
        m_Source = p + "_src.png";
        m_Opaque = p + "_opaque.png";
        // Small photograph-like sources: smooth gradients, with and without alpha.
        ASSERT_TRUE(RunTool(std::string(kConvert) +
                            " -size 26x22 gradient:red-blue \\( -size 26x22 gradient:white-gray20 \\)"
                            " -alpha off -compose copy_opacity -composite PNG32:" + m_Source));
        ASSERT_TRUE(RunTool(std::string(kConvert) + " -size 26x22 gradient:yellow-navy PNG24:" + m_Opaque));
    }

    std::string m_Source, m_Opaque;
};

struct SUncompressedCase {
    const char* name;
    bool opaque;
    uint64_t format;
    const char* layout;
};

class AstcencUncompressed : public AstcencPeer, public ::testing::WithParamInterface<SUncompressedCase> {};

// astcenc writes decoded images as KTX 1.1: RGBA8, or RGB8 (rows of 78 bytes,
// so padded) for an opaque image. They load with their format and pixels.
TEST_P(AstcencUncompressed, KTXFromAstcencLoadsWithItsPixels)
{
    const SUncompressedCase& c = GetParam();
    const std::string base = Prefix();
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + (c.opaque ? m_Opaque : m_Source) + " " + base + ".astc 6x6 -medium -j 1"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + base + ".astc " + base + ".ktx"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + base + ".astc " + base + ".png"));

    const CZYNTexture loaded(base + ".ktx");
    ASSERT_FALSE(loaded.Data.empty());
    EXPECT_EQ(loaded.GetPixelFormat(), c.format);
    EXPECT_EQ(loaded.GetChannelType(), uint32_t(UnsignedByteNorm));
    EXPECT_EQ(loaded.Header.Width, 26u);
    EXPECT_EQ(loaded.Header.Height, 22u);
    EXPECT_EQ(loaded.GetNumMIPMaps(), 1u);
    const std::string expected = DecodeWithImageMagick(base + ".png", c.layout);
    ASSERT_EQ(expected.size(), loaded.Data.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), loaded.Data.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, AstcencUncompressed,
                         ::testing::Values(SUncompressedCase{"rgba", false, PixelFormats::RGBA8, "rgba"},
                                           SUncompressedCase{"rgb", true, PixelFormats::RGB8, "rgb"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AstcencPeer, HalfFloatKTXFromAstcencLoadsWithItsValues)
{
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + m_Source + " " + Prefix() + "_peer_h.astc 4x4 -medium -j 1"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dh " + Prefix() + "_peer_h.astc " + Prefix() + "_peer_hdr.ktx"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + Prefix() + "_peer_h.astc " + Prefix() + "_peer_h.png"));

    const CZYNTexture loaded(Prefix() + "_peer_hdr.ktx");
    ASSERT_FALSE(loaded.Data.empty());
    EXPECT_EQ(loaded.GetPixelFormat(), PixelFormats::RGBA16);
    EXPECT_EQ(loaded.GetChannelType(), uint32_t(SignedFloat));
    const std::string ldr = DecodeWithImageMagick(Prefix() + "_peer_h.png");
    ASSERT_EQ(ldr.size() * 2, loaded.Data.size());
    for (size_t i = 0; i < ldr.size(); ++i) {
        uint16_t half = 0;
        std::memcpy(&half, loaded.Data.data() + 2 * i, 2);
        ASSERT_NEAR(HalfToFloat(half) * 255.0f, float(uint8_t(ldr[i])), 1.0f) << i;
    }
}

struct SFootprint {
    const char* name;
    uint32_t id;
};

class AstcencBlocks : public AstcencPeer, public ::testing::WithParamInterface<SFootprint> {};

// astcenc writes ASTC blocks into KTX 1.1: the same blocks as in its .astc
// output must load, with the right format.
TEST_P(AstcencBlocks, CompressedKTXFromAstcencHoldsTheSameBlocks)
{
    const std::string cmd = std::string(kAstcenc) + " -cl " + m_Source + " " + Prefix() + "_blocks.";
    const std::string args = std::string(" ") + GetParam().name + " -fast -j 1";
    ASSERT_TRUE(RunTool(cmd + "ktx" + args));
    ASSERT_TRUE(RunTool(cmd + "astc" + args));
    const CZYNTexture loaded(Prefix() + "_blocks.ktx");
    ASSERT_FALSE(loaded.Data.empty());
    EXPECT_EQ(loaded.GetPixelFormat(), uint64_t(GetParam().id));
    EXPECT_EQ(loaded.Header.Width, 26u);
    EXPECT_EQ(loaded.Header.Height, 22u);
    const std::string astc = ReadFile(Prefix() + "_blocks.astc");
    ASSERT_EQ(astc.size(), 16 + loaded.Data.size());
    EXPECT_TRUE(std::equal(astc.begin() + 16, astc.end(), loaded.Data.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
}

INSTANTIATE_TEST_SUITE_P(Footprints, AstcencBlocks,
                         ::testing::Values(SFootprint{"4x4", ASTC_4x4}, SFootprint{"6x6", ASTC_6x6},
                                           SFootprint{"12x12", ASTC_12x12}),
                         [](const auto& info) { return std::string("f") + info.param.name; });

// Our ASTC KTX file decodes in astcenc exactly like astcenc's own .astc file.
TEST_F(AstcencPeer, AstcencDecodesOurASTCKTX)
{
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + m_Source + " " + Prefix() + "_ours_src.astc 5x5 -medium -j 1"));
    const std::string astc = ReadFile(Prefix() + "_ours_src.astc");
    CZYNTexture texture = MakeTexture(ASTC_5x5, UnsignedByteNorm, 0, {26, 22, 1, 1, 1, 1});
    ASSERT_EQ(astc.size(), 16 + texture.Data.size());
    std::copy(astc.begin() + 16, astc.end(), texture.Data.begin());
    WriteFile(Prefix() + "_ours_blocks.ktx", WriteKTX1(texture));

    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + Prefix() + "_ours_blocks.ktx " + Prefix() + "_ours_blocks.png"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + Prefix() + "_ours_src.astc " + Prefix() + "_ours_ref.png"));
    const std::string ours = DecodeWithImageMagick(Prefix() + "_ours_blocks.png");
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, DecodeWithImageMagick(Prefix() + "_ours_ref.png"));
}

// Our RGBA8 KTX file is astcenc's compression input: the texels survive a
// compress and decompress round trip of solid blocks, in the same places.
TEST_F(AstcencPeer, AstcencCompressesOurRGBA8KTX)
{
    CZYNTexture texture = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {16, 12, 1, 1, 1, 1});
    const std::vector<uint8_t> pixels = SolidBlockRGBA8(16, 12);
    texture.Data = pixels;
    WriteFile(Prefix() + "_ours_rgba8.ktx", WriteKTX1(texture));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + Prefix() + "_ours_rgba8.ktx " + Prefix() + "_ours_rgba8.astc 4x4 -medium -j 1"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + Prefix() + "_ours_rgba8.astc " + Prefix() + "_ours_rgba8.png"));
    const std::string decoded = DecodeWithImageMagick(Prefix() + "_ours_rgba8.png");
    ASSERT_EQ(decoded.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(int(uint8_t(decoded[i])), int(pixels[i]), 1) << i;
}

// BGRA8 goes out with a sized internal format that keeps the colour space and
// glFormat GL_BGRA: astcenc takes our file as input with every channel in its
// place, and our reader gives back the order and the colour space.
TEST_F(AstcencPeer, AstcencCompressesOurBGRA8KTXWithItsChannelsInPlace)
{
    const std::vector<uint8_t> rgba = SolidBlockRGBA8(16, 12);
    for (const uint32_t space : {uint32_t(eLinearRGB), uint32_t(esRGB)}) {
        SCOPED_TRACE(space);
        CZYNTexture texture = MakeTexture(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, space,
                                          {16, 12, 1, 1, 1, 1});
        for (size_t p = 0; p < rgba.size(); p += 4) {
            const uint8_t bgra[4] = {rgba[p + 2], rgba[p + 1], rgba[p], rgba[p + 3]};
            std::copy(bgra, bgra + 4, texture.Data.begin() + std::ptrdiff_t(p));
        }
        const std::string file = WriteKTX1(texture);
        EXPECT_EQ(U32At(file, 28), space == esRGB ? 0x8C43u : 0x8058u) << "glInternalFormat";
        EXPECT_EQ(U32At(file, 24), 0x80E1u) << "glFormat";
        const std::string base = Prefix() + "_" + std::to_string(space);
        WriteFile(base + ".ktx", file);
        ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + base + ".ktx " + base + ".astc 4x4 -medium -j 1"));
        ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + base + ".astc " + base + ".png"));
        const std::string decoded = DecodeWithImageMagick(base + ".png");
        ASSERT_EQ(decoded.size(), rgba.size());
        for (size_t i = 0; i < rgba.size(); ++i)
            ASSERT_NEAR(int(uint8_t(decoded[i])), int(rgba[i]), 1) << i;

        const CZYNTexture back(base + ".ktx");
        EXPECT_EQ(back.GetPixelFormat(), texture.GetPixelFormat());
        EXPECT_EQ(back.GetColourSpace(), space);
        EXPECT_EQ(back.Data, texture.Data);
    }
}

struct SFloatCase {
    const char* name;
    uint64_t format;
};

class AstcencFloat : public AstcencPeer, public ::testing::WithParamInterface<SFloatCase> {};

// Half and single float KTX files are astcenc's HDR compression input; its
// half-float KTX output comes back through our reader with the values.
TEST_P(AstcencFloat, AstcencCompressesOurFloatKTX)
{
    const bool half = GetParam().format == PixelFormats::RGBA16;
    CZYNTexture texture = MakeTexture(GetParam().format, SignedFloat, 0, {16, 12, 1, 1, 1, 1});
    const std::vector<uint8_t> pixels = SolidBlockRGBA8(16, 12);
    std::vector<float> values(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        values[i] = float(pixels[i]) / 64.0f; // up to about 4: beyond LDR
        const uint16_t h = FloatToHalf(values[i]);
        if (half)
            std::memcpy(texture.Data.data() + 2 * i, &h, 2);
        else
            std::memcpy(texture.Data.data() + 4 * i, &values[i], 4);
    }
    const std::string base = Prefix();
    WriteFile(base + ".ktx", WriteKTX1(texture));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -ch " + base + ".ktx " + base + ".astc 4x4 -medium -j 1"));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dh " + base + ".astc " + base + "_out.ktx"));
    const CZYNTexture back(base + "_out.ktx");
    ASSERT_EQ(back.GetPixelFormat(), PixelFormats::RGBA16);
    ASSERT_EQ(back.Data.size(), values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        uint16_t h = 0;
        std::memcpy(&h, back.Data.data() + 2 * i, 2);
        ASSERT_NEAR(HalfToFloat(h), values[i], values[i] / 256.0f + 1e-3f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AstcencFloat,
                         ::testing::Values(SFloatCase{"half", PixelFormats::RGBA16},
                                           SFloatCase{"float", PixelFormats::RGBA32}),
                         [](const auto& info) { return std::string(info.param.name); });

// A volume written by us is compressed by astcenc with a 3-D footprint into
// its KTX output, which loads with that footprint and decodes to our texels.
TEST_F(AstcencPeer, VolumeRoundTripThroughAstcenc)
{
    const uint32_t w = 8, h = 8, d = 8;
    CZYNTexture volume = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, {w, h, d, 1, 1, 1});
    for (uint32_t z = 0; z < d; ++z) {
        const std::vector<uint8_t> slice = SolidBlockRGBA8(w, h);
        for (size_t i = 0; i < slice.size(); ++i)
            volume.Data[z * slice.size() + i] = uint8_t(slice[i] + (i % 4 == 2 ? z / 4 * 60 : 0));
    }
    WriteFile(Prefix() + "_ours_volume.ktx", WriteKTX1(volume));
    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + Prefix() + "_ours_volume.ktx " + Prefix() + "_volume.ktx 4x4x4 -medium -j 1"));
    const CZYNTexture blocks(Prefix() + "_volume.ktx");
    ASSERT_FALSE(blocks.Data.empty());
    EXPECT_EQ(blocks.GetPixelFormat(), uint64_t(ASTC_4x4x4));
    EXPECT_EQ(blocks.Header.Depth, d);
    EXPECT_EQ(blocks.Data.size(), size_t(2 * 2 * 2 * 16));

    ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + Prefix() + "_volume.ktx " + Prefix() + "_volume_out.ktx"));
    const CZYNTexture decoded(Prefix() + "_volume_out.ktx");
    ASSERT_EQ(decoded.Data.size(), volume.Data.size());
    for (size_t i = 0; i < volume.Data.size(); ++i)
        ASSERT_NEAR(int(decoded.Data[i]), int(volume.Data[i]), 1) << i;
}

// Files one texel high, as we write them, in astcenc: a row of RGBA8 texels
// is a 1-D texture (pixelHeight 0), which astcenc compresses; a volume one
// texel high and a row of ASTC blocks declare their height of 1, and astcenc
// compresses or decodes them. Each comes back as our texels.
TEST_F(AstcencPeer, AstcencReadsOurFilesOneTexelHigh)
{
    struct SCase {
        const char* Name;
        uint64_t Format;
        SShape Shape;
        const char* Footprint; // for uncompressed files, astcenc's block size
    };
    const SCase cases[] = {
        {"row", PixelFormats::RGBA8, {13, 1}, "4x4"},
        {"volume", PixelFormats::RGBA8, {13, 1, 5}, "4x4x4"},
        {"astc_row", ASTC_4x4, {13, 1}, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string prefix = Prefix() + "_" + c.Name;
        CZYNTexture texels = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 0, c.Shape);
        const std::vector<uint8_t> slice = SolidBlockRGBA8(c.Shape.Width, c.Shape.Height);
        // Blue differs from slice to slice, alpha from block to block (an
        // opaque picture would come back as RGB).
        for (size_t i = 0; i < texels.Data.size(); ++i)
            texels.Data[i] = uint8_t(slice[i % slice.size()] + (i % 4 == 2 ? i / slice.size() * 9 : 0) -
                                     (i % 4 == 3 ? i % slice.size() / 16 * 20 + 10 : 0));
        CZYNTexture file = texels;
        if (c.Format != PixelFormats::RGBA8) {
            STranscodeOptions options;
            options.PixelFormat = c.Format;
            options.ColourSpace = eLinearRGB;
            ASSERT_TRUE(TranscodeTexture(file, options).Ok());
        }
        WriteFile(prefix + "_ours.ktx", WriteKTX1(file));
        std::string blocks = prefix + "_ours.ktx";
        if (c.Footprint) {
            blocks = prefix + ".astc";
            ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -cl " + prefix + "_ours.ktx " + blocks + " " + c.Footprint +
                                " -medium -j 1"));
        }
        ASSERT_TRUE(RunTool(std::string(kAstcenc) + " -dl " + blocks + " " + prefix + "_out.ktx"));
        const CZYNTexture decoded(prefix + "_out.ktx");
        EXPECT_EQ(decoded.Header.Width, c.Shape.Width);
        EXPECT_EQ(decoded.Header.Height, 1u);
        EXPECT_EQ(decoded.Header.Depth, c.Shape.Depth);
        ASSERT_EQ(decoded.Data.size(), texels.Data.size());
        for (size_t i = 0; i < texels.Data.size(); ++i)
            ASSERT_NEAR(int(decoded.Data[i]), int(texels.Data[i]), 1) << i;
    }
}

} // namespace
