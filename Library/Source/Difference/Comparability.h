// Whether two textures can be compared texel by texel, and what every
// comparison works from: the channels both hold, where each sits in a texel of
// either texture, and a pixel format made of those channels.
#pragma once

#include "ZYNTexLib/Difference.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <vector>

namespace zyntexture {

// ZYNTexLibChannelName values, ascending, 1 to 4 of them.
using CommonChannelList = std::vector<int32_t>;
// Position (0..3) of each ZYNTexLibChannelName in a texel, -1 when absent.
using ChannelIndexMap = int32_t[eNumChannelNames];

// Appends every channel name 1..8 present (position below 4) in both maps to
// the list, writing its letter into byte k and bitWidth into byte 4 + k of
// format, k being the list length before the append. Bytes not written keep
// their value.
void GetCommonChannels(uint8_t bitWidth, CommonChannelList& list, const ChannelIndexMap mapA,
                       const ChannelIndexMap mapB, ZYNTexLibPixelFormat& format);

// True when both textures have channel-list formats whose named channels are
// all as wide as the channel type and packed from position 0 on, the same
// level-0 width, height and depth, at least one MIP level, array member and
// face, and at least one common channel. Reads headers only. On success the
// maps, the list and the comparison format (common channels at bitWidth) are
// written; the caller passes an empty list and a format of 0.
[[nodiscard]]
bool CheckTexturesComparable(const CZYNTexture& a, const CZYNTexture& b, uint8_t bitWidth,
                             ZYNTexLibPixelFormat& format, CommonChannelList& list, ChannelIndexMap mapA,
                             ChannelIndexMap mapB);

// True when the texture's buffer holds every byte its header describes (and
// at least one).
bool HoldsTexelData(const CZYNTexture& texture);

// Whether the texture's channels are floats (SF or UF).
inline bool IsFloatTexture(const CZYNTexture& texture)
{
    return IsFloatVariableType(texture.GetChannelType());
}

// Whether a channel name is one of the colour channels r, g, b.
constexpr bool IsColourChannel(int32_t channel)
{
    return channel == eRed || channel == eGreen || channel == eBlue;
}

// The mean value of every entry of a record (colourOnly false) or of its r, g
// and b entries, added in entry order; 0 when there is none.
double MeanOfEntries(const SChannelErrors& record, bool colourOnly);

} // namespace zyntexture
