/*
 * Checks the texture header's size arithmetic and its metadata bookkeeping. MakeHeader fills the
 * shape fields after construction, and the data-size table gives hand-traced byte counts. The
 * metadata cases change orientation, channel-type, border and padding blocks and hold
 * Header.MetaDataSize to the sum that SumOfBlockFileSizes rebuilds from the stored blocks. The
 * last group records the visit order of ForEachImage and ForEachSurface and checks that a callback
 * returning false ends the walk.
 */
#include "CaseNames.h"
#include "ZYNTexLib/TextureHeader.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

using namespace zyntexture;

namespace {

// Builds a header whose optional shape fields default to one slice, level, array member and face,
// so each case names only what it varies.
CZYNTextureHeader MakeHeader(uint64_t format, uint32_t w, uint32_t h, uint32_t d = 1, uint32_t levels = 1,
                             uint32_t members = 1, uint32_t faces = 1)
{
    // The constructor receives height before width. LevelExtents depends on this: its 8x2 header
    // would otherwise report a height of 4 at level 1.
    CZYNTextureHeader header(format, h, w, 0, 0);
    header.Header.Depth = d;
    header.Header.NumMIPMaps = levels;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    return header;
}

// Rebuilds the metadata size from the stored blocks: each block counts 12 bytes plus its data,
// over every owner FourCC and key.
uint64_t SumOfBlockFileSizes(const CZYNTextureHeader& header)
{
    uint64_t sum = 0;
    for (const auto& owner : header.MetaData)
        for (const auto& block : owner.second)
            sum += 12 + block.second.DataSize;
    return sum;
}

struct SDataSizeCase {
    const char* name;
    CZYNTextureHeader header;
    int32_t level;
    bool members, faces;
    uint64_t expected;
};

class DataSize : public ::testing::TestWithParam<SDataSizeCase> {};

TEST_P(DataSize, MatchesLayout)
{
    // A level of -1 asks for the whole chain. Members and faces set to true multiply in every
    // array member and face; false counts one of each.
    const SDataSizeCase& c = GetParam();
    // Shapes whose size cannot be formed (overflowing dimensions, the format value 700, BC7, a
    // default header) expect 0 rather than a wrapped count.
    EXPECT_EQ(c.header.GetDataSize(c.level, c.members, c.faces), c.expected) << c.name;
}

// Worked sizes: the 8x8 RGBA8 chain is 256 + 64 + 16 + 4 = 340 bytes, level 3 alone is 4, and
// level 4 lies past the chain, giving 0. ASTC 6x6 at 13x7 needs 3 x 2 blocks of 16 bytes, 96. The
// 1-bit 7x1 chain holds 7 + 3 bits, and summing before the byte division gives 1 where per-level
// division would give 0. One 2x2 RGBA8 face is 16 bytes, times 3 members and 6 faces 288. The 4x1
// R8 chain is 4 + 2, then 1 byte for each of the remaining 0xFFFFFFFD levels.
INSTANTIATE_TEST_SUITE_P(Shapes, DataSize, ::testing::Values(
    SDataSizeCase{"default header", CZYNTextureHeader(), -1, true, true, 0},
    SDataSizeCase{"rgba8 8x8 chain", MakeHeader(PixelFormats::RGBA8, 8, 8, 1, 4), -1, true, true, 340},
    SDataSizeCase{"rgba8 level 3", MakeHeader(PixelFormats::RGBA8, 8, 8, 1, 4), 3, true, true, 4},
    SDataSizeCase{"rgba8 level past end", MakeHeader(PixelFormats::RGBA8, 8, 8, 1, 4), 4, true, true, 0},
    SDataSizeCase{"ZYNTC I 2bpp rounds to 16x8", MakeHeader(ZYNTCI_2bpp_RGB, 4, 4), -1, true, true, 32},
    SDataSizeCase{"ZYNTC I 4bpp rounds to 8x8", MakeHeader(ZYNTCI_4bpp_RGB, 4, 4), -1, true, true, 32},
    SDataSizeCase{"ASTC 6x6 at 13x7", MakeHeader(ASTC_6x6, 13, 7), -1, true, true, 96},
    SDataSizeCase{"ASTC 3x3x3 at 4x4x4", MakeHeader(ASTC_3x3x3, 4, 4, 4), -1, true, true, 128},
    SDataSizeCase{"1-bit 7x1, sum before division", MakeHeader(MakePixelFormat('r', 0, 0, 0, 1, 0, 0, 0), 7, 1, 1, 2), -1, true, true, 1},
    SDataSizeCase{"one face of one member", MakeHeader(PixelFormats::RGBA8, 2, 2, 1, 1, 3, 6), 0, false, false, 16},
    SDataSizeCase{"all faces and members", MakeHeader(PixelFormats::RGBA8, 2, 2, 1, 1, 3, 6), 0, true, true, 288},
    SDataSizeCase{"ZYNTC HDR 8bpp 12x12", MakeHeader(ZYNTCI_HDR_8bpp, 12, 12), -1, true, true, 256},
    SDataSizeCase{"ZYNTC II HDR 6bpp 4x4", MakeHeader(ZYNTCII_HDR_6bpp, 4, 4), -1, true, true, 8 + 8},
    SDataSizeCase{"ZYNTC I HDR 6bpp 12x20", MakeHeader(ZYNTCI_HDR_6bpp, 12, 20), -1, true, true, 16 * 24 / 2 + 16 * 24 / 4},
    SDataSizeCase{"ZYNTC II HDR 8bpp 5x3 chain", MakeHeader(ZYNTCII_HDR_8bpp, 5, 3, 1, 3), -1, true, true, 8 * 4 + 4 * 4 + 4 * 4},
    SDataSizeCase{"unsized family", MakeHeader(700, 4, 4), -1, true, true, 0},
    SDataSizeCase{"BC7 has no size", MakeHeader(BC7, 4, 4), -1, true, true, 0},
    SDataSizeCase{"overflow refuses", MakeHeader(PixelFormats::RGBA32, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), -1, true, true, 0},
    SDataSizeCase{"members overflow refuses", MakeHeader(PixelFormats::RGBA32, 0xFFFFu, 0xFFFFu, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu), -1, true, true, 0},
    SDataSizeCase{"level 40 of a large chain", MakeHeader(PixelFormats::R8, 1, 1, 1, 40), 39, true, true, 1},
    SDataSizeCase{"billions of 1x1 levels sum exactly", MakeHeader(PixelFormats::R8, 4, 1, 1, 0xFFFFFFFFu), -1, true, true, 4 + 2 + 0xFFFFFFFDull},
    // Levels 0..31 hold 2^34 + (2^33 - 4) bytes, every later level 4 bytes.
    SDataSizeCase{"billions of levels of a large texture", MakeHeader(PixelFormats::RGBA8, 1u << 31, 2, 1, 0xFFFFFFFFu), -1, true, true,
                  (1ull << 34) + (1ull << 33) - 4 + 4ull * (0xFFFFFFFFull - 32)}), zyntest::CaseName());

// An 8x2 RGBA8 volume of depth 4 with four levels: width halves through 8, 4, 2, 1, height reaches
// 1 at level 1 and depth at level 2. Level 4, past the chain, reports width 0. Summing depth over
// ten levels adds only the four that exist.
TEST(TextureHeader, LevelExtents)
{
    const CZYNTextureHeader h = MakeHeader(PixelFormats::RGBA8, 8, 2, 4, 4);
    EXPECT_EQ(h.GetWidth(3), 1u);
    EXPECT_EQ(h.GetHeight(1), 1u);
    EXPECT_EQ(h.GetDepth(2), 1u);
    EXPECT_EQ(h.GetWidth(4), 0u);
    EXPECT_EQ(h.GetSummedDepth(10), 4u + 2u + 1u + 1u);
}

TEST(TextureHeader, OrientationBlockReplacesItself)
{
    CZYNTextureHeader h = MakeHeader(PixelFormats::RGBA8, 1, 1);
    // Value 7 sets bits 0, 1 and 2, which read back per axis as 1, 2 and 4.
    h.SetOrientation(7);
    EXPECT_EQ(h.GetOrientation(0), 1u);
    EXPECT_EQ(h.GetOrientation(1), 2u);
    EXPECT_EQ(h.GetOrientation(2), 4u);
    const uint32_t size = h.Header.MetaDataSize;
    // Twelve bytes of block header plus one byte per axis.
    EXPECT_EQ(size, 15u);
    // Setting it again rewrites the same block, so the total does not grow.
    h.SetOrientation(0);
    EXPECT_EQ(h.Header.MetaDataSize, size);
    EXPECT_EQ(h.GetOrientation(1), 0u);
}

TEST(TextureHeader, ChannelTypes)
{
    CZYNTextureHeader h = MakeHeader(PixelFormats::RGBA8, 1, 1);
    // One type for all channels leaves no per-channel block; the single type answers for every
    // channel.
    h.SetChannelType(UnsignedByte);
    uint32_t types[4] = {};
    h.GetChannelTypes(types);
    EXPECT_EQ(types[3], uint32_t(UnsignedByte));
    EXPECT_FALSE(h.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::PerChannelType));

