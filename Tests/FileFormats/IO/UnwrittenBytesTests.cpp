// Texture buffers are not cleared when they grow: every reader and conversion
// that exposes bytes must have written them. Each case runs with fresh buffers
// pre-filled with two different patterns; any byte left unwritten shows up as
// a difference between the two results.
#include "CaseNames.h"
#include "GIFTestSupport.h"
#include "IOTestSupport.h"
#include "TestHooks.h"

#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/TextureOps.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <tuple>

using namespace zyntexture;
using namespace iotest;

namespace {

// Restores ordinary allocation even when an assertion leaves the test early.
struct SBufferFill {
    explicit SBufferFill(uint8_t value) { SetTextureBufferFillForTesting(value); }
    ~SBufferFill() { SetTextureBufferFillForTesting(0); }
};

CZYNTexture Gradient(ZYNTexLibPixelFormat format, uint32_t channelType, uint32_t w, uint32_t h, uint32_t depth = 1,
                     uint32_t faces = 1, uint32_t members = 1)
{
    CZYNTextureHeader header(format, h, w, esRGB, channelType);
    header.Header.Depth = depth;
    header.Header.NumFaces = faces;
    header.Header.NumArrayMembers = members;
    CZYNTexture t(header);
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = uint8_t(i * 37 + 11);
    return t;
}

// An image operation's result (or an empty texture when it refuses).
CZYNTexture Operated(CZYNTexture t, const std::function<bool(CZYNTexture&)>& operation)
{
    return operation(t) ? t : CZYNTexture();
}

CZYNTexture Transcoded(CZYNTexture t, ZYNTexLibPixelFormat format, uint32_t type, uint32_t colourSpace,
                       uint32_t quality = 3)
{
    STranscodeOptions o;
    o.PixelFormat = format;
    for (uint32_t& channelType : o.ChannelTypes)
        channelType = type;
    o.ColourSpace = colourSpace;
    o.Quality = quality;
    o.JobCount = 2;
    if (!TranscodeTexture(t, o).Ok())
        return CZYNTexture();
    return t;
}

// An image file made by ImageMagick from a gradient, read back by the library.
std::function<CZYNTexture()> ImageFile(const std::string& name, const std::string& options)
{
    return [=] {
        const std::string path = OutputPath("unwritten_" + name);
        const std::string command = std::string(kConvert) + " -size 37x23 gradient:red-blue -depth 8 " + options +
                                    " '" + path + "'";
        return RunCommand(command) ? CZYNTexture(path) : CZYNTexture();
    };
}

// A texture saved by the library, then read back; the levels, faces and
// members of the shape, when given, make every reader walk its image loops.
std::function<CZYNTexture()> SavedAndRead(const std::string& name, ZYNTexLibPixelFormat format,
                                          bool shaped = false, bool legacy = false)
{
    return [=] {
        const std::string path = OutputPath("unwritten_" + name);
        // Cube faces are square.
        CZYNTexture source = Gradient(format, UnsignedByteNorm, 21, shaped ? 21 : 13, 1, shaped ? 6 : 1, shaped ? 2 : 1);
        if (shaped && !GenerateMipChain(source, eResampleLinear, 3))
            return CZYNTexture();
        const bool saved = legacy ? source.SaveLegacyFile(path).Ok() : source.SaveFile(path).Ok();
        return saved ? CZYNTexture(path) : CZYNTexture();
    };
}

struct SCase {
    const char* Name;
    std::function<CZYNTexture()> Produce;
};

const SCase kCases[] = {
    {"PngRgba8", ImageFile("rgba8.png", "-alpha set -channel A -fx 'i/w' +channel -define png:color-type=6")},
    {"PngRgb16", ImageFile("rgb16.png", "-depth 16 -define png:color-type=2")},
    {"PngGrey", ImageFile("grey.png", "-colorspace Gray -define png:color-type=0")},
    {"PngPalette", ImageFile("palette.png", "-colors 17 -define png:color-type=3")},
    {"PngInterlaced", ImageFile("interlaced.png", "-interlace PNG -define png:color-type=2")},
    {"Jpeg", ImageFile("photo.jpg", "-quality 85")},
    {"JpegGrey", ImageFile("grey.jpg", "-colorspace Gray -type Grayscale")},
    // An interlaced frame in the middle of its canvas: the background around
    // it and the frame's rows in four passes are written in separate steps.
    {"GifFrameOnACanvas", [] {
         SGif gif = NoiseGif(11, 7, true);
         gif.Width = 37;
         gif.Height = 23;
         gif.Frame.X = 9;
         gif.Frame.Y = 4;
         gif.Frame.Interlaced = true;
         const std::string path = OutputPath("unwritten_frame.gif");
         WriteBytes(path, GifBytes(gif));
         return CZYNTexture(path);
     }},
    {"Zyn", SavedAndRead("plain.zyn", PixelFormats::RGBA8)},
    {"Ktx2", SavedAndRead("plain.ktx2", PixelFormats::RGBA8)},
    {"Ktx2Shaped", SavedAndRead("shaped.ktx2", PixelFormats::RGBA8, true)},
    {"Ktx1PaddedRows", SavedAndRead("rows.ktx", PixelFormats::RGB8)},
    {"Ktx1Shaped", SavedAndRead("shaped.ktx", PixelFormats::RGBA8, true)},
    {"LegacyZyn", SavedAndRead("legacy.zyn", PixelFormats::RGBA8, true, true)},
    {"Dds", SavedAndRead("plain.dds", PixelFormats::RGBA8)},
    {"ToLinearFloat", [] { return Transcoded(Gradient(PixelFormats::RGBA8, UnsignedByteNorm, 19, 7),
                                             PixelFormats::RGBA32, SignedFloat, eLinearRGB); }},
    {"WiderPixels", [] { return Transcoded(Gradient(PixelFormats::RGB8, UnsignedByteNorm, 19, 7),
                                           PixelFormats::RGBA16, UnsignedShortNorm, esRGB); }},
    {"NarrowerPixels", [] { return Transcoded(Gradient(PixelFormats::RGBA16, UnsignedShortNorm, 19, 7),
                                              PixelFormats::RGB8, UnsignedByteNorm, esRGB); }},
    // Large enough for the in-place conversions to run in several waves.
    {"WiderInPlace", [] { return Transcoded(Gradient(PixelFormats::RGB8, UnsignedByteNorm, 300, 200),
                                            PixelFormats::RGBA16, UnsignedShortNorm, eLinearRGB); }},
    {"NarrowerInPlace", [] { return Transcoded(Gradient(PixelFormats::RGBA16, UnsignedShortNorm, 300, 200),
                                               PixelFormats::RGBA8, UnsignedByteNorm, esRGB); }},
    // Image operations, whose results are not cleared before they are written.
    {"MipChainHalving", [] { return Operated(Gradient(PixelFormats::RGBA8, UnsignedByteNorm, 64, 32),
                                             [](CZYNTexture& t) { return GenerateMipChain(t, eResampleLinear, 99, 2); }); }},
    {"MipChainOddCube", [] { return Operated(Gradient(PixelFormats::RGBA16, UnsignedShortNorm, 37, 23, 1, 6),
                                             [](CZYNTexture& t) { return GenerateMipChain(t, eResampleLinear, 99); }); }},
    {"MipChainVolumeCubic", [] { return Operated(Gradient(PixelFormats::R16, UnsignedShortNorm, 12, 10, 6, 1, 2),
                                                 [](CZYNTexture& t) { return GenerateMipChain(t, eResampleCubic, 3); }); }},
    {"ResizeLinear", [] { return Operated(Gradient(PixelFormats::RGBA8, UnsignedByteNorm, 37, 23, 1, 1, 2), [](CZYNTexture& t) {
                              return ResizeTexture(t, 19, 50, 1, eResampleLinear, 2); }); }},
    {"ResizeCubicVolume", [] { return Operated(Gradient(PixelFormats::RG8, UnsignedByteNorm, 20, 9, 5), [](CZYNTexture& t) {
                                   return ResizeTexture(t, 7, 18, 3, eResampleCubic); }); }},
    {"Canvas", [] { return Operated(Gradient(PixelFormats::RGBA8, UnsignedByteNorm, 37, 23, 1, 6), [](CZYNTexture& t) {
                        return ResizeTextureCanvas(t, 50, 20, 1, -3, 4, 0); }); }},
    {"MirroredBorder", [] { return Operated(Gradient(PixelFormats::RGB8, UnsignedByteNorm, 17, 9, 2), [](CZYNTexture& t) {
                                return AddMirroredBorder(t, 3, 20, 2); }); }},
    {"RotateVolume", [] { return Operated(Gradient(PixelFormats::RGBA8, UnsignedByteNorm, 5, 4, 3), [](CZYNTexture& t) {
                              return RotateTexture90(t, 0, true) && RotateTexture90(t, 1, false) &&
                                     RotateTexture90(t, 2, true); }); }},
    {"NormalMap", [] { return Operated(Gradient(PixelFormats::R8, UnsignedByteNorm, 37, 23, 1, 1, 2),
                                       [](CZYNTexture& t) { return BuildNormalMapFromHeight(t, 2.0f, "xyzh", 2); }); }},
    {"EquirectToCube", [] { return Operated(Gradient(PixelFormats::RGBA16, UnsignedShortNorm, 64, 32),
                                            [](CZYNTexture& t) { return ConvertEquirectToCubeMap(t, eResampleLinear); }); }},
};

void PrintTo(const SCase& c, std::ostream* os) { *os << c.Name; }

class UnwrittenBytes : public ::testing::TestWithParam<SCase> {};

TEST_P(UnwrittenBytes, NoneSurviveInTheResult)
{
    CZYNTexture first, second;
    {
        const SBufferFill fill(0x5A);
        first = GetParam().Produce();
    }
    {
        const SBufferFill fill(0xA5);
        second = GetParam().Produce();
    }
    ASSERT_FALSE(first.Data.empty());
    EXPECT_EQ(first.Data.size(), first.GetDataSize());
    EXPECT_EQ(first.Data, second.Data);
}

INSTANTIATE_TEST_SUITE_P(Steps, UnwrittenBytes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The compressed formats that have a block size (all but those the library
// only names), one test each so that they run side by side and a failure
// names its format.
std::vector<uint32_t> CompressedFormats()
{
    std::vector<uint32_t> formats;
    for (uint32_t format = 0; format < NumCompressedPFs; ++format) {
        const CZYNTextureHeader header(format, 10, 13, esRGB, UnsignedByteNorm);
        if (IsCompressedFormat(format) && header.GetDataSize() != 0)
            formats.push_back(format);
    }
    return formats;
}

class UnwrittenCodecBytes : public ::testing::TestWithParam<uint32_t> {};

// A format's encoding of a gradient, and the decoding of that and of random
// blocks (invalid modes and all), must not depend on what the fresh buffers
// held; and each format is reached by at least one of them.
TEST_P(UnwrittenCodecBytes, EncodeAndDecodeWriteEveryByte)
{
    const uint32_t format = GetParam();
    const auto twice = [format](const std::function<CZYNTexture()>& produce, const char* what) {
        CZYNTexture first, second;
        {
            const SBufferFill fill(0x5A);
            first = produce();
        }
        {
            const SBufferFill fill(0xA5);
            second = produce();
        }
        EXPECT_EQ(first.Data.empty(), second.Data.empty()) << what << " of format " << format;
        EXPECT_TRUE(first.Data == second.Data) << what << " of format " << format;
        return first;
    };
    const auto decoded = [](const CZYNTexture& t) {
        return Transcoded(t, PixelFormats::RGBA32, SignedFloat, t.GetColourSpace());
    };
    std::mt19937 random(18 + format);
    CZYNTextureHeader header(format, 10, 13, esRGB, UnsignedByteNorm);
    header.Header.NumMIPMaps = 2;
    CZYNTexture blocks(header);
    for (uint8_t& b : blocks.Data)
        b = uint8_t(random());
    bool reached = !twice([&] { return decoded(blocks); }, "random blocks").Data.empty();

    // Partial blocks at the edges, and the power-of-two extents some
    // encoders need; the lowest quality and the next.
    for (const auto& [width, height, quality] : {std::tuple{13u, 10u, 1u}, std::tuple{16u, 8u, 2u}}) {
        CZYNTexture gradient = Gradient(PixelFormats::RGBA8, UnsignedByteNorm, width, height);
        ASSERT_TRUE(GenerateMipChain(gradient, eResampleLinear, 2));
        const CZYNTexture encoded =
                twice([&, quality = quality] { return Transcoded(gradient, format, UnsignedByteNorm, esRGB, quality); },
                      "encoding");
        if (encoded.Data.empty())
            continue;
        reached = true;
        twice([&] { return decoded(encoded); }, "decoding");
    }
    EXPECT_TRUE(reached) << "format " << format << " neither decodes nor encodes";
}

INSTANTIATE_TEST_SUITE_P(Formats, UnwrittenCodecBytes, ::testing::ValuesIn(CompressedFormats()),
                         zyntest::CaseNameFrom(zyntest::PixelFormatLabel));

TEST(TextureBuffer, GrowsWithoutClearingButZeroesWhereAsked)
{
    const SBufferFill fill(0x77);
    CTextureBuffer grown;
    grown.resize(64);
    EXPECT_EQ(grown[63], 0x77); // the hook reached the allocation

    CZYNTexture t;
    static_cast<CZYNTextureHeader&>(t) = CZYNTextureHeader(PixelFormats::RGBA8, 4, 4, esRGB, UnsignedByteNorm);
    ASSERT_TRUE(t.AllocateData());
    EXPECT_EQ(t.Data, std::vector<uint8_t>(64, 0));
    const CZYNTexture zeroed(static_cast<const CZYNTextureHeader&>(t));
    EXPECT_EQ(zeroed.Data, std::vector<uint8_t>(64, 0));
}

TEST(TextureBuffer, StandsInForAByteVector)
{
    const std::vector<uint8_t> bytes{1, 2, 3};
    CTextureBuffer buffer = bytes;
    EXPECT_EQ(buffer, bytes);
    const std::vector<uint8_t> back = buffer;
    EXPECT_EQ(back, bytes);
    buffer = std::vector<uint8_t>{4, 5};
    EXPECT_EQ(buffer.size(), 2u);
    EXPECT_FALSE(buffer == bytes);
    EXPECT_TRUE(buffer == CTextureBuffer({4, 5}));
}

} // namespace
