/*
 * Exercises the KTX 2.0 writer and reader end to end through the ktx2test helpers. WriteToString
 * and ReadFromString turn a CZYNTexture into file bytes and back, while GetU32, GetU64, PutU32 and
 * PutU64 read and patch header fields at Field offsets. Round trips check header fields, the level
 * index and the bytes behind each index entry. Other tests parse key/value data directly, patch or
 * truncate valid files to see which are refused, rebuild a file in another layout, and splice in
 * format keys for a vkFormat of 0. Refused reads are expected to leave the texture's data empty.
 */
#include "KTX2TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using namespace ktx2test;

// Compares header fields and pixel bytes only; metadata such as orientation is left to the tests
// that set it.
void ExpectSameTexture(const CZYNTexture& a, const CZYNTexture& b, const std::string& name)
{
    EXPECT_EQ(a.Header.PixelFormat, b.Header.PixelFormat) << name;
    EXPECT_EQ(a.Header.ChannelType, b.Header.ChannelType) << name;
    EXPECT_EQ(a.Header.ColourSpace, b.Header.ColourSpace) << name;
    EXPECT_EQ(a.Header.Width, b.Header.Width) << name;
    EXPECT_EQ(a.Header.Height, b.Header.Height) << name;
    EXPECT_EQ(a.Header.Depth, b.Header.Depth) << name;
    EXPECT_EQ(a.Header.NumArrayMembers, b.Header.NumArrayMembers) << name;
    EXPECT_EQ(a.Header.NumFaces, b.Header.NumFaces) << name;
    EXPECT_EQ(a.Header.NumMIPMaps, b.Header.NumMIPMaps) << name;
    EXPECT_TRUE(a.Data == b.Data) << name;
}

// Alignment is the multiple each level offset must keep, for example 12 for three-byte rgb8
// texels, a multiple of both 3 and 4. TypeSize is the typeSize field expected in the header.
struct SRoundTrip {
    const char* Name;
    STextureShape Shape;
    uint32_t Alignment;
    uint32_t TypeSize;
};

// Each shape lists format, width, height, depth, array members, faces and levels, then optionally
// channel type and colour space.
const SRoundTrip kRoundTrips[] = {
    {"rgba8 16x16, 5 levels", {kRGBA8, 16, 16, 1, 1, 1, 5}, 4, 1},
    {"rgb8 5x5, 3 levels: 12-byte alignment", {PixelFormats::RGB8, 5, 5, 1, 1, 1, 3}, 12, 1},
    {"rgb8 sRGB", {PixelFormats::RGB8, 7, 3, 1, 1, 1, 2, UnsignedByteNorm, esRGB}, 12, 1},
    {"BC1 13x9, 4 levels", {BC1, 13, 9, 1, 1, 1, 4}, 8, 1},
    {"ETC2 RGBA 8x8", {ETC2_RGBA, 8, 8, 1, 1, 1, 4}, 16, 1},
    {"ASTC 6x6 SF", {ASTC_6x6, 20, 14, 1, 1, 1, 3, SignedFloat}, 16, 1},
    {"cube map rgba8, 3 levels", {kRGBA8, 8, 8, 1, 1, 6, 3}, 4, 1},
    {"array of 3, r16 SF", {PixelFormats::R16, 6, 4, 1, 3, 1, 2, SignedFloat}, 4, 2},
    {"volume rgba16 USN", {PixelFormats::RGBA16, 4, 4, 4, 1, 1, 3, UnsignedShortNorm}, 8, 2},
    {"rgb16 USN 5x3: 12-byte alignment", {PixelFormats::RGB16, 5, 3, 1, 1, 1, 2, UnsignedShortNorm}, 12, 2},
    {"one row r8", {PixelFormats::R8, 9, 1, 1, 1, 1, 1}, 4, 1},
    {"grey l8", {PixelFormats::L8, 5, 3, 1, 1, 1, 2}, 4, 1},
    {"grey and alpha la16 USN", {PixelFormats::LA16, 3, 3, 1, 1, 1, 1, UnsignedShortNorm}, 4, 2},
    {"rgba32 SF", {PixelFormats::RGBA32, 3, 3, 1, 1, 1, 2, SignedFloat}, 16, 4},
    {"xsd 24,8,32", {MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), 5, 3, 1, 1, 1, 1, SignedFloat}, 8, 4},
    {"rgb565", {MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), 5, 3, 1, 1, 1, 3, UnsignedShortNorm}, 4, 2},
    {"shared exponent", {SharedExponentR9G9B9E5, 5, 3, 1, 1, 1, 1, UnsignedFloat}, 4, 4},
    {"YUY2 5x2", {YUY2, 5, 2, 1, 1, 1, 1, UnsignedByteNorm, esRGB}, 4, 1},
    {"ZYNTC I 2bpp 4x4", {ZYNTCI_2bpp_RGBA, 4, 4, 1, 1, 1, 3}, 8, 1},
};

