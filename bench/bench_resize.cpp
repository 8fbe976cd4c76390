// Resize to half size and MIP-chain generation of a 4096 x 4096 RGBA8
// photo-like PNG: whole ZYNTexToolCLI runs, and the library operations alone
// for one job and for the whole pool, each against ImageMagick's
// triangle-filtered 50% resize of the same PNG to raw RGBA in the same run.
#include "BenchImages.h"
#include "BenchProcess.h"
#include "BenchUtil.h"

#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/Texture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zyntexture;

namespace {

const char* const kConvert = "/usr/bin/convert";

// Median time of the operation alone, on a fresh copy of the texture each run.
template <typename Operation> double MedianOnCopies(int runs, const CZYNTexture& source, Operation&& operation)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        CZYNTexture copy(source);
        const auto start = std::chrono::steady_clock::now();
        operation(copy);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The texture as another type: 8-bit values widened to 16 bits (the front
// end's working format for an 8-bit sRGB source).
CZYNTexture WidenedTo16(const CZYNTexture& eight)
{
    CZYNTexture wide(CZYNTextureHeader(PixelFormats::RGBA16, eight.GetHeight(0), eight.GetWidth(0), eLinearRGB,
                                       UnsignedShortNorm));
    for (size_t i = 0; i < eight.Data.size(); ++i) {
        wide.Data[2 * i] = eight.Data[i];
        wide.Data[2 * i + 1] = eight.Data[i];
    }
    return wide;
}

} // namespace

int main()
{
    const std::string cli = zynbench::CLIPath();
    if (!fs::exists(cli) || !fs::exists(kConvert)) {
        std::printf("ZYNTexToolCLI (%s) or ImageMagick (%s) not found\n", cli.c_str(), kConvert);
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / ("zyn_bench_resize_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string png = (folder / "large.png").string();
    const std::string raw = "rgba:" + (folder / "out.raw").string();
    const std::string zyn = (folder / "out.zyn").string();
    zynbench::WriteLargePNG(png, 4096);
    constexpr int kRuns = 5;

    const std::vector<std::string> magickArguments = {png, "-filter", "Triangle", "-resize", "50%", "-depth", "8", raw};
    const double magickResize =
        zynbench::MedianSeconds(kRuns, [&] { zynbench::RunQuietly(kConvert, magickArguments); });
    const double magickDecode =
        zynbench::MedianSeconds(kRuns, [&] { zynbench::RunQuietly(kConvert, {png, "-depth", "8", raw}); });
    const char* const reference = "IM -resize 50% raw";
    zynbench::Report("ImageMagick PNG -> raw RGBA (no resize)", magickDecode, reference, magickResize);

    struct SRun {
        const char* Name;
        std::vector<std::string> Arguments;
    };
    const SRun runs[] = {
        {"CLI PNG -> ZYN (no operation)", {}},
        {"CLI -r 2048,2048", {"-r", "2048,2048"}},
        {"CLI -r 2048,2048 -j 1", {"-r", "2048,2048", "-j", "1"}},
        {"CLI -m (full chain)", {"-m"}},
        {"CLI -m -j 1", {"-m", "-j", "1"}},
    };
    for (const SRun& run : runs) {
        std::vector<std::string> arguments = {"-i", png, "-o", zyn};
        arguments.insert(arguments.end(), run.Arguments.begin(), run.Arguments.end());
        int status = 0;
        const double seconds = zynbench::MedianSeconds(kRuns, [&] { status = zynbench::RunQuietly(cli, arguments); });
        if (status == 0)
            zynbench::Report(run.Name, seconds, reference, magickResize);
        else
            std::printf("%-44s run failed (status %d)\n", run.Name, status);
    }

    // The library operations alone, on the decoded image (8-bit, and widened
    // to 16 bits as the front end works on an 8-bit sRGB source).
    const CZYNTexture eight(png);
    const CZYNTexture sixteen = WidenedTo16(eight);
    struct SCase {
        const char* Name;
        const CZYNTexture* Source;
        bool Mip;
        uint32_t Jobs;
    };
    const SCase cases[] = {
        {"ResizeTexture RGBA8 linear, 1 job", &eight, false, 1},
        {"ResizeTexture RGBA8 linear, whole pool", &eight, false, 0},
        {"ResizeTexture RGBA16 linear, 1 job", &sixteen, false, 1},
        {"ResizeTexture RGBA16 linear, whole pool", &sixteen, false, 0},
        {"GenerateMipChain RGBA8 linear, 1 job", &eight, true, 1},
        {"GenerateMipChain RGBA8 linear, whole pool", &eight, true, 0},
        {"GenerateMipChain RGBA16 linear, whole pool", &sixteen, true, 0},
    };
    for (const SCase& c : cases) {
        const double seconds = MedianOnCopies(kRuns, *c.Source, [&](CZYNTexture& t) {
            if (c.Mip)
                zynbench::Require(GenerateMipChain(t, eResampleLinear, 0xFFFFFFFFu, c.Jobs));
            else
                zynbench::Require(ResizeTexture(t, 2048, 2048, 1, eResampleLinear, c.Jobs));
        });
        zynbench::Report(c.Name, seconds, reference, magickResize);
    }
    fs::remove_all(folder);
    return 0;
}
