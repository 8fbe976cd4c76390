/*
 * Exercises the writer and reader for the legacy ZYN file layout: a fixed header, 52 bytes in
 * version 2 or 44 in version 1, followed by the texel data. Textures are built with MakeTexture
 * and saved with SaveLegacyFile. They are read back either through ReadBack, which consumes the
 * first 4 bytes itself and passes them on to ReadLegacyZYNFile, or through the CZYNTexture path
 * constructor. The tests cover the format mapping through the one-byte legacy type, data order,
 * flags and metadata, refused saves that must leave no new file or keep an old one, and truncated
 * or hostile headers.
 */
#include "CaseNames.h"
#include "FileFormats/LegacyZYNFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

using namespace zyntexture;

namespace {

// Shorthands for the formats used below. i8 and ai8.8 have no legacy type of their own and come
// back as l8 and la8.8.
constexpr uint64_t kRGBA8 = PixelFormats::RGBA8;
constexpr uint64_t kI8 = MakePixelFormat('i', 0, 0, 0, 8, 0, 0, 0);
constexpr uint64_t kL8 = MakePixelFormat('l', 0, 0, 0, 8, 0, 0, 0);
constexpr uint64_t kAI88 = MakePixelFormat('a', 'i', 0, 0, 8, 8, 0, 0);
constexpr uint64_t kLA88 = MakePixelFormat('l', 'a', 0, 0, 8, 8, 0, 0);
constexpr uint64_t kRGB565 = MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0);

// The header constructor takes height before width. Data, as sized from the header, is filled with
// 1, 2, 3 and so on, wrapping past 255 to 0 through uint8_t. Small textures therefore have
// distinct bytes, which lets the order and round-trip checks compare slices.
CZYNTexture MakeTexture(uint64_t format, uint32_t type, uint32_t colourSpace, uint32_t w, uint32_t h,
                        uint32_t levels = 1, uint32_t members = 1, uint32_t faces = 1, uint32_t depth = 1)
{
    CZYNTextureHeader header(format, h, w, colourSpace, type);
    header.Header.NumMIPMaps = levels;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    header.Header.Depth = depth;
    CZYNTexture t(header);
    std::iota(t.Data.begin(), t.Data.end(), uint8_t(1));
    return t;
}

std::string OutPath(const char* name)
{
    return zyntest::OutputPath(name);
}

using zyntest::ReadFileBytes;
using zyntest::WriteFileBytes;

// ReadLegacyZYNFile expects the caller to have consumed the first 32-bit word already and takes it
// as an argument. A file shorter than 4 bytes fails before the call, and the handle is closed on
// every path after a successful open.
bool ReadBack(const std::string& path, CZYNTexture& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint32_t first = 0;
    const bool ok = std::fread(&first, 4, 1, f) == 1 && ReadLegacyZYNFile(out, f, first).Ok();
    std::fclose(f);
    return ok;
}

// readFormat and readType are what the reader reports, which may differ from what was saved.
// legacyType is the expected low byte of the header word at offset 16.
struct SRoundTrip {
    const char* name;
    uint64_t format;
    uint32_t type, colourSpace;
    uint64_t readFormat;
    uint32_t readType;
    uint32_t legacyType;
};

class LegacyRoundTrip : public ::testing::TestWithParam<SRoundTrip> {};

TEST_P(LegacyRoundTrip, KeepsTexelsAndMapsTheFormat)
{
    const SRoundTrip& c = GetParam();
    // Width 8, height 4, 3 levels, 2 members and 1 face, so the level and member counts are both
    // checked after the round trip.
    const CZYNTexture source = MakeTexture(c.format, c.type, c.colourSpace, 8, 4, 3, 2, 1);
    const std::string path = OutPath("legacy_roundtrip.zyn");
    ASSERT_TRUE(source.SaveLegacyFile(path).Ok()) << c.name;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // At least a full version 2 header must be present before the word at offset 16 is inspected.
    ASSERT_GE(bytes.size(), 52u);
    uint32_t flagsAndType = 0;
    std::memcpy(&flagsAndType, bytes.data() + 16, 4);
    // The low 8 bits of the flags-and-type word carry the legacy type, so the mask leaves out the
    // flag bits.
    EXPECT_EQ(flagsAndType & 0xFF, c.legacyType) << c.name;

    CZYNTexture back;
    ASSERT_TRUE(ReadBack(path, back)) << c.name;
    EXPECT_EQ(back.GetPixelFormat(), c.readFormat) << c.name;
    EXPECT_EQ(back.GetChannelType(), c.readType) << c.name;
    EXPECT_EQ(back.GetColourSpace(), uint32_t(eLinearRGB)) << c.name; // not stored
    EXPECT_EQ(back.GetNumMIPMaps(), 3u);
    EXPECT_EQ(back.GetNumArrayMembers(), 2u);
    EXPECT_EQ(back.Data, source.Data) << c.name;
}

