/*
 * Exercises the KTX 1 key/value helpers from raw bytes to header metadata. ParseKTXKeyValues
 * splits an area into key and value entries, ParseKTXOrientationValue turns orientation text into
 * flag bits, and ApplyKTXKeyValues copies parsed entries into a CZYNTexture header's metadata and
 * pixel format. MakeKTXOrientationValue and BuildKTXKeyValue produce pairs, and the build tests
 * feed their output back through the parser and ApplyKTXKeyValues. A pair written for one header
 * must therefore read back as the same orientation on a header of the same shape.
 */
#include "FileFormats/KTXKeyValues.h"

#include "CaseNames.h"
#include "KTX1TestUtil.h"

#include <gtest/gtest.h>

using namespace zyntexture;
using namespace ktx1test;

namespace {

// Copies every character, embedded NULs included, because the std::string carries its own length
// rather than stopping at the first zero byte.
std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// One parse case: the raw area, whether parsing should succeed, and how many entries the output
// vector should hold afterwards, even when parsing fails.
struct SParseCase {
    const char* name;
    std::string area;
    bool ok;
    size_t entries;
};

class KeyValueParse : public ::testing::TestWithParam<SParseCase> {};

TEST_P(KeyValueParse, StaysInsideTheArea)
{
    const SParseCase& c = GetParam();
    // An exact-size heap copy, so that AddressSanitizer sees any read past it.
    const std::vector<uint8_t> area = Bytes(c.area);
    std::vector<SKTXKeyValue> entries;
    EXPECT_EQ(ParseKTXKeyValues(area.data(), area.size(), entries), c.ok);
    EXPECT_EQ(entries.size(), c.entries);
}

// The failing cases show that entries parsed before an error stay in the output ("second pair
// overruns" and "sizes leave 3 bytes over" each keep one). A zero size field is skipped rather
// than refused. A size of 0xFFFFFFFF must be refused like any other size that runs past the area.
INSTANTIATE_TEST_SUITE_P(Cases, KeyValueParse, ::testing::Values(
    SParseCase{"empty", "", true, 0},
    SParseCase{"two pairs", Pair("KTXorientation", std::string("S=r,T=d\0", 8)) + Pair("a", "b"), true, 2},
    SParseCase{"last padding missing", Pair("a", "bc").substr(0, 8), true, 1},
    SParseCase{"zero-size pair is skipped", U32Bytes(0) + Pair("a", "b"), true, 1},
    SParseCase{"size past the area", U32Bytes(100) + std::string(8, 'x'), false, 0},
    SParseCase{"size 0xFFFFFFFF", U32Bytes(0xFFFFFFFFu) + std::string(8, 'x'), false, 0},
    SParseCase{"second pair overruns", Pair("a", "b") + U32Bytes(9) + "abc", false, 1},
    SParseCase{"key without NUL", U32Bytes(4) + "abcd", false, 0},
    SParseCase{"sizes leave 3 bytes over", Pair("a", "b") + std::string(3, '\0'), false, 1}), zyntest::CaseName());

TEST(KeyValueParse, SplitsKeyAndValue)
{
    // The value is twelve bytes; the check is only that the key stops at its NUL and all twelve
    // bytes after it reach Value.
    const std::vector<uint8_t> area = Bytes(Pair("KTXglFormat", std::string("\x58\x80\0\0\x08\x19\0\0\x01\x14\0\0", 12)));
    std::vector<SKTXKeyValue> entries;
    ASSERT_TRUE(ParseKTXKeyValues(area.data(), area.size(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Key, "KTXglFormat");
    EXPECT_EQ(entries[0].Value.size(), 12u);
}

// The expected flags use bit 1 for S=l (x left), 2 for T=u (y up) and 4 for R=o (z out), with 0
// keeping every axis at its default.
struct SOrientationCase {
    const char* value;
    uint32_t flags;
};

class OrientationValue : public ::testing::TestWithParam<SOrientationCase> {};

TEST_P(OrientationValue, GivesFlags)
{
    EXPECT_EQ(ParseKTXOrientationValue(GetParam().value), GetParam().flags) << GetParam().value;
}

// Values may be "S=..,T=.." text or bare letters, in any order and with a space after a comma. For
// example, "T=u,S=l" gives 1|2 = 3 and "ruo" gives 2|4 = 6, while unknown letters such as "q" or a
// repeated "ddd" give 0.
INSTANTIATE_TEST_SUITE_P(Cases, OrientationValue, ::testing::Values(
    SOrientationCase{"S=r,T=d", 0}, SOrientationCase{"S=r,T=u", 2}, SOrientationCase{"S=l,T=d,R=o", 5},
    SOrientationCase{"S=r", 0},  // one row high: y keeps its default, down
    SOrientationCase{"T=u,S=l", 3}, SOrientationCase{"S=r, T=u", 2}, SOrientationCase{"rd", 0},
    SOrientationCase{"lu", 3}, SOrientationCase{"ruo", 6}, SOrientationCase{"r", 0},
    SOrientationCase{"", 0}, SOrientationCase{"S=q,T=?", 0}, SOrientationCase{"ddd", 0}),
    zyntest::CaseNameFrom(&SOrientationCase::value));

TEST(KeyValueApply, OrientationIsAlwaysSet)
{
    CZYNTextureHeader header;
    // Even an empty entry list writes an Orientation block, so every header that passes through
    // here has one.
    ApplyKTXKeyValues(header, {});
    ASSERT_TRUE(header.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Orientation));
    EXPECT_EQ(header.GetOrientation(1), 0u);
    // The second apply replaces the block rather than adding another, since MetaDataSize stays at
    // 15.
    ApplyKTXKeyValues(header, {{"KTXorientation", Bytes(std::string("S=l,T=u\0", 8))}});
    EXPECT_EQ(header.GetOrientation(0), 1u);
    EXPECT_EQ(header.GetOrientation(1), 2u);
    EXPECT_EQ(header.Header.MetaDataSize, 15u);
}

TEST(KeyValueApply, CubeMapIncompleteGivesFaceLetters)
{
    CZYNTextureHeader header;
    // The mask byte 0x15 becomes the face letters "XYZ" in a CubeMapOrder block, which adds its
    // own 15 bytes to the orientation block's 15.
    ApplyKTXKeyValues(header, {{"KTXcubemapIncomplete", {0x15}}});
    const MetaDataBlock block = header.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::CubeMapOrder);
    EXPECT_EQ(std::string(block.Data.begin(), block.Data.end()), "XYZ");
    EXPECT_EQ(header.Header.MetaDataSize, 15u + 15u);

    CZYNTextureHeader none;
    // A mask of 0 names no face, so no CubeMapOrder block is written at all.
    ApplyKTXKeyValues(none, {{"KTXcubemapIncomplete", {0}}});
    EXPECT_FALSE(none.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::CubeMapOrder));
}

