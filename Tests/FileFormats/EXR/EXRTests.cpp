#include "ZYNTexLib/Texture.h"

#include "CaseNames.h"
#include "FlatEXR.h"
#include "TestFiles.h"
#include "TestHooks.h"

#include "Core/ByteOrder.h"

#include <gtest/gtest.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfStdIO.h>
#include <ImfTiledOutputFile.h>
#include <half.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace zyntexture;

namespace {

struct SChannel {
    std::string name;
    Imf::PixelType pixelType;
};

constexpr Imf::PixelType kHalf = Imf::HALF, kFloat = Imf::FLOAT, kUint = Imf::UINT;

// Writes a scanline EXR with the reference library whose channel c holds, at
// texel t, the value c * 1000 + t (as half, float or uint), optionally with an
// "envmap" attribute.
void WriteEXR(const std::string& path, const std::vector<SChannel>& channels, int width, int height,
              bool envmap = false, Imf::Compression compression = Imf::ZIP_COMPRESSION)
{
    Imf::Header header(width, height);
    header.compression() = compression;
    if (envmap)
        Imf::addEnvmap(header, Imf::ENVMAP_CUBE);
    const size_t texels = size_t(width) * height;
    std::vector<std::vector<uint8_t>> planes(channels.size());
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < channels.size(); ++c) {
        header.channels().insert(channels[c].name, Imf::Channel(channels[c].pixelType));
        const size_t bytes = channels[c].pixelType == kHalf ? 2 : 4;
        planes[c].resize(texels * bytes);
        for (size_t t = 0; t < texels; ++t) {
            const uint32_t value = uint32_t(c * 1000 + t);
            if (channels[c].pixelType == kUint) {
                std::memcpy(&planes[c][t * 4], &value, 4);
            } else if (channels[c].pixelType == kFloat) {
                const float f = float(value);
                std::memcpy(&planes[c][t * 4], &f, 4);
            } else {
                const uint16_t h = half(float(value)).bits();
                std::memcpy(&planes[c][t * 2], &h, 2);
            }
        }
        frame.insert(channels[c].name, Imf::Slice(channels[c].pixelType, reinterpret_cast<char*>(planes[c].data()),
                                                  bytes, bytes * size_t(width)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frame);
    file.writePixels(height);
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
    WriteEXR(path, {{"A", kHalf}, {"B", kHalf}, {"G", kHalf},
                    {"R", kHalf}}, 3, 2);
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

// Scanline files fill buffers that are not cleared first: no byte of the
// texture or its sub-textures may depend on what the buffers held.
TEST(EXRReader, ScanlineFilesWriteEveryByte)
{
    const std::string path = zyntest::OutputPath("exr-every-byte.exr");
    WriteEXR(path, {{"left.B", kHalf}, {"left.G", kHalf}, {"left.R", kHalf}, {"right.B", kHalf}, {"right.G", kHalf},
                    {"right.R", kHalf}, {"X", kFloat}, {"Y", kFloat}, {"Z", kFloat}, {"depth", kUint}},
             13, 7);
    std::vector<CZYNTexture> read;
    for (uint8_t fill : {0x5A, 0xA5}) {
        SetTextureBufferFillForTesting(fill);
        read.emplace_back(path);
        SetTextureBufferFillForTesting(0);
    }
    ASSERT_FALSE(read[0].Data.empty());
    EXPECT_TRUE(read[0].Data == read[1].Data);
    ASSERT_EQ(read[0].SubTextures.size(), read[1].SubTextures.size());
    EXPECT_FALSE(read[0].SubTextures.empty());
    for (size_t k = 0; k < read[0].SubTextures.size(); ++k)
        EXPECT_TRUE(read[0].SubTextures[k]->Data == read[1].SubTextures[k]->Data) << "sub-texture " << k;
}

TEST(EXRReader, FifthChannelGoesToASubTexture)
{
    const std::string path = zyntest::OutputPath("abgrz.exr");
    WriteEXR(path, {{"A", kFloat}, {"B", kFloat}, {"G", kFloat},
                    {"R", kFloat}, {"Z", kFloat}}, 2, 2);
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
    WriteEXR(path, {{"left.G", kHalf}, {"left.R", kHalf},
                    {"right.G", kHalf}, {"right.R", kHalf}}, 2, 1);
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

std::string ChannelNamesLabel(const SNameCase& c)
{
    std::string label;
    for (const SChannel& channel : c.channels)
        label += channel.name + " ";
    return label;
}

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
    SNameCase{{{"U", kHalf}, {"V", kHalf}}, MakePixelFormat('r', 'g', 0, 0, 16, 16, 0, 0)},
    SNameCase{{{"Y", kFloat}}, MakePixelFormat('l', 0, 0, 0, 32, 0, 0, 0)},
    SNameCase{{{"R", kHalf}, {"m", kHalf}}, MakePixelFormat('r', 'x', 0, 0, 16, 16, 0, 0)},
    SNameCase{{{"id", kUint}}, MakePixelFormat('x', 0, 0, 0, 32, 0, 0, 0)}),
    zyntest::CaseNameFrom(ChannelNamesLabel));

TEST(EXRReader, RefusesLuminanceChromaAndBrokenFiles)
{
    const std::string path = zyntest::OutputPath("ry.exr");
    WriteEXR(path, {{"BY", kHalf}, {"RY", kHalf}, {"Y", kHalf}}, 2, 2);
    EXPECT_TRUE(CZYNTexture(path).Data.empty());

    const std::string good = zyntest::OutputPath("good.exr");
    WriteEXR(good, {{"G", kHalf}, {"R", kHalf}}, 4, 4);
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
    WriteEXR(scan, {{"B", kHalf}, {"G", kHalf}, {"R", kHalf}}, 40, 20);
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

TEST(EXRReader, CubeEnvironmentMapBecomesSixFaces)
{
    // OpenEXR's cube layout: six squares one below the other, +X first.
    const std::string strip = zyntest::OutputPath("strip.exr");
    WriteEXR(strip, {{"G", kHalf}, {"R", kHalf}}, 4, 24, true);
    CZYNTexture cube(strip);
    ASSERT_FALSE(cube.Data.empty());
    EXPECT_EQ(cube.GetNumFaces(), 6u);
    EXPECT_EQ(cube.GetWidth(0), 4u);
    EXPECT_EQ(cube.GetHeight(0), 4u);
    uint16_t h = 0;
    std::memcpy(&h, cube.GetDataPtr(0, 0, 5, 0), 2); // face 5 starts at texel 80
    EXPECT_EQ(HalfToFloat(h), 80.0f);

    // Without the attribute, or with a latitude-longitude value, the image stays one image.
    const std::string plain = zyntest::OutputPath("plain.exr");
    WriteEXR(plain, {{"R", kHalf}}, 4, 24);
    EXPECT_EQ(CZYNTexture(plain).GetNumFaces(), 1u);
}

// Reads the last channel of a texel (R of the file's A, B, G, R) as a float.
float SampleAt(const CZYNTexture& t, uint32_t level, uint32_t face, uint32_t x, uint32_t y)
{
    const uint32_t texelBytes = GetBitsPerPixel(t.GetPixelFormat()) / 8;
    const uint32_t sampleBytes = texelBytes / GetChannelCount(t.GetPixelFormat());
    const uint8_t* p = t.GetDataPtr(level, 0, face, 0) + (uint64_t(y) * t.GetWidth(level) + x + 1) * texelBytes -
                       sampleBytes;
    if (sampleBytes == 2) {
        uint16_t h = 0;
        std::memcpy(&h, p, 2);
        return HalfToFloat(h);
    }
    float f = 0;
    std::memcpy(&f, p, 4);
    return f;
}

// Writes an RGBA half image whose red channel is value everywhere.
void WriteConstant(const std::string& path, int side, float value)
{
    std::vector<Imf::Rgba> pixels(size_t(side) * side, Imf::Rgba(value, 0.25f, 0.5f, 1.0f));
    Imf::RgbaOutputFile file(path.c_str(), side, side, Imf::WRITE_RGBA);
    file.setFrameBuffer(pixels.data(), 1, size_t(side));
    file.writePixels(side);
}

TEST(EXRReader, CubeMapsFromExrenvmap)
{
    // Six constant faces, red = face number + 1, assembled by exrenvmap into
    // tiled cube maps with one level and with MIP levels.
    const std::string faces = zyntest::OutputPath("face_%.exr");
    const char* names[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    for (int f = 0; f < 6; ++f)
        WriteConstant(zyntest::OutputPath(std::string("face_") + names[f] + ".exr"), 8, float(f + 1));
    for (const char* levels : {"-o", "-m"}) {
        const std::string cubePath = zyntest::OutputPath(std::string("cube") + levels + ".exr");
        ASSERT_TRUE(RunCommand("exrenvmap -c " + std::string(levels) + " -w 8 '" + faces + "' " + cubePath +
                               " >/dev/null 2>&1"));
        const CZYNTexture cube(cubePath);
        ASSERT_FALSE(cube.Data.empty()) << levels;
        ASSERT_EQ(cube.GetNumFaces(), 6u);
        EXPECT_EQ(cube.GetWidth(0), 8u);
        EXPECT_EQ(cube.GetHeight(0), 8u);
        EXPECT_EQ(cube.GetNumMIPMaps(), std::string(levels) == "-m" ? 4u : 1u);
        // exrenvmap blurs smaller levels across face edges: only level 0 keeps
        // each face's own value, but every level of every face is filled.
        const uint32_t last = cube.GetNumMIPMaps() - 1;
        for (uint32_t face = 0; face < 6; ++face) {
            EXPECT_NEAR(SampleAt(cube, 0, face, 4, 4), float(face + 1), 0.05f) << levels << " face " << face;
            EXPECT_GT(SampleAt(cube, last, face, 0, 0), 0.5f) << levels << " face " << face;
        }
    }

    // The same cube as a 32 x 16 latitude-longitude map stays one image.
    const std::string latLong = zyntest::OutputPath("latlong.exr");
    ASSERT_TRUE(RunCommand("exrenvmap -l -w 32 " + zyntest::OutputPath("cube-o.exr") + " " + latLong +
                           " >/dev/null 2>&1"));
    const CZYNTexture map(latLong);
    ASSERT_FALSE(map.Data.empty());
    EXPECT_EQ(map.GetNumFaces(), 1u);
    EXPECT_EQ(map.GetWidth(0), 32u);
    EXPECT_EQ(map.GetHeight(0), 16u);
}

struct SCompressionCase {
    const char* name; // exrmaketiled's name for it; tiles have no ZIPS
    bool tiles;
    Imf::Compression compression;
    float tolerance; // 0: lossless for half samples
};

class EXRCompressions : public ::testing::TestWithParam<SCompressionCase> {};

// Every compression, scanline as the reference library writes it and tiled
// with MIP levels as exrmaketiled writes it, gives the written samples.
TEST_P(EXRCompressions, ScanlineAndTiledMipLevelsLoad)
{
    const SCompressionCase& c = GetParam();
    const int width = 37, height = 21;
    std::vector<Imf::Rgba> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = Imf::Rgba(float(x) / width, float(y) / height, 0.5f, 1.0f);
    const std::string scan = zyntest::OutputPath("scan.exr");
    {
        Imf::RgbaOutputFile file(scan.c_str(), width, height, Imf::WRITE_RGBA, 1, Imath::V2f(0, 0), 1,
                                 Imf::INCREASING_Y, c.compression);
        file.setFrameBuffer(pixels.data(), 1, size_t(width));
        file.writePixels(height);
    }
    const std::string tiled = zyntest::OutputPath("tiled.exr");
    std::vector<std::string> paths = {scan};
    if (c.tiles) {
        ASSERT_TRUE(RunCommand(std::string("exrmaketiled -m -t 16 8 -z ") + c.name + " " + scan + " " + tiled +
                               " >/dev/null 2>&1"));
        paths.push_back(tiled);
    }
    for (const std::string& path : paths) {
        const CZYNTexture t(path);
        ASSERT_FALSE(t.Data.empty()) << path;
        EXPECT_EQ(t.GetPixelFormat(), MakePixelFormat('a', 'b', 'g', 'r', 16, 16, 16, 16));
        EXPECT_EQ(t.GetNumMIPMaps(), path == tiled ? 6u : 1u);
        float worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint16_t r = 0;
                std::memcpy(&r, t.GetDataPtr(0, 0, 0, 0) + (size_t(y) * width + x) * 8 + 6, 2);
                worst = std::max(worst, std::fabs(HalfToFloat(r) - float(pixels[size_t(y) * width + x].r)));
            }
        EXPECT_LE(worst, c.tolerance) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EXRCompressions, ::testing::Values(
    SCompressionCase{"none", true, Imf::NO_COMPRESSION, 0}, SCompressionCase{"rle", true, Imf::RLE_COMPRESSION, 0},
    SCompressionCase{"zips", false, Imf::ZIPS_COMPRESSION, 0}, SCompressionCase{"zip", true, Imf::ZIP_COMPRESSION, 0},
    SCompressionCase{"piz", true, Imf::PIZ_COMPRESSION, 0}, SCompressionCase{"pxr24", true, Imf::PXR24_COMPRESSION, 0},
    SCompressionCase{"b44", true, Imf::B44_COMPRESSION, 0.02f}, SCompressionCase{"b44a", true, Imf::B44A_COMPRESSION, 0.02f},
    SCompressionCase{"dwaa", true, Imf::DWAA_COMPRESSION, 0.02f}, SCompressionCase{"dwab", true, Imf::DWAB_COMPRESSION, 0.02f}),
    [](const ::testing::TestParamInfo<SCompressionCase>& info) { return std::string(info.param.name); });

TEST(EXRReader, SurvivesDamagedFiles)
{
    // Files that made an earlier decoder abort: a renamed tile description
    // and a duplicated chunk.
    for (const char* name : {"exr_tiled_assert1.exr", "exr_tiled_assert2.exr"})
        EXPECT_TRUE(CZYNTexture(std::string(ZYN_TEST_DATA_DIR) + "/exr/" + name).Data.empty()) << name;

    // A tiled file with MIP levels cut at every length.
    const std::string scan = zyntest::OutputPath("scan.exr");
    const std::string tiled = zyntest::OutputPath("tiled.exr");
    WriteEXR(scan, {{"G", kHalf}, {"R", kHalf}}, 9, 5);
    ASSERT_TRUE(RunCommand("exrmaketiled -m -t 4 4 " + scan + " " + tiled + " >/dev/null 2>&1"));
    const std::vector<uint8_t> bytes = zyntest::ReadFileBytes(tiled);
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::istringstream stream(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
        CZYNTexture t;
        EXPECT_FALSE(t.ReadEXRFile(stream).Ok()) << length;
        EXPECT_TRUE(t.Data.empty()) << length;
    }
}

// Finds a header attribute's value by its name and type.
size_t FindAttributeValue(const std::vector<uint8_t>& bytes, const std::string& nameAndType)
{
    const auto at = std::search(bytes.begin(), bytes.end(), nameAndType.begin(), nameAndType.end());
    return at == bytes.end() ? 0 : size_t(at - bytes.begin()) + nameAndType.size() + 1 + 4; // NUL, size
}

TEST(EXRReader, RefusesSizesTheFileCannotHold)
{
    const std::string scan = zyntest::OutputPath("scan.exr");
    const std::string tiled = zyntest::OutputPath("tiled.exr");
    WriteEXR(scan, {{"R", kFloat}}, 8, 8);
    ASSERT_TRUE(RunCommand("exrmaketiled -t 4 4 " + scan + " " + tiled + " >/dev/null 2>&1"));
    const std::string hostile = zyntest::OutputPath("hostile.exr");
    for (const std::string& path : {scan, tiled}) {
        std::vector<uint8_t> bytes = zyntest::ReadFileBytes(path);
        const size_t window = FindAttributeValue(bytes, std::string("dataWindow\0box2i", 16));
        ASSERT_NE(window, 0u);
        // A data window of 1000000 x 1000000 texels in a file of a few hundred bytes.
        const int32_t huge = 999999;
        std::memcpy(&bytes[window + 8], &huge, 4);
        std::memcpy(&bytes[window + 12], &huge, 4);
        zyntest::WriteFileBytes(hostile, bytes);
        EXPECT_TRUE(CZYNTexture(hostile).Data.empty()) << path;
    }
    // One-texel tiles over a 4000 x 4000 window would need 16 million offsets.
    std::vector<uint8_t> bytes = zyntest::ReadFileBytes(tiled);
    const size_t window = FindAttributeValue(bytes, std::string("dataWindow\0box2i", 16));
    const size_t tiles = FindAttributeValue(bytes, std::string("tiles\0tiledesc", 14));
    ASSERT_NE(tiles, 0u);
    const int32_t side = 3999;
    const uint32_t one = 1;
    std::memcpy(&bytes[window + 8], &side, 4);
    std::memcpy(&bytes[window + 12], &side, 4);
    std::memcpy(&bytes[tiles], &one, 4);
    std::memcpy(&bytes[tiles + 4], &one, 4);
    zyntest::WriteFileBytes(hostile, bytes);
    EXPECT_TRUE(CZYNTexture(hostile).Data.empty());
}


// Where the header ends and the offset table starts: after the attributes
// (name, type, size, value), at the empty name.
size_t OffsetTable(const std::vector<uint8_t>& b)
{
    size_t at = 8;
    while (at < b.size() && b[at] != 0) {
        const size_t name = at;
        at = std::find(b.begin() + std::ptrdiff_t(name), b.end(), 0) - b.begin() + 1;
        at = std::find(b.begin() + std::ptrdiff_t(at), b.end(), 0) - b.begin() + 1;
        int32_t size = 0;
        std::memcpy(&size, &b[at], 4);
        at += 4 + size_t(size);
    }
    return at + 1;
}

void StoreU64(std::vector<uint8_t>& b, size_t at, uint64_t value)
{
    std::memcpy(&b[at], &value, 8);
}

// Where the offset table ends and the first chunk starts: no entry points
// before it.
size_t TableEnd(const std::vector<uint8_t>& b)
{
    size_t end = b.size();
    for (size_t entry = OffsetTable(b); entry + 8 <= end; entry += 8)
        end = std::min<size_t>(end, size_t(LoadU64(&b[entry])));
    return end;
}

std::vector<uint8_t> Int32Bytes(int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A header attribute as the file stores it: name, type, the size it gives
// (by default that of its value), its value.
std::vector<uint8_t> Attribute(const std::string& name, const std::string& type, const std::vector<uint8_t>& value,
                               int32_t size = -1)
{
    const std::string text = name + std::string(1, '\0') + type + std::string(1, '\0');
    const std::vector<uint8_t> head(text.begin(), text.end());
    return Joined(Joined(head, Int32Bytes(size < 0 ? int32_t(value.size()) : size)), value);
}

// Puts `attributes` first in the header and moves the offset table's entries along.
void InsertAttributes(std::vector<uint8_t>& b, const std::vector<uint8_t>& attributes)
{
    for (size_t entry = OffsetTable(b), end = TableEnd(b); entry < end; entry += 8)
        StoreU64(b, entry, LoadU64(&b[entry]) + attributes.size());
    b.insert(b.begin() + 8, attributes.begin(), attributes.end());
}

// A damaged file says what is wrong with it, in the OpenEXR library's words
// where the library found it.
struct SDamagedEXR {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    std::string Reason; // what Load says; empty: the file loads
};

void PrintTo(const SDamagedEXR& c, std::ostream* os) { *os << c.Name; }

// The first chunk of a file of one chunk: the offset table's only entry
// points just past itself.
size_t OnlyChunk(const std::vector<uint8_t>& b)
{
    for (size_t at = 8; at + 16 <= b.size(); ++at) {
        uint64_t offset = 0;
        std::memcpy(&offset, &b[at], 8);
        if (offset == at + 8)
            return size_t(offset);
    }
    return 0;
}

void StoreI32(std::vector<uint8_t>& b, size_t at, int32_t value)
{
    std::memcpy(&b[at], &value, 4);
}

const SDamagedEXR kDamagedEXR[] = {
    {"ZeroedChunkData", [](std::vector<uint8_t>& b) { std::fill(b.end() - 64, b.end(), uint8_t(0)); },
     "invalid file: Data decompression (zlib) failed"},
    {"ChunkOfAnotherLine", [](std::vector<uint8_t>& b) { StoreI32(b, OnlyChunk(b), 5); },
     "invalid file: chunk 0 of 1 for a data window of 16 x 16 pixels does not hold line 0"},
    {"ChannelListPastTheEnd",
     [](std::vector<uint8_t>& b) { StoreI32(b, FindAttributeValue(b, std::string("channels\0chlist", 15)) - 4, 0x70000000); },
     "truncated: attribute 'channels' claims 1879048192 bytes"},
    // The library reads a channel list up to its end, then the next attribute from there.
    {"ChannelListLongerThanItsSize",
     [](std::vector<uint8_t>& b) {
         const size_t value = FindAttributeValue(b, std::string("channels\0chlist", 15));
         int32_t size = 0;
         std::memcpy(&size, &b[value - 4], 4);
         StoreI32(b, value - 4, size - 1);
     },
     "invalid file: channel list not as long as its attribute"},
    {"NegativeAttributeSize",
     [](std::vector<uint8_t>& b) { StoreI32(b, FindAttributeValue(b, std::string("lineOrder\0lineOrder", 19)) - 4, -1); },
     "invalid file: attribute 'lineOrder' of negative size"},
    // Names from the file reach the message escaped, never as terminal control.
    {"EscapesInAnAttributeName",
     [](std::vector<uint8_t>& b) {
         const size_t value = FindAttributeValue(b, std::string("lineOrder\0lineOrder", 19));
         StoreI32(b, value - 4, -1);
         std::memcpy(&b[value - 4 - 10 - 10], "\x1b[2J\x1b[31m", 9); // the name, 9 bytes like lineOrder
     },
     "invalid file: attribute '\\x1b[2J\\x1b[31m' of negative size"},
    {"LongAttributeName",
     [](std::vector<uint8_t>& b) {
         const std::string attribute = std::string(300, 'N') + std::string("\0int\0\xFF\xFF\xFF\xFF", 9);
         b.insert(b.begin() + 8, attribute.begin(), attribute.end());
     },
     "invalid file: attribute '" + std::string(64, 'N') + "...' of negative size"},
    // The library reads the value of a type of fixed size (an int's 4 bytes)
    // whatever size the attribute gives, then the next attribute from there:
    // an attribute inside a larger size is weighed as the library reads it.
    {"AttributeInsideAnInt",
     [](std::vector<uint8_t>& b) {
         const std::vector<uint8_t> big = Attribute("big", "string", {'x'}, 1000000);
         InsertAttributes(b, Attribute("foo", "int", Joined(Int32Bytes(7), big)));
     },
     "truncated: attribute 'big' claims 1000000 bytes"},
    {"TextInsideAnInt",
     [](std::vector<uint8_t>& b) {
         InsertAttributes(b, Attribute("foo", "int", Joined(Int32Bytes(7), Attribute("bar", "string", {'h', 'i'}))));
     },
     ""},
    {"IntOfNoBytesAtTheEnd",
     [](std::vector<uint8_t>& b) { b = Joined({b.begin(), b.begin() + 8}, Attribute("foo", "int", {}, 0)); },
     "truncated: attribute 'foo' of type int"},
    // The library reads an ID manifest 4 bytes past its size.
    {"AttributeAfterAnIdManifest",
     [](std::vector<uint8_t>& b) {
         InsertAttributes(b, Joined(Attribute("ids", "idmanifest", std::vector<uint8_t>(8, 0)),
                                    Joined({1, 2, 3, 4}, Attribute("big", "string", {'x'}, 1000000))));
     },
     "truncated: attribute 'big' claims 1000000 bytes"},
    {"IdManifestReadPastItsSize",
     [](std::vector<uint8_t>& b) {
         InsertAttributes(b, Joined(Attribute("ids", "idmanifest", std::vector<uint8_t>(8, 0)), {1, 2, 3, 4}));
     },
     ""},
};

class EXRDamaged : public ::testing::TestWithParam<SDamagedEXR> {};

TEST_P(EXRDamaged, SaysWhy)
{
    const std::string good = zyntest::OutputPath("damage_source.exr");
    WriteEXR(good, {{"G", kHalf}, {"R", kHalf}}, 16, 16); // one zip chunk, the last bytes
    std::vector<uint8_t> bytes = zyntest::ReadFileBytes(good);
    GetParam().Damage(bytes);
    const std::string path = zyntest::OutputPath(std::string("damaged_") + GetParam().Name + ".exr");
    zyntest::WriteFileBytes(path, bytes);
    CZYNTexture t;
    EXPECT_EQ(t.Load(path).Describe(), GetParam().Reason);
    EXPECT_EQ(t.Data.empty(), !GetParam().Reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EXRDamaged, ::testing::ValuesIn(kDamagedEXR),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The chunks a data window needs --------------------------------------

// A tiled file of one half channel Y of w x h texels, tiles of tw x th, as
// the library writes it (ZIP unless told).
std::vector<uint8_t> TiledEXR(int w, int h, int tw, int th, Imf::Compression compression = Imf::ZIP_COMPRESSION)
{
    const std::string path = zyntest::OutputPath("tiles_" + std::to_string(tw) + "x" + std::to_string(th) + ".exr");
    Imf::Header header(w, h);
    header.compression() = compression;
    header.channels().insert("Y", Imf::Channel(Imf::HALF));
    header.setTileDescription(Imf::TileDescription(unsigned(tw), unsigned(th), Imf::ONE_LEVEL));
    std::vector<half> pixels(size_t(w) * h, half(0.75f));
    Imf::FrameBuffer frame;
    frame.insert("Y", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(pixels.data()), sizeof(half), sizeof(half) * size_t(w)));
    {
        Imf::TiledOutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    }
    return zyntest::ReadFileBytes(path);
}

const std::vector<zyntest::SFlatEXRChannel> kRGBA = {{"A", 1}, {"B", 0.125f}, {"G", 0.25f}, {"R", 0.5f}};
const std::vector<zyntest::SFlatEXRChannel> kY = {{"Y", 0.75f}};

// A flat 64 x 64 DWAA file of channel Y: two chunks of 32 lines.
std::vector<uint8_t> TwoChunks()
{
    return zyntest::FlatEXRFile(64, 64, Imf::DWAA_COMPRESSION, kY);
}

struct SChunkCase {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
    std::string Reason; // empty: loads as Width x Height
    uint32_t Width, Height;
};

void PrintTo(const SChunkCase& c, std::ostream* os) { *os << c.Name; }

std::vector<uint8_t> Edited(std::vector<uint8_t> b, const std::function<void(std::vector<uint8_t>&)>& edit)
{
    edit(b);
    return b;
}

// Where chunk `index` starts (its head), as the offset table says.
size_t ChunkOffset(const std::vector<uint8_t>& b, size_t index)
{
    return size_t(LoadU64(&b[OffsetTable(b) + 8 * index]));
}

// The bytes before a chunk's data: its first line, or its tile and level
// coordinates, then the data's size.
size_t ChunkHead(bool tiled)
{
    return tiled ? 20 : 8;
}

std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& b, size_t index, bool tiled)
{
    const size_t data = ChunkOffset(b, index) + ChunkHead(tiled);
    int32_t size = 0;
    std::memcpy(&size, &b[data - 4], 4);
    return {b.begin() + std::ptrdiff_t(data), b.begin() + std::ptrdiff_t(data) + size};
}

// The file with the bytes of chunk `index` from `from` to `to` (its whole
// head and data: 0 and npos) replaced by `bytes`, and the entries of the
// chunks after it moved along.
std::vector<uint8_t> Spliced(std::vector<uint8_t> b, size_t index, bool tiled, size_t from, size_t to,
                             const std::vector<uint8_t>& bytes)
{
    const size_t at = ChunkOffset(b, index);
    to = std::min(to, ChunkHead(tiled) + ChunkData(b, index, tiled).size());
    for (size_t entry = OffsetTable(b), end = TableEnd(b); entry < end; entry += 8)
        if (LoadU64(&b[entry]) > at)
            StoreU64(b, entry, LoadU64(&b[entry]) - (to - from) + bytes.size());
    b.erase(b.begin() + std::ptrdiff_t(at + from), b.begin() + std::ptrdiff_t(at + to));
    b.insert(b.begin() + std::ptrdiff_t(at + from), bytes.begin(), bytes.end());
    return b;
}

// The file with chunk `index` holding `data` instead of its own.
std::vector<uint8_t> WithChunkData(const std::vector<uint8_t>& b, size_t index, bool tiled,
                                   const std::vector<uint8_t>& data)
{
    return Spliced(b, index, tiled, ChunkHead(tiled) - 4, std::string::npos,
                   Joined(Int32Bytes(int32_t(data.size())), data));
}

// The file with chunk `index` cut to its first `bytes` bytes of data.
std::vector<uint8_t> WithChunkCut(const std::vector<uint8_t>& b, size_t index, bool tiled, size_t bytes)
{
    std::vector<uint8_t> data = ChunkData(b, index, tiled);
    data.resize(bytes);
    return WithChunkData(b, index, tiled, data);
}

// The file without chunk `index`, its entry zeroed: a chunk the table
// cannot be rebuilt with.
std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& b, size_t index, bool tiled)
{
    std::vector<uint8_t> out = Spliced(b, index, tiled, 0, std::string::npos, {});
    StoreU64(out, OffsetTable(out) + 8 * index, 0);
    return out;
}

const std::string kOverLimit = " pixels, over the limit of 268435456 (16384 x 16384) pixels an image may decode to";

// A chunk of one colour stands for any number of texels, so a data window is
// weighed by its chunks being there: every offset table entry points past the
// table to a chunk inside the file that holds the lines or tile it stands
// for. What that bears out is bounded by the decoded-size limit; the
// library's buffers for one chunk by the image, or 64 MiB for any image.
const SChunkCase kChunkCases[] = {
    // 15 KB for 2048 x 2048 texels of four channels.
    {"FlatDWAA2048Squared", [] { return zyntest::FlatEXRFile(2048, 2048, Imf::DWAA_COMPRESSION, kRGBA); }, "", 2048, 2048},
    {"TwoChunks", TwoChunks, "", 64, 64},
    {"LastChunkEndsPastTheFile",
     [] { return Edited(TwoChunks(), [](auto& b) { StoreI32(b, size_t(LoadU64(&b[OffsetTable(b) + 8])) + 4, int32_t(b.size())); }); },
     "truncated: chunk 1 of 2 for a data window of 64 x 64 pixels", 0, 0},
    // An entry that cannot be used is rebuilt from the chunks, as the library does.
    {"LastEntryPastTheFile", [] { return Edited(TwoChunks(), [](auto& b) { StoreU64(b, OffsetTable(b) + 8, b.size()); }); },
     "", 64, 64},
    {"LastEntryInTheTable", [] { return Edited(TwoChunks(), [](auto& b) { StoreU64(b, OffsetTable(b) + 8, OffsetTable(b) + 15); }); },
     "", 64, 64},
    {"LastEntryPastTheFileWithTheChunkCut",
     [] {
         return Edited(TwoChunks(), [](auto& b) {
             b.resize(b.size() - 1);
             StoreU64(b, OffsetTable(b) + 8, b.size());
         });
     },
     "truncated: chunk 1 of 2 for a data window of 64 x 64 pixels", 0, 0},
    {"LastEntryRightAfterTheTable",
     [] { return Edited(TwoChunks(), [](auto& b) { StoreU64(b, OffsetTable(b) + 8, OffsetTable(b) + 16); }); },
     "invalid file: chunk 1 of 2 for a data window of 64 x 64 pixels does not hold line 32", 0, 0},
    {"WindowOfMoreLinesThanChunks",
     [] { return Edited(TwoChunks(), [](auto& b) { StoreI32(b, FindAttributeValue(b, std::string("dataWindow\0box2i", 16)) + 12, 4095); }); },
     "truncated: offset table of 128 chunks for a data window of 64 x 4096 pixels", 0, 0},
    {"TileMissing", [] { return WithoutChunk(TiledEXR(37, 21, 16, 16), 4, true); },
     "truncated: chunk 4 of 6 for a data window of 37 x 21 pixels", 0, 0},
    {"TileOfAnotherPlace",
     [] { return Edited(TiledEXR(37, 21, 16, 16), [](auto& b) { StoreU64(b, OffsetTable(b) + 8 * 4, LoadU64(&b[OffsetTable(b)])); }); },
     "invalid file: chunk 4 of 6 for a data window of 37 x 21 pixels does not hold tile (1, 1) of level 0", 0, 0},
    // One half channel: chunks of 256 lines, three buffers each, just within 64 MiB and just past.
    {"ChunkBuffersOf64MiB", [] { return zyntest::FlatEXRFile(43690, 1, Imf::DWAB_COMPRESSION, kY); }, "", 43690, 1},
    {"ChunkBuffersPast64MiB", [] { return zyntest::FlatEXRFile(43691, 1, Imf::DWAB_COMPRESSION, kY); },
     "too large: chunks of 43691 x 256 pixels for a data window of 43691 x 1 pixels", 0, 0},
    {"TileBuffersOf64MiB", [] { return TiledEXR(16, 16, 1 << 20, 10); }, "", 16, 16},
    {"TileBuffersPast64MiB", [] { return TiledEXR(16, 16, 1 << 20, 11); },
     "too large: tiles of 1048576 x 11 pixels for a data window of 16 x 16 pixels", 0, 0},
    // Every chunk there, for one line more than the limit.
    {"PastTheLimit", [] { return zyntest::FlatEXRFile(16384, 16385, Imf::DWAB_COMPRESSION, kY); },
     "too large: 16384 x 16385" + kOverLimit, 0, 0},
};

class EXRChunks : public ::testing::TestWithParam<SChunkCase> {};

TEST_P(EXRChunks, EveryChunkOfTheWindowIsThere)
{
    const SChunkCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.Make();
    ASSERT_GT(bytes.size(), 8u);
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    CZYNTexture t;
    EXPECT_EQ(t.ReadEXRFile(stream).Describe(), c.Reason);
    if (!c.Reason.empty()) {
        EXPECT_TRUE(t.Data.empty());
        return;
    }
    EXPECT_EQ(t.Header.Width, c.Width);
    EXPECT_EQ(t.Header.Height, c.Height);
    ASSERT_EQ(t.Data.size(), t.GetDataSize());
    // The last texel's last channel: R (0.5) of RGBA files, else Y (0.75).
    const uint32_t texelBytes = GetBitsPerPixel(t.GetPixelFormat()) / 8;
    uint16_t last = 0;
    std::memcpy(&last, t.Data.data() + size_t(c.Width) * c.Height * texelBytes - 2, 2);
    EXPECT_NEAR(HalfToFloat(last), texelBytes == 8 ? 0.5f : 0.75f, 0.002f); // DWA is lossy
}

INSTANTIATE_TEST_SUITE_P(Files, EXRChunks, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- What each chunk holds ----------------------------------------------

// A w x h file of half channels B, G, R whose texels all differ, as the
// library writes it: scanline, or in tiles of `tile` x `tile` texels (with
// MIP levels when told).
std::vector<uint8_t> VariedEXR(int w, int h, Imf::Compression compression, int tile = 0,
                               Imf::LineOrder order = Imf::INCREASING_Y, Imf::LevelMode levels = Imf::ONE_LEVEL)
{
    Imf::Header header(w, h);
    header.compression() = compression;
    header.lineOrder() = order;
    if (tile)
        header.setTileDescription(Imf::TileDescription(unsigned(tile), unsigned(tile), levels));
    std::vector<std::vector<half>> planes(3);
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < 3; ++c) {
        const char* name = c == 0 ? "B" : c == 1 ? "G" : "R";
        header.channels().insert(name, Imf::Channel(Imf::HALF));
        for (int t = 0; t < w * h; ++t)
            planes[c].push_back(half(float(c * 1000 + size_t(t)) / 64.0f));
        frame.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(planes[c].data()), sizeof(half),
                                      sizeof(half) * size_t(w)));
    }
    Imf::StdOSStream stream;
    if (tile) {
        Imf::TiledOutputFile file(stream, header);
        for (int l = 0; l < file.numLevels(); ++l) {
            // Each level reads the first texels of the planes, rows of its own width.
            Imf::FrameBuffer level;
            for (size_t c = 0; c < 3; ++c)
                level.insert(c == 0 ? "B" : c == 1 ? "G" : "R",
                             Imf::Slice(Imf::HALF, reinterpret_cast<char*>(planes[c].data()), sizeof(half),
                                        sizeof(half) * size_t(file.levelWidth(l))));
            file.setFrameBuffer(level);
            file.writeTiles(0, file.numXTiles(l) - 1, 0, file.numYTiles(l) - 1, l);
        }
    } else {
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(frame);
        file.writePixels(h);
    }
    const std::string bytes = stream.str();
    return {bytes.begin(), bytes.end()};
}

// A zlib stream of `bytes` bytes; stored rather than compressed at level 0.
std::vector<uint8_t> ZlibStream(size_t bytes, int level = Z_DEFAULT_COMPRESSION)
{
    const std::vector<uint8_t> plain(bytes, 0x3C);
    std::vector<uint8_t> stream(compressBound(uLong(bytes)));
    uLongf size = uLongf(stream.size());
    compress2(stream.data(), &size, plain.data(), uLong(bytes), level);
    stream.resize(size);
    return stream;
}

// The chunks of a 13 x 7 scanline file of one line each stored as 1 to 6, then 0, and
// right after 0 a stray chunk of line 1 with 2 bytes that no entry points at:
// the library goes on reading where the chunk it read last ended.
std::vector<uint8_t> StrayChunkAfterTheFirst(const std::vector<uint8_t>& b)
{
    const size_t table = OffsetTable(b), tableEnd = TableEnd(b);
    std::vector<uint8_t> out(b.begin(), b.begin() + std::ptrdiff_t(tableEnd));
    for (size_t index : {1, 2, 3, 4, 5, 6, 0}) {
        StoreU64(out, table + 8 * index, out.size());
        const std::vector<uint8_t> data = ChunkData(b, index, false);
        out = Joined(Joined(out, Int32Bytes(int32_t(index))), Joined(Int32Bytes(int32_t(data.size())), data));
    }
    return Joined(out, {1, 0, 0, 0, 2, 0, 0, 0, 0x11, 0x22});
}

std::vector<uint8_t> WithEntriesZeroed(std::vector<uint8_t> b, const std::vector<size_t>& entries)
{
    for (size_t index : entries)
        StoreU64(b, OffsetTable(b) + 8 * index, 0);
    return b;
}

std::vector<uint8_t> WithEntry(std::vector<uint8_t> b, size_t index, uint64_t value)
{
    StoreU64(b, OffsetTable(b) + 8 * index, value);
    return b;
}

// B44 data of `channels` half channels of w x h texels that all hold `value`:
// every 4 x 4 block in the 3 bytes of a flat block, the fewest B44 takes.
std::vector<uint8_t> FlatB44Blocks(size_t w, size_t h, size_t channels, float value)
{
    // Flat blocks hold the half with its sign bit flipped (positive values
    // here), then a byte of at least 13 << 2.
    const uint16_t ordered = uint16_t(half(value).bits() | 0x8000);
    std::vector<uint8_t> data;
    for (size_t block = 0; block < channels * ((w + 3) / 4) * ((h + 3) / 4); ++block)
        data.insert(data.end(), {uint8_t(ordered >> 8), uint8_t(ordered & 0xFF), 0xFC});
    return data;
}

// A 13 x 40 DWAB file (one chunk) of one half channel Z, which DWA keeps
// zlib-compressed.
std::vector<uint8_t> ZlibChannelDWAB()
{
    return zyntest::WriteFlatEXR(13, 40, Imf::DWAB_COMPRESSION, {{"Z", 0.25f}});
}

// The DWA chunk of a file of zlib channels with its zlib data replaced by a
// stream that inflates to `bytes` bytes; the size it says its data inflates
// to is kept.
std::vector<uint8_t> WithDwaZlibStream(const std::vector<uint8_t>& b, size_t bytes)
{
    std::vector<uint8_t> data = ChunkData(b, 0, false);
    const size_t rules = 88 + LoadU16(&data[88]); // eleven sizes, then the rules and their size
    const std::vector<uint8_t> stream = ZlibStream(bytes);
    data.resize(rules);
    data.insert(data.end(), stream.begin(), stream.end());
    const uint64_t coded = stream.size();
    std::memcpy(&data[16], &coded, 8);
    return WithChunkData(b, 0, false, data);
}

// The file with its first channel's type made FLOAT in the header.
std::vector<uint8_t> FirstChannelMadeFloat(std::vector<uint8_t> b)
{
    const size_t list = FindAttributeValue(b, std::string("channels\0chlist", 15));
    const size_t type = size_t(std::find(b.begin() + std::ptrdiff_t(list), b.end(), 0) - b.begin()) + 1;
    StoreI32(b, type, int32_t(Imf::FLOAT));
    return b;
}

struct SChunkDataCase {
    const char* Name;
    std::function<std::vector<uint8_t>()> Source;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> Damage;
    std::string Reason; // empty: loads
    bool SameTexels;    // loads the source's texels
};

void PrintTo(const SChunkDataCase& c, std::ostream* os) { *os << c.Name; }

std::vector<uint8_t> Lines13x7(Imf::Compression compression)
{
    return VariedEXR(13, 7, compression);
}

// ZIP, PXR24: chunks of 16 lines, 16, 16 and 8; PIZ, DWAA: of 32 and 8.
std::vector<uint8_t> Lines13x40(Imf::Compression compression)
{
    return VariedEXR(13, 40, compression);
}

// Tiles of 16 x 16, 5 x 16 at the right, 16 x 5 and 5 x 5 at the bottom.
std::vector<uint8_t> Tiles37x21(Imf::Compression compression)
{
    return VariedEXR(37, 21, compression, 16);
}

const std::string k13x7 = " for a data window of 13 x 7 pixels", k13x40 = " for a data window of 13 x 40 pixels",
                  k37x21 = " for a data window of 37 x 21 pixels", k64x64 = " for a data window of 64 x 64 pixels";

// A chunk must hold the bytes of its lines or tile (13 x 3 halves a line
// here): uncompressed, as they are; compressed, as its data decodes, where
// the library's decoder would hand on fewer bytes than the texels take and
// go on (RLE, ZIP) reading what its buffer held before, or past the file.
// Every case reads the file from bytes that end at an unreadable page.
const SChunkDataCase kChunkDataCases[] = {
    {"UncompressedLastLineOfTwoBytes", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 6, false, 2); },
     "truncated: chunk 6 of 7" + k13x7 + " holds 2 of its 78 bytes", false},
    {"UncompressedFirstLineOneByteShort", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 0, false, 77); },
     "truncated: chunk 0 of 7" + k13x7 + " holds 77 of its 78 bytes", false},
    {"UncompressedMiddleLineOneByteShort", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 3, false, 77); },
     "truncated: chunk 3 of 7" + k13x7 + " holds 77 of its 78 bytes", false},
    {"UncompressedLinesWhole", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return b; }, "", true},
    {"UncompressedFirstTileOneByteShort", [] { return Tiles37x21(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 0, true, 1535); },
     "truncated: chunk 0 of 6" + k37x21 + " holds 1535 of its 1536 bytes", false},
    {"UncompressedMiddleTileOfTwoBytes", [] { return Tiles37x21(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 2, true, 2); },
     "truncated: chunk 2 of 6" + k37x21 + " holds 2 of its 480 bytes", false},
    {"UncompressedLastTileOneByteShort", [] { return Tiles37x21(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 5, true, 149); },
     "truncated: chunk 5 of 6" + k37x21 + " holds 149 of its 150 bytes", false},
    {"UncompressedTilesWhole", [] { return Tiles37x21(Imf::NO_COMPRESSION); },
     [](const auto& b) { return b; }, "", true},
    // Runs of n + 1 copies of a byte, and -n bytes as they are.
    {"RunLengthLineOneByteShort", [] { return Lines13x7(Imf::RLE_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 3, false, {76, 0}); },
     "truncated: chunk 3 of 7" + k13x7 + " decodes to 77 of its 78 bytes", false},
    {"RunLengthLineOfItsBytes", [] { return Lines13x7(Imf::RLE_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 3, false, {77, 0}); }, "", false},
    {"RunLengthFirstLineCutInALiteral", [] { return Lines13x7(Imf::RLE_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 0, false, {2, 0, uint8_t(-10), 1, 2, 3}); },
     "truncated: chunk 0 of 7" + k13x7 + " decodes to 3 of its 78 bytes", false},
    {"RunLengthLastTileShort", [] { return Tiles37x21(Imf::RLE_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 5, true, {127, 0, 19, 0}); },
     "truncated: chunk 5 of 6" + k37x21 + " decodes to 148 of its 150 bytes", false},
    {"ZipMiddleChunkOneByteShort", [] { return Lines13x40(Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 1, false, ZlibStream(1247)); },
     "truncated: chunk 1 of 3" + k13x40 + " decodes to 1247 of its 1248 bytes", false},
    {"ZipMiddleChunkOfItsBytes", [] { return Lines13x40(Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 1, false, ZlibStream(1248)); }, "", false},
    // Level 0 stores the bytes after 7 bytes of headers: 100 bytes inflate.
    {"ZipLastChunkCut", [] { return Lines13x40(Imf::ZIP_COMPRESSION); },
     [](const auto& b) {
         std::vector<uint8_t> stream = ZlibStream(624, 0);
         stream.resize(107);
         return WithChunkData(b, 2, false, stream);
     },
     "truncated: chunk 2 of 3" + k13x40 + " decodes to 100 of its 624 bytes", false},
    {"ZipFirstTileShort", [] { return Tiles37x21(Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 0, true, ZlibStream(10)); },
     "truncated: chunk 0 of 6" + k37x21 + " decodes to 10 of its 1536 bytes", false},
    {"ZipsLastLineShort", [] { return Lines13x7(Imf::ZIPS_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 6, false, ZlibStream(77)); },
     "truncated: chunk 6 of 7" + k13x7 + " decodes to 77 of its 78 bytes", false},
    // These decoders refuse a short chunk in their own words.
    {"PizFirstChunkCut", [] { return Lines13x40(Imf::PIZ_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 0, false, 2); },
     "truncated: chunk 0 of 2" + k13x40 + " holds 2 bytes, fewer than the 28 any PIZ coding of its 2496 bytes takes", false},
    {"Pxr24LastChunkCut", [] { return Lines13x40(Imf::PXR24_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 2, false, ChunkData(b, 2, false).size() / 2); },
     "invalid file: Data decompression (zlib) failed", false},
    {"B44LastTileCut", [] { return Tiles37x21(Imf::B44_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 5, true, 2); },
     "truncated: chunk 5 of 6" + k37x21 + " holds 2 bytes, fewer than the 36 any B44 coding of its 150 bytes takes", false},
    {"B44LastTileOfTheFewestBytes", [] { return Tiles37x21(Imf::B44_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 5, true, 36); },
     "invalid file: Error decompressing data (input data are shorter than expected)", false},
    {"DwaaMiddleChunkCut", [] { return Lines13x40(Imf::DWAA_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 1, false, 2); },
     "truncated: chunk 1 of 2" + k13x40 + " holds 2 bytes, fewer than the 88 any DWAA coding of its 624 bytes takes", false},
    // Compressed data shorter than its texels must hold at least the fewest
    // bytes any coding of them takes: just that decodes where a coding of
    // that size can hold the texels, one byte less is refused by name.
    {"RunLengthLineOfOneByte", [] { return Lines13x7(Imf::RLE_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 3, false, {77}); },
     "truncated: chunk 3 of 7" + k13x7 + " holds 1 byte, fewer than the 2 any RLE coding of its 78 bytes takes", false},
    {"ZipsLineOfSevenBytes", [] { return Lines13x7(Imf::ZIPS_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 0, false, 7); },
     "truncated: chunk 0 of 7" + k13x7 + " holds 7 bytes, fewer than the 8 any ZIPS coding of its 78 bytes takes", false},
    {"ZipsLineOfAnEmptyStream", [] { return Lines13x7(Imf::ZIPS_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 0, false, ZlibStream(0)); },
     "truncated: chunk 0 of 7" + k13x7 + " decodes to 0 of its 78 bytes", false},
    {"PizFirstChunkOfTheFewestBytes", [] { return Lines13x40(Imf::PIZ_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 0, false, 28); },
     "invalid file: Error in header for PIZ-compressed data (invalid bitmap size)", false},
    {"PizFirstChunkOneByteUnderTheFewest", [] { return Lines13x40(Imf::PIZ_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 0, false, 27); },
     "truncated: chunk 0 of 2" + k13x40 + " holds 27 bytes, fewer than the 28 any PIZ coding of its 2496 bytes takes", false},
    {"Pxr24LastChunkOfAnEmptyStream", [] { return Lines13x40(Imf::PXR24_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 2, false, ZlibStream(0)); },
     "invalid file: Error decompressing data (input data are shorter than expected)", false},
    {"Pxr24LastChunkOfSevenBytes", [] { return Lines13x40(Imf::PXR24_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 2, false, 7); },
     "truncated: chunk 2 of 3" + k13x40 + " holds 7 bytes, fewer than the 8 any PXR24 coding of its 624 bytes takes", false},
    {"B44FirstChunkOfFlatBlocks", [] { return zyntest::WriteFlatEXR(13, 40, Imf::B44_COMPRESSION, kY); },
     [](const auto& b) { return WithChunkData(b, 0, false, FlatB44Blocks(13, 32, 1, 0.75f)); }, "", true},
    {"B44FirstChunkOneByteUnderFlatBlocks", [] { return zyntest::WriteFlatEXR(13, 40, Imf::B44_COMPRESSION, kY); },
     [](const auto& b) {
         std::vector<uint8_t> data = FlatB44Blocks(13, 32, 1, 0.75f);
         data.pop_back();
         return WithChunkData(b, 0, false, data);
     },
     "truncated: chunk 0 of 2" + k13x40 + " holds 95 bytes, fewer than the 96 any B44 coding of its 832 bytes takes", false},
    {"B44LastChunkOfFlatBlocks", [] { return zyntest::WriteFlatEXR(13, 40, Imf::B44_COMPRESSION, kY); },
     [](const auto& b) { return WithChunkData(b, 1, false, FlatB44Blocks(13, 8, 1, 0.75f)); }, "", true},
    {"B44ALastTileOfFlatBlocks", [] { return TiledEXR(37, 21, 16, 16, Imf::B44A_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 5, true, FlatB44Blocks(5, 5, 1, 0.75f)); }, "", true},
    {"B44ALastTileOneByteUnderFlatBlocks", [] { return TiledEXR(37, 21, 16, 16, Imf::B44A_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 5, true, 11); },
     "truncated: chunk 5 of 6" + k37x21 + " holds 11 bytes, fewer than the 12 any B44A coding of its 50 bytes takes", false},
    {"B44MiddleTileOfThreeChannels", [] { return Tiles37x21(Imf::B44_COMPRESSION); },
     [](const auto& b) { return WithChunkCut(b, 2, true, 71); },
     "truncated: chunk 2 of 6" + k37x21 + " holds 71 bytes, fewer than the 72 any B44 coding of its 480 bytes takes", false},
    // DWA data opens with eleven sizes; sizes of nothing leave the library
    // reading DC values its buffer held before.
    {"DwaaMiddleChunkOfTheFewestBytes", [] { return Lines13x40(Imf::DWAA_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 1, false, std::vector<uint8_t>(88)); },
     "truncated: chunk 1 of 2" + k13x40 + " decodes to 0 of its 624 bytes", false},
    {"DwaaMiddleChunkOneByteUnderTheFewest", [] { return Lines13x40(Imf::DWAA_COMPRESSION); },
     [](const auto& b) { return WithChunkData(b, 1, false, std::vector<uint8_t>(87)); },
     "truncated: chunk 1 of 2" + k13x40 + " holds 87 bytes, fewer than the 88 any DWAA coding of its 624 bytes takes", false},
    // A half channel DWA keeps as zlib data, called FLOAT in the header: its
    // data inflates to half the bytes the texels take.
    {"DwabZlibChannel", ZlibChannelDWAB, [](const auto& b) { return b; }, "", true},
    {"DwabZlibStreamOfItsBytes", ZlibChannelDWAB, [](const auto& b) { return WithDwaZlibStream(b, 1040); }, "", false},
    {"DwabZlibStreamOneByteShort", ZlibChannelDWAB, [](const auto& b) { return WithDwaZlibStream(b, 1039); },
     "truncated: chunk 0 of 1" + k13x40 + " decodes to 1039 of its 1040 bytes", false},
    {"DwabZlibChannelMadeFloat", ZlibChannelDWAB, [](const auto& b) { return FirstChannelMadeFloat(b); },
     "truncated: chunk 0 of 1" + k13x40 + " decodes to 1040 of its 2080 bytes", false},
    // Each chunk is read at its entry, whatever lies where the previous one ended.
    {"StrayChunkAfterTheFirst", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return StrayChunkAfterTheFirst(b); }, "", true},
    // An offset table a writer left unfilled is rebuilt from the chunks, as
    // the library does; only chunks the walk does not find are missing.
    {"OneEntryZeroed", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithEntriesZeroed(b, {1}); }, "", true},
    {"EveryEntryZeroed", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithEntriesZeroed(b, {0, 1, 2, 3}); }, "", true},
    {"EveryEntryZeroedOfDecreasingLines", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION, 0, Imf::DECREASING_Y); },
     [](const auto& b) { return WithEntriesZeroed(b, {0, 1, 2, 3}); }, "", true},
    {"TileEntryZeroed", [] { return Tiles37x21(Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithEntriesZeroed(b, {4}); }, "", true},
    // So is any entry that cannot be used: negative, into the header, at or
    // past the file's end.
    {"EntryNegative", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithEntry(b, 2, uint64_t(-1)); }, "", true},
    {"EntryMostNegative", [] { return VariedEXR(64, 64, Imf::PIZ_COMPRESSION); },
     [](const auto& b) { return WithEntry(b, 0, uint64_t(INT64_MIN)); }, "", true},
    {"EntryIntoTheHeader", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION, 0, Imf::DECREASING_Y); },
     [](const auto& b) { return WithEntry(b, 3, 8); }, "", true},
    {"EntryAtTheFileEnd", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithEntry(b, 6, b.size()); }, "", true},
    {"EntryPastTheFile", [] { return Lines13x7(Imf::RLE_COMPRESSION); },
     [](const auto& b) { return WithEntry(b, 0, uint64_t(1) << 40); }, "", true},
    {"TileEntryNegative", [] { return Tiles37x21(Imf::B44_COMPRESSION); },
     [](const auto& b) { return WithEntry(b, 5, uint64_t(-20)); }, "", true},
    {"MipTileEntryPastTheFile",
     [] { return VariedEXR(37, 21, Imf::DWAA_COMPRESSION, 16, Imf::INCREASING_Y, Imf::MIPMAP_LEVELS); },
     [](const auto& b) { return WithEntry(b, 7, b.size() + 1); }, "", true},
    {"EntryJustBeforeTheFileEndStays", [] { return Lines13x7(Imf::NO_COMPRESSION); },
     [](const auto& b) { return WithEntry(b, 6, b.size() - 1); }, "truncated: chunk 6 of 7" + k13x7, false},
    {"LastChunkMissingFromAZeroedTable", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithEntriesZeroed(WithoutChunk(b, 3, false), {0, 1, 2}); },
     "truncated: chunk 3 of 4" + k64x64, false},
    // The walk stops at a head that names no chunk of the window.
    {"ZeroedTableWithAStrayHead", [] { return VariedEXR(64, 64, Imf::ZIP_COMPRESSION); },
     [](const auto& b) { return WithEntriesZeroed(Spliced(b, 1, false, 0, 4, Int32Bytes(5)), {0, 1, 2, 3}); },
     "truncated: chunk 1 of 4" + k64x64, false},
};

