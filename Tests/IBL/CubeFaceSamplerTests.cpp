#include "IBL/CubeFaceSampler.h"
#include "IBL/CubeGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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

template <typename V> SCubeLevel<V> Level(const std::vector<typename V::Element>& cube, uint32_t e)
{
    return {cube.data(), e};
}

float Fetch(const std::vector<float>& cube, uint32_t e, uint32_t face, int32_t x, int32_t y)
{
    return *CubeFaceTexel(Level<f32x1>(cube, e), face, x, y);
}

TEST(CubeFaceFetch, CrossesEveryEdge)
{
    const std::vector<float> cube = LabelledCube(4);
    struct Case { uint32_t face; int32_t x, y; float expected; };
    const Case cases[] = {
        {0, 2, 1, 12},      // on the face
        {0, 4, 2, 520},     // +X right -> -Z column 0, row 2
        {0, 4, 4, 530},     // past right and bottom: right crossing on the last row
        {0, 1, 4, 313},     // +X bottom -> -Y column 3, row 1
        {0, -1, 2, 423},    // +X left -> +Z column 3, row 2
        {0, 1, -1, 223},    // +X top -> +Y column 3, row 2
        {0, -1, -1, 403},   // past left and top: left crossing on the first row
        {1, 4, 1, 410},     // -X right -> +Z column 0, same row
        {1, 0, 4, 330},     // -X bottom -> -Y column 0, row 3
        {1, 3, 4, 300},     // ... row 0
        {1, -1, 1, 513},    // -X left -> -Z column 3, same row
        {1, 2, -1, 220},    // -X top -> +Y column 0, row 2
        {2, 4, 0, 3},       // +Y right -> +X column 3, row 0
        {2, 4, 3, 0},       // ... column 0, row 0
        {2, 1, 4, 401},     // +Y bottom -> +Z column 1, row 0
        {2, -1, 2, 102},    // +Y left -> -X column 2, row 0
        {2, 1, -1, 502},    // +Y top -> -Z column 2, row 0
        {3, 4, 2, 32},      // -Y right -> +X column 2, row 3
        {3, 1, 4, 532},     // -Y bottom -> -Z column 2, row 3
        {3, -1, 1, 132},    // -Y left -> -X column 2, row 3
        {3, 1, -1, 431},    // -Y top -> +Z column 1, row 3
        {4, 4, 1, 10},      // +Z right -> +X column 0, row 1
        {4, 2, 4, 302},     // +Z bottom -> -Y column 2, row 0
        {4, -1, 1, 113},    // +Z left -> -X column 3, row 1
        {4, 2, -1, 232},    // +Z top -> +Y column 2, row 3
        {5, 4, 3, 130},     // -Z right -> -X column 0, row 3
        {5, 1, 4, 332},     // -Z bottom -> -Y column 2, row 3
        {5, -1, 3, 33},     // -Z left -> +X column 3, row 3
        {5, 1, -1, 202},    // -Z top -> +Y column 2, row 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fetch(cube, 4, c.face, c.x, c.y), c.expected) << c.face << " " << c.x << " " << c.y;
    // Edge 1: every crossing lands on the neighbour's only texel.
    const std::vector<float> one = LabelledCube(1);
    const float left[6] = {400, 500, 100, 100, 100, 0};
    const float right[6] = {500, 400, 0, 0, 0, 100};
    const float top[6] = {200, 200, 500, 400, 200, 200};
    const float bottom[6] = {300, 300, 400, 500, 300, 300};
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(Fetch(one, 1, f, -1, 0), left[f]) << f;
        EXPECT_EQ(Fetch(one, 1, f, 1, 0), right[f]) << f;
        EXPECT_EQ(Fetch(one, 1, f, 0, -1), top[f]) << f;
        EXPECT_EQ(Fetch(one, 1, f, 0, 1), bottom[f]) << f;
    }
}