TEST(KeyValueApply, GLFormatOnlyWhileTheFormatIsUnknown)
{
    const SKTXKeyValue glRGBA8{"KTXglFormat", Bytes(std::string("\x58\x80\0\0\x08\x19\0\0\x01\x14\0\0", 12))};
    CZYNTextureHeader unknown;
    ApplyKTXKeyValues(unknown, {glRGBA8});
    EXPECT_EQ(unknown.GetPixelFormat(), PixelFormats::RGBA8);

    // A header that already has a format, BC1 here, keeps it; the GL key only fills in an unknown
    // format.
    CZYNTextureHeader known(BC1, 4, 4, 0, 0);
    ApplyKTXKeyValues(known, {glRGBA8});
    EXPECT_EQ(known.GetPixelFormat(), uint64_t(BC1));

    CZYNTextureHeader shortValue;
    // A value shorter than twelve bytes is ignored, leaving the default-constructed format
    // NumCompressedPFs that these tests read as unknown.
    ApplyKTXKeyValues(shortValue, {{"KTXglFormat", {0x58, 0x80}}});
    EXPECT_EQ(shortValue.GetPixelFormat(), uint64_t(NumCompressedPFs));
}

TEST(KeyValueApply, DXGIFormatGoesThroughTheGivenMap)
{
    // The value bytes are the code 98 in little-endian order.
    const SKTXKeyValue dxgi{"KTXdxgiFormat__", {98, 0, 0, 0}};
    CZYNTextureHeader withoutMap;
    // With no mapping function the DXGI code cannot become a format, so the format stays
    // NumCompressedPFs.
    ApplyKTXKeyValues(withoutMap, {dxgi});
    EXPECT_EQ(withoutMap.GetPixelFormat(), uint64_t(NumCompressedPFs));

    CZYNTextureHeader withMap;
    // The mapper fills format, channel type and colour space and returns whether it knew the code;
    // its colour space reaches the header, as GetColourSpace then reads 1.
    ApplyKTXKeyValues(withMap, {dxgi}, [](uint64_t& f, uint32_t& t, uint32_t& c, uint32_t code) {
        f = code == 98 ? uint64_t(BC7) : 0;
        t = 0;
        c = 1;
        return code == 98;
    });
    EXPECT_EQ(withMap.GetPixelFormat(), uint64_t(BC7));
    EXPECT_EQ(withMap.GetColourSpace(), 1u);
}

