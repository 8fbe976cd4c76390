#include "ZYNTexLib/Texture.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <tinyexr.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace zyntexture;

namespace {

struct SChannel {
    std::string name;
    int pixelType;
};

// Writes a scanline EXR whose channel c holds, at texel t, the value c * 1000 + t
// (as half, float or uint), optionally with an "envmap" attribute.
void WriteEXR(const std::string& path, const std::vector<SChannel>& channels, int width, int height,
              bool envmap = false)
{
    EXRHeader header;
    InitEXRHeader(&header);
    EXRImage image;
    InitEXRImage(&image);
    const size_t n = channels.size();
    std::vector<EXRChannelInfo> infos(n);
    std::vector<int> types(n);
    std::vector<std::vector<uint8_t>> planes(n);
    std::vector<unsigned char*> planePtrs(n);
    for (size_t c = 0; c < n; ++c) {
        std::memset(&infos[c], 0, sizeof(EXRChannelInfo));
        std::strncpy(infos[c].name, channels[c].name.c_str(), 255);
        types[c] = channels[c].pixelType;
        // tinyexr takes half channels as float input and converts them on saving.
        const bool isUint = types[c] == TINYEXR_PIXELTYPE_UINT;
        planes[c].resize(size_t(width) * height * 4);
        for (int t = 0; t < width * height; ++t) {
            const uint32_t value = uint32_t(c * 1000 + t);
            if (isUint) {
                std::memcpy(&planes[c][size_t(t) * 4], &value, 4);
            } else {
                const float f = float(value);
                std::memcpy(&planes[c][size_t(t) * 4], &f, 4);
            }
        }
        planePtrs[c] = planes[c].data();
    }
    std::vector<int> inputTypes(n);
    for (size_t c = 0; c < n; ++c)
        inputTypes[c] = types[c] == TINYEXR_PIXELTYPE_UINT ? TINYEXR_PIXELTYPE_UINT : TINYEXR_PIXELTYPE_FLOAT;
    header.num_channels = int(n);
    header.channels = infos.data();
    header.pixel_types = inputTypes.data();
    header.requested_pixel_types = types.data();
    header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
    EXRAttribute attribute;
    unsigned char cube = 1;
    if (envmap) {
        std::memset(&attribute, 0, sizeof(attribute));
        std::strcpy(attribute.name, "envmap");
        std::strcpy(attribute.type, "envmap");
        attribute.value = &cube;
        attribute.size = 1;
        header.num_custom_attributes = 1;
        header.custom_attributes = &attribute;
    }
    image.images = planePtrs.data();
    image.num_channels = int(n);
    image.width = width;
    image.height = height;
    const char* err = nullptr;
    ASSERT_EQ(SaveEXRImageToFile(&image, &header, path.c_str(), &err), TINYEXR_SUCCESS) << (err ? err : "");
}

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    uint32_t bits = 0;
    if (exponent == 0)
        bits = sign; // the tests only use zero among the denormals
    else
        bits = sign | (exponent + 112) << 23 | mantissa << 13;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

TEST(EXRReader, HalfChannelsStayHalfInFileOrder)
{
    const std::string path = zyntest::OutputPath("abgr.exr");
    WriteEXR(path, {{"A", TINYEXR_PIXELTYPE_HALF}, {"B", TINYEXR_PIXELTYPE_HALF}, {"G", TINYEXR_PIXELTYPE_HALF},
                    {"R", TINYEXR_PIXELTYPE_HALF}}, 3, 2);
    CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), MakePixelFormat('a', 'b', 'g', 'r', 16, 16, 16, 16));
    uint32_t types[4] = {};
    t.GetChannelTypes(types);
    EXPECT_EQ(types[3], uint32_t(SignedFloat));
    EXPECT_EQ(t.GetNumArrayMembers(), 1u);
    EXPECT_EQ(t.GetColourSpace(), uint32_t(eLinearRGB));
    ASSERT_EQ(t.Data.size(), 3u * 2 * 8);
    // Texel 4, channel R (file channel 3): 3004 does not fit a half exactly; 3004 -> 3004.
    uint16_t h = 0;
    std::memcpy(&h, t.Data.data() + 4 * 8 + 3 * 2, 2);
    EXPECT_EQ(HalfToFloat(h), 3004.0f);
}

