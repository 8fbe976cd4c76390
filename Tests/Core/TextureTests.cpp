/*
 * Checks how a whole texture lays out and addresses its pixel data. Offsets and pointers follow
 * level, array member, face and slice order, and allocation follows the header's size. Copies and
 * moves carry sub-textures and metadata. Padding metadata is expected to put the data start on a
 * requested alignment.
 */
#include "CaseNames.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace zyntexture;

namespace {

CZYNTexture MakeTexture(uint64_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t members,
                        uint32_t faces)
{
    // Height before width, as in the header helper.
    CZYNTextureHeader header(format, h, w, 0, 0);
    header.Header.Depth = d;
    header.Header.NumMIPMaps = levels;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    CZYNTexture texture(header);
    // Bytes count up from 0 and wrap past 255, so a copied or moved buffer is easy to tell from a
    // fresh one.
    std::iota(texture.Data.begin(), texture.Data.end(), uint8_t(0));
    return texture;
}

struct SOffsetCase {
    const char* name;
    uint64_t format;
    uint32_t w, h, d, levels, members, faces;
    uint32_t level, member, face, slice;
    uint64_t expected;
};

class DataOffset : public ::testing::TestWithParam<SOffsetCase> {};

TEST_P(DataOffset, FollowsImageOrder)
{
    const SOffsetCase& c = GetParam();
    const CZYNTexture t = MakeTexture(c.format, c.w, c.h, c.d, c.levels, c.members, c.faces);
    EXPECT_EQ(t.GetDataOffset(c.level, c.member, c.face, c.slice), c.expected) << c.name;
}

// Cube array trace: level 0 is 18 faces of 16 bytes, 288. At level 1 each face is 4 bytes, and
// member 2, face 5 comes after 17 faces, so 288 + 68 = 356. The volume cases use 64-byte slices of
// 4x4 RGBA8 and, at level 1, 16-byte slices after the 256-byte level 0.
INSTANTIATE_TEST_SUITE_P(Layouts, DataOffset, ::testing::Values(
    SOffsetCase{"cube array, level 1", PixelFormats::RGBA8, 2, 2, 1, 2, 3, 6, 1, 2, 5, 0, 356},
    SOffsetCase{"volume slice 3", PixelFormats::RGBA8, 4, 4, 4, 2, 1, 1, 0, 0, 0, 3, 192},
    SOffsetCase{"volume level 1 slice 1", PixelFormats::RGBA8, 4, 4, 4, 2, 1, 1, 1, 0, 0, 1, 272},
    SOffsetCase{"3-D blocks ignore the slice", ASTC_4x4x4, 8, 8, 8, 1, 1, 1, 0, 0, 0, 5, 0}), zyntest::CaseName());

TEST(Texture, AllocationFollowsHeader)
{
    const CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 2, 2, 1, 2, 3, 6);
    // 288 bytes for level 0 plus 72 for level 1 across 18 faces.
    EXPECT_EQ(t.Data.size(), 360u);
    CZYNTexture empty;
    // A default texture has nothing to allocate and reports failure, leaving the buffer empty.
    EXPECT_FALSE(empty.AllocateData());
    EXPECT_TRUE(empty.Data.empty());
}

TEST(Texture, DataPointerRefusesOutOfRange)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 4, 4, 4, 2, 1, 1);
    EXPECT_NE(t.GetDataPtr(0, 0, 0, 3), nullptr);
    // Level 0 holds slices 0 to 3 and level 1 only 0 and 1, so each index below lies one past its
    // range.
    EXPECT_EQ(t.GetDataPtr(0, 0, 0, 4), nullptr);
    EXPECT_EQ(t.GetDataPtr(1, 0, 0, 2), nullptr);
    EXPECT_EQ(t.GetDataPtr(2, 0, 0, 0), nullptr);
    EXPECT_EQ(t.GetDataPtr(0, 1, 0, 0), nullptr);
    EXPECT_EQ(t.GetDataPtr(0, 0, 1, 0), nullptr);
    CZYNTexture empty;
    EXPECT_EQ(empty.GetDataPtr(0, 0, 0, 0), nullptr);
}

