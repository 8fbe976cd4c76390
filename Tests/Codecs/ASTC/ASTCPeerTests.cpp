// The codec against the astcenc command-line tool: files astcenc writes decode
// here to exactly the pixels astcenc decodes, and textures encoded here decode
// in astcenc to exactly the pixels our decoder gives.
#include "ASTCTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace astctest;
using zyntest::OutputPath;

// Each test fails, rather than skips, when the astcenc tool is missing, so a machine without it
// cannot report the suite as passed.
class ASTCPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveAstcenc())
            FAIL() << "scripts/setup.sh installs every peer: " << kAstcenc << " is not installed";
    }
};

// astcenc's decoding flag and our texture header for a profile.
const char* DecodeFlag(EProfile p)
{
    // LDR gives "-dl", SRGB gives "-ds", and every other profile, which is HDR, gives "-dh".
    return p == EProfile::LDR ? "-dl" : p == EProfile::SRGB ? "-ds" : "-dh";
}

const char* EncodeFlag(EProfile p)
{
    // The block-comparing steps below use "-cH" for HDR in place of this "-ch".
    return p == EProfile::LDR ? "-cl" : p == EProfile::SRGB ? "-cs" : "-ch";
}

// The codec picks its profile from these two header fields, so a texture loaded from an .astc file
// gets them here before it is decoded.
void SetProfile(CZYNTexture& t, EProfile p)
{
    t.SetColourSpace(p == EProfile::SRGB ? esRGB : eLinearRGB);
    t.SetChannelType(p == EProfile::HDR ? SignedFloat : UnsignedByteNorm);
}

// Decodes an .astc file with astcenc into a KTX file and loads its pixels.
CZYNTexture DecodeWithAstcenc(const std::string& astc, EProfile p)
{
    // The decoded file sits beside its .astc, named by the same case.
    const std::string ktx = astc + ".dec.ktx";
    // When astcenc exits non-zero, an empty texture comes back, and the callers' size comparison
    // then fails.
    if (!RunTool(std::string(kAstcenc) + " " + DecodeFlag(p) + " " + astc + " " + ktx + " -silent"))
        return {};
    return CZYNTexture(ktx);
}

struct SPeerCase {
    EProfile Profile;
    // An ASTC pixel-format id, one of those FootprintName maps to a name.
    uint32_t Format;
    uint32_t W, H, D;
};

// Sizes are mostly not multiples of the footprint, so partial edge blocks are covered: 23 columns
// under 4x4 make five full blocks and one of three columns.
const SPeerCase kCases[] = {
    {EProfile::LDR, ASTC_4x4, 23, 17, 1},   {EProfile::LDR, ASTC_8x5, 23, 17, 1},
    {EProfile::LDR, ASTC_12x12, 30, 13, 1}, {EProfile::SRGB, ASTC_6x6, 23, 17, 1},
    {EProfile::SRGB, ASTC_10x8, 23, 17, 1}, {EProfile::HDR, ASTC_4x4, 23, 17, 1},
    {EProfile::HDR, ASTC_6x5, 23, 17, 1},   {EProfile::LDR, ASTC_3x3x3, 11, 7, 5},
    {EProfile::SRGB, ASTC_4x4x4, 11, 7, 5}, {EProfile::HDR, ASTC_5x5x4, 11, 7, 5},
    {EProfile::LDR, ASTC_6x6x6, 13, 9, 7},
};

std::string CaseName(const SPeerCase& c)
{
    // For example {LDR, ASTC_8x5} gives "ldr_8x5", which names the trace and keeps each case's
    // files apart.
    return std::string(ProfileName(c.Profile)) + "_" + FootprintName(c.Format);
}

std::string Footprint(const SPeerCase& c)
{
    // The name, such as "5x5x4", is astcenc's block-size argument.
    return FootprintName(c.Format);
}

TEST_F(ASTCPeer, AstcencFilesDecodeToAstcencPixels)
{
    for (const SPeerCase& c : kCases) {
        SCOPED_TRACE(CaseName(c));
        const CZYNTexture fixture = MakeFixture(c.Profile, c.W, c.H, c.D);
        const std::string input = OutputPath(CaseName(c) + "_in.ktx");
        const std::string astc = OutputPath(CaseName(c) + "_theirs.astc");
        ASSERT_TRUE(fixture.SaveFile(input).Ok());
        ASSERT_TRUE(RunTool(std::string(kAstcenc) + " " + EncodeFlag(c.Profile) + " " + input + " " + astc + " " +
                            Footprint(c) + " -fast -silent"));
        CZYNTexture blocks(astc);
        ASSERT_FALSE(blocks.Data.empty());
        // The .astc loader must give back the requested footprint id and depth before the decoders
        // are compared.
        ASSERT_EQ(blocks.GetPixelFormat(), uint64_t(c.Format));
        ASSERT_EQ(blocks.Header.Depth, c.D);
        SetProfile(blocks, c.Profile);
        uint64_t bytes = 0;
        const CZYNTexture ours = Decode(blocks, &bytes);
        EXPECT_EQ(bytes, ours.GetDataSize());
        const CZYNTexture theirs = DecodeWithAstcenc(astc, c.Profile);
        ASSERT_EQ(theirs.Data.size(), ours.Data.size());
        EXPECT_TRUE(theirs.Data == ours.Data);
        // Matching astcenc alone would also pass if both decoders turned out something unlike the
        // input; the 15 dB floor rules that out.
        EXPECT_GT(PSNR(fixture, ours), 15.0) << "astcenc's file does not look like its input";
    }
}

