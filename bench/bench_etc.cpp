// ETC and EAC throughput: encoding at each quality on one thread and on the
// whole pool, and decoding, each against a plain pass over the same pixels
// (converting the float input to bytes) measured in the same run.
#include "BenchUtil.h"

#include "ZYNTexLib/ETCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace zyntexture;

int main()
{
    const uint32_t w = 256, h = 256;
    std::vector<float> source(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float* p = &source[(size_t(y) * w + x) * 4];
            p[0] = 0.5f + 0.4f * std::sin(x * 0.11f) * std::cos(y * 0.07f);
            p[1] = float(x) / w;
            p[2] = float(y) / h;
            p[3] = 0.5f + 0.5f * std::sin((x + y) * 0.05f);
        }
    std::vector<uint8_t> bytes(source.size());
    const double pass = zynbench::MedianSeconds(9, [&] {
        for (size_t i = 0; i < source.size(); ++i)
            bytes[i] = uint8_t(source[i] * 255.0f + 0.5f);
    });
    struct SFormat {
        const char* Name;
        uint32_t Id;
    } formats[] = {{"ETC1", ETC1}, {"ETC2_RGB", ETC2_RGB}, {"ETC2_RGBA", ETC2_RGBA}, {"EAC_R11", EAC_R11}};
    std::vector<uint8_t> blocks(size_t(w) * h);
    std::vector<uint8_t> decoded(size_t(w) * h * 4);
    for (const SFormat& f : formats) {
        for (uint32_t quality : {0u, 1u})
            for (uint32_t jobs : {1u, 0u}) {
                const double t = zynbench::MedianSeconds(3, [&] {
                    zynbench::Require(CompressETC(source.data(), blocks.data(), w, h, quality, f.Id, 0, false, jobs));
                });
                const std::string name = std::string("encode ") + f.Name + " q" + std::to_string(quality) +
                                         (jobs == 1 ? " 1 job" : " pool") + " 256x256";
                zynbench::Report(name.c_str(), t, "float to byte pass", pass);
            }
        const double t = zynbench::MedianSeconds(9, [&] {
            zynbench::Require(DecompressETC(blocks.data(), decoded.data(), w, h, f.Id, false));
        });
        zynbench::Report((std::string("decode ") + f.Name + " 256x256").c_str(), t, "float to byte pass", pass);
    }
    return 0;
}
