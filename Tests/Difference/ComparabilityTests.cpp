/*
 * Tests CheckTexturesComparable and FindUncomparedParts, which decide whether two textures can be
 * compared and what a comparison leaves out. CheckTexturesComparable takes both textures and a
 * channel width chosen by the caller. When it accepts, it fills an output pixel format, the common
 * channels in name order, and, for each texture, a map from channel name to channel index. The
 * cases accept only uncompressed formats whose channel types suit their widths, with channel
 * letters and no gaps, sharing a channel other than x, and having the same height and depth plus
 * at least one level, member and face. FindUncomparedParts refuses the same pairs; otherwise it
 * names, for each side, the channels no common channel reads, along with each side's level, member
 * and face counts.
 */
#include "CaseNames.h"
#include "DiffFixtures.h"
#include "Difference/Comparability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyntexture;
using namespace difftest;

namespace {

// The expected verdict for two 4x4 one-level textures built from these formats and channel types.
struct SComparableCase {
    const char* name;
    uint64_t formatA;
    uint32_t typeA;
    uint64_t formatB;
    uint32_t typeB;
    bool comparable;
};

class Comparable : public ::testing::TestWithParam<SComparableCase> {};

TEST_P(Comparable, DecidesByFormatAndType)
{
    const SComparableCase& c = GetParam();
    const CZYNTexture a(CZYNTextureHeader(c.formatA, 4, 4, 0, c.typeA));
    const CZYNTexture b(CZYNTextureHeader(c.formatB, 4, 4, 0, c.typeB));
    // Only the verdict is checked here, with an 8-bit output width.
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    EXPECT_EQ(CheckTexturesComparable(a, b, 8, format, list, mapA, mapB), c.comparable) << c.name;
}

// RGBA16 typed UnsignedByteNorm is refused but UnsignedShortNorm is accepted, so the type must
// suit the channel width. x is never common, so x against x and r shares nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Comparable, ::testing::Values(
    SComparableCase{"8-bit pair", PixelFormats::RGBA8, UnsignedByteNorm, PixelFormats::RGB8, UnsignedByte, true},
    SComparableCase{"8-bit against float", PixelFormats::RGBA8, UnsignedByteNorm, PixelFormats::RGBA32, SignedFloat, true},
    SComparableCase{"16-bit channels typed UBN", PixelFormats::RGBA16, UnsignedByteNorm, PixelFormats::RGBA8, UnsignedByteNorm, false},
    SComparableCase{"16-bit channels typed USN", PixelFormats::RGBA16, UnsignedShortNorm, PixelFormats::RGBA8, UnsignedByteNorm, true},
    SComparableCase{"block-compressed first", BC1, UnsignedByteNorm, PixelFormats::RGBA8, UnsignedByteNorm, false},
    SComparableCase{"block-compressed second", PixelFormats::RGBA8, UnsignedByteNorm, ASTC_4x4, UnsignedByteNorm, false},
    SComparableCase{"channel type 14", PixelFormats::RGBA8, 14, PixelFormats::RGBA8, UnsignedByteNorm, false},
    SComparableCase{"no common channel", PixelFormats::RGBA8, UnsignedByteNorm, Format8('d'), UnsignedByteNorm, false},
    SComparableCase{"grey against colour", PixelFormats::RGBA8, UnsignedByteNorm, Format8('l'), UnsignedByteNorm, true},
    SComparableCase{"only x in common", Format8('x'), UnsignedByteNorm, Format8('x', 'r'), UnsignedByteNorm, false},
    // A gap before a named channel would put it past the texel stride.
    SComparableCase{"gap before a channel", MakePixelFormat('r', 0, 'b', 0, 8, 0, 8, 0), UnsignedByteNorm, PixelFormats::RGB8, UnsignedByteNorm, false},
    SComparableCase{"a byte that is no channel letter", MakePixelFormat('r', 'q', 0, 0, 8, 8, 0, 0), UnsignedByteNorm, PixelFormats::RGB8, UnsignedByteNorm, false}),
    zyntest::CaseName());

