#include "ImageOps/BinomialBlur.h"
#include "ImageOps/HalvingPass.h"
#include "ImageOps/ResizeMultiPass.h"
#include "ImageOps/ScaleOnePass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace zyntexture;

namespace {

template <typename V>
std::vector<typename V::Element> Blur(const std::vector<typename V::Element>& in, SExtent e, bool volume = false)
{
    std::vector<typename V::Element> out(in.size());
    if (volume)
        EXPECT_TRUE(BlurBinomial3D<V>(in.data(), out.data(), e));
    else
        EXPECT_TRUE(BlurBinomial2D<V>(in.data(), out.data(), e));
    return out;
}

TEST(BinomialBlur, ConstantLevelsStayConstant)
{
    EXPECT_EQ(Blur<u32x1>(std::vector<uint32_t>(12, 4294967295u), {4, 3, 1}), std::vector<uint32_t>(12, 4294967295u));
    EXPECT_EQ(Blur<f32x2>(std::vector<float>(16, 0.1f), {2, 2, 2}, true), std::vector<float>(16, 0.1f));
    EXPECT_EQ(Blur<s16x1>(std::vector<int16_t>(9, -300), {3, 3, 1}), std::vector<int16_t>(9, -300));
}

TEST(BinomialBlur, EdgesRoundingAndSign)
{
    EXPECT_EQ(Blur<u8x1>({0, 160}, {2, 1, 1}), (std::vector<uint8_t>{40, 120}));
    EXPECT_EQ(Blur<u8x1>({0, 0, 0, 0, 255, 0, 0, 0, 0}, {3, 3, 1}),
              (std::vector<uint8_t>{16, 32, 16, 32, 64, 32, 16, 32, 16})); // 15.94, 31.88, 63.75
    EXPECT_EQ(Blur<s8x1>({0, 0, 0, 0, -1, 0, 0, 0, 0}, {3, 3, 1}), std::vector<int8_t>(9, 0));
    EXPECT_EQ(Blur<s8x1>({-1}, {1, 1, 1}), std::vector<int8_t>{-1});
    // A 4 x 1 row is filtered 1, 2, 1 over 4.
    EXPECT_EQ(Blur<u8x1>({0, 40, 80, 120}, {4, 1, 1}), (std::vector<uint8_t>{10, 40, 80, 110}));
}

TEST(BinomialBlur, VolumeReadsClampedSlices)
{
    // Slice 0 holds 0, slice 1 holds 64: slice 0 sees 0, 0, 64 weighted 1, 2, 1.
    std::vector<uint8_t> v(8, 0);
    std::fill(v.begin() + 4, v.end(), uint8_t(64));
    const auto out = Blur<u8x1>(v, {2, 2, 2}, true);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[7], 48);
    const float inf = std::numeric_limits<float>::infinity();
    const auto f = Blur<f32x1>({inf, 1.0f, 1.0f, 1.0f}, {4, 1, 1});
    EXPECT_EQ(f[1], inf);
    EXPECT_EQ(f[2], 1.0f);
}

template <typename V>
std::vector<typename V::Element> Scale(const std::vector<typename V::Element>& in, SExtent from, SExtent to,
                                       uint32_t filter)
{
    std::vector<typename V::Element> out(size_t(to.Width) * to.Height * to.Depth * V::Channels, 0);
    EXPECT_TRUE(ScaleOnePass<V>(in.data(), out.data(), from, to, filter));
    return out;
}