TEST(CubeFaceFetch, EveryCrossingAdjoinsTheEdge)
{
    // For all 24 crossings and every place along the edge, the landing texel
    // is the one whose cell lies just across the edge: its centre is where the
    // direction half a texel past the edge falls.
    const uint32_t e = 4;
    const std::vector<float> cube = LabelledCube(e);
    const CubeFaceVectorFn faces[6] = {CubeFaceVectorPosX, CubeFaceVectorNegX, CubeFaceVectorPosY,
                                       CubeFaceVectorNegY, CubeFaceVectorPosZ, CubeFaceVectorNegZ};
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t edge = 0; edge < 4; ++edge)
            for (int32_t i = 0; i < int32_t(e); ++i) {
                int32_t x = i, y = i;
                if (edge == kEdgeLeft) x = -1;
                if (edge == kEdgeRight) x = int32_t(e);
                if (edge == kEdgeTop) y = -1;
                if (edge == kEdgeBottom) y = int32_t(e);
                // The plane coordinates of that outside cell's centre.
                const float sc = ((float(x) + 0.5f) / e - 0.5f) * 2.0f, tc = ((float(y) + 0.5f) / e - 0.5f) * 2.0f;
                const SCubeFacePosition p = SelectCubeFace(faces[face](sc, tc));
                const float expected =
                    float(p.Face * 100 + uint32_t(p.V * e) * 10 + uint32_t(p.U * e));
                ASSERT_NE(p.Face, face);
                EXPECT_EQ(Fetch(cube, e, face, x, y), expected) << face << " edge " << edge << " at " << i;
            }
}

// Expected normalised value of a stored element.
template <typename T> float Normalised(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return std::max(-1.0f, float(double(v) / StorageMax(kStorageOf<T>)));
}

// Every element of every texel distinct; a sample at a texel's centre returns
// that texel, normalised.
template <typename V> void CheckTexelCentres()
{
    using T = typename V::Element;
    const uint32_t e = 4;
    std::vector<T> cube(6 * e * e * V::Channels);
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = T(i * 7 + 1);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < e; ++y)
            for (uint32_t x = 0; x < e; ++x) {
                float sampled[V::Channels];
                SampleCubeFaceBilinear(Level<V>(cube, e), face, (float(x) + 0.5f) / e, (float(y) + 0.5f) / e,
                                       sampled);
                for (uint32_t c = 0; c < V::Channels; ++c) {
                    const T stored = cube[((face * e + y) * e + x) * V::Channels + c];
                    ASSERT_EQ(sampled[c], Normalised(stored)) << V::Index << " " << face << " " << x << " " << y;
                }
            }
}

template <typename... V> void CheckAllVariants()
{
    (CheckTexelCentres<V>(), ...);
}

TEST(CubeFaceSamplers, TexelCentresForEveryVariant)
{
    CheckAllVariants<u8x1, u8x2, u8x3, u8x4, s8x1, s8x2, s8x3, s8x4, u16x1, u16x2, u16x3, u16x4, s16x1, s16x2, s16x3,
                     s16x4, u32x1, u32x2, u32x3, u32x4, s32x1, s32x2, s32x3, s32x4, f32x1, f32x2, f32x3, f32x4>();
}

template <typename V>
float Bilinear(const std::vector<typename V::Element>& cube, uint32_t e, uint32_t face, float u, float v)
{
    float out[V::Channels];
    SampleCubeFaceBilinear(Level<V>(cube, e), face, u, v, out);
    return out[0];
}

TEST(CubeFaceSamplers, BilinearInsideAndAcrossEdges)
{
    // Face coordinates on a 4x4 face: texel i's centre is (i + 0.5) / 4.
    const std::vector<float> cube = LabelledCube(4);
    struct Case { uint32_t face; float u, v, expected; };
    const Case cases[] = {
        {0, 0.625f, 0.375f, 12},                        // texel (2, 1)
        {0, 0.5f, 0.5f, (11 + 12 + 21 + 22) / 4.0f},    // corner of four texels
        {0, 0.0f, 0.375f, (10 + 413) / 2.0f},           // left edge: +X (0, 1) and +Z (3, 1)
        {0, 1.0f, 0.375f, (13 + 510) / 2.0f},           // right edge: -Z (0, 1)
        {0, 0.625f, 0.0f, (2 + 213) / 2.0f},            // top edge: +Y (3, 1)
        {0, 0.625f, 1.0f, (32 + 323) / 2.0f},           // bottom edge: -Y (3, 2)
        {4, 0.125f, 0.125f, 400},                       // first texel of +Z, no crossing
        {4, 0.0f, 0.0f, (400 + 103 + 103 + 230) / 4.0f}, // cube corner: left taps on -X, top on +Y
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Bilinear<f32x1>(cube, 4, c.face, c.u, c.v), c.expected) << c.face << " " << c.u << " " << c.v;
    // Coordinates pushed a little outside [0, 1] by rounding read as the edge.
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, -1e-6f, 0.375f), Bilinear<f32x1>(cube, 4, 0, 0.0f, 0.375f));
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, 1.000001f, 0.375f), Bilinear<f32x1>(cube, 4, 0, 1.0f, 0.375f));
    EXPECT_EQ(Bilinear<f32x1>(cube, 4, 0, std::nanf(""), 0.375f), Bilinear<f32x1>(cube, 4, 0, 0.0f, 0.375f));
    // Edge 1: the face centre is the texel itself.
    const std::vector<float> one = LabelledCube(1);
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(Bilinear<f32x1>(one, 1, f, 0.5f, 0.5f), float(f * 100));
}