// Several descriptions share one legacy type, so reading back normalises them: UB and US become
// their normalised forms, sRGB becomes linear, and i and ai come back as l and la.
INSTANTIATE_TEST_SUITE_P(Formats, LegacyRoundTrip, ::testing::Values(
    SRoundTrip{"sRGB rgba8 reads back linear", kRGBA8, UnsignedByteNorm, esRGB, kRGBA8, UnsignedByteNorm, 18},
    SRoundTrip{"UB rgba8 reads back UBN", kRGBA8, UnsignedByte, eLinearRGB, kRGBA8, UnsignedByteNorm, 18},
    SRoundTrip{"i8 reads back as l8", kI8, UnsignedByteNorm, eLinearRGB, kL8, UnsignedByteNorm, 22},
    SRoundTrip{"ai8.8 reads back as la8.8", kAI88, UnsignedByteNorm, eLinearRGB, kLA88, UnsignedByteNorm, 23},
    SRoundTrip{"US rgb565 reads back USN", kRGB565, UnsignedShort, eLinearRGB, kRGB565, UnsignedShortNorm, 19}),
    zyntest::CaseName());

TEST(LegacyZYN, DataIsStoredMemberFaceLevel)
{
    // Width 2, height 2, 2 levels, 1 member and 6 faces. Each face's level 0 is 16 bytes and level
    // 1 is 4 bytes.
    const CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, 0, 2, 2, 2, 1, 6);
    const std::string path = OutPath("legacy_order.zyn");
    ASSERT_TRUE(source.SaveLegacyFile(path).Ok());
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Member 0, face 1, level 0 follows face 0's two levels (16 + 4 bytes).
    const uint8_t* image = source.GetDataPtr(0, 0, 1, 0);
    // The file is exactly the header plus the data, so the texel data begins at byte 52, and face
    // 1 starts 20 bytes into it.
    ASSERT_EQ(bytes.size(), 52 + source.Data.size());
    EXPECT_EQ(0, std::memcmp(bytes.data() + 52 + 20, image, 16));
}

TEST(LegacyZYN, FlagsCarryNormalMapOrientationAndCubeMap)
{
    CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4, 1, 2, 6);
    source.SetOrientation(2);
    // The scale comes back as 1.0f and byte 6 comes back as 'z', both different from what is
    // written here. So only the presence of a normal map is carried, and the reader rebuilds the
    // block's contents.
    source.AddMetaData(MetaDataBlock{kZYNMagic, ZYNTexLibMetaDataKey::NormalMap, 8, {0, 0, 0x80, 0x40, 'x', 'y', 0, 0}});
    source.SetBorder(1, 1, 1); // not representable: dropped
    const std::string path = OutPath("legacy_flags.zyn");
    ASSERT_TRUE(source.SaveLegacyFile(path).Ok());
    CZYNTexture back;
    ASSERT_TRUE(ReadBack(path, back));
    EXPECT_EQ(back.GetNumFaces(), 6u);
    EXPECT_EQ(back.GetNumArrayMembers(), 2u);
    EXPECT_EQ(back.GetOrientation(1), 2u);
    const MetaDataBlock normal = back.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::NormalMap);
    ASSERT_EQ(normal.DataSize, 8u);
    float scale = 0;
    std::memcpy(&scale, normal.Data.data(), 4);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(normal.Data[6], 'z');
    EXPECT_FALSE(back.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Border));
    // The total must match exactly the normal-map and orientation blocks that come back, so any
    // border block would change it.
    EXPECT_EQ(back.Header.MetaDataSize, 20u + 15u);

    CZYNTexture down = MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4);
    // With orientation 0, the reader adds no orientation block, unlike the value 2 stored above.
    down.SetOrientation(0);
    ASSERT_TRUE(down.SaveLegacyFile(path).Ok());
    CZYNTexture downBack;
    ASSERT_TRUE(ReadBack(path, downBack));
    EXPECT_FALSE(downBack.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Orientation));
}

