/*
 * Exercises every way the texture library writes files: single surfaces to PNG, BMP, TGA, JPEG and
 * Radiance HDR; whole textures to the ZYN, legacy ZYN, KTX 1.1, KTX 2.0, DDS, ASTC and BASIS
 * containers; and the SaveFileTransaction layer beneath them. Surface images are judged against
 * ImageMagick's reading of the written file, and textures against the library's own reader after a
 * save and reload. Fixtures come from MakeImage, which fills each texture with a byte pattern that
 * makes a misplaced byte show. Every file goes to OutputPath, and LeftoverTemporaries checks that
 * each save, whether it succeeds or fails, leaves no temporary of its target behind. The later
 * tests cover keeping old files and their permissions, error causes, batches held until Commit,
 * and removing temporaries of processes that have ended.
 */
#include "IOTestSupport.h"

#include "FileFormats/FileIO.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <ostream>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zyntexture;
using namespace iotest;

namespace {

// Builds a texture with the given shape and fills every byte with (i * 29 + 5) mod 256. Because 29
// is odd, any 256 consecutive bytes are all different, so a shifted, swapped or lost byte changes
// the comparison. Worked values: byte 0 is 5, byte 1 is 34, byte 9 is 266 mod 256 = 10. The header
// is given height before width, and depth, members and faces are set on it before the texture is
// made from it.
CZYNTexture MakeImage(ZYNTexLibPixelFormat format, uint32_t channelType, uint32_t colourSpace, uint32_t w,
                      uint32_t h, uint32_t d = 1, uint32_t members = 1, uint32_t faces = 1)
{
    CZYNTextureHeader header(format, h, w, colourSpace, channelType);
    header.Header.Depth = d;
    header.Header.NumArrayMembers = members;
    header.Header.NumFaces = faces;
    CZYNTexture t(header);
    // Fills Data at whatever size the header gave it; for a block-compressed format these are
    // block bytes, not texels, and they need not decode to anything sensible.
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = uint8_t(i * 29 + 5);
    return t;
}

// Floats that Radiance RGBE stores exactly: per pixel the largest channel sets
// the exponent and the others are multiples of its 1/256 steps.
CZYNTexture MakeFloatImage(ZYNTexLibPixelFormat format, uint32_t w, uint32_t h)
{
    // The MakeImage pattern is overwritten pixel by pixel below; the colour space is linear, so
    // these floats are meant to reach a Radiance file unchanged.
    CZYNTexture t = MakeImage(format, SignedFloat, eLinearRGB, w, h);
    const uint32_t channels = GetChannelCount(format);
    for (uint32_t p = 0; p < w * h; ++p) {
        // The scale halves with p mod 4: pixel 0 gets 1, pixel 1 gets 0.5, pixel 2 gets 0.25,
        // pixel 3 gets 0.125, and then the cycle repeats.
        const float scale = 1.0f / float(1u << (p % 4));
        // Red is always the largest colour channel, because (p % 7) / 8 is at most 0.75 and the
        // blue factor is 0.5. Pixel 5, for example, gets 0.5, 0.3125, 0.25 and alpha 0.75, all
        // multiples of 0.5 / 256, so RGBE holds them exactly.
        const float values[4] = {scale, scale * float(p % 7) / 8.0f, scale * 0.5f, 0.75f};
        // Copies channels * 4 bytes into the pixel at p * channels * 4. An RGB texture therefore
        // takes only the first three values, and only RGBA textures store the 0.75 alpha.
        std::memcpy(t.Data.data() + size_t(p) * channels * 4, values, channels * 4);
    }
    return t;
}

// Copies n bytes starting at p into a vector, so a slice of a texture's Data can be compared with
// an ImageMagick dump.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

// Reports whether the target's folder holds a file that IsSaveTemporaryName accepts and whose name
// starts with a dot, the target's file name and another dot. For out.zyn that matches names such
// as .out.zyn.123-0.zyntmp. rfind with position 0 matches only at the start, so it is a prefix
// test. Temporaries of other targets in the same folder do not count.
bool LeftoverTemporaries(const std::string& path)
{
    const std::filesystem::path target(path);
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        if (IsSaveTemporaryName(entry.path().filename().string()) &&
            entry.path().filename().string().rfind("." + target.filename().string() + ".", 0) == 0)
            return true;
    return false;
}

// ---- Surface images written directly -------------------------------------

struct SSurfaceCase {
    const char* Name;
    ZYNTexLibPixelFormat Format;
    uint32_t ChannelType;
    // Used exactly as written, case included: the Rgba8UnsignedBytePng row gives PNG in capitals,
    // and that save must still succeed and read back as RGBA.
    const char* Extension;
    const char* DumpMap; // null: lossy, compare format and size only
};

void PrintTo(const SSurfaceCase& c, std::ostream* os) { *os << c.Name; }

// Each writer gets 8-bit RGB and, where the file holds alpha, RGBA. JPEG also gets RGBA8, and its
// file reads back as RGB8, so the alpha is dropped there.
const SSurfaceCase kDirectSurfaces[] = {
    {"Rgb8Png", PixelFormats::RGB8, UnsignedByteNorm, "png", "rgb"},
    {"Rgba8Png", PixelFormats::RGBA8, UnsignedByteNorm, "png", "rgba"},
    {"Rgba8UnsignedBytePng", PixelFormats::RGBA8, UnsignedByte, "PNG", "rgba"},
    {"Rgb8Bmp", PixelFormats::RGB8, UnsignedByteNorm, "bmp", "rgb"},
    {"Rgb8Tga", PixelFormats::RGB8, UnsignedByteNorm, "tga", "rgb"},
    {"Rgba8Tga", PixelFormats::RGBA8, UnsignedByteNorm, "tga", "rgba"},
    {"Rgb8Jpeg", PixelFormats::RGB8, UnsignedByteNorm, "jpg", nullptr},
    {"Rgba8Jpeg", PixelFormats::RGBA8, UnsignedByteNorm, "jpeg", nullptr},
};

class SurfaceDirect : public ::testing::TestWithParam<SSurfaceCase> {};

// Saves a 7 x 5 patterned surface. For the lossless writers, ImageMagick's dump in the row's
// channel map must equal the texture's bytes exactly. JPEG is checked only for reading back as 7 x
// 5 RGB8 from our reader and as 7 * 5 * 3 = 105 bytes from ImageMagick.
TEST_P(SurfaceDirect, ImageMagickReadsBackTheSamples)
{
    const SSurfaceCase& c = GetParam();
    const CZYNTexture t = MakeImage(c.Format, c.ChannelType, esRGB, 7, 5);
    // Taken before the save, so the check after it shows that SaveSurfaceImage left the texture's
    // bytes as they were, even when an RGBA texture goes to a three-channel JPEG.
    const CZYNTexture before = t;
    const std::string path = OutputPath(std::string("surface_") + c.Name + "." + c.Extension);
    ASSERT_TRUE(t.SaveSurfaceImage(path, 0, 0, 0).Ok());
    EXPECT_EQ(t.Data, before.Data);
    if (c.DumpMap) {
        EXPECT_EQ(ImageMagickDump(path, c.DumpMap, 8), t.Data);
    } else {
        const CZYNTexture back(path);
        EXPECT_EQ(back.GetPixelFormat(), PixelFormats::RGB8);
        EXPECT_EQ(back.Header.Width, 7u);
        EXPECT_EQ(back.Header.Height, 5u);
        EXPECT_EQ(ImageMagickDump(path, "rgb", 8).size(), 7u * 5u * 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceDirect, ::testing::ValuesIn(kDirectSurfaces),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SurfaceHdr, FloatRgbAndRgbaAreWrittenWithoutConversion)
{
    // Both float layouts go to HDR, which stores three channels; the RGBA one must read back as
    // RGB32 too, without its 0.75 alpha.
    for (ZYNTexLibPixelFormat format : {PixelFormats::RGB32, PixelFormats::RGBA32}) {
        const CZYNTexture t = MakeFloatImage(format, 9, 4);
        const uint32_t channels = GetChannelCount(format);
        const std::string path = OutputPath("surface_float" + std::to_string(channels) + ".hdr");
        ASSERT_TRUE(t.SaveSurfaceImage(path, 0, 0, 0).Ok());
        const CZYNTexture back(path);
        ASSERT_EQ(back.GetPixelFormat(), PixelFormats::RGB32);
        // A 16-bit dump, 9 * 4 pixels * 3 channels * 2 bytes = 216 bytes. ImageMagick is given
        // -set colorspace sRGB for this read, and its samples are then compared straight against
        // the linear floats.
        const std::vector<uint8_t> dump = ImageMagickDump(path, "rgb", 16, "-set colorspace sRGB");
        ASSERT_EQ(dump.size(), 9u * 4u * 3u * 2u);
        for (uint32_t p = 0; p < 9 * 4; ++p)
            for (uint32_t ch = 0; ch < 3; ++ch) {
                float expected, ours;
                // The source is indexed with its own channel count, 3 or 4, and the read-back with
                // 3, so the RGBA case skips its alpha.
                std::memcpy(&expected, t.Data.data() + (p * channels + ch) * 4, 4);
                std::memcpy(&ours, back.Data.data() + (p * 3 + ch) * 4, 4);
                // Exact float equality holds only because MakeFloatImage chose values that RGBE
                // stores without rounding.
                EXPECT_EQ(ours, expected) << "pixel " << p << " channel " << ch;
                // Two bytes, low byte first, scaled to 0..1. Every source value is at most 1, so
                // the tolerance of one 16-bit step covers only the dump's own rounding.
                const float theirs = float(dump[(p * 3 + ch) * 2] | dump[(p * 3 + ch) * 2 + 1] << 8) / 65535.0f;
                EXPECT_NEAR(theirs, expected, 1.0f / 65535.0f) << "pixel " << p << " channel " << ch;
            }
    }
}

// Radiance HDR holds linear light: an 8-bit texture is linearised on the way
// when it is sRGB and written as it is when linear, as ImageMagick reads it.
TEST(SurfaceHdr, EightBitTexturesAreWrittenLinear)
{
    const uint8_t levels[] = {0, 32, 64, 128, 188, 255};
    // The same bytes are written once marked sRGB and once marked linear; only the sRGB copy
    // should be curved on its way to HDR.
    for (const uint32_t space : {uint32_t(esRGB), uint32_t(eLinearRGB)}) {
        CZYNTexture t = MakeImage(PixelFormats::RGB8, UnsignedByteNorm, space, 6, 1);
        // Byte i takes levels[i / 3], so pixel p's three channels all hold levels[p] and each
        // pixel is a grey.
        for (uint32_t i = 0; i < 18; ++i)
            t.Data[i] = levels[i / 3];
        const std::string path = OutputPath(space == esRGB ? "srgb8.hdr" : "linear8.hdr");
        ASSERT_TRUE(t.SaveSurfaceImage(path, 0, 0, 0).Ok());
        const std::vector<uint8_t> dump = ImageMagickDump(path, "rgb", 16, "-set colorspace sRGB");
        ASSERT_EQ(dump.size(), 6u * 3u * 2u);
        for (uint32_t p = 0; p < 6; ++p) {
            const float v = float(levels[p]) / 255.0f;
            // The sRGB decoding curve. For level 188, v = 0.737 and ((0.737 + 0.055) / 1.055)^2.4
            // is about 0.503; the linear copy expects 0.737 itself.
            const float expected =
                space == esRGB ? (v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f)) : v;
            // Only the red sample of pixel p is read; its three 16-bit samples start at byte p *
            // 6.
            const float theirs = float(dump[p * 6] | dump[p * 6 + 1] << 8) / 65535.0f;
            // RGBE keeps 8 bits of mantissa.
            EXPECT_NEAR(theirs, expected, expected / 128.0f + 1.0f / 65535.0f) << "level " << int(levels[p]);
        }
    }
}

// Radiance HDR holds linear light whatever the texture's channels: half and
// float textures in sRGB or BT.709 and their HDR block encodings are
// linearised as 16-bit ones are; a linear float texture is written as it is.
// The copy, read back by stb_image and by ImageMagick (up to 1), holds the
// texture's linear values to the 8 bits of RGBE's mantissa.
struct SLinearCopyCase {
    const char* Name;
    ZYNTexLibPixelFormat Format;
    uint32_t ChannelType;
    uint32_t ColourSpace;
};

void PrintTo(const SLinearCopyCase& c, std::ostream* os) { *os << c.Name; }

// Pixel formats built from channel letters and bit widths: a single 16-bit or 32-bit luminance
// channel, two 16-bit red and green channels, and 11-11-10 bits of red, green and blue.
constexpr ZYNTexLibPixelFormat kL16 = MakePixelFormat('l', 0, 0, 0, 16, 0, 0, 0);
constexpr ZYNTexLibPixelFormat kL32 = MakePixelFormat('l', 0, 0, 0, 32, 0, 0, 0);
constexpr ZYNTexLibPixelFormat kRG16 = MakePixelFormat('r', 'g', 0, 0, 16, 16, 0, 0);
constexpr ZYNTexLibPixelFormat kR11G11B10 = MakePixelFormat('r', 'g', 'b', 0, 11, 11, 10, 0);

// Each row is a layout, channel type and colour space into which the 32 x 8 grey float image is
// transcoded before the result is saved as HDR.
const SLinearCopyCase kLinearCopies[] = {
    {"HalfRgbaInSRGB", PixelFormats::RGBA16, SignedFloat, esRGB},
    {"FloatRgbaInSRGB", PixelFormats::RGBA32, SignedFloat, esRGB},
    {"FloatRgbInSRGB", PixelFormats::RGB32, SignedFloat, esRGB},
    {"HalfRgInSRGB", kRG16, SignedFloat, esRGB},
    {"HalfLuminanceInSRGB", kL16, SignedFloat, esRGB},
    {"FloatLuminanceInSRGB", kL32, SignedFloat, esRGB},
    {"FloatRgbaInBT709", PixelFormats::RGBA32, SignedFloat, eBT709},
    {"HalfRgbaInBT2020", PixelFormats::RGBA16, SignedFloat, eBT2020},
    {"HdrAstcInSRGB", ASTC_4x4, SignedFloat, esRGB},
    {"HdrZyntcInSRGB", ZYNTCII_HDR_8bpp, SignedFloat, esRGB},
    // Linearised before as now.
    {"PackedFloatInSRGB", kR11G11B10, UnsignedFloat, esRGB},
    {"Unorm16RgbaInSRGB", PixelFormats::RGBA16, UnsignedShortNorm, esRGB},
    {"HalfRgbaLinear", PixelFormats::RGBA16, SignedFloat, eLinearRGB},
    {"FloatRgbLinear", PixelFormats::RGB32, SignedFloat, eLinearRGB},
};

class SurfaceHdrLinear : public ::testing::TestWithParam<SLinearCopyCase> {};

TEST_P(SurfaceHdrLinear, HoldsTheLinearValuesOfTheTexture)
{
    const SLinearCopyCase& c = GetParam();
    // Grey columns of a few linear values, four texels wide so that blocks
    // hold one value each: dark, mid grey, white and beyond.
    const float levels[] = {0.002f, 0.0625f, 0.18f, 0.5f, 1.0f, 3.0f, 20.0f, 0.25f};
    // 32 texels wide, so the 8 levels each fill a column band 4 texels wide. Texel p gets levels[p
    // % 32 / 4]; for example, p = 37 has x = 5, falls in band 1 and gets 0.0625. All 8 rows repeat
    // the same values.
    constexpr uint32_t kWidth = 32, kHeight = 8;
    // Starts as linear float RGB, so the transcode below applies each case's curve and channel
    // type to known linear values.
    CZYNTexture t = MakeImage(PixelFormats::RGB32, SignedFloat, eLinearRGB, kWidth, kHeight);
    for (uint32_t p = 0; p < kWidth * kHeight; ++p) {
        const float grey = levels[p % kWidth / 4];
        const float rgb[3] = {grey, grey, grey};
        std::memcpy(t.Data.data() + size_t(p) * 12, rgb, 12);
    }
    STranscodeOptions encode;
    encode.PixelFormat = c.Format;
    // Every entry of the transcode's channel types is set to the case's type.
    std::fill(std::begin(encode.ChannelTypes), std::end(encode.ChannelTypes), c.ChannelType);
    encode.ColourSpace = c.ColourSpace;
    encode.Quality = 1;
    ASSERT_TRUE(TranscodeTexture(t, encode).Ok());
    // The encoded texture must now carry the case's colour space rather than the linear one it
    // started in, because the save is expected to linearise from that space.
    ASSERT_EQ(t.GetColourSpace(), c.ColourSpace);

    // The texture's own linear values, as it decodes to them.
    CZYNTexture linear = t;
    // Decoding a copy to linear float RGB gives the reference. The HDR copy is judged against what
    // this texture decodes to, not against the original levels, so codec error does not count
    // against the writer.
    STranscodeOptions decode;
    decode.PixelFormat = PixelFormats::RGB32;
    std::fill(std::begin(decode.ChannelTypes), std::end(decode.ChannelTypes), uint32_t(SignedFloat));
    decode.ColourSpace = eLinearRGB;
    ASSERT_TRUE(TranscodeTexture(linear, decode).Ok());

    const std::string path = OutputPath(std::string("linear_copy_") + c.Name + ".hdr");
    // The encoded texture itself is saved, so the writer must do the decoding and linearising on
    // its own.
    ASSERT_TRUE(t.SaveSurfaceImage(path, 0, 0, 0).Ok());
    const CZYNTexture back(path);
    ASSERT_EQ(back.GetPixelFormat(), PixelFormats::RGB32);
    // Both buffers must be 32 * 8 texels * 3 floats * 4 bytes = 3072 bytes, which keeps the texel
    // loop inside each of them.
    ASSERT_EQ(back.Data.size(), linear.Data.size());
    const std::vector<uint8_t> dump = ImageMagickDump(path, "rgb", 16, "-set colorspace sRGB");
    ASSERT_EQ(dump.size(), size_t(kWidth) * kHeight * 3 * 2);
    for (uint32_t p = 0; p < kWidth * kHeight; ++p) {
        float expected[3];
        std::memcpy(expected, linear.Data.data() + size_t(p) * 12, 12);
        // RGBE truncates each channel to an 8-bit step of the texel's largest.
        const float step = std::max({expected[0], expected[1], expected[2]}) / 128.0f;
        for (uint32_t ch = 0; ch < 3; ++ch) {
            float ours;
            std::memcpy(&ours, back.Data.data() + (size_t(p) * 3 + ch) * 4, 4);
            EXPECT_NEAR(ours, expected[ch], step) << "texel " << p << " channel " << ch;
            const float theirs = float(dump[(p * 3 + ch) * 2] | dump[(p * 3 + ch) * 2 + 1] << 8) / 65535.0f;
            // ImageMagick's 16-bit samples stop at 1, so for the levels 3 and 20 the dump is
            // compared against 1.
            EXPECT_NEAR(theirs, std::min(expected[ch], 1.0f), step + 1.0f / 65535.0f)
                << "texel " << p << " channel " << ch;
        }
        // Block formats are checked only against their own decoding; uncompressed ones must also
        // keep the level they were given.
        if (!IsCompressedFormat(c.Format)) {
            const float grey = levels[p % kWidth / 4];
            // 16-bit unsigned normalised channels cannot hold more than 1, so the levels 3 and 20
            // are expected back as 1.
            const float kept = c.ChannelType == UnsignedShortNorm ? std::min(grey, 1.0f) : grey;
            // Half floats keep 11 bits, the packed ones 6 or 7, which the curve may widen up to 2.5 times.
            const float precision = c.Format == kR11G11B10 ? 0x1p-4f : 0x1p-8f;
            // Level 20 in half floats may be off by 20 * 2^-8 + 1e-6, about 0.078; in 11-11-10 it
            // may be off by 20 * 2^-4 = 1.25.
            EXPECT_NEAR(expected[0], kept, kept * precision + 1e-6f) << "texel " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SurfaceHdrLinear, ::testing::ValuesIn(kLinearCopies),
                         [](const auto& info) { return std::string(info.param.Name); });

// A copy of a large image converts a band of rows at a time; its rows must be
// those that copies of the image's parts give, a band boundary included. The
// width divides no band evenly, and the parts are each converted at once.
TEST(SurfaceHdr, ALargeImageCopiesAsItsPartsDo)
{
    // 700 rows, split at 350 into two parts of 350 rows. At 1531 texels a row and 16 bytes a
    // texel, the whole image is 17,147,200 bytes.
    constexpr uint32_t kWidth = 1531, kHeight = 700, kSplit = 350;
    CZYNTexture whole = MakeImage(PixelFormats::RGBA32, SignedFloat, esRGB, kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Red runs from 4/1531 up to 4 along a row, green from 0 to 699/700 down the image,
            // and blue through 97 steps up to 2. Every row therefore differs, and several values
            // exceed 1.
            const float rgba[4] = {float(x + 1) * 4.0f / kWidth, float(y) / kHeight,
                                   float((x * 7 + y * 13) % 97) / 48.0f, 1.0f};
            std::memcpy(whole.Data.data() + (size_t(y) * kWidth + x) * 16, rgba, 16);
        }
    // Builds a texture of only the given rows, copied from whole at byte offset first * 1531 * 16.
    // part(350, 350), for example, starts at byte 8,573,600.
    const auto part = [&](uint32_t first, uint32_t rows) {
        CZYNTexture t = MakeImage(PixelFormats::RGBA32, SignedFloat, esRGB, kWidth, rows);
        std::memcpy(t.Data.data(), whole.Data.data() + size_t(first) * kWidth * 16, t.Data.size());
        return t;
    };
    std::vector<uint8_t> parts;
    // Each part is saved and read back on its own, and the read-back bytes are appended in row
    // order to form the expected whole.
    for (const auto& [first, rows] : {std::pair{0u, kSplit}, std::pair{kSplit, kHeight - kSplit}}) {
        const std::string path = OutputPath("large_part_" + std::to_string(first) + ".hdr");
        ASSERT_TRUE(part(first, rows).SaveSurfaceImage(path, 0, 0, 0).Ok());
        const CZYNTexture back(path);
        parts.insert(parts.end(), back.Data.begin(), back.Data.end());
    }
    const std::string path = OutputPath("large_whole.hdr");
    ASSERT_TRUE(whole.SaveSurfaceImage(path, 0, 0, 0).Ok());
    const CZYNTexture back(path);
    // 1531 * 700 texels * 3 floats * 4 bytes: HDR reads back as RGB32 without alpha.
    ASSERT_EQ(back.Data.size(), size_t(kWidth) * kHeight * 12);
    // The comparison is done with ==, so a failure reports no byte-by-byte dump of the two 12 MB
    // vectors.
    EXPECT_TRUE(back.Data == parts);
}

TEST(SurfaceSelection, WritesTheRequestedSliceMemberAndFace)
{
    // A 4 x 4 x 4 RGBA8 volume. Each slice is 4 * 4 * 4 = 64 bytes, so slice 2 starts at byte 128.
    const CZYNTexture volume = MakeImage(PixelFormats::RGBA8, UnsignedByteNorm, esRGB, 4, 4, 4);
    const std::string slicePath = OutputPath("surface_slice2.png");
    ASSERT_TRUE(volume.SaveSurfaceImage(slicePath, 0, 0, 2).Ok());
    EXPECT_EQ(ImageMagickDump(slicePath, "rgba", 8), Bytes(volume.Data.data() + 2 * 64, 64));
    const std::string outside = OutputPath("surface_slice4.png");
    // Slices run from 0 to 3; asking for slice 4 must fail and must not leave a file behind.
    EXPECT_FALSE(volume.SaveSurfaceImage(outside, 0, 0, 4).Ok());
    EXPECT_FALSE(FileExists(outside));

    // 3 x 2 RGB8 faces, in 2 array members of 6 faces each. The chosen surface is 3 * 2 * 3 = 18
    // bytes, taken from GetDataPtr with the same member and face the save was given.
    const CZYNTexture cube = MakeImage(PixelFormats::RGB8, UnsignedByteNorm, esRGB, 3, 2, 1, 2, 6);
    const std::string facePath = OutputPath("surface_member1_face3.tga");
    ASSERT_TRUE(cube.SaveSurfaceImage(facePath, 1, 3, 0).Ok());
    EXPECT_EQ(ImageMagickDump(facePath, "rgb", 8), Bytes(cube.GetDataPtr(0, 1, 3, 0), 18));
}

// Holds the whole texture by value, so each row's texture is built when the table is built.
struct SRefusedSurface {
    const char* Name;
    CZYNTexture Texture;
    const char* File;
    uint32_t Member, Face, Slice;
};

void PrintTo(const SRefusedSurface& c, std::ostream* os) { *os << c.Name; }

// Channel type 0 is passed as it stands. Each row is refused for a single reason: no data, a
// format with no writer (GIF), an unknown extension (WebP), or a member, face or slice one past
// the last.
const SRefusedSurface kRefusedSurfaces[] = {
    {"NoData", CZYNTexture(), "refused_nodata.png", 0, 0, 0},
    {"GifIsNotWritten", MakeImage(PixelFormats::RGBA8, 0, esRGB, 2, 2), "refused.gif", 0, 0, 0},
    {"UnknownExtension", MakeImage(PixelFormats::RGBA8, 0, esRGB, 2, 2), "refused.webp", 0, 0, 0},
    {"MemberOutOfRange", MakeImage(PixelFormats::RGBA8, 0, esRGB, 2, 2, 1, 2), "refused_member.png", 2, 0, 0},
    {"FaceOutOfRange", MakeImage(PixelFormats::RGBA8, 0, esRGB, 2, 2, 1, 1, 6), "refused_face.png", 0, 6, 0},
    {"SliceOutOfRange", MakeImage(PixelFormats::RGBA8, 0, esRGB, 2, 2, 3), "refused_slice.png", 0, 0, 3},
};

class SurfaceRefused : public ::testing::TestWithParam<SRefusedSurface> {};

TEST_P(SurfaceRefused, WritesNoFile)
{
    // The file is removed first, so the check after the save sees only a file that this save could
    // have made.
    const std::string path = OutputPath(GetParam().File);
    std::remove(path.c_str());
    const SRefusedSurface& c = GetParam();
    EXPECT_FALSE(c.Texture.SaveSurfaceImage(path, c.Member, c.Face, c.Slice).Ok());
    EXPECT_FALSE(FileExists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceRefused, ::testing::ValuesIn(kRefusedSurfaces),
                         [](const auto& info) { return std::string(info.param.Name); });

// A linear texture must be converted to sRGB first: whether the transcoder
// accepts that decides whether a file appears; a refusal never leaves one and
// never touches a file that was already there.
TEST(SurfaceConversion, TheTranscoderDecidesAndARefusalLeavesNoFile)
{
    const CZYNTexture linear = MakeImage(PixelFormats::RGBA8, UnsignedByteNorm, eLinearRGB, 4, 4);
    CZYNTexture probe = linear;
    STranscodeOptions options;
    options.PixelFormat = PixelFormats::RGBA8;
    for (uint32_t& type : options.ChannelTypes)
        type = UnsignedByte;
    options.ColourSpace = esRGB;
    // The save must follow the transcoder's answer for this exact request: succeed and write the
    // probe's bytes, or fail.
    const bool converts = TranscodeTexture(probe, options).Ok();

    const std::string path = OutputPath("surface_linear.png");
    // Four placeholder bytes, so a refusal can be seen to have left an existing file alone.
    WriteBytes(path, {'k', 'e', 'e', 'p'});
    EXPECT_EQ(linear.SaveSurfaceImage(path, 0, 0, 0).Ok(), converts);
    if (converts)
        EXPECT_EQ(ImageMagickDump(path, "rgba", 8), probe.Data);
    else
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Whichever way it went, no temporary of this target may remain.
    EXPECT_FALSE(LeftoverTemporaries(path));
}

TEST(SurfaceConversion, RGBMAndRGBDDecodeWithTheirOwnRange)
{
    // Linear values up to the range of 8: the preview shows what decoding the
    // texture gives, not the values divided by the range.
    CZYNTexture source = MakeImage(PixelFormats::RGB32, SignedFloat, eLinearRGB, 4, 2);
    // Eight values from 0.02 up to 7.5, all under the range of 8. Pixel p's channel c takes
    // values[(p + c) % 8], so each pixel's three channels differ.
    const float values[8] = {0.02f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f, 3.0f, 7.5f};
    for (uint32_t p = 0; p < 8; ++p)
        for (uint32_t c = 0; c < 3; ++c) {
            const float v = values[(p + c) % 8];
            std::memcpy(source.Data.data() + (p * 3 + c) * 4, &v, 4);
        }
    for (ZYNTexLibPixelFormat format : {ZYNTexLibPixelFormat(RGBM), ZYNTexLibPixelFormat(RGBD)}) {
        CZYNTexture encoded = source;
        STranscodeOptions options;
        options.PixelFormat = format;
        for (uint32_t& type : options.ChannelTypes)
            type = UnsignedByteNorm;
        options.ColourSpace = eLinearRGB;
        // Each value encodes within the range of 8 given here.
        options.MaxRange = 8.0f;
        ASSERT_TRUE(TranscodeTexture(encoded, options).Ok());
        // What the transcoder decodes the texture to, as the preview's format.
        CZYNTexture decoded = encoded;
        // The same options are reused to decode to RGB8 with UnsignedByte channels in sRGB, the
        // form the preview is compared in, with the range cleared.
        options.PixelFormat = PixelFormats::RGB8;
        for (uint32_t& type : options.ChannelTypes)
            type = UnsignedByte;
        options.ColourSpace = esRGB;
        options.MaxRange = 0.0f;
        ASSERT_TRUE(TranscodeTexture(decoded, options).Ok());
        // The file is named by the format's numeric value, so RGBM and RGBD write different files.
        const std::string path = OutputPath("surface_range_" + std::to_string(format) + ".png");
        ASSERT_TRUE(encoded.SaveSurfaceImage(path, 0, 0, 0).Ok());
        const std::vector<uint8_t> preview = ImageMagickDump(path, "rgb", 8);
        // The saved preview must equal the transcoder's own decoding byte for byte.
        EXPECT_EQ(preview, decoded.Data) << format;
        // 0.5 linear is sRGB 188 (within the codec's error); a preview that
        // lost the range shows it about 8 times darker.
        ASSERT_EQ(preview.size(), 4u * 2u * 3u);
        // Index 9 is pixel 3's red channel, which took values[(3 + 0) % 8] = 0.5.
        EXPECT_NEAR(preview[3 * 3], 188, 3) << format;
    }
}

// ---- SaveFile ------------------------------------------------------------

// Each container with each colour space, written and read back: the file
// reads back in the colour space GetSavedColourSpace predicts, which is the
// texture's own wherever the container has a code that keeps it. ETC1 in
// KTX 1.1 keeps sRGB under the ETC2 sRGB code (its blocks are ETC2 blocks).
TEST(SaveFile, ColourSpaceReadBackIsWhatTheContainerRecords)
{
    // Space is the texture's colour space; ReadBack is what GetSavedColourSpace must predict and
    // what reading the file back must give.
    struct SCase {
        const char* Name;
        const char* Extension;
        ZYNTexLibPixelFormat Format;
        uint32_t Space, ReadBack;
        ZYNTexLibPixelFormat ReadFormat; // 0: the same format
        bool Legacy = false;             // SaveLegacyFile rather than SaveFile
    };
    const ZYNTexLibPixelFormat RGBA8 = PixelFormats::RGBA8, RGB8 = PixelFormats::RGB8;
    // Where ReadBack differs from Space (EAC in sRGB, ASTC files, DDS RGB8 in sRGB, and legacy
    // files), the container has no code for the texture's space and the file reads back linear.
    const SCase cases[] = {
        {"ktx rgba8 sRGB", "ktx", RGBA8, esRGB, esRGB, 0},
        {"ktx rgba8 linear", "ktx", RGBA8, eLinearRGB, eLinearRGB, 0},
        {"ktx ETC1 sRGB as ETC2", "ktx", ETC1, esRGB, esRGB, ETC2_RGB},
        {"ktx ETC1 linear", "ktx", ETC1, eLinearRGB, eLinearRGB, 0},
        {"ktx EAC R11 sRGB", "ktx", EAC_R11, esRGB, eLinearRGB, 0},
        {"ktx EAC RG11 sRGB", "ktx", EAC_RG11, esRGB, eLinearRGB, 0},
        {"ktx BC1 sRGB", "ktx", BC1, esRGB, esRGB, 0},
        {"ktx2 rgba8 sRGB", "ktx2", RGBA8, esRGB, esRGB, 0},
        {"ktx2 rgba8 linear", "ktx2", RGBA8, eLinearRGB, eLinearRGB, 0},
        {"ktx2 EAC R11 sRGB", "ktx2", EAC_R11, esRGB, eLinearRGB, 0},
        {"ktx2 UASTC sRGB", "ktx2", BASISU_UASTC, esRGB, esRGB, 0},
        {"ktx2 UASTC linear", "ktx2", BASISU_UASTC, eLinearRGB, eLinearRGB, 0},
        {"dds BC1 sRGB", "dds", BC1, esRGB, esRGB, 0},
        {"dds BC1 linear", "dds", BC1, eLinearRGB, eLinearRGB, 0},
        {"dds rgb8 linear", "dds", RGB8, eLinearRGB, eLinearRGB, 0},
        {"dds rgb8 sRGB, no DXGI code", "dds", RGB8, esRGB, eLinearRGB, 0},
        {"dds rgba8 sRGB", "dds", RGBA8, esRGB, esRGB, 0},
        {"astc sRGB", "astc", ASTC_4x4, esRGB, eLinearRGB, 0},
        {"astc linear", "astc", ASTC_4x4, eLinearRGB, eLinearRGB, 0},
        {"basis UASTC sRGB", "basis", BASISU_UASTC, esRGB, esRGB, 0},
        {"basis UASTC linear", "basis", BASISU_UASTC, eLinearRGB, eLinearRGB, 0},
        {"zyn ETC1 sRGB", "zyn", ETC1, esRGB, esRGB, 0},
        {"zyn EAC R11 BT.709", "zyn", EAC_R11, eBT709, eBT709, 0},
        // The legacy types name no colour space (their sRGB types are never written).
        {"legacy rgba8 sRGB", "zyn", RGBA8, esRGB, eLinearRGB, 0, true},
        {"legacy rgba8 linear", "zyn", RGBA8, eLinearRGB, eLinearRGB, 0, true},
        {"legacy ETC1 BT.709", "zyn", ETC1, eBT709, eLinearRGB, 0, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = MakeImage(c.Format, UnsignedByteNorm, c.Space, 8, 8);
        if (c.Format == ASTC_4x4)
            std::fill(t.Data.begin(), t.Data.end(), uint8_t(0)); // plain LDR blocks
        // Turns the case name into a file name by making every character other than a letter or
        // digit an underscore; "ktx rgba8 sRGB" becomes ktx_rgba8_sRGB.
        std::string name = c.Name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        const std::string path = OutputPath(name + "." + c.Extension);
        // The prediction is asked for before the save, with the same path and the same legacy
        // choice the save then uses.
        const SSavedColourSpace predicted = t.GetSavedColourSpace(path, c.Legacy);
        EXPECT_EQ(predicted.ColourSpace, c.ReadBack);
        ASSERT_TRUE(c.Legacy ? t.SaveLegacyFile(path).Ok() : t.SaveFile(path).Ok());
        const CZYNTexture back(path);
        ASSERT_FALSE(back.Data.empty());
        EXPECT_EQ(back.GetColourSpace(), c.ReadBack);
        EXPECT_EQ(back.GetPixelFormat(), c.ReadFormat ? c.ReadFormat : c.Format);
        // The bytes must come back unchanged, even where the colour space, or for ETC1 in KTX 1.1
        // the format code, is recorded differently.
        EXPECT_EQ(back.Data, t.Data);
    }
}

// What each container has room for: the format its writer has a code for
// and the shape its files describe. A refusal names the container, what it
// cannot hold and the containers that can; where the container's files have
// a code for the format that this writer does not write, it says so instead.
// The save writes nothing.
TEST(SaveFile, ContainersRefuseWhatTheyCannotHold)
{
    // Brace order is W, H, D, Levels, Members, Faces, which differs from MakeImage's depth,
    // members, faces. So {8, 8, 1, 4} means four MIP levels, {8, 8, 1, 1, 3} three array members
    // and {8, 8, 1, 1, 1, 6} six faces.
    struct SShape {
        uint32_t W = 8, H = 8, D = 1, Levels = 1, Members = 1, Faces = 1;
    };
    struct SCase {
        const char* Path;
        bool Legacy;
        ZYNTexLibPixelFormat Format;
        uint32_t Type;
        SShape Shape;
        // Exact and Before stand for ZYNTexLibHoldsCheck::AsItIs and BeforeEncoding; only refusals
        // made with Exact are also tried as real saves below.
        ZYNTexLibHoldsCheck Check;
        std::string Detail; // empty: held
        // Linear unless a row says otherwise; only four ASTC rows give sRGB.
        uint32_t ColourSpace = eLinearRGB;
    };
    const ZYNTexLibHoldsCheck Exact = ZYNTexLibHoldsCheck::AsItIs, Before = ZYNTexLibHoldsCheck::BeforeEncoding;
    // R32 is a single 32-bit red channel; each name below spells its layout from its channel
    // letters and bit widths.
    const ZYNTexLibPixelFormat RGBA8 = PixelFormats::RGBA8, R32 = MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0);
    const ZYNTexLibPixelFormat A2B10G10R10 = MakePixelFormat('a', 'b', 'g', 'r', 2, 10, 10, 10),
                               A2R10G10B10 = MakePixelFormat('a', 'r', 'g', 'b', 2, 10, 10, 10),
                               B5G6R5 = MakePixelFormat('b', 'g', 'r', 0, 5, 6, 5, 0),
                               R4G4 = MakePixelFormat('r', 'g', 0, 0, 4, 4, 0, 0),
                               X4R4G4B4 = MakePixelFormat('x', 'r', 'g', 'b', 4, 4, 4, 4),
                               B10G11R11 = MakePixelFormat('b', 'g', 'r', 0, 10, 11, 11, 0),
                               D16 = MakePixelFormat('d', 0, 0, 0, 16, 0, 0, 0),
                               D32 = MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0),
                               D24S8 = MakePixelFormat('d', 's', 0, 0, 24, 8, 0, 0),
                               X24S8D32 = MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0),
                               BGRA8 = MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8);
    // Builds the refusal for a format the container's files have a code for but the writer does
    // not emit. Given "KTX 2.0 files can hold R4 G4" and "ZYN", it yields "KTX 2.0 files can hold
    // R4 G4, but this tool does not write it to them; it writes it to ZYN files".
    const auto notWritten = [](const std::string& held, const std::string& others) {
        return held + ", but this tool does not write it to them; it writes it to " + others + " files";
    };
    // Held rows, with an empty detail, sit beside refusals for the same container, so each limit
    // is pinned on both sides; ASTC, for example, holds an 8 x 8 x 2 volume but not 4 levels, 6
    // faces or 3 members. a.h and a.png name none of the listed containers and are held even for
    // shapes every GPU container refuses.
    const SCase cases[] = {
        {"a.astc", false, ASTC_4x4, UnsignedByteNorm, {8, 8, 1, 4}, Exact,
         "ASTC files cannot hold several MIP levels (this texture has 4); ZYN, KTX 1.1 or KTX 2.0 files can"},
        {"a.astc", false, ASTC_4x4, UnsignedByteNorm, {8, 8, 1, 1, 1, 6}, Exact,
         "ASTC files cannot hold cube faces (this texture has 6); ZYN, KTX 1.1 or KTX 2.0 files can"},
        {"a.astc", false, ASTC_4x4, UnsignedByteNorm, {8, 8, 1, 1, 3}, Exact,
         "ASTC files cannot hold array members (this texture has 3); ZYN, KTX 1.1 or KTX 2.0 files can"},
        {"a.astc", false, ASTC_4x4, UnsignedByteNorm, {8, 8, 2}, Exact, ""},
        {"a.astc", false, RGBA8, UnsignedByteNorm, {}, Exact,
         "ASTC files cannot hold R8 G8 B8 A8; ZYN, KTX 1.1, KTX 2.0 or DDS files can"},
        {"a.basis", false, BC1, UnsignedByteNorm, {}, Before,
         "BASIS files cannot hold BC1; ZYN, KTX 1.1, KTX 2.0 or DDS files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 4, 3}, Exact,
         "BASIS files cannot hold a volume with several MIP levels (this texture is 4 slices deep, with 3 levels); "
         "ZYN or KTX 2.0 files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 4}, Exact, ""},
        {"a.dds", false, ASTC_4x4, UnsignedByteNorm, {}, Before,
         "DDS files cannot hold ASTC 4x4; ZYN, KTX 1.1, KTX 2.0 or ASTC files can"},
        {"a.dds", false, ZYNTCII_2bpp, UnsignedByteNorm, {}, Before,
         "DDS files cannot hold ZYNTCII 2bpp; ZYN, KTX 1.1 or KTX 2.0 files can"},
        {"a.ktx2", false, RGBM, UnsignedByteNorm, {}, Before, "KTX 2.0 files cannot hold RGBM; ZYN files can"},
        // GL_RED with GL_UNSIGNED_INT, which the writer does not choose.
        {"a.ktx", false, R32, UnsignedIntegerNorm, {}, Before,
         notWritten("KTX 1.1 files can hold R32 with channel type UIN", "ZYN")},
        {"a.ktx", false, R32, SignedShortNorm, {}, Before,
         "KTX 1.1 files cannot hold R32 with channel type SSN; ZYN files can"},
        {"a.ktx", false, R32, SignedFloat, {}, Exact, ""},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 4, 1, 1, 1, 6}, Exact,
         "KTX 1.1 files cannot hold cube faces that are not square and flat (these are 8 x 4); ZYN files can"},
        {"a.dds", false, RGBA8, UnsignedByteNorm, {8, 4, 1, 1, 1, 6}, Exact,
         "DDS files cannot hold cube faces that are not square and flat (these are 8 x 4); ZYN files can"},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 2, 1, 1, 6}, Exact,
         "KTX 2.0 files cannot hold cube faces that are not square and flat (these are 8 x 8 x 2); ZYN files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 4, 1, 1, 1, 6}, Exact,
         "BASIS files cannot hold cube faces that are not square and flat (these are 8 x 4); ZYN files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 6}, Exact, ""},
        {"a.dds", false, PixelFormats::RGB8, UnsignedByteNorm, {8, 8, 1, 1, 2}, Exact,
         "DDS files cannot hold array members of R8 G8 B8 (this texture has 2); ZYN, KTX 1.1 or KTX 2.0 files can"},
        {"a.dds", false, PixelFormats::RGB8, UnsignedByteNorm, {}, Exact, ""},
        // A texture holds one face or a cube map's six in KTX 1.1, KTX 2.0
        // and DDS alike.
        {"a.dds", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 2}, Exact,
         "DDS files cannot hold faces other than 1 or 6 (this texture has 2); ZYN files can"},
        {"a.dds", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 12}, Exact,
         "DDS files cannot hold faces other than 1 or 6 (this texture has 12); ZYN files can"},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 12}, Exact,
         "KTX 1.1 files cannot hold faces other than 1 or 6 (this texture has 12); ZYN files can"},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 2}, Exact,
         "KTX 2.0 files cannot hold faces other than 1 or 6 (this texture has 2); ZYN files can"},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 5}, Exact,
         "KTX 2.0 files cannot hold faces other than 1 or 6 (this texture has 5); ZYN files can"},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 6}, Exact, ""},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 7}, Exact,
         "KTX 2.0 files cannot hold faces other than 1 or 6 (this texture has 7); ZYN files can"},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 2, 12}, Exact,
         "KTX 2.0 files cannot hold faces other than 1 or 6 (this texture has 12); ZYN files can"},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 1}, Exact, ""},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 2}, Exact,
         "KTX 1.1 files cannot hold faces other than 1 or 6 (this texture has 2); ZYN files can"},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 5}, Exact,
         "KTX 1.1 files cannot hold faces other than 1 or 6 (this texture has 5); ZYN files can"},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 7}, Exact,
         "KTX 1.1 files cannot hold faces other than 1 or 6 (this texture has 7); ZYN files can"},
        // BASIS images are array members or faces in sixes, legacy ZYN files
        // have a cube-map flag: other counts would read back as another shape.
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 1}, Exact, ""},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 2}, Exact,
         "BASIS files cannot hold faces other than 1 or 6 (this texture has 2); ZYN files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 5}, Exact,
         "BASIS files cannot hold faces other than 1 or 6 (this texture has 5); ZYN files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 2, 6}, Exact, ""},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 7}, Exact,
         "BASIS files cannot hold faces other than 1 or 6 (this texture has 7); ZYN files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 12}, Exact,
         "BASIS files cannot hold faces other than 1 or 6 (this texture has 12); ZYN files can"},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 1}, Exact, ""},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 2}, Exact,
         "Legacy ZYN files cannot hold faces other than 1 or 6 (this texture has 2); ZYN files can"},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 5}, Exact,
         "Legacy ZYN files cannot hold faces other than 1 or 6 (this texture has 5); ZYN files can"},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 1, 7}, Exact,
         "Legacy ZYN files cannot hold faces other than 1 or 6 (this texture has 7); ZYN files can"},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 3, 12}, Exact,
         "Legacy ZYN files cannot hold faces other than 1 or 6 (this texture has 12); ZYN files can"},
        // No graphics API has arrays of volumes: only ZYN holds one.
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 2, 1, 2}, Exact,
         "KTX 2.0 files cannot hold arrays of volumes (this texture has 2 array members, each 2 slices deep); ZYN "
         "files can"},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 1, 2}, Exact, ""},
        {"a.ktx2", false, RGBA8, UnsignedByteNorm, {8, 8, 2, 1, 1}, Exact, ""},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 4, 1, 3}, Exact,
         "KTX 1.1 files cannot hold arrays of volumes (this texture has 3 array members, each 4 slices deep); ZYN "
         "files can"},
        {"a.dds", false, RGBA8, UnsignedByteNorm, {8, 8, 4, 1, 2}, Exact,
         "DDS files cannot hold arrays of volumes (this texture has 2 array members, each 4 slices deep); ZYN files "
         "can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 4, 1, 2}, Exact,
         "BASIS files cannot hold arrays of volumes (this texture has 2 array members, each 4 slices deep); ZYN "
         "files can"},
        {"a.h", false, RGBA8, UnsignedByteNorm, {8, 8, 4, 1, 2}, Exact, ""},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 2, 1, 1, 6}, Exact,
         "BASIS files cannot hold cube faces that are not square and flat (these are 8 x 8 x 2); ZYN files can"},
        {"a.basis", false, BASISU_UASTC, UnsignedByteNorm, {8, 8, 1, 1, 1, 6}, Exact, ""},
        {"a.ktx", false, RGBA8, UnsignedByteNorm, {8, 8, 1, 4, 2, 6}, Exact, ""},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 4}, Exact,
         "Legacy ZYN files cannot hold volumes (this texture is 4 slices deep); ZYN, KTX 1.1, KTX 2.0 or DDS files "
         "can"},
        {"a.ktx", true, BC1, UnsignedByteNorm, {}, Before,
         notWritten("Legacy ZYN files can hold BC1", "ZYN, KTX 1.1, KTX 2.0 or DDS")},
        {"a.zyn", true, BW1bpp, UnsignedByteNorm, {}, Before,
         notWritten("Legacy ZYN files can hold 1bpp", "ZYN or DDS")},
        {"a.zyn", true, RGBM, UnsignedByteNorm, {}, Before, "Legacy ZYN files cannot hold RGBM; ZYN files can"},
        {"a.zyn", true, RGBA8, UnsignedByteNorm, {8, 8, 1, 4, 1, 6}, Exact, ""},
        {"a.png", false, RGBM, UnsignedByteNorm, {8, 4, 4, 3, 2, 6}, Exact, ""},
        // HDR ASTC (SF) has no sRGB code, even before encoding, where other
        // channel types of ASTC would be held; .astc names no format at all.
        {"a.ktx2", false, ASTC_6x6, SignedFloat, {}, Before,
         "KTX 2.0 files cannot hold ASTC 6x6 with channel type SF in sRGB (HDR ASTC has no sRGB code); ZYN or ASTC "
         "files can",
         esRGB},
        {"a.ktx", false, ASTC_4x4x4, SignedFloat, {}, Exact,
         "KTX 1.1 files cannot hold ASTC 4x4x4 with channel type SF in sRGB (HDR ASTC has no sRGB code); ZYN or "
         "ASTC files can",
         esRGB},
        {"a.ktx2", false, ASTC_6x6, SignedFloat, {}, Exact, ""},
        {"a.ktx", false, ASTC_6x6, UnsignedByteNorm, {}, Exact, "", esRGB},
        {"a.astc", false, ASTC_6x6, SignedFloat, {}, Exact, "", esRGB},
        // Layouts that KTX 2.0 files have codes for (A2B10G10R10_UNORM_PACK32,
        // A2R10G10B10_UNORM_PACK32, B5G6R5_UNORM_PACK16, R4G4_UNORM_PACK8),
        // under the channel types that -f gives them, and under those their
        // codes read as.
        {"a.ktx2", false, A2B10G10R10, UnsignedByteNorm, {}, Exact,
         notWritten("KTX 2.0 files can hold A2 B10 G10 R10", "ZYN, KTX 1.1 or DDS")},
        {"a.ktx2", false, A2B10G10R10, UnsignedIntegerNorm, {}, Exact,
         notWritten("KTX 2.0 files can hold A2 B10 G10 R10", "ZYN, KTX 1.1 or DDS")},
        {"a.ktx2", false, A2R10G10B10, UnsignedByteNorm, {}, Exact,
         notWritten("KTX 2.0 files can hold A2 R10 G10 B10", "ZYN or DDS")},
        {"a.ktx2", false, A2R10G10B10, UnsignedIntegerNorm, {}, Exact,
         notWritten("KTX 2.0 files can hold A2 R10 G10 B10", "ZYN or DDS")},
        {"a.ktx2", false, B5G6R5, UnsignedByteNorm, {}, Exact,
         notWritten("KTX 2.0 files can hold B5 G6 R5", "ZYN")},
        {"a.ktx2", false, B5G6R5, UnsignedShortNorm, {}, Before,
         notWritten("KTX 2.0 files can hold B5 G6 R5", "ZYN")},
        {"a.ktx2", false, R4G4, UnsignedByteNorm, {}, Exact,
         notWritten("KTX 2.0 files can hold R4 G4", "ZYN")},
        // The same layouts where the files have no code for them.
        {"a.dds", false, B5G6R5, UnsignedShortNorm, {}, Exact, "DDS files cannot hold B5 G6 R5; ZYN files can"},
        {"a.ktx", false, R4G4, UnsignedByteNorm, {}, Exact, "KTX 1.1 files cannot hold R4 G4; ZYN files can"},
        {"a.dds", false, X4R4G4B4, UnsignedShortNorm, {}, Exact,
         notWritten("DDS files can hold X4 R4 G4 B4", "ZYN")},
        // Every unsigned normalised type stores the same fields of 10 and 2
        // bits, which the 10:10:10:2 UNORM codes name; a signed type does not.
        {"a.dds", false, A2B10G10R10, UnsignedByteNorm, {}, Exact, ""},
        {"a.dds", false, A2B10G10R10, UnsignedShortNorm, {8, 8, 1, 1, 2}, Exact, ""},
        {"a.ktx", false, A2B10G10R10, UnsignedShortNorm, {}, Exact, ""},
        {"a.dds", false, A2R10G10B10, UnsignedByteNorm, {}, Exact, ""},
        {"a.dds", false, A2B10G10R10, SignedByteNorm, {}, Exact,
         "DDS files cannot hold A2 B10 G10 R10 with channel type SBN; ZYN files can"},
        {"a.ktx", false, A2B10G10R10, SignedByteNorm, {}, Exact,
         "KTX 1.1 files cannot hold A2 B10 G10 R10 with channel type SBN; ZYN files can"},
        {"a.dds", false, A2R10G10B10, UnsignedShort, {}, Exact,
         "DDS files cannot hold A2 R10 G10 B10 with channel type US; ZYN files can"},
        // Float depth codes hold floats, the others unsigned integers; the
        // fields of other channel types would read back as other values.
        {"a.ktx2", false, D32, SignedFloat, {}, Exact, ""},
        {"a.ktx2", false, D32, UnsignedIntegerNorm, {}, Exact,
         "KTX 2.0 files cannot hold D32 with channel type UIN; ZYN files can"},
        {"a.ktx2", false, X24S8D32, SignedFloat, {}, Exact, ""},
        {"a.ktx2", false, X24S8D32, UnsignedInteger, {}, Exact,
         "KTX 2.0 files cannot hold X24 S8 D32 with channel type UI; ZYN files can"},
        {"a.ktx2", false, D16, UnsignedShortNorm, {}, Exact, ""},
        {"a.ktx2", false, D16, SignedFloat, {}, Exact,
         "KTX 2.0 files cannot hold D16 with channel type SF; ZYN files can"},
        {"a.ktx2", false, D24S8, UnsignedIntegerNorm, {}, Exact, ""},
        {"a.ktx2", false, D24S8, SignedIntegerNorm, {}, Exact,
         "KTX 2.0 files cannot hold D24 S8 with channel type SIN; ZYN files can"},
        {"a.ktx2", false, BGRA8, UnsignedByteNorm, {}, Exact, ""},
        {"a.ktx2", false, BGRA8, UnsignedShortNorm, {}, Exact,
         "KTX 2.0 files cannot hold B8 G8 R8 A8 with channel type USN; ZYN files can"},
        // 11- and 10-bit floats go wherever a code names them; no code names
        // integers in their fields.
        {"a.dds", false, B10G11R11, UnsignedFloat, {}, Exact, ""},
        {"a.ktx", false, B10G11R11, UnsignedFloat, {}, Exact, ""},
        {"a.ktx2", false, B10G11R11, UnsignedFloat, {}, Exact, ""},
        {"a.ktx2", false, B10G11R11, UnsignedByteNorm, {}, Exact,
         "KTX 2.0 files cannot hold B10 G11 R11 with channel type UBN; ZYN files can"},
        {"a.dds", false, B10G11R11, SignedFloat, {}, Exact,
         "DDS files cannot hold B10 G11 R11 with channel type SF; ZYN files can"},
    };
    for (const SCase& c : cases) {
        // The trace shows the path, the legacy flag and the expected detail, because many rows
        // share a path such as a.ktx2.
        SCOPED_TRACE(std::string(c.Path) + (c.Legacy ? " legacy " : " ") + c.Detail);
        CZYNTexture t = MakeImage(c.Format, c.Type, c.ColourSpace, c.Shape.W, c.Shape.H, c.Shape.D, c.Shape.Members,
                                  c.Shape.Faces);
        // The level count goes into the header after MakeImage, so CheckContainerHolds sees it,
        // and AllocateData is called further on before any real save.
        t.Header.NumMIPMaps = c.Shape.Levels;
        const CResult holds = CheckContainerHolds(t, c.Path, c.Legacy, c.Check);
        // An empty expected detail means the texture is held; any text means it is refused, and
        // the detail must match word for word.
        EXPECT_EQ(holds.Ok(), std::string(c.Detail).empty());
        EXPECT_EQ(holds.Detail(), c.Detail);
        // Only refusals under AsItIs go on to a real save, which must refuse in the same words.
        if (holds.Ok() || c.Check != Exact)
            continue;
        ASSERT_TRUE(t.AllocateData());
        const std::string path = OutputPath(std::string("refused_") + c.Path);
        const CResult saved = c.Legacy ? t.SaveLegacyFile(path) : t.SaveFile(path);
        // A refusal reports Unsupported, not a write failure, and no file named refused_ plus the
        // path may exist afterwards.
        EXPECT_EQ(saved.Status(), ZYNTexLibStatus::Unsupported);
        EXPECT_EQ(saved.Detail(), c.Detail);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Every shape a texture can take, saved into every container with formats it
// holds, reads back from our own reader as it was saved: a container either
// holds the shape and writes a file that reads back whole, or refuses before
// writing. The flat shapes (one texel, one row, one column) go everywhere.
// BASIS files count a volume's slices as images, which read back as array
// members.
TEST(SaveFile, EveryShapeReadsBackFromEveryContainer)
{
    // Flat marks shapes that every container must hold; the others may be refused, but only before
    // anything is written.
    struct SShape {
        const char* Name;
        uint32_t W, H, D, Members, Faces, Levels;
        bool Flat;
    };
    // Sizes such as 13 and 5 are not multiples of 4, so block formats meet partly filled blocks
    // along some edges.
    const SShape shapes[] = {
        {"1x1", 1, 1, 1, 1, 1, 1, true},
        {"13x1", 13, 1, 1, 1, 1, 1, true},
        {"1x13", 1, 13, 1, 1, 1, 1, true},
        {"13x1 with levels", 13, 1, 1, 1, 1, 4, false},
        {"8x8 with levels", 8, 8, 1, 1, 1, 4, false},
        {"cube of 1x1 faces", 1, 1, 1, 1, 6, 1, false},
        {"cube of 4x4 faces with levels", 4, 4, 1, 1, 6, 3, false},
        {"two cubes of 1x1 faces", 1, 1, 1, 2, 6, 1, false},
        {"array of 1x1", 1, 1, 1, 3, 1, 1, false},
        {"array of 13x1", 13, 1, 1, 3, 1, 1, false},
        {"array of 8x8 with levels", 8, 8, 1, 3, 1, 2, false},
        {"volume 8x8x4", 8, 8, 4, 1, 1, 1, false},
        {"volume 13x1x5", 13, 1, 5, 1, 1, 1, false},
        {"volume 1x1x5", 1, 1, 5, 1, 1, 1, false},
        {"volume 8x8x4 with levels", 8, 8, 4, 1, 1, 3, false},
        {"volume 40x1x24 with levels", 40, 1, 24, 1, 1, 2, false},
        {"array of volumes 8x8x4", 8, 8, 4, 2, 1, 1, false},
        {"array of volumes 8x8x4 with levels", 8, 8, 4, 3, 1, 2, false},
        {"cube of volumes 8x8x4", 8, 8, 4, 1, 6, 1, false},
        // Only one face or a cube map's six have a place in the files made
        // for GPUs; ZYN files hold any count.
        {"2 faces of 4x4", 4, 4, 1, 1, 2, 1, false},
        {"5 faces of 1x1", 1, 1, 1, 1, 5, 1, false},
        {"7 faces of 4x4", 4, 4, 1, 1, 7, 1, false},
        {"12 faces of 4x4 with levels", 4, 4, 1, 1, 12, 3, false},
        {"2 members of 2 faces of 4x4", 4, 4, 1, 2, 2, 1, false},
    };
    struct SContainer {
        const char* Extension;
        bool Legacy;
        ZYNTexLibPixelFormat Format;
    };
    // Pairs of a container and a format it is meant to hold. The legacy ZYN writer is tried with
    // RGBA8 only, and ASTC files and BASIS files only with their own block formats.
    const SContainer containers[] = {
        {"zyn", false, PixelFormats::RGBA8}, {"zyn", false, BC1},
        {"zyn", true, PixelFormats::RGBA8},  {"ktx", false, PixelFormats::RGBA8},
        {"ktx", false, PixelFormats::RGB8},  {"ktx", false, BC1},
        {"ktx", false, ASTC_4x4},            {"ktx", false, ASTC_3x3x3},
        {"ktx2", false, PixelFormats::RGBA8}, {"ktx2", false, PixelFormats::RGB8},
        {"ktx2", false, BC1},                {"ktx2", false, ASTC_4x4},
        {"ktx2", false, BASISU_UASTC},       {"dds", false, PixelFormats::RGBA8},
        {"dds", false, PixelFormats::RGB8},  {"dds", false, BC1},
        {"astc", false, ASTC_4x4},           {"astc", false, ASTC_3x3x3},
        {"basis", false, BASISU_UASTC},
    };
    // 19 containers times 24 shapes gives 456 rounds of save and reload.
    for (const SContainer& c : containers)
        for (const SShape& s : shapes) {
            const std::string format = GetPixelFormatName(c.Format);
            SCOPED_TRACE(std::string(c.Legacy ? "legacy " : "") + c.Extension + " " + format + " " + s.Name);
            CZYNTexture t = MakeImage(c.Format, UnsignedByteNorm, eLinearRGB, s.W, s.H, s.D, s.Members, s.Faces);
            t.Header.NumMIPMaps = s.Levels;
            // Levels are set after MakeImage, so Data is sized again for all of them before the
            // fill.
            ASSERT_TRUE(t.AllocateData());
            // Block bytes that decode (ASTC blocks of zeros are plain LDR blocks).
            const bool codedAsIs = c.Format == BC1 || c.Format == PixelFormats::RGBA8 || c.Format == PixelFormats::RGB8;
            // BC1 and plain RGB or RGBA take the patterned bytes; the ASTC and UASTC formats get
            // zeros.
            for (size_t i = 0; i < t.Data.size(); ++i)
                t.Data[i] = codedAsIs ? uint8_t(i * 29 + 5) : 0;
            std::string name = std::string("shape_") + (c.Legacy ? "legacy_" : "") + format + "_" + s.Name;
            for (char& ch : name)
                ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
            const std::string path = OutputPath(name + "." + c.Extension);
            // Removed first, so after a refusal FileExists reflects this save alone.
            std::remove(path.c_str());
            // The check must agree with the save that follows: the save succeeds exactly when the
            // container holds the shape.
            const bool holds = CheckContainerHolds(t, path, c.Legacy).Ok();
            EXPECT_TRUE(holds || !s.Flat);
            const CResult saved = c.Legacy ? t.SaveLegacyFile(path) : t.SaveFile(path);
            EXPECT_EQ(saved.Ok(), holds) << saved.Describe();
            if (!saved.Ok()) {
                EXPECT_FALSE(FileExists(path));
                continue;
            }
            CZYNTexture back;
            const CResult loaded = back.Load(path);
            EXPECT_TRUE(loaded.Ok()) << loaded.Describe();
            if (!loaded.Ok())
                continue;
            // A held 5-slice volume in a BASIS file must read back with depth 1 and 5 array
            // members.
            const bool slicesAsMembers = std::string(c.Extension) == "basis" && s.D > 1;
            EXPECT_EQ(back.Header.Width, s.W);
            EXPECT_EQ(back.Header.Height, s.H);
            EXPECT_EQ(back.Header.Depth, slicesAsMembers ? 1 : s.D);
            EXPECT_EQ(back.Header.NumArrayMembers, slicesAsMembers ? s.D : s.Members);
            EXPECT_EQ(back.Header.NumFaces, s.Faces);
            EXPECT_EQ(back.Header.NumMIPMaps, s.Levels);
            EXPECT_EQ(back.GetPixelFormat(), c.Format);
            // Every level, member, face and slice must come back byte for byte.
            EXPECT_TRUE(back.Data == t.Data);
        }
}

TEST(SaveFile, AnyOtherExtensionWritesZyn)
{
    // 2 x 2 RGBA8 is 16 bytes of texels; with the 52-byte header the file is 68 bytes.
    const CZYNTexture t = MakeImage(PixelFormats::RGBA8, 0, esRGB, 2, 2);
    // A surface extension, no extension at all, and the ZYN extension in capitals must all take
    // the ZYN writer in SaveFile.
    for (const char* name : {"savefile_out.png", "savefile_out", "savefile_out.ZYN"}) {
        const std::string path = OutputPath(name);
        ASSERT_TRUE(t.SaveFile(path).Ok()) << name;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), 52u + 16u) << name;
        EXPECT_EQ(0, std::memcmp(bytes.data(), "ZYN\x03", 4)) << name;
        EXPECT_FALSE(LeftoverTemporaries(path)) << name;
    }
}

