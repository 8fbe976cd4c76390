// Every container the front end writes, end to end: the file is written with
// the saving message, reads back with the library, and works as an input.
#include "CLITestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zyntexture;
using namespace zyntest;

namespace {

struct SContainerCase {
    const char* output;
    std::vector<std::string> encode; // -f parameters, empty for none
    uint64_t format;
    uint32_t levels; // an .astc file holds one image
};

void PrintTo(const SContainerCase& c, std::ostream* os)
{
    *os << c.output;
}

class Containers : public ::testing::TestWithParam<SContainerCase> {};

TEST_P(Containers, WriteReadAndReuse)
{
    const SContainerCase& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 16, 8, 4);
    std::vector<std::string> args = {"-i", "in.png", "-o", c.output, "-m"};
    for (const std::string& p : c.encode)
        args.push_back(p);
    const SRunResult r = RunCLI(args, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find(std::string("Saved texture to ") + c.output), std::string::npos) << r.Err;

    const CZYNTexture written(dir + "/" + c.output);
    ASSERT_FALSE(written.Data.empty()) << c.output;
    EXPECT_EQ(written.GetPixelFormat(), c.format) << c.output;
    EXPECT_EQ(written.GetWidth(0), 16u);
    EXPECT_EQ(written.GetNumMIPMaps(), c.levels);

    // The file is a valid input: converted back to a PNG copy of level 0.
    const SRunResult back = RunCLI({"-i", c.output, "-o", "again.zyn", "-d", "again.png"}, dir);
    ASSERT_EQ(back.Status, 0) << back.Err;
    EXPECT_TRUE(FileExists(dir + "/again.png"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, Containers, ::testing::Values(
    SContainerCase{"out.ktx", {"-f", "r8g8b8a8,UBN,sRGB"}, PixelFormats::RGBA8, 5},
    SContainerCase{"out.ktx2", {"-f", "r8g8b8a8,UBN,sRGB"}, PixelFormats::RGBA8, 5},
    SContainerCase{"out.dds", {"-f", "BC3,UBN,sRGB"}, BC3, 5},
    SContainerCase{"bc1.ktx", {"-f", "BC1,UBN,sRGB"}, BC1, 5},
    SContainerCase{"etc.ktx2", {"-f", "ETC2_RGBA,UBN,sRGB", "-q", "etcfast"}, ETC2_RGBA, 5},
    SContainerCase{"out.astc", {"-f", "ASTC_4x4,UBN,sRGB", "-q", "astcveryfast"}, ASTC_4x4, 1},
    SContainerCase{"etc1s.basis", {"-f", "BASISU_ETC1S", "-q", "basisulowest"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s.ktx2", {"-f", "BASISU_ETC1S", "-q", "basisulow"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s.zyn", {"-f", "BASISU_ETC1S", "-q", "basisunormal"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s_high.basis", {"-f", "BASISU_ETC1S", "-q", "basisuhigh"}, BASISU_ETC1S, 5},
    SContainerCase{"etc1s_best.ktx2", {"-f", "BASISU_ETC1S", "-q", "basisubest"}, BASISU_ETC1S, 5}));

INSTANTIATE_TEST_SUITE_P(UASTCOutputs, Containers, ::testing::Values(
    SContainerCase{"uastc.basis", {"-f", "BASISU_UASTC", "-q", "basisulowest"}, BASISU_UASTC, 5},
    SContainerCase{"uastc.ktx2", {"-f", "BASISU_UASTC", "-q", "basisulow"}, BASISU_UASTC, 5},
    SContainerCase{"uastc.zyn", {"-f", "BASISU_UASTC", "-q", "basisunormal"}, BASISU_UASTC, 5},
    SContainerCase{"uastc_high.basis", {"-f", "BASISU_UASTC", "-q", "basisuhigh"}, BASISU_UASTC, 5},
    SContainerCase{"uastc_best.ktx2", {"-f", "BASISU_UASTC", "-q", "basisubest"}, BASISU_UASTC, 5}));

} // namespace
