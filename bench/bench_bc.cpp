// BC1 to BC5 encode and decode throughput on a 1024 x 1024 RGBA8 image of
// smooth content, on the calling thread and on the whole pool, each reported
// against a plain memcpy of the 4 MiB of input pixels.
#include "BenchUtil.h"

#include "Codecs/BC/BCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zyntexture;

namespace {

std::vector<uint8_t> SmoothImage(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const double wave = std::sin(x * 0.031) * std::cos(y * 0.017) + 0.2 * std::sin((x ^ y) * 0.7);
            p[0] = uint8_t(128 + 100 * wave);
            p[1] = uint8_t(120 + 60 * std::sin(x * 0.013 + y * 0.021));
            p[2] = uint8_t(140 - 90 * wave);
            p[3] = uint8_t(190 + 60 * std::cos(y * 0.05));
        }
    return px;
}

} // namespace

int main()
{
    const uint32_t w = 1024, h = 1024;
    const int runs = 5;
    const std::vector<uint8_t> px = SmoothImage(w, h);
    std::vector<uint8_t> copy(px.size());
    const double memcpySeconds = zynbench::MedianSeconds(runs * 4, [&] { std::memcpy(copy.data(), px.data(), px.size()); });

    struct SFormat {
        const char* Name;
        uint32_t Id, BlockBytes, DecodedBytes;
    } formats[] = {{"BC1", BC1, 8, 4}, {"BC2", BC2, 16, 4}, {"BC3", BC3, 16, 4}, {"BC4", BC4, 8, 1}, {"BC5", BC5, 16, 2}};
    std::printf("%u x %u RGBA8 (%.1f MiB); ratio = time / memcpy of the input\n", w, h, double(px.size()) / (1 << 20));
    for (const SFormat& f : formats) {
        std::vector<uint8_t> blocks(size_t(w / 4) * (h / 4) * f.BlockBytes);
        std::vector<uint8_t> decoded(size_t(w) * h * f.DecodedBytes);
        for (uint32_t jobs : {1u, 0u}) {
            const char* threads = jobs == 1 ? "1 thread" : "pool";
            const double encode = zynbench::MedianSeconds(
                runs, [&] { CompressBC(px.data(), blocks.data(), w, h, f.Id, false, jobs); });
            const double decode = zynbench::MedianSeconds(
                runs * 4, [&] { DecompressBC(blocks.data(), decoded.data(), w, h, f.Id, false, jobs); });
            const std::string e = std::string("encode ") + f.Name + " (" + threads + ")";
            const std::string d = std::string("decode ") + f.Name + " (" + threads + ")";
            zynbench::Report(e.c_str(), encode, "memcpy 4 MiB", memcpySeconds);
            zynbench::Report(d.c_str(), decode, "memcpy 4 MiB", memcpySeconds);
        }
    }
    return 0;
}
