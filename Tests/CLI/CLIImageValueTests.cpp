// The values the image operations give through the program, on inputs made by
// ImageMagick: 16-bit sRGB PNGs (widened to float for the operations) against
// their 8-bit copies, constant images through every resize and MIP filter,
// and the same bytes for every job count.
#include "CLITestSupport.h"
#include "CommandLineParser.h"
#include "JobThreads.h"
#include "Pipeline.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace zyntest;
using namespace zyntexture;

namespace {

void Convert(const std::string& arguments)
{
    const std::string command = "/usr/bin/convert " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Every stored value of an unsigned 8- or 16-bit texture, normalised to 0..1.
std::vector<double> Normalised(const CZYNTexture& t)
{
    std::vector<double> v;
    if (ChannelWidthAt(t.GetPixelFormat(), 0) == 16) {
        for (size_t i = 0; i + 1 < t.Data.size(); i += 2)
            v.push_back((t.Data[i] | t.Data[i + 1] << 8) / 65535.0);
    } else {
        for (uint8_t b : t.Data)
            v.push_back(b / 255.0);
    }
    return v;
}

// Runs the operation on a 16-bit input and on its 8-bit copy; the results
// agree to within the 8-bit quantisation.
void ExpectSixteenBitMatchesEightBit(const std::string& dir, const std::string& stem,
                                     const std::vector<std::string>& operation)
{
    for (const char* depth : {"16", "8"}) {
        std::vector<std::string> arguments = {"-i", stem + depth + ".png"};
        arguments.insert(arguments.end(), operation.begin(), operation.end());
        arguments.insert(arguments.end(), {"-o", stem + depth + ".zyn"});
        const SRunResult r = RunCLI(arguments, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
    }
    const CZYNTexture wide(dir + "/" + stem + "16.zyn"), narrow(dir + "/" + stem + "8.zyn");
    ASSERT_EQ(ChannelWidthAt(wide.GetPixelFormat(), 0), 16u);
    ASSERT_EQ(ChannelWidthAt(narrow.GetPixelFormat(), 0), 8u);
    const std::vector<double> a = Normalised(wide), b = Normalised(narrow);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1.5 / 255.0) << operation[0] << " value " << i;
}

TEST(ImageValues, SixteenBitSRGBInputsGiveTheEightBitResults)
{
    const std::string dir = MakeTestDirectory();
    // Opaque, half-transparent and transparent texels.
    Convert("-size 2x1 xc:'rgba(200,100,50,1)' xc:'rgba(200,100,50,0.5)' -size 3x1 xc:'rgba(0,0,0,0)' +append "
            "-depth 16 PNG64:" + dir + "/rgba16.png");
    Convert(dir + "/rgba16.png -depth 8 PNG32:" + dir + "/rgba8.png");
    // A height ramp along x.
    Convert("-size 8x8 gradient:black-white -rotate 90 -depth 16 PNG48:" + dir + "/height16.png");
    Convert(dir + "/height16.png -depth 8 PNG24:" + dir + "/height8.png");
    ExpectSixteenBitMatchesEightBit(dir, "rgba", {"-p"});
    ExpectSixteenBitMatchesEightBit(dir, "rgba", {"-l"});
    ExpectSixteenBitMatchesEightBit(dir, "height", {"-n", "5,xyzh"});

    // The colour survives: half alpha halves linear light, not to black.
    const CZYNTexture premultiplied(dir + "/rgba16.zyn");
    EXPECT_GT(Normalised(premultiplied)[8], 0.5);
}

// A constant image stays constant through every resize, filter and MIP level.
TEST(ImageValues, ConstantImagesStayConstant)
{
    const std::string dir = MakeTestDirectory();
    Convert("-size 10x6 xc:'rgb(255,200,1)' -depth 8 PNG24:" + dir + "/flat.png");
    const std::vector<std::vector<std::string>> operations = {
        {"-r", "7,3"}, {"-r", "33,17"}, {"-r", "1,1"}, {"-m"}, {"-r", "5,3", "-m"}};
    for (const char* filter : {"nearest", "linear", "cubic"})
        for (const auto& operation : operations) {
            std::vector<std::string> arguments = {"-i", "flat.png", "-rfilter", filter, "-mfilter", filter};
            arguments.insert(arguments.end(), operation.begin(), operation.end());
            arguments.insert(arguments.end(), {"-o", "out.zyn"});
            const SRunResult r = RunCLI(arguments, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            const CZYNTexture out(dir + "/out.zyn");
            ASSERT_EQ(out.GetPixelFormat(), PixelFormats::RGB8);
            for (size_t i = 0; i < out.Data.size(); i += 3)
                ASSERT_TRUE(out.Data[i] == 255 && out.Data[i + 1] == 200 && out.Data[i + 2] == 1)
                    << filter << " " << operation[0] << " texel " << i / 3;
        }
}

// The steps that run in bands on the worker pool give the same bytes for one
// job, two jobs and the whole pool.
TEST(ImageValues, JobCountsGiveTheSameBytes)
{
    const std::string dir = MakeTestDirectory();
    // Large enough for several bands of rows.
    WritePNG(dir + "/in.png", 640, 300, 4);
    const std::vector<std::vector<std::string>> operations = {
        {"-r", "517,131", "-rfilter", "cubic"}, {"-m"}, {"-p", "-l", "-n", "4,xyzh", "-b", "3,2"}};
    for (const auto& operation : operations) {
        std::vector<uint8_t> first;
        for (const char* jobs : {"1", "2", "0"}) {
            std::vector<std::string> arguments = {"-i", "in.png", "-j", jobs};
            arguments.insert(arguments.end(), operation.begin(), operation.end());
            arguments.insert(arguments.end(), {"-o", "out.zyn"});
            const SRunResult r = RunCLI(arguments, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            const CZYNTexture out(dir + "/out.zyn");
            if (first.empty())
                first = out.Data;
            else
                EXPECT_TRUE(out.Data == first) << operation[0] << " with -j " << jobs;
        }
    }
}

// A float RGBA texture whose brightness spans several exposure stops, saved
// as ZYN: the float PSNR spreads the stops over threads.
void WriteFloatTexture(const std::string& path, float scale)
{
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA32, 16, 16, eLinearRGB, SignedFloat));
    float* texels = reinterpret_cast<float*>(t.Data.data());
    for (uint32_t i = 0; i < 16 * 16; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            texels[i * 4 + c] = scale * float(1 + (i * 7 + c * 3) % 64) / 8.0f;
    ASSERT_TRUE(t.SaveFile(path).Ok());
}

// -j 1 keeps the whole run on the calling thread, whatever step spreads work
// over threads: run in this process, no other thread runs a share of it.
TEST(ImageValues, OneJobRunsOnOneThread)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/equi.png", 64, 32, 3);
    // 64 KiB of texels: the C source writer formats them in chunks.
    WritePNG(dir + "/large.png", 128, 128, 4);
    WriteFloatTexture(dir + "/first.zyn", 1.0f);
    WriteFloatTexture(dir + "/second.zyn", 0.75f);
    struct SCase {
        const char* Name;
        std::string Input;
        std::vector<std::string> Arguments;
        const char* Expected; // a line of the log
    };
    const SCase cases[] = {
        {"lighting filters", "equi.png", {"-equi2cube", "-ibldiffuse", "400,16", "-iblspecular", "256,16", "-noout"},
         ""},
        {"float PSNR", "first.zyn", {"-diff", dir + "/second.zyn,none"}, "PSNR Value:"},
        {"C source", "large.png", {"-o", dir + "/large.h"}, "Saved texture to"},
    };
    for (const SCase& c : cases) {
        const std::string input = dir + "/" + c.Input;
        std::vector<const char*> arguments = {"ZYNTexToolCLI", "-i", input.c_str(), "-j", "1"};
        for (const std::string& argument : c.Arguments)
            arguments.push_back(argument.c_str());
        CCommandLineParser parser;
        parser.Parse(int(arguments.size()), arguments.data());
        std::string log;
        const CJobThreadRecord record;
        ASSERT_TRUE(RunPipeline(parser, log)) << c.Name << ": " << log;
        EXPECT_NE(log.find(c.Expected), std::string::npos) << c.Name << ": " << log;
        EXPECT_EQ(record.Threads().size(), 1u) << c.Name;
        EXPECT_TRUE(record.RanHere()) << c.Name;
    }
}

} // namespace
