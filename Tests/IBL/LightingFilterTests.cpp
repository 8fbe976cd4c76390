#include "IBL/LightingFilters.h"
#include "ZYNTexLib/IBL.h"
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/Texture.h"
#include "JobThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zyntexture;
using namespace zyntexture::ibl;

namespace {

// Formats built from channel letters and per-channel bit widths: one 32-bit red channel, and four
// channels of 8 or 32 bits.
constexpr uint64_t kR32 = MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0);
constexpr uint64_t kRGBA8 = MakePixelFormat('r', 'g', 'b', 'a', 8, 8, 8, 8);
constexpr uint64_t kRGBA32 = MakePixelFormat('r', 'g', 'b', 'a', 32, 32, 32, 32);

// Builds a cube texture with square edge x edge faces, six faces, and the given level and
// array-member counts. This is the shape the filters accept, as the refusal test shows by breaking
// each part of it.
CZYNTexture MakeCube(uint64_t format, uint32_t type, uint32_t edge, uint32_t levels = 1, uint32_t members = 1)
{
    CZYNTextureHeader header(format, edge, edge, 0, type);
    header.Header.NumFaces = 6;
    header.Header.NumMIPMaps = levels;
    header.Header.NumArrayMembers = members;
    return CZYNTexture(header);
}

// Writes value into every sizeof(T) slot of Data, so every channel of every texel on every level,
// face and member holds it.
template <typename T> void FillConstant(CZYNTexture& t, T value)
{
    T* p = reinterpret_cast<T*>(t.Data.data());
    for (size_t i = 0; i < t.Data.size() / sizeof(T); ++i)
        p[i] = value;
}

// Returns one face of one member at one level. The float count comes from GetDataSize for that
// level with both flags false, which this helper takes to be the size of a single face, and the
// data is read as 32-bit floats.
std::vector<float> Floats(const CZYNTexture& t, uint32_t level, uint32_t member, uint32_t face)
{
    const size_t count = size_t(t.GetDataSize(int32_t(level), false, false)) / sizeof(float);
    std::vector<float> v(count);
    std::memcpy(v.data(), t.GetDataPtr(level, member, face, 0), count * sizeof(float));
    return v;
}

// The step is 1 / n, where n = max(1, floor(sqrt(samples))). So 1 and 3 samples both give a step
// of 1 and 14 entries, 4 gives a step of 0.5 and 52 entries, and 1000 and 1024 give n = 31 and n =
// 32. The capacity must equal the size, so the table is reserved exactly.
TEST(HemisphereTable, SizesAndEntries)
{
    struct Case { uint32_t samples; size_t entries; };
    const Case cases[] = {{1, 14}, {3, 14}, {4, 52}, {1000, 9555}, {1024, 10302}};
    for (const Case& c : cases) {
        const uint32_t n = uint32_t(std::max(1.0f, std::sqrt(float(c.samples))));
        std::vector<SHemisphereSample> table;
        BuildHemisphereSampleTable(1.0f / float(n), table);
        EXPECT_EQ(table.size(), c.entries) << c.samples;
        EXPECT_EQ(table.capacity(), c.entries);
    }
    std::vector<SHemisphereSample> table;
    BuildHemisphereSampleTable(1.0f, table);
    // Row 1 (theta = 1 rad), entry 2 (phi = 2 rad).
    const SHemisphereSample& s = table[7 + 2];
    EXPECT_FLOAT_EQ(s.X, std::cos(2.0f) * std::sin(1.0f));
    EXPECT_FLOAT_EQ(s.Y, std::sin(2.0f) * std::sin(1.0f));
    EXPECT_FLOAT_EQ(s.Z, std::cos(1.0f));
    EXPECT_FLOAT_EQ(s.Weight, std::sin(1.0f) * std::cos(1.0f));
}