// Growing or shrinking, each destination texel takes the source texel under
// its centre, (i + 1/2) r; a centre on a cell boundary takes the later texel,
// as ImageMagick's point filter does (8 to 3 takes 1, 4, 6 there too).
TEST(ScaleOnePass, NearestPicks)
{
    struct Case { uint32_t from, to; std::vector<uint8_t> picks; };
    const Case cases[] = {{4, 2, {1, 3}},       {2, 4, {0, 0, 1, 1}},          {3, 4, {0, 1, 1, 2}},
                          {5, 2, {1, 3}},       {3, 5, {0, 0, 1, 2, 2}},       {1, 3, {0, 0, 0}},
                          {3, 3, {0, 1, 2}},    {8, 3, {1, 4, 6}},             {8, 5, {0, 2, 4, 5, 7}},
                          {4, 1, {2}},          {3, 1, {1}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> in(c.from);
        for (uint32_t i = 0; i < c.from; ++i)
            in[i] = uint8_t(i);
        EXPECT_EQ(Scale<u8x1>(in, {c.from, 1, 1}, {c.to, 1, 1}, eResampleNearest), c.picks) << c.from << "->" << c.to;
    }
    // Bits are copied: NaN payloads and negative zeros survive.
    uint32_t payload = 0x7FC01234u;
    float nan;
    std::memcpy(&nan, &payload, 4);
    const auto out = Scale<f32x1>({nan, -0.0f}, {2, 1, 1}, {4, 1, 1}, eResampleNearest);
    uint32_t bits;
    std::memcpy(&bits, &out[1], 4);
    EXPECT_EQ(bits, payload);
    EXPECT_TRUE(std::signbit(out[3]));
}

TEST(ScaleOnePass, LinearPositions)
{
    // Halving blends pairs; positions 0.5 and 2.5.
    EXPECT_EQ(Scale<u8x1>({10, 20, 100, 200}, {4, 1, 1}, {2, 1, 1}, eResampleLinear), (std::vector<uint8_t>{15, 150}));
    // Growing 2 -> 4 maps centres to centres: positions -0.25, 0.25, 0.75,
    // 1.25, the outer ones on the edge texels.
    EXPECT_EQ(Scale<u8x1>({0, 100}, {2, 1, 1}, {4, 1, 1}, eResampleLinear), (std::vector<uint8_t>{0, 25, 75, 100}));
    EXPECT_EQ(Scale<u8x1>({0, 255}, {2, 1, 1}, {4, 1, 1}, eResampleLinear), (std::vector<uint8_t>{0, 64, 191, 255}));
    // An axis reduced to one texel takes the mean of the whole axis.
    EXPECT_EQ(Scale<u8x1>({7, 100, 200, 250}, {2, 2, 1}, {1, 1, 1}, eResampleLinear), std::vector<uint8_t>{139});
    // 3 -> 2: positions 1/3 and 5/3 on 0, 30, 60.
    EXPECT_EQ(Scale<f32x1>({0.0f, 30.0f, 60.0f}, {3, 1, 1}, {2, 1, 1}, eResampleLinear)[1], 50.0f);
    // An unchanged axis keeps its rows: 4 x 4 -> 2 x 4 samples rows 0..3.
    std::vector<uint8_t> rows(16);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            rows[y * 4 + x] = uint8_t(y * 50);
    EXPECT_EQ(Scale<u8x1>(rows, {4, 4, 1}, {2, 4, 1}, eResampleLinear),
              (std::vector<uint8_t>{0, 0, 50, 50, 100, 100, 150, 150}));
    // Widening one axis and halving another filters each by its own scale:
    // the halved rows blend pairs (positions 0.5 and 2.5), as a reduction does.
    const auto mixed = Scale<u8x1>(rows, {4, 4, 1}, {8, 2, 1}, eResampleLinear);
    EXPECT_EQ(mixed, (std::vector<uint8_t>{25, 25, 25, 25, 25, 25, 25, 25, 125, 125, 125, 125, 125, 125, 125, 125}));
}

TEST(ScaleOnePass, PositionFormula)
{
    struct Case { uint32_t m, n; std::vector<double> p; };
    const Case cases[] = {{3, 2, {1.0 / 3, 5.0 / 3}}, {5, 2, {0.6, 3.4}}, {6, 4, {1.0 / 3, 16.0 / 9, 29.0 / 9, 14.0 / 3}},
                          {7, 3, {4.0 / 7, 3.0, 38.0 / 7}}, {8, 4, {0.5, 2.5, 4.5, 6.5}}, {4, 4, {0, 1, 2, 3}}};
    for (const Case& c : cases)
        for (uint32_t i = 0; i < c.n; ++i)
            EXPECT_NEAR(detail::PassPosition(i, c.m, c.n, detail::AxisScale(c.m, c.n), false), c.p[i], 1e-5)
                << c.m << "->" << c.n << " at " << i;
    // Growing axes map centres: (i + 0.5) x 3 / 5 - 0.5. A shrinking axis in
    // a growing pass keeps the reduction's positions; a kept axis its texels.
    const auto s = detail::AxisScale(3, 5);
    const float grow[] = {-0.2f, 0.4f, 1.0f, 1.6f, 2.2f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(detail::PassPosition(i, 3, 5, s, true), grow[i]);
    EXPECT_FLOAT_EQ(detail::PassPosition(1, 8, 4, detail::AxisScale(8, 4), true), 2.5f);
    EXPECT_EQ(detail::PassPosition(3, 4, 4, detail::AxisScale(4, 4), true), 3.0f);
}

TEST(ScaleOnePass, CubicBlursOnlyShrinkingAxes)
{
    // 4 x 4 -> 4 x 4 samples the blurred copy at the texels themselves.
    std::vector<uint8_t> spike(16, 0);
    spike[5] = 255;
    const auto same = Scale<u8x1>(spike, {4, 4, 1}, {4, 4, 1}, eResampleCubic);
    EXPECT_EQ(same, Blur<u8x1>(spike, {4, 4, 1}));
    // Growing reads the source at the centre positions -0.25, 0.25, 0.75, 1.25.
    EXPECT_EQ(Scale<u8x1>({0, 255}, {2, 1, 1}, {4, 1, 1}, eResampleCubic), (std::vector<uint8_t>{0, 52, 203, 255}));
    // Widening x while halving y blurs along y only: rows constant along y
    // come out as the widened row alone.
    std::vector<uint8_t> columns(16);
    for (uint32_t i = 0; i < 16; ++i)
        columns[i] = (i % 4) < 2 ? 0 : 255;
    const auto wide = Scale<u8x1>({0, 0, 255, 255}, {4, 1, 1}, {8, 1, 1}, eResampleCubic);
    const auto mixed = Scale<u8x1>(columns, {4, 4, 1}, {8, 2, 1}, eResampleCubic);
    EXPECT_EQ(std::vector<uint8_t>(mixed.begin(), mixed.begin() + 8), wide);
    EXPECT_EQ(std::vector<uint8_t>(mixed.begin() + 8, mixed.end()), wide);
    // A spike blurred along y alone keeps its column.
    const auto tall = Scale<u8x1>(spike, {4, 4, 1}, {8, 2, 1}, eResampleCubic);
    EXPECT_EQ(tall[0], 0);
    // A volume pass reads the 3-D blur: slices 0 and 64 blur to 16 and 48,
    // and the one remaining slice is their mean.
    std::vector<uint8_t> v(32, 0);
    std::fill(v.begin() + 16, v.end(), uint8_t(64));
    EXPECT_EQ(Scale<u8x1>(v, {4, 4, 2}, {2, 2, 1}, eResampleCubic), std::vector<uint8_t>(4, 32));
}

TEST(ScaleOnePass, RefusalsWriteNothing)
{
    const std::vector<uint8_t> in = {1, 2, 3, 4};
    std::vector<uint8_t> out(2, 99);
    EXPECT_FALSE(ScaleOnePass<u8x1>(in.data(), out.data(), {4, 1, 1}, {2, 1, 1}, 3));
    EXPECT_FALSE(ScaleOnePass<u8x1>(nullptr, out.data(), {4, 1, 1}, {2, 1, 1}, 0));
    EXPECT_FALSE(ScaleOnePass<u8x1>(in.data(), nullptr, {4, 1, 1}, {2, 1, 1}, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{99, 99}));
    EXPECT_TRUE(ScaleOnePass<u8x1>(in.data(), out.data(), {4, 1, 1}, {0, 4, 1}, eResampleLinear));
    EXPECT_EQ(out, (std::vector<uint8_t>{99, 99}));
}

// The halving pass gives the general linear pass's bytes for every element
// type, extremes, NaN and odd halves included, for any job count.
template <typename V> void ExpectHalvingAsLinearPass(const SExtent& from)
{
    using T = typename V::Element;
    const SExtent to{from.Width / 2, from.Height / 2, 1};
    ASSERT_TRUE(IsExactHalving(from, to));
    std::mt19937 random(7);
    std::vector<T> source(size_t(from.Width) * from.Height * V::Channels);
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t bits = random();
        if (i % 7 == 3)
            source[i] = std::numeric_limits<T>::max();
        else if (i % 11 == 5)
            source[i] = std::numeric_limits<T>::lowest();
        else if constexpr (std::is_same_v<T, float>)
            source[i] = i % 13 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(int32_t(bits)) / 65536.0f;
        else
            source[i] = T(bits);
    }
    std::vector<T> expected(size_t(to.Width) * to.Height * V::Channels);
    ASSERT_TRUE(ScaleOnePass<V>(source.data(), expected.data(), from, to, eResampleLinear));
    for (uint32_t jobs : {1u, 2u, 0u}) {
        std::vector<T> halved(expected.size());
        HalveSurface<V>(source.data(), halved.data(), to, jobs);
        EXPECT_EQ(0, std::memcmp(halved.data(), expected.data(), halved.size() * sizeof(T))) << "jobs " << jobs;
    }
}

TEST(HalvingPass, GivesTheLinearPassBytes)
{
    for (const SExtent from : {SExtent{4, 4, 1}, SExtent{6, 10, 1}, SExtent{34, 18, 1}, SExtent{512, 130, 1}}) {
        SCOPED_TRACE(testing::Message() << from.Width << "x" << from.Height);
        ExpectHalvingAsLinearPass<u8x4>(from);
        ExpectHalvingAsLinearPass<u8x1>(from);
        ExpectHalvingAsLinearPass<s8x2>(from);
        ExpectHalvingAsLinearPass<u16x4>(from);
        ExpectHalvingAsLinearPass<u16x3>(from);
        ExpectHalvingAsLinearPass<s16x1>(from);
        ExpectHalvingAsLinearPass<u32x3>(from);
        ExpectHalvingAsLinearPass<s32x2>(from);
        ExpectHalvingAsLinearPass<f32x4>(from);
    }
    EXPECT_FALSE(IsExactHalving({4, 4, 2}, {2, 2, 1}));
    EXPECT_FALSE(IsExactHalving({5, 4, 1}, {2, 2, 1}));
    EXPECT_FALSE(IsExactHalving({2, 4, 1}, {1, 2, 1})); // one-texel axes take the mean instead
}

// Enlarging takes one pass whatever the factor, and nearest always does;
// a filtered reduction halves per pass.
TEST(ResizeMultiPass, PassSizes)
{
    struct Case { uint32_t from, to, filter; std::vector<uint32_t> steps; };
    const Case cases[] = {{256, 1000, eResampleLinear, {1000}},
                          {256, 1000, eResampleCubic, {1000}},
                          {100, 200, eResampleLinear, {200}},
                          {1000, 100, eResampleLinear, {500, 250, 125, 100}},
                          {1000, 100, eResampleCubic, {500, 250, 125, 100}},
                          {1000, 100, eResampleNearest, {100}},
                          {5, 2, eResampleLinear, {2}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> steps;
        for (uint32_t cur = c.from; cur != c.to;) {
            cur = detail::NextPassSize(c.from, c.to, cur, c.filter);
            steps.push_back(cur);
        }
        EXPECT_EQ(steps, c.steps) << c.from << "->" << c.to << " filter " << c.filter;
    }
}

// Linear enlarging is one tent at every factor: two texels 0 and 1 enlarged
// to 2n sit on the line between the two centres, flat beyond them (texel-centre
// mapping, no pass of a pass to soften it). 8-bit results round to nearest.
TEST(ResizeMultiPass, LinearEnlargingIsATent)
{
    struct Case { uint32_t to; std::vector<float> tent; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {4, {0.0f, 0.25f, 0.75f, 1.0f}, {0, 64, 191, 255}},
        {6, {0.0f, 0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 1.0f}, {0, 0, 85, 170, 255, 255}},
        {8, {0.0f, 0.0f, 0.125f, 0.375f, 0.625f, 0.875f, 1.0f, 1.0f}, {0, 0, 32, 96, 159, 223, 255, 255}},
    };
    for (const Case& c : cases) {
        std::vector<float> tent(c.to);
        ASSERT_TRUE(ResizeMultiPass<f32x1>(std::vector<float>{0.0f, 1.0f}.data(), tent.data(), {2, 1, 1},
                                           {c.to, 1, 1}, eResampleLinear));
        for (uint32_t i = 0; i < c.to; ++i)
            EXPECT_NEAR(tent[i], c.tent[i], 1e-6) << "2 -> " << c.to << " at " << i;
        std::vector<uint8_t> bytes(c.to);
        ASSERT_TRUE(ResizeMultiPass<u8x1>(std::vector<uint8_t>{0, 255}.data(), bytes.data(), {2, 1, 1},
                                          {c.to, 1, 1}, eResampleLinear));
        EXPECT_EQ(bytes, c.bytes) << "2 -> " << c.to;
    }
}

TEST(ResizeMultiPass, NearestInOnePass)
{
    std::vector<uint8_t> in(8);
    for (uint32_t i = 0; i < 8; ++i)
        in[i] = uint8_t(i);
    std::vector<uint8_t> out(2);
    // 8 -> 2 directly: the centres 2 and 6, not a pick of the picks of 8 -> 4.
    EXPECT_TRUE(ResizeMultiPass<u8x1>(in.data(), out.data(), {8, 1, 1}, {2, 1, 1}, eResampleNearest));
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 6}));
    std::vector<uint8_t> same(8);
    EXPECT_TRUE(ResizeMultiPass<u8x1>(in.data(), same.data(), {8, 1, 1}, {8, 1, 1}, eResampleLinear));
    EXPECT_EQ(same, in);
    EXPECT_FALSE(ResizeMultiPass<u8x1>(nullptr, same.data(), {8, 1, 1}, {8, 1, 1}, eResampleLinear));
}

} // namespace
