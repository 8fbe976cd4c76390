// The pieces of the lighting filters below the public entry points: the
// hemisphere table, the roughness schedule, the per-face job bodies and
// drivers that take the pool to run on (the public functions use the
// process-wide pool).
#pragma once

#include "CubeFaceSampler.h"
#include "CubeGeometry.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/WorkerPool.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zyntexture::ibl {

// One hemisphere direction (Z along the normal) and its weight sin * cos of
// the polar angle.
struct SHemisphereSample {
    float X, Y, Z, Weight;
};

// Appends the (pi/2 / step + 1) x (2 pi / step + 1) grid of polar and
// azimuth angles, polar-major, both advanced by repeated addition of step.
void BuildHemisphereSampleTable(float step, std::vector<SHemisphereSample>& table);

// Roughness of output level i of `levels`: linear up to 1 at the last level,
// from 0 when roughness zero is included, otherwise from 1 / (levels - 1)
// (from 0.5 for two levels, so that they differ; a single level is 1).
inline float SpecularRoughness(uint32_t level, uint32_t levels, bool excludeRoughnessZero)
{
    const float g = float(levels > 2u ? levels - 1u : 1u);
    if (!excludeRoughnessZero)
        return float(level) / g;
    const float inverse = 1.0f / g;
    const float first = levels == 2u ? 0.5f : inverse;
    return (float(level) * inverse) * (1.0f - first) + first;
}

// Solid angle of one texel of a cube map of edge e0: 4 pi / (6 e0^2).
inline float CubeTexelSolidAngle(uint32_t e0)
{
    return float(3.141592653589793 / (double(e0) * 6.0 * double(e0))) * 4.0f;
}

bool GenerateDiffuseIrradianceMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions);
bool GeneratePrefilteredSpecularMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                    uint32_t levelsToDiscard, bool excludeRoughnessZero);

// The source levels that a diffuse job reads: one level, or two blended by
// Fraction (Next.Faces null when there is no second level).
template <typename V> struct SDiffuseSource {
    SCubeLevel<V> Level, Next;
    float Fraction = 0.0f;
};

// Fills one destination face (edge destinationEdge, C floats per texel) with
// the weighted mean of the source over the hemisphere table around each
// texel's direction: sum(sample * weight) / weightSum, weightSum being the sum
// of the table's weights in table order, so a constant source comes back as
// itself.
template <typename V>
void ComputeDiffuseIrradianceFace(const SDiffuseSource<V>& source, const SHemisphereSample* table, size_t entries,
                                  float weightSum, uint32_t face, uint32_t destinationEdge, float* destination)
{
    constexpr uint32_t C = V::Channels;
    float* texel = destination;
    for (uint32_t y = 0; y < destinationEdge; ++y)
        for (uint32_t x = 0; x < destinationEdge; ++x, texel += C) {
            const SVec3 n = GetCubeMapTexelDirection(x, y, face, destinationEdge);
            const STangentFrame frame = BuildTangentFrame(n);
            float sum[C] = {};
            for (size_t i = 0; i < entries; ++i) {
                const SHemisphereSample& s = table[i];
                const SCubeFacePosition p = SelectCubeFace(TangentToWorld(frame, n, {s.X, s.Y, s.Z}));
                float sample[C];
                if (source.Next.Faces)
                    SampleCubeFaceTwoLevels(source.Level, source.Next, p.Face, p.U, p.V, source.Fraction, sample);
                else
                    SampleCubeFaceBilinear(source.Level, p.Face, p.U, p.V, sample);
                for (uint32_t c = 0; c < C; ++c)
                    sum[c] = sample[c] * s.Weight + sum[c];
            }
            for (uint32_t c = 0; c < C; ++c)
                texel[c] = sum[c] / weightSum;
        }
}

// The i-th of n Hammersley points: (i / n, bit-reversed i / 2^32).
inline void HammersleyPoint(uint32_t i, uint32_t n, float& xi1, float& xi2)
{
    xi1 = float(i) / float(n);
    uint32_t r = i;
    r = (r << 16) | (r >> 16);
    r = ((r & 0x00FF00FFu) << 8) | ((r & 0xFF00FF00u) >> 8);
    r = ((r & 0x0F0F0F0Fu) << 4) | ((r & 0xF0F0F0F0u) >> 4);
    r = ((r & 0x33333333u) << 2) | ((r & 0xCCCCCCCCu) >> 2);
    r = ((r & 0x55555555u) << 1) | ((r & 0xAAAAAAAAu) >> 1);
    xi2 = float(double(r) * (1.0 / 4294967296.0));
}

// GGX half vector of the point (xi1, xi2) in the tangent frame: (tangent,
// bitangent, normal) components, not yet normalised in world space.
inline SVec3 GGXTangentHalfVector(float xi1, float xi2, float alphaSquared)
{
    const float phi = xi1 * 6.2831855f;
    const float cos2 = (1.0f - xi2) / ((alphaSquared - 1.0f) * xi2 + 1.0f);
    const float cosTheta = std::sqrt(cos2);
    const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
    return {std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta};
}

