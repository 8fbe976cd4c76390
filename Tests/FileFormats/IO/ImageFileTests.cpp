#include "GIFTestSupport.h"
#include "IOTestSupport.h"

#include "Core/ByteOrder.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

using namespace zyntexture;
using namespace iotest;

namespace {

constexpr uint32_t kW = 7, kH = 5; // odd sizes catch row-stride mistakes

// A deterministic source image for ImageMagick to encode: every sample
// differs from its neighbours.
std::string MakeSourceRaw(const std::string& name, uint32_t channels, uint32_t depth)
{
    std::vector<uint8_t> raw(kW * kH * channels * (depth / 8));
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 37 + 11);
    const std::string path = OutputPath(name + ".source.raw");
    WriteBytes(path, raw);
    return path;
}

struct SImageCase {
    const char* Name;
    const char* SourceMap; // raw layout handed to ImageMagick
    uint32_t SourceDepth;
    const char* Options;   // ImageMagick output options and coder
    const char* Extension;
    ZYNTexLibPixelFormat Format;
    uint32_t ChannelType;
    uint32_t ColourSpace;
    const char* DumpMap;   // ImageMagick's raw dump to compare with; null: lossy
    uint32_t DumpDepth;
};

void PrintTo(const SImageCase& c, std::ostream* os) { *os << c.Name; }

// Grey loads as luminance (and alpha), so that it reads as grey downstream.
constexpr ZYNTexLibPixelFormat L8 = PixelFormats::L8, LA8 = PixelFormats::LA8, RGB8 = PixelFormats::RGB8,
                               RGBA8 = PixelFormats::RGBA8;

const SImageCase kImages[] = {
    {"PngGrey8", "gray", 8, "-define png:color-type=0 -define png:bit-depth=8 png:", "png", L8, 0, 1, "gray", 8},
    {"PngGreyAlpha8", "graya", 8, "-define png:color-type=4 -define png:bit-depth=8 png:", "png", LA8, 0, 1, "graya", 8},
    {"PngRgb8", "rgb", 8, "-define png:color-type=2 -define png:bit-depth=8 png:", "png", RGB8, 0, 1, "rgb", 8},
    {"PngRgba8", "rgba", 8, "-define png:color-type=6 -define png:bit-depth=8 png:", "png", RGBA8, 0, 1, "rgba", 8},
    {"PngGrey16", "gray", 16, "-define png:color-type=0 -define png:bit-depth=16 png:", "png", PixelFormats::L16, 4, 1, "gray", 16},
    {"PngGreyAlpha16", "graya", 16, "-define png:color-type=4 -define png:bit-depth=16 png:", "png", PixelFormats::LA16, 4, 1, "graya", 16},
    {"PngRgb16", "rgb", 16, "-define png:color-type=2 -define png:bit-depth=16 png:", "png", PixelFormats::RGB16, 4, 1, "rgb", 16},
    {"PngRgba16", "rgba", 16, "-define png:color-type=6 -define png:bit-depth=16 png:", "png", PixelFormats::RGBA16, 4, 1, "rgba", 16},
    {"JpegRgb", "rgb", 8, "-quality 90 jpg:", "jpg", RGB8, 0, 1, "rgb", 8},
    {"JpegGrey", "gray", 8, "-colorspace Gray -type Grayscale jpg:", "jpg", L8, 0, 1, "gray", 8},
    {"JpegChroma420", "rgb", 8, "-quality 75 -sampling-factor 2x2 jpg:", "jpg", RGB8, 0, 1, "rgb", 8},
    {"JpegChroma422Progressive", "rgb", 8, "-sampling-factor 2x1 -interlace JPEG jpg:", "jpg", RGB8, 0, 1, "rgb", 8},
    // CMYK is left to stb_image's conversion.
    {"JpegCmyk", "rgb", 8, "-colorspace CMYK jpg:", "jpg", RGB8, 0, 1, nullptr, 0},
    {"Bmp24", "rgb", 8, "-type TrueColor bmp3:", "bmp", RGB8, 0, 1, "rgb", 8},
    {"Bmp32WithAlpha", "rgba", 8, "-type TrueColorAlpha bmp:", "bmp", RGBA8, 0, 1, "rgba", 8},
    {"TgaRgb", "rgb", 8, "-compress None tga:", "tga", RGB8, 0, 1, "rgb", 8},
    {"TgaRgbaRle", "rgba", 8, "-compress RLE tga:", "tga", RGBA8, 0, 1, "rgba", 8},
    {"TgaGrey", "gray", 8, "-type Grayscale -compress None tga:", "tga", L8, 0, 1, "gray", 8},
    {"Psd", "rgb", 8, "-type TrueColor psd:", "psd", RGBA8, 0, 1, "rgba", 8},
    {"Psd16Uncompressed", "rgb", 16, "-type TrueColor -compress None psd:", "psd", PixelFormats::RGBA16, 4, 1, "rgba", 16},
    {"PnmP5", "gray", 8, "pgm:", "pgm", L8, 0, 1, "gray", 8},
    {"PnmP6", "rgb", 8, "ppm:", "ppm", RGB8, 0, 1, "rgb", 8},
    {"PnmP5Depth16", "gray", 16, "pgm:", "pgm", PixelFormats::L16, 4, 1, "gray", 16},
    {"PnmP6Depth16", "rgb", 16, "ppm:", "ppm", PixelFormats::RGB16, 4, 1, "rgb", 16},
};

class ImageLoad : public ::testing::TestWithParam<SImageCase> {};

TEST_P(ImageLoad, GivesTheFormatAndTheSamplesOfTheFile)
{
    const SImageCase& c = GetParam();
    const std::string map = c.SourceMap;
    const uint32_t channels = map == "gray" ? 1 : map == "graya" ? 2 : uint32_t(map.size());
    const std::string raw = MakeSourceRaw(c.Name, channels, c.SourceDepth);
    const std::string path = OutputPath(std::string("image_") + c.Name + "." + c.Extension);
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size " + std::to_string(kW) + "x" + std::to_string(kH) + " -depth " +
                    std::to_string(c.SourceDepth) + " " + c.SourceMap + ":'" + raw + "' " + c.Options + "'" + path +
                    "'"));

    const CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), c.Format);
    EXPECT_EQ(t.GetChannelType(), c.ChannelType);
    EXPECT_EQ(t.GetColourSpace(), c.ColourSpace);
    EXPECT_EQ(t.Header.Width, kW);
    EXPECT_EQ(t.Header.Height, kH);
    EXPECT_EQ(t.Header.Depth, 1u);
    EXPECT_EQ(t.Header.NumMIPMaps, 1u);
    EXPECT_EQ(t.Header.NumArrayMembers, 1u);
    EXPECT_EQ(t.Header.NumFaces, 1u);
    EXPECT_EQ(t.Header.Flags, 0u);
    EXPECT_TRUE(t.MetaData.empty());
    EXPECT_EQ(t.Data.size(), t.GetDataSize());
    if (c.DumpMap) {
        EXPECT_EQ(t.Data, ImageMagickDump(path, c.DumpMap, int(c.DumpDepth)));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, ImageLoad, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageLoadGif, GivesTheFirstFrameOnly)
{
    const std::string path = OutputPath("image_two_frames.gif");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size 4x3 xc:red xc:blue '" + path + "'"));
    const CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), RGBA8);
    EXPECT_EQ(t.Header.Width, 4u);
    EXPECT_EQ(t.Header.Height, 3u);
    EXPECT_EQ(t.Data, ImageMagickDump(path, "rgba", 8));
    EXPECT_EQ(t.Data[0], 255);
    EXPECT_EQ(t.Data[2], 0);
}

// Real GIFs load as ImageMagick reads them: a 2048 x 2048 photograph of a few
// megabytes, and a flat one of a few kilobytes (far more pixels a byte than any
// drawing, which the size bound must still let through).
TEST(ImageLoadGif, LargePhotoAndFlatPictureMatchImageMagick)
{
    for (const char* source : {"-seed 3 -size 2048x2048 plasma:fractal", "-size 2048x2048 xc:#336699"}) {
        SCOPED_TRACE(source);
        const std::string path = OutputPath("image_large.gif");
        ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + source + " '" + path + "'"));
        const CZYNTexture t(path);
        ASSERT_FALSE(t.Data.empty());
        EXPECT_EQ(t.Header.Width, 2048u);
        EXPECT_EQ(t.Header.Height, 2048u);
        EXPECT_TRUE(t.Data == ImageMagickDump(path, "rgba", 8));
    }
}

// ---- GIF: the first frame on its canvas, as ImageMagick's -coalesce gives it

// Index 3 is the background of the canvases below.
const std::vector<CRgb> kGifTable = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {155, 72, 46}};
const std::vector<CRgb> kGifLocalTable = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {100, 110, 120}};

