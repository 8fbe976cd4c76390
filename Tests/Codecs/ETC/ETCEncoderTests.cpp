// The encoder: exactly representable blocks come back exactly, the output
// does not depend on the job count, sizes and refusals, punch-through and
// alpha rules.
#include "ETCTestUtil.h"
#include "FailingAllocations.h"
#include "GoldenVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

namespace etctest {
namespace {

SFormat FormatOf(const SGoldenVector& v)
{
    for (const SFormat& f : Formats())
        if (f.Id == v.Id && f.Signed == v.Signed)
            return f;
    return Formats()[0];
}

// The RGBA8 source whose encoding at the best quality must decode to it
// exactly: the golden block's own decoding (the EAC forms as the 8-bit input
// the encoder reads, which stays exact only where the 11-bit values are).
TEST(ETCEncoder, ExactlyRepresentableBlocksComeBackExactly)
{
    for (const SGoldenVector& v : GoldenVectors()) {
        if (IsEAC(v.Id))
            continue;
        SCOPED_TRACE(v.Name);
        const SFormat f = FormatOf(v);
        const std::vector<uint8_t> px = DecodeToRGBA(HexBytes(v.BlockHex), 4, 4, v.Id, v.Signed);
        const std::vector<uint8_t> blocks = Encode(px, 4, 4, f, 2, 1);
        ASSERT_EQ(blocks.size(), BlockBytes(v.Id));
        EXPECT_EQ(DecodeToRGBA(blocks, 4, 4, v.Id, v.Signed), px);
    }
}

// EAC blocks whose 11-bit values are all reachable from 8-bit input: flat
// 11-bit levels that are multiples of the input step, checked at 16 bits.
TEST(ETCEncoder, EACFlatAndTwoLevelBlocksAreExact)
{
    struct SCase {
        uint32_t Id;
        bool Signed;
        uint8_t Low, High;
    };
    const SCase cases[] = {{EAC_R11, false, 0, 255},   {EAC_R11, false, 77, 77}, {EAC_RG11, false, 10, 200},
                           {EAC_R11, true, 0, 255},    {EAC_RG11, true, 40, 40},  {ETC2_RGBA, false, 0, 255},
                           {ETC2_RGBA, false, 13, 13}, {ETC2_RGBA, false, 100, 180}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Id << (c.Signed ? " signed " : " ") << int(c.Low) << "-" << int(c.High));
        std::vector<uint8_t> px(64, 255);
        for (int p = 0; p < 16; ++p) {
            const uint8_t v = p < 8 ? c.Low : c.High;
            px[4 * p] = v;
            px[4 * p + 1] = uint8_t(255 - v);
            if (c.Id == ETC2_RGBA)
                px[4 * p] = px[4 * p + 1] = px[4 * p + 2] = 128, px[4 * p + 3] = v;
        }
        const SFormat f{"", c.Id, c.Signed};
        const std::vector<uint8_t> blocks = Encode(px, 4, 4, f, 2, 1);
        ASSERT_FALSE(blocks.empty());
        const std::vector<uint8_t> decoded = DecodeToRGBA(blocks, 4, 4, c.Id, c.Signed);
        uint32_t colours = 0;
        bool alpha = false;
        KeptChannels(c.Id, colours, alpha);
        EXPECT_EQ(PSNR(decoded, px, alpha ? 3 : 0, alpha ? 1 : colours), 99.0);
    }
}

TEST(ETCEncoder, OutputIsTheSameForEveryJobCount)
{
    // 4 x 3 blocks, the last column and row partial: a share of several
    // blocks for each of 2 and 3 jobs, kept small for the sanitizer stages.
    const std::vector<uint8_t> px = MakeFixture("smooth", 13, 9);
    for (const SFormat& f : Formats())
        for (uint32_t quality : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << f.Name << " quality " << quality);
            const std::vector<uint8_t> single = Encode(px, 13, 9, f, quality, 1);
            ASSERT_FALSE(single.empty());
            for (uint32_t jobs : {2u, 3u, 8u, 0u})
                EXPECT_EQ(Encode(px, 13, 9, f, quality, jobs), single) << jobs << " jobs";
        }
    // More jobs than blocks: the idle jobs still pass every barrier.
    const std::vector<uint8_t> one = MakeFixture("noise", 4, 4);
    EXPECT_EQ(Encode(one, 4, 4, Formats()[1], 2, 8), Encode(one, 4, 4, Formats()[1], 2, 1));
}

