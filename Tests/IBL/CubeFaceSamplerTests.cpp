#include "IBL/CubeFaceSampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

using namespace zyntexture;
using namespace zyntexture::ibl;

namespace {

// Six faces of edge e whose texel (face, x, y) holds face * 100 + y * 10 + x,
// so a fetched value names where it came from.
std::vector<float> LabelledCube(uint32_t e)
{
    std::vector<float> v(6 * e * e);
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t y = 0; y < e; ++y)
            for (uint32_t x = 0; x < e; ++x)
                v[(f * e + y) * e + x] = float(f * 100 + y * 10 + x);
    return v;
}

float Fetch(const std::vector<float>& cube, uint32_t e, uint32_t face, uint32_t x, uint32_t y)
{
    return FetchCubeFaceTexel<f32x1>(cube.data(), face, e, e, x, y).c[0];
}

TEST(CubeFaceFetch, CrossesRightAndBottomEdges)
{
    const std::vector<float> cube = LabelledCube(4);
    struct Case { uint32_t face, x, y; float expected; };
    const Case cases[] = {
        {0, 2, 1, 12},      // on the face
        {0, 4, 2, 520},     // +X right -> -Z column 0, row 2
        {0, 5, 2, 520},     // further right lands on the same texel
        {0, 4, 4, 530},     // past both edges: right crossing on the last row
        {0, 1, 4, 313},     // +X bottom -> -Y column 3, row 1
        {1, 4, 1, 410},     // -X right -> +Z column 0, same row
        {1, 0, 4, 330},     // -X bottom -> -Y column 0, row 3
        {1, 3, 4, 300},     // ... row 0
        {2, 4, 0, 3},       // +Y right -> +X column 3, row 0
        {2, 4, 3, 0},       // ... column 0, row 0
        {2, 1, 4, 401},     // +Y bottom -> +Z column 1, row 0
        {3, 4, 2, 32},      // -Y right -> +X column 2, row 3
        {3, 1, 4, 532},     // -Y bottom -> -Z column 2, row 3
        {4, 4, 1, 10},      // +Z right -> +X column 0, row 1
        {4, 2, 4, 302},     // +Z bottom -> -Y column 2, row 0
        {5, 4, 3, 130},     // -Z right -> -X column 0, row 3
        {5, 1, 4, 332},     // -Z bottom -> -Y column 2, row 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fetch(cube, 4, c.face, c.x, c.y), c.expected) << c.face << " " << c.x << " " << c.y;
    // Edge 1: every crossing lands on the neighbour's only texel.
    const std::vector<float> one = LabelledCube(1);
    const float right[6] = {500, 400, 0, 0, 0, 100};
    const float bottom[6] = {300, 300, 400, 500, 300, 300};
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(Fetch(one, 1, f, 1, 0), right[f]);
        EXPECT_EQ(Fetch(one, 1, f, 0, 1), bottom[f]);
    }
}

TEST(CubeFaceFetch, EveryCrossingAdjoinsTheEdge)
{
    // The landing texel of each right/bottom crossing adjoins the last texel
    // before the edge: their cell centres on the cube lie one texel off the
    // shared edge on either side.
    const uint32_t e = 4;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t i = 0; i < e; ++i)
            for (int edge = 0; edge < 2; ++edge) {
                const uint32_t x = edge == 0 ? e : i, y = edge == 0 ? i : e;
                uint32_t lx = x, ly = y;
                const uint32_t other = CubeFaceEdgeTable()[face * 4 + (edge == 0 ? kEdgeRight : kEdgeBottom)](
                    lx, ly, e, e);
                ASSERT_NE(other, face);
                const auto centre = [&](uint32_t f, uint32_t cx, uint32_t cy) {
                    const float sc = ((float(cx) + 0.5f) / e - 0.5f) * 2.0f, tc = ((float(cy) + 0.5f) / e - 0.5f) * 2.0f;
                    const float v[6][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc},
                                           {sc, -1, -tc}, {sc, -tc, 1}, {-sc, -tc, -1}};
                    return std::make_tuple(v[f][0], v[f][1], v[f][2]);
                };
                const auto [ax, ay, az] = centre(face, edge == 0 ? e - 1 : x, edge == 0 ? y : e - 1);
                const auto [bx, by, bz] = centre(other, lx, ly);
                const float d = std::abs(ax - bx) + std::abs(ay - by) + std::abs(az - bz);
                EXPECT_NEAR(d, 2.0f / e, 1e-5f) << face << " " << edge << " " << i; // 1/e on each of two axes
            }
}

