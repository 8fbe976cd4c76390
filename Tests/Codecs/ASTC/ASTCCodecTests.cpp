// The ASTC codec entries: exact decodes of constant-colour blocks, the shapes
// of textures (odd sizes, MIP chains, arrays, faces, volumes), job counts,
// quality levels, profiles and refusals.
#include "ASTCTestUtil.h"
#include "JobThreads.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace astctest;

using Block = std::array<uint8_t, 16>;

// A void-extent block (one colour for the whole block, no extent given):
// bit 9 marks HDR, and the colour is four 16-bit values, UNORM for LDR and
// half floats for HDR.
Block VoidExtent(bool hdr, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    Block block = {0xFC, uint8_t(hdr ? 0xFF : 0xFD), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint16_t colour[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        block[8 + 2 * i] = uint8_t(colour[i]);
        block[9 + 2 * i] = uint8_t(colour[i] >> 8);
    }
    return block;
}

// A texture of the given ASTC format whose blocks all equal one block.
CZYNTexture FilledWith(const Block& block, uint32_t format, EProfile profile, uint32_t w, uint32_t h, uint32_t d)
{
    CZYNTexture t = MakeHeader(format, w, h, d, profile == EProfile::HDR ? SignedFloat : UnsignedByteNorm,
                               profile == EProfile::SRGB ? esRGB : eLinearRGB);
    EXPECT_TRUE(t.AllocateData());
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = block[i % 16];
    return t;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& texel, size_t count)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), texel.begin(), texel.end());
    return out;
}

struct SVoidCase {
    const char* Name;
    Block Bits;
    uint32_t Format;
    EProfile Profile;
    std::vector<uint8_t> Texel; // the decoded texel, every texel of the image
};

// LDR colours convert to 8 bits by rounding in the linear profile but keep the
// top byte in sRGB, as the ASTC format asks; the HDR profile yields UNORM / 65535
// as half floats, and half-float colours pass through unchanged.
const SVoidCase kVoidCases[] = {
    {"ldr", VoidExtent(false, 0x12C0, 0x80FF, 0x0001, 0xFFFF), ASTC_4x4, EProfile::LDR, {0x13, 0x80, 0x00, 0xFF}},
    {"srgb keeps the top byte", VoidExtent(false, 0x12C0, 0x80FF, 0x0001, 0xFFFF), ASTC_4x4, EProfile::SRGB,
     {0x12, 0x80, 0x00, 0xFF}},
    {"ldr block, hdr profile", VoidExtent(false, 0x12C0, 0x80FF, 0x0001, 0xFFFF), ASTC_4x4, EProfile::HDR,
     {0xB0, 0x2C, 0x07, 0x38, 0x00, 0x01, 0x00, 0x3C}},
    {"hdr", VoidExtent(true, 0x3C00, 0x4800, 0x3555, 0x3800), ASTC_6x6, EProfile::HDR,
     {0x00, 0x3C, 0x00, 0x48, 0x55, 0x35, 0x00, 0x38}},
    {"hdr block in ldr is the error colour", VoidExtent(true, 0x3C00, 0x4800, 0x3555, 0x3800), ASTC_6x6,
     EProfile::LDR, {0xFF, 0x00, 0xFF, 0xFF}},
    {"3-D ldr", VoidExtent(false, 0x12C0, 0x80FF, 0x0001, 0xFFFF), ASTC_3x3x3, EProfile::LDR, {0x13, 0x80, 0x00, 0xFF}},
    {"3-D hdr", VoidExtent(true, 0x3C00, 0x4800, 0x3555, 0x3800), ASTC_4x4x4, EProfile::HDR,
     {0x00, 0x3C, 0x00, 0x48, 0x55, 0x35, 0x00, 0x38}},
};

TEST(ASTCCodec, VoidExtentBlocksDecodeExactly)
{
    for (const SVoidCase& c : kVoidCases) {
        SCOPED_TRACE(c.Name);
        const uint32_t d = c.Format >= ASTC_3x3x3 ? 5 : 1;
        const CZYNTexture blocks = FilledWith(c.Bits, c.Format, c.Profile, 7, 9, d);
        uint64_t written = 0;
        const CZYNTexture pixels = Decode(blocks, &written);
        EXPECT_EQ(written, uint64_t(7 * 9 * d) * c.Texel.size());
        EXPECT_TRUE(pixels.Data == Repeat(c.Texel, 7 * 9 * d));
    }
}

