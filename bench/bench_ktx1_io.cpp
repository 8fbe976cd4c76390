// Reading and writing a 4096 x 4096 RGBA8 texture with its full MIP chain as
// a KTX 1.1 file, against cp of the same file's bytes measured in the same run.
#include "BenchUtil.h"

#include "ZYNTexLib/Texture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace zyntexture;

namespace {

// Builds the one texture that every write run saves and every read run is compared against.
CZYNTexture MakeTexture()
{
    CZYNTextureHeader header(PixelFormats::RGBA8, 4096, 4096, 0, UnsignedByteNorm);
    // Thirteen levels run from 4096 down to 1: 4096 is 2^12, so there are 12 halvings plus the
    // base level.
    header.Header.NumMIPMaps = 13;
    CZYNTexture texture(header);
    // Each byte is its index times 31 plus the index shifted right by 12, truncated to 8 bits, so
    // the data is not one repeated value.
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 31 + (i >> 12));
    return texture;
}

bool WriteFile(const CZYNTexture& texture, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const bool ok = texture.WriteKTX1File(out);
    // Closing before the check lets an error raised while flushing on close show up in fail(); the
    // result is true only if both the writer and the stream succeeded.
    out.close();
    return ok && !out.fail();
}

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zyn_bench_ktx1";
    std::filesystem::create_directories(dir);
    const std::string ours = (dir / "texture.ktx").string();
    const std::string copy = (dir / "copy.ktx").string();

    const CZYNTexture texture = MakeTexture();
    // The file must exist before the cp timings, because they copy it.
    if (!WriteFile(texture, ours)) {
        std::fprintf(stderr, "writing %s failed\n", ours.c_str());
        return 1;
    }
    const std::string cp = "cp '" + ours + "' '" + copy + "'";
    const int runs = 9;

    bool ok = true;
    // Each lambda folds its run's result into ok with &=, so a single failed run anywhere ends the
    // program with status 1 after the report is printed.
    const double cpSeconds = zynbench::MedianSeconds(runs, [&] { ok &= std::system(cp.c_str()) == 0; });
    const double writeSeconds = zynbench::MedianSeconds(runs, [&] { ok &= WriteFile(texture, ours); });
    const double readSeconds = zynbench::MedianSeconds(runs, [&] {
        // Only the loaded data size is compared with the source, not the bytes.
        const CZYNTexture loaded(ours);
        ok &= loaded.Data.size() == texture.Data.size();
    });
    const double cpAgain = zynbench::MedianSeconds(runs, [&] { ok &= std::system(cp.c_str()) == 0; });
    // cp is timed both before and after the library runs, and the lower of the two medians is the
    // reference.
    const double reference = std::min(cpSeconds, cpAgain);

    std::printf("KTX 1.1, 4096x4096 RGBA8, 13 levels, %.1f MB\n",
                double(std::filesystem::file_size(ours)) / 1e6);
    zynbench::Report("write WriteKTX1File to a file", writeSeconds, "cp of the file", reference);
    zynbench::Report("read ReadKTXFile from a file", readSeconds, "cp of the file", reference);

    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    return 0;
}
