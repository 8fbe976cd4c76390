// Conversions between channel lists, variable types and colour spaces.
#include "TextureFixture.h"

#include "Codecs/ChannelSteps.h"
#include "Codecs/ChannelValue.h"
#include "Codecs/PixelLayout.h"
#include "Codecs/PixelEncoder.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace zyntest {
namespace {

// One conversion: the source format, type and colour space with raw input bytes, and the
// destination format, type and space with the exact bytes expected. The input may hold several
// pixels, because the test derives the width from its size.
struct SByteCase {
    const char* Name;
    ZYNTexLibPixelFormat Source;
    uint32_t SourceType;
    uint32_t SourceSpace;
    std::vector<uint8_t> In;
    ZYNTexLibPixelFormat Dest;
    uint32_t DestType;
    uint32_t DestSpace;
    std::vector<uint8_t> Expected;
};

// Builds the raw bytes of a list of floats, for rows whose input or expected data are f32 values
// rather than codes.
std::vector<uint8_t> F32(std::initializer_list<float> v)
{
    return Bytes<float>(v);
}

// The table is built once, as a function-local static, and every row is converted and compared
// byte for byte. A space of 1 marks the sRGB rows, as their names say; 0 is used everywhere else.
const std::vector<SByteCase>& ByteCases()
{
    using namespace PixelFormats;
    // Packed formats put the first named channel in the most significant bits of a little-endian
    // word. For rgba8 to rgb565, red 255 becomes 31 << 11 = 0xF800 and green 128 rounds to 32 of
    // 63, giving 32 << 5 = 0x400, so the word is 0xFC00 and the bytes are 00 FC. The rgb8 to l8
    // row expects 147, which equals 0.2126 * 10 + 0.7152 * 200 + 0.0722 * 30 = 147.3.
    static const std::vector<SByteCase> cases = {
        {"rgba8 to rgb565", RGBA8, UnsignedByteNorm, 0, {255, 128, 0, 255}, PF("rgb", {5, 6, 5}), UnsignedShortNorm, 0, {0x00, 0xFC}},
        {"r8 to rgba8 fills opaque", R8, UnsignedByteNorm, 0, {77}, RGBA8, UnsignedByteNorm, 0, {77, 0, 0, 255}},
        {"l8 to rgb8 repeats l", PF("l", {8}), UnsignedByteNorm, 0, {90}, RGB8, UnsignedByteNorm, 0, {90, 90, 90}},
        {"rgb8 to l8 weighs colour", RGB8, UnsignedByteNorm, 0, {10, 200, 30}, PF("l", {8}), UnsignedByteNorm, 0, {147}},
        {"rgba8 to la8", RGBA8, UnsignedByteNorm, 0, {10, 200, 30, 7}, PF("la", {8, 8}), UnsignedByteNorm, 0, {147, 7}},
        {"la8 to rgba8", PF("la", {8, 8}), UnsignedByteNorm, 0, {90, 7}, RGBA8, UnsignedByteNorm, 0, {90, 90, 90, 7}},
        {"l8 to i8", PF("l", {8}), UnsignedByteNorm, 0, {33}, PF("i", {8}), UnsignedByteNorm, 0, {33}},
        {"rgba8 to rgbx8: x takes a", RGBA8, UnsignedByteNorm, 0, {1, 2, 3, 4}, PF("rgbx", {8, 8, 8, 8}), UnsignedByteNorm, 0, {1, 2, 3, 4}},
        {"rgba8 to rgax8: a takes a, x 0", RGBA8, UnsignedByteNorm, 0, {1, 2, 3, 4}, PF("rgax", {8, 8, 8, 8}), UnsignedByteNorm, 0, {1, 2, 4, 0}},
        // Unused bits hold no alpha, whatever a writer left in them.
        {"rgbx8 to rgba8 is opaque", PF("rgbx", {8, 8, 8, 8}), UnsignedByteNorm, 0, {1, 2, 3, 0}, RGBA8, UnsignedByteNorm, 0, {1, 2, 3, 255}},
        {"xrgb 1.5.5.5 to rgba8 is opaque", PF("xrgb", {1, 5, 5, 5}), UnsignedShortNorm, 0, {0x1F, 0x7C}, RGBA8, UnsignedByteNorm, 0, {255, 0, 255, 255}},
        {"bgrx8 to float rgba is opaque", PF("bgrx", {8, 8, 8, 8}), UnsignedByteNorm, 0, {0, 0, 255, 7}, RGBA32, SignedFloat, 0, F32({1.0f, 0.0f, 0.0f, 1.0f})},
        {"bgra8 to rgba8", PF("bgra", {8, 8, 8, 8}), UnsignedByteNorm, 0, {1, 2, 3, 4}, RGBA8, UnsignedByteNorm, 0, {3, 2, 1, 4}},
        {"argb8 to rgba8", PF("argb", {8, 8, 8, 8}), UnsignedByteNorm, 0, {1, 2, 3, 4}, RGBA8, UnsignedByteNorm, 0, {2, 3, 4, 1}},
        {"rgba8 to argb4444", RGBA8, UnsignedByteNorm, 0, {255, 0, 136, 17}, PF("argb", {4, 4, 4, 4}), UnsignedShortNorm, 0, {0x08, 0x1F}},
        {"rgba8 to rgba5551", RGBA8, UnsignedByteNorm, 0, {255, 0, 255, 255}, PF("rgba", {5, 5, 5, 1}), UnsignedShortNorm, 0, {0x3F, 0xF8}},
        {"rgba8 to argb1555", RGBA8, UnsignedByteNorm, 0, {255, 0, 255, 0}, PF("argb", {1, 5, 5, 5}), UnsignedShortNorm, 0, {0x1F, 0x7C}},
        {"rgba8 to rgba 10.10.10.2", RGBA8, UnsignedByteNorm, 0, {255, 0, 0, 255}, PF("rgba", {10, 10, 10, 2}), UnsignedIntegerNorm, 0, {0x03, 0x00, 0xC0, 0xFF}},
        {"float to rgb 11.11.10", RGB32, SignedFloat, 0, F32({1.0f, 0.5f, 2.0f}), PF("rgb", {11, 11, 10}), UnsignedFloat, 0, {0x00, 0x02, 0x0E, 0x78}},
        {"negative to 11.11.10 stores 0 beside its neighbours", RGB32, SignedFloat, 0, F32({-1.0f, 1.0f, 1.0f}), PF("rgb", {11, 11, 10}), UnsignedFloat, 0, {0xE0, 0x01, 0x0F, 0x00}},
        {"rgb 11.11.10 to float", PF("rgb", {11, 11, 10}), UnsignedFloat, 0, {0x00, 0x02, 0x0E, 0x78}, RGB32, SignedFloat, 0, F32({1.0f, 0.5f, 2.0f})},
        {"SBN -128 and -127 to SF are both -1", RG8, SignedByteNorm, 0, {0x80, 0x81}, PF("rg", {32, 32}), SignedFloat, 0, F32({-1.0f, -1.0f})},
        {"SSN -32768 to SF is -1", R16, SignedShortNorm, 0, {0x00, 0x80}, PF("r", {32}), SignedFloat, 0, F32({-1.0f})},
        {"SSN -32768 to half is -1", R16, SignedShortNorm, 0, {0x00, 0x80}, PF("r", {16}), SignedFloat, 0, {0x00, 0xBC}},
        {"SF -1 and 1 to SBN", PF("rg", {32, 32}), SignedFloat, 0, F32({-1.0f, 1.0f}), RG8, SignedByteNorm, 0, {0x80, 0x7F}},
        {"SF 0.5, 2, -1 to UBN", RGB32, SignedFloat, 0, F32({0.5f, 2.0f, -1.0f}), RGB8, UnsignedByteNorm, 0, {128, 255, 0}},
        {"sRGB 128 to linear, alpha kept", RGBA8, UnsignedByteNorm, 1, {128, 128, 128, 128}, RGBA8, UnsignedByteNorm, 0, {55, 55, 55, 128}},
        {"half zeros", PF("rg", {16, 16}), SignedFloat, 0, {0x00, 0x00, 0x00, 0x80}, PF("rg", {32, 32}), SignedFloat, 0, F32({0.0f, -0.0f})},
        {"half one and two", PF("rg", {16, 16}), SignedFloat, 0, {0x00, 0x3C, 0x00, 0x40}, PF("rg", {32, 32}), SignedFloat, 0, F32({1.0f, 2.0f})},
        {"signed 4-bit fields widen", PF("rg", {4, 4}), SignedByteNorm, 0, {0xF7}, RG8, SignedByteNorm, 0, {0xF0, 0x7F}},
        {"SSN min to SBN min", PixelFormats::R16, SignedShortNorm, 0, {0x00, 0x80}, R8, SignedByteNorm, 0, {0x80}},
        {"SBN min to SSN min", R8, SignedByteNorm, 0, {0x80}, PixelFormats::R16, SignedShortNorm, 0, {0x00, 0x80}},
        {"SBN -1 to SSN", R8, SignedByteNorm, 0, {0xFF}, PixelFormats::R16, SignedShortNorm, 0, {0x00, 0xFF}},
        {"UIN max to USN max", PF("r", {32}), UnsignedIntegerNorm, 0, {0xFF, 0xFF, 0xFF, 0xFF}, PixelFormats::R16, UnsignedShortNorm, 0, {0xFF, 0xFF}},
        {"UF 32 reads as float", PF("r", {32}), UnsignedFloat, 0, F32({0.5f}), R8, UnsignedByteNorm, 0, {128}},
        {"luminance of float white", RGB32, SignedFloat, 0, F32({1.0f, 1.0f, 1.0f}), PF("l", {8}), UnsignedByteNorm, 0, {255}},
        {"d and s take red then green", RGB8, UnsignedByteNorm, 0, {1, 2, 3}, PF("ds", {8, 8}), UnsignedByte, 0, {1, 2}},
        {"red from d, then nothing left", PF("d", {8}), UnsignedByteNorm, 0, {9}, RGB8, UnsignedByteNorm, 0, {9, 0, 0}},
        // Grey stands for red, green and blue: depth and stencil read it where
        // the source has no colour, as they would read red and green. Depth
        // and stencil carry no colour transfer, so an sRGB grey keeps its codes.
        {"l8 to d16", PF("l", {8}), UnsignedByteNorm, 0, {0, 128, 255}, PF("d", {16}), UnsignedShortNorm, 0, {0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF}},
        {"sRGB l8 to d16 keeps the code", PF("l", {8}), UnsignedByteNorm, 1, {128}, PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}},
        {"l16 to d16", PixelFormats::L16, UnsignedShortNorm, 0, {0x34, 0x12}, PF("d", {16}), UnsignedShortNorm, 0, {0x34, 0x12}},
        {"float l to d16", PF("l", {32}), SignedFloat, 0, F32({0.25f, 2.0f}), PF("d", {16}), UnsignedShortNorm, 0, {0x00, 0x40, 0xFF, 0xFF}},
        {"float l to d32 float keeps the range", PF("l", {32}), SignedFloat, 0, F32({0.25f, 2.0f}), PF("d", {32}), SignedFloat, 0, F32({0.25f, 2.0f})},
        {"l8 to d32 float", PF("l", {8}), UnsignedByteNorm, 0, {51, 255}, PF("d", {32}), SignedFloat, 0, F32({0.2f, 1.0f})},
        {"la8 to d16 leaves alpha", PF("la", {8, 8}), UnsignedByteNorm, 0, {128, 7}, PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}},
        {"i8 to d16", PF("i", {8}), UnsignedByteNorm, 0, {128}, PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}},
        {"l8 to x8d24", PF("l", {8}), UnsignedByteNorm, 0, {128}, PF("xd", {8, 24}), UnsignedIntegerNorm, 0, {0x80, 0x80, 0x80, 0x00}},
        {"l8 to d24s8: both read grey", PF("l", {8}), UnsignedByteNorm, 0, {128}, PF("ds", {24, 8}), UnsignedIntegerNorm, 0, {0x80, 0x80, 0x80, 0x80}},
        {"l16 to d32s8", PixelFormats::L16, UnsignedShortNorm, 0, {0xFF, 0xFF}, PF("xsd", {24, 8, 32}), SignedFloat, 0, {0x00, 0x00, 0x80, 0x3F, 0xFF, 0, 0, 0}},
        {"l8 to s8", PF("l", {8}), UnsignedByteNorm, 0, {200}, PF("s", {8}), UnsignedByteNorm, 0, {200}},
        {"r8 to d16 keeps red", R8, UnsignedByteNorm, 0, {128}, PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}},
        {"rgb8 to d24s8 keeps red then green", RGB8, UnsignedByteNorm, 0, {128, 255, 3}, PF("ds", {24, 8}), UnsignedIntegerNorm, 0, {0xFF, 0x80, 0x80, 0x80}},
        // Luminance and intensity of a source without colour read its depth
        // (then stencil), as red does.
        {"d16 to l8", PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}, PF("l", {8}), UnsignedByteNorm, 0, {128}},
        {"d16 to i8", PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}, PF("i", {8}), UnsignedByteNorm, 0, {128}},
        {"d16 to la8 is opaque", PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}, PF("la", {8, 8}), UnsignedByteNorm, 0, {128, 255}},
        {"d16 to l16", PF("d", {16}), UnsignedShortNorm, 0, {0x34, 0x12}, PixelFormats::L16, UnsignedShortNorm, 0, {0x34, 0x12}},
        {"d16 to float l", PF("d", {16}), UnsignedShortNorm, 0, {0xFF, 0xFF}, PF("l", {32}), SignedFloat, 0, F32({1.0f})},
        {"float d to l8", PF("d", {32}), SignedFloat, 0, F32({0.25f}), PF("l", {8}), UnsignedByteNorm, 0, {64}},
        {"float d to float l keeps the range", PF("d", {32}), SignedFloat, 0, F32({2.0f}), PF("l", {32}), SignedFloat, 0, F32({2.0f})},
        {"d24s8 to l8 reads depth", PF("ds", {24, 8}), UnsignedIntegerNorm, 0, {0x07, 0x80, 0x80, 0x80}, PF("l", {8}), UnsignedByteNorm, 0, {128}},
        {"s8 to i8", PF("s", {8}), UnsignedByteNorm, 0, {9}, PF("i", {8}), UnsignedByteNorm, 0, {9}},
        {"d16 to r8 as before", PF("d", {16}), UnsignedShortNorm, 0, {0x80, 0x80}, R8, UnsignedByteNorm, 0, {128}},
        {"a8 to d16 is 0", PF("a", {8}), UnsignedByteNorm, 0, {9}, PF("d", {16}), UnsignedShortNorm, 0, {0, 0}},
        {"a8 to l8 is 0", PF("a", {8}), UnsignedByteNorm, 0, {9}, PF("l", {8}), UnsignedByteNorm, 0, {0}},
        // Padding beside depth is no alpha: every depth layout converts opaque.
        {"D24S8 to float rgba is opaque", PF("ds", {24, 8}), UnsignedIntegerNorm, 0, {0, 0, 0, 0}, RGBA32, SignedFloat, 0, F32({0.0f, 0.0f, 0.0f, 1.0f})},
        {"D32S8 (KTX 2.0 order) to float rgba is opaque", PF("xsd", {24, 8, 32}), SignedFloat, 0, std::vector<uint8_t>(8, 0), RGBA32, SignedFloat, 0, F32({0.0f, 0.0f, 0.0f, 1.0f})},
        {"D32S8 to float rgba is opaque", PF("dsx", {32, 8, 24}), SignedFloat, 0, std::vector<uint8_t>(8, 0), RGBA32, SignedFloat, 0, F32({0.0f, 0.0f, 0.0f, 1.0f})},
        {"X8D24 to rgba8 is opaque", PF("xd", {8, 24}), UnsignedIntegerNorm, 0, {0, 0, 0, 0}, RGBA8, UnsignedByteNorm, 0, {0, 0, 0, 255}},
        {"rgba8 to 7-byte rgba 16.16.16.8, pixel by pixel", RGBA8, UnsignedByteNorm, 0, {3, 20, 37, 54, 71, 88, 105, 122},
         PF("rgba", {16, 16, 16, 8}), UnsignedShortNorm, 0, {54, 37, 37, 20, 20, 3, 3, 122, 105, 105, 88, 88, 71, 71}},
        {"16-bit sample in 8-bit type is packed", PF("rg", {16, 16}), UnsignedByteNorm, 0, {0x34, 0x12, 0xFF, 0xFF}, PF("rg", {16, 16}), UnsignedShortNorm, 0, {0xFF, 0xFF, 0x34, 0x12}},
    };
    return cases;
}

