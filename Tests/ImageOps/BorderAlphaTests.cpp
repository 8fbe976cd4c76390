/*
 * Checks three image operations, AddMirroredBorder, MultiplyColourByAlpha and
 * BleedColourIntoTransparent, with GoogleTest. Each test builds a texture with MakeTexture, writes
 * its texels with Fill, runs the operation and reads the result back through All or Surface. Some
 * tests also check the header, the level count and the Border metadata afterwards. The tests share
 * no state: every case builds its own texture.
 */
#include "ImageOpsTestUtil.h"
#include "ZYNTexLib/ImageOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zyntexture;
using namespace imageopstest;

namespace {

TEST(MirroredBorder, MirrorsRowsAndColumns)
{
    // Each case gives the source size, the border on each side in x and y, the source texels in
    // row order and the whole expected output.
    struct Case { uint32_t w, h, bx, by; std::vector<uint8_t> in, out; };
    // The reflection repeats the edge texel: 1 2 3 4 with a border of 2 becomes 2 1 | 1 2 3 4 | 4
    // 3. With 1 2 and a border of 3, the left side reads 2 2 1 and the right side 2 1 1.
    const Case cases[] = {
        {4, 1, 2, 0, {1, 2, 3, 4}, {2, 1, 1, 2, 3, 4, 4, 3}},
        {1, 1, 1, 1, {9}, std::vector<uint8_t>(9, 9)},
        // Corners hold the corner block reflected in both axes.
        {2, 2, 1, 1, {1, 2, 3, 4}, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
        // Wider than the image: the reflection keeps going (period 2w).
        {2, 1, 3, 0, {1, 2}, {2, 2, 1, 1, 2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, c.w, c.h);
        Fill(t, c.in);
        ASSERT_TRUE(AddMirroredBorder(t, c.bx, c.by));
        // Each axis grows by the border on both sides, so 4 wide with a border of 2 gives 8.
        EXPECT_EQ(t.GetWidth(0), c.w + 2 * c.bx);
        EXPECT_EQ(t.GetHeight(0), c.h + 2 * c.by);
        EXPECT_EQ(All<uint8_t>(t), c.out) << c.w << "x" << c.h << " border " << c.bx << "," << c.by;
        // The border added is stored as metadata in x, y, z order, with z always 0 here.
        EXPECT_EQ(Border(t), (std::vector<uint32_t>{c.bx, c.by, 0}));
    }
}

TEST(MirroredBorder, LevelsFacesSlicesAndRepeats)
{
    // The texture is 4x4 with 2 slices, 2 array members, 6 faces and 3 MIP levels. Each RGBA16
    // texel is 8 bytes, so it is read below as one uint64_t.
    CZYNTexture t = MakeTexture(PixelFormats::RGBA16, UnsignedShortNorm, 4, 4, 2, 2, 6, 3);
    const CZYNTexture before(t);
    // With a border of 1 in x and 2 in y, each 4x4 slice becomes 6x8, or 48 texels, against the 16
    // it had before.
    ASSERT_TRUE(AddMirroredBorder(t, 1, 2));
    EXPECT_EQ(t.GetNumMIPMaps(), 1u);
    EXPECT_EQ(t.GetDepth(0), 2u);
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t f = 0; f < 6; ++f) {
            const auto in = Surface<uint64_t>(before, 0, a, f);
            const auto out = Surface<uint64_t>(t, 0, a, f);
            for (uint32_t z = 0; z < 2; ++z) {
                // Texel (0, 0) of the border is the mirror of old (0, 1); the
                // centre starts at (1, 2).
                EXPECT_EQ(out[z * 48 + 0], in[z * 16 + 4]);
                // Output (1, 2) is the first texel of the centre, so it equals old (0, 0).
                EXPECT_EQ(out[z * 48 + 2 * 6 + 1], in[z * 16]);
                // Output (5, 6) lies in the right and bottom border. It reflects to old x 3 and y
                // 3, which is index 15.
                EXPECT_EQ(out[z * 48 + 6 * 6 + 5], in[z * 16 + 3 * 4 + 3]);
            }
        }
    // A second call borders the already bordered image, so 6 + 2 * 3 gives 12. The stored border
    // is then {3, 0, 0}, which replaces the old value rather than adding to it.
    ASSERT_TRUE(AddMirroredBorder(t, 3, 0));
    EXPECT_EQ(t.GetWidth(0), 12u);
    EXPECT_EQ(Border(t), (std::vector<uint32_t>{3, 0, 0}));
}

TEST(MirroredBorder, FloatBitsAndRefusals)
{
    CZYNTexture t = MakeTexture(MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0), SignedFloat, 2, 1);
    Fill<float>(t, {-0.0f, std::numeric_limits<float>::quiet_NaN()});
    // The row becomes -0, -0, NaN, NaN. v[0] mirrors texel 0 and v[3] mirrors texel 1, so the
    // checks show that the sign of zero and the NaN survive the copy.
    ASSERT_TRUE(AddMirroredBorder(t, 1, 0));
    const auto v = All<float>(t);
    EXPECT_TRUE(std::signbit(v[0]) && v[0] == 0.0f);
    EXPECT_TRUE(std::isnan(v[3]));

    // A zero border still succeeds, but it keeps all 3 levels and writes no Border metadata.
    CZYNTexture same = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 4, 4, 1, 1, 1, 3);
    EXPECT_TRUE(AddMirroredBorder(same, 0, 0));
    EXPECT_EQ(same.GetNumMIPMaps(), 3u);
    EXPECT_FALSE(same.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::Border));
    CZYNTexture compressed = MakeTexture(BC1, UnsignedByteNorm, 4, 4);
    // Block-compressed data is refused even when no border is asked for.
    EXPECT_FALSE(AddMirroredBorder(compressed, 0, 0));
    same.Data.clear();
    // With no texel data the call fails and leaves the size as it was.
    EXPECT_FALSE(AddMirroredBorder(same, 1, 1));
    EXPECT_EQ(same.GetWidth(0), 4u);
}

