// Rescaling of one channel value between every pair of storage types, and the
// derived source names (luminance, intensity, x), one texel at a time. The
// values at the ends of the ranges depend on every single-precision rounding
// of v * max(destination) / max(source), and are pinned here.
#include "ChannelCopyTestUtil.h"

#include <cstdio>

using namespace cctest;

namespace {

// One source texel and what it stores into each of the seven destination
// storage types (UInt8, SInt8, UInt16, SInt16, UInt32, SInt32, Float32).
struct SRow {
    uint32_t SourceType;
    const char* Layout;
    std::vector<double> Values;
    uint32_t Name;
    double Expected[7];
};

std::string Describe(const SRow& row)
{
    std::string s = std::string(kTypeName[StorageTypeIndex(row.SourceType)]) + " " + row.Layout + " (";
    for (double v : row.Values) {
        char buf[40];
        std::snprintf(buf, sizeof(buf), "%.9g ", v);
        s += buf;
    }
    return s + ") name " + std::to_string(row.Name);
}

void CheckRows(const std::vector<SRow>& rows)
{
    for (const SRow& row : rows)
        for (uint32_t d = 0; d < 7; ++d)
            EXPECT_TRUE(StoredAs(CopyOne(row.SourceType, row.Layout, row.Values, row.Name, kTypeOf[d]), kTypeOf[d],
                                 row.Expected[d]))
                << Describe(row) << " into " << kTypeName[d];
}

constexpr uint32_t S16 = SignedShortNorm, U32 = UnsignedIntegerNorm, S32 = SignedIntegerNorm, F32 = SignedFloat;

TEST(ChannelConversion, SignedShortSource)
{
    CheckRows({
        {S16, "r", {-32768}, eRed, {1, -127, 65535, -32768, 4294836224, kI32Min, -kInf}},
        {S16, "r", {-32767}, eRed, {1, -127, 1, -32767, 0, kI32Min, -kInf}},
        {S16, "r", {-16384}, eRed, {129, -63, 32768, -16384, 2147418112, -1073774592, -kInf}},
        {S16, "r", {-129}, eRed, {255, 0, 65278, -129, 4278058492, -8454402, -kInf}},
        {S16, "r", {-128}, eRed, {0, 0, 65280, -128, 4278189568, -8388864, -kInf}},
        {S16, "r", {-1}, eRed, {0, 0, 65534, -1, 4294836220, -65538, -1.03849106e34}},
        {S16, "r", {0}, eRed, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "r", {1}, eRed, {0, 0, 2, 1, 131076, 65538, 1.03849106e34}},
        {S16, "r", {2}, eRed, {0, 0, 4, 2, 262152, 131076, kInf}},
        {S16, "r", {128}, eRed, {0, 0, 256, 128, 16777728, 8388864, kInf}},
        {S16, "r", {129}, eRed, {1, 0, 258, 129, 16908804, 8454402, kInf}},
        {S16, "r", {16384}, eRed, {127, 63, 32768, 16384, 2147549184, 1073774592, kInf}},
        {S16, "r", {32766}, eRed, {254, 126, 65533, 32766, 4294836224, 2147418112, kInf}},
        {S16, "r", {32767}, eRed, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
    });
}

TEST(ChannelConversion, UnsignedIntSource)
{
    CheckRows({
        {U32, "r", {0}, eRed, {0, 0, 0, 0, 0, 0, 0.0}},
        {U32, "r", {1}, eRed, {0, 0, 0, 0, 1, 0, 7.9228158e28}},
        {U32, "r", {2}, eRed, {0, 0, 0, 0, 2, 1, kInf}},
        {U32, "r", {16777217}, eRed, {0, 0, 255, 127, 16777216, 8388608, kInf}},
        {U32, "r", {2147483647}, eRed, {127, 63, 32767, 16383, 2147483648, 1073741824, kInf}},
        {U32, "r", {2147483648}, eRed, {127, 63, 32767, 16383, 2147483648, 1073741824, kInf}},
        {U32, "r", {4294967167}, eRed, {254, 126, 65534, 32766, 4294967040, 2147483520, kInf}},
        {U32, "r", {4294967168}, eRed, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
        {U32, "r", {4294967295}, eRed, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
    });
}

TEST(ChannelConversion, SignedIntSource)
{
    CheckRows({
        {S32, "r", {-2147483648.0}, eRed, {1, -127, 1, -32767, 0, kI32Min, -kInf}},
        {S32, "r", {-1073741824}, eRed, {129, -63, 32769, -16383, 2147483648, -1073741824, -kInf}},
        {S32, "r", {-16777217}, eRed, {255, 0, 65025, -255, 4261412864, -16777216, -kInf}},
        {S32, "r", {-1}, eRed, {0, 0, 0, 0, 4294967294, -1, -1.5845632e29}},
        {S32, "r", {0}, eRed, {0, 0, 0, 0, 0, 0, 0}},
        {S32, "r", {1}, eRed, {0, 0, 0, 0, 2, 1, 1.5845632e29}},
        {S32, "r", {16777217}, eRed, {1, 0, 511, 255, 33554432, 16777216, kInf}},
        {S32, "r", {2147483583}, eRed, {254, 126, 65534, 32766, 4294967040, 2147483520, kInf}},
        {S32, "r", {2147483584}, eRed, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
        {S32, "r", {2147483647}, eRed, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
    });
}

TEST(ChannelConversion, FloatSource)
{
    CheckRows({
        {F32, "r", {0}, eRed, {0, 0, 0, 0, 0, 0, 0.0}},
        {F32, "r", {FromBits(0x80000000)}, eRed, {0, 0, 0, 0, 0, 0, FromBits(0x80000000)}},
        {F32, "r", {0.5}, eRed, {0, 0, 0, 0, 0, 0, 0.5}},
        {F32, "r", {1}, eRed, {0, 0, 0, 0, 0, 0, 1.0}},
        {F32, "r", {-1}, eRed, {0, 0, 0, 0, 0, 0, -1.0}},
        {F32, "r", {FromBits(0x3F800001)}, eRed, {0, 0, 0, 0, 0, 0, kInf}},
        {F32, "r", {2}, eRed, {0, 0, 0, 0, 0, 0, kInf}},
        {F32, "r", {255}, eRed, {0, 0, 0, 0, 0, 0, kInf}},
        {F32, "r", {FromBits(0x6F7FFFFF)}, eRed, {0, 0, 0, 0, 1, 0, kInf}},
        {F32, "r", {FromBits(0xEF7FFFFF)}, eRed, {0, 0, 0, 0, 4294967295, 0, -kInf}},
        {F32, "r", {FromBits(0x6FFFFFFF)}, eRed, {0, 0, 0, 0, 0, 1, kInf}},
        {F32, "r", {FromBits(0xEFFFFFFF)}, eRed, {0, 0, 0, 0, 0, -1, -kInf}},
        {F32, "r", {FromBits(0x70000000)}, eRed, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {1e30}, eRed, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {FromBits(0x7B808080)}, eRed, {1, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {FromBits(0xFB808080)}, eRed, {255, 0, 0, 0, 0, kI32Min, -kInf}},
        {F32, "r", {FromBits(0x7F7FFFFF)}, eRed, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {FromBits(0xFF7FFFFF)}, eRed, {0, 0, 0, 0, 0, kI32Min, -kInf}},
        {F32, "r", {kInf}, eRed, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {-kInf}, eRed, {0, 0, 0, 0, 0, kI32Min, -kInf}},
        {F32, "r", {kNaN}, eRed, {0, 0, 0, 0, 0, kI32Min, kNaN}},
        // Neighbours of the one float that stores 1 in 8 bits, and values that
        // must survive a float-to-float copy bit for bit.
        {F32, "r", {FromBits(0x7B80807F)}, eRed, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {FromBits(0x7B808081)}, eRed, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "r", {FromBits(0x6F800000)}, eRed, {0, 0, 0, 0, 0, 0, kInf}},
        {F32, "r", {FromBits(0x00000001)}, eRed, {0, 0, 0, 0, 0, 0, FromBits(0x00000001)}},
        {F32, "r", {double(0.1f)}, eRed, {0, 0, 0, 0, 0, 0, double(0.1f)}},
        {F32, "r", {double(1.0f / 3.0f)}, eRed, {0, 0, 0, 0, 0, 0, double(1.0f / 3.0f)}},
    });
}

// Single values of the 8- and 16-bit sources where the rounding shows.
struct SSpot {
    uint32_t SourceType;
    double Value;
    uint32_t DestinationType;
    double Expected;
};

TEST(ChannelConversion, NarrowSourceEdges)
{
    const double maxOver255 = double(std::numeric_limits<float>::max() / 255.0f);
    const SSpot spots[] = {
        {UnsignedByteNorm, 255, UnsignedShortNorm, 65535},  {UnsignedByteNorm, 255, SignedShortNorm, 32767},
        {UnsignedByteNorm, 1, SignedShortNorm, 128},        {UnsignedByteNorm, 255, SignedByteNorm, 127},
        {UnsignedByteNorm, 128, SignedByteNorm, 63},        {UnsignedByteNorm, 255, UnsignedIntegerNorm, 0},
        {UnsignedByteNorm, 255, SignedIntegerNorm, kI32Min}, {UnsignedByteNorm, 0, SignedFloat, 0},
        {UnsignedByteNorm, 1, SignedFloat, maxOver255},     {UnsignedByteNorm, 2, SignedFloat, kInf},
        {SignedByteNorm, -1, UnsignedByteNorm, 254},        {SignedByteNorm, -128, UnsignedByteNorm, 255},
        {SignedByteNorm, 127, UnsignedByteNorm, 255},       {SignedByteNorm, -128, SignedShortNorm, 32511},
        {SignedByteNorm, 127, UnsignedIntegerNorm, 0},      {SignedByteNorm, 127, SignedIntegerNorm, kI32Min},
        {SignedByteNorm, -127, SignedIntegerNorm, kI32Min}, {SignedByteNorm, -128, SignedIntegerNorm, kI32Min},
        {UnsignedShortNorm, 65535, UnsignedIntegerNorm, 0}, {UnsignedShortNorm, 65535, SignedIntegerNorm, kI32Min},
        {UnsignedShortNorm, 1, UnsignedIntegerNorm, 65537}, {UnsignedShortNorm, 1, SignedIntegerNorm, 32768},
        {UnsignedShortNorm, 1, SignedFloat, double(std::numeric_limits<float>::max() / 65535.0f)},
        {UnsignedShortNorm, 2, SignedFloat, kInf},          {UnsignedShortNorm, 259, UnsignedShortNorm, 258},
        {SignedShortNorm, 515, SignedShortNorm, 514},       {SignedShortNorm, -32736, SignedShortNorm, -32735},
        {SignedShortNorm, 32767, UnsignedByteNorm, 255},    {SignedShortNorm, -32768, UnsignedByteNorm, 1},
    };
    for (const SSpot& s : spots)
        EXPECT_TRUE(StoredAs(CopyOne(s.SourceType, "r", {s.Value}, eRed, s.DestinationType), s.DestinationType,
                             s.Expected))
            << kTypeName[StorageTypeIndex(s.SourceType)] << " " << s.Value << " into "
            << kTypeName[StorageTypeIndex(s.DestinationType)];
    EXPECT_GT(CopyOne(UnsignedByteNorm, "r", {254}, eRed, UnsignedIntegerNorm), 4.2e9);
    EXPECT_GT(CopyOne(UnsignedByteNorm, "r", {254}, eRed, SignedIntegerNorm), 2.1e9);
}

// Whole-range rules of the 8- and 16-bit sources, checked for every value.
TEST(ChannelConversion, NarrowSourcesOverTheirWholeRange)
{
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(CopyOne(UnsignedByteNorm, "r", {double(v)}, eRed, UnsignedByteNorm), v);
        EXPECT_EQ(CopyOne(UnsignedByteNorm, "r", {double(v)}, eRed, UnsignedShortNorm), v * 257);
        EXPECT_EQ(CopyOne(SignedByteNorm, "r", {double(v - 128)}, eRed, SignedByteNorm), v - 128);
    }
    int unsignedLowered = 0, signedMoved = 0;
    for (int64_t v = 0; v < 65536; ++v) {
        const double value = double(v);
        ASSERT_EQ(CopyOne(UnsignedShortNorm, "r", {value}, eRed, UnsignedByteNorm), v * 255 / 65535) << v;
        ASSERT_EQ(CopyOne(UnsignedShortNorm, "r", {value}, eRed, SignedByteNorm), v * 127 / 65535) << v;
        ASSERT_EQ(CopyOne(UnsignedShortNorm, "r", {value}, eRed, SignedShortNorm), v * 32767 / 65535) << v;
        const double same = CopyOne(UnsignedShortNorm, "r", {value}, eRed, UnsignedShortNorm);
        ASSERT_TRUE(same == value || same == value - 1) << v;
        unsignedLowered += same != value;
        const double s = double(v - 32768);
        const double moved = CopyOne(SignedShortNorm, "r", {s}, eRed, SignedShortNorm);
        ASSERT_TRUE(moved == s || std::fabs(moved) == std::fabs(s) - 1) << s;
        signedMoved += moved != s;
    }
    EXPECT_EQ(unsignedLowered, 512);
    EXPECT_EQ(signedMoved, 1536);
}

TEST(ChannelConversion, Luminance)
{
    CheckRows({
        {S16, "rgb", {32767, 32767, 32767}, eLuminance, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
        {S16, "rgb", {32767, 0, 0}, eLuminance, {54, 27, 13932, 6966, 913110016, 456555008, kInf}},
        {S16, "rgb", {0, 32767, 0}, eLuminance, {182, 90, 46870, 23434, 3071760640, 1535880320, kInf}},
        {S16, "rgb", {0, 0, 32767}, eLuminance, {18, 9, 4731, 2365, 310096640, 155048320, kInf}},
        {S16, "rgb", {1000, 2000, 3000}, eLuminance, {14, 7, 3719, 1859, 243748928, 121874464, kInf}},
        {S16, "bgr", {3000, 2000, 1000}, eLuminance, {14, 7, 3719, 1859, 243748928, 121874464, kInf}},
        {S16, "argb", {-5, 32767, 0, 0}, eLuminance, {54, 27, 13932, 6966, 913110016, 456555008, kInf}},
        {S16, "rgbx", {32767, 0, 0, 32767}, eLuminance, {54, 27, 13932, 6966, 913110016, 456555008, kInf}},
        {S16, "rgba", {-32768, -32768, -32768, 0}, eLuminance, {1, -127, 65535, -32768, 4294836224, kI32Min, -kInf}},
        {S16, "rgb", {1, 1, 1}, eLuminance, {0, 0, 2, 1, 131076, 65538, 1.03849106e34}},
        {S16, "rgb", {2, -2, 0}, eLuminance, {0, 0, 65534, -1, 4294835539, -65878, kNaN}},
        {S16, "rga", {32767, 32767, 32767}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "la", {16384, 32767}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
        {U32, "rgb", {1000000000, 2000000000, 3000000000}, eLuminance,
         {110, 54, 28374, 14187, 1859600128, 929800064, kInf}},
        {U32, "argb", {4294967295, 1000000000, 2000000000, 3000000000}, eLuminance,
         {110, 54, 28374, 14187, 1859600128, 929800064, kInf}},
        {U32, "rgb", {4294967295, 4294967295, 4294967295}, eLuminance, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
        {U32, "rgb", {2147483648, 2147483648, 2147483648}, eLuminance,
         {127, 63, 32767, 16383, 2147483648, 1073741824, kInf}},
        {S32, "rgb", {-1000, 0, 1000000}, eLuminance, {0, 0, 2, 1, 143974, 71987, kNaN}},
        {S32, "rgba", {-1000, 0, 1000000, 77}, eLuminance, {0, 0, 2, 1, 143974, 71987, kNaN}},
        {S32, "rgb", {1, 1, 1}, eLuminance, {0, 0, 0, 0, 2, 1, 1.5845632e29}},
        {S32, "rgb", {-2147483648.0, -2147483648.0, -2147483648.0}, eLuminance,
         {1, -127, 1, -32767, 0, kI32Min, -kInf}},
        {F32, "rgb", {0.25, 0.5, 1.0}, eLuminance, {0, 0, 0, 0, 0, 0, FromBits(0x3EF74539)}},
        {F32, "argb", {0.5, 0.25, 0.5, 1.0}, eLuminance, {0, 0, 0, 0, 0, 0, FromBits(0x3EF74539)}},
        {F32, "rgb", {kInf, 0, 0}, eLuminance, {0, 0, 0, 0, 0, kI32Min, kInf}},
        {F32, "rgb", {kInf, -kInf, 0}, eLuminance, {0, 0, 0, 0, 0, kI32Min, kNaN}},
        {F32, "la", {0.5, 0.5}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
    });
}

TEST(ChannelConversion, Intensity)
{
    CheckRows({
        {S16, "r", {-32768}, eIntensity, {1, -127, 65535, -32768, 4294836224, kI32Min, -kInf}},
        {S16, "a", {1234}, eIntensity, {0, 0, 0, 0, 0, kI32Min, kNaN}},
        {S16, "rg", {32767, 0}, eIntensity, {127, 63, 32767, 16383, 2147483648, 1073741824, kInf}},
        {S16, "rg", {-32768, 32767}, eIntensity, {0, 0, 65535, 0, 4294901760, -32768, kNaN}},
        {S16, "rx", {200, 300}, eIntensity, {1, 0, 500, 250, 32769000, 16384500, kInf}},
        {S16, "la", {16384, 32767}, eIntensity, {127, 63, 32768, 16384, 2147549184, 1073774592, kInf}},
        {S16, "ar", {-32768, 100}, eIntensity, {0, 0, 200, 100, 13107600, 6553800, kInf}},
        {S16, "rgb", {100, 200, 300}, eIntensity, {1, 0, 400, 200, 26215200, 13107600, kInf}},
        {S16, "rgb", {32767, 32767, 32767}, eIntensity, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
        {S16, "rgba", {100, 200, 300, 400}, eIntensity, {1, 0, 400, 200, 26215200, 13107600, kInf}},
        {S16, "rgbx", {100, 200, 300, 400}, eIntensity, {1, 0, 500, 250, 32769000, 16384500, kInf}},
        {S16, "argb", {32767, 300, 600, 900}, eIntensity, {4, 2, 1200, 600, 78645600, 39322800, kInf}},
        {S16, "rag", {100, 32767, 300}, eIntensity, {1, 0, 400, 200, 26215200, 13107600, kInf}},
        {S16, "rgba", {32767, 0, 0, -32768}, eIntensity, {85, 42, 21845, 10922, 1431655808, 715827904, kInf}},
        {S16, "rgb", {1, -1, 1}, eIntensity, {0, 0, 0, 0, 43692, 21846, 3.46163688e33}},
        {S16, "rgb", {-32768, 32767, 0}, eIntensity, {0, 0, 0, 0, 4294923606, -21845, kNaN}},
        {S16, "rgb", {2, -2, 0}, eIntensity, {0, 0, 0, 0, 0, 0, kNaN}},
        {U32, "rgb", {1000000000, 2000000000, 3000000000}, eIntensity,
         {118, 59, 30517, 15258, 2000000000, 1000000000, kInf}},
        {U32, "rgba", {1000000000, 2000000000, 3000000000, 4294967295}, eIntensity,
         {118, 59, 30517, 15258, 2000000000, 1000000000, kInf}},
        {U32, "rg", {4294967295, 0}, eIntensity, {127, 63, 32767, 16383, 2147483648, 1073741824, kInf}},
        {U32, "rgba", {4294967295, 0, 0, 7}, eIntensity, {85, 42, 21845, 10922, 1431655808, 715827904, kInf}},
        {S32, "rgb", {-1000, 0, 1000000}, eIntensity, {0, 0, 10, 5, 666000, 333000, kNaN}},
        {S32, "argb", {3, -1000, 0, 1000000}, eIntensity, {0, 0, 10, 5, 666000, 333000, kNaN}},
        {F32, "rgb", {0.25, 0.5, 1.0}, eIntensity, {0, 0, 0, 0, 0, 0, FromBits(0x3F155555)}},
        {F32, "rgbx", {0.25, 0.5, 1.0, 0.75}, eIntensity, {0, 0, 0, 0, 0, 0, 0.625}},
        {F32, "rga", {0.25, 0.5, 0.75}, eIntensity, {0, 0, 0, 0, 0, 0, 0.375}},
        {F32, "a", {0.5}, eIntensity, {0, 0, 0, 0, 0, kI32Min, kNaN}},
        {F32, "rg", {FromBits(1), FromBits(1)}, eIntensity, {0, 0, 0, 0, 0, 0, FromBits(1)}},
        {F32, "rg", {FromBits(1), 0}, eIntensity, {0, 0, 0, 0, 0, 0, 0.0}},
        {F32, "rg", {kInf, -kInf}, eIntensity, {0, 0, 0, 0, 0, kI32Min, kNaN}},
    });
}

// Additions happen in the stated order: a regrouped sum stores other values.
TEST(ChannelConversion, OrderOfAdditions)
{
    EXPECT_EQ(CopyOne(U32, "rgb", {38000000, 1000000000, 1500000000}, eLuminance, UnsignedIntegerNorm), 831578752);
    EXPECT_EQ(CopyOne(U32, "rgb", {3000000000, 3000000000, 123456789}, eIntensity, UnsignedIntegerNorm), 2041152384);
    EXPECT_EQ(CopyOne(U32, "rgb", {3000000000, 3000000000, 123456789}, eIntensity, SignedIntegerNorm), 1020576192);
    EXPECT_TRUE(StoredAs(CopyOne(F32, "rgb", {double(0.2f), double(0.4f), double(0.6f)}, eLuminance, SignedFloat),
                         SignedFloat, FromBits(0x3EBE6C4C)));
    EXPECT_TRUE(StoredAs(CopyOne(F32, "rg", {double(0.1f), double(0.2f)}, eIntensity, SignedFloat), SignedFloat,
                         FromBits(0x3E19999A)));
}

TEST(ChannelConversion, AlphaAsX)
{
    CheckRows({
        {S16, "rgba", {1, 2, 3, -1234}, eChannelX, {247, -4, 63068, -1234, 4133219504, -80873896, -kInf}},
        {S16, "argb", {16384, 2, 3, 4}, eChannelX, {127, 63, 32768, 16384, 2147549184, 1073774592, kInf}},
        {S16, "la", {16384, 32767}, eChannelX, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
        {S16, "rgbx", {1, 2, 3, 16384}, eChannelX, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "rx", {200, 300}, eChannelX, {0, 0, 0, 0, 0, 0, 0.0}},
        {F32, "la", {0.25, 0.75}, eChannelX, {0, 0, 0, 0, 0, 0, 0.75}},
        {S32, "ra", {11, 2147483647}, eChannelX, {255, 127, 65535, 32767, 0, kI32Min, kInf}},
    });
}

// Names that deliver nothing write 0 into every destination type.
TEST(ChannelConversion, NamesWithoutValueStoreZero)
{
    CheckRows({
        {S16, "rgba", {100, 200, 300, 400}, eChannelD, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "rgba", {100, 200, 300, 400}, eChannelS, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "rgba", {100, 200, 300, 400}, eNoChannel, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "rgb", {100, 200, 300}, eAlpha, {0, 0, 0, 0, 0, 0, 0.0}},
        {U32, "r", {4294967295}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
        {F32, "l", {0.5}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
    });
    // A one-channel l source gives its value as intensity but nothing as luminance.
    EXPECT_TRUE(StoredAs(CopyOne(F32, "l", {0.5}, eIntensity, SignedFloat), SignedFloat, 0.5));
}

} // namespace
