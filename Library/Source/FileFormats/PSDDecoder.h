// The PSD decoder, for PSD files and PSB, their large-document form: the
// merged image of an RGB document of 1 to 56 channels, raw or PackBits, in
// samples of 8 or 16 bits or 32-bit floats. It always yields four channels:
// red, green, blue and alpha (opaque where the file has none), with the white
// matte of a picture with transparency undone.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace zyntexture {

struct SPSDImage {
    static constexpr uint32_t Channels = 4;
    uint32_t Width = 0, Height = 0;
    uint32_t SampleBytes = 0; // 1, 2, or 4 for float
};

// Decodes the PSD or PSB held in the size bytes of file from position start
// into out (resized to the image; rows top to bottom, channels interleaved,
// samples in the machine's byte order). Colour modes other than RGB and ZIP
// compressed data are refused as unsupported, by name. The size the header
// declares is weighed against the file before anything is allocated; running
// out of memory throws std::bad_alloc. Failure says why; out's contents are
// then undefined.
[[nodiscard]] CResult DecodePSD(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, SPSDImage& image);

} // namespace zyntexture