TEST(CubeFaceSamplers, NormalisedToTheSourceType)
{
    // 1.0 is the type's full scale, -1.0 its lowest (the most negative signed
    // value too); floats are neither scaled nor clamped.
    const auto constant = [](auto value) { return std::vector<decltype(value)>(6, value); };
    EXPECT_EQ(Bilinear<u8x1>(constant(uint8_t(255)), 1, 0, 0.3f, 0.7f), 1.0f);
    EXPECT_EQ(Bilinear<u8x1>(constant(uint8_t(51)), 1, 0, 0.3f, 0.7f), 0.2f);
    EXPECT_EQ(Bilinear<s8x1>(constant(int8_t(-128)), 1, 0, 0.5f, 0.5f), -1.0f);
    EXPECT_EQ(Bilinear<s8x1>(constant(int8_t(127)), 1, 0, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ(Bilinear<u16x1>(constant(uint16_t(65535)), 1, 0, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ(Bilinear<s16x1>(constant(int16_t(-32768)), 1, 0, 0.5f, 0.5f), -1.0f);
    EXPECT_EQ(Bilinear<u32x1>(constant(uint32_t(4294967295u)), 1, 0, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ(Bilinear<s32x1>(constant(std::numeric_limits<int32_t>::min()), 1, 0, 0.5f, 0.5f), -1.0f);
    EXPECT_EQ(Bilinear<f32x1>(constant(1000.0f), 1, 0, 0.5f, 0.5f), 1000.0f);
    EXPECT_EQ(Bilinear<f32x1>(constant(-3.5f), 1, 0, 0.5f, 0.5f), -3.5f);
    // Halfway between 0 and 255 is 0.5, not a truncated 127 / 255.
    std::vector<uint8_t> u8(6 * 16, 0);
    u8[3] = 255;
    EXPECT_EQ(Bilinear<u8x1>(u8, 4, 0, 0.75f, 0.125f), 0.5f);

    // Channels are independent; 3-channel 16-bit texels keep their order.
    std::vector<uint16_t> rgb(6 * 4 * 3, 0);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint16_t(i * 1000);
    float out[3];
    SampleCubeFaceBilinear(Level<u16x3>(rgb, 2), 0, 0.5f, 0.25f, out);
    EXPECT_FLOAT_EQ(out[0], 1500 / 65535.0f);
    EXPECT_FLOAT_EQ(out[1], 2500 / 65535.0f);
    EXPECT_FLOAT_EQ(out[2], 3500 / 65535.0f);
}

TEST(CubeFaceSamplers, TwoLevels)
{
    const std::vector<uint8_t> level0(6 * 4, 0), level1(6, 255);
    const auto blend = [&](float t) {
        float out;
        SampleCubeFaceTwoLevels(Level<u8x1>(level0, 2), Level<u8x1>(level1, 1), 2, 0.5f, 0.5f, t, &out);
        return out;
    };
    EXPECT_EQ(blend(0.0f), 0.0f);
    EXPECT_EQ(blend(1.0f), 1.0f);
    EXPECT_EQ(blend(0.5f), 0.5f);
    const std::vector<float> f0(6, -2.0f), f1(6, 1.0f);
    float out;
    SampleCubeFaceTwoLevels(Level<f32x1>(f0, 1), Level<f32x1>(f1, 1), 3, 0.5f, 0.5f, 0.25f, &out);
    EXPECT_EQ(out, -1.25f);
}

} // namespace