// GGX half vector for the point (xi1, xi2) around n, normalised.
inline SVec3 ImportanceSampleGGX(float xi1, float xi2, float alphaSquared, SVec3 n, const STangentFrame& frame)
{
    const SVec3 h = TangentToWorld(frame, n, GGXTangentHalfVector(xi1, xi2, alphaSquared));
    const float r = 1.0f / std::sqrt((h.x * h.x + h.y * h.y) + h.z * h.z);
    return {h.x * r, h.y * r, h.z * r};
}

// What a specular job needs of the source: every level of its array member.
template <typename V> struct SSpecularSource {
    const CZYNTexture* Texture = nullptr;
    uint32_t ArrayMember = 0;
};

// The level read by a GGX sample: one level coarser than the one whose texels
// have the sample's solid angle, clamped to [0, maxLevel] (NaN reads 0).
inline float SpecularSampleLevel(float h, float alphaSquared, float alphaMinusOne, float sampleCount,
                                 float texelSolidAngle, float maxLevel)
{
    const float hc = h < 1.1920929e-07f ? 1.1920929e-07f : h;
    const float d = hc * hc * alphaMinusOne + 1.0f;
    const float distribution = alphaSquared / ((d * 3.1415927f) * d);
    const float pdf = (distribution * hc) / (hc * 4.0f);
    const float sampleSolidAngle = 1.0f / (pdf * sampleCount);
    const float level = std::log2(sampleSolidAngle / texelSolidAngle) * 0.5f + 1.0f;
    if (!(level >= 0.0f))
        return 0.0f;
    return level > maxLevel ? maxLevel : level;
}

// Fills one destination face of the specular map: for each texel the GGX
// lobe of alphaSquared around its direction, importance-sampled with
// sampleCount points and weighted by N.L, each read at the level
// SpecularSampleLevel picks. alphaSquared 0 is one mirror read of level 0
// along the texel's direction.
template <typename V>
void ComputePrefilteredSpecularFace(const SSpecularSource<V>& source, float alphaSquared, float texelSolidAngle,
                                    uint32_t sampleCount, uint32_t face, uint32_t destinationEdge,
                                    float* destination)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    const CZYNTexture& texture = *source.Texture;
    const auto level = [&](uint32_t k) {
        return SCubeLevel<V>{reinterpret_cast<const T*>(texture.GetDataPtr(k, source.ArrayMember, 0, 0)),
                             texture.GetWidth(k)};
    };
    const float maxLevel = float(texture.GetNumMIPMaps() - 1u);
    const float alphaMinusOne = alphaSquared - 1.0f;
    float* texel = destination;
    for (uint32_t y = 0; y < destinationEdge; ++y)
        for (uint32_t x = 0; x < destinationEdge; ++x, texel += C) {
            const SVec3 n = GetCubeMapTexelDirection(x, y, face, destinationEdge);
            if (alphaSquared == 0.0f) {
                const SCubeFacePosition p = SelectCubeFace(n);
                SampleCubeFaceBilinear(level(0), p.Face, p.U, p.V, texel);
                continue;
            }
            const STangentFrame frame = BuildTangentFrame(n);
            float sum[C] = {};
            float weight = 0.0f;
            for (uint32_t i = 0; i < sampleCount; ++i) {
                float xi1, xi2;
                HammersleyPoint(i, sampleCount, xi1, xi2);
                const SVec3 hv = ImportanceSampleGGX(xi1, xi2, alphaSquared, n, frame);
                const float h = (n.x * hv.x + n.y * hv.y) + n.z * hv.z;
                const SVec3 l = {hv.x * (h + h) - n.x, hv.y * (h + h) - n.y, hv.z * (h + h) - n.z};
                const float nl = (n.x * l.x + n.y * l.y) + n.z * l.z;
                if (!(nl > 0.0f))
                    continue;
                const float lod = SpecularSampleLevel(h, alphaSquared, alphaMinusOne, float(sampleCount),
                                                      texelSolidAngle, maxLevel);
                const uint32_t k = uint32_t(lod);
                const float t = lod - float(k);
                const SCubeFacePosition p = SelectCubeFace(l);
                float sample[C];
                if (t == 0.0f)
                    SampleCubeFaceBilinear(level(k), p.Face, p.U, p.V, sample);
                else
                    SampleCubeFaceTwoLevels(level(k), level(k + 1), p.Face, p.U, p.V, t, sample);
                weight = weight + nl;
                for (uint32_t c = 0; c < C; ++c)
                    sum[c] = sample[c] * nl + sum[c];
            }
            for (uint32_t c = 0; c < C; ++c)
                texel[c] = weight > 0.0f ? sum[c] / weight : 0.0f;
        }
}

} // namespace zyntexture::ibl
