/*
 * Checks SampleTrilinear and SampleCubic directly on small interleaved images, with positions in
 * texel units where texel i sits at i. The Linear and Cubic helpers wrap one-channel samplers and
 * return the single element written, while the last test of each sampler passes a multi-channel
 * type straight in. Expectations cover exact texels at integer positions, rounding half away from
 * zero, repeating the edge texel past either end, clamping to the element type's range, and float
 * overflow and NaN. The cubic expectations match taps weighted -1/16, 9/16, 9/16, -1/16 at half
 * positions.
 */
#include "ImageOps/CubicSampler.h"
#include "ImageOps/TrilinearSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zyntexture;

namespace {

// out is value-initialised and the sampler writes one element through &out, so V must have a
// single channel.
template <typename V> typename V::Element Linear(const std::vector<typename V::Element>& image, uint32_t w, uint32_t h,
                                                 uint32_t d, float x, float y = 0.0f, float z = 0.0f)
{
    typename V::Element out{};
    SampleTrilinear<V>(image.data(), &out, w, h, d, x, y, z);
    return out;
}

template <typename V> typename V::Element Cubic(const std::vector<typename V::Element>& image, uint32_t w, uint32_t h,
                                                uint32_t d, float x, float y = 0.0f, float z = 0.0f)
{
    typename V::Element out{};
    SampleCubic<V>(image.data(), &out, w, h, d, x, y, z);
    return out;
}

TEST(Trilinear, IntegerPositionsReturnTheTexel)
{
    // A 2 x 2 x 3 volume in row-major order: texel (x, y, z) is at index (z x 2 + y) x 2 + x.
    const std::vector<uint8_t> u8 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t z = 0; z < 3; ++z)
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                EXPECT_EQ(Linear<u8x1>(u8, 2, 2, 3, float(x), float(y), float(z)), u8[(z * 2 + y) * 2 + x]);
    const std::vector<int8_t> s8 = {-128, 127, -7};
    EXPECT_EQ(Linear<s8x1>(s8, 3, 1, 1, 0.0f), -128);
    EXPECT_EQ(Linear<s8x1>(s8, 3, 1, 1, 2.0f), -7);
    const std::vector<uint32_t> u32 = {4294967295u};
    EXPECT_EQ(Linear<u32x1>(u32, 1, 1, 1, 0.0f), 4294967295u);
    const std::vector<int32_t> s32 = {std::numeric_limits<int32_t>::min(), 5};
    EXPECT_EQ(Linear<s32x1>(s32, 2, 1, 1, 0.0f), std::numeric_limits<int32_t>::min());
}

TEST(Trilinear, RoundsAndKeepsSign)
{
    // 10.5 rounds up to 11 and 10.25 down to 10; (-100 - 51) / 2 = -75.5 goes to -76, away from
    // zero.
    EXPECT_EQ(Linear<u8x1>({10, 11}, 2, 1, 1, 0.5f), 11);
    EXPECT_EQ(Linear<u8x1>({10, 11}, 2, 1, 1, 0.25f), 10);
    EXPECT_EQ(Linear<s8x1>({-100, -51}, 2, 1, 1, 0.5f), -76);
    EXPECT_EQ(Linear<f32x1>({-1.0f, -3.0f}, 2, 1, 1, 0.5f), -2.0f);
    EXPECT_EQ(Linear<f32x1>({0.0f, 0.0f}, 2, 1, 1, 0.3f), 0.0f);
}

TEST(Trilinear, ConstantImagesSampleAsThemselves)
{
    // The single-precision weights 0.9f and 0.1f sum to a hair under one;
    // dividing by their sum keeps every type's constant exact.
    const float positions[] = {0.1f, 0.3f, 0.7f, 0.9999f, 1.5f};
    for (float x : positions) {
        EXPECT_EQ(Linear<u8x1>(std::vector<uint8_t>(8, 255), 2, 2, 2, x, x, x), 255) << x;
        EXPECT_EQ(Linear<u32x1>(std::vector<uint32_t>(8, 4294967295u), 2, 2, 2, x, x, x), 4294967295u) << x;
        EXPECT_EQ(Linear<s32x1>(std::vector<int32_t>(8, -2147483647), 2, 2, 2, x, x, x), -2147483647) << x;
        EXPECT_EQ(Linear<f32x1>(std::vector<float>(8, 0.7f), 2, 2, 2, x, x, x), 0.7f) << x;
        EXPECT_EQ(Linear<f32x1>(std::vector<float>(8, 1e30f), 2, 2, 2, x, x, x), 1e30f) << x;
    }
}

