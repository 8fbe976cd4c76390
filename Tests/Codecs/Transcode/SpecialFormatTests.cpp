// RGBM, RGBD, shared exponent, RGBG/GRGB, 1-bit and YUV layouts.
#include "TextureFixture.h"

#include "Codecs/PixelEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace zyntest {
namespace {

// Builds a one-row RGB32 float texture, one pixel per three values; the width is rgb.size() / 3,
// so trailing values beyond a multiple of 3 are not copied.
CZYNTexture FloatPixels(std::initializer_list<float> rgb, uint32_t colourSpace = 0)
{
    return MakeTexture(PixelFormats::RGB32, uint32_t(rgb.size() / 3), 1, SignedFloat, colourSpace, Bytes<float>(rgb));
}

// Targets format f with all four channel types UnsignedByteNorm and sets MaxRange, the scale the
// RGBM and RGBD cases encode against.
STranscodeOptions WithRange(ZYNTexLibPixelFormat f, float range)
{
    STranscodeOptions o = Target(f, UnsignedByteNorm);
    o.MaxRange = range;
    return o;
}

// Reads the MaxRange metadata block back as a float. A missing block, or one whose size is not
// exactly 4 bytes, yields 0, so a case that expects a range then fails.
float StoredRange(const CZYNTexture& t)
{
    const MetaDataBlock b = t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::MaxRange);
    float f = 0;
    if (b.Data.size() == 4)
        std::memcpy(&f, b.Data.data(), 4);
    return f;
}

// Each case converts one float pixel to RGBM or RGBD, checks the four stored bytes and the
// MaxRange block, then decodes to floats. The "range below 1" case expects a stored range of 1, so
// a requested range under 1 is raised to 1 before encoding.
TEST(SpecialFormats, RGBMAndRGBD)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Format;
        float Range;
        std::vector<float> In;
        std::vector<uint8_t> Expected;
        float StoredRange;
    } cases[] = {
        // Colour bytes round to nearest (127.5 gives 128, 63.75 gives 64);
        // M rounds up and D down, so that the largest colour fits.
        {"RGBM range 1", RGBM, 1.0f, {1.0f, 0.5f, 0.25f}, {255, 128, 64, 255}, 1.0f},
        {"RGBM range 8", RGBM, 8.0f, {1.0f, 0.5f, 0.25f}, {254, 127, 64, 32}, 8.0f},
        {"RGBM black", RGBM, 1.0f, {0.0f, 0.0f, 0.0f}, {0, 0, 0, 1}, 1.0f},
        {"RGBM range below 1", RGBM, 0.5f, {1.0f, 0.5f, 0.25f}, {255, 128, 64, 255}, 1.0f},
        {"RGBD range 1", RGBD, 1.0f, {0.5f, 0.25f, 1.0f}, {128, 64, 255, 1}, 1.0f},
        {"RGBD range 16", RGBD, 16.0f, {2.0f, 1.0f, 0.5f}, {255, 128, 64, 8}, 16.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = MakeTexture(PixelFormats::RGB32, 1, 1, SignedFloat, 0, Bytes<float>({c.In[0], c.In[1], c.In[2]}));
        ASSERT_TRUE(ConvertTexture(t, WithRange(c.Format, c.Range)).Ok());
        EXPECT_EQ(t.Data, c.Expected);
        EXPECT_EQ(StoredRange(t), c.StoredRange);
        // Reading back gives the stored bytes times the pixel's scale.
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB32, SignedFloat)).Ok());
        // RGBM scales by M / 255 times the range, and RGBD divides the range by D. For "RGBM range
        // 8", M = 32 gives 32 / 255 × 8 ≈ 1.0039, so byte 254 reads back as about 1.0. For "RGBD
        // range 16", D = 8 gives 2, so 255 reads as 2.0 and 128 as about 1.004.
        const double scale = c.Format == RGBM ? c.Expected[3] / 255.0 * c.StoredRange : c.StoredRange / c.Expected[3];
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(At<float>(t, i), float(c.Expected[i] / 255.0 * scale));
    }
}

