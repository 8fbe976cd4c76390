// Reading and writing a 4096 x 4096 RGBA8 texture with its full MIP chain as
// DDS, and a 4096 x 4096 ASTC 4x4 image as .astc, against cp of the same
// file in the same run. cp both reads and writes the bytes, so it bounds what
// a reader or a writer alone should cost.
#include "BenchUtil.h"

#include "ZYNTexLib/Texture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace zyntexture;

namespace {

CZYNTexture MakeTexture(uint64_t format, uint32_t size, uint32_t levels)
{
    CZYNTextureHeader header(format, size, size, eLinearRGB, UnsignedByteNorm);
    header.Header.NumMIPMaps = levels;
    CZYNTexture texture(header);
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = uint8_t(i * 2654435761u >> 24);
    return texture;
}

template <typename Writer>
bool Save(const std::string& path, Writer&& write)
{
    std::ofstream out(path, std::ios::binary);
    return out.is_open() && write(out);
}

void Measure(const char* kind, const CZYNTexture& texture, const std::string& path, bool (CZYNTexture::*write)(std::ostream&) const)
{
    const int runs = 7;
    const std::string copy = path + ".cp";
    if (!Save(path, [&](std::ostream& out) { return (texture.*write)(out); })) {
        std::printf("%s: writing failed\n", kind);
        return;
    }
    const double cp = zynbench::MedianSeconds(runs, [&] {
        if (std::system(("cp " + path + " " + copy).c_str()) != 0)
            std::printf("cp failed\n");
    });
    const double writeTime = zynbench::MedianSeconds(runs, [&] {
        Save(path, [&](std::ostream& out) { return (texture.*write)(out); });
    });
    bool loaded = true;
    const double readTime = zynbench::MedianSeconds(runs, [&] {
        const CZYNTexture back(path);
        loaded = loaded && back.Data.size() == texture.Data.size();
    });
    const double mb = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::printf("%s: %.1f MiB file%s\n", kind, mb, loaded ? "" : " (READ BACK FAILED)");
    zynbench::Report((std::string(kind) + " write").c_str(), writeTime, "cp", cp);
    zynbench::Report((std::string(kind) + " read").c_str(), readTime, "cp", cp);
    std::filesystem::remove(path);
    std::filesystem::remove(copy);
}

} // namespace

int main()
{
    const std::string dir = std::filesystem::temp_directory_path().string();
    const CZYNTexture rgba = MakeTexture(PixelFormats::RGBA8, 4096, 13);
    Measure("DDS 4096^2 RGBA8, 13 levels", rgba, dir + "/zyn_bench_io.dds", &CZYNTexture::WriteDDSFile);
    const CZYNTexture astc = MakeTexture(ASTC_4x4, 4096, 1);
    Measure("ASTC 4x4 4096^2", astc, dir + "/zyn_bench_io.astc", &CZYNTexture::WriteASTCFile);
    return 0;
}
