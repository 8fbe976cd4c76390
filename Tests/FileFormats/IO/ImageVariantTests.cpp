// Variants of PSD and Radiance HDR beyond the common ones: PSB, run-length
// coded 16-bit planes, 32-bit float samples, the eight scanline orders of a
// Radiance file and its XYZ form. Each loads as ImageMagick reads the same
// picture; their new header walks refuse broken files with the cause named.
#include "IOTestSupport.h"
#include "RunLengthImages.h"

#include "Core/ByteOrder.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace zyntexture;
using namespace iotest;

namespace {

// ---- PSD and PSB ------------------------------------------------------------

// A variant and the plain PSD (8 or 16 bits, raw) of the same picture, both
// written by ImageMagick: they load the same, and as ImageMagick reads them.
struct SPsdVariant {
    const char* Name;
    const char* Variant;   // ImageMagick's options and coder
    const char* Reference;
    int Depth;
};

void PrintTo(const SPsdVariant& c, std::ostream* os) { *os << c.Name; }

const SPsdVariant kPsdVariants[] = {
    {"Psb8RunLength", "-depth 8 -compress RLE psb:", "-depth 8 -compress None psd:", 8},
    {"Psb8Raw", "-depth 8 -compress None psb:", "-depth 8 -compress None psd:", 8},
    {"Psb16Raw", "-depth 16 -compress None psb:", "-depth 16 -compress None psd:", 16},
    {"Psb16RunLength", "-depth 16 -compress RLE psb:", "-depth 16 -compress None psd:", 16},
    {"Psd16RunLength", "-depth 16 -compress RLE psd:", "-depth 16 -compress None psd:", 16},
};

// Every sample differs from its neighbours in both directions.
const char* const kPicture = "-size 9x8 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i*j)/(w*h)' "
                             "+channel -type TrueColor";

// Fewer bytes, for the tests that cut a file at every length.
const char* const kSmallPicture = "-size 9x2 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' +channel -type TrueColor";

class PsdVariantLoad : public ::testing::TestWithParam<SPsdVariant> {};

TEST_P(PsdVariantLoad, LoadsLikeThePlainPsdAndAsImageMagickReadsIt)
{
    const SPsdVariant& c = GetParam();
    const std::string variant = std::string("psd_variant_") + c.Name, plain = variant + "_plain.psd";
    ASSERT_FALSE(ConvertedBytes(variant, kPicture, c.Variant).empty());
    ASSERT_FALSE(ConvertedBytes(plain, kPicture, c.Reference).empty());
    const CZYNTexture reference(OutputPath(plain));
    ASSERT_FALSE(reference.Data.empty());
    CZYNTexture t;
    ASSERT_EQ(t.Load(OutputPath(variant)).Describe(), "");
    EXPECT_EQ(t.Header.Width, 9u);
    EXPECT_EQ(t.Header.Height, 8u);
    EXPECT_EQ(t.GetPixelFormat(), reference.GetPixelFormat());
    EXPECT_EQ(t.GetChannelType(), reference.GetChannelType());
    EXPECT_EQ(t.GetColourSpace(), reference.GetColourSpace());
    EXPECT_TRUE(t.Data == reference.Data);
    EXPECT_TRUE(t.Data == ImageMagickDump(OutputPath(variant), "rgba", c.Depth));
}

INSTANTIATE_TEST_SUITE_P(Cases, PsdVariantLoad, ::testing::ValuesIn(kPsdVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

using zyntest::PsdHeader;

constexpr uint32_t kFloatW = 5, kFloatH = 3;

// A 32-bit float RGB PSD or PSB of distinct samples from 0 to 1 (ImageMagick
// reads such files but does not write them).
std::vector<uint8_t> FloatPsd(uint32_t version)
{
    std::vector<uint8_t> b = PsdHeader(version, 3, kFloatW, kFloatH, 32, 0);
    constexpr uint32_t samples = 3 * kFloatW * kFloatH;
    for (uint32_t i = 0; i < samples; ++i) {
        const float v = float((i * 7) % samples) / float(samples - 1);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        AppendBE32(b, bits);
    }
    return b;
}

// The merged image of a picture with alpha is blended against white: a
// colour c at alpha a is stored as c a + (1 - a) in the unit of its range.
// Loading undoes that; a stored colour darker than a blend allows stays 0,
// an integer one stays within its range, a float one may pass 1.
struct SMatteCase {
    uint32_t Depth;
    float Stored, Alpha, Expected, Tolerance; // in the unit of the range
};

std::vector<uint8_t> OnePixelRgbaPsd(uint32_t depth, float colour, float alpha)
{
    std::vector<uint8_t> b = PsdHeader(1, 4, 1, 1, depth, 0);
    for (float v : {colour, colour, colour, alpha}) {
        if (depth == 32) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            AppendBE32(b, bits);
        } else if (depth == 16) {
            AppendBE16(b, uint32_t(std::lround(v * 65535)));
        } else {
            b.push_back(uint8_t(std::lround(v * 255)));
        }
    }
    return b;
}

TEST(PsdWhiteMatte, IsUndoneWithinTheRange)
{
    const SMatteCase cases[] = {
        {8, (200 * 128 + 255 * 127) / 255.0f / 255, 128 / 255.0f, 200 / 255.0f, 1 / 255.0f},
        {8, 10 / 255.0f, 128 / 255.0f, 0, 0},
        {16, (30000.0f * 40000 + 65535.0f * 25535) / 65535 / 65535, 40000 / 65535.0f, 30000 / 65535.0f, 2 / 65535.0f},
        {16, 1, 1 / 65535.0f, 1, 0},
        {32, 0.25f * 0.5f + 0.5f, 0.5f, 0.25f, 1e-6f},
        {32, 4.0f * 0.5f + 0.5f, 0.5f, 4.0f, 1e-6f},
        {32, 0.1f, 0.5f, 0, 0},
    };
    const std::string path = OutputPath("psd_matte.psd");
    for (const SMatteCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Depth) + " bits, stored " + std::to_string(c.Stored) + " at alpha " +
                     std::to_string(c.Alpha));
        WriteBytes(path, OnePixelRgbaPsd(c.Depth, c.Stored, c.Alpha));
        CZYNTexture t;
        ASSERT_EQ(t.Load(path).Describe(), "");
        ASSERT_EQ(t.Data.size(), 4u * c.Depth / 8);
        for (uint32_t channel = 0; channel < 3; ++channel) {
            float v = 0;
            if (c.Depth == 32)
                std::memcpy(&v, t.Data.data() + 4 * channel, 4);
            else if (c.Depth == 16)
                v = float(t.Data[2 * channel] | t.Data[2 * channel + 1] << 8) / 65535;
            else
                v = t.Data[channel] / 255.0f;
            EXPECT_NEAR(v, c.Expected, c.Tolerance) << "channel " << channel;
        }
    }
}

