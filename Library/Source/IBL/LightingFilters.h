// The pieces of the lighting filters below the public entry points: the
// hemisphere table, the roughness schedule, the per-face job bodies and
// drivers that take the pool to run on (the public functions use the
// process-wide pool).
#pragma once

#include "CubeFaceSampler.h"
#include "CubeGeometry.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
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

// jobs as for the public filters, counted on this pool.
[[nodiscard]]
bool GenerateDiffuseIrradianceMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                  uint32_t jobs = 0);
[[nodiscard]]
bool GeneratePrefilteredSpecularMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                    uint32_t levelsToDiscard, bool excludeRoughnessZero, uint32_t jobs = 0);

// Rows [FirstRow, FirstRow + RowCount) of one destination face of edge Edge,
// whose texels (C floats each, row after row) start at Destination. A job
// fills one such band; every texel depends on nothing but its own position,
// so how a face is cut into bands does not change a byte.
struct SFaceBand {
    uint32_t Face = 0, Edge = 0, FirstRow = 0, RowCount = 0;
    float* Destination = nullptr;
};

// Samples are worked through in batches: first the directions and face
// positions of the whole batch, in loops without branches or calls that the
// compiler vectorises, then the texel reads one by one.
constexpr uint32_t kSampleBatch = 64;

// Face and face coordinates of kSampleBatch directions; the same arithmetic
// as SelectCubeFace, written with selects instead of branches.
inline void SelectCubeFaces(const float* dx, const float* dy, const float* dz, uint32_t* face, float* u, float* v)
{
    for (uint32_t j = 0; j < kSampleBatch; ++j) {
        const float x = dx[j], y = dy[j], z = dz[j];
        const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
        const bool zMajor = (az >= ax) & (az >= ay);
        const bool yMajor = !zMajor & (ay >= ax);
        const float ma = zMajor ? z : (yMajor ? y : x);
        const bool negative = ma < 0.0f;
        face[j] = (zMajor ? 4u : (yMajor ? 2u : 0u)) + (negative ? 1u : 0u);
        const float sc = zMajor ? (negative ? -x : x) : (yMajor ? x : (negative ? z : -z));
        const float tc = zMajor ? -y : (yMajor ? (negative ? -z : z) : -y);
        const float m = 0.5f / std::fabs(ma);
        u[j] = m * sc + 0.5f;
        v[j] = m * tc + 0.5f;
    }
}

// Bilinear read positions of kSampleBatch face coordinates on levels whose
// edges (as floats) are given per sample.
struct SPositionBatch {
    alignas(16) int32_t X0[kSampleBatch];
    alignas(16) int32_t Y0[kSampleBatch];
    alignas(16) float Fx[kSampleBatch];
    alignas(16) float Fy[kSampleBatch];

    void Compute(const float* u, const float* v, const float* edge)
    {
        for (uint32_t j = 0; j < kSampleBatch; ++j) {
            const SBilinearPosition p = BilinearPosition(u[j], v[j], edge[j]);
            X0[j] = p.X0;
            Y0[j] = p.Y0;
            Fx[j] = p.Fx;
            Fy[j] = p.Fy;
        }
    }
    SBilinearPosition operator[](uint32_t j) const { return {X0[j], Y0[j], Fx[j], Fy[j]}; }
};

// The source levels that a diffuse job reads: one level, or two blended by
// Fraction (Next.Faces null when there is no second level).
template <typename V> struct SDiffuseSource {
    SCubeLevel<V> Level, Next;
    float Fraction = 0.0f;
};

// The hemisphere table split by field and padded to whole batches; padding
// entries point along the normal with weight 0 and are never summed.
struct SHemisphereBatches {
    std::vector<float> X, Y, Z, Weight;
    size_t Count = 0; // entries of the table, padding excluded
};

inline SHemisphereBatches SplitHemisphereTable(const std::vector<SHemisphereSample>& table)
{
    SHemisphereBatches batches;
    batches.Count = table.size();
    const size_t padded = (table.size() + kSampleBatch - 1) / kSampleBatch * kSampleBatch;
    batches.X.assign(padded, 0.0f);
    batches.Y.assign(padded, 0.0f);
    batches.Z.assign(padded, 1.0f);
    batches.Weight.assign(padded, 0.0f);
    for (size_t i = 0; i < table.size(); ++i) {
        batches.X[i] = table[i].X;
        batches.Y[i] = table[i].Y;
        batches.Z[i] = table[i].Z;
        batches.Weight[i] = table[i].Weight;
    }
    return batches;
}

