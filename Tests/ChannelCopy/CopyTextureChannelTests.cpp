// CopyTextureChannel: the checks on the two textures, the walk over array
// members, faces and MIP levels, and that a refusal leaves the destination as
// it was.
#include "ZYNTexLib/ChannelCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>

using namespace zyntexture;

namespace {

struct SShape {
    uint32_t Width = 4, Height = 4, Depth = 1, Levels = 1, Faces = 1, Members = 1;
};

// A texture whose bytes count up from `seed`, so that every image differs.
CZYNTexture MakeTexture(ZYNTexLibPixelFormat format, uint32_t type, const SShape& shape = {}, uint8_t seed = 1)
{
    CZYNTextureHeader header(format, shape.Height, shape.Width, 0, type);
    header.Header.Depth = shape.Depth;
    header.Header.NumMIPMaps = shape.Levels;
    header.Header.NumFaces = shape.Faces;
    header.Header.NumArrayMembers = shape.Members;
    CZYNTexture texture(header);
    std::iota(texture.Data.begin(), texture.Data.end(), seed);
    return texture;
}

bool Copy(CZYNTexture& destination, const CZYNTexture& source, ZYNTexLibChannelName to, ZYNTexLibChannelName from)
{
    return CopyTextureChannel(destination, source, 1, &to, &from);
}

constexpr ZYNTexLibPixelFormat kRGBA16 = PixelFormats::RGBA16;
constexpr ZYNTexLibPixelFormat kRGBA8 = PixelFormats::RGBA8;
constexpr ZYNTexLibPixelFormat kRGB8 = PixelFormats::RGB8;

// Every way the two textures can fail to fit; the destination stays as it was.
TEST(CopyTextureChannel, RefusalsLeaveTheDestinationUnchanged)
{
    struct SCase {
        const char* Name;
        CZYNTexture Destination;
        CZYNTexture Source;
    };
    SShape mips;
    mips.Levels = 3;
    SShape cube;
    cube.Faces = 6;
    SShape wide;
    wide.Width = 8;
    SShape deep;
    deep.Depth = 2;
    SShape array;
    array.Members = 2;
    CZYNTexture shortData = MakeTexture(kRGBA8, UnsignedByteNorm);
    shortData.Data.resize(shortData.Data.size() - 1);
    CZYNTexture noData = MakeTexture(kRGBA8, UnsignedByteNorm);
    noData.Data.clear();
    CZYNTexture compressed = MakeTexture(kRGBA8, UnsignedByteNorm);
    compressed.Header.PixelFormat = 7; // an enumerated (block-compressed) format
    SCase cases[] = {
        {"compressed source", MakeTexture(kRGBA8, UnsignedByteNorm), compressed},
        {"compressed destination", compressed, MakeTexture(kRGBA8, UnsignedByteNorm)},
        {"8-bit channels of a 16-bit type", MakeTexture(kRGBA8, UnsignedShortNorm),
         MakeTexture(kRGBA8, UnsignedByteNorm)},
        {"16-bit channels of an 8-bit type", MakeTexture(kRGBA8, UnsignedByteNorm),
         MakeTexture(kRGBA16, UnsignedByteNorm)},
        {"type above 13", MakeTexture(kRGBA8, UnsignedByteNorm), MakeTexture(kRGBA8, 14)},
        {"other width", MakeTexture(kRGBA8, UnsignedByteNorm), MakeTexture(kRGBA8, UnsignedByteNorm, wide)},
        {"other height", MakeTexture(kRGBA8, UnsignedByteNorm, SShape{4, 8}), MakeTexture(kRGBA8, UnsignedByteNorm)},
        {"other depth", MakeTexture(kRGBA8, UnsignedByteNorm), MakeTexture(kRGBA8, UnsignedByteNorm, deep)},
        {"MIP chain against one level", MakeTexture(kRGBA8, UnsignedByteNorm, mips),
         MakeTexture(kRGBA8, UnsignedByteNorm)},
        {"cube map against one face", MakeTexture(kRGBA8, UnsignedByteNorm), MakeTexture(kRGBA8, UnsignedByteNorm, cube)},
        {"other array members", MakeTexture(kRGBA8, UnsignedByteNorm), MakeTexture(kRGBA8, UnsignedByteNorm, array)},
        {"source without data", MakeTexture(kRGBA8, UnsignedByteNorm), noData},
        {"destination without data", noData, MakeTexture(kRGBA8, UnsignedByteNorm)},
        {"source data shorter than its header", MakeTexture(kRGBA8, UnsignedByteNorm), shortData},
        {"destination data shorter than its header", shortData, MakeTexture(kRGBA8, UnsignedByteNorm)},
    };
    for (SCase& c : cases) {
        const std::vector<uint8_t> before = c.Destination.Data;
        EXPECT_FALSE(Copy(c.Destination, c.Source, eRed, eGreen)) << c.Name;
        EXPECT_EQ(c.Destination.Data, before) << c.Name;
    }
}

TEST(CopyTextureChannel, RefusesMissingOrUnknownNames)
{
    CZYNTexture destination = MakeTexture(kRGBA8, UnsignedByteNorm);
    const CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, {}, 50);
    const std::vector<uint8_t> before = destination.Data;
    const ZYNTexLibChannelName r = eRed, unknown = ZYNTexLibChannelName(10);
    EXPECT_FALSE(CopyTextureChannel(destination, source, 1, nullptr, &r));
    EXPECT_FALSE(CopyTextureChannel(destination, source, 1, &r, nullptr));
    EXPECT_FALSE(CopyTextureChannel(destination, source, 1, &r, &unknown));
    EXPECT_EQ(destination.Data, before);
}

