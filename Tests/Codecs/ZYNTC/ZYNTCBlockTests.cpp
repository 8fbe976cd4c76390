// ZYNTC blocks built by hand and decoded through each entry of the decoder
// (DecompressZYNTC for ZYNTC I, the core's for ZYNTC I and II): modulation
// modes, colour fields, block order, wrap-around upscale, hard transitions,
// odd and oversized images.
#include "ZYNTCTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zyntctest {
namespace {

// Colour A red, colour B cyan, both opaque: a weight w gives
// (255 (8 - w) / 8, 255 w / 8, 255 w / 8).
uint32_t RedCyan(EDecoder decoder, uint32_t flag)
{
    return OpaqueA(31, 0, 0) | OpaqueB(0, 31, 31) | flag | (decoder == EDecoder::CoreII ? 0 : kOpaqueAFlagI);
}

RGBA FromWeight(char c, bool versionII)
{
    if (c == 'p')
        return versionII ? RGBA{0, 0, 0, 0} : RGBA{127, 127, 127, 0};
    const uint32_t w = uint32_t(c - '0');
    return {uint8_t(255 * (8 - w) / 8), uint8_t(255 * w / 8), uint8_t(255 * w / 8), 255};
}

struct SModeCase {
    const char* Name;
    uint32_t Bpp;
    uint32_t Flag; // colour word bit 0
    uint32_t Modulation;
    const char* Weights[4]; // per block row, per pixel: weight in eighths, 'p' punch-through
};

const SModeCase kModeCases[] = {
    {"4bpp", 4, 0, 0x1BE4E4E4, {"0358", "0358", "0358", "8530"}},
    {"4bpp punch-through", 4, 1, 0x1BE4E4E4, {"04p8", "04p8", "04p8", "8p40"}},
    {"2bpp direct", 2, 0, 0x0F0F0FF0, {"00008888", "88880000", "88880000", "88880000"}},
    // Stored values 2 (weight 5); pixel (0, 0) takes bit 1 only, and its
    // odd neighbours, in this block or the ones left and above, average it in.
    {"2bpp four neighbours", 2, 1, 0xAAAAAAAA, {"86555556", "65555555", "55555555", "65555555"}},
    {"2bpp horizontal", 2, 1, 0xAAAAAAAB, {"87555557", "55555555", "55578755", "55555555"}},
    {"2bpp vertical", 2, 1, 0xAABAAAAB, {"85555555", "75557555", "55558555", "75557555"}},
    {"2bpp vertical, pixel (4,2) from bit 21 = 0", 2, 1, 0xAA9AAAAB,
     {"85555555", "75553555", "55550555", "75553555"}},
};

TEST(ZYNTCBlocks, ModulationModesOnUniformImages)
{
    for (const SModeCase& c : kModeCases)
        for (EDecoder d : {EDecoder::ZYNTCI, EDecoder::CoreI, EDecoder::CoreII}) {
            const uint32_t bw = c.Bpp == 2 ? 8 : 4, w = 2 * bw * (c.Bpp == 2 ? 1 : 2), h = 8;
            const std::vector<uint8_t> img =
                Decode(d, Uniform(size_t(w / bw) * (h / 4), c.Modulation, RedCyan(d, c.Flag)), w, h, c.Bpp);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(PixelAt(img, w, x, y), FromWeight(c.Weights[y % 4][x % bw], d == EDecoder::CoreII))
                        << c.Name << " " << Name(d) << " at " << x << "," << y;
        }
}

struct SColourCase {
    const char* Name;
    bool VersionII;
    uint32_t Colour;
    RGBA A, B;
};

const SColourCase kColourCases[] = {
    {"translucent A and B", false, TranslucentA(7, 15, 0, 7) | TranslucentB(2, 9, 5, 12), {255, 0, 255, 238},
     {156, 82, 206, 68}},
    {"translucent A and B", true, TranslucentA(7, 15, 0, 7) | TranslucentB(2, 9, 5, 12), {255, 0, 255, 238},
     {156, 82, 206, 85}},
    {"translucent A, opaque B", false, TranslucentA(3, 5, 9, 4) | OpaqueB(1, 2, 3), {82, 156, 148, 102},
     {8, 16, 24, 255}},
    // Bit 31 makes both colours opaque in ZYNTC II: A's fields read 5-5-4.
    {"bit 31 opaque for both", true, TranslucentA(3, 5, 9, 4) | OpaqueB(1, 2, 3), {107, 99, 206, 255},
     {8, 16, 24, 255}},
    {"opaque A, translucent B", false, OpaqueA(1, 2, 3) | kOpaqueAFlagI | TranslucentB(7, 0, 15, 1),
     {8, 16, 49, 255}, {0, 255, 16, 238}},
};

TEST(ZYNTCBlocks, ColourFieldsExpand)
{
    for (const SColourCase& c : kColourCases)
        for (EDecoder d : {EDecoder::ZYNTCI, EDecoder::CoreI, EDecoder::CoreII}) {
            if ((d == EDecoder::CoreII) != c.VersionII)
                continue;
            for (uint32_t bpp : {2u, 4u}) {
                const uint32_t w = bpp == 2 ? 16 : 8;
                for (uint32_t mod : {0u, 0xFFFFFFFFu}) {
                    const std::vector<uint8_t> img = Decode(d, Uniform(4, mod, c.Colour), w, 8, bpp);
                    for (uint32_t p = 0; p < w * 8; ++p)
                        ASSERT_EQ(PixelAt(img, w, p % w, p / w), mod ? c.B : c.A)
                            << c.Name << " " << Name(d) << " " << bpp << "bpp mod " << mod << " pixel " << p;
                }
            }
        }
}

struct SOrderCase {
    EDecoder Decoder;
    uint32_t Bpp, Width, Height;
    std::vector<std::vector<uint32_t>> Index; // [block row][block column] -> block number
};

TEST(ZYNTCBlocks, BlockOrder)
{
    const SOrderCase cases[] = {
        {EDecoder::ZYNTCI, 4, 16, 8, {{0, 2, 4, 6}, {1, 3, 5, 7}}},
        {EDecoder::CoreI, 4, 16, 8, {{0, 2, 4, 6}, {1, 3, 5, 7}}},
        {EDecoder::ZYNTCI, 4, 8, 16, {{0, 2}, {1, 3}, {4, 6}, {5, 7}}},
        {EDecoder::CoreI, 4, 8, 16, {{0, 2}, {1, 3}, {4, 6}, {5, 7}}},
        {EDecoder::ZYNTCI, 2, 32, 8, {{0, 2, 4, 6}, {1, 3, 5, 7}}},
        {EDecoder::CoreI, 2, 16, 16, {{0, 2}, {1, 3}, {4, 6}, {5, 7}}},
        {EDecoder::ZYNTCI, 4, 16, 16, {{0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15}}},
        {EDecoder::CoreII, 4, 16, 8, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {EDecoder::CoreII, 2, 16, 8, {{0, 1}, {2, 3}}},
    };
    for (const SOrderCase& c : cases) {
        const uint32_t bw = c.Bpp == 2 ? 8 : 4;
        const uint32_t n = uint32_t(c.Index.size() * c.Index[0].size());
        std::vector<uint8_t> blocks;
        for (uint32_t i = 0; i < n; ++i)
            PutBlock(blocks, i, 0,
                     OpaqueA(2 * i, 31 - i, 0) | OpaqueB(0, 0, 0) | (c.Decoder == EDecoder::CoreII ? 0 : kOpaqueAFlagI));
        const std::vector<uint8_t> img = Decode(c.Decoder, blocks, c.Width, c.Height, c.Bpp);
        // A block's centre pixel shows its own colour A unmixed.
        for (uint32_t by = 0; by < c.Index.size(); ++by)
            for (uint32_t bx = 0; bx < c.Index[by].size(); ++bx) {
                const uint32_t i = c.Index[by][bx];
                EXPECT_EQ(PixelAt(img, c.Width, bw * bx + bw / 2, 4 * by + 2), (RGBA{Wide5(2 * i), Wide5(31 - i), 0, 255}))
                    << Name(c.Decoder) << " " << c.Width << "x" << c.Height << " block " << bx << "," << by;
            }
    }
}

TEST(ZYNTCBlocks, UpscaleWrapsAroundTheEdges)
{
    struct SCase {
        uint32_t Bpp, X, Y;
        uint8_t Red;
    };
    // Pixel (0, 0) mixes all four blocks equally: 4 (0 + 16 + 8 + 31) = 220 at
    // 4 bpp gives (220 >> 6) + (220 >> 1) = 113. The others mix two blocks,
    // across the right or bottom edge where the column or row wraps.
    const SCase cases[] = {
        {4, 0, 0, 113}, {4, 3, 2, 33}, {4, 7, 2, 99}, {4, 2, 7, 49},
        {2, 0, 0, 113}, {2, 6, 2, 33}, {2, 15, 2, 82}, {2, 4, 7, 49},
    };
    for (EDecoder d : {EDecoder::ZYNTCI, EDecoder::CoreI, EDecoder::CoreII})
        for (const SCase& c : cases) {
            const uint32_t w = c.Bpp == 2 ? 16 : 8;
            const std::vector<uint8_t> img = Decode(d, FourReds(d), w, 8, c.Bpp);
            EXPECT_EQ(PixelAt(img, w, c.X, c.Y), (RGBA{c.Red, 0, 0, 255}))
                << Name(d) << " " << c.Bpp << "bpp at " << c.X << "," << c.Y;
        }
}

TEST(ZYNTCBlocks, HardTransitionInZYNTCII)
{
    const RGBA red{255, 0, 0, 255}, cyan{0, 255, 255, 255};
    const uint32_t colour = OpaqueA(31, 0, 0) | OpaqueB(0, 31, 31) | kHardFlagII;
    // One 4 bpp block with its mode flag: the local palette gives A for even
    // values and B for odd ones; P's centre (2, 2) blends with plain weights.
    for (uint32_t mod : {0xAAAAAAAAu, 0x55555555u}) {
        const std::vector<uint8_t> img = Decode(EDecoder::CoreII, Uniform(1, mod, colour | 1), 4, 4, 4);
        for (uint32_t p = 0; p < 16; ++p) {
            const RGBA expected = p == 10 ? FromWeight(mod == 0xAAAAAAAA ? '5' : '3', true)
                                          : mod == 0xAAAAAAAA ? red : cyan;
            EXPECT_EQ(PixelAt(img, 4, p % 4, p / 4), expected) << "mod " << mod << " pixel " << p;
        }
    }
    // Without the mode flag every pixel takes its own block's colours unmixed.
    for (uint32_t bpp : {2u, 4u}) {
        const uint32_t bw = bpp == 2 ? 8 : 4;
        std::vector<uint8_t> blocks;
        PutBlock(blocks, 0, 0, OpaqueA(31, 0, 0) | OpaqueB(0, 0, 0) | kHardFlagII);
        PutBlock(blocks, 1, 0, OpaqueA(0, 31, 0) | OpaqueB(0, 0, 0) | kHardFlagII);
        const std::vector<uint8_t> img = Decode(EDecoder::CoreII, blocks, 2 * bw, 4, bpp);
        for (uint32_t p = 0; p < 8 * bw; ++p) {
            const uint32_t x = p % (2 * bw);
            EXPECT_EQ(PixelAt(img, 2 * bw, x, p / (2 * bw)), x < bw ? red : (RGBA{0, 255, 0, 255}))
                << bpp << "bpp pixel " << p;
        }
    }
}

TEST(ZYNTCBlocks, CoreDecodesSidesThatAreNotBlockMultiples)
{
    // A 5 x 3 image at 2 bpp is one block decoded at 8 x 4: every pixel
    // interpolates the block with itself, so each shows A or B by its bit.
    const uint32_t mod = 0x00050A13;
    const std::vector<uint8_t> img =
        Decode(EDecoder::CoreII, Uniform(1, mod, OpaqueA(31, 0, 0) | OpaqueB(0, 31, 31)), 5, 3, 2);
    ASSERT_EQ(img.size(), 5u * 3 * 4);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(img, 5, x, y), FromWeight((mod >> (8 * y + x)) & 1 ? '8' : '0', true)) << x << "," << y;
}

TEST(ZYNTCBlocks, CoreRefusesSidesAboveItsLimit)
{
    const std::vector<uint8_t> blocks(64, 0x5A);
    const uint32_t sides[2][2] = {{16385, 1}, {4, 16385}};
    for (const auto& side : sides) {
        std::vector<uint8_t> out(16, 0xCD);
        EXPECT_FALSE(DecompressAmtcImage(blocks.data(), out.data(), side[0], side[1], EAmtcVersion::II, EAmtcRate::TwoBpp)) << side[0];
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xCD));
    }
}

