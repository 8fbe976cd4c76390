// Rescaling of one channel value between every pair of storage types, and the
// derived source names (luminance, intensity, x), one texel at a time: full
// scale maps to full scale, a copy into the same type is exact, values are
// rounded to the nearest step and held to the destination's range.
#include "ChannelCopyTestUtil.h"

#include "ZYNTexLib/ChannelCopy.h"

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

constexpr uint32_t U8 = UnsignedByteNorm, S8 = SignedByteNorm, U16 = UnsignedShortNorm, S16 = SignedShortNorm,
                   U32 = UnsignedIntegerNorm, S32 = SignedIntegerNorm, F32 = SignedFloat;
constexpr double kU32Max = 4294967295.0, kS32Max = 2147483647.0;

TEST(ChannelConversion, FullScaleMapsToFullScale)
{
    CheckRows({
        {U8, "r", {255}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {S8, "r", {127}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {U16, "r", {65535}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {S16, "r", {32767}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {U32, "r", {kU32Max}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {S32, "r", {kS32Max}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {F32, "r", {1.0}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {U8, "r", {0}, eRed, {0, 0, 0, 0, 0, 0, 0.0}},
        {F32, "r", {-1.0}, eRed, {0, -127, 0, -32767, 0, -kS32Max, -1.0}},
        {S32, "r", {-2147483648.0}, eRed, {0, -127, 0, -32767, 0, -2147483648.0, -1.0}},
    });
}

// Values between the ends land on the nearest step of the destination.
TEST(ChannelConversion, NearestStep)
{
    CheckRows({
        {U8, "r", {1}, eRed, {1, 0, 257, 128, 16843009, 8421504, 1.0 / 255}},
        {U8, "r", {2}, eRed, {2, 1, 514, 257, 33686018, 16843009, 2.0 / 255}},
        {U8, "r", {128}, eRed, {128, 64, 32896, 16448, 2155905152, 1077952576, 128.0 / 255}},
        {S8, "r", {1}, eRed, {2, 1, 516, 258, 33818640, 16909320, 1.0 / 127}},
        {U16, "r", {1}, eRed, {0, 0, 1, 0, 65537, 32768, 1.0 / 65535}},
        {U16, "r", {259}, eRed, {1, 1, 259, 129, 16974083, 8487041, 259.0 / 65535}},
        {U16, "r", {32768}, eRed, {128, 64, 32768, 16384, 2147516416, 1073758208, 32768.0 / 65535}},
        {S16, "r", {1}, eRed, {0, 0, 2, 1, 131076, 65538, 1.0 / 32767}},
        {U32, "r", {1}, eRed, {0, 0, 0, 0, 1, 0, 1.0 / kU32Max}},
        {U32, "r", {2147483648.0}, eRed, {128, 64, 32768, 16384, 2147483648.0, 1073741824, 0.5}},
        {S32, "r", {1}, eRed, {0, 0, 0, 0, 2, 1, 1.0 / kS32Max}},
        {F32, "r", {0.5}, eRed, {128, 64, 32768, 16384, 2147483648.0, 1073741824, 0.5}},
        {F32, "r", {0.25}, eRed, {64, 32, 16384, 8192, 1073741824, 536870912, 0.25}},
    });
}

// Values outside a destination's range stop at its ends: negative values in
// unsigned destinations at 0, floats beyond -1..1 at the integer ends; float
// destinations keep them.
TEST(ChannelConversion, OutOfRangeValuesClamp)
{
    CheckRows({
        {S8, "r", {-100}, eRed, {0, -100, 0, -25801, 0, -1690932006, -100.0 / 127}},
        {S8, "r", {-1}, eRed, {0, -1, 0, -258, 0, -16909320, -1.0 / 127}},
        {S8, "r", {-128}, eRed, {0, -128, 0, -32768, 0, -2147483648.0, -128.0 / 127}},
        {S16, "r", {-32768}, eRed, {0, -127, 0, -32768, 0, -2147483648.0, -32768.0 / 32767}},
        {S32, "r", {-1}, eRed, {0, 0, 0, 0, 0, -1, -1.0 / kS32Max}},
        {F32, "r", {2.0}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, 2.0}},
        {F32, "r", {-2.0}, eRed, {0, -128, 0, -32768, 0, -2147483648.0, -2.0}},
        {F32, "r", {kInf}, eRed, {255, 127, 65535, 32767, kU32Max, kS32Max, kInf}},
        {F32, "r", {-kInf}, eRed, {0, -128, 0, -32768, 0, -2147483648.0, -kInf}},
        {F32, "r", {kNaN}, eRed, {0, 0, 0, 0, 0, 0, kNaN}},
        {F32, "r", {FromBits(0x80000000)}, eRed, {0, 0, 0, 0, 0, 0, FromBits(0x80000000)}},
    });
}

// A copy into the same type gives every value back, for every value of the
// 8- and 16-bit types and the ends and neighbours of the 32-bit ones.
TEST(ChannelConversion, SameTypeIsExact)
{
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(CopyOne(U8, "r", {double(v)}, eRed, U8), v);
        ASSERT_EQ(CopyOne(S8, "r", {double(v - 128)}, eRed, S8), v - 128);
    }
    for (int64_t v = 0; v < 65536; ++v) {
        ASSERT_EQ(CopyOne(U16, "r", {double(v)}, eRed, U16), double(v)) << v;
        ASSERT_EQ(CopyOne(S16, "r", {double(v - 32768)}, eRed, S16), double(v - 32768)) << v;
    }
    for (double v : {0.0, 1.0, 2.0, 16777217.0, 2147483647.0, 2147483648.0, 4294967294.0, kU32Max})
        EXPECT_EQ(CopyOne(U32, "r", {v}, eRed, U32), v) << v;
    for (double v : {-2147483648.0, -2147483647.0, -16777217.0, -1.0, 0.0, 1.0, 16777217.0, kS32Max})
        EXPECT_EQ(CopyOne(S32, "r", {v}, eRed, S32), v) << v;
    for (double v : {double(0.1f), double(1.0f / 3.0f), FromBits(0x00000001), FromBits(0x7F7FFFFF), 255.0, -7.5})
        EXPECT_TRUE(StoredAs(CopyOne(F32, "r", {v}, eRed, F32), F32, v)) << v;
}

// Narrowing rounds to the nearest step, for every 16-bit value.
TEST(ChannelConversion, NarrowingRoundsToNearest)
{
    for (int64_t v = 0; v < 65536; ++v) {
        ASSERT_EQ(CopyOne(U16, "r", {double(v)}, eRed, U8), double((v * 255 + 32767) / 65535)) << v;
        ASSERT_EQ(CopyOne(U16, "r", {double(v)}, eRed, S16), double((v * 32767 + 32767) / 65535)) << v;
    }
}

TEST(ChannelConversion, Luminance)
{
    CheckRows({
        {S16, "rgb", {32767, 32767, 32767}, eLuminance, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {U8, "rgb", {13, 13, 13}, eLuminance, {13, 6, 3341, 1670, 218959117, 109479558, 13.0 / 255}},
        {U8, "rgb", {255, 0, 0}, eLuminance, {54, 27, 13933, 6966, 913110047, 456555023, 0.2126}},
        {U8, "rgb", {0, 255, 0}, eLuminance, {182, 91, 46871, 23435, 3071760609, 1535880304, 0.7152}},
        {U8, "rgb", {0, 0, 255}, eLuminance, {18, 9, 4732, 2366, 310096639, 155048319, 0.0722}},
        {S16, "rgb", {1000, 2000, 3000}, eLuminance, {14, 7, 3719, 1860, 243748930, 121874465, 0.056752219796180725}},
        {S16, "bgr", {3000, 2000, 1000}, eLuminance, {14, 7, 3719, 1860, 243748930, 121874465, 0.056752219796180725}},
        {S16, "argb", {-5, 32767, 0, 0}, eLuminance, {54, 27, 13933, 6966, 913110047, 456555023, 0.2126}},
        {S16, "rgbx", {32767, 0, 0, 32767}, eLuminance, {54, 27, 13933, 6966, 913110047, 456555023, 0.2126}},
        {S16, "rga", {32767, 32767, 32767}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
        {S16, "la", {16384, 32767}, eLuminance, {128, 64, 32769, 16384, 2147549186, 1073774593, 16384.0 / 32767}},
        {F32, "rgb", {0.25, 0.5, 1.0}, eLuminance, {123, 61, 31650, 15825, 2074254455, 1037127227, FromBits(0x3EF74539)}},
        {F32, "argb", {0.5, 0.25, 0.5, 1.0}, eLuminance, {123, 61, 31650, 15825, 2074254455, 1037127227, FromBits(0x3EF74539)}},
        {F32, "rgb", {kInf, -kInf, 0}, eLuminance, {0, 0, 0, 0, 0, 0, kNaN}},
        {F32, "la", {0.5, 0.5}, eLuminance, {128, 64, 32768, 16384, 2147483648, 1073741824, 0.5}},
        {F32, "la", {0.5, 0.25}, eRed, {128, 64, 32768, 16384, 2147483648, 1073741824, 0.5}},
        {F32, "la", {0.5, 0.25}, eBlue, {128, 64, 32768, 16384, 2147483648, 1073741824, 0.5}},
        {F32, "ia", {0.5, 0.25}, eGreen, {128, 64, 32768, 16384, 2147483648, 1073741824, 0.5}},
    });
}

TEST(ChannelConversion, Intensity)
{
    CheckRows({
        {U8, "rgba", {10, 20, 31, 255}, eIntensity, {20, 10, 5226, 2613, 342474516, 171237258, 61.0 / 3 / 255}},
        {S16, "a", {1234}, eIntensity, {0, 0, 0, 0, 0, 0, kNaN}},
        {S16, "rg", {32767, 0}, eIntensity, {128, 64, 32768, 16384, 2147483648.0, 1073741824, 0.5}},
        {S16, "la", {16384, 32767}, eIntensity, {128, 64, 32769, 16384, 2147549186, 1073774593, 16384.0 / 32767}},
        {S16, "rgb", {100, 200, 300}, eIntensity, {2, 1, 400, 200, 26215200, 13107600, 200.0 / 32767}},
        {S16, "rgba", {100, 200, 300, 400}, eIntensity, {2, 1, 400, 200, 26215200, 13107600, 200.0 / 32767}},
        {S16, "rgbx", {100, 200, 300, 400}, eIntensity, {2, 1, 500, 250, 32769000, 16384500, 250.0 / 32767}},
        {S16, "argb", {32767, 300, 600, 900}, eIntensity, {5, 2, 1200, 600, 78645600, 39322800, 600.0 / 32767}},
        {F32, "rgb", {0.25, 0.5, 1.0}, eIntensity, {149, 74, 38229, 19114, 2505397589, 1252698794, FromBits(0x3F155555)}},
        {F32, "rgbx", {0.25, 0.5, 1.0, 0.75}, eIntensity, {159, 79, 40959, 20479, 2684354559, 1342177279, 0.625}},
        {F32, "a", {0.5}, eIntensity, {0, 0, 0, 0, 0, 0, kNaN}},
    });
}

TEST(ChannelConversion, AlphaAsX)
{
    CheckRows({
        {S16, "rgba", {1, 2, 3, -1234}, eChannelX, {0, -5, 0, -1234, 0, -80873892, -1234.0 / 32767}},
        {S16, "argb", {16384, 2, 3, 4}, eChannelX, {128, 64, 32769, 16384, 2147549186, 1073774593, 16384.0 / 32767}},
        {S16, "la", {16384, 32767}, eChannelX, {255, 127, 65535, 32767, kU32Max, kS32Max, 1.0}},
        {S16, "rgbx", {1, 2, 3, 16384}, eChannelX, {0, 0, 0, 0, 0, 0, 0.0}},
        {F32, "la", {0.25, 0.75}, eChannelX, {191, 95, 49151, 24575, 3221225471, 1610612735, 0.75}},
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
        {F32, "x", {0.5}, eLuminance, {0, 0, 0, 0, 0, 0, 0.0}},
    });
    // A one-channel l source gives its value as luminance, intensity and red.
    for (const uint32_t name : {eLuminance, eIntensity, eRed})
        EXPECT_TRUE(StoredAs(CopyOne(F32, "l", {0.5}, name, SignedFloat), SignedFloat, 0.5)) << name;
}

// CopyReadsChannel, which a caller asks before a copy, says whether the copy
// reads the name from a source of the layout: exactly when a texel of
// non-zero values gives a non-zero value (not 0, and not the NaN of an
// alpha-only intensity).
TEST(ChannelConversion, CopyReadsChannelAgreesWithTheCopy)
{
    const char* const layouts[] = {"r", "rg", "rgb", "rgba", "bgra", "argb", "rgbx", "l", "la", "al", "i", "ia",
                                   "a", "x", "ax", "d", "ds", "gb", "rb"};
    for (const char* layout : layouts) {
        char c[4] = {0, 0, 0, 0};
        uint8_t w[4] = {0, 0, 0, 0};
        for (size_t i = 0; layout[i] != 0; ++i) {
            c[i] = layout[i];
            w[i] = 32;
        }
        const ZYNTexLibPixelFormat format = MakePixelFormat(c[0], c[1], c[2], c[3], w[0], w[1], w[2], w[3]);
        const std::vector<double> values(std::string(layout).size(), 0.5);
        for (uint32_t name = eNoChannel; name < eNumChannelNames; ++name) {
            const double stored = CopyOne(SignedFloat, layout, values, name, SignedFloat);
            EXPECT_EQ(CopyReadsChannel(format, ZYNTexLibChannelName(name)), stored == stored && stored != 0.0)
                << layout << " name " << name;
        }
    }
    // An enumerated format has no channels to name.
    EXPECT_FALSE(CopyReadsChannel(ZYNTexLibPixelFormat(BC1), eRed));
}

} // namespace