// Textures without an image to copy pass and stay as they are.
TEST(CopyTextureChannel, NothingToCopyIsSuccess)
{
    for (int which = 0; which < 3; ++which) {
        CZYNTexture destination = MakeTexture(kRGBA8, UnsignedByteNorm);
        CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, {}, 50);
        for (CZYNTexture* t : {&destination, &source}) {
            (which == 0 ? t->Header.NumMIPMaps : which == 1 ? t->Header.NumFaces : t->Header.NumArrayMembers) = 0;
        }
        const std::vector<uint8_t> before = destination.Data;
        EXPECT_TRUE(Copy(destination, source, eRed, eGreen)) << which;
        EXPECT_EQ(destination.Data, before) << which;
    }
}

// Every level, face and array member is copied at its own size and offset:
// an 8-bit rgba copy of g into r changes exactly the r bytes.
TEST(CopyTextureChannel, WalksEveryImage)
{
    SShape shapes[4];
    shapes[0] = {5, 3, 1, 3, 1, 1};   // MIP chain: 5x3, 2x1, 1x1
    shapes[1] = {4, 4, 1, 1, 6, 2};   // two cube maps
    shapes[2] = {3, 2, 4, 1, 1, 1};   // a volume of four slices
    shapes[3] = {8, 8, 2, 4, 6, 2};   // all at once
    for (const SShape& shape : shapes) {
        CZYNTexture destination = MakeTexture(kRGBA8, UnsignedByteNorm, shape, 1);
        const CZYNTexture source = MakeTexture(kRGBA8, UnsignedByteNorm, shape, 100);
        const std::vector<uint8_t> before = destination.Data;
        ASSERT_TRUE(Copy(destination, source, eRed, eGreen));
        ASSERT_EQ(destination.Data.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            const uint8_t expected = i % 4 == 0 ? source.Data[i + 1] : before[i];
            ASSERT_EQ(destination.Data[i], expected) << "byte " << i;
        }
    }
}

// The source's variant and the destination's are chosen independently: a
// 16-bit rgba source into an 8-bit rgb destination, and a two-channel SInt16
// source into a float rgba destination.
TEST(CopyTextureChannel, MixedVariants)
{
    CZYNTexture destination = MakeTexture(kRGB8, UnsignedByteNorm, SShape{2, 1});
    CZYNTexture source = MakeTexture(kRGBA16, UnsignedShortNorm, SShape{2, 1});
    const uint16_t blue[2] = {65535, 257};
    for (int t = 0; t < 2; ++t)
        std::memcpy(&source.Data[t * 8 + 4], &blue[t], 2);
    const std::vector<uint8_t> before = destination.Data;
    ASSERT_TRUE(Copy(destination, source, eGreen, eBlue));
    EXPECT_EQ(destination.Data[1], 255);
    EXPECT_EQ(destination.Data[4], 1);
    EXPECT_EQ(destination.Data[0], before[0]);
    EXPECT_EQ(destination.Data[5], before[5]);

    CZYNTexture floats = MakeTexture(MakePixelFormat('r', 'g', 'b', 'a', 32, 32, 32, 32), SignedFloat, SShape{1, 1});
    CZYNTexture pairs = MakeTexture(MakePixelFormat('r', 'g', 0, 0, 16, 16, 0, 0), SignedShortNorm, SShape{1, 1});
    const int16_t rg[2] = {-1, 1};
    std::memcpy(pairs.Data.data(), rg, 4);
    ASSERT_TRUE(Copy(floats, pairs, eAlpha, eGreen));
    float alpha;
    std::memcpy(&alpha, &floats.Data[12], 4);
    EXPECT_EQ(alpha, float(1.0 / 32767));
}

