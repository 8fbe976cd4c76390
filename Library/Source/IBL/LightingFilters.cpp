#include "LightingFilters.h"

#include "ImageOps/MipChain.h"
#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/IBL.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zyntexture {
namespace ibl {
namespace {

constexpr uint32_t kLinearFilter = 1;

// The checks both filters make before touching anything: a channel list of
// exactly-as-wide channels with a texel variant, at least six square faces of
// depth 1, at least one level, and data for every level.
bool IsFilterableCubeMap(const CZYNTexture& texture)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    if (texture.GetNumFaces() < 6)
        return false;
    if (texture.GetNumMIPMaps() == 0 || texture.GetNumArrayMembers() == 0)
        return false;
    if (std::max(1u, texture.Header.Width) != std::max(1u, texture.Header.Height))
        return false;
    if (std::max(1u, texture.Header.Depth) > 1)
        return false;
    const uint64_t size = texture.GetDataSize();
    if (size == 0 || texture.Data.size() < size)
        return false;
    return DispatchTexelVariant(texture, [](auto) {});
}

// The float cube map both filters write: the source's channel letters at 32
// bits, SF, linear, no flags or metadata, edge `edge`, `levels` levels.
CZYNTexture MakeFloatCubeMap(const CZYNTexture& source, uint32_t edge, uint32_t levels)
{
    const uint64_t format = source.GetPixelFormat();
    const uint32_t channels = GetChannelCount(format);
    uint64_t floatFormat = 0;
    for (uint32_t i = 0; i < channels; ++i)
        floatFormat |= (format & (0xFFull << (8 * i))) | (uint64_t(32) << (32 + 8 * i));
    CZYNTextureHeader header;
    header.Header.PixelFormat = floatFormat;
    header.SetChannelType(SignedFloat);
    header.Header.Width = edge;
    header.Header.Height = edge;
    header.Header.Depth = 1;
    header.Header.NumArrayMembers = source.GetNumArrayMembers();
    header.Header.NumFaces = 6;
    header.Header.NumMIPMaps = levels;
    return CZYNTexture(header);
}

// A single-level source gets its full chain before it is read.
bool EnsureMipChain(CZYNTexture& texture, uint32_t jobs)
{
    if (texture.GetNumMIPMaps() != 1)
        return true;
    return GenerateMipChain(texture, kLinearFilter, 0xFFFFFFFFu, jobs);
}

// Level k of array member a; the driver has checked that it exists.
template <typename V> SCubeLevel<V> CubeLevel(const CZYNTexture& texture, uint32_t k, uint32_t a)
{
    return {reinterpret_cast<const typename V::Element*>(texture.GetDataPtr(k, a, 0, 0)), texture.GetWidth(k)};
}

// Each job takes a band of rows worth about this many samples, so that the
// large faces of level 0 spread over every thread.
constexpr uint64_t kSamplesPerJob = uint64_t(1) << 20;

// The bands of every face of every level, queued first and run together once
// all are known, so that the job limit covers the whole filter.
using FaceBandJobs = std::vector<std::function<void()>>;

// Adds one job per band of every face of level `level` (edge `edge`) of
// member `member` in the result; run(band) fills one band.
template <typename Run>
void AddFaceBands(FaceBandJobs& jobs, CZYNTexture& result, uint32_t level, uint32_t member, uint32_t edge,
                  uint64_t samplesPerTexel, const Run& run)
{
    const uint64_t perRow = uint64_t(edge) * std::max<uint64_t>(1, samplesPerTexel);
    const uint32_t rows = uint32_t(std::clamp<uint64_t>(kSamplesPerJob / perRow, 1, edge));
    for (uint32_t f = 0; f < 6; ++f) {
        float* destination = reinterpret_cast<float*>(result.GetDataPtr(level, member, f, 0));
        for (uint32_t first = 0; first < edge; first += rows) {
            const SFaceBand band{f, edge, first, std::min(rows, edge - first), destination};
            jobs.push_back([run, band] { run(band); });
        }
    }
}

void RunFaceBands(CWorkerPool& pool, const FaceBandJobs& bands, uint32_t jobs)
{
    ParallelFor(pool, uint32_t(bands.size()), jobs, [&bands](uint32_t i) { bands[i](); });
}

uint32_t FullChainLevels(uint32_t edge)
{
    return uint32_t(std::log2(double(edge))) + 1u;
}

} // namespace

void BuildHemisphereSampleTable(float step, std::vector<SHemisphereSample>& table)
{
    const uint64_t rows = uint64_t(1.5707964f / step) + 1u;
    const uint64_t columns = uint64_t(6.2831855f / step) + 1u;
    if (table.capacity() < rows * columns)
        table.reserve(size_t(rows * columns));
    float theta = 0.0f;
    for (uint64_t r = 0; r < rows; ++r) {
        const float cosTheta = std::cos(theta), sinTheta = std::sin(theta);
        const float weight = sinTheta * cosTheta;
        float phi = 0.0f;
        for (uint64_t c = 0; c < columns; ++c) {
            table.push_back({std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta, weight});
            phi += step;
        }
        theta += step;
    }
}

bool GenerateDiffuseIrradianceMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                  uint32_t jobs)
{
    if (dimensions == 0 || samples > kMaxDiffuseIrradianceSamples || !IsFilterableCubeMap(texture))
        return false;
    const uint32_t e0 = std::max(1u, texture.Header.Width);
    const float root = std::sqrt(float(samples));
    const uint32_t n = uint32_t(std::max(1.0f, root));
    const float step = 1.0f / float(n);

    // Everything that allocates comes before the source is touched, so a
    // failed allocation leaves it as it was.
    std::vector<SHemisphereSample> table;
    BuildHemisphereSampleTable(step, table);
    float weightSum = 0.0f;
    for (const SHemisphereSample& s : table)
        weightSum = s.Weight + weightSum;
    const SHemisphereBatches split = SplitHemisphereTable(table);
    const uint32_t edge = std::min(e0, dimensions);
    CZYNTexture result = MakeFloatCubeMap(texture, edge, FullChainLevels(edge));

    if (!EnsureMipChain(texture, jobs))
        return false;
    const uint32_t levels = texture.GetNumMIPMaps();
    float v = std::log2(float(e0) / float(n)) + 1.0f;
    if (v < 0.0f)
        v = 0.0f;
    else if (v > float(levels - 1u))
        v = float(levels - 1u);
    const uint32_t b = uint32_t(v);
    const float fraction = v - float(b);

    const CZYNTexture& source = texture;
    FaceBandJobs bands;
    const SHemisphereBatches* batches = &split;
    const size_t count = table.size();
    const bool dispatched = DispatchTexelVariant(source, [&](auto variant) {
        using V = decltype(variant);
        for (uint32_t m = 0; m < result.GetNumMIPMaps(); ++m) {
            const uint32_t destinationEdge = std::max(1u, edge >> m);
            for (uint32_t a = 0; a < result.GetNumArrayMembers(); ++a) {
                SDiffuseSource<V> input;
                input.Level = CubeLevel<V>(source, b, a);
                if (fraction > 0.0f)
                    input.Next = CubeLevel<V>(source, b + 1u, a);
                input.Fraction = fraction;
                AddFaceBands(bands, result, m, a, destinationEdge, count, [=](const SFaceBand& band) {
                    ComputeDiffuseIrradianceBand<V>(input, *batches, weightSum, band);
                });
            }
        }
    });
    if (!dispatched)
        return false;
    RunFaceBands(pool, bands, jobs);
    texture = std::move(result);
    return true;
}

bool GeneratePrefilteredSpecularMap(CWorkerPool& pool, CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                    uint32_t levelsToDiscard, bool excludeRoughnessZero, uint32_t jobs)
{
    if (dimensions == 0 || samples > kMaxPrefilteredSpecularSamples || !IsFilterableCubeMap(texture))
        return false;
    const uint32_t e0 = std::max(1u, texture.Header.Width);
    const uint32_t edge = std::min(e0, dimensions);
    const uint32_t chain = FullChainLevels(edge) - 1u;
    const uint32_t levels = chain - std::min(levelsToDiscard, chain) + 1u;
    CZYNTexture result = MakeFloatCubeMap(texture, edge, levels);

    if (!EnsureMipChain(texture, jobs))
        return false;
    const uint32_t sampleCount = samples == 0 ? 1u : samples;
    const float texelSolidAngle = CubeTexelSolidAngle(e0);

    FaceBandJobs bands;
    const bool dispatched = DispatchTexelVariant(texture, [&](auto variant) {
        using V = decltype(variant);
        // Every level of every array member, resolved once; the jobs index it.
        std::vector<std::vector<SCubeLevel<V>>> members(texture.GetNumArrayMembers());
        for (uint32_t a = 0; a < texture.GetNumArrayMembers(); ++a)
            for (uint32_t k = 0; k < texture.GetNumMIPMaps(); ++k)
                members[a].push_back(CubeLevel<V>(texture, k, a));
        for (uint32_t i = 0; i < levels; ++i) {
            const uint32_t destinationEdge = std::max(1u, edge >> i);
            const float r = SpecularRoughness(i, levels, excludeRoughnessZero);
            const float alphaSquared = ((r * r) * r) * r;
            const uint64_t perTexel = alphaSquared == 0.0f ? 1u : sampleCount;
            for (uint32_t a = 0; a < result.GetNumArrayMembers(); ++a) {
                const SSpecularSource<V> input{members[a].data(), uint32_t(members[a].size())};
                AddFaceBands(bands, result, i, a, destinationEdge, perTexel, [=](const SFaceBand& band) {
                    ComputePrefilteredSpecularBand<V>(input, alphaSquared, texelSolidAngle, sampleCount, band);
                });
            }
        }
        RunFaceBands(pool, bands, jobs);
    });
    if (!dispatched)
        return false;
    texture = std::move(result);
    return true;
}

} // namespace ibl

bool GenerateDiffuseIrradianceMap(CZYNTexture& texture, uint32_t samples, uint32_t dimensions, uint32_t jobs)
{
    return ibl::GenerateDiffuseIrradianceMap(CWorkerPool::GetInstance(), texture, samples, dimensions, jobs);
}

bool GeneratePrefilteredSpecularMap(CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                    uint32_t levelsToDiscard, bool excludeRoughnessZero, uint32_t jobs)
{
    return ibl::GeneratePrefilteredSpecularMap(CWorkerPool::GetInstance(), texture, samples, dimensions,
                                               levelsToDiscard, excludeRoughnessZero, jobs);
}

} // namespace zyntexture