// The common list follows the channel names r, g, b, a rather than either texture's byte layout.
TEST(Comparable, CommonChannelsFollowNameOrder)
{
    const CZYNTexture a(CZYNTextureHeader(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), 2, 2, 0, UnsignedByteNorm));
    const CZYNTexture b(CZYNTextureHeader(PixelFormats::RGBA8, 2, 2, 0, UnsignedByteNorm));
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    ASSERT_TRUE(CheckTexturesComparable(a, b, 8, format, list, mapA, mapB));
    EXPECT_EQ(format, 0x0808080861626772ull);
    EXPECT_EQ(list, (CommonChannelList{eRed, eGreen, eBlue, eAlpha}));
    // Each map gives a name's channel index within its own texture: in BGRA red sits at 2 and blue
    // at 0, in RGBA red at 0 and alpha at 3.
    EXPECT_EQ(mapA[eRed], 2);
    EXPECT_EQ(mapA[eBlue], 0);
    EXPECT_EQ(mapB[eRed], 0);
    EXPECT_EQ(mapB[eAlpha], 3);
}

TEST(Comparable, XIsNeverCommonAndWidthIsTheCallers)
{
    const uint64_t rgbx = MakePixelFormat('r', 'g', 'b', 'x', 8, 8, 8, 8);
    const CZYNTexture a(CZYNTextureHeader(rgbx, 2, 2, 0, UnsignedByteNorm));
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    // The output width comes from the third argument, so RGBX8 against itself with 32 gives RGB32;
    // the padding x is dropped, leaving three common channels.
    ASSERT_TRUE(CheckTexturesComparable(a, a, 32, format, list, mapA, mapB));
    EXPECT_EQ(format, PixelFormats::RGB32);
    EXPECT_EQ(list.size(), 3u);
}

