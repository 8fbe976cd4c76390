// Any block bytes decoded as any BC format at any small size, the pixels
// encoded again and decoded once more: nothing may crash or read out of
// bounds, and BC1's punch-through alpha must survive the round trip.
#include "Codecs/BC/BCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace zyntexture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t id = BC1 + data[0] % 7;
    const uint32_t width = 1 + data[1] % 40, height = 1 + data[2] % 40;
    const bool isSigned = data[3] & 1;
    const uint32_t jobs = (data[3] >> 1) & 3;
    const uint32_t blockBytes = id == BC1 || id == BC4 ? 8 : 16;
    const size_t needed = size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
    if (size - 4 < needed)
        return 0;
    const uint8_t* blocks = data + 4;

    const uint32_t bpp = id == BC4 ? 1 : id == BC5 ? 2 : 4;
    std::vector<uint8_t> decoded(size_t(width) * height * bpp);
    if (DecompressBC(blocks, decoded.data(), width, height, id, isSigned, jobs) != decoded.size())
        std::abort();
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    for (size_t p = 0; p < size_t(width) * height; ++p)
        for (uint32_t c = 0; c < bpp; ++c)
            rgba[p * 4 + c] = decoded[p * bpp + c];

    std::vector<uint8_t> again(needed);
    if (CompressBC(rgba.data(), again.data(), width, height, id, isSigned, jobs) != needed)
        std::abort();
    std::vector<uint8_t> redecoded(decoded.size());
    (void)DecompressBC(again.data(), redecoded.data(), width, height, id, isSigned, jobs);
    if (id == BC1)
        for (size_t p = 3; p < decoded.size(); p += 4)
            if (redecoded[p] != decoded[p])
                std::abort();
    return 0;
}