    const uint32_t mixed[4] = {UnsignedByteNorm, SignedByteNorm, UnsignedByte, SignedByte};
    h.SetChannelTypes(mixed);
    h.GetChannelTypes(types);
    EXPECT_EQ(types[1], uint32_t(SignedByteNorm));
    EXPECT_EQ(h.GetChannelType(), uint32_t(UnsignedByteNorm));

    h.SetChannelType(SignedByte);
    h.GetChannelTypes(types);
    for (uint32_t t : types)
        EXPECT_EQ(t, uint32_t(SignedByte));
    // 16 is one block's 12-byte header plus four one-byte entries.
    EXPECT_EQ(h.Header.MetaDataSize, 16u);
}

TEST(TextureHeader, ShortBlocksFromFilesAreNeverOverread)
{
    CZYNTextureHeader h = MakeHeader(PixelFormats::RGBA8, 1, 1);
    // Blocks as a file could supply them, one byte long where the setters write four channel types
    // and three orientation axes.
    MetaDataBlock shortTypes{kZYNMagic, ZYNTexLibMetaDataKey::PerChannelType, 1, {SignedByte}};
    MetaDataBlock shortOrientation{kZYNMagic, ZYNTexLibMetaDataKey::Orientation, 1, {1}};
    h.AddMetaData(shortTypes);
    h.AddMetaData(shortOrientation);
    uint32_t types[4] = {};
    h.GetChannelTypes(types);
    EXPECT_EQ(types[0], uint32_t(SignedByte));
    // Entries missing from the short block fall back to the single channel type.
    EXPECT_EQ(types[1], h.GetChannelType());
    // Orientation axis 2 lies past the one stored byte and reads as 0.
    EXPECT_EQ(h.GetOrientation(2), 0u);
    const uint32_t four[4] = {1, 2, 3, 4};
    h.SetChannelTypes(four);
    h.SetUnsizedFormatParameters(1, 2, 3);
    // Rewriting the short block grows it to the full four entries.
    EXPECT_EQ(h.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::PerChannelType).DataSize, 4u);
    EXPECT_EQ(h.Header.MetaDataSize, SumOfBlockFileSizes(h));
}