// A frame of w x h pixels at (x, y) whose indices run through `colours`.
SGifFrame GifFrame(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t colours = 4)
{
    SGifFrame f(x, y, w, h, std::vector<uint8_t>(size_t(w) * h));
    for (size_t i = 0; i < f.Indices.size(); ++i)
        f.Indices[i] = uint8_t((i * 7 + i / w) % colours);
    return f;
}

// The 37 x 23 canvas with its 11 x 7 frame at (9, 4), background index 3.
SGif SmallFrameOnACanvas()
{
    return SGif(37, 23, kGifTable, 3, GifFrame(9, 4, 11, 7));
}

template <class Edit>
std::function<std::vector<uint8_t>()> GifWith(SGif gif, Edit edit)
{
    return [=]() mutable {
        edit(gif);
        return GifBytes(gif);
    };
}

std::function<std::vector<uint8_t>()> GifOf(const SGif& gif)
{
    return GifWith(gif, [](SGif&) {});
}

struct SGifCase {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
};

void PrintTo(const SGifCase& c, std::ostream* os) { *os << c.Name; }

const SGifCase kGifsLikeImageMagick[] = {
    {"SmallFrameOnACanvas", GifOf(SmallFrameOnACanvas())},
    // Outside the frame alpha is 0 whenever the frame has a transparent
    // index, whether or not it is the background index.
    {"TransparentBackgroundIndex", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Frame.Transparent = 3; })},
    {"TransparentOtherIndex", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Frame.Transparent = 1; })},
    {"TransparentIndexPastTheTable", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Frame.Transparent = 200; })},
    {"BackgroundIndexPastTheTable", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Background = 9; })},
    {"Interlaced", GifWith(SGif(6, 13, kGifTable, 3, GifFrame(0, 0, 6, 13)), [](SGif& g) { g.Frame.Interlaced = true; })},
    {"InterlacedSmallFrame", GifWith(SGif(9, 17, kGifTable, 3, GifFrame(2, 3, 5, 11)), [](SGif& g) { g.Frame.Interlaced = true; })},
    {"LocalTable", GifWith(SGif(7, 8, kGifTable, 3, GifFrame(0, 0, 7, 8)), [](SGif& g) { g.Frame.LocalTable = kGifLocalTable; })},
    // No global table: ImageMagick's background, white.
    {"LocalTableOnly", GifWith(SGif(7, 8, {}, 3, GifFrame(1, 0, 6, 8)), [](SGif& g) { g.Frame.LocalTable = kGifLocalTable; })},
    // Frames past the canvas are cut to it; a side of 0 takes the frame's.
    {"FrameLargerThanTheCanvas", GifOf(SGif(5, 4, kGifTable, 3, GifFrame(0, 0, 8, 6)))},
    {"FramePartlyOutsideTheCanvas", GifOf(SGif(5, 4, kGifTable, 3, GifFrame(2, 1, 6, 3)))},
    {"FrameOutsideTheCanvas", GifOf(SGif(5, 4, kGifTable, 3, GifFrame(7, 6, 2, 2)))},
    {"ScreenOf0x0", GifOf(SGif(0, 0, kGifTable, 3, GifFrame(2, 1, 6, 8)))},
    {"ScreenOf0x9", GifOf(SGif(0, 9, kGifTable, 3, GifFrame(2, 0, 6, 8)))},
    {"MinimumCodeSize1", GifWith(SGif(6, 8, {{9, 9, 9}, {250, 0, 7}}, 0, GifFrame(0, 0, 6, 8, 2)), [](SGif& g) { g.Frame.MinCodeSize = 1; })},
    {"MinimumCodeSize2", GifWith(SGif(6, 8, kGifTable, 3, GifFrame(0, 0, 6, 8)), [](SGif& g) { g.Frame.MinCodeSize = 2; })},
    {"MinimumCodeSize11", GifWith(SGif(6, 8, kGifTable, 3, GifFrame(0, 0, 6, 8)), [](SGif& g) { g.Frame.MinCodeSize = 11; })},
    // Tables that fill up: cleared, or kept without new entries.
    {"FullTablesCleared", GifOf(NoiseGif(97, 61, true))},
    {"FullTablesKept", GifOf(NoiseGif(97, 61, false))},
    // Codes past the frame's last pixel are not looked at.
    {"CodesPastTheFrame", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Frame.Indices.resize(200, 1); })},
    // Bytes between blocks that start none are passed over.
    {"StrayByteBeforeTheFrame", [] {
         std::vector<uint8_t> b = GifBytes(SmallFrameOnACanvas());
         b.insert(b.begin() + 13 + 12, 0x99);
         return b;
     }},
};

class ImageLoadGifLikeImageMagick : public ::testing::TestWithParam<SGifCase> {};

TEST_P(ImageLoadGifLikeImageMagick, GivesTheCoalescedFirstFrame)
{
    const std::string path = OutputPath(std::string("gif_") + GetParam().Name + ".gif");
    WriteBytes(path, GetParam().Make());
    const std::vector<uint8_t> magick = ImageMagickDump(path, "rgba", 8, "-coalesce");
    ASSERT_FALSE(magick.empty());
    CZYNTexture t;
    ASSERT_TRUE(t.Load(path).Ok());
    EXPECT_EQ(t.GetPixelFormat(), RGBA8);
    EXPECT_EQ(t.GetChannelType(), uint32_t(UnsignedByteNorm));
    EXPECT_EQ(t.GetColourSpace(), uint32_t(esRGB));
    EXPECT_EQ(t.Data, magick);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLoadGifLikeImageMagick, ::testing::ValuesIn(kGifsLikeImageMagick),
                         [](const auto& info) { return std::string(info.param.Name); });

// The texel of the report: (0, 0), outside the frame, is the background
// entry (155, 72, 46), opaque; with index 3 transparent, alpha 0 there and
// on the frame's pixels of index 3, which keep their colour (ImageMagick).
TEST(ImageLoadGif, BackgroundOfTheReport)
{
    const struct {
        std::optional<uint8_t> Transparent;
        std::array<uint8_t, 4> Corner, FirstIndex3; // (0, 0); the frame's (1, 0), index 3
    } cases[] = {{std::nullopt, {155, 72, 46, 255}, {155, 72, 46, 255}}, {3, {155, 72, 46, 0}, {155, 72, 46, 0}}};
    for (const auto& c : cases) {
        SGif gif = SmallFrameOnACanvas();
        gif.Frame.Transparent = c.Transparent;
        ASSERT_EQ(gif.Frame.Indices[1], 3);
        const std::string path = OutputPath("gif_report.gif");
        WriteBytes(path, GifBytes(gif));
        const CZYNTexture t(path);
        ASSERT_EQ(t.Data.size(), 37u * 23u * 4u);
        EXPECT_EQ(0, std::memcmp(t.Data.data(), c.Corner.data(), 4));
        EXPECT_EQ(0, std::memcmp(t.Data.data() + (4 * 37 + 10) * 4, c.FirstIndex3.data(), 4));
    }
}

// With a local table the background is still the global table's entry,
// which the background index points into. ImageMagick paints its own
// background (white) there instead; everything else agrees with it.
TEST(ImageLoadGif, BackgroundComesFromTheGlobalTableBesideALocalOne)
{
    SGif gif = SmallFrameOnACanvas();
    gif.Frame.LocalTable = kGifLocalTable;
    const std::string path = OutputPath("gif_local_background.gif");
    WriteBytes(path, GifBytes(gif));
    const CZYNTexture t(path);
    std::vector<uint8_t> magick = ImageMagickDump(path, "rgba", 8, "-coalesce");
    ASSERT_EQ(t.Data.size(), magick.size());
    for (uint32_t y = 0; y < 23; ++y)
        for (uint32_t x = 0; x < 37; ++x)
            if (x < 9 || x >= 20 || y < 4 || y >= 11) {
                uint8_t* texel = magick.data() + (y * 37 + x) * 4;
                ASSERT_EQ(texel[0], 255);
                std::copy_n(kGifTable[3].begin(), 3, texel);
            }
    EXPECT_EQ(t.Data, magick);
}

// Every cut before the frame's last code is refused as truncated; the cuts
// after it (the end code, the sub-block end, the trailer) load the whole
// picture, as in ImageMagick.
TEST(ImageBadInput, EveryTruncationOfAGifBeforeItsLastCodeFails)
{
    const std::vector<uint8_t> full = GifBytes(SGif(6, 5, kGifTable, 3, GifFrame(0, 0, 6, 5)));
    const std::string whole = OutputPath("gif_truncate_source.gif");
    WriteBytes(whole, full);
    const CZYNTexture reference(whole);
    ASSERT_EQ(reference.Data, ImageMagickDump(whole, "rgba", 8));
    const std::string path = OutputPath("gif_truncated.gif");
    size_t firstLoaded = full.size();
    for (size_t length = 0; length < full.size(); ++length) {
        WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
        CZYNTexture t;
        const CResult result = t.Load(path);
        if (result.Ok() && firstLoaded == full.size())
            firstLoaded = length;
        if (length < firstLoaded) {
            ASSERT_EQ(result.Status(), length == 0 ? ZYNTexLibStatus::Invalid : ZYNTexLibStatus::Truncated)
                << "length " << length;
            ASSERT_TRUE(t.Data.empty());
        } else {
            ASSERT_TRUE(result.Ok()) << "length " << length;
            ASSERT_EQ(t.Data, reference.Data) << "length " << length;
        }
    }
    // The last code byte or two, the sub-block end and the trailer.
    EXPECT_GE(firstLoaded + 4, full.size());
}

