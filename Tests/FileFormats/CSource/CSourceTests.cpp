#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

using namespace zyntexture;

namespace {

CZYNTexture MakeTexture(uint32_t w, uint32_t h)
{
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA8, h, w, 0, 0));
    std::iota(t.Data.begin(), t.Data.end(), uint8_t(1));
    return t;
}

std::string Write(const CZYNTexture& t)
{
    std::ostringstream out;
    EXPECT_TRUE(t.WriteCHeaderFile(out, "Tex"));
    return out.str();
}

TEST(CSourceWriter, OneTexelWithoutMetadata)
{
    const std::string text = Write(MakeTexture(1, 1));
    const std::string expected =
        "/**********************************************************\n"
        " * ZYNTexLib v5.3.0\n"
        " **********************************************************/\n\n"
        "static const unsigned char Tex[] = {\n"
        "\n/* ZYNV3 Header */\n"
        "0x5a,0x59,0x4e,0x03,\n0x00,0x00,0x00,0x00,\n0x72,0x67,0x62,0x61,\n0x08,0x08,0x08,0x08,\n"
        "0x00,0x00,0x00,0x00,\n0x00,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n"
        "0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n"
        "0x00,0x00,0x00,0x00,\n"
        "\n/* Texture Data */\n"
        "0x01,0x02,0x03,0x04,};\n";
    EXPECT_EQ(text, expected);
}

TEST(CSourceWriter, LineBreaksInDataAndMetadata)
{
    // 32 data bytes end on a line end; a 40-byte block puts 32 then 8 on lines.
    CZYNTexture t = MakeTexture(4, 2);
    t.AddMetaData(MetaDataBlock{1, 2, 40, std::vector<uint8_t>(40, 0xAB)});
    const std::string text = Write(t);
    EXPECT_NE(text.find("\n/* Meta Data */\n0x01, 0x00, 0x00, 0x00,\n0x02, 0x00, 0x00, 0x00,\n0x28, 0x00, 0x00, 0x00,\n"),
              std::string::npos);
    std::string row;
    for (int i = 0; i < 32; ++i)
        row += "0xab,";
    EXPECT_NE(text.find(row + "\n0xab,0xab,0xab,0xab,0xab,0xab,0xab,0xab,\n"), std::string::npos);
    EXPECT_NE(text.find("0x20,\n};\n"), std::string::npos);
}

TEST(CSourceWriter, LargeDataTextDoesNotDependOnTheSplit)
{
    // Made in parallel above 16384 bytes: the text must still be 32 bytes a line.
    const CZYNTexture t = MakeTexture(100, 250); // 100000 bytes
    const std::string text = Write(t);
    const size_t start = text.find("/* Texture Data */\n") + 19;
    const size_t end = text.find("};\n");
    const std::string data = text.substr(start, end - start);
    size_t lines = 0, pos = 0;
    for (size_t next; (next = data.find('\n', pos)) != std::string::npos; pos = next + 1, ++lines)
        ASSERT_EQ(next - pos, 32u * 5) << "line " << lines;
    EXPECT_EQ(lines, 100000u / 32);
    EXPECT_EQ(data.size() - pos, (100000u % 32) * 5);
    EXPECT_EQ(data.substr(0, 10), "0x01,0x02,");
}

TEST(CSourceWriter, EmptyTextureWritesNothing)
{
    std::ostringstream out;
    EXPECT_FALSE(CZYNTexture().WriteCHeaderFile(out, "Tex"));
    EXPECT_TRUE(out.str().empty());
}

} // namespace
