#include "IBL/CubeGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zyntexture::ibl;

namespace {

void ExpectNear(SVec3 a, SVec3 b, float tolerance = 1e-6f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Direction of plane coordinates (sc, tc) on each face, normalised.
SVec3 Unit(SVec3 d)
{
    const float r = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x * r, d.y * r, d.z * r};
}

TEST(CubeGeometry, TexelsStandAtTheirCentres)
{
    // Edge 1: the only texel points at the face centre. Edge 2: texel (0, 0)
    // is the centre of the quarter towards plane (-1, -1), at plane (-0.5, -0.5).
    struct Case { uint32_t face; SVec3 centre, quarter; };
    const Case cases[] = {
        {0, {1, 0, 0}, {1, 0.5f, 0.5f}},    {1, {-1, 0, 0}, {-1, 0.5f, -0.5f}}, {2, {0, 1, 0}, {-0.5f, 1, -0.5f}},
        {3, {0, -1, 0}, {-0.5f, -1, 0.5f}}, {4, {0, 0, 1}, {-0.5f, 0.5f, 1}},   {5, {0, 0, -1}, {0.5f, 0.5f, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        ExpectNear(GetCubeMapTexelDirection(0, 0, c.face, 1), c.centre, 0);
        ExpectNear(GetCubeMapTexelDirection(0, 0, c.face, 2), Unit(c.quarter));
        // Texel (1, 1) mirrors it through the face centre.
        const SVec3 opposite = GetCubeMapTexelDirection(1, 1, c.face, 2);
        const SVec3 sum = {opposite.x + Unit(c.quarter).x, opposite.y + Unit(c.quarter).y,
                           opposite.z + Unit(c.quarter).z};
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        ExpectNear({sum.x / length, sum.y / length, sum.z / length}, c.centre);
        const SCubeFacePosition p = SelectCubeFace(c.centre);
        EXPECT_EQ(p.Face, c.face);
        EXPECT_FLOAT_EQ(p.U, 0.5f);
        EXPECT_FLOAT_EQ(p.V, 0.5f);
    }
    // Last texel of a 512 row: plane coordinate 1 - 1/512.
    const SVec3 last = GetCubeMapTexelDirection(511, 256, 4, 512);
    EXPECT_NEAR(last.x / last.z, 1.0f - 1.0f / 512.0f, 1e-6f);
    const SVec3 first = GetCubeMapTexelDirection(0, 256, 4, 512);
    EXPECT_NEAR(first.x / first.z, -1.0f + 1.0f / 512.0f, 1e-6f);
}

TEST(CubeGeometry, FaceCornersRoundTrip)
{
    // The four corners of every face: plane (+-1, +-1) -> cube corner, which
    // ties on all three axes and is selected as a Z face at u, v of 0 or 1.
    const CubeFaceVectorFn faces[6] = {CubeFaceVectorPosX, CubeFaceVectorNegX, CubeFaceVectorPosY,
                                       CubeFaceVectorNegY, CubeFaceVectorPosZ, CubeFaceVectorNegZ};
    for (uint32_t face = 0; face < 6; ++face)
        for (float sc : {-1.0f, 1.0f})
            for (float tc : {-1.0f, 1.0f}) {
                const SVec3 d = faces[face](sc, tc);
                EXPECT_EQ(std::fabs(d.x), 1.0f);
                EXPECT_EQ(std::fabs(d.y), 1.0f);
                EXPECT_EQ(std::fabs(d.z), 1.0f);
                const SCubeFacePosition p = SelectCubeFace(d);
                EXPECT_EQ(p.Face, d.z < 0 ? 5u : 4u);
                // On the Z faces themselves the corner comes back as given.
                if (face >= 4) {
                    EXPECT_EQ(p.U, (sc + 1.0f) / 2.0f);
                    EXPECT_EQ(p.V, (tc + 1.0f) / 2.0f);
                }
                // Off the corners the face is its own: plane (0.5 sc, 0.5 tc).
                const SCubeFacePosition inner = SelectCubeFace(faces[face](0.5f * sc, 0.5f * tc));
                EXPECT_EQ(inner.Face, face);
                EXPECT_EQ(inner.U, (0.5f * sc + 1.0f) / 2.0f);
                EXPECT_EQ(inner.V, (0.5f * tc + 1.0f) / 2.0f);
            }
}

TEST(CubeGeometry, FaceSelectionTiesAndCorners)
{
    struct Case { SVec3 d; uint32_t face; float u, v; };
    const float s = 0.57735026f;
    const Case cases[] = {
        {{s, s, s}, 4, 1.0f, 0.0f},           // all equal: Z wins
        {{1, 1, 0.5f}, 2, 1.0f, 0.75f},       // |x| = |y| > |z|: Y
        {{-1, 0.5f, -1}, 5, 1.0f, 0.25f},     // |x| = |z| >= |y|: Z
        {{0.5f, -0.0f, -1}, 5, 0.25f, 0.5f},  // -Z: sc = -x
        {{-2, 1, 0}, 1, 0.5f, 0.25f},
        {{0, -3, 3}, 4, 0.5f, 1.0f},
        {{0.5f, -3, 1}, 3, 0.5f + 0.5f / 6.0f, 0.5f - 0.5f / 3.0f},
    };
    for (const Case& c : cases) {
        const SCubeFacePosition p = SelectCubeFace(c.d);
        EXPECT_EQ(p.Face, c.face) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_FLOAT_EQ(p.U, c.u);
        EXPECT_FLOAT_EQ(p.V, c.v);
    }
}

TEST(CubeGeometry, SelectionInvertsTexelDirections)
{
    // Every texel, the first row and column included, lies inside its own face.
    for (uint32_t edge : {1u, 2u, 7u, 8u})
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t y = 0; y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x) {
                    const SCubeFacePosition p = SelectCubeFace(GetCubeMapTexelDirection(x, y, face, edge));
                    ASSERT_EQ(p.Face, face);
                    EXPECT_NEAR(p.U * edge, float(x) + 0.5f, 1e-4f);
                    EXPECT_NEAR(p.V * edge, float(y) + 0.5f, 1e-4f);
                }
}

TEST(CubeGeometry, TangentFrame)
{
    const STangentFrame z = BuildTangentFrame({0, 0, 1});
    ExpectNear(z.T, {0, -1, 0}, 0);
    ExpectNear(z.B, {1, 0, 0}, 0);
    const STangentFrame x = BuildTangentFrame({1, 0, 0});
    ExpectNear(x.T, {0, 1, 0}, 0);
    ExpectNear(x.B, {0, 0, 1}, 0);
    // |N.z| exactly 0.999 switches to the X up vector: T is then (0, -N.z, N.y)/len.
    const SVec3 pole = {0.0f, std::sqrt(1.0f - 0.999f * 0.999f), 0.999f};
    const STangentFrame p = BuildTangentFrame(pole);
    EXPECT_EQ(p.T.x, 0.0f);
    EXPECT_LT(p.T.y, -0.99f);
    // Orthonormal for an arbitrary normal, and (0, 0, 1) maps to N.
    const SVec3 n = Unit({0.3f, -0.5f, 0.8f});
    const STangentFrame f = BuildTangentFrame(n);
    const auto dot = [](SVec3 a, SVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    EXPECT_NEAR(dot(f.T, n), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(f.B, n), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(f.T, f.B), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(f.T, f.T), 1.0f, 1e-6f);
    EXPECT_NEAR(dot(f.B, f.B), 1.0f, 1e-6f);
    ExpectNear(TangentToWorld(f, n, {0, 0, 1}), n, 0);
    ExpectNear(TangentToWorld(f, n, {1, 0, 0}), f.T, 0);
    ExpectNear(TangentToWorld(f, n, {0, 1, 0}), f.B, 0);
}

} // namespace
