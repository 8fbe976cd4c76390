// The transcode entry: refusals, stages, dither choice and job counts.
#include "TextureFixture.h"

#include "StandInCodecs.h"
#include "Codecs/PixelEncoder.h"
#include "Codecs/ValueRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace zyntest {
namespace {

CZYNTexture Noise(ZYNTexLibPixelFormat format, uint32_t w, uint32_t h, uint32_t type, uint32_t space = 0,
                  uint32_t seed = 1)
{
    CZYNTexture t = MakeTexture(format, w, h, type, space);
    std::mt19937 rng(seed);
    for (size_t i = 0; i + 4 <= t.Data.size(); i += 4) {
        const uint32_t r = rng();
        std::memcpy(&t.Data[i], &r, 4);
    }
    return t;
}

// Takes the BC codec out of the dispatch while it lives, so that BC stands
// for a family whose codec is not available.
struct SWithoutBCCodec {
    const SCodecFamily Empty{ZYNTexLibFormatFamily::BC, nullptr, nullptr, nullptr, nullptr, false};
    SWithoutBCCodec() { ReplaceCodecFamily(ZYNTexLibFormatFamily::BC, &Empty); }
    ~SWithoutBCCodec() { ReplaceCodecFamily(ZYNTexLibFormatFamily::BC, nullptr); }
};

TEST(TranscodeTexture, RefusalsLeaveTheTextureUnchanged)
{
    const SWithoutBCCodec withoutBC;
    struct SCase {
        const char* Name;
        STranscodeOptions Options;
    };
    STranscodeOptions badType = Target(PixelFormats::RGBA16, UnsignedShortNorm);
    badType.ChannelTypes[2] = 14;
    const SCase cases[] = {
        {"Unsized target", Target(730, UnsignedByteNorm)},
        {"id 835", Target(835, UnsignedByteNorm)},
        {"colour space 5", Target(PixelFormats::RGBA16, UnsignedShortNorm, 5)},
        {"unknown variable type", badType},
        {"codec without an encoder", Target(BC1, UnsignedByteNorm)},
        {"duplicate channel", Target(PF("rr", {8, 8}), UnsignedByteNorm)},
        {"15-bit pixel", Target(PF("rgb", {5, 5, 5}), UnsignedShortNorm)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = Noise(PixelFormats::RGBA8, 8, 8, UnsignedByteNorm, 1);
        const CZYNTexture before = t;
        EXPECT_FALSE(TranscodeTexture(t, c.Options).Ok());
        EXPECT_EQ(t.Data, before.Data);
        EXPECT_EQ(t.GetPixelFormat(), before.GetPixelFormat());
        EXPECT_EQ(t.GetColourSpace(), 1u);
        EXPECT_EQ(t.Header.MetaDataSize, before.Header.MetaDataSize);
    }
}

TEST(TranscodeTexture, SourcesItCannotRead)
{
    const SWithoutBCCodec withoutBC;
    CZYNTexture empty;
    EXPECT_FALSE(TranscodeTexture(empty, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());

    CZYNTexture bc1 = MakeTexture(BC1, 8, 8, UnsignedByteNorm, 0, std::vector<uint8_t>(32, 0x5A));
    const std::vector<uint8_t> before = bc1.Data;
    EXPECT_FALSE(TranscodeTexture(bc1, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    EXPECT_EQ(bc1.Data, before);
    EXPECT_EQ(bc1.GetPixelFormat(), uint64_t(BC1));
}

TEST(TranscodeTexture, SameFormatIsANoOp)
{
    CZYNTexture t = Noise(PixelFormats::RGBA8, 4, 4, UnsignedByteNorm);
    const CZYNTexture before = t;
    EXPECT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    EXPECT_EQ(t.Data, before.Data);
    EXPECT_EQ(t.Header.MetaDataSize, before.Header.MetaDataSize);

    // Types past a format's channels do not count.
    CZYNTexture r = Noise(PixelFormats::R8, 4, 4, UnsignedByteNorm);
    STranscodeOptions o = Target(PixelFormats::R8, SignedFloat);
    o.ChannelTypes[0] = UnsignedByteNorm;
    const uint32_t metaBefore = r.Header.MetaDataSize;
    EXPECT_TRUE(TranscodeTexture(r, o).Ok());
    EXPECT_EQ(r.Header.MetaDataSize, metaBefore);
}

TEST(TranscodeTexture, ConvertsAndRecordsTypes)
{
    CZYNTexture t = Noise(PixelFormats::RGBA8, 4, 4, UnsignedByteNorm, 1);
    ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA32, SignedFloat, 0)).Ok());
    EXPECT_EQ(t.GetPixelFormat(), PixelFormats::RGBA32);
    EXPECT_EQ(t.GetColourSpace(), 0u);
    uint32_t types[4];
    t.GetChannelTypes(types);
    for (uint32_t type : types)
        EXPECT_EQ(type, uint32_t(SignedFloat));
}

// For a codec target the conversion leaves the codec's input layout.
TEST(TranscodeTexture, CodecInputLayouts)
{
    struct SCase {
        uint32_t Id;
        uint32_t Type;
        ZYNTexLibPixelFormat Layout;
        uint32_t LayoutType;
    } cases[] = {
        {ETC2_RGB, UnsignedByteNorm, PixelFormats::RGBA32, UnsignedFloat},
        {EAC_R11, SignedByteNorm, PixelFormats::RGBA32, SignedFloat},
        {BC4, UnsignedByteNorm, PixelFormats::RGBA8, UnsignedByteNorm},
        {ASTC_4x4, SignedFloat, PixelFormats::RGBA16, SignedFloat},
    };
    for (const SCase& c : cases) {
        CZYNTexture t = Noise(PixelFormats::RGBA8, 4, 4, UnsignedByteNorm);
        ASSERT_TRUE(ConvertTexture(t, Target(c.Id, c.Type)).Ok());
        EXPECT_EQ(t.GetPixelFormat(), c.Layout) << c.Id;
        uint32_t types[4];
        t.GetChannelTypes(types);
        for (uint32_t i = 0; i < GetChannelCount(c.Layout); ++i)
            EXPECT_EQ(types[i], c.LayoutType) << c.Id;
    }
}

TEST(TranscodeTexture, ArraysFacesAndVolumes)
{
    CZYNTexture t = MakeTexture(PixelFormats::RGB8, 4, 4, UnsignedByteNorm, 0);
    t.Header.Depth = 4;
    t.Header.NumArrayMembers = 3;
    t.Header.NumFaces = 6;
    t.Header.NumMIPMaps = 3;
    EXPECT_TRUE(t.AllocateData());
    for (size_t i = 0; i < t.Data.size(); i += 3)
        t.Data[i] = t.Data[i + 1] = t.Data[i + 2] = uint8_t(i * 13 / 3);
    const CZYNTexture original = t;
    for (ZYNTexLibPixelFormat f : {ZYNTexLibPixelFormat(YUV_3Plane_420), ZYNTexLibPixelFormat(UYVY), PF("l", {8})}) {
        CZYNTexture c = original;
        ASSERT_TRUE(TranscodeTexture(c, Target(f, UnsignedByteNorm)).Ok());
        ASSERT_TRUE(TranscodeTexture(c, Target(PixelFormats::RGB8, UnsignedByteNorm)).Ok());
        for (size_t i = 0; i < c.Data.size(); ++i)
            ASSERT_LE(std::abs(int(c.Data[i]) - int(original.Data[i])), 2) << f << " byte " << i;
    }
}

// The texture's depth slice z alone: a flat texture of the slice's bytes.
CZYNTexture SliceOf(const CZYNTexture& volume, uint32_t z)
{
    CZYNTextureHeader header(volume);
    header.Header.Depth = 1;
    const uint8_t* slice = volume.GetDataPtr(0, 0, 0, z);
    return slice ? CZYNTexture(header, slice) : CZYNTexture();
}

// Families whose blocks are two-dimensional code a volume slice by slice:
// each slice encodes to the blocks, and decodes to the values, that it gives
// alone. Sides that are no whole number of blocks leave partial blocks at
// every slice's edges.
TEST(TranscodeTexture, VolumesOfFlatBlocksCodeSliceBySlice)
{
    struct SCase {
        ZYNTexLibPixelFormat Format;
        uint32_t Type, Width, Height;
    } cases[] = {
        {BC1, UnsignedByteNorm, 37, 13},
        {BC2, UnsignedByteNorm, 9, 6},
        {BC3, UnsignedByteNorm, 9, 6},
        {BC4, SignedByteNorm, 9, 6},
        {BC5, UnsignedByteNorm, 9, 6},
        {ETC1, UnsignedByteNorm, 9, 6},
        {ETC2_RGBA, UnsignedByteNorm, 9, 6},
        {EAC_RG11, UnsignedByteNorm, 9, 6},
        {ZYNTCI_2bpp_RGBA, UnsignedByteNorm, 16, 8},
        {ZYNTCII_4bpp, UnsignedByteNorm, 9, 6},
        {ASTC_6x6, UnsignedByteNorm, 9, 6},
        {BASISU_UASTC, UnsignedByte, 9, 6},
    };
    const uint32_t depth = 3;
    for (const SCase& c : cases) {
        SCOPED_TRACE(GetPixelFormatName(c.Format));
        CZYNTexture volume = MakeTexture(PixelFormats::RGBA8, c.Width, c.Height, UnsignedByteNorm);
        volume.Header.Depth = depth;
        ASSERT_TRUE(volume.AllocateData());
        std::mt19937 rng(5);
        for (uint8_t& byte : volume.Data)
            byte = uint8_t(rng() >> 24);
        CZYNTexture blocks = volume;
        const CResult encoded = TranscodeTexture(blocks, Target(c.Format, c.Type));
        ASSERT_TRUE(encoded.Ok()) << encoded.Describe();
        ASSERT_EQ(blocks.Header.Depth, depth);
        CZYNTexture values = blocks;
        const CResult decoded = TranscodeTexture(values, Target(PixelFormats::RGBA32, SignedFloat));
        ASSERT_TRUE(decoded.Ok()) << decoded.Describe();
        ASSERT_EQ(values.Header.Depth, depth);
        for (uint32_t z = 0; z < depth; ++z) {
            CZYNTexture alone = SliceOf(volume, z);
            ASSERT_TRUE(TranscodeTexture(alone, Target(c.Format, c.Type)).Ok()) << z;
            EXPECT_TRUE(SliceOf(blocks, z).Data == alone.Data) << "blocks of slice " << z;
            ASSERT_TRUE(TranscodeTexture(alone, Target(PixelFormats::RGBA32, SignedFloat)).Ok()) << z;
            EXPECT_TRUE(SliceOf(values, z).Data == alone.Data) << "values of slice " << z;
        }
    }
}

// ZYNTC HDR images are sized without their depth, so the family has no
// volumes: they are refused in words that name the format as -f does, before
// anything is done.
TEST(TranscodeTexture, ZYNTCHDRRefusesVolumes)
{
    CZYNTexture volume = MakeTexture(PixelFormats::RGB32, 8, 8, SignedFloat);
    volume.Header.Depth = 2;
    ASSERT_TRUE(volume.AllocateData());
    const CZYNTexture before = volume;
    EXPECT_EQ(TranscodeTexture(volume, Target(ZYNTCII_HDR_8bpp, SignedFloat)).Describe(),
              "unsupported depth: ZYNTCII_HDR_8bpp cannot encode a volume, and this texture is 2 slices deep");
    EXPECT_TRUE(volume.Data == before.Data);
    EXPECT_EQ(volume.GetPixelFormat(), before.GetPixelFormat());

    CZYNTexture hdr = MakeTexture(ZYNTCI_HDR_6bpp, 8, 8, SignedFloat);
    hdr.Header.Depth = 4;
    EXPECT_EQ(TranscodeTexture(hdr, Target(PixelFormats::RGB32, SignedFloat)).Describe(),
              "unsupported depth: ZYNTCI_HDR_6bpp cannot decode a volume, and this texture is 4 slices deep");
    EXPECT_EQ(hdr.GetPixelFormat(), uint64_t(ZYNTCI_HDR_6bpp));
}

// Conversions split over the pool give the bytes of one thread, on images
// 4096 wide and the case's height over `divisor` (odd heights stay odd).
void CheckIdenticalForAnyJobCount(uint32_t divisor)
{
    struct SCase {
        ZYNTexLibPixelFormat From;
        uint32_t FromType, FromSpace;
        ZYNTexLibPixelFormat To;
        uint32_t ToType, ToSpace;
        uint32_t Height;
    } cases[] = {
        {PixelFormats::RGBA8, UnsignedByteNorm, 0, PF("rgb", {5, 6, 5}), UnsignedShortNorm, 0, 4096},
        {PixelFormats::RGBA8, UnsignedByteNorm, 1, PF("bgra", {8, 8, 8, 8}), UnsignedByteNorm, 0, 1024},
        {PixelFormats::RGBA8, UnsignedByteNorm, 0, YUY2, UnsignedByteNorm, 0, 257},
        {PixelFormats::RGBA8, UnsignedByteNorm, 1, PixelFormats::RGBA32, SignedFloat, 0, 256},
        {PixelFormats::RGBA32, SignedFloat, 0, PixelFormats::RGBA8, UnsignedByteNorm, 1, 256},
        {PixelFormats::RGB8, UnsignedByteNorm, 1, PixelFormats::RGBA16, UnsignedShortNorm, 0, 97},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.To);
        const uint32_t height = c.Height / divisor | (c.Height & 1);
        CZYNTexture source = Noise(c.From, 4096, height, c.FromType, c.FromSpace);
        if (c.FromType == SignedFloat)
            for (size_t i = 0; i < source.Data.size(); i += 4) {
                const float f = float(source.Data[i]) / 200.0f - 0.1f;
                std::memcpy(&source.Data[i], &f, 4);
            }
        std::vector<uint8_t> reference;
        for (uint32_t jobs : {1u, 2u, 0u}) {
            CZYNTexture out;
            ASSERT_TRUE(ConvertTextureInto(source, Target(c.To, c.ToType, c.ToSpace, jobs), out).Ok());
            if (reference.empty())
                reference = std::move(out.Data);
            else
                ASSERT_TRUE(out.Data == reference) << "jobs " << jobs;
        }
        // The entry point, which may convert in the texture's own buffer
        // (narrower or wider pixels), in waves whose split follows the jobs.
        for (uint32_t jobs : {1u, 0u}) {
            CZYNTexture converted = source;
            ASSERT_TRUE(TranscodeTexture(converted, Target(c.To, c.ToType, c.ToSpace, jobs)).Ok());
            ASSERT_TRUE(converted.Data == reference) << "jobs " << jobs;
        }
    }
}

// 24 million pixels: left out under the sanitizers.
TEST(TranscodeTexture, IdenticalForAnyJobCount)
{
    CheckIdenticalForAnyJobCount(1);
}

// The same paths on an eighth of the rows, each image still several jobs'
// worth (and two waves of the in-place widening).
TEST(TranscodeTexture, IdenticalForAnyJobCountSmall)
{
    CheckIdenticalForAnyJobCount(8);
}

// A transcode weighs the values as it converts them: every texel of every
// level is seen, whichever way the conversion goes (in place narrower or
// wider in waves, in place at the same size, from a special layout), and
// says what it clipped as the weighing in a pass of its own does.
TEST(TranscodeTexture, WeighsEveryTexelItConverts)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Source;
        uint32_t SourceType;
        STranscodeOptions Target;
    };
    const SCase cases[] = {
        {"floats to 8 bits, narrower in place", PixelFormats::RGBA32, SignedFloat,
         Target(PixelFormats::RGBA8, UnsignedByteNorm)},
        {"floats to 8 bits in sRGB on one job", PixelFormats::RGBA32, SignedFloat,
         Target(PixelFormats::RGB8, UnsignedByteNorm, 1, 1)},
        {"half floats to 16 bits, wider in place", PF("r", {16}), SignedFloat,
         Target(PixelFormats::RGBA16, UnsignedShortNorm)},
        {"half floats to half floats of the same size", PixelFormats::RGBA16, SignedFloat,
         Target(PF("abgr", {16, 16, 16, 16}), UnsignedShortNorm)},
        {"shared exponent to 8 bits", SharedExponentR9G9B9E5, UnsignedFloat,
         Target(PixelFormats::RGBA8, UnsignedByteNorm)},
        {"floats to 5, 6 and 5 bits", PixelFormats::RGBA32, SignedFloat,
         Target(PF("rgb", {5, 6, 5}), UnsignedShortNorm)},
    };
    constexpr uint32_t kWidth = 160, kHeight = 120, kLevels = 3;
    for (const SCase& c : cases) {
        STranscodeOptions target = c.Target;
        target.Dither = true;
        // The bright texel: none, the first, the last of level 0, the last of all.
        for (int place = 0; place < 4; ++place) {
            SCOPED_TRACE(std::string(c.Name) + ", place " + std::to_string(place));
            CZYNTexture t = MakeTexture(PixelFormats::RGBA32, kWidth, kHeight, SignedFloat, 0, {}, kLevels);
            const size_t values = t.Data.size() / 4;
            const size_t at[4] = {values, 0, size_t(kWidth) * kHeight * 4 - 4, values - 4};
            for (size_t i = 0; i < values; ++i) {
                const float v = i == at[place] ? 3.0f : 0.5f;
                std::memcpy(&t.Data[i * 4], &v, 4);
            }
            ASSERT_TRUE(TranscodeTexture(t, Target(c.Source, c.SourceType)).Ok());
            const SClippedValues alone = FindClippedValues(t, target);
            SClippedValues clipped;
            ASSERT_TRUE(TranscodeTexture(t, target, clipped).Ok());
            EXPECT_EQ(clipped.Above, place != 0);
            EXPECT_EQ(clipped.HighestValue, place != 0 ? 3.0f : 0.0f);
            EXPECT_FALSE(clipped.Below || clipped.Infinite || clipped.NaN);
            EXPECT_EQ(alone.Above, clipped.Above);
            EXPECT_EQ(alone.HighestValue, clipped.HighestValue);
        }
    }
}

