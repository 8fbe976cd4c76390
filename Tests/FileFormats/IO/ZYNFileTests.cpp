#include "IOTestSupport.h"
#include "ZYNFixtures.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

using namespace zyntexture;
using namespace iotest;

namespace {

CZYNTexture MakeTexture(uint64_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t members, uint32_t faces,
                        uint32_t levels)
{
    return zyntest::MakeZYNTexture(format, w, h, d, members, faces, levels);
}

MetaDataBlock MakeBlock(uint32_t fourCC, uint32_t key, std::vector<uint8_t> data)
{
    return zyntest::MakeMetaDataBlock(fourCC, key, std::move(data));
}

CZYNTexture MakeETC1S()
{
    return zyntest::MakeETC1STexture();
}

struct SRoundTripCase {
    const char* Name;
    std::function<CZYNTexture()> Make;
};

void PrintTo(const SRoundTripCase& c, std::ostream* os) { *os << c.Name; }

const SRoundTripCase kRoundTrips[] = {
    {"NoMetaData", [] { return MakeTexture(PixelFormats::RGBA8, 5, 3, 1, 1, 1, 1); }},
    {"Padded",
     [] {
         CZYNTexture t = MakeTexture(PixelFormats::RGB8, 3, 3, 1, 1, 1, 1);
         t.SetOrientation(2);
         t.AddPaddingMetaData(16);
         return t;
     }},
    {"TwoLevelsThreeMembersSixFaces", [] { return MakeTexture(PixelFormats::RGBA8, 8, 8, 1, 3, 6, 2); }},
    {"VolumeWithLevels", [] { return MakeTexture(PixelFormats::R16, 4, 2, 3, 1, 1, 3); }},
    {"BlockCompressedBC1", [] { return MakeTexture(BC1, 10, 6, 1, 2, 1, 3); }},
    {"ETC1SWithGlobalData", MakeETC1S},
    {"ZYNTCIHDR8At12x12", [] { return MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 1, 1, 1); }},
    {"ZYNTCHDRLevelsAndMembers", [] { return MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 2, 1, 2); }},
    {"ZYNTCIIHDR6", [] { return MakeTexture(ZYNTCII_HDR_6bpp, 9, 5, 1, 1, 2, 2); }},
    {"ZYNTCIHDR6", [] { return MakeTexture(ZYNTCI_HDR_6bpp, 20, 9, 1, 1, 1, 1); }},
};

class ZYNRoundTrip : public ::testing::TestWithParam<SRoundTripCase> {};

TEST_P(ZYNRoundTrip, ReadsBackTheSameTextureAndTheSameBytes)
{
    const CZYNTexture original = GetParam().Make();
    ASSERT_FALSE(original.Data.empty());
    const std::string path = OutputPath(std::string("roundtrip_") + GetParam().Name + ".zyn");
    ASSERT_TRUE(original.SaveFile(path).Ok());

    const CZYNTexture loaded(path);
    EXPECT_EQ(0, std::memcmp(&loaded.Header, &original.Header, 52));
    EXPECT_EQ(loaded.MetaData.size(), original.MetaData.size());
    for (const auto& owner : original.MetaData)
        for (const auto& entry : owner.second) {
            const MetaDataBlock block = loaded.GetMetaDataBlock(owner.first, entry.first);
            EXPECT_EQ(block.DataSize, entry.second.DataSize);
            EXPECT_EQ(block.Data, entry.second.Data);
        }
    EXPECT_EQ(loaded.Data, original.Data);

    const std::string again = OutputPath(std::string("roundtrip_") + GetParam().Name + "_again.zyn");
    ASSERT_TRUE(loaded.SaveFile(again).Ok());
    EXPECT_EQ(ReadBytes(again), ReadBytes(path));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ZYNRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ZYNLayout, WithoutMetaDataTheDataFollowsTheHeader)
{
    const CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 5, 3, 1, 1, 1, 1);
    const std::string path = OutputPath("layout_plain.zyn");
    ASSERT_TRUE(t.SaveFile(path).Ok());
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 52 + t.Data.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), "ZYN\x03", 4));
    EXPECT_TRUE(std::equal(t.Data.begin(), t.Data.end(), bytes.begin() + 52));
}

TEST(ZYNLayout, EmptyPaddingBlockPutsTheDataAt64)
{
    for (uint32_t alignment : {2u, 4u, 8u}) {
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 2, 2, 1, 1, 1, 1);
        t.AddPaddingMetaData(alignment);
        const std::string path = OutputPath("layout_padding" + std::to_string(alignment) + ".zyn");
        ASSERT_TRUE(t.SaveFile(path).Ok());
        EXPECT_EQ(ReadBytes(path).size(), 64 + t.Data.size());
        const CZYNTexture loaded(path);
        EXPECT_EQ(loaded.Header.MetaDataSize, 12u);
        EXPECT_TRUE(loaded.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Padding));
        EXPECT_EQ(loaded.Data, t.Data);
    }
}