TEST(PrefilteredSpecular, RoughnessScheduleAndConstants)
{
    // With exclusion, the first level starts above zero (1/8 for 9 levels, 1/4 for 5, 1/2 for 2)
    // and the rest step evenly to 1. Without it, level i is i / (levels - 1), and a single level
    // is 0.
    struct Case { uint32_t levels; bool exclude; std::vector<float> roughness; };
    const Case cases[] = {
        {9, true, {0.125f, 0.234375f, 0.34375f, 0.453125f, 0.5625f, 0.671875f, 0.78125f, 0.890625f, 1.0f}},
        {9, false, {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}},
        {5, true, {0.25f, 0.4375f, 0.625f, 0.8125f, 1.0f}},
        {5, false, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {2, true, {0.5f, 1.0f}}, // two levels must differ
        {2, false, {0.0f, 1.0f}},
        {1, true, {1.0f}},
        {1, false, {0.0f}},
    };
    for (const Case& c : cases)
        for (uint32_t i = 0; i < c.levels; ++i)
            EXPECT_EQ(SpecularRoughness(i, c.levels, c.exclude), c.roughness[i]) << c.levels << " " << i;
    // An exact float comparison, so any change to the formula or to its order of operations shows
    // here.
    EXPECT_EQ(CubeTexelSolidAngle(512), 7.9894835e-06f);

    float xi1, xi2;
    // The second coordinate is i in binary mirrored about the point: 1 -> 0.5, 2 -> 0.25, 3 ->
    // 0.75, 4 -> 0.125, 5 -> 0.625. The first is i / 8.
    const float expected[6] = {0.0f, 0.5f, 0.25f, 0.75f, 0.125f, 0.625f};
    for (uint32_t i = 0; i < 6; ++i) {
        HammersleyPoint(i, 8, xi1, xi2);
        EXPECT_EQ(xi1, float(i) / 8.0f);
        EXPECT_EQ(xi2, expected[i]);
    }
    // The first point is the normal itself.
    const SVec3 n = GetCubeMapTexelDirection(3, 5, 2, 8);
    const SVec3 h = ImportanceSampleGGX(0.0f, 0.0f, 0.3f, n, BuildTangentFrame(n));
    EXPECT_NEAR(h.x, n.x, 1e-6f);
    EXPECT_NEAR(h.y, n.y, 1e-6f);
    EXPECT_NEAR(h.z, n.z, 1e-6f);
}

TEST(LightingFilters, OutputHeader)
{
    struct Case { uint32_t edge, dimensions, discard; uint32_t diffuseLevels, specularLevels; };
    // The output edge is min(source edge, dimensions), and the level count halves down to 1: edge
    // 16 gives 5 levels and edge 5 gives 3 (5, 2, 1). Specular drops discard levels but keeps at
    // least one, so edge 8 with a discard of 13 still gives 1 level.
    const Case cases[] = {{16, 16, 0, 5, 5}, {16, 5, 0, 3, 3}, {16, 100, 2, 5, 3}, {16, 8, 13, 4, 1}};
    for (const Case& c : cases) {
        CZYNTexture source = MakeCube(kRGBA8, UnsignedByteNorm, c.edge, 1, 2);
        // A colour space, flags and a metadata block are set so the checks can show the output
        // drops all three.
        source.Header.ColourSpace = 1;
        source.Header.Flags = 1;
        MetaDataBlock block;
        block.FourCC = 0x41424344;
        block.Key = 1;
        block.DataSize = 4;
        block.Data = {1, 2, 3, 4};
        source.AddMetaData(block);
        for (int filter = 0; filter < 2; ++filter) {
            CZYNTexture t = source;
            ASSERT_TRUE(filter == 0 ? GenerateDiffuseIrradianceMap(t, 1, c.dimensions)
                                    : GeneratePrefilteredSpecularMap(t, 1, c.dimensions, c.discard, true));
            // The two filters share one expected edge and differ only in their level count.
            const uint32_t edge = std::min(c.edge, c.dimensions);
            EXPECT_EQ(t.GetPixelFormat(), kRGBA32);
            EXPECT_EQ(t.GetChannelType(), uint32_t(SignedFloat));
            EXPECT_EQ(t.GetColourSpace(), 0u);
            EXPECT_EQ(t.Header.Flags, 0u);
            EXPECT_EQ(t.Header.MetaDataSize, 0u);
            EXPECT_TRUE(t.MetaData.empty());
            EXPECT_EQ(t.GetWidth(0), edge);
            EXPECT_EQ(t.GetHeight(0), edge);
            EXPECT_EQ(t.GetNumFaces(), 6u);
            EXPECT_EQ(t.GetNumArrayMembers(), 2u);
            EXPECT_EQ(t.GetNumMIPMaps(), filter == 0 ? c.diffuseLevels : c.specularLevels);
            EXPECT_EQ(t.Data.size(), t.GetDataSize());
        }
    }
    // Fewer channels keep their letters.
    CZYNTexture la = MakeCube(MakePixelFormat('l', 'a', 0, 0, 16, 16, 0, 0), UnsignedShortNorm, 4);
    ASSERT_TRUE(GenerateDiffuseIrradianceMap(la, 1, 4));
    EXPECT_EQ(la.GetPixelFormat(), MakePixelFormat('l', 'a', 0, 0, 32, 32, 0, 0));
}

TEST(LightingFilters, RefusalsLeaveTheTextureAlone)
{
    // Each input breaks exactly one precondition, so every refusal path is reached on its own.
    std::vector<CZYNTexture> inputs;
    inputs.push_back(MakeCube(kRGBA8, UnsignedByteNorm, 8));
    inputs.back().SetNumFaces(1); // a 2-D texture
    inputs.push_back(MakeCube(kRGBA8, UnsignedByteNorm, 8));
    inputs.back().Header.Height = 4; // non-square faces
    inputs.push_back(MakeCube(kRGBA8, UnsignedByteNorm, 8));
    inputs.back().Header.Depth = 4;
    // The masked value is 0. The pixel format is then set to 7, a value not built by
    // MakePixelFormat.
    inputs.push_back(MakeCube(uint64_t(PixelFormats::RGBA8) & 0, UnsignedByteNorm, 8)); // enumerated format
    inputs.back().Header.PixelFormat = 7;
    // 16-bit channels paired with a byte channel type.
    inputs.push_back(MakeCube(MakePixelFormat('r', 'g', 'b', 'a', 16, 16, 16, 16), UnsignedByteNorm, 8));
    inputs.push_back(MakeCube(kRGBA8, UnsignedByteNorm, 8));
    inputs.back().Data.resize(10); // data shorter than the header says
    inputs.push_back(MakeCube(kRGBA8, UnsignedByteNorm, 8));
    inputs.back().Header.NumMIPMaps = 0;
    inputs.push_back(MakeCube(kRGBA8, 14, 8)); // no variable type 14
    for (size_t i = 0; i < inputs.size(); ++i)
        for (int filter = 0; filter < 2; ++filter) {
            CZYNTexture t = inputs[i];
            EXPECT_FALSE(filter == 0 ? GenerateDiffuseIrradianceMap(t, 4, 8)
                                     : GeneratePrefilteredSpecularMap(t, 4, 8, 0, true))
                << i << " " << filter;
            // The header is compared bytewise and the data by value: a refusal must change
            // nothing.
            EXPECT_EQ(std::memcmp(&t.Header, &inputs[i].Header, sizeof(t.Header)), 0);
            EXPECT_EQ(t.Data, inputs[i].Data);
        }
    // Dimensions 0 is refused too, and so are sample counts beyond the
    // bounds (a diffuse table, or specular work, that grows without bound).
    CZYNTexture t = MakeCube(kRGBA8, UnsignedByteNorm, 8);
    EXPECT_FALSE(GenerateDiffuseIrradianceMap(t, 4, 0));
    EXPECT_FALSE(GeneratePrefilteredSpecularMap(t, 4, 0, 0, true));
    EXPECT_FALSE(GenerateDiffuseIrradianceMap(t, kMaxDiffuseIrradianceSamples + 1, 8));
    EXPECT_FALSE(GenerateDiffuseIrradianceMap(t, 16000000, 8));
    EXPECT_FALSE(GeneratePrefilteredSpecularMap(t, kMaxPrefilteredSpecularSamples + 1, 8, 0, true));
    EXPECT_FALSE(GeneratePrefilteredSpecularMap(t, 16000000, 8, 0, true));
    EXPECT_EQ(t.GetNumMIPMaps(), 1u);
    EXPECT_EQ(t.GetPixelFormat(), kRGBA8);
}

TEST(LightingFilters, ConstantEnvironmentComesBackAtItsLevel)
{
    // A float cube map of one value everywhere gives that value on every level
    // of both maps, whatever the sample count, up to the rounding of the sums.
    for (uint32_t samples : {1u, 16u, 64u, 1024u}) {
        // A single-channel float cube with an edge of 16, filtered to an edge of 8, so the output
        // levels run from 8 down to 1.
        CZYNTexture diffuse = MakeCube(kR32, SignedFloat, 16);
        FillConstant(diffuse, 3.0f);
        ASSERT_TRUE(GenerateDiffuseIrradianceMap(diffuse, samples, 8));
        for (uint32_t level = 0; level < diffuse.GetNumMIPMaps(); ++level)
            for (uint32_t face = 0; face < 6; ++face)
                for (float v : Floats(diffuse, level, 0, face))
                    ASSERT_NEAR(v, 3.0f, 3.0f * 1e-4f) << samples << " " << level;
    }
    // The constant is negative, so any clamping or absolute value in the specular path would show.
    for (bool excludeZero : {false, true}) {
        CZYNTexture specular = MakeCube(kRGBA32, SignedFloat, 16);
        FillConstant(specular, -7.5f);
        ASSERT_TRUE(GeneratePrefilteredSpecularMap(specular, 16, 16, 0, excludeZero));
        for (uint32_t level = 0; level < specular.GetNumMIPMaps(); ++level)
            for (uint32_t face = 0; face < 6; ++face)
                for (float v : Floats(specular, level, 0, face))
                    ASSERT_NEAR(v, -7.5f, 7.5f * 1e-4f) << excludeZero << " " << level;
    }
}

// Runs both filters, and specular with and without the roughness-zero exclusion, on an edge-8
// cube. Every output texel on every level must equal the normalised constant.
template <typename T> void ExpectFullScale(uint64_t format, uint32_t type, T value, float expected)
{
    // Integer sources come out normalised: full scale is 1.0 whatever the
    // width, the lowest signed value -1.0.
    for (int filter = 0; filter < 2; ++filter)
        for (bool excludeZero : {false, true}) {
            CZYNTexture t = MakeCube(format, type, 8);
            FillConstant<T>(t, value);
            ASSERT_TRUE(filter == 0 ? GenerateDiffuseIrradianceMap(t, 64, 4)
                                    : GeneratePrefilteredSpecularMap(t, 64, 4, 0, excludeZero));
            for (uint32_t level = 0; level < t.GetNumMIPMaps(); ++level)
                for (uint32_t face = 0; face < 6; ++face)
                    for (float v : Floats(t, level, 0, face))
                        ASSERT_NEAR(v, expected, 1e-6f) << format << " " << filter << " " << level;
        }
}

TEST(LightingFilters, OutputsAreNormalised)
{
    ExpectFullScale<uint8_t>(kRGBA8, UnsignedByteNorm, 255, 1.0f);
    ExpectFullScale<uint8_t>(kRGBA8, UnsignedByteNorm, 51, 0.2f);
    ExpectFullScale<uint16_t>(MakePixelFormat('r', 'g', 'b', 0, 16, 16, 16, 0), UnsignedShortNorm, 65535, 1.0f);
    ExpectFullScale<int8_t>(MakePixelFormat('r', 'g', 0, 0, 8, 8, 0, 0), SignedByteNorm, -128, -1.0f);
    // Signed sources reach 1.0 at their largest value (32767) and -1.0 at their lowest (-128).
    ExpectFullScale<int16_t>(MakePixelFormat('l', 0, 0, 0, 16, 0, 0, 0), SignedShortNorm, 32767, 1.0f);
    ExpectFullScale<uint32_t>(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm, 4294967295u, 1.0f);
    ExpectFullScale<float>(kR32, SignedFloat, 0.25f, 0.25f);
}

TEST(LightingFilters, DiffuseReadsTheLevelItsResolutionAsks)
{
    // Every source level holds its own index: the output is the level read
    // (blended between two levels by the fraction).
    struct Case { uint32_t edge, levels, samples; float level; };
    // The level read is log2(edge / n) + 1, with n = floor(sqrt(samples)). For 1000 samples n is
    // 31, giving log2(256 / 31) + 1 = 4.0458. For 1024 samples it is log2(8) + 1 = 4. For edge 8
    // it comes to -1, which is clamped to level 0. For 16 samples n is 4, giving 7, which is
    // clamped to the last of 3 levels.
    const Case cases[] = {
        {256, 9, 1000, 4.0458035f}, // log2(256 / 31) + 1, between levels 4 and 5
        {256, 9, 1024, 4.0f},
        {8, 4, 1024, 0.0f},          // below 0: level 0
        {256, 3, 16, 2.0f},          // above the last level: the last level
    };
    for (const Case& c : cases) {
        CZYNTexture t = MakeCube(kR32, SignedFloat, c.edge, c.levels);
        for (uint32_t k = 0; k < c.levels; ++k) {
            // All six faces of a level are written through the face-0 pointer, which relies on one
            // member's faces lying contiguously within a level.
            float* p = reinterpret_cast<float*>(t.GetDataPtr(k, 0, 0, 0));
            for (size_t i = 0; i < size_t(6) * t.GetWidth(k) * t.GetWidth(k); ++i)
                p[i] = float(k);
        }
        ASSERT_TRUE(GenerateDiffuseIrradianceMap(t, c.samples, 2));
        for (uint32_t face = 0; face < 6; ++face)
            for (float v : Floats(t, 0, 0, face))
                ASSERT_NEAR(v, c.level, 1e-5f) << c.edge << " " << c.samples;
    }
}

TEST(LightingFilters, BrightSpotSpreadsAsCosineLobe)
{
    // The four texels around the centre of +Z are bright (a spot of about 4
    // degrees), read at level 0 with a fine table: each output texel receives
    // them in proportion to max(0, N . (0, 0, 1)). The middle texel of a 3x3
    // face looks straight at them.
    const uint32_t edge = 32;
    // Raw faces in the order face, row, column; face 4 is +Z, and rows and columns 15 and 16 are
    // the four centre texels.
    std::vector<float> source(6 * edge * edge, 0.0f);
    for (uint32_t y = edge / 2 - 1; y <= edge / 2; ++y)
        for (uint32_t x = edge / 2 - 1; x <= edge / 2; ++x)
            source[(4 * edge + y) * edge + x] = 1000.0f;
    std::vector<SHemisphereSample> table;
    // A step of 1/48 rad, finer than the sample counts elsewhere, so the lobe shape is resolved.
    BuildHemisphereSampleTable(1.0f / 48.0f, table);
    const uint32_t destinationEdge = 3;
    SDiffuseSource<f32x1> input;
    // Only the level is given, so the kernel reads level 0 directly and no level selection takes
    // place.
    input.Level = {source.data(), edge};
    std::vector<float> out[6];
    for (uint32_t face = 0; face < 6; ++face) {
        // Prefilled with -1, so any output texel the kernel skips fails the checks.
        out[face].assign(destinationEdge * destinationEdge, -1.0f);
        ComputeDiffuseIrradianceFace<f32x1>(input, SplitHemisphereTable(table), 1.0f, face, destinationEdge,
                                            out[face].data());
    }
    // The middle texel (1, 1) of the 3x3 +Z face.
    const float peak = out[4][destinationEdge + 1];
    ASSERT_GT(peak, 0.0f);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < destinationEdge; ++y)
            for (uint32_t x = 0; x < destinationEdge; ++x) {
                const SVec3 n = GetCubeMapTexelDirection(x, y, face, destinationEdge);
                const float got = out[face][y * destinationEdge + x];
                // With the bilinear footprint the spot reaches about 0.13 rad
                // around the axis, so only texels below the horizon by more
                // than that see none of it.
                if (n.z < -0.15f)
                    EXPECT_EQ(got, 0.0f) << face << " " << x << " " << y;
                else
                    EXPECT_NEAR(got, peak * std::max(0.0f, n.z), 0.05f * peak) << face << " " << x << " " << y;
            }
}

