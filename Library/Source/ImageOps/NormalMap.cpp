// Normal map from height: the red (or grey) channel of every texel is a
// height; wrap-around central differences give the normal, stored as four
// floats in the channel order an order string chooses ("x", "y", "z", "h").
#include "ImageOpsCommon.h"
#include "RowBands.h"
#include "ZYNTexLib/ImageOps.h"

#include <cmath>
#include <cstring>
#include <string>

namespace zyntexture {

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Output channel of x, y, z and h: the last of the first four characters
// naming it, up to the first NUL.
struct SNormalOrder {
    uint32_t X = kNone, Y = kNone, Z = kNone, H = kNone;
};

SNormalOrder ParseOrder(const char* order)
{
    SNormalOrder o;
    for (uint32_t i = 0; i < 4 && order[i] != '\0'; ++i)
        switch (order[i]) {
        case 'x': o.X = i; break;
        case 'y': o.Y = i; break;
        case 'z': o.Z = i; break;
        case 'h': o.H = i; break;
        default: break;
        }
    return o;
}

// Position of the height within the texel: red, or the luminance or
// intensity of a grey texture, wherever the storage order puts it; the first
// channel when none of them is there.
uint32_t HeightPosition(ZYNTexLibPixelFormat format)
{
    int32_t map[eNumChannelNames];
    if (!GetChannelIndexMap(format, map))
        return 0;
    for (uint32_t name : {eRed, eLuminance, eIntensity})
        if (map[name] >= 0 && map[name] < 4)
            return uint32_t(map[name]);
    return 0;
}

std::string LowerCopy(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Writes width x height x depth texels of four floats into destination from
// the heights (the element at heightAt of each texel, normalised) of source.
// False, nothing written, for a zero scale or a null pointer.
template <typename V>
bool ComputeNormalsFromHeight(const typename V::Element* source, float* destination, uint32_t width, uint32_t height,
                              uint32_t depth, float scale, const char* order, uint32_t heightAt, uint32_t jobs)
{
    constexpr uint32_t C = V::Channels;
    if (scale == 0.0f || source == nullptr || destination == nullptr)
        return false;
    const SNormalOrder o = ParseOrder(order);
    const float m = FullScaleF(V::Storage);
    const size_t slice = size_t(width) * height;
    ForEachRowBand(size_t(height) * depth, width, jobs, [&](size_t first, size_t end) {
        for (size_t row = first; row < end; ++row) {
            const uint32_t s = uint32_t(row / height), y = uint32_t(row % height);
            const typename V::Element* plane = source + slice * s * C + (heightAt < C ? heightAt : 0);
            auto h = [&](uint32_t c, uint32_t r) { return float(plane[(size_t(r) * width + c) * C]) / m; };
            const uint32_t up = y == 0 ? height - 1 : y - 1, down = y + 1 == height ? 0 : y + 1;
            float* out = destination + row * width * 4;
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                const uint32_t left = x == 0 ? width - 1 : x - 1, right = x + 1 == width ? 0 : x + 1;
                const float dx = (h(left, y) - h(right, y)) * scale;
                const float dy = (h(x, up) - h(x, down)) * scale;
                const double dxd = dx, dyd = dy;
                const float len = float(std::sqrt((dyd * dyd + dxd * dxd) + 1.0));
                out[0] = out[1] = out[2] = out[3] = 1.0f;
                if (o.X != kNone)
                    out[o.X] = (dx / len) * 0.5f + 0.5f;
                if (o.Y != kNone)
                    out[o.Y] = (dy / len) * 0.5f + 0.5f;
                if (o.Z != kNone)
                    out[o.Z] = 0.5f / len + 0.5f;
                if (o.H != kNone)
                    out[o.H] = h(x, y);
            }
        }
    });
    return true;
}
} // namespace

bool BuildNormalMapFromHeight(CZYNTexture& texture, float scale, std::string order, uint32_t jobs)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    CZYNTextureHeader header(texture);
    header.Header.PixelFormat = PixelFormats::RGBA32;
    header.SetChannelType(SignedFloat);
    // Every texel of every image gets its normal, or the whole result is dropped.
    CZYNTexture result(header, CZYNTexture::SUninitialised{});
    const std::string lower = LowerCopy(std::move(order));
    const bool hasData = HoldsAllData(texture);
    const uint32_t heightAt = HeightPosition(texture.GetPixelFormat());

    const bool built = texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t k, uint32_t i, uint32_t j) {
        const uint8_t* source = hasData ? texture.GetDataPtr(k, i, j, 0) : nullptr;
        float* destination = reinterpret_cast<float*>(result.GetDataPtr(k, i, j, 0));
        bool written = false;
        const bool dispatched = DispatchTexelVariant(texture, [&](auto variant) {
            using V = decltype(variant);
            written = ComputeNormalsFromHeight<V>(reinterpret_cast<const typename V::Element*>(source), destination,
                                                  texture.GetWidth(k), texture.GetHeight(k), texture.GetDepth(k),
                                                  scale, lower.c_str(), heightAt, jobs);
        });
        return dispatched && written;
    });
    if (!built)
        return false;
    texture = std::move(result);

    MetaDataBlock block;
    block.FourCC = kZYNMagic;
    block.Key = ZYNTexLibMetaDataKey::NormalMap;
    block.DataSize = 8;
    block.Data.assign(8, 0);
    std::memcpy(block.Data.data(), &scale, 4);
    std::memcpy(block.Data.data() + 4, lower.data(), std::min<size_t>(lower.size(), 4));
    texture.AddMetaData(block);
    return true;
}

} // namespace zyntexture
