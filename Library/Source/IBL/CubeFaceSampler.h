// Reading a cube map at a point of one face: the texel fetch that crosses a
// face edge onto the adjoining face, the bilinear sampler over it, and the
// blend of two MIP levels. Texels stand at their cell centres, so a sample
// within half a texel of an edge mixes the two faces that meet there. Samples
// come back as floats normalised to the source type: 1.0 is the full scale of
// an integer type (-1.0 the lowest of a signed one), floats stay as they are.
#pragma once

#include "ImageOps/TexelVariant.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zyntexture::ibl {

// Rewrites (x, y) to the landing texel on the neighbouring face and returns
// that face. Left/right crossings read only the row, top/bottom only the
// column; faces are square (w == h).
using CubeFaceEdgeTransition = uint32_t (*)(uint32_t& x, uint32_t& y, uint32_t w, uint32_t h);

enum : uint32_t { kEdgeLeft = 0, kEdgeRight = 1, kEdgeBottom = 2, kEdgeTop = 3 };

namespace detail {
using U = uint32_t;
// 24 crossings, face * 4 + edge. The position along the edge is kept where the
// two faces run the same way along it and mirrored where they run against
// each other.
inline constexpr CubeFaceEdgeTransition kCubeFaceEdgeTable[24] = {
    // +X
    [](U& x, U&, U w, U) { x = w - 1; return 4u; },
    [](U& x, U&, U, U) { x = 0; return 5u; },
    [](U& x, U& y, U w, U) { y = x; x = w - 1; return 3u; },
    [](U& x, U& y, U w, U h) { y = h - 1 - x; x = w - 1; return 2u; },
    // -X
    [](U& x, U&, U w, U) { x = w - 1; return 5u; },
    [](U& x, U&, U, U) { x = 0; return 4u; },
    [](U& x, U& y, U, U h) { y = h - 1 - x; x = 0; return 3u; },
    [](U& x, U& y, U, U) { y = x; x = 0; return 2u; },
    // +Y
    [](U& x, U& y, U, U) { x = y; y = 0; return 1u; },
    [](U& x, U& y, U w, U) { x = w - 1 - y; y = 0; return 0u; },
    [](U&, U& y, U, U) { y = 0; return 4u; },
    [](U& x, U& y, U w, U) { x = w - 1 - x; y = 0; return 5u; },
    // -Y
    [](U& x, U& y, U w, U h) { x = w - 1 - y; y = h - 1; return 1u; },
    [](U& x, U& y, U, U h) { x = y; y = h - 1; return 0u; },
    [](U& x, U& y, U w, U h) { x = w - 1 - x; y = h - 1; return 5u; },
    [](U&, U& y, U, U h) { y = h - 1; return 4u; },
    // +Z
    [](U& x, U&, U w, U) { x = w - 1; return 1u; },
    [](U& x, U&, U, U) { x = 0; return 0u; },
    [](U&, U& y, U, U) { y = 0; return 3u; },
    [](U&, U& y, U, U h) { y = h - 1; return 2u; },
    // -Z
    [](U& x, U&, U w, U) { x = w - 1; return 0u; },
    [](U& x, U&, U, U) { x = 0; return 1u; },
    [](U& x, U& y, U w, U h) { x = w - 1 - x; y = h - 1; return 3u; },
    [](U& x, U& y, U w, U) { x = w - 1 - x; y = 0; return 2u; },
};
} // namespace detail

inline const CubeFaceEdgeTransition* CubeFaceEdgeTable()
{
    return detail::kCubeFaceEdgeTable;
}

// One MIP level of one array member of a cube map: where its six faces start
// (one after another) and its edge length. Resolved once, before any sample.
template <typename V> struct SCubeLevel {
    const typename V::Element* Faces = nullptr;
    uint32_t Edge = 0;
};

// First element of texel (x, y) of a face. A column left or right of the face
// crosses that edge (on the row clamped into the face), otherwise a row above
// or below crosses the top or bottom edge; the landing texel is read directly,
// so a tap past a cube corner reads the neighbour's corner texel. Columns and
// rows lie in [-1, edge]; face 0..5.
template <typename V>
const typename V::Element* CubeFaceTexel(const SCubeLevel<V>& level, uint32_t face, int32_t x, int32_t y)
{
    const int32_t last = int32_t(level.Edge) - 1;
    uint32_t crossing = 4;
    if (x < 0 || x > last) {
        y = y < 0 ? 0 : (y > last ? last : y);
        crossing = x < 0 ? kEdgeLeft : kEdgeRight;
    } else if (y < 0 || y > last) {
        crossing = y < 0 ? kEdgeTop : kEdgeBottom;
    }
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (crossing != 4)
        face = detail::kCubeFaceEdgeTable[face * 4 + crossing](ux, uy, level.Edge, level.Edge);
    return level.Faces + ((size_t(face) * level.Edge + uy) * level.Edge + ux) * V::Channels;
}