// One build case: header height and depth, orientation flags, whether the KTX 2.0 letter form is
// wanted, and the exact value text expected.
struct SBuildCase {
    const char* name;
    uint32_t height, depth, orientation;
    bool ktx2;
    const char* value;
};

class OrientationBuild : public ::testing::TestWithParam<SBuildCase> {};

TEST_P(OrientationBuild, WritesValueAndReadsItBack)
{
    const SBuildCase& c = GetParam();
    CZYNTextureHeader header(PixelFormats::RGBA8, c.height, 8, 0, 0);
    header.Header.Depth = c.depth;
    header.SetOrientation(c.orientation);
    EXPECT_EQ(MakeKTXOrientationValue(header, c.ktx2), c.value);

    std::vector<uint8_t> pair;
    // Index 0 asks for the orientation pair.
    BuildKTXKeyValue(header, 0, pair, c.ktx2);
    std::vector<SKTXKeyValue> entries;
    ASSERT_TRUE(ParseKTXKeyValues(pair.data(), pair.size(), entries));
    CZYNTextureHeader back(PixelFormats::RGBA8, c.height, 8, 0, 0);
    back.Header.Depth = c.depth;
    ApplyKTXKeyValues(back, entries);
    // Axes that the value leaves out read back as their defaults.
    const uint32_t kept = c.orientation & (1u | (c.height > 1 ? 2u : 0u) | (c.depth > 1 ? 4u : 0u));
    EXPECT_EQ(back.GetOrientation(0) | back.GetOrientation(1) | back.GetOrientation(2), kept);
}

// A one-row image writes only the x letter and a flat image no z letter, so height 1 gives "S=r".
// The KTX 2.0 form drops "S=" and the commas, giving "rd" or "rdo".
INSTANTIATE_TEST_SUITE_P(Cases, OrientationBuild, ::testing::Values(
    SBuildCase{"2-D", 4, 1, 0, false, "S=r,T=d"},
    SBuildCase{"2-D up", 4, 1, 2, false, "S=r,T=u"},
    SBuildCase{"one row", 1, 1, 0, false, "S=r"},
    SBuildCase{"one row, left", 1, 1, 1, false, "S=l"},
    SBuildCase{"3-D all flipped", 4, 4, 7, false, "S=l,T=u,R=o"},
    SBuildCase{"KTX 2.0 2-D", 4, 1, 0, true, "rd"},
    SBuildCase{"KTX 2.0 3-D", 4, 4, 4, true, "rdo"}), zyntest::CaseName());

TEST(KeyValueBuild, PairSizesAndPadding)
{
    CZYNTextureHeader header(PixelFormats::RGBA8, 4, 4, 0, 0);
    std::vector<uint8_t> pair;
    BuildKTXKeyValue(header, 0, pair, false);
    ASSERT_EQ(pair.size(), 28u); // size field, 15-byte key, 8-byte value, one padding byte
    // The size field is little-endian, so its low byte 23 comes first; it counts key and value but
    // not the padding byte at the end.
    EXPECT_EQ(pair[0], 23u);
    EXPECT_EQ(pair[27], 0u);

    std::vector<uint8_t> writer;
    // Index 1 is the writer pair only in KTX 2.0 mode; its value is a NUL-terminated copy of
    // kKTXWriterName, read back here as a C string.
    BuildKTXKeyValue(header, 1, writer, true);
    std::vector<SKTXKeyValue> entries;
    ASSERT_TRUE(ParseKTXKeyValues(writer.data(), writer.size(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Key, "KTXwriter");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].Value.data())), kKTXWriterName);

    std::vector<uint8_t> other;
    // In KTX 1 mode index 1 yields a zero size field alone, which the parser skips as an empty
    // pair.
    BuildKTXKeyValue(header, 1, other, false);
    EXPECT_EQ(other, std::vector<uint8_t>(4, 0));
}

} // namespace
