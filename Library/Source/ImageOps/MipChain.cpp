// MIP-chain generation: level 0 kept bit for bit, every further level one
// halving pass from the level just above it.
#include "MipChain.h"

#include "HalvingPass.h"
#include "ImageOpsCommon.h"
#include "ResizeMultiPass.h"

#include <algorithm>

namespace zyntexture {

namespace {
uint32_t FullChainLength(const SExtent& e)
{
    uint32_t largest = std::max({e.Width, e.Height, e.Depth});
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

SExtent Halved(const SExtent& e)
{
    return SExtent{std::max(1u, e.Width >> 1), std::max(1u, e.Height >> 1), std::max(1u, e.Depth >> 1)};
}

// Builds levels 1 .. levels - 1 of surface (a, f) of result from its level 0.
bool BuildSurfaceChain(CZYNTexture& result, uint32_t a, uint32_t f, uint32_t levels, uint32_t filter, uint32_t jobs)
{
    SExtent e = LevelZeroExtent(result);
    for (uint32_t k = 1; k < levels; ++k) {
        const SExtent n = Halved(e);
        const uint8_t* source = result.GetDataPtr(k - 1, a, f, 0);
        uint8_t* destination = result.GetDataPtr(k, a, f, 0);
        bool passed = false;
        const bool dispatched = DispatchTexelVariant(result, [&](auto variant) {
            using V = decltype(variant);
            using T = typename V::Element;
            if (filter == eResampleLinear && source && destination && IsExactHalving(e, n)) {
                HalveSurface<V>(reinterpret_cast<const T*>(source), reinterpret_cast<T*>(destination), n, jobs);
                passed = true;
            } else {
                passed = ScaleOnePass<V>(reinterpret_cast<const T*>(source), reinterpret_cast<T*>(destination), e,
                                         n, filter, jobs);
            }
        });
        if (!dispatched || !passed)
            return false;
        e = n;
    }
    return true;
}
} // namespace

bool GenerateMipChain(CZYNTexture& texture, uint32_t filter, uint32_t count, uint32_t jobs)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    const bool hasLevelZero = texture.GetNumMIPMaps() != 0;
    const SExtent top{std::max(1u, texture.Header.Width), std::max(1u, texture.Header.Height),
                      std::max(1u, texture.Header.Depth)};
    // Without a level 0 there is nothing to halve: one zero-filled level.
    const uint32_t levels = (count == 0 || !hasLevelZero) ? 1 : std::min(count, FullChainLength(top));
    // Surfaces are limited to fewer than 2^32 texels, like those a resize builds.
    if (!ScratchFits(top, top))
        return false;
    const bool hasSurfaces = texture.GetNumArrayMembers() != 0 && texture.GetNumFaces() != 0;
    // A texture that claims a level without holding its bytes is refused
    // rather than read out of bounds.
    if (hasLevelZero && hasSurfaces && !HoldsAllData(texture))
        return false;

    if (levels > 1 && (filter > eResampleCubic || !DispatchTexelVariant(texture, [](auto) {})))
        return false;

    // Level 0 keeps its place at the start of the data, whatever levels follow
    // it, so the chain is built behind it in the texture's own buffer: a large
    // buffer grows without a copy, and no second image is held.
    CZYNTextureHeader header(texture);
    header.Header.NumMIPMaps = levels;
    const uint64_t chainBytes = header.GetDataSize();
    if (chainBytes > texture.Data.max_size())
        return false;
    if (!hasLevelZero || !hasSurfaces) {
        texture.Data.assign(size_t(chainBytes), 0);
    } else {
        texture.Data.reserve(size_t(chainBytes));
        texture.Data.resize(size_t(chainBytes));
    }
    texture.Header.NumMIPMaps = levels;
    texture.SubTextures.clear();
    return levels <= 1 || texture.ForEachSurface([&](uint32_t a, uint32_t f) {
               return BuildSurfaceChain(texture, a, f, levels, filter, jobs);
           });
}

} // namespace zyntexture
