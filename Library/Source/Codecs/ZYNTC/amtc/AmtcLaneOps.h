// The vector operations the lane kernels (4 and 2 bpp) are written over,
// and the pieces of their solve sums they share. Included by the kernels'
// files only, which are built optimised.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcWindow.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include <cstdint>

namespace zyntexture {
namespace amtclanes {

// The AVX2 instantiations are only ever inlined into the AVX2 entries
// (flatten), where no vector crosses a call: GCC's ABI note does not apply.
// (It is given where templates are instantiated, at the end of the kernel's
// file, so it stays off to the end of the file that includes this.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
// Unoptimised, GCC does not flatten: the kernel would pass AVX2 vectors to
// and from code built for the base target, and compute garbage.
#if !defined(__OPTIMIZE__)
#error "the lane kernels must be built optimised (the build gives this file -O3)"
#endif
#endif

// The vector operations of the lane kernel: half a group (SSE2) or a whole
// one (AVX2: the second half in the upper 128 bits; every operation below
// works within 128-bit halves, so each half computes exactly what the SSE2
// build computes for it).
struct Sse2Ops {
    using V = __m128i;
    static constexpr uint32_t Lanes = 8;
    static V Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    static V LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, V v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    static V Set16(int16_t x) { return _mm_set1_epi16(x); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V Equal16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V Max16(V a, V b) { return _mm_max_epi16(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    template <int N> static V Srl16(V a) { return _mm_srli_epi16(a, N); }
    template <int N> static V Sra16(V a) { return _mm_srai_epi16(a, N); }
    template <int N> static V Sll16(V a) { return _mm_slli_epi16(a, N); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    // mask ? x : y, masks all ones or all zeros a lane.
    static V Blend(V mask, V x, V y) { return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y)); }
    static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V UnpackLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static V UnpackHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static V UnpackLo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    static V UnpackHi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
    static V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V Greater32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V Min32(V a, V b) { return Blend(_mm_cmpgt_epi32(a, b), b, a); }
    static V Pack32(V a, V b) { return _mm_packs_epi32(a, b); }
    static int Mask(V a) { return _mm_movemask_epi8(a); }
    static __m128i Fold(V v) { return v; }
};

// GCC only: clang refuses AVX vectors in the shared kernel template, which is
// compiled for the default target before it is inlined into the AVX2 entry;
// a clang build (the fuzzing one) runs the SSE2 kernel.
#if defined(__GNUC__) && !defined(__clang__)
#define ZYNTEXLIB_AMTC_AVX2 1
#define ZYNTEXLIB_AVX2 __attribute__((target("avx2")))
struct Avx2Ops {
    using V = __m256i;
    static constexpr uint32_t Lanes = 16;
    ZYNTEXLIB_AVX2 static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    ZYNTEXLIB_AVX2 static V LoadU(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    ZYNTEXLIB_AVX2 static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    ZYNTEXLIB_AVX2 static V Set16(int16_t x) { return _mm256_set1_epi16(x); }
    ZYNTEXLIB_AVX2 static V Zero() { return _mm256_setzero_si256(); }
    ZYNTEXLIB_AVX2 static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    ZYNTEXLIB_AVX2 static V Equal16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    template <int N> ZYNTEXLIB_AVX2 static V Srl16(V a) { return _mm256_srli_epi16(a, N); }
    template <int N> ZYNTEXLIB_AVX2 static V Sra16(V a) { return _mm256_srai_epi16(a, N); }
    template <int N> ZYNTEXLIB_AVX2 static V Sll16(V a) { return _mm256_slli_epi16(a, N); }
    ZYNTEXLIB_AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
    ZYNTEXLIB_AVX2 static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    ZYNTEXLIB_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    ZYNTEXLIB_AVX2 static V Blend(V mask, V x, V y) { return _mm256_blendv_epi8(y, x, mask); }
    ZYNTEXLIB_AVX2 static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackLo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    ZYNTEXLIB_AVX2 static V UnpackHi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
    ZYNTEXLIB_AVX2 static V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    ZYNTEXLIB_AVX2 static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    ZYNTEXLIB_AVX2 static V Greater32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    ZYNTEXLIB_AVX2 static V Min32(V a, V b) { return _mm256_min_epi32(a, b); }
    ZYNTEXLIB_AVX2 static V Pack32(V a, V b) { return _mm256_packs_epi32(a, b); }
    ZYNTEXLIB_AVX2 static int Mask(V a) { return _mm256_movemask_epi8(a); }
    ZYNTEXLIB_AVX2 static __m128i Fold(V v)
    {
        return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
};
#endif

// Importance-128 solve sums in 32-bit lanes (scaled by 128^2 at the end),
// and the same for importance-1 lanes: a weight is at most 8 x 64, a
// residual at most 255 either way. `Channels` 3: the alpha residuals are
// all zero (their sums stay zero).
template <typename Ops, int Channels = 4, typename V>
inline void AddLaneTerms(V sums[AmtcEndpointSums::kCount], const V& a, const V& b, const V r[4])
{
    using S = AmtcEndpointSums;
    sums[S::kT] = Ops::Add32(sums[S::kT], Ops::Madd(a, a));
    sums[S::kU] = Ops::Add32(sums[S::kU], Ops::Madd(b, b));
    sums[S::kV] = Ops::Add32(sums[S::kV], Ops::Madd(a, b));
#pragma GCC unroll 4
    for (int c = 0; c < Channels; ++c) {
        sums[S::kG + c] = Ops::Add32(sums[S::kG + c], Ops::Madd(a, r[c]));
        sums[S::kF + c] = Ops::Add32(sums[S::kF + c], Ops::Madd(b, r[c]));
    }
}

// The totals of four vectors of 32-bit lanes.
template <typename Ops, typename V>
inline __m128i SumFour(const V& v0, const V& v1, const V& v2, const V& v3)
{
    const V s01 = Ops::Add32(Ops::UnpackLo32(v0, v1), Ops::UnpackHi32(v0, v1));
    const V s23 = Ops::Add32(Ops::UnpackLo32(v2, v3), Ops::UnpackHi32(v2, v3));
    return Ops::Fold(Ops::Add32(Ops::UnpackLo64(s01, s23), Ops::UnpackHi64(s01, s23)));
}

// The solve sums of a kernel's lane sums (out: one spare entry).
template <typename Ops, typename V>
inline void SumLanes(const V v[AmtcEndpointSums::kCount], int32_t out[AmtcEndpointSums::kCount + 1])
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SumFour<Ops>(v[0], v[1], v[2], v[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), SumFour<Ops>(v[4], v[5], v[6], v[7]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), SumFour<Ops>(v[8], v[9], v[10], Ops::Zero()));
}

// The total of four non-negative 32-bit lanes.
inline int64_t Total64(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i s = _mm_add_epi64(_mm_unpacklo_epi32(v, zero), _mm_unpackhi_epi32(v, zero));
    return _mm_cvtsi128_si64(_mm_add_epi64(s, _mm_unpackhi_epi64(s, s)));
}

// Each channel of each of the nine blocks' working colours (A then B) in
// eight lanes; the centre's records count 0, so that its share stays out
// of the bases. Returns whether every other block's colours have alpha 15.
inline bool SplatBlockColours(const AmtcWindowBases& colours, __m128i colour[9][8])
{
    bool opaque = true;
    for (int b = 0; b < 9; ++b) {
        const int32_t(*c)[4] = colours.Colours[b];
        if (!colours.Centre[b])
            opaque = opaque && c[0][3] == 15 && c[1][3] == 15;
        for (int ch = 0; ch < 8; ++ch)
            colour[b][ch] = _mm_set1_epi16(colours.Centre[b] ? 0 : int16_t(c[ch / 4][ch % 4]));
    }
    return opaque;
}

// Eight lanes of the colours of `blocks` (bit b: block b) weighted by
// weightOf(b), channel ch to base + ch x stride, and the weight of the
// centre's records to centre. Every product and sum stays below 64 x 31.
template <typename WeightOf>
inline void SumBlockColours(const __m128i colour[9][8], const bool centreBlock[9], uint32_t blocks,
                            const WeightOf& weightOf, int16_t* base, uint32_t stride, int16_t* centre)
{
    __m128i acc[8], centreWeight = _mm_setzero_si128();
    for (int ch = 0; ch < 8; ++ch)
        acc[ch] = _mm_setzero_si128();
    for (; blocks != 0; blocks &= blocks - 1) {
        const int b = __builtin_ctz(blocks);
        const __m128i w = weightOf(b);
        for (int ch = 0; ch < 8; ++ch)
            acc[ch] = _mm_add_epi16(acc[ch], _mm_mullo_epi16(w, colour[b][ch]));
        if (centreBlock[b])
            centreWeight = _mm_add_epi16(centreWeight, w);
    }
    for (int ch = 0; ch < 8; ++ch)
        _mm_store_si128(reinterpret_cast<__m128i*>(base + ch * stride), acc[ch]);
    _mm_store_si128(reinterpret_cast<__m128i*>(centre), centreWeight);
}

} // namespace amtclanes
} // namespace zyntexture
#endif