TEST(TextureHeader, MetaDataSizeStaysTheSumOfBlocksUnderAnySequence)
{
    // A fixed seed makes the step number reported by a failed assertion reproducible.
    std::mt19937 rng(1234);
    CZYNTextureHeader h = MakeHeader(PixelFormats::RGBA8, 4, 4);
    for (int step = 0; step < 2000; ++step) {
        switch (rng() % 7) {
        case 0: {
            MetaDataBlock b;
            // Narrow ranges for FourCC, key and size make repeated keys and zero-length blocks
            // frequent.
            b.FourCC = rng() % 3;
            b.Key = rng() % 4;
            b.DataSize = rng() % 20;
            b.Data.assign(b.DataSize, uint8_t(step));
            h.AddMetaData(b);
            break;
        }
        case 1: h.SetOrientation(rng() % 8); break;
        case 2: h.SetBorder(1, 2, 3); break;
        case 3: h.SetChannelType(rng() % 14); break;
        case 4: { const uint32_t t[4] = {1, 2, 3, 4}; h.SetChannelTypes(t); break; }
        case 5: h.SetUnsizedFormatParameters(4, 5, 6); break;
        // Keys up to 9 are removed under kZYNMagic, and some of them may not be present.
        default: h.RemoveMetaData(kZYNMagic, rng() % 10); break;
        }
        ASSERT_EQ(h.Header.MetaDataSize, SumOfBlockFileSizes(h)) << "step " << step;
    }
}