// Over a ramp of colours, every RGBM and RGBD channel decodes within half a
// step (the pixel's scale / 255) of its value, and the errors do not lean
// one way (truncation would put every value up to a whole step low).
TEST(SpecialFormats, RGBMAndRGBDRoundToTheNearestStep)
{
    const struct {
        ZYNTexLibPixelFormat Format;
        float Range;
    } cases[] = {{RGBM, 1.0f}, {RGBM, 8.0f}, {RGBD, 1.0f}, {RGBD, 16.0f}};
    // 997 pixels from 0 to 1; dividing by n - 1 makes the last pixel exactly 1 (996 / 996).
    const uint32_t n = 997;
    std::vector<float> ramp;
    for (uint32_t k = 0; k < n; ++k) {
        const float x = float(k) / float(n - 1);
        // Green and blue are fixed fractions of red, so red is the largest channel of each pixel,
        // while the other two land well below the pixel's top.
        ramp.insert(ramp.end(), {x, 0.61f * x, 0.23f * x});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Format == RGBM ? "RGBM " : "RGBD ") + std::to_string(c.Range));
        std::vector<float> in = ramp;
        // Scaling by the range puts the brightest pixel exactly at the range, the largest value
        // the format is told to hold.
        for (float& v : in)
            v *= c.Range;
        CZYNTexture t = MakeTexture(PixelFormats::RGB32, n, 1, SignedFloat, 0,
                                    std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(in.data()),
                                                         reinterpret_cast<const uint8_t*>(in.data() + in.size())));
        ASSERT_TRUE(ConvertTexture(t, WithRange(c.Format, c.Range)).Ok());
        // The bytes are copied before decoding because the decode replaces t.Data, and each
        // pixel's fourth byte (M or D) is needed to work out its step.
        const std::vector<uint8_t> stored = t.Data;
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB32, SignedFloat)).Ok());
        double lean = 0;
        for (uint32_t p = 0; p < n; ++p) {
            const double m = stored[4 * p + 3];
            // One step is the pixel's scale over 255. For RGBM range 8 with M = 32 this is 32 /
            // 255 × 8 / 255 ≈ 0.00394; for RGBD range 16 with D = 8 it is 2 / 255 ≈ 0.00784.
            const double step = (c.Format == RGBM ? m / 255.0 * c.Range : c.Range / m) / 255.0;
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const double error = double(At<float>(t, 3 * p + ch)) - double(in[3 * p + ch]);
                // The relative slack of 1e-5 lets float rounding of the decoded value pass when
                // the error is exactly half a step.
                ASSERT_LE(std::fabs(error), 0.5 * step * (1 + 1e-5)) << "pixel " << p << " channel " << ch;
                // Errors are summed in units of a step and averaged over all 3n channels below. A
                // mean above 0.05 of a step either way fails, while truncation would drive it
                // toward -0.5.
                lean += error / step;
            }
        }
        EXPECT_LT(std::fabs(lean / (3 * n)), 0.05);
    }
}

// No MaxRange block is present, so the decode uses range 1. D = 2 gives a scale of 1 / 2, so red
// 255 reads as 0.5 and green 51 reads as 51 / 255 / 2 = 0.1.
TEST(SpecialFormats, RGBDReadsWithRangeOneWithoutItsBlock)
{
    CZYNTexture t = MakeTexture(RGBD, 1, 1, UnsignedByteNorm, 0, {255, 51, 0, 2});
    ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB32, SignedFloat)).Ok());
    EXPECT_FLOAT_EQ(At<float>(t, 0), 0.5f);
    EXPECT_FLOAT_EQ(At<float>(t, 1), 0.1f);
}

TEST(SpecialFormats, SharedExponent)
{
    struct SCase {
        std::vector<float> In;
        uint32_t R, G, B, E;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0, 0, 0, 0},
        {{1.0f, 0.5f, 0.0f}, 256, 128, 0, 16},
        {{70000.0f, 65408.0f, 1.0f}, 511, 511, 0, 31},
        {{0.99999f, 0.0f, 0.0f}, 256, 0, 0, 16}, // rounds up to the next exponent
    };
    for (const SCase& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::RGB32, 1, 1, SignedFloat, 0, Bytes<float>({c.In[0], c.In[1], c.In[2]}));
        ASSERT_TRUE(ConvertTexture(t, Target(SharedExponentR9G9B9E5, UnsignedIntegerNorm)).Ok());
        const uint32_t w = At<uint32_t>(t, 0);
        EXPECT_EQ(w & 511, c.R);
        EXPECT_EQ((w >> 9) & 511, c.G);
        EXPECT_EQ((w >> 18) & 511, c.B);
        EXPECT_EQ(w >> 27, c.E);
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB32, SignedFloat)).Ok());
        // Only red is checked on read-back. In the 70000 case it reads 511 × 2^7 = 65408, which is
        // why green 65408 is stored unchanged.
        EXPECT_FLOAT_EQ(At<float>(t, 0), std::ldexp(float(c.R), int(c.E) - 24));
    }
}

