// The decoder against blocks whose pixels were worked out by hand, and the
// image walk: block order, cropping of partial blocks, refusals.
#include "ETCTestUtil.h"
#include "GoldenVectors.h"

#include "Codecs/ETC/ETCBlock.h"

#include <gtest/gtest.h>

namespace etctest {
namespace {

// The golden pixels in the layout of the decoder's output for one 4x4 image.
std::vector<uint8_t> ExpectedOutput(const SGoldenVector& v)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < v.Expected.size(); ++i) {
        if (IsEAC(v.Id)) {
            out.push_back(uint8_t(v.Expected[i]));
            out.push_back(uint8_t(v.Expected[i] >> 8));
        } else if ((v.Id == ETC1 || v.Id == ETC2_RGB) && i % 4 == 3) {
            continue;
        } else {
            out.push_back(uint8_t(v.Expected[i]));
        }
    }
    return out;
}

TEST(ETCDecoder, GoldenVectors)
{
    for (const SGoldenVector& v : GoldenVectors()) {
        SCOPED_TRACE(v.Name);
        const std::vector<uint8_t> block = HexBytes(v.BlockHex);
        const std::vector<uint8_t> expected = ExpectedOutput(v);
        std::vector<uint8_t> out(expected.size(), 0xCD);
        ASSERT_EQ(GetETCDecodedSize(4, 4, v.Id), expected.size());
        ASSERT_TRUE(DecompressETC(block.data(), out.data(), 4, 4, v.Id, v.Signed).Ok());
        EXPECT_EQ(out, expected);
    }
}

// Differential block, zero deltas, tables 0: base (128, 64, 32) +- 2 or 8.
uint64_t PlainDifferential()
{
    return uint64_t(16) << 59 | uint64_t(8) << 51 | uint64_t(4) << 43 | uint64_t(1) << 33;
}

TEST(ETCDecoder, IndexBitsAddressPixelsDownTheColumns)
{
    for (int i = 0; i < 16; ++i)
        for (int plane = 0; plane < 2; ++plane) {
            SCOPED_TRACE(testing::Message() << "pixel " << i << (plane ? " msb" : " lsb"));
            const uint64_t w = PlainDifferential() | uint64_t(1) << (i + 16 * plane);
            uint8_t rgb[48];
            DecodeETCRGBBlock(uint32_t(w >> 32), uint32_t(w), rgb);
            const int marked = 4 * (i % 4) + i / 4; // row-major position of x = i / 4, y = i % 4
            for (int p = 0; p < 16; ++p)
                EXPECT_EQ(rgb[3 * p], p == marked ? (plane ? 132 - 2 : 132 + 8) : 132 + 2) << p;
        }
}

TEST(ETCDecoder, EACIndexOrderIsDownTheColumns)
{
    // Index 7 (+14 in table 0) at pixel 1 only, which is x = 0, y = 1.
    uint8_t block[8] = {100, 0x10, 0, 0, 0, 0, 0, 0};
    block[2] = 0x1C; // bits 44..42
    uint8_t alpha[16];
    DecodeEACAlphaBlock(block, alpha);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(alpha[p], p == 4 ? 114 : 97) << p;
}

