/*
 * Builds a colour difference texture, one 32-bit float per common channel, by running
 * ColourDiffRow over each row of the two textures.
 */
#include "Difference/ColourDiffKernel.h"
#include "Difference/DifferenceTextureFrame.h"
#include "ZYNTexLib/Difference.h"

namespace zyntexture {

CZYNTexture CreateColourDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float multiplier,
                                    float offset)
{
    const SDifferenceOutput output{32, SignedFloat, false, 0};
    return BuildDifferenceTexture(
        first, second, output,
        [&](const double* a, const double* b, size_t count, uint8_t* out, const CommonChannelList& list,
            double) {
            // The output row is written as floats, matching the 32-bit SignedFloat format declared
            // above; the last double argument is ignored.
            ColourDiffRow(a, b, count, list, multiplier, offset, reinterpret_cast<float*>(out));
        });
}

} // namespace zyntexture