// Every element of every texel distinct; a fetch inside the face and a
// bilinear sample at an integer position both return the stored texel.
template <typename V> void CheckTexelsInsideTheFace()
{
    using T = typename V::Element;
    const uint32_t e = 3;
    std::vector<T> cube(6 * e * e * V::Channels);
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = T(i + 1);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < e; ++y)
            for (uint32_t x = 0; x < e; ++x) {
                const CubeTexel<V> texel = FetchCubeFaceTexel<V>(cube.data(), face, e, e, x, y);
                T sampled[V::Channels];
                const float p[2] = {float(x), float(y)};
                SampleCubeFaceBilinear<V>(cube.data(), sampled, e, e, face, p);
                for (uint32_t c = 0; c < V::Channels; ++c) {
                    const T stored = cube[((face * e + y) * e + x) * V::Channels + c];
                    ASSERT_EQ(texel.c[c], stored) << V::Index;
                    ASSERT_EQ(sampled[c], stored) << V::Index;
                }
            }
}

template <typename... V> void CheckAllVariants()
{
    (CheckTexelsInsideTheFace<V>(), ...);
}

TEST(CubeFaceFetch, TexelsInsideTheFaceForEveryVariant)
{
    CheckAllVariants<u8x1, u8x2, u8x3, u8x4, s8x1, s8x2, s8x3, s8x4, u16x1, u16x2, u16x3, u16x4, s16x1, s16x2, s16x3,
                     s16x4, u32x1, u32x2, u32x3, u32x4, s32x1, s32x2, s32x3, s32x4, f32x1, f32x2, f32x3, f32x4>();
}

template <typename V> typename V::Element Bilinear(const std::vector<typename V::Element>& cube, uint32_t e,
                                                  uint32_t face, float x, float y)
{
    typename V::Element out[V::Channels];
    const float p[2] = {x, y};
    SampleCubeFaceBilinear<V>(cube.data(), out, e, e, face, p);
    return out[0];
}

TEST(CubeFaceSamplers, Bilinear)
{
    const std::vector<float> cube = LabelledCube(4);
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 2, 1), 12.0f);          // integer position: texel A
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 1.5f, 1.5f), 16.5f);    // mean of four
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 3.5f, 0), (3 + 500) / 2.0f); // B from -Z
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 4.0f, 1.0f), 510.0f);   // x = width: all from -Z
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 4.0f, 4.0f), 530.0f);   // one texel at (width, height)
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 3.0f, 3.5f), (33.0f + 333.0f) / 2.0f); // bottom crossing
    // Slightly negative x extrapolates from columns 0 and 1, never across the left edge.
    EXPECT_NEAR(Bilinear<f32x1>(cube, 4, 0, -0.25f, 0), -0.25f, 1e-6f);

    std::vector<uint8_t> u8(6 * 16, 0);
    u8[3] = 255;
    EXPECT_EQ(Bilinear<u8x1>(u8, 4, 0, 2.5f, 0), 127);            // truncated, not rounded
    std::vector<int8_t> s8(6 * 16, 0);
    s8[0] = -128;
    s8[1] = 127;
    EXPECT_EQ(Bilinear<s8x1>(s8, 4, 0, 0.5f, 0), 0);              // -0.5 truncates toward zero
    std::vector<uint32_t> u32(6 * 16, 4294967294u);
    u32[0] = 4294967295u;
    EXPECT_EQ(Bilinear<u32x1>(u32, 4, 0, 0.5f, 0), 4294967294u);  // double keeps every digit
    std::vector<int32_t> s32(6 * 16, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Bilinear<s32x1>(s32, 4, 0, 0.3f, 0.7f), std::numeric_limits<int32_t>::min());
    // Extrapolation past the range clamps.
    u8[0] = 0;
    u8[1] = 255;
    EXPECT_EQ(Bilinear<u8x1>(u8, 4, 0, -0.5f, 0), 0);

    // Channels are independent; 3-channel 16-bit texels keep their order.
    std::vector<uint16_t> rgb(6 * 4 * 3, 0);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint16_t(i * 1000);
    uint16_t out[3];
    const float p[2] = {0.5f, 0};
    SampleCubeFaceBilinear<u16x3>(rgb.data(), out, 2, 2, 0, p);
    EXPECT_EQ(out[0], 1500);
    EXPECT_EQ(out[1], 2500);
    EXPECT_EQ(out[2], 3500);
}

TEST(CubeFaceSamplers, TwoLevels)
{
    const std::vector<uint8_t> level0(6 * 4, 0), level1(6, 255);
    const float p0[2] = {1, 1}, p1[2] = {0.5f, 0.5f};
    const auto blend = [&](float t) {
        uint8_t out;
        SampleCubeFaceTwoLevels<u8x1>(level0.data(), level1.data(), &out, 2, p0, p1, 2, 1, t);
        return out;
    };
    EXPECT_EQ(blend(0.0f), 0);
    EXPECT_EQ(blend(1.0f), 255);
    EXPECT_EQ(blend(0.5f), 127);
    const std::vector<float> f0(6, -2.0f), f1(6, 1.0f);
    float out;
    SampleCubeFaceTwoLevels<f32x1>(f0.data(), f1.data(), &out, 3, p1, p1, 1, 1, 0.25f);
    EXPECT_EQ(out, -1.25f);
}

} // namespace