TEST(ChannelConversion, ByteCases)
{
    // Each row starts from the fixture's MakeTexture with the row's own format, type and space,
    // then converts it. Data, pixel format and channel type must all match afterwards.
    for (const SByteCase& c : ByteCases()) {
        SCOPED_TRACE(c.Name);
        const uint32_t sourceBytes = GetBitsPerPixel(c.Source) / 8;
        const uint32_t width = uint32_t(c.In.size() / sourceBytes);
        CZYNTexture texture = MakeTexture(c.Source, width, 1, c.SourceType, c.SourceSpace, c.In);
        ASSERT_TRUE(ConvertTexture(texture, Target(c.Dest, c.DestType, c.DestSpace)).Ok());
        EXPECT_EQ(texture.Data, c.Expected);
        EXPECT_EQ(texture.GetPixelFormat(), c.Dest);
        EXPECT_EQ(texture.GetChannelType(), c.DestType);
    }
}

// Natural-width single channel of every variable type to every other: zero
// stays zero and full scale stays full scale.
std::vector<uint8_t> Probe(uint32_t type, int which)
{
    // The probe is one value of the type's natural width: all zeros for which == 0, 1.0f for the
    // two float types, and otherwise the largest positive code.
    const uint32_t w = GetVariableTypeBitWidth(type);
    std::vector<uint8_t> out(w / 8, 0);
    if (which == 0)
        return out;
    if (type == SignedFloat || type == UnsignedFloat)
        return F32({1.0f});
    // All w bits are set first, and signed types drop the top bit. A 16-bit signed type gives
    // 0xFFFF >> 1 = 0x7FFF, and an unsigned byte gives 0xFF.
    uint32_t v = 0xFFFFFFFFu >> (32 - w);
    if (IsSignedVariableType(type))
        v >>= 1;
    // memcpy takes the first w / 8 bytes of v, which hold its low bits on a little-endian machine.
    std::memcpy(out.data(), &v, out.size());
    return out;
}

