// The codec through TranscodeTexture: MIP chains with odd and 1 x 1 levels to
// every ETC and EAC format and back, channel types after encoding, signed EAC,
// and blocks independent of the job count.
#include "ETCTestUtil.h"

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

namespace etctest {
namespace {

// Every entry of ChannelTypes gets the same type, so one call sets a single type for all channels.
// JobCount and Quality are copied as given: 0 and 1 unless the caller passes others.
STranscodeOptions Target(ZYNTexLibPixelFormat format, uint32_t type, uint32_t jobs = 0, uint32_t quality = 1)
{
    STranscodeOptions o;
    o.PixelFormat = format;
    for (uint32_t& t : o.ChannelTypes)
        t = type;
    o.JobCount = jobs;
    o.Quality = quality;
    return o;
}

// The header takes height before width. Each level is filled from the named fixture at the size
// GetWidth and GetHeight report for that level, and the fixture's bytes are copied straight into
// the level's data.
CZYNTexture MakeTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t type, const char* fixture = "smooth")
{
    CZYNTextureHeader header(PixelFormats::RGBA8, h, w, 0, type);
    header.Header.NumMIPMaps = levels;
    CZYNTexture t(header);
    for (uint32_t level = 0; level < levels; ++level) {
        const std::vector<uint8_t> px = MakeFixture(fixture, t.GetWidth(level), t.GetHeight(level));
        std::copy(px.begin(), px.end(), t.GetDataPtr(level, 0, 0, 0));
    }
    return t;
}

// Both textures are read at a's level size, four bytes a pixel, so they must share that size and a
// four-byte pixel layout. first and count choose the channels PSNR compares; for example, 0 and 3
// means red, green and blue.
double LevelPSNR(const CZYNTexture& a, const CZYNTexture& b, uint32_t level, uint32_t first, uint32_t count)
{
    const size_t bytes = size_t(a.GetWidth(level)) * a.GetHeight(level) * 4;
    const std::vector<uint8_t> pa(a.GetDataPtr(level, 0, 0, 0), a.GetDataPtr(level, 0, 0, 0) + bytes);
    const std::vector<uint8_t> pb(b.GetDataPtr(level, 0, 0, 0), b.GetDataPtr(level, 0, 0, 0) + bytes);
    return PSNR(pa, pb, first, count);
}

TEST(ETCTranscode, MipChainsToEveryFormatAndBack)
{
    for (const SFormat& f : Formats()) {
        SCOPED_TRACE(f.Name);
        const uint32_t type = f.Signed ? SignedByteNorm : UnsignedByteNorm;
        // The 13 x 9 base makes odd-sized levels down to the 1 x 1 fourth level. The one-bit-alpha
        // format gets the edges fixture; every other format gets the smooth one.
        const CZYNTexture source = MakeTexture(13, 9, 4, type, f.Id == ETC2_RGB_A1 ? "edges" : "smooth");
        CZYNTexture t = source;
        ASSERT_TRUE(TranscodeTexture(t, Target(f.Id, type)).Ok());
        ASSERT_EQ(t.GetPixelFormat(), uint64_t(f.Id));
        ASSERT_EQ(t.Data.size(), t.GetDataSize());
        // EAC formats report short-norm channel types after encoding, signed when the source was
        // signed. Every other format reports unsigned byte norm.
        EXPECT_EQ(t.GetChannelType(), IsEAC(f.Id) ? uint32_t(f.Signed ? SignedShortNorm : UnsignedShortNorm)
                                                  : uint32_t(UnsignedByteNorm));

        ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, type)).Ok());
        ASSERT_EQ(t.GetPixelFormat(), PixelFormats::RGBA8);
        ASSERT_EQ(t.Data.size(), source.Data.size());
        uint32_t colours = 0;
        bool alpha = false;
        // KeptChannels reports how many colour channels the format keeps and whether it keeps
        // alpha, and only those channels are compared.
        KeptChannels(f.Id, colours, alpha);
        for (uint32_t level = 0; level < 4; ++level) {
            // The small levels of the fixture change fast; the 1 x 1 level is flat.
            const double floor = level == 3 ? 40.0 : level == 0 ? 28.0 : 20.0;
            EXPECT_GT(LevelPSNR(source, t, level, 0, colours), floor) << "level " << level;
            if (alpha) {
                EXPECT_GT(LevelPSNR(source, t, level, 3, 1), floor) << "level " << level;
            }
        }
    }
}

TEST(ETCTranscode, BlocksDoNotDependOnJobs)
{
    const CZYNTexture source = MakeTexture(40, 24, 3, UnsignedByteNorm, "gradient");
    for (uint32_t id : {ETC2_RGBA, EAC_RG11}) {
        SCOPED_TRACE(id);
        CZYNTexture reference = source;
        // The reference uses one job at quality 2. Job counts of 0, 2 and 5 must give
        // byte-identical data.
        ASSERT_TRUE(TranscodeTexture(reference, Target(id, UnsignedByteNorm, 1, 2)).Ok());
        for (uint32_t jobs : {0u, 2u, 5u}) {
            CZYNTexture t = source;
            ASSERT_TRUE(TranscodeTexture(t, Target(id, UnsignedByteNorm, jobs, 2)).Ok());
            EXPECT_EQ(t.Data, reference.Data) << jobs;
        }
    }
}

// A compressed texture transcoded to its own format is decoded and encoded
// again: the second round keeps the first round's pixels closely.
TEST(ETCTranscode, ReencodingKeepsThePixels)
{
    CZYNTexture t = MakeTexture(16, 16, 1, UnsignedByteNorm);
    ASSERT_TRUE(TranscodeTexture(t, Target(ETC2_RGB, UnsignedByteNorm)).Ok());
    // once keeps the pixels after a single encode and decode. t is then re-encoded from its
    // compressed form and decoded a second time.
    CZYNTexture once = t;
    ASSERT_TRUE(TranscodeTexture(once, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    ASSERT_TRUE(TranscodeTexture(t, Target(ETC2_RGB, UnsignedByteNorm)).Ok());
    ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    // Only red, green and blue are compared.
    EXPECT_GT(LevelPSNR(once, t, 0, 0, 3), 40.0);
}

} // namespace
} // namespace etctest
