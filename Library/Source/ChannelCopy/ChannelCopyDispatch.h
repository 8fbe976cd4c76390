// The choice of the channel-copy kernel instance for one image: the source's
// texel variant picks the dispatcher (at compile time), the destination's
// variable type and channel count pick the instance within it (at run time,
// once per image).
#pragma once

#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>

namespace zyntexture {

// Runs CopyChannelKernel<Src, Dst> for the destination variant Dst of
// (destinationVariableType, destinationChannelCount) on one image and returns
// its result. False, nothing touched, for a variable type above 13 or a count
// outside 1..4. destinationData points to elements of the destination's type.
template <typename Src>
bool DispatchCopyChannelKernel(uint32_t destinationVariableType, uint32_t destinationChannelCount,
                               const typename Src::Element* sourceData, void* destinationData, uint32_t width,
                               uint32_t height, uint32_t depth, const ZYNTexLibChannelName* destinationChannel,
                               const ZYNTexLibChannelName* sourceChannel, const int32_t* sourceChannelIndices,
                               const int32_t* destinationChannelIndices);

} // namespace zyntexture