TEST(EXRReader, FifthChannelGoesToASubTexture)
{
    const std::string path = zyntest::OutputPath("abgrz.exr");
    WriteEXR(path, {{"A", TINYEXR_PIXELTYPE_FLOAT}, {"B", TINYEXR_PIXELTYPE_FLOAT}, {"G", TINYEXR_PIXELTYPE_FLOAT},
                    {"R", TINYEXR_PIXELTYPE_FLOAT}, {"Z", TINYEXR_PIXELTYPE_FLOAT}}, 2, 2);
    CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), MakePixelFormat('a', 'b', 'g', 'r', 32, 32, 32, 32));
    ASSERT_EQ(t.SubTextures.size(), 1u);
    const CZYNTexture& depth = *t.SubTextures[0];
    EXPECT_EQ(depth.GetPixelFormat(), MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0));
    float z = 0;
    std::memcpy(&z, depth.Data.data() + 3 * 4, 4);
    EXPECT_EQ(z, 4003.0f);
}

TEST(EXRReader, LayersBecomeArrayMembers)
{
    const std::string path = zyntest::OutputPath("layers.exr");
    WriteEXR(path, {{"left.G", TINYEXR_PIXELTYPE_HALF}, {"left.R", TINYEXR_PIXELTYPE_HALF},
                    {"right.G", TINYEXR_PIXELTYPE_HALF}, {"right.R", TINYEXR_PIXELTYPE_HALF}}, 2, 1);
    CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), MakePixelFormat('g', 'r', 0, 0, 16, 16, 0, 0));
    EXPECT_EQ(t.GetNumArrayMembers(), 2u);
    uint16_t h = 0;
    std::memcpy(&h, t.Data.data() + 2 * 4 + 2, 2); // member 1 (right), texel 0, R = channel 3
    EXPECT_EQ(HalfToFloat(h), 3000.0f);
    EXPECT_TRUE(t.SubTextures.empty());
}

struct SNameCase {
    std::vector<SChannel> channels;
    uint64_t format;
};

class ChannelNames : public ::testing::TestWithParam<SNameCase> {};

TEST_P(ChannelNames, MapToLetters)
{
    const std::string path = zyntest::OutputPath("names.exr");
    WriteEXR(path, GetParam().channels, 2, 2);
    CZYNTexture t(path);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelNames, ::testing::Values(
    SNameCase{{{"U", TINYEXR_PIXELTYPE_HALF}, {"V", TINYEXR_PIXELTYPE_HALF}}, MakePixelFormat('r', 'g', 0, 0, 16, 16, 0, 0)},
    SNameCase{{{"Y", TINYEXR_PIXELTYPE_FLOAT}}, MakePixelFormat('l', 0, 0, 0, 32, 0, 0, 0)},
    SNameCase{{{"R", TINYEXR_PIXELTYPE_HALF}, {"m", TINYEXR_PIXELTYPE_HALF}}, MakePixelFormat('r', 'x', 0, 0, 16, 16, 0, 0)},
    SNameCase{{{"id", TINYEXR_PIXELTYPE_UINT}}, MakePixelFormat('x', 0, 0, 0, 32, 0, 0, 0)}));

