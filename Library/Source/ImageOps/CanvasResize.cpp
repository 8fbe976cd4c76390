// Canvas resize: level 0 of every surface placed texel for texel at a signed
// offset on a zero-filled canvas, cropped to it.
#include "ImageOpsCommon.h"
#include "ZYNTexLib/ImageOps.h"

#include <cstring>

namespace zyntexture {

namespace {
// Copies whole texels of V::Bytes; outside the placed image the canvas stays 0.
template <typename V>
void PlaceOnCanvas(const uint8_t* source, uint8_t* destination, const SExtent& from, const SExtent& to,
                   const int64_t offset[3])
{
    constexpr size_t kBytes = V::Bytes;
    for (uint32_t z = 0; z < to.Depth; ++z) {
        const int64_t sz = int64_t(z) - offset[2];
        for (uint32_t y = 0; y < to.Height; ++y) {
            const int64_t sy = int64_t(y) - offset[1];
            uint8_t* row = destination + (size_t(z) * to.Height + y) * to.Width * kBytes;
            if (sz < 0 || sz >= int64_t(from.Depth) || sy < 0 || sy >= int64_t(from.Height)) {
                std::memset(row, 0, size_t(to.Width) * kBytes);
                continue;
            }
            const uint8_t* sourceRow = source + (size_t(sz) * from.Height + size_t(sy)) * from.Width * kBytes;
            for (uint32_t x = 0; x < to.Width; ++x) {
                const int64_t sx = int64_t(x) - offset[0];
                if (sx < 0 || sx >= int64_t(from.Width))
                    std::memset(row + size_t(x) * kBytes, 0, kBytes);
                else
                    std::memcpy(row + size_t(x) * kBytes, sourceRow + size_t(sx) * kBytes, kBytes);
            }
        }
    }
}
} // namespace

bool ResizeTextureCanvas(CZYNTexture& texture, uint32_t width, uint32_t height, uint32_t depth, int32_t offsetX,
                         int32_t offsetY, int32_t offsetZ)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    if (width == 0 || height == 0 || depth == 0)
        return false;
    const SExtent oldExtent = LevelZeroExtent(texture);
    const SExtent newExtent{width, height, depth};
    if (oldExtent.Width == width && oldExtent.Height == height && oldExtent.Depth == depth && offsetX == 0 &&
        offsetY == 0 && offsetZ == 0)
        return true;
    // Level 0 is read directly, so it and the data behind it must exist.
    if (texture.GetNumMIPMaps() == 0)
        return false;
    const bool hasSurfaces = texture.GetNumArrayMembers() != 0 && texture.GetNumFaces() != 0;
    if (hasSurfaces && !HoldsAllData(texture))
        return false;

    CZYNTexture result = MakeSingleLevelTexture(texture, newExtent);
    // The texels keep their size on a canvas, so the border keeps its width.
    uint32_t border[3];
    ReadBorder(texture, border);
    result.SetBorder(border[0], border[1], border[2]);
    const int64_t offset[3] = {offsetX, offsetY, offsetZ};
    const bool placed = texture.ForEachSurface([&](uint32_t a, uint32_t f) {
        const uint8_t* source = texture.GetDataPtr(0, a, f, 0);
        uint8_t* destination = result.GetDataPtr(0, a, f, 0);
        return source != nullptr && destination != nullptr && DispatchTexelVariant(texture, [&](auto variant) {
                   PlaceOnCanvas<decltype(variant)>(source, destination, oldExtent, newExtent, offset);
               });
    });
    if (!placed)
        return false;
    texture = std::move(result);
    return true;
}

} // namespace zyntexture