// Large pictures that compress extremely well load, as ImageMagick reads
// them: a flat 8192 x 8192 GIF (some 100 KB), a line drawing of 6000 x 6000
// and a drawing of four colours of 6000 x 4000, built here; and the same
// drawings at a tenth of the size as ImageMagick draws them.
struct SLargeGifCase {
    const char* Name;
    std::function<std::string(const std::string& path)> Make; // writes the file, returns what ImageMagick needs ("" on failure)
};

void PrintTo(const SLargeGifCase& c, std::ostream* os) { *os << c.Name; }

std::function<std::string(const std::string&)> Built(std::function<SGif()> make)
{
    return [=](const std::string& path) {
        WriteBytes(path, GifBytes(make()));
        return path;
    };
}

std::function<std::string(const std::string&)> Drawn(const std::string& arguments)
{
    return [=](const std::string& path) {
        return RunCommand(std::string(kConvert) + " " + arguments + " '" + path + "'") ? path : std::string();
    };
}

const SLargeGifCase kLargeGifs[] = {
    {"Flat8192x8192", Built([] { return FlatGif(8192, 8192); })},
    {"LineDrawing6000x6000", Built([] { return LineDrawingGif(6000, 6000); })},
    {"FourColours6000x4000", Built([] { return FourColourGif(6000, 4000); })},
    {"LineDrawingOfImageMagick600x600",
     Drawn("-size 600x600 xc:white -fill black -draw 'line 0,0 599,599' -draw 'circle 300,300 300,10' -colors 2")},
    {"FourColoursOfImageMagick600x400",
     Drawn("-size 600x400 xc:white -fill red -draw 'rectangle 10,10 300,200' -fill blue -draw 'circle 400,250 400,100' "
           "-fill black -draw 'line 0,399 599,0' -colors 4")},
};

// Whether the file holds exactly `data`, compared a megabyte at a time.
bool FileHolds(const std::string& path, const CTextureBuffer& data)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> chunk(size_t(1) << 20);
    size_t at = 0;
    while (f.read(chunk.data(), std::streamsize(chunk.size())) || f.gcount() > 0) {
        const size_t n = size_t(f.gcount());
        if (at + n > data.size() || std::memcmp(chunk.data(), data.data() + at, n) != 0)
            return false;
        at += n;
    }
    return at == data.size();
}

class ImageLoadLargeGif : public ::testing::TestWithParam<SLargeGifCase> {};

TEST_P(ImageLoadLargeGif, MatchesImageMagick)
{
    const std::string path = GetParam().Make(OutputPath(std::string("gif_large_") + GetParam().Name + ".gif"));
    ASSERT_FALSE(path.empty());
    CZYNTexture t;
    ASSERT_TRUE(t.Load(path).Ok());
    const std::string dump = ImageMagickDumpFile(path, "rgba", 8);
    ASSERT_FALSE(dump.empty());
    EXPECT_TRUE(FileHolds(dump, t.Data));
    std::remove(dump.c_str());
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImageLoadLargeGif, ::testing::ValuesIn(kLargeGifs),
                         [](const auto& info) { return std::string(info.param.Name); });

// PNM samples run up to the file's maximum value and are scaled to the full
// range of 8 bits (a maximum up to 255) or 16 bits (above), rounded to
// nearest. ImageMagick is the reference: 16-bit samples as it reads them, and
// 8-bit ones as its 16-bit reading rounds to 8 bits (the error of its 16-bit
// rounding never crosses an 8-bit half). It leaves maximum values of 128 to
// 254 and 32768 to 65534 unscaled, so those are not asked of it.
struct SPnmMaxCase {
    uint32_t MaxValue;
    uint32_t Channels;
};

void PrintTo(const SPnmMaxCase& c, std::ostream* os) { *os << c.MaxValue << "x" << c.Channels; }

class ImageLoadPnmMaxValue : public ::testing::TestWithParam<SPnmMaxCase> {};

TEST_P(ImageLoadPnmMaxValue, ScalesSamplesToTheFullRange)
{
    const SPnmMaxCase c = GetParam();
    const bool wide = c.MaxValue > 255;
    // Every value up to the maximum, or an even spread of them with both ends.
    std::vector<uint32_t> values;
    const uint32_t step = std::max<uint32_t>(1, c.MaxValue / 997);
    for (uint32_t v = 0; v < c.MaxValue; v += step)
        values.push_back(v);
    values.push_back(c.MaxValue);
    while (values.size() % c.Channels)
        values.push_back(c.MaxValue / 2);
    const uint32_t width = uint32_t(values.size()) / c.Channels;
    const std::string header = std::string(c.Channels == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " 1\n" +
                               std::to_string(c.MaxValue) + "\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    for (uint32_t v : values) {
        if (wide)
            AppendBE16(file, v);
        else
            file.push_back(uint8_t(v));
    }
    const std::string path =
        OutputPath("image_pnm_max" + std::to_string(c.MaxValue) + "x" + std::to_string(c.Channels) + ".pnm");
    WriteBytes(path, file);

    const CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetChannelType(), uint32_t(wide ? UnsignedShortNorm : UnsignedByteNorm));
    const std::vector<uint8_t> magick = ImageMagickDump(path, c.Channels == 3 ? "rgb" : "gray", 16);
    ASSERT_EQ(magick.size(), values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t theirs16 = magick[2 * i] | uint32_t(magick[2 * i + 1]) << 8;
        const uint32_t ours = wide ? t.Data[2 * i] | uint32_t(t.Data[2 * i + 1]) << 8 : t.Data[i];
        const uint32_t theirs = wide ? theirs16 : (theirs16 * 2 + 257) / 514;
        ASSERT_EQ(ours, theirs) << "sample " << values[i] << " of " << c.MaxValue;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ImageLoadPnmMaxValue,
                         ::testing::Values(SPnmMaxCase{1, 1}, SPnmMaxCase{2, 1}, SPnmMaxCase{7, 3},
                                           SPnmMaxCase{100, 1}, SPnmMaxCase{127, 3}, SPnmMaxCase{300, 1},
                                           SPnmMaxCase{1023, 1}, SPnmMaxCase{1023, 3}, SPnmMaxCase{4095, 1}),
                         [](const auto& info) {
                             return "Max" + std::to_string(info.param.MaxValue) +
                                    (info.param.Channels == 3 ? "Rgb" : "Grey");
                         });

// The values of the report: 1023 and 511 of 1023 as 16-bit 65535 and 32735;
// 100 and 50 of 100 as 255 and 128 (a half rounds up); a sample above the
// maximum reads as full; maxima of 255 and 65535 keep the samples as stored.
TEST(ImageLoadPnm, MaxValueExamples)
{
    const struct {
        const char* Bytes;
        size_t Size;
        std::vector<uint8_t> Expected;
    } cases[] = {
        {"P5\n2 1\n1023\n\x03\xff\x01\xff", 16, {0xFF, 0xFF, 0xDF, 0x7F}},
        {"P5\n3 1\n100\n\x64\x32\xc8", 14, {255, 128, 255}},
        {"P5\n2 1\n255\n\x64\x32", 13, {100, 50}},
        {"P5\n1 1\n65535\n\x12\x34", 15, {0x34, 0x12}},
    };
    for (const auto& c : cases) {
        const std::string path = OutputPath("image_pnm_example.pgm");
        WriteBytes(path, std::vector<uint8_t>(c.Bytes, c.Bytes + c.Size));
        const CZYNTexture t(path);
        EXPECT_EQ(t.Data, c.Expected) << c.Bytes;
    }
}

// The PNM header as netpbm reads it, checked against ImageMagick, which reads
// it the same way: white space (space, tab, CR, LF) and '#' comments before
// each number; the byte that ends a number is consumed whatever it is, and a
// '#' there starts a comment that runs to the end of its line (LF or CR), so
// the samples start after it. Each rule with the case just past it.
struct SPnmHeaderCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Map;               // ImageMagick's dump of the samples
    std::vector<uint8_t> Samples;  // empty: refused
    const char* Reason = "";
};

void PrintTo(const SPnmHeaderCase& c, std::ostream* os) { *os << c.Name; }