// A texture of one colour encodes to void-extent blocks and decodes to
// exactly that colour, in every profile and for 2-D and 3-D footprints.
TEST(ASTCCodec, SolidColoursEncodeToVoidExtentBlocks)
{
    struct SCase {
        EProfile Profile;
        uint32_t Format;
        std::vector<uint8_t> Texel;
    };
    const SCase cases[] = {
        {EProfile::LDR, ASTC_6x6, {200, 163, 126, 89}},
        {EProfile::SRGB, ASTC_8x5, {3, 250, 128, 0}},
        {EProfile::HDR, ASTC_5x5, {0x12, 0x3D, 0x13, 0x4D, 0x00, 0x04, 0x00, 0x3C}},
        {EProfile::LDR, ASTC_4x4x3, {17, 0, 255, 255}},
        {EProfile::HDR, ASTC_3x3x3, {0x00, 0x00, 0x66, 0x46, 0xFF, 0x3B, 0x00, 0x3C}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(FootprintName(c.Format));
        const uint32_t d = c.Format >= ASTC_3x3x3 ? 4 : 1;
        CZYNTexture solid = MakeFixture(c.Profile, 13, 11, d);
        solid.Data = Repeat(c.Texel, 13 * 11 * d);
        for (uint32_t quality : {0u, 3u}) {
            const CZYNTexture blocks = Encode(solid, c.Format, quality);
            std::vector<uint16_t> colour(4);
            for (int i = 0; i < 4; ++i)
                colour[i] = c.Profile == EProfile::HDR ? uint16_t(c.Texel[2 * i] | c.Texel[2 * i + 1] << 8)
                                                       : uint16_t(c.Texel[i] * 257);
            const Block expected = VoidExtent(c.Profile == EProfile::HDR, colour[0], colour[1], colour[2], colour[3]);
            EXPECT_TRUE(blocks.Data == FilledWith(expected, c.Format, c.Profile, 13, 11, d).Data);
            EXPECT_TRUE(Decode(blocks).Data == solid.Data);
        }
    }
}

struct SInPlaceCase {
    EProfile Profile;
    uint32_t Format;
    uint32_t W, H, D, Levels, Members, Faces;
};

// Every image of a texture with odd sizes, MIP levels down to 1 x 1, array
// members and faces is encoded on its own: the result equals the blocks of the
// same image encoded as a texture of its own. With a 2-D footprint every
// slice of a volume is such an image, its blocks after the previous slice's.
void CheckEveryImageInPlace(const std::vector<SInPlaceCase>& cases)
{
    for (const SInPlaceCase& c : cases) {
        SCOPED_TRACE(std::string(ProfileName(c.Profile)) + " " + FootprintName(c.Format));
        const CZYNTexture source = MakeFixture(c.Profile, c.W, c.H, c.D, c.Levels, c.Members, c.Faces);
        uint64_t written = 0;
        const CZYNTexture blocks = Encode(source, c.Format, 1, 0, &written);
        ASSERT_EQ(written, blocks.GetDataSize());
        uint64_t decodedBytes = 0;
        const CZYNTexture decoded = Decode(blocks, &decodedBytes);
        ASSERT_EQ(decodedBytes, source.GetDataSize());
        uint32_t bx, by, bz;
        GetBlockDimensions(c.Format, bx, by, bz);
        for (uint32_t level = 0; level < c.Levels; ++level)
            for (uint32_t m = 0; m < c.Members; ++m)
                for (uint32_t f = 0; f < c.Faces; ++f) {
                    const uint32_t w = source.GetWidth(level), h = source.GetHeight(level), d = source.GetDepth(level);
                    const size_t pixelBytes = source.GetDataSize(int32_t(level), false, false);
                    const size_t blockBytes = size_t((w + bx - 1) / bx) * ((h + by - 1) / by) * ((d + bz - 1) / bz) * 16;
                    ASSERT_EQ(blocks.GetDataSize(int32_t(level), false, false), blockBytes);
                    const uint32_t images = bz == 1 ? d : 1, imageDepth = d / images;
                    for (uint32_t i = 0; i < images; ++i) {
                        SCOPED_TRACE("level " + std::to_string(level) + " member " + std::to_string(m) + " face " +
                                     std::to_string(f) + " slice " + std::to_string(i));
                        CZYNTexture alone = MakeHeader(source.GetPixelFormat(), w, h, imageDepth,
                                                       source.GetChannelType(), source.GetColourSpace());
                        const uint8_t* pixels = source.GetDataPtr(level, m, f, i);
                        alone.Data.assign(pixels, pixels + pixelBytes / images);
                        const CZYNTexture aloneBlocks = Encode(alone, c.Format, 1);
                        ASSERT_EQ(aloneBlocks.Data.size(), blockBytes / images);
                        EXPECT_TRUE(std::equal(aloneBlocks.Data.begin(), aloneBlocks.Data.end(),
                                               blocks.GetDataPtr(level, m, f, i)));
                        const CZYNTexture aloneDecoded = Decode(aloneBlocks);
                        EXPECT_TRUE(std::equal(aloneDecoded.Data.begin(), aloneDecoded.Data.end(),
                                               decoded.GetDataPtr(level, m, f, i)));
                    }
                    if (w * h * d == 1) {
                        EXPECT_EQ(blockBytes, 16u);
                    }
                }
    }
}

// Bigger images and more of them: left out under the sanitizers.
TEST(ASTCCodec, EveryImageOfATextureIsEncodedInPlace)
{
    CheckEveryImageInPlace({
        {EProfile::LDR, ASTC_4x4, 13, 7, 1, 4, 2, 1},
        {EProfile::SRGB, ASTC_10x6, 21, 5, 1, 5, 1, 6},
        {EProfile::HDR, ASTC_5x4, 9, 9, 1, 4, 1, 1},
        {EProfile::LDR, ASTC_4x4x3, 7, 5, 1, 3, 2, 1}, // a 3-D footprint on 2-D images
        {EProfile::HDR, ASTC_3x3x3, 7, 5, 7, 3, 1, 1},
        {EProfile::LDR, ASTC_6x5x5, 13, 6, 11, 4, 2, 1},
        {EProfile::LDR, ASTC_4x4, 13, 7, 5, 3, 2, 1}, // 2-D footprints on volumes
        {EProfile::SRGB, ASTC_8x6, 9, 7, 3, 2, 1, 1},
        {EProfile::HDR, ASTC_6x5, 11, 5, 4, 3, 1, 1},
    });
}

// Its sibling for the sanitizers: the same kinds of texture, smaller.
TEST(ASTCCodec, EveryImageOfASmallTextureIsEncodedInPlace)
{
    CheckEveryImageInPlace({
        {EProfile::LDR, ASTC_4x4, 5, 3, 1, 3, 2, 1},
        {EProfile::SRGB, ASTC_10x6, 3, 2, 1, 2, 1, 6},
        {EProfile::HDR, ASTC_5x4, 3, 3, 1, 2, 1, 1},
        {EProfile::LDR, ASTC_4x4x3, 3, 2, 1, 2, 2, 1}, // a 3-D footprint on 2-D images
        {EProfile::HDR, ASTC_3x3x3, 3, 2, 3, 2, 1, 1},
        {EProfile::LDR, ASTC_6x5x5, 3, 2, 2, 2, 2, 1},
        {EProfile::LDR, ASTC_4x4, 5, 3, 3, 2, 1, 1}, // a 2-D footprint on a volume
    });
}

// The split of an image among threads never shows in the blocks.
TEST(ASTCCodec, OutputIsTheSameForEveryJobCount)
{
    for (EProfile profile : {EProfile::LDR, EProfile::HDR}) {
        SCOPED_TRACE(ProfileName(profile));
        const CZYNTexture source = MakeFixture(profile, 61, 37, 1, 3, 2);
        const CZYNTexture volume = MakeFixture(profile, 19, 13, 9, 2);
        const CZYNTexture single = Encode(source, ASTC_5x4, 2, 1);
        const CZYNTexture singleVolume = Encode(volume, ASTC_4x3x3, 2, 1);
        for (uint32_t jobs : {2u, 3u, 0u, 1000u}) {
            SCOPED_TRACE(jobs);
            EXPECT_TRUE(Encode(source, ASTC_5x4, 2, jobs).Data == single.Data);
            EXPECT_TRUE(Encode(volume, ASTC_4x3x3, 2, jobs).Data == singleVolume.Data);
        }
    }
}

// With one job the calling thread encodes everything and queues nothing on
// the pool, so it never waits for pool threads held by somebody else's work.
TEST(ASTCCodec, OneJobNeverWaitsForThePool)
{
    const CZYNTexture source = MakeFixture(EProfile::LDR, 40, 40, 1, 2);
    const CZYNTexture expected = Encode(source, ASTC_6x6, 1, 0);
    const zyntest::CJobThreadRecord record;
    EXPECT_TRUE(Encode(source, ASTC_6x6, 1, 1).Data == expected.Data);
    EXPECT_EQ(record.Threads().size(), 1u);
    EXPECT_TRUE(record.RanHere());
}

TEST(ASTCCodec, QualityLevelsMapToAstcencQualities)
{
    const float expected[] = {0.0f, 10.0f, 60.0f, 98.0f, 100.0f, 60.0f, 60.0f, 60.0f};
    for (uint32_t q = 0; q < 8; ++q)
        EXPECT_EQ(ASTCQualityValue(q), expected[q]) << q;
    EXPECT_EQ(ASTCQualityValue(0xFFFFFFFFu), 60.0f);

    const CZYNTexture source = MakeFixture(EProfile::LDR, 24, 24);
    const CZYNTexture medium = Encode(source, ASTC_6x6, 2);
    EXPECT_TRUE(Encode(source, ASTC_6x6, 7).Data == medium.Data);
    const CZYNTexture fastest = Encode(source, ASTC_6x6, 0);
    const CZYNTexture exhaustive = Encode(source, ASTC_6x6, 4);
    EXPECT_FALSE(fastest.Data == exhaustive.Data);
    EXPECT_GT(PSNR(source, Decode(exhaustive)), PSNR(source, Decode(fastest)));
}

// The same blocks decode differently as sRGB and as linear data; the channel type SignedFloat selects HDR whatever the colour space.
TEST(ASTCCodec, ProfileFollowsColourSpaceAndChannelType)
{
    CZYNTexture linear = MakeFixture(EProfile::LDR, 16, 16);
    CZYNTexture srgb = linear;
    srgb.SetColourSpace(esRGB);
    CZYNTexture srgbBlocks = Encode(srgb, ASTC_4x4, 1);
    // The blocks of one encoding read both ways: sRGB keeps the top byte of
    // each 16-bit value, linear rounds, so results differ by at most 1.
    srgbBlocks.SetColourSpace(eLinearRGB);
    const CZYNTexture asLinear = Decode(srgbBlocks);
    srgbBlocks.SetColourSpace(esRGB);
    const CZYNTexture asSRGB = Decode(srgbBlocks);
    EXPECT_FALSE(asLinear.Data == asSRGB.Data);
    for (size_t i = 0; i < asLinear.Data.size(); ++i)
        ASSERT_LE(asLinear.Data[i] - asSRGB.Data[i], 1) << i;

    CZYNTexture hdr = MakeFixture(EProfile::HDR, 8, 8);
    hdr.SetColourSpace(esRGB);
    const CZYNTexture hdrBlocks = Encode(hdr, ASTC_4x4, 1);
    uint64_t written = 0;
    const CZYNTexture hdrDecoded = Decode(hdrBlocks, &written);
    EXPECT_EQ(written, 8u * 8u * 8u);
    EXPECT_GT(PSNR(hdr, hdrDecoded), 15.0);
}

// Entries that cannot work write nothing and report 0.
TEST(ASTCCodec, RefusesTexturesThatDoNotFit)
{
    const CZYNTexture source = MakeFixture(EProfile::LDR, 8, 8);
    const CZYNTexture blocks = Encode(source, ASTC_4x4, 0);
    ASSERT_EQ(blocks.Data.size(), 64u);

    const auto encodeInto = [&](const CZYNTexture& from, CZYNTexture target) {
        const std::vector<uint8_t> before = target.Data;
        const uint64_t n = CompressASTC(from, target, 0, 0);
        EXPECT_TRUE(target.Data == before);
        return n;
    };
    CZYNTextureHeader header(source);
    header.Header.PixelFormat = ASTC_4x4;

    CZYNTextureHeader notASTC(header);
    notASTC.Header.PixelFormat = BC1;
    EXPECT_EQ(encodeInto(source, CZYNTexture(notASTC)), 0u);
    CZYNTextureHeader wider(header);
    wider.Header.Width = 12;
    EXPECT_EQ(encodeInto(source, CZYNTexture(wider)), 0u);
    CZYNTexture hdrTyped = source; // 8-bit data marked as half floats
    hdrTyped.SetChannelType(SignedFloat);
    EXPECT_EQ(encodeInto(hdrTyped, CZYNTexture(header)), 0u);
    CZYNTexture truncated = source;
    truncated.Data.resize(100);
    EXPECT_EQ(encodeInto(truncated, CZYNTexture(header)), 0u);
    CZYNTexture noData(header);
    noData.Data.clear();
    EXPECT_EQ(CompressASTC(source, noData, 0, 0), 0u);

    CZYNTexture pixels(source);
    std::fill(pixels.Data.begin(), pixels.Data.end(), 0);
    const auto decodeInto = [&](const CZYNTexture& from, CZYNTexture& target) {
        const uint64_t n = DecompressASTC(from, target);
        EXPECT_TRUE(std::all_of(target.Data.begin(), target.Data.end(), [](uint8_t b) { return b == 0; }));
        return n;
    };
    CZYNTexture shortBlocks = blocks;
    shortBlocks.Data.resize(48);
    EXPECT_EQ(decodeInto(shortBlocks, pixels), 0u);
    CZYNTexture hdrBlocks = blocks; // half-float texels asked for in an 8-bit layout
    hdrBlocks.SetChannelType(SignedFloat);
    EXPECT_EQ(decodeInto(hdrBlocks, pixels), 0u);
    EXPECT_EQ(decodeInto(source, pixels), 0u); // not ASTC blocks
}

} // namespace