TEST(Texture, MoveAndCopy)
{
    CZYNTexture a = MakeTexture(PixelFormats::RGBA8, 2, 2, 1, 1, 1, 1);
    a.SetBorder(1, 1, 1);
    a.SubTextures.push_back(std::make_unique<CZYNTexture>(MakeTexture(PixelFormats::R8, 1, 1, 1, 1, 1, 1)));
    a.SubTextures.push_back(std::make_unique<CZYNTexture>(MakeTexture(PixelFormats::R8, 2, 1, 1, 1, 1, 1)));

    CZYNTexture copy(a);
    ASSERT_EQ(copy.SubTextures.size(), 2u);
    // The copy gets new sub-texture objects, and writing into one leaves the source's bytes alone.
    EXPECT_NE(copy.SubTextures[0].get(), a.SubTextures[0].get());
    copy.SubTextures[1]->Data[0] = 99;
    EXPECT_NE(a.SubTextures[1]->Data[0], 99);

    const std::vector<uint8_t> before = a.Data;
    CZYNTexture& alias = a; // moving a texture into itself must change nothing
    a = std::move(alias);
    EXPECT_EQ(a.Data, before);

    CZYNTexture b;
    b = std::move(a);
    EXPECT_EQ(b.Data, before);
    EXPECT_TRUE(b.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Border));
    EXPECT_EQ(b.SubTextures.size(), 2u);
    // The moved-from texture loses its buffer, sub-textures and metadata blocks.
    EXPECT_TRUE(a.Data.empty());
    EXPECT_TRUE(a.SubTextures.empty());
    EXPECT_TRUE(a.MetaData.empty());
    EXPECT_EQ(a.GetWidth(0), 2u); // header fields stay
}

struct SPaddingCase {
    uint32_t alignment;
    uint32_t existingBytes; // 0 = no block before; otherwise one unrelated block of this size
    uint32_t oldPadding;    // size of an earlier padding block, or ~0u for none
};

std::string PaddingCaseLabel(const SPaddingCase& c)
{
    return "to " + std::to_string(c.alignment) + " after " + std::to_string(c.existingBytes) +
           (c.oldPadding == ~0u ? "" : " padded " + std::to_string(c.oldPadding));
}

class Padding : public ::testing::TestWithParam<SPaddingCase> {};

TEST_P(Padding, DataStartsAligned)
{
    const SPaddingCase& c = GetParam();
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 1, 1, 1, 1, 1, 1);
    if (c.existingBytes) {
        // FourCC 7 keeps this block apart from the library's own padding key.
        MetaDataBlock b{7, 1, c.existingBytes, std::vector<uint8_t>(c.existingBytes)};
        t.AddMetaData(b);
    }
    if (c.oldPadding != ~0u) {
        // Stands for a padding block already present before the call.
        MetaDataBlock pad{kZYNMagic, ZYNTexLibMetaDataKey::Padding, c.oldPadding, std::vector<uint8_t>(c.oldPadding)};
        t.AddMetaData(pad);
    }
    t.AddPaddingMetaData(c.alignment);
    ASSERT_TRUE(t.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Padding));
    // The data is taken to start 52 bytes in plus the metadata size, and that start must be a
    // multiple of the alignment.
    EXPECT_EQ((52 + t.Header.MetaDataSize) % c.alignment, 0u);
    // The padding data is expected to stay below one alignment.
    EXPECT_LT(t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::Padding).DataSize, c.alignment);
}

INSTANTIATE_TEST_SUITE_P(Alignments, Padding, ::testing::Values(
    SPaddingCase{4, 0, ~0u}, SPaddingCase{4, 3, ~0u}, SPaddingCase{8, 5, ~0u}, SPaddingCase{2, 1, ~0u},
    // An earlier padding block must not skew the new one.
    SPaddingCase{8, 0, 3}, SPaddingCase{4, 3, 2}, SPaddingCase{8, 5, 7}, SPaddingCase{4, 0, 0}),
    zyntest::CaseNameFrom(PaddingCaseLabel));

TEST(Texture, PaddingExamples)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 1, 1, 1, 1, 1, 1);
    // An alignment of 1 adds no block at all.
    t.AddPaddingMetaData(1);
    EXPECT_EQ(t.Header.MetaDataSize, 0u);
    // Even though 52 is already a multiple of 4, a 12-byte block with no data is added.
    t.AddPaddingMetaData(4);
    EXPECT_EQ(t.Header.MetaDataSize, 12u); // data at 64
    CZYNTexture u = MakeTexture(PixelFormats::RGBA8, 1, 1, 1, 1, 1, 1);
    u.AddMetaData(MetaDataBlock{1, 1, 3, {1, 2, 3}});
    EXPECT_EQ(u.Header.MetaDataSize, 15u);
    // Start at 52 + 15 = 67; a block header makes 79, and one padding byte reaches 80.
    u.AddPaddingMetaData(4);
    EXPECT_EQ(u.Header.MetaDataSize, 28u); // data at 80
}

} // namespace