// A compressed texture is weighed by the values it decodes to, decoded an
// image at a time: a bright texel in any level of any array member counts as
// in the transcode, which decodes the texture whole.
TEST(TranscodeTexture, WeighsACompressedTextureImageByImage)
{
    constexpr uint32_t kSide = 16, kLevels = 3, kMembers = 2;
    CZYNTextureHeader header(PixelFormats::RGBA32, kSide, kSide, 0, SignedFloat);
    header.Header.NumMIPMaps = kLevels;
    header.Header.NumArrayMembers = kMembers;
    const STranscodeOptions eightBits = Target(PixelFormats::RGBA8, UnsignedByteNorm);
    // The bright texel: none, the first of all, in level 1 of the second member, the last of all.
    for (int place = 0; place < 4; ++place) {
        SCOPED_TRACE("place " + std::to_string(place));
        CZYNTexture t(header);
        const size_t values = t.Data.size() / 4;
        const size_t at[4] = {values, 0, size_t(t.GetDataOffset(1, 1, 0, 0) / 4 + 8), values - 4};
        for (size_t i = 0; i < values; ++i) {
            const float v = i == at[place] ? 3.0f : 0.5f;
            std::memcpy(&t.Data[i * 4], &v, 4);
        }
        ASSERT_TRUE(TranscodeTexture(t, Target(ZYNTCI_HDR_8bpp, SignedFloat)).Ok());
        const SClippedValues alone = FindClippedValues(t, eightBits);
        SClippedValues clipped;
        ASSERT_TRUE(TranscodeTexture(t, eightBits, clipped).Ok());
        EXPECT_EQ(clipped.Above, place != 0);
        EXPECT_EQ(alone.Above, clipped.Above);
        EXPECT_EQ(alone.HighestValue, clipped.HighestValue);
    }
}

