// Reading and writing a 4096 x 4096 RGBA8 texture with a full MIP chain as KTX
// 2.0, against copying a file of the same bytes with cp in the same run.
#include "BenchUtil.h"
#include "FileFormats/KTX2File.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace zyntexture;

namespace {

CZYNTexture MakeTexture()
{
    // Header arguments are format, two 4096 sides, colour space and channel type.
    CZYNTextureHeader header(PixelFormats::RGBA8, 4096, 4096, eLinearRGB, UnsignedByteNorm);
    header.Header.NumMIPMaps = 13;
    CZYNTexture texture(header);
    // Each byte is bits 24 to 31 of the 64-bit product of the index and the constant.
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 2654435761u >> 24);
    return texture;
}

bool WriteFile(const CZYNTexture& texture, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    // Returns true only if the writer succeeded and the flush left the stream good.
    return texture.WriteKTX2File(out) && bool(out.flush());
}

bool ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    CZYNTexture texture;
    // Succeeds only when the reader reports Ok and the loaded data size equals
    // texture.GetDataSize().
    return ReadKTX2Texture(texture, in).Ok() && texture.Data.size() == texture.GetDataSize();
}

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zyn_bench_ktx2";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "texture.ktx2").string();
    // Timed writes go to this separate path, so they never change the file that the timed reads
    // load.
    const std::string written = (dir / "written.ktx2").string();
    const std::string copy = (dir / "copy.ktx2").string();

    const CZYNTexture texture = MakeTexture();
    // The round trip is checked once here, because the timed lambdas below discard the results of
    // WriteFile and ReadFile.
    if (!WriteFile(texture, file) || !ReadFile(file)) {
        std::fprintf(stderr, "KTX 2.0 round trip failed\n");
        return 1;
    }
    // The size is shown in MiB by dividing by 1 << 20, which is 1048576.
    std::printf("file: %.1f MiB, %u levels\n", double(std::filesystem::file_size(file)) / (1 << 20),
                texture.Header.NumMIPMaps);

    const std::string cp = "cp '" + file + "' '" + copy + "'";
    const int runs = 7;
    const double cpSeconds = zynbench::MedianSeconds(runs, [&] {
        // A failed cp is only reported, and its time still counts toward the median.
        if (std::system(cp.c_str()) != 0)
            std::fprintf(stderr, "cp failed\n");
    });
    const double writeSeconds = zynbench::MedianSeconds(runs, [&] { WriteFile(texture, written); });
    const double readSeconds = zynbench::MedianSeconds(runs, [&] { ReadFile(file); });

    zynbench::Report("KTX 2.0 write 4096x4096 RGBA8 + MIPs", writeSeconds, "cp of the file", cpSeconds);
    zynbench::Report("KTX 2.0 read 4096x4096 RGBA8 + MIPs", readSeconds, "cp of the file", cpSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}