TEST(KTX2File, WrittenFilesReadBackWithTheirLayout)
{
    for (const SRoundTrip& c : kRoundTrips) {
        const CZYNTexture source = MakeTexture(c.Shape);
        bool ok = false;
        const std::string file = WriteToString(source, &ok);
        ASSERT_TRUE(ok) << c.Name;

        EXPECT_EQ(GetU32(file, Field::TypeSize), c.TypeSize) << c.Name;
        // A dimension of 1 is written as 0, so the expectation swaps 1 for 0 in height, depth and
        // layer count.
        EXPECT_EQ(GetU32(file, Field::Height), c.Shape.Height == 1 ? 0u : c.Shape.Height) << c.Name;
        EXPECT_EQ(GetU32(file, Field::Depth), c.Shape.Depth == 1 ? 0u : c.Shape.Depth) << c.Name;
        EXPECT_EQ(GetU32(file, Field::Layers), c.Shape.Members == 1 ? 0u : c.Shape.Members) << c.Name;
        EXPECT_EQ(GetU64(file, Field::SgdOffset), 0u);
        EXPECT_EQ(GetU64(file, Field::SgdLength), 0u);
        // Starts at the largest value so the first level always passes the decreasing-offset
        // check.
        uint64_t previousOffset = ~0ull;
        for (uint32_t l = 0; l < c.Shape.Levels; ++l) {
            // Each index entry is 24 bytes: offset, byte length and uncompressed length, the last
            // equal to the length here.
            const uint64_t offset = GetU64(file, Field::Index + 24 * l);
            const uint64_t length = GetU64(file, Field::Index + 24 * l + 8);
            EXPECT_EQ(offset % c.Alignment, 0u) << c.Name << " level " << l;
            EXPECT_EQ(length, source.GetDataSize(int32_t(l))) << c.Name;
            EXPECT_EQ(GetU64(file, Field::Index + 24 * l + 16), length) << c.Name;
            EXPECT_LT(offset, previousOffset) << c.Name << ": level 0 must come last";
            previousOffset = offset;
            // The level's bytes must equal the source's level l at member, face and slice 0, which
            // is where that level's data starts in the texture.
            EXPECT_EQ(0, std::memcmp(file.data() + offset, source.Data.data() + source.GetDataOffset(l, 0, 0, 0),
                                     length))
                << c.Name;
        }
        // Nothing follows level 0.
        EXPECT_EQ(GetU64(file, Field::Index) + GetU64(file, Field::Index + 8), file.size()) << c.Name;

        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(file, back)) << c.Name;
        ExpectSameTexture(source, back, c.Name);
    }
}

// Vulkan has no luminance: grey is stored as red (alpha as green) and the
// standard swizzle key shows red as grey. sRGB grey keeps its colour space
// under the red _SRGB codes.
TEST(KTX2File, GreyIsStoredAsRedWithASwizzle)
{
    // The Vulkan codes are the red and red-green formats expected for each grey case; the swizzle
    // value must follow its key, each NUL-terminated.
    const struct {
        ZYNTexLibPixelFormat Format;
        uint32_t ColourSpace;
        uint32_t VkFormat;
        const char* Swizzle;
    } cases[] = {{PixelFormats::L8, eLinearRGB, 9, "rrr1"},
                 {PixelFormats::LA8, eLinearRGB, 16, "rrrg"},
                 {PixelFormats::L8, esRGB, 15, "rrr1"},
                 {PixelFormats::LA8, esRGB, 22, "rrrg"}};
    for (const auto& c : cases) {
        bool ok = false;
        const std::string file =
            WriteToString(MakeTexture({c.Format, 4, 4, 1, 1, 1, 1, UnsignedByteNorm, c.ColourSpace}), &ok);
        ASSERT_TRUE(ok) << c.VkFormat;
        EXPECT_EQ(GetU32(file, Field::VkFormat), c.VkFormat);
        EXPECT_NE(file.find(std::string("KTXswizzle") + '\0' + c.Swizzle + '\0'), std::string::npos) << c.VkFormat;
        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(file, back)) << c.VkFormat;
        EXPECT_EQ(back.GetPixelFormat(), c.Format) << c.VkFormat;
        EXPECT_EQ(back.GetColourSpace(), c.ColourSpace) << c.VkFormat;
    }
    // Red without the swizzle stays red.
    bool ok = false;
    // An R8 texture writes no swizzle pair, so reading it back must not turn it into grey.
    const std::string red = WriteToString(MakeTexture({PixelFormats::R8, 4, 4}), &ok);
    EXPECT_EQ(red.find("KTXswizzle"), std::string::npos);
    CZYNTexture back;
    ASSERT_TRUE(ReadFromString(red, back));
    EXPECT_EQ(back.GetPixelFormat(), PixelFormats::R8);
}

