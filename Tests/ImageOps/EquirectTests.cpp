#include "ImageOpsTestUtil.h"
#include "ZYNTexLib/ImageOps.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zyntexture;
using namespace imageopstest;

namespace {

// A float equirectangular map whose texel (c, r) holds c + 100 r.
CZYNTexture MakeCoordinateMap(uint32_t width, uint32_t height)
{
    CZYNTexture t = MakeTexture(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedFloat, width, height);
    float* p = reinterpret_cast<float*>(t.Data.data());
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            p[r * width + c] = float(c + 100 * r);
    return t;
}

float FaceTexel(const CZYNTexture& t, uint32_t face, uint32_t column, uint32_t row)
{
    const float* p = reinterpret_cast<const float*>(t.GetDataPtr(0, 0, face, 0));
    return p[row * t.GetWidth(0) + column];
}

TEST(EquirectToCube, NearestWorkedExample)
{
    CZYNTexture t = MakeCoordinateMap(16, 8);
    t.SetBorder(2, 2, 0);
    ASSERT_TRUE(ConvertEquirectToCubeMap(t, eResampleNearest));
    EXPECT_EQ(t.GetWidth(0), 4u);
    EXPECT_EQ(t.GetHeight(0), 4u);
    EXPECT_EQ(t.GetNumFaces(), 6u);
    EXPECT_EQ(t.GetNumMIPMaps(), 1u);
    EXPECT_EQ(Border(t), (std::vector<uint32_t>{2, 2, 0}));
    struct Case { uint32_t face, column, row, sourceColumn, sourceRow; };
    const Case cases[] = {{0, 2, 1, 12, 3}, {4, 1, 2, 7, 4}, {5, 2, 1, 0, 3},
                          {5, 1, 2, 15, 4}, {2, 1, 0, 0, 1}, {3, 1, 0, 7, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(FaceTexel(t, c.face, c.column, c.row), float(c.sourceColumn + 100 * c.sourceRow))
            << "face " << c.face << " (" << c.column << ", " << c.row << ")";
}

TEST(EquirectToCube, LinearMixesNeighbours)
{
    CZYNTexture t = MakeCoordinateMap(16, 8);
    ASSERT_TRUE(ConvertEquirectToCubeMap(t, eResampleLinear));
    // u about 12.62, v about 3.39 fall in texel (12, 3); the texel centres
    // are half a texel lower, so the sample mixes columns 12, 13 and rows 2, 3.
    const float v = FaceTexel(t, 0, 2, 1);
    EXPECT_GT(v, 212.0f);
    EXPECT_LT(v, 313.0f);
    EXPECT_NEAR(v, 12.124f + 289.43f, 0.05f); // (u - 0.5) + 100 (v - 0.5)
}

// Texel c of a longitude ramp stands at u = c + 0.5: column 0 of face +Z of a
// 256-wide ramp (u = 96.32) reads 95.82 with both filters, the ramp's value
// at that longitude.
TEST(EquirectToCube, FiltersSampleAtTexelCentres)
{
    for (uint32_t filter : {eResampleLinear, eResampleCubic}) {
        CZYNTexture t = MakeTexture(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedFloat, 256, 128);
        float* p = reinterpret_cast<float*>(t.Data.data());
        for (uint32_t i = 0; i < 256 * 128; ++i)
            p[i] = float(i % 256);
        ASSERT_TRUE(ConvertEquirectToCubeMap(t, filter));
        for (uint32_t row : {0u, 31u, 63u})
            EXPECT_NEAR(FaceTexel(t, 4, 0, row), 95.82f, 0.01f) << filter << " row " << row;
        EXPECT_NEAR(FaceTexel(t, 4, 63, 0), 256.0f - 96.32f - 0.5f, 0.01f) << filter;
    }
}

TEST(EquirectToCube, PolesAndCentreForOddN)
{
    // N = 3: the centre texels look straight along +x, +z and -z.
    for (uint32_t filter : {eResampleNearest, eResampleLinear, eResampleCubic}) {
        CZYNTexture t = MakeCoordinateMap(12, 6);
        ASSERT_TRUE(ConvertEquirectToCubeMap(t, filter));
        // u = 6, v = 3: texel (6, 3) for nearest, the corner of the four
        // texels around it for the filters.
        EXPECT_EQ(FaceTexel(t, 4, 1, 1), filter == eResampleNearest ? 306.0f : 255.5f) << filter;
        if (filter == eResampleNearest) {
            EXPECT_LT(FaceTexel(t, 2, 1, 1), 100.0f);   // row 0
            EXPECT_GE(FaceTexel(t, 3, 1, 1), 500.0f);   // row 5
        }
    }
}

TEST(EquirectToCube, ShapesAndRefusals)
{
    struct Case { uint32_t w, h; bool ok; uint32_t n; };
    // Faces are a quarter of the width, and never less than one texel.
    const Case cases[] = {{1000, 500, true, 250}, {10, 5, true, 2}, {512, 512, false, 0}, {64, 31, false, 0},
                          {8, 4, true, 2},        {6, 3, true, 1},  {4, 2, true, 1},      {2, 1, true, 1}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, c.w, c.h, 1, 1, 1, 1);
        ASSERT_EQ(ConvertEquirectToCubeMap(t, eResampleLinear), c.ok) << c.w << "x" << c.h;
        if (c.ok) {
            EXPECT_EQ(t.Header.Width, c.n);
            EXPECT_EQ(t.Header.Height, c.n);
            EXPECT_EQ(t.GetNumFaces(), 6u);
            EXPECT_EQ(t.Data.size(), t.GetDataSize());
        } else {
            EXPECT_EQ(t.GetWidth(0), c.w);
        }
    }
    // An unknown filter yields zero faces.
    CZYNTexture odd = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 8, 4);
    ASSERT_TRUE(ConvertEquirectToCubeMap(odd, 7));
    EXPECT_EQ(odd.Data, std::vector<uint8_t>(24, 0));
    CZYNTexture compressed = MakeTexture(BC1, UnsignedByteNorm, 8, 4);
    EXPECT_FALSE(ConvertEquirectToCubeMap(compressed, eResampleLinear));
    CZYNTexture empty = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 8, 4);
    empty.Data.clear();
    EXPECT_FALSE(ConvertEquirectToCubeMap(empty, eResampleLinear));
    EXPECT_EQ(empty.GetWidth(0), 8u);
    // No level 0, no picture.
    CZYNTexture levelless = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 8, 4);
    levelless.Header.NumMIPMaps = 0;
    EXPECT_FALSE(ConvertEquirectToCubeMap(levelless, eResampleNearest));
    EXPECT_EQ(levelless.GetNumFaces(), 1u);
}