// One band of a diffuse face: each texel is the weighted mean of the source
// over the hemisphere table around its direction, sum(sample * weight) /
// weightSum, weightSum being the sum of the table's weights in table order,
// so a constant source comes back as itself.
template <typename V>
void ComputeDiffuseIrradianceBand(const SDiffuseSource<V>& source, const SHemisphereBatches& table, float weightSum,
                                  const SFaceBand& band)
{
    constexpr uint32_t C = V::Channels;
    alignas(16) float dx[kSampleBatch], dy[kSampleBatch], dz[kSampleBatch], u[kSampleBatch], v[kSampleBatch];
    alignas(16) uint32_t face[kSampleBatch];
    alignas(16) float levelEdge[kSampleBatch], nextEdge[kSampleBatch];
    std::fill_n(levelEdge, kSampleBatch, float(source.Level.Edge));
    std::fill_n(nextEdge, kSampleBatch, float(source.Next.Edge));
    SPositionBatch level, next;
    float* texel = band.Destination + size_t(band.FirstRow) * band.Edge * C;
    for (uint32_t y = band.FirstRow; y < band.FirstRow + band.RowCount; ++y)
        for (uint32_t x = 0; x < band.Edge; ++x, texel += C) {
            const SVec3 n = GetCubeMapTexelDirection(x, y, band.Face, band.Edge);
            const STangentFrame frame = BuildTangentFrame(n);
            const SVec3 t = frame.T, b = frame.B;
            float sum[C] = {};
            for (size_t first = 0; first < table.Count; first += kSampleBatch) {
                const uint32_t count = uint32_t(std::min<size_t>(kSampleBatch, table.Count - first));
                const float* sx = table.X.data() + first;
                const float* sy = table.Y.data() + first;
                const float* sz = table.Z.data() + first;
                const float* weight = table.Weight.data() + first;
                for (uint32_t j = 0; j < kSampleBatch; ++j) {
                    dx[j] = (b.x * sy[j] + t.x * sx[j]) + n.x * sz[j];
                    dy[j] = (b.y * sy[j] + t.y * sx[j]) + n.y * sz[j];
                    dz[j] = (b.z * sy[j] + t.z * sx[j]) + n.z * sz[j];
                }
                SelectCubeFaces(dx, dy, dz, face, u, v);
                level.Compute(u, v, levelEdge);
                if (source.Next.Faces)
                    next.Compute(u, v, nextEdge);
                for (uint32_t j = 0; j < count; ++j) {
                    float sample[C];
                    if (source.Next.Faces)
                        SampleCubeFaceTwoLevelsAt(source.Level, source.Next, face[j], level[j], next[j],
                                                  source.Fraction, sample);
                    else
                        SampleCubeFaceAt(source.Level, face[j], level[j], sample);
                    for (uint32_t c = 0; c < C; ++c)
                        sum[c] = sample[c] * weight[j] + sum[c];
                }
            }
            for (uint32_t c = 0; c < C; ++c)
                texel[c] = sum[c] / weightSum;
        }
}

