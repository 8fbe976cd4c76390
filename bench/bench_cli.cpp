// ZYNTexToolCLI as a user runs it: the option list and help (static tables
// only, against the cost of starting any process), and a 4096x4096 PNG turned
// into an uncompressed ZYN, against decoding that PNG alone.
#include "BenchImages.h"
#include "BenchProcess.h"
#include "BenchUtil.h"

#include "ZYNTexLib/Texture.h"

#include <cstdio>
#include <filesystem>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace fs = std::filesystem;
using zynbench::CLIPath;
using zynbench::RunQuietly;
using zynbench::WriteLargePNG;

int main()
{
    const std::string cli = CLIPath();
    if (!fs::exists(cli)) {
        std::printf("ZYNTexToolCLI not found at %s\n", cli.c_str());
        return 0;
    }
    const double processStart = zynbench::MedianSeconds(21, [] { RunQuietly("/bin/true", {}); });
    const double noArguments = zynbench::MedianSeconds(21, [&] { RunQuietly(cli, {}); });
    const double help = zynbench::MedianSeconds(21, [&] { RunQuietly(cli, {"-help"}); });
    const double helpFormats = zynbench::MedianSeconds(21, [&] { RunQuietly(cli, {"-help", "f"}); });
    zynbench::Report("ZYNTexToolCLI (no arguments)", noArguments, "/bin/true", processStart);
    zynbench::Report("ZYNTexToolCLI -help", help, "/bin/true", processStart);
    zynbench::Report("ZYNTexToolCLI -help f", helpFormats, "/bin/true", processStart);

    const fs::path folder = fs::temp_directory_path() / ("zyn_bench_cli_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string png = (folder / "large.png").string();
    const std::string zyn = (folder / "large.zyn").string();
    WriteLargePNG(png, 4096);

    const double decode = zynbench::MedianSeconds(5, [&] {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(png.c_str(), &w, &h, &n, 0);
        stbi_image_free(pixels);
    });
    // The library's own load and save in this process: what is left of the
    // whole run beyond it is the front end plus starting a process.
    bool libraryOk = true;
    const double library = zynbench::MedianSeconds(5, [&] {
        const zyntexture::CZYNTexture texture(png);
        libraryOk = texture.SaveFile(zyn).Ok() && libraryOk;
    });
    int status = 0;
    const double convert = zynbench::MedianSeconds(5, [&] { status = RunQuietly(cli, {"-i", png, "-o", zyn}); });
    if (status == 0) {
        zynbench::Report("4096x4096 PNG -> uncompressed ZYN (whole run)", convert, "PNG decode alone", decode);
        if (libraryOk)
            zynbench::Report("4096x4096 PNG -> uncompressed ZYN (whole run)", convert, "library load + save", library);
    } else
        std::printf("%-44s run failed (status %d)\n",
                    "4096x4096 PNG -> uncompressed ZYN", status);
    fs::remove_all(folder);
    return 0;
}