// One picture makes one cube map: several array members, faces or slices
// are refused, the texture unchanged, where all but the first would be lost.
// MIP levels are the same picture smaller: level 0 is projected, and the cube
// map has one level.
TEST(EquirectToCube, OnlyASinglePictureIsProjected)
{
    struct Case {
        const char* Name;
        uint32_t Depth, Members, Faces, Levels;
        bool Ok;
    };
    const Case cases[] = {
        {"flat", 1, 1, 1, 1, true},
        {"flat with 4 levels", 1, 1, 1, 4, true},
        {"2 array members", 1, 2, 1, 1, false},
        {"2 faces", 1, 1, 2, 1, false},
        {"6 faces", 1, 1, 6, 1, false},
        {"6 faces of 2 members", 1, 2, 6, 1, false},
        {"2 slices", 2, 1, 1, 1, false},
        {"3 slices, 2 levels", 3, 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::RG8, UnsignedByteNorm, 8, 4, c.Depth, c.Members, c.Faces, c.Levels);
        const CZYNTexture before = t;
        ASSERT_EQ(ConvertEquirectToCubeMap(t, eResampleCubic), c.Ok) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(t.GetNumFaces(), 6u) << c.Name;
            EXPECT_EQ(t.GetNumMIPMaps(), 1u) << c.Name;
            // Level 0 alone decides: the same picture without its levels
            // gives the same faces.
            CZYNTexture first = MakeTexture(PixelFormats::RG8, UnsignedByteNorm, 8, 4);
            ASSERT_TRUE(ConvertEquirectToCubeMap(first, eResampleCubic));
            EXPECT_EQ(t.Data, first.Data) << c.Name;
        } else {
            EXPECT_EQ(t.Header.NumFaces, before.Header.NumFaces) << c.Name;
            EXPECT_EQ(t.Header.NumArrayMembers, before.Header.NumArrayMembers) << c.Name;
            EXPECT_EQ(t.Header.Depth, before.Header.Depth) << c.Name;
            EXPECT_EQ(t.Header.NumMIPMaps, before.Header.NumMIPMaps) << c.Name;
            EXPECT_EQ(t.Data, before.Data) << c.Name;
        }
    }
}

// A picture two texels wide still has a direction for each face's one
// texel: the west half (column 0) looks along -y, the east half along +y.
TEST(EquirectToCube, OneTexelFacesAreSampledFromTheSource)
{
    for (uint32_t filter : {eResampleNearest, eResampleLinear, eResampleCubic}) {
        CZYNTexture t = MakeCoordinateMap(2, 1);
        ASSERT_TRUE(ConvertEquirectToCubeMap(t, filter));
        ASSERT_EQ(t.Data.size(), 6u * sizeof(float));
        EXPECT_EQ(FaceTexel(t, 1, 0, 0), 0.0f) << filter;
        EXPECT_EQ(FaceTexel(t, 0, 0, 0), 1.0f) << filter;
    }
}

TEST(EquirectToCube, NearestCopiesSourceTexels)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA16, SignedShortNorm, 16, 8, 1, 1, 1, 1, 3);
    const CZYNTexture source(t);
    ASSERT_TRUE(ConvertEquirectToCubeMap(t, eResampleNearest));
    for (size_t i = 0; i < t.Data.size(); i += 8) {
        bool found = false;
        for (size_t j = 0; j < source.Data.size() && !found; j += 8)
            found = std::memcmp(&t.Data[i], &source.Data[j], 8) == 0;
        EXPECT_TRUE(found) << i;
    }
}

} // namespace
