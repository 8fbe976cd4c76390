// Small SSE2 pieces the core's vector paths share, so that the paths that
// must give the same floats use the very same operations.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace zyntexture {

// A colour word's four bytes (first byte in the first lane) as floats.
inline __m128 BytesToFloats4(uint32_t v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(v));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// Four axes (rows of four) as columns: column c holds every axis's channel c.
inline void AxesAsColumns(const float axes[4][4], __m128 col[4])
{
    for (int k = 0; k < 4; ++k)
        col[k] = _mm_loadu_ps(axes[k]);
    _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
}

// v0 m0 + v1 m1 + v2 m2 + v3 m3, added in that order in every lane: with the
// columns of AxesAsColumns, v's projections on the axes (a lane per axis, as
// the plain sums over channels); with the axes as rows, the colour at the
// projections v.
inline __m128 WeightedRows4(const __m128 m[4], __m128 v)
{
    __m128 p = _mm_mul_ps(_mm_shuffle_ps(v, v, 0x00), m[0]);
    p = _mm_add_ps(p, _mm_mul_ps(_mm_shuffle_ps(v, v, 0x55), m[1]));
    p = _mm_add_ps(p, _mm_mul_ps(_mm_shuffle_ps(v, v, 0xAA), m[2]));
    return _mm_add_ps(p, _mm_mul_ps(_mm_shuffle_ps(v, v, 0xFF), m[3]));
}

} // namespace zyntexture
#endif