TEST(Comparable, NoCommonChannelLeavesListAndFormat)
{
    const CZYNTexture a(CZYNTextureHeader(PixelFormats::RGBA8, 2, 2, 0, UnsignedByteNorm));
    const CZYNTexture b(CZYNTextureHeader(Format8('d'), 2, 2, 0, UnsignedByteNorm));
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    // A refusal leaves the format and list as passed in, while the second map gives 0 for d, that
    // texture's only channel.
    EXPECT_FALSE(CheckTexturesComparable(a, b, 8, format, list, mapA, mapB));
    EXPECT_EQ(format, 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(mapB[eChannelD], 0);
}

// A grey texture's luminance stands for each colour of a colour texture; two
// grey textures compare their luminance.
TEST(Comparable, GreyStandsForEachColour)
{
    const CZYNTexture rgb(CZYNTextureHeader(PixelFormats::RGBA8, 2, 2, 0, UnsignedByteNorm));
    const CZYNTexture grey(CZYNTextureHeader(Format8('a', 'l'), 2, 2, 0, UnsignedByteNorm));
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    ASSERT_TRUE(CheckTexturesComparable(rgb, grey, 8, format, list, mapA, mapB));
    // Against colour, the grey luminance at index 1 is mapped for red, green and blue, and alpha
    // maps to index 0. The output keeps the colour texture's RGBA8 layout.
    EXPECT_EQ(format, PixelFormats::RGBA8);
    EXPECT_EQ(list.size(), 4u);
    for (const ZYNTexLibChannelName name : {eRed, eGreen, eBlue})
        EXPECT_EQ(mapB[name], 1) << name;
    EXPECT_EQ(mapB[eAlpha], 0);

    list.clear();
    format = 0;
    ASSERT_TRUE(CheckTexturesComparable(grey, grey, 8, format, list, mapA, mapB));
    // Two grey textures keep their own a, l layout, and red maps to -1 because neither gives it.
    EXPECT_EQ(format, Format8('a', 'l'));
    EXPECT_EQ(mapA[eRed], -1);

    // Intensity stands for alpha too; each side names what it stands for, and
    // the common channels are those both can give.
    const CZYNTexture intensity(CZYNTextureHeader(Format8('i'), 2, 2, 0, UnsignedByteNorm));
    const CZYNTexture red(CZYNTextureHeader(Format8('r'), 2, 2, 0, UnsignedByteNorm));
    list.clear();
    format = 0;
    // Intensity gives red, green, blue and alpha from its single channel 0, so all four are common
    // against RGBA.
    ASSERT_TRUE(CheckTexturesComparable(intensity, rgb, 8, format, list, mapA, mapB));
    EXPECT_EQ(list, (CommonChannelList{eRed, eGreen, eBlue, eAlpha}));
    EXPECT_EQ(mapA[eAlpha], 0);
    list.clear();
    format = 0;
    // Against red alone only red is common, and the output format narrows to one 8-bit r channel.
    ASSERT_TRUE(CheckTexturesComparable(intensity, red, 8, format, list, mapA, mapB));
    EXPECT_EQ(list, (CommonChannelList{eRed}));
    EXPECT_EQ(format, Format8('r'));
}

// The second texture's dimensions and counts, and whether it compares against a 256x256 one-level
// texture.
struct SShapeCase {
    const char* name;
    uint32_t width, height, depth, levels, members, faces;
    bool comparable;
};

class Shape : public ::testing::TestWithParam<SShapeCase> {};

TEST_P(Shape, AgainstA256Square)
{
    const SShapeCase& c = GetParam();
    CZYNTexture a(CZYNTextureHeader(PixelFormats::RGBA8, 256, 256, 0, UnsignedByteNorm));
    // The header constructor takes height before width, as MakeTexture uses it.
    CZYNTextureHeader hb(PixelFormats::RGBA8, c.height, c.width, 0, UnsignedByteNorm);
    hb.Header.Depth = c.depth;
    hb.Header.NumMIPMaps = c.levels;
    hb.Header.NumArrayMembers = c.members;
    hb.Header.NumFaces = c.faces;
    const CZYNTexture b(hb);
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA, mapB;
    EXPECT_EQ(CheckTexturesComparable(a, b, 8, format, list, mapA, mapB), c.comparable) << c.name;
    // Both argument orders must give the same verdict.
    EXPECT_EQ(CheckTexturesComparable(b, a, 8, format, list, mapA, mapB), c.comparable) << c.name;
}

// Level, face and member counts may differ but none may be zero. A stored depth of 0 counts as 1,
// so only a real depth of 2 mismatches.
INSTANTIATE_TEST_SUITE_P(Cases, Shape, ::testing::Values(
    SShapeCase{"same", 256, 256, 1, 1, 1, 1, true},
    SShapeCase{"more levels and faces", 256, 256, 1, 9, 1, 6, true},
    SShapeCase{"stored depth 0 equals 1", 256, 256, 0, 1, 1, 1, true},
    SShapeCase{"other height", 256, 128, 1, 1, 1, 1, false},
    SShapeCase{"other depth", 256, 256, 2, 1, 1, 1, false},
    SShapeCase{"no levels", 256, 256, 1, 0, 1, 1, false},
    SShapeCase{"no members", 256, 256, 1, 1, 0, 1, false},
    SShapeCase{"no faces", 256, 256, 1, 1, 1, 0, false}), zyntest::CaseName());

// What a comparison leaves out: channels no common channel is read from, and
// each texture's counts of the images of which the smaller are compared.
struct SUncomparedCase {
    // Each texture's format and counts, and the channels expected to be reported as unread for
    // that texture.
    const char* name;
    uint64_t formatA;
    uint32_t levelsA, membersA, facesA;
    uint64_t formatB;
    uint32_t levelsB, membersB, facesB;
    std::vector<int32_t> onlyInA, onlyInB;
};

class Uncompared : public ::testing::TestWithParam<SUncomparedCase> {};

TEST_P(Uncompared, NamesWhatIsNotRead)
{
    const SUncomparedCase& c = GetParam();
    const auto make = [](uint64_t format, uint32_t levels, uint32_t members, uint32_t faces) {
        CZYNTextureHeader header(format, 8, 8, 0, UnsignedByteNorm);
        header.Header.NumMIPMaps = levels;
        header.Header.NumArrayMembers = members;
        header.Header.NumFaces = faces;
        return CZYNTexture(header);
    };
    const CZYNTexture a = make(c.formatA, c.levelsA, c.membersA, c.facesA);
    const CZYNTexture b = make(c.formatB, c.levelsB, c.membersB, c.facesB);
    SUncomparedParts parts;
    ASSERT_TRUE(FindUncomparedParts(a, b, parts));
    EXPECT_EQ(parts.channels[0], c.onlyInA);
    EXPECT_EQ(parts.channels[1], c.onlyInB);
    // Counts are reported per texture as given rather than as a difference, so three levels
    // against four reports 3 and 4.
    EXPECT_EQ(parts.levels[0], c.levelsA);
    EXPECT_EQ(parts.levels[1], c.levelsB);
    EXPECT_EQ(parts.members[0], c.membersA);
    EXPECT_EQ(parts.members[1], c.membersB);
    EXPECT_EQ(parts.faces[0], c.facesA);
    EXPECT_EQ(parts.faces[1], c.facesB);
}

// BGRA against RGBA leaves nothing out because channels match by name. A grey or intensity channel
// is listed for the colours or alpha it stands for but the other side lacks: l against r lists
// green and blue for the first texture, and i against r, g lists blue and alpha.
INSTANTIATE_TEST_SUITE_P(Cases, Uncompared, ::testing::Values(
    SUncomparedCase{"same channels", PixelFormats::RGB8, 1, 1, 1, PixelFormats::RGB8, 1, 1, 1, {}, {}},
    SUncomparedCase{"alpha only in the second", PixelFormats::RGB8, 1, 1, 1, PixelFormats::RGBA8, 1, 1, 1, {}, {eAlpha}},
    SUncomparedCase{"green and blue only in the second", Format8('r'), 1, 1, 1, PixelFormats::RGB8, 1, 1, 1, {}, {eGreen, eBlue}},
    SUncomparedCase{"other order, same channels", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), 1, 1, 1, PixelFormats::RGBA8, 1, 1, 1, {}, {}},
    // Luminance is read for r, g and b; its alpha is not.
    SUncomparedCase{"grey with alpha against colour", Format8('l', 'a'), 1, 1, 1, PixelFormats::RGB8, 1, 1, 1, {eAlpha}, {}},
    SUncomparedCase{"grey against colour", Format8('l'), 1, 1, 1, PixelFormats::RGB8, 1, 1, 1, {}, {}},
    // A grey channel stands for each colour: those the other lacks are named.
    SUncomparedCase{"grey against red", Format8('l'), 1, 1, 1, Format8('r'), 1, 1, 1, {eGreen, eBlue}, {}},
    SUncomparedCase{"red against grey with alpha", Format8('r'), 1, 1, 1, Format8('l', 'a'), 1, 1, 1, {}, {eGreen, eBlue, eAlpha}},
    SUncomparedCase{"intensity against red and green", Format8('i'), 1, 1, 1, Format8('r', 'g'), 1, 1, 1, {eBlue, eAlpha}, {}},
    SUncomparedCase{"intensity against luminance", Format8('i'), 1, 1, 1, Format8('l'), 1, 1, 1, {eAlpha}, {}},
    SUncomparedCase{"intensity against colour and alpha", Format8('i'), 1, 1, 1, PixelFormats::RGBA8, 1, 1, 1, {}, {}},
    SUncomparedCase{"padding is no channel", MakePixelFormat('r', 'g', 'b', 'x', 8, 8, 8, 8), 1, 1, 1, PixelFormats::RGB8, 1, 1, 1, {}, {}},
    SUncomparedCase{"cube against one face", PixelFormats::RGB8, 1, 1, 6, PixelFormats::RGB8, 1, 1, 1, {}, {}},
    SUncomparedCase{"three members against two", PixelFormats::RGB8, 1, 3, 1, PixelFormats::RGB8, 1, 2, 1, {}, {}},
    SUncomparedCase{"three levels against four", PixelFormats::RGB8, 3, 1, 1, PixelFormats::RGB8, 4, 1, 1, {}, {}}),
    zyntest::CaseName());

