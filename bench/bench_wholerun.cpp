// Whole runs of ZYNTexToolCLI against the tool a user would otherwise run for
// the same work, in the same benchmark run: ImageMagick for conversions and
// resizing, astcenc for ASTC. Also the peak memory of a run (its maximum
// resident set) against the size of the decoded image.
#include "BenchProcess.h"
#include "BenchUtil.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using zynbench::CLIPath;
using zynbench::RunMeasured;
using zynbench::RunQuietly;

constexpr int kRuns = 7;

// One side of a comparison: a program, its arguments, and what it produced.
struct SRun {
    std::string Program;
    std::vector<std::string> Arguments;
    double Seconds = 0;
    uint64_t PeakBytes = 0;
    bool Ok = true;
};

// Runs every side in turn, kRuns rounds, so that a change in the machine's
// load hits all of them alike; each side's median is then reported against
// the reference's.
void Compare(const std::string& name, const char* reference, std::vector<std::pair<std::string, SRun>> ours,
             SRun theirs)
{
    std::vector<std::vector<double>> times(ours.size() + 1), cpu(ours.size() + 1);
    for (int i = 0; i < kRuns; ++i) {
        for (size_t k = 0; k <= ours.size(); ++k) {
            SRun& run = k < ours.size() ? ours[k].second : theirs;
            uint64_t peak = 0;
            const double cpuStart = zynbench::ChildrenCPUSeconds();
            times[k].push_back(zynbench::MedianSeconds(
                1, [&] { run.Ok = RunMeasured(run.Program, run.Arguments, peak) == 0 && run.Ok; }));
            cpu[k].push_back(zynbench::ChildrenCPUSeconds() - cpuStart);
        }
    }
    for (std::vector<double>& t : times)
        std::sort(t.begin(), t.end());
    for (std::vector<double>& t : cpu)
        std::sort(t.begin(), t.end());
    const double referenceSeconds = times.back()[kRuns / 2], referenceCPU = cpu.back()[kRuns / 2];
    for (size_t k = 0; k < ours.size(); ++k) {
        const std::string label = name + ours[k].first;
        if (!ours[k].second.Ok || !theirs.Ok) {
            std::printf("%-44s run failed\n", label.c_str());
            continue;
        }
        zynbench::Report(label.c_str(), times[k][kRuns / 2], reference, referenceSeconds);
        // On a shared machine the CPU time (user + system) of the processes
        // says more than their wall time.
        zynbench::Report("  (CPU time)", cpu[k][kRuns / 2], "", referenceCPU);
    }
}

// Another build of the program (ZYN_BENCH_BASELINE_CLI), measured in the same
// run for a before/after comparison; empty when not given.
std::string BaselineCLI()
{
    const char* path = std::getenv("ZYN_BENCH_BASELINE_CLI");
    return path && fs::exists(path) ? std::string(path) : std::string();
}

// Whether a line runs: all of them, or with ZYN_BENCH_ONLY those whose name
// holds its text (ZYN_BENCH_ONLY=ASTC for the astcenc lines alone).
bool Selected(const std::string& name)
{
    const char* only = std::getenv("ZYN_BENCH_ONLY");
    return !only || name.find(only) != std::string::npos;
}