// The encode split over the pool fails as the encode on one thread does when
// memory runs out in one of its jobs, a pool job or the calling thread's
// own: std::bad_alloc reaches the caller (the process is not ended), and the
// next encode gives the same blocks. Which job sets the encode up, sorts
// the blocks between rounds, and so makes most of the allocations, is the
// scheduler's choice (for EAC it makes all of them), so the failure is
// counted over every job together: the allocation fails whoever makes it.
TEST(ETCEncoder, OutOfMemoryInAJobThrowsToTheCaller)
{
    const std::vector<uint8_t> px = MakeFixture("smooth", 16, 16);
    for (const SFormat& f : {Formats()[2], Formats()[6]}) { // ETC2 RGBA, EAC RG11
        SCOPED_TRACE(f.Name);
        const std::vector<float> source = ToFloat(px, f.Signed);
        std::vector<uint8_t> blocks(EncodedSize(f.Id, 16, 16));
        const auto encode = [&] {
            return CompressETC(source.data(), blocks.data(), 16, 16, 1, f.Id, 0, f.Signed, 0).Ok();
        };
        zyntest::FailAllocationInJobShares(0);
        ASSERT_TRUE(encode());
        const std::vector<uint8_t> expected = blocks;
        const uint64_t allocations = zyntest::FailAllocationInJobShares(0);
        ASSERT_GT(allocations, 2u);
        // The set-up's first allocations, one in the middle, the last.
        for (uint64_t n : {uint64_t(1), uint64_t(2), allocations / 2, allocations}) {
            zyntest::FailAllocationInJobShares(n);
            EXPECT_THROW((void)encode(), std::bad_alloc) << "allocation " << n << " of " << allocations;
            zyntest::FailAllocationInJobShares(0);
        }
        std::fill(blocks.begin(), blocks.end(), 0);
        ASSERT_TRUE(encode());
        EXPECT_EQ(blocks, expected);
    }
}

// The calling thread's own allocations, the queueing of each job among them,
// failing in turn: a job that cannot be queued leaves those queued to stop
// at their barriers instead of waiting there for ever, and the encode throws
// std::bad_alloc as any other failed allocation does. Past the calling
// thread's allocations, the encode is whole.
TEST(ETCEncoder, OutOfMemoryWhileQueueingJobsThrowsToTheCaller)
{
    const std::vector<uint8_t> px = MakeFixture("smooth", 16, 16);
    const SFormat& f = Formats()[2];
    const std::vector<float> source = ToFloat(px, f.Signed);
    std::vector<uint8_t> blocks(EncodedSize(f.Id, 16, 16));
    const auto encode = [&] { return CompressETC(source.data(), blocks.data(), 16, 16, 1, f.Id, 0, false, 8).Ok(); };
    ASSERT_TRUE(encode());
    const std::vector<uint8_t> expected = blocks;
    for (uint64_t n = 1; n <= 12; ++n) {
        std::fill(blocks.begin(), blocks.end(), 0);
        zyntest::FailAllocationOnThisThread(n);
        bool thrown = false;
        try {
            EXPECT_TRUE(encode()) << "allocation " << n;
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        zyntest::FailAllocationOffThisThread(0);
        if (!thrown) {
            EXPECT_EQ(blocks, expected) << "allocation " << n;
        }
    }
}

TEST(ETCEncoder, SizesAndRefusals)
{
    const std::vector<float> source(5 * 3 * 4, 0.5f);
    // Two blocks of 5 x 3 pixels, nothing written past them.
    const struct {
        uint32_t Id, ColourSpace;
        bool Signed;
        uint32_t Jobs, Bytes;
    } sizes[] = {{ETC2_RGB, 0, false, 1, 16}, {ETC2_RGBA, 1, false, 2, 32}, {EAC_RG11, 0, true, 0, 32}};
    for (const auto& c : sizes) {
        std::vector<uint8_t> out(64, 0xCD);
        EXPECT_TRUE(CompressETC(source.data(), out.data(), 5, 3, 1, c.Id, c.ColourSpace, c.Signed, c.Jobs).Ok())
            << c.Id;
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + c.Bytes, out.end()), std::vector<uint8_t>(64 - c.Bytes, 0xCD))
            << c.Id;
    }
    std::vector<uint8_t> untouched(64, 0xCD);
    for (uint32_t id : {0u, 7u, 21u, 27u})
        EXPECT_EQ(CompressETC(source.data(), untouched.data(), 4, 3, 1, id, 0, false, 1).Status(),
                  ZYNTexLibStatus::Unsupported)
            << id;
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xCD));
    // Sizes the encoder cannot address are refused before anything is read.
    EXPECT_EQ(CompressETC(source.data(), untouched.data(), 65533, 4, 0, ETC2_RGB, 0, false, 1).Status(),
              ZYNTexLibStatus::TooLarge);
    EXPECT_EQ(CompressETC(source.data(), untouched.data(), 4, 70000, 0, EAC_R11, 0, false, 1).Status(),
              ZYNTexLibStatus::TooLarge);
    EXPECT_EQ(CompressETC(source.data(), untouched.data(), 0, 4, 0, ETC2_RGBA, 0, false, 1).Status(),
              ZYNTexLibStatus::Invalid);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xCD));
    // sRGB shares the linear form's bits.
    const std::vector<uint8_t> px = MakeFixture("gradient", 16, 8);
    EXPECT_EQ(Encode(px, 16, 8, Formats()[2], 1, 1, 1), Encode(px, 16, 8, Formats()[2], 1, 1, 0));
}