// The rule every weighing shares: a value at either bound of its channel's
// range is held, one just past it is clipped to it (each side only where the
// rule weighs it), infinity and NaN as the range holds them, and a channel
// that is not weighed loses nothing, whatever its bounds say. float and
// double values weigh alike.
TEST(ValueRule, WeighsEachValueAgainstItsChannelsRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SHeldRange half = {true, -65504.0f, 65504.0f, true, true};
    const SHeldRange unsignedHalf = {true, 0.0f, 65504.0f, true, true};
    const SHeldRange overflows = {true, 0.0f, 1e16f, true, false, true};
    SHeldRange lowered; // not weighed, though a transfer raised its lowest
    lowered.Lowest = 0.0f;
    const SClippedValues infinite = {.Infinite = true, .InfiniteBecomes = 1.0f};
    const SClippedValues isNaN = {.NaN = true};
    const auto below = [](float lowest, float value) {
        return SClippedValues{.Below = true, .Lowest = lowest, .LowestValue = value};
    };
    const auto above = [](float highest, float value) {
        return SClippedValues{.Above = true, .Highest = highest, .HighestValue = value};
    };
    const struct {
        const char* Name;
        SHeldRange Range;
        float Value;
        SClippedValues Clipped;
        bool Below = true, Above = true;
    } cases[] = {
        {"unit at 0", kUnitRange, 0.0f, {}},
        {"unit at 1", kUnitRange, 1.0f, {}},
        {"unit just below 0", kUnitRange, -1e-30f, below(0.0f, -1e-30f)},
        {"unit just past 1", kUnitRange, 1.0000001f, above(1.0f, 1.0000001f)},
        {"unit of NaN", kUnitRange, nan, isNaN},
        {"unit of infinity", kUnitRange, inf, infinite},
        {"unit of negative infinity", kUnitRange, -inf, below(0.0f, -inf)},
        {"signed unit at -1", kSignedUnitRange, -1.0f, {}},
        {"signed unit past -1", kSignedUnitRange, -1.5f, below(-1.0f, -1.5f)},
        {"half at its largest", half, 65504.0f, {}},
        {"half past its largest", half, 65505.0f, above(65504.0f, 65505.0f)},
        {"half past its lowest", half, -65505.0f, below(-65504.0f, -65505.0f)},
        {"half of infinity", half, inf, {}},
        {"half of negative infinity", half, -inf, {}},
        {"half of NaN", half, nan, {}},
        {"unsigned half of negative infinity", unsignedHalf, -inf, below(0.0f, -inf)},
        {"unsigned half of infinity", unsignedHalf, inf, {}},
        {"overflow at its line", overflows, 1e16f, {}},
        {"overflow past its line", overflows, 2e16f, above(inf, 2e16f)},
        {"overflow of infinity", overflows, inf, {}},
        {"unweighed of NaN", SHeldRange{}, nan, {}},
        {"unweighed of infinity", SHeldRange{}, -inf, {}},
        {"unweighed below its lowest", lowered, -1.0f, {}},
        {"unweighed of NaN below its lowest", lowered, nan, {}},
        {"below not weighed", kUnitRange, -1.0f, {}, false, true},
        {"NaN where below is not weighed", kUnitRange, nan, isNaN, false, true},
        {"above not weighed", kUnitRange, 2.0f, {}, true, false},
        {"infinity where above is not weighed", kUnitRange, inf, {}, true, false},
    };
    const auto expect = [](const SClippedValues& c, const SClippedValues& e) {
        EXPECT_EQ(c.Below, e.Below);
        EXPECT_EQ(c.Lowest, e.Lowest);
        EXPECT_EQ(c.LowestValue, e.LowestValue);
        EXPECT_EQ(c.Above, e.Above);
        EXPECT_EQ(c.Highest, e.Highest);
        EXPECT_EQ(c.HighestValue, e.HighestValue);
        EXPECT_EQ(c.Infinite, e.Infinite);
        EXPECT_EQ(c.InfiniteBecomes, e.InfiniteBecomes);
        EXPECT_EQ(c.NaN, e.NaN);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The value in the second channel, behind a held one.
        SValueRule rule;
        rule.Channels = 2;
        rule.Ranges[0] = kUnitRange;
        rule.Ranges[1] = c.Range;
        rule.Below = c.Below;
        rule.Above = c.Above;
        const float floats[4] = {0.5f, 0.5f, 0.25f, c.Value};
        SClippedValues fromFloats;
        rule.Weigh(floats, 2, fromFloats);
        expect(fromFloats, c.Clipped);
        const double doubles[4] = {0.5, 0.5, 0.25, double(c.Value)};
        SClippedValues fromDoubles;
        rule.Weigh(doubles, 2, fromDoubles);
        expect(fromDoubles, c.Clipped);
    }
}