TEST(ChannelConversion, EveryTypeToEveryType)
{
    for (uint32_t from = 0; from < NumVarTypes; ++from)
        for (uint32_t to = 0; to < NumVarTypes; ++to)
            for (int which = 0; which < 2; ++which) {
                // The trace names the pair and whether the zero or the full-scale probe failed,
                // because gtest otherwise reports only the assertion inside the loops.
                SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + (which ? " full" : " zero"));
                // Widths are narrowed to uint8_t to match the width lists that PF takes.
                const uint8_t wf = GetVariableTypeBitWidth(from), wt = GetVariableTypeBitWidth(to);
                // A one-pixel, single-channel texture of the source's natural width, holding the
                // probe, is converted to the destination's natural width and type. The result must
                // equal the destination's own probe.
                CZYNTexture t = MakeTexture(PF("r", {wf}), 1, 1, from, 0, Probe(from, which));
                ASSERT_TRUE(ConvertTexture(t, Target(PF("r", {wt}), to)).Ok());
                EXPECT_EQ(t.Data, Probe(to, which));
            }
}

TEST(ChannelConversion, SignedMinimumToEveryType)
{
    // Only the signed types are listed here, because the test probes the code with just the top
    // bit set, which is the most negative value of each.
    const uint32_t signedTypes[] = {SignedByteNorm, SignedByte, SignedShortNorm, SignedShort, SignedIntegerNorm, SignedInteger};
    for (uint32_t from : signedTypes)
        for (uint32_t to = 0; to < NumVarTypes; ++to) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            const uint8_t wf = GetVariableTypeBitWidth(from), wt = GetVariableTypeBitWidth(to);
            std::vector<uint8_t> in(wf / 8, 0);
            // Little-endian storage puts the sign bit in the last byte, so in holds 0x80 for 8
            // bits, 0x8000 for 16 bits and 0x80000000 for 32 bits.
            in.back() = 0x80;
            CZYNTexture t = MakeTexture(PF("r", {wf}), 1, 1, from, 0, in);
            ASSERT_TRUE(ConvertTexture(t, Target(PF("r", {wt}), to)).Ok());
            std::vector<uint8_t> expected(wt / 8, 0);
            // Signed integer destinations keep the most negative code at their own width, and
            // SignedFloat gets -1. Unsigned types, including UnsignedFloat, stay at zero because
            // the vector starts zeroed.
            if (IsSignedVariableType(to) && to != SignedFloat) {
                expected.back() = 0x80;
            } else if (to == SignedFloat) {
                expected = F32({-1.0f}); // the most negative code means -1, not below it
            }
            EXPECT_EQ(t.Data, expected);
        }
}

