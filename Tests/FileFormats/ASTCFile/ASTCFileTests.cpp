// ASTC file reader and writer: footprints, the first image only, 24-bit size
// limits, truncation at every length and hostile sizes.
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>

using namespace zyntexture;

namespace {

// Builds the 16-byte header: four magic bytes, the block footprint as one byte per axis, then
// width, height and depth as three little-endian bytes each.
std::string ASTCHeader(int x, int y, int z, uint32_t w, uint32_t h, uint32_t d)
{
    std::string s("\x13\xAB\xA1\x5C", 4);
    s += char(x);
    s += char(y);
    s += char(z);
    // Only the low 24 bits of each size are kept, so 0xFFFFFF is the largest a test can put in the
    // header.
    for (uint32_t v : {w, h, d})
        for (int i = 0; i < 3; ++i)
            s += char(uint8_t(v >> (8 * i)));
    return s;
}

// Fills count 16-byte blocks with a repeating byte pattern, so block bytes moved or lost on read
// or write fail the comparisons.
std::string Blocks(size_t count)
{
    std::string s(count * 16, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char(i * 13 + 5);
    return s;
}

// Reads from an in-memory stream, which can seek; SequentialBuf gives the same bytes without
// seeking.
bool ReadASTC(const std::string& bytes, CZYNTexture& texture)
{
    std::istringstream in(bytes, std::ios::binary);
    return texture.ReadASTCFile(in).Ok();
}

// A stream that cannot seek, like a pipe.
class SequentialBuf : public std::streambuf {
public:
    // The whole copy is the get area; seekoff and seekpos are not overridden, so std::streambuf's
    // defaults report failure and a reader cannot learn the length by seeking.
    explicit SequentialBuf(const std::string& bytes) : m_Bytes(bytes)
    {
        char* p = m_Bytes.data();
        setg(p, p, p + m_Bytes.size());
    }

private:
    // Owned copy the get pointers point into; it lives as long as the buffer.
    std::string m_Bytes;
};

struct SFootprintCase {
    int x, y, z;
    uint32_t format;
};

class ASTCFootprints : public ::testing::TestWithParam<SFootprintCase> {};

TEST_P(ASTCFootprints, ReadAndWriteTheirFormat)
{
    const SFootprintCase& c = GetParam();
    // 13 and 11 are multiples of no footprint and 7 of no block depth, so every axis has a partly
    // filled last block.
    const uint32_t w = 13, h = 11, d = c.z == 1 ? 1 : 7;
    // Blocks per axis round up: for 4x4x1 that is 4 x 3 x 1 = 12 blocks, for 3x3x3 it is 5 x 4 x 3
    // = 60.
    const size_t blocks = size_t((w + c.x - 1) / c.x) * ((h + c.y - 1) / c.y) * ((d + c.z - 1) / c.z);
    const std::string file = ASTCHeader(c.x, c.y, c.z, w, h, d) + Blocks(blocks);
    CZYNTexture t;
    ASSERT_TRUE(ReadASTC(file, t));
    EXPECT_EQ(t.GetPixelFormat(), uint64_t(c.format));
    EXPECT_EQ(t.Header.Width, w);
    EXPECT_EQ(t.Header.Height, h);
    EXPECT_EQ(t.Header.Depth, d);
    EXPECT_EQ(t.GetNumMIPMaps(), 1u);
    EXPECT_EQ(t.GetNumArrayMembers(), 1u);
    EXPECT_EQ(t.GetNumFaces(), 1u);
    EXPECT_TRUE(std::string(t.Data.begin(), t.Data.end()) == file.substr(16));

    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(t.WriteASTCFile(out));
    // Writing the texture back must reproduce the file byte for byte.
    EXPECT_TRUE(out.str() == file);
}

INSTANTIATE_TEST_SUITE_P(
    AllFootprints, ASTCFootprints,
    ::testing::Values(SFootprintCase{4, 4, 1, ASTC_4x4}, SFootprintCase{5, 4, 1, ASTC_5x4},
                      SFootprintCase{5, 5, 1, ASTC_5x5}, SFootprintCase{6, 5, 1, ASTC_6x5},
                      SFootprintCase{6, 6, 1, ASTC_6x6}, SFootprintCase{8, 5, 1, ASTC_8x5},
                      SFootprintCase{8, 6, 1, ASTC_8x6}, SFootprintCase{8, 8, 1, ASTC_8x8},
                      SFootprintCase{10, 5, 1, ASTC_10x5}, SFootprintCase{10, 6, 1, ASTC_10x6},
                      SFootprintCase{10, 8, 1, ASTC_10x8}, SFootprintCase{10, 10, 1, ASTC_10x10},
                      SFootprintCase{12, 10, 1, ASTC_12x10}, SFootprintCase{12, 12, 1, ASTC_12x12},
                      SFootprintCase{3, 3, 3, ASTC_3x3x3}, SFootprintCase{4, 3, 3, ASTC_4x3x3},
                      SFootprintCase{4, 4, 3, ASTC_4x4x3}, SFootprintCase{4, 4, 4, ASTC_4x4x4},
                      SFootprintCase{5, 4, 4, ASTC_5x4x4}, SFootprintCase{5, 5, 4, ASTC_5x5x4},
                      SFootprintCase{5, 5, 5, ASTC_5x5x5}, SFootprintCase{6, 5, 5, ASTC_6x5x5},
                      SFootprintCase{6, 6, 5, ASTC_6x6x5}, SFootprintCase{6, 6, 6, ASTC_6x6x6}),
    [](const auto& info) {
        // Names the case by its footprint, such as 4x4x1.
        const SFootprintCase& c = info.param;
        return std::to_string(c.x) + "x" + std::to_string(c.y) + "x" + std::to_string(c.z);
    });

// Footprints outside the supported list, a zero block depth, one changed magic byte, zero sizes,
// the largest sizes with a single block of data, and a file one block short (8x8 in 4x4 needs 4).
TEST(ASTCReader, RefusesBadHeaders)
{
    struct SCase {
        const char* name;
        std::string file;
    } cases[] = {
        {"4x4x2 footprint", ASTCHeader(4, 4, 2, 4, 4, 4) + Blocks(2)},
        {"2x2x1 footprint", ASTCHeader(2, 2, 1, 4, 4, 1) + Blocks(4)},
        {"13x13x1 footprint", ASTCHeader(13, 13, 1, 13, 13, 1) + Blocks(1)},
        {"3x3x1 footprint", ASTCHeader(3, 3, 1, 3, 3, 1) + Blocks(1)},
        {"6x4x1 footprint", ASTCHeader(6, 4, 1, 6, 4, 1) + Blocks(1)},
        {"block depth 0", ASTCHeader(4, 4, 0, 4, 4, 1) + Blocks(1)},
        {"wrong magic", std::string("\x13\xAB\xA1\x5D", 4) + ASTCHeader(4, 4, 1, 4, 4, 1).substr(4) + Blocks(1)},
        {"width 0", ASTCHeader(4, 4, 1, 0, 4, 1) + Blocks(1)},
        {"depth 0", ASTCHeader(4, 4, 1, 4, 4, 0) + Blocks(1)},
        {"largest sizes in a tiny file", ASTCHeader(4, 4, 1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF) + Blocks(1)},
        {"largest 3-D sizes in a tiny file", ASTCHeader(3, 3, 3, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF) + Blocks(1)},
        {"one block short", ASTCHeader(4, 4, 1, 8, 8, 1) + Blocks(3)},
    };
    for (const SCase& c : cases) {
        CZYNTexture t;
        EXPECT_FALSE(ReadASTC(c.file, t)) << c.name;
        // The largest sizes describe a huge image, so the reader must find the data short before
        // it allocates anything.
        EXPECT_TRUE(t.Data.empty()) << c.name << ": nothing may be allocated";
        // The same files through a stream that cannot seek must fail as well.
        SequentialBuf buf(c.file);
        std::istream sequential(&buf);
        CZYNTexture s;
        EXPECT_FALSE(s.ReadASTCFile(sequential).Ok()) << c.name << " (stream without seeking)";
    }
}

TEST(ASTCReader, TruncatedAtEveryLengthFails)
{
    // 12x8 in 4x4 needs 3 x 2 = 6 blocks and 4x4x4 in 3x3x3 needs 2 x 2 x 2 = 8; every shorter
    // prefix, down to length 0, must fail on both kinds of stream.
    for (const std::string& file : {ASTCHeader(4, 4, 1, 12, 8, 1) + Blocks(6), ASTCHeader(3, 3, 3, 4, 4, 4) + Blocks(8)}) {
        for (size_t length = 0; length < file.size(); ++length) {
            CZYNTexture t;
            EXPECT_FALSE(ReadASTC(file.substr(0, length), t)) << "length " << length;
            EXPECT_TRUE(t.Data.empty());
            SequentialBuf buf(file.substr(0, length));
            std::istream sequential(&buf);
            CZYNTexture s;
            EXPECT_FALSE(s.ReadASTCFile(sequential).Ok()) << "sequential, length " << length;
        }
        CZYNTexture whole;
        EXPECT_TRUE(ReadASTC(file, whole));
        SequentialBuf buf(file);
        std::istream sequential(&buf);
        CZYNTexture s;
        EXPECT_TRUE(s.ReadASTCFile(sequential).Ok());
        // Both ways of reading the whole file give the same data.
        EXPECT_EQ(s.Data, whole.Data);
    }
}

// 10x5 in 5x5 is 2 blocks, 32 bytes; bytes past them are ignored, and the colour space and channel
// type set beforehand survive the read.
TEST(ASTCReader, IgnoresBytesAfterTheDataAndKeepsTheCallersTypes)
{
    const std::string file = ASTCHeader(5, 5, 1, 10, 5, 1) + Blocks(2);
    CZYNTexture t;
    t.Header.ColourSpace = esRGB;
    t.Header.ChannelType = UnsignedIntegerNorm;
    ASSERT_TRUE(ReadASTC(file + "extra", t));
    EXPECT_EQ(t.GetColourSpace(), uint32_t(esRGB));
    EXPECT_EQ(t.GetChannelType(), uint32_t(UnsignedIntegerNorm));
    EXPECT_EQ(t.Data.size(), 32u);
}

CZYNTexture MakeASTC(uint32_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t members,
                     uint32_t faces)
{
    // The header takes height before width; the writer test below expects MakeASTC(..., 13, 7,
    // ...) in the file as width 13, height 7.
    CZYNTextureHeader header(format, h, w, 0, 0);
    header.Header.Depth = d;
    header.Header.NumMIPMaps = levels;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    CZYNTexture t(header);
    // Fills every level, member and face, so a writer reading past the first image would show it.
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = uint8_t(i * 31 + 1);
    return t;
}

TEST(ASTCWriter, WritesOnlyTheFirstImage)
{
    const CZYNTexture t = MakeASTC(ASTC_6x6, 13, 7, 1, 4, 3, 6);
    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(t.WriteASTCFile(out));
    const std::string file = out.str();
    // 13x7 in 6x6 is 3 x 2 blocks, 96 bytes: only the first level of the first member and face,
    // out of 4 levels, 3 members and 6 faces.
    ASSERT_EQ(file.size(), 16u + 96u);
    EXPECT_TRUE(file.substr(0, 16) == ASTCHeader(6, 6, 1, 13, 7, 1));
    EXPECT_TRUE(file.substr(16) == std::string(t.Data.begin(), t.Data.begin() + 96));
    CZYNTexture back;
    ASSERT_TRUE(ReadASTC(file, back));
    EXPECT_EQ(back.GetNumMIPMaps(), 1u);
    EXPECT_EQ(back.Data.size(), 96u);
}

TEST(ASTCWriter, WritesADepthOf0AsTheOneItsDataHas)
{
    CZYNTexture t = MakeASTC(ASTC_4x4, 8, 4, 1, 1, 1, 1);
    // A depth of 0 is written as 1 and the file reads back.
    t.Header.Depth = 0;
    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(t.WriteASTCFile(out));
    EXPECT_TRUE(out.str().substr(0, 16) == ASTCHeader(4, 4, 1, 8, 4, 1));
    CZYNTexture back;
    EXPECT_TRUE(ReadASTC(out.str(), back));
}

TEST(ASTCWriter, RefusesWhatTheFileCannotHold)
{
    // No data, data cut to one of the 4 blocks 8x8 needs, and a non-ASTC format; a refusal writes
    // nothing.
    CZYNTexture noData(CZYNTextureHeader(ASTC_4x4, 4, 4, 0, 0));
    noData.Data.clear();
    CZYNTexture shortData = MakeASTC(ASTC_4x4, 8, 8, 1, 1, 1, 1);
    shortData.Data.resize(16);
    CZYNTexture notASTC = MakeASTC(BC1, 4, 4, 1, 1, 1, 1);
    for (CZYNTexture* t : {&noData, &shortData, &notASTC}) {
        std::ostringstream out(std::ios::binary);
        EXPECT_FALSE(t->WriteASTCFile(out));
        EXPECT_TRUE(out.str().empty());
    }
}

// Sizes are stored in 24 bits: 2^24 - 1 is the largest that fits, 2^24 and
// above must be refused rather than written modulo 2^24.
TEST(ASTCWriter, RefusesSizesOf2To24)
{
    struct SCase {
        uint32_t format;
        uint32_t w, h, d;
        int field; // 0 width, 1 height, 2 depth
    } cases[] = {{ASTC_12x12, (1u << 24) - 1, 1, 1, 0}, {ASTC_12x12, 1, (1u << 24) - 1, 1, 1}, {ASTC_6x6x6, 1, 1, (1u << 24) - 1, 2}};
    for (const SCase& c : cases) {
        CZYNTexture t = MakeASTC(c.format, c.w, c.h, c.d, 1, 1, 1);
        {
            std::ostringstream out(std::ios::binary);
            ASSERT_TRUE(t.WriteASTCFile(out));
            // Width, height and depth start at bytes 7, 10 and 13 of the header, after the magic
            // and the three footprint bytes.
            EXPECT_EQ(out.str().substr(7 + 3 * c.field, 3), std::string("\xFF\xFF\xFF", 3));
        }
        // One more texel does not add a block, so the data still matches.
        uint32_t* size[3] = {&t.Header.Width, &t.Header.Height, &t.Header.Depth};
        *size[c.field] = 1u << 24;
        // Rounded up, 2^24 - 1 and 2^24 need the same number of blocks (1398102 of 12, 2796203 of
        // 6), so the refusal comes from the size field alone.
        ASSERT_EQ(t.GetDataSize(0, false, false), t.Data.size());
        std::ostringstream out(std::ios::binary);
        EXPECT_FALSE(t.WriteASTCFile(out)) << "field " << c.field;
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(ASTCLoad, LoadsThroughThePathConstructor)
{
    const std::string file = ASTCHeader(8, 8, 1, 16, 16, 1) + Blocks(4);
    // The temporary stream is destroyed, and so flushed and closed, at the end of the statement,
    // before the file is read.
    std::ofstream("load_test.ASTC", std::ios::binary).write(file.data(), std::streamsize(file.size()));
    // The path constructor loads the file despite the uppercase extension; 16x16 in 8x8 is 4
    // blocks, 64 bytes.
    const CZYNTexture t("load_test.ASTC");
    EXPECT_EQ(t.GetPixelFormat(), uint64_t(ASTC_8x8));
    EXPECT_EQ(t.Data.size(), 64u);
    std::ofstream("load_short.astc", std::ios::binary).write(file.data(), std::streamsize(file.size() - 1));
    // One byte short, the load leaves the data empty.
    EXPECT_TRUE(CZYNTexture("load_short.astc").Data.empty());
}

} // namespace
