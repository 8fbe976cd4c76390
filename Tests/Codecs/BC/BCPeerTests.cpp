// Both directions against codecs that are not ours: libsquish (linked into
// this test only) and nvcompress/nvdecompress through DDS files.
//
// Our decoder and theirs agree exactly on endpoints, on BC1's three-colour
// blocks, on explicit and interpolated alpha and on BC4/BC5. The two
// interpolated entries of a four-colour block differ by design: ours weighs
// the endpoints 42/64 and 22/64 and rounds down, theirs take exact thirds, so
// those channels may differ by up to 3.
#include "BCTestUtil.h"
#include "TestFiles.h"

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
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

// Whether pixel (x, y) takes one of the two interpolated entries of a
// four-colour block, where the decoders' rounding may differ.
bool InterpolatedColour(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t id, uint32_t x, uint32_t y)
{
    if (id == BC4 || id == BC5)
        return false;
    const uint8_t* block = &blocks[(size_t(y / 4) * ((w + 3) / 4) + x / 4) * BlockBytes(id)];
    const uint8_t* colour = id == BC1 ? block : block + 8;
    const uint32_t c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
    const uint32_t k = 4 * (y % 4) + x % 4;
    const uint32_t index = (colour[4 + k / 4] >> (2 * (k % 4))) & 3;
    const bool fourColour = id != BC1 || c0 > c1;
    return fourColour && index >= 2;
}

// Two decodings of the same blocks agree: exactly, except for up to 3 in the
// colour channels of interpolated four-colour entries.
void ExpectSameDecoding(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h, uint32_t id,
                        const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool interpolated = InterpolatedColour(blocks, w, id, x, y);
            for (uint32_t c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * w + x) * 4 + c;
                const int limit = interpolated && c < 3 ? 3 : 0;
                if (std::abs(int(ours[i]) - int(theirs[i])) > limit && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": ours " << int(ours[i])
                                  << ", theirs " << int(theirs[i]) << (interpolated ? " (interpolated)" : "");
            }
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
                ExpectSameDecoding(blocks, s[0], s[1], f.Id, ours, theirs);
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
                    ExpectSameDecoding(blocks, s[0], s[1], f.Id, DecodeToRGBA(blocks, s[0], s[1], f.Id),
                                       SquishDecode(blocks, s[0], s[1], f.Id));
                }
}

// Our encoder stays near libsquish's fastest fit on smooth content.
// squish's best colour search (iterative cluster fit) and its alpha and
// BC4/BC5 encoder against ours on the fixtures: decoded by our decoder ours is
// as good (within 0.02 dB: on pure noise either search may find a few
// blocks the other misses); decoded by squish's (exact thirds, which ours does
// not aim at) within 0.1 dB. BC2's explicit alpha is fixed by the format's rule
// (alpha >> 4) and not compared.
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
                      PSNR(kept.data(), SquishDecode(theirs, w, h, f.Id).data(), w * h, 4, 0, colours) - 0.1);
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
        ExpectSameDecoding(blocks, w, h, f.Id, AsPeerSees(DecodeToRGBA(blocks, w, h, f.Id), f.Id), theirs);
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
            ASSERT_TRUE(TranscodeTexture(t, o));
            const std::string dds = zyntest::OutputPath(std::string("ours_") + f.Name + "_" + std::to_string(s.W) + ".dds");
            {
                std::ofstream out(dds, std::ios::binary);
                ASSERT_TRUE(out.is_open() && t.WriteDDSFile(out));
            }
            // nvdecompress writes the first level.
            const std::vector<uint8_t> theirs = NvDecode(dds);
            ASSERT_EQ(theirs.size(), size_t(s.W) * s.H * 4);
            const std::vector<uint8_t> blocks(t.Data.begin(), t.Data.begin() + EncodedSize(f.Id, s.W, s.H));
            ExpectSameDecoding(blocks, s.W, s.H, f.Id, AsPeerSees(DecodeToRGBA(blocks, s.W, s.H, f.Id), f.Id), theirs);
        }
}

} // namespace
} // namespace bctest