double BlockMeanError(const CZYNTexture& a, const CZYNTexture& b, uint32_t width, uint32_t height, uint32_t channels)
{
    double total = 0;
    uint32_t blocks = 0;
    for (uint32_t by = 0; by + 4 <= height; by += 4)
        for (uint32_t bx = 0; bx + 4 <= width; bx += 4)
            for (uint32_t c = 0; c < channels; ++c) {
                double sa = 0, sb = 0;
                for (uint32_t y = by; y < by + 4; ++y)
                    for (uint32_t x = bx; x < bx + 4; ++x) {
                        sa += a.Data[4 * (y * width + x) + c];
                        sb += b.Data[4 * (y * width + x) + c];
                    }
                total += std::abs(sa - sb) / 16.0;
                ++blocks;
            }
    return total / blocks;
}

TEST(TranscodeTexture, DitherLowersTheErrorOfAGradient)
{
    const uint32_t w = 128, h = 64;
    CZYNTexture gradient = MakeTexture(PixelFormats::RGBA8, w, h, UnsignedByteNorm);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                gradient.Data[4 * (y * w + x) + c] = uint8_t((x * (c + 1) + y) / 3 % 256);
    for (ZYNTexLibPixelFormat f : {PF("rgb", {5, 6, 5}), PF("rgba", {4, 4, 4, 4})}) {
        double error[2];
        for (int dither = 0; dither < 2; ++dither) {
            CZYNTexture t = gradient;
            STranscodeOptions o = Target(f, UnsignedShortNorm);
            o.Dither = dither != 0;
            ASSERT_TRUE(TranscodeTexture(t, o).Ok());
            ASSERT_TRUE(TranscodeTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
            error[dither] = BlockMeanError(t, gradient, w, h, GetChannelCount(f));
        }
        EXPECT_LT(error[1], error[0] * 0.5) << f;
    }
}

// Dithering never passes wide sources through 8 bits.
TEST(TranscodeTexture, DitherKeepsWideSources)
{
    struct SCase {
        ZYNTexLibPixelFormat Format;
        uint32_t Type;
        ZYNTexLibPixelFormat Target;
    } cases[] = {
        {PixelFormats::RGBA16, UnsignedShortNorm, PF("rgb", {5, 6, 5})},
        {PixelFormats::RGBA32, SignedFloat, PF("rgb", {5, 6, 5})},
        {PixelFormats::RGBA16, UnsignedShortNorm, PF("rgba", {10, 10, 10, 2})},
        {PixelFormats::RGBA8, UnsignedByteNorm, PixelFormats::RGBA8},
    };
    for (const SCase& c : cases) {
        CZYNTexture source = Noise(c.Format, 16, 16, c.Type);
        if (c.Type == SignedFloat)
            for (size_t i = 0; i < source.Data.size(); i += 4) {
                const float f = float(source.Data[i]) / 255.0f;
                std::memcpy(&source.Data[i], &f, 4);
            }
        CZYNTexture plain = source, dithered = source;
        STranscodeOptions o = Target(c.Target, UnsignedIntegerNorm);
        ASSERT_TRUE(TranscodeTexture(plain, o).Ok());
        o.Dither = true;
        ASSERT_TRUE(TranscodeTexture(dithered, o).Ok());
        EXPECT_EQ(plain.Data, dithered.Data) << c.Target;
    }
}

} // namespace
} // namespace zyntest