TEST(KTX2File, OrientationTravelsThroughTheKeyValueData)
{
    struct SCase {
        const char* Name;
        STextureShape Shape;
        uint32_t Flags;
        const char* Value;
    } cases[] = {
        {"2-D default", {kRGBA8, 4, 4}, 0, "rd"},
        {"2-D x left, y up", {kRGBA8, 4, 4}, 3, "lu"},
        {"one row keeps y down", {kRGBA8, 4, 1}, 0, "r"},
        {"one row, x left", {kRGBA8, 4, 1}, 1, "l"},
        {"volume z out", {kRGBA8, 4, 4, 4}, 4, "rdo"},
        {"one-row BC1 has a height", {BC1, 8, 1}, 2, "ru"},
    };
    for (const SCase& c : cases) {
        CZYNTexture source = MakeTexture(c.Shape);
        source.SetOrientation(c.Flags);
        const std::string file = WriteToString(source);
        // The key/value block is cut out by its header offset and length, and the orientation pair
        // must be its first pair.
        const std::string kvd = file.substr(GetU32(file, Field::KvdOffset), GetU32(file, Field::KvdLength));
        const std::string expected = std::string("KTXorientation") + '\0' + c.Value + '\0';
        EXPECT_EQ(GetU32(kvd, 0), expected.size()) << c.Name;
        EXPECT_EQ(kvd.substr(4, expected.size()), expected) << c.Name;
        // The writer pair is matched only up to the opening parenthesis of its value.
        EXPECT_NE(kvd.find(std::string("KTXwriter") + '\0' + "ZYNTexLib v5.3.0 ("), std::string::npos) << c.Name;
        EXPECT_EQ(kvd.size() % 4, 0u);

        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(file, back)) << c.Name;
        // All three axes must survive, including z, which a 2-D file leaves out and which then
        // reads back at its default 0.
        for (uint32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(back.GetOrientation(axis), source.GetOrientation(axis)) << c.Name << " axis " << axis;
    }
}

// A key/value block made of the given pairs, each padded to 4 bytes.
std::string Pairs(std::initializer_list<std::string> pairs)
{
    // Builds key/value bytes by hand so that malformed or unusual pairs can be fed straight to the
    // parser.
    std::string out;
    for (const std::string& p : pairs) {
        const uint32_t size = uint32_t(p.size());
        out.append(reinterpret_cast<const char*>(&size), 4);
        out += p;
        // The size counts the pair but not its padding; for example, an 18-byte pair gets 2 zero
        // bytes and a 16-byte one none.
        out.append((4 - size % 4) % 4, '\0');
    }
    return out;
}

std::string Apply(const std::string& kvd, CZYNTexture& texture)
{
    ApplyKTX2KeyValueData(texture, reinterpret_cast<const uint8_t*>(kvd.data()), kvd.size());
    // Encodes the x, y and z flags as one digit each, so x left with y up reads "120".
    return std::string() + char('0' + texture.GetOrientation(0)) + char('0' + texture.GetOrientation(1)) +
           char('0' + texture.GetOrientation(2));
}