// Each pair of pixels keeps its first pixel's red and blue and both greens. RGBG8888 stores R, G0,
// B, G1; GRGB8888 stores G0, R, G1, B. Decoding gives both pixels the first pixel's red and blue
// with their own green, and alpha 255.
TEST(SpecialFormats, GreenPairs)
{
    const std::vector<uint8_t> row = {10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255, 40, 41, 42, 255};
    struct SCase {
        ZYNTexLibPixelFormat Format;
        std::vector<uint8_t> Expected;
    } cases[] = {
        {RGBG8888, {10, 11, 12, 21, 30, 31, 32, 41}},
        {GRGB8888, {11, 10, 21, 12, 31, 30, 41, 32}},
    };
    for (const SCase& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 4, 1, UnsignedByteNorm, 0, row);
        ASSERT_TRUE(ConvertTexture(t, Target(c.Format, UnsignedByteNorm)).Ok());
        EXPECT_EQ(t.Data, c.Expected);
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        EXPECT_EQ(t.Data, (std::vector<uint8_t>{10, 11, 12, 255, 10, 21, 12, 255, 30, 31, 32, 255, 30, 41, 32, 255}));
    }
}

// (127,128,127) must read as black and (128,128,127) as white, so the threshold falls between
// these two near-mid greys. Bit 0 of each byte holds the first of its eight pixels: 0xFE is pixel
// 0 black and pixels 1-7 white.
TEST(SpecialFormats, BlackAndWhite)
{
    std::vector<uint8_t> rgb = {127, 128, 127, 128, 128, 127};
    rgb.resize(12 * 3, 255); // ten more white pixels: 12 in all
    CZYNTexture t = MakeTexture(PixelFormats::RGB8, 12, 1, UnsignedByteNorm, 0, rgb);
    ASSERT_TRUE(ConvertTexture(t, Target(BW1bpp, UnsignedByteNorm)).Ok());
    // All 12 pixels are written; the byte's last four bits repeat the last pixel.
    EXPECT_EQ(t.Data, (std::vector<uint8_t>{0xFE, 0xFF}));
    ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    // The whole 32-bit word is 0, so black decodes with alpha 0 as well.
    EXPECT_EQ(At<uint32_t>(t, 0), 0u);
    EXPECT_EQ(At<uint32_t>(t, 1), 0xFFFFFFFFu); // alpha carries the bit too
    EXPECT_EQ(At<uint32_t>(t, 11), 0xFFFFFFFFu);
}

