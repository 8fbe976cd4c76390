// Texel layout, destination names and variant choice of the channel copy:
// every pair of source and destination variants reads and writes at its own
// strides and positions, and what has no variant is refused.
#include "ChannelCopyTestUtil.h"

using namespace cctest;

namespace {

// Layouts that put r last, so that a wrong stride or position shows.
const char* const kRedLast[5] = {"", "r", "gr", "gbr", "gbar"};
constexpr uint8_t kUntouched = 0xCD;

// Full scale of each storage type (1.0 for floats), in StorageType order: the
// largest value of any source stores full scale in any destination.
constexpr double kFullRow[7] = {255, 127, 65535, 32767, 4294967295.0, 2147483647, 1.0};
constexpr double kSourceFull[7] = {255, 127, 65535, 32767, 4294967295.0, 2147483647, 1.0};

TEST(ChannelCopyKernel, EveryInstanceKeepsItsStridesAndPositions)
{
    for (uint32_t s = 0; s < 7; ++s)
        for (uint32_t sn = 1; sn <= 4; ++sn)
            for (uint32_t d = 0; d < 7; ++d)
                for (uint32_t dn = 1; dn <= 4; ++dn) {
                    // Texel 0: r is 0 and the rest full; texel 1 the other way round.
                    std::vector<double> values(2 * sn, kSourceFull[s]);
                    values[sn - 1] = 0;
                    for (uint32_t p = sn; p < 2 * sn - 1; ++p)
                        values[p] = 0;
                    alignas(8) uint8_t destination[64];
                    std::memset(destination, kUntouched, sizeof(destination));
                    ASSERT_TRUE(RunCopy(kTypeOf[s], kRedLast[sn], values, 2, eRed, kTypeOf[d], kRedLast[dn],
                                        destination, eRed));
                    const std::string where = std::string(kTypeName[s]) + "x" + std::to_string(sn) + " into " +
                                              kTypeName[d] + "x" + std::to_string(dn);
                    const size_t bytes = GetVariableTypeBitWidth(kTypeOf[d]) / 8;
                    for (uint32_t t = 0; t < 2; ++t)
                        for (uint32_t q = 0; q < dn; ++q) {
                            const size_t element = t * dn + q;
                            if (q + 1 == dn) {
                                const double expected = t == 0 ? 0.0 : kFullRow[d];
                                EXPECT_TRUE(StoredAs(ElementAt(destination, kTypeOf[d], element), kTypeOf[d],
                                                     expected))
                                    << where << " texel " << t;
                            } else {
                                for (size_t b = 0; b < bytes; ++b)
                                    EXPECT_EQ(destination[element * bytes + b], kUntouched)
                                        << where << " wrote element " << element;
                            }
                        }
                    for (size_t b = 2 * dn * bytes; b < sizeof(destination); ++b)
                        ASSERT_EQ(destination[b], kUntouched) << where << " wrote past the image";
                }
}

// The scaled r of an rgb SInt16 texel (32767, 0, 0) written under each
// destination name into a UInt8 texel holding 9, 9, 9, 9.
TEST(ChannelCopyKernel, DestinationNames)
{
    struct SCase {
        const char* Layout;
        uint32_t Name;
        uint8_t Expected[4];
    } cases[] = {
        {"rgba", eLuminance, {255, 255, 255, 9}}, {"argb", eLuminance, {9, 255, 255, 255}},
        {"la", eLuminance, {255, 9, 9, 9}},       {"rgbx", eIntensity, {255, 255, 255, 255}},
        {"rgb", eIntensity, {255, 255, 255, 9}},  {"a", eIntensity, {9, 9, 9, 9}},
        {"rgbx", eChannelX, {9, 9, 9, 255}},      {"la", eChannelX, {9, 9, 9, 9}},
        {"rgba", eChannelX, {9, 9, 9, 9}},        {"rgb", eAlpha, {9, 9, 9, 9}},
        {"argb", eAlpha, {255, 9, 9, 9}},         {"bgra", eRed, {9, 9, 255, 9}},
        {"rgba", eChannelD, {9, 9, 9, 9}},        {"rgba", eChannelS, {9, 9, 9, 9}},
        {"rgba", eNoChannel, {9, 9, 9, 9}},       {"rgba", 10, {9, 9, 9, 9}},
    };
    for (const SCase& c : cases) {
        uint8_t destination[4] = {9, 9, 9, 9};
        ASSERT_TRUE(RunCopy(SignedShortNorm, "rgb", {32767, 0, 0}, 1, eRed, UnsignedByteNorm, c.Layout, destination,
                            c.Name));
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(destination[q], c.Expected[q]) << c.Layout << " name " << c.Name << " position " << q;
    }
}

// A source name beyond the channel names has no value slot: it writes 0 and
// reads nothing out of bounds.
TEST(ChannelCopyKernel, SourceNameBeyondTheNamesWritesZero)
{
    for (uint32_t name : {10u, 0xFFFFFFFFu}) {
        uint8_t destination[4] = {9, 9, 9, 9};
        ASSERT_TRUE(RunCopy(UnsignedByteNorm, "rgba", {1, 2, 3, 4}, 1, name, UnsignedByteNorm, "rgba", destination,
                            eGreen));
        EXPECT_EQ(destination[1], 0);
        EXPECT_EQ(destination[0], 9);
    }
}

TEST(ChannelCopyKernel, RefusesWhatHasNoVariant)
{
    const int32_t map[eNumChannelNames] = {-1, 0, -1, -1, -1, -1, -1, -1, -1, -1};
    const float source[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    uint8_t destination[16];
    std::memset(destination, kUntouched, sizeof(destination));
    const SChannelLayout floats{SignedFloat, 1, map};
    for (uint32_t type : {14u, 255u, 0xFFFFFFFFu})
        for (uint32_t count = 1; count <= 4; ++count) {
            const SChannelLayout bad{type, count, map};
            EXPECT_FALSE(CopyImageChannel(source, floats, eRed, destination, bad, eRed, 1)) << type;
            EXPECT_FALSE(CopyImageChannel(source, bad, eRed, destination, floats, eRed, 1)) << type;
        }
    for (uint32_t type = 0; type < NumVarTypes; ++type)
        for (uint32_t count : {0u, 5u}) {
            const SChannelLayout bad{type, count, map};
            EXPECT_FALSE(CopyImageChannel(source, floats, eRed, destination, bad, eRed, 1)) << type;
            EXPECT_FALSE(CopyImageChannel(source, bad, eRed, destination, floats, eRed, 1)) << type;
        }
    for (uint8_t b : destination)
        ASSERT_EQ(b, kUntouched);
    // Null pointers are refused; an empty image is done at once.
    EXPECT_FALSE(CopyImageChannel(source, floats, eRed, nullptr, floats, eRed, 1));
    EXPECT_FALSE(CopyImageChannel(nullptr, floats, eRed, destination, floats, eRed, 1));
    const SChannelLayout noMap{SignedFloat, 1, nullptr};
    EXPECT_FALSE(CopyImageChannel(source, noMap, eRed, destination, floats, eRed, 1));
    EXPECT_TRUE(CopyImageChannel(source, floats, eRed, destination, floats, eRed, 0));
    for (uint8_t b : destination)
        ASSERT_EQ(b, kUntouched);
}

// More texels than one row of the copy holds: every texel is copied once, at
// its own place.
TEST(ChannelCopyKernel, ImagesLongerThanARow)
{
    const uint32_t texels = 2500;
    std::vector<uint16_t> source(size_t(texels) * 2);
    for (uint32_t t = 0; t < texels; ++t) {
        source[2 * t] = uint16_t((t % 256) * 257);
        source[2 * t + 1] = 7;
    }
    std::vector<uint8_t> destination(size_t(texels) * 3, kUntouched);
    const std::vector<int32_t> from = MapOf("ra"), to = MapOf("bgr");
    ASSERT_TRUE(CopyImageChannel(source.data(), {UnsignedShortNorm, 2, from.data()}, eRed, destination.data(),
                                 {UnsignedByteNorm, 3, to.data()}, eRed, texels));
    for (uint32_t t = 0; t < texels; ++t) {
        ASSERT_EQ(destination[3 * t + 2], t % 256) << t;
        ASSERT_EQ(destination[3 * t], kUntouched) << t;
    }
}

// Normalised and plain types of one width share their instance, as do the two
// float types: copying into either gives the same element.
TEST(ChannelCopyKernel, TwinVariableTypesStoreTheSame)
{
    const uint32_t twins[][2] = {{UnsignedByteNorm, UnsignedByte},           {SignedByteNorm, SignedByte},
                                 {UnsignedShortNorm, UnsignedShort},         {SignedShortNorm, SignedShort},
                                 {UnsignedIntegerNorm, UnsignedInteger},     {SignedIntegerNorm, SignedInteger},
                                 {SignedFloat, UnsignedFloat}};
    for (const auto& twin : twins)
        for (double v : {-32768.0, -129.0, 1.0, 16384.0, 32767.0}) {
            EXPECT_EQ(CopyOne(SignedShortNorm, "r", {v}, eRed, twin[0]), CopyOne(SignedShortNorm, "r", {v}, eRed, twin[1]));
            EXPECT_EQ(CopyOne(twin[1], "rgb", {1, 2, 3}, eGreen, UnsignedShortNorm),
                      CopyOne(twin[0], "rgb", {1, 2, 3}, eGreen, UnsignedShortNorm));
        }
    // Unsigned-float channels are read like signed ones: nothing is clamped.
    EXPECT_EQ(CopyOne(UnsignedFloat, "r", {-1.0}, eRed, SignedFloat), -1.0);
}

} // namespace