TEST(ETCEncoder, NaNAndOutOfRangeInputIsClamped)
{
    std::vector<float> source(16 * 4, 0.5f);
    source[0] = std::nanf("");
    source[1] = -3.0f;
    source[2] = 7.0f;
    source[7] = std::nanf("");
    std::vector<uint8_t> out(16);
    for (const SFormat& f : Formats())
        EXPECT_TRUE(CompressETC(source.data(), out.data(), 4, 4, 2, f.Id, 0, f.Signed, 1).Ok()) << f.Name;
}

uint64_t BlockWord(const std::vector<uint8_t>& blocks, size_t b)
{
    uint64_t w = 0;
    for (size_t i = 0; i < 8; ++i)
        w = w << 8 | blocks[8 * b + i];
    return w;
}

TEST(ETCEncoder, PunchThroughThresholdAndOpaqueFlag)
{
    const SFormat a1{"", ETC2_RGB_A1, false};
    // Alpha 127 is transparent, 128 opaque, exactly where the source says.
    std::vector<uint8_t> px = MakeFixture("smooth", 8, 8);
    for (size_t p = 0; p < 64; ++p)
        px[4 * p + 3] = (p * 7) % 3 == 0 ? 127 : 128;
    const std::vector<uint8_t> decoded = DecodeToRGBA(Encode(px, 8, 8, a1, 1, 1), 8, 8, ETC2_RGB_A1, false);
    for (size_t p = 0; p < 64; ++p) {
        EXPECT_EQ(decoded[4 * p + 3], px[4 * p + 3] == 127 ? 0 : 255) << p;
    }
    // A fully opaque image sets the opaque flag in every block.
    const std::vector<uint8_t> opaque = Encode(MakeFixture("edges", 16, 16), 16, 16, a1, 2, 1);
    for (size_t b = 0; b < opaque.size() / 8; ++b)
        EXPECT_EQ(BlockWord(opaque, b) >> 33 & 1, 1u) << b;
}

TEST(ETCEncoder, RGBAAlphaNeverUsesMultiplierZero)
{
    const std::vector<uint8_t> blocks = Encode(MakeFixture("gradient", 32, 32), 32, 32, Formats()[2], 1, 1);
    for (size_t b = 0; b < blocks.size() / 16; ++b)
        EXPECT_NE(blocks[16 * b + 1] >> 4, 0) << b;
}

} // namespace
} // namespace etctest
