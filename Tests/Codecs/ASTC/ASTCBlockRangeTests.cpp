// The range of an ASTC block read from its header bits, against astcenc's own
// verdict (astcenc_get_block_info under the HDR profile): every block mode of
// every footprint, each rule of the decode on both sides of its line, and the
// blocks of astcenc's own files in every profile.
#include "ASTCTestUtil.h"
#include "FailingAllocations.h"

#include "Codecs/ASTC/ASTCBlockRange.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <gtest/gtest.h>

#include <astcenc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace {

using namespace astctest;

using Block = std::array<uint8_t, 16>;

const char* RangeName(EASTCBlockRange range)
{
    return range == EASTCBlockRange::LDR ? "LDR" : range == EASTCBlockRange::HDR ? "HDR" : "error";
}

// astcenc's verdict on blocks of one footprint.
class CAstcencVerdict {
public:
    CAstcencVerdict(uint32_t x, uint32_t y, uint32_t z)
    {
        astcenc_config config{};
        if (astcenc_config_init(ASTCENC_PRF_HDR, x, y, z, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY,
                                &config) == ASTCENC_SUCCESS)
            (void)astcenc_context_alloc(&config, 1, &m_Context);
    }
    ~CAstcencVerdict()
    {
        if (m_Context)
            astcenc_context_free(m_Context);
    }
    CAstcencVerdict(const CAstcencVerdict&) = delete;
    CAstcencVerdict& operator=(const CAstcencVerdict&) = delete;

    bool Ready() const { return m_Context != nullptr; }

    bool Info(const uint8_t* block, astcenc_block_info& info) const
    {
        return m_Context && astcenc_get_block_info(m_Context, block, &info) == ASTCENC_SUCCESS;
    }

    // Null when astcenc gives no verdict.
    std::optional<EASTCBlockRange> operator()(const uint8_t* block) const
    {
        astcenc_block_info info{};
        if (!Info(block, info))
            return std::nullopt;
        return info.is_error_block ? EASTCBlockRange::Error
               : info.is_hdr_block ? EASTCBlockRange::HDR
                                   : EASTCBlockRange::LDR;
    }

private:
    astcenc_context* m_Context = nullptr;
};

bool IsConstantBlock(const uint8_t* block)
{
    return (block[0] | (block[1] & 1) << 8) == 0x1FC;
}

void SetBits(Block& block, uint32_t start, uint32_t count, uint32_t value)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bit = start + i;
        block[bit / 8] = uint8_t((block[bit / 8] & ~(1u << (bit % 8))) | ((value >> i) & 1) << (bit % 8));
    }
}

uint64_t NextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Every block mode with every partition count, the other bits random, in
// every footprint: the same verdict as astcenc's. Each footprint shows all
// three ranges, so the fills reach the endpoint modes of both kinds.
TEST(ASTCBlockRange, AgreesWithAstcencOnEveryBlockModeOfEveryFootprint)
{
    constexpr uint32_t kFills = 6;
    uint64_t seed = 68;
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors()) {
        if (row.Family != ZYNTexLibFormatFamily::ASTC)
            continue;
        SCOPED_TRACE(FootprintName(uint32_t(row.Id)));
        const CAstcencVerdict astcenc(row.BlockX, row.BlockY, row.BlockZ);
        ASSERT_TRUE(astcenc.Ready());
        std::map<EASTCBlockRange, uint32_t> seen;
        for (uint32_t mode = 0; mode < 2048; ++mode)
            for (uint32_t partitions = 0; partitions < 4; ++partitions)
                for (uint32_t fill = 0; fill < kFills; ++fill) {
                    Block block;
                    for (size_t i = 0; i < 16; i += 8) {
                        const uint64_t bits = NextRandom(seed);
                        for (size_t j = 0; j < 8; ++j)
                            block[i + j] = uint8_t(bits >> (8 * j));
                    }
                    SetBits(block, 0, 11, mode);
                    SetBits(block, 11, 2, partitions);
                    if (IsConstantBlock(block.data()))
                        continue;
                    const EASTCBlockRange ours = ASTCBlockRange(block.data(), row.BlockX, row.BlockY, row.BlockZ);
                    const std::optional<EASTCBlockRange> theirs = astcenc(block.data());
                    ASSERT_TRUE(theirs.has_value());
                    ASSERT_EQ(RangeName(ours), RangeName(*theirs))
                        << "block mode " << mode << ", " << partitions + 1 << " partitions, fill " << fill;
                    ++seen[ours];
                }
        EXPECT_GT(seen[EASTCBlockRange::LDR], 0u);
        EXPECT_GT(seen[EASTCBlockRange::HDR], 0u);
        EXPECT_GT(seen[EASTCBlockRange::Error], 0u);
    }
}

