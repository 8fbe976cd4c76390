// Small textures built from element values, for the comparison tests.
#pragma once

#include "ImageOps/TexelVariant.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace difftest {

using namespace zyntexture;

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();
inline const float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kFloatInf = std::numeric_limits<float>::infinity();

// The empty texture an image operation gives when it refuses.
inline void ExpectEmpty(const CZYNTexture& t, const char* name)
{
    EXPECT_EQ(t.GetPixelFormat(), uint64_t(NumCompressedPFs)) << name;
    EXPECT_EQ(t.GetNumMIPMaps(), 0u) << name;
    EXPECT_EQ(t.GetWidth(0), 0u) << name;
    EXPECT_TRUE(t.Data.empty()) << name;
}

// Writes values (texel by texel, element by element) as the texture's element
// type, starting at byte offset.
inline void WriteElements(CZYNTexture& texture, const std::vector<double>& values, size_t offset = 0)
{
    DispatchTexelVariant(texture, [&](auto tag) {
        using T = typename decltype(tag)::Element;
        for (size_t i = 0; i < values.size(); ++i) {
            const T v = T(values[i]);
            std::memcpy(texture.Data.data() + offset + i * sizeof(T), &v, sizeof(T));
        }
    });
}

// A width x height texture of one level, data from values (all zero when empty).
inline CZYNTexture MakeTexture(uint64_t format, uint32_t type, uint32_t width, uint32_t height,
                               const std::vector<double>& values = {})
{
    CZYNTexture texture(CZYNTextureHeader(format, height, width, 0, type));
    WriteElements(texture, values);
    return texture;
}

// The two textures of a table row: formats, variable types and element values
// texel by texel; each is made one row of as many texels as its values hold.
struct SPairValues {
    uint64_t formatA;
    uint32_t typeA;
    std::vector<double> a;
    uint64_t formatB;
    uint32_t typeB;
    std::vector<double> b;

    CZYNTexture First() const { return Row(formatA, typeA, a); }
    CZYNTexture Second() const { return Row(formatB, typeB, b); }
    static CZYNTexture Row(uint64_t format, uint32_t type, const std::vector<double>& values)
    {
        return MakeTexture(format, type, uint32_t(values.size() / GetChannelCount(format)), 1, values);
    }
};

// Element i of the texture read as T.
template <typename T> T ReadElement(const CZYNTexture& texture, size_t i, size_t offset = 0)
{
    T v;
    std::memcpy(&v, texture.Data.data() + offset + i * sizeof(T), sizeof(T));
    return v;
}

inline uint64_t Format32(char c0, char c1 = 0, char c2 = 0, char c3 = 0)
{
    return MakePixelFormat(c0, c1, c2, c3, 32, c1 ? 32 : 0, c2 ? 32 : 0, c3 ? 32 : 0);
}
inline uint64_t Format16(char c0, char c1 = 0, char c2 = 0, char c3 = 0)
{
    return MakePixelFormat(c0, c1, c2, c3, 16, c1 ? 16 : 0, c2 ? 16 : 0, c3 ? 16 : 0);
}
inline uint64_t Format8(char c0, char c1 = 0, char c2 = 0, char c3 = 0)
{
    return MakePixelFormat(c0, c1, c2, c3, 8, c1 ? 8 : 0, c2 ? 8 : 0, c3 ? 8 : 0);
}

} // namespace difftest