TEST(ZYNLayout, ETC1SStoresOnlyTheCompressedBytesOfEachSlot)
{
    const CZYNTexture t = MakeETC1S();
    const std::string path = OutputPath("layout_etc1s.zyn");
    ASSERT_TRUE(t.SaveFile(path).Ok());
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t dataStart = 52 + t.Header.MetaDataSize;
    ASSERT_EQ(bytes.size(), dataStart + 15 + 3);
    EXPECT_TRUE(std::equal(bytes.begin() + dataStart, bytes.begin() + dataStart + 15, t.GetDataPtr(0, 0, 0, 0)));
    EXPECT_TRUE(std::equal(bytes.begin() + dataStart + 15, bytes.end(), t.GetDataPtr(1, 0, 0, 0)));
}

// The base length comes from the ZYNTC II 4 bpp layout (72 bytes at 12x12,
// 32 at 6x6), not from the texture's own 8x8 blocks.
TEST(ZYNLayout, ZYNTCHDRStoresBasePartsFirst)
{
    const CZYNTexture t = MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 2, 1, 2);
    const std::string path = OutputPath("layout_hdr.zyn");
    ASSERT_TRUE(t.SaveFile(path).Ok());
    std::vector<uint8_t> expected;
    const struct { uint32_t level, member, base, size; } images[] = {
        {0, 0, 72, 256}, {0, 1, 72, 256}, {1, 0, 32, 64}, {1, 1, 32, 64}};
    for (const auto& i : images) {
        ASSERT_EQ(t.GetDataSize(int32_t(i.level), false, false), i.size);
        const uint8_t* p = t.GetDataPtr(i.level, i.member, 0, 0);
        expected.insert(expected.end(), p, p + i.base);
    }
    for (const auto& i : images) {
        const uint8_t* p = t.GetDataPtr(i.level, i.member, 0, 0);
        expected.insert(expected.end(), p + i.base, p + i.size);
    }
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 52 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 52));
}

TEST(ZYNLayout, ALaterDuplicateBlockReplacesTheEarlierOne)
{
    // Two blocks under the same FourCC and key, written by hand.
    CZYNTexture t = MakeTexture(PixelFormats::R8, 2, 2, 1, 1, 1, 1);
    std::vector<uint8_t> bytes(52);
    const std::string path = OutputPath("duplicate_blocks.zyn");
    ASSERT_TRUE(t.SaveFile(path).Ok());
    bytes = ReadBytes(path);
    std::vector<uint8_t> blocks;
    for (uint8_t fill : {0x11, 0x22}) {
        AppendU32(blocks, 0x54534554);
        AppendU32(blocks, 9);
        AppendU32(blocks, 2);
        blocks.insert(blocks.end(), {fill, fill});
    }
    bytes.insert(bytes.begin() + 52, blocks.begin(), blocks.end());
    StoreU32(bytes, 48, uint32_t(blocks.size()));
    WriteBytes(path, bytes);
    const CZYNTexture loaded(path);
    ASSERT_EQ(loaded.Data, t.Data);
    EXPECT_EQ(loaded.GetMetaDataBlock(0x54534554, 9).Data, (std::vector<uint8_t>{0x22, 0x22}));
    EXPECT_EQ(loaded.Header.MetaDataSize, 14u);
}

// ---- Refusals ------------------------------------------------------------

// A small valid file: 4x4 RGBA8 with one 4-byte block (data at 68).
std::vector<uint8_t> SavedBytes(const CZYNTexture& t)
{
    std::ostringstream stream;
    EXPECT_TRUE(t.WriteZYNFile(stream));
    const std::string s = stream.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> ValidFile()
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 4, 4, 1, 1, 1, 1);
    t.AddMetaData(MakeBlock(0x54534554, 1, {9, 8, 7, 6}));
    return SavedBytes(t);
}

struct SBadCase {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
};

void PrintTo(const SBadCase& c, std::ostream* os) { *os << c.Name; }

std::vector<uint8_t> Patched(std::function<void(std::vector<uint8_t>&)> patch)
{
    std::vector<uint8_t> b = ValidFile();
    patch(b);
    return b;
}