// A block of zero bits but for its block mode, partition count (0 for one),
// endpoint mode field (bits 13-16 for one partition, 23-28 for more) and the
// bits at given places.
struct SBits {
    uint32_t Start, Count, Value;
};

Block MakeBlock(uint32_t mode, uint32_t partitions, uint32_t endpointField, std::vector<SBits> more = {})
{
    Block block{};
    SetBits(block, 0, 11, mode);
    SetBits(block, 11, 2, partitions - 1);
    if (partitions == 1)
        SetBits(block, 13, 4, endpointField);
    else
        SetBits(block, 23, 6, endpointField);
    for (const SBits& bits : more)
        SetBits(block, bits.Start, bits.Count, bits.Value);
    return block;
}

struct SRuleCase {
    const char* Name;
    Block Bits;
    uint32_t X, Y, Z;
    EASTCBlockRange Range;
};

void PrintTo(const SRuleCase& c, std::ostream* os) { *os << c.Name; }

// Block modes by their weight grid and weight levels (2 levels: 1 bit a
// weight; 3: trits; 4: 2 bits; 6: a trit and a bit).
constexpr uint32_t kGrid12x2Trits = 0x014;
constexpr uint32_t kGrid8x8Bits = 0x544, kGrid9x8Bits = 0x564;
constexpr uint32_t kGrid3x5Trits = 0x1FD, kGrid2x7Trits = 0x09D;
constexpr uint32_t kGrid8x6TwoBits = 0x148, kGrid7x7TwoBits = 0x328;
constexpr uint32_t kGrid4x4BitsDualPlane = 0x441;
constexpr uint32_t kGrid6x4Bits = 0x141;
constexpr uint32_t kGrid9x5TwoBits = 0x0E6, kGrid7x5Sixes = 0x1E3;
constexpr uint32_t kGrid6x10Bits = 0x184, kReserved2D = 0x1C4;
constexpr uint32_t kGrid3x3x3Bits = 0x0A5, kGrid3x3x4Bits = 0x0A9, kReserved3D = 0x1E4;
// Endpoint mode fields of partitioned blocks whose modes differ: the low two
// bits give a base class (1 to 3 for classes 0 to 2), then one bit per
// partition adds one to the class, then two bits per partition give the mode
// within its class; the bits past the sixth lie just below the weights.
constexpr uint32_t kThreeOfClass2 = 0x3, kClass3AndTwoOfClass2 = 0x7;