// The bytes of a literal, NULs included.
template <size_t N>
std::vector<uint8_t> Literal(const char (&s)[N])
{
    return std::vector<uint8_t>(s, s + N - 1);
}

const SPnmHeaderCase kPnmHeaders[] = {
    {"CommentRightAfterTheMaximum", Literal("P5\n2 1\n255#x\n\x01\x02"), "gray", {1, 2}},
    {"EmptyCommentAfterTheMaximum", Literal("P5\n2 1\n255#\n\x01\x02"), "gray", {1, 2}},
    {"CommentAfterTheMaximumEndsAtCR", Literal("P5\n2 1\n255#x\r\x01\x02"), "gray", {1, 2}},
    {"ByteAfterACommentsCRIsASample", Literal("P5\n2 1\n255#x\r\n\x01\x02"), "gray", {10, 1}},
    {"SpaceThenHashAfterTheMaximumAreSamples", Literal("P5\n2 1\n255 #x\n\x01\x02"), "gray", {35, 120}},
    {"ByteAfterTheMaximumsCRIsASample", Literal("P5\n2 1\n255\r\n\x01\x02"), "gray", {10, 1}},
    {"AnyByteEndsTheMaximum", Literal("P5\n2 1\n255x\x01\x02"), "gray", {1, 2}},
    {"VerticalTabEndsTheMaximum", Literal("P5\n2 1\n255\v\x01\x02"), "gray", {1, 2}},
    {"HashAfterTheHeaderIsASample", Literal("P5\n2 1\n255\n#\x02"), "gray", {35, 2}},
    {"PixmapWithCommentAfterTheMaximum", Literal("P6\n1 1\n255#c\n\x01\x02\x03"), "rgb", {1, 2, 3}},
    {"SixteenBitWithCommentAfterTheMaximum", Literal("P5\n1 1\n65535#c\n\x01\x02"), "gray", {1}},
    {"CommentsAfterEveryToken", Literal("P5#a\n2#b\n1#c\n255#d\n\x01\x02"), "gray", {1, 2}},
    {"CommentsAndBlankLinesBeforeANumber", Literal("P5\n#a\n\n#b\r2 1\n255\n\x01\x02"), "gray", {1, 2}},
    {"CommentInsideANumberEndsIt", Literal("P5\n2 1\n25#x\n5\n\x0a"), "gray", {255, 102}},
    {"AnyByteEndsTheWidth", Literal("P5\n2x1\n255\n\x01\x02"), "gray", {1, 2}},
    {"NoWhiteSpaceAfterTheMagic", Literal("P52 1 255\n\x01\x02"), "gray", {1, 2}},
    {"TabBeforeANumber", Literal("P5\n2 1\n\t255\n\x01\x02"), "gray", {1, 2}},
    {"LeadingZeros", Literal("P5\n0002 01\n00255\n\x01\x02"), "gray", {1, 2}},
    {"VerticalTabBeforeANumber", Literal("P5\n2 1\n\v255\n\x01\x02"), "gray", {}, "invalid file: PNM header number"},
    {"FormFeedBeforeANumber", Literal("P5\n2 1\n\f255\n\x01\x02"), "gray", {}, "invalid file: PNM header number"},
    {"SignBeforeANumber", Literal("P5\n+2 1\n255\n\x01\x02"), "gray", {}, "invalid file: PNM header number"},
    {"HeaderEndsInTheCommentAfterTheMaximum", Literal("P5\n2 1\n255#x"), "gray", {}, "truncated: header"},
    {"HeaderEndsRightAfterTheMaximum", Literal("P5\n2 1\n255"), "gray", {}, "truncated: header"},
    {"LargestIntWidth", Literal("P5\n2147483647 1\n255\n\x01"), "gray", {}, "too large: 2147483647 x 1 pixels"},
    {"WidthBeyondInt", Literal("P5\n2147483648 1\n255\n\x01"), "gray", {}, "too large: header number"},
    {"MaximumOf65535", Literal("P5\n1 1\n65535\n\x01\x02"), "gray", {1}},
    {"MaximumOf65536", Literal("P5\n1 1\n65536\n\x01\x02"), "gray", {}, "invalid file: PNM maximum value 65536"},
};

class ImagePnmHeader : public ::testing::TestWithParam<SPnmHeaderCase> {};

TEST_P(ImagePnmHeader, ReadsAsNetpbmAndImageMagick)
{
    const SPnmHeaderCase& c = GetParam();
    const std::string path = OutputPath(std::string("pnm_header_") + c.Name + ".pnm");
    WriteBytes(path, c.Bytes);
    (void)ExpectReadLikeImageMagick(path, c.Map, c.Samples, c.Reason);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImagePnmHeader, ::testing::ValuesIn(kPnmHeaders),
                         [](const auto& info) { return std::string(info.param.Name); });

// Radiance HDR keeps floats; ImageMagick (16-bit quantum) is the reference
// within its precision for values up to 1.
TEST(ImageLoadHdr, GivesLinearFloatRgb)
{
    const std::string raw = MakeSourceRaw("hdr", 3, 16);
    const std::string path = OutputPath("image_radiance.hdr");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size 7x5 -depth 16 rgb:'" + raw + "' '" + path + "'"));
    const CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), PixelFormats::RGB32);
    EXPECT_EQ(t.GetChannelType(), uint32_t(SignedFloat));
    EXPECT_EQ(t.GetColourSpace(), uint32_t(eLinearRGB));
    const std::vector<uint8_t> dump = ImageMagickDump(path, "rgb", 16, "-set colorspace sRGB");
    ASSERT_EQ(dump.size(), t.Data.size() / 2);
    for (size_t i = 0; i < dump.size() / 2; ++i) {
        float ours;
        std::memcpy(&ours, t.Data.data() + 4 * i, 4);
        const float theirs = float(dump[2 * i] | dump[2 * i + 1] << 8) / 65535.0f;
        ASSERT_NEAR(ours, theirs, 2.0f / 65535.0f + 0.004f * theirs) << "sample " << i;
    }
}

// The file's content decides, not its name; the name may hold any UTF-8.
TEST(ImageLoadNames, ContentDecidesAndUtf8PathsWork)
{
    const std::string source = OutputPath("image_names_source.png");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size 3x2 gradient:red-blue '" + source + "'"));
    const CZYNTexture reference(source);
    ASSERT_FALSE(reference.Data.empty());
    for (const char* name : {"image_names_copy.PNG", "image_names_copy.dat", "image_names_copy",
                             "image_names_t\xC3\xABxture_\xE6\x97\xA5\xE6\x9C\xAC.png"}) {
        const std::string path = OutputPath(name);
        WriteBytes(path, ReadBytes(source));
        const CZYNTexture t(path);
        EXPECT_EQ(t.Data, reference.Data) << name;
        EXPECT_EQ(t.GetPixelFormat(), reference.GetPixelFormat()) << name;
    }
}

struct SBadImage {
    const char* Name;
    std::vector<uint8_t> Bytes;
};

void PrintTo(const SBadImage& c, std::ostream* os) { *os << c.Name; }

