// Input images for the benchmarks that time whole runs. Each benchmark is one
// translation unit, so the PNG writer is compiled in here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zynbench {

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
