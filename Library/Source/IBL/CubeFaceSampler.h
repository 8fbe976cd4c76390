// Reading a cube map at a texel position of one face: the texel fetch that
// crosses the right and bottom face edges onto the adjoining face, the
// bilinear sampler over it, and the blend of two MIP levels. Results stay in
// the source's element type, clamped to its full range; the lighting jobs
// convert them to float without normalising.
#pragma once

#include "ImageOps/SamplerMath.h"
#include "ImageOps/TexelVariant.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zyntexture::ibl {

// One texel of a variant, by value.
template <typename V> struct CubeTexel {
    typename V::Element c[V::Channels];
};

// Rewrites (x, y) to the landing texel on the neighbouring face and returns
// that face. Left/right crossings read only the row, top/bottom only the
// column; faces are square (w == h).
using CubeFaceEdgeTransition = uint32_t (*)(uint32_t& x, uint32_t& y, uint32_t w, uint32_t h);

enum : uint32_t { kEdgeLeft = 0, kEdgeRight = 1, kEdgeBottom = 2, kEdgeTop = 3 };

// 24 crossings, face * 4 + edge. The position along the edge is kept where the
// two faces run the same way along it and mirrored where they run against
// each other. Only right and bottom crossings are used by the fetch; the
// others complete the table.
inline const CubeFaceEdgeTransition* CubeFaceEdgeTable()
{
    using U = uint32_t;
    static const CubeFaceEdgeTransition kTable[24] = {
        // +X
        [](U& x, U& y, U w, U) { x = w - 1; (void)y; return 4u; },
        [](U& x, U& y, U, U) { x = 0; (void)y; return 5u; },
        [](U& x, U& y, U w, U) { y = x; x = w - 1; return 3u; },
        [](U& x, U& y, U w, U h) { y = h - 1 - x; x = w - 1; return 2u; },
        // -X
        [](U& x, U& y, U w, U) { x = w - 1; (void)y; return 5u; },
        [](U& x, U& y, U, U) { x = 0; (void)y; return 4u; },
        [](U& x, U& y, U, U h) { y = h - 1 - x; x = 0; return 3u; },
        [](U& x, U& y, U, U) { y = x; x = 0; return 2u; },
        // +Y
        [](U& x, U& y, U, U) { x = y; y = 0; return 1u; },
        [](U& x, U& y, U w, U) { x = w - 1 - y; y = 0; return 0u; },
        [](U& x, U& y, U, U) { (void)x; y = 0; return 4u; },
        [](U& x, U& y, U w, U) { x = w - 1 - x; y = 0; return 5u; },
        // -Y
        [](U& x, U& y, U w, U h) { x = w - 1 - y; y = h - 1; return 1u; },
        [](U& x, U& y, U, U h) { x = y; y = h - 1; return 0u; },
        [](U& x, U& y, U w, U h) { x = w - 1 - x; y = h - 1; return 5u; },
        [](U& x, U& y, U, U h) { (void)x; y = h - 1; return 4u; },
        // +Z
        [](U& x, U& y, U w, U) { x = w - 1; (void)y; return 1u; },
        [](U& x, U& y, U, U) { x = 0; (void)y; return 0u; },
        [](U& x, U& y, U, U) { (void)x; y = 0; return 3u; },
        [](U& x, U& y, U, U h) { (void)x; y = h - 1; return 2u; },
        // -Z
        [](U& x, U& y, U w, U) { x = w - 1; (void)y; return 0u; },
        [](U& x, U& y, U, U) { x = 0; (void)y; return 1u; },
        [](U& x, U& y, U w, U h) { x = w - 1 - x; y = h - 1; return 3u; },
        [](U& x, U& y, U w, U) { x = w - 1 - x; y = 0; return 2u; },
    };
    return kTable;
}

