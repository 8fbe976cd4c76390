// Flips and quarter turns, checked against ImageMagick on small fixtures.
#include "TestFiles.h"
#include "ZYNTexLib/TextureOps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using namespace zyntexture;

// Builds a w x h x d texture with the given levels and faces and fills every data byte from an
// mt19937 seeded by seed, so equal arguments always give equal bytes.
CZYNTexture Fixture(uint32_t w, uint32_t h, uint32_t d = 1, uint32_t levels = 1, uint32_t faces = 1,
                    ZYNTexLibPixelFormat format = PixelFormats::RGBA8, uint32_t seed = 7)
{
    // The header takes height before width, the same order MakeTexture in ImageOpsTestUtil.h uses;
    // depth, levels and faces are set before the texture is built, since the fill loop walks the
    // t.Data that results.
    CZYNTextureHeader header(format, h, w, 0, UnsignedByteNorm);
    header.Header.Depth = d;
    header.Header.NumMIPMaps = levels;
    header.Header.NumFaces = faces;
    CZYNTexture t(header);
    std::mt19937 rng(seed);
    for (uint8_t& b : t.Data)
        b = uint8_t(rng());
    return t;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the size assertion in
    // MatchesImageMagick then reports.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture's raw RGBA pixels run through ImageMagick with one operation.
std::vector<uint8_t> ImageMagick(const CZYNTexture& t, const std::string& operation)
{
    const std::string in = zyntest::OutputPath("in.rgba"), out = zyntest::OutputPath("out.rgba");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(t.Data.data()), std::streamsize(t.Data.size()));
    // The bytes are read back as raw 8-bit RGBA, so the fixture must be RGBA8; for 5 x 3 and -flop
    // the command is -size 5x3 -depth 8 rgba:<in> -flop -depth 8 rgba:<out>.
    const std::string command = "/usr/bin/convert -size " + std::to_string(t.Header.Width) + "x" +
                                std::to_string(t.Header.Height) + " -depth 8 rgba:" + in + " " + operation +
                                " -depth 8 rgba:" + out;
    // A failed run returns nothing, so the caller's size check fails instead of comparing an
    // out.rgba left by an earlier case.
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadAll(out);
}