// A 256-pixel ramp in every channel.
CZYNTexture Ramp(uint32_t colourSpace)
{
    // Pixel p has the value p in all four channels, alpha included, because byte i holds i / 4.
    // Bytes 400 to 403 are all 100.
    std::vector<uint8_t> bytes(256 * 4);
    for (uint32_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i / 4);
    return MakeTexture(PixelFormats::RGBA8, 256, 1, UnsignedByteNorm, colourSpace, bytes);
}

TEST(ChannelConversion, ExactRoundTrips)
{
    struct SRoundTrip {
        const char* Name;
        ZYNTexLibPixelFormat Via;
        uint32_t ViaType;
        // SourceSpace is both the ramp's space and the space of the final 8-bit form. ViaSpace is
        // the space of the wider intermediate.
        uint32_t SourceSpace, ViaSpace;
    } trips[] = {
        {"rgba16", PixelFormats::RGBA16, UnsignedShortNorm, 0, 0},
        {"rgba32f", PixelFormats::RGBA32, SignedFloat, 0, 0},
        {"sRGB through linear float", PixelFormats::RGBA32, SignedFloat, 1, 0},
        {"sRGB through linear half", PF("rgba", {16, 16, 16, 16}), SignedFloat, 1, 0},
        {"linear through sRGB float", PixelFormats::RGBA32, SignedFloat, 0, 1},
        {"rgba32 UIN", PixelFormats::RGBA32, UnsignedIntegerNorm, 0, 0},
    };
    for (const SRoundTrip& r : trips) {
        SCOPED_TRACE(r.Name);
        const CZYNTexture original = Ramp(r.SourceSpace);
        CZYNTexture t = original;
        // The conversion goes out to the intermediate format and back to RGBA8 in the source's
        // space. Every trip must give back the ramp bit for bit, so each intermediate must be fine
        // enough for 8-bit codes.
        ASSERT_TRUE(ConvertTexture(t, Target(r.Via, r.ViaType, r.ViaSpace)).Ok());
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm, r.SourceSpace)).Ok());
        EXPECT_EQ(t.Data, original.Data);
    }
}

// Every colour-space pair through a float intermediate and back: each
// transfer is undone by its inverse.
TEST(ChannelConversion, EveryColourSpacePairRoundTrips)
{
    for (uint32_t from = 0; from < eNumColourSpaces; ++from)
        for (uint32_t via = 0; via < eNumColourSpaces; ++via) {
            SCOPED_TRACE(std::to_string(from) + " via " + std::to_string(via));
            const CZYNTexture original = Ramp(from);
            CZYNTexture t = original;
            ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA32, SignedFloat, via)).Ok());
            // The check runs only when the pair's transfer moves 0.5, that is, when a curve is
            // really applied. Red of pixel 100 must then differ from the plain 100 / 255, which
            // shows the float holds transformed values.
            if (ApplyTransfer(SelectTransferMode(from, via), 0.5) != 0.5) {
                EXPECT_NE(At<float>(t, 4 * 100), 100.0f / 255.0f);
            }
            // Converting back to RGBA8 in the ramp's own space must undo the transfer exactly.
            ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm, from)).Ok());
            EXPECT_EQ(t.Data, original.Data);
        }
}

// A float's value comes back from every curve's encoding, above 1 too (3
// is 1.609 in sRGB), to within the f32 rounding that the encoding's slope
// widens; negative values and NaN, beyond the curves, become 0 either way,
// and infinity stays.
TEST(ChannelConversion, FloatsComeBackThroughEveryCurve)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values = {0.0f, 1e-6f, 0.002f, 0.04f,    0.18f, 0.5f,  1.0f,  1.5f,
                                       3.0f, 100.0f, 65504.0f, 1e10f, 1e30f, 3e38f, inf};
    // These inputs lie outside every curve. Each must come out as 0, both after encoding and when
    // its code is decoded again.
    const std::vector<float> beyond = {-0.5f, -3.0f, -inf, nan};
    // Only the three curved spaces are tested, each against linear.
    for (uint32_t space : {uint32_t(esRGB), uint32_t(eBT709), uint32_t(eBT2020)}) {
        SCOPED_TRACE(space);
        std::vector<float> all = values;
        all.insert(all.end(), beyond.begin(), beyond.end());
        // The texture starts from empty bytes and is then filled by memcpy. This relies on Data
        // already holding width * 4 bytes.
        CZYNTexture t = MakeTexture(PF("r", {32}), uint32_t(all.size()), 1, SignedFloat, eLinearRGB,
                                    Bytes<float>({}));
        std::memcpy(t.Data.data(), all.data(), all.size() * 4);
        ASSERT_TRUE(ConvertTexture(t, Target(PF("r", {32}), SignedFloat, space)).Ok());
        if (space == esRGB) {
            // Element 8 is the 3.0f input, and its sRGB encoding is near 1.6125.
            EXPECT_NEAR(At<float>(t, 8), 1.6125f, 1e-4f); // 3
        }
        // After encoding, every input in beyond must read as 0.
        for (size_t i = values.size(); i < all.size(); ++i)
            EXPECT_EQ(At<float>(t, i), 0.0f) << all[i];
        // Codes below 0 and NaN read back as 0 as well.
        std::memcpy(t.Data.data() + values.size() * 4, beyond.data(), beyond.size() * 4);
        ASSERT_TRUE(ConvertTexture(t, Target(PF("r", {32}), SignedFloat, eLinearRGB)).Ok());
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::isinf(values[i])) {
                EXPECT_EQ(At<float>(t, i), values[i]);
            } else {
                // The tolerance is relative, 2^-22 of the value: about 2.4e-7 for 1.0 and exactly
                // 0 for 0.0, so zero must come back exactly.
                EXPECT_NEAR(At<float>(t, i), values[i], values[i] * 0x1p-22f) << values[i];
            }
        }
        for (size_t i = values.size(); i < all.size(); ++i)
            EXPECT_EQ(At<float>(t, i), 0.0f) << all[i];
    }
}

