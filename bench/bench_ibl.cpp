// The lighting filters as a user runs them: a 2048x1024 half-float
// equirectangular EXR turned into a cube map with its diffuse irradiance and
// prefiltered specular maps, against the same run without the two filters
// (loading, projection and saving) and against the time budget of 5 s.
//
// bench_ibl [runs] [output folder]: with a folder the EXR and the outputs are
// kept there, so that the bytes of two builds can be compared.
#include "BenchProcess.h"
#include "BenchUtil.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <tinyexr.h>

namespace fs = std::filesystem;

namespace {

using zynbench::CLIPath;
using zynbench::RunQuietly;

constexpr double kBudgetSeconds = 5.0;

// An outdoor-like environment in linear light: a sky gradient, a darker
// ground, a small bright sun and some texture, as half-float R, G, B.
bool WriteEnvironmentEXR(const std::string& path, int width, int height)
{
    std::vector<float> planes[3];
    for (std::vector<float>& plane : planes)
        plane.resize(size_t(width) * height);
    uint32_t seed = 2024;
    for (int y = 0; y < height; ++y) {
        const float latitude = (0.5f - (float(y) + 0.5f) / float(height)) * 3.14159265f;
        for (int x = 0; x < width; ++x) {
            const float longitude = ((float(x) + 0.5f) / float(width)) * 6.2831853f;
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 8) / 16777216.0f * 0.05f;
            float r, g, b;
            if (latitude > 0.0f) {
                r = 0.3f + 0.4f * latitude;
                g = 0.5f + 0.3f * latitude;
                b = 0.9f + 0.2f * latitude;
            } else {
                const float stripes = 0.1f * std::sin(longitude * 24.0f) * std::cos(latitude * 12.0f);
                r = 0.25f + stripes;
                g = 0.2f + stripes;
                b = 0.12f;
            }
            const float dx = longitude - 2.0f, dy = latitude - 0.6f;
            if (dx * dx + dy * dy < 0.0025f)
                r = g = b = 200.0f;
            const size_t i = size_t(y) * width + x;
            planes[0][i] = r + noise;
            planes[1][i] = g + noise;
            planes[2][i] = b + noise;
        }
    }
    EXRHeader header;
    InitEXRHeader(&header);
    EXRImage image;
    InitEXRImage(&image);
    // EXR stores channels by name; B, G, R is the sorted order.
    float* images[3] = {planes[2].data(), planes[1].data(), planes[0].data()};
    image.images = reinterpret_cast<unsigned char**>(images);
    image.num_channels = 3;
    image.width = width;
    image.height = height;
    std::vector<EXRChannelInfo> channels(3);
    const char* names[3] = {"B", "G", "R"};
    int inputTypes[3], storedTypes[3];
    for (int c = 0; c < 3; ++c) {
        std::snprintf(channels[c].name, sizeof(channels[c].name), "%s", names[c]);
        inputTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
        storedTypes[c] = TINYEXR_PIXELTYPE_HALF;
    }
    header.num_channels = 3;
    header.channels = channels.data();
    header.pixel_types = inputTypes;
    header.requested_pixel_types = storedTypes;
    header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
    const char* error = nullptr;
    const int result = SaveEXRImageToFile(&image, &header, path.c_str(), &error);
    if (error)
        FreeEXRErrorMessage(error);
    return result == TINYEXR_SUCCESS;
}

// CPU seconds (user and system) that finished child processes have used.
double ChildCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Median wall time of the runs, and the median CPU time of the child beside it:
// on a busy machine the CPU time divided by the core count is the wall time
// the run would take on idle cores.
struct STimes {
    double Wall = 0.0, CPU = 0.0;
};

template <typename Fn> STimes MedianTimes(int runs, Fn&& fn)
{
    std::vector<double> cpu;
    const double wall = zynbench::MedianSeconds(runs, [&] {
        const double before = ChildCPUSeconds();
        fn();
        cpu.push_back(ChildCPUSeconds() - before);
    });
    std::sort(cpu.begin(), cpu.end());
    return {wall, cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string cli = CLIPath();
    if (!fs::exists(cli)) {
        std::printf("ZYNTexToolCLI not found at %s\n", cli.c_str());
        return 0;
    }
    const bool keep = argc > 2;
    const fs::path folder =
        keep ? fs::path(argv[2]) : fs::temp_directory_path() / ("zyn_bench_ibl_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string exr = (folder / "environment.exr").string();
    if (!WriteEnvironmentEXR(exr, 2048, 1024)) {
        std::printf("could not write %s\n", exr.c_str());
        return 0;
    }
    const std::string plain = (folder / "plain.zyn").string();
    const std::string filtered = (folder / "env.zyn").string();
    int plainStatus = 0, filteredStatus = 0;
    const STimes projection = MedianTimes(runs, [&] {
        plainStatus = RunQuietly(cli, {"-i", exr, "-equi2cube", "-o", plain});
    });
    const STimes lighting = MedianTimes(runs, [&] {
        filteredStatus = RunQuietly(cli, {"-i", exr, "-equi2cube", "-iblspecular", "1024,256", "-ibldiffuse",
                                          "1024,32", "-o", filtered});
    });
    if (plainStatus != 0 || filteredStatus != 0) {
        std::printf("run failed (status %d / %d)\n", plainStatus, filteredStatus);
    } else {
        const char* name = "EXR -> cube, -iblspecular 1024,256 -ibldiffuse 1024,32";
        const double cores = double(std::max(1u, zyntexture::GetAvailableProcessorCount()));
        zynbench::Report(name, lighting.Wall, "same run, no filters", projection.Wall);
        zynbench::Report(name, lighting.Wall, "budget (wall)", kBudgetSeconds);
        zynbench::Report("  CPU time / cores", lighting.CPU / cores, "budget", kBudgetSeconds);
        std::printf("  CPU time %.2f s on %.0f cores (no filters: %.2f s)\n", lighting.CPU, cores, projection.CPU);
    }
    if (!keep)
        fs::remove_all(folder);
    return 0;
}
