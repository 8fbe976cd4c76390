// The codec through TranscodeTexture: MIP chains with odd and 1 x 1 levels to
// every BC format and back, signed BC4/BC5, and what must not change the blocks.
#include "BCTestUtil.h"

#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace bctest {
namespace {

STranscodeOptions Target(ZYNTexLibPixelFormat format, uint32_t type, uint32_t jobs = 0, uint32_t quality = 3)
{
    STranscodeOptions o;
    o.PixelFormat = format;
    for (uint32_t& t : o.ChannelTypes)
        t = type;
    o.JobCount = jobs;
    o.Quality = quality;
    return o;
}

// An RGBA8 texture of `levels` levels, each filled from the fixture.
CZYNTexture MakeTexture(ZYNTexLibPixelFormat format, uint32_t w, uint32_t h, uint32_t levels, uint32_t type,
                        const char* fixture = "smooth")
{
    CZYNTextureHeader header(format, h, w, 0, type);
    header.Header.NumMIPMaps = levels;
    CZYNTexture t(header);
    const uint32_t bpp = GetBitsPerPixel(format) / 8;
    for (uint32_t level = 0; level < levels; ++level) {
        const std::vector<uint8_t> px = MakeFixture(fixture, t.GetWidth(level), t.GetHeight(level));
        uint8_t* out = t.GetDataPtr(level, 0, 0, 0);
        for (size_t p = 0; p < px.size() / 4; ++p)
            std::memcpy(out + p * bpp, &px[p * 4], bpp);
    }
    return t;
}

// The level's pixels tiled up to a whole block when it is smaller, as the
// driver hands them to the encoder.
std::vector<uint8_t> EncoderInput(const CZYNTexture& t, uint32_t level, uint32_t& w, uint32_t& h)
{
    const uint32_t lw = t.GetWidth(level), lh = t.GetHeight(level);
    w = std::max(lw, 4u);
    h = std::max(lh, 4u);
    const uint8_t* src = t.GetDataPtr(level, 0, 0, 0);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(&out[(size_t(y) * w + x) * 4], src + (size_t(y % lh) * lw + x % lw) * 4, 4);
    return out;
}

TEST(BCTranscode, MipChainsToEveryFormatAndBack)
{
    for (const SFormat& f : Formats()) {
        SCOPED_TRACE(f.Name);
        const CZYNTexture source = MakeTexture(PixelFormats::RGBA8, 13, 9, 4, UnsignedByteNorm);
        CZYNTexture t = source;
        ASSERT_TRUE(TranscodeTexture(t, Target(f.Id, UnsignedByteNorm)).Ok());
        ASSERT_EQ(t.GetPixelFormat(), uint64_t(f.Id));
        ASSERT_EQ(t.Data.size(), t.GetDataSize());
        for (uint32_t level = 0; level < 4; ++level) {
            uint32_t w, h;
            const std::vector<uint8_t> input = EncoderInput(source, level, w, h);
            std::vector<uint8_t> blocks(EncodedSize(f.Id, w, h));
            EXPECT_NE(CompressBC(input.data(), blocks.data(), w, h, f.Id, false), 0u);
            EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), t.GetDataPtr(level, 0, 0, 0))) << "level " << level;
        }

        ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        ASSERT_EQ(t.GetPixelFormat(), PixelFormats::RGBA8);
        ASSERT_EQ(t.Data.size(), source.Data.size());
        uint32_t colours = 0;
        bool alpha = false;
        KeptChannels(f.Id, colours, alpha);
        for (uint32_t level = 0; level < 4; ++level) {
            const size_t pixels = size_t(t.GetWidth(level)) * t.GetHeight(level);
            const uint8_t* a = source.GetDataPtr(level, 0, 0, 0);
            const uint8_t* b = t.GetDataPtr(level, 0, 0, 0);
            // The small levels of the fixture change fast; the 1 x 1 level is
            // flat. BC1 keeps only binary alpha, which the fixture lacks.
            const double floor = level == 3 ? 36.0 : level == 0 ? 30.0 : 25.0;
            if (f.Id != BC1) {
                EXPECT_GT(PSNR(a, b, pixels, 4, 0, colours), floor) << "level " << level;
            }
            if (alpha) {
                EXPECT_GT(PSNR(a, b, pixels, 4, 3, 1), floor) << "level " << level;
            }
        }
    }
}