const SRuleCase kRuleCases[] = {
    {"ReservedBlockMode", MakeBlock(0x000, 1, 0), 6, 6, 1, EASTCBlockRange::Error},
    {"ReservedBlockModeOfTheLastLayout", MakeBlock(kReserved2D, 1, 0), 12, 12, 1, EASTCBlockRange::Error},
    {"LastLayoutBesideIt", MakeBlock(kGrid6x10Bits, 1, 0), 10, 10, 1, EASTCBlockRange::LDR},
    {"GridAsWideAsTheFootprint", MakeBlock(kGrid12x2Trits, 1, 0), 12, 10, 1, EASTCBlockRange::LDR},
    {"GridWiderThanTheFootprint", MakeBlock(kGrid12x2Trits, 1, 0), 10, 10, 1, EASTCBlockRange::Error},
    {"SixtyFourWeights", MakeBlock(kGrid8x8Bits, 1, 0), 10, 10, 1, EASTCBlockRange::LDR},
    {"SeventyTwoWeights", MakeBlock(kGrid9x8Bits, 1, 0), 10, 10, 1, EASTCBlockRange::Error},
    {"TwentyFourWeightBits", MakeBlock(kGrid3x5Trits, 1, 0), 8, 8, 1, EASTCBlockRange::LDR},
    {"TwentyThreeWeightBits", MakeBlock(kGrid2x7Trits, 1, 0), 8, 8, 1, EASTCBlockRange::Error},
    {"NinetySixWeightBits", MakeBlock(kGrid8x6TwoBits, 1, 0), 8, 8, 1, EASTCBlockRange::LDR},
    {"NinetyEightWeightBits", MakeBlock(kGrid7x7TwoBits, 1, 0), 8, 8, 1, EASTCBlockRange::Error},
    {"DualPlaneOfThreePartitions", MakeBlock(kGrid4x4BitsDualPlane, 3, 0), 4, 4, 1, EASTCBlockRange::LDR},
    {"DualPlaneOfFourPartitions", MakeBlock(kGrid4x4BitsDualPlane, 4, 0), 4, 4, 1, EASTCBlockRange::Error},
    {"EighteenEndpointIntegers", MakeBlock(kGrid6x4Bits, 3, kThreeOfClass2), 6, 6, 1, EASTCBlockRange::LDR},
    {"TwentyEndpointIntegers", MakeBlock(kGrid6x4Bits, 3, kClass3AndTwoOfClass2), 6, 6, 1,
     EASTCBlockRange::Error},
    // Past the sixth bit of the field, the modes within their classes lie
    // in bits 99-103, below the 24 weight bits: the first partition's high
    // bit in 99, the third partition's two bits in 102-103.
    {"HDRModeOfTheLastPartitionBelowTheWeights", MakeBlock(kGrid6x4Bits, 3, kThreeOfClass2, {{102, 2, 3}}), 6, 6,
     1, EASTCBlockRange::HDR},
    {"HDRModeOfTheFirstPartitionAcrossTheField", MakeBlock(kGrid6x4Bits, 3, kThreeOfClass2 | 1 << 5, {{99, 1, 1}}),
     6, 6, 1, EASTCBlockRange::HDR},
    {"SharedHDRModeOfTwoPartitions", MakeBlock(kGrid6x4Bits, 2, 11 << 2), 6, 6, 1, EASTCBlockRange::HDR},
    {"HDRModeOfOnePartition", MakeBlock(kGrid6x4Bits, 1, 15), 6, 6, 1, EASTCBlockRange::HDR},
    {"HDRModeWithTooFewBitsLeft", MakeBlock(kGrid7x5Sixes, 1, 15), 8, 8, 1, EASTCBlockRange::Error},
    // 21 bits code eight endpoint integers at the fewest levels they may
    // have: 90 weight bits leave exactly that, 91 one bit short; six
    // integers fit in 16.
    {"EndpointBitsJustEnough", MakeBlock(kGrid9x5TwoBits, 1, 12), 10, 10, 1, EASTCBlockRange::LDR},
    {"EndpointBitsOneShort", MakeBlock(kGrid7x5Sixes, 1, 12), 8, 8, 1, EASTCBlockRange::Error},
    {"FewerEndpointIntegers", MakeBlock(kGrid7x5Sixes, 1, 8), 8, 8, 1, EASTCBlockRange::LDR},
    {"VolumeGridAsDeepAsTheFootprint", MakeBlock(kGrid3x3x3Bits, 1, 0), 3, 3, 3, EASTCBlockRange::LDR},
    {"VolumeGridDeeperThanTheFootprint", MakeBlock(kGrid3x3x4Bits, 1, 0), 3, 3, 3, EASTCBlockRange::Error},
    {"VolumeGridOfADeeperFootprint", MakeBlock(kGrid3x3x4Bits, 1, 0), 4, 4, 4, EASTCBlockRange::LDR},
    {"ReservedVolumeBlockMode", MakeBlock(kReserved3D, 1, 0), 6, 6, 6, EASTCBlockRange::Error},
};

class ASTCBlockRule : public ::testing::TestWithParam<SRuleCase> {};

TEST_P(ASTCBlockRule, GivesAstcencsRange)
{
    const SRuleCase& c = GetParam();
    EXPECT_EQ(RangeName(ASTCBlockRange(c.Bits.data(), c.X, c.Y, c.Z)), RangeName(c.Range));
    const CAstcencVerdict astcenc(c.X, c.Y, c.Z);
    const std::optional<EASTCBlockRange> theirs = astcenc(c.Bits.data());
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(RangeName(*theirs), RangeName(c.Range)) << "astcenc";
}

