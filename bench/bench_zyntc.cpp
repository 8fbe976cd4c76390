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

} // namespace

int main()
{
    const uint32_t w = 2048, h = 2048;
    const int runs = 3;
    const std::vector<uint8_t> px = PhotoLikeImage(w, h);
    const double megapixels = double(w) * h / 1e6;
    std::printf("%u x %u RGBA8, pool of %u threads; PSNR over RGBA of the decoded result\n", w, h,
                CWorkerPool::GetInstance().GetThreadCount());
    std::printf("plain arithmetic on the pool now scales %.2fx\n", AvailableScaling());
    struct SFormat {
        const char* Name;
        uint32_t Id;
    } formats[] = {{"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA}, {"ZYNTCII_4bpp", ZYNTCII_4bpp}};
    for (const SFormat& f : formats)
        for (uint32_t quality : {0u, 1u}) {
            std::vector<uint8_t> blocks(CompressZYNTC(nullptr, nullptr, w, h, f.Id, quality, 0));
            std::vector<uint8_t> decoded(px.size());
            double seconds[2] = {0, 0};
            for (uint32_t jobs : {1u, 0u})
                seconds[jobs == 0] = zynbench::MedianSeconds(
                    runs, [&] {
                        zynbench::Require(CompressZYNTC(px.data(), blocks.data(), w, h, f.Id, quality, jobs));
                    });
            const bool versionII = f.Id == ZYNTCII_4bpp;
            const double decode = zynbench::MedianSeconds(runs, [&] {
                if (versionII)
                    zynbench::Require(DecompressAmtcImage(blocks.data(), decoded.data(), w, h, 1, 0));
                else
                    DecompressZYNTC(blocks.data(), decoded.data(), w, h, 4);
            });
            for (uint32_t pool = 0; pool < 2; ++pool) {
                const std::string name = std::string(f.Name) + " q" + std::to_string(quality) +
                                         (pool ? " (pool)" : " (1 thread)");
                zynbench::Report(name.c_str(), seconds[pool], "decode, 1 thread", decode);
            }
            // FNV-1a of the blocks: a change to the encoder's speed must not
            // change its bytes.
            uint64_t hash = 14695981039346656037ull;
            for (uint8_t byte : blocks)
                hash = (hash ^ byte) * 1099511628211ull;
            std::printf("    %.1f MP/s on 1 thread, %.1f MP/s on the pool, scaling %.2fx (arithmetic %.2fx), PSNR %.2f dB,"
                        " blocks %016llx\n",
                        megapixels / seconds[0], megapixels / seconds[1], seconds[0] / seconds[1], AvailableScaling(),
                        PSNR(px, decoded), static_cast<unsigned long long>(hash));
        }
    return 0;
}