// Texel (x, y) of a face of the six consecutive w x h faces at data. A column
// at or past w crosses the right edge (on row min(y, h - 1)); otherwise a row
// at or past h crosses the bottom edge. The landing texel is read directly.
// face 0..5, w == h >= 1.
template <typename V>
CubeTexel<V> FetchCubeFaceTexel(const typename V::Element* data, uint32_t face, uint32_t w, uint32_t h, uint32_t x,
                                uint32_t y)
{
    if (x >= w) {
        y = y < h - 1 ? y : h - 1;
        face = CubeFaceEdgeTable()[face * 4 + kEdgeRight](x, y, w, h);
    } else if (y >= h) {
        face = CubeFaceEdgeTable()[face * 4 + kEdgeBottom](x, y, w, h);
    }
    const size_t index = (size_t(face) * h + y) * w + x;
    CubeTexel<V> texel;
    for (uint32_t c = 0; c < V::Channels; ++c)
        texel.c[c] = data[index * V::Channels + c];
    return texel;
}

namespace detail {
// Interpolation precision: double for the 32-bit integers, float otherwise.
template <typename T>
using CubeLerpType = std::conditional_t<std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>, double, float>;

template <typename T> constexpr double CubeRangeLow()
{
    return std::is_same_v<T, float> ? -double(std::numeric_limits<float>::max())
                                    : double(std::numeric_limits<T>::lowest());
}

// Clamp (NaN passes) and store: integers truncate toward zero.
template <typename T, typename F> T CubeStore(F v)
{
    const F lo = F(CubeRangeLow<T>()), hi = F(StorageMax(kStorageOf<T>));
    const F clamped = v < lo ? lo : (v > hi ? hi : v);
    if constexpr (std::is_same_v<T, float>)
        return float(clamped);
    else
        return sampler::NarrowClamped<T>(double(clamped));
}
} // namespace detail

// Bilinear sample at texel position (x, y) of a face (texel (i, j) stands at
// position (i, j)). Taps past the right or bottom edge come from the
// neighbouring face.
template <typename V>
void SampleCubeFaceBilinear(const typename V::Element* data, typename V::Element* out, uint32_t width,
                            uint32_t height, uint32_t face, const float position[2])
{
    using T = typename V::Element;
    using F = detail::CubeLerpType<T>;
    const uint32_t x0 = sampler::TruncateU32(position[0]);
    const uint32_t y0 = sampler::TruncateU32(position[1]);
    const F fx = F(position[0] - float(x0));
    const F fy = F(position[1] - float(y0));
    const CubeTexel<V> a = FetchCubeFaceTexel<V>(data, face, width, height, x0, y0);
    const CubeTexel<V> b = FetchCubeFaceTexel<V>(data, face, width, height, x0 + 1u, y0);
    const CubeTexel<V> c = FetchCubeFaceTexel<V>(data, face, width, height, x0, y0 + 1u);
    const CubeTexel<V> d = FetchCubeFaceTexel<V>(data, face, width, height, x0 + 1u, y0 + 1u);
    for (uint32_t ch = 0; ch < V::Channels; ++ch) {
        const F top = F(a.c[ch]) + (F(b.c[ch]) - F(a.c[ch])) * fx;
        const F bottom = F(c.c[ch]) + (F(d.c[ch]) - F(c.c[ch])) * fx;
        out[ch] = detail::CubeStore<T>(F(top + (bottom - top) * fy));
    }
}

// Bilinear samples of two MIP levels (each at its own position and edge
// length), blended in double as s0 * (1 - t) + s1 * t.
template <typename V>
void SampleCubeFaceTwoLevels(const typename V::Element* data0, const typename V::Element* data1,
                             typename V::Element* out, uint32_t face, const float position0[2],
                             const float position1[2], uint32_t edge0, uint32_t edge1, float t)
{
    using T = typename V::Element;
    T s0[V::Channels], s1[V::Channels];
    SampleCubeFaceBilinear<V>(data0, s0, edge0, edge0, face, position0);
    SampleCubeFaceBilinear<V>(data1, s1, edge1, edge1, face, position1);
    const double wt = double(t);
    const double w0 = 1.0 - wt;
    for (uint32_t ch = 0; ch < V::Channels; ++ch)
        out[ch] = detail::CubeStore<T>(double(s0[ch]) * w0 + double(s1[ch]) * wt);
}

} // namespace zyntexture::ibl
