// Single blocks with exactly known bytes and pixels: the encoder's choices for
// flat, two-colour and punch-through blocks, the palettes of the decoder and
// the signed interpolated blocks.
#include "BCTestUtil.h"

#include "Codecs/BC/BCAlphaFit.h"
#include "Codecs/BC/BCBlock.h"
#include "Codecs/BC/BCColourFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace bctest {
namespace {

using FPixel = std::function<std::vector<uint8_t>(uint32_t k)>;

// 16 RGBA8 pixels, pixel k = 4y + x.
std::vector<uint8_t> Block(const FPixel& pixel)
{
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < 16; ++k) {
        const std::vector<uint8_t> p = pixel(k);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<uint8_t> Encode(uint32_t id, const std::vector<uint8_t>& pixels, bool isSigned = false)
{
    std::vector<uint8_t> blocks(BlockBytes(id));
    EXPECT_EQ(CompressBC(pixels.data(), blocks.data(), 4, 4, id, isSigned), blocks.size());
    return blocks;
}

std::vector<uint8_t> LE(std::initializer_list<uint32_t> u16s, uint32_t indices)
{
    std::vector<uint8_t> out;
    for (uint32_t v : u16s) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(indices >> (8 * i)));
    return out;
}

TEST(BCBlock, EncoderChoicesForSimpleBlocks)
{
    const auto red = [](uint32_t) { return std::vector<uint8_t>{255, 0, 0, 255}; };
    const auto redOneClear = [](uint32_t k) { return std::vector<uint8_t>{255, 0, 0, uint8_t(k == 5 ? 100 : 255)}; };
    const auto redBlue = [](uint32_t k) { return k % 3 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 0, 255, 255}; };
    const auto redBlueClear = [](uint32_t k) {
        return std::vector<uint8_t>{uint8_t(k % 3 ? 255 : 0), 0, uint8_t(k % 3 ? 0 : 255), uint8_t(k == 0 ? 0 : 255)};
    };
    // Indices of the pixels k % 3 == 0 (the blue ones) set to `index`, the others to `other`.
    const auto split = [](uint32_t index, uint32_t other) {
        uint32_t bits = 0;
        for (uint32_t k = 0; k < 16; ++k)
            bits |= (k % 3 ? other : index) << (2 * k);
        return bits;
    };
    struct SCase {
        const char* Name;
        uint32_t Id;
        FPixel Pixels;
        std::vector<uint8_t> Expected;
    } cases[] = {
        {"flat red", BC1, red, LE({0xF800, 0}, 0)},
        {"flat red, one pixel clear", BC1, redOneClear, LE({0, 0xF800}, 0x55555D55)},
        {"flat red, alpha ignored without punch-through", BC3, redOneClear,
         {255, 100, 0x00, 0x80, 0, 0, 0, 0, 0x00, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"two colours, four-colour order", BC1, redBlue, LE({0xF800, 0x001F}, split(1, 0))},
        {"two colours with a clear pixel, three-colour order", BC1, redBlueClear, LE({0x001F, 0xF800}, split(0, 1) | 3)},
        {"flat BC4", BC4, [](uint32_t) { return std::vector<uint8_t>{77, 1, 2, 3}; }, {77, 77, 0, 0, 0, 0, 0, 0}},
        {"BC4 extremes", BC4, [](uint32_t k) { return std::vector<uint8_t>{uint8_t(k % 2 ? 255 : 0), 0, 0, 0}; },
         {255, 0, 0x41, 0x10, 0x04, 0x41, 0x10, 0x04}},
        {"BC5 red and green apart", BC5, [](uint32_t) { return std::vector<uint8_t>{10, 20, 30, 40}; },
         {10, 10, 0, 0, 0, 0, 0, 0, 20, 20, 0, 0, 0, 0, 0, 0}},
        {"BC2 explicit alpha is alpha >> 4", BC2, [](uint32_t k) { return std::vector<uint8_t>{0, 0, 0, uint8_t(k * 16 + 15)}; },
         {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Encode(c.Id, Block(c.Pixels)), c.Expected);
    }
}

TEST(BCBlock, ColourPalettes)
{
    uint8_t palette[4][4];
    // Four-colour: thirds rounding down, as nvdecompress and ImageMagick decode them.
    BuildColourPalette(LE({0xFFFF, 0x0000}, 0).data(), true, palette);
    EXPECT_EQ(std::vector<uint8_t>(&palette[0][0], &palette[0][0] + 16),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 170, 170, 170, 255, 85, 85, 85, 255}));
    // Three-colour (BC1 only): midpoint, then transparent black.
    BuildColourPalette(LE({0x001F, 0xF800}, 0).data(), true, palette);
    EXPECT_EQ(std::vector<uint8_t>(&palette[0][0], &palette[0][0] + 16),
              (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255, 127, 0, 127, 255, 0, 0, 0, 0}));
    // The same endpoints in a BC2 or BC3 colour block are four colours.
    BuildColourPalette(LE({0x001F, 0xF800}, 0).data(), false, palette);
    EXPECT_EQ(std::vector<uint8_t>(&palette[2][0], &palette[2][0] + 8), (std::vector<uint8_t>{85, 0, 170, 255, 170, 0, 85, 255}));
    // Five- and six-bit endpoints expand by replication.
    BuildColourPalette(LE({0x8410, 0x0821}, 0).data(), true, palette);
    EXPECT_EQ(std::vector<uint8_t>(&palette[0][0], &palette[0][0] + 8), (std::vector<uint8_t>{132, 130, 132, 255, 8, 4, 8, 255}));
}