TEST(FlipRotate, MatchesImageMagick)
{
    // Rotate selects RotateTexture90 or FlipTexture and Axis goes to either; -flop mirrors left to
    // right like axis 0, -flip top to bottom like axis 1, and -rotate 90 turns clockwise about
    // axis 2.
    struct SCase {
        const char* Operation;
        bool Rotate;
        uint32_t Axis;
        bool Clockwise;
    } cases[] = {
        {"-flop", false, 0, false},
        {"-flip", false, 1, false},
        {"-rotate 90", true, 2, true},
        {"-rotate -90", true, 2, false},
    };
    // A non-square, a square, a single column and a single row, so a quarter turn also meets a
    // one-texel axis.
    for (const SCase& c : cases)
        for (auto size : {std::pair<uint32_t, uint32_t>{5, 3}, {4, 4}, {1, 6}, {7, 1}}) {
            SCOPED_TRACE(std::string(c.Operation) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
            CZYNTexture t = Fixture(size.first, size.second);
            const std::vector<uint8_t> expected = ImageMagick(t, c.Operation);
            ASSERT_EQ(expected.size(), t.Data.size());
            ASSERT_TRUE(c.Rotate ? RotateTexture90(t, c.Axis, c.Clockwise) : FlipTexture(t, c.Axis));
            EXPECT_EQ(t.Data, expected);
            // A quarter turn swaps the sides: the 5 x 3 fixture comes back 3 x 5.
            if (c.Rotate) {
                EXPECT_EQ(t.Header.Width, size.second);
                EXPECT_EQ(t.Header.Height, size.first);
            }
        }
}

TEST(FlipRotate, FlipZExchangesWholeSlices)
{
    // Three 2 x 2 RGBA8 slices of 16 bytes: flipping about axis 2 swaps slices 0 and 2 and leaves
    // slice 1 in place.
    CZYNTexture t = Fixture(2, 2, 3);
    const CZYNTexture before = t;
    ASSERT_TRUE(FlipTexture(t, 2));
    const size_t slice = 2 * 2 * 4;
    EXPECT_TRUE(std::equal(t.Data.begin(), t.Data.begin() + slice, before.Data.begin() + 2 * slice));
    EXPECT_TRUE(std::equal(t.Data.begin() + slice, t.Data.begin() + 2 * slice, before.Data.begin() + slice));
    EXPECT_TRUE(std::equal(t.Data.begin() + 2 * slice, t.Data.end(), before.Data.begin()));
}

TEST(FlipRotate, FourTurnsAreTheIdentity)
{
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (bool clockwise : {true, false}) {
            // Three slices, two levels and six faces, so four turns about any axis in either
            // direction must restore every byte and all three sizes.
            CZYNTexture t = Fixture(4, 2, 3, 2, 6);
            const CZYNTexture before = t;
            for (int turn = 0; turn < 4; ++turn)
                ASSERT_TRUE(RotateTexture90(t, axis, clockwise));
            EXPECT_EQ(t.Data, before.Data) << axis;
            EXPECT_EQ(t.Header.Width, 4u);
            EXPECT_EQ(t.Header.Height, 2u);
            EXPECT_EQ(t.Header.Depth, 3u);
        }
}

TEST(FlipRotate, TurnsAboutEachAxis)
{
    // 2 x 3 x 4 texels of one byte holding their own coordinates.
    CZYNTexture t = Fixture(2, 3, 4, 1, 1, MakePixelFormat('r', 0, 0, 0, 8, 0, 0, 0));
    // Each byte is x | y << 2 | z << 4, stored at x + 2 * (y + 3 * z), so only texel (1, 0, 0)
    // holds 1 and finding the 1 locates it after a turn.
    for (uint32_t z = 0; z < 4; ++z)
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                t.Data[x + 2 * (y + 3 * z)] = uint8_t(x | y << 2 | z << 4);
    const CZYNTexture original = t;
    // W, H and D are the sizes after the turn and Index is x' + W * (y' + H * z'); in the first
    // case W = 3 gives 2 + 3 * 1 = 5.
    struct SCase {
        uint32_t Axis;
        bool Clockwise;
        uint32_t W, H, D;
        uint32_t Index; // where texel (1, 0, 0) lands
    } cases[] = {
        {2, true, 3, 2, 4, 2 + 3 * 1},          // (H-1-y, x) = (2, 1)
        {2, false, 3, 2, 4, 0},                 // (y, W-1-x) = (0, 0)
        {0, true, 2, 4, 3, 1 + 2 * 3},          // y' = D-1-z = 3, z' = y = 0
        {0, false, 2, 4, 3, 1 + 2 * (0 + 4 * 2)}, // y' = z = 0, z' = H-1-y = 2
        {1, true, 4, 3, 2, 0 + 4 * (3 * 0)},    // x' = z = 0, z' = W-1-x = 0
        {1, false, 4, 3, 2, 3 + 4 * (3 * 1)},   // x' = D-1-z = 3, z' = x = 1
    };
    for (const SCase& c : cases) {
        CZYNTexture r = original;
        ASSERT_TRUE(RotateTexture90(r, c.Axis, c.Clockwise));
        EXPECT_EQ(r.Header.Width, c.W);
        EXPECT_EQ(r.Header.Height, c.H);
        EXPECT_EQ(r.Header.Depth, c.D);
        EXPECT_EQ(r.Data[c.Index], 1) << c.Axis << c.Clockwise;
    }
}

TEST(FlipRotate, CubeFacesKeepTheirIndex)
{
    // Turning the six-face cube about z must turn each 3 x 2 face by itself and keep it at its
    // face index, which CopyRotated90 on that face alone reproduces.
    CZYNTexture cube = Fixture(3, 2, 1, 1, 6);
    const CZYNTexture before = cube;
    ASSERT_TRUE(RotateTexture90(cube, 2, true));
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<uint8_t> expected(3 * 2 * 4);
        ASSERT_TRUE(CopyRotated90(before.GetDataPtr(0, 0, face, 0), expected.data(), 4, 3, 2, 1, 2, true));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cube.GetDataPtr(0, 0, face, 0))) << face;
    }
}

TEST(FlipRotate, RefusalsLeaveTheTexture)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Format;
    } cases[] = {
        {"BC1", BC1},
        {"RGBM", RGBM},
        {"texel of 4 bits", MakePixelFormat('r', 0, 0, 0, 4, 0, 0, 0)},
        {"texel of 12 bits", MakePixelFormat('r', 'g', 0, 0, 4, 8, 0, 0)},
    };
    // Block-compressed BC1, RGBM, and texels of 4 or 12 bits that are not whole bytes must each be
    // refused with data and width untouched.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = Fixture(8, 4, 1, 1, 1, c.Format);
        const CZYNTexture before = t;
        EXPECT_FALSE(FlipTexture(t, 0));
        EXPECT_FALSE(RotateTexture90(t, 2, true));
        EXPECT_EQ(t.Data, before.Data);
        EXPECT_EQ(t.Header.Width, 8u);
    }
    CZYNTexture t = Fixture(4, 2);
    const CZYNTexture before = t;
    EXPECT_FALSE(RotateTexture90(t, 3, true));
    EXPECT_EQ(t.Data, before.Data);
    EXPECT_EQ(t.Header.Width, 4u);
    CZYNTexture empty;
    EXPECT_FALSE(FlipTexture(empty, 0));
    uint8_t px[4] = {};
    // The raw-buffer functions refuse a null pointer, a zero second argument and axis 3.
    EXPECT_FALSE(FlipPixelData(nullptr, 4, 1, 1, 1, 0));
    EXPECT_FALSE(FlipPixelData(px, 0, 1, 1, 1, 0));
    EXPECT_FALSE(CopyRotated90(px, px, 4, 1, 1, 1, 3, true));
}

} // namespace
