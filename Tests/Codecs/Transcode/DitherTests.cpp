// Error-diffusion dither to a target's precision.
#include "TextureFixture.h"

#include "Codecs/ChannelValue.h"
#include "Codecs/Dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zyntest {
namespace {

// At every bit depth the quantised byte is the nearest grid step, and the
// later conversion to that depth gives back exactly that step.
TEST(Dither, QuantisesOntoTheGridAtEveryDepth)
{
    for (uint32_t n = 1; n <= 7; ++n)
        for (uint32_t v = 0; v < 256; ++v) {
            uint8_t px[4] = {uint8_t(v), 0, 0, 0};
            DitherToFormatPrecision(px, PF("r", {int(n)}), 1, 1, 1);
            const uint32_t step = RescaleUnsigned(px[0], 8, n);
            EXPECT_EQ(RescaleUnsigned(step, n, 8), px[0]) << n << " " << v;
            EXPECT_LE(std::abs(int(px[0]) - int(v)), 255.0 / ((1 << n) - 1) / 2 + 0.5) << n << " " << v;
        }
}

TEST(Dither, Cases)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Target;
        uint32_t Width, Height;
        std::vector<uint8_t> In, Expected;
    } cases[] = {
        {"1-bit alpha of BC1", BC1, 1, 1, {255, 0, 0, 200}, {255, 0, 0, 255}},
        {"565 first pixel of flat 128", PF("rgb", {5, 6, 5}), 1, 1, {128, 128, 128, 128}, {132, 130, 132, 128}},
        {"rgba8 target untouched", PixelFormats::RGBA8, 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"ETC2 RGBA keeps 8-bit alpha", ETC2_RGBA, 1, 1, {128, 128, 128, 77}, {136, 136, 136, 77}},
        {"luminance target dithers colour", PF("l", {4}), 1, 1, {128, 128, 128, 128}, {136, 136, 136, 128}},
        {"width 1: error goes down", PF("r", {1}), 1, 2, {100, 0, 0, 0, 100, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"error goes right", PF("r", {1}), 2, 1, {100, 0, 0, 0, 100, 0, 0, 0}, {0, 0, 0, 0, 255, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> px = c.In;
        DitherToFormatPrecision(px.data(), c.Target, c.Width, c.Height, 1);
        EXPECT_EQ(px, c.Expected);
    }
}

// A dithered flat area keeps its mean: errors below 2, whose halves and
// quarters are fractions, are carried too, and measured against the values
// the target keeps (step k of n bits is k / (2^n - 1)). Flat 100 to rgb
// 5.6.5 is 12.16 of 31 red steps and 24.71 of 63 green ones; the steps
// average that within the error that leaves by the last column and row.
TEST(Dither, FlatAreasKeepTheirMean)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Target;
        uint8_t Value;
        uint32_t Bits[3];
    } cases[] = {
        {"100 to rgb 5.6.5", PF("rgb", {5, 6, 5}), 100, {5, 6, 5}},
        {"201 to rgb 5.6.5", PF("rgb", {5, 6, 5}), 201, {5, 6, 5}},
        {"50 to BC1", BC1, 50, {5, 6, 5}},
        {"129 to l 4", PF("l", {4}), 129, {4, 4, 4}},
    };
    const uint32_t w = 32, h = 32;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> px(size_t(w) * h * 4, c.Value);
        DitherToFormatPrecision(px.data(), c.Target, w, h, 1);
        for (uint32_t ch = 0; ch < 3; ++ch) {
            const double full = double((1u << c.Bits[ch]) - 1);
            double sum = 0;
            for (size_t p = 0; p < size_t(w) * h; ++p)
                sum += RescaleUnsigned(px[4 * p + ch], 8, c.Bits[ch]) / full;
            EXPECT_NEAR(sum / (w * h) * 255.0, c.Value, 0.25) << "channel " << ch;
        }
    }
}

// Through the transcode, the dither works in the target's colour space from
// the exact values: a flat sRGB 100 stored as linear rgb 5.6.5 keeps its
// linear mean (0.1274, 3.95 red steps, where 8-bit sRGB steps would give
// 4.13 and rounding alone 4).
TEST(Dither, TranscodeKeepsTheMeanInTheTargetColourSpace)
{
    const double srgb = 100.0 / 255.0, linear = std::pow((srgb + 0.055) / 1.055, 2.4);
    const struct {
        uint32_t From, To;
        double Expected; // the mean value of the target's steps
    } cases[] = {{esRGB, esRGB, srgb}, {esRGB, eLinearRGB, linear}, {eLinearRGB, eLinearRGB, srgb}};
    const uint32_t w = 32, h = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, w, h, UnsignedByteNorm, c.From,
                                    std::vector<uint8_t>(size_t(w) * h * 4, 100));
        STranscodeOptions o = Target(PF("rgb", {5, 6, 5}), UnsignedShortNorm, c.To);
        o.Dither = true;
        ASSERT_TRUE(TranscodeTexture(t, o).Ok());
        double sum[3] = {};
        for (size_t p = 0; p < size_t(w) * h; ++p) {
            const uint32_t word = At<uint16_t>(t, p);
            sum[0] += (word >> 11) / 31.0;
            sum[1] += (word >> 5 & 63) / 63.0;
            sum[2] += (word & 31) / 31.0;
        }
        for (uint32_t ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(sum[ch] / (w * h), c.Expected, 0.25 / 255) << "channel " << ch;
    }
}

TEST(Dither, SlicesDoNotShareError)
{
    std::vector<uint8_t> px = {100, 0, 0, 0, 100, 0, 0, 0};
    DitherToFormatPrecision(px.data(), PF("r", {1}), 1, 1, 2);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[4], 0);
}

TEST(Dither, Precision)
{
    EXPECT_FALSE(GetEffectivePrecision(ASTC_4x4).NeedsDither());
    EXPECT_FALSE(GetEffectivePrecision(PixelFormats::RGBA8).NeedsDither());
    EXPECT_TRUE(GetEffectivePrecision(ZYNTCII_4bpp).NeedsDither());
    const SChannelPrecision p = GetEffectivePrecision(PF("rgbx", {5, 5, 5, 1}));
    EXPECT_EQ(p.Bits[3], 1);
}

} // namespace
} // namespace zyntest
