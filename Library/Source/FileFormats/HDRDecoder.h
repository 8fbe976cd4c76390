// The Radiance HDR decoder: RGB or CIE XYZ pixels of a shared exponent,
// plain or run-length coded, in any of the eight scanline orders the
// resolution line can give. Every image comes out as linear RGB floats
// (XYZ converted with the sRGB primaries and white point), its first row at
// the top. Lines end in a line feed, or in a carriage return and a line feed.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace zyntexture {

struct SHDRImage {
    static constexpr uint32_t Channels = 3, SampleBytes = 4; // RGB floats
    uint32_t Width = 0, Height = 0;
};

// The first lines a Radiance file may start with, line endings included.
inline constexpr const char* kHDRFirstLines[] = {"#?RADIANCE\n", "#?RADIANCE\r\n", "#?RGBE\n", "#?RGBE\r\n"};

// Decodes the Radiance file held in the size bytes of file from position
// start into out (resized to the image; rows top to bottom, three floats a
// pixel). The size the resolution line declares is weighed against the file
// before anything is allocated; running out of memory throws std::bad_alloc.
// Failure says why; out's contents are then undefined.
[[nodiscard]] CResult DecodeHDR(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, SHDRImage& image);

} // namespace zyntexture