// Float to half rounds to the nearest half, ties to even, exactly as
// OpenEXR's half does: at every tie between neighbouring halves, one f32
// step either side of it, and over a sweep of the whole range, both signs.
// Finite values from 65520 on, which OpenEXR takes to infinity, keep the
// largest finite half, as every finite value too large for the format does.
TEST(ChannelConversion, FloatToHalfRoundsAsOpenEXR)
{
    std::vector<float> values;
    // h runs over every positive finite half below the largest one. Each pair h, h + 1 gives the
    // midpoint between neighbours and one f32 step to either side of it.
    for (uint16_t h = 0; h < 0x7BFF; ++h) {
        Imath::half lo, hi;
        lo.setBits(h);
        hi.setBits(uint16_t(h + 1));
        const float tie = (float(lo) + float(hi)) / 2.0f; // exact: f32 has 13 more mantissa bits
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1e6f)});
    }
    // This adds a sparse, evenly strided sweep of f32 bit patterns to the tie points.
    for (uint32_t bits = 0; bits < 0x477FF000u; bits += 7919)
        values.push_back(BitsToFloat(bits));
    // Every positive value is mirrored, so both signs are checked against Imath::half.
    const size_t positives = values.size();
    for (size_t i = 0; i < positives; ++i)
        values.push_back(-values[i]);
    struct SOver {
        float In;
        uint16_t Expected;
    } overflow[] = {{65519.996f, 0x7BFF}, {65520.0f, 0x7BFF}, {1e10f, 0x7BFF}, {-1e10f, 0xFBFF},
                    {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}};
    for (const SOver& o : overflow)
        values.push_back(o.In);

    // The floats are passed as their raw bytes, in host order.
    CZYNTexture t = MakeTexture(PF("r", {32}), uint32_t(values.size()), 1, SignedFloat, 0,
                                std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(values.data()),
                                                     reinterpret_cast<const uint8_t*>(values.data() + values.size())));
    ASSERT_TRUE(ConvertTexture(t, Target(PF("r", {16}), SignedFloat)).Ok());
    uint32_t mismatches = 0;
    // The loop stops before the overflow tail, because those values follow the clamp rule rather
    // than Imath.
    for (size_t i = 0; i + std::size(overflow) < values.size(); ++i) {
        const uint16_t expected = Imath::half(values[i]).bits();
        // Every mismatch is counted, but only the first five are printed, to keep a broken rounder
        // from flooding the log.
        if (At<uint16_t>(t, i) != expected && ++mismatches <= 5)
            ADD_FAILURE() << values[i] << ": " << std::hex << At<uint16_t>(t, i) << ", OpenEXR " << expected;
    }
    EXPECT_EQ(mismatches, 0u);
    // The overflow entries sit at the end of values, in table order.
    for (size_t k = 0; k < std::size(overflow); ++k)
        EXPECT_EQ(At<uint16_t>(t, values.size() - std::size(overflow) + k), overflow[k].Expected) << overflow[k].In;
}

// The packed unsigned floats of rgb 11.11.10 (UF) round their 6- and 5-bit
// mantissas to nearest, ties to even, carrying into the exponent; finite
// values beyond the largest (65024, 64512) keep it, infinity stays, and
// negative values are 0. Expected fields by plain arithmetic; over the normal
// range each field is within half a step (2^-7, 2^-6 relative).
TEST(ChannelConversion, PackedUnsignedFloatsRoundToNearest)
{
    struct SCase {
        const char* Name;
        float In;
        // Eleven is the expected code of each 11-bit field and Ten the expected code of the 10-bit
        // field. The same input fills all three channels, so red and green must both hold Eleven.
        uint32_t Eleven, Ten;
    } cases[] = {
        {"one", 1.0f, 0x3C0, 0x1E0},
        {"11-bit tie rounds to even (down)", 1.0f + 0x1p-7f, 0x3C0, 0x1E0},
        {"11-bit tie rounds to even (up)", 1.0f + 3 * 0x1p-7f, 0x3C2, 0x1E1},
        {"just above an 11-bit tie", 1.0f + 0x1p-7f + 0x1p-20f, 0x3C1, 0x1E0},
        {"10-bit tie rounds to even (down)", 1.0f + 0x1p-6f, 0x3C1, 0x1E0},
        {"10-bit tie rounds to even (up)", 1.0f + 3 * 0x1p-6f, 0x3C3, 0x1E2},
        {"rounding up carries into the exponent", 2.0f - 0x1p-8f, 0x400, 0x200},
        {"largest 11-bit value", 65024.0f, 0x7BF, 0x3DF},
        {"finite overflow keeps the largest", 1e9f, 0x7BF, 0x3DF},
        {"infinity", INFINITY, 0x7C0, 0x3E0},
        {"negative", -1.0f, 0, 0},
        {"three quarters of the smallest 11-bit subnormal", 0.75f * 0x1p-20f, 0x001, 0},
        {"half the smallest 11-bit subnormal ties to 0", 0.5f * 0x1p-20f, 0, 0},
        {"just below the smallest normal rounds up to it", 0x1p-14f - 0x1p-30f, 0x040, 0x020},
    };
    const ZYNTexLibPixelFormat packed = PF("rgb", {11, 11, 10});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A one-pixel float texture holds the case's value in red, green and blue.
        CZYNTexture t = MakeTexture(PixelFormats::RGB32, 1, 1, SignedFloat, 0, F32({c.In, c.In, c.In}));
        ASSERT_TRUE(ConvertTexture(t, Target(packed, UnsignedFloat)).Ok());
        // Red is in bits 21 to 31, green in bits 10 to 20 and blue in bits 0 to 9. Case "one"
        // packs 0x3C0 << 21 | 0x3C0 << 10 | 0x1E0. In "rounding up carries into the exponent", 2 -
        // 2^-8 is below half a 2^-6 step from 2, so the mantissa overflows into exponent 16: 16 <<
        // 6 = 0x400 and 16 << 5 = 0x200.
        EXPECT_EQ(At<uint32_t>(t, 0), c.Eleven << 21 | c.Eleven << 10 | c.Ten) << std::hex << At<uint32_t>(t, 0);
    }

    std::vector<float> sweep;
    // The sweep starts at the smallest normal value and grows by 0.07 percent a step to just under
    // 60000, staying inside the normal range of both field sizes.
    for (float x = 0x1p-14f; x < 60000.0f; x *= 1.0007f)
        sweep.insert(sweep.end(), {x, x, x});
    const uint32_t n = uint32_t(sweep.size() / 3);
    CZYNTexture t = MakeTexture(PixelFormats::RGB32, n, 1, SignedFloat, 0,
                                std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(sweep.data()),
                                                     reinterpret_cast<const uint8_t*>(sweep.data() + sweep.size())));
    ASSERT_TRUE(ConvertTexture(t, Target(packed, UnsignedFloat)).Ok());
    // Converting back to f32 gives each field's value, so its relative error can be measured
    // against the input.
    ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGB32, SignedFloat)).Ok());
    double worst[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t ch = 1; ch < 3; ++ch) {
            const double x = sweep[3 * i + ch], error = std::fabs(double(At<float>(t, 3 * i + ch)) - x) / x;
            worst[ch - 1] = std::max(worst[ch - 1], error);
        }
    EXPECT_LE(worst[0], 0x1p-7);
    EXPECT_LE(worst[1], 0x1p-6);
}

// The small float of 5 exponent bits and mantissaBits mantissa bits nearest
// to num / den (num <= den), ties to even, by integer arithmetic.
uint32_t NearestSmallFloatOf(uint64_t num, uint64_t den, uint32_t mantissaBits)
{
    if (num == 0)
        return 0;
    // Starting at 0 works because num <= den keeps the value at or below 1. e falls while num /
    // den < 2^e, and it stops at -14 so that smaller values are treated as subnormals.
    int e = 0; // 2^e <= num / den < 2^(e + 1), but not below the smallest normal exponent
    while (e > -14 && (num << -e) < den)
        --e;
    // The shift m - e is at most 24, which keeps a 32-bit num inside 64 bits. scaled / den is the
    // value in units of 2^(e - m).
    const uint64_t scaled = num << (int(mantissaBits) - e);
    uint64_t steps = scaled / den;
    const uint64_t rest = scaled % den;
    // The step rounds up when the remainder is above half, or exactly half with an odd count,
    // which rounds ties to even.
    steps += 2 * rest > den || (2 * rest == den && steps % 2 == 1) ? 1 : 0;
    // A normal result has steps in [2^m, 2^(m+1)), and subtracting 2^m leaves the mantissa under
    // exponent e + 15. If rounding reaches 2^(m+1), the carry lands in the exponent. For num ==
    // den with m = 10, e is 0, steps is 1024 and the result is 15 << 10 = 0x3C00. At e = -14 with
    // steps below 2^m, the exponent field is 0, which is the subnormal encoding.
    return uint32_t((uint64_t(e + 15) << mantissaBits) + steps - (uint64_t(1) << mantissaBits));
}