TEST(MultiplyColourByAlpha, ScalesColourByAlpha)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 3, 1);
    // Each colour is scaled by alpha / 255 and truncated. For example, 200 * 128 / 255 = 100.4
    // gives 100, and 50 gives 25.1, which becomes 25. An alpha of 255 leaves the colour as it is,
    // and an alpha of 0 clears it.
    Fill<uint8_t>(t, {200, 100, 50, 128, 201, 7, 9, 255, 200, 100, 50, 0});
    ASSERT_TRUE(MultiplyColourByAlpha(t));
    EXPECT_EQ(All<uint8_t>(t), (std::vector<uint8_t>{100, 50, 25, 128, 201, 7, 9, 255, 0, 0, 0, 0}));
    EXPECT_TRUE(t.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied);
    // A second call changes nothing.
    Fill<uint8_t>(t, {200, 100, 50, 128, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_TRUE(MultiplyColourByAlpha(t));
    EXPECT_EQ(All<uint8_t>(t)[0], 200);
}

TEST(MultiplyColourByAlpha, ChannelOrderTypesAndLevels)
{
    // b g r a: position 2 is red.
    CZYNTexture bgra = MakeTexture(MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 1, 1);
    // All three colour channels are scaled wherever they sit, so 50 * 128 / 255 = 25.1 gives 25.
    Fill<uint8_t>(bgra, {50, 100, 200, 128});
    ASSERT_TRUE(MultiplyColourByAlpha(bgra));
    EXPECT_EQ(All<uint8_t>(bgra), (std::vector<uint8_t>{25, 50, 100, 128}));

    // Float alpha is normalised with 1.0 as full scale; HDR colour keeps its range.
    CZYNTexture f = MakeTexture(PixelFormats::RGBA32, SignedFloat, 3, 1);
    // For example, 4.0 * 0.5 = 2.0 and -1.0 * 0.5 = -0.5.
    Fill<float>(f, {0.5f, 0.5f, 0.5f, 1.0f, 0.8f, 4.0f, -1.0f, 0.5f, 0.3f, 0.3f, 0.3f, 0.0f});
    ASSERT_TRUE(MultiplyColourByAlpha(f));
    EXPECT_EQ(All<float>(f), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f, 0.4f, 2.0f, -0.5f, 0.5f, 0, 0, 0, 0}));

    // Grey with alpha, in either order: the grey is the colour.
    CZYNTexture la = MakeTexture(PixelFormats::LA8, UnsignedByteNorm, 2, 1);
    // 200 * 128 / 255 = 100.4 gives 100.
    Fill<uint8_t>(la, {200, 128, 99, 0});
    ASSERT_TRUE(MultiplyColourByAlpha(la));
    EXPECT_EQ(All<uint8_t>(la), (std::vector<uint8_t>{100, 128, 0, 0}));
    CZYNTexture al = MakeTexture(MakePixelFormat('a', 'l', 0, 0, 16, 16, 0, 0), UnsignedShortNorm, 1, 1);
    // With alpha first, 1000 * 32768 / 65535 = 500.008 gives 500.
    Fill<uint16_t>(al, {32768, 1000});
    ASSERT_TRUE(MultiplyColourByAlpha(al));
    EXPECT_EQ(All<uint16_t>(al), (std::vector<uint16_t>{32768, 500}));

    CZYNTexture s8 = MakeTexture(MakePixelFormat('r', 'g', 'b', 'a', 8, 8, 8, 8), SignedByteNorm, 1, 1);
    // Signed values have 127 as full scale, so 64 / 127 scales -100 to -50 and 127 to 64.
    Fill<int8_t>(s8, {-100, 100, 127, 64});
    ASSERT_TRUE(MultiplyColourByAlpha(s8));
    EXPECT_EQ(All<int8_t>(s8), (std::vector<int8_t>{-50, 50, 64, 64}));

    // Out-of-range products are clamped, not wrapped.
    CZYNTexture u32 = MakeTexture(PixelFormats::RGBA32, UnsignedIntegerNorm, 1, 1);
    // Alpha is at its maximum, so every colour comes back unchanged, even the largest 32-bit
    // value.
    Fill<uint32_t>(u32, {4294967295u, 0, 1000, 4294967295u});
    ASSERT_TRUE(MultiplyColourByAlpha(u32));
    EXPECT_EQ(All<uint32_t>(u32), (std::vector<uint32_t>{4294967295u, 0, 1000, 4294967295u}));

    // Every level, face and member.
    CZYNTexture cube = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4, 1, 2, 6, 3);
    // Every alpha byte is 0 and every colour byte is 99. An all-zero result therefore shows that
    // all 3 levels, 6 faces and 2 members were processed.
    for (size_t i = 0; i < cube.Data.size(); ++i)
        cube.Data[i] = (i % 4 == 3) ? 0 : 99;
    ASSERT_TRUE(MultiplyColourByAlpha(cube));
    EXPECT_EQ(cube.Data, std::vector<uint8_t>(cube.Data.size(), 0));
}