TEST_F(ASTCPeer, OurTexturesDecodeInAstcencToOurPixels)
{
    for (const SPeerCase& c : kCases) {
        SCOPED_TRACE(CaseName(c));
        const CZYNTexture fixture = MakeFixture(c.Profile, c.W, c.H, c.D);
        uint64_t bytes = 0;
        // Quality 1 is the level whose blocks are compared below with astcenc's -fast output; jobs
        // stays at its default of 0.
        const CZYNTexture blocks = Encode(fixture, c.Format, 1, 0, &bytes);
        ASSERT_EQ(bytes, blocks.GetDataSize());
        const std::string astc = OutputPath(CaseName(c) + "_ours.astc");
        ASSERT_TRUE(blocks.SaveFile(astc).Ok());
        const CZYNTexture ours = Decode(blocks);
        const CZYNTexture theirs = DecodeWithAstcenc(astc, c.Profile);
        ASSERT_EQ(theirs.Data.size(), ours.Data.size());
        EXPECT_TRUE(theirs.Data == ours.Data);

        // The same input and quality give astcenc's own blocks.
        const std::string input = OutputPath(CaseName(c) + "_in.ktx");
        const std::string reference = OutputPath(CaseName(c) + "_theirs.astc");
        ASSERT_TRUE(fixture.SaveFile(input).Ok());
        // For HDR, "-cH" is the mode whose blocks must equal ours byte for byte.
        ASSERT_TRUE(RunTool(std::string(kAstcenc) + " " + (c.Profile == EProfile::HDR ? "-cH" : EncodeFlag(c.Profile)) +
                            " " + input + " " + reference + " " + Footprint(c) + " -fast -silent"));
        const CZYNTexture referenceBlocks(reference);
        // Exact equality: any different choice by our encoder fails here, even when the decoded
        // pixels agree.
        EXPECT_TRUE(referenceBlocks.Data == blocks.Data);
    }
}

// A 2-D footprint codes a volume slice by slice (astcenc's own compressor
// would store the first slice's blocks for every slice): each slice's blocks
// are the ones astcenc makes of that slice as a picture of its own, and
// astcenc decodes the volume to our pixels, every slice its own.
TEST_F(ASTCPeer, VolumesOfTwoDimensionalFootprintsAreCodedSliceBySlice)
{
    // 2-D footprints over depths of 4, 3 and 2, with sizes both on and off the block grid.
    const SPeerCase cases[] = {
        {EProfile::LDR, ASTC_4x4, 8, 8, 4},
        {EProfile::SRGB, ASTC_6x6, 13, 7, 3},
        {EProfile::HDR, ASTC_5x4, 9, 5, 2},
    };
    for (const SPeerCase& c : cases) {
        SCOPED_TRACE(CaseName(c));
        const CZYNTexture fixture = MakeFixture(c.Profile, c.W, c.H, c.D);
        const CZYNTexture blocks = Encode(fixture, c.Format, 1);
        const std::string astc = OutputPath(CaseName(c) + "_volume_ours.astc");
        ASSERT_TRUE(blocks.SaveFile(astc).Ok());
        const CZYNTexture ours = Decode(blocks);
        const CZYNTexture theirs = DecodeWithAstcenc(astc, c.Profile);
        ASSERT_EQ(theirs.Data.size(), ours.Data.size());
        EXPECT_TRUE(theirs.Data == ours.Data);

        // Both sizes assume slices stored one after another along z. For 8x8x4 RGBA8 under 4x4, a
        // slice is 8·8·4 = 256 pixel bytes and 4 blocks of 16 bytes = 64 block bytes.
        const size_t sliceBytes = fixture.GetDataSize() / c.D, sliceBlocks = blocks.GetDataSize() / c.D;
        for (uint32_t z = 0; z < c.D; ++z) {
            SCOPED_TRACE("slice " + std::to_string(z));
            CZYNTexture slice = MakeHeader(fixture.GetPixelFormat(), c.W, c.H, 1, fixture.GetChannelType(),
                                           fixture.GetColourSpace());
            // Copies slice z's pixels, bytes z·sliceBytes up to (z+1)·sliceBytes.
            slice.Data.assign(fixture.Data.begin() + z * sliceBytes, fixture.Data.begin() + (z + 1) * sliceBytes);
            const std::string input = OutputPath(CaseName(c) + "_slice" + std::to_string(z) + ".ktx");
            const std::string reference = OutputPath(CaseName(c) + "_slice" + std::to_string(z) + "_theirs.astc");
            ASSERT_TRUE(slice.SaveFile(input).Ok());
            const char* encode = c.Profile == EProfile::HDR ? "-cH" : EncodeFlag(c.Profile);
            ASSERT_TRUE(RunTool(std::string(kAstcenc) + " " + encode + " " + input + " " + reference + " " +
                                Footprint(c) + " -fast -silent"));
            const CZYNTexture referenceBlocks(reference);
            // astcenc's picture of one slice must hold exactly one slice's share of our blocks.
            ASSERT_EQ(referenceBlocks.Data.size(), sliceBlocks);
            // Compared with the z-th stretch of our block data.
            EXPECT_TRUE(std::equal(referenceBlocks.Data.begin(), referenceBlocks.Data.end(),
                                   blocks.Data.begin() + z * sliceBlocks));
        }
        // The slices of the fixture differ, and so do their decoded pixels.
        EXPECT_FALSE(std::equal(ours.Data.begin(), ours.Data.begin() + sliceBytes, ours.Data.begin() + sliceBytes));
    }
}

} // namespace
