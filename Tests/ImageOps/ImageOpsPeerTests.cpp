// The mirrored border and the canvas resize against ImageMagick, whose mirror
// virtual pixels and -extent place texels by the same rules (grey 8-bit raw
// images both ways, so nothing but placement is compared), and the linear
// halving of resize and MIP levels against its box filter, which averages
// the same texels (grey 16-bit, where ImageMagick rounds to nearest as we do).
#include "ImageOpsTestUtil.h"
#include "TestFiles.h"
#include "ZYNTexLib/ImageOps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace zyntexture;
using namespace imageopstest;

namespace {

const char* const kConvert = "/usr/bin/convert";

// Runs ImageMagick on a raw grey image of width x height (8 or 16 bits,
// little-endian) and returns the raw grey result; empty when the tool fails.
std::vector<uint8_t> RunConvert(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height,
                                const std::string& operation, uint32_t depth = 8)
{
    const std::string in = zyntest::OutputPath("in.gray"), out = zyntest::OutputPath("out.gray");
    zyntest::WriteFileBytes(in, grey);
    const std::string bits = " -endian LSB -depth " + std::to_string(depth) + " gray:";
    const std::string command = std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                                std::to_string(height) + bits + in + " " + operation + " +repage" + bits + out +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return zyntest::ReadFileBytes(out);
}

std::string Signed(int32_t v)
{
    return (v < 0 ? "-" : "+") + std::to_string(v < 0 ? -int64_t(v) : int64_t(v));
}

class ImageMagickPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::ifstream(kConvert).good())
            FAIL() << "scripts/setup.sh installs every peer: " << "ImageMagick is not installed";
    }
};

TEST_F(ImageMagickPeer, MirroredBorderMatchesMirrorVirtualPixels)
{
    struct Case { uint32_t w, h, bx, by; };
    const Case cases[] = {{5, 3, 2, 1}, {4, 4, 4, 4}, {3, 2, 5, 3}, {1, 1, 2, 2}, {7, 1, 0, 3}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, c.w, c.h, 1, 1, 1, 1, 17);
        const std::vector<uint8_t> in = t.Data;
        ASSERT_TRUE(AddMirroredBorder(t, c.bx, c.by));
        const uint32_t w = c.w + 2 * c.bx, h = c.h + 2 * c.by;
        const std::string viewport = std::to_string(w) + "x" + std::to_string(h) + Signed(-int32_t(c.bx)) +
                                     Signed(-int32_t(c.by));
        const auto peer = RunConvert(in, c.w, c.h, "-virtual-pixel mirror -filter point -define distort:viewport=" +
                                                       viewport + " -distort SRT 0");
        EXPECT_EQ(t.Data, peer) << c.w << "x" << c.h << " border " << c.bx << "," << c.by;
    }
}

TEST_F(ImageMagickPeer, CanvasMatchesExtent)
{
    struct Case { uint32_t w, h; int32_t ox, oy; };
    const Case cases[] = {{8, 6, 1, 2}, {3, 2, -2, -1}, {6, 5, 0, 0}, {4, 4, 3, -2}, {2, 2, -9, 0}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R8, UnsignedByteNorm, 5, 4, 1, 1, 1, 1, 30);
        const std::vector<uint8_t> in = t.Data;
        ASSERT_TRUE(ResizeTextureCanvas(t, c.w, c.h, 1, c.ox, c.oy, 0));
        const std::string geometry =
            std::to_string(c.w) + "x" + std::to_string(c.h) + Signed(-c.ox) + Signed(-c.oy);
        const auto peer = RunConvert(in, 5, 4, "-background black -extent " + geometry);
        EXPECT_EQ(t.Data, peer) << c.w << "x" << c.h << " at " << c.ox << "," << c.oy;
    }
}

// Linear halving averages each 2 x 2 block, and a one-texel axis the whole
// axis: what ImageMagick's box filter gives for these sizes.
TEST_F(ImageMagickPeer, LinearHalvingMatchesTheBoxFilter)
{
    struct Case { uint32_t w, h, tw, th; };
    const Case cases[] = {{8, 6, 4, 3}, {16, 4, 8, 2}, {2, 2, 1, 1}, {6, 3, 3, 1}, {4, 1, 2, 1}, {64, 32, 32, 16}};
    for (const Case& c : cases) {
        CZYNTexture t = MakeTexture(PixelFormats::R16, UnsignedShortNorm, c.w, c.h, 1, 1, 1, 1, 91);
        const std::vector<uint8_t> in = t.Data;
        ASSERT_TRUE(ResizeTexture(t, c.tw, c.th, 1, eResampleLinear));
        const std::string size = std::to_string(c.tw) + "x" + std::to_string(c.th) + "!";
        EXPECT_EQ(t.Data, RunConvert(in, c.w, c.h, "-filter Box -resize " + size, 16)) << c.w << "x" << c.h;
    }
}

// Every MIP level is the box-filtered halving of the level above it, down to
// one texel, with odd sizes on the way (6 x 3, then 3 x 1, then 1 x 1).
TEST_F(ImageMagickPeer, LinearMipLevelsMatchTheBoxFilter)
{
    CZYNTexture t = MakeTexture(PixelFormats::R16, UnsignedShortNorm, 24, 12, 1, 1, 1, 1, 5);
    ASSERT_TRUE(GenerateMipChain(t, eResampleLinear, 0xFFFFFFFFu));
    ASSERT_EQ(t.GetNumMIPMaps(), 5u);
    for (uint32_t k = 1; k < t.GetNumMIPMaps(); ++k) {
        const std::vector<uint8_t> above = Surface<uint8_t>(t, k - 1);
        const std::string size = std::to_string(t.GetWidth(k)) + "x" + std::to_string(t.GetHeight(k)) + "!";
        EXPECT_EQ(Surface<uint8_t>(t, k),
                  RunConvert(above, t.GetWidth(k - 1), t.GetHeight(k - 1), "-filter Box -resize " + size, 16))
            << "level " << k;
    }
}

} // namespace