// A 2 x 2 level decodes to its own four pixels.
TEST(BCTranscode, TwoByTwoLevelKeepsItsPixels)
{
    const uint8_t colours[4][4] = {{132, 130, 132, 255}, {8, 4, 8, 255}, {8, 4, 8, 255}, {132, 130, 132, 255}};
    for (uint32_t id : {BC1, BC2, BC3}) {
        CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA8, 2, 2, 0, UnsignedByteNorm));
        std::memcpy(t.Data.data(), colours, 16);
        ASSERT_TRUE(TranscodeTexture(t, Target(id, UnsignedByteNorm)).Ok());
        EXPECT_EQ(t.Data.size(), BlockBytes(id));
        ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        EXPECT_EQ(t.Data, std::vector<uint8_t>(&colours[0][0], &colours[0][0] + 16)) << id;
    }
}

TEST(BCTranscode, SignedBC4AndBC5KeepTheirSign)
{
    struct SCase {
        uint32_t Id;
        ZYNTexLibPixelFormat Layout;
        uint32_t Channels;
    } cases[] = {{BC4, PixelFormats::R8, 1}, {BC5, PixelFormats::RG8, 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Id);
        CZYNTexture t(CZYNTextureHeader(c.Layout, 8, 8, 0, SignedByteNorm));
        for (size_t i = 0; i < t.Data.size(); ++i)
            t.Data[i] = uint8_t(int8_t(int(i * 37 % 250) - 125));
        const std::vector<uint8_t> before = t.Data;
        ASSERT_TRUE(TranscodeTexture(t, Target(c.Id, SignedByteNorm)).Ok());
        EXPECT_EQ(t.GetChannelType(), uint32_t(SignedByteNorm));
        ASSERT_TRUE(TranscodeTexture(t, Target(c.Layout, SignedByteNorm)).Ok());
        ASSERT_EQ(t.Data.size(), before.size());
        // Random values per block: the error stays within one interpolation step.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_LE(std::abs(int(int8_t(t.Data[i])) - int(int8_t(before[i]))), 19) << i;
    }
}

// Quality, job count and the premultiplied names change nothing in the blocks.
TEST(BCTranscode, BlocksDoNotDependOnQualityJobsOrPremultipliedNames)
{
    const CZYNTexture source = MakeTexture(PixelFormats::RGBA8, 64, 48, 3, UnsignedByteNorm, "gradient");
    struct SPair {
        uint32_t Id, Twin;
    } pairs[] = {{BC1, BC1}, {DXT2, BC2}, {DXT4, BC3}, {BC4, BC4}, {BC5, BC5}};
    for (const SPair& p : pairs) {
        SCOPED_TRACE(p.Id);
        CZYNTexture reference = source;
        ASSERT_TRUE(TranscodeTexture(reference, Target(p.Twin, UnsignedByteNorm, 1, 0)).Ok());
        for (uint32_t jobs : {0u, 3u})
            for (uint32_t quality : {0u, 7u}) {
                CZYNTexture t = source;
                ASSERT_TRUE(TranscodeTexture(t, Target(p.Id, UnsignedByteNorm, jobs, quality)).Ok());
                EXPECT_EQ(t.Data, reference.Data) << jobs << " " << quality;
            }
        CZYNTexture a = reference, b = reference;
        b.Header.PixelFormat = p.Id;
        ASSERT_TRUE(TranscodeTexture(a, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        ASSERT_TRUE(TranscodeTexture(b, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        EXPECT_EQ(a.Data, b.Data);
    }
}

// Containers label the same blocks with different unsigned channel types (UIN
// from DXGI codes, UBN from GL codes, UB): neither the blocks nor the decoded
// pixels may depend on it, and BC5 stays red then green.
TEST(BCTranscode, UnsignedChannelTypesGiveTheSameBlocksAndPixels)
{
    const CZYNTexture source = MakeTexture(PixelFormats::RGBA8, 32, 16, 1, UnsignedByteNorm, "gradient");
    for (uint32_t id : {uint32_t(BC1), uint32_t(BC3), uint32_t(BC5)}) {
        SCOPED_TRACE(id);
        CZYNTexture reference = source;
        ASSERT_TRUE(TranscodeTexture(reference, Target(id, UnsignedByteNorm)).Ok());
        CZYNTexture decoded = reference;
        ASSERT_TRUE(TranscodeTexture(decoded, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        for (uint32_t type : {uint32_t(UnsignedIntegerNorm), uint32_t(UnsignedShortNorm), uint32_t(UnsignedByte)}) {
            SCOPED_TRACE(type);
            CZYNTexture blocks = source;
            ASSERT_TRUE(TranscodeTexture(blocks, Target(id, type)).Ok());
            EXPECT_EQ(blocks.Data, reference.Data);
            CZYNTexture labelled = reference;
            labelled.SetChannelType(type);
            ASSERT_TRUE(TranscodeTexture(labelled, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
            EXPECT_EQ(labelled.Data, decoded.Data);
        }
    }
}

} // namespace
} // namespace bctest