TEST(LightingFilters, RoughnessZeroLevelIsTheInput)
{
    const uint32_t edge = 8;
    // No discard and no exclusion, so level 0 has roughness 0. Edge 8 gives 4 levels (8, 4, 2, 1).
    CZYNTexture t = MakeCube(kRGBA32, SignedFloat, edge);
    float* p = reinterpret_cast<float*>(t.Data.data());
    for (size_t i = 0; i < t.Data.size() / sizeof(float); ++i)
        p[i] = float((i * 37) % 101) - 20.0f; // negative values pass through
    const CZYNTexture input = t;
    ASSERT_TRUE(GeneratePrefilteredSpecularMap(t, 64, edge, 0, false));
    EXPECT_EQ(t.GetNumMIPMaps(), 4u);
    // Each texel is read at its own centre: every one, edges included, is its input.
    for (uint32_t face = 0; face < 6; ++face) {
        const std::vector<float> in = Floats(input, 0, 0, face), out = Floats(t, 0, 0, face);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i], 1e-4f) << face << " " << i;
    }
}

TEST(LightingFilters, BandsAndTableFillsKeepEveryTexel)
{
    // A face filled band by band is the face filled at once; a sample count
    // beyond one GGX table fill carries each texel's sums over to the next.
    const uint32_t edge = 8, destinationEdge = 5;
    // A four-level source with values in 0-1. The specular kernel reads all four levels, while the
    // diffuse kernel reads level 1 only.
    CZYNTexture t = MakeCube(kRGBA32, SignedFloat, edge, 4);
    float* p = reinterpret_cast<float*>(t.Data.data());
    for (size_t i = 0; i < t.Data.size() / sizeof(float); ++i)
        p[i] = float((i * 37) % 101) * 0.01f;
    std::vector<SCubeLevel<f32x4>> levels;
    for (uint32_t k = 0; k < 4; ++k)
        levels.push_back({reinterpret_cast<const float*>(t.GetDataPtr(k, 0, 0, 0)), t.GetWidth(k)});
    const SSpecularSource<f32x4> source{levels.data(), 4};
    std::vector<SHemisphereSample> table;
    BuildHemisphereSampleTable(0.25f, table);
    SDiffuseSource<f32x4> diffuse;
    diffuse.Level = levels[1];
    const size_t floats = size_t(destinationEdge) * destinationEdge * 4;
    // 7 samples fit in one GGX table fill, and kGGXTableSize + 100 needs a second, whose sums must
    // carry over.
    for (uint32_t samples : {7u, kGGXTableSize + 100}) {
        std::vector<float> whole(floats), banded(floats);
        ComputePrefilteredSpecularFace(source, 0.3f, CubeTexelSolidAngle(edge), samples, 2, destinationEdge,
                                       whole.data());
        // Bands of up to two rows cover rows 0-1, 2-3 and 4. Each band writes its rows into the
        // full face buffer, and the results must match bitwise.
        for (uint32_t row = 0; row < destinationEdge; row += 2)
            ComputePrefilteredSpecularBand(source, 0.3f, CubeTexelSolidAngle(edge), samples,
                                           SFaceBand{2, destinationEdge, row, std::min(2u, destinationEdge - row),
                                                     banded.data()});
        EXPECT_EQ(whole, banded) << samples;
    }
    std::vector<float> whole(floats), banded(floats);
    const SHemisphereBatches batches = SplitHemisphereTable(table);
    ComputeDiffuseIrradianceFace(diffuse, batches, 1.0f, 3, destinationEdge, whole.data());
    // Diffuse, one row per band on face 3, must also match the whole-face result bitwise.
    for (uint32_t row = 0; row < destinationEdge; ++row)
        ComputeDiffuseIrradianceBand(diffuse, batches, 1.0f, SFaceBand{3, destinationEdge, row, 1, banded.data()});
    EXPECT_EQ(whole, banded);

    // Two table fills on a constant environment: still the constant.
    CZYNTexture constant = MakeCube(kR32, SignedFloat, 8);
    FillConstant(constant, 0.75f);
    // Enough samples to need two table fills, on the whole-texture path.
    ASSERT_TRUE(GeneratePrefilteredSpecularMap(constant, kGGXTableSize + 100, 4, 0, true));
    for (uint32_t level = 0; level < constant.GetNumMIPMaps(); ++level)
        for (uint32_t face = 0; face < 6; ++face)
            for (float v : Floats(constant, level, 0, face))
                ASSERT_NEAR(v, 0.75f, 1e-4f) << level;
}