// Normalised codes become the small float nearest to their value, rounded
// once, ties to even: every code of 8- and 16-bit channels, unsigned and
// signed, and the 32-bit codes beside every tie between two halves up to 1,
// against integer arithmetic. Large textures convert through a table, small
// ones value by value: both are checked.
TEST(ChannelConversion, NormalisedCodesRoundOnceToSmallFloats)
{
    struct SField {
        // Shift and Width locate one field in the converted pixel word, MantissaBits is its
        // mantissa size, and Sign says whether it has a sign bit above the 5 exponent bits.
        uint32_t Shift, Width, MantissaBits;
        bool Sign;
    };
    const std::vector<SField> half = {{0, 16, 10, true}}, unsignedHalf = {{0, 16, 10, false}};
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat From;
        uint32_t FromType, Bits;
        ZYNTexLibPixelFormat To;
        uint32_t ToType;
        std::vector<SField> Fields;
    } cases[] = {
        {"16-bit unorm to half", PF("r", {16}), UnsignedShortNorm, 16, PF("r", {16}), SignedFloat, half},
        {"16-bit unorm luminance to half", PF("l", {16}), UnsignedShortNorm, 16, PF("l", {16}), SignedFloat, half},
        {"16-bit unorm depth to half", PF("d", {16}), UnsignedShortNorm, 16, PF("d", {16}), SignedFloat, half},
        {"16-bit unorm to unsigned half", PF("r", {16}), UnsignedShortNorm, 16, PF("r", {16}), UnsignedFloat,
         unsignedHalf},
        {"16-bit unorm to packed floats", PF("rgb", {16, 16, 16}), UnsignedShortNorm, 16, PF("rgb", {11, 11, 10}),
         UnsignedFloat, {{21, 11, 6, false}, {10, 11, 6, false}, {0, 10, 5, false}}},
        {"16-bit snorm to half", PF("r", {16}), SignedShortNorm, 16, PF("r", {16}), SignedFloat, half},
        {"16-bit snorm to unsigned half", PF("r", {16}), SignedShortNorm, 16, PF("r", {16}), UnsignedFloat,
         unsignedHalf},
        {"8-bit unorm to half", PF("r", {8}), UnsignedByteNorm, 8, PF("r", {16}), SignedFloat, half},
        {"8-bit snorm to half", PF("r", {8}), SignedByteNorm, 8, PF("r", {16}), SignedFloat, half},
        {"32-bit unorm to half", PF("r", {32}), UnsignedIntegerNorm, 32, PF("r", {16}), SignedFloat, half},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool isSigned = IsSignedVariableType(c.FromType);
        // Full scale is the largest positive code: 255 for 8-bit unorm, 127 for 8-bit snorm, 2^32
        // - 1 for 32-bit unorm.
        const uint64_t fullScale = (uint64_t(1) << (c.Bits - (isSigned ? 1 : 0))) - 1;
        std::vector<uint32_t> codes;
        // Every code of an 8- or 16-bit channel is tested; 32-bit channels would be too many.
        if (c.Bits <= 16) {
            for (uint32_t code = 0; code < (1u << c.Bits); ++code)
                codes.push_back(code);
        } else {
            // For 32-bit codes, each tie between neighbouring halves below 1 is scaled to a code,
            // and the five codes around it are taken. These are the codes where a double rounding
            // would show.
            for (uint32_t h = 0; h < 0x3C00; ++h) {
                const double tie = (double(SmallFloatToFloat(h, 10, 1)) + double(SmallFloatToFloat(h + 1, 10, 1))) / 2;
                const int64_t nearest = int64_t(std::llround(tie * double(fullScale)));
                for (int64_t code = nearest - 2; code <= nearest + 2; ++code)
                    if (code >= 0 && uint64_t(code) <= fullScale)
                        codes.push_back(uint32_t(code));
            }
        }
        // The lambda gives the expected field for one code under the reference arithmetic.
        const auto expected = [&](uint32_t code, const SField& f) -> uint32_t {
            int64_t value = code;
            // Codes of signed types below 32 bits are sign-extended: 8-bit 0x80 becomes 128 - 256
            // = -128.
            if (isSigned && c.Bits < 32 && (code >> (c.Bits - 1)) != 0)
                value -= int64_t(1) << c.Bits;
            // An unsigned field cannot hold a negative value, so negative codes expect 0.
            if (value < 0 && !f.Sign)
                return 0;
            const uint32_t magnitude =
                NearestSmallFloatOf(std::min<uint64_t>(uint64_t(std::llabs(value)), fullScale), fullScale, f.MantissaBits);
            return value < 0 ? magnitude | 1u << (f.MantissaBits + 5) : magnitude;
        };

        const uint32_t channels = GetChannelCount(c.From), codeBytes = c.Bits / 8;
        const uint32_t fromBytes = channels * codeBytes, toBytes = GetBitsPerPixel(c.To) / 8;
        std::vector<uint8_t> source(codes.size() * fromBytes);
        // Each code is copied into every channel of its pixel, taking the low codeBytes bytes of
        // the uint32_t.
        for (size_t i = 0; i < codes.size(); ++i)
            for (uint32_t k = 0; k < channels; ++k)
                std::memcpy(&source[(i * channels + k) * codeBytes], &codes[i], codeBytes);
        // The check lambda converts the codes first to first + count - 1 as their own texture and
        // compares every field of every pixel.
        const auto check = [&](size_t first, size_t count) {
            CZYNTexture t = MakeTexture(c.From, uint32_t(count), 1, c.FromType, eLinearRGB,
                                        std::vector<uint8_t>(source.begin() + first * fromBytes,
                                                             source.begin() + (first + count) * fromBytes));
            ASSERT_TRUE(ConvertTexture(t, Target(c.To, c.ToType)).Ok());
            uint32_t wrong = 0;
            for (size_t i = 0; i < count; ++i) {
                uint64_t word = 0;
                // Up to toBytes bytes of the pixel are read into a 64-bit word, so shifts of up to
                // 21 reach each packed field.
                std::memcpy(&word, t.Data.data() + i * toBytes, toBytes);
                for (const SField& f : c.Fields) {
                    const uint32_t ours = uint32_t(word >> f.Shift) & ((1u << f.Width) - 1);
                    const uint32_t nearest = expected(codes[first + i], f);
                    if (ours != nearest && ++wrong <= 5)
                        ADD_FAILURE() << "code " << codes[first + i] << ": " << std::hex << ours << ", nearest "
                                      << nearest;
                }
            }
            EXPECT_EQ(wrong, 0u) << "codes " << first << " to " << first + count - 1;
        };
        // One conversion covers all codes in a single texture, and then 4096-code pieces are
        // converted as smaller textures. Both sizes must give the same nearest small floats.
        check(0, codes.size());
        constexpr size_t kPiece = 4096;
        for (size_t first = 0; first < codes.size(); first += kPiece)
            check(first, std::min(kPiece, codes.size() - first));
    }
}

