// Copying one named channel of another texture into a named channel of a
// texture, over every MIP level, array member and face.
#pragma once

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

namespace zyntexture {

// Replaces the channel *destinationChannel (r, g, b, a or x; l or i write every
// channel but alpha) of every destination texel by the channel *sourceChannel
// of the source texel with the same index (r, g, b, a; l derives the BT.709
// luminance from r, g and b, i the mean of every channel but alpha, x reads
// alpha), rescaled from the source's channel type to the destination's through
// the normalised value: an integer type's largest value and a float's 1.0 are
// full scale, values are rounded to the nearest step and held to the
// destination type's range, so full scale maps to full scale and a copy into
// the same type is exact. A name the source cannot deliver writes 0; a name
// the destination lacks writes nothing. The destination is changed in place,
// its header never.
//
// Both textures must be uncompressed channel lists whose channels are exactly
// as wide as their channel type, and must agree in level-0 size, array members,
// MIP levels and faces. Returns false and leaves the destination unchanged when
// a check fails, a name pointer is null, the source name is not a channel name
// (above 9), or either texture's data does not hold every image; true when
// every image was copied (also when there is none). The third argument is not
// read. Runs on the calling thread and allocates nothing.
[[nodiscard]]
bool CopyTextureChannel(CZYNTexture& destination, const CZYNTexture& source, int unused,
                        const ZYNTexLibChannelName* destinationChannel, const ZYNTexLibChannelName* sourceChannel);

// The same, naming in clipped the values copied into an integer destination
// beyond what it holds (0 or -1 to 1; NaN becomes 0), weighed as they are
// copied.
[[nodiscard]]
bool CopyTextureChannel(CZYNTexture& destination, const CZYNTexture& source,
                        ZYNTexLibChannelName destinationChannel, ZYNTexLibChannelName sourceChannel,
                        SClippedValues& clipped);
// The same, weighing the values against a channel of heldType instead of the
// destination's own: the type a float destination is to be saved in.
[[nodiscard]]
bool CopyTextureChannel(CZYNTexture& destination, const CZYNTexture& source,
                        ZYNTexLibChannelName destinationChannel, ZYNTexLibChannelName sourceChannel,
                        uint32_t heldType, SClippedValues& clipped);

// Adds to clipped what a copy of the source's named channel into a channel
// of heldType would clip of the source's level-0 values, weighed as the copy
// weighs them, writing nothing: the values a resize of the source reads.
// False, nothing added, where the copy would refuse the source (as above).
[[nodiscard]]
bool WeighTextureChannel(const CZYNTexture& source, ZYNTexLibChannelName sourceChannel, uint32_t heldType,
                         SClippedValues& clipped);

// True when CopyTextureChannel reads the named channel of a source in this
// format, as it defines each name (a grey channel, l or i, stands in for r, g
// and b; l is also derived from r, g and b); false when it would write 0 for
// it (d, s, or a channel the format cannot deliver), and for an enumerated
// format. Lets a caller refuse a copy from a source without the channel.
[[nodiscard]] bool CopyReadsChannel(ZYNTexLibPixelFormat format, ZYNTexLibChannelName name);

} // namespace zyntexture
