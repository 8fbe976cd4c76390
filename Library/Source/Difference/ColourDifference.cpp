#include "Difference/ColourDiffKernel.h"
#include "Difference/DifferenceTextureFrame.h"
#include "ZYNTexLib/Difference.h"

namespace zyntexture {

CZYNTexture CreateColourDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float multiplier,
                                    float offset)
{
    const int32_t secondType = int32_t(second.GetChannelType());
    const uint32_t secondChannels = GetChannelCount(second.GetPixelFormat());
    const SDifferenceOutput output{32, SignedFloat, false, 0};
    return BuildDifferenceTexture(first, second, output,
                                  [&](auto tagA, const auto* a, const uint8_t* b, uint8_t* out, uint32_t texels,
                                      const SDifferencePair& pair) {
                                      using VA = decltype(tagA);
                                      ColourDiffKernel<VA>(a, b, reinterpret_cast<float*>(out), pair.mapA,
                                                           pair.mapB, pair.list, texels, multiplier, offset,
                                                           secondType, secondChannels);
                                  });
}

} // namespace zyntexture
