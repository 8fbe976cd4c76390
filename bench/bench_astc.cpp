// ASTC encode throughput per quality level against the astcenc command-line
// tool compressing the same image with the same footprint, quality value and
// thread count in the same run. The tool's time includes its start-up and
// file input and output (a few milliseconds), so sizes are chosen to make the
// encode dominate. Also reports whether both produced the same blocks: they
// differ at quality 2 (-medium) by design, because the library settles
// astcenc's process-wide state with a fastest-quality encode first while a
// fresh astcenc process at -medium starts from its own.
#include "BenchUtil.h"

#include "Codecs/ASTC/ASTCCodec.h"
#include "ZYNTexLib/WorkerPool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace zyntexture;

namespace {

const char* const kAstcenc = "/usr/bin/astcenc";

// A picture with smooth ramps, edges and a little noise: neither trivial nor
// pure noise for the encoder.
CZYNTexture MakePicture(uint32_t size)
{
    CZYNTextureHeader header(PixelFormats::RGBA8, size, size, eLinearRGB, UnsignedByteNorm);
    CZYNTexture texture(header);
    uint8_t* p = texture.Data.data();
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float u = float(x) / float(size), v = float(y) / float(size);
            const uint32_t h = (x * 73856093u ^ y * 19349663u) * 0x5bd1e995u;
            const float noise = float(h >> 28) - 7.5f;
            const float edge = ((x / 37 + y / 23) % 3 == 0) ? 60.0f : 0.0f;
            const float values[4] = {200.0f * u + edge, 40.0f + 180.0f * v * v, 128.0f + 100.0f * std::sin(9.0f * u + 5.0f * v),
                                     255.0f - 120.0f * u * v};
            for (float value : values)
                *p++ = uint8_t(std::fmin(255.0f, std::fmax(0.0f, value + noise)));
        }
    return texture;
}

struct SRow {
    uint32_t Quality;
    const char* Preset; // astcenc's name of the same quality value
    uint32_t Size;      // image side, smaller for the slower levels
    int Runs;
};

const SRow kRows[] = {
    {0, "-fastest", 1024, 5}, {1, "-fast", 1024, 5}, {2, "-medium", 512, 3}, {3, "-thorough", 256, 3}, {4, "-exhaustive", 128, 3},
};

std::string ReadBlocks(const std::string& astcPath)
{
    std::ifstream in(astcPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 16 ? bytes.substr(16) : std::string();
}

} // namespace

int main()
{
    if (!std::ifstream(kAstcenc).good()) {
        std::printf("%s is not installed; nothing to compare against\n", kAstcenc);
        return 0;
    }
    const uint32_t threads = CWorkerPool::GetInstance().GetThreadCount();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zyn_bench_astc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const ZYNTexLibPixelFormat format = ASTC_6x6;
    std::printf("ASTC 6x6 encode, LDR, %u threads (ours: calling thread + pool jobs; astcenc: -j %u)\n", threads,
                threads);
    for (const SRow& row : kRows) {
        const CZYNTexture picture = MakePicture(row.Size);
        const std::string input = (dir / "in.ktx").string(), output = (dir / "out.astc").string();
        {
            std::ofstream out(input, std::ios::binary);
            if (!picture.WriteKTX1File(out)) {
                std::printf("could not write %s\n", input.c_str());
                return 1;
            }
        }
        CZYNTextureHeader header(picture);
        header.Header.PixelFormat = format;
        CZYNTexture blocks(header);
        uint64_t written = 0;
        const double ours = zynbench::MedianSeconds(row.Runs, [&] { written = CompressASTC(picture, blocks, row.Quality, 0); });
        const std::string command = std::string(kAstcenc) + " -cl " + input + " " + output + " 6x6 " + row.Preset +
                                    " -j " + std::to_string(threads) + " -silent >/dev/null 2>&1";
        bool toolOk = true;
        const double theirs = zynbench::MedianSeconds(row.Runs, [&] { toolOk = toolOk && std::system(command.c_str()) == 0; });
        const std::string reference = ReadBlocks(output);
        const bool same = written == blocks.Data.size() &&
                          reference == std::string(blocks.Data.begin(), blocks.Data.end());
        const double mtexels = double(row.Size) * row.Size / 1e6;
        char name[96];
        std::snprintf(name, sizeof name, "quality %u (%s) %ux%u", row.Quality, row.Preset, row.Size, row.Size);
        zynbench::Report(name, ours, "astcenc", theirs);
        std::printf("    %.2f Mtexel/s ours, %.2f Mtexel/s astcenc; same blocks: %s%s\n", mtexels / ours,
                    mtexels / theirs, same ? "yes" : "NO", toolOk ? "" : " (astcenc failed)");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