TEST(Trilinear, EdgesRepeatTheLastTexel)
{
    // 2.75 is past texel 2, the last, so 30 repeats, along x here and along y in the next line.
    EXPECT_EQ(Linear<u8x1>({10, 20, 30}, 3, 1, 1, 2.75f), 30);
    EXPECT_EQ(Linear<u8x1>({10, 20, 30}, 1, 3, 1, 0.0f, 2.75f), 30);
    EXPECT_EQ(Linear<u8x1>({77}, 1, 1, 1, 0.5f), 77);
    // Depth 1: bilinear result of slice 0 whatever z.
    EXPECT_EQ(Linear<u8x1>({0, 100, 200, 100}, 2, 2, 1, 0.5f, 0.5f, 0.0f), 100);
    // Slightly below 0: a negative fraction on texel 0.
    EXPECT_EQ(Linear<u8x1>({100, 200}, 2, 1, 1, -0.5f), 100);
}

TEST(Trilinear, FloatSumsClampToTheLargestFinite)
{
    const float big = std::numeric_limits<float>::max();
    // big + big overflows, and the result is clamped to the largest finite float with its sign
    // kept.
    EXPECT_EQ(Linear<f32x1>({big, big}, 2, 1, 1, 0.5f), big);
    EXPECT_EQ(Linear<f32x1>({-big, -big}, 2, 1, 1, 0.5f), -big);
}

TEST(Trilinear, ChannelsAreIndependent)
{
    // Two RGB texels interleaved: (0, 1000, 65535) and (2000, 3000, 0). Halfway, each channel
    // takes its own mean.
    const std::vector<uint16_t> image = {0, 1000, 65535, 2000, 3000, 0};
    uint16_t out[3] = {};
    SampleTrilinear<u16x3>(image.data(), out, 2, 1, 1, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 2000);
    EXPECT_EQ(out[2], 32768); // 32767.5 rounds up
}

TEST(Cubic, IntegerPositionsAndClamps)
{
    // At an integer position only the centre tap has weight, so the largest uint32 comes back
    // exactly.
    EXPECT_EQ(Cubic<u32x1>({1, 4294967295u, 3}, 3, 1, 1, 1.0f), 4294967295u);
    EXPECT_EQ(Cubic<u8x1>({10, 10, 11, 11}, 4, 1, 1, 1.5f), 11); // 10.5 rounds up
    // Taps 0, 255, 255, 255 at t = 0.5 sum to 270.9, which clamps to 255; the mirrored case
    // undershoots and clamps to 0.
    EXPECT_EQ(Cubic<u8x1>({0, 0, 255, 255, 255}, 5, 1, 1, 2.5f), 255);
    EXPECT_EQ(Cubic<u8x1>({255, 255, 0, 0, 0}, 5, 1, 1, 2.5f), 0);
}