// The front end's -alpha with l: the source's luminance lands in alpha only.
TEST(CopyTextureChannel, LuminanceIntoAlpha)
{
    CZYNTexture destination = MakeTexture(kRGBA8, UnsignedByteNorm, SShape{1, 1});
    CZYNTexture source = MakeTexture(kRGB8, UnsignedByteNorm, SShape{1, 1});
    const uint8_t texel[3] = {13, 13, 13};
    std::memcpy(source.Data.data(), texel, 3);
    ASSERT_TRUE(Copy(destination, source, eAlpha, eLuminance));
    EXPECT_EQ(destination.Data, (std::vector<uint8_t>{1, 2, 3, 13}));
}

// A copy weighs what a channel of the type that holds its values loses: the
// destination's own, or the one a float destination is saved in. The
// source's own values weigh the same without a copy, level 0 only (what a
// resize reads).
TEST(CopyTextureChannel, WeighsAgainstTheTypeThatHoldsTheValues)
{
    const ZYNTexLibPixelFormat floats = MakePixelFormat('r', 'g', 'b', 'a', 32, 32, 32, 32);
    CZYNTexture source = MakeTexture(floats, SignedFloat, SShape{2, 1, 1, 2, 1, 2});
    for (size_t i = 0; i < source.Data.size(); i += 4) {
        const float half = 0.5f;
        std::memcpy(&source.Data[i], &half, 4);
    }
    const float bright = 3.0f, dark = -2.0f;
    std::memcpy(source.GetDataPtr(0, 1, 0, 0) + 16, &bright, 4); // red of member 1's second texel
    std::memcpy(source.GetDataPtr(1, 0, 0, 0), &dark, 4);       // red of level 1
    const struct {
        const char* Name;
        uint32_t Held;
        bool Clips;
        float Lowest; // what the dark value of level 1 becomes
    } rows[] = {
        {"float", SignedFloat, false, 0.0f},
        {"16-bit unsigned", UnsignedShortNorm, true, 0.0f},
        {"8-bit signed", SignedByteNorm, true, -1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        CZYNTexture destination = MakeTexture(floats, SignedFloat, SShape{2, 1, 1, 2, 1, 2});
        SClippedValues copied, own;
        ASSERT_TRUE(CopyTextureChannel(destination, source, eAlpha, eRed, row.Held, copied));
        ASSERT_TRUE(WeighTextureChannel(source, eRed, row.Held, own));
        EXPECT_EQ(copied.Above, row.Clips);
        EXPECT_EQ(own.Above, row.Clips);
        EXPECT_EQ(copied.HighestValue, row.Clips ? 3.0f : 0.0f);
        EXPECT_EQ(own.HighestValue, copied.HighestValue);
        EXPECT_EQ(copied.Below, row.Clips);
        EXPECT_EQ(copied.Lowest, row.Lowest);
        EXPECT_FALSE(own.Below);
    }
    ZYNTexLibChannelName unknown = ZYNTexLibChannelName(eNumChannelNames);
    SClippedValues none;
    EXPECT_FALSE(WeighTextureChannel(source, unknown, UnsignedShortNorm, none));
}

// Copying within one texture reads each texel before writing it.
TEST(CopyTextureChannel, SourceMayBeTheDestination)
{
    CZYNTexture texture = MakeTexture(kRGBA8, UnsignedByteNorm, SShape{2, 1});
    ASSERT_TRUE(Copy(texture, texture, eIntensity, eAlpha));
    EXPECT_EQ(texture.Data, (std::vector<uint8_t>{4, 4, 4, 4, 8, 8, 8, 8}));
}

} // namespace