// Each texture must be refused, and no file may appear. The path is removed before every case, so
// a file left by an earlier case cannot mask a refusal that still wrote output.
TEST(LegacyZYN, RefusesWhatItCannotDescribeAndLeavesNoFile)
{
    struct SCase {
        const char* name;
        CZYNTexture texture;
    };
    SCase cases[] = {
        {"volume", MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4, 1, 1, 1, 2)},
        {"channel type outside the table", MakeTexture(kRGBA8, SignedByteNorm, 0, 4, 4)},
        {"float format", MakeTexture(PixelFormats::RGBA32, SignedFloat, 0, 4, 4)},
        // Two faces would be stored as a cube map and come back regrouped.
        {"two faces", MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4, 1, 1, 2)},
        {"no data", CZYNTexture()},
    };
    for (SCase& c : cases) {
        const std::string path = OutPath("legacy_refused.zyn");
        std::remove(path.c_str());
        EXPECT_FALSE(c.texture.SaveLegacyFile(path).Ok()) << c.name;
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr) << c.name;
    }
}

// A version 2 header with NumSurfaces 0, and then the same fields with HeaderSize 44, must both
// read as one array member. Type 18 is rgba8 per the round-trip table, so a 2x2 image needs 16
// bytes of data.
TEST(LegacyZYN, Version1AndZeroSurfacesReadAsOneMember)
{
    SZYNLegacyHeaderV2 legacy;
    legacy.Height = 2;
    legacy.Width = 2;
    legacy.FlagsAndType = 18;
    legacy.NumSurfaces = 0;
    std::vector<uint8_t> v2(52 + 16, 7);
    std::memcpy(v2.data(), &legacy, 52);
    const std::string path = OutPath("legacy_v2_zero_surfaces.zyn");
    WriteFileBytes(path, v2);
    CZYNTexture a;
    ASSERT_TRUE(ReadBack(path, a));
    EXPECT_EQ(a.GetNumArrayMembers(), 1u);

    legacy.HeaderSize = 44;
    // Fill byte 9 differs from the version 2 file's 7, so Data[0] shows that the texels are taken
    // right after the 44-byte header.
    std::vector<uint8_t> v1(44 + 16, 9);
    std::memcpy(v1.data(), &legacy, 44);
    WriteFileBytes(path, v1);
    CZYNTexture b;
    ASSERT_TRUE(ReadBack(path, b));
    EXPECT_EQ(b.GetNumArrayMembers(), 1u);
    EXPECT_EQ(b.Data[0], 9);
}

TEST(LegacyZYN, HostileOrTruncatedFilesFailCleanly)
{
    const CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4, 2, 1, 6);
    const std::string path = OutPath("legacy_cut.zyn");
    ASSERT_TRUE(source.SaveLegacyFile(path).Ok());
    const std::vector<uint8_t> whole = ReadFileBytes(path);
    // Every proper prefix of a valid file, from 4 bytes up, must be refused. Below 4 bytes,
    // ReadBack fails without reaching the reader.
    for (size_t length = 4; length < whole.size(); ++length) {
        WriteFileBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
        CZYNTexture t;
        EXPECT_FALSE(ReadBack(path, t)) << "length " << length;
    }

    struct SHostile {
        const char* name;
        uint32_t width, height, mipCount, type;
    } hostile[] = {
        {"huge sides", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 18},
        {"billions of levels", 1, 1, 0xFFFFFFFEu, 18},
        {"level count wraps to zero", 1, 1, 0xFFFFFFFFu, 18},
        {"unknown type", 2, 2, 0, 200},
    };
    // NumSurfaces is set to its maximum in every case. Each header pairs it with sides, level
    // counts or a type that the reader must refuse without allocating for them; the first 64 bytes
    // of data are zeros.
    for (const SHostile& h : hostile) {
        SZYNLegacyHeaderV2 legacy;
        legacy.Width = h.width;
        legacy.Height = h.height;
        legacy.MIPMapCount = h.mipCount;
        legacy.FlagsAndType = h.type;
        legacy.NumSurfaces = 0xFFFFFFFFu;
        std::vector<uint8_t> bytes(52 + 64);
        std::memcpy(bytes.data(), &legacy, 52);
        WriteFileBytes(path, bytes);
        CZYNTexture t;
        EXPECT_FALSE(ReadBack(path, t)) << h.name;
    }
}

