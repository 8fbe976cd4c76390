// The TGA decoder: grey, true-colour and colour-mapped images, raw or
// run-length encoded, stored in any of the four pixel orders (bits 4 and 5 of
// the image descriptor: right to left, top down). Every image comes out with
// its first row at the top and 8 bits a sample: 8-bit grey as one channel,
// 16-bit grey as grey and alpha, 15- and 16-bit colour as RGB (the attribute
// bit is not read as alpha), 24-bit as RGB, 32-bit as RGBA with the alpha as
// stored; a colour-mapped image as its map's entries would.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace zyntexture {

struct STGAImage {
    static constexpr uint32_t SampleBytes = 1;
    uint32_t Width = 0, Height = 0;
    uint32_t Channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

// Decodes the TGA held in the size bytes of file from position start into out
// (resized to the image; rows top to bottom, channels interleaved). The data
// is weighed before anything is allocated: a raw image must be there whole,
// and the packets of a run-length encoded one must account for every pixel.
// Failure says why; out's contents are then undefined.
[[nodiscard]] CResult DecodeTGA(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, STGAImage& image);

} // namespace zyntexture