TEST(Cubic, ResultsClampToTheTypesOwnRange)
{
    // Signed and float results keep their sign.
    EXPECT_EQ(Cubic<s8x1>({-7}, 1, 1, 1, 0.0f), -7);
    EXPECT_EQ(Cubic<s32x1>(std::vector<int32_t>(8, -5), 2, 2, 2, 0.5f, 0.5f, 0.5f), -5);
    EXPECT_EQ(Cubic<f32x1>({-1.0f, -1.0f, -3.0f, -3.0f}, 4, 1, 1, 1.5f), -2.0f);
    // -100 x -1/16 + 300 x 9/16 + 500 x 9/16 + -20 x -1/16 = 457.5, which rounds to 458.
    EXPECT_EQ(Cubic<s16x1>({-100, 300, 500, -20}, 4, 1, 1, 1.5f), 458);
    // Overshoot clamps at the type's own ends; floats are not clamped.
    EXPECT_EQ(Cubic<s8x1>({127, 127, -128, -128, -128}, 5, 1, 1, 2.5f), -128);
    EXPECT_EQ(Cubic<s8x1>({-128, -128, 127, 127, 127}, 5, 1, 1, 2.5f), 127);
    // Floats keep the overshoot: taps 1, 0, 0, 0 give -1/16 = -0.0625.
    EXPECT_EQ(Cubic<f32x1>({1.0f, 1.0f, 0.0f, 0.0f, 0.0f}, 5, 1, 1, 2.5f), -0.0625f);
    EXPECT_EQ(Cubic<f32x1>({0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, 5, 1, 1, 2.5f), 1.0625f);
}

TEST(Cubic, EdgesAndNegativeFractions)
{
    // Right of texel 1 the edge repeats: taps 100, 200, 200, 200 give 206.25, hence 206. At 2.0
    // and 7.25 only 200 is read.
    EXPECT_EQ(Cubic<u8x1>({100, 200}, 2, 1, 1, 1.5f), 206);
    EXPECT_EQ(Cubic<u8x1>({100, 200}, 2, 1, 1, 2.0f), 200);
    EXPECT_EQ(Cubic<u8x1>({100, 200}, 2, 1, 1, 7.25f), 200);
    const std::vector<uint8_t> column = {10, 20, 30, 40};
    EXPECT_EQ(Cubic<u8x1>(column, 1, 4, 1, 0.0f, -0.0000285f), 10); // 9.9997
    // Left of texel 0 the edge texel repeats: taps 10, 10, 10, 20 at t = 0.5,
    // not an extrapolation of the first segment.
    EXPECT_EQ(Cubic<u8x1>(column, 1, 4, 1, 0.0f, -0.5f), 9);
    // In float the same taps 10, 10, 10, 20 give exactly 9.375.
    EXPECT_EQ(Cubic<f32x1>({10.0f, 20.0f, 30.0f, 40.0f}, 1, 4, 1, 0.0f, -0.5f), 9.375f);
    EXPECT_EQ(Cubic<u8x1>({42}, 1, 1, 1, 0.7f), 42);
    // Depth 1 ignores z.
    EXPECT_EQ(Cubic<u8x1>(column, 4, 1, 1, 1.5f, 0.0f, 0.0f), Cubic<u8x1>(column, 4, 1, 1, 1.5f, 0.0f, 0.9f));
}

TEST(Cubic, VolumeAlongZ)
{
    std::vector<uint8_t> volume;
    for (uint8_t v : {10, 20, 30})
        volume.insert(volume.end(), 4, v);
    EXPECT_EQ(Cubic<u8x1>(volume, 2, 2, 3, 0.0f, 0.0f, 1.0f), 20);
    // Along z the taps are 10, 20, 30, 30: -0.625 + 11.25 + 16.875 - 1.875 = 25.625, which rounds
    // to 26. The x and y fractions change nothing because each slice is constant.
    EXPECT_EQ(Cubic<u8x1>(volume, 2, 2, 3, 0.5f, 0.5f, 1.5f), 26); // 25.625
}

TEST(Cubic, FloatOverflowAndNaN)
{
    const float big = std::numeric_limits<float>::max();
    // Taps 0, big, big, big sum to 17/16 of big, past the finite range, and clamp to big.
    EXPECT_EQ(Cubic<f32x1>({0.0f, big, big, big, 0.0f}, 5, 1, 1, 1.5f), big);
    const float inf = std::numeric_limits<float>::infinity();
    // At 1.0 the taps are texels 0 to 3 with weights 0, 1, 0, 0; infinity times zero is NaN, which
    // carries into the sum. A NaN tap spreads the same way in the next line.
    EXPECT_TRUE(std::isnan(Cubic<f32x1>({1.0f, 2.0f, 3.0f, inf}, 4, 1, 1, 1.0f)));
    EXPECT_TRUE(std::isnan(Cubic<f32x1>({std::nanf(""), 2.0f, 3.0f}, 3, 1, 1, 1.5f)));
}

TEST(Cubic, ChannelsAreIndependent)
{
    const std::vector<uint8_t> image = {10, 200, 10, 200, 11, 100, 11, 100};
    uint8_t out[2] = {};
    SampleCubic<u8x2>(image.data(), out, 4, 1, 1, 1.5f, 0.0f, 0.0f);
    EXPECT_EQ(out[0], 11);
    // Channel 0 has taps 10, 10, 11, 11, giving 10.5 and so 11; channel 1 has 200, 200, 100, 100,
    // giving 150.
    EXPECT_EQ(out[1], 150);
}

} // namespace
