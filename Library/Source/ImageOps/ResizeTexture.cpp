// Texture resize: level 0 of every surface resampled in one pass, or in
// halving passes for a filtered reduction, between two scratch buffers.
#include "ImageOpsCommon.h"
#include "ResizeMultiPass.h"
#include "ZYNTexLib/ImageOps.h"

namespace zyntexture {

namespace {
bool SameExtent(const SExtent& a, const SExtent& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Depth == b.Depth;
}
} // namespace

bool ResizeTexture(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, uint32_t filter,
                   uint32_t jobs)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    if (width == 0 || height == 0 || depth == 0)
        return false;
    const SExtent oldExtent = LevelZeroExtent(texture);
    const SExtent newExtent{width, height, depth};
    if (SameExtent(oldExtent, newExtent))
        return true;
    // Without level 0 there is nothing to resample; a filter the pass refuses
    // would leave an all-zero image reported as success.
    if (texture.GetNumMIPMaps() == 0 || filter > eResampleCubic)
        return false;
    if (!ScratchFits(oldExtent, newExtent))
        return false;

    CZYNTexture result = MakeSingleLevelTexture(texture, newExtent);
    WriteScaledBorder(texture, result, oldExtent, newExtent);
    const bool hasData = HoldsAllData(texture);
    const bool resized = texture.ForEachSurface([&](uint32_t a, uint32_t f) {
        const uint8_t* source = hasData ? texture.GetDataPtr(0, a, f, 0) : nullptr;
        uint8_t* destination = result.GetDataPtr(0, a, f, 0);
        bool passed = false;
        const bool dispatched = DispatchTexelVariant(texture, [&](auto variant) {
            using V = decltype(variant);
            using T = typename V::Element;
            passed = ResizeMultiPass<V>(reinterpret_cast<const T*>(source), reinterpret_cast<T*>(destination),
                                        oldExtent, newExtent, filter, jobs);
        });
        return dispatched && passed;
    });
    if (!resized)
        return false;
    texture = std::move(result);
    return true;
}

} // namespace zyntexture