namespace {

// What a child process encodes after its history: a few footprints, profiles
// and quality levels, all into one byte string.
std::vector<uint8_t> EncodeTargets()
{
    struct STarget {
        EProfile Profile;
        uint32_t Format;
        uint32_t Quality;
        uint32_t W, H, D;
    };
    const STarget targets[] = {
        {EProfile::LDR, ASTC_6x6, 0, 200, 96, 1},  {EProfile::LDR, ASTC_6x6, 1, 200, 96, 1},
        {EProfile::LDR, ASTC_6x6, 2, 200, 96, 1},  {EProfile::SRGB, ASTC_8x8, 2, 160, 96, 1},
        {EProfile::HDR, ASTC_5x5, 2, 100, 60, 1},  {EProfile::LDR, ASTC_12x12, 1, 200, 96, 1},
        {EProfile::LDR, ASTC_4x4x4, 2, 32, 32, 8},
    };
    std::vector<uint8_t> bytes;
    for (const STarget& t : targets) {
        const CZYNTexture blocks = Encode(MakeFixture(t.Profile, t.W, t.H, t.D), t.Format, t.Quality, 1);
        bytes.insert(bytes.end(), blocks.Data.begin(), blocks.Data.end());
    }
    return bytes;
}

// Run by the test below in a process of its own: encodes the history given in
// ZYN_ASTC_HISTORY ("<profile> <quality>" or "none"), then the targets, and
// writes the targets' blocks to ZYN_ASTC_HISTORY_OUT.
TEST(ASTCCodecHistoryChild, DISABLED_EncodeAfterHistory)
{
    const char* history = std::getenv("ZYN_ASTC_HISTORY");
    const char* out = std::getenv("ZYN_ASTC_HISTORY_OUT");
    if (!history || !out)
        GTEST_SKIP() << "run by ASTCCodec.OutputDoesNotDependOnEarlierEncodes";
    const std::string h = history;
    if (h != "none") {
        const EProfile profile = h.rfind("hdr", 0) == 0 ? EProfile::HDR : EProfile::LDR;
        const uint32_t quality = uint32_t(h.back() - '0');
        Encode(MakeFixture(profile, 18, 12), h.find("3d") != std::string::npos ? ASTC_4x4x3 : ASTC_6x6, quality, 1);
    }
    zyntest::WriteFileBytes(out, EncodeTargets());
}

// astcenc keeps state from the first compression of a process; the blocks of
// an image must not depend on what the process encoded before it.
TEST(ASTCCodec, OutputDoesNotDependOnEarlierEncodes)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<uint8_t> first;
    for (const char* history : {"none", "ldr 0", "ldr 2", "ldr 3", "hdr 1", "ldr 3d 4"}) {
        SCOPED_TRACE(history);
        std::string name = history;
        std::replace(name.begin(), name.end(), ' ', '_');
        const std::string out = zyntest::OutputPath("history_" + name + ".bin");
        const std::string command = std::string("ZYN_ASTC_HISTORY='") + history + "' ZYN_ASTC_HISTORY_OUT='" + out +
                                    "' '" + self +
                                    "' --gtest_also_run_disabled_tests "
                                    "--gtest_filter=ASTCCodecHistoryChild.DISABLED_EncodeAfterHistory";
        ASSERT_TRUE(RunTool(command));
        const std::vector<uint8_t> bytes = zyntest::ReadFileBytes(out);
        ASSERT_FALSE(bytes.empty());
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first);
    }
}

} // namespace
