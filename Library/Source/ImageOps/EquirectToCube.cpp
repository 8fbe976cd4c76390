// Equirectangular (longitude-latitude) image to a cube map of six N x N
// faces, N = W / 4 and at least 1: every face texel's direction picks a
// source position, sampled with the nearest, linear or cubic filter. u and v
// measure the source in texel widths from its left and top edges, so texel
// (i, j) covers [i, i + 1) x [j, j + 1): nearest takes the texel a position
// falls in, and the filters, whose taps stand on texel indices, sample half a
// texel lower, at the centres. No wrap at the seam.
#include "CubicSampler.h"
#include "ImageOpsCommon.h"
#include "TrilinearSampler.h"
#include "ZYNTexLib/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zyntexture {

namespace {
// Unnormalised directions of the six faces at (a, b) in (0, 2), in the
// projection frame (z up); face order +X, -X, +Y, -Y, +Z, -Z of the cube frame.
void EquirectFaceDirection0(float a, float b, float& x, float& y, float& z) { x = 1.0f - a; y = 1.0f; z = 1.0f - b; }
void EquirectFaceDirection1(float a, float b, float& x, float& y, float& z) { x = a - 1.0f; y = -1.0f; z = 1.0f - b; }
void EquirectFaceDirection2(float a, float b, float& x, float& y, float& z) { x = b - 1.0f; y = a - 1.0f; z = 1.0f; }
void EquirectFaceDirection3(float a, float b, float& x, float& y, float& z) { x = 1.0f - b; y = a - 1.0f; z = -1.0f; }
void EquirectFaceDirection4(float a, float b, float& x, float& y, float& z) { x = 1.0f; y = a - 1.0f; z = 1.0f - b; }
void EquirectFaceDirection5(float a, float b, float& x, float& y, float& z) { x = -1.0f; y = 1.0f - a; z = 1.0f - b; }

using FaceDirectionFn = void (*)(float, float, float&, float&, float&);
constexpr FaceDirectionFn kFaceDirections[6] = {EquirectFaceDirection0, EquirectFaceDirection1,
                                                EquirectFaceDirection2, EquirectFaceDirection3,
                                                EquirectFaceDirection4, EquirectFaceDirection5};

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

uint32_t ClampedFloor(float p, uint32_t n)
{
    const float f = std::floor(p);
    if (!(f > 0.0f))
        return 0;
    if (f >= float(n - 1u))
        return n - 1u;
    return uint32_t(f);
}

// Faces are a quarter of the source's width; a source narrower than four
// texels still gives faces of one texel, as a MIP chain ends at one texel.
uint32_t CubeFaceEdge(uint32_t width)
{
    return std::max(1u, width >> 2);
}
} // namespace

// Writes the 6 x N x N face texels (N = CubeFaceEdge (width)) into
// destination, in the order of a one-level cube map's data. A filter other than nearest, linear
// and cubic writes nothing.
template <typename V>
void ProjectEquirectToCube(const typename V::Element* source, typename V::Element* destination, uint32_t width,
                           uint32_t height, uint32_t depth, uint32_t filter)
{
    constexpr uint32_t C = V::Channels;
    const uint32_t n = CubeFaceEdge(width);
    const float nf = float(n);
    typename V::Element* out = destination;
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t d = 0; d < n; ++d)
            for (uint32_t i = 0; i < n; ++i, out += C) {
                const float a = ((float(i) + 0.5f) * 2.0f) / nf;
                const float b = ((float(d) + 0.5f) * 2.0f) / nf;
                float x, y, z;
                kFaceDirections[f](a, b, x, y, z);
                const float phi = std::atan2(y, x);
                const float theta = std::atan2(z, std::sqrt(x * x + y * y));
                const float u = float(((double(phi) + kPi) * (double(width) * 0.5)) / kPi);
                const float v = float(((kHalfPi - double(theta)) * (double(width) * 0.5)) / kPi);
                if (filter == eResampleNearest) {
                    const size_t texel = size_t(ClampedFloor(v, height)) * width + ClampedFloor(u, width);
                    std::memcpy(out, source + texel * C, V::Bytes);
                } else if (filter == eResampleLinear) {
                    SampleTrilinear<V>(source, out, width, height, depth, u - 0.5f, v - 0.5f, 0.0f);
                } else if (filter == eResampleCubic) {
                    SampleCubic<V>(source, out, width, height, depth, u - 0.5f, v - 0.5f, 0.0f);
                }
            }
}

bool ConvertEquirectToCubeMap(CZYNTexture& texture, uint32_t filter)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    // A texture without a level 0 has no picture to project.
    if (texture.GetNumMIPMaps() == 0)
        return false;
    const uint32_t width = texture.GetWidth(0), height = texture.GetHeight(0), depth = texture.GetDepth(0);
    if (2u * height != width)
        return false;
    // A header without its data is refused rather than read.
    if (!HoldsAllData(texture) || texture.GetNumArrayMembers() == 0 || texture.GetNumFaces() == 0)
        return false;
    // One picture becomes one cube map: of several array members, faces or
    // slices all but the first would be lost. Levels below the first are
    // the same picture smaller, and the cube map starts a chain of its own.
    if (texture.GetNumArrayMembers() > 1 || texture.GetNumFaces() > 1 || depth > 1)
        return false;
    const uint32_t n = CubeFaceEdge(width);

    CZYNTextureHeader header(texture);
    header.Header.Width = n;
    header.Header.Height = n;
    header.Header.Depth = 1;
    header.Header.NumArrayMembers = 1;
    header.Header.NumFaces = 6;
    header.Header.NumMIPMaps = 1;
    // Faces are written texel by texel; filters the projection does not know
    // leave zeros.
    const bool writesEveryTexel = filter <= eResampleCubic;
    CZYNTexture result = writesEveryTexel ? CZYNTexture(header, CZYNTexture::SUninitialised{}) : CZYNTexture(header);
    const uint8_t* source = texture.GetDataPtr(0, 0, 0, 0);
    uint8_t* destination = result.GetDataPtr(0, 0, 0, 0);
    if (!DispatchTexelVariant(texture, [&](auto variant) {
            using V = decltype(variant);
            using T = typename V::Element;
            ProjectEquirectToCube<V>(reinterpret_cast<const T*>(source), reinterpret_cast<T*>(destination), width,
                                     height, depth, filter);
        }))
        return false;
    texture = std::move(result);
    return true;
}

} // namespace zyntexture