TEST(LegacyZYN, ReadTableExamples)
{
    // The outputs start at values that the calls must overwrite.
    uint64_t format = 0;
    uint32_t cs = 9, type = 9;
    bool pm = true;
    PixelFormatFromLegacyType(33, format, cs, type, pm);
    EXPECT_EQ(format, uint64_t(DXT2));
    EXPECT_TRUE(pm);
    PixelFormatFromLegacyType(146, format, cs, type, pm);
    EXPECT_EQ(format, kRGBA8);
    EXPECT_EQ(cs, uint32_t(esRGB));
    EXPECT_TRUE(pm);
    PixelFormatFromLegacyType(96, format, cs, type, pm);
    EXPECT_EQ(format, MakePixelFormat('b', 'g', 'r', 0, 10, 11, 11, 0));
    EXPECT_EQ(type, uint32_t(UnsignedFloat));
    EXPECT_FALSE(pm);
    // PixelFormatFromLegacyType returns nothing. An unknown type such as 14 is signalled by
    // setting the format to NumCompressedPFs and the type to NumVarTypes.
    PixelFormatFromLegacyType(14, format, cs, type, pm);
    EXPECT_EQ(format, uint64_t(NumCompressedPFs));
    EXPECT_EQ(type, uint32_t(NumVarTypes));
    // For these compressed formats, the channel type passed does not prevent a legacy type, since
    // both SignedFloat and 0 give one. By contrast, rgba8 with SignedByte has none and yields
    // kNoLegacyType.
    EXPECT_EQ(LegacyTypeFromPixelFormat(ZYNTCI_2bpp_RGB, 0, SignedFloat), 24u);
    EXPECT_EQ(LegacyTypeFromPixelFormat(ZYNTCII_4bpp, 0, 0), 28u);
    EXPECT_EQ(LegacyTypeFromPixelFormat(kRGBA8, 0, SignedByte), kNoLegacyType);
}

} // namespace

namespace {

// The generic path constructor must recognise a legacy file by its contents and load it with its
// faces, levels and texels intact.
TEST(LegacyZYN, LoadsThroughTheZYNReader)
{
    const CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 2, 2, 1, 6);
    const std::string path = OutPath("through_reader.zyn");
    ASSERT_TRUE(source.SaveLegacyFile(path).Ok());
    const CZYNTexture back(path);
    EXPECT_EQ(back.GetNumFaces(), 6u);
    EXPECT_EQ(back.GetNumMIPMaps(), 2u);
    EXPECT_EQ(back.Data, source.Data);
}

} // namespace

namespace {

// A refused save must leave an existing file's bytes as they were, and a save into a folder that
// does not exist must report failure.
TEST(LegacyZYN, ARefusedSaveKeepsAnExistingFile)
{
    const std::string path = OutPath("existing.zyn");
    WriteFileBytes(path, {1, 2, 3});
    CZYNTexture twoFaces = MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4, 1, 1, 2);
    EXPECT_FALSE(twoFaces.SaveLegacyFile(path).Ok());
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(MakeTexture(kRGBA8, UnsignedByteNorm, 0, 4, 4).SaveLegacyFile(OutPath("no/such/folder.zyn")).Ok());
}

} // namespace