namespace detail {
// Interpolation precision: double for the 32-bit integers, float otherwise.
template <typename T>
using CubeLerpType = std::conditional_t<std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>, double, float>;

// A value on the element's own scale to the normalised float.
template <typename T, typename F> inline float NormaliseSample(F v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        const F n = v / F(StorageMax(kStorageOf<T>));
        if constexpr (std::is_signed_v<T>)
            return float(n < F(-1) ? F(-1) : n);
        else
            return float(n);
    }
}

// Floor of a position already clamped into [-0.5, edge - 0.5].
inline int32_t FloorPosition(float p)
{
    int32_t i = int32_t(p);
    return float(i) > p ? i - 1 : i;
}
} // namespace detail

// Where a bilinear sample reads on a level of edge `edge`: texel (i, j) stands
// at face coordinates ((i + 0.5) / edge, (j + 0.5) / edge), so the sample at
// (u, v) blends columns X0, X0 + 1 by Fx and rows Y0, Y0 + 1 by Fy, X0 and Y0
// in [-1, edge - 1]. Rounding can put a coordinate a little outside [0, 1]:
// it is read as the edge; NaN reads as 0.
struct SBilinearPosition {
    int32_t X0, Y0;
    float Fx, Fy;
};

inline SBilinearPosition BilinearPosition(float u, float v, float edge)
{
    const float high = edge - 0.5f;
    float px = u * edge - 0.5f, py = v * edge - 0.5f;
    px = !(px >= -0.5f) ? -0.5f : (px > high ? high : px);
    py = !(py >= -0.5f) ? -0.5f : (py > high ? high : py);
    const int32_t x0 = detail::FloorPosition(px), y0 = detail::FloorPosition(py);
    return {x0, y0, px - float(x0), py - float(y0)};
}

// The bilinear sample at a position BilinearPosition gave for this level;
// writes C normalised floats. Taps past an edge come from the adjoining face.
template <typename V>
inline void SampleCubeFaceAt(const SCubeLevel<V>& level, uint32_t face, const SBilinearPosition& p, float* out)
{
    using T = typename V::Element;
    using F = detail::CubeLerpType<T>;
    constexpr uint32_t C = V::Channels;
    const F fx = F(p.Fx), fy = F(p.Fy);
    const T *a, *b, *c, *d;
    if (p.X0 >= 0 && p.Y0 >= 0 && uint32_t(p.X0) + 1u < level.Edge && uint32_t(p.Y0) + 1u < level.Edge) {
        a = level.Faces + ((size_t(face) * level.Edge + uint32_t(p.Y0)) * level.Edge + uint32_t(p.X0)) * C;
        b = a + C;
        c = a + size_t(level.Edge) * C;
        d = c + C;
    } else {
        a = CubeFaceTexel(level, face, p.X0, p.Y0);
        b = CubeFaceTexel(level, face, p.X0 + 1, p.Y0);
        c = CubeFaceTexel(level, face, p.X0, p.Y0 + 1);
        d = CubeFaceTexel(level, face, p.X0 + 1, p.Y0 + 1);
    }
    for (uint32_t ch = 0; ch < C; ++ch) {
        const F top = F(a[ch]) + (F(b[ch]) - F(a[ch])) * fx;
        const F bottom = F(c[ch]) + (F(d[ch]) - F(c[ch])) * fx;
        out[ch] = detail::NormaliseSample<T>(F(top + (bottom - top) * fy));
    }
}

// Samples at two positions, one on each of two levels, blended in double as
// s0 * (1 - t) + s1 * t.
template <typename V>
inline void SampleCubeFaceTwoLevelsAt(const SCubeLevel<V>& level0, const SCubeLevel<V>& level1, uint32_t face,
                                      const SBilinearPosition& p0, const SBilinearPosition& p1, float t, float* out)
{
    float s0[V::Channels], s1[V::Channels];
    SampleCubeFaceAt(level0, face, p0, s0);
    SampleCubeFaceAt(level1, face, p1, s1);
    const double wt = double(t);
    const double w0 = 1.0 - wt;
    for (uint32_t ch = 0; ch < V::Channels; ++ch)
        out[ch] = float(double(s0[ch]) * w0 + double(s1[ch]) * wt);
}

// Bilinear sample of a level at face coordinates (u, v) in [0, 1].
template <typename V>
void SampleCubeFaceBilinear(const SCubeLevel<V>& level, uint32_t face, float u, float v, float* out)
{
    SampleCubeFaceAt(level, face, BilinearPosition(u, v, float(level.Edge)), out);
}

// Bilinear samples of two levels at the same face coordinates, blended in
// double as s0 * (1 - t) + s1 * t.
template <typename V>
void SampleCubeFaceTwoLevels(const SCubeLevel<V>& level0, const SCubeLevel<V>& level1, uint32_t face, float u,
                             float v, float t, float* out)
{
    SampleCubeFaceTwoLevelsAt(level0, level1, face, BilinearPosition(u, v, float(level0.Edge)),
                              BilinearPosition(u, v, float(level1.Edge)), t, out);
}

} // namespace zyntexture::ibl