// Sizes whose levels are not whole pairs, bytes or chroma blocks: every level
// keeps its own rows.
TEST(SpecialFormats, OddLevelsKeepTheirRows)
{
    // Tolerance is the largest per-byte difference allowed after the round trip; it is 0 where the
    // bytes must come back exact.
    struct SCase {
        ZYNTexLibPixelFormat Format;
        uint32_t Width, Height;
        int Tolerance;
        bool GreenOnly; // the pair formats keep one red and blue per pair
    } cases[] = {
        {UYVY, 6, 6, 2, false},          {YUY2, 5, 3, 2, false},          {65, 7, 2, 1, false},
        {YUV_3Plane_420, 5, 3, 2, false}, {YUV_2Plane_420, 7, 7, 2, false}, {487, 6, 6, 1, false},
        {YUV_3Plane_422, 3, 5, 2, false}, {BW1bpp, 11, 6, 0, false},       {RGBG8888, 6, 6, 0, true},
        {63, 5, 5, 1, false},            {YUV_2Plane_444, 5, 5, 2, false}, {288, 6, 2, 2, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(uint32_t(c.Format));
        // The level count comes from halving the larger side until it reaches 0. For example, 7
        // gives 7, 3, 1, which is three levels, and 6 gives 6, 3, 1.
        uint32_t levels = 0;
        for (uint32_t s = std::max(c.Width, c.Height); s; s >>= 1)
            ++levels;
        CZYNTexture t = MakeTexture(PixelFormats::RGB8, c.Width, c.Height, UnsignedByteNorm, 0, {}, levels);
        for (size_t i = 0; i < t.Data.size(); i += 3) {
            // BW1bpp gets pure black and white, every third pixel black, so that the round trip
            // can be exact. The other formats get greys rising 7 per pixel (i = 3k gives 7k),
            // wrapped to 8 bits.
            const uint8_t v = c.Format == BW1bpp ? ((i / 3) % 3 ? 255 : 0) : uint8_t(i * 7 / 3);
            t.Data[i] = t.Data[i + 1] = t.Data[i + 2] = v;
        }
        const CZYNTexture original = t;
        ASSERT_TRUE(ConvertTexture(t, Target(c.Format, UnsignedByteNorm)).Ok());
        // The encoded buffer must match the size the header computes over all levels, so every
        // level keeps its odd rows and columns.
        ASSERT_EQ(t.Data.size(), t.GetDataSize());
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB8, UnsignedByteNorm)).Ok());
        ASSERT_EQ(t.Data.size(), original.Data.size());
        for (size_t i = 0; i < t.Data.size(); ++i) {
            // For GreenOnly formats only green bytes (i % 3 == 1) are compared, since red and blue
            // are shared within a pair.
            if (!c.GreenOnly || i % 3 == 1) {
                ASSERT_LE(std::abs(int(t.Data[i]) - int(original.Data[i])), c.Tolerance) << "byte " << i;
            }
        }
    }
}

// In each colour space 0-4, white encodes to full Y with centred chroma, both in 8 bits and in
// format 271. Format 271 stores 16-bit words with 10-bit codes in the top bits (1023 << 6).
TEST(SpecialFormats, YUVWhiteInEveryMatrix)
{
    for (uint32_t space : {0u, 1u, 2u, 3u, 4u}) {
        CZYNTexture t = FloatPixels({1.0f, 1.0f, 1.0f}, space);
        ASSERT_TRUE(ConvertTexture(t, Target(YUV_3Plane_444, UnsignedByteNorm, space)).Ok());
        EXPECT_EQ(t.Data, (std::vector<uint8_t>{255, 128, 128})) << space;
        t = FloatPixels({1.0f, 1.0f, 1.0f}, space);
        ASSERT_TRUE(ConvertTexture(t, Target(271, UnsignedShortNorm, space)).Ok());
        EXPECT_EQ(t.Data, Bytes<uint16_t>({1023 << 6, 512 << 6, 512 << 6})) << space;
    }
}

// Chroma is centred on 2^(n-1) (128 for 8 bits, 512 for 10), as the encoder
// writes it and the video standards define it: those codes read as no
// colour; codes away from the centre clamp each channel to 0..1.
TEST(SpecialFormats, YUVReadsBackWithClamping)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Format;
        uint32_t Type;
        std::vector<uint8_t> Samples; // Y, U, V planes of one pixel
        float Expected[3];
    } cases[] = {
        {"8-bit centre is white", YUV_3Plane_444, UnsignedByteNorm, {255, 128, 128}, {1.0f, 1.0f, 1.0f}},
        {"10-bit centre is white", 271, UnsignedShortNorm, Bytes<uint16_t>({1023 << 6, 512 << 6, 512 << 6}),
         {1.0f, 1.0f, 1.0f}},
        {"16-bit centre is white", 275, UnsignedShortNorm, Bytes<uint16_t>({65535, 32768, 32768}), {1.0f, 1.0f, 1.0f}},
        {"8-bit centre is black", YUV_3Plane_444, UnsignedByteNorm, {0, 128, 128}, {0.0f, 0.0f, 0.0f}},
        // R = 1 + 127/255 x 1.402 clamps; G = 1 - 127/255 x 0.71413624.
        {"red clamps", YUV_3Plane_444, UnsignedByteNorm, {255, 128, 255}, {1.0f, 0.64433f, 1.0f}},
        // G = 128/255 x (0.3441363 + 0.71413624); red and blue clamp at 0.
        {"lowest codes", YUV_3Plane_444, UnsignedByteNorm, {0, 0, 0}, {0.0f, 0.53122f, 0.0f}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The samples are tagged as colour space 2 and decoded in the same space, so one matrix is
        // used both ways.
        CZYNTexture t = MakeTexture(c.Format, 1, 1, c.Type, 2, c.Samples);
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB32, SignedFloat, 2)).Ok());
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(At<float>(t, i), c.Expected[i], 1e-5) << i;
    }
}

