/*
 * Flips and quarter-turns uncompressed textures texel by texel across every level, member and face
 * visited by ForEachImage. TexelBytes decides whether a texture qualifies and gives the byte size
 * of one texel. FlipTexture then swaps texels in place through FlipPixelData. RotateTexture90
 * builds a second texture from a header with swapped axes, fills it through CopyRotated90, and
 * only then replaces the original.
 */
#include "ZYNTexLib/TextureOps.h"

#include <algorithm>
#include <cstring>

namespace zyntexture {
namespace {

// Bytes per texel of a channel-list texture with data, or 0 when the texture
// cannot be flipped or turned texel by texel.
uint32_t TexelBytes(const CZYNTexture& texture)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    if (IsCompressedFormat(format))
        return 0;
    const uint32_t bits = GetBitsPerPixel(format);
    // Sizes that are not whole bytes cannot be moved texel by texel, and the size must fit the
    // uint8_t that FlipPixelData and CopyRotated90 take.
    if (bits == 0 || bits % 8 != 0 || bits / 8 > 255)
        return 0;
    if (texture.GetNumMIPMaps() == 0 || texture.GetNumArrayMembers() == 0 || texture.GetNumFaces() == 0)
        return 0;
    const uint64_t size = texture.GetDataSize();
    // Data shorter than the header describes would make the per-image pointers run past the
    // buffer.
    if (size == 0 || texture.Data.size() < size)
        return 0;
    return bits / 8;
}

void SwapTexels(uint8_t* a, uint8_t* b, size_t bytes)
{
    std::swap_ranges(a, a + bytes, b);
}

} // namespace

bool FlipPixelData(uint8_t* data, uint8_t texelSize, uint32_t width, uint32_t height, uint32_t depth, uint32_t axis)
{
    if (!data || texelSize == 0)
        return false;
    const size_t s = texelSize;
    const size_t row = s * width;
    const size_t slice = row * height;
    switch (axis) {
    case 0:
        for (size_t z = 0; z < depth; ++z)
            for (size_t y = 0; y < height; ++y) {
                uint8_t* r = data + z * slice + y * row;
                // Only width / 2 pairs are swapped, so the middle texel of an odd row stays put:
                // width 5 swaps 0 with 4 and 1 with 3, and leaves 2 alone.
                for (size_t x = 0; x < width / 2; ++x)
                    SwapTexels(r + x * s, r + (width - 1 - x) * s, s);
            }
        break;
    case 1:
        for (size_t z = 0; z < depth; ++z)
            for (size_t y = 0; y < height / 2; ++y)
                SwapTexels(data + z * slice + y * row, data + z * slice + (height - 1 - y) * row, row);
        break;
    case 2:
        for (size_t z = 0; z < depth / 2; ++z)
            SwapTexels(data + z * slice, data + (depth - 1 - z) * slice, slice);
        break;
    // An axis above 2 leaves the data unchanged but still returns true.
    default:
        break;
    }
    return true;
}

bool FlipTexture(CZYNTexture& texture, uint32_t axis)
{
    const uint32_t s = TexelBytes(texture);
    if (s == 0)
        return false;
    // Every image is flipped, even after one that could not be.
    bool result = true;
    texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        result = FlipPixelData(texture.GetDataPtr(level, member, face, 0), uint8_t(s), texture.GetWidth(level),
                               texture.GetHeight(level), texture.GetDepth(level), axis) &&
                 result;
    });
    return result;
}

bool CopyRotated90(const uint8_t* source, uint8_t* destination, uint8_t texelSize, uint32_t width, uint32_t height,
                   uint32_t depth, uint32_t axis, bool clockwise)
{
    if (!source || !destination || texelSize == 0 || axis > 2)
        return false;
    const size_t s = texelSize, W = width, H = height, D = depth;
    for (size_t z = 0; z < D; ++z)
        for (size_t y = 0; y < H; ++y)
            for (size_t x = 0; x < W; ++x) {
                size_t index;
                if (axis == 2) {
                    // Turning about z makes the destination H texels wide and W tall: with W = 3,
                    // H = 2 and clockwise, source (0, 0) lands at nx = 1, ny = 0, index 1.
                    const size_t nx = clockwise ? H - 1 - y : y, ny = clockwise ? x : W - 1 - x;
                    index = nx + H * (ny + W * z);
                } else if (axis == 0) {
                    // Turning about x keeps the width W and makes the destination D rows high and
                    // H slices deep, matching the header change below.
                    const size_t ny = clockwise ? D - 1 - z : z, nz = clockwise ? y : H - 1 - y;
                    index = x + W * (ny + D * nz);
                } else {
                    // Turning about y makes the destination D texels wide and W slices deep, with
                    // height H unchanged.
                    const size_t nz = clockwise ? W - 1 - x : x, nx = clockwise ? z : D - 1 - z;
                    index = nx + D * (y + H * nz);
                }
                std::memcpy(destination + index * s, source + (x + W * (y + H * z)) * s, s);
            }
    return true;
}

bool RotateTexture90(CZYNTexture& texture, uint32_t axis, bool clockwise)
{
    const uint32_t s = TexelBytes(texture);
    if (s == 0 || axis > 2)
        return false;
    CZYNTextureHeader header(texture);
    SZYNV3Header& h = header.Header;
    // A zero axis in the header counts as 1 before the swap, so the swapped axis receives 1 rather
    // than 0.
    const uint32_t w = std::max(1u, h.Width), ht = std::max(1u, h.Height), d = std::max(1u, h.Depth);
    if (axis == 2) {
        h.Width = ht;
        h.Height = w;
    } else if (axis == 0) {
        h.Height = d;
        h.Depth = ht;
    } else {
        h.Width = d;
        h.Depth = w;
    }
    // Every texel of every image is written below: turning is a bijection.
    CZYNTexture turned(header, CZYNTexture::SUninitialised{});
    // The swap keeps the product of the axes, so the turned data must match the source's size byte
    // for byte; otherwise images would be copied to the wrong offsets.
    if (turned.Data.size() != texture.GetDataSize())
        return false;
    const auto turn = [&](uint32_t level, uint32_t member, uint32_t face) {
        return CopyRotated90(texture.GetDataPtr(level, member, face, 0), turned.GetDataPtr(level, member, face, 0),
                             uint8_t(s), texture.GetWidth(level), texture.GetHeight(level), texture.GetDepth(level),
                             axis, clockwise);
    };
    // If any image fails, texture is left as it was, because turned is moved in only after every
    // image succeeds.
    if (!texture.ForEachImage(EImageOrder::MemberMajor, turn))
        return false;
    turned.SubTextures = std::move(texture.SubTextures);
    texture = std::move(turned);
    return true;
}

} // namespace zyntexture
