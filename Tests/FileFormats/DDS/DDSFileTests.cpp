// DDS reader and writer: round trips through both header kinds, the header
// fields written, hostile headers and truncation at every length.
#include "DDSTestUtil.h"
#include "FormatCodes/DXGIFormats.h"

#include <gtest/gtest.h>

using namespace zyntexture;
using namespace ddstest;

namespace {

// Byte offsets in a DDS file (the header starts after the 4-byte magic).
constexpr size_t kOffFlags = 8, kOffHeight = 12, kOffWidth = 16, kOffPitch = 20, kOffDepth = 24, kOffMips = 28,
                 kOffPFFlags = 80, kOffFourCC = 84, kOffBitCount = 88, kOffRMask = 92, kOffCaps = 108,
                 kOffCaps2 = 112, kOffDXGI = 128, kOffDimension = 132, kOffMisc = 136, kOffArraySize = 140;

struct SRoundTrip {
    const char* name;
    uint64_t format;
    uint32_t type, space;
    uint32_t w, h, d, levels, members, faces;
    bool dx10;
    uint32_t code; // DXGI code with dx10, else the FourCC field (0 for masks)
    uint32_t readType, readSpace;
    uint32_t dimension; // DX10 resource dimension, when dx10
};

class DDSRoundTrip : public ::testing::TestWithParam<SRoundTrip> {};

// Builds the texture a row describes and writes it. It checks the header fields that depend on the
// row: size, dimensions, level count, flag bits, cube caps and, for DX10, the extension. It then
// reads the file back and requires the same shape and identical bytes.
TEST_P(DDSRoundTrip, WritesTheHeaderAndReadsBackTheSameImages)
{
    const SRoundTrip& c = GetParam();
    const CZYNTexture source = MakeTexture(c.format, c.w, c.h, c.d, c.levels, c.members, c.faces, c.type, c.space);
    bool ok = false;
    // WriteDDS reports success through ok and returns the whole file image, magic included.
    const std::string file = WriteDDS(source, &ok);
    ASSERT_TRUE(ok);
    // 4 bytes of magic plus the 124-byte header make 128. The DX10 extension adds 20, making 148.
    // The texel data follows with nothing added, so the size fixes the exact layout.
    ASSERT_EQ(file.size(), (c.dx10 ? 148u : 128u) + source.Data.size());
    EXPECT_EQ(U32At(file, kOffWidth), c.w);
    EXPECT_EQ(U32At(file, kOffHeight), c.h);
    EXPECT_EQ(U32At(file, kOffMips), c.levels);
    // The 0x20000 header flag is expected exactly when there is more than one level, so a
    // single-level texture leaves it clear.
    EXPECT_EQ((U32At(file, kOffFlags) & 0x20000) != 0, c.levels > 1);
    // The 0x800000 flag is expected only for a volume, meaning depth above 1.
    EXPECT_EQ((U32At(file, kOffFlags) & 0x800000) != 0, c.d > 1);
    // 0xFE00 is the cube bit 0x200 plus all six face bits 0x400 to 0x8000. It is written for a
    // cube in both header kinds and never for one face.
    EXPECT_EQ(U32At(file, kOffCaps2) & 0xFE00, c.faces == 6 ? 0xFE00u : 0u);
    if (c.dx10) {
        EXPECT_EQ(U32At(file, kOffFourCC), MakeFourCC('D', 'X', '1', '0'));
        EXPECT_EQ(U32At(file, kOffDXGI), c.code);
        EXPECT_EQ(U32At(file, kOffDimension), c.dimension);
        // In the DX10 extension a cube is marked by misc flag 4. The array size counts members,
        // not faces: the cube_array row has 2 members and 6 faces, so its array size is 2.
        EXPECT_EQ(U32At(file, kOffMisc), c.faces == 6 ? 4u : 0u);
        EXPECT_EQ(U32At(file, kOffArraySize), c.members);
    } else {
        // Mask rows expect code 0, so the FourCC field stays zero when the format is given by bit
        // masks.
        EXPECT_EQ(U32At(file, kOffFourCC), c.code);
    }

    CZYNTexture back;
    ASSERT_TRUE(ReadDDS(file, back));
    EXPECT_EQ(back.GetPixelFormat(), c.format);
    // The read-back type is compared with readType, not type. The bc4_fourcc row writes UIN and
    // reads UBN, because the ATI1 FourCC carries no finer type.
    EXPECT_EQ(back.GetChannelType(), c.readType);
    EXPECT_EQ(back.GetColourSpace(), c.readSpace);
    EXPECT_EQ(back.Header.Width, c.w);
    EXPECT_EQ(back.Header.Height, c.h);
    EXPECT_EQ(back.Header.Depth, c.d);
    EXPECT_EQ(back.GetNumMIPMaps(), c.levels);
    EXPECT_EQ(back.GetNumArrayMembers(), c.members);
    EXPECT_EQ(back.GetNumFaces(), c.faces);
    // The texel bytes must match exactly, so neither side may reorder, pad or convert data.
    EXPECT_EQ(back.Data, source.Data);
}

// Fields are given in SRoundTrip order. For example, rgba8_linear_dx10 is RGBA8, UBN, linear,
// 8x4x1, 4 levels, 1 member and 1 face. It is written as DX10 with DXGI 28, read as UBN linear,
// with dimension 3. Height-1 rows get dimension 2 and volumes get 4. The rgb565 row asks for sRGB
// but reads back linear, since no sRGB code exists for it.
INSTANTIATE_TEST_SUITE_P(
    Table, DDSRoundTrip,
    ::testing::Values(
        SRoundTrip{"rgba8_linear_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 8, 4, 1, 4, 1, 1, true, 28, UBN, 0, 3},
        SRoundTrip{"rgba8_srgb_dx10", CL("rgba", 8, 8, 8, 8), UBN, 1, 8, 4, 1, 1, 1, 1, true, 29, UBN, 1, 3},
        SRoundTrip{"bgra8_linear_masks", CL("bgra", 8, 8, 8, 8), UBN, 0, 5, 3, 1, 3, 1, 1, false, 0, UBN, 0, 0},
        SRoundTrip{"bgra8_srgb_dx10", CL("bgra", 8, 8, 8, 8), UBN, 1, 5, 3, 1, 3, 1, 1, true, 91, UBN, 1, 3},
        SRoundTrip{"bgrx8_srgb_dx10", CL("bgrx", 8, 8, 8, 8), UBN, 1, 4, 4, 1, 1, 1, 1, true, 93, UBN, 1, 3},
        SRoundTrip{"bgr8_masks", CL("bgr.", 8, 8, 8), UBN, 0, 7, 5, 1, 3, 1, 1, false, 0, UBN, 0, 0},
        SRoundTrip{"rgb8_masks", CL("rgb.", 8, 8, 8), UBN, 0, 7, 5, 1, 3, 1, 1, false, 0, UBN, 0, 0},
        SRoundTrip{"bc1_two_members_dx10", BC1, UBN, 0, 8, 8, 1, 4, 2, 1, true, 71, UBN, 0, 3},
        SRoundTrip{"bc1_two_members_srgb", BC1, UBN, 1, 8, 8, 1, 1, 2, 1, true, 72, UBN, 1, 3},
        SRoundTrip{"bc3_cube_fourcc", BC3, UBN, 0, 16, 16, 1, 5, 1, 6, false, MakeFourCC('D', 'X', 'T', '5'), UBN, 0, 0},
        SRoundTrip{"bc1_linear_fourcc", BC1, UBN, 0, 8, 8, 1, 1, 1, 1, false, MakeFourCC('D', 'X', 'T', '1'), UBN, 0, 0},
        SRoundTrip{"bc1_srgb_dx10", BC1, UBN, 1, 8, 8, 1, 1, 1, 1, true, 72, UBN, 1, 3},
        SRoundTrip{"bc2_srgb_dx10", BC2, UBN, 1, 8, 8, 1, 1, 1, 1, true, 75, UBN, 1, 3},
        SRoundTrip{"bc3_srgb_dx10", BC3, UBN, 1, 8, 8, 1, 2, 1, 1, true, 78, UBN, 1, 3},
        SRoundTrip{"rgb565_srgb_has_no_srgb_code", CL("rgb.", 5, 6, 5), USN, 1, 4, 4, 1, 1, 1, 1, false, 0, USN, 0, 0},
        SRoundTrip{"bc4_fourcc", BC4, UIN, 0, 12, 8, 1, 1, 1, 1, false, MakeFourCC('A', 'T', 'I', '1'), UBN, 0, 0},
        SRoundTrip{"bc4_signed_dx10", BC4, SignedIntegerNorm, 0, 12, 8, 1, 1, 1, 1, true, 81, SignedByteNorm, 0, 3},
        SRoundTrip{"bc5_two_members_dx10", BC5, UIN, 0, 8, 4, 1, 2, 2, 1, true, 83, UBN, 0, 3},
        SRoundTrip{"r16_half_fourcc", CL("r...", 16), SF, 0, 4, 4, 1, 3, 1, 1, false, 111, SF, 0, 0},
        SRoundTrip{"r32_float_fourcc", CL("r...", 32), SF, 0, 4, 2, 1, 1, 1, 1, false, 114, SF, 0, 0},
        SRoundTrip{"rgba16_fourcc", CL("rgba", 16, 16, 16, 16), USN, 0, 3, 3, 1, 2, 1, 1, false, 36, USN, 0, 0},
        SRoundTrip{"a8_masks", CL("a...", 8), UBN, 0, 4, 4, 1, 1, 1, 1, false, 0, UBN, 0, 0},
        SRoundTrip{"a8_two_members_dx10", CL("a...", 8), UBN, 0, 4, 4, 1, 1, 2, 1, true, 65, UBN, 0, 3},
        SRoundTrip{"cube_array_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 4, 4, 1, 3, 2, 6, true, 28, UBN, 0, 3},
        SRoundTrip{"volume_masks", CL("bgra", 8, 8, 8, 8), UBN, 0, 4, 4, 4, 3, 1, 1, false, 0, UBN, 0, 0},
        SRoundTrip{"volume_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 4, 2, 3, 2, 1, 1, true, 28, UBN, 0, 4},
        SRoundTrip{"one_dimensional_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 16, 1, 1, 5, 1, 1, true, 28, UBN, 0, 2},
        SRoundTrip{"one_dimensional_rows_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 13, 1, 1, 4, 3, 1, true, 28, UBN, 0, 2},
        // Direct3D has no 1-D block-compressed textures, and cube faces are 2-D.
        SRoundTrip{"bc1_srgb_row_dx10", BC1, UBN, 1, 13, 1, 1, 4, 1, 1, true, 72, UBN, 1, 3},
        SRoundTrip{"bc1_rows_dx10", BC1, UBN, 0, 13, 1, 1, 1, 2, 1, true, 71, UBN, 0, 3},
        SRoundTrip{"cube_of_1x1_faces_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 1, 1, 1, 1, 1, 6, true, 28, UBN, 0, 3},
        SRoundTrip{"cubes_of_1x1_faces_dx10", CL("rgba", 8, 8, 8, 8), UBN, 0, 1, 1, 1, 1, 2, 6, true, 28, UBN, 0, 3},
        SRoundTrip{"a2b10g10r10_masks", CL("abgr", 2, 10, 10, 10), UIN, 0, 3, 2, 1, 1, 1, 1, false, 0, UIN, 0, 0},
        SRoundTrip{"r10g10b10a2_array_dx10", CL("abgr", 2, 10, 10, 10), UIN, 0, 3, 2, 1, 1, 2, 1, true, 24, UIN, 0, 3},
        // The packed floats have DXGI codes only.
        SRoundTrip{"r11g11b10_float_dx10", CL("bgr.", 10, 11, 11), UF, 0, 5, 3, 1, 3, 1, 1, true, 26, UF, 0, 3},
        SRoundTrip{"r11g11b10_float_volume_dx10", CL("bgr.", 10, 11, 11), UF, 0, 4, 4, 3, 2, 1, 1, true, 26, UF, 0, 4},
        SRoundTrip{"r9g9b9e5_dx10", SharedExponentR9G9B9E5, SF, 0, 5, 3, 1, 3, 1, 1, true, 67, SF, 0, 3},
        SRoundTrip{"r9g9b9e5_from_unsigned_float_dx10", SharedExponentR9G9B9E5, UF, 0, 4, 4, 1, 1, 2, 1, true, 67, SF, 0,
                   3}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the classic header the writer fills for a 5x3 BGRA8 texture with 3 levels, where the
// format is given by masks.
TEST(DDSWriter, MaskHeaderFields)
{
    const std::string file = WriteDDS(MakeTexture(CL("bgra", 8, 8, 8, 8), 5, 3, 1, 3));
    // dwSize, the header's own length, sits right after the magic.
    EXPECT_EQ(U32At(file, 4), 124u);
    // The base flags 0x1007 are combined with the level-count flag 0x20000 and 0x8. The latter
    // marks the pitch field as a row pitch.
    EXPECT_EQ(U32At(file, kOffFlags), 0x1007u | 0x20000u | 0x8u);
    // The pitch is the top level's row in bytes: 5 texels times 4 bytes gives 20.
    EXPECT_EQ(U32At(file, kOffPitch), 20u);
    EXPECT_EQ(U32At(file, kOffDepth), 1u);
    // 0x41 combines the RGB bit 0x40 with the alpha bit 0x1, since BGRA has alpha.
    EXPECT_EQ(U32At(file, kOffPFFlags), 0x41u);
    EXPECT_EQ(U32At(file, kOffBitCount), 32u);
    // BGRA bytes in memory give red the third byte, so the red mask is 0xFF0000. The alpha mask,
    // three fields later, is 0xFF000000.
    EXPECT_EQ(U32At(file, kOffRMask), 0xFF0000u);
    EXPECT_EQ(U32At(file, kOffRMask + 12), 0xFF000000u);
    // Caps 0x1000 is combined with 0x400000 and 0x8, both of which a multi-level texture needs.
    EXPECT_EQ(U32At(file, kOffCaps), 0x1000u | 0x400000u | 0x8u);
}

// For a block format the 0x8 pitch flag gives way to 0x80000, and the pitch field then holds a
// size in bytes.
TEST(DDSWriter, EnumeratedFormatsGiveTheLinearSize)
{
    const std::string file = WriteDDS(MakeTexture(BC1, 8, 8, 1, 4));
    EXPECT_EQ(U32At(file, kOffFlags), 0x1007u | 0x20000u | 0x80000u);
    // The field holds the whole chain. 8x8 BC1 is 4 blocks of 8 bytes, giving 32. Each smaller
    // level (4x4, 2x2, 1x1) still takes one full 8-byte block, giving 32 + 8 + 8 + 8 = 56.
    EXPECT_EQ(U32At(file, kOffPitch), 32u + 8u + 8u + 8u);
}

// Names a texture the writer must refuse, for the failure message.
struct SRefusal {
    const char* name;
    CZYNTexture texture;
};

// For each texture that cannot be written, the writer must report failure and return an empty
// string, with no partial header.
TEST(DDSWriter, RefusesWithoutWritingAnything)
{
    CZYNTexture noData(CZYNTextureHeader(CL("bgra", 8, 8, 8, 8), 4, 4, 0, UBN));
    noData.Data.clear();
    // Three faces is neither the single face nor the six of a cube.
    CZYNTexture threeFaces = MakeTexture(CL("bgra", 8, 8, 8, 8), 4, 4, 1, 1, 1, 3);
    CZYNTexture shortData = MakeTexture(CL("bgra", 8, 8, 8, 8), 4, 4);
    // A 4x4 BGRA8 image needs 64 bytes, but only 10 are left.
    shortData.Data.resize(10);
    const SRefusal cases[] = {
        {"no data", std::move(noData)},
        {"xrgb bytes have no code", MakeTexture(CL("xrgb", 8, 8, 8, 8), 4, 4)},
        {"signed BC1 in an array has no DXGI code", MakeTexture(BC1, 4, 4, 1, 1, 2, 1, SignedByteNorm)},
        {"ETC1 has no code", MakeTexture(ETC1, 4, 4)},
        {"three faces", std::move(threeFaces)},
        {"data shorter than its header says", std::move(shortData)},
    };
    for (const SRefusal& c : cases) {
        // ok starts true, so the test only passes if the writer clears it.
        bool ok = true;
        const std::string file = WriteDDS(c.texture, &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(file.empty()) << c.name;
    }
}

// Overwrites the FourCC field of a BC2 file with DXT2. The reader must keep the DXT2 format and
// set the pre-multiplied flag.
TEST(DDSReader, ReadsPreMultipliedFourCC)
{
    std::string file = WriteDDS(MakeTexture(BC2, 4, 4));
    SetU32At(file, kOffFourCC, MakeFourCC('D', 'X', 'T', '2'));
    CZYNTexture t;
    ASSERT_TRUE(ReadDDS(file, t));
    EXPECT_EQ(t.GetPixelFormat(), uint64_t(DXT2));
    EXPECT_EQ(t.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied, ZYNTexLibHeaderFlag::PreMultiplied);
}

// The classic caps name a cube map's faces (0x400 +X to 0x8000 -Z, after the
// cube bit 0x200), and the cube bit decides whether the file is a cube map. A
// texture holds one face or six, so a cube of some faces is refused with
// them named; all six, or the cube bit alone, read as a whole cube, and so
// does any DX10 cube, whose caps do not count. Face bits without the cube bit
// are a 2-D texture, as ImageMagick reads them: a cube's file then gives its
// first face, the rest of the file unread.
TEST(DDSReader, CubeFaceBits)
{
    // The classic header holds one member of six 2x2 BGRA8 faces. The dx10 texture has two
    // members, which forces the extension.
    const CZYNTexture classic = MakeTexture(CL("bgra", 8, 8, 8, 8), 2, 2, 1, 1, 1, 6);
    const CZYNTexture dx10 = MakeTexture(CL("rgba", 8, 8, 8, 8), 2, 2, 1, 1, 2, 6);
    const CZYNTexture flat = MakeTexture(BC1, 8, 8);
    // A single 2x2 image whose texels start at the classic texture's first byte, which is its
    // first face.
    const CZYNTexture firstFace(CZYNTextureHeader(classic.GetPixelFormat(), 2, 2, classic.GetColourSpace(),
                                                  classic.GetChannelType()),
                                classic.Data.data());
    // Caps2 values decode as 0x200 for the cube bit, then +X 0x400, -X 0x800, +Y 0x1000, -Y
    // 0x2000, +Z 0x4000 and -Z 0x8000. So 0x8600 is the cube bit plus +X and -Z. 0xFC00 has all
    // faces but no cube bit, and reads as the first face only. The flat BC1 texture with 0xFE00
    // claims six faces of data it does not hold, so it fails as truncated.
    const struct {
        const CZYNTexture* Source;
        uint32_t Caps2;
        const CZYNTexture* Expected; // null: refused for the reason
        const char* Reason;
    } cases[] = {
        {&classic, 0xFE00, &classic, ""},
        {&classic, 0x0200, &classic, ""},
        {&classic, 0x0600, nullptr, "unsupported DDS variant: cube map with 1 of its 6 faces (+X)"},
        {&classic, 0x8600, nullptr, "unsupported DDS variant: cube map with 2 of its 6 faces (+X, -Z)"},
        {&classic, 0x3200, nullptr, "unsupported DDS variant: cube map with 2 of its 6 faces (+Y, -Y)"},
        {&classic, 0x7E00, nullptr, "unsupported DDS variant: cube map with 5 of its 6 faces (+X, -X, +Y, -Y, +Z)"},
        {&classic, 0xBE00, nullptr, "unsupported DDS variant: cube map with 5 of its 6 faces (+X, -X, +Y, -Y, -Z)"},
        {&classic, 0xFC00, &firstFace, ""},
        {&classic, 0x3000, &firstFace, ""},
        {&flat, 0xFC00, &flat, ""},
        {&flat, 0x0400, &flat, ""},
        {&flat, 0xFE00, nullptr, "truncated: texel data"},
        {&dx10, 0x8600, &dx10, ""},
    };
    for (const auto& c : cases) {
        std::string file = WriteDDS(*c.Source);
        SetU32At(file, kOffCaps2, c.Caps2);
        CZYNTexture t;
        // Describe gives an empty string on success, so one comparison checks both the outcome and
        // the exact refusal text.
        EXPECT_EQ(ReadDDSResult(file, t).Describe(), c.Reason) << std::hex << c.Caps2;
        if (c.Expected) {
            EXPECT_EQ(t.GetNumFaces(), c.Expected->GetNumFaces()) << std::hex << c.Caps2;
            EXPECT_EQ(t.Data, c.Expected->Data) << std::hex << c.Caps2;
        } else {
            // A refusal must leave the target with no data.
            EXPECT_TRUE(t.Data.empty()) << std::hex << c.Caps2;
        }
    }
}

// Height-1 textures are written with the DX10 1-D dimension, as the one-dimensional table rows
// show. The reader takes the height from that dimension, so a patched height of 9 still reads as
// 1.
TEST(DDSReader, OneDimensionalResourceIgnoresTheHeight)
{
    std::string file = WriteDDS(MakeTexture(CL("rgba", 8, 8, 8, 8), 4, 1));
    SetU32At(file, kOffHeight, 9);
    CZYNTexture t;
    ASSERT_TRUE(ReadDDS(file, t));
    EXPECT_EQ(t.Header.Height, 1u);
}

TEST(DDSReader, ExtraBytesAfterTheDataAreIgnored)
{
    const CZYNTexture source = MakeTexture(BC1, 8, 8);
    CZYNTexture t;
    // Bytes appended after the last level are not taken as data and do not cause a failure.
    ASSERT_TRUE(ReadDDS(WriteDDS(source) + "trailing", t));
    EXPECT_EQ(t.Data, source.Data);
}

// Classic-header files that other tools write with masks the library's own
// writer never uses.
TEST(DDSReader, ReadsMaskOnlyLayouts)
{
    // Each case gives the pixel-format flags, the bit count, the R, G, B and A masks, and the
    // format the reader must map them to.
    struct SCase {
        const char* name;
        uint32_t flags, bits, r, g, b, a;
        uint64_t format;
    } cases[] = {
        {"X8R8G8B8", 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, CL("bgrx", 8, 8, 8, 8)},
        {"A8B8G8R8", 0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, CL("rgba", 8, 8, 8, 8)},
        {"X8B8G8R8", 0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0, CL("rgbx", 8, 8, 8, 8)},
        {"X4R4G4B4", 0x40, 16, 0xF00, 0xF0, 0xF, 0, CL("xrgb", 4, 4, 4, 4)},
        {"L8 with alpha flag", 0x20001, 8, 0xFF, 0, 0, 0, CL("l...", 8)},
        {"B8G8R8", 0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0, CL("rgb.", 8, 8, 8)},
        {"G16R16 ignores the A mask", 0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0x1234, CL("rg..", 16, 16)},
    };
    for (const SCase& c : cases) {
        // The file starts from a real 2x2 BGRA8 file and is cut to the header plus the data the
        // new bit count needs. For example, 16 bits gives 128 + 4 * 2 = 136 bytes.
        std::string file = WriteDDS(MakeTexture(CL("bgra", 8, 8, 8, 8), 2, 2));
        file.resize(128 + 2 * 2 * c.bits / 8);
        SetU32At(file, kOffPFFlags, c.flags);
        SetU32At(file, kOffBitCount, c.bits);
        SetU32At(file, kOffRMask, c.r);
        SetU32At(file, kOffRMask + 4, c.g);
        SetU32At(file, kOffRMask + 8, c.b);
        SetU32At(file, kOffRMask + 12, c.a);
        CZYNTexture t;
        ASSERT_TRUE(ReadDDS(file, t)) << c.name;
        EXPECT_EQ(t.GetPixelFormat(), c.format) << c.name;
    }
}

// Headers that must be refused before anything is allocated.
TEST(DDSReader, RefusesHostileHeaders)
{
    // The two members force the DX10 header on the second file. The first keeps the classic header
    // with masks.
    const std::string bgra = WriteDDS(MakeTexture(CL("bgra", 8, 8, 8, 8), 4, 4));
    const std::string dx10 = WriteDDS(MakeTexture(CL("rgba", 8, 8, 8, 8), 4, 4, 1, 1, 2));
    // Each case patches one 32-bit field of an otherwise valid file.
    struct SCase {
        const char* name;
        std::string file;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"wrong magic", bgra, 0, MakeFourCC('D', 'D', 'S', 'X')},
        {"dwSize 123", bgra, 4, 123},
        {"dwSize 0", bgra, 4, 0},
        {"width 0xFFFFFFFF", bgra, kOffWidth, 0xFFFFFFFF},
        {"height 0xFFFFFFFF", bgra, kOffHeight, 0xFFFFFFFF},
        {"width 0", bgra, kOffWidth, 0},
        {"mip count 0xFFFFFFFF", bgra, kOffMips, 0xFFFFFFFF},
        {"mip count beyond a full chain", bgra, kOffMips, 4},
        {"unknown masks", bgra, kOffRMask, 0xF0F0F0},
        {"unknown FourCC", bgra, kOffPFFlags, 0x4},
        {"unknown DXGI code", dx10, kOffDXGI, 200},
        {"DXGI BC6H_UF16", dx10, kOffDXGI, 95},
        {"resource dimension 1", dx10, kOffDimension, 1},
        {"resource dimension 5", dx10, kOffDimension, 5},
        {"array size 0xFFFFFFFF", dx10, kOffArraySize, 0xFFFFFFFF},
        {"array size 3 with data for 2", dx10, kOffArraySize, 3},
        {"DX10 depth 0xFFFFFFFF", dx10, kOffDepth, 0xFFFFFFFF},
    };
    // Patching works on the case's own copy, so the shared bgra and dx10 files stay untouched.
    for (SCase& c : cases) {
        SetU32At(c.file, c.offset, c.value);
        // The level-count flag is set so the reader honours the patched count. A 4x4 chain has 3
        // levels (4x4, 2x2, 1x1), so 4 goes beyond it.
        if (std::string(c.name).rfind("mip count", 0) == 0)
            SetU32At(c.file, kOffFlags, U32At(c.file, kOffFlags) | 0x20000);
        // The depth counts only with the depth flag and the 3-D dimension 4, so both are set to
        // reach the depth check.
        if (std::string(c.name) == "DX10 depth 0xFFFFFFFF") {
            SetU32At(c.file, kOffFlags, U32At(c.file, kOffFlags) | 0x800000);
            SetU32At(c.file, kOffDimension, 4);
        }
        CZYNTexture t;
        EXPECT_FALSE(ReadDDS(c.file, t)) << c.name;
        // An empty result shows the header was refused before any buffer was sized from it.
        EXPECT_TRUE(t.Data.empty()) << c.name << ": nothing may be allocated";
    }
}

// The FourCC says DX10, but the file stops inside the 20-byte extension, so the reader must not
// read past the end.
TEST(DDSReader, RefusesADX10FourCCWithoutRoomForItsHeader)
{
    std::string file = WriteDDS(MakeTexture(CL("rgba", 8, 8, 8, 8), 1, 1));
    file.resize(140); // the DX10 header needs 20 bytes after the 128
    CZYNTexture t;
    EXPECT_FALSE(ReadDDS(file, t));
}

TEST(DDSReader, RefusesANullHandle)
{
    CZYNTexture t;
    // A null handle must give a failed result, not a crash.
    EXPECT_FALSE(t.ReadDDSFile(nullptr).Ok());
}

// A valid file cut at every length fails cleanly and allocates nothing more
// than the file holds.
TEST(DDSReader, TruncatedAtEveryLengthFails)
{
    // The sources cover levels with masks, a DX10 array, a six-face BC1 cube with levels, and a
    // volume. Each of them cuts through different header and data paths.
    const CZYNTexture sources[] = {
        MakeTexture(CL("bgra", 8, 8, 8, 8), 6, 4, 1, 3),
        MakeTexture(CL("rgba", 8, 8, 8, 8), 4, 4, 1, 3, 2, 1),
        MakeTexture(BC1, 8, 8, 1, 4, 1, 6),
        MakeTexture(CL("bgra", 8, 8, 8, 8), 4, 4, 4, 3),
    };
    for (const CZYNTexture& source : sources) {
        const std::string file = WriteDDS(source);
        ASSERT_FALSE(file.empty());
        // Every strict prefix is tried, from 0 bytes through cuts in the header, the extension and
        // each level.
        for (size_t length = 0; length < file.size(); ++length) {
            CZYNTexture t;
            EXPECT_FALSE(ReadDDS(file.substr(0, length), t)) << "length " << length << " of " << file.size();
            EXPECT_TRUE(t.Data.empty());
        }
        // The whole file must still read, so each failure above comes from the cut alone.
        CZYNTexture whole;
        EXPECT_TRUE(ReadDDS(file, whole));
    }
}

// Loads through the path constructor. The upper-case .DDS extension must be recognised as well.
TEST(DDSLoad, LoadsThroughThePathConstructor)
{
    const CZYNTexture source = MakeTexture(BC3, 8, 8, 1, 4);
    WriteFileBytes("load_test.DDS", WriteDDS(source));
    const CZYNTexture loaded("load_test.DDS");
    EXPECT_EQ(loaded.GetPixelFormat(), uint64_t(BC3));
    EXPECT_EQ(loaded.Data, source.Data);

    // An 8x8 BC3 file with 4 levels is at least 128 + 64 + 16 + 16 + 16 = 240 bytes, so 150 leaves
    // it short. The constructor returns no status, so failure shows only as empty data.
    WriteFileBytes("load_short.dds", WriteDDS(source).substr(0, 150));
    const CZYNTexture truncated("load_short.dds");
    EXPECT_TRUE(truncated.Data.empty());
}

} // namespace