// Greys stay grey through every YUV layout and matrix: encoded and decoded,
// each 8-bit grey comes back exactly.
TEST(SpecialFormats, GreysStayGreyThroughEveryYUVLayout)
{
    // The id list covers 16, 17, 59-74, 270-288 and 480-503, which is every layout this test
    // round-trips.
    std::vector<uint32_t> ids = {16, 17};
    for (uint32_t id = 59; id <= 74; ++id)
        ids.push_back(id);
    for (uint32_t id = 270; id <= 288; ++id)
        ids.push_back(id);
    for (uint32_t id = 480; id <= 503; ++id)
        ids.push_back(id);
    // These ids take UnsignedByteNorm; id 63 takes UnsignedIntegerNorm, and all the others take
    // UnsignedShortNorm.
    const std::vector<uint32_t> eightBit = {16, 17, 270, 276, 282, 288, 480, 486, 492, 493, 498, 501};
    const uint8_t greys[] = {0, 1, 20, 127, 128, 129, 235, 254, 255};
    std::vector<uint8_t> pixels;
    // The 16 pixels of the 4x4 image cycle through the nine greys (p % 9), so shared chroma blocks
    // mix different greys.
    for (uint32_t p = 0; p < 16; ++p)
        for (int c = 0; c < 3; ++c)
            pixels.push_back(greys[p % std::size(greys)]);
    for (const uint32_t id : ids)
        for (const uint32_t space : {2u, 3u, 4u}) {
            SCOPED_TRACE(std::to_string(id) + " in colour space " + std::to_string(space));
            const bool eight = std::find(eightBit.begin(), eightBit.end(), id) != eightBit.end();
            const uint32_t type = eight ? UnsignedByteNorm : id == 63 ? UnsignedIntegerNorm : UnsignedShortNorm;
            CZYNTexture t = MakeTexture(PixelFormats::RGB8, 4, 4, UnsignedByteNorm, space, pixels);
            ASSERT_TRUE(ConvertTexture(t, Target(id, type, space)).Ok());
            ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB8, UnsignedByteNorm, space)).Ok());
            // 4:2:0 and 4:2:2 share chroma between greys: still none.
            EXPECT_EQ(t.Data, pixels);
        }
}

// Red and blue are each encoded alone in 4:4:4 to get their Y, U and V codes. The pair then shows
// which pixel each chroma sample comes from: YUY2 writes Y0, U, Y1, V with U from red and V from
// blue, while YUV_2Plane_422 writes both Ys, then U and V, both from red.
TEST(SpecialFormats, ChromaComesFromTheRightPixel)
{
    // Red then blue.
    const std::vector<uint8_t> row = {255, 0, 0, 0, 0, 255};
    CZYNTexture red = MakeTexture(PixelFormats::RGB8, 1, 1, UnsignedByteNorm, 2, {255, 0, 0});
    CZYNTexture blue = MakeTexture(PixelFormats::RGB8, 1, 1, UnsignedByteNorm, 2, {0, 0, 255});
    ASSERT_TRUE(ConvertTexture(red, Target(YUV_3Plane_444, UnsignedByteNorm, 2)).Ok());
    ASSERT_TRUE(ConvertTexture(blue, Target(YUV_3Plane_444, UnsignedByteNorm, 2)).Ok());
    const uint8_t yr = red.Data[0], ur = red.Data[1], vr = red.Data[2];
    const uint8_t yb = blue.Data[0], vb = blue.Data[2];

    CZYNTexture t = MakeTexture(PixelFormats::RGB8, 2, 1, UnsignedByteNorm, 2, row);
    ASSERT_TRUE(ConvertTexture(t, Target(YUY2, UnsignedByteNorm, 2)).Ok());
    EXPECT_EQ(t.Data, (std::vector<uint8_t>{yr, ur, yb, vb}));

    t = MakeTexture(PixelFormats::RGB8, 2, 1, UnsignedByteNorm, 2, row);
    ASSERT_TRUE(ConvertTexture(t, Target(YUV_2Plane_422, UnsignedByteNorm, 2)).Ok());
    EXPECT_EQ(t.Data, (std::vector<uint8_t>{yr, yb, ur, vr}));
}