// ---- Radiance HDR -----------------------------------------------------------

// The file ImageMagick writes for a picture (run-length coded scanlines for
// sides from 8 up), with `transform` applied first.
std::vector<uint8_t> MagickHdr(const std::string& name, const std::string& picture, const std::string& transform)
{
    return ConvertedBytes(name, picture + " " + transform, "hdr:");
}

// The resolution line replaced, or the FORMAT line's value.
std::vector<uint8_t> WithHdrLine(std::vector<uint8_t> b, const std::string& start, const std::string& line)
{
    const std::string text(b.begin(), b.end());
    const size_t at = text.find("\n" + start) + 1;
    const size_t end = text.find('\n', at);
    if (at == 0 || end == std::string::npos)
        return {};
    b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(end));
    b.insert(b.begin() + std::ptrdiff_t(at), line.begin(), line.end());
    return b;
}

// The picture stored in one of the eight scanline orders: ImageMagick writes
// it turned so that its own top-down scan is that order, then the resolution
// line says the order. ImageMagick itself reads any order as -Y +X; the
// orders here are Radiance's own (the first axis is the one scanlines step
// along; Y points up).
std::vector<uint8_t> OrderedHdr(const std::string& name, const std::string& picture, const char* first,
                                const char* second, const char* transform)
{
    const std::vector<uint8_t> b = MagickHdr(name, picture, transform);
    const std::string text(b.begin(), b.end());
    const size_t at = text.find("\n-Y ");
    if (at == std::string::npos)
        return {};
    uint32_t rows = 0, columns = 0;
    if (std::sscanf(text.c_str() + at + 1, "-Y %u +X %u", &rows, &columns) != 2)
        return {};
    return WithHdrLine(b, "-Y ", std::string(first) + " " + std::to_string(rows) + " " + second + " " +
                                     std::to_string(columns));
}

