// Stand-ins for the image operations, lighting filters, channel copy and
// difference metrics, which the texture library does not offer yet. Each does
// only what needs no work at all (a resize to the same size, a border of 0)
// and otherwise refuses, so its pipeline step reports its own failure. They
// live in their own namespace so the library's versions can replace them one
// call at a time.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zyntexture::pending {

inline bool ResizeTexture(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, uint32_t)
{
    return width == texture.GetWidth(0) && height == texture.GetHeight(0) && depth == texture.GetDepth(0);
}

inline bool GenerateMipChain(CZYNTexture& texture, uint32_t, uint32_t count)
{
    return count == 1 && texture.GetNumMIPMaps() == 1;
}

inline bool AddMirroredBorder(CZYNTexture&, uint32_t x, uint32_t y)
{
    return x == 0 && y == 0;
}

inline bool ResizeTextureCanvas(CZYNTexture&, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t)
{
    return false;
}

inline bool ConvertEquirectToCubeMap(CZYNTexture&, uint32_t) { return false; }
inline bool MultiplyColourByAlpha(CZYNTexture&) { return false; }
inline bool BleedColourIntoTransparent(CZYNTexture&) { return false; }
inline bool BuildNormalMapFromHeight(CZYNTexture&, float, const std::string&) { return false; }
inline bool TintMipLevels(CZYNTexture&) { return false; }
inline bool GenerateDiffuseIrradianceMap(CZYNTexture&, uint32_t, uint32_t) { return false; }
inline bool GeneratePrefilteredSpecularMap(CZYNTexture&, uint32_t, uint32_t, uint32_t, bool) { return false; }
inline bool CopyTextureChannel(CZYNTexture&, const CZYNTexture&, uint32_t, uint32_t, uint32_t) { return false; }


// The metric record of the difference step: one value per common channel, then
// the total and the colour-channel figure.
struct SChannelError {
    uint32_t Channel = 0; // ZYNTexLibChannelName
    double Value = 0.0;
};
struct SChannelErrors {
    std::vector<SChannelError> Channels;
    double total = 0.0;
    double rgb = 0.0;
};

inline bool ComputeMaxDifference(const CZYNTexture&, const CZYNTexture&, SChannelErrors&) { return false; }
inline bool ComputeMeanError(const CZYNTexture&, const CZYNTexture&, SChannelErrors&) { return false; }
inline bool ComputeRMSError(const CZYNTexture&, const CZYNTexture&, SChannelErrors&) { return false; }
inline bool ComputeStandardDeviation(const CZYNTexture&, const CZYNTexture&, SChannelErrors&) { return false; }
inline bool ComputePSNR(const CZYNTexture&, const CZYNTexture&, SChannelErrors&) { return false; }
// Textures that cannot be compared give an empty difference texture.
inline CZYNTexture CreateColourDiffTexture(const CZYNTexture&, const CZYNTexture&, float, float) { return {}; }
inline CZYNTexture CreateToleranceDiffTexture(const CZYNTexture&, const CZYNTexture&, float) { return {}; }
inline CZYNTexture CreateBlendDiffTexture(const CZYNTexture&, const CZYNTexture&, float) { return {}; }

} // namespace zyntexture::pending
