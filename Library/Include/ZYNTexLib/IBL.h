// Image-based lighting filters: a cube map (six square faces, depth 1, any
// number of array members, uncompressed channels exactly as wide as the
// variable type) becomes a mipmapped float cube map for physically based
// rendering. The results are normalised (1.0 is the full scale of an integer
// source, -1.0 the lowest of a signed one; float sources keep their values),
// are linear, and carry no metadata. Every texel is sampled at its centre.
// Both spread bands of face rows over the worker pool, on at most `jobs`
// threads (the calling thread among them; 0 = the whole pool, 1 = the calling
// thread alone); the result does not depend on how many threads take part. On refusal they return false and
// leave the texture as it was; allocation failure (a huge output) propagates
// as std::bad_alloc, again with the texture unchanged.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

// Largest sample count of the diffuse filter: its table of about 10 x samples
// directions (16 bytes each) stays near 10 MB.
constexpr uint32_t kMaxDiffuseIrradianceSamples = 65536;
// Largest sample count of the specular filter: the work grows with samples
// per texel, and this many already takes seconds on a small cube.
constexpr uint32_t kMaxPrefilteredSpecularSamples = 65536;

// Replaces the cube map by its diffuse irradiance map of edge
// min(source edge, dimensions) with the full MIP chain, every level the
// cosine-weighted mean of the environment over the hemisphere around each
// texel's direction (a constant environment comes back unchanged). samples
// sets the angular resolution (about sqrt(samples) steps per radian). A
// single-level source first gets its MIP chain. False for a zero dimensions
// or more than kMaxDiffuseIrradianceSamples samples.
[[nodiscard]]
bool GenerateDiffuseIrradianceMap(CZYNTexture& texture, uint32_t samples, uint32_t dimensions, uint32_t jobs = 0);

// Replaces the cube map by its GGX-prefiltered specular map of edge
// min(source edge, dimensions): the full chain without its levelsToDiscard
// smallest levels (at least one level), roughness rising linearly from the
// first level to 1 at the last. The first level has roughness 0 (a mirror
// copy) unless excludeRoughnessZero; then it has 1 / (levels - 1), 0.5 for
// two levels, and a single level has 1. samples importance samples per texel (0
// is taken as 1). False for a zero dimensions or more than
// kMaxPrefilteredSpecularSamples samples.
[[nodiscard]]
bool GeneratePrefilteredSpecularMap(CZYNTexture& texture, uint32_t samples, uint32_t dimensions,
                                    uint32_t levelsToDiscard, bool excludeRoughnessZero, uint32_t jobs = 0);

} // namespace zyntexture
