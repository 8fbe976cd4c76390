// The channel copy's widening from 8 to 16 bits against ImageMagick's depth
// change of a grey image, over every value. (Narrowing is not compared:
// ImageMagick 6 truncates there, v / 257 rounded down, where the copy rounds
// to the nearest step.)
#include "CaseNames.h"
#include "TestFiles.h"
#include "ZYNTexLib/ChannelCopy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zyntexture;

namespace {

const char* const kConvert = "/usr/bin/convert";

// Grey raw samples of one depth converted by ImageMagick to the other; the
// bytes of the result (little-endian for 16 bits).
std::vector<uint8_t> ConvertDepth(const std::vector<uint8_t>& raw, uint32_t width, uint32_t height, int fromBits,
                                  int toBits)
{
    const std::string in = zyntest::OutputPath("in.gray"), out = zyntest::OutputPath("out.gray");
    zyntest::WriteFileBytes(in, raw);
    const std::string command = std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " -depth " + std::to_string(fromBits) +
                                " -endian LSB gray:" + in + " -depth " + std::to_string(toBits) +
                                " -endian LSB gray:" + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return zyntest::ReadFileBytes(out);
}

// Every value of the source type in the red channel of a one-channel texture,
// copied into a one-channel texture of the other width.
struct SDepthCase {
    const char* name;
    uint32_t width, height;
    uint64_t fromFormat, toFormat;
    uint32_t fromType, toType;
    int fromBits, toBits;
};

class AgainstImageMagick : public ::testing::TestWithParam<SDepthCase> {};

TEST_P(AgainstImageMagick, DepthChange)
{
    if (access(kConvert, X_OK) != 0)
        FAIL() << "scripts/setup.sh installs every peer: " << "ImageMagick is not installed";
    const SDepthCase& c = GetParam();
    CZYNTexture source(CZYNTextureHeader(c.fromFormat, c.height, c.width, 0, c.fromType));
    const size_t values = size_t(c.width) * c.height;
    for (size_t v = 0; v < values; ++v) {
        source.Data[v] = uint8_t(v);
    }
    CZYNTexture destination(CZYNTextureHeader(c.toFormat, c.height, c.width, 0, c.toType));
    const ZYNTexLibChannelName red = eRed;
    ASSERT_TRUE(CopyTextureChannel(destination, source, 1, &red, &red));
    const std::vector<uint8_t> expected = ConvertDepth(source.Data, c.width, c.height, c.fromBits, c.toBits);
    ASSERT_EQ(expected.size(), destination.Data.size()) << c.name;
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(destination.Data[i], expected[i]) << c.name << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstImageMagick, ::testing::Values(
    SDepthCase{"8 to 16 bits", 16, 16, PixelFormats::R8, PixelFormats::R16, UnsignedByteNorm, UnsignedShortNorm, 8, 16}),
    zyntest::CaseName());

} // namespace