void ReportPeak(const char* name, const std::string& cli, const std::vector<std::string>& arguments,
                uint64_t decodedBytes)
{
    if (!Selected(name))
        return;
    uint64_t worst = 0;
    for (int i = 0; i < 3; ++i) {
        uint64_t peak = 0;
        if (RunMeasured(cli, arguments, peak) != 0) {
            std::printf("%-44s run failed\n", name);
            return;
        }
        worst = std::max(worst, peak);
    }
    std::printf("%-44s peak %8.1f MiB   decoded image %8.1f MiB   ratio %6.2fx\n", name, double(worst) / 1048576.0,
                double(decodedBytes) / 1048576.0, double(worst) / double(decodedBytes));
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // lines show up while the runs go on
    const std::string cli = CLIPath();
    const std::string convert = "/usr/bin/convert";
    const std::string astcenc = "/usr/bin/astcenc";
    if (!fs::exists(cli) || !fs::exists(convert)) {
        std::printf("needs %s and %s\n", cli.c_str(), convert.c_str());
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / ("zyn_bench_wholerun_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const auto at = [&](const char* name) { return (folder / name).string(); };
    const std::string big = at("big.png"), small = at("small.png"), middle = at("middle.png");
    // A photo-like picture: a fractal landscape of colour, smoothed and scaled
    // up as a photograph would be, with an alpha gradient.
    uint64_t unused = 0;
    if (RunMeasured(convert, {"-seed", "18", "-size", "1024x1024", "plasma:fractal", "-blur", "0x1", "-resize",
                              "4096x4096!", "-alpha", "set", "-channel", "A", "-fx", "0.6+0.4*i/w", "+channel",
                              "-depth", "8", "-define", "png:color-type=6", big},
                    unused) != 0 ||
        RunMeasured(convert, {big, "-resize", "1024x1024!", "-alpha", "off", "-depth", "8", small}, unused) != 0 ||
        RunMeasured(convert, {big, "-resize", "2048x2048!", "-alpha", "off", "-depth", "8", middle}, unused) != 0) {
        std::printf("could not make the input pictures\n");
        return 0;
    }
    // Both sides of a comparison get the processors this process may run on.
    const uint32_t threads = std::max(1u, zyntexture::GetAvailableProcessorCount());
    std::printf("inputs: 4096x4096 RGBA8 PNG (%.1f MiB), 2048x2048 and 1024x1024 RGB8 PNG; %u usable processors; "
                "medians of %d alternating runs\n",
                double(fs::file_size(big)) / 1048576.0, threads, kRuns);

    // Each line runs our program (and a baseline build, when given) against
    // the reference in the same alternating series.
    std::vector<std::pair<std::string, std::string>> programs{{"", cli}};
    if (const std::string baseline = BaselineCLI(); !baseline.empty())
        programs.push_back({" [baseline]", baseline});
    const auto line = [&](const std::string& name, const char* reference, const std::vector<std::string>& ours,
                          const SRun& theirs) {
        if (!Selected(name))
            return;
        std::vector<std::pair<std::string, SRun>> sides;
        for (const auto& [suffix, program] : programs)
            sides.push_back({suffix, SRun{program, ours}});
        Compare(name, reference, sides, theirs);
    };
    line("PNG -> ZYN RGBA8", "convert -> rgba raw", {"-i", big, "-o", at("a.zyn")},
         {convert, {big, "-depth", "8", "rgba:" + at("a.raw")}});
    line("PNG -> ZYN RGBA32 float linear", "convert -> float raw",
         {"-i", big, "-o", at("f.zyn"), "-f", "r32g32b32a32,SF,lRGB"},
         {convert, {big, "-colorspace", "RGB", "-depth", "32", "-define", "quantum:format=floating-point",
                    "rgba:" + at("f.raw")}});
    line("PNG -r 2048,2048 -> ZYN", "convert -resize 50%", {"-i", big, "-o", at("r.zyn"), "-r", "2048,2048"},
         {convert, {big, "-filter", "Triangle", "-resize", "50%", "-depth", "8", "rgba:" + at("r.raw")}});
    line("PNG -m (full MIP chain) -> ZYN", "convert -resize 50%", {"-i", big, "-o", at("m.zyn"), "-m"},
         {convert, {big, "-filter", "Triangle", "-resize", "50%", "-depth", "8", "rgba:" + at("r.raw")}});
    if (fs::exists(astcenc)) {
        // -ics lRGB: astcenc -cl takes the PNG's bytes as they are, so ours
        // must not linearise them first, or the two encode different pictures.
        const std::string jobs = std::to_string(threads);
        for (const auto& [size, input] : {std::pair{"1024", small}, std::pair{"2048", middle}})
            for (const char* footprint : {"6x6", "4x4"}) {
                const std::string ours = at("astc.zyn"), theirs = at("astc.astc");
                line(std::string(size) + " PNG -> ASTC " + footprint + " medium",
                     ("astcenc -cl " + std::string(footprint) + " -medium").c_str(),
                     {"-i", input, "-ics", "lRGB", "-o", ours, "-f", "ASTC_" + std::string(footprint) + ",UBN,lRGB",
                      "-q", "astcmedium", "-j", jobs},
                     {astcenc, {"-cl", input, theirs, footprint, "-medium", "-j", jobs}});
            }
    }

    // Peak memory against the decoded 8-bit image (goals: a plain conversion
    // at most 2.5x, -m at most 3.5x); ImageMagick's for scale.
    const uint64_t decoded = uint64_t(4096) * 4096 * 4;
    for (const auto& [suffix, program] : programs) {
        ReportPeak(("peak memory: PNG -> ZYN" + suffix).c_str(), program, {"-i", big, "-o", at("a.zyn")}, decoded);
        ReportPeak(("peak memory: PNG -r 2048,2048 -> ZYN" + suffix).c_str(), program,
                   {"-i", big, "-o", at("r.zyn"), "-r", "2048,2048"}, decoded);
        ReportPeak(("peak memory: PNG -m -> ZYN" + suffix).c_str(), program, {"-i", big, "-o", at("m.zyn"), "-m"},
                   decoded);
    }
    ReportPeak("peak memory: convert -resize 50% (reference)", convert,
               {big, "-filter", "Triangle", "-resize", "50%", "-depth", "8", "rgba:" + at("r.raw")}, decoded);
    fs::remove_all(folder);
    return 0;
}
