// Alpha bleeding: every (nearly) transparent texel takes the mean colour of
// the opaque texels within 8 texels on each axis, or black without any.
#include "AlphaChannels.h"
#include "RowBands.h"
#include "ZYNTexLib/ImageOps.h"

#include <algorithm>
#include <vector>

namespace zyntexture {

// Alpha below this is transparent: 8/255 of full scale in single precision,
// truncated for integers.
template <typename T> double BleedThreshold()
{
    // With a full scale of 255, t is 8.0, so an 8-bit alpha of 7 is transparent and 8 is opaque;
    // float keeps the exact fraction, while integer types drop it by truncation.
    const float t = FullScaleF(kStorageOf<T>) * (8.0f / 255.0f);
    if constexpr (std::is_same_v<T, float>)
        return double(t);
    else
        return double(int64_t(t));
}

template <typename T>
bool BleedColourIntoTransparentTexels(T* image, uint32_t width, uint32_t height, uint32_t depth,
                                      const SAlphaTexel& at, uint32_t jobs)
{
    if (image == nullptr)
        return false;
    const double threshold = BleedThreshold<T>();
    const size_t count = size_t(width) * height * depth;
    // Neighbours are read from a copy so that colours written in this pass
    // never feed another texel.
    const size_t stride = at.Stride;
    // Because every band reads its neighbours from this copy, bands processed by different jobs
    // see the same input whatever order they run in.
    const std::vector<T> copy(image, image + count * stride);
    auto opaque = [&](const T* texel) { return double(texel[at.A]) >= threshold; };
    // This is the exact complement of opaque, so every texel falls into exactly one of the two
    // groups.
    auto transparent = [&](const T* texel) { return double(texel[at.A]) < threshold; };
    // Texels are laid out with x fastest, then y, then z; the index is scaled by stride to reach
    // the texel's first element.
    auto at3 = [&](uint32_t x, uint32_t y, uint32_t z) { return (size_t(z) * height + y) * width + x; };
    constexpr uint32_t kReach = 8;
    // Rows are counted across all slices, height times depth in all, so a band may cross a slice
    // boundary; with height 4, row 9 gives z 2 and y 1.
    ForEachRowBand(size_t(height) * depth, width, jobs, [&](size_t first, size_t end) {
        for (size_t row = first; row < end; ++row) {
            const uint32_t z = uint32_t(row / height), y = uint32_t(row % height);
            for (uint32_t x = 0; x < width; ++x) {
                T* texel = image + at3(x, y, z) * stride;
                if (!transparent(texel))
                    continue;
                float n = 0.0f, sum[3] = {0.0f, 0.0f, 0.0f};
                // The window is clamped at the edges: for x 3 with kReach 8, xx runs from 0 to 11,
                // so border texels average over fewer neighbours.
                for (uint32_t zz = z > kReach ? z - kReach : 0; zz <= std::min(depth - 1, z + kReach); ++zz)
                    for (uint32_t yy = y > kReach ? y - kReach : 0; yy <= std::min(height - 1, y + kReach); ++yy)
                        for (uint32_t xx = x > kReach ? x - kReach : 0; xx <= std::min(width - 1, x + kReach);
                             ++xx) {
                            const T* other = copy.data() + at3(xx, yy, zz) * stride;
                            if (!opaque(other))
                                continue;
                            // Only the colour channels are summed and written, so the transparent
                            // texel keeps its own alpha.
                            n += 1.0f;
                            for (uint32_t c = 0; c < at.ColourCount; ++c)
                                sum[c] += float(other[at.Colour[c]]);
                        }
                // With no opaque texel in reach, n stays zero and the colour becomes zero instead
                // of dividing by zero.
                for (uint32_t c = 0; c < at.ColourCount; ++c)
                    texel[at.Colour[c]] = n != 0.0f ? TruncateToElement<T>(sum[c] / n) : T(0);
            }
        }
    });
    return true;
}

bool BleedColourIntoTransparent(CZYNTexture& texture, uint32_t jobs)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    SAlphaTexel at;
    if (!FindAlphaTexel(texture.GetPixelFormat(), at))
        return false;
    return ForEachAlphaImage(texture, [&](auto tag, uint8_t* image, uint32_t w, uint32_t h, uint32_t d) {
        using T = typename decltype(tag)::Element;
        // The tag's Element type selects the instantiation that matches each image's storage type.
        return BleedColourIntoTransparentTexels<T>(reinterpret_cast<T*>(image), w, h, d, at, jobs);
    });
}

template double BleedThreshold<uint8_t>();
template double BleedThreshold<int8_t>();
template double BleedThreshold<uint16_t>();
template double BleedThreshold<int16_t>();
template double BleedThreshold<uint32_t>();
template double BleedThreshold<int32_t>();
template double BleedThreshold<float>();

} // namespace zyntexture
