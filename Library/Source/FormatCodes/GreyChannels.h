// Grey textures in containers whose codes know no luminance: the same bytes
// stored as red (and green for alpha), the nearest layout such codes name.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

namespace zyntexture {

// r for l and r g for l a (same widths); 0 for every other format.
constexpr ZYNTexLibPixelFormat GreyStoredAsRed(ZYNTexLibPixelFormat format)
{
    if (ChannelLetterAt(format, 0) != 'l' || ChannelLetterAt(format, 2) != 0 || ChannelLetterAt(format, 3) != 0)
        return 0;
    const uint8_t second = ChannelLetterAt(format, 1);
    if (second != 0 && second != 'a')
        return 0;
    return MakePixelFormat('r', second ? 'g' : 0, 0, 0, ChannelWidthAt(format, 0), ChannelWidthAt(format, 1), 0, 0);
}

} // namespace zyntexture