TEST(ChannelConversion, TransferCurves)
{
    for (uint32_t space : {1u, 3u, 4u}) { // sRGB, BT.709, BT.2020 against linear
        // encode goes from linear to the space and decode goes back. Both must select a real mode,
        // not 0.
        const uint32_t encode = SelectTransferMode(0, space), decode = SelectTransferMode(space, 0);
        ASSERT_NE(encode, 0u);
        ASSERT_NE(decode, 0u);
        // The loop takes 65 evenly spaced values from 0 to 1, each of which must survive encode
        // and decode to within 1e-9.
        for (double x = 0.0; x <= 1.0; x += 1.0 / 64) {
            EXPECT_NEAR(ApplyTransfer(decode, ApplyTransfer(encode, x)), x, 1e-9) << space;
            EXPECT_GE(ApplyTransfer(encode, x), x - 1e-12) << space; // the encodings brighten
        }
    }
    // Spaces 2 and 3 select mode 11.
    EXPECT_EQ(SelectTransferMode(2, 3), 11u);
    EXPECT_EQ(ApplyTransfer(11, 0.25), 0.25); // BT.601 and BT.709 share their curve
    EXPECT_EQ(SelectTransferMode(5, 0), 0u);
}

TEST(ChannelConversion, LossyRoundTripsStayWithinOneStep)
{
    struct SLossy {
        ZYNTexLibPixelFormat Via;
        // Bits lists the width of red, green, blue and alpha in the intermediate, used for the
        // allowed error. rgb565 has no alpha, so its fourth entry is not used.
        uint32_t Bits[4];
    } trips[] = {
        {PF("rgb", {5, 6, 5}), {5, 6, 5, 8}},
        {PF("argb", {4, 4, 4, 4}), {4, 4, 4, 4}},
        {PF("rgba", {5, 5, 5, 1}), {5, 5, 5, 1}},
        {PF("rgba", {10, 10, 10, 2}), {10, 10, 10, 2}},
    };
    const CZYNTexture original = Ramp(0);
    for (const SLossy& l : trips) {
        CZYNTexture t = original;
        // The ramp goes through the lossy packed format and back to RGBA8.
        ASSERT_TRUE(ConvertTexture(t, Target(l.Via, UnsignedShortNorm)).Ok());
        ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::RGBA8, UnsignedByteNorm)).Ok());
        // Alpha counts only if the format names it last, as in rgba, or first, as in argb.
        const bool hasAlpha = ChannelLetterAt(l.Via, 3) == 'a' || ChannelLetterAt(l.Via, 0) == 'a';
        for (size_t i = 0; i < t.Data.size(); ++i) {
            const uint32_t c = i % 4;
            // Half a step of the narrow field, in 8-bit units, plus 0.5 for the final rounding.
            // For 5 bits this is 255 / 31 / 2 = 4.11, so an error of 4 passes.
            const double halfStep = 255.0 / double((1u << l.Bits[c]) - 1) / 2.0;
            // A format with no alpha must come back fully opaque, whatever the ramp's alpha was.
            if (c == 3 && !hasAlpha)
                EXPECT_EQ(t.Data[i], 255);
            else
                EXPECT_LE(std::abs(int(t.Data[i]) - int(original.Data[i])), halfStep + 0.5) << i;
        }
    }
}

// The float -> sRGB 8-bit fast path gives the reference conversion's result
// for a dense sample of floats.
TEST(ChannelConversion, FloatToSRGBTableMatchesReference)
{
    std::vector<uint32_t> patterns;
    // A strided sweep of f32 bit patterns, followed by a few special patterns, feeds the
    // conversion.
    for (uint32_t bits = 0; bits < 0x3FA00000u; bits += 3001)
        patterns.push_back(bits);
    for (uint32_t special : {0x80000000u, 0xBF800000u, 0x7F800000u, 0x7FC00000u, 0x3F800000u, 0x3F800001u, 0x4F000000u})
        patterns.push_back(special);
    CZYNTexture t = MakeTexture(PF("r", {32}), uint32_t(patterns.size()), 1, SignedFloat, 0,
                                Bytes<uint32_t>({}));
    std::memcpy(t.Data.data(), patterns.data(), patterns.size() * 4);
    // A 1 in the space argument asks for sRGB output, the case the fast path serves.
    ASSERT_TRUE(ConvertTexture(t, Target(PixelFormats::R8, UnsignedByteNorm, 1)).Ok());
    // The reference decodes the same bits as a 32-bit float field, applies TransferValue with 1
    // and encodes an 8-bit field, one value at a time.
    SChannelDescriptor in, out;
    in.Type = SignedFloat;
    in.Width = 32;
    in.Channel = LC_R;
    out.Type = UnsignedByteNorm;
    out.Width = 8;
    out.Channel = LC_R;
    for (size_t i = 0; i < patterns.size(); ++i) {
        const uint32_t expected = EncodeField(out, TransferValue(DecodeField(in, patterns[i]), 1));
        // ASSERT stops at the first mismatch and prints its bit pattern in hex.
        ASSERT_EQ(t.Data[i], expected) << std::hex << patterns[i];
    }
}

// 16-bit channels to 8-bit ones go through byte tables once a texture is
// large enough to pay for them; every value must give what the per-value
// path gives it in a small texture.
TEST(ChannelConversion, SixteenBitTablesMatchTheReference)
{
    using namespace PixelFormats;
    struct SCase {
        ZYNTexLibPixelFormat From;
        uint32_t FromSpace;
        ZYNTexLibPixelFormat To;
        uint32_t ToSpace;
    } cases[] = {
        {RGBA16, eLinearRGB, RGBA8, esRGB},
        {PF("rgb", {16, 16, 16}), eLinearRGB, RGB8, esRGB},
        {PF("l", {16}), eLinearRGB, PF("l", {8}), eLinearRGB},
        {RGBA16, esRGB, PF("bgr", {8, 8, 8}), eLinearRGB},
        {PF("rg", {16, 16}), eLinearRGB, RGBA8, esRGB},
    };
    // The whole 65536-pixel texture is the large case. The 4096-pixel pieces are the small ones,
    // used as the reference.
    constexpr uint32_t kPixels = 65536, kPiece = 4096;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.To);
        // Each source channel is 16 bits, so the channel count is the bits per pixel over 16.
        const uint32_t channels = GetBitsPerPixel(c.From) / 16;
        CZYNTexture whole = MakeTexture(c.From, kPixels, 1, UnsignedShortNorm, c.FromSpace);
        for (uint32_t i = 0; i < kPixels; ++i)
            for (uint32_t k = 0; k < channels; ++k) {
                // Channel k gets i * (2k + 1) + 7k modulo 2^16. An odd multiplier is a bijection
                // modulo 2^16, so each channel sees all 65536 values exactly once.
                const uint16_t v = uint16_t(i * (2 * k + 1) + 7 * k); // every value in every channel
                std::memcpy(&whole.Data[(size_t(i) * channels + k) * 2], &v, 2);
            }
        // source keeps the unconverted data, because whole is converted in place.
        const CZYNTexture source = whole;
        ASSERT_TRUE(ConvertTexture(whole, Target(c.To, UnsignedByteNorm, c.ToSpace)).Ok());
        const size_t outBytes = GetBitsPerPixel(c.To) / 8;
        for (uint32_t first = 0; first < kPixels; first += kPiece) {
            CZYNTexture piece = MakeTexture(c.From, kPiece, 1, UnsignedShortNorm, c.FromSpace);
            std::memcpy(piece.Data.data(), source.Data.data() + size_t(first) * channels * 2, piece.Data.size());
            ASSERT_TRUE(ConvertTexture(piece, Target(c.To, UnsignedByteNorm, c.ToSpace)).Ok());
            // Each piece must match the whole texture's output at the same pixels byte for byte.
            ASSERT_EQ(0, std::memcmp(piece.Data.data(), whole.Data.data() + first * outBytes, piece.Data.size()))
                << "pixels from " << first;
        }
    }
}