// A whole diffuse face (edge destinationEdge, C floats per texel).
template <typename V>
void ComputeDiffuseIrradianceFace(const SDiffuseSource<V>& source, const SHemisphereBatches& table, float weightSum,
                                  uint32_t face, uint32_t destinationEdge, float* destination)
{
    ComputeDiffuseIrradianceBand(source, table, weightSum,
                                 SFaceBand{face, destinationEdge, 0, destinationEdge, destination});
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

// Every level of one array member of the source, resolved once by the driver.
template <typename V> struct SSpecularSource {
    const SCubeLevel<V>* Levels = nullptr;
    uint32_t LevelCount = 0;
};

// Solid angle of a GGX sample over that of a level-0 texel, from h = N.H.
inline float SpecularSolidAngleRatio(float h, float alphaSquared, float alphaMinusOne, float sampleCount,
                                     float texelSolidAngle)
{
    const float hc = h < 1.1920929e-07f ? 1.1920929e-07f : h;
    const float d = hc * hc * alphaMinusOne + 1.0f;
    const float distribution = alphaSquared / ((d * 3.1415927f) * d);
    const float pdf = (distribution * hc) / (hc * 4.0f);
    const float sampleSolidAngle = 1.0f / (pdf * sampleCount);
    return sampleSolidAngle / texelSolidAngle;
}

// The level read by a GGX sample: one level coarser than the one whose texels
// have the sample's solid angle, clamped to [0, maxLevel] (NaN reads 0).
inline float SpecularSampleLevel(float solidAngleRatio, float maxLevel)
{
    const float level = std::log2(solidAngleRatio) * 0.5f + 1.0f;
    if (!(level >= 0.0f))
        return 0.0f;
    return level > maxLevel ? maxLevel : level;
}

// Samples of the GGX point set are turned into tangent-frame half vectors
// once per job, this many at a time.
constexpr uint32_t kGGXTableSize = 1024;
static_assert(kGGXTableSize % kSampleBatch == 0, "table fills hold whole batches");

// One band of a specular face: for each texel the GGX lobe of alphaSquared
// around its direction, importance-sampled with sampleCount points and
// weighted by N.L, each read at the level SpecularSampleLevel picks.
// alphaSquared 0 is one mirror read of level 0 along the texel's direction.
template <typename V>
void ComputePrefilteredSpecularBand(const SSpecularSource<V>& source, float alphaSquared, float texelSolidAngle,
                                    uint32_t sampleCount, const SFaceBand& band)
{
    constexpr uint32_t C = V::Channels;
    float* const first = band.Destination + size_t(band.FirstRow) * band.Edge * C;
    const uint32_t lastRow = band.FirstRow + band.RowCount;
    if (alphaSquared == 0.0f) {
        float* texel = first;
        for (uint32_t y = band.FirstRow; y < lastRow; ++y)
            for (uint32_t x = 0; x < band.Edge; ++x, texel += C) {
                const SCubeFacePosition p = SelectCubeFace(GetCubeMapTexelDirection(x, y, band.Face, band.Edge));
                SampleCubeFaceBilinear(source.Levels[0], p.Face, p.U, p.V, texel);
            }
        return;
    }
    const float maxLevel = float(source.LevelCount - 1u);
    const float alphaMinusOne = alphaSquared - 1.0f;
    const float samples = float(sampleCount);
    // The tangent-frame half vectors, by component, padded to whole batches.
    alignas(16) float tx[kGGXTableSize], ty[kGGXTableSize], tz[kGGXTableSize];
    alignas(16) float lx[kSampleBatch], ly[kSampleBatch], lz[kSampleBatch], nl[kSampleBatch],
        ratio[kSampleBatch], u[kSampleBatch], v[kSampleBatch], fraction[kSampleBatch], edge0[kSampleBatch],
        edge1[kSampleBatch];
    alignas(16) uint32_t face[kSampleBatch], level[kSampleBatch];
    SPositionBatch position0, position1;
    // Edges of every level as floats; the last level stands in as its own next.
    std::vector<float> edges(size_t(source.LevelCount) + 1);
    for (uint32_t k = 0; k < source.LevelCount; ++k)
        edges[k] = float(source.Levels[k].Edge);
    edges[source.LevelCount] = edges[source.LevelCount - 1];
    // With more samples than the table holds, the running sums of each texel
    // wait in the destination and in `weights` between table fills.
    std::vector<float> weights;
    if (sampleCount > kGGXTableSize)
        weights.assign(size_t(band.RowCount) * band.Edge, 0.0f);
    for (uint32_t tableStart = 0; tableStart < sampleCount; tableStart += kGGXTableSize) {
        const uint32_t tableCount = std::min(kGGXTableSize, sampleCount - tableStart);
        const uint32_t padded = (tableCount + kSampleBatch - 1) / kSampleBatch * kSampleBatch;
        for (uint32_t i = 0; i < padded; ++i) {
            SVec3 h = {0.0f, 0.0f, 1.0f}; // padding lanes are computed, never read
            if (i < tableCount) {
                float xi1, xi2;
                HammersleyPoint(tableStart + i, sampleCount, xi1, xi2);
                h = GGXTangentHalfVector(xi1, xi2, alphaSquared);
            }
            tx[i] = h.x;
            ty[i] = h.y;
            tz[i] = h.z;
        }
        const bool firstFill = tableStart == 0, lastFill = sampleCount - tableStart <= kGGXTableSize;
        float* texel = first;
        size_t index = 0;
        for (uint32_t y = band.FirstRow; y < lastRow; ++y)
            for (uint32_t x = 0; x < band.Edge; ++x, texel += C, ++index) {
                const SVec3 n = GetCubeMapTexelDirection(x, y, band.Face, band.Edge);
                const STangentFrame frame = BuildTangentFrame(n);
                const SVec3 t = frame.T, b = frame.B;
                float sum[C];
                float weight = firstFill ? 0.0f : weights[index];
                for (uint32_t c = 0; c < C; ++c)
                    sum[c] = firstFill ? 0.0f : texel[c];
                for (uint32_t batchStart = 0; batchStart < tableCount; batchStart += kSampleBatch) {
                    const uint32_t count = std::min(kSampleBatch, tableCount - batchStart);
                    const float *ex = tx + batchStart, *ey = ty + batchStart, *ez = tz + batchStart;
                    for (uint32_t j = 0; j < kSampleBatch; ++j) {
                        float hx = (b.x * ey[j] + t.x * ex[j]) + n.x * ez[j];
                        float hy = (b.y * ey[j] + t.y * ex[j]) + n.y * ez[j];
                        float hz = (b.z * ey[j] + t.z * ex[j]) + n.z * ez[j];
                        const float r = 1.0f / std::sqrt((hx * hx + hy * hy) + hz * hz);
                        hx = hx * r;
                        hy = hy * r;
                        hz = hz * r;
                        const float h = (n.x * hx + n.y * hy) + n.z * hz;
                        lx[j] = hx * (h + h) - n.x;
                        ly[j] = hy * (h + h) - n.y;
                        lz[j] = hz * (h + h) - n.z;
                        nl[j] = (n.x * lx[j] + n.y * ly[j]) + n.z * lz[j];
                        ratio[j] = SpecularSolidAngleRatio(h, alphaSquared, alphaMinusOne, samples, texelSolidAngle);
                    }
                    SelectCubeFaces(lx, ly, lz, face, u, v);
                    // The level of each sample that counts (log2 is a call, so it stays
                    // out of the vector loops), then the read positions on both levels.
                    for (uint32_t j = 0; j < kSampleBatch; ++j) {
                        const float lod = nl[j] > 0.0f ? SpecularSampleLevel(ratio[j], maxLevel) : 0.0f;
                        level[j] = uint32_t(lod);
                        fraction[j] = lod - float(level[j]);
                        edge0[j] = edges[level[j]];
                        edge1[j] = edges[level[j] + 1];
                    }
                    position0.Compute(u, v, edge0);
                    position1.Compute(u, v, edge1);
                    for (uint32_t j = 0; j < count; ++j) {
                        if (!(nl[j] > 0.0f))
                            continue;
                        const uint32_t k = level[j];
                        float sample[C];
                        if (fraction[j] == 0.0f)
                            SampleCubeFaceAt(source.Levels[k], face[j], position0[j], sample);
                        else
                            SampleCubeFaceTwoLevelsAt(source.Levels[k], source.Levels[k + 1], face[j], position0[j],
                                                      position1[j], fraction[j], sample);
                        weight = weight + nl[j];
                        for (uint32_t c = 0; c < C; ++c)
                            sum[c] = sample[c] * nl[j] + sum[c];
                    }
                }
                if (lastFill) {
                    for (uint32_t c = 0; c < C; ++c)
                        texel[c] = weight > 0.0f ? sum[c] / weight : 0.0f;
                } else {
                    for (uint32_t c = 0; c < C; ++c)
                        texel[c] = sum[c];
                    weights[index] = weight;
                }
            }
    }
}

// A whole specular face (edge destinationEdge, C floats per texel).
template <typename V>
void ComputePrefilteredSpecularFace(const SSpecularSource<V>& source, float alphaSquared, float texelSolidAngle,
                                    uint32_t sampleCount, uint32_t face, uint32_t destinationEdge,
                                    float* destination)
{
    ComputePrefilteredSpecularBand(source, alphaSquared, texelSolidAngle, sampleCount,
                                   SFaceBand{face, destinationEdge, 0, destinationEdge, destination});
}

} // namespace zyntexture::ibl
