// Mirrored border: level 0 of every surface grown by bx columns on each side
// and by rows at top and bottom, the border filled with the mirror image of the
// texels next to it (the edge texel repeats).
#include "ImageOpsCommon.h"
#include "RowBands.h"
#include "ZYNTexLib/ImageOps.h"

#include <cstring>

namespace zyntexture {

namespace {
// Source index of destination index i along an axis of source size n with a
// border of b: the mirror repeats the edge texel. Borders wider than the image
// keep reflecting (period 2n) instead of reading unfilled border texels.
uint32_t Reflect(uint32_t i, uint32_t b, uint32_t n)
{
    int64_t k = int64_t(i) - int64_t(b);
    if (k < 0)
        k = -1 - k;
    const int64_t m = k % (2 * int64_t(n));
    return uint32_t(m < n ? m : 2 * int64_t(n) - 1 - m);
}
} // namespace

template <typename V>
bool CopyWithMirroredBorder(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                            uint32_t depth, uint32_t destinationWidth, uint32_t destinationHeight, uint32_t jobs)
{
    if (source == nullptr || destination == nullptr)
        return false;
    constexpr size_t kBytes = V::Bytes;
    const uint32_t bx = (destinationWidth - width) / 2, by = (destinationHeight - height) / 2;
    ForEachRowBand(size_t(destinationHeight) * depth, destinationWidth, jobs, [&](size_t first, size_t end) {
        for (size_t row = first; row < end; ++row) {
            const uint32_t z = uint32_t(row / destinationHeight), y = uint32_t(row % destinationHeight);
            const uint8_t* sourceRow = source + (size_t(z) * height + Reflect(y, by, height)) * width * kBytes;
            uint8_t* out = destination + row * destinationWidth * kBytes;
            for (uint32_t x = 0; x < destinationWidth; ++x, out += kBytes)
                std::memcpy(out, sourceRow + size_t(Reflect(x, bx, width)) * kBytes, kBytes);
        }
    });
    return true;
}

bool AddMirroredBorder(CZYNTexture& texture, uint32_t bx, uint32_t by, uint32_t jobs)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    if (bx == 0 && by == 0)
        return true;
    const SExtent old = LevelZeroExtent(texture);
    const uint64_t newWidth = uint64_t(old.Width) + 2ull * bx, newHeight = uint64_t(old.Height) + 2ull * by;
    // Sizes beyond u32 would wrap the header.
    if (newWidth > 0xFFFFFFFFu || newHeight > 0xFFFFFFFFu)
        return false;
    // Level 0 is read directly: a surface without its bytes (or without a
    // level 0) is refused rather than read.
    const bool hasSurfaces = texture.GetNumArrayMembers() != 0 && texture.GetNumFaces() != 0;
    if (hasSurfaces && !HoldsAllData(texture))
        return false;

    CZYNTexture result = MakeSingleLevelTexture(texture, SExtent{uint32_t(newWidth), uint32_t(newHeight), old.Depth});
    const bool bordered = texture.ForEachSurface([&](uint32_t a, uint32_t f) {
        bool copied = false;
        const bool dispatched = DispatchTexelVariant(texture, [&](auto variant) {
            copied = CopyWithMirroredBorder<decltype(variant)>(texture.GetDataPtr(0, a, f, 0),
                                                                result.GetDataPtr(0, a, f, 0), old.Width, old.Height,
                                                                old.Depth, uint32_t(newWidth), uint32_t(newHeight),
                                                                jobs);
        });
        return dispatched && copied;
    });
    if (!bordered)
        return false;
    texture = std::move(result);
    texture.SetBorder(bx, by, 0);
    return true;
}

} // namespace zyntexture
