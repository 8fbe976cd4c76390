// ZYNTC I and II 4 bpp encoding at qualities 0 and 1 on a 2048 x 2048
// photo-like RGBA8 image: megapixels per second on the calling thread and on
// the whole pool, the pool's scaling, and the PSNR of the decoded result. The
// bound reported beside each encode is one decode of the same blocks; the
// scaling is set beside the scaling a plain arithmetic loop gets from the
// pool in the same run (what the machine gives while the benchmark runs).
// "core" adds the compressor core's qualities; "2bpp" sets 2 bpp beside 4 bpp
// at the core's qualities 4 and 7 on the photo-like pictures (one thread's
// CPU time, their ratio, both PSNRs) and gives 2 bpp's thread scaling;
// "2bpp 2048" adds a 2048 x 2048 2 bpp encode at the default quality.
#include "BenchPhotos.h"
#include "BenchUtil.h"

#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/WorkerPool.h"
#include "ZYNTexLib/ZYNTC.h"

#include <algorithm>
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

// Decoded pixels of a ZYNTC I or II image of 2 or 4 bpp.
std::vector<uint8_t> DecodeZYNTC(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h, bool versionII,
                                 bool twoBpp)
{
    std::vector<uint8_t> decoded(size_t(w) * h * 4);
    if (versionII)
        zynbench::Require(DecompressAmtcImage(blocks.data(), decoded.data(), w, h, EAmtcVersion::II, AmtcRate(twoBpp)));
    else
        zynbench::Require(DecompressZYNTC(blocks.data(), decoded.data(), w, h, twoBpp ? 2 : 4));
    return decoded;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

struct SEncode {
    double CPU = 0; // median CPU seconds
    double PSNR = 0;
    uint64_t Hash = 0;
};

// Median CPU seconds of `runs` encodes with `jobs`, and the result's PSNR.
SEncode MeasureEncode(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint32_t format, uint32_t quality,
                      uint32_t jobs, int runs, bool alpha)
{
    std::vector<uint8_t> blocks(GetZYNTCDataSize(w, h, format));
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        const double start = CPUSeconds();
        zynbench::Require(CompressZYNTC(px.data(), blocks.data(), w, h, format, quality, jobs).Ok());
        cpu.push_back(CPUSeconds() - start);
    }
    std::sort(cpu.begin(), cpu.end());
    const bool versionII = format == ZYNTCII_2bpp || format == ZYNTCII_4bpp;
    const bool twoBpp = format == ZYNTCI_2bpp_RGB || format == ZYNTCI_2bpp_RGBA || format == ZYNTCII_2bpp;
    SEncode e;
    e.CPU = cpu[cpu.size() / 2];
    e.PSNR = FormatPSNR(px, DecodeZYNTC(blocks, w, h, versionII, twoBpp), alpha);
    e.Hash = Fnv1a(blocks);
    return e;
}

struct SPairOfRates {
    const char* Name;
    uint32_t Two, Four;
    bool Alpha;
};

const SPairOfRates kPairs[] = {{"ZYNTC I RGB", ZYNTCI_2bpp_RGB, ZYNTCI_4bpp_RGB, false},
                               {"ZYNTC I RGBA", ZYNTCI_2bpp_RGBA, ZYNTCI_4bpp_RGBA, true},
                               {"ZYNTC II", ZYNTCII_2bpp, ZYNTCII_4bpp, true}};

std::vector<uint8_t> PictureFor(const zynbench::SPicture& picture, uint32_t size, bool alpha)
{
    std::vector<uint8_t> px = zynbench::MakePicture(picture, size, 7);
    if (!alpha)
        for (size_t i = 3; i < px.size(); i += 4)
            px[i] = 255;
    return px;
}