TEST(KTX2File, KeyValueData)
{
    using namespace std::string_literals;
    // In "missing padding at the end" the size 0x12 is 18, exactly key, NUL, "lu" and NUL, with
    // nothing after it, and the pair is still applied. In "pair running past the end" the size
    // 0x40 exceeds what follows, so nothing is applied and "000" remains.
    struct SCase {
        const char* Name;
        std::string Kvd;
        const char* Orientation; // bytes of axes x, y, z
    } cases[] = {
        {"rd", Pairs({"KTXorientation\0rd\0"s}), "000"},
        {"ru", Pairs({"KTXorientation\0ru\0"s}), "020"},
        {"lu", Pairs({"KTXorientation\0lu\0"s}), "120"},
        {"rdo", Pairs({"KTXorientation\0rdo\0"s}), "004"},
        {"r alone", Pairs({"KTXorientation\0r\0"s}), "000"},
        {"KTX 1 style text", Pairs({"KTXorientation\0S=l,T=u\0"s}), "120"},
        {"value without NUL", Pairs({"KTXorientation\0lu"s}), "120"},
        {"other keys skipped", Pairs({"A\0zzz\0"s, "KTXorientation\0ru\0"s, "Zkey\0l"s}), "020"},
        {"key without NUL ignored", Pairs({"KTXorientationlu"s}), "000"},
        {"pair running past the end stops the walk", "\x40\0\0\0KTXorientation\0lu\0"s, "000"},
        {"size field cut short", "\x12\0"s, "000"},
        {"empty pair", Pairs({""s, "KTXorientation\0ru\0"s}), "020"},
        {"missing padding at the end", "\x12\0\0\0KTXorientation\0lu\0"s, "120"},
    };
    // A fresh texture per case, so one case's orientation cannot carry into the next.
    for (const SCase& c : cases) {
        CZYNTexture texture;
        EXPECT_EQ(Apply(c.Kvd, texture), c.Orientation) << c.Name;
    }

    CZYNTexture cube;
    // The single mask byte 0x15 gives "XYZ", as in the KTX 1 apply test.
    Apply(Pairs({"KTXcubemapIncomplete\0\x15"s}), cube);
    const MetaDataBlock order = cube.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::CubeMapOrder);
    EXPECT_EQ(std::string(order.Data.begin(), order.Data.end()), "XYZ");
    CZYNTexture noFaces;
    Apply(Pairs({"KTXcubemapIncomplete\0\0"s}), noFaces);
    EXPECT_FALSE(noFaces.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::CubeMapOrder));

    // "KTXastcDecodeMode" leaves the ASTC blocks as they are.
    CZYNTexture astc = MakeTexture({ASTC_4x4, 8, 8});
    // Copied first so the header can be compared after the key has been applied.
    const CZYNTexture before = astc;
    Apply(Pairs({"KTXastcDecodeMode\0unorm8\0"s}), astc);
    EXPECT_EQ(astc.Header.PixelFormat, before.Header.PixelFormat);
    EXPECT_EQ(astc.Header.ChannelType, before.Header.ChannelType);
}

