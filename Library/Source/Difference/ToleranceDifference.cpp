#include "Difference/DifferenceTextureFrame.h"
#include "Difference/ToleranceDiffKernel.h"
#include "ZYNTexLib/Difference.h"

namespace zyntexture {

CZYNTexture CreateToleranceDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float tolerance)
{
    const uint32_t secondType = second.GetChannelType();
    const uint32_t secondChannels = GetChannelCount(second.GetPixelFormat());
    const SDifferenceOutput output{8, UnsignedByte, true, PixelFormats::RGB8};
    return BuildDifferenceTexture(first, second, output,
                                  [&](auto tagA, const auto* a, const uint8_t* b, uint8_t* out, uint32_t texels,
                                      const SDifferencePair& pair) {
                                      using VA = decltype(tagA);
                                      ToleranceDiffKernel<VA>(a, b, out, pair.mapA, pair.mapB, pair.list, texels,
                                                              tolerance, secondType, secondChannels);
                                  });
}

} // namespace zyntexture