TEST(LightingFilters, LevelsBeyondTheFullChainAreRead)
{
    // A header may declare more levels than halving needs (each of one
    // texel): every one of them is a level the specular samples may read.
    for (int filter = 0; filter < 2; ++filter) {
        // An edge of 4 needs 3 levels (4, 2, 1), so the other 37 declared levels are single texels
        // that must be read and written like the rest.
        CZYNTexture t = MakeCube(kR32, SignedFloat, 4, 40);
        FillConstant(t, 0.5f);
        ASSERT_TRUE(filter == 0 ? GenerateDiffuseIrradianceMap(t, 16, 4)
                                : GeneratePrefilteredSpecularMap(t, 64, 4, 0, true));
        for (uint32_t level = 0; level < t.GetNumMIPMaps(); ++level)
            for (float v : Floats(t, level, 0, 5))
                ASSERT_NEAR(v, 0.5f, 1e-5f) << filter << " " << level;
    }
}

TEST(LightingFilters, SameResultForAnyThreadCount)
{
    // Two array members hold different bytes of the same pattern, so the check that their outputs
    // differ is meaningful.
    CZYNTexture source = MakeCube(MakePixelFormat('r', 'g', 'b', 0, 8, 8, 8, 0), UnsignedByteNorm, 16, 1, 2);
    for (size_t i = 0; i < source.Data.size(); ++i)
        source.Data[i] = uint8_t((i * 131) >> 3);
    // Pools of one and four threads must give bitwise-equal outputs.
    CWorkerPool one(1), four(4);
    CZYNTexture d1 = source, d4 = source, s1 = source, s4 = source;
    ASSERT_TRUE(ibl::GenerateDiffuseIrradianceMap(one, d1, 30, 8));
    ASSERT_TRUE(ibl::GenerateDiffuseIrradianceMap(four, d4, 30, 8));
    EXPECT_EQ(d1.Data, d4.Data);
    // 20 samples, an edge of 8 and one level discarded.
    ASSERT_TRUE(ibl::GeneratePrefilteredSpecularMap(one, s1, 20, 8, 1, true));
    ASSERT_TRUE(ibl::GeneratePrefilteredSpecularMap(four, s4, 20, 8, 1, true));
    EXPECT_EQ(s1.Data, s4.Data);
    // The two array members are filtered apart: different inputs, different outputs.
    EXPECT_NE(Floats(d1, 0, 0, 0), Floats(d1, 0, 1, 0));
}

