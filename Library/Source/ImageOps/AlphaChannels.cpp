/*
 * Finds, from a format's channel index map, where alpha and the colour channels (red, green and
 * blue, else luminance alone) sit within one texel, and fills out only when every one of those
 * positions lies inside the texel's channel count.
 */
#include "AlphaChannels.h"

namespace zyntexture {

bool FindAlphaTexel(uint64_t pixelFormat, SAlphaTexel& out)
{
    int32_t map[eNumChannelNames];
    // Casting to unsigned turns a negative map entry into a huge value, so this single test
    // rejects both negative entries and positions past 3.
    if (!GetChannelIndexMap(pixelFormat, map) || uint32_t(map[eAlpha]) > 3u)
        return false;
    const auto inTexel = [&](ZYNTexLibChannelName name) { return uint32_t(map[name]) <= 3u; };
    SAlphaTexel found;
    found.A = uint32_t(map[eAlpha]);
    found.Stride = GetChannelCount(pixelFormat);
    if (inTexel(eRed) && inTexel(eGreen) && inTexel(eBlue)) {
        found.Colour[0] = uint32_t(map[eRed]);
        found.Colour[1] = uint32_t(map[eGreen]);
        found.Colour[2] = uint32_t(map[eBlue]);
        found.ColourCount = 3;
    } else if (inTexel(eLuminance)) {
        found.Colour[0] = uint32_t(map[eLuminance]);
        found.ColourCount = 1;
    } else {
        return false;
    }
    // A gap before a named channel would put it past the texel.
    for (uint32_t k = 0; k < found.ColourCount; ++k)
        if (found.Colour[k] >= found.Stride)
            return false;
    if (found.A >= found.Stride)
        return false;
    // On any false return out keeps its previous contents.
    out = found;
    return true;
}

} // namespace zyntexture