class EXRChunkData : public ::testing::TestWithParam<SChunkDataCase> {};

TEST_P(EXRChunkData, HoldsItsTexelsOrIsRefused)
{
    const SChunkDataCase& c = GetParam();
    const std::vector<uint8_t> source = c.Source();
    const std::vector<uint8_t> bytes = c.Damage(source);
    ASSERT_GT(bytes.size(), 8u);
    CZYNTexture t, intact;
    std::istringstream stream(std::string(bytes.begin(), bytes.end())),
        intactStream(std::string(source.begin(), source.end()));
    SetEXRFileGuardForTesting(true);
    const CResult result = t.ReadEXRFile(stream);
    SetEXRFileGuardForTesting(false);
    EXPECT_EQ(result.Describe(), c.Reason);
    EXPECT_EQ(t.Data.empty(), !c.Reason.empty());
    ASSERT_TRUE(intact.ReadEXRFile(intactStream).Ok());
    if (c.SameTexels) {
        EXPECT_TRUE(t.Data == intact.Data);
    } else if (c.Reason.empty()) {
        EXPECT_EQ(t.Data.size(), intact.Data.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EXRChunkData, ::testing::ValuesIn(kChunkDataCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Chunks that hold no data ----------------------------------------------

struct SEmptyChunkCase {
    const char* Name;
    Imf::Compression Compression;
    int Tile;            // 0: scanline
    Imf::LevelMode Levels;
};

void PrintTo(const SEmptyChunkCase& c, std::ostream* os) { *os << c.Name; }

std::vector<SEmptyChunkCase> EmptyChunkCases()
{
    const std::pair<const char*, Imf::Compression> compressions[] = {
        {"None", Imf::NO_COMPRESSION}, {"RLE", Imf::RLE_COMPRESSION}, {"ZIPS", Imf::ZIPS_COMPRESSION},
        {"ZIP", Imf::ZIP_COMPRESSION}, {"PIZ", Imf::PIZ_COMPRESSION}, {"PXR24", Imf::PXR24_COMPRESSION},
        {"B44", Imf::B44_COMPRESSION}, {"B44A", Imf::B44A_COMPRESSION}, {"DWAA", Imf::DWAA_COMPRESSION},
        {"DWAB", Imf::DWAB_COMPRESSION}};
    static std::vector<std::string> names;
    std::vector<SEmptyChunkCase> cases;
    for (const auto& [name, compression] : compressions)
        for (const auto& [layout, tile, levels] : {std::tuple{"Lines", 0, Imf::ONE_LEVEL},
                                                   std::tuple{"Tiles", 16, Imf::ONE_LEVEL},
                                                   std::tuple{"MipTiles", 16, Imf::MIPMAP_LEVELS}}) {
            names.push_back(std::string(name) + layout);
            cases.push_back({nullptr, compression, tile, levels});
        }
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].Name = names[i].c_str();
    return cases;
}

class EXREmptyChunk : public ::testing::TestWithParam<SEmptyChunkCase> {};

// A chunk whose data size is 0 holds fewer bytes than any coding of its
// texels takes, in every compression: the first, a middle and the last
// chunk of a file are refused by name, never decoded from what the
// library's buffers held.
TEST_P(EXREmptyChunk, IsRefusedByName)
{
    const SEmptyChunkCase& c = GetParam();
    const std::vector<uint8_t> source = VariedEXR(37, 21, c.Compression, c.Tile, Imf::INCREASING_Y, c.Levels);
    const size_t chunks = (TableEnd(source) - OffsetTable(source)) / 8;
    for (size_t index : {size_t(0), chunks / 2, chunks - 1}) {
        const std::vector<uint8_t> bytes = WithChunkCut(source, index, c.Tile != 0, 0);
        std::istringstream stream(std::string(bytes.begin(), bytes.end()));
        CZYNTexture t;
        SetEXRFileGuardForTesting(true);
        const std::string reason = t.ReadEXRFile(stream).Describe();
        SetEXRFileGuardForTesting(false);
        const std::string named =
            "truncated: chunk " + std::to_string(index) + " of " + std::to_string(chunks) + k37x21 +
            (c.Compression == Imf::NO_COMPRESSION ? " holds 0 of its " : " holds 0 bytes, fewer than the ");
        EXPECT_EQ(reason.substr(0, named.size()), named) << index;
        EXPECT_TRUE(t.Data.empty()) << index;
    }
}

INSTANTIATE_TEST_SUITE_P(AllCompressions, EXREmptyChunk, ::testing::ValuesIn(EmptyChunkCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The OpenEXR tools read a file whose offset table a writer left unfilled,
// or whose entries cannot be used (exrmaketiled reads every texel of it into
// a tiled copy): the texels read here are theirs.
TEST(EXRReader, UnfilledOffsetTableReadsAsTheOpenEXRToolsReadIt)
{
    const std::vector<uint8_t> intact = VariedEXR(64, 64, Imf::ZIP_COMPRESSION);
    const std::pair<std::string, std::vector<uint8_t>> cases[] = {
        {"one", WithEntriesZeroed(intact, {1})},
        {"every", WithEntriesZeroed(intact, {0, 1, 2, 3})},
        {"negative", WithEntry(intact, 1, uint64_t(-1))},
        {"past", WithEntry(intact, 3, intact.size() + 100)},
        {"header", WithEntry(intact, 2, 8)},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string unfilled = zyntest::OutputPath(name + "_unfilled.exr");
        const std::string tiled = zyntest::OutputPath(name + "_tiled.exr");
        zyntest::WriteFileBytes(unfilled, bytes);
        ASSERT_TRUE(RunCommand("exrmaketiled -t 16 16 " + unfilled + " " + tiled + " >/dev/null 2>&1")) << name;
        const CZYNTexture ours(unfilled), theirs(tiled);
        ASSERT_FALSE(ours.Data.empty()) << name;
        EXPECT_TRUE(ours.Data == theirs.Data) << name;
    }
}

} // namespace
