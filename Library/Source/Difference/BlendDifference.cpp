#include "Difference/BlendDiffKernel.h"
#include "Difference/DifferenceTextureFrame.h"
#include "ZYNTexLib/Difference.h"

namespace zyntexture {

CZYNTexture CreateBlendDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float weight)
{
    // A NaN weight fails both tests and stays NaN: every byte then stores 0.
    if (weight < 0.0f)
        weight = 0.0f;
    else if (weight > 1.0f)
        weight = 1.0f;
    const SDifferenceOutput output{8, UnsignedByteNorm, false, 0};
    return BuildDifferenceTexture(
        first, second, output,
        [&](const double* a, const double* b, size_t count, uint8_t* out, const CommonChannelList& list,
            double) {
            BlendDiffRow(a, b, count, list.size(), weight, out);
        });
}

} // namespace zyntexture
