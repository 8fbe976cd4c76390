// The pieces of the lighting filters below the public entry points: the
// hemisphere table, the per-face job bodies and drivers that take the pool
// to run on (the public functions use the process-wide pool).
#pragma once

#include "CubeFaceSampler.h"
#include "CubeGeometry.h"
#include "ImageOps/TrilinearSampler.h"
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

// Roughness of output level i of `levels`: linear from 1 / (levels - 1) (or
// 0 when roughness zero is included) up to 1 at the last level.
inline float SpecularRoughness(uint32_t level, uint32_t levels, bool excludeRoughnessZero)
{
    const float g = float(levels > 2u ? levels - 1u : 1u);
    const float inverse = 1.0f / g;
    return excludeRoughnessZero ? (float(level) * inverse) * (1.0f - inverse) + inverse : float(level) / g;
}

// Solid angle of one texel of a cube map of edge e0: 4 pi / (6 e0^2).
inline float CubeTexelSolidAngle(uint32_t e0)
{
    return float(3.141592653589793 / (double(e0) * 6.0 * double(e0))) * 4.0f;
}

bool GenerateDiffuseIrradianceMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions);
bool GeneratePrefilteredSpecularMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                    uint32_t levelsToDiscard, bool excludeRoughnessZero);

// Fills one destination face (edge destinationEdge, C floats per texel) with
// pi / entries times the weighted sum of the source over the hemisphere
// table around each texel's direction, reading source level data (six faces
// of sourceEdge) or, when nextSourceData is set, the blend of it and the next
// level by levelFraction.
template <typename V>
void ComputeDiffuseIrradianceFace(const typename V::Element* sourceData, const typename V::Element* nextSourceData,
                                  float* destinationData, float levelFraction,
                                  const std::vector<SHemisphereSample>* sampleTable, uint32_t face,
                                  uint32_t sourceEdge, uint32_t nextSourceEdge, uint32_t destinationEdge)
{
    constexpr uint32_t C = V::Channels;
    const std::vector<SHemisphereSample>& table = *sampleTable;
    const float scale = float(3.141592653589793 / double(table.size()));
    const float se = float(sourceEdge), ne = float(nextSourceEdge);
    float* texel = destinationData;
    for (uint32_t y = 0; y < destinationEdge; ++y)
        for (uint32_t x = 0; x < destinationEdge; ++x, texel += C) {
            const SVec3 n = GetCubeMapTexelDirection(x, y, face, destinationEdge);
            const STangentFrame frame = BuildTangentFrame(n);
            for (uint32_t c = 0; c < C; ++c)
                texel[c] = 0.0f;
            for (const SHemisphereSample& s : table) {
                const SVec3 w = TangentToWorld(frame, n, {s.X, s.Y, s.Z});
                const SCubeFacePosition p = SelectCubeFace(w);
                const float position[2] = {p.U * se, p.V * se};
                typename V::Element sample[C];
                if (nextSourceData) {
                    const float nextPosition[2] = {p.U * ne, p.V * ne};
                    SampleCubeFaceTwoLevels<V>(sourceData, nextSourceData, sample, p.Face, position, nextPosition,
                                               sourceEdge, nextSourceEdge, levelFraction);
                } else {
                    SampleCubeFaceBilinear<V>(sourceData, sample, sourceEdge, sourceEdge, p.Face, position);
                }
                for (uint32_t c = 0; c < C; ++c) {
                    const float product = float(sample[c]) * s.Weight;
                    texel[c] = product + texel[c];
                }
            }
            for (uint32_t c = 0; c < C; ++c)
                texel[c] = texel[c] * scale;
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

// GGX half vector for the point (xi1, xi2) around n, normalised.
inline SVec3 ImportanceSampleGGX(float xi1, float xi2, float alphaSquared, SVec3 n, const STangentFrame& frame)
{
    const float phi = xi1 * 6.2831855f;
    const float cos2 = (1.0f - xi2) / ((alphaSquared - 1.0f) * xi2 + 1.0f);
    const float cosTheta = std::sqrt(cos2);
    const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
    const float a = std::sin(phi) * sinTheta;
    const float b = std::cos(phi) * sinTheta;
    const SVec3 h = TangentToWorld(frame, n, {b, a, cosTheta});
    const float r = 1.0f / std::sqrt((h.x * h.x + h.y * h.y) + h.z * h.z);
    return {h.x * r, h.y * r, h.z * r};
}

// Fills one destination face of the specular map: for each texel the GGX
// lobe of alphaSquared around its direction, importance-sampled with
// sampleCount points, each read at the source level whose texels match the
// sample's solid angle (one level coarser). alphaSquared 0 is one mirror read
// of level 0.
template <typename V>
void ComputePrefilteredSpecularFace(const CZYNTexture* source, float* destinationData, float alphaSquared,
                                    float texelSolidAngle, uint32_t sampleCount, uint32_t destinationEdge,
                                    uint32_t face, uint32_t arrayMember)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    if (destinationEdge == 0)
        return;
    const uint32_t e0 = source->GetWidth(0);
    const float maxLevel = float(source->GetNumMIPMaps() - 1u);
    const float alphaMinusOne = alphaSquared - 1.0f;
    const auto base = [&](uint32_t k) {
        return reinterpret_cast<const T*>(source->GetDataPtr(k, arrayMember, 0, 0));
    };
    float* texel = destinationData;
    for (uint32_t y = 0; y < destinationEdge; ++y)
        for (uint32_t x = 0; x < destinationEdge; ++x, texel += C) {
            const SVec3 n = GetCubeMapTexelDirection(x, y, face, destinationEdge);
            const STangentFrame frame = BuildTangentFrame(n);
            for (uint32_t c = 0; c < C; ++c)
                texel[c] = 0.0f;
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
                const SCubeFacePosition p = SelectCubeFace(l);
                T sample[C];
                if (alphaSquared == 0.0f) {
                    const T* image = reinterpret_cast<const T*>(source->GetDataPtr(0, arrayMember, p.Face, 0));
                    SampleTrilinear<V>(image, sample, e0, e0, 1, p.U * float(e0), p.V * float(e0), 0.0f);
                    for (uint32_t c = 0; c < C; ++c)
                        texel[c] = float(sample[c]) * nl;
                    break;
                }
                const float hc = h < 1.1920929e-07f ? 1.1920929e-07f : h;
                const float d = hc * hc * alphaMinusOne + 1.0f;
                const float distribution = alphaSquared / ((d * 3.1415927f) * d);
                const float pdf = (distribution * hc) / (hc * 4.0f);
                const float sampleSolidAngle = 1.0f / (pdf * float(sampleCount));
                float level = std::log2(sampleSolidAngle / texelSolidAngle) * 0.5f + 1.0f;
                if (!(level >= 0.0f)) // NaN reads level 0 too
                    level = 0.0f;
                else if (level > maxLevel)
                    level = maxLevel;
                const uint32_t k = uint32_t(level);
                const float t = level - float(k);
                const uint32_t ek = source->GetWidth(k);
                const float position[2] = {p.U * float(ek), p.V * float(ek)};
                if (t == 0.0f) {
                    SampleCubeFaceBilinear<V>(base(k), sample, ek, ek, p.Face, position);
                } else {
                    const uint32_t ek1 = source->GetWidth(k + 1);
                    const float nextPosition[2] = {p.U * float(ek1), p.V * float(ek1)};
                    SampleCubeFaceTwoLevels<V>(base(k), base(k + 1), sample, p.Face, position, nextPosition, ek,
                                               ek1, t);
                }
                weight = weight + nl;
                for (uint32_t c = 0; c < C; ++c)
                    texel[c] = float(sample[c]) * nl + texel[c];
            }
            if (weight > 0.0f)
                for (uint32_t c = 0; c < C; ++c)
                    texel[c] = texel[c] / weight;
        }
}

} // namespace zyntexture::ibl
