// The inner kernel of the interpolated-block search: the error of a block
// from its entries' rows of byte distances (16 pixels a row). The vector path
// (SSE2, which every x86-64 machine has) and the plain reference give the
// same integers; a test compares them.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyntexture {

// The sum over the 16 lanes of the square of the least distance among eight
// rows (each 16 bytes).
inline uint32_t NearestRowsErrorReference(const uint8_t* const rows[8])
{
    uint32_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t best = rows[0][k];
        for (uint32_t r = 1; r < 8; ++r)
            best = rows[r][k] < best ? rows[r][k] : best;
        total += best * best;
    }
    return total;
}

#if defined(__SSE2__)
// The sum of the squares of 16 bytes: squares below 2^16, pairs of them
// summed in 32 bits by pmaddwd.
inline uint32_t SumOfSquaredBytes(__m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(sum));
}
#endif

inline uint32_t NearestRowsError(const uint8_t* const rows[8])
{
#if defined(__SSE2__)
    const auto row = [&](uint32_t r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r])); };
    const __m128i best = _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(row(0), row(1)), _mm_min_epu8(row(2), row(3))),
                                      _mm_min_epu8(_mm_min_epu8(row(4), row(5)), _mm_min_epu8(row(6), row(7))));
    return SumOfSquaredBytes(best);
#else
    return NearestRowsErrorReference(rows);
#endif
}

// The summed square of how far the 16 byte values lie beyond x: above it
// (above) or below it; with ends, each distance is at most the value's
// distance to the nearer end of the byte range on that side (255 above, 0
// below).
inline uint32_t BeyondErrorReference(const uint8_t lanes[16], uint8_t x, bool above, bool withEnds)
{
    uint32_t total = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t v = lanes[k];
        const uint8_t beyond = above ? uint8_t(v > x ? v - x : 0) : uint8_t(v < x ? x - v : 0);
        const uint8_t end = above ? uint8_t(255 - v) : v;
        const uint32_t d = withEnds && end < beyond ? end : beyond;
        total += d * d;
    }
    return total;
}

inline uint32_t BeyondError(const uint8_t lanes[16], uint8_t x, bool above, bool withEnds)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)), c = _mm_set1_epi8(char(x));
    // Saturating differences are the distances beyond x (0 on the near side);
    // 255 - v is the complement of v.
    const __m128i beyond = above ? _mm_subs_epu8(v, c) : _mm_subs_epu8(c, v);
    const __m128i end = above ? _mm_xor_si128(v, _mm_set1_epi8(char(0xFF))) : v;
    return SumOfSquaredBytes(withEnds ? _mm_min_epu8(beyond, end) : beyond);
#else
    return BeyondErrorReference(lanes, x, above, withEnds);
#endif
}

// The indices of the plain eight-value block with e0 = hi and e1 = lo (lo <
// hi, values within them): each value to the nearest of the eight steps
// between the extremes, three bits per pixel.
inline uint64_t StepIndicesReference(const int32_t values[16], int32_t lo, int32_t hi)
{
    static const uint64_t kIndexOfStep[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    uint64_t indices = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const float t = float((values[k] - lo) * 7) / float(hi - lo);
        uint32_t step = 0;
        while (step < 7 && t >= float(step) + 0.5f)
            ++step;
        indices |= kIndexOfStep[step] << (3 * k);
    }
    return indices;
}

// The same divisions in float lanes; the step is the count of thresholds
// step + 1/2 that t reaches (they rise, so that is where the reference's scan
// stops).
inline uint64_t StepIndices(const int32_t values[16], int32_t lo, int32_t hi)
{
#if defined(__SSE2__)
    const __m128 range = _mm_set1_ps(float(hi - lo));
    const __m128i low = _mm_set1_epi32(lo), one = _mm_set1_epi32(1);
    alignas(16) int32_t index[16];
    for (uint32_t g = 0; g < 4; ++g) {
        const __m128i v = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 4 * g)), low);
        // (v - lo) * 7 as 8 (v - lo) - (v - lo): SSE2 has no 32-bit multiply.
        const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_slli_epi32(v, 3), v)), range);
        __m128i step = _mm_setzero_si128();
        for (uint32_t s = 0; s < 7; ++s)
            step = _mm_sub_epi32(step, _mm_castps_si128(_mm_cmpge_ps(t, _mm_set1_ps(float(s) + 0.5f))));
        // Step 0 is index 1, step 7 index 0, the others 8 - step.
        const __m128i inner = _mm_sub_epi32(_mm_set1_epi32(8), step);
        const __m128i first = _mm_cmpeq_epi32(step, _mm_setzero_si128()), last = _mm_cmpeq_epi32(step, _mm_set1_epi32(7));
        const __m128i out = _mm_andnot_si128(last, _mm_or_si128(_mm_and_si128(first, one), _mm_andnot_si128(first, inner)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * g), out);
    }
    uint64_t indices = 0;
    for (uint32_t k = 0; k < 16; ++k)
        indices |= uint64_t(index[k]) << (3 * k);
    return indices;
#else
    return StepIndicesReference(values, lo, hi);
#endif
}

} // namespace zyntexture