TEST(EXRReader, RefusesLuminanceChromaAndBrokenFiles)
{
    const std::string path = zyntest::OutputPath("ry.exr");
    WriteEXR(path, {{"BY", TINYEXR_PIXELTYPE_HALF}, {"RY", TINYEXR_PIXELTYPE_HALF}, {"Y", TINYEXR_PIXELTYPE_HALF}}, 2, 2);
    EXPECT_TRUE(CZYNTexture(path).Data.empty());

    const std::string good = zyntest::OutputPath("good.exr");
    WriteEXR(good, {{"G", TINYEXR_PIXELTYPE_HALF}, {"R", TINYEXR_PIXELTYPE_HALF}}, 4, 4);
    std::vector<uint8_t> bytes = zyntest::ReadFileBytes(good);
    const std::string cut = zyntest::OutputPath("cut.exr");
    for (size_t length : {size_t(0), size_t(7), size_t(8), bytes.size() / 2, bytes.size() - 1}) {
        zyntest::WriteFileBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
        EXPECT_TRUE(CZYNTexture(cut).Data.empty()) << length;
    }
    std::vector<uint8_t> flagged = bytes;
    flagged[5] |= 0x10; // multi-part
    zyntest::WriteFileBytes(cut, flagged);
    EXPECT_TRUE(CZYNTexture(cut).Data.empty());
    flagged = bytes;
    flagged[5] |= 0x08; // deep data
    zyntest::WriteFileBytes(cut, flagged);
    EXPECT_TRUE(CZYNTexture(cut).Data.empty());
}

TEST(EXRReader, TiledMipLevelsFromOpenEXRTools)
{
    const std::string scan = zyntest::OutputPath("scan.exr");
    const std::string tiled = zyntest::OutputPath("tiled.exr");
    const std::string rip = zyntest::OutputPath("rip.exr");
    WriteEXR(scan, {{"B", TINYEXR_PIXELTYPE_HALF}, {"G", TINYEXR_PIXELTYPE_HALF}, {"R", TINYEXR_PIXELTYPE_HALF}}, 40, 20);
    ASSERT_TRUE(RunCommand("exrmaketiled -m -t 16 16 " + scan + " " + tiled + " >/dev/null 2>&1"));
    CZYNTexture t(tiled);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetNumMIPMaps(), 6u); // 40x20 down to 1x1
    const CZYNTexture s(scan);
    // Level 0 is the scanline image, texel for texel.
    ASSERT_EQ(std::memcmp(t.Data.data(), s.Data.data(), s.Data.size()), 0);
    ASSERT_TRUE(RunCommand("exrmaketiled -r " + scan + " " + rip + " >/dev/null 2>&1"));
    EXPECT_TRUE(CZYNTexture(rip).Data.empty());
}

TEST(EXRReader, EnvironmentMapsBecomeFaces)
{
    const std::string strip = zyntest::OutputPath("strip.exr");
    WriteEXR(strip, {{"G", TINYEXR_PIXELTYPE_HALF}, {"R", TINYEXR_PIXELTYPE_HALF}}, 4, 24, true);
    CZYNTexture cube(strip);
    ASSERT_FALSE(cube.Data.empty());
    EXPECT_EQ(cube.GetNumFaces(), 6u);
    EXPECT_EQ(cube.GetHeight(0), 4u);
    uint16_t h = 0;
    std::memcpy(&h, cube.GetDataPtr(0, 0, 5, 0), 2); // face 5 starts at texel 80
    EXPECT_EQ(HalfToFloat(h), 80.0f);

    const std::string odd = zyntest::OutputPath("odd.exr");
    WriteEXR(odd, {{"R", TINYEXR_PIXELTYPE_HALF}}, 3, 10, true);
    CZYNTexture one(odd);
    ASSERT_FALSE(one.Data.empty());
    EXPECT_EQ(one.GetNumFaces(), 1u);
    EXPECT_EQ(one.GetHeight(0), 10u);

    // Side by side: each face is the square at its column, not a run of rows.
    const std::string wide = zyntest::OutputPath("wide.exr");
    WriteEXR(wide, {{"R", TINYEXR_PIXELTYPE_FLOAT}}, 6, 2, true);
    CZYNTexture row(wide);
    ASSERT_FALSE(row.Data.empty());
    EXPECT_EQ(row.GetNumFaces(), 3u);
    float f = 0;
    std::memcpy(&f, row.GetDataPtr(0, 0, 1, 0) + 2 * 4, 4); // face 1, texel (0, 1) = source (2, 1)
    EXPECT_EQ(f, 8.0f);
}

} // namespace