TEST(KTX2File, PaddingToTheLevelAlignment)
{
    // The first number acts as a texel or block size; padding reaches the next multiple of its
    // least common multiple with 4. Size 6 at offset 1 aligns to 12 and needs 11, and size 3 at
    // offset 13 aligns to 24 and needs 11. The last case puts the offset above 32 bits.
    const uint64_t cases[][3] = {{1, 5, 3}, {4, 8, 0}, {3, 13, 11}, {3, 12, 0}, {6, 1, 11}, {8, 9, 7},
                                 {16, 17, 15}, {12, 24, 0}, {2, 6, 2}, {16, (1ull << 40) + 1, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(GetKTXPadding(uint32_t(c[0]), c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(KTX2File, WriterRefusesWithoutWritingAByte)
{
    struct SCase {
        const char* Name;
        CZYNTexture Texture;
    };
    // One byte short of the size the header implies.
    CZYNTexture truncated = MakeTexture({kRGBA8, 4, 4});
    truncated.Data.pop_back();
    // Each texture must be refused before anything is written, so the stream stays empty. The
    // cases cover no data, short data, formats the writer cannot store, more than 32 levels, and
    // cube maps that are not square or have depth.
    SCase cases[] = {
        {"empty", CZYNTexture()},
        {"data shorter than the header says", truncated},
        {"BC7", MakeTexture({BC7, 4, 4})},
        {"rgb 64-bit", MakeTexture({MakePixelFormat('r', 'g', 'b', 0, 64, 64, 64, 0), 4, 4, 1, 1, 1, 1, SignedFloat})},
        {"ds 16,8", MakeTexture({MakePixelFormat('d', 's', 0, 0, 16, 8, 0, 0), 4, 4})},
        {"ETC1S without its global data", MakeTexture({BASISU_ETC1S, 8, 8, 1, 1, 1, 1, UnsignedByte})},
        {"UYVY", MakeTexture({UYVY, 4, 4})},
        {"33 levels", MakeTexture({PixelFormats::R8, 1, 1, 1, 1, 1, 33})},
        {"cube map of 8x4 faces", MakeTexture({kRGBA8, 8, 4, 1, 1, 6})},
        {"cube map with depth", MakeTexture({kRGBA8, 4, 4, 2, 1, 6})},
    };
    for (SCase& c : cases) {
        std::ostringstream out(std::ios::binary);
        EXPECT_FALSE(c.Texture.WriteKTX2File(out)) << c.Name;
        EXPECT_TRUE(out.str().empty()) << c.Name;
    }
}

TEST(KTX2File, StreamErrorIsAFailure)
{
    const CZYNTexture texture = MakeTexture({kRGBA8, 4, 4});
    std::ofstream closed; // never opened: every write fails
    EXPECT_FALSE(texture.WriteKTX2File(closed));
}

// ---- Reading files that other writers lay out differently ------------------

// Rebuilds a file of ours with its levels largest first, gaps of 5 bytes
// between them, and the level index updated: a valid file in another layout.
std::string RelayOutLargestFirst(const std::string& file)
{
    // A levelCount of 0 still means one level, hence the max.
    const uint32_t levels = std::max(1u, GetU32(file, Field::Levels));
    const uint32_t kvdEnd = GetU32(file, Field::KvdOffset) + GetU32(file, Field::KvdLength);
    // Keeps the header, level index, descriptor and key/value data as they are, relying on all of
    // them ending by kvdEnd.
    std::string out = file.substr(0, kvdEnd);
    for (uint32_t l = 0; l < levels; ++l) {
        // For example, at a size of 100, (100 + 5) % 16 is 9, so 5 + 7 = 12 filler bytes bring the
        // next level to offset 112.
        out.append(5 + (16 - (out.size() + 5) % 16) % 16, '\x5A'); // junk, then 16-byte alignment
        const uint64_t offset = GetU64(file, Field::Index + 24 * l);
        const uint64_t length = GetU64(file, Field::Index + 24 * l + 8);
        // Only the offset changes; both lengths stay valid because each level's bytes are copied
        // whole.
        PutU64(out, Field::Index + 24 * l, out.size());
        out += file.substr(offset, length);
    }
    // Trailing filler after the last level, which the reader must tolerate.
    out.append(7, '\x5A');
    return out;
}

TEST(KTX2File, LevelsAreReadAtTheirIndexedOffsets)
{
    // Two members and four levels of 11 x 7 rgb8 give uneven level sizes, so any misplaced offset
    // shows in the bytes.
    const CZYNTexture source = MakeTexture({PixelFormats::RGB8, 11, 7, 1, 2, 1, 4});
    const std::string moved = RelayOutLargestFirst(WriteToString(source));
    CZYNTexture back;
    ASSERT_TRUE(ReadFromString(moved, back));
    ExpectSameTexture(source, back, "largest first");
}

// ---- Edits of a valid file: what is accepted and what is refused ------------

struct SEditCase {
    // Edit patches a copy of ValidFile in place; Accepted is the expected read result.
    const char* Name;
    std::function<void(std::string&)> Edit;
    bool Accepted;
};

std::string ValidFile()
{
    // Four levels of 8 x 8 rgba8, so the index holds four 24-byte entries and level 0 is 256
    // bytes.
    return WriteToString(MakeTexture({kRGBA8, 8, 8, 1, 1, 1, 4}));
}

// The accepted edits come first. Each later edit makes one field or a pair of fields inconsistent
// and must be refused: sizes or offsets past the end, zero or enormous counts, index lengths that
// disagree with the format, or a Zstandard or BasisLZ scheme.
const SEditCase kEdits[] = {
    {"unchanged", [](std::string&) {}, true},
    {"no key/value data, offset 0",
     [](std::string& f) { PutU32(f, Field::KvdOffset, 0), PutU32(f, Field::KvdLength, 0); }, true},
    {"no key/value data, offset kept", [](std::string& f) { PutU32(f, Field::KvdLength, 0); }, true},
    {"levelCount 0 reads one level",
     [](std::string& f) {
         PutU32(f, Field::Levels, 0);
         // The first index entry still describes level 0.
     },
     true},
    {"typeSize not looked at", [](std::string& f) { PutU32(f, Field::TypeSize, 99); }, true},
    {"uncompressedByteLength not looked at", [](std::string& f) { PutU64(f, Field::Index + 16, 5); }, true},

    {"wrong identifier", [](std::string& f) { f[5] = '1'; }, false},
    {"KTX 1.1 identifier", [](std::string& f) { f[5] = '1', f[6] = '1'; }, false},
    {"unknown Vulkan code", [](std::string& f) { PutU32(f, Field::VkFormat, 200); }, false},
    {"Vulkan code 0x7FFFFFFF", [](std::string& f) { PutU32(f, Field::VkFormat, 0x7FFFFFFF); }, false},
    {"USCALED code", [](std::string& f) { PutU32(f, Field::VkFormat, 39); }, false},
    {"A8B8G8R8 code", [](std::string& f) { PutU32(f, Field::VkFormat, 51); }, false},
    {"code with a different texel size", [](std::string& f) { PutU32(f, Field::VkFormat, 97); }, false},
    {"vkFormat 0 without a format key", [](std::string& f) { PutU32(f, Field::VkFormat, 0); }, false},
    {"width 0", [](std::string& f) { PutU32(f, Field::Width, 0); }, false},
    {"height 0, depth 2", [](std::string& f) { PutU32(f, Field::Height, 0), PutU32(f, Field::Depth, 2); }, false},
    {"width 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::Width, 0xFFFFFFFF); }, false},
    {"height 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::Height, 0xFFFFFFFF); }, false},
    {"layers 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::Layers, 0xFFFFFFFF); }, false},
    {"depth 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::Depth, 0xFFFFFFFF); }, false},
    {"faces 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::Faces, 0xFFFFFFFF); }, false},
    {"faceCount 0", [](std::string& f) { PutU32(f, Field::Faces, 0); }, false},
    {"six faces, not square", [](std::string& f) { PutU32(f, Field::Faces, 6), PutU32(f, Field::Width, 4); }, false},
    {"two layers of depth 4", [](std::string& f) { PutU32(f, Field::Layers, 2), PutU32(f, Field::Depth, 4); }, false},
    {"levelCount 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::Levels, 0xFFFFFFFF); }, false},
    {"levelCount 33", [](std::string& f) { PutU32(f, Field::Levels, 33); }, false},
    {"levelCount 5 with an index of 4", [](std::string& f) { PutU32(f, Field::Levels, 5); }, false},
    {"dfdByteLength 0", [](std::string& f) { PutU32(f, Field::DfdLength, 0); }, false},
    {"dfdByteLength 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::DfdLength, 0xFFFFFFFF); }, false},
    {"dfdByteOffset past the end", [](std::string& f) { PutU32(f, Field::DfdOffset, 0xFFFFFFF0); }, false},
    {"descriptor size word disagrees", [](std::string& f) { PutU32(f, GetU32(f, Field::DfdOffset), 60); }, false},
    {"key/value data not after the descriptor",
     [](std::string& f) { PutU32(f, Field::KvdOffset, GetU32(f, Field::KvdOffset) + 4); }, false},
    {"kvdByteLength 0xFFFFFFFF", [](std::string& f) { PutU32(f, Field::KvdLength, 0xFFFFFFFF); }, false},
    {"sgdByteLength 2^63", [](std::string& f) { PutU64(f, Field::SgdLength, 1ull << 63); }, false},
    {"sgdByteOffset 2^64 - 8", [](std::string& f) { PutU64(f, Field::SgdOffset, ~7ull), PutU64(f, Field::SgdLength, 16); },
     false},
    {"Zstandard", [](std::string& f) { PutU32(f, Field::Scheme, 2); }, false},
    {"BasisLZ on a Vulkan format", [](std::string& f) { PutU32(f, Field::Scheme, 1); }, false},
    {"UASTC descriptor on levels of another size",
     [](std::string& f) { PutU32(f, Field::VkFormat, 0), f[GetU32(f, Field::DfdOffset) + 12] = char(166); }, false},
    {"level offset 2^64 - 1", [](std::string& f) { PutU64(f, Field::Index, ~0ull); }, false},
    {"level running past the end", [](std::string& f) { PutU64(f, Field::Index, f.size() - 100); }, false},
    {"level length too short", [](std::string& f) { PutU64(f, Field::Index + 8, GetU64(f, Field::Index + 8) - 4); },
     false},
    {"level length too long", [](std::string& f) { PutU64(f, Field::Index + 8, GetU64(f, Field::Index + 8) + 4); },
     false},
    {"level length 2^63", [](std::string& f) { PutU64(f, Field::Index + 8, 1ull << 63); }, false},
    {"last byte missing", [](std::string& f) { f.pop_back(); }, false},
};

TEST(KTX2File, EditedFiles)
{
    // One valid file, copied afresh for each case so that edits never accumulate.
    const std::string valid = ValidFile();
    for (const SEditCase& c : kEdits) {
        std::string file = valid;
        c.Edit(file);
        CZYNTexture texture;
        const bool read = ReadFromString(file, texture);
        EXPECT_EQ(read, c.Accepted) << c.Name;
        // A refused read must leave no partial data in the texture.
        if (!read) {
            EXPECT_TRUE(texture.Data.empty()) << c.Name;
        }
    }
}

// A KTX 2.0 file holds one face, or a cube map's six; other counts are
// refused with the count named. The files are arrays of that many layers
// whose header then names faces instead: the data is laid out alike.
TEST(KTX2File, FaceCountsOtherThanOneOrSixAreRefused)
{
    for (const uint32_t faces : {0u, 1u, 2u, 5u, 6u, 7u, 12u}) {
        // Faces 0 still builds one layer through the max, so only the face count is wrong in that
        // file.
        const CZYNTexture layers = MakeTexture({kRGBA8, 4, 4, 1, std::max(1u, faces), 1, 2});
        std::string file = WriteToString(layers);
        // Moving the count from layers to faces keeps the data as written, since members and faces
        // are laid out alike.
        PutU32(file, Field::Layers, 0);
        PutU32(file, Field::Faces, faces);
        CZYNTexture back;
        std::istringstream in(file, std::ios::binary);
        const CResult read = ReadKTX2Texture(back, in);
        if (faces == 1 || faces == 6) {
            ASSERT_TRUE(read.Ok()) << faces << ": " << read.Describe();
            EXPECT_EQ(back.GetNumFaces(), faces);
            EXPECT_EQ(back.GetNumArrayMembers(), 1u);
            EXPECT_TRUE(back.Data == layers.Data) << faces;
            // A cube map's faces are flat: pixelDepth 0, not even 1.
            PutU32(file, Field::Depth, 1);
            EXPECT_EQ(ReadFromString(file, back), faces == 1) << faces;
        } else {
            // The message names the count and the rule in full, so its whole text is compared.
            EXPECT_EQ(read.Describe(), "invalid file: face count " + std::to_string(faces) +
                                           ": a KTX 2.0 file holds 1 face, or 6 for a cube map");
            EXPECT_TRUE(back.Data.empty()) << faces;
        }
    }
}

// The writer keeps to the same rule: one face or six, never a file that the
// reader refuses.
TEST(KTX2File, WriterTakesOneFaceOrSix)
{
    for (const uint32_t faces : {1u, 2u, 5u, 6u, 7u, 12u}) {
        const CZYNTexture texture = MakeTexture({kRGBA8, 4, 4, 1, 1, faces, 1});
        bool ok = false;
        // A refused write must yield an empty string, which the loop checks before skipping the
        // read.
        const std::string file = WriteToString(texture, &ok);
        EXPECT_EQ(ok, faces == 1 || faces == 6) << faces;
        if (!ok) {
            EXPECT_TRUE(file.empty()) << faces;
            continue;
        }
        EXPECT_EQ(GetU32(file, Field::Faces), faces);
        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(file, back)) << faces;
        // The six-face file must read back with every face equal to the source.
        ExpectSameTexture(texture, back, std::to_string(faces) + " faces");
    }
}

TEST(KTX2File, FileWithoutKeyValueDataHasDefaultOrientation)
{
    CZYNTexture source = MakeTexture({kRGBA8, 4, 4});
    // Orientation 3 is x left and y up; removing the key/value block loses it, so the read falls
    // back to 0 on both axes while the pixels still match.
    source.SetOrientation(3);
    std::string file = WriteToString(source);
    // A zero offset with a zero length marks the block as absent.
    PutU32(file, Field::KvdOffset, 0);
    PutU32(file, Field::KvdLength, 0);
    CZYNTexture back;
    ASSERT_TRUE(ReadFromString(file, back));
    EXPECT_EQ(back.GetOrientation(0), 0u);
    EXPECT_EQ(back.GetOrientation(1), 0u);
    EXPECT_TRUE(back.Data == source.Data);
}

TEST(KTX2File, EveryTruncationFails)
{
    const std::string file = WriteToString(MakeTexture({PixelFormats::RGB8, 5, 3, 1, 2, 1, 3}));
    // Every prefix from 0 bytes to one short of the whole file, so each header field and level
    // byte is cut at some point.
    for (size_t length = 0; length < file.size(); ++length) {
        CZYNTexture texture;
        EXPECT_FALSE(ReadFromString(file.substr(0, length), texture)) << length;
        EXPECT_TRUE(texture.Data.empty()) << length;
    }
}

TEST(KTX2File, FlippedBytesNeverCrash)
{
    const std::string valid = WriteToString(MakeTexture({BC1, 8, 8, 1, 1, 1, 2}));
    for (size_t i = 0; i < valid.size(); ++i) {
        // Flips the lowest bit, the highest bit or every bit of each byte. Reading must return,
        // and an accepted file must hold exactly the data size its header implies.
        for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
            std::string file = valid;
            file[i] = char(file[i] ^ mask);
            CZYNTexture texture;
            if (ReadFromString(file, texture)) {
                EXPECT_EQ(texture.Data.size(), texture.GetDataSize());
            }
        }
    }
}

// Loading by path goes through the KTX dispatcher, which hands KTX 2.0 files to
// the reader above.
TEST(KTX2File, LoadsByPath)
{
    const CZYNTexture source = MakeTexture({kRGBA8, 16, 8, 1, 1, 1, 5});
    const std::string path = std::string(ZYN_TEST_OUTPUT_DIR) + "/ktx2_load_by_path.ktx2";
    {
        std::ofstream out(path, std::ios::binary);
        ASSERT_TRUE(source.WriteKTX2File(out));
    }
    const CZYNTexture back(path);
    ExpectSameTexture(source, back, "by path");
}

} // namespace

namespace {

// Replaces the 44-byte "KTXwriter" pair of a file we wrote with the given pair
// and a filler pair, so that offsets stay as they are.
std::string WithFormatKey(std::string file, const std::string& key, const std::vector<uint32_t>& words)
{
    // Expects one "KTXwriter" pair whose 4-byte size field sits just before the key and which
    // spans 44 bytes in all.
    const size_t writer = file.find("KTXwriter");
    EXPECT_NE(writer, std::string::npos);
    // The value is the given words in host byte order, 4 bytes each.
    std::string pair = key + '\0';
    for (uint32_t w : words)
        pair.append(reinterpret_cast<const char*>(&w), 4);
    std::string replacement;
    const uint32_t size = uint32_t(pair.size());
    replacement.append(reinterpret_cast<const char*>(&size), 4);
    replacement += pair;
    // Pads the new pair to 4 bytes; for example, "KTXglFormat" has 11 + 1 + 12 = 24 bytes of key
    // and value, so with its size field the pair is 28.
    replacement.resize((replacement.size() + 3) / 4 * 4, '\0');
    // The filler pair takes up what is left of the 44 bytes: for the GL key 44 - 28 - 4 = 12,
    // which holds the key "x" and zero bytes.
    const uint32_t fillerSize = uint32_t(44 - replacement.size() - 4);
    replacement.append(reinterpret_cast<const char*>(&fillerSize), 4);
    replacement += std::string("x\0", 2);
    replacement.resize(44, '\0');
    file.replace(writer - 4, 44, replacement);
    // vkFormat 0 leaves the format to be named by a key/value pair.
    PutU32(file, Field::VkFormat, 0);
    return file;
}

TEST(KTX2File, FormatKeysNameTheFormatOfVkFormatZero)
{
    const CZYNTexture source = MakeTexture({kRGBA8, 4, 4, 1, 1, 1, 1});
    const std::string file = WriteToString(source);
    struct SCase {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"KTXglFormat GL_RGBA8", WithFormatKey(file, "KTXglFormat", {0x8058, 0x1908, 0x1401})},
        {"KTXdxgiFormat__ R8G8B8A8_UNORM", WithFormatKey(file, "KTXdxgiFormat__", {28})},
    };
    for (const SCase& c : cases) {
        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(c.bytes, back)) << c.name;
        EXPECT_EQ(back.GetPixelFormat(), kRGBA8) << c.name;
        EXPECT_EQ(back.Data, source.Data) << c.name;
    }
}

} // namespace