TEST(BCBlock, BC3WithSmallerFirstEndpointDecodesFourColours)
{
    std::vector<uint8_t> block = {255, 255, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> colour = LE({0x001F, 0xF800}, 0xFFFFFFFF); // every pixel index 3
    block.insert(block.end(), colour.begin(), colour.end());
    uint8_t pixels[16 * 4];
    ASSERT_EQ(DecompressBC(block.data(), pixels, 4, 4, BC3, false), 64u);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(std::vector<uint8_t>(pixels + 4 * k, pixels + 4 * k + 4), (std::vector<uint8_t>{170, 0, 85, 255}));
}

TEST(BCBlock, AlphaPalettes)
{
    struct SCase {
        const char* Name;
        uint8_t E0, E1;
        bool Signed;
        std::vector<int> Expected; // as signed values when Signed
    } cases[] = {
        {"eight values", 200, 10, false, {200, 10, 172, 145, 118, 91, 64, 37}},
        {"six values with 0 and 255", 10, 200, false, {10, 200, 48, 86, 124, 162, 0, 255}},
        {"flat", 77, 77, false, {77, 77, 77, 77, 77, 77, 0, 255}},
        {"signed, all negative: rounds down like the unsigned bytes", 0xF6, 0x9C, true,
         {-10, -100, -23, -36, -49, -62, -75, -88}},
        {"signed six values with -128 and 127", 0x9C, 0xF6, true, {-100, -10, -82, -64, -46, -28, -128, 127}},
        {"signed across zero", 100, 0x9C, true, {100, -100, 71, 42, 14, -15, -43, -72}},
        {"signed flat negative", 0x80, 0x80, true, {-128, -128, -128, -128, -128, -128, -128, 127}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        uint8_t palette[8];
        BuildAlphaPalette(c.E0, c.E1, c.Signed, palette);
        std::vector<int> got;
        for (uint8_t v : palette)
            got.push_back(c.Signed ? int(int8_t(v)) : int(v));
        EXPECT_EQ(got, c.Expected);
    }
    // All-negative blocks decode as their unsigned bytes would, except the
    // fixed ends of the six-value form.
    for (int e0 = -128; e0 < 0; e0 += 7)
        for (int e1 = -128; e1 < 0; e1 += 5) {
            uint8_t s[8], u[8];
            BuildAlphaPalette(uint8_t(e0), uint8_t(e1), true, s);
            BuildAlphaPalette(uint8_t(e0), uint8_t(e1), false, u);
            ASSERT_EQ(std::vector<uint8_t>(s, s + 6), std::vector<uint8_t>(u, u + 6)) << e0 << " " << e1;
        }
}

TEST(BCBlock, ExplicitAlphaDecodesTimes17)
{
    const uint8_t block[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    uint8_t alpha[16];
    DecodeExplicitAlphaBlock(block, alpha);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(alpha[k], k * 17);
}

// Punch-through pixels stay transparent black whichever path encodes the block.
TEST(BCBlock, TransparentPixelsStayTransparent)
{
    const FPixel blocks[] = {
        [](uint32_t k) { return std::vector<uint8_t>{40, 50, 60, uint8_t(k < 3 ? 0 : 255)}; },
        [](uint32_t k) { return std::vector<uint8_t>{uint8_t(k % 2 ? 200 : 8), 50, 60, uint8_t(k == 7 ? 127 : 128)}; },
        [](uint32_t k) { return std::vector<uint8_t>{uint8_t(k * 16), uint8_t(255 - k * 9), uint8_t(k * k), uint8_t(k % 4 == 1 ? 10 : 250)}; },
        [](uint32_t) { return std::vector<uint8_t>{0, 0, 0, 0}; },
        [](uint32_t k) { return std::vector<uint8_t>{uint8_t(k * 16), 0, 0, uint8_t(k < 15 ? 0 : 255)}; },
    };
    for (size_t b = 0; b < std::size(blocks); ++b) {
        SCOPED_TRACE(b);
        const std::vector<uint8_t> source = Block(blocks[b]);
        const std::vector<uint8_t> decoded = DecodeToRGBA(Encode(BC1, source), 4, 4, BC1);
        for (uint32_t k = 0; k < 16; ++k) {
            const bool clear = source[4 * k + 3] < 128;
            EXPECT_EQ(decoded[4 * k + 3], clear ? 0 : 255) << k;
            if (clear) {
                EXPECT_EQ(decoded[4 * k] | decoded[4 * k + 1] | decoded[4 * k + 2], 0) << k;
            }
        }
    }
}

// Blocks of at most two RGB565-exact colours come back exactly.
TEST(BCBlock, TwoExactColoursDecodeExactly)
{
    const std::vector<uint8_t> a = {132, 130, 132, 255}, b = {8, 4, 8, 255};
    for (uint32_t id : {BC1, BC2, BC3}) {
        for (uint32_t pattern : {0x0000u, 0xFFFFu, 0x1234u, 0x8001u}) {
            const std::vector<uint8_t> source = Block([&](uint32_t k) { return (pattern >> k) & 1 ? a : b; });
            std::vector<uint8_t> expected = source;
            EXPECT_EQ(DecodeToRGBA(Encode(id, source), 4, 4, id), expected) << id << " " << pattern;
        }
    }
}

// Blocks that only a search gets exactly: the simple rules (extremes,
// truncated endpoints, eight values) miss each of them. Decoding must give
// the source back, in the mode the row names.
TEST(BCBlock, SearchFindsExactBlocks)
{
    // Pixel k takes value k % n of the list.
    const auto cycle = [](std::vector<std::vector<uint8_t>> values) {
        return [values](uint32_t k) { return values[k % values.size()]; };
    };
    const auto red = [](std::vector<int> values) {
        std::vector<std::vector<uint8_t>> out;
        for (int v : values)
            out.push_back({uint8_t(v), 0, 0, 255});
        return out;
    };
    enum EMode { Three, Four, Six, Eight };
    struct SCase {
        const char* Name;
        uint32_t Id;
        bool Signed;
        FPixel Pixels;
        EMode Mode; // of the colour block (BC1) or the first interpolated block
    } cases[] = {
        // The midpoint of 0x0821 and 0x8410 is no four-colour entry of any pair.
        {"opaque BC1 block on a three-colour midpoint", BC1, false,
         cycle({{8, 4, 8, 255}, {70, 67, 70, 255}, {132, 130, 132, 255}}), Three},
        // The inner entries of white and black: endpoints outside the pixels.
        {"two greys that are inner four-colour entries", BC1, false, cycle({{170, 170, 170, 255}, {85, 85, 85, 255}}), Four},
        {"the same in a BC3 colour block", BC3, false, cycle({{170, 170, 170, 255}, {85, 85, 85, 255}}), Four},
        // Entry 3 of 0x0000 and 0x03F5: an outlier on one endpoint, the rest
        // a third of the way from the other.
        {"one black pixel, the rest on an inner entry", BC3, false,
         [](uint32_t k) { return k == 5 ? std::vector<uint8_t>{0, 0, 0, 255} : std::vector<uint8_t>{0, 83, 115, 255}; }, Four},
        // Steps of 2 between 88 and 98: the entries of e0 = 100, e1 = 86.
        {"inner steps of an eight-value block", BC4, false, cycle(red({88, 90, 92, 94, 96, 98})), Eight},
        {"six values with 0 and 255", BC4, false, cycle(red({0, 255, 100, 200, 120, 140, 160, 180})), Six},
        {"signed six values with -128 and 127", BC4, true, cycle(red({-128, 127, -50, 50, -30, -10, 10, 30})), Six},
        {"BC3 alpha with 0 and 255", BC3, false,
         cycle({{8, 4, 8, 0}, {8, 4, 8, 255}, {8, 4, 8, 100}, {8, 4, 8, 200}, {8, 4, 8, 140}}), Six},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> source = Block(c.Pixels);
        const std::vector<uint8_t> blocks = Encode(c.Id, source, c.Signed);
        uint32_t colours = 0;
        bool alpha = false;
        KeptChannels(c.Id, colours, alpha);
        const std::vector<uint8_t> decoded = DecodeToRGBA(blocks, 4, 4, c.Id, c.Signed);
        for (uint32_t k = 0; k < 16; ++k) {
            for (uint32_t ch = 0; ch < colours; ++ch)
                EXPECT_EQ(decoded[4 * k + ch], source[4 * k + ch]) << "pixel " << k << " channel " << ch;
            if (alpha || c.Id == BC1) {
                EXPECT_EQ(decoded[4 * k + 3], source[4 * k + 3]) << "pixel " << k;
            }
        }
        const uint8_t* part = c.Id == BC3 && (c.Mode == Three || c.Mode == Four) ? &blocks[8] : &blocks[0];
        if (c.Mode == Three || c.Mode == Four) {
            const uint32_t c0 = part[0] | part[1] << 8, c1 = part[2] | part[3] << 8;
            EXPECT_EQ(c0 > c1, c.Mode == Four) << c0 << " " << c1;
        } else {
            const int e0 = c.Signed ? int8_t(part[0]) : part[0], e1 = c.Signed ? int8_t(part[1]) : part[1];
            EXPECT_EQ(e0 > e1, c.Mode == Eight) << e0 << " " << e1;
        }
    }
}

// A ramp whose r + g + b is constant has a covariance that sends the start
// vector (1, 1, 1) to zero; the fit must still find the ramp.
TEST(BCBlock, RampAcrossTheGreyAxisStillFits)
{
    const std::vector<uint8_t> ramp = Block([](uint32_t k) {
        const uint8_t r = uint8_t((k & 3) * 85);
        return std::vector<uint8_t>{r, uint8_t(255 - r), 0, 255};
    });
    const std::vector<uint8_t> magenta = Block([](uint32_t k) {
        const uint8_t r = uint8_t(k * 17);
        return std::vector<uint8_t>{r, 128, uint8_t(255 - r), 255};
    });
    // The ramp has four exact steps; the magenta ramp's 16 steps in four
    // levels cannot beat 22.1 dB. A failed fit gives black (about 5 dB).
    const struct {
        const std::vector<uint8_t>* Source;
        double MinPSNR;
    } cases[] = {{&ramp, 38.0}, {&magenta, 22.0}};
    for (const auto& c : cases)
        for (uint32_t id : {BC1, BC3}) {
            const std::vector<uint8_t> decoded = DecodeToRGBA(Encode(id, *c.Source), 4, 4, id);
            EXPECT_GT(PSNR(c.Source->data(), decoded.data(), 16, 4, 0, 3), c.MinPSNR) << id;
        }
}

// The searches keep per-block tables of distances and partial sums; the
// error each reports must be that of the block it returns, recomputed from
// the block's bytes, whatever the spread of the values (far outliers walk the
// endpoints well beyond the extremes' neighbourhood).
TEST(BCBlock, SearchReportsTheErrorOfItsBlock)
{
    // Value of pixel k in the seed's block, in [-128, 255]; the caller clamps.
    const auto noise = [](uint32_t k, uint32_t seed) {
        return int32_t((k * 2654435761u + seed * 40503u) >> 13 & 0xFF);
    };
    const struct {
        const char* Name;
        std::function<int32_t(uint32_t k, uint32_t seed)> Value;
    } spreads[] = {
        {"noise over the range", noise},
        {"narrow band", [&](uint32_t k, uint32_t seed) { return 100 + noise(k, seed) % 9; }},
        {"cluster and one far outlier", [&](uint32_t k, uint32_t seed) { return k == seed % 16 ? 250 : 40 + noise(k, seed) % 5; }},
        {"two clusters", [&](uint32_t k, uint32_t seed) { return (k + seed) % 3 ? 20 + noise(k, seed) % 4 : 200 + noise(k, seed) % 6; }},
        {"near both ends", [&](uint32_t k, uint32_t seed) { return noise(k, seed) % 2 ? noise(k, seed) % 12 : 250 - noise(k, seed) % 12; }},
        {"ramp", [](uint32_t k, uint32_t seed) { return int32_t(k * (1 + seed % 15)); }},
    };
    for (const auto& spread : spreads)
        for (uint32_t seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE(std::string(spread.Name) + " " + std::to_string(seed));
            for (const bool isSigned : {false, true}) {
                int32_t values[16];
                for (uint32_t k = 0; k < 16; ++k)
                    values[k] = std::clamp(spread.Value(k, seed) - (isSigned ? 128 : 0), isSigned ? -128 : 0, isSigned ? 127 : 255);
                if (std::all_of(values, values + 16, [&](int32_t v) { return v == values[0]; }))
                    continue; // the search takes at least two values
                const SAlphaBlockFit fit = FitAlphaBlock(values, isSigned);
                EXPECT_EQ(fit.Error, AlphaBlockError(values, fit.E0, fit.E1, fit.Indices, isSigned)) << isSigned;
            }
            // Colour: the channels from shifted seeds; without transparency
            // (four colours, three allowed) and with two transparent pixels.
            const std::vector<uint8_t> pixels = Block([&](uint32_t k) {
                std::vector<uint8_t> p(4);
                for (uint32_t ch = 0; ch < 3; ++ch)
                    p[ch] = uint8_t(std::clamp(spread.Value(k, seed + 7 * ch), 0, 255));
                p[3] = 255;
                return p;
            });
            for (const uint32_t transparent : {0u, 0x0081u})
                for (const bool threeColourMode : {false, true}) {
                    if (transparent && !threeColourMode)
                        continue; // transparent pixels need the three-colour form
                    const SColourBlockFit fit = FitColourBlock(pixels.data(), 16, threeColourMode, transparent);
                    EXPECT_EQ(fit.Error,
                              ColourBlockError(pixels.data(), 16, fit.C0, fit.C1, fit.Indices, threeColourMode, transparent))
                        << transparent << " " << threeColourMode;
                }
        }
}

} // namespace
} // namespace bctest