// The job limit holds on the threads that do the work, whatever the pool
// holds: one job keeps each filter on the calling thread, two spread it over
// the calling thread and one pool thread; the bytes are those of the whole
// pool.
TEST(LightingFilters, JobLimitBoundsTheThreadsThatRun)
{
    // With its MIP chain already, so that only the filters run.
    CZYNTexture source = MakeCube(MakePixelFormat('r', 'g', 'b', 0, 8, 8, 8, 0), UnsignedByteNorm, 16, 5);
    for (size_t i = 0; i < source.Data.size(); ++i)
        source.Data[i] = uint8_t((i * 97) >> 2);
    CWorkerPool pool(4);
    CZYNTexture diffuseAll = source, specularAll = source;
    // Runs with a job limit of 0 on the full pool give the reference bytes that the limited runs
    // must reproduce.
    ASSERT_TRUE(ibl::GenerateDiffuseIrradianceMap(pool, diffuseAll, 64, 16, 0));
    ASSERT_TRUE(ibl::GeneratePrefilteredSpecularMap(pool, specularAll, 64, 16, 0, true, 0));
    for (uint32_t jobs : {1u, 2u}) {
        CZYNTexture diffuse = source, specular = source;
        // Records which threads do filter work until Restart. Its thread count must equal the job
        // limit, and RanHere must show that the calling thread took part.
        zyntest::CJobThreadRecord record;
        ASSERT_TRUE(ibl::GenerateDiffuseIrradianceMap(pool, diffuse, 64, 16, jobs));
        EXPECT_EQ(record.Threads().size(), jobs) << jobs << " jobs";
        EXPECT_TRUE(record.RanHere()) << jobs << " jobs";
        record.Restart();
        ASSERT_TRUE(ibl::GeneratePrefilteredSpecularMap(pool, specular, 64, 16, 0, true, jobs));
        EXPECT_EQ(record.Threads().size(), jobs) << jobs << " jobs";
        EXPECT_TRUE(record.RanHere()) << jobs << " jobs";
        EXPECT_EQ(diffuse.Data, diffuseAll.Data) << jobs << " jobs";
        EXPECT_EQ(specular.Data, specularAll.Data) << jobs << " jobs";
    }
}

} // namespace
