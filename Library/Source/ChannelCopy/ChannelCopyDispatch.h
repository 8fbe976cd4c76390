// The two halves of the channel copy of one image, each chosen once per call
// by one texture's texel variant, meeting at rows of normalised doubles.
#pragma once

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/Transcode.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// How to read one texture's images in a channel copy: its variable type and
// channel count (which pick the texel variant) and its channel index map
// (GetChannelIndexMap of its format).
struct SChannelLayout {
    uint32_t variableType = 0;
    uint32_t channels = 0;
    const int32_t* map = nullptr;
};

// Copies one named channel of every texel of the source image into one named
// channel of the destination texel with the same index, rescaled through the
// normalised value (ChannelCopyKernel.h), in place. A
// source name the source cannot deliver (or above 9) writes 0; a destination
// name the destination lacks writes nothing. False, nothing written, for a
// null data pointer or map, or a variable type above 13 or a channel count
// outside 1..4 on either side; true otherwise, also for no texel.
// With clipped, the values that a channel of heldType (an integer one holds
// only 0 or -1 to 1) does not hold are added to it as they are read.
[[nodiscard]]
bool CopyImageChannel(const void* sourceData, const SChannelLayout& source, uint32_t sourceName,
                      void* destinationData, const SChannelLayout& destination, uint32_t destinationName,
                      uint64_t texels, SClippedValues* clipped = nullptr, uint32_t heldType = 0);

// Adds to clipped what a copy of the source image's named channel into a
// channel of heldType would clip, reading it as CopyImageChannel does and
// writing nothing. False for what CopyImageChannel refuses of a source.
[[nodiscard]]
bool WeighImageChannel(const void* sourceData, const SChannelLayout& source, uint32_t sourceName, uint64_t texels,
                       uint32_t heldType, SClippedValues& clipped);

} // namespace zyntexture
