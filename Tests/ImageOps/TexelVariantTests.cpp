/*
 * Tests how a texture header's pixel format and type choose a texel variant, and whether the
 * image-operation precheck accepts that header, from a table of cases. Each case builds a 4x4
 * header and calls the precheck. It then calls DispatchTexelVariant with a generic lambda that
 * records the Index of the tag it is handed. Two further tests pin the storage maxima and full
 * scales of each storage type.
 */
#include "CaseNames.h"
#include "ImageOps/TexelVariant.h"

#include <gtest/gtest.h>

using namespace zyntexture;

namespace {

struct SDispatchCase {
    const char* name;
    uint64_t format;
    uint32_t type;
    bool precheck;
    int variant; // -1: refused
};

class Dispatch : public ::testing::TestWithParam<SDispatchCase> {};

TEST_P(Dispatch, PicksTheVariant)
{
    const SDispatchCase& c = GetParam();
    const CZYNTextureHeader header(c.format, 4, 4, 0, c.type);
    EXPECT_EQ(PassesImageOperationPrecheck(header), c.precheck) << c.name;
    int variant = -1;
    // The lambda runs only when dispatch picks a variant, so a refusal leaves -1, and the returned
    // flag must agree with variant >= 0.
    const bool ok = DispatchTexelVariant(header, [&](auto tag) { variant = int(decltype(tag)::Index); });
    EXPECT_EQ(ok, c.variant >= 0) << c.name;
    EXPECT_EQ(variant, c.variant) << c.name;
}

// Precheck and dispatch can differ: RGBA16 with an 8-bit type, and the enumerated BC1, fail the
// precheck yet still dispatch to u8x4, so the variant follows the type here.
INSTANTIATE_TEST_SUITE_P(Cases, Dispatch, ::testing::Values(
    SDispatchCase{"rgba8 UB as UBN", PixelFormats::RGBA8, UnsignedByte, true, u8x4::Index},
    SDispatchCase{"rgba16 with an 8-bit type", PixelFormats::RGBA16, UnsignedByteNorm, false, u8x4::Index},
    SDispatchCase{"UF as SF", PixelFormats::RGB32, UnsignedFloat, true, f32x3::Index},
    SDispatchCase{"two letters, stray widths", MakePixelFormat('r', 'g', 0, 0, 16, 16, 99, 7), SignedShort, true, s16x2::Index},
    SDispatchCase{"no letters", MakePixelFormat(0, 0, 0, 0, 8, 8, 8, 8), UnsignedByteNorm, true, -1},
    SDispatchCase{"type above 13", PixelFormats::R8, 14, false, -1},
    SDispatchCase{"enumerated format", BC1, UnsignedByteNorm, false, u8x4::Index},
    SDispatchCase{"signed 32-bit", MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedIntegerNorm, true, s32x1::Index}),
    zyntest::CaseName());

TEST(StorageMax, ExactAndSingle)
{
    EXPECT_EQ(StorageMax(StorageType::UInt32), 4294967295.0);
    // 2^32 - 1 has no exact float, so the single-precision maximum rounds up to 4294967296, while
    // the double form stays exact.
    EXPECT_EQ(StorageMaxF(StorageType::UInt32), 4294967296.0f);
    EXPECT_EQ(StorageMaxF(StorageType::SInt32), 2147483648.0f);
    EXPECT_EQ(StorageMax(StorageType::SInt8), 127.0);
}

// Integers are normalised by their maximum, floats with 1.0 as full scale
// (the largest float as a scale would make every stored float nearly zero).
TEST(FullScale, IsTheMaximumForIntegersAndOneForFloats)
{
    // Every integer storage type is checked here, not only the widest.
    for (StorageType type : {StorageType::UInt8, StorageType::SInt8, StorageType::UInt16, StorageType::SInt16,
                             StorageType::UInt32, StorageType::SInt32})
        EXPECT_EQ(FullScale(type), StorageMax(type));
    EXPECT_EQ(FullScale(StorageType::Float32), 1.0);
    EXPECT_EQ(FullScaleF(StorageType::Float32), 1.0f);
    EXPECT_EQ(FullScaleF(StorageType::UInt32), 4294967296.0f);
}

} // namespace