// Every line of the header, the resolution line included, ended in a
// carriage return and a line feed; the FORMAT line only when asked
// (ImageMagick refuses that one so).
std::vector<uint8_t> HdrInCRLF(const std::vector<uint8_t>& b, bool formatLine)
{
    const std::string text(b.begin(), b.end());
    const size_t blank = text.find("\n\n");
    const size_t end = blank == std::string::npos ? blank : text.find('\n', blank + 2);
    if (end == std::string::npos)
        return {};
    std::vector<uint8_t> out;
    size_t lineStart = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i <= end && b[i] == '\n') {
            if (formatLine || text.compare(lineStart, 7, "FORMAT=") != 0)
                out.push_back('\r');
            lineStart = i + 1;
        }
        out.push_back(b[i]);
    }
    return out;
}

const char* const kHdrPicture = "-size 9x8 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B "
                                "-fx '(i+2*j)/(w+2*h)' +channel";
// Near grey as CIE XYZ (D65 white times 0.2 to 0.6), so that it stays inside
// the sRGB gamut, which ImageMagick clips to.
const char* const kXyzPicture = "-size 9x8 xc: -channel R -fx '0.95*(0.2+0.4*i/w)+0.02*j/h' -channel G "
                                "-fx '0.2+0.4*i/w' -channel B -fx '1.09*(0.2+0.4*i/w)-0.03*j/h' +channel";