// An alpha that only one texture holds is left out unless it is at full
// opacity in every texel of every image, which is what the other texture,
// without alpha, stands for.
struct SOpaqueCase {
    const char* name;
    uint64_t format; // its last channel is alpha
    uint32_t type;
    uint32_t levels;
    double alpha;                 // in every texel
    std::vector<size_t> otherAt;  // texels (over all levels, in data order) holding alpha - step instead
    double step;
    bool listed;
};

class OpaqueAlpha : public ::testing::TestWithParam<SOpaqueCase> {};

TEST_P(OpaqueAlpha, CountsAsCompared)
{
    const SOpaqueCase& c = GetParam();
    // A 4x4 texture whose last channel is alpha, every other channel written as zero.
    CZYNTextureHeader header(c.format, 4, 4, 0, c.type);
    header.Header.NumMIPMaps = c.levels;
    CZYNTexture withAlpha(header);
    const uint32_t channels = GetChannelCount(c.format);
    // The texel count spans every level the data holds, in order, so otherAt can point into later
    // levels.
    const size_t texels = withAlpha.Data.size() / (GetBitsPerPixel(c.format) / 8);
    std::vector<double> values(texels * channels, 0.0);
    for (size_t t = 0; t < texels; ++t)
        values[t * channels + channels - 1] = c.alpha;
    for (const size_t t : c.otherAt)
        values[t * channels + channels - 1] = c.alpha - c.step;
    // Values are written as the texture's own element type, so full opacity is 255 for 8-bit,
    // 65535 for 16-bit and 1.0 for float.
    WriteElements(withAlpha, values);
    const CZYNTexture plain(CZYNTextureHeader(PixelFormats::RGB8, 4, 4, 0, UnsignedByteNorm));
    // The alpha texture is checked as both first and second argument, and the result must land in
    // that side's channel list.
    const std::vector<int32_t> expected = c.listed ? std::vector<int32_t>{eAlpha} : std::vector<int32_t>{};
    SUncomparedParts parts;
    ASSERT_TRUE(FindUncomparedParts(withAlpha, plain, parts));
    EXPECT_EQ(parts.channels[0], expected);
    ASSERT_TRUE(FindUncomparedParts(plain, withAlpha, parts));
    EXPECT_EQ(parts.channels[1], expected);
}

