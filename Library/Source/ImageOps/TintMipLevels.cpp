// Coloured MIP levels: every level from 1 on is overwritten with a tint of
// its grey values, cycling through six colours by level; alpha is kept.
#include "ImageOpsCommon.h"
#include "AlphaChannels.h"
#include "ZYNTexLib/ImageOps.h"

namespace zyntexture {

namespace {
// Whether position c (0..3) keeps the grey value at level j: with h = (j mod
// 6 < 3) and u = j mod 3, positions 0..2 keep it when h equals (u == c) and
// position 3 when h is false.
bool KeepsGrey(uint32_t c, uint32_t level)
{
    const bool h = level % 6 < 3;
    if (c == 3)
        return !h;
    return h == (level % 3 == c);
}
} // namespace

// Rewrites every texel of one level; alpha (alphaPosition, or none when it
// is above 3) is neither read nor written. False only for a null pointer.
template <typename V>
bool TintMipLevelTexels(typename V::Element* texels, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                        int32_t alphaPosition)
{
    using T = typename V::Element;
    constexpr uint32_t C = V::Channels;
    if (texels == nullptr)
        return false;
    const uint32_t alpha = uint32_t(alphaPosition);
    const uint32_t greyChannels = C - (alpha < C ? 1u : 0u);
    const uint32_t count = width * height * depth;
    for (uint32_t i = 0; i < count; ++i) {
        T* texel = texels + size_t(i) * C;
        float sum = 0.0f;
        for (uint32_t c = 0; c < C; ++c)
            if (c != alpha)
                sum += float(texel[c]);
        const T grey = greyChannels != 0 ? TruncateToElement<T>(sum / float(greyChannels)) : T(0);
        for (uint32_t c = 0; c < C; ++c)
            if (c != alpha)
                texel[c] = KeepsGrey(c, level) ? grey : T(0);
    }
    return true;
}

bool TintMipLevels(CZYNTexture& texture)
{
    int32_t map[eNumChannelNames];
    if (!PassesImageOperationPrecheck(texture) || !GetChannelIndexMap(texture.GetPixelFormat(), map))
        return false;
    if (texture.GetNumArrayMembers() == 0)
        return false;
    const bool hasData = HoldsAllData(texture);
    bool result = false;
    // Level 0 keeps its colours.
    const bool dispatched = texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t j, uint32_t a, uint32_t f) {
        if (j == 0)
            return true;
        uint8_t* texels = hasData ? texture.GetDataPtr(j, a, f, 0) : nullptr;
        return DispatchTexelVariant(texture, [&](auto variant) {
            using V = decltype(variant);
            result = TintMipLevelTexels<V>(reinterpret_cast<typename V::Element*>(texels), texture.GetWidth(j),
                                           texture.GetHeight(j), texture.GetDepth(j), j, map[eAlpha]);
        });
    });
    return dispatched && result;
}

} // namespace zyntexture