TEST(SaveFile, AFailedSaveKeepsAnExistingFile)
{
    const std::string path = OutputPath("savefile_existing.zyn");
    WriteBytes(path, {'o', 'l', 'd'});
    // A default texture has no data, so the save fails and the old three bytes must still be
    // there.
    EXPECT_FALSE(CZYNTexture().SaveFile(path).Ok());
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(LeftoverTemporaries(path));

    const std::string basis = OutputPath("savefile_empty.basis");
    // For a path with no file yet, the failed save must create none.
    std::remove(basis.c_str());
    EXPECT_FALSE(CZYNTexture().SaveFile(basis).Ok());
    EXPECT_FALSE(FileExists(basis));
}

TEST(SaveFile, ASuccessfulSaveReplacesTheFileAndKeepsItsPermissions)
{
    const std::string path = OutputPath("savefile_replace.zyn");
    WriteBytes(path, {'o', 'l', 'd'});
    // Mode 0640 is set on the old file and must survive the replacement; the new contents are 52
    // header bytes plus 3 R8 texels.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const CZYNTexture t = MakeImage(PixelFormats::R8, 0, esRGB, 3, 1);
    ASSERT_TRUE(t.SaveFile(path).Ok());
    EXPECT_EQ(ReadBytes(path).size(), 52u + 3u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(SaveFile, ANameAtTheLengthLimitStillSaves)
{
    // 251 letters plus .zyn is 255 bytes, the usual NAME_MAX. A temporary that embeds the target's
    // name between a dot and the process id, like those LeftoverTemporaries looks for, would be
    // longer, yet the save must still work.
    const std::string path = OutputPath(std::string(251, 'n') + ".zyn");
    const CZYNTexture t = MakeImage(PixelFormats::R8, 0, esRGB, 3, 1);
    ASSERT_TRUE(t.SaveFile(path).Ok());
    EXPECT_EQ(CZYNTexture(path).Data, t.Data);
    // Removed afterwards so the long name does not remain in the output folder.
    std::remove(path.c_str());
}

TEST(SaveFile, AnUnopenablePathCreatesNothing)
{
    // The parent folder does not exist; the save must fail without creating it.
    const std::string path = OutputPath("no_such_folder/out.zyn");
    EXPECT_FALSE(MakeImage(PixelFormats::R8, 0, esRGB, 3, 1).SaveFile(path).Ok());
    EXPECT_FALSE(std::filesystem::exists(OutputPath("no_such_folder")));
}

// The saves' failures carry the cause the message line shows: the file's
// side in DescribeSaveError's words, a refused texture without a detail.
TEST(SaveFile, FailuresSayWhy)
{
    // A real folder sits at a path used as a file, for the save that must report it is a
    // directory.
    const std::string folder = OutputPath("savefile_a_folder");
    std::filesystem::create_directories(folder);
    const CZYNTexture t = MakeImage(PixelFormats::R8, 0, esRGB, 3, 1);
    struct SCase {
        const char* Name;
        CResult Saved;
        ZYNTexLibStatus Status;
        std::string Detail;
    };
    // Each save runs while the table is built, so all six results exist before any is checked.
    // /dev/full accepts the open and fails the write with ENOSPC.
    const SCase cases[] = {
        {"full device", t.SaveFile("/dev/full"), ZYNTexLibStatus::CannotWrite, std::strerror(ENOSPC)},
        {"folder", t.SaveFile(folder), ZYNTexLibStatus::CannotWrite, "is a directory"},
        {"legacy, no folder",
         MakeImage(PixelFormats::RGBA8, 0, eLinearRGB, 3, 1).SaveLegacyFile(OutputPath("no_such_folder/out.zyn")),
         ZYNTexLibStatus::CannotWrite,
         std::string("cannot open: ") + std::strerror(ENOENT)},
        {"surface into a folder", t.SaveSurfaceImage(folder + "/", 0, 0, 0), ZYNTexLibStatus::Unsupported, ""},
        {"surface, no folder", t.SaveSurfaceImage(OutputPath("no_such_folder/out.png"), 0, 0, 0),
         ZYNTexLibStatus::CannotWrite, std::string("cannot open: ") + std::strerror(ENOENT)},
        {"empty texture", CZYNTexture().SaveFile(OutputPath("savefile_empty.basis")), ZYNTexLibStatus::Unsupported,
         ""},
    };
    for (const SCase& c : cases) {
        // The status separates a failure on the file's side (CannotWrite) from a refused texture
        // (Unsupported, with an empty detail).
        EXPECT_EQ(c.Saved.Status(), c.Status) << c.Name;
        EXPECT_EQ(c.Saved.Detail(), c.Detail) << c.Name;
    }
}

// What the transaction does with a writer that fails part way, throws a
// stream error, or runs out of memory.
TEST(SaveFileTransaction, NeverLeavesAPartialFile)
{
    const std::string path = OutputPath("transaction.bin");
    WriteBytes(path, {'o', 'l', 'd'});
    // Four ways a writer can fail: it returns false; it throws std::ios_base::failure; it enables
    // stream exceptions and then sets badbit, which makes setstate throw; or it sets badbit and
    // still claims success.
    const std::function<bool(std::ostream&)> writers[] = {
        [](std::ostream& s) { s << "partial"; return false; },
        [](std::ostream& s) { s << "partial"; throw std::ios_base::failure("stream failed"); return true; },
        [](std::ostream& s) {
            s.exceptions(std::ios::badbit | std::ios::failbit);
            s.setstate(std::ios::badbit);
            return true;
        },
        [](std::ostream& s) { s.setstate(std::ios::badbit); return true; },
    };
    for (const auto& writer : writers) {
        // Each must make the transaction return false, with the old contents kept and no temporary
        // left.
        EXPECT_FALSE(SaveFileTransaction(path, std::ios::out | std::ios::binary, writer));
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_FALSE(LeftoverTemporaries(path));
    }
    // std::bad_alloc is not turned into a false return: it reaches the caller, and still no
    // temporary remains.
    EXPECT_THROW((void)SaveFileTransaction(path, std::ios::out | std::ios::binary,
                                     [](std::ostream&) -> bool { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_FALSE(LeftoverTemporaries(path));
    // A writer that succeeds replaces the three old bytes with the new ones.
    EXPECT_TRUE(SaveFileTransaction(path, std::ios::out | std::ios::binary, [](std::ostream& s) {
        s << "new";
        return true;
    }));
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

// Small pieces are gathered, large ones go straight to the file: the bytes
// arrive in order whatever the mix.
TEST(SaveFileTransaction, PiecesOfEverySizeArriveInOrder)
{
    // Sizes just below, at and just above 65536, and one well above, mixed with pieces of 1 to 7
    // bytes; 396,622 bytes in all.
    const size_t sizes[] = {1, 3, 65535, 65536, 2, 200000, 7, 65537, 1};
    std::vector<uint8_t> expected;
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        pieces.emplace_back(sizes[i]);
        for (size_t k = 0; k < sizes[i]; ++k)
            pieces.back()[k] = uint8_t(k * 7 + i * 31);
        expected.insert(expected.end(), pieces.back().begin(), pieces.back().end());
    }
    const std::string path = OutputPath("transaction_pieces.bin");
    EXPECT_TRUE(SaveFileTransaction(path, std::ios::out | std::ios::binary, [&](std::ostream& s) {
        for (const std::vector<uint8_t>& piece : pieces)
            s.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
        // The writer reports the stream's state, so a failed write fails the transaction.
        return bool(s);
    }));
    EXPECT_TRUE(ReadBytes(path) == expected);
}

// The cause of a failure on the file's side, for the caller's message.
TEST(SaveFileTransaction, ReportsWhyTheFileCouldNotBeWritten)
{
    const std::string folder = OutputPath("a_folder");
    std::filesystem::create_directories(folder);
    struct SCase {
        std::string Path;
        SSaveError::EKind Kind;
        int SystemError;
    };
    const SCase cases[] = {
        {"/dev/full", SSaveError::EKind::CannotWrite, ENOSPC},
        {folder, SSaveError::EKind::NotAFile, EISDIR},
        {OutputPath("no_such_folder/out.bin"), SSaveError::EKind::CannotOpen, ENOENT},
    };
    for (const SCase& c : cases) {
        SSaveError error;
        // The writer offers 131072 bytes (1 << 17) and always claims success, so any failure here
        // comes from the file's side.
        EXPECT_FALSE(SaveFileTransaction(c.Path, std::ios::out | std::ios::binary, [](std::ostream& s) {
            s << std::string(1 << 17, 'x');
            return true;
        }, &error));
        // Kind tells a failed open from a failed write and from a target that is not a regular
        // file; SystemError keeps the errno behind it.
        EXPECT_EQ(error.Kind, c.Kind) << c.Path;
        EXPECT_EQ(error.SystemError, c.SystemError) << c.Path;
    }
    // A writer that refuses leaves the cause empty.
    SSaveError error;
    // The writer refuses here, so there is no system error to report, and the target must not be
    // created.
    EXPECT_FALSE(SaveFileTransaction(OutputPath("refused.bin"), std::ios::out, [](std::ostream&) { return false; },
                                     &error));
    EXPECT_EQ(error.Kind, SSaveError::EKind::None);
    EXPECT_FALSE(std::filesystem::exists(OutputPath("refused.bin")));
}

// Saves inside a batch appear only on Commit; a batch left without it changes
// nothing on disk.
TEST(SaveBatch, HoldsSavesUntilCommit)
{
    const std::string existing = OutputPath("batch_existing.bin");
    const std::string fresh = OutputPath("batch_fresh.bin");
    // Removed first, so fresh has no file until a committed batch writes it.
    std::filesystem::remove(fresh);
    WriteBytes(existing, {'o', 'l', 'd'});
    // The saves name no batch: the CSaveBatch alive in the enclosing scope takes them up.
    auto save = [](const std::string& path) {
        return SaveFileTransaction(path, std::ios::out | std::ios::binary, [](std::ostream& s) {
            s << "new";
            return true;
        });
    };
    {
        CSaveBatch batch;
        ASSERT_TRUE(save(existing));
        ASSERT_TRUE(save(fresh));
        // Held targets are listed in the order they were saved.
        EXPECT_EQ(batch.HeldTargets(), (std::vector<std::string>{existing, fresh}));
        EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
    // The first batch ended without Commit: the old file is as it was, fresh does not exist, and
    // no temporaries of either are left.
    EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(LeftoverTemporaries(existing) || LeftoverTemporaries(fresh));
    {
        CSaveBatch batch;
        ASSERT_TRUE(save(existing));
        ASSERT_TRUE(save(fresh));
        // Commit reports success, and after the scope ends both targets hold the new bytes.
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(ReadBytes(fresh), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(LeftoverTemporaries(existing) || LeftoverTemporaries(fresh));
}


// ---- Temporaries of processes that are gone ------------------------------

// The id of a process that has ended (and been waited for).
pid_t EndedProcess()
{
    // The child leaves at once through _exit, which skips atexit handlers and stream flushing in
    // the copy of the test process; waitpid reaps it so the id no longer names a running or zombie
    // process.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A run killed by SIGKILL leaves its temporary; the next save to the same
// target removes it, and leaves those of live processes and other targets.
TEST(SaveFile, RemovesTemporariesOfTheTargetLeftByEndedProcesses)
{
    // A folder of its own, emptied first, so only the names below are in it.
    const std::string folder = OutputPath("abandoned");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // dead is the id of a process that has ended; live is this test's parent, which is running for
    // as long as the test runs.
    const std::string dead = std::to_string(EndedProcess()), live = std::to_string(getppid());
    // Each name is paired with whether it must survive. Only the two temporaries of out.zyn whose
    // writer has ended are to be removed; the -17 one shows the number after the id may be any
    // count.
    const std::pair<std::string, bool> temporaries[] = {
        {".out.zyn." + dead + "-0.zyntmp", false},
        {".out.zyn." + dead + "-17.zyntmp", false},
        {".out.zyn." + live + "-0.zyntmp", true},        // a writer still at work
        {".other.zyn." + dead + "-0.zyntmp", true},      // another target's
        {"." + dead + "-0.zyntmp", true},                // a short name names no target
        {".out.zyn." + dead + "-x.zyntmp", true},        // not one of ours
        {".out.zyn.notapid-0.zyntmp", true},
    };
    for (const auto& [name, kept] : temporaries)
        WriteBytes(folder + "/" + name, {'o', 'l', 'd'});
    // Saving out.zyn is what triggers the removal, and it must succeed despite the stale names
    // around it.
    ASSERT_TRUE(MakeImage(PixelFormats::R8, 0, esRGB, 3, 1).SaveFile(folder + "/out.zyn").Ok());
    for (const auto& [name, kept] : temporaries)
        EXPECT_EQ(std::filesystem::exists(folder + "/" + name), kept) << name;
}

// The library installs no signal handler: a host keeps its own choices, and
// RemoveSaveTemporaries is the call it wires to them.
TEST(SaveFile, LeavesTheProcessSignalsAloneAndOffersTheCleanUp)
{
    const std::string path = OutputPath("signals_untouched.bin");
    std::filesystem::remove(path);
    // Set inside the writer, so the checks made there are known to have run.
    bool checked = false;
    const bool saved = SaveFileTransaction(path, std::ios::out | std::ios::binary, [&](std::ostream& s) {
        // Handlers are read while the save is under way; each must still be SIG_DFL.
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) {
            struct sigaction current {};
            EXPECT_EQ(sigaction(signal, nullptr, &current), 0);
            EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
        }
        // The transaction's temporary exists while the writer runs, and RemoveSaveTemporaries
        // deletes it from under the save.
        EXPECT_TRUE(LeftoverTemporaries(path));
        RemoveSaveTemporaries();
        EXPECT_FALSE(LeftoverTemporaries(path));
        checked = true;
        // The writer still writes and reports success, yet the transaction must fail and create no
        // target.
        s << "gone";
        return true;
    });
    EXPECT_TRUE(checked);
    // With its temporary gone the save cannot complete.
    EXPECT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
