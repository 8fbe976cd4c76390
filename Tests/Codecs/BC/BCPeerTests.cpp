// Both directions against codecs that are not ours: libsquish (linked into
// this test only) and nvcompress/nvdecompress through DDS files.
//
// Our decoder and theirs agree exactly on every pixel: endpoints, the thirds
// of four-colour blocks (rounded down), BC1's three-colour blocks, explicit
// and interpolated alpha, BC4 and BC5.
#include "BCTestUtil.h"
#include "TestFiles.h"

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>

namespace bctest {
namespace {

const char* const kConvert = "/usr/bin/convert";

int SquishFlags(uint32_t id)
{
    switch (id) {
    case BC1: return squish::kDxt1;
    case DXT2:
    case BC2: return squish::kDxt3;
    case DXT4:
    case BC3: return squish::kDxt5;
    case BC4: return squish::kBc4;
    default: return squish::kBc5;
    }
}

// libsquish decodes BC4 and BC5 blocks wrongly (as colour blocks), but its
// BC3 alpha decoder reads the same interpolated blocks: each part is decoded
// as the alpha of a BC3 block.
void SquishDecodeBlock(const uint8_t* block, uint32_t id, uint8_t pixels[64])
{
    if (id != BC4 && id != BC5) {
        squish::Decompress(pixels, block, SquishFlags(id));
        return;
    }
    std::memset(pixels, 0, 64);
    for (uint32_t part = 0; part < (id == BC4 ? 1u : 2u); ++part) {
        uint8_t bc3[16] = {};
        std::memcpy(bc3, block + 8 * part, 8);
        uint8_t rgba[64];
        squish::Decompress(rgba, bc3, squish::kDxt5);
        for (uint32_t k = 0; k < 16; ++k)
            pixels[4 * k + part] = rgba[4 * k + 3];
    }
    for (uint32_t k = 0; k < 16; ++k)
        pixels[4 * k + 3] = 255;
}

std::vector<uint8_t> SquishDecode(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h, uint32_t id)
{
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const uint32_t across = (w + 3) / 4;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < across; ++bx) {
            uint8_t pixels[64];
            SquishDecodeBlock(&blocks[(size_t(by) * across + bx) * BlockBytes(id)], id, pixels);
            for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < w; ++x)
                    std::memcpy(&out[(size_t(by * 4 + y) * w + bx * 4 + x) * 4], pixels + 4 * (4 * y + x), 4);
        }
    return out;
}

// Two decodings of the same w x h pixels agree exactly.
void ExpectSameDecoding(uint32_t w, uint32_t h, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * w + x) * 4 + c;
                if (ours[i] != theirs[i] && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": ours " << int(ours[i])
                                  << ", theirs " << int(theirs[i]);
            }
    EXPECT_EQ(mismatches, 0u);
}

const char* const kFixtureNames[] = {"smooth", "gradient", "noise", "cutout"};

