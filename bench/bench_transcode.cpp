// Uncompressed conversion throughput on the whole pool for a 4096 x 4096
// image, each case reported against a plain memcpy of its output size.
#include "BenchUtil.h"

#include "Codecs/PixelEncoder.h"
#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

using namespace zyntexture;

namespace {

CZYNTexture Source(ZYNTexLibPixelFormat format, uint32_t type, uint32_t space, bool floats)
{
    CZYNTextureHeader header(format, 4096, 4096, space, type);
    CZYNTexture t(header);
    std::mt19937 rng(3);
    if (floats) {
        for (size_t i = 0; i < t.Data.size(); i += 4) {
            const float f = float(rng() % 1100) / 1000.0f;
            std::memcpy(&t.Data[i], &f, 4);
        }
    } else {
        for (uint8_t& b : t.Data)
            b = uint8_t(rng());
    }
    return t;
}

} // namespace

int main()
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat From;
        uint32_t FromType, FromSpace;
        bool Floats;
        ZYNTexLibPixelFormat To;
        uint32_t ToType, ToSpace;
    } cases[] = {
        {"RGBA8 sRGB -> RGBA32F linear", PixelFormats::RGBA8, UnsignedByteNorm, 1, false, PixelFormats::RGBA32, SignedFloat, 0},
        {"RGBA32F linear -> RGBA8 sRGB", PixelFormats::RGBA32, SignedFloat, 0, true, PixelFormats::RGBA8, UnsignedByteNorm, 1},
        {"RGBA8 -> RGB565", PixelFormats::RGBA8, UnsignedByteNorm, 0, false, MakePixelFormat('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedShortNorm, 0},
        {"BGRA8 -> RGBA8", MakePixelFormat('b', 'g', 'r', 'a', 8, 8, 8, 8), UnsignedByteNorm, 0, false, PixelFormats::RGBA8, UnsignedByteNorm, 0},
        {"RGBA8 -> YUY2 4:2:2", PixelFormats::RGBA8, UnsignedByteNorm, 0, false, YUY2, UnsignedByteNorm, 0},
    };
    std::printf("4096 x 4096, whole pool\n");
    for (const SCase& c : cases) {
        const CZYNTexture source = Source(c.From, c.FromType, c.FromSpace, c.Floats);
        STranscodeOptions o;
        o.PixelFormat = c.To;
        for (uint32_t& t : o.ChannelTypes)
            t = c.ToType;
        o.ColourSpace = c.ToSpace;
        CZYNTexture out;
        if (!ConvertTextureInto(source, o, out).Ok()) // warm-up: tables, pages
            return 1;
        const size_t bytes = out.Data.size();
        std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
        const double copy = zynbench::MedianSeconds(7, [&] { std::memcpy(b.data(), a.data(), bytes); });
        // A conversion returns a new texture, so it pays for fresh pages; so
        // does this bound.
        const double freshCopy = zynbench::MedianSeconds(7, [&] {
            std::vector<uint8_t> fresh(bytes);
            std::memcpy(fresh.data(), a.data(), bytes);
        });
        // The entry point on a fresh copy of the source each run (the copy is
        // not timed): it converts in place where the pixel size allows.
        const auto transcode = [&](uint32_t jobs) {
            std::vector<double> times;
            for (int run = 0; run < 7; ++run) {
                CZYNTexture t = source;
                STranscodeOptions oj = o;
                oj.JobCount = jobs;
                const auto start = std::chrono::steady_clock::now();
                zynbench::Require(TranscodeTexture(t, oj).Ok());
                times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        const double all = transcode(0);
        const double single = transcode(1);
        zynbench::Report(c.Name, all, "memcpy of output", copy);
        zynbench::Report("  the same", all, "memcpy, new buffer", freshCopy);
        if (source.Data.size() > bytes) {
            // Wider sources: reading them is the larger share of the traffic.
            std::vector<uint8_t> in(source.Data.size(), 1), out2(source.Data.size(), 2);
            const double copyIn = zynbench::MedianSeconds(7, [&] { std::memcpy(out2.data(), in.data(), in.size()); });
            zynbench::Report("  the same", all, "memcpy of input", copyIn);
        }
        zynbench::Report("  on one thread", single, "memcpy of output", copy);
    }
    return 0;
}
