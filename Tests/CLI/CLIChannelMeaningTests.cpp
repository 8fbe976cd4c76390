// Channels keep their meaning through the program: grey images read as grey
// (checked against ImageMagick's decoding and against the same picture
// stored as RGB), luminance targets weigh linear light as ImageMagick's
// Rec709Luminance does, normal maps take their height from red whatever the
// storage order and as stored and are saved with the channels they need in
// every container, channel copies land (widening grey to RGB and
// RGB to RGBA), move stored values between colour and alpha as ImageMagick's
// CopyOpacity and CopyRed do and refuse a channel the source lacks, coloured
// MIP levels tint grey pictures and normal maps, BC1 previews keep the punch-through alpha
// nvdecompress shows, and DXT2 and DXT4 never hold straight colours.
#include "CLITestSupport.h"
#include "CaseNames.h"
#include "TestFiles.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <ImfRgbaFile.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace zyntest;
using namespace zyntexture;

namespace {

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The samples of an image as ImageMagick decodes them, in the given raw
// layout ("rgba", "gray") and depth; empty when it cannot.
std::string Decoded(const std::string& dir, const std::string& image, const std::string& layout, int depth = 8)
{
    const std::string raw = dir + "/" + image + "." + layout;
    if (!Shell(std::string(kMagickConvert) + " " + dir + "/" + image + " -depth " + std::to_string(depth) + " " +
               layout + ":" + raw))
        return "";
    return ReadFileText(raw);
}

SRunResult RunOn(const std::string& dir, const std::string& input, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-i", input});
    return RunCLI(arguments, dir);
}

// ---- Grey images ----------------------------------------------------------

struct SGreyCase {
    const char* Name;
    const char* Make;  // ImageMagick arguments that write grey.<ext>
    const char* Ext;
    const char* Twin;  // ImageMagick output prefix of the same picture as RGB(A)
    bool Alpha;
    int Tolerance = 0; // ImageMagick rounds 16-bit samples to 8 bits slightly differently
};

// Gradients with every level their depth allows, and alpha ramps that cross
// the BC1 punch-through threshold.
constexpr const char* kRamp = "-size 16x4 gradient:gray5-gray95 -rotate 90 ";
constexpr const char* kAlphaRamp = "-alpha set -channel A -fx 'i/(w-1)' +channel ";

const SGreyCase kGreyCases[] = {
    {"png grey 1-bit", "-size 16x4 gradient:black-white -rotate 90 -define png:color-type=0 -define png:bit-depth=1",
     "png", "PNG24", false},
    {"png grey 2-bit", "%R -define png:color-type=0 -define png:bit-depth=2", "png", "PNG24", false},
    {"png grey 4-bit", "%R -define png:color-type=0 -define png:bit-depth=4", "png", "PNG24", false},
    {"png grey 8-bit", "%R -define png:color-type=0 -define png:bit-depth=8", "png", "PNG24", false},
    {"png grey 16-bit", "%R -depth 16 -define png:color-type=0 -define png:bit-depth=16", "png", "PNG48", false, 1},
    {"png grey+alpha 8-bit", "%R %A -define png:color-type=4 -define png:bit-depth=8", "png", "PNG32", true},
    {"png grey+alpha 16-bit", "%R %A -depth 16 -define png:color-type=4 -define png:bit-depth=16", "png", "PNG64",
     true, 1},
    {"jpeg grey", "%R -type Grayscale -quality 90", "jpg", "PNG24", false},
};

std::string Expand(std::string make)
{
    for (const auto& [key, value] : {std::pair{"%R", kRamp}, std::pair{"%A", kAlphaRamp}}) {
        const size_t at = make.find(key);
        if (at != std::string::npos)
            make.replace(at, 2, value);
    }
    return make;
}

// The paths a grey picture takes through the program: the plain read first.
const std::vector<std::vector<std::string>> kGreyPaths = {
    {"-noout", "-d", "out.png"},
    {"-p", "-noout", "-d", "out.png"},
    {"-f", "BC1", "-noout", "-d", "out.png"},
    {"-f", "r8g8b8a8", "-o", "out.zyn", "-d", "out.png"},
    {"-f", "r8g8b8a8,UBN,sRGB", "-o", "out.zyn", "-d", "out.png"},
};

// Each of the paths gives for the grey picture what the same picture stored
// as RGB (or RGBA) gives, and the decompressed copy holds ImageMagick's grey
// values.
void CheckGreyCase(const SGreyCase& c, const std::vector<std::vector<std::string>>& paths)
{
    const std::string dir = MakeTestDirectory();
    const std::string grey = std::string("grey.") + c.Ext;
    MagickConvert(dir, Expand(c.Make) + " " + grey);
    MagickConvert(dir, grey + " " + c.Twin + ":twin.png");
    ASSERT_EQ(Decoded(dir, grey, "gray").size(), 64u) << "the fixture is not grey";

    for (const auto& path : paths) {
        SCOPED_TRACE(path[0] + " " + path[1]);
        std::map<std::string, std::string> outputs;
        std::map<std::string, int> status;
        for (const std::string& input : {grey, std::string("twin.png")}) {
            std::filesystem::remove(dir + "/out.png");
            std::filesystem::remove(dir + "/out.zyn");
            const SRunResult r = RunOn(dir, input, path);
            status[input] = r.Status;
            outputs[input] = Decoded(dir, "out.png", "rgba");
            if (FileExists(dir + "/out.zyn")) {
                const CZYNTexture encoded(dir + "/out.zyn");
                outputs[input].append(encoded.Data.begin(), encoded.Data.end());
            }
        }
        // Pre-multiplying needs alpha, in grey as in colour.
        ASSERT_EQ(status[grey], path[0] == "-p" && !c.Alpha ? 1 : 0);
        ASSERT_EQ(status[grey], status["twin.png"]);
        EXPECT_EQ(outputs[grey], outputs["twin.png"]);
    }

    ASSERT_EQ(RunOn(dir, grey, {"-noout", "-d", "out.png"}).Status, 0);
    const std::string expected = Decoded(dir, grey, "rgba"), got = Decoded(dir, "out.png", "rgba");
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(uint8_t(got[i]), uint8_t(expected[i]), c.Tolerance) << "sample " << i;
}

// One test per grey kind, so that each stays short and ctest spreads them.
class GreyKinds : public ::testing::TestWithParam<SGreyCase> {};

void PrintTo(const SGreyCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::string GreyKindName(const ::testing::TestParamInfo<SGreyCase>& info)
{
    std::string name = info.param.Name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Every grey kind through every path: 10 runs of the program each, left out
// under the sanitizers.
TEST_P(GreyKinds, ReadAsGreyEverywhere)
{
    CheckGreyCase(GetParam(), kGreyPaths);
}

// Its sibling for the sanitizers: every grey kind through the plain read,
// every path for an 8-bit grey and a 16-bit grey with alpha.
TEST_P(GreyKinds, ReadAsGrey)
{
    const std::string name = GetParam().Name;
    const bool everyPath = name == "png grey 8-bit" || name == "png grey+alpha 16-bit";
    CheckGreyCase(GetParam(), everyPath ? kGreyPaths : std::vector<std::vector<std::string>>{kGreyPaths[0]});
}

INSTANTIATE_TEST_SUITE_P(ChannelMeaning, GreyKinds, ::testing::ValuesIn(kGreyCases), GreyKindName);

// ---- Luminance targets ----------------------------------------------------

struct SLumaCase {
    const char* Format;
    bool SRGB;         // stored encoded for sRGB, else linear
    uint32_t Bytes;    // per texel
    uint32_t Bits;     // of the luminance; 32 for a float
    double Tolerance;  // in stored steps
};

// A photograph's luminance, stored in each target of the family: ImageMagick's
// Rec709Luminance (linear light, which it writes sRGB-encoded), encoded as the
// target says.
TEST(ChannelMeaning, LuminanceTargetsWeighLinearLight)
{
    const std::string dir = MakeTestDirectory();
    const std::string photo = std::string(ZYN_SAMPLES_DIR) + "/sample.png";
    MagickConvert(dir, photo + " -grayscale Rec709Luminance -colorspace sRGB -depth 16 gray:srgb.gray");
    const std::string srgb = ReadFileText(dir + "/srgb.gray");
    ASSERT_EQ(srgb.size(), 64u * 64u * 2u);
    std::vector<double> encoded, linear;
    for (size_t t = 0; t < 64u * 64u; ++t) {
        const double x = (uint8_t(srgb[2 * t]) | uint8_t(srgb[2 * t + 1]) << 8) / 65535.0;
        encoded.push_back(x);
        linear.push_back(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
    }

    const SLumaCase cases[] = {
        {"L8", false, 1, 8, 1.0},        {"L8,UBN,sRGB", true, 1, 8, 1.0}, {"I8", false, 1, 8, 1.0},
        {"I8,UBN,sRGB", true, 1, 8, 1.0}, {"L8A8", false, 2, 8, 1.0},       {"L16", false, 2, 16, 4.0},
        {"L32,SF", false, 4, 32, 2.0},
    };
    for (const SLumaCase& c : cases) {
        SCOPED_TRACE(c.Format);
        ASSERT_EQ(RunCLI({"-i", photo, "-f", c.Format, "-o", "out.zyn"}, dir).Status, 0);
        const CZYNTexture out(dir + "/out.zyn");
        ASSERT_EQ(out.Data.size(), 64u * 64u * c.Bytes);
        const std::vector<double>& reference = c.SRGB ? encoded : linear;
        double worst = 0.0;
        for (size_t t = 0; t < 64u * 64u; ++t) {
            const uint8_t* texel = out.Data.data() + t * c.Bytes;
            const double expected = reference[t];
            double got = 0.0, step = 1.0 / 255.0;
            if (c.Bits == 32) {
                float f;
                std::memcpy(&f, texel, 4);
                got = f;
                step = 1.0 / 65535.0;
            } else if (c.Bits == 16) {
                got = (texel[0] | texel[1] << 8) / 65535.0;
                step = 1.0 / 65535.0;
            } else {
                got = texel[0] / 255.0;
            }
            if (c.Bytes == 2 && c.Bits == 8) {
                ASSERT_EQ(texel[1], 255) << "alpha of texel " << t;
            }
            worst = std::max(worst, std::abs(got - expected) / step);
        }
        EXPECT_LE(worst, std::max(c.Tolerance, 1.0)) << "steps from ImageMagick";
    }

    // Grey 128 is 55 in linear light, and the decompressed copy shows 128 again.
    MagickConvert(dir, "-size 3x2 xc:'gray(128)' -define png:color-type=0 g128.png");
    ASSERT_EQ(RunCLI({"-i", "g128.png", "-f", "L8", "-o", "out.zyn", "-d", "out.png"}, dir).Status, 0);
    EXPECT_EQ(CZYNTexture(dir + "/out.zyn").Data, std::vector<uint8_t>(6, 55));
    EXPECT_EQ(Decoded(dir, "out.png", "gray"), std::string(6, char(128)));
}

// ---- Normal maps ----------------------------------------------------------

// Heights in red, other channels holding something else.
void WriteHeightEXR(const std::string& path, bool allChannels)
{
    constexpr int kW = 8, kH = 4;
    std::vector<Imf::Rgba> pixels(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float h = float(x * x + 3 * y) / 60.0f;
            pixels[y * kW + x] = allChannels ? Imf::Rgba(h, h, h, h) : Imf::Rgba(h, 1.0f - h, 0.25f, 1.0f);
        }
    Imf::RgbaOutputFile file(path.c_str(), kW, kH, Imf::WRITE_RGBA);
    file.setFrameBuffer(pixels.data(), 1, kW);
    file.writePixels(kH);
}

// The normal map of a picture with the height in red equals that of the same
// picture with the height in every channel, whatever order the container
// stores channels in (OpenEXR abgr, DDS bgra, grey PNG).
TEST(ChannelMeaning, NormalMapsTakeTheHeightFromRed)
{
    const std::string dir = MakeTestDirectory();
    WriteHeightEXR(dir + "/red.exr", false);
    WriteHeightEXR(dir + "/all.exr", true);
    const std::string ramp = "-size 8x4 gradient:gray10-gray90 -rotate 90 -fx 'u*u' -depth 8 ";
    MagickConvert(dir, ramp + "\\( +clone -negate \\) \\( +clone -fill gray40 -colorize 100 \\) -combine -alpha set "
                        "-define dds:compression=none red.dds");
    MagickConvert(dir, ramp + "-alpha set -define dds:compression=none all.dds");
    MagickConvert(dir, ramp + "-define png:color-type=0 red.png");
    MagickConvert(dir, ramp + "PNG24:all.png");

    for (const char* ext : {"exr", "dds", "png"}) {
        SCOPED_TRACE(ext);
        std::vector<uint8_t> results[2];
        for (int k = 0; k < 2; ++k) {
            const std::string input = std::string(k ? "all." : "red.") + ext;
            const SRunResult r = RunCLI({"-i", input, "-n", "4", "-f", "r32g32b32a32,SF", "-o", "n.zyn"}, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            results[k] = CZYNTexture(dir + "/n.zyn").Data;
        }
        EXPECT_EQ(results[0], results[1]);
        // Not flat: the x component of the first texels differs from 0.5.
        float nx;
        std::memcpy(&nx, results[0].data() + 16, 4);
        EXPECT_GT(std::abs(nx - 0.5f), 0.01f);
    }
}

// A height map is data: every normal of an 8-bit ramp in an sRGB PNG (codes
// 0, 17, ..., 255) follows from the stored codes, code / 255, so the slope is
// one across the ramp whatever the label says; and the normal map is written
// as data, a flat one as (128, 128, 255) in the picture's 8 bits, not through
// the sRGB curve.
TEST(ChannelMeaning, NormalMapsReadHeightsAsStored)
{
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-size 1x16 gradient:black-white -rotate 90 -depth 8 PNG24:ramp.png");
    MagickConvert(dir, "-size 4x4 xc:gray50 -depth 8 PNG24:flat.png");
    const CZYNTexture ramp(dir + "/ramp.png");
    ASSERT_EQ(ramp.GetWidth(0), 16u);
    const uint32_t channels = GetChannelCount(ramp.GetPixelFormat());
    const auto height = [&](uint32_t x) { return float(ramp.Data[((x + 16) % 16) * channels]) / 255.0f; };
    for (const std::vector<std::string>& labels :
         {std::vector<std::string>{}, {"-ics", "srgb"}, {"-ics", "lrgb"}}) {
        SCOPED_TRACE(labels.empty() ? "as read" : labels[1]);
        std::vector<std::string> arguments = {"-i", "ramp.png", "-n", "1", "-f", "r32g32b32a32,SF", "-o", "n.zyn"};
        arguments.insert(arguments.end(), labels.begin(), labels.end());
        const SRunResult r = RunCLI(arguments, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture normals(dir + "/n.zyn");
        ASSERT_EQ(normals.Data.size(), 16u * 16u);
        for (uint32_t x = 0; x < 16; ++x) {
            const float dx = height(x - 1) - height(x + 1);
            const float len = float(std::sqrt(double(dx) * double(dx) + 1.0));
            float nx;
            std::memcpy(&nx, normals.Data.data() + 16 * x, 4);
            EXPECT_FLOAT_EQ(nx, dx / len * 0.5f + 0.5f) << "column " << x;
        }
    }
    const SRunResult flat = RunCLI({"-i", "flat.png", "-n", "-o", "flat.zyn"}, dir);
    ASSERT_EQ(flat.Status, 0) << flat.Err;
    const CZYNTexture normals(dir + "/flat.zyn");
    EXPECT_EQ(normals.GetChannelType(), uint32_t(UnsignedByteNorm));
    ASSERT_GE(normals.Data.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(normals.Data.begin(), normals.Data.begin() + 3), (std::vector<uint8_t>{128, 128, 255}));
}

// A normal map is saved, without -f, with the channels its order names, in
// red, green, blue and alpha in turn, as wide as the height map's channels:
// a grey height map gains them (one grey channel would lose the normal), one
// that has them keeps its format. Channels narrower than a byte give 8-bit
// ones, 11- and 10-bit floats half floats; a container without a code for
// three 16-bit channels (DDS) takes them with the map's opaque alpha. The
// heights 0, 0, max, max across (in grey or red; green and blue hold
// something else) give at columns 0 and 2, at scale 2, x = 0.5 +- 1 /
// sqrt(5), y = 0.5, z = 0.5 + 0.5 / sqrt(5) and h = 0 and 1, so every named
// channel holds a value of its own. ImageMagick reads each of them from the
// copy (-d): in sRGB, as a PNG copy holds colour, and alpha as stored; the
// copy has alpha when the saved texture has. Read back from each container,
// the saved map gives the same copy, and KTX 2.0 labels it as ktx-parse reads.
struct SHeightMapCase {
    const char* Name;
    int Channels;                    // of the 8-bit fixture h8.png
    std::vector<const char*> Widen;  // ImageMagick runs that make h16.png of it, if any
    const char* Narrow;              // -f of a height map the program narrows the fixture to, if any
    std::vector<const char*> Containers; // each holds the height map, and the normal map is saved to each
    ZYNTexLibPixelFormat Saved[5];   // for each of kNormalOrders
    uint32_t WidenedType = UnsignedByteNorm; // where the map does not keep the height map's format and type
};

const char* const kNormalOrders[] = {"xyz", "xyzh", "xy", "hx", "z"};

namespace pf = PixelFormats;
constexpr ZYNTexLibPixelFormat kRGB565 = MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0);
constexpr ZYNTexLibPixelFormat kRGB332 = MakePixelFormat('r', 'g', 'b', 0, 3, 3, 2, 0);
constexpr ZYNTexLibPixelFormat kBGR10_11_11 = MakePixelFormat('b', 'g', 'r', 0, 10, 11, 11, 0);
// ImageMagick writes a two-level 8-bit grey picture as 16-bit grey with wrong
// levels; through 16-bit RGB it keeps them.
const std::vector<const char*> kGrey16 = {"h8.png -depth 16 PNG48:h48.png",
                                          "h48.png -define png:color-type=0 -define png:bit-depth=16 h16.png"};
const std::vector<const char*> kAll = {"zyn", "ktx", "ktx2", "dds"};
const SHeightMapCase kHeightMapCases[] = {
    {"grey 8-bit", 1, {}, nullptr, kAll, {pf::RGB8, pf::RGBA8, pf::RG8, pf::RG8, pf::R8}},
    {"grey 16-bit", 1, kGrey16, nullptr, {"zyn", "ktx", "ktx2"},
     {pf::RGB16, pf::RGBA16, pf::RG16, pf::RG16, pf::R16}, UnsignedShortNorm},
    {"grey 16-bit in DDS", 1, kGrey16, nullptr, {"dds"},
     {pf::RGBA16, pf::RGBA16, pf::RG16, pf::RG16, pf::R16}, UnsignedShortNorm},
    {"RGB 8-bit", 3, {}, nullptr, kAll, {pf::RGB8, pf::RGBA8, pf::RGB8, pf::RGB8, pf::RGB8}},
    {"RGB 16-bit", 3, {"h8.png -depth 16 PNG48:h16.png"}, nullptr, {"zyn", "ktx", "ktx2"},
     {pf::RGB16, pf::RGBA16, pf::RGB16, pf::RGB16, pf::RGB16}, UnsignedShortNorm},
    {"RGB 16-bit in DDS", 3, {"h8.png -depth 16 PNG48:h16.png"}, nullptr, {"dds"},
     {pf::RGBA16, pf::RGBA16, pf::RGBA16, pf::RGBA16, pf::RGBA16}, UnsignedShortNorm},
    {"RGBA 8-bit", 4, {}, nullptr, kAll, {pf::RGBA8, pf::RGBA8, pf::RGBA8, pf::RGBA8, pf::RGBA8}},
    {"RGBA 16-bit", 4, {"h8.png -depth 16 PNG64:h16.png"}, nullptr, kAll,
     {pf::RGBA16, pf::RGBA16, pf::RGBA16, pf::RGBA16, pf::RGBA16}, UnsignedShortNorm},
    {"A4L4", 1, {}, "a4l4", {"zyn", "dds"}, {pf::RGB8, pf::RGBA8, pf::RG8, pf::RG8, pf::R8}},
    {"R5G6B5", 3, {}, "r5g6b5", {"zyn", "ktx2"}, {kRGB565, pf::RGBA8, kRGB565, kRGB565, kRGB565}},
    {"R3G3B2", 3, {}, "r3g3b2", {"zyn", "ktx", "dds"}, {kRGB332, pf::RGBA8, kRGB332, kRGB332, kRGB332}},
    {"B10G11R11 float", 3, {}, "b10g11r11,UF", kAll,
     {kBGR10_11_11, pf::RGBA16, kBGR10_11_11, kBGR10_11_11, kBGR10_11_11}, SignedFloat},
};

// The value of one normal-map component at column 0 or 2 of the fixture.
double NormalComponent(char letter, int column)
{
    const double slope = 2.0 / std::sqrt(5.0);
    switch (letter) {
    case 'x': return column == 0 ? 0.5 + 0.5 * slope : 0.5 - 0.5 * slope;
    case 'y': return 0.5;
    case 'z': return 0.5 + 0.5 / std::sqrt(5.0);
    default: return column == 0 ? 0.0 : 1.0;
    }
}

double EncodeSRGB(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// The Vulkan code of each unsigned normalised or half-float layout a normal
// map is saved in.
uint32_t VulkanCodeOf(ZYNTexLibPixelFormat format, uint32_t type)
{
    static const std::map<ZYNTexLibPixelFormat, uint32_t> kUNorm = {
        {pf::R8, 9},    {pf::RG8, 16},  {pf::RGB8, 23},  {pf::RGBA8, 37},
        {pf::R16, 70},  {pf::RG16, 77}, {pf::RGB16, 84}, {pf::RGBA16, 91},
    };
    if (type == SignedFloat)
        return format == pf::RGBA16 ? 97 : 0;
    const auto found = kUNorm.find(format);
    return found == kUNorm.end() ? 0 : found->second;
}

class NormalMapChannels : public ::testing::TestWithParam<SHeightMapCase> {};

TEST_P(NormalMapChannels, SavedAsTheOrderNamesThem)
{
    const SHeightMapCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y)
        for (const uint8_t height : {0, 0, 255, 255}) {
            const uint8_t texel[4] = {height, uint8_t(255 - height), 90, 128};
            pixels.insert(pixels.end(), texel, texel + c.Channels);
        }
    WritePNG(dir + "/h8.png", 4, 2, c.Channels, pixels);
    for (const char* run : c.Widen)
        MagickConvert(dir, run);
    const std::string picture = c.Widen.empty() ? "h8.png" : "h16.png";

    for (const std::string container : c.Containers) {
        SCOPED_TRACE(container);
        std::string input = picture;
        if (c.Narrow) {
            input = "h." + container;
            const SRunResult narrowed = RunCLI({"-i", picture, "-f", c.Narrow, "-o", input}, dir);
            ASSERT_EQ(narrowed.Status, 0) << narrowed.Err;
        }
        const std::string output = "n." + container;
        for (size_t k = 0; k < std::size(kNormalOrders); ++k) {
            const std::string order = kNormalOrders[k];
            SCOPED_TRACE(order);
            const SRunResult r = RunCLI({"-i", input, "-n", "2," + order, "-o", output, "-d", "n.png"}, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            const CZYNTexture saved(dir + "/" + output);
            const CZYNTexture heights(dir + "/" + input);
            const bool kept = saved.GetPixelFormat() == heights.GetPixelFormat();
            const uint32_t savedType = kept ? heights.GetChannelType() : c.WidenedType;
            EXPECT_EQ(saved.GetPixelFormat(), c.Saved[k]);
            EXPECT_EQ(saved.GetChannelType(), savedType);
            EXPECT_EQ(RunCommand(std::string("/usr/bin/identify -format %[channels] ") + dir + "/n.png"),
                      GetChannelCount(c.Saved[k]) == 4 ? "srgba" : "srgb");
            const std::string copy = Decoded(dir, "n.png", "rgba");
            ASSERT_EQ(copy.size(), 4u * 2u * 4u);
            for (const int column : {0, 2})
                for (size_t i = 0; i < order.size(); ++i) {
                    // On the steps of the saved channel, where its width is kept.
                    const uint32_t width = ChannelWidthAt(c.Saved[k], uint32_t(i));
                    const double steps = IsFloatVariableType(savedType) ? 0.0 : std::ldexp(1.0, int(width)) - 1.0;
                    double value = NormalComponent(order[i], column);
                    if (steps > 0.0)
                        value = std::round(value * steps) / steps;
                    const double expected = 255.0 * (i == 3 ? value : EncodeSRGB(value));
                    EXPECT_NEAR(uint8_t(copy[size_t(column) * 4 + i]), expected, 2.0)
                        << "column " << column << ", channel " << i;
                }
            // The channels the order leaves out hold full scale where the
            // saved format has them; the copy adds black and opaque alpha.
            for (size_t i = order.size(); i < 4; ++i) {
                const uint8_t expected = i < GetChannelCount(c.Saved[k]) || i == 3 ? 255 : 0;
                for (const int column : {0, 2})
                    EXPECT_EQ(uint8_t(copy[size_t(column) * 4 + i]), expected)
                        << "column " << column << ", channel " << i << " left out";
            }
            const SRunResult back = RunCLI({"-i", output, "-noout", "-d", "back.png"}, dir);
            ASSERT_EQ(back.Status, 0) << back.Err;
            EXPECT_EQ(ReadFileText(dir + "/back.png"), ReadFileText(dir + "/n.png")) << "read back from " << output;
            if (container == "ktx2" && VulkanCodeOf(c.Saved[k], savedType) != 0) {
                const std::string info = RunCommand("cd '" + std::string(ZYN_TEST_TOOLS_DIR) +
                                                    "' && node ktx2peer.mjs info '" + dir + "/n.ktx2' 2>&1");
                EXPECT_NE(info.find("vkFormat " + std::to_string(VulkanCodeOf(c.Saved[k], savedType)) + "\n"),
                          std::string::npos)
                    << info;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChannelMeaning, NormalMapChannels, ::testing::ValuesIn(kHeightMapCases),
                         CaseNameFrom(&SHeightMapCase::Name));

// ---- Channel copies -------------------------------------------------------

// A copy into a channel the picture lacks widens it (grey to RGB, RGB to
// RGBA; grey takes alpha as grey and alpha) and lands, in the saved texture
// too. Constant pictures: grey 102, colour (200, 100, 50), alpha 64.
TEST(ChannelMeaning, ChannelCopiesWidenThePicture)
{
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-size 4x4 xc:'gray(102)' -depth 8 -define png:color-type=0 grey.png");
    MagickConvert(dir, "-size 4x4 xc:'rgb(200,100,50)' PNG24:colour.png");
    MagickConvert(dir, "-size 4x4 xc:'rgba(10,20,30,0.25098)' PNG32:alpha.png");
    struct Case {
        const char* Base;
        std::vector<std::string> Copy;
        ZYNTexLibPixelFormat Format;
        std::vector<uint8_t> Texel;
    };
    const Case cases[] = {
        {"grey.png", {"-red", "colour.png"}, PixelFormats::RGB8, {200, 102, 102}},
        {"grey.png", {"-green", "colour.png,b"}, PixelFormats::RGB8, {102, 50, 102}},
        {"colour.png", {"-alpha", "grey.png,r"}, PixelFormats::RGBA8, {200, 100, 50, 102}},
        {"grey.png", {"-alpha", "alpha.png"}, PixelFormats::LA8, {102, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Base) + " " + c.Copy[0] + " " + c.Copy[1]);
        std::vector<std::string> arguments = {"-i", c.Base};
        arguments.insert(arguments.end(), c.Copy.begin(), c.Copy.end());
        arguments.insert(arguments.end(), {"-o", "out.zyn"});
        const SRunResult r = RunCLI(arguments, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture out(dir + "/out.zyn");
        EXPECT_EQ(out.GetPixelFormat(), c.Format);
        ASSERT_EQ(out.Data.size(), 16 * c.Texel.size());
        for (size_t t = 0; t < 16; ++t)
            EXPECT_EQ(std::vector<uint8_t>(out.Data.begin() + t * c.Texel.size(),
                                           out.Data.begin() + (t + 1) * c.Texel.size()),
                      c.Texel)
                << "texel " << t;
    }
}

// Alpha holds stored values: a colour channel copied into alpha, or alpha into
// a colour channel, moves the stored code, as ImageMagick's CopyOpacity and
// CopyRed do; red to red and alpha to alpha are unchanged. A ramp of red and
// alpha across the source, copied onto a constant picture with alpha.
TEST(ChannelMeaning, ColourAlphaCopiesMoveStoredValues)
{
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-size 2x16 gradient:'rgba(0,200,40,0.1)-rgba(255,30,90,0.9)' -rotate 90 PNG32:ramp.png");
    MagickConvert(dir, "-size 16x2 xc:'rgba(200,100,50,0.5)' PNG32:base.png");
    const std::string red = "\\( ramp.png -channel R -separate +channel \\)";
    const std::string alpha = "\\( ramp.png -alpha extract \\)";
    struct Case {
        std::vector<std::string> Copy;
        std::string Peer; // ImageMagick arguments between base.png and the output
    };
    const Case cases[] = {
        {{"-alpha", "ramp.png,r"}, red + " -compose CopyOpacity -composite"},
        {{"-red", "ramp.png,a"}, alpha + " -compose CopyRed -composite"},
        {{"-red", "ramp.png"}, red + " -compose CopyRed -composite"},
        {{"-alpha", "ramp.png"}, alpha + " -compose CopyOpacity -composite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Copy[0] + " " + c.Copy[1]);
        const SRunResult r =
            RunCLI({"-i", "base.png", c.Copy[0], c.Copy[1], "-o", "out.zyn", "-d", "ours.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        MagickConvert(dir, "base.png " + c.Peer + " PNG32:peer.png");
        EXPECT_EQ(Decoded(dir, "ours.png", "rgba"), Decoded(dir, "peer.png", "rgba"));
    }
}

// A copy from a channel the file does not have is refused before anything is
// written, naming the file, the channel, the channels it has and one to name
// instead; the names it does have (grey standing in for red, green and blue,
// luminance derived from them) and the explicit x, d and s (alpha where there
// is one, else 0; always 0) still copy. Constant pictures on an RGBA base of
// (200, 100, 50, 128): grey 102, RGB (30, 60, 90) whose BT.709 luminance is
// 55.8, a linear two-channel (40, 80) and a float depth.
TEST(ChannelMeaning, ChannelCopiesNameAMissingChannel)
{
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-size 4x4 xc:'rgba(200,100,50,0.50196)' PNG32:base.png");
    MagickConvert(dir, "-size 4x4 xc:'gray(102)' -depth 8 grey.pgm");
    MagickConvert(dir, "-size 4x4 xc:'rgb(30,60,90)' PNG24:rgb.png");
    MagickConvert(dir, "rgb.png photo.jpg");
    CZYNTexture rg(CZYNTextureHeader(PixelFormats::RG8, 4, 4, eLinearRGB, UnsignedByteNorm));
    for (size_t i = 0; i < rg.Data.size(); ++i)
        rg.Data[i] = i % 2 == 0 ? 40 : 80;
    ASSERT_TRUE(rg.SaveFile(dir + "/rg.ktx2").Ok());
    // Depth alone: no channel a copy names by its own letter.
    ASSERT_TRUE(CZYNTexture(CZYNTextureHeader(MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), 4, 4, eLinearRGB,
                                              SignedFloat))
                    .SaveFile(dir + "/depth.ktx2")
                    .Ok());
    const std::vector<std::string> fixtures = ListFiles(dir);
    const std::string alpha = "Error: Failed to swap Alpha Channel. Reason: ";
    struct Case {
        std::vector<std::string> Copy;
        std::string Err;            // empty: the copy runs
        std::vector<uint8_t> Texel; // of the saved texture when it runs
    };
    const Case cases[] = {
        {{"-alpha", "grey.pgm"},
         alpha + "'grey.pgm' has no alpha channel (it has luminance): name one it has, as in -alpha grey.pgm,l\n", {}},
        {{"-alpha", "rgb.png"},
         alpha + "'rgb.png' has no alpha channel (it has red, green and blue): name one it has, as in -alpha "
                 "rgb.png,r\n", {}},
        {{"-alpha", "photo.jpg"},
         alpha + "'photo.jpg' has no alpha channel (it has red, green and blue): name one it has, as in -alpha "
                 "photo.jpg,r\n", {}},
        {{"-red", "photo.jpg,a"},
         "Error: Failed to swap Red Channel. Reason: 'photo.jpg' has no alpha channel (it has red, green and "
         "blue): name one it has, as in -red photo.jpg,r\n", {}},
        {{"-green", "grey.pgm,a"},
         "Error: Failed to swap Green Channel. Reason: 'grey.pgm' has no alpha channel (it has luminance): name "
         "one it has, as in -green grey.pgm,l\n", {}},
        {{"-blue", "rg.ktx2"},
         "Error: Failed to swap Blue Channel. Reason: 'rg.ktx2' has no blue channel (it has red and green): name "
         "one it has, as in -blue rg.ktx2,r\n", {}},
        {{"-alpha", "rg.ktx2,l"},
         alpha + "'rg.ktx2' has no luminance channel (it has red and green): name one it has, as in -alpha "
                 "rg.ktx2,r\n", {}},
        {{"-red", "depth.ktx2"},
         "Error: Failed to swap Red Channel. Reason: 'depth.ktx2' has no red channel (it has depth).\n", {}},
        {{"-alpha", "grey.pgm,l"}, "", {200, 100, 50, 102}},
        {{"-alpha", "grey.pgm,r"}, "", {200, 100, 50, 102}},
        {{"-alpha", "grey.pgm,i"}, "", {200, 100, 50, 102}},
        {{"-red", "grey.pgm"}, "", {102, 100, 50, 128}},
        {{"-alpha", "rgb.png,l"}, "", {200, 100, 50, 56}},
        {{"-alpha", "rg.ktx2,i"}, "", {200, 100, 50, 60}},
        {{"-alpha", "rgb.png,x"}, "", {200, 100, 50, 0}},
        {{"-green", "photo.jpg,x"}, "", {200, 0, 50, 128}},
        {{"-red", "rgb.png,d"}, "", {0, 100, 50, 128}},
        {{"-red", "rgb.png,s"}, "", {0, 100, 50, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Copy[0] + " " + c.Copy[1]);
        const SRunResult r = RunCLI({"-i", "base.png", c.Copy[0], c.Copy[1], "-o", "out.zyn"}, dir);
        if (!c.Err.empty()) {
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(r.Err, c.Err);
            EXPECT_EQ(ListFiles(dir), fixtures);
            continue;
        }
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture out(dir + "/out.zyn");
        ASSERT_EQ(out.GetPixelFormat(), PixelFormats::RGBA8);
        ASSERT_EQ(out.Data.size(), 16u * 4u);
        for (size_t t = 0; t < 16; ++t)
            EXPECT_EQ(std::vector<uint8_t>(out.Data.begin() + 4 * t, out.Data.begin() + 4 * (t + 1)), c.Texel)
                << "texel " << t;
        std::filesystem::remove(dir + "/out.zyn");
    }
}

// ---- Coloured MIP levels --------------------------------------------------

// -c on a grey picture widens it to RGB first, so the tints show: level 1
// green, 2 blue, 3 cyan, each of the grey level 0 holds, in the -f target and
// in the picture's own 8 bits alike.
TEST(ChannelMeaning, ColouredMipsTintGreyPictures)
{
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-size 8x8 xc:'gray(102)' -depth 8 -define png:color-type=0 grey.png");
    struct Case {
        std::vector<std::string> Format;
        ZYNTexLibPixelFormat Expected;
    };
    const Case cases[] = {{{"-f", "r8g8b8a8"}, PixelFormats::RGBA8}, {{}, PixelFormats::RGB8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format.empty() ? "restored" : c.Format[1]);
        std::vector<std::string> arguments = {"-i", "grey.png", "-m", "-c", "-o", "out.zyn"};
        arguments.insert(arguments.end(), c.Format.begin(), c.Format.end());
        const SRunResult r = RunCLI(arguments, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture out(dir + "/out.zyn");
        ASSERT_EQ(out.GetPixelFormat(), c.Expected);
        ASSERT_EQ(out.GetNumMIPMaps(), 4u);
        const size_t n = GetChannelCount(c.Expected);
        const uint8_t g = out.GetDataPtr(0, 0, 0, 0)[0];
        EXPECT_GT(g, 0);
        const std::vector<uint8_t> tints[] = {{0, g, 0}, {0, 0, g}, {0, g, g}};
        for (uint32_t level = 1; level < 4; ++level) {
            const uint8_t* texel = out.GetDataPtr(level, 0, 0, 0);
            EXPECT_EQ(std::vector<uint8_t>(texel, texel + 3), tints[level - 1]) << "level " << level;
            if (n == 4) {
                EXPECT_EQ(texel[3], 255) << "level " << level;
            }
        }
    }
}

// -c on a normal map saved with fewer colour channels than red, green and
// blue (a grey height map, "xy", "hx" or "z") widens the saved map to RGB,
// as it widens an R8 or RG8 texture, so the tints show: the map saved with
// -c equals, within a step of its channels, -c run on the map saved without
// it. Level 0 keeps the map's channels and 0 in those the order leaves out,
// and the blue level is not all 0. A map that keeps an RGB height map's
// format holds full scale in those, with -c as without it.
struct STintedNormalCase {
    const char* Name;
    const char* Order;
    const char* Container;
    std::vector<const char*> Widen; // ImageMagick runs that make h16.png of h8.png, if any
    ZYNTexLibPixelFormat Saved;
    int Channels = 1;    // of h8.png
    int64_t LeftOut = 0; // what level 0 holds in the channels the order leaves out
};

const STintedNormalCase kTintedNormalCases[] = {
    {"xy", "xy", "ktx2", {}, PixelFormats::RGB8},
    {"z", "z", "dds", {}, PixelFormats::RGB8},
    {"hx 16-bit", "hx", "ktx", kGrey16, PixelFormats::RGB16},
    {"z from RGB", "z", "ktx2", {}, PixelFormats::RGB8, 3, 255},
};

class TintedNormalMaps : public ::testing::TestWithParam<STintedNormalCase> {};

TEST_P(TintedNormalMaps, ShowTheTint)
{
    const STintedNormalCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/h8.png", 16, 8, c.Channels);
    for (const char* run : c.Widen)
        MagickConvert(dir, run);
    const std::string input = c.Widen.empty() ? "h8.png" : "h16.png";
    const std::string ext = std::string(".") + c.Container, order = std::string("2,") + c.Order;

    const SRunResult tinted = RunCLI({"-i", input, "-n", order, "-m", "-c", "-o", "tinted" + ext}, dir);
    ASSERT_EQ(tinted.Status, 0) << tinted.Err;
    const SRunResult plain = RunCLI({"-i", input, "-n", order, "-m", "-o", "plain" + ext}, dir);
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    const SRunResult later = RunCLI({"-i", "plain" + ext, "-c", "-o", "later" + ext}, dir);
    ASSERT_EQ(later.Status, 0) << later.Err;

    const CZYNTexture ours(dir + "/tinted" + ext), theirs(dir + "/later" + ext);
    ASSERT_EQ(ours.GetPixelFormat(), c.Saved);
    ASSERT_EQ(theirs.GetPixelFormat(), c.Saved);
    ASSERT_EQ(ours.GetNumMIPMaps(), 5u);
    ASSERT_EQ(ours.Data.size(), theirs.Data.size());
    const uint32_t bytes = ChannelWidthAt(c.Saved, 0) / 8;
    const auto element = [&](const CZYNTexture& t, size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, t.Data.data() + at * bytes, bytes);
        return int64_t(value);
    };
    for (size_t at = 0; at < ours.Data.size() / bytes; ++at)
        ASSERT_LE(std::abs(element(ours, at) - element(theirs, at)), 1) << "element " << at;
    const size_t level0 = ours.GetDataSize(0) / bytes, named = std::strlen(c.Order);
    for (size_t at = 0; at < level0; ++at) {
        if (at % 3 >= named) {
            ASSERT_EQ(element(ours, at), c.LeftOut) << "element " << at << " of level 0";
        }
    }
    const size_t blue = (ours.GetDataPtr(2, 0, 0, 0) - ours.Data.data()) / bytes + 2;
    EXPECT_GT(element(ours, blue), 0);
}

INSTANTIATE_TEST_SUITE_P(ChannelMeaning, TintedNormalMaps, ::testing::ValuesIn(kTintedNormalCases),
                         CaseNameFrom(&STintedNormalCase::Name));

// ---- BC1 previews ---------------------------------------------------------

// A BC1 texture whose blocks use the transparent texel writes previews with
// alpha, as nvdecompress decodes it; an opaque one keeps writing RGB.
TEST(ChannelMeaning, BC1PreviewsKeepPunchThroughAlpha)
{
    const std::string dir = MakeTestDirectory();
    ASSERT_TRUE(Shell("command -v nvdecompress")) << "scripts/setup.sh installs nvdecompress";
    MagickConvert(dir,
                  "-size 16x8 gradient:#ff2000-#0030ff -alpha set -channel A -fx 'i<6||j<2?0:1' +channel PNG32:cut.png");
    MagickConvert(dir, "-size 16x8 gradient:#ff2000-#0030ff PNG24:opaque.png");

    ASSERT_EQ(RunCLI({"-i", "cut.png", "-f", "BC1", "-o", "cut.dds", "-d", "cut_out.png"}, dir).Status, 0);
    EXPECT_EQ(CZYNTexture(dir + "/cut_out.png").GetPixelFormat(), PixelFormats::RGBA8);
    ASSERT_TRUE(Shell("cd " + dir + " && nvdecompress cut.dds"));
    const std::string ours = Decoded(dir, "cut_out.png", "rgba"), theirs = Decoded(dir, "cut.tga", "rgba");
    ASSERT_EQ(ours.size(), 16u * 8u * 4u);
    ASSERT_EQ(ours.size(), theirs.size());
    size_t transparent = 0;
    for (size_t i = 0; i < ours.size(); i += 4) {
        EXPECT_EQ(ours[i + 3], theirs[i + 3]) << "alpha of texel " << i / 4;
        transparent += ours[i + 3] == 0;
        // nvdecompress gives the stored (linear) values; the preview is sRGB.
        for (size_t c = 0; c < 3; ++c) {
            const double x = uint8_t(ours[i + c]) / 255.0;
            const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            EXPECT_NEAR(linear * 255.0, uint8_t(theirs[i + c]), 3.0) << "texel " << i / 4;
        }
    }
    EXPECT_EQ(transparent, 6u * 8u + 10u * 2u);

    ASSERT_EQ(RunCLI({"-i", "opaque.png", "-f", "BC1", "-noout", "-d", "opaque_out.png"}, dir).Status, 0);
    EXPECT_EQ(CZYNTexture(dir + "/opaque_out.png").GetPixelFormat(), PixelFormats::RGB8);
}

// ---- Copies of linear textures ---------------------------------------------

// A picture copy holds sRGB colour: a classic DDS and an .astc file read as
// linear, so their copies are their decoded values brought to sRGB, brighter
// than the peers' decodes; with -ics sRGB the copies hold the decoded values
// as they are, as the peers give them (an sRGB ASTC block decodes to 8 bits
// with rounding of its own, within one step of astcenc's linear decode).
TEST(ChannelMeaning, CopiesOfLinearFilesAreSRGBUnlessReadAsSRGB)
{
    const std::string dir = MakeTestDirectory();
    ASSERT_TRUE(Shell("command -v nvcompress && command -v nvdecompress && command -v astcenc"))
        << "scripts/setup.sh installs nvcompress, nvdecompress and astcenc";
    MagickConvert(dir, "-size 8x8 gradient:#102030-#f0c080 PNG24:src.png");
    ASSERT_TRUE(Shell("cd " + dir + " && nvcompress -silent -rgb -nomips src.png classic.dds && nvdecompress "
                      "classic.dds && astcenc -cl src.png x.astc 4x4 -medium && astcenc -dl x.astc x_peer.png"));
    const struct {
        const char* Input;
        const char* PeerDecode;
        double Tolerance; // of the copy read as sRGB
    } cases[] = {{"classic.dds", "classic.tga", 0.0}, {"x.astc", "x_peer.png", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        const std::string peer = Decoded(dir, c.PeerDecode, "rgb");
        ASSERT_EQ(peer.size(), 8u * 8u * 3u);
        ASSERT_EQ(RunCLI({"-i", c.Input, "-noout", "-d", "linear.png"}, dir).Status, 0);
        ASSERT_EQ(RunCLI({"-i", c.Input, "-ics", "sRGB", "-noout", "-d", "as_stored.png"}, dir).Status, 0);
        const std::string stored = Decoded(dir, "as_stored.png", "rgb"), brighter = Decoded(dir, "linear.png", "rgb");
        ASSERT_EQ(stored.size(), peer.size());
        ASSERT_EQ(brighter.size(), peer.size());
        for (size_t i = 0; i < peer.size(); ++i) {
            const double value = uint8_t(peer[i]);
            EXPECT_NEAR(uint8_t(stored[i]), value, c.Tolerance) << "sample " << i;
            EXPECT_NEAR(uint8_t(brighter[i]), 255.0 * EncodeSRGB(value / 255.0), 1.0) << "sample " << i;
        }
    }
}

// The blocks of a 3-D ASTC footprint span several slices: the volume is
// decoded whole and its slices are copied as those of any other volume,
// slice z under the -Z_z name. From the .astc file astcenc writes (linear)
// the copies are astcenc's linear decode brought to sRGB; from the sRGB
// KTX 1.1 file it writes, and the ZYN file made of that, they are its sRGB
// decode as it is. A run with -o keeps its main output beside them. (KTX 2.0
// has no codes for 3-D footprints.)
TEST(ChannelMeaning, CopiesOfThreeDimensionalASTCAreTheSlicesAstcencDecodes)
{
    const std::string dir = MakeTestDirectory();
    ASSERT_TRUE(Shell("command -v astcenc")) << "scripts/setup.sh installs astcenc";
    for (int z = 0; z < 4; ++z)
        MagickConvert(dir, "-size 8x8 'gradient:rgb(" + std::to_string(60 * z) + ",20,240)-rgb(250,200," +
                               std::to_string(50 * z) + ")' -alpha set -channel A -fx 'i/w' +channel PNG32:src_" +
                               std::to_string(z) + ".png");
    ASSERT_TRUE(Shell("cd " + dir +
                      " && astcenc -cl src.png vol.astc 4x4x4 -medium -zdim 4 && astcenc -dl vol.astc linear.ktx"
                      " && astcenc -cs src.png srgb.ktx 4x4x4 -medium -zdim 4 && astcenc -ds srgb.ktx srgb_peer.ktx"));

    SRunResult r = RunCLI({"-i", "srgb.ktx", "-o", "srgb.zyn", "-d", "kept.png"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const CZYNTexture kept(dir + "/srgb.zyn");
    EXPECT_EQ(kept.GetPixelFormat(), uint64_t(ASTC_4x4x4));
    EXPECT_EQ(kept.Header.Depth, 4u);
    EXPECT_EQ(kept.Data, CZYNTexture(dir + "/srgb.ktx").Data);
    EXPECT_TRUE(FileExists(dir + "/kept-Z_3.png"));

    const struct {
        const char* Input;
        const char* PeerDecode;
        bool Linear;
    } cases[] = {{"vol.astc", "linear.ktx", true}, {"srgb.ktx", "srgb_peer.ktx", false},
                 {"srgb.zyn", "srgb_peer.ktx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        const CZYNTexture peer(dir + "/" + c.PeerDecode);
        ASSERT_EQ(peer.GetPixelFormat(), PixelFormats::RGBA8);
        ASSERT_EQ(peer.Header.Depth, 4u);
        ASSERT_EQ(peer.Data.size(), 4u * 8u * 8u * 4u);
        r = RunCLI({"-i", c.Input, "-noout", "-d", "copy.png"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "Saved decompressed surface to copy.png\nSaved decompressed surface to copy-Z_1.png\n"
                         "Saved decompressed surface to copy-Z_2.png\nSaved decompressed surface to copy-Z_3.png\n");
        for (size_t z = 0; z < 4; ++z) {
            const std::string copy = Decoded(dir, z == 0 ? "copy.png" : "copy-Z_" + std::to_string(z) + ".png", "rgba");
            ASSERT_EQ(copy.size(), 8u * 8u * 4u) << "slice " << z;
            for (size_t i = 0; i < copy.size(); ++i) {
                const double value = peer.Data[z * copy.size() + i];
                const double expected = c.Linear && i % 4 != 3 ? 255.0 * EncodeSRGB(value / 255.0) : value;
                EXPECT_NEAR(uint8_t(copy[i]), expected, c.Linear ? 0.5 : 0.0) << "slice " << z << " sample " << i;
            }
        }
    }
}

// ---- DXT2 and DXT4 --------------------------------------------------------

// Without -p the pre-multiplied formats hold what -p gives, never straight
// colours; a picture without alpha is already pre-multiplied.
TEST(ChannelMeaning, PreMultipliedFormatsPreMultiply)
{
    const std::string dir = MakeTestDirectory();
    MagickConvert(dir, "-size 8x8 gradient:#ff2000-#0030ff -alpha set -channel A -fx 'i/w' +channel PNG32:rgba.png");
    MagickConvert(dir, "rgba.png -alpha off PNG24:rgb.png");
    const auto encode = [&](const std::string& input, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-i", input});
        arguments.insert(arguments.end(), {"-o", "out.zyn"});
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        return CZYNTexture(dir + "/out.zyn");
    };
    for (const auto& [premultiplied, straight] : {std::pair{"DXT2", "BC2"}, std::pair{"DXT4", "BC3"}}) {
        SCOPED_TRACE(premultiplied);
        const CZYNTexture asked = encode("rgba.png", {"-f", premultiplied});
        const CZYNTexture withP = encode("rgba.png", {"-p", "-f", premultiplied});
        const CZYNTexture plain = encode("rgba.png", {"-f", straight});
        EXPECT_TRUE(asked.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied);
        EXPECT_EQ(asked.Data, withP.Data);
        EXPECT_NE(asked.Data, plain.Data);

        const CZYNTexture opaque = encode("rgb.png", {"-f", premultiplied});
        EXPECT_TRUE(opaque.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied);
        EXPECT_EQ(opaque.Data.size(), 64u);
    }
}

} // namespace
