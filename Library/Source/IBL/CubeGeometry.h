// Cube-map geometry shared by the lighting filters: the direction a face
// texel stands for, the face and face coordinates a direction falls on, and
// the tangent frame the hemisphere and GGX samples are turned with.
// Faces: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z; on every face the column grows
// with the plane coordinate sc and the row with tc.
#pragma once

#include <cmath>
#include <cstdint>

namespace zyntexture::ibl {

struct SVec3 {
    float x, y, z;
};

// The face a direction falls on and its coordinates in [0, 1] on that face.
struct SCubeFacePosition {
    uint32_t Face;
    float U, V;
};

using CubeFaceVectorFn = SVec3 (*)(float sc, float tc);

// Unnormalised direction of plane coordinates (sc, tc) on each face; the
// major component is +-1.
inline SVec3 CubeFaceVectorPosX(float sc, float tc) { return {1.0f, -tc, -sc}; }
inline SVec3 CubeFaceVectorNegX(float sc, float tc) { return {-1.0f, -tc, sc}; }
inline SVec3 CubeFaceVectorPosY(float sc, float tc) { return {sc, 1.0f, tc}; }
inline SVec3 CubeFaceVectorNegY(float sc, float tc) { return {sc, -1.0f, -tc}; }
inline SVec3 CubeFaceVectorPosZ(float sc, float tc) { return {sc, -tc, 1.0f}; }
inline SVec3 CubeFaceVectorNegZ(float sc, float tc) { return {-sc, -tc, -1.0f}; }

// Unit direction through the centre of texel (x, y) of a face of edge length
// edge (at least 1): texel i covers plane coordinates [2i/E - 1, 2(i+1)/E - 1],
// so the only texel of a 1x1 face points at the face centre. face must be 0..5.
inline SVec3 GetCubeMapTexelDirection(uint32_t x, uint32_t y, uint32_t face, uint32_t edge)
{
    static const CubeFaceVectorFn kFaceVectors[6] = {CubeFaceVectorPosX, CubeFaceVectorNegX, CubeFaceVectorPosY,
                                                     CubeFaceVectorNegY, CubeFaceVectorPosZ, CubeFaceVectorNegZ};
    const float e = float(edge);
    const float sc = ((float(x) + 0.5f) / e - 0.5f) * 2.0f;
    const float tc = ((float(y) + 0.5f) / e - 0.5f) * 2.0f;
    const SVec3 d = kFaceVectors[face](sc, tc);
    const float s = (d.y * d.y + d.x * d.x) + d.z * d.z;
    const float r = 1.0f / std::sqrt(s);
    return {d.x * r, d.y * r, d.z * r};
}

// The face a (non-zero) direction falls on: ties go to Z, then Y; a zero
// component counts as positive. u and v are not clamped.
inline SCubeFacePosition SelectCubeFace(SVec3 d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    uint32_t face;
    float ma, sc, tc;
    if (az >= ax && az >= ay) {
        const bool negative = d.z < 0.0f;
        face = negative ? 5u : 4u;
        ma = d.z;
        sc = negative ? -d.x : d.x;
        tc = -d.y;
    } else if (ay >= ax) {
        const bool negative = d.y < 0.0f;
        face = negative ? 3u : 2u;
        ma = d.y;
        sc = d.x;
        tc = negative ? -d.z : d.z;
    } else {
        const bool negative = d.x < 0.0f;
        face = negative ? 1u : 0u;
        ma = d.x;
        sc = negative ? d.z : -d.z;
        tc = -d.y;
    }
    const float m = 0.5f / std::fabs(ma);
    return {face, m * sc + 0.5f, m * tc + 0.5f};
}

struct STangentFrame {
    SVec3 T, B;
};

// Orthonormal tangent T and bitangent B around the unit direction n; the up
// vector switches from +Z to +X near the poles.
inline STangentFrame BuildTangentFrame(SVec3 n)
{
    constexpr float kPoleLimit = 0.999f;
    const bool useZ = std::fabs(n.z) < kPoleLimit;
    const SVec3 up = useZ ? SVec3{0.0f, 0.0f, 1.0f} : SVec3{1.0f, 0.0f, 0.0f};
    const SVec3 t0 = {up.y * n.z - up.z * n.y, up.z * n.x - up.x * n.z, up.x * n.y - up.y * n.x};
    const float r = 1.0f / std::sqrt((t0.y * t0.y + t0.x * t0.x) + t0.z * t0.z);
    const SVec3 t = {t0.x * r, t0.y * r, t0.z * r};
    const SVec3 b = {n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x};
    return {t, b};
}

// World direction of the frame vector v = (tangent, bitangent, normal)
// components; not normalised.
inline SVec3 TangentToWorld(const STangentFrame& frame, SVec3 n, SVec3 v)
{
    const SVec3& t = frame.T;
    const SVec3& b = frame.B;
    return {(b.x * v.y + t.x * v.x) + n.x * v.z, (b.y * v.y + t.y * v.x) + n.y * v.z,
            (b.z * v.y + t.z * v.x) + n.z * v.z};
}

} // namespace zyntexture::ibl
