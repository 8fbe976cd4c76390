// The metrics against ImageMagick's compare. compare normalises to 0..1 and
// averages over channels; the metrics report on the second texture's (the
// reference's) scale with totals that are means over the channels, so each of
// compare's normalised values times the reference's full scale (255 for 8
// bits, 65535 for 16; squared for the mean squared error) is the metric's
// total:
//   MAE:  ComputeMeanError's total;
//   MSE:  ComputeMSE's total;
//   RMSE: ComputeRMSError's total;
//   PSNR: the same definition (peak 255, mean squared error over channels);
//   AE:   compare counts differing pixels, ComputeMaxDifference gives the
//         largest difference; only "zero exactly when equal" is shared.
// The second texture may be 16-bit: both sides compare normalised values.
#include "CaseNames.h"
#include "DiffFixtures.h"
#include "TestFiles.h"
#include "ZYNTexLib/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

using namespace zyntexture;
using namespace difftest;

namespace {

const char* const kCompare = "/usr/bin/compare";
const char* const kConvert = "/usr/bin/convert";

std::string Run(const std::string& command)
{
    return zyntest::RunCommand(command + " 2>&1");
}

// Writes the texture's bytes as a PNG through convert, from raw RGB of 8 or
// 16 bits (little-endian) a channel.
std::string WritePng(const CZYNTexture& texture, const std::string& name)
{
    const std::string raw = zyntest::OutputPath(name + ".rgb");
    const std::string png = zyntest::OutputPath(name + ".png");
    zyntest::WriteFileBytes(raw, texture.Data);
    const std::string depth = texture.GetChannelType() == UnsignedShortNorm ? "16" : "8";
    Run(std::string(kConvert) + " -size " + std::to_string(texture.GetWidth(0)) + "x" +
        std::to_string(texture.GetHeight(0)) + " -depth " + depth + " -endian LSB rgb:" + raw + " " + png);
    return png;
}

// The 16-bit copy of an 8-bit RGB texture, optionally with one element moved.
CZYNTexture Widened(const CZYNTexture& texture, int changedElement, int change)
{
    std::vector<double> values;
    for (size_t i = 0; i < texture.Data.size(); ++i)
        values.push_back(double(texture.Data[i]) * 257 + (int(i) == changedElement ? change : 0));
    return MakeTexture(PixelFormats::RGB16, UnsignedShortNorm, texture.GetWidth(0), texture.GetHeight(0), values);
}

// compare's printed value: the normalised one in parentheses when there is one.
double CompareMetric(const std::string& metric, const std::string& a, const std::string& b)
{
    const std::string out = Run(std::string(kCompare) + " -metric " + metric + " " + a + " " + b + " null:");
    const size_t open = out.find('(');
    return std::stod(open == std::string::npos ? out : out.substr(open + 1));
}

CZYNTexture RandomRGB(uint32_t width, uint32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<double> values(size_t(width) * height * 3);
    for (double& v : values)
        v = double(random() % 256);
    return MakeTexture(PixelFormats::RGB8, UnsignedByteNorm, width, height, values);
}

struct SPeerCase {
    const char* name;
    uint32_t seedA, seedB;
    int changedTexel; // >= 0: B is A with this texel's green raised by 37
    bool wide;        // B is the 16-bit copy of itself, its element 4 moved by 300
};

class AgainstCompare : public ::testing::TestWithParam<SPeerCase> {};

TEST_P(AgainstCompare, MetricsAgree)
{
    if (access(kCompare, X_OK) != 0 || access(kConvert, X_OK) != 0)
        FAIL() << "scripts/setup.sh installs every peer: " << "ImageMagick is not installed";
    const SPeerCase& c = GetParam();
    const CZYNTexture a = RandomRGB(5, 3, c.seedA);
    CZYNTexture b = RandomRGB(5, 3, c.seedB);
    if (c.changedTexel >= 0) {
        b = a;
        b.Data[size_t(c.changedTexel) * 3 + 1] = uint8_t((b.Data[size_t(c.changedTexel) * 3 + 1] + 37) % 256);
    }
    if (c.wide)
        b = Widened(b, 4, b.Data[4] > 128 ? -300 : 300);
    const std::string tag = std::to_string(c.seedA) + "_" + std::to_string(c.seedB) + (c.wide ? "w" : "n");
    const std::string pa = WritePng(a, "a" + tag), pb = WritePng(b, "b" + tag);

    const double scale = c.wide ? 65535.0 : 255.0;
    SChannelErrors r;
    ASSERT_TRUE(ComputeMeanError(a, b, 0, 0, 0, 0, r));
    EXPECT_NEAR(r.total, CompareMetric("MAE", pa, pb) * scale, 1e-4 * r.total) << c.name;
    ASSERT_TRUE(ComputeMSE(a, b, 0, 0, 0, 0, r));
    EXPECT_NEAR(r.total, CompareMetric("MSE", pa, pb) * scale * scale, 1e-4 * r.total) << c.name;
    ASSERT_TRUE(ComputeRMSError(a, b, 0, 0, 0, 0, r));
    EXPECT_NEAR(r.total, CompareMetric("RMSE", pa, pb) * scale, 1e-4 * r.total) << c.name;
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_NEAR(r.total, CompareMetric("PSNR", pa, pb), 1e-3) << c.name;
    ASSERT_TRUE(ComputeMaxDifference(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total == 0.0, CompareMetric("AE", pa, pb) == 0.0) << c.name;
    if (c.changedTexel >= 0 && !c.wide) {
        EXPECT_EQ(CompareMetric("AE", pa, pb), 1.0) << c.name;
        EXPECT_EQ(r.channels[1].value, double(std::abs(int(b.Data[size_t(c.changedTexel) * 3 + 1]) -
                                                       int(a.Data[size_t(c.changedTexel) * 3 + 1]))))
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstCompare, ::testing::Values(
    SPeerCase{"noise against noise", 1, 2, -1, false},
    SPeerCase{"other noise", 7, 99, -1, false},
    SPeerCase{"one texel off", 3, 3, 6, false},
    SPeerCase{"16-bit noise", 5, 6, -1, true},
    SPeerCase{"16-bit one texel off", 8, 8, 2, true}), zyntest::CaseName());

// An 8-bit picture and its 16-bit copy: compare and the metrics find them equal.
TEST(AgainstCompareWide, CopyIsIdentical)
{
    if (access(kCompare, X_OK) != 0 || access(kConvert, X_OK) != 0)
        FAIL() << "scripts/setup.sh installs every peer: " << "ImageMagick is not installed";
    const CZYNTexture a = RandomRGB(4, 4, 11);
    const CZYNTexture b = Widened(a, -1, 0);
    const std::string pa = WritePng(a, "ca"), pb = WritePng(b, "cb");
    EXPECT_EQ(CompareMetric("AE", pa, pb), 0.0);
    SChannelErrors r;
    ASSERT_TRUE(ComputeMaxDifference(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, 0.0);
    ASSERT_TRUE(ComputePSNR(a, b, 0, 0, 0, 0, r));
    EXPECT_EQ(r.total, std::numeric_limits<double>::infinity());
}

} // namespace
