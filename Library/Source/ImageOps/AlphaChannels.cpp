#include "AlphaChannels.h"

namespace zyntexture {

bool FindRGBAPositions(uint64_t pixelFormat, SRGBAPositions& out)
{
    int32_t map[eNumChannelNames];
    if (!GetChannelIndexMap(pixelFormat, map))
        return false;
    const int32_t wanted[4] = {map[eRed], map[eGreen], map[eBlue], map[eAlpha]};
    for (int32_t position : wanted)
        if (uint32_t(position) > 3u)
            return false;
    out = SRGBAPositions{uint32_t(wanted[0]), uint32_t(wanted[1]), uint32_t(wanted[2]), uint32_t(wanted[3])};
    return true;
}

} // namespace zyntexture
