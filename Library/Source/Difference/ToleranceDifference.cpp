/*
 * Builds the tolerance difference image as an RGB8 texture. BuildDifferenceTexture hands each row
 * of scaled values to ToleranceDiffRow, with the common channel count as entries per texel.
 */
#include "Difference/DifferenceTextureFrame.h"
#include "Difference/ToleranceDiffKernel.h"
#include "ZYNTexLib/Difference.h"

namespace zyntexture {

CZYNTexture CreateToleranceDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float tolerance)
{
    const SDifferenceOutput output{8, UnsignedByteNorm, true, PixelFormats::RGB8};
    return BuildDifferenceTexture(
        first, second, output,
        [&](const double* a, const double* b, size_t count, uint8_t* out, const CommonChannelList& list,
            double stepLimit) { ToleranceDiffRow(a, b, count, list.size(), tolerance, stepLimit, out); });
}

} // namespace zyntexture