std::vector<uint8_t> ETC1SPatched(std::function<void(CZYNTexture&)> patch)
{
    CZYNTexture t = MakeETC1S();
    const std::vector<uint8_t> good = SavedBytes(t);
    patch(t);
    // Keep the good texel section; only the metadata changes.
    std::vector<uint8_t> b(52);
    std::copy(good.begin(), good.begin() + 52, b.begin());
    StoreU32(b, 48, t.Header.MetaDataSize);
    for (const auto& owner : t.MetaData)
        for (const auto& entry : owner.second) {
            AppendU32(b, entry.second.FourCC);
            AppendU32(b, entry.second.Key);
            AppendU32(b, entry.second.DataSize);
            b.insert(b.end(), entry.second.Data.begin(), entry.second.Data.end());
        }
    b.insert(b.end(), good.end() - 18, good.end());
    return b;
}

const SBadCase kBadFiles[] = {
    {"ThreeBytes", [] { return std::vector<uint8_t>{'Z', 'Y', 'N'}; }},
    {"Empty", [] { return std::vector<uint8_t>{}; }},
    {"SwappedMagic", [] { return Patched([](auto& b) { std::reverse(b.begin(), b.begin() + 4); }); }},
    {"UnknownFirstWord", [] { return Patched([](auto& b) { StoreU32(b, 0, 0x12345678); }); }},
    {"LegacyVersion2Word", [] { return Patched([](auto& b) { StoreU32(b, 0, 52); }); }},
    {"LegacyVersion1Word", [] { return Patched([](auto& b) { StoreU32(b, 0, 44); }); }},
    {"TruncatedHeader", [] { return Patched([](auto& b) { b.resize(40); }); }},
    {"BlockDataSizeHuge", [] { return Patched([](auto& b) { StoreU32(b, 48, 0xFFFFFFFF); StoreU32(b, 60, 0xFFFFFFF0); }); }},
    {"BlockDataSizeHugeSmallDeclared", [] { return Patched([](auto& b) { StoreU32(b, 60, 0xFFFFFFF0); }); }},
    {"BlockRunsPastMetaDataSize", [] { return Patched([](auto& b) { StoreU32(b, 48, 10); }); }},
    {"MetaDataSizePastLastBlock", [] { return Patched([](auto& b) { StoreU32(b, 48, 20); }); }},
    {"HugeSizesInTinyFile",
     [] {
         return Patched([](auto& b) {
             StoreU32(b, 24, 0xFFFFFFFF);
             StoreU32(b, 28, 0xFFFFFFFF);
             StoreU32(b, 32, 0xFFFFFFFF);
         });
     }},
    {"DataSizeOverflow",
     [] {
         return Patched([](auto& b) {
             StoreU32(b, 12, 0x20202020); // r32 g32 b32 a32
             for (size_t at : {24, 28, 32, 36, 40})
                 StoreU32(b, at, 0xFFFFFFFF);
         });
     }},
    {"HugeLevelCount", [] { return Patched([](auto& b) { StoreU32(b, 44, 0xFFFFFFFF); }); }},
    {"ZeroLevels", [] { return Patched([](auto& b) { StoreU32(b, 44, 0); }); }},
    {"ZeroArrayMembers", [] { return Patched([](auto& b) { StoreU32(b, 36, 0); }); }},
    {"TexelDataOneByteShort", [] { return Patched([](auto& b) { b.pop_back(); }); }},
    {"PixelFormat835",
     [] {
         return Patched([](auto& b) {
             StoreU32(b, 8, 835);
             StoreU32(b, 12, 0);
         });
     }},
    {"ZYNTCHDRWithDepth2",
     [] {
         std::vector<uint8_t> b = SavedBytes(MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 1, 1, 1));
         StoreU32(b, 32, 2);
         b.resize(b.size() * 4, 0x55); // more than enough data for any reading
         return b;
     }},
    {"ETC1SWithoutGlobalData",
     [] { return ETC1SPatched([](CZYNTexture& t) { t.RemoveMetaData(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData); }); }},
    {"ETC1STooFewDescriptors",
     [] {
         return ETC1SPatched([](CZYNTexture& t) {
             MetaDataBlock g = t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
             g.Data.resize(20 + 20 + 19);
             g.DataSize = uint32_t(g.Data.size());
             t.AddMetaData(g);
         });
     }},
    {"ETC1SDescriptorLongerThanSlot",
     [] {
         return ETC1SPatched([](CZYNTexture& t) {
             MetaDataBlock g = t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
             g.Data[20 + 20 + 8] = 9; // second image: 9 bytes in an 8-byte slot
             t.AddMetaData(g);
         });
     }},
};

