// Helpers of the channel-copy tests: copy one channel of a few texels and read
// the stored element back as a double.
#pragma once

#include "ChannelCopy/ChannelCopyDispatch.h"
#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/PixelFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace cctest {

using namespace zyntexture;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kI32Min = -2147483648.0;

// The normalised variable type of each storage type, in StorageType order.
constexpr uint32_t kTypeOf[7] = {UnsignedByteNorm, SignedByteNorm, UnsignedShortNorm, SignedShortNorm,
                                 UnsignedIntegerNorm, SignedIntegerNorm, SignedFloat};
constexpr const char* kTypeName[7] = {"UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32", "Float32"};

// Position of a variable type's storage type in StorageType order.
inline uint32_t StorageTypeIndex(uint32_t variableType)
{
    StorageType storage = StorageType::UInt8;
    EXPECT_TRUE(StorageTypeOf(variableType, storage)) << variableType;
    return uint32_t(storage);
}

inline double FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Channel index map of a layout such as "rgba" or "la".
inline std::vector<int32_t> MapOf(const std::string& layout)
{
    char c[4] = {0, 0, 0, 0};
    uint8_t w[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < layout.size() && i < 4; ++i) {
        c[i] = layout[i];
        w[i] = 8;
    }
    std::vector<int32_t> map(eNumChannelNames, -1);
    EXPECT_TRUE(GetChannelIndexMap(MakePixelFormat(c[0], c[1], c[2], c[3], w[0], w[1], w[2], w[3]), map.data()));
    return map;
}

// Element i of a buffer of the storage type of `variableType`, as a double.
inline double ElementAt(const void* data, uint32_t variableType, size_t i)
{
    double out = kNaN;
    DispatchTexelVariant(variableType, 1, [&](auto variant) {
        using T = typename decltype(variant)::Element;
        T value;
        std::memcpy(&value, static_cast<const uint8_t*>(data) + i * sizeof(T), sizeof(T));
        out = double(value);
    });
    return out;
}

// Stores v as element i of a buffer of the storage type of `variableType`.
inline void SetElement(void* data, uint32_t variableType, size_t i, double v)
{
    DispatchTexelVariant(variableType, 1, [&](auto variant) {
        using T = typename decltype(variant)::Element;
        const T value = T(v);
        std::memcpy(static_cast<uint8_t*>(data) + i * sizeof(T), &value, sizeof(T));
    });
}

// Copies between texel buffers of the source variant (sourceType,
// sourceLayout's length) and the destination variant over `texels` texels;
// the destination buffer is used as is.
inline bool RunCopy(uint32_t sourceType, const std::string& sourceLayout, const std::vector<double>& values,
                    uint32_t texels, uint32_t sourceName, uint32_t destinationType, const std::string& destinationLayout,
                    void* destination, uint32_t destinationName)
{
    alignas(8) uint8_t source[256] = {};
    for (size_t i = 0; i < values.size(); ++i)
        SetElement(source, sourceType, i, values[i]);
    const std::vector<int32_t> sourceMap = MapOf(sourceLayout), destinationMap = MapOf(destinationLayout);
    const SChannelLayout from{sourceType, uint32_t(sourceLayout.size()), sourceMap.data()};
    const SChannelLayout to{destinationType, uint32_t(destinationLayout.size()), destinationMap.data()};
    return CopyImageChannel(source, from, sourceName, destination, to, destinationName, texels);
}

// The named channel of one source texel copied into the r channel of a
// one-channel destination of the given type; the stored element.
inline double CopyOne(uint32_t sourceType, const std::string& layout, const std::vector<double>& values,
                      uint32_t sourceName, uint32_t destinationType)
{
    alignas(8) uint8_t destination[16];
    std::memset(destination, 0xCD, sizeof(destination));
    if (!RunCopy(sourceType, layout, values, 1, sourceName, destinationType, "r", destination, eRed))
        return -12345.0;
    return ElementAt(destination, destinationType, 0);
}

// Integer results exactly; float results as the float nearest the expected
// decimal, bit for bit (so -0.0 and the infinities count), any NaN for NaN.
inline ::testing::AssertionResult StoredAs(double actual, uint32_t destinationType, double expected)
{
    if (destinationType == SignedFloat || destinationType == UnsignedFloat) {
        const float a = float(actual), e = float(expected);
        if (std::isnan(e) ? std::isnan(a) : std::memcmp(&a, &e, 4) == 0)
            return ::testing::AssertionSuccess();
    } else if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "stored " << actual << ", expected " << expected;
}

} // namespace cctest