// Deterministic pseudo-random block bytes.
std::vector<uint8_t> NoiseBlocks(size_t count, uint32_t seed)
{
    std::vector<uint8_t> data(count * 8);
    for (uint8_t& b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return data;
}

// ZYNTC I's twiddled blocks decode as the same blocks laid out row by row,
// a block whose twiddled number falls past the data (sides that are not
// powers of two) as a block of zeros.
TEST(ZYNTCBlocks, TwiddledBlocksDecodeAsTheirRows)
{
    struct SSize {
        uint32_t Bpp, Width, Height;
    };
    const SSize sizes[] = {{2, 16, 8}, {2, 32, 8}, {2, 16, 32}, {2, 64, 64}, {2, 24, 12}, {4, 8, 8},
                           {4, 16, 8}, {4, 8, 32}, {4, 32, 32}, {4, 12, 12}, {4, 20, 12}};
    for (const SSize& s : sizes) {
        const uint32_t cols = s.Width / (s.Bpp == 2 ? 8 : 4), rows = s.Height / 4;
        const std::vector<uint8_t> twiddled = NoiseBlocks(size_t(cols) * rows, s.Width * 31 + s.Height);
        std::vector<uint8_t> linear(twiddled.size(), 0);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c) {
                const size_t index = GetBlockIndex(rows, cols, r, c, false);
                if (index < size_t(cols) * rows)
                    std::copy_n(&twiddled[index * 8], 8, &linear[(size_t(r) * cols + c) * 8]);
            }
        std::vector<uint8_t> expected(size_t(s.Width) * s.Height * 4);
        ASSERT_TRUE(DecompressAmtcRows(linear.data(), expected.data(), s.Width, s.Height, EAmtcVersion::I,
                                       AmtcRate(s.Bpp == 2)));
        for (EDecoder d : {EDecoder::ZYNTCI, EDecoder::CoreI})
            EXPECT_EQ(Decode(d, twiddled, s.Width, s.Height, s.Bpp), expected)
                << Name(d) << " " << s.Bpp << "bpp " << s.Width << "x" << s.Height;
    }
}

