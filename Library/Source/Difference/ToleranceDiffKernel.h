// The tolerance difference image's row kernel: the sum over the common
// channels of |normalised first - normalised second| decides one of three
// colours per texel.
#pragma once

#include "Difference/ScaledRows.h"

#include <cmath>
#include <cstddef>

namespace zyntexture {

// Writes 3 bytes (r, g, b) per texel: black where every entry differs by no
// more than round-off (IsRoundOff with stepLimit), as the verdict of the
// metrics counts the same, blue when the tolerance exceeds the sum, red
// otherwise (a NaN against a number makes the sum NaN: red).
inline void ToleranceDiffRow(const double* valuesA, const double* valuesB, size_t count, size_t entries,
                             double tolerance, double stepLimit, uint8_t* out)
{
    for (size_t p = 0; p < count; ++p, out += 3) {
        double sum = 0.0;
        bool same = true;
        for (size_t k = 0; k < entries; ++k, ++valuesA, ++valuesB) {
            sum += std::fabs(DifferenceOf(*valuesA, *valuesB));
            same = same && IsRoundOff(*valuesA, *valuesB, stepLimit);
        }
        const bool within = !same && tolerance > sum;
        out[0] = same || within ? 0 : 255;
        out[1] = 0;
        out[2] = within ? 255 : 0;
    }
}

} // namespace zyntexture
