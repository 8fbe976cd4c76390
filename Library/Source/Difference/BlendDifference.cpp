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
    const uint32_t secondType = second.GetChannelType();
    const uint32_t secondChannels = GetChannelCount(second.GetPixelFormat());
    const SDifferenceOutput output{8, UnsignedByte, false, 0};
    return BuildDifferenceTexture(first, second, output,
                                  [&](auto tagA, const auto* a, const uint8_t* b, uint8_t* out, uint32_t texels,
                                      const SDifferencePair& pair) {
                                      using VA = decltype(tagA);
                                      BlendDiffKernel<VA>(a, b, out, pair.mapA, pair.mapB, pair.list, texels,
                                                          weight, secondType, secondChannels);
                                  });
}

} // namespace zyntexture