class ZYNBadInput : public ::testing::TestWithParam<SBadCase> {};

TEST_P(ZYNBadInput, GivesAnEmptyTexture)
{
    const std::string path = OutputPath(std::string("bad_") + GetParam().Name + ".zyn");
    WriteBytes(path, GetParam().Make());

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CZYNTexture direct;
    EXPECT_FALSE(direct.ReadZYNFile(file).Ok());
    std::fclose(file);

    const CZYNTexture loaded(path);
    EXPECT_TRUE(loaded.Data.empty());
    EXPECT_EQ(loaded.GetDataSize(), 0u);
    EXPECT_TRUE(loaded.MetaData.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ZYNBadInput, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ZYNBadInput, TheUnpatchedFilesLoad)
{
    // The refusals above come from the patch, not from the base files.
    const std::string path = OutputPath("bad_baseline.zyn");
    WriteBytes(path, ValidFile());
    EXPECT_FALSE(CZYNTexture(path).Data.empty());
    WriteBytes(path, ETC1SPatched([](CZYNTexture&) {}));
    EXPECT_EQ(CZYNTexture(path).Data, MakeETC1S().Data);
}

TEST(ZYNBadInput, EveryTruncationFails)
{
    CZYNTexture t = MakeETC1S();
    t.SetOrientation(1);
    const std::vector<std::vector<uint8_t>> files = {ValidFile(), SavedBytes(t),
        SavedBytes(MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 1, 1, 1))};
    const std::string path = OutputPath("truncated.zyn");
    for (const std::vector<uint8_t>& full : files) {
        for (size_t length = 0; length < full.size(); ++length) {
            WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
            ASSERT_TRUE(CZYNTexture(path).Data.empty()) << "length " << length;
        }
    }
}

// A flipped byte anywhere gives either a refusal or a texture whose data is
// as large as its header says; the sanitizer builds check the rest.
TEST(ZYNBadInput, EveryFlippedByteIsSafe)
{
    const std::vector<std::vector<uint8_t>> files = {ValidFile(), SavedBytes(MakeETC1S()),
        SavedBytes(MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 1, 1, 1))};
    const std::string path = OutputPath("flipped.zyn");
    for (const std::vector<uint8_t>& original : files) {
        for (size_t at = 0; at < original.size(); ++at) {
            std::vector<uint8_t> bytes = original;
            bytes[at] ^= 0xA5;
            WriteBytes(path, bytes);
            const CZYNTexture t(path);
            ASSERT_TRUE(t.Data.empty() || t.Data.size() == t.GetDataSize()) << "byte " << at;
        }
    }
}

TEST(ZYNBadInput, NullHandle)
{
    CZYNTexture t;
    EXPECT_FALSE(t.ReadZYNFile(nullptr).Ok());
}

// ---- Refused writes --------------------------------------------------------

struct SRefusedWrite {
    const char* Name;
    std::function<CZYNTexture()> Make;
};

void PrintTo(const SRefusedWrite& c, std::ostream* os) { *os << c.Name; }

const SRefusedWrite kRefusedWrites[] = {
    {"NoData", [] { return CZYNTexture(); }},
    {"ETC1SWithoutGlobalData",
     [] {
         CZYNTexture t = MakeETC1S();
         t.RemoveMetaData(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
         return t;
     }},
    {"ETC1SDescriptorLongerThanSlot",
     [] {
         CZYNTexture t = MakeETC1S();
         MetaDataBlock g = t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
         g.Data[20 + 8] = 40; // first image: 45 bytes in a 32-byte slot
         t.AddMetaData(g);
         return t;
     }},
    {"ZYNTCHDRWithDepth2", [] { return MakeTexture(ZYNTCI_HDR_8bpp, 12, 12, 2, 1, 1, 1); }},
    {"DataShorterThanTheHeaderSays",
     [] {
         CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 4, 4, 1, 1, 1, 1);
         t.Data.pop_back();
         return t;
     }},
};

class ZYNRefusedWrite : public ::testing::TestWithParam<SRefusedWrite> {};

TEST_P(ZYNRefusedWrite, WritesNothing)
{
    const CZYNTexture t = GetParam().Make();
    std::ostringstream stream;
    EXPECT_FALSE(t.WriteZYNFile(stream));
    EXPECT_TRUE(stream.str().empty());
    const std::string path = OutputPath(std::string("refused_") + GetParam().Name + ".zyn");
    std::remove(path.c_str());
    EXPECT_FALSE(t.SaveFile(path).Ok());
    EXPECT_FALSE(FileExists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZYNRefusedWrite, ::testing::ValuesIn(kRefusedWrites),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
