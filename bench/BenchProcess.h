// Running programs from a benchmark (the built ZYNTexToolCLI and peers such as
// ImageMagick) and writing the large photo-like PNG they are timed on. Each
// benchmark is one translation unit, so the PNG writer is compiled in here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

extern char** environ;

namespace zynbench {

// Runs a program with its output discarded; its exit status, or -1.
inline int RunQuietly(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    std::string path = program;
    argv.push_back(path.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The program sits next to the benchmarks in the build tree.
inline std::string CLIPath()
{
    namespace fs = std::filesystem;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "CLI" / "ZYNTexToolCLI").string();
}

// A photo-like 8-bit RGBA image: smooth gradients with a little noise, so the
// PNG neither compresses to nothing nor is pure noise.
inline void WriteLargePNG(const std::string& path, int size)
{
    std::vector<unsigned char> pixels(size_t(size) * size * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29);
            unsigned char* p = &pixels[(size_t(y) * size + x) * 4];
            p[0] = (unsigned char)((x * 255 / size + noise) & 255);
            p[1] = (unsigned char)((y * 255 / size + noise) & 255);
            p[2] = (unsigned char)(((x + y) * 127 / size) & 255);
            p[3] = 255;
        }
    }
    stbi_write_png(path.c_str(), size, size, 4, pixels.data(), size * 4);
}

} // namespace zynbench