TEST(BCSquish, OurBlocksDecodeWithSquish)
{
    const uint32_t sizes[][2] = {{24, 16}, {13, 9}};
    for (const SFormat& f : Formats())
        for (const char* name : kFixtureNames)
            for (const auto& s : sizes) {
                SCOPED_TRACE(std::string(f.Name) + " " + name + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
                const std::vector<uint8_t> px = MakeFixture(name, s[0], s[1]);
                std::vector<uint8_t> blocks(EncodedSize(f.Id, s[0], s[1]));
                EXPECT_NE(CompressBC(px.data(), blocks.data(), s[0], s[1], f.Id, false), 0u);
                const std::vector<uint8_t> theirs = SquishDecode(blocks, s[0], s[1], f.Id);
                const std::vector<uint8_t> ours = DecodeToRGBA(blocks, s[0], s[1], f.Id);
                ExpectSameDecoding(s[0], s[1], ours, theirs);
                // Squish's pixels are as close to the source as ours.
                uint32_t colours = 0;
                bool alpha = false;
                KeptChannels(f.Id, colours, alpha);
                const size_t pixels = size_t(s[0]) * s[1];
                EXPECT_NEAR(PSNR(px.data(), theirs.data(), pixels, 4, 0, colours),
                            PSNR(px.data(), ours.data(), pixels, 4, 0, colours), 0.3);
            }
}

TEST(BCSquish, SquishBlocksDecodeWithOurs)
{
    const uint32_t sizes[][2] = {{24, 16}, {12, 8}};
    for (const SFormat& f : Formats())
        for (const char* name : kFixtureNames)
            for (const auto& s : sizes)
                for (int fit : {squish::kColourRangeFit, squish::kColourClusterFit}) {
                    SCOPED_TRACE(std::string(f.Name) + " " + name + " " + std::to_string(s[0]) + " fit " + std::to_string(fit));
                    const std::vector<uint8_t> px = MakeFixture(name, s[0], s[1]);
                    std::vector<uint8_t> blocks(EncodedSize(f.Id, s[0], s[1]));
                    ASSERT_EQ(size_t(squish::GetStorageRequirements(int(s[0]), int(s[1]), SquishFlags(f.Id))), blocks.size());
                    squish::CompressImage(px.data(), int(s[0]), int(s[1]), blocks.data(), SquishFlags(f.Id) | fit);
                    ExpectSameDecoding(s[0], s[1], DecodeToRGBA(blocks, s[0], s[1], f.Id),
                                       SquishDecode(blocks, s[0], s[1], f.Id));
                }
}

// Our encoder stays near libsquish's fastest fit on smooth content.
// squish's best colour search (iterative cluster fit) and its alpha and
// BC4/BC5 encoder against ours on the fixtures: ours is as good (within
// 0.02 dB: on pure noise either search may find a few blocks the other
// misses), decoded by our decoder and by squish's alike. BC2's explicit alpha
// is fixed by the format's rule (alpha >> 4) and not compared.
TEST(BCSquish, EncoderAtLeastSquishClusterFit)
{
    for (const SFormat& f : Formats())
        for (const char* name : kFixtureNames) {
            if (f.Id == DXT2 || f.Id == DXT4)
                continue; // encoded as BC2 and BC3
            SCOPED_TRACE(std::string(f.Name) + " " + name);
            const uint32_t w = 32, h = 32;
            const std::vector<uint8_t> px = MakeFixture(name, w, h);
            std::vector<uint8_t> ours(EncodedSize(f.Id, w, h)), theirs(ours.size());
            EXPECT_NE(CompressBC(px.data(), ours.data(), w, h, f.Id, false), 0u);
            squish::CompressImage(px.data(), int(w), int(h), theirs.data(),
                                  SquishFlags(f.Id) | squish::kColourIterativeClusterFit);
            const std::vector<uint8_t> kept = KeptByFormat(px, f.Id);
            uint32_t colours = 0;
            bool alpha = false;
            KeptChannels(f.Id, colours, alpha);
            const std::vector<uint8_t> oursByUs = DecodeToRGBA(ours, w, h, f.Id), theirsByUs = DecodeToRGBA(theirs, w, h, f.Id);
            EXPECT_GE(PSNR(kept.data(), oursByUs.data(), w * h, 4, 0, colours),
                      PSNR(kept.data(), theirsByUs.data(), w * h, 4, 0, colours) - 0.02);
            if (f.Id == DXT4 || f.Id == BC3) {
                EXPECT_GE(PSNR(kept.data(), oursByUs.data(), w * h, 4, 3, 1), PSNR(kept.data(), theirsByUs.data(), w * h, 4, 3, 1));
            }
            EXPECT_GE(PSNR(kept.data(), SquishDecode(ours, w, h, f.Id).data(), w * h, 4, 0, colours),
                      PSNR(kept.data(), SquishDecode(theirs, w, h, f.Id).data(), w * h, 4, 0, colours) - 0.02);
        }
}

// DDS files: nvcompress's blocks decode with ours as nvdecompress decodes
// them, and our files decode with nvdecompress as with ours.
class BCNvidiaTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"nvcompress", "nvdecompress"})
            if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
                FAIL() << "scripts/setup.sh installs every peer: " << tool << " is not installed";
        if (!std::filesystem::exists(kConvert))
            FAIL() << "scripts/setup.sh installs every peer: " << kConvert << " is not installed";
    }

    static bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    // The RGBA8 pixels nvdecompress makes of a DDS file.
    static std::vector<uint8_t> NvDecode(const std::string& dds)
    {
        const std::string tga = dds.substr(0, dds.size() - 4) + ".tga", raw = tga + ".rgba";
        std::filesystem::remove(tga);
        if (!Shell("nvdecompress " + dds) || !Shell(std::string(kConvert) + " " + tga + " -depth 8 rgba:" + raw))
            return {};
        return zyntest::ReadFileBytes(raw);
    }

    static bool WritePNG(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, const std::string& png)
    {
        const std::string raw = png + ".rgba";
        zyntest::WriteFileBytes(raw, px);
        return Shell(std::string(kConvert) + " -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:" +
                     raw + " " + png);
    }

    // nvdecompress writes BC4 as grey: its red is our single channel.
    static std::vector<uint8_t> AsPeerSees(std::vector<uint8_t> rgba, uint32_t id)
    {
        if (id == BC4)
            for (size_t p = 0; p < rgba.size(); p += 4)
                rgba[p + 1] = rgba[p + 2] = rgba[p];
        return rgba;
    }
};