// ImageMagick's floating-point reading of an image file.
std::vector<float> MagickFloats(const std::string& path, const std::string& map, const std::string& options)
{
    const std::string raw = path + ".f32";
    std::remove(raw.c_str());
    if (!RunCommand(std::string(kConvert) + " '" + path + "' " + options +
                    " -define quantum:format=floating-point -depth 32 -endian LSB " + map + ":'" + raw + "'"))
        return {};
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

float LinearFromSRGB(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// ---- The table --------------------------------------------------------------

// A float variant: the fixture, the file and options ImageMagick reads for the
// expected samples, and how far from them ours may be.
struct SFloatVariant {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
    std::function<std::vector<float>()> Expected;
    ZYNTexLibPixelFormat Format;
    float Tolerance; // absolute, plus the same relative
};

void PrintTo(const SFloatVariant& c, std::ostream* os) { *os << c.Name; }

std::string VariantPath(const std::string& name) { return OutputPath("float_variant_" + name); }

// ImageMagick reads Radiance RGB as linear samples; it is told they are
// sRGB already so that it hands them over unchanged.
std::vector<float> MagickStandardHdr(const std::string& name, const std::string& picture)
{
    if (MagickHdr(name, picture, "").empty())
        return {};
    return MagickFloats(OutputPath(name), "rgb", "-set colorspace sRGB");
}

SFloatVariant Oriented(const char* name, const char* first, const char* second, const char* transform)
{
    const std::string file = std::string("oriented_") + name;
    return {name, [=] { return OrderedHdr(file + ".hdr", kHdrPicture, first, second, transform); },
            [=] { return MagickStandardHdr(file + "_reference.hdr", kHdrPicture); }, PixelFormats::RGB32,
            2.0f / 65535.0f};
}

// Radiance XYZ as ImageMagick reads it: converted to sRGB with the standard
// matrix, then encoded; the encoding is undone for the comparison.
std::vector<float> MagickXyzAsLinearRGB()
{
    std::vector<float> v = MagickFloats(VariantPath("HdrXyze"), "rgb", "");
    for (float& f : v)
        f = LinearFromSRGB(f);
    return v;
}

const SFloatVariant kFloatVariants[] = {
    {"PsdFloat", [] { return FloatPsd(1); }, [] { return MagickFloats(VariantPath("PsdFloat"), "rgba", ""); },
     PixelFormats::RGBA32, 2.0f / 65535.0f},
    {"PsbFloat", [] { return FloatPsd(2); }, [] { return MagickFloats(VariantPath("PsbFloat"), "rgba", ""); },
     PixelFormats::RGBA32, 2.0f / 65535.0f},
    Oriented("HdrTopDownLeftToRight", "-Y", "+X", ""),
    Oriented("HdrBottomUp", "+Y", "+X", "-flip"),
    Oriented("HdrRightToLeft", "-Y", "-X", "-flop"),
    Oriented("HdrBottomUpRightToLeft", "+Y", "-X", "-rotate 180"),
    Oriented("HdrColumnsLeftToRightBottomUp", "+X", "+Y", "-rotate 90"),
    Oriented("HdrColumnsLeftToRightTopDown", "+X", "-Y", "-transpose"),
    Oriented("HdrColumnsRightToLeftBottomUp", "-X", "+Y", "-transverse"),
    Oriented("HdrColumnsRightToLeftTopDown", "-X", "-Y", "-rotate 270"),
    {"HdrXyze",
     [] {
         return WithHdrLine(MagickHdr("xyz_source.hdr", kXyzPicture, ""), "FORMAT=", "FORMAT=32-bit_rle_xyze");
     },
     MagickXyzAsLinearRGB, PixelFormats::RGB32, 0.002f},
    // Lines ended in a carriage return and a line feed: the resolution line,
    // and every header line ImageMagick reads so.
    {"HdrResolutionLineInCRLF",
     [] { return WithHdrLine(MagickHdr("crlf_resolution.hdr", kHdrPicture, ""), "-Y ", "-Y 8 +X 9\r"); },
     [] { return MagickFloats(VariantPath("HdrResolutionLineInCRLF"), "rgb", "-set colorspace sRGB"); },
     PixelFormats::RGB32, 2.0f / 65535.0f},
    {"HdrHeaderInCRLF", [] { return HdrInCRLF(MagickHdr("crlf_header.hdr", kHdrPicture, ""), false); },
     [] { return MagickFloats(VariantPath("HdrHeaderInCRLF"), "rgb", "-set colorspace sRGB"); }, PixelFormats::RGB32,
     2.0f / 65535.0f},
};

class FloatVariantLoad : public ::testing::TestWithParam<SFloatVariant> {};

TEST_P(FloatVariantLoad, LoadsLinearFloatsAsImageMagickReadsThem)
{
    const SFloatVariant& c = GetParam();
    const std::vector<uint8_t> bytes = c.Make();
    ASSERT_FALSE(bytes.empty());
    const std::string path = VariantPath(c.Name);
    WriteBytes(path, bytes);
    CZYNTexture t;
    ASSERT_EQ(t.Load(path).Describe(), "");
    EXPECT_EQ(t.GetPixelFormat(), c.Format);
    EXPECT_EQ(t.GetChannelType(), uint32_t(SignedFloat));
    EXPECT_EQ(t.GetColourSpace(), uint32_t(eLinearRGB));
    const std::vector<float> expected = c.Expected();
    ASSERT_EQ(expected.size() * 4, t.Data.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        float ours;
        std::memcpy(&ours, t.Data.data() + 4 * i, 4);
        ASSERT_NEAR(ours, expected[i], c.Tolerance * (1 + std::fabs(expected[i]))) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatVariantLoad, ::testing::ValuesIn(kFloatVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Broken and boundary files ----------------------------------------------

struct SVariantFile {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
    const char* Reason; // what Load says; empty: it loads
};

void PrintTo(const SVariantFile& c, std::ostream* os) { *os << c.Name; }

// A 2 x 1 RGB PSD of 8-bit samples with `channels` planes, raw.
std::vector<uint8_t> SmallPsd(uint32_t channels, uint32_t depth = 8, uint32_t compression = 0)
{
    std::vector<uint8_t> b = PsdHeader(1, channels, 2, 1, depth, compression);
    b.resize(b.size() + 2 * channels, 0x40);
    return b;
}

std::vector<uint8_t> Bytes(std::vector<uint8_t> b, const std::vector<uint8_t>& more)
{
    b.insert(b.end(), more.begin(), more.end());
    return b;
}

const std::vector<uint8_t> kOnePixel = {0x80, 0x40, 0x20, 0x81};

std::vector<uint8_t> Hdr(const char* resolution, const std::vector<uint8_t>& pixels,
                         const char* formatLine = "FORMAT=32-bit_rle_rgbe\n")
{
    return Bytes(Text((std::string("#?RADIANCE\n") + formatLine + "\n" + resolution + "\n").c_str()), pixels);
}

// A run-length coded scanline of `length` pixels: each component one run.
std::vector<uint8_t> HdrRunScanline(uint32_t length)
{
    std::vector<uint8_t> b = {2, 2, uint8_t(length >> 8), uint8_t(length)};
    for (uint8_t component : kOnePixel)
        b.insert(b.end(), {uint8_t(128 + length), component});
    return b;
}

// A scanline of 8 pixels whose first packet starts with n.
std::vector<uint8_t> HdrFirstPacket(uint8_t n)
{
    std::vector<uint8_t> b = HdrRunScanline(8);
    b[4] = n;
    return Hdr("-Y 1 +X 8", b);
}

std::vector<uint8_t> PsdOfVersion(uint8_t version)
{
    std::vector<uint8_t> b = SmallPsd(3);
    b[5] = version;
    return b;
}

const SVariantFile kVariantFiles[] = {
    // Channel counts around the 1 to 56 a PSD may have.
    {"PsdOneChannel", [] { return SmallPsd(1); }, ""},
    {"PsdFiftySixChannels", [] { return SmallPsd(56); }, ""},
    {"PsdFiftySevenChannels", [] { return SmallPsd(57); }, "invalid file: image header"},
    {"PsdNoChannels", [] { return SmallPsd(0); }, "invalid file: image header"},
    {"PsdDepthOne", [] { return SmallPsd(3, 1); }, "invalid file: image header"},
    {"PsdVersionThree", [] { return PsdOfVersion(3); }, "invalid file: image header"},
    {"PsdZip", [] { return SmallPsd(3, 8, 2); }, "unsupported PSD variant ZIP compression"},
    {"PsdZipWithPrediction", [] { return SmallPsd(3, 8, 3); },
     "unsupported PSD variant ZIP compression with prediction"},
    // A run of 3 in a plane of 2 bytes; a literal of 2 that fits.
    {"PsdRunPastItsPlane", [] { return Bytes(PsdHeader(1, 1, 2, 1, 8, 1), {0, 1, 0xFE, 7}); },
     "invalid file: image data"},
    {"PsdPackedPlane", [] { return Bytes(PsdHeader(1, 1, 2, 1, 8, 1), {0, 2, 1, 9, 8}); }, ""},
    // A PSB section length far past the end of the file.
    {"PsbLayersPastTheEnd",
     [] {
         std::vector<uint8_t> b = FloatPsd(2);
         b[34] = 0x7F;
         return b;
     },
     "truncated: image data"},
    {"PsdCutInItsHeader", [] { std::vector<uint8_t> b = FloatPsd(1); b.resize(20); return b; }, "truncated: header"},
    // Resolution lines: each axis once, a sign and a size each, nothing after.
    {"HdrOnePixel", [] { return Hdr("-Y 1 +X 1", kOnePixel); }, ""},
    {"HdrAxisTwice", [] { return Hdr("-Y 1 -Y 1", kOnePixel); }, "invalid file: image header"},
    {"HdrUnknownAxis", [] { return Hdr("-Z 1 +X 1", kOnePixel); }, "invalid file: image header"},
    {"HdrNoSign", [] { return Hdr("Y 1 +X 1", kOnePixel); }, "invalid file: image header"},
    {"HdrTextAfterTheSizes", [] { return Hdr("-Y 1 +X 1 x", kOnePixel); }, "invalid file: image header"},
    {"HdrOneAxis", [] { return Hdr("-Y 1", kOnePixel); }, "invalid file: image header"},
    {"HdrNoFormat", [] { return Hdr("-Y 1 +X 1", kOnePixel, ""); }, "invalid file: image header"},
    {"HdrUnknownFormat", [] { return Hdr("-Y 1 +X 1", kOnePixel, "FORMAT=32-bit_rle_abcd\n"); },
     "invalid file: image header"},
    {"HdrCutInItsHeader", [] { return Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X"); }, "truncated: header"},
    // Scanlines of 7 pixels are never run-length coded; of 8, they may be.
    {"HdrSevenPixelsPlain", [] { return Hdr("-Y 1 +X 7", Bytes({2, 2, 0, 7}, std::vector<uint8_t>(24, 0x81))); }, ""},
    {"HdrEightPixelsCoded", [] { return Hdr("-Y 1 +X 8", HdrRunScanline(8)); }, ""},
    {"HdrLengthOtherThanTheScanline", [] { return Hdr("-Y 1 +X 9", HdrRunScanline(8)); }, "invalid file: image data"},
    {"HdrPacketOfNothing", [] { return HdrFirstPacket(0); }, "invalid file: image data"},
    {"HdrRunPastItsScanline", [] { return HdrFirstPacket(128 + 9); }, "invalid file: image data"},
    {"HdrRunToItsEnd", [] { return HdrFirstPacket(128 + 8); }, ""},
    // A line ends in a line feed, or in a carriage return and a line feed (the
    // FORMAT line too, which ImageMagick alone refuses so); a carriage return
    // anywhere else is part of its line.
    {"HdrEveryLineInCRLF", [] { return HdrInCRLF(Hdr("-Y 1 +X 8", HdrRunScanline(8)), true); }, ""},
    {"HdrResolutionLineEndingInACarriageReturn",
     [] { return Bytes(Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\r"), kOnePixel); }, "truncated: header"},
    {"HdrCarriageReturnInsideTheResolutionLine", [] { return Hdr("-Y 1\r +X 1", kOnePixel); },
     "invalid file: image header"},
    {"HdrTwoCarriageReturnsEndingTheResolutionLine", [] { return Hdr("-Y 1 +X 1\r\r", kOnePixel); },
     "invalid file: image header"},
    {"HdrProgramLineCutAfterItsCarriageReturn", [] { return Text("#?RADIANCE\r"); }, "truncated: header"},
    {"HdrRgbeProgramLineInCRLF",
     [] { return Bytes(Text("#?RGBE\r\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n"), kOnePixel); }, ""},
};

class VariantFile : public ::testing::TestWithParam<SVariantFile> {};

TEST_P(VariantFile, LoadsOrNamesTheCause)
{
    const std::vector<uint8_t> bytes = GetParam().Make();
    ASSERT_FALSE(bytes.empty());
    const std::string path = OutputPath(std::string("variant_file_") + GetParam().Name);
    WriteBytes(path, bytes);
    CZYNTexture t;
    EXPECT_EQ(t.Load(path).Describe(), GetParam().Reason);
    EXPECT_EQ(t.Data.empty(), *GetParam().Reason != 0);
    EXPECT_EQ(t.Data.size(), t.GetDataSize());
}

INSTANTIATE_TEST_SUITE_P(Cases, VariantFile, ::testing::ValuesIn(kVariantFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every cut of every variant is refused as cut short: the header walks, the
// planes and the scanlines. ImageMagick ends each PackBits row with a packet
// that does nothing (128); a file that loses only those still loads, the same.
TEST(VariantFileCut, EveryLengthIsRefused)
{
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool PackBits;
    } sources[] = {
        {"PsdFloat", FloatPsd(1), false},
        {"PsbRunLength", ConvertedBytes("cut_source.psb", kSmallPicture, "-depth 8 -compress RLE psb:"), true},
        {"Psd16RunLength", ConvertedBytes("cut_source.psd", kSmallPicture, "-depth 16 -compress RLE psd:"), true},
        {"HdrColumns", OrderedHdr("cut_columns.hdr", kHdrPicture, "-X", "+Y", "-transverse"), false},
        {"HdrXyze", WithHdrLine(MagickHdr("cut_xyz.hdr", kXyzPicture, ""), "FORMAT=", "FORMAT=32-bit_rle_xyze"), false},
        {"HdrInCRLF", HdrInCRLF(MagickHdr("cut_crlf.hdr", kHdrPicture, ""), true), false},
    };
    const std::string path = OutputPath("variant_cut");
    for (const auto& source : sources) {
        const std::vector<uint8_t>& full = source.Bytes;
        ASSERT_FALSE(full.empty()) << source.Name;
        WriteBytes(path, full);
        CZYNTexture whole;
        ASSERT_TRUE(whole.Load(path).Ok()) << source.Name;
        for (size_t length = 0; length < full.size(); ++length) {
            WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
            const bool onlyNothingCut =
                source.PackBits &&
                std::all_of(full.begin() + std::ptrdiff_t(length), full.end(), [](uint8_t b) { return b == 128; });
            CZYNTexture t;
            const CResult result = t.Load(path);
            ASSERT_EQ(result.Ok(), onlyNothingCut) << source.Name << ", length " << length;
            if (length > 0 && !onlyNothingCut) {
                ASSERT_EQ(result.Status(), ZYNTexLibStatus::Truncated)
                    << source.Name << ", length " << length << ": " << result.Describe();
            }
            ASSERT_TRUE(onlyNothingCut ? t.Data == whole.Data : t.Data.empty()) << source.Name << ", length " << length;
        }
    }
}

} // namespace