TEST(ETCDecoder, ModeSelection)
{
    struct SCase {
        const char* Name;
        uint64_t Word;
        bool PunchThrough;
        int ExpectedRed0; // red of pixel 0
    };
    // Individual with byte 0 = 0xFB would overflow as differential; T, H and
    // planar picked by the first channel that overflows.
    const SCase cases[] = {
        {"individual never overflows", uint64_t(0xFB) << 56, false, 255},
        {"R=31 dR=+1 is T", uint64_t(0xF9) << 56 | uint64_t(1) << 33, false, 17 * 13},
        {"R=0 dR=-1 is T", uint64_t(0x07) << 56 | uint64_t(1) << 33, false, 17 * 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        uint8_t rgb[48];
        DecodeETCRGBBlock(uint32_t(c.Word >> 32), uint32_t(c.Word), rgb);
        EXPECT_EQ(rgb[0], c.ExpectedRed0);
    }
}

TEST(ETCDecoder, PunchThroughPlanarStaysOpaqueAndTransparentIsBlack)
{
    // G14 with its opaque bit cleared decodes the same, opaque.
    std::vector<uint8_t> g14 = HexBytes("103d14b73d890cb1");
    uint32_t w0, w1;
    ReadETCWords(g14.data(), w0, w1);
    uint8_t rgbA[48], rgbB[48], alphaA[16], alphaB[16];
    DecodeETCRGBA1Block(w0, w1, rgbA, alphaA);
    DecodeETCRGBA1Block(w0 & ~2u, w1, rgbB, alphaB);
    EXPECT_EQ(std::vector<uint8_t>(rgbA, rgbA + 48), std::vector<uint8_t>(rgbB, rgbB + 48));
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(alphaB[p], 255);
    // G11 with the opaque bit set: no transparency, the usual modifiers.
    std::vector<uint8_t> g11 = HexBytes("be7c546092ff00b6");
    ReadETCWords(g11.data(), w0, w1);
    DecodeETCRGBA1Block(w0 | 2u, w1, rgbA, alphaA);
    DecodeETCRGBBlock(w0 | 2u, w1, rgbB);
    EXPECT_EQ(std::vector<uint8_t>(rgbA, rgbA + 48), std::vector<uint8_t>(rgbB, rgbB + 48));
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(alphaA[p], 255);
}

TEST(ETCDecoder, EACExtensionTo16Bits)
{
    // Base 255, multiplier 15, table 15, all indices 7 (+8): clamps at 2047.
    const std::vector<uint8_t> top = HexBytes("ffffffffffffffff");
    // Base 0, multiplier 15, table 0, all indices 3 (-15): clamps at 0.
    const std::vector<uint8_t> bottom = HexBytes("00f06db6db6db6db");
    uint16_t v[16];
    DecodeEACR11Block(top.data(), v, false);
    EXPECT_EQ(v[0], 65535);
    DecodeEACR11Block(bottom.data(), v, false);
    EXPECT_EQ(v[5], 0);
    // Signed: base 127 clamps at 1023 -> 32767; base -127 at -1023 -> -32767.
    const std::vector<uint8_t> high = HexBytes("7fffffffffffffff");
    const std::vector<uint8_t> low = HexBytes("81f06db6db6db6db");
    DecodeEACR11Block(high.data(), v, true);
    EXPECT_EQ(int16_t(v[0]), 32767);
    DecodeEACR11Block(low.data(), v, true);
    EXPECT_EQ(int16_t(v[0]), -32767);
}

TEST(ETCDecoder, PartialBlocksAreCroppedRowByRow)
{
    // 5 x 5 ETC2_RGB: four blocks, each a flat colour (individual, no
    // modifier reaching past the table's +2 keeps them apart).
    std::vector<uint8_t> blocks;
    for (int b = 0; b < 4; ++b) {
        const uint8_t level = uint8_t(0x11 * (2 + 3 * b));
        const uint8_t block[8] = {level, level, level, 0, 0, 0, 0, 0};
        blocks.insert(blocks.end(), block, block + 8);
    }
    std::vector<uint8_t> out(75, 0xCD);
    ASSERT_TRUE(DecompressETC(blocks.data(), out.data(), 5, 5, ETC2_RGB, false).Ok());
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            const int b = int(y / 4 * 2 + x / 4);
            EXPECT_EQ(out[(y * 5 + x) * 3], 17 * (2 + 3 * b) + 2) << x << "," << y;
        }
    // 1 x 1 takes the top-left pixel of the one block.
    std::vector<uint8_t> one(3, 0);
    EXPECT_TRUE(DecompressETC(blocks.data(), one.data(), 1, 1, ETC2_RGB, false).Ok());
    EXPECT_EQ(one[0], 34 + 2);
}

TEST(ETCDecoder, RefusesOtherIdsAndCountsWithoutBuffers)
{
    uint8_t block[16] = {}, out[64] = {};
    for (uint32_t id : {0u, 5u, 7u, 21u, 27u}) {
        EXPECT_EQ(DecompressETC(block, out, 4, 4, id, false).Status(), ZYNTexLibStatus::Unsupported) << id;
        EXPECT_EQ(GetETCDecodedSize(4, 4, id), 0u) << id;
    }
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(GetETCDecodedSize(6, 5, EAC_RG11), 6u * 5u * 4u);
    EXPECT_EQ(GetETCDecodedSize(6, 5, ETC2_RGBA), 6u * 5u * 4u);
    EXPECT_EQ(GetETCDecodedSize(5, 5, ETC2_RGB), 75u);
    EXPECT_EQ(GetETCDecodedSize(3, 3, EAC_R11), 18u);
    EXPECT_EQ(DecompressETC(nullptr, out, 6, 5, EAC_RG11, true).Status(), ZYNTexLibStatus::Invalid);
    EXPECT_EQ(DecompressETC(block, nullptr, 6, 5, ETC2_RGBA, false).Status(), ZYNTexLibStatus::Invalid);
    EXPECT_EQ(DecompressETC(block, out, 0, 4, ETC2_RGBA, false).Status(), ZYNTexLibStatus::Invalid);
}

} // namespace
} // namespace etctest
