// Alpha pre-multiplication: red, green and blue (or grey) scaled by the
// normalised alpha in single precision, in place on every image; the header
// flag records it.
#include "AlphaChannels.h"
#include "RowBands.h"
#include "ZYNTexLib/ImageOps.h"

namespace zyntexture {

template <typename T>
bool MultiplyColourByAlphaTexels(T* image, uint32_t width, uint32_t height, uint32_t depth,
                                 const SAlphaTexel& at, uint32_t jobs)
{
    if (image == nullptr)
        return false;
    // Factor is alpha over the storage type's full scale, so a full-scale alpha leaves colour
    // unchanged.
    const float divisor = FullScaleF(kStorageOf<T>);
    ForEachRowBand(size_t(height) * depth, width, jobs, [&](size_t first, size_t end) {
        // Bands start at texel first × width; texels lie at.Stride elements apart.
        T* texel = image + first * width * at.Stride;
        for (size_t i = first * width; i < end * width; ++i, texel += at.Stride) {
            const float factor = float(texel[at.A]) / divisor;
            for (uint32_t k = 0; k < at.ColourCount; ++k) {
                const uint32_t c = at.Colour[k];
                // Float colour is multiplied as is; integer colour is truncated back into the
                // element type.
                if constexpr (std::is_same_v<T, float>)
                    texel[c] = factor * texel[c];
                else
                    texel[c] = TruncateToElement<T>(float(texel[c]) * factor);
            }
        }
    });
    return true;
}

bool MultiplyColourByAlpha(CZYNTexture& texture, uint32_t jobs)
{
    // A texture already flagged as pre-multiplied is returned unchanged and reported as success,
    // so a second call never scales the colour twice.
    if (texture.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied)
        return true;
    if (!PassesImageOperationPrecheck(texture))
        return false;
    SAlphaTexel at;
    // A format for which no alpha texel layout is found is refused before any image is touched.
    if (!FindAlphaTexel(texture.GetPixelFormat(), at))
        return false;
    const bool done = ForEachAlphaImage(texture, [&](auto tag, uint8_t* image, uint32_t w, uint32_t h, uint32_t d) {
        using T = typename decltype(tag)::Element;
        return MultiplyColourByAlphaTexels<T>(reinterpret_cast<T*>(image), w, h, d, at, jobs);
    });
    if (!done)
        return false;
    // The flag is set only after every image succeeded.
    texture.Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
    return true;
}

} // namespace zyntexture
