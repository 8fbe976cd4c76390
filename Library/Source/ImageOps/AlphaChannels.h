// What the alpha operations share: finding the colour channels (red, green
// and blue, or the luminance of grey) and alpha in a texel, and visiting every
// image (member, face, level) with the kernel of the texture's element type.
#pragma once

#include "TexelVariant.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

// Positions within the texel (from the channel index map) of the colour
// channels (r, g, b, or l alone) and of a; Stride elements per texel.
struct SAlphaTexel {
    uint32_t Colour[3] = {0, 0, 0};
    uint32_t ColourCount = 0;
    uint32_t A = 0;
    uint32_t Stride = 4;
};

// False for an enumerated format or one that names neither all four of r, g,
// b and a nor l and a.
[[nodiscard]] bool FindAlphaTexel(uint64_t pixelFormat, SAlphaTexel& out);

// Calls kernel(tag, image, width, height, depth) for every member, face and
// level (in that nesting) with a variant tag of the header's element type;
// image is null when the data is empty or too short. Stops with false at the
// first kernel that returns false or for a type above 13.
template <typename Kernel> bool ForEachAlphaImage(CZYNTexture& texture, Kernel&& kernel)
{
    const bool hasData = !texture.Data.empty() && texture.Data.size() >= texture.GetDataSize();
    return texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t k, uint32_t a, uint32_t f) {
        uint8_t* image = hasData ? texture.Data.data() + texture.GetDataOffset(k, a, f, 0) : nullptr;
        bool ok = false;
        return DispatchTexelVariant(texture.GetChannelType(), 4, [&](auto tag) {
                   ok = kernel(tag, image, texture.GetWidth(k), texture.GetHeight(k), texture.GetDepth(k));
               }) &&
               ok;
    });
}

// Narrows a float to an integer element by truncation toward zero, clamped to
// the element's range so that an out-of-range product stays defined.
template <typename T> inline T TruncateToElement(float v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        const double d = double(v);
        if (!(d >= double(std::numeric_limits<T>::lowest())))
            return std::numeric_limits<T>::lowest();
        if (d >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return T(d);
    }
}

} // namespace zyntexture
