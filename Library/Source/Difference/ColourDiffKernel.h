// The colour difference image's row kernel: for every texel and common
// channel, offset + min(1, |x * multiplier|), and (1 - that) + offset in
// alpha, x being the first texture's normalised value minus the second's.
#pragma once

#include "Difference/ScaledRows.h"

#include <cmath>
#include <cstddef>

namespace zyntexture {

// Writes count x entries floats to out, texel by texel, entry k being the
// channel list[k]. Double precision throughout; only the stored value is
// rounded to float. A NaN against a number gives NaN.
inline void ColourDiffRow(const double* valuesA, const double* valuesB, size_t count,
                          const CommonChannelList& list, double multiplier, double offset, float* out)
{
    const size_t entries = list.size();
    for (size_t p = 0; p < count; ++p)
        for (size_t k = 0; k < entries; ++k, ++valuesA, ++valuesB) {
            double d = std::fabs(DifferenceOf(*valuesA, *valuesB) * multiplier);
            if (d > 1.0)
                d = 1.0;
            *out++ = float(list[k] == int32_t(eAlpha) ? (1.0 - d) + offset : offset + d);
        }
}

} // namespace zyntexture