struct SNvFormat {
    const char* Option;
    uint32_t Id;
};
const SNvFormat kNvFormats[] = {{"bc1", BC1}, {"bc1a", BC1}, {"bc2", BC2}, {"bc3", BC3}, {"bc4", BC4}, {"bc5", BC5}};

TEST_F(BCNvidiaTools, TheirFilesDecodeWithOurs)
{
    const uint32_t w = 16, h = 12;
    // nvcompress encodes BC4 from alpha: the gradient fixture's alpha ramps
    // down below 128 (for the punch-through option "bc1a").
    const std::vector<uint8_t> px = MakeFixture("gradient", w, h);
    const std::string png = zyntest::OutputPath("src.png");
    ASSERT_TRUE(WritePNG(px, w, h, png));
    for (const SNvFormat& f : kNvFormats) {
        SCOPED_TRACE(f.Option);
        const std::string dds = zyntest::OutputPath(std::string("nv_") + f.Option + ".dds");
        ASSERT_TRUE(Shell(std::string("nvcompress -nomips -") + f.Option + " " + png + " " + dds));
        const CZYNTexture t(dds);
        ASSERT_FALSE(t.Data.empty());
        ASSERT_EQ(t.GetPixelFormat(), uint64_t(f.Id));
        const std::vector<uint8_t> blocks(t.Data.begin(), t.Data.begin() + EncodedSize(f.Id, w, h));
        const std::vector<uint8_t> theirs = NvDecode(dds);
        ASSERT_EQ(theirs.size(), size_t(w) * h * 4);
        ExpectSameDecoding(w, h, AsPeerSees(DecodeToRGBA(blocks, w, h, f.Id), f.Id), theirs);
    }
}