TEST(MultiplyColourByAlpha, Refusals)
{
    struct Case { const char* name; uint64_t format; uint32_t type; };
    // These formats are refused: one with no alpha, one with alpha but no colour, one with grey
    // and alpha not next to each other, a compressed one, and one whose 16-bit channels do not
    // match the byte type.
    const Case cases[] = {{"rgb", PixelFormats::RGB8, UnsignedByteNorm},
                          {"la without colour", MakePixelFormat('x', 'a', 0, 0, 8, 8, 0, 0), UnsignedByteNorm},
                          {"grey and alpha apart", MakePixelFormat('l', 0, 'a', 0, 8, 0, 8, 0), UnsignedByteNorm},
                          {"compressed", BC3, UnsignedByteNorm},
                          {"wrong width", PixelFormats::RGBA16, UnsignedByteNorm}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(c.format, c.type, 4, 4);
        const std::vector<uint8_t> before = t.Data;
        EXPECT_FALSE(MultiplyColourByAlpha(t)) << c.name;
        // A refusal must leave both the data and the flags as they were.
        EXPECT_EQ(t.Data, before) << c.name;
        EXPECT_EQ(t.Header.Flags, 0u) << c.name;
    }
    CZYNTexture flagged = MakeTexture(BC3, UnsignedByteNorm, 4, 4);
    flagged.Header.Flags = ZYNTexLibHeaderFlag::PreMultiplied;
    // The flag is checked before the format, so an already flagged BC3 texture succeeds.
    EXPECT_TRUE(MultiplyColourByAlpha(flagged));
    CZYNTexture empty = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    empty.Data.clear();
    // Empty data fails and does not set the PreMultiplied flag.
    EXPECT_FALSE(MultiplyColourByAlpha(empty));
    EXPECT_EQ(empty.Header.Flags, 0u);
}