TEST(SpecialFormats, TwoPlaneTenBitChromaOrder)
{
    for (uint32_t id : {487u, 502u}) {
        // A 2x2 image gives four Y words and one chroma pair: 12 bytes, with words 4 and 5 being
        // the pair.
        CZYNTexture t = MakeTexture(PixelFormats::RGB8, 2, 2, UnsignedByteNorm, 2, std::vector<uint8_t>(12, 0));
        for (int p = 0; p < 4; ++p)
            t.Data[3 * p] = 255; // red
        CZYNTexture ref = MakeTexture(PixelFormats::RGB8, 1, 1, UnsignedByteNorm, 2, {255, 0, 0});
        ASSERT_TRUE(ConvertTexture(ref, Target(271, UnsignedShortNorm, 2)).Ok()); // Y, U, V of red in 10 bits (MSB)
        ASSERT_TRUE(ConvertTexture(t, Target(id, UnsignedShortNorm, 2)).Ok());
        ASSERT_EQ(t.Data.size(), 12u);
        const uint16_t u = At<uint16_t>(ref, 1), v = At<uint16_t>(ref, 2);
        // The reference U has its low 6 bits clear, confirming it is a 10-bit code in the top
        // bits; the layouts differ only in which of U and V comes first.
        EXPECT_EQ(u & 0x3F, 0);
        EXPECT_EQ(At<uint16_t>(t, 4), id == 487 ? u : v);
        EXPECT_EQ(At<uint16_t>(t, 5), id == 487 ? v : u);
    }
}

TEST(SpecialFormats, YUVAlpha)
{
    // UYVY carries no alpha, so both decoded pixels are opaque (255).
    CZYNTexture t = MakeTexture(UYVY, 2, 1, UnsignedByteNorm, 0, {128, 200, 128, 100});
    ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    EXPECT_EQ(t.Data[3], 255);
    EXPECT_EQ(t.Data[7], 255);

    // Alpha is a 2-bit field in bits 30-31. Value 2 of 3 becomes 2 / 3 × 255 = 170 in 8 bits, and
    // re-encoding 170 gives 170 / 255 × 3 = 2 again.
    const uint32_t word = (2u << 30) | (512u << 20) | (700u << 10) | 512u; // A 2, V, Y, U
    t = MakeTexture(UYV10A2_444, 1, 1, UnsignedIntegerNorm, 0, Bytes<uint32_t>({word}));
    ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
    EXPECT_EQ(t.Data[3], 170);
    ASSERT_TRUE(ConvertTexture(t, Target(UYV10A2_444, UnsignedIntegerNorm)).Ok());
    EXPECT_EQ(At<uint32_t>(t, 0) >> 30, 2u);
}

TEST(SpecialFormats, YUV16RoundTrip)
{
    // 37 and 256 share no factor, so i × 37 mod 256 visits each byte value exactly once over the
    // 256 bytes.
    std::vector<uint8_t> bytes(64 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 37) % 256);
    for (uint32_t id : {64u, 275u, 492u}) {
        CZYNTexture t = MakeTexture(PixelFormats::RGBA8, 8, 8, UnsignedByteNorm, 0, bytes);
        ASSERT_TRUE(ConvertTexture(t, Target(id, UnsignedShortNorm)).Ok());
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Only id 64 keeps the source alpha; the other two read back opaque.
            if (i % 4 == 3)
                EXPECT_EQ(t.Data[i], id == 64 ? bytes[i] : 255);
            else if (id != 492) // 8-bit samples lose more
                EXPECT_LE(std::abs(int(t.Data[i]) - int(bytes[i])), 1) << id << " " << i;
            else
                EXPECT_LE(std::abs(int(t.Data[i]) - int(bytes[i])), 3) << id << " " << i;
        }
    }
}

} // namespace
} // namespace zyntest