// The signature and the header chunk of an 8-bit PNG (its checksum left 0).
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height, uint8_t colourType)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t side : {width, height})
        b.insert(b.end(), {uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side)});
    b.insert(b.end(), {8, colourType, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

// A PNG header that declares 2^24 x 2^24 pixels in a file of a few bytes.
std::vector<uint8_t> HugePngHeader()
{
    return PngHeader(0x01000000, 0x01000000, 6);
}

const SBadImage kBadImages[] = {
    {"TextNamedPng", Text("this is not an image\n")},
    {"Empty", {}},
    {"PngSignatureOnly", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
    {"HugePngHeader", HugePngHeader()},
    {"HugePnm", Text("P6\n16777215 16777215\n255\n\x01\x02\x03")},
    {"PnmAboveTheSizeCap", Text("P5\n16777217 1\n255\n\x01")},
    {"TruncatedPnm", Text("P5\n4 4\n255\n\x01\x02")},
    {"JpegMarkerOnly", {0xFF, 0xD8, 0xFF}},
    {"HdrHeaderWithoutPixels", Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4000 +X 4000\n")},
};

class ImageBadInput : public ::testing::TestWithParam<SBadImage> {};

TEST_P(ImageBadInput, GivesAnEmptyTexture)
{
    const std::string path = OutputPath(std::string("bad_image_") + GetParam().Name + ".png");
    WriteBytes(path, GetParam().Bytes);
    const CZYNTexture t(path);
    EXPECT_TRUE(t.Data.empty());
    EXPECT_EQ(t.GetDataSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageBadInput, ::testing::ValuesIn(kBadImages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files that stb_image on its own would decode into an overflowing table, an
// endless loop, a gigabyte allocation or silently zero-filled pixels.
std::vector<uint8_t> JpegWithOversizedHuffmanTable()
{
    std::vector<uint8_t> b = ConvertedBytes("hostile_source.jpg", "-size 16x8 gradient:red-blue");
    for (size_t i = 0; i + 21 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC4) {
            std::fill(b.begin() + std::ptrdiff_t(i) + 5, b.begin() + std::ptrdiff_t(i) + 21, uint8_t(0x20));
            return b; // 16 counts of 32: 512 codes in a 256-entry table
        }
    return {};
}

std::vector<uint8_t> PngWithHugeDataChunk()
{
    std::vector<uint8_t> b = ConvertedBytes("hostile_source.png", "-size 6x4 gradient: -strip -define png:color-type=0");
    for (size_t i = 8; i + 8 < b.size(); ++i)
        if (std::memcmp(b.data() + i + 4, "IDAT", 4) == 0) {
            b[i] = 0x3F; // about 2^30 bytes declared in a file of a hundred
            return b;
        }
    return {};
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> b)
{
    b.resize(b.size() / 2);
    return b;
}

// A Softimage PIC of w x h RGB pixels in one mixed run-length packet: each
// row repeats its first pixel ten times, then holds the rest raw.
constexpr uint32_t kPicRepeat = 10;

std::array<uint8_t, 3> PicPixel(uint32_t x, uint32_t y)
{
    x = std::max(x, kPicRepeat - 1);
    return {uint8_t(x * 7), uint8_t(y * 11), uint8_t(x + y)};
}

std::vector<uint8_t> MakePic(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = PicHeader(uint16_t(w), uint16_t(h));
    for (uint32_t y = 0; y < h; ++y) {
        b.push_back(uint8_t(127 + kPicRepeat));
        const std::array<uint8_t, 3> first = PicPixel(0, y);
        b.insert(b.end(), first.begin(), first.end());
        b.push_back(uint8_t(w - kPicRepeat - 1));
        for (uint32_t x = kPicRepeat; x < w; ++x) {
            const std::array<uint8_t, 3> p = PicPixel(x, y);
            b.insert(b.end(), p.begin(), p.end());
        }
    }
    return b;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& b, size_t length)
{
    return std::vector<uint8_t>(b.begin(), b.begin() + std::ptrdiff_t(std::min(length, b.size())));
}

TEST(ImageLoadPic, GivesTheSamplesOfTheFile)
{
    const std::string path = OutputPath("image_37x23.pic");
    WriteBytes(path, MakePic(37, 23));
    const CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), RGB8);
    ASSERT_EQ(t.Data.size(), 37u * 23u * 3u);
    for (uint32_t y = 0; y < 23; ++y)
        for (uint32_t x = 0; x < 37; ++x)
            ASSERT_EQ(std::memcmp(t.Data.data() + (y * 37 + x) * 3, PicPixel(x, y).data(), 3), 0) << x << "," << y;
}

// A body that fails to decode once made stb_image convert a null image.
TEST(ImageBadInput, EveryTruncationOfAPicFails)
{
    const std::vector<uint8_t> full = MakePic(37, 23);
    const std::string path = OutputPath("image_truncated.pic");
    // Every length through the header and the first rows, then a sample.
    for (size_t length = 0; length < full.size(); length += length < 400 ? 1 : 7) {
        WriteBytes(path, Prefix(full, length));
        CZYNTexture t;
        ASSERT_FALSE(t.Load(path).Ok()) << "length " << length;
    }
}

// Runs of the body deleted, repeated or swapped: a clean refusal or an image
// of exactly its declared size.
TEST(ImageBadInput, PicWithEditedRunsIsSafe)
{
    const std::vector<uint8_t> full = MakePic(37, 23);
    const std::string path = OutputPath("image_edited.pic");
    for (size_t at = 104; at + 16 < full.size(); at += 11) {
        std::vector<uint8_t> deleted = full, repeated = full, swapped = full;
        deleted.erase(deleted.begin() + std::ptrdiff_t(at), deleted.begin() + std::ptrdiff_t(at + 5));
        repeated.insert(repeated.begin() + std::ptrdiff_t(at), full.begin() + std::ptrdiff_t(at),
                        full.begin() + std::ptrdiff_t(at + 7));
        std::swap_ranges(swapped.begin() + std::ptrdiff_t(at), swapped.begin() + std::ptrdiff_t(at + 4),
                         swapped.begin() + std::ptrdiff_t(at + 9));
        for (const std::vector<uint8_t>* edited : {&deleted, &repeated, &swapped}) {
            WriteBytes(path, *edited);
            const CZYNTexture t(path);
            ASSERT_TRUE(t.Data.empty() || t.Data.size() == t.GetDataSize()) << "at " << at;
        }
    }
}

// The 2 x 1 frame of a GIF whose LZW data (minimum code size 2) is `codes`.
std::vector<uint8_t> GifWithCodes(const std::vector<uint8_t>& codes)
{
    SGif gif(2, 1, kGifTable, 3, GifFrame(0, 0, 2, 1));
    gif.Frame.MinCodeSize = 2;
    std::vector<uint8_t> b = Prefix(GifBytes(gif), 36); // screen, table, descriptor, code size
    b.push_back(uint8_t(codes.size()));
    b.insert(b.end(), codes.begin(), codes.end());
    b.insert(b.end(), {0, 0x3B});
    return b;
}

std::vector<uint8_t> GifWithCodeSize(uint8_t minCodeSize)
{
    std::vector<uint8_t> b = GifBytes(SGif(2, 1, kGifTable, 3, GifFrame(0, 0, 2, 1)));
    b[35] = minCodeSize;
    return b;
}

// Indices wider than a byte: a minimum code size above 8 gives codes up to
// 2047 for single pixels, past any colour table (256 entries at most).
// ImageMagick refuses each index past the table as an invalid colour map
// index and reads the ones inside it.
struct SWideIndexCase {
    const char* Name;
    uint8_t MinCodeSize;
    uint32_t Index;
    const char* Reason; // empty: it loads
};

void PrintTo(const SWideIndexCase& c, std::ostream* os) { *os << c.Name; }

const SWideIndexCase kWideIndices[] = {
    {"LastEntryInNineBitCodes", 9, 255, ""},
    {"FirstPastTheTableInNineBitCodes", 9, 256, "invalid file: colour index 256 past the 256 entries of the colour table"},
    {"Index300InNineBitCodes", 9, 300, "invalid file: colour index 300 past the 256 entries of the colour table"},
    {"LastIndexOfTwelveBitCodes", 11, 2047, "invalid file: colour index 2047 past the 256 entries of the colour table"},
};

class ImageGifWideIndex : public ::testing::TestWithParam<SWideIndexCase> {};

// A 2 x 1 frame on a table of 256 colours, its indices 5 and c.Index, each
// its own code after a clear code.
TEST_P(ImageGifWideIndex, ReadsAsImageMagick)
{
    const SWideIndexCase& c = GetParam();
    std::vector<CRgb> table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)};
    SGif gif(2, 1, table, 0, GifFrame(0, 0, 2, 1));
    gif.Frame.MinCodeSize = c.MinCodeSize;
    constexpr size_t kCodesAt = 13 + 256 * 3 + 10 + 1; // screen, table, descriptor, code size
    std::vector<uint8_t> b = Prefix(GifBytes(gif), kCodesAt);
    gifdetail::CCodePacker codes(c.MinCodeSize);
    const uint32_t clear = 1u << c.MinCodeSize;
    for (const uint32_t code : {clear, 5u, c.Index, clear + 1})
        codes.Put(code);
    codes.Finish();
    b.push_back(uint8_t(codes.Bytes.size()));
    b.insert(b.end(), codes.Bytes.begin(), codes.Bytes.end());
    b.insert(b.end(), {0, 0x3B});
    const std::string path = OutputPath(std::string("gif_wide_index_") + c.Name + ".gif");
    WriteBytes(path, b);
    std::vector<uint8_t> samples;
    if (*c.Reason == 0)
        for (const uint32_t index : {5u, c.Index})
            samples.insert(samples.end(), {table[index][0], table[index][1], table[index][2], 255});
    (void)ExpectReadLikeImageMagick(path, "rgba", samples, c.Reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageGifWideIndex, ::testing::ValuesIn(kWideIndices),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SHostileImage {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
    const char* Reason; // what Load says
};

void PrintTo(const SHostileImage& c, std::ostream* os) { *os << c.Name; }

const SHostileImage kHostileImages[] = {
    {"JpegOversizedHuffmanTable", JpegWithOversizedHuffmanTable, "invalid file: JPEG segments"},
    {"PngHugeDataChunk", PngWithHugeDataChunk, "truncated: image data"},
    {"PnmNumberBeyondInt", [] { return Text("P5\n99999999999 1\n255\n\x01"); }, "too large: header number"},
    {"HdrRunLengthsEndingEarly", [] { return Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 16\n\x02\x02\x00\x10\x82"); }, "truncated: image data"},
    {"TgaTruncated", [] { return Truncated(ConvertedBytes("hostile_source.tga", "-size 9x9 gradient:red-blue -compress None")); }, "truncated: image data"},
    {"BmpTruncated", [] { return Truncated(ConvertedBytes("hostile_source.bmp", "-size 9x9 gradient:red-blue", "bmp3:")); }, "truncated: image data"},
    {"Os2BmpTruncated", [] { return Truncated(ConvertedBytes("hostile_os2.bmp", "rose: -colors 16", "bmp2:")); }, "truncated: image data"},
    {"PsdTruncated", [] { return Truncated(ConvertedBytes("hostile_source.psd", "-size 9x9 gradient:red-blue -compress None")); }, "truncated: image data"},
    {"PicCutShort", [] { return Prefix(MakePic(37, 23), 112); }, "truncated: image data"},
    {"PicCutInsideTheHeader", [] { return Prefix(MakePic(37, 23), 100); }, "truncated: header"},
    {"PicBadPacketType", [] { std::vector<uint8_t> b = MakePic(37, 23); b[106] = 7; return b; }, "invalid file: image data"},
    // GIF: what ImageMagick refuses too, and a variant it reads as black.
    {"GifWithoutColourTable", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.GlobalTable.clear(); }), "unsupported GIF variant without a colour table"},
    {"GifIndexPastItsTable", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Frame = GifFrame(9, 4, 11, 7, 8); }), "invalid file: colour index 7 past the 4 entries of the colour table"},
    {"GifFrameOfZeroWidth", GifWith(SmallFrameOnACanvas(), [](SGif& g) { g.Frame = GifFrame(0, 0, 0, 8); }), "invalid file: first frame of 0 x 8 pixels"},
    {"GifMinimumCodeSize0", [] { return GifWithCodeSize(0); }, "invalid file: LZW minimum code size 0"},
    {"GifMinimumCodeSize12", [] { return GifWithCodeSize(12); }, "invalid file: LZW minimum code size 12"},
    {"GifWithoutAnImage", [] { std::vector<uint8_t> b = Prefix(GifBytes(SmallFrameOnACanvas()), 25); b.push_back(0x3B); return b; }, "invalid file: GIF without an image"},
    {"GifCutInsideTheGlobalTable", [] { return Prefix(GifBytes(SmallFrameOnACanvas()), 20); }, "truncated: image data"},
    {"GifCutInsideTheCodes", [] { return Prefix(GifBytes(SmallFrameOnACanvas()), 50); }, "truncated: image data"},
    // Codes of 3 bits for a 2 x 1 frame: clear, index 0, then the end code
    // (one pixel short), or code 7 (past the table).
    {"GifCodesEndingEarly", [] { return GifWithCodes({0x44, 0x01}); }, "truncated: image data"},
    {"GifCodePastTheTable", [] { return GifWithCodes({0xC4, 0x01}); }, "invalid file: image data"},
    {"PicPacketWithoutChannels", [] { std::vector<uint8_t> b = MakePic(37, 23); b[107] = 0x0F; return b; }, "invalid file: PIC packet without channels"},
    // Files of three bytes: the start of a header, or of nothing at all.
    {"BmpOfThreeBytes", [] { return Prefix(ConvertedBytes("hostile_source.bmp", "-size 9x9 gradient:red-blue", "bmp3:"), 3); }, "truncated: header"},
    {"TgaOfThreeBytes", [] { return Prefix(ConvertedBytes("hostile_source.tga", "-size 9x9 gradient:red-blue -compress None"), 3); }, "truncated: header"},
    {"GifOfThreeBytes", [] { return Text("GIF"); }, "truncated: header"},
    {"HdrOfThreeBytes", [] { return Text("#?R"); }, "truncated: header"},
    {"PsdOfThreeBytes", [] { return Text("8BP"); }, "truncated: header"},
    {"ThreeBytesOfText", [] { return Text("abc"); }, "invalid file: not a PNG, JPEG, BMP, GIF, PSD, PIC, PNM, Radiance HDR or TGA image"},
    // PNM: a header that ends early, samples cut short, sizes of zero.
    {"PnmMagicOnly", [] { return Text("P5\n"); }, "truncated: header"},
    {"PnmHeaderWithoutItsEnd", [] { return Text("P6\n46 30\n255"); }, "truncated: header"},
    {"PnmSamplesCut", [] { return Text("P6\n46 30\n255\n\x01\x02\x03"); }, "truncated: image data"},
    {"PnmZeroSize", [] { return Text("P5\n0 4\n255\n\x01"); }, "invalid file: 0 x 4 pixels"},
    {"PnmMaxValueZero", [] { return Text("P5\n1 1\n0\n\x01"); }, "invalid file: PNM maximum value 0"},
    {"PnmMaxValueAbove16Bits", [] { return Text("P5\n1 1\n65536\n\x01\x02"); }, "invalid file: PNM maximum value 65536"},
    // PNG sides above 2^24, or more than 2^30 bytes of samples, as the other readers say it.
    {"PngWiderThanTheCap", [] { return PngHeader(16777217, 1, 0); }, "too large: 16777217 x 1 pixels"},
    {"PngOfMoreThanAGigabyte", [] { return PngHeader(20000, 20000, 6); }, "too large: 20000 x 20000 pixels"},
    // A top-down BMP whose negative height has no positive counterpart.
    {"BmpHeightOfMinusTwoToThe31", [] {
         std::vector<uint8_t> b = ConvertedBytes("hostile_height.bmp", "-size 9x9 gradient:red-blue", "bmp3:");
         StoreU32(b, 22, 0x80000000u);
         return b;
     }, "too large: 9 x 2147483648 pixels"},
    // The OS/2 header's sides are unsigned 16-bit words.
    {"Os2BmpOfTheLargestSides", [] {
         std::vector<uint8_t> b = ConvertedBytes("hostile_os2.bmp", "rose: -colors 16", "bmp2:");
         std::fill(b.begin() + 18, b.begin() + 22, uint8_t(0xFF));
         return b;
     }, "too large: 65535 x 65535 pixels"},
    // PSD sides are unsigned 32-bit words; the message shows them so.
    {"PsdHugeWidthWord", [] {
         std::vector<uint8_t> b = ConvertedBytes("hostile_source.psd", "-size 9x9 gradient:red-blue -compress None");
         const uint8_t word[4] = {0xFF, 0xFF, 0x00, 0x05};
         std::copy(word, word + 4, b.begin() + 18);
         return b;
     }, "too large: 4294901765 x 9 pixels"},
};

class ImageHostile : public ::testing::TestWithParam<SHostileImage> {};

TEST_P(ImageHostile, GivesAnEmptyTextureAndTheReason)
{
    const std::vector<uint8_t> bytes = GetParam().Make();
    ASSERT_FALSE(bytes.empty());
    const std::string path = OutputPath(std::string("hostile_") + GetParam().Name + ".img");
    WriteBytes(path, bytes);
    CZYNTexture t;
    EXPECT_EQ(t.Load(path).Describe(), GetParam().Reason);
    EXPECT_TRUE(t.Data.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageHostile, ::testing::ValuesIn(kHostileImages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Valid files of variants the decoders do not read say which variant.
struct SUnsupportedImage {
    const char* Name;
    const char* Arguments; // ImageMagick's, before the output
    const char* Coder;
    const char* Reason;
};

void PrintTo(const SUnsupportedImage& c, std::ostream* os) { *os << c.Name; }

const SUnsupportedImage kUnsupportedImages[] = {
    {"PnmAsciiBitmap", "-size 9x5 pattern:checkerboard -compress None", "pbm:", "unsupported PNM variant P1 (ASCII bitmap)"},
    {"PnmAsciiGreymap", "-size 9x5 gradient: -compress None", "pgm:", "unsupported PNM variant P2 (ASCII greymap)"},
    {"PnmAsciiPixmap", "-size 9x5 gradient:red-blue -compress None", "ppm:", "unsupported PNM variant P3 (ASCII pixmap)"},
    {"PnmBitmap", "-size 9x5 pattern:checkerboard", "pbm:", "unsupported PNM variant P4 (bitmap)"},
    {"Pam", "-size 9x5 gradient:red-blue", "pam:", "unsupported PNM variant P7 (PAM)"},
    {"PsdGreyscale", "-size 9x5 gradient: -type Grayscale", "psd:", "unsupported PSD colour mode greyscale"},
    {"BmpRle8", "-size 9x5 gradient:red-blue -type Palette -compress RLE", "bmp3:", "unsupported BMP variant RLE8"},
};

class ImageUnsupported : public ::testing::TestWithParam<SUnsupportedImage> {};

TEST_P(ImageUnsupported, SaysWhichVariant)
{
    const std::vector<uint8_t> bytes =
        ConvertedBytes(std::string("variant_") + GetParam().Name, GetParam().Arguments, GetParam().Coder);
    ASSERT_FALSE(bytes.empty());
    CZYNTexture t;
    EXPECT_EQ(t.Load(OutputPath(std::string("variant_") + GetParam().Name)).Describe(), GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageUnsupported, ::testing::ValuesIn(kUnsupportedImages),
                         [](const auto& info) { return std::string(info.param.Name); });

// A negative height stores the rows top-down, a standard variant. The same
// picture written both ways loads the same, and as ImageMagick reads it:
// 24-bit BI_RGB with the 40-byte header, and 32-bit BI_BITFIELDS with the
// 108-byte (V4) header.
std::vector<uint8_t> TopDownBmp(std::vector<uint8_t> b)
{
    const uint32_t offset = LoadU32(b.data() + 10), headerSize = LoadU32(b.data() + 14);
    const int32_t width = int32_t(LoadU32(b.data() + 18)), height = int32_t(LoadU32(b.data() + 22));
    const uint32_t bits = uint32_t(b[28]) | uint32_t(b[29]) << 8;
    const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
    std::vector<uint8_t> rows(b.begin() + offset, b.begin() + offset + stride * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(rows.begin() + std::ptrdiff_t(stride * size_t(height - 1 - y)), stride,
                    b.begin() + offset + std::ptrdiff_t(stride * size_t(y)));
    StoreU32(b, 22, uint32_t(-height));
    if (headerSize == 124) {
        // V5 adds 16 bytes (rendering intent and profile) to V4.
        b.erase(b.begin() + 14 + 108, b.begin() + 14 + 124);
        StoreU32(b, 14, 108);
        StoreU32(b, 10, offset - 16);
        StoreU32(b, 2, uint32_t(b.size()));
    }
    return b;
}

TEST(ImageLoadBmp, TopDownRowsLoadLikeBottomUpOnes)
{
    const std::pair<const char*, const char*> sources[] = {
        {"-size 7x5 gradient:red-blue -type TrueColor", "bmp3:"},
        {"-size 7x5 gradient:red-blue -alpha set -channel A -fx i/w +channel -type TrueColorAlpha", "bmp:"},
    };
    for (const auto& [source, coder] : sources) {
        SCOPED_TRACE(coder);
        const std::vector<uint8_t> bottomUp = ConvertedBytes("bmp_bottom_up.bmp", source, coder);
        ASSERT_FALSE(bottomUp.empty());
        const CZYNTexture reference(OutputPath("bmp_bottom_up.bmp"));
        ASSERT_FALSE(reference.Data.empty());
        const std::string path = OutputPath("bmp_top_down.bmp");
        WriteBytes(path, TopDownBmp(bottomUp));
        CZYNTexture t;
        ASSERT_TRUE(t.Load(path).Ok());
        EXPECT_EQ(t.Header.Width, 7u);
        EXPECT_EQ(t.Header.Height, 5u);
        EXPECT_EQ(t.GetPixelFormat(), reference.GetPixelFormat());
        EXPECT_EQ(t.Data, reference.Data);
        EXPECT_EQ(t.Data, ImageMagickDump(path, t.GetPixelFormat() == RGBA8 ? "rgba" : "rgb", 8));
    }
}

// Only pixel bytes count: a BMP whose last row lacks its padding still loads.
TEST(ImageLoadBmp, LastRowWithoutPaddingLoads)
{
    const std::vector<uint8_t> full = ConvertedBytes("bmp_padding_source.bmp", "-size 9x9 gradient:red-blue", "bmp3:");
    ASSERT_EQ(full.size(), 54u + 9u * 28u);
    const std::string path = OutputPath("bmp_without_last_padding.bmp");
    WriteBytes(path, std::vector<uint8_t>(full.begin(), full.end() - 1));
    const CZYNTexture t(path);
    EXPECT_FALSE(t.Data.empty());
    EXPECT_EQ(t.Data, CZYNTexture(OutputPath("bmp_padding_source.bmp")).Data);
}

// Indexed BMPs whose pixels reach for palette entries the file does not
// give: past those it holds before the pixels (stb_image's palette holds
// nothing there) or past the count its header declares (0 for 2 to the
// bits). ImageMagick refuses such an index as an invalid colour map index
// (at 1 bit it only warns); the file is refused as a GIF whose index lies
// past its table is. The last entry there is loads, whatever the bits.
struct SBmpIndexCase {
    const char* Name;
    uint32_t Bits, Held, Declared; // entries in the file, and in the header
    uint32_t Index;                // of one pixel; the others use entries below it
    bool Core;                     // the 12-byte OS/2 header: 3-byte entries, no count
    bool ImageMagickJudges;        // false where ImageMagick reads other entries or warns only
    const char* Reason;            // empty: it loads
};

void PrintTo(const SBmpIndexCase& c, std::ostream* os) { *os << c.Name; }

const SBmpIndexCase kBmpIndices[] = {
    {"Bits8LastOfSixteen", 8, 16, 16, 15, false, true, ""},
    {"Bits8FirstPastSixteen", 8, 16, 16, 16, false, true, "invalid file: colour index 16 past the 16 entries of the colour table"},
    {"Bits8Index199PastSixteen", 8, 16, 16, 199, false, true, "invalid file: colour index 199 past the 16 entries of the colour table"},
    {"Bits8DeclaredZeroLast", 8, 256, 0, 255, false, true, ""},
    {"Bits8DeclaredZeroHoldsSixteen", 8, 16, 0, 16, false, true, "invalid file: colour index 16 past the 16 entries of the colour table"},
    {"Bits8HoldsAllDeclaresSixteenLast", 8, 256, 16, 15, false, true, ""},
    {"Bits8HoldsAllDeclaresSixteenPast", 8, 256, 16, 16, false, true, "invalid file: colour index 16 past the 16 entries of the colour table"},
    {"Bits4LastOfThree", 4, 3, 3, 2, false, true, ""},
    {"Bits4FirstPastThree", 4, 3, 3, 3, false, true, "invalid file: colour index 3 past the 3 entries of the colour table"},
    {"Bits4DeclaredZeroLast", 4, 16, 0, 15, false, true, ""},
    {"Bits1LastOfOne", 1, 1, 1, 0, false, true, ""},
    {"Bits1FirstPastOne", 1, 1, 1, 1, false, false, "invalid file: colour index 1 past the 1 entries of the colour table"},
    {"Bits1DeclaredZeroLast", 1, 2, 0, 1, false, true, ""},
    // The OS/2 header: its table runs to the pixels, and the last four
    // entries (which stb_image counts as header) load too.
    {"CoreBits8LastOfSixteen", 8, 16, 0, 15, true, false, ""},
    {"CoreBits8FirstPastSixteen", 8, 16, 0, 16, true, false, "invalid file: colour index 16 past the 16 entries of the colour table"},
    {"CoreBits8LastOfAll", 8, 256, 0, 255, true, true, ""},
    {"CoreBits4FirstOfTheLastFour", 4, 16, 0, 12, true, true, ""},
    {"CoreBits4LastOfSixteen", 4, 16, 0, 15, true, true, ""},
    {"CoreBits4FirstPastThree", 4, 3, 0, 3, true, false, "invalid file: colour index 3 past the 3 entries of the colour table"},
    {"CoreBits1LastOfTwo", 1, 2, 0, 1, true, true, ""},
    {"CoreBits1FirstPastOne", 1, 1, 0, 1, true, false, "invalid file: colour index 1 past the 1 entries of the colour table"},
    {"CoreBits8NoTable", 8, 0, 0, 0, true, false, "invalid file: colour index 0 past the 0 entries of the colour table"},
};

class ImageBmpIndex : public ::testing::TestWithParam<SBmpIndexCase> {};

std::array<uint8_t, 3> BmpEntry(uint32_t i)
{
    return {uint8_t(i * 37), uint8_t(i * 91 + 7), uint8_t(255 - i * 53)};
}

// A 5 x 2 picture: pixel (x, y) takes entry (x + 5 y) mod `usable`, but the
// top right one, which takes c.Index. Returns the file; rgb receives the
// pixels top-down as the entries give them.
std::vector<uint8_t> PalettedBmp(const SBmpIndexCase& c, uint32_t usable, std::vector<uint8_t>& rgb)
{
    constexpr uint32_t w = 5, h = 2;
    const size_t rowBytes = (w * c.Bits + 7) / 8, stride = (rowBytes + 3) & ~size_t(3);
    const size_t headerSize = c.Core ? 12 : 40, entryBytes = c.Core ? 3 : 4;
    const size_t offset = 14 + headerSize + c.Held * entryBytes;
    std::vector<uint8_t> b(offset + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    StoreU32(b, 2, uint32_t(b.size()));
    StoreU32(b, 10, uint32_t(offset));
    StoreU32(b, 14, uint32_t(headerSize));
    if (c.Core) {
        b[18] = w;
        b[20] = h;
        b[22] = 1;
        b[24] = uint8_t(c.Bits);
    } else {
        StoreU32(b, 18, w);
        StoreU32(b, 22, h);
        b[26] = 1;
        b[28] = uint8_t(c.Bits);
        StoreU32(b, 46, c.Declared);
    }
    for (uint32_t i = 0; i < c.Held; ++i) {
        const std::array<uint8_t, 3> e = BmpEntry(i);
        const size_t at = 14 + headerSize + i * entryBytes;
        b[at] = e[2];
        b[at + 1] = e[1];
        b[at + 2] = e[0];
    }
    rgb.clear();
    for (uint32_t y = 0; y < h; ++y) // top-down
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t index = x == w - 1 && y == 0 ? c.Index : (x + w * y) % std::max(usable, 1u);
            const std::array<uint8_t, 3> e = BmpEntry(index);
            rgb.insert(rgb.end(), e.begin(), e.end());
            // Rows are stored bottom-up, the leftmost pixel in the high bits.
            const size_t row = offset + (h - 1 - y) * stride;
            b[row + x * c.Bits / 8] |= uint8_t(index << (8 - c.Bits - x * c.Bits % 8));
        }
    return b;
}

TEST_P(ImageBmpIndex, EveryIndexNamesAnEntryOfThePalette)
{
    const SBmpIndexCase& c = GetParam();
    const uint32_t declared = c.Core || c.Declared == 0 ? 1u << c.Bits : c.Declared;
    std::vector<uint8_t> rgb;
    const std::string path = OutputPath(std::string("bmp_index_") + c.Name + ".bmp");
    WriteBytes(path, PalettedBmp(c, std::min(c.Held, declared), rgb));
    if (c.ImageMagickJudges) {
        (void)ExpectReadLikeImageMagick(path, "rgb", *c.Reason ? std::vector<uint8_t>() : rgb, c.Reason);
        return;
    }
    CZYNTexture t;
    const CResult result = t.Load(path);
    EXPECT_EQ(result.Describe(), c.Reason);
    if (result.Ok()) {
        EXPECT_EQ(t.Data, rgb);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageBmpIndex, ::testing::ValuesIn(kBmpIndices),
                         [](const auto& info) { return std::string(info.param.Name); });

// OS/2 BMPs (the 12-byte header) as ImageMagick writes them: 1, 4 and 8 bits
// a pixel, at widths whose rows end at each place in their 4-byte padding;
// a full table of colours in use, its last four entries included.
struct SOs2BmpCase {
    const char* Name;
    const char* Arguments; // ImageMagick's for a picture of the width given by %W
    uint32_t Bits;
    std::vector<uint32_t> Widths;
};

void PrintTo(const SOs2BmpCase& c, std::ostream* os) { *os << c.Name; }

const SOs2BmpCase kOs2Bmps[] = {
    {"Bits1", "rose: -resize %Wx40! -monochrome", 1, {2, 9, 17, 32}},
    {"Bits4", "rose: -resize %Wx40! -colors 16", 4, {2, 3, 5, 8}},
    {"Bits8", "rose: -resize %Wx40! -colors 256", 8, {2, 3, 4, 5}},
    {"Bits8AllOfItsTable", "rose: -resize %Wx92! -colors 256", 8, {70}},
};

class ImageOs2Bmp : public ::testing::TestWithParam<SOs2BmpCase> {};

TEST_P(ImageOs2Bmp, LoadsAsImageMagickReadsIt)
{
    const SOs2BmpCase& c = GetParam();
    for (const uint32_t width : c.Widths) {
        SCOPED_TRACE(width);
        std::string arguments = c.Arguments;
        arguments.replace(arguments.find("%W"), 2, std::to_string(width));
        const std::string name = std::string("bmp_os2_") + c.Name + "_" + std::to_string(width) + ".bmp";
        const std::vector<uint8_t> b = ConvertedBytes(name, arguments, "bmp2:");
        ASSERT_GE(b.size(), 26u);
        ASSERT_EQ(LoadU32(b.data() + 14), 12u);
        ASSERT_EQ(LoadU16(b.data() + 24), c.Bits);
        CZYNTexture t;
        ASSERT_TRUE(t.Load(OutputPath(name)).Ok());
        EXPECT_EQ(t.GetPixelFormat(), RGB8);
        EXPECT_EQ(t.Data, ImageMagickDump(OutputPath(name), "rgb", 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageOs2Bmp, ::testing::ValuesIn(kOs2Bmps),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every cut into an OS/2 BMP's table or pixels fails; only the padding of its
// last row may be missing.
TEST(ImageBadInput, EveryTruncationOfAnOs2BmpFails)
{
    for (const char* arguments :
         {"rose: -resize 9x5! -monochrome", "rose: -resize 9x5! -colors 16", "rose: -resize 9x5! -colors 256"}) {
        SCOPED_TRACE(arguments);
        const std::vector<uint8_t> full = ConvertedBytes("bmp_os2_truncate_source.bmp", arguments, "bmp2:");
        ASSERT_GE(full.size(), 26u);
        const CZYNTexture whole(OutputPath("bmp_os2_truncate_source.bmp"));
        ASSERT_FALSE(whole.Data.empty());
        const uint32_t bits = LoadU16(full.data() + 24), rowBytes = (9 * bits + 7) / 8;
        const size_t lastPixel = full.size() - ((rowBytes + 3) & ~3u) + rowBytes;
        const std::string path = OutputPath("bmp_os2_truncated.bmp");
        for (size_t length = 0; length <= full.size(); ++length) {
            WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
            const CZYNTexture t(path);
            if (length < lastPixel)
                ASSERT_TRUE(t.Data.empty()) << "length " << length;
            else
                ASSERT_EQ(t.Data, whole.Data) << "length " << length;
        }
    }
}

TEST(ImageBadInput, EveryTruncationOfAPngFails)
{
    const std::string source = OutputPath("image_truncate_source.png");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size 5x4 gradient:red-blue -define png:color-type=2 '" + source + "'"));
    const std::vector<uint8_t> full = ReadBytes(source);
    ASSERT_FALSE(CZYNTexture(source).Data.empty());
    // stb_image ignores what follows the image data (IEND), so only the
    // lengths that cut into the data must fail.
    const std::string path = OutputPath("image_truncated.png");
    for (size_t length = 0; length + 12 < full.size(); ++length) {
        WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
        ASSERT_TRUE(CZYNTexture(path).Data.empty()) << "length " << length;
    }
}

// Truncated JPEGs are refused whichever decoder looks at them first: the
// fast decoder hands any stream it warns about to the fallback, whose checks
// then decide.
TEST(ImageBadInput, EveryTruncationOfAJpegFails)
{
    for (const char* options : {"-quality 80", "-sampling-factor 2x2 -interlace JPEG"}) {
        const std::vector<uint8_t> full =
            ConvertedBytes("jpeg_truncate_source.jpg", std::string("-size 24x16 gradient:red-blue ") + options);
        ASSERT_FALSE(full.empty());
        ASSERT_FALSE(CZYNTexture(OutputPath("jpeg_truncate_source.jpg")).Data.empty());
        const std::string path = OutputPath("jpeg_truncated.jpg");
        for (size_t length = 0; length < full.size(); ++length) {
            WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
            ASSERT_TRUE(CZYNTexture(path).Data.empty()) << options << ", length " << length;
        }
    }
}

TEST(ImageBadInput, EveryFlippedByteIsSafe)
{
    const std::string path = OutputPath("image_flipped.img");
    const std::pair<const char*, const char*> sources[] = {
        {"-size 5x4 gradient:red-blue -strip -define png:color-type=2", "png:"},
        {"-size 16x8 gradient:red-blue", "jpg:"},
        {"-size 5x3 gradient:red-blue -compress RLE", "tga:"},
        {"-size 9x2 gradient:red-blue", "hdr:"},
        {"-size 5x3 gradient:red-blue", "gif:"},
    };
    for (const auto& [source, coder] : sources) {
        const std::vector<uint8_t> original = ConvertedBytes("image_flip_source", source, coder);
        ASSERT_FALSE(original.empty()) << source;
        for (size_t at = 0; at < original.size(); ++at) {
            std::vector<uint8_t> bytes = original;
            bytes[at] ^= 0xA5;
            WriteBytes(path, bytes);
            const CZYNTexture t(path);
            ASSERT_TRUE(t.Data.empty() || t.Data.size() == t.GetDataSize()) << source << " byte " << at;
        }
    }
}

TEST(ImageBadInput, NullHandle)
{
    CZYNTexture t;
    EXPECT_FALSE(t.ReadImageFile(nullptr).Ok());
}

} // namespace