TEST(BleedColourIntoTransparent, SpreadsWithinEightTexels)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 20, 1);
    std::vector<uint8_t> v(80, 33);
    for (uint32_t x = 0; x < 20; ++x)
        v[x * 4 + 3] = 0;
    // Only texel 0 is opaque. Every other texel has alpha 0 and colour 33.
    v[0] = 200, v[1] = 100, v[2] = 50, v[3] = 255;
    Fill(t, v);
    ASSERT_TRUE(BleedColourIntoTransparent(t));
    const auto out = All<uint8_t>(t);
    for (uint32_t x = 1; x < 20; ++x) {
        // Texels 1 to 8 take texel 0's colour and keep alpha 0. Texels 9 and beyond are out of
        // reach and become all zero.
        const std::vector<uint8_t> expect = x <= 8 ? std::vector<uint8_t>{200, 100, 50, 0} : std::vector<uint8_t>{0, 0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + x * 4, out.begin() + x * 4 + 4), expect) << x;
    }
    EXPECT_EQ(out[0], 200);
}

TEST(BleedColourIntoTransparent, ThresholdsAndMeans)
{
    // Two opaque neighbours 10 and 11 give 10; alpha 7 is transparent, 8 opaque.
    CZYNTexture t = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 1);
    // Texels 0 and 2 are opaque, with colours 10 and 11. Texels 1 and 3 each end up with 10,
    // because their mean of 10.5 is truncated.
    Fill<uint8_t>(t, {10, 0, 0, 8, 99, 99, 99, 7, 11, 0, 0, 255, 5, 5, 5, 0});
    ASSERT_TRUE(BleedColourIntoTransparent(t));
    EXPECT_EQ(All<uint8_t>(t), (std::vector<uint8_t>{10, 0, 0, 8, 10, 0, 0, 7, 11, 0, 0, 255, 10, 0, 0, 0}));

    CZYNTexture s = MakeTexture(MakePixelFormat('r', 'g', 'b', 'a', 8, 8, 8, 8), SignedByteNorm, 3, 1);
    // Alpha 3 counts as opaque, while 2 and -100 count as transparent. Both transparent texels
    // copy the one opaque colour.
    Fill<int8_t>(s, {-9, 9, 90, 3, 50, 50, 50, 2, 40, 40, 40, -100});
    ASSERT_TRUE(BleedColourIntoTransparent(s));
    EXPECT_EQ(All<int8_t>(s), (std::vector<int8_t>{-9, 9, 90, 3, -9, 9, 90, 2, -9, 9, 90, -100}));

    // Grey with alpha bleeds its grey.
    CZYNTexture la = MakeTexture(PixelFormats::LA8, UnsignedByteNorm, 3, 1);
    // The transparent middle texel takes the mean of the greys 10 and 20, which is 15.
    Fill<uint8_t>(la, {10, 255, 99, 0, 20, 8});
    ASSERT_TRUE(BleedColourIntoTransparent(la));
    EXPECT_EQ(All<uint8_t>(la), (std::vector<uint8_t>{10, 255, 15, 0, 20, 8}));

    // 32-bit thresholds come from the single-precision maximum.
    CZYNTexture u = MakeTexture(PixelFormats::RGBA32, UnsignedIntegerNorm, 2, 1);
    // The boundary between opaque and transparent lies between these two alpha values, so texel 1
    // copies texel 0.
    Fill<uint32_t>(u, {1000, 2000, 3000, 134744080u, 1, 1, 1, 134744079u});
    ASSERT_TRUE(BleedColourIntoTransparent(u));
    EXPECT_EQ(All<uint32_t>(u), (std::vector<uint32_t>{1000, 2000, 3000, 134744080u, 1000, 2000, 3000, 134744079u}));

    // Float alpha has 1.0 as full scale: the threshold is 8/255 (0.0314).
    CZYNTexture f = MakeTexture(PixelFormats::RGBA32, SignedFloat, 4, 1);
    // Only alphas 1.0 and 0.032 count as opaque. Texels 1 and 2 both take the mean of texels 0 and
    // 3, for example (0.25 + 0.75) / 2 = 0.5.
    Fill<float>(f, {0.5f, 0.25f, 2.0f, 1.0f, 0.2f, 0.2f, 0.2f, 0.0f, 0.1f, 0.1f, 0.1f, 0.031f, 0.7f, 0.75f, 1.0f,
                    0.032f});
    ASSERT_TRUE(BleedColourIntoTransparent(f));
    EXPECT_EQ(All<float>(f), (std::vector<float>{0.5f, 0.25f, 2.0f, 1.0f, 0.6f, 0.5f, 1.5f, 0.0f, 0.6f, 0.5f, 1.5f,
                                                 0.031f, 0.7f, 0.75f, 1.0f, 0.032f}));
}

