// ZYNTC I and II 4 bpp encoding at qualities 0 and 1 on a 2048 x 2048
// photo-like RGBA8 image: megapixels per second on the calling thread and on
// the whole pool, the pool's scaling, and the PSNR of the decoded result. The
// bound reported beside each encode is one decode of the same blocks; the
// scaling is set beside the scaling a plain arithmetic loop gets from the
// pool in the same run (what the machine gives while the benchmark runs).
#include "BenchUtil.h"

#include "Codecs/ZYNTC/amtc/amtcimage.h"
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/WorkerPool.h"
#include "ZYNTexLib/ZYNTC.h"

#include <cmath>
#include <sys/resource.h>
#include <cstdio>
#include <string>
#include <vector>

using namespace zyntexture;

namespace {

// Smooth waves with fine texture, a few hard edges and a soft alpha: the
// mixture a photograph's blocks show.
std::vector<uint8_t> PhotoLikeImage(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const double grain = double(state >> 24) / 255.0 - 0.5;
            const double wave = std::sin(x * 0.011) * std::cos(y * 0.007) + 0.3 * std::sin((x + 2 * y) * 0.05);
            const bool edge = ((x / 97) + (y / 131)) % 5 == 0;
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[0] = clamp(128 + 90 * wave + 12 * grain + (edge ? 60 : 0));
            p[1] = clamp(110 + 70 * std::sin(x * 0.004 + y * 0.009) + 10 * grain);
            p[2] = clamp(140 - 80 * wave + 8 * grain - (edge ? 50 : 0));
            p[3] = clamp(200 + 55 * std::cos(y * 0.003));
        }
    return px;
}

double PSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// Pool scaling of independent arithmetic: the most any pool user can get now.
double AvailableScaling()
{
    std::vector<double> sink(64);
    const auto spin = [&](uint32_t jobs) {
        return zynbench::MedianSeconds(3, [&] {
            ParallelFor(64, jobs, [&](uint32_t i) {
                double x = i;
                for (int k = 0; k < 2000000; ++k)
                    x = x * 1.0000001 + 0.5;
                sink[i] = x;
            });
        });
    };
    const double one = spin(1), pool = spin(0);
    return one / pool;
}

// CPU seconds (user + system) of the whole process so far.
double CPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// PSNR over the channels a format keeps (RGB forms: red, green, blue).
double FormatPSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool alpha)
{
    if (alpha)
        return PSNR(a, b);
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) {
            const double d = double(a[i]) - double(b[i]);
            sum += d * d;
        }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) * 0.75 / sum);
}

struct SResult {
    double Seconds[2] = {0, 0}; // 1 thread, all cores
    double CPU[2] = {0, 0};
    double PSNR = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // "core" runs only the compressor core's qualities (2, 4, 7) beside
    // qualities 0 and 1; the default runs the class compressors' table.
    const bool core = argc > 1 && std::string(argv[1]) == "core";
    const uint32_t w = 2048, h = 2048;
    const std::vector<uint8_t> photo = PhotoLikeImage(w, h);
    const double megapixels = double(w) * h / 1e6;
    std::printf("%u x %u RGBA8, pool of %u threads; PSNR over the channels the format keeps\n", w, h,
                CWorkerPool::GetInstance().GetThreadCount());
    std::printf("plain arithmetic on the pool now scales %.2fx\n", AvailableScaling());
    struct SFormat {
        const char* Name;
        uint32_t Id;
        bool Alpha;
    };
    const std::vector<SFormat> formats =
            core ? std::vector<SFormat>{{"ZYNTCI_4bpp_RGB", ZYNTCI_4bpp_RGB, false},
                                        {"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA, true},
                                        {"ZYNTCII_4bpp", ZYNTCII_4bpp, true}}
                 : std::vector<SFormat>{{"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA, true}, {"ZYNTCII_4bpp", ZYNTCII_4bpp, true}};
    const std::vector<uint32_t> qualities = core ? std::vector<uint32_t>{0, 1, 2, 4, 7} : std::vector<uint32_t>{0, 1};
    for (const SFormat& f : formats) {
        std::vector<uint8_t> px = photo;
        if (!f.Alpha)
            for (size_t i = 3; i < px.size(); i += 4)
                px[i] = 255;
        std::vector<SResult> results;
        for (uint32_t quality : qualities) {
            // The core's qualities take long: one run each.
            const int runs = quality >= 2 ? 1 : 3;
            std::vector<uint8_t> blocks(CompressZYNTC(nullptr, nullptr, w, h, f.Id, quality, 0));
            std::vector<uint8_t> decoded(px.size());
            SResult r;
            for (uint32_t jobs : {1u, 0u}) {
                const double cpu = CPUSeconds();
                r.Seconds[jobs == 0] = zynbench::MedianSeconds(
                    runs, [&] { zynbench::Require(CompressZYNTC(px.data(), blocks.data(), w, h, f.Id, quality, jobs)); });
                r.CPU[jobs == 0] = (CPUSeconds() - cpu) / runs;
            }
            const bool versionII = f.Id == ZYNTCII_4bpp;
            const double decode = zynbench::MedianSeconds(runs, [&] {
                if (versionII)
                    zynbench::Require(DecompressAmtcImage(blocks.data(), decoded.data(), w, h, EAmtcVersion::II, EAmtcRate::FourBpp));
                else
                    DecompressZYNTC(blocks.data(), decoded.data(), w, h, 4);
            });
            for (uint32_t pool = 0; pool < 2; ++pool) {
                const std::string name = std::string(f.Name) + " q" + std::to_string(quality) +
                                         (pool ? " (all cores)" : " (1 thread)");
                zynbench::Report(name.c_str(), r.Seconds[pool], "decode, 1 thread", decode);
            }
            // FNV-1a of the blocks: a change to the encoder's speed must not
            // change its bytes.
            uint64_t hash = 14695981039346656037ull;
            for (uint8_t byte : blocks)
                hash = (hash ^ byte) * 1099511628211ull;
            r.PSNR = FormatPSNR(px, decoded, f.Alpha);
            results.push_back(r);
            std::printf("    %.2f MP/s on 1 thread, %.2f MP/s on all cores, scaling %.2fx (arithmetic %.2fx), CPU %.2f s"
                        " / %.2f s, PSNR %.2f dB, blocks %016llx\n",
                        megapixels / r.Seconds[0], megapixels / r.Seconds[1], r.Seconds[0] / r.Seconds[1],
                        AvailableScaling(), r.CPU[0], r.CPU[1], r.PSNR, static_cast<unsigned long long>(hash));
            if (quality >= 2) {
                const SResult& q0 = results[0];
                const SResult& q1 = results[1];
                std::printf("    against q0: %+.2f dB; against q1: %+.2f dB, time %.1fx (1 thread) %.1fx (all cores)\n",
                            r.PSNR - q0.PSNR, r.PSNR - q1.PSNR, r.Seconds[0] / q1.Seconds[0],
                            r.Seconds[1] / q1.Seconds[1]);
            }
        }
    }
    return 0;
}