TEST(ZYNTCBlocks, ZYNTCIEntryReturnsTheBytesItOccupies)
{
    const std::vector<uint8_t> blocks(512, 0);
    std::vector<uint8_t> out(32 * 16 * 4);
    EXPECT_EQ(DecompressZYNTC(blocks.data(), out.data(), 32, 16, 2), 128u);
    EXPECT_EQ(DecompressZYNTC(blocks.data(), out.data(), 32, 16, 4), 256u);
}

// A null source or destination fails, writing nothing, as the other public
// codec calls do, instead of reading or writing through it.
TEST(ZYNTCBlocks, PublicDecodersRefuseNullPointers)
{
    const std::vector<uint8_t> blocks(GetZYNTCHDRDataSize(16, 16, ZYNTCII_HDR_8bpp), 0x5A);
    const struct {
        bool Source, Destination;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.Source << ", destination " << c.Destination);
        std::vector<uint8_t> pixels(16 * 16 * 4, 0xAB);
        EXPECT_EQ(DecompressZYNTC(c.Source ? blocks.data() : nullptr, c.Destination ? pixels.data() : nullptr, 16,
                                  16, 4),
                  0u);
        EXPECT_EQ(pixels, std::vector<uint8_t>(16 * 16 * 4, 0xAB));
        std::vector<float> hdr(16 * 16 * 3, -1.0f);
        const CResult result = DecompressZYNTCHDR(c.Source ? blocks.data() : nullptr,
                                                  c.Destination ? hdr.data() : nullptr, 16, 16, false, true);
        EXPECT_EQ(result.Status(), ZYNTexLibStatus::Invalid) << result.Describe();
        EXPECT_EQ(hdr, std::vector<float>(16 * 16 * 3, -1.0f));
    }
}

} // namespace
} // namespace zyntctest
