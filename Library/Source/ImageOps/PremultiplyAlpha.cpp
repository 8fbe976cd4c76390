// Alpha pre-multiplication: red, green and blue scaled by the normalised alpha
// in single precision, in place on every image; the header flag records it.
#include "AlphaChannels.h"
#include "RowBands.h"
#include "ZYNTexLib/ImageOps.h"

namespace zyntexture {

template <typename T>
bool MultiplyColourByAlphaTexels(T* image, uint32_t width, uint32_t height, uint32_t depth,
                                 const SRGBAPositions& at, uint32_t jobs)
{
    if (image == nullptr)
        return false;
    const float divisor = FullScaleF(kStorageOf<T>);
    ForEachRowBand(size_t(height) * depth, width, jobs, [&](size_t first, size_t end) {
        T* texel = image + first * width * 4;
        for (size_t i = first * width; i < end * width; ++i, texel += 4) {
            const float factor = float(texel[at.A]) / divisor;
            for (uint32_t c : {at.R, at.G, at.B}) {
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
    if (texture.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied)
        return true;
    if (!PassesImageOperationPrecheck(texture))
        return false;
    SRGBAPositions at;
    if (!FindRGBAPositions(texture.GetPixelFormat(), at))
        return false;
    const bool done = ForEachRGBAImage(texture, [&](auto tag, uint8_t* image, uint32_t w, uint32_t h, uint32_t d) {
        using T = typename decltype(tag)::Element;
        return MultiplyColourByAlphaTexels<T>(reinterpret_cast<T*>(image), w, h, d, at, jobs);
    });
    if (!done)
        return false;
    texture.Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
    return true;
}

} // namespace zyntexture