TEST(BleedColourIntoTransparent, ImagesStayApartAndVolumesReachAcrossSlices)
{
    // Face 0 opaque red, face 1 fully transparent: face 1 turns black.
    CZYNTexture cube = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 2, 2, 1, 1, 2);
    std::vector<uint8_t> v;
    for (int i = 0; i < 4; ++i)
        v.insert(v.end(), {255, 0, 0, 255});
    for (int i = 0; i < 4; ++i)
        v.insert(v.end(), {9, 9, 9, 0});
    Fill(cube, v);
    ASSERT_TRUE(BleedColourIntoTransparent(cube));
    // Colour does not cross from face 0 into face 1. With no opaque texel of its own, face 1 is
    // cleared to zero.
    EXPECT_EQ(Surface<uint8_t>(cube, 0, 0, 1), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    CZYNTexture volume = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 1, 1, 9);
    std::vector<uint8_t> slices(36, 0);
    // Only slice 0 is opaque. Slice 8, eight slices away, still receives its colour 80.
    slices[0] = 80, slices[3] = 255;
    Fill(volume, slices);
    ASSERT_TRUE(BleedColourIntoTransparent(volume));
    EXPECT_EQ(All<uint8_t>(volume)[8 * 4], 80);

    CZYNTexture opaque = MakeTexture(PixelFormats::RGBA8, UnsignedByteNorm, 4, 4);
    for (size_t i = 3; i < opaque.Data.size(); i += 4)
        opaque.Data[i] = 255;
    const std::vector<uint8_t> before = opaque.Data;
    ASSERT_TRUE(BleedColourIntoTransparent(opaque));
    // With no transparent texel, nothing changes.
    EXPECT_EQ(opaque.Data, before);
    CZYNTexture rgb = MakeTexture(PixelFormats::RGB8, UnsignedByteNorm, 4, 4);
    // A format without alpha is refused.
    EXPECT_FALSE(BleedColourIntoTransparent(rgb));
}

} // namespace
