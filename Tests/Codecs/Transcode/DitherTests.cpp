// Error-diffusion dither to a target's precision.
#include "TextureFixture.h"

#include "Codecs/ChannelValue.h"
#include "Codecs/Dither.h"

#include <gtest/gtest.h>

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