TEST(TextureHeader, CopiesAreDeep)
{
    CZYNTextureHeader a = MakeHeader(PixelFormats::RGBA8, 1, 1);
    a.SetBorder(1, 2, 3);
    // The copy must own its blocks: changing its border leaves the original's first border byte at
    // 1.
    CZYNTextureHeader b(a);
    b.SetBorder(9, 9, 9);
    EXPECT_EQ(a.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::Border).Data[0], 1);
    // A key that was never set reports absence and hands back a block of size 0.
    EXPECT_FALSE(a.HasMetaData(kZYNMagic, 99));
    EXPECT_EQ(a.GetMetaDataBlock(kZYNMagic, 99).DataSize, 0u);
}

using ImageIndex = std::tuple<uint32_t, uint32_t, uint32_t>; // level, array member, face

std::vector<ImageIndex> Walk(const CZYNTextureHeader& h, EImageOrder order)
{
    std::vector<ImageIndex> seen;
    // The callback returns nothing here, and the walk is expected to report that it ran to
    // completion.
    EXPECT_TRUE(h.ForEachImage(order, [&](uint32_t level, uint32_t member, uint32_t face) {
        seen.emplace_back(level, member, face);
    }));
    return seen;
}

TEST(TextureHeader, ImageWalksFollowTheNamedOrder)
{
    struct SCase {
        const char* Name;
        CZYNTextureHeader Header;
        std::vector<ImageIndex> LevelMajor, MemberMajor;
    };
    // Level-major order runs levels outermost, with members and then faces inside. Member-major
    // order runs members, then faces, with levels innermost. A header with zero levels visits
    // nothing in either order.
    const SCase cases[] = {
        {"levels and members", MakeHeader(PixelFormats::RGBA8, 2, 2, 1, 2, 2, 1),
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {"levels and faces", MakeHeader(PixelFormats::RGBA8, 2, 2, 1, 2, 1, 2),
         {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}},
        {"members and faces", MakeHeader(PixelFormats::RGBA8, 2, 2, 1, 1, 2, 2),
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}},
        {"no levels", MakeHeader(PixelFormats::RGBA8, 2, 2, 1, 0, 2, 6), {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Walk(c.Header, EImageOrder::LevelMajor), c.LevelMajor);
        EXPECT_EQ(Walk(c.Header, EImageOrder::MemberMajor), c.MemberMajor);
    }
}

TEST(TextureHeader, ImageWalksStopAtTheFirstFalse)
{
    // Three levels, two members and six faces give 36 images.
    const CZYNTextureHeader h = MakeHeader(PixelFormats::RGBA8, 4, 4, 1, 3, 2, 6);
    for (EImageOrder order : {EImageOrder::LevelMajor, EImageOrder::MemberMajor}) {
        uint32_t visits = 0;
        // The callback returns false on its fifth call; the walk stops there and reports false.
        EXPECT_FALSE(h.ForEachImage(order, [&](uint32_t, uint32_t, uint32_t) { return ++visits < 5; }));
        EXPECT_EQ(visits, 5u);
        visits = 0;
        EXPECT_TRUE(h.ForEachImage(order, [&](uint32_t, uint32_t, uint32_t) { return ++visits > 0; }));
        EXPECT_EQ(visits, 36u);
    }
    std::vector<std::pair<uint32_t, uint32_t>> surfaces;
    // The callback turns false at the first surface of member 1, and that visit still counts.
    EXPECT_FALSE(h.ForEachSurface([&](uint32_t member, uint32_t face) {
        surfaces.emplace_back(member, face);
        return member == 0;
    }));
    ASSERT_EQ(surfaces.size(), 7u); // the six faces of member 0, then the first of member 1
    EXPECT_EQ(surfaces[5], std::make_pair(0u, 5u));
    EXPECT_EQ(surfaces[6], std::make_pair(1u, 0u));
}

} // namespace