// With three levels of 4x4, 2x2 and 1x1, texels 0 to 15 are level 0 and 16 to 19 are level 1. So
// index 20 is level 2's only texel, set to 254 while the rest stay 255. A float alpha of 1.5 is
// listed because it is not exactly 1.
INSTANTIATE_TEST_SUITE_P(Cases, OpaqueAlpha, ::testing::Values(
    SOpaqueCase{"8-bit 255", PixelFormats::RGBA8, UnsignedByteNorm, 1, 255, {}, 0, false},
    SOpaqueCase{"8-bit 254 in one texel", PixelFormats::RGBA8, UnsignedByteNorm, 1, 255, {9}, 1, true},
    SOpaqueCase{"8-bit 0", PixelFormats::RGBA8, UnsignedByteNorm, 1, 0, {}, 0, true},
    SOpaqueCase{"16-bit 65535", PixelFormats::RGBA16, UnsignedShortNorm, 1, 65535, {}, 0, false},
    SOpaqueCase{"16-bit 65534 in the last texel", PixelFormats::RGBA16, UnsignedShortNorm, 1, 65535, {15}, 1, true},
    SOpaqueCase{"float 1", PixelFormats::RGBA32, SignedFloat, 1, 1.0, {}, 0, false},
    SOpaqueCase{"float 1.5 is not opacity", PixelFormats::RGBA32, SignedFloat, 1, 1.5, {}, 0, true},
    SOpaqueCase{"grey with alpha", Format8('l', 'a'), UnsignedByteNorm, 1, 255, {}, 0, false},
    SOpaqueCase{"opaque level 0, not level 2", PixelFormats::RGBA8, UnsignedByteNorm, 3, 255, {16 + 4}, 1, true}),
    zyntest::CaseName());

TEST(Uncompared, RefusesWhatTheMetricsRefuse)
{
    const CZYNTexture a(CZYNTextureHeader(PixelFormats::RGBA8, 2, 2, 0, UnsignedByteNorm));
    const CZYNTexture depth(CZYNTextureHeader(Format8('d'), 2, 2, 0, UnsignedByteNorm));
    const CZYNTexture smaller(CZYNTextureHeader(PixelFormats::RGBA8, 2, 1, 0, UnsignedByteNorm));
    SUncomparedParts parts;
    // faces[0] is preset to 7 so the final check shows a refusal leaves parts unwritten.
    parts.faces[0] = 7;
    EXPECT_FALSE(FindUncomparedParts(a, depth, parts));
    EXPECT_FALSE(FindUncomparedParts(a, smaller, parts));
    EXPECT_EQ(parts.faces[0], 7u);
}

} // namespace