// 2 bpp beside 4 bpp, one thread: the ratio of their CPU times per picture,
// format and quality (the bound: 4 bpp at the same quality), then 2 bpp's
// scaling over the pool's threads and, with `large`, a 2048 x 2048 encode.
void TwoBppBesideFourBpp(bool large)
{
    const uint32_t size = 256;
    std::printf("2 bpp beside 4 bpp, %u x %u photo-like pictures, one thread, CPU time medians of 3; PSNR over the "
                "channels the format keeps\n",
                size, size);
    std::printf("%-11s %-13s %2s %10s %10s %7s %9s %9s  %s\n", "picture", "format", "q", "2bpp ms", "4bpp ms", "ratio",
                "2bpp dB", "4bpp dB", "2 bpp blocks");
    std::vector<double> ratios;
    for (const zynbench::SPicture& picture : zynbench::kPictures)
        for (const SPairOfRates& pair : kPairs) {
            const std::vector<uint8_t> px = PictureFor(picture, size, pair.Alpha);
            for (uint32_t quality : {4u, 7u}) {
                const SEncode two = MeasureEncode(px, size, size, pair.Two, quality, 1, 3, pair.Alpha);
                const SEncode four = MeasureEncode(px, size, size, pair.Four, quality, 1, 3, pair.Alpha);
                ratios.push_back(two.CPU / four.CPU);
                std::printf("%-11s %-13s %2u %10.1f %10.1f %6.2fx %9.2f %9.2f  %016llx\n", picture.Name, pair.Name,
                            quality, two.CPU * 1e3, four.CPU * 1e3, two.CPU / four.CPU, two.PSNR, four.PSNR,
                            static_cast<unsigned long long>(two.Hash));
                std::fflush(stdout); // the rows come slowly
            }
        }
    std::sort(ratios.begin(), ratios.end());
    std::printf("2 bpp / 4 bpp CPU time: median %.2fx, largest %.2fx\n", ratios[ratios.size() / 2], ratios.back());
    // Scaling: wall time on one thread against the whole pool, beside what
    // plain arithmetic gets from the pool now.
    const uint32_t scaled = 1024;
    for (const SPairOfRates& pair : kPairs) {
        const std::vector<uint8_t> px = PictureFor(zynbench::kPictures[0], scaled, pair.Alpha);
        std::vector<uint8_t> blocks(GetZYNTCDataSize(scaled, scaled, pair.Two));
        double seconds[2];
        for (uint32_t jobs : {1u, 0u})
            seconds[jobs == 0] = zynbench::MedianSeconds(1, [&] {
                zynbench::Require(CompressZYNTC(px.data(), blocks.data(), scaled, scaled, pair.Two, 4, jobs).Ok());
            });
        const std::string name = std::string(pair.Name) + " 2 bpp q4 " + std::to_string(scaled) + " all cores";
        zynbench::Report(name.c_str(), seconds[1], "one thread", seconds[0]);
        std::printf("    scaling %.2fx (plain arithmetic on the pool now %.2fx)\n", seconds[0] / seconds[1],
                    AvailableScaling());
    }
    if (!large)
        return;
    const uint32_t big = 2048;
    for (const SPairOfRates& pair : kPairs) {
        const std::vector<uint8_t> px = PictureFor(zynbench::kPictures[0], big, pair.Alpha);
        std::vector<uint8_t> blocks(GetZYNTCDataSize(big, big, pair.Two));
        const double cpu = CPUSeconds();
        const double wall = zynbench::MedianSeconds(
                1, [&] { zynbench::Require(CompressZYNTC(px.data(), blocks.data(), big, big, pair.Two, 4, 0).Ok()); });
        std::printf("%s 2 bpp %u x %u at the default quality (4): %.1f s CPU, %.1f s on all cores\n", pair.Name, big,
                    big, CPUSeconds() - cpu, wall);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "2bpp") {
        TwoBppBesideFourBpp(argc > 2 && std::string(argv[2]) == "2048");
        return 0;
    }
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
            std::vector<uint8_t> blocks(GetZYNTCDataSize(w, h, f.Id));
            std::vector<uint8_t> decoded(px.size());
            SResult r;
            for (uint32_t jobs : {1u, 0u}) {
                const double cpu = CPUSeconds();
                r.Seconds[jobs == 0] = zynbench::MedianSeconds(
                    runs, [&] {
                        zynbench::Require(CompressZYNTC(px.data(), blocks.data(), w, h, f.Id, quality, jobs).Ok());
                    });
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
            const uint64_t hash = Fnv1a(blocks);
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
