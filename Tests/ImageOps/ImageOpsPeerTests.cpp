// The mirrored border and the canvas resize against ImageMagick, whose mirror
// virtual pixels and -extent place texels by the same rules. Grey 8-bit raw
// images go both ways, so nothing but placement is compared.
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

// Runs ImageMagick on a raw grey image of width x height and returns the raw
// grey result; empty when the tool fails.
std::vector<uint8_t> RunConvert(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height,
                                const std::string& operation)
{
    const std::string in = zyntest::OutputPath("in.gray"), out = zyntest::OutputPath("out.gray");
    zyntest::WriteFileBytes(in, grey);
    const std::string command = std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " -depth 8 gray:" + in + " " + operation +
                                " +repage -depth 8 gray:" + out + " >/dev/null 2>&1";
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

} // namespace