// The inner entries of four-colour blocks are the thirds rounded down, as
// nvdecompress and ImageMagick decode them: one block per row, pixel k of a
// row taking index k (c0, c1, the entry nearer c0, the entry nearer c1).
TEST_F(BCNvidiaTools, FourColourThirdsAsThePeersDecode)
{
    struct SCase {
        const char* Name;
        uint16_t C0, C1;
        uint8_t Nearer0[3], Nearer1[3];
    } cases[] = {
        {"(165,101,82) to (66,28,8)", 0xA32A, 0x40E1, {132, 76, 57}, {99, 52, 32}},
        {"white to black", 0xFFFF, 0x0000, {170, 170, 170}, {85, 85, 85}},
        {"one level apart", 0x0841, 0x0000, {5, 5, 5}, {2, 2, 2}},
    };
    const uint32_t blocks = uint32_t(std::size(cases)), w = 4 * blocks, h = 4;
    CZYNTextureHeader header(BC1, h, w, 0, UnsignedByteNorm);
    header.Header.NumMIPMaps = 1;
    CZYNTexture t(header);
    ASSERT_EQ(t.Data.size(), 8 * blocks);
    for (uint32_t b = 0; b < blocks; ++b) {
        const SCase& c = cases[b];
        const uint8_t block[8] = {uint8_t(c.C0), uint8_t(c.C0 >> 8), uint8_t(c.C1), uint8_t(c.C1 >> 8),
                                  0xE4, 0xE4, 0xE4, 0xE4};
        std::memcpy(&t.Data[8 * b], block, 8);
    }
    const std::string dds = zyntest::OutputPath("thirds.dds"), magick = dds + ".rgba";
    {
        std::ofstream out(dds, std::ios::binary);
        ASSERT_TRUE(out.is_open() && t.WriteDDSFile(out));
    }
    ASSERT_TRUE(Shell(std::string(kConvert) + " " + dds + " -depth 8 rgba:" + magick));
    const std::vector<uint8_t> ours = DecodeToRGBA(t.Data, w, h, BC1);
    const std::vector<uint8_t> peers[] = {NvDecode(dds), zyntest::ReadFileBytes(magick)};
    for (const std::vector<uint8_t>& theirs : peers)
        ExpectSameDecoding(w, h, ours, theirs);
    for (uint32_t b = 0; b < blocks; ++b) {
        SCOPED_TRACE(cases[b].Name);
        const uint8_t* inner = &ours[(4 * b + 2) * 4];
        EXPECT_EQ(std::vector<uint8_t>(inner, inner + 3), std::vector<uint8_t>(cases[b].Nearer0, cases[b].Nearer0 + 3));
        EXPECT_EQ(std::vector<uint8_t>(inner + 4, inner + 7), std::vector<uint8_t>(cases[b].Nearer1, cases[b].Nearer1 + 3));
    }
}

TEST_F(BCNvidiaTools, OurFilesDecodeWithNvdecompress)
{
    struct SSize {
        uint32_t W, H, Levels;
    } sizes[] = {{16, 12, 1}, {13, 9, 4}};
    for (const SFormat& f : Formats())
        for (const SSize& s : sizes) {
            SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(s.W) + "x" + std::to_string(s.H));
            CZYNTextureHeader header(PixelFormats::RGBA8, s.H, s.W, 0, UnsignedByteNorm);
            header.Header.NumMIPMaps = s.Levels;
            CZYNTexture t(header);
            for (uint32_t level = 0; level < s.Levels; ++level) {
                const std::vector<uint8_t> px = MakeFixture("smooth", t.GetWidth(level), t.GetHeight(level));
                std::memcpy(t.GetDataPtr(level, 0, 0, 0), px.data(), px.size());
            }
            STranscodeOptions o;
            o.PixelFormat = f.Id;
            ASSERT_TRUE(TranscodeTexture(t, o).Ok());
            const std::string dds = zyntest::OutputPath(std::string("ours_") + f.Name + "_" + std::to_string(s.W) + ".dds");
            {
                std::ofstream out(dds, std::ios::binary);
                ASSERT_TRUE(out.is_open() && t.WriteDDSFile(out));
            }
            // nvdecompress writes the first level.
            const std::vector<uint8_t> theirs = NvDecode(dds);
            ASSERT_EQ(theirs.size(), size_t(s.W) * s.H * 4);
            const std::vector<uint8_t> blocks(t.Data.begin(), t.Data.begin() + EncodedSize(f.Id, s.W, s.H));
            ExpectSameDecoding(s.W, s.H, AsPeerSees(DecodeToRGBA(blocks, s.W, s.H, f.Id), f.Id), theirs);
        }
}

} // namespace
} // namespace bctest