// The one-pass kernels (some with their strides and fields spelled out) give
// what the channel-by-channel steps give, for every value of every field.
TEST(ChannelConversion, FusedKernelsMatchTheSteps)
{
    using namespace PixelFormats;
    struct SCase {
        ZYNTexLibPixelFormat From;
        uint32_t FromType, FromSpace;
        ZYNTexLibPixelFormat To;
        uint32_t ToType, ToSpace;
    } cases[] = {
        {RGBA8, UnsignedByteNorm, esRGB, RGBA16, UnsignedShortNorm, eLinearRGB},
        {RGB8, UnsignedByteNorm, esRGB, PF("rgb", {16, 16, 16}), UnsignedShortNorm, eLinearRGB},
        {RGB8, UnsignedByteNorm, esRGB, RGBA16, UnsignedShortNorm, eLinearRGB},
        {RGB8, UnsignedByteNorm, eLinearRGB, RGBA8, UnsignedByteNorm, eLinearRGB},
        {RGBA16, UnsignedShortNorm, eLinearRGB, RGBA8, UnsignedByteNorm, esRGB},
        {PF("rgb", {16, 16, 16}), UnsignedShortNorm, eLinearRGB, RGB8, UnsignedByteNorm, esRGB},
        {RGBA16, UnsignedShortNorm, eLinearRGB, PF("bgr", {8, 8, 8}), UnsignedByteNorm, esRGB},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.To);
        SChannelLayout from, to;
        uint32_t fromTypes[4], toTypes[4];
        // The header arguments are format, two sizes of 1, colour space and channel type.
        // InitLayout fills the layout and per-channel types from them.
        InitLayout(CZYNTextureHeader(c.From, 1, 1, c.FromSpace, c.FromType), from, fromTypes);
        InitLayout(CZYNTextureHeader(c.To, 1, 1, c.ToSpace, c.ToType), to, toTypes);
        // BuildChannels must return 0 for both layouts before the test goes on to plan steps.
        ASSERT_EQ(BuildChannels(from, fromTypes), 0u);
        ASSERT_EQ(BuildChannels(to, toTypes), 0u);
        const uint32_t pixels = 65536, fromBytes = from.BitsPerPixel / 8, toBytes = to.BitsPerPixel / 8;
        std::vector<SChannelStep> steps;
        // ResolveSources builds the channel-by-channel steps, which the test uses as the
        // reference.
        ResolveSources(from, to, pixels, steps);
        SFusedPlan fused;
        SByteFusedPlan bytes;
        BuildFusedPlan(steps, fromBytes, toBytes, fused);
        BuildByteFusedPlan(steps, fromBytes, toBytes, bytes);
        // At least one of the two fused plans must accept the pair; otherwise the test would
        // compare nothing.
        ASSERT_TRUE(fused.Enabled || bytes.Enabled);
        std::vector<uint8_t> source(size_t(pixels) * fromBytes);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i % fromBytes % 2 ? i / fromBytes >> 8 : i / fromBytes); // every field value
        std::vector<uint8_t> expected(size_t(pixels) * toBytes), actual(expected.size());
        // Both paths run on the same kChunk-pixel pieces: RunSteps writes the expected output, and
        // whichever fused plan is enabled writes the actual output, with RunFused preferred.
        for (uint32_t first = 0; first < pixels; first += kChunk) {
            const uint8_t* in = source.data() + size_t(first) * fromBytes;
            RunSteps(steps, in, fromBytes, expected.data() + size_t(first) * toBytes, toBytes, kChunk);
            uint8_t* out = actual.data() + size_t(first) * toBytes;
            if (fused.Enabled)
                RunFused(fused, in, fromBytes, out, toBytes, kChunk);
            else
                RunByteFused(bytes, in, fromBytes, out, toBytes, kChunk);
        }
        ASSERT_EQ(actual, expected);
    }
}

TEST(ChannelConversion, LayoutErrorsLeaveTextureUnchanged)
{
    // Each case names a destination layout the conversion rejects, with its type and the exact
    // description expected.
    struct SError {
        const char* Name;
        ZYNTexLibPixelFormat Dest;
        uint32_t Type;
        const char* Expected;
    } errors[] = {
        {"r twice", PF("rr", {8, 8}), UnsignedByteNorm, "unsupported conversion: channel named twice"},
        {"g of width 0", PF("rgb", {8, 0, 8}), UnsignedByteNorm, "unsupported conversion: named channel of width 0"},
        {"15 bits", PF("rgb", {5, 5, 5}), UnsignedShortNorm,
         "unsupported conversion: texel not a whole number of bytes"},
        {"8-bit float", PixelFormats::RGBA8, SignedFloat,
         "unsupported conversion: channel the conversion cannot address"},
        {"channel wider than 32 bits", PF("r", {40}), UnsignedIntegerNorm,
         "unsupported conversion: channel the conversion cannot address"},
        {"no channel", PF("??", {8, 8}), UnsignedByteNorm,
         "unsupported conversion: channel the conversion cannot address"},
    };
    for (const SError& e : errors) {
        SCOPED_TRACE(e.Name);
        // A fresh RGBA8 ramp is used per case, and its bytes are saved so the test can show the
        // failed call leaves them alone.
        CZYNTexture t = Ramp(0);
        const std::vector<uint8_t> before = t.Data;
        const CResult result = ConvertTexture(t, Target(e.Dest, e.Type));
        // The status must be Unsupported, and Describe must give the case's exact text.
        EXPECT_EQ(result.Status(), ZYNTexLibStatus::Unsupported);
        EXPECT_EQ(result.Describe(), e.Expected);
        // Both the data and the pixel format must stay as they were, so a rejected layout changes
        // nothing.
        EXPECT_EQ(t.Data, before);
        EXPECT_EQ(t.GetPixelFormat(), PixelFormats::RGBA8);
    }
}

} // namespace
} // namespace zyntest
