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

inline uint32_t NearestRowsError(const uint8_t* const rows[8])
{
#if defined(__SSE2__)
    const auto row = [&](uint32_t r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r])); };
    const __m128i best = _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(row(0), row(1)), _mm_min_epu8(row(2), row(3))),
                                      _mm_min_epu8(_mm_min_epu8(row(4), row(5)), _mm_min_epu8(row(6), row(7))));
    // Squares below 2^16, pairs of them summed in 32 bits by pmaddwd.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(best, zero), high = _mm_unpackhi_epi8(best, zero);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(sum));
#else
    return NearestRowsErrorReference(rows);
#endif
}

} // namespace zyntexture