INSTANTIATE_TEST_SUITE_P(Rules, ASTCBlockRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A constant block says its range by its HDR bit (bit 9), in 2-D and 3-D
// footprints, whatever extent it gives: astcenc calls a block whose extent
// is empty an error block.
TEST(ASTCBlockRange, ConstantBlocksGoByTheirHDRBit)
{
    struct SCase {
        bool HDR;
        uint32_t X, Y, Z;
        bool EmptyExtent;
    };
    const SCase cases[] = {{false, 4, 4, 1, false}, {true, 4, 4, 1, false}, {false, 3, 3, 3, false},
                           {true, 6, 6, 6, false},  {true, 8, 8, 1, true},  {false, 8, 8, 1, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + "x" + std::to_string(c.Y) + "x" + std::to_string(c.Z) +
                     (c.HDR ? " HDR" : " LDR") + (c.EmptyExtent ? ", empty extent" : ""));
        Block block{};
        SetBits(block, 0, 9, 0x1FC);
        SetBits(block, 9, 1, c.HDR);
        // Bits 10-63: every extent coordinate all ones, which gives none.
        SetBits(block, 10, 27, ~0u);
        SetBits(block, 37, 27, ~0u);
        if (c.EmptyExtent)
            SetBits(block, 25, 13, 0); // the first 2-D extent ends before it starts
        EXPECT_EQ(RangeName(ASTCBlockRange(block.data(), c.X, c.Y, c.Z)), RangeName(c.HDR ? EASTCBlockRange::HDR
                                                                                          : EASTCBlockRange::LDR));
        const CAstcencVerdict astcenc(c.X, c.Y, c.Z);
        const std::optional<EASTCBlockRange> theirs = astcenc(block.data());
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(*theirs == EASTCBlockRange::Error, c.EmptyExtent) << "astcenc";
    }
}

// Telling HDR data from the blocks takes no memory: a texture whose blocks
// need the whole decode (partitions of mixed endpoint modes, HDR modes in
// blocks whose bits may not hold them) allocates nothing.
TEST(ASTCBlockRange, TellingHDRDataAllocatesNothing)
{
    const Block blocks[] = {MakeBlock(kGrid6x4Bits, 3, kThreeOfClass2), MakeBlock(kGrid7x5Sixes, 1, 15),
                            MakeBlock(kGrid6x4Bits, 3, kThreeOfClass2, {{102, 2, 3}})};
    CZYNTexture t = MakeHeader(ASTC_8x8, 24, 8, 1, UnsignedByteNorm, eLinearRGB);
    ASSERT_EQ(t.GetDataSize(), sizeof blocks);
    t.Data.resize(sizeof blocks);
    std::memcpy(t.Data.data(), blocks, sizeof blocks);
    zyntest::FailAllocationOnThisThread(0);
    const bool hdr = ASTCDataUsesHDR(t);
    EXPECT_EQ(zyntest::FailAllocationOnThisThread(0), 0u);
    EXPECT_TRUE(hdr);
    t.Data.resize(32);
    t.Data.resize(sizeof blocks, 0);
    EXPECT_FALSE(ASTCDataUsesHDR(t)) << "zero blocks are reserved block modes, not HDR";
}

// astcenc's own files, LDR, sRGB and HDR (HDR colour with LDR alpha, and
// HDR alpha too), of 2-D and 3-D footprints: every block has the range
// astcenc gives it, a constant one the range of its values, and between
// them the files hold every kind of block (constant LDR and HDR ones, one
// partition, partitions sharing a mode or of mixed modes, dual planes).
// Only the HDR files read as HDR data.
TEST(ASTCBlockRangePeer, AstcencFilesOfEveryProfileAgreeBlockForBlock)
{
    ASSERT_TRUE(HaveAstcenc()) << "scripts/setup.sh installs every peer: " << kAstcenc << " is not installed";
    struct SFile {
        const char* Mode;
        EProfile Profile;
        ZYNTexLibPixelFormat Format;
        uint32_t W, H, D;
    };
    const SFile files[] = {
        {"-cl", EProfile::LDR, ASTC_4x4, 64, 48, 1},   {"-cl", EProfile::LDR, ASTC_8x8, 64, 48, 1},
        {"-cs", EProfile::SRGB, ASTC_6x6, 64, 48, 1},  {"-cl", EProfile::LDR, ASTC_4x4x4, 16, 16, 8},
        {"-ch", EProfile::HDR, ASTC_4x4, 64, 48, 1},   {"-ch", EProfile::HDR, ASTC_12x12, 64, 48, 1},
        {"-cH", EProfile::HDR, ASTC_6x5, 64, 48, 1},   {"-cH", EProfile::HDR, ASTC_3x3x3, 15, 15, 6},
    };
    std::map<std::string, uint32_t> kinds;
    for (const SFile& f : files) {
        const std::string name = std::string(f.Mode + 1) + "_" + FootprintName(f.Format);
        SCOPED_TRACE(name);
        CZYNTexture fixture = MakeFixture(f.Profile, f.W, f.H, f.D);
        // Flat corners give constant blocks.
        const size_t texel = f.Profile == EProfile::HDR ? 8 : 4;
        for (uint32_t z = 0; z < f.D; ++z)
            for (uint32_t y = 0; y < 12; ++y)
                for (uint32_t x = 0; x < 12; ++x)
                    std::memcpy(&fixture.Data[((size_t(z) * f.H + y) * f.W + x) * texel],
                                &fixture.Data[(size_t(z) * f.H * f.W) * texel], texel);
        const std::string input = zyntest::OutputPath("range_" + name + ".ktx");
        const std::string astc = zyntest::OutputPath("range_" + name + ".astc");
        ASSERT_TRUE(fixture.SaveFile(input).Ok());
        ASSERT_TRUE(RunTool(std::string(kAstcenc) + " " + f.Mode + " " + input + " " + astc + " " +
                            FootprintName(f.Format) + " -thorough -silent"));
        const CZYNTexture blocks(astc);
        ASSERT_EQ(blocks.GetPixelFormat(), uint64_t(f.Format));
        const bool hdrFile = f.Profile == EProfile::HDR;
        EXPECT_EQ(ASTCDataUsesHDR(blocks), hdrFile);
        EXPECT_EQ(blocks.GetChannelType(), hdrFile ? uint32_t(SignedFloat) : uint32_t(UnsignedByteNorm));

        uint32_t x = 1, y = 1, z = 1;
        GetBlockDimensions(f.Format, x, y, z);
        const CAstcencVerdict astcenc(x, y, z);
        ASSERT_TRUE(astcenc.Ready());
        for (size_t at = 0; at + 16 <= blocks.Data.size(); at += 16) {
            const uint8_t* block = blocks.Data.data() + at;
            const EASTCBlockRange ours = ASTCBlockRange(block, x, y, z);
            const std::optional<EASTCBlockRange> theirs = astcenc(block);
            ASSERT_TRUE(theirs.has_value());
            astcenc_block_info info{};
            ASSERT_TRUE(astcenc.Info(block, info));
            if (info.is_constant_block) {
                ASSERT_EQ(RangeName(ours), RangeName(hdrFile ? EASTCBlockRange::HDR : EASTCBlockRange::LDR))
                    << "constant block " << at / 16;
                ++kinds[std::string("constant ") + RangeName(ours)];
                continue;
            }
            ASSERT_EQ(RangeName(ours), RangeName(*theirs)) << "block " << at / 16;
            ASSERT_NE(ours, EASTCBlockRange::Error) << "block " << at / 16;
            const bool mixed = std::any_of(info.color_endpoint_modes + 1,
                                           info.color_endpoint_modes + info.partition_count,
                                           [&](unsigned m) { return m != info.color_endpoint_modes[0]; });
            ++kinds[info.partition_count == 1 ? "one partition" : mixed ? "mixed modes" : "shared mode"];
            if (info.is_dual_plane_block)
                ++kinds["dual plane"];
            ++kinds[RangeName(ours)];
        }
    }
    for (const char* kind : {"constant LDR", "constant HDR", "one partition", "shared mode", "mixed modes",
                             "dual plane", "LDR", "HDR"})
        EXPECT_GT(kinds[kind], 0u) << kind;
}

} // namespace
