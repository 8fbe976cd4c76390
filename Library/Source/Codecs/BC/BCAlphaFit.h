// The endpoint and index search of the interpolated block (BC3 alpha, BC4 and
// BC5 channels): the block whose decoded values are nearest (summed squared
// error) to 16 source values.
#pragma once

#include <cstdint>

namespace zyntexture {

// An interpolated block's contents: endpoint bytes and the 48 index bits.
struct SAlphaBlockFit {
    uint8_t E0 = 0, E1 = 0;
    uint64_t Indices = 0;
    uint64_t Error = 0;
    // Error is below that of eight values between the extreme values, each
    // value on its nearest entry.
    bool BelowExtremes = false;
};

// The summed squared error of 16 values (signed bytes when isSigned) against
// the block with endpoint bytes e0, e1 and the given 3-bit indices.
uint64_t AlphaBlockError(const int32_t values[16], uint8_t e0, uint8_t e1, uint64_t indices, bool isSigned);

// Searches endpoints and indices in both the eight-value and the six-value
// mode and returns the one with the lower error (eight values on a tie). The
// values must not all be equal.
SAlphaBlockFit FitAlphaBlock(const int32_t values[16], bool isSigned);

} // namespace zyntexture