namespace zyntest {
namespace {

// An sRGB texture stored as linear values: the colour channels as a transcode
// to linear converts them (alpha as it was), the 16-bit codes weighed in the
// same pass; 8-bit, integer, compressed and linear textures are refused and
// left as they were.
TEST(ConvertSRGBToLinear, ConvertsAsTranscodeAndCountsTheMergedCodes)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Format;
        uint32_t Type;
        uint32_t Space;
        std::vector<uint16_t> Codes; // 16-bit channels; empty: noise
        bool Converts;
        uint64_t Distinct, Kept; // for noise, Distinct is the most there may be
    };
    const SCase cases[] = {
        // sRGB 6 and 5 share linear 0 with 0; 7 keeps 1; alpha codes are not counted.
        {"grey merges", PixelFormats::L16, UnsignedShortNorm, esRGB, {0, 5, 6, 7}, true, 4, 2},
        {"grey apart", PixelFormats::L16, UnsignedShortNorm, esRGB, {0, 7, 65535}, true, 3, 3},
        {"alpha kept", PixelFormats::LA16, UnsignedShortNorm, esRGB, {0, 6, 6, 65535}, true, 2, 1},
        {"rgba16", PixelFormats::RGBA16, UnsignedShortNorm, esRGB, {}, true, 96, 0},
        {"float", PixelFormats::RGBA32, SignedFloat, esRGB, {}, true, 0, 0},
        {"half", MakePixelFormat('r', 'g', 'b', 'a', 16, 16, 16, 16), SignedFloat, esRGB, {}, true, 0, 0},
        {"8-bit", PixelFormats::RGBA8, UnsignedByteNorm, esRGB, {}, false, 0, 0},
        {"16-bit integer", PixelFormats::RGBA16, UnsignedShort, esRGB, {}, false, 0, 0},
        {"linear", PixelFormats::RGBA16, UnsignedShortNorm, eLinearRGB, {}, false, 0, 0},
        {"bt709", PixelFormats::RGBA16, UnsignedShortNorm, eBT709, {}, false, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture texture = c.Codes.empty() ? Noise(c.Format, 8, 4, c.Type, c.Space)
                                              : MakeTexture(c.Format, uint32_t(c.Codes.size() * 2 /
                                                                               (GetBitsPerPixel(c.Format) / 8)),
                                                            1, c.Type, c.Space);
        if (!c.Codes.empty())
            std::memcpy(texture.Data.data(), c.Codes.data(), c.Codes.size() * 2);
        if (c.Type == SignedFloat) // finite values from 0 to 2, some above 1
            for (size_t i = 0; i + 4 <= texture.Data.size() && GetBitsPerPixel(c.Format) == 128; i += 4) {
                const float f = float(i % 97) / 48.0f;
                std::memcpy(&texture.Data[i], &f, 4);
            }
        const CZYNTexture before = texture;
        SLinearValues values;
        EXPECT_EQ(HoldsSRGBAsLinear(texture), c.Converts);
        EXPECT_EQ(ConvertSRGBToLinear(texture, 1, values).Ok(), c.Converts);
        if (c.Codes.empty() && c.Distinct) {
            EXPECT_LE(values.Distinct, c.Distinct);
            EXPECT_GT(values.Kept, 0u);
            EXPECT_LE(values.Kept, values.Distinct);
        } else {
            EXPECT_EQ(values.Distinct, c.Distinct);
            EXPECT_EQ(values.Kept, c.Kept);
        }
        if (!c.Converts) {
            EXPECT_TRUE(texture.Data == before.Data);
            EXPECT_EQ(texture.GetColourSpace(), c.Space);
            continue;
        }
        CZYNTexture transcoded = before;
        STranscodeOptions options;
        options.PixelFormat = c.Format;
        for (uint32_t& type : options.ChannelTypes)
            type = c.Type;
        options.ColourSpace = eLinearRGB;
        ASSERT_TRUE(TranscodeTexture(transcoded, options).Ok());
        EXPECT_EQ(texture.GetColourSpace(), uint32_t(eLinearRGB));
        EXPECT_EQ(texture.GetPixelFormat(), c.Format);
        EXPECT_TRUE(texture.Data == transcoded.Data);
    }
}

} // namespace
} // namespace zyntest
