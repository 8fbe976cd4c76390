// PNG decoding alone, per kind of file: the library's PNG path (the direct
// decoder where it takes the file) against stb_image on its own, same files,
// alternating runs, medians. Also checks that both give the same samples.
#include "BenchProcess.h"
#include "BenchUtil.h"

#include "FileFormats/PNGDecoder.h"
#include "TestHooks.h"
#include "ZYNTexLib/Texture.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace zyntexture;

namespace {

// An odd count makes kRuns / 2 the exact middle of the sorted times; with 7 runs that is index 3.
constexpr int kRuns = 7;

struct SKind {
    const char* Name;
    // Options holds the ImageMagick options and coder that produce this kind of PNG.
    const char* Options; // ImageMagick options and coder for the file
};

// Wall seconds of one load.
double LoadSeconds(const std::string& path, bool direct, CZYNTexture& out)
{
    // With direct set to false the load takes the stb_image side that is reported below.
    SetPNGDirectDecodingForTesting(direct);
    // MedianSeconds with one run is simply the time of this one call, including both the decode
    // and the assignment into out.
    const double seconds = zynbench::MedianSeconds(1, [&] { out = CZYNTexture(path); });
    // Direct decoding is switched back on after every load, so no setting carries over into the
    // next call.
    SetPNGDirectDecodingForTesting(true);
    return seconds;
}

} // namespace

int main()
{
    // Line buffering makes each kind's line appear as soon as it is done.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string convert = "/usr/bin/convert";
    if (!fs::exists(convert)) {
        std::printf("needs %s\n", convert.c_str());
        return 0;
    }
    // The process id in the folder name keeps concurrent runs from sharing files.
    const fs::path folder = fs::temp_directory_path() / ("zyn_bench_png_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string source = (folder / "source.png").string();
    uint64_t unused = 0;
    // The fixed seed gives the same source picture on every run: 2048x2048 with an alpha ramp.
    if (zynbench::RunMeasured(convert, {"-seed", "18", "-size", "512x512", "plasma:fractal", "-blur", "0x1",
                                        "-resize", "2048x2048!", "-alpha", "set", "-channel", "A", "-fx",
                                        "0.6+0.4*i/w", "+channel", source},
                              unused) != 0) {
        std::printf("could not make the source picture\n");
        return 0;
    }
    const SKind kinds[] = {
        {"RGBA8", "-depth 8 -define png:color-type=6"},
        {"RGB8", "-alpha off -depth 8 -define png:color-type=2"},
        {"grey8", "-alpha off -colorspace Gray -depth 8 -define png:color-type=0"},
        {"grey+alpha8", "-colorspace Gray -depth 8 -define png:color-type=4"},
        {"RGBA16", "-depth 16 -define png:color-type=6"},
        {"RGB16", "-alpha off -depth 16 -define png:color-type=2"},
        {"grey16", "-alpha off -colorspace Gray -depth 16 -define png:color-type=0"},
        {"palette (stb_image)", "-alpha off -colors 200 -depth 8 png8:"},
        {"RGBA8 interlaced (stb_image)", "-depth 8 -define png:color-type=6 -interlace PNG"},
    };
    std::printf("2048x2048 pictures; medians of %d alternating loads\n", kRuns);
    for (const SKind& kind : kinds) {
        const std::string path = (folder / "kind.png").string();
        std::string options = kind.Options;
        std::string coder;
        // ImageMagick takes a coder as a prefix of the output name, so a trailing "png8:" is split
        // off and placed before the path. For example, "-alpha off -colors 200 -depth 8 png8:"
        // becomes those options plus the coder "png8:".
        if (options.size() > 5 && options.compare(options.size() - 5, 5, "png8:") == 0) {
            coder = "png8:";
            options.resize(options.size() - 5);
        }
        // Every kind is written to the same path, overwriting the previous one.
        if (std::system((convert + " '" + source + "' " + options + " " + coder + "'" + path + "'").c_str()) != 0) {
            std::printf("%-44s could not be made\n", kind.Name);
            continue;
        }
        std::vector<double> ours, theirs;
        bool same = true;
        // The two decoders alternate within each run, so changes in machine load hit both alike.
        for (int i = 0; i < kRuns; ++i) {
            CZYNTexture a, b;
            ours.push_back(LoadSeconds(path, true, a));
            theirs.push_back(LoadSeconds(path, false, b));
            // same stays true only if every direct load produced data and matched the stb_image
            // load byte for byte; a single mismatch flags the label.
            same = same && !a.Data.empty() && a.Data == b.Data;
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        const std::string label = std::string("PNG ") + kind.Name + (same ? "" : " [SAMPLES DIFFER]");
        // After sorting, kRuns / 2 picks the median of each side.
        zynbench::Report(label.c_str(), ours[kRuns / 2], "stb_image alone", theirs[kRuns / 2]);
    }
    fs::remove_all(folder);
    return 0;
}
